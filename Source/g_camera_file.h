// The layout of "Track.cam", the track-side camera views of a track: an
// 8-byte header with the view count, then one 88-byte record per view.
// The game's reader and the data builder's writer both go through the
// encode and decode below, so the two cannot drift apart. All numbers are
// little-endian; floats are IEEE single.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

enum : uint32_t {
  CAMFILE_HEADER_SIZE = 8,
  CAMFILE_VIEW_SIZE = 88,
  CAMFILE_OFS_COUNT = 0,  // u16; bytes 2..7 are reserved
};

// View types: the value is also the Spectate camera's sub-mode.
enum : uint16_t {
  CAMERA_VIEW_COCKPIT = 0,
  CAMERA_VIEW_INSIDE = 1,
  CAMERA_VIEW_NEAR = 2,
  CAMERA_VIEW_FAR = 3,
  CAMERA_VIEW_FOLLOW = 4,
  CAMERA_VIEW_LOOK_AT = 8,      // track-side, looks at the car
  CAMERA_VIEW_ORIENTED = 9,     // track-side, two orientations blended
  CAMERA_VIEW_CAR_RELATIVE = 10,
  CAMERA_VIEW_ACTION = 11
};
enum : uint32_t { CAMERA_VIEW_FLAG_ZOOM = 1 };

// One view, decoded. Positions A and B are world points for the track-side
// types and offsets in the car's axes for the car-relative type; the
// orientation fields hold quaternions (w, x, y, z) for the oriented type
// and a reserved float plus a look direction for the car-relative one.
struct CAMERA_VIEW {
  uint16_t first;     // first segment of the stretch
  uint16_t last;      // last segment; below first the stretch wraps through 0
  uint16_t next;
  uint16_t previous;
  uint16_t type;
  uint32_t flags;     // CAMERA_VIEW_FLAG_ZOOM
  float pathLength;   // along the segment origins, first to the one after last
  float lensStart;    // degrees, or with the zoom flag the half-size framed at the car
  float lensEnd;
  float reserved28;   // 1.0 in generated views
  float a[3];
  float b[3];
  float orientStart[4];
  float orientEnd[4];
};

// Record field offsets.
enum : uint32_t {
  CAMFILE_V_FIRST = 0,
  CAMFILE_V_LAST = 2,
  CAMFILE_V_NEXT = 4,
  CAMFILE_V_PREVIOUS = 6,
  CAMFILE_V_TYPE = 8,
  CAMFILE_V_FLAGS = 12,
  CAMFILE_V_PATH = 16,
  CAMFILE_V_LENS_START = 20,
  CAMFILE_V_LENS_END = 24,
  CAMFILE_V_RESERVED = 28,
  CAMFILE_V_A = 32,
  CAMFILE_V_B = 44,
  CAMFILE_V_ORIENT_START = 56,
  CAMFILE_V_ORIENT_END = 72
};
static_assert(CAMFILE_V_ORIENT_END + 16 == CAMFILE_VIEW_SIZE);

// The number of views a file of size bytes can hold; 0 when the size is
// not a header plus whole records (checked without unsigned wrap).
inline uint32_t camfile_RecordCapacity(uint32_t size) {
  if (size < CAMFILE_HEADER_SIZE || (size - CAMFILE_HEADER_SIZE) % CAMFILE_VIEW_SIZE != 0) return 0;
  return (size - CAMFILE_HEADER_SIZE) / CAMFILE_VIEW_SIZE;
}
inline bool camfile_SizeValid(uint32_t size) {
  return size >= CAMFILE_HEADER_SIZE && (size - CAMFILE_HEADER_SIZE) % CAMFILE_VIEW_SIZE == 0;
}

inline uint16_t camfile_Count(const uint8_t* image) {
  uint16_t n;
  std::memcpy(&n, image + CAMFILE_OFS_COUNT, 2);
  return n;
}

inline void camfile_Decode(const uint8_t* r, CAMERA_VIEW* v) {
  std::memcpy(&v->first, r + CAMFILE_V_FIRST, 2);
  std::memcpy(&v->last, r + CAMFILE_V_LAST, 2);
  std::memcpy(&v->next, r + CAMFILE_V_NEXT, 2);
  std::memcpy(&v->previous, r + CAMFILE_V_PREVIOUS, 2);
  std::memcpy(&v->type, r + CAMFILE_V_TYPE, 2);
  std::memcpy(&v->flags, r + CAMFILE_V_FLAGS, 4);
  std::memcpy(&v->pathLength, r + CAMFILE_V_PATH, 4);
  std::memcpy(&v->lensStart, r + CAMFILE_V_LENS_START, 4);
  std::memcpy(&v->lensEnd, r + CAMFILE_V_LENS_END, 4);
  std::memcpy(&v->reserved28, r + CAMFILE_V_RESERVED, 4);
  std::memcpy(v->a, r + CAMFILE_V_A, 12);
  std::memcpy(v->b, r + CAMFILE_V_B, 12);
  std::memcpy(v->orientStart, r + CAMFILE_V_ORIENT_START, 16);
  std::memcpy(v->orientEnd, r + CAMFILE_V_ORIENT_END, 16);
}

inline void camfile_Encode(const CAMERA_VIEW& v, uint8_t* r) {
  std::memset(r, 0, CAMFILE_VIEW_SIZE);
  std::memcpy(r + CAMFILE_V_FIRST, &v.first, 2);
  std::memcpy(r + CAMFILE_V_LAST, &v.last, 2);
  std::memcpy(r + CAMFILE_V_NEXT, &v.next, 2);
  std::memcpy(r + CAMFILE_V_PREVIOUS, &v.previous, 2);
  std::memcpy(r + CAMFILE_V_TYPE, &v.type, 2);
  std::memcpy(r + CAMFILE_V_FLAGS, &v.flags, 4);
  std::memcpy(r + CAMFILE_V_PATH, &v.pathLength, 4);
  std::memcpy(r + CAMFILE_V_LENS_START, &v.lensStart, 4);
  std::memcpy(r + CAMFILE_V_LENS_END, &v.lensEnd, 4);
  std::memcpy(r + CAMFILE_V_RESERVED, &v.reserved28, 4);
  std::memcpy(r + CAMFILE_V_A, v.a, 12);
  std::memcpy(r + CAMFILE_V_B, v.b, 12);
  std::memcpy(r + CAMFILE_V_ORIENT_START, v.orientStart, 16);
  std::memcpy(r + CAMFILE_V_ORIENT_END, v.orientEnd, 16);
}

// A whole file image of the views, the count in the header.
inline std::vector<uint8_t> camfile_Image(const std::vector<CAMERA_VIEW>& views) {
  std::vector<uint8_t> image(CAMFILE_HEADER_SIZE + CAMFILE_VIEW_SIZE * views.size(), 0);
  const uint16_t n = static_cast<uint16_t>(views.size());
  std::memcpy(image.data() + CAMFILE_OFS_COUNT, &n, 2);
  for (size_t i = 0; i < views.size(); ++i)
    camfile_Encode(views[i], image.data() + CAMFILE_HEADER_SIZE + CAMFILE_VIEW_SIZE * i);
  return image;
}
