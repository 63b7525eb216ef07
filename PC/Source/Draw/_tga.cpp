/*
 * Translates between TGA file bytes and Image records, in memory and through named files. Decoding
 * reads the header, picks a pixel mode, checks the sizes against the data, and only then allocates
 * the record with its pixels and palette; raw and run-length pixels both pass through one sink
 * that places them by row and column order. Encoding works out the exact file size first, then
 * writes header, palette and rows into a single block. Loading and saving wrap these two steps
 * around a file handler and release the temporary file bytes themselves.
 */
#include "PC/Source/Draw/_tga.h"

#include "PC/Source/Basic/ZPK310_FileHandler.h"
#include "PC/Source/Main/main_Files.h"
#include "Source/g_Log.h"
#include "Source/g_Memory.h"

namespace {

constexpr const char* kNullPointer = "NULL pointer passed to function";
constexpr const char* kTooSmall = "Data to small to contain a TGA file";
constexpr const char* kCorrupt = "TGA image is corupted (premature end of data)";

// Built from single bytes, so the offset needs no alignment and the file's low-byte-first order
// holds on any machine.
uint32_t u16At(const uint8_t* p) { return p[0] | uint32_t(p[1]) << 8; }

void put16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

// Stores one file pixel into memory order.
inline void storePixel(uint8_t* dest, const uint8_t* src, uint32_t mode) {
  // Handles just the modes tga_Decode chooses. 32-bit file pixels come as B, G, R, A and are
  // turned into A, B, G, R; colour-mapped and grey pixels stay one index byte.
  switch (mode) {
    case IMAGE_INDEXED8: dest[0] = src[0]; break;
    case IMAGE_BGR24: dest[0] = src[0], dest[1] = src[1], dest[2] = src[2]; break;
    case IMAGE_ABGR32: dest[0] = src[3], dest[1] = src[0], dest[2] = src[1], dest[3] = src[2]; break;
    default: dest[0] = src[0], dest[1] = src[1]; break;  // 16-bit words
  }
}

// Writes pixels in file order into the image, honouring the row order and
// column direction of the descriptor.
struct PixelSink {
  Image* image;
  uint32_t bpp;
  bool topFirst, rightToLeft;
  uint32_t row = 0, col = 0;  // position in file order

  // Must be checked before each put: once row equals the height, the bottom-first formula would
  // wrap below zero and address memory outside the image.
  bool full() const { return row >= image->ulHeight; }
  void put(const uint8_t* src) {
    // File row 0 of a 3-row image stored bottom row first lands in memory row 2, file row 2 in
    // memory row 0.
    const uint32_t y = topFirst ? row : image->ulHeight - 1 - row;
    const uint32_t x = rightToLeft ? image->ulWidth - 1 - col : col;
    storePixel(image->pixels + uint64_t(y) * image->pitch + uint64_t(x) * bpp, src, image->format);
    if (++col == image->ulWidth) {
      col = 0;
      ++row;
    }
  }
};

// The smallest number of bytes the pixel data can take: raw data needs every
// pixel, coded data at least one header and one pixel per 128 pixels.
uint64_t leastPixelBytes(uint64_t pixels, uint32_t bpp, bool coded) {
  if (!coded) return pixels * bpp;
  // 300 pixels of 3 bytes need at least 3 packets, so 3 x 4 = 12 bytes. This is only a lower
  // bound; the packet loop still checks each packet.
  return (pixels + 127) / 128 * (1 + bpp);
}

}  // namespace

