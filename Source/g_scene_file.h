// The layout of a scene file ".KTS": a 376-byte head with the root's key
// track, then the objects (176-byte heads) and the lights (200-byte heads),
// each followed by its key data. Offsets in the head count from byte 376.
// Keys are interleaved: [time, timed tracks] [KEY_TCB, TCB tracks] [values].
// The game's reader and the data builder's writer share these constants
// and the image writer below. Little-endian; floats are IEEE single.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

inline constexpr char SCENEFILE_MAGIC[] = "Kvoll Trenbok Scene v0.2 (C) ULVO";

enum : uint32_t {
  SCENEFILE_HEAD_SIZE = 376,
  SCENEFILE_MAGIC_SIZE = 128,
  SCENEFILE_OFS_ROOT_FLAG = 128,
  SCENEFILE_OFS_LENGTH = 132,
  SCENEFILE_OFS_TIME = 136,
  SCENEFILE_OFS_FAR_CLIP = 140,
  SCENEFILE_OFS_FOG_START = 144,
  SCENEFILE_OFS_FOG_END = 148,
  SCENEFILE_OFS_FOG_COLOUR = 152,
  SCENEFILE_OFS_CLEAR_COLOUR = 164,
  SCENEFILE_OFS_OBJECT_COUNT = 176,
  SCENEFILE_OFS_OBJECT_FIRST = 180,
  SCENEFILE_OFS_LIGHT_COUNT = 196,
  SCENEFILE_OFS_LIGHT_FIRST = 200,
  SCENEFILE_OFS_ROOT_MATRIX = 216,
  SCENEFILE_OFS_ROOT_TRACK = 344,

  // A key track as stored: flags, floats per key, end time, key count; the
  // other 16 bytes are the reader's.
  SCENEFILE_TRACK_SIZE = 32,
  SCENEFILE_T_FLAGS = 0,
  SCENEFILE_T_FLOATS = 4,
  SCENEFILE_T_END_TIME = 8,
  SCENEFILE_T_KEY_COUNT = 12,

  SCENEFILE_OBJECT_SIZE = 176,
  SCENEFILE_O_MATRIX = 0,
  SCENEFILE_O_NUMBER = 128,
  SCENEFILE_O_HANDLE = 132,
  SCENEFILE_O_KEY_BYTES = 136,
  SCENEFILE_O_PARENT = 140,
  SCENEFILE_O_TRACK = 144,

  SCENEFILE_LIGHT_SIZE = 200,
  SCENEFILE_L_MATRIX = 0,
  SCENEFILE_L_LEVEL = 128,
  SCENEFILE_L_TYPE = 140,
  SCENEFILE_L_HANDLE = 156,
  SCENEFILE_L_KEY_BYTES = 160,
  SCENEFILE_L_TRACK = 168,

  // Object and light tracks: x, y, z, then heading, pitch, roll (degrees).
  SCENEFILE_POSE_FLOATS = 6,
};
static_assert(SCENEFILE_OFS_ROOT_TRACK + SCENEFILE_TRACK_SIZE == SCENEFILE_HEAD_SIZE);
static_assert(SCENEFILE_O_TRACK + SCENEFILE_TRACK_SIZE == SCENEFILE_OBJECT_SIZE);
static_assert(SCENEFILE_L_TRACK + SCENEFILE_TRACK_SIZE == SCENEFILE_LIGHT_SIZE);

// Bytes per key of a track with these flags (0x20 timed, 0x10 TCB).
inline uint32_t scenefile_Stride(uint32_t flags, uint32_t floatsPerKey) {
  return ((flags & 0x20u) ? 4u : 0u) + ((flags & 0x10u) ? 16u : 0u) + 4u * floatsPerKey;
}

// --- The writer's description of a scene -----------------------------------

struct SCENEFILE_TRACK {
  uint32_t flags = 0;
  uint32_t floatsPerKey = SCENEFILE_POSE_FLOATS;
  float endTime = 0.0f;
  uint32_t keyCount = 0;
  std::vector<float> keys;  // keyCount * stride / 4 floats, interleaved
};

