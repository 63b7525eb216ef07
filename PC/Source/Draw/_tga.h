// TGA files: decoding a file image into an Image, encoding an Image into a
// file image, loading and saving by name, and freeing a whole Image.
//
// The reader takes colour-mapped and grey 8-bit images (mode 1), 15-bit
// (mode 4), 16-bit (mode 3 with no alpha bit, mode 5 with one), 24-bit
// (mode 2) and 32-bit (mode 8) true-colour images, raw or run-length coded,
// in any row and column order. Every count and size is checked against the
// bytes given; a bad file is refused with its message and nothing is left
// allocated.
//
// The writer takes modes 1, 2, 3, 4, 5, 8 and 10 and writes uncoded rows,
// top row first.
#pragma once

#include <cstdint>

#include "PC/Source/Draw/Image.h"

class ZPK310_FileHandler;

enum { TGA_HEADER_SIZE = 18, TGA_MAX_SIDE = 16384 };

// A new Image under parent (none: the root; record aligned to 32, its blocks
// under the record), or none after reporting why.
Image* tga_Decode(void* parent, const void* data, uint32_t size);
// A new file image under parent (alignment 1) and its size; 0 on failure
// (the outputs are cleared first).
int tga_Encode(const Image* image, void* parent, void** data, uint32_t* size);
// Loads and decodes a file: through file when given, else from the main
// package (file_Load). The file's bytes are released on every path.
Image* tga_Load(ZPK310_FileHandler* file, const char* name, void* parent);
// Encodes and writes through file (WriteFile, flags 0); 1 when written.
int tga_Save(ZPK310_FileHandler* file, const char* name, const Image* image, void* parent);
// Frees the pixel block, the palette and the record; 0 for none.
int image_Free(Image* image);