// Checks run from the header outwards, and nothing is allocated until they have passed. Pixels and
// palette are allocated under the record, so a later failure only has to free the record.
Image* tga_Decode(void* parent, const void* data, uint32_t size) {
  if (!data) {
    LOG_ERROR(kNullPointer, nullptr, nullptr);
    return nullptr;
  }
  const uint8_t* d = static_cast<const uint8_t*>(data);
  // A file of exactly the header size is refused too, as it holds no pixel data.
  if (size <= TGA_HEADER_SIZE) {
    LOG_ERROR(kTooSmall, nullptr, nullptr);
    return nullptr;
  }
  const uint32_t idLength = d[0], mapType = d[1], type = d[2];
  const uint32_t firstEntry = u16At(d + 3), mapLength = u16At(d + 5), entryBits = d[7];
  const uint32_t width = u16At(d + 12), height = u16At(d + 14), bits = d[16], descriptor = d[17];
  const uint32_t alphaBits = descriptor & 0x0F;
  if (descriptor & 0xC0) {
    LOG_ERROR("Illegal interleaved mode", nullptr, nullptr);
    return nullptr;
  }
  if (size <= TGA_HEADER_SIZE + idLength) {
    LOG_ERROR(kTooSmall, nullptr, nullptr);
    return nullptr;
  }
  if (type & 0xF0) {
    LOG_ERROR("Illegal compression method", nullptr, nullptr);
    return nullptr;
  }

  // Bit 3 of the type marks run-length coding and the low three bits give the kind: type 10 is
  // kind 2, coded; type 3 is kind 3, raw.
  const uint32_t kind = type & 7;
  const bool coded = (type & 8) != 0;
  uint32_t mode = 0;
  switch (kind) {
    case 1:
    case 3:
      if (bits != 8) {
        LOG_ERROR("Illegal number of bits per pixel for CLUT image", nullptr, nullptr);
        return nullptr;
      }
      mode = IMAGE_INDEXED8;
      break;
    case 2:
      if (bits == 15) {
        mode = IMAGE_XRGB1555;
      } else if (bits == 16) {
        if (alphaBits > 1) {
          LOG_ERROR("16 bit RGB image has invalid number of alpha bits", nullptr, nullptr);
          return nullptr;
        }
        // Without an alpha bit a 16-bit word is taken as 5-6-5, with one as 1-5-5-5. tga_Encode
        // relies on this when it chooses its alpha count.
        mode = alphaBits ? IMAGE_ARGB1555 : IMAGE_RGB565;
      } else if (bits == 24) {
        if (alphaBits) {
          LOG_ERROR("24 bit RGB image has invalid number of alpha bits", nullptr, nullptr);
          return nullptr;
        }
        mode = IMAGE_BGR24;
      } else if (bits == 32) {
        if (alphaBits != 0 && alphaBits != 8) {
          LOG_ERROR("32 bit RGBA image has invalid number of alpha bits", nullptr, nullptr);
          return nullptr;
        }
        mode = IMAGE_ABGR32;
      } else {
        LOG_ERROR("Illegal number of bits per pixel for RGB image", nullptr, nullptr);
        return nullptr;
      }
      break;
    default:
      LOG_ERROR("Invalid TGA type (Invalid TGA data?)", nullptr, nullptr);
      return nullptr;
  }

  // Any other map type counts as no map. A map in a true-colour file is checked and stepped over,
  // but its colours are not used.
  const bool hasMap = mapType == 1;
  if (hasMap) {
    if (entryBits != 24) {
      LOG_ERROR("Invalid palette type", nullptr, nullptr);
      return nullptr;
    }
    if (alphaBits) LOG_ERROR("24 bit palette has invalid number of alpha bits", nullptr, nullptr);
  }
  // The side limit also keeps later sizes within 32 bits: 16384 x 16384 x 4 bytes is 2^30.
  if (width == 0 || height == 0 || width > TGA_MAX_SIDE || height > TGA_MAX_SIDE) {
    LOG_ERROR("Illegal image dimensions", nullptr, nullptr);
    return nullptr;
  }

  // Every count is checked against the bytes before anything is allocated.
  const uint32_t bpp = image_BytesPerPixel(mode);
  uint64_t pos = TGA_HEADER_SIZE + idLength;
  // Asks for two bytes beyond the map: 256 entries need 770 bytes left. The subtraction cannot
  // wrap, because size was found greater than pos above.
  if (hasMap && size - pos < uint64_t(mapLength) * 3 + 2) {
    LOG_ERROR("Data to small to contain palette", nullptr, nullptr);
    return nullptr;
  }
  const uint64_t mapPos = pos;
  if (hasMap) pos += uint64_t(mapLength) * 3;
  if (pos >= size) {
    LOG_ERROR("Data to small to contain image", nullptr, nullptr);
    return nullptr;
  }
  const uint64_t pixelCount = uint64_t(width) * height;
  // Exact for raw data, which is why the raw loop below needs no further checks. For coded data it
  // turns away hopeless files before the allocation.
  if (size - pos < leastPixelBytes(pixelCount, bpp, coded)) {
    LOG_ERROR(kCorrupt, nullptr, nullptr);
    return nullptr;
  }

  Image* image = static_cast<Image*>(mem_Alloc(parent, sizeof(Image), 32));
  if (!image) {
    LOG_CALLED_BY();
    return nullptr;
  }
  *image = Image{};
  image->format = mode;
  image->ulWidth = width;
  image->ulHeight = height;
  image->pitch = bpp * width;
  image->pixels = static_cast<uint8_t*>(mem_Alloc(image, static_cast<uint32_t>(pixelCount * bpp), 1));
  if (!image->pixels) {
    LOG_CALLED_BY();
    mem_Free(image);
    return nullptr;
  }

  if (mode == IMAGE_INDEXED8) {
    // Room for every 8-bit index, whatever the map holds; positions without
    // file data are black.
    uint32_t entries = hasMap ? firstEntry + mapLength : 256;
    // A map of 16 entries starting at 16 gives entries = 32 but room = 256, so 768 bytes are
    // allocated. At most 131070 entries are possible, so room * 3 cannot overflow.
    uint32_t room = entries < IMAGE_PALETTE_MIN_ENTRIES ? IMAGE_PALETTE_MIN_ENTRIES : entries;
    image->palette = static_cast<uint8_t*>(mem_Alloc(image, room * 3, 1));
    if (!image->palette) {
      LOG_CALLED_BY();
      mem_Free(image);
      return nullptr;
    }
    mem_Set(image->palette, 0, room * 3);
    image->entries = entries;
    if (hasMap) {
      const uint8_t* map = d + mapPos;
      for (uint32_t i = 0; i < mapLength; ++i) {
        // File entries are B, G, R and the palette is R, G, B. Slots below firstEntry keep the
        // black set above.
        uint8_t* e = image->palette + 3 * (firstEntry + i);
        e[0] = map[3 * i + 2];
        e[1] = map[3 * i + 1];
        e[2] = map[3 * i];
      }
    } else {
      // With no map the index serves as the grey level: 128 becomes 128, 128, 128.
      for (uint32_t i = 0; i < 256; ++i)
        image->palette[3 * i] = image->palette[3 * i + 1] = image->palette[3 * i + 2] = uint8_t(i);
    }
  }

  // Descriptor bit 5 set means the top row comes first, bit 4 that columns run from right to left.
  PixelSink sink{image, bpp, (descriptor & 0x20) != 0, (descriptor & 0x10) != 0};
  if (!coded) {
    for (uint64_t i = 0; i < pixelCount; ++i) sink.put(d + pos + i * bpp);
    return image;
  }
  // The sink keeps its column between packets, so a packet may run across the end of a row.
  while (!sink.full()) {
    if (pos >= size) {
      LOG_ERROR(kCorrupt, nullptr, nullptr);
      mem_Free(image);
      return nullptr;
    }
    const uint32_t header = d[pos++];
    // The low seven bits hold the count less one: 0x83 repeats one pixel 4 times, 0x03 is followed
    // by 4 separate pixels.
    const uint32_t count = (header & 0x7F) + 1;
    if (header & 0x80) {
      if (size - pos < bpp) {
        LOG_ERROR(kCorrupt, nullptr, nullptr);
        mem_Free(image);
        return nullptr;
      }
      // A run past the last pixel stores nothing beyond the image.
      for (uint32_t i = 0; i < count && !sink.full(); ++i) sink.put(d + pos);
      pos += bpp;
    } else {
      // The whole packet must be present, even if the image fills up before its last pixel.
      if (size - pos < uint64_t(count) * bpp) {
        LOG_ERROR(kCorrupt, nullptr, nullptr);
        mem_Free(image);
        return nullptr;
      }
      for (uint32_t i = 0; i < count && !sink.full(); ++i) sink.put(d + pos + uint64_t(i) * bpp);
      pos += uint64_t(count) * bpp;
    }
  }
  return image;
}

