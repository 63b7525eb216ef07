// The layout of a track's light map "Track%02ld.Light": one 24-byte record
// per collision-map segment, in segment order, no header: the light colour
// (r, g, b floats) at the segment's first road edge (origin - half width *
// across) and at its second (origin + half width * across). Shared by the
// game's reader and the data builder's writer.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

enum : uint32_t { LIGHTFILE_RECORD_SIZE = 24 };

struct LIGHT_RECORD {
  float edge1[3];
  float edge2[3];
};
static_assert(sizeof(LIGHT_RECORD) == LIGHTFILE_RECORD_SIZE);

// Light values the game accepts: a value outside, or not a number, is
// taken as the nearest bound (NaN as 1.0).
inline constexpr float LIGHTFILE_MAX = 4.0f;

inline float lightfile_Clamp(float v) {
  if (!(v == v)) return 1.0f;
  return v < 0.0f ? 0.0f : (v > LIGHTFILE_MAX ? LIGHTFILE_MAX : v);
}

inline void lightfile_Decode(const uint8_t* r, LIGHT_RECORD* out) {
  std::memcpy(out->edge1, r, 12);
  std::memcpy(out->edge2, r + 12, 12);
  for (int c = 0; c < 3; ++c) {
    out->edge1[c] = lightfile_Clamp(out->edge1[c]);
    out->edge2[c] = lightfile_Clamp(out->edge2[c]);
  }
}

inline std::vector<uint8_t> lightfile_Image(const std::vector<LIGHT_RECORD>& records) {
  std::vector<uint8_t> image(records.size() * LIGHTFILE_RECORD_SIZE);
  for (size_t i = 0; i < records.size(); ++i) {
    std::memcpy(&image[i * LIGHTFILE_RECORD_SIZE], records[i].edge1, 12);
    std::memcpy(&image[i * LIGHTFILE_RECORD_SIZE + 12], records[i].edge2, 12);
  }
  return image;
}
