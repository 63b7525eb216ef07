// Car lighting from the track's light map: the light at the four wheels'
// ground points, kept per car as a bilinear field over its footprint.
#include <cmath>

#include "PC/Source/Main/main_Databases.h"
#include "Source/g_Log.h"
#include "Source/g_Memory.h"
#include "Source/g_camera.h"
#include "Source/g_car.h"

namespace {

// Stores the corner colours in the form the lookup needs. Corner 3 lies at the box's minimum x and
// z, corner 0 at maximum z beside it, and corners 1 and 2 face them at maximum x. The corner
// differences are taken once per update, so a lookup needs only multiplications and additions.
struct LIGHT_SLOT {
  float c0MinusC3[3];
  float c1MinusC2[3];
  float c2[3];
  float c3[3];
  float x0, z0;
  float scaleX, scaleZ;
};

// White corners with zero scales make a lookup return white before the first update of a slot.
LIGHT_SLOT g_slots[CAMERA_LIGHT_SLOTS] = {
    {{0, 0, 0}, {0, 0, 0}, {1, 1, 1}, {1, 1, 1}, 0, 0, 0, 0}, {{0, 0, 0}, {0, 0, 0}, {1, 1, 1}, {1, 1, 1}, 0, 0, 0, 0},
    {{0, 0, 0}, {0, 0, 0}, {1, 1, 1}, {1, 1, 1}, 0, 0, 0, 0}, {{0, 0, 0}, {0, 0, 0}, {1, 1, 1}, {1, 1, 1}, 0, 0, 0, 0},
    {{0, 0, 0}, {0, 0, 0}, {1, 1, 1}, {1, 1, 1}, 0, 0, 0, 0}, {{0, 0, 0}, {0, 0, 0}, {1, 1, 1}, {1, 1, 1}, 0, 0, 0, 0},
    {{0, 0, 0}, {0, 0, 0}, {1, 1, 1}, {1, 1, 1}, 0, 0, 0, 0}, {{0, 0, 0}, {0, 0, 0}, {1, 1, 1}, {1, 1, 1}, 0, 0, 0, 0}};
// Both the update and the lookup work on this slot, so it must be set to the same car before each
// of them.
uint32_t g_current = 0;
// A single buffer shared by all slots; the next lookup overwrites it, so a caller that needs two
// colours must copy the first.
float g_result[3] = {1.0f, 1.0f, 1.0f};

const float kWhite[3] = {1.0f, 1.0f, 1.0f};

// Twice the signed area of the triangle a, b, p; the sign tells the side of the line. For a =
// (0,0) and b = (0,1), a point at x = 1 gives -1 and one at x = -1 gives 1.
float Cross(float ax, float az, float bx, float bz, float px, float pz) {
  return (bx - ax) * (pz - az) - (bz - az) * (px - ax);
}

void Edges(const WCOL_SEGMENT& s, float L[2], float R[2]) {
  L[0] = s.x - s.halfWidth * s.ux;
  L[1] = s.z - s.halfWidth * s.uz;
  R[0] = s.x + s.halfWidth * s.ux;
  R[1] = s.z + s.halfWidth * s.uz;
}

void Mix(const float a[3], const float b[3], float t, float out[3]) {
  for (int k = 0; k < 3; ++k) out[k] = (1.0f - t) * a[k] + t * b[k];
}

bool Finite(const float v[3]) { return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]); }

}  // namespace