// Both outputs are cleared before any check and set only at the end, so a failing call never
// leaves a stale pointer with the caller.
int tga_Encode(const Image* image, void* parent, void** data, uint32_t* size) {
  if (data) *data = nullptr;
  if (size) *size = 0;
  if (!image || !data || !size) {
    LOG_ERROR(kNullPointer, nullptr, nullptr);
    return 0;
  }
  uint32_t bits, alphaBits;
  switch (image->format) {
    case IMAGE_INDEXED8: bits = 8, alphaBits = 0; break;
    case IMAGE_BGR24: bits = 24, alphaBits = 0; break;
    case IMAGE_RGB565:
    case IMAGE_XRGB1555:
    // 5-6-5 rows are rewritten as 5-5-5 below. One alpha bit is declared because tga_Decode would
    // read 16-bit words with none as 5-6-5.
    case IMAGE_ARGB1555: bits = 16, alphaBits = 1; break;
    case IMAGE_ABGR32:
    case IMAGE_BGRA32: bits = 32, alphaBits = 8; break;
    default: LOG_ERROR("Image mode is not supported", nullptr, nullptr); return 0;
  }
  const bool indexed = image->format == IMAGE_INDEXED8;
  if (indexed && !image->palette) {
    LOG_ERROR("Image has no palette", nullptr, nullptr);
    return 0;
  }
  const uint32_t w = image->ulWidth, h = image->ulHeight, bpp = bits / 8;
  // The header holds 16-bit sizes and counts: larger images cannot be
  // written faithfully.
  if (w == 0 || h == 0 || w > 0xFFFF || h > 0xFFFF || image->pitch < w * bpp) {
    LOG_ERROR("Illegal image dimensions", nullptr, nullptr);
    return 0;
  }
  if (indexed && image->entries > 0xFFFF) {
    LOG_ERROR("Image palette is too large for a TGA file", nullptr, nullptr);
    return 0;
  }
  if (!image->pixels) {
    LOG_ERROR(kNullPointer, nullptr, nullptr);
    return 0;
  }
  const uint32_t entries = indexed ? image->entries : 0;
  // Summed in 64 bits, since sides up to 65535 can pass 32 bits; the limit below guards the
  // narrowing for mem_Alloc. A 640 x 480 image in mode 2 takes 18 + 921600 = 921618 bytes.
  const uint64_t total = TGA_HEADER_SIZE + uint64_t(entries) * 3 + uint64_t(w) * h * bpp;
  if (total > 0xFFFFFFF0u) {
    LOG_ERROR("Illegal image dimensions", nullptr, nullptr);
    return 0;
  }
  uint8_t* out = static_cast<uint8_t*>(mem_Alloc(parent, static_cast<uint32_t>(total), 1));
  if (!out) {
    LOG_CALLED_BY();
    return 0;
  }
  // Only the header needs clearing, as the palette and rows fill the rest exactly. The zeros left
  // in it stand for no ID text, first map entry 0 and origin 0.
  mem_Set(out, 0, TGA_HEADER_SIZE);
  out[1] = indexed ? 1 : 0;
  out[2] = indexed ? 1 : 2;
  put16(out + 5, entries);
  out[7] = indexed ? 24 : 0;
  put16(out + 12, w);
  put16(out + 14, h);
  out[16] = static_cast<uint8_t>(bits);
  // Bit 5 declares the top row first, matching the order in memory, so rows are written without
  // reversal.
  out[17] = static_cast<uint8_t>(alphaBits | 0x20);
  uint8_t* p = out + TGA_HEADER_SIZE;
  for (uint32_t i = 0; i < entries; ++i, p += 3) {
    p[0] = image->palette[3 * i + 2];
    p[1] = image->palette[3 * i + 1];
    p[2] = image->palette[3 * i];
  }
  for (uint32_t y = 0; y < h; ++y) {
    const uint8_t* row = image->pixels + uint64_t(y) * image->pitch;
    switch (image->format) {
      case IMAGE_RGB565:
        for (uint32_t x = 0; x < w; ++x, p += 2) {
          uint32_t v = u16At(row + 2 * x);
          // The shift moves red to bits 10-14 and the upper five green bits to 5-9; the mask drops
          // green's lowest bit, and blue stays in place. 0xFFFF becomes 0x7FFF.
          put16(p, ((v >> 1) & 0x7FE0) | (v & 0x1F));
        }
        break;
      case IMAGE_ABGR32:
        for (uint32_t x = 0; x < w; ++x, p += 4) {
          const uint8_t* s = row + 4 * x;
          // The reverse of the reordering in storePixel: A, B, G, R in memory becomes B, G, R, A
          // in the file.
          p[0] = s[1], p[1] = s[2], p[2] = s[3], p[3] = s[0];
        }
        break;
      default:
        // Copies the pixels alone, so padding in a wider pitch does not reach the file.
        mem_Copy(p, row, w * bpp);
        p += w * bpp;
        break;
    }
  }
  *data = out;
  *size = static_cast<uint32_t>(total);
  return 1;
}

