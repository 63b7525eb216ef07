// Recording of a frame's rasteriser calls: every draw, fill and depth clear
// on one target, with the state, the textures (their texels copied) and the
// vertices each draw used, kept in memory, written to a file and read back,
// and replayed through the rasteriser.
//
// File layout (little-endian; every count and size is checked on reading):
//   "KTRASTER" magic, u32 version (1)
//   u32 width, height, format (of the target), hasDepth (0/1)
//   u32 textureCount, then per texture:
//     u32 format, levelCount; per level u32 width, height and its texels,
//     rows packed (width * bytes per pixel); PAL8 textures then hold their
//     256 palette entries (u32 each)
//   u32 itemCount, then per item a u32 kind:
//     draw:  u32 primitive, flags; viewport i32 x, y, width, height, f32 minZ,
//            maxZ; the state (25 u32: RASTER_STATE's fields in order but
//            the texture); u32 texture, its index in the table or
//            0xFFFFFFFF for none;
//            u32 vertexCount and the 32-byte vertices (indexed draws are
//            stored with their indices resolved)
//     fill:  i32 left, top, right, bottom, u32 raw pixel
//     clear: i32 left, top, right, bottom, f32 depth value
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Host/Display/Raster/HostRaster.h"

enum RASTER_RECORD_KIND : uint32_t { RASTER_RECORD_DRAW = 0, RASTER_RECORD_FILL, RASTER_RECORD_CLEAR };

struct RasterRecordTexture {
  RASTER_FORMAT format = RASTER_FORMAT_ARGB8888;
  struct Level {
    int32_t width = 0, height = 0;
    std::vector<uint8_t> pixels;  // rows packed
  };
  std::vector<Level> levels;
  std::vector<uint32_t> palette;  // 256 entries for PAL8, else empty
};

struct RasterRecordItem {
  RASTER_RECORD_KIND kind = RASTER_RECORD_DRAW;
  // Draws.
  RASTER_PRIMITIVE primitive = RASTER_PRIMITIVE_TRIANGLELIST;
  uint32_t flags = 0;
  RASTER_VIEWPORT viewport{};
  RASTER_STATE state{};       // state.texture is null; see texture
  int32_t texture = -1;       // index into the recording's textures, -1 none
  std::vector<RASTER_VERTEX> vertices;
  // Fills and clears.
  RASTER_RECT rect{};
  uint32_t fillValue = 0;
  float clearValue = 0;
};

struct RasterRecording {
  int32_t width = 0, height = 0;
  RASTER_FORMAT format = RASTER_FORMAT_XRGB8888;
  bool hasDepth = false;
  std::vector<RasterRecordTexture> textures;
  std::vector<RasterRecordItem> items;
};

// Starts recording into *out (cleared): the calls that follow on the first
// target drawn or filled are kept, with depth clears of a buffer of its
// size; calls on other targets are left out. Null stops recording.
void rasterrec_Start(RasterRecording* out);
void rasterrec_Stop();

// Writes a recording; false with a message in *error when the file cannot
// be written (the file is written whole or not at all).
bool rasterrec_Write(const RasterRecording& rec, const char* path, std::string* error);
// Serialises to bytes / reads from bytes. Reading checks every count, size,
// enumeration and index and fails with a message naming what is wrong.
std::vector<uint8_t> rasterrec_Encode(const RasterRecording& rec);
bool rasterrec_Decode(const uint8_t* data, size_t size, RasterRecording* out, std::string* error);
bool rasterrec_Read(const char* path, RasterRecording* out, std::string* error);

// The textures of a recording as the rasteriser takes them; pointers into
// the recording, which must outlive it and stay unchanged.
std::vector<RASTER_TEXTURE> rasterrec_Textures(const RasterRecording& rec);

// Draws a recording into target and depth (null: drawn without one) of the
// recording's size and format, and finishes the queue. textures comes from
// rasterrec_Textures. Returns the number of calls the rasteriser refused.
uint32_t rasterrec_Replay(const RasterRecording& rec, const std::vector<RASTER_TEXTURE>& textures,
                          const RASTER_SURFACE* target, const RASTER_DEPTH* depth);