// Decodes one record per collision segment, so that both tables share an index. Returns null on a
// mismatch or a failed allocation; otherwise the caller owns the records and returns them through
// camera_LightMapFree.
LIGHT_RECORD* camera_LightMapLoad(const void* image, uint32_t size, uint32_t segmentCount) {
  if (!image || size % LIGHTFILE_RECORD_SIZE != 0 || size / LIGHTFILE_RECORD_SIZE != segmentCount ||
      segmentCount == 0) {
    LOG_WARNING("Light map and collision map doesn't match", nullptr, nullptr);
    return nullptr;
  }
  // The buffer is sized in file bytes but indexed as LIGHT_RECORD, so the structure must not be
  // larger than LIGHTFILE_RECORD_SIZE.
  auto* records = static_cast<LIGHT_RECORD*>(mem_Alloc(nullptr, size, alignof(LIGHT_RECORD)));
  if (!records) {
    LOG_ERROR("Couldn't allocate memory for the light map", nullptr, nullptr);
    return nullptr;
  }
  const auto* bytes = static_cast<const uint8_t*>(image);
  for (uint32_t i = 0; i < segmentCount; ++i) lightfile_Decode(bytes + i * LIGHTFILE_RECORD_SIZE, &records[i]);
  return records;
}

void camera_LightMapFree(LIGHT_RECORD* records) { mem_Free(records); }

// Hands back the former slot so that a caller can restore it. The number is not checked here; the
// update ignores one out of range and the lookup answers white.
uint32_t camera_LightSlotSet(uint32_t slot) {
  const uint32_t previous = g_current;
  g_current = slot;
  return previous;
}

float camera_PointLineDistance(const float a[2], const float b[2], const float p[2]) {
  const float dx = b[0] - a[0], dz = b[1] - a[1];
  const float len2 = dx * dx + dz * dz;
  // k is not clamped, so the distance is to the endless line and not to the piece between a and b.
  // If both points coincide, k = 0 gives the distance to a.
  const float k = len2 > 0.0f ? ((p[0] - a[0]) * dx + (p[1] - a[1]) * dz) / len2 : 0.0f;
  const float ex = a[0] + k * dx - p[0], ez = a[1] + k * dz - p[1];
  return std::sqrt(ex * ex + ez * ez);
}

void camera_CornerLight(const LIGHT_RECORD* lights, const WCOL_MAP* map, uint32_t c, float x, float z,
                        float out[3]) {
  const uint32_t n = map->segmentCount;
  // White is written first, so each early return below leaves a valid colour.
  for (int k = 0; k < 3; ++k) out[k] = 1.0f;
  if (!lights || c >= n) return;
  uint32_t next = c + 1;
  if (next >= n) {
    if (!(map->flags & WCOL_FLAG_CLOSED)) return;  // past the end of an open map: white
    next -= n;
  }
  const WCOL_SEGMENT& s = map->segments[c];
  const WCOL_SEGMENT& s2 = map->segments[next];
  float L[2], R[2], L2[2], R2[2];
  Edges(s, L, R);
  Edges(s2, L2, R2);
  const float* CL = lights[c].edge1;
  const float* CR = lights[c].edge2;
  const float* CL2 = lights[next].edge1;
  const float* CR2 = lights[next].edge2;
  const float p[2] = {x, z};
  float result[3];
  // The road piece is bounded by the lines R-R2 and L-L2. A point outside one of them takes its
  // colour from that edge alone.
  const bool beyondSecond = Cross(R[0], R[1], R2[0], R2[1], x, z) > 0.0f;
  const bool beyondFirst = !beyondSecond && Cross(L[0], L[1], L2[0], L2[1], x, z) < 0.0f;
  if (beyondSecond || beyondFirst) {
    const float dc = camera_PointLineDistance(R, L, p);
    const float dn = camera_PointLineDistance(L2, R2, p);
    // The share of the next segment grows with the distance from this segment's cross line: dc = 1
    // and dn = 3 give t = 0.25.
    const float t = dc + dn > 0.0f ? dc / (dc + dn) : 0.0f;
    Mix(beyondSecond ? CR : CL, beyondSecond ? CR2 : CL2, t, result);
  } else {
    // On the road: the quadrilateral split along L-R'.
    const float* A = L;
    const float* B;
    const float* C;
    const float *cA = CL, *cB, *cC;
    if (Cross(L[0], L[1], R2[0], R2[1], x, z) > 0.0f) {
      B = R2, C = R, cB = CR2, cC = CR;
    } else {
      B = L2, C = R2, cB = CL2, cC = CR2;
    }
    const float whole = Cross(A[0], A[1], B[0], B[1], C[0], C[1]);
    if (!(std::fabs(whole) > 1e-12f)) return;  // a degenerate triangle: white
    // Each corner weighs as much as the area of the triangle opposite to it. Inside the triangle
    // the three weights sum to 1, and at A itself wa is 1 and the others are 0.
    const float wa = std::fabs(Cross(B[0], B[1], C[0], C[1], x, z)) / std::fabs(whole);
    const float wb = std::fabs(Cross(C[0], C[1], A[0], A[1], x, z)) / std::fabs(whole);
    const float wc = std::fabs(Cross(A[0], A[1], B[0], B[1], x, z)) / std::fabs(whole);
    for (int k = 0; k < 3; ++k) result[k] = cA[k] * wa + cB[k] * wb + cC[k] * wc;
  }
  if (Finite(result))
    for (int k = 0; k < 3; ++k) out[k] = result[k];
}