struct SCENEFILE_OBJECT {
  float matrix[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  uint32_t number = 0;
  int32_t parent = -1;  // index of an earlier object, -1 none
  SCENEFILE_TRACK track;
};

struct SCENEFILE_LIGHT {
  float matrix[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  float level = 1.0f;
  uint32_t type = 0;  // 0 ambient, 1 sun
  SCENEFILE_TRACK track;
};

struct SCENEFILE_SCENE {
  uint32_t rootFlag = 0;
  float length = 0.0f;
  float farClip = 1000.0f;
  float fogStart = 0.0f;
  float fogEnd = 0.0f;
  float fogColour[3] = {0, 0, 0};
  float clearColour[3] = {0, 0, 0};
  SCENEFILE_TRACK root;
  std::vector<SCENEFILE_OBJECT> objects;
  std::vector<SCENEFILE_LIGHT> lights;
};

namespace scenefile_detail {
inline void Put(std::vector<uint8_t>& image, size_t at, const void* p, size_t n) { std::memcpy(&image[at], p, n); }
inline void PutU32(std::vector<uint8_t>& image, size_t at, uint32_t v) { Put(image, at, &v, 4); }
inline void PutF32(std::vector<uint8_t>& image, size_t at, float v) { Put(image, at, &v, 4); }
inline void PutTrack(std::vector<uint8_t>& image, size_t at, const SCENEFILE_TRACK& t) {
  PutU32(image, at + SCENEFILE_T_FLAGS, t.flags);
  PutU32(image, at + SCENEFILE_T_FLOATS, t.floatsPerKey);
  PutF32(image, at + SCENEFILE_T_END_TIME, t.endTime);
  PutU32(image, at + SCENEFILE_T_KEY_COUNT, t.keyCount);
}
inline void AppendKeys(std::vector<uint8_t>& image, const SCENEFILE_TRACK& t) {
  const size_t at = image.size();
  image.resize(at + t.keys.size() * 4);
  if (!t.keys.empty()) Put(image, at, t.keys.data(), t.keys.size() * 4);
}
}  // namespace scenefile_detail

// The whole file image of a scene.
inline std::vector<uint8_t> scenefile_Image(const SCENEFILE_SCENE& s) {
  using namespace scenefile_detail;
  std::vector<uint8_t> image(SCENEFILE_HEAD_SIZE, 0);
  Put(image, 0, SCENEFILE_MAGIC, sizeof SCENEFILE_MAGIC);
  PutU32(image, SCENEFILE_OFS_ROOT_FLAG, s.rootFlag);
  PutF32(image, SCENEFILE_OFS_LENGTH, s.length);
  PutF32(image, SCENEFILE_OFS_FAR_CLIP, s.farClip);
  PutF32(image, SCENEFILE_OFS_FOG_START, s.fogStart);
  PutF32(image, SCENEFILE_OFS_FOG_END, s.fogEnd);
  Put(image, SCENEFILE_OFS_FOG_COLOUR, s.fogColour, 12);
  Put(image, SCENEFILE_OFS_CLEAR_COLOUR, s.clearColour, 12);
  const float identity[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  Put(image, SCENEFILE_OFS_ROOT_MATRIX, identity, 48);
  PutTrack(image, SCENEFILE_OFS_ROOT_TRACK, s.root);
  AppendKeys(image, s.root);
  // A parent offset of 0 means none: the first object never stands at 0.
  if (s.root.keys.empty()) image.resize(image.size() + 4, 0);

  PutU32(image, SCENEFILE_OFS_OBJECT_COUNT, uint32_t(s.objects.size()));
  PutU32(image, SCENEFILE_OFS_OBJECT_FIRST, uint32_t(image.size() - SCENEFILE_HEAD_SIZE));
  std::vector<uint32_t> offsets;
  for (const SCENEFILE_OBJECT& o : s.objects) {
    const size_t at = image.size();
    offsets.push_back(uint32_t(at - SCENEFILE_HEAD_SIZE));
    image.resize(at + SCENEFILE_OBJECT_SIZE, 0);
    Put(image, at + SCENEFILE_O_MATRIX, o.matrix, 48);
    PutU32(image, at + SCENEFILE_O_NUMBER, o.number);
    PutU32(image, at + SCENEFILE_O_KEY_BYTES, uint32_t(o.track.keys.size() * 4));
    const bool parent = o.parent >= 0 && size_t(o.parent) < offsets.size() - 1;
    PutU32(image, at + SCENEFILE_O_PARENT, parent ? offsets[size_t(o.parent)] : 0u);
    PutTrack(image, at + SCENEFILE_O_TRACK, o.track);
    AppendKeys(image, o.track);
  }
  PutU32(image, SCENEFILE_OFS_LIGHT_COUNT, uint32_t(s.lights.size()));
  PutU32(image, SCENEFILE_OFS_LIGHT_FIRST, uint32_t(image.size() - SCENEFILE_HEAD_SIZE));
  for (const SCENEFILE_LIGHT& l : s.lights) {
    const size_t at = image.size();
    image.resize(at + SCENEFILE_LIGHT_SIZE, 0);
    Put(image, at + SCENEFILE_L_MATRIX, l.matrix, 48);
    PutF32(image, at + SCENEFILE_L_LEVEL, l.level);
    PutU32(image, at + SCENEFILE_L_TYPE, l.type);
    PutU32(image, at + SCENEFILE_L_KEY_BYTES, uint32_t(l.track.keys.size() * 4));
    PutTrack(image, at + SCENEFILE_L_TRACK, l.track);
    AppendKeys(image, l.track);
  }
  return image;
}