Image* tga_Load(ZPK310_FileHandler* file, const char* name, void* parent) {
  if (!name) {
    LOG_ERROR(kNullPointer, nullptr, nullptr);
    return nullptr;
  }
  uint32_t size = 0;
  void* data = file ? file->LoadFile(name, &size) : file_Load(name, &size);
  if (!data) {
    LOG_CALLED_BY();
    return nullptr;
  }
  Image* image = tga_Decode(parent, data, size);
  // The image holds its own copies by now, so the file bytes go back whether or not decoding
  // worked, each to the side that loaded them.
  if (file)
    file->FreeFile(data);
  else
    file_Free(data);
  if (!image) LOG_CALLED_BY();
  return image;
}

int tga_Save(ZPK310_FileHandler* file, const char* name, const Image* image, void* parent) {
  if (!file || !name) {
    LOG_ERROR(kNullPointer, nullptr, nullptr);
    return 0;
  }
  void* data = nullptr;
  uint32_t size = 0;
  // parent owns only the temporary file image, which is freed after the write whatever its result.
  if (!tga_Encode(image, parent, &data, &size)) {
    LOG_CALLED_BY();
    return 0;
  }
  const uint32_t result = file->WriteFile(name, data, size, 0);
  mem_Free(data);
  if (result != 0) {
    LOG_CALLED_BY();
    return 0;
  }
  return 1;
}

int image_Free(Image* image) {
  if (!image) {
    LOG_ERROR(kNullPointer, nullptr, nullptr);
    return 0;
  }
  // The blocks go before the record, since their pointers are read from it. Unlike image_FreeData,
  // this frees a palette in any mode.
  if (image->pixels) mem_Free(image->pixels);
  if (image->palette) mem_Free(image->palette);
  mem_Free(image);
  return 1;
}