void camera_CarLightUpdate(const LIGHT_RECORD* lights, const WCOL_MAP* map, const CAR_DATA* data,
                           const CAR_PHYSICS* physics) {
  if (g_current >= CAMERA_LIGHT_SLOTS) return;
  LIGHT_SLOT& slot = g_slots[g_current];
  float C[4][3];
  for (auto& corner : C)
    for (float& v : corner) v = 1.0f;
  // The front end lights a car with no physics part: white, whatever map.
  if (lights && map && physics) {
    for (int w = 0; w < 4; ++w) {
      const WCOL_QUERY& q = physics->wheels[w].probe;
      const uint32_t c = q.segmentIndex;
      if (c >= map->segmentCount) continue;
      // The probe's x and z are relative to its segment, so the segment's position is added to get
      // track coordinates.
      camera_CornerLight(lights, map, c, q.x + map->segments[c].x, q.z + map->segments[c].z, C[w]);
    }
  }
  for (int k = 0; k < 3; ++k) {
    slot.c0MinusC3[k] = C[0][k] - C[3][k];
    slot.c1MinusC2[k] = C[1][k] - C[2][k];
    slot.c2[k] = C[2][k];
    slot.c3[k] = C[3][k];
  }
  slot.x0 = data ? data->boxMin[0] : 0.0f;
  slot.z0 = data ? data->boxMin[2] : 0.0f;
  const float w = data ? data->boxMax[0] - data->boxMin[0] : 0.0f;
  const float d = data ? data->boxMax[2] - data->boxMin[2] : 0.0f;
  // A flat footprint has no extent to scale by: the lookup then reads the
  // rear left corner's light along that axis.
  slot.scaleX = std::fabs(w) > 1e-6f && std::isfinite(w) ? 1.0f / w : 0.0f;
  slot.scaleZ = std::fabs(d) > 1e-6f && std::isfinite(d) ? 1.0f / d : 0.0f;
}

const float* camera_LightAtPoint(float x, float z) {
  if (g_current >= CAMERA_LIGHT_SLOTS) {
    for (float& v : g_result) v = 1.0f;
    return g_result;
  }
  const LIGHT_SLOT& s = g_slots[g_current];
  // x and z are in the space of the car's box, giving 0 at its minimum and 1 at its maximum. They
  // are not clamped, so a point outside the box continues the slope of the light.
  const float a = (x - s.x0) * s.scaleX, b = (z - s.z0) * s.scaleZ;
  for (int k = 0; k < 3; ++k) {
    // Blends along z on both sides first, then across x. With c3 = 0.2, c0 = 0.6 and b = 0.5,
    // side1 is 0.4.
    const float side1 = s.c3[k] + b * s.c0MinusC3[k];
    const float side2 = s.c2[k] + b * s.c1MinusC2[k];
    g_result[k] = side1 + a * (side2 - side1);
  }
  if (!Finite(g_result))
    for (int k = 0; k < 3; ++k) g_result[k] = kWhite[k];
  return g_result;
}
