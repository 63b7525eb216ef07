// The car shadow polygon: the convex hull of the car's hull points seen
// from above, as a fan around its centre, every vertex dropped onto the
// road by a collision query.
#include <cmath>

#include "PC/Source/Main/main_Databases.h"
#include "Source/g_camera.h"
#include "Source/g_car.h"

namespace {

struct SHADOW_POINT {
  float key, x, y, z;
};

// Work tables, reused by every call.
SHADOW_POINT g_points[CAR_HULL_POINTS];
SHADOW_POINT g_hull[CAR_HULL_POINTS];

const float kDrop[5] = {10.0f, 2.2f, 1.2f, 0.6f, 0.4f};

float Cross(const SHADOW_POINT& a, const SHADOW_POINT& b, const SHADOW_POINT& p) {
  return (p.x - a.x) * (b.z - a.z) - (p.z - a.z) * (b.x - a.x);
}

}  // namespace

int32_t camera_CarShadowBuild(WCOL_MAP* map, const CAR_DATA* data, const CAR_PHYSICS* physics,
                              float polygon[64][3]) {
  if (!data || !physics || !physics->body.matrix) return -1;
  const uint32_t count = data->hullPointCount;
  // The catalogue holds at most 32 hull points; a record that claims more
  // is refused rather than read past its end. Fewer than three points make
  // no area to shade.
  if (count < 3 || count > CAR_HULL_POINTS) return -1;
  uint32_t onGround = 0;
  for (const PHY_WHEEL& w : physics->wheels)
    if (w.probe.hitSurface != -1) ++onGround;
  const float k = kDrop[onGround];
  const GE_MATRIX& m = *physics->body.matrix;
  float minY = 32000.0f, pivotZ = 32000.0f;
  int32_t pivot = -1;
  for (uint32_t i = 0; i < count; ++i) {
    const float* h = data->hullPoint[i];
    SHADOW_POINT& p = g_points[i];
    p.x = h[0] * m.right[0] + h[1] * m.up[0] + h[2] * m.forward[0] + m.position[0];
    p.y = h[0] * m.right[1] + h[1] * m.up[1] + h[2] * m.forward[1] + m.position[1];
    p.z = h[0] * m.right[2] + h[1] * m.up[2] + h[2] * m.forward[2] + m.position[2];
    if (p.y < minY) minY = p.y;
    if (p.z < pivotZ) {
      pivotZ = p.z;
      pivot = static_cast<int32_t>(i);
    }
  }
  if (pivot < 0 || !std::isfinite(minY)) return -1;
  const SHADOW_POINT P = g_points[pivot];
  for (uint32_t i = 0; i < count; ++i) {
    SHADOW_POINT& p = g_points[i];
    if (static_cast<int32_t>(i) == pivot) {
      p.key = -2.0f;
      continue;
    }
    const float dx = p.x - P.x, dz = p.z - P.z;
    p.key = dx * std::fabs(dx) / (dx * dx + dz * dz + 0.0001f);
  }
  // Bubble passes until nothing moves; at most count passes.
  for (uint32_t pass = 0; pass < count; ++pass) {
    bool swapped = false;
    for (uint32_t i = 0; i + 1 < count; ++i)
      if (g_points[i].key > g_points[i + 1].key) {
        SHADOW_POINT& a = g_points[i];
        SHADOW_POINT& b = g_points[i + 1];
        std::swap(a.key, b.key);
        std::swap(a.x, b.x);
        std::swap(a.z, b.z);
        swapped = true;
      }
    if (!swapped) break;
  }
  uint32_t m0 = 0;
  g_hull[m0++] = g_points[0];
  g_hull[m0++] = g_points[1];
  for (uint32_t i = 2; i < count; ++i) {
    const SHADOW_POINT& p = g_points[i];
    const uint32_t before = m0;
    bool stop = false;
    if (i > 2) {
      while (Cross(g_hull[m0 - 2], g_hull[m0 - 1], p) < 0.0f) {
        if (m0 <= 2) {
          stop = true;
          break;
        }
        --m0;
      }
    }
    if (stop) {
      m0 = before;  // the points dropped for it are still in the table
      break;
    }
    g_hull[m0++] = p;
  }
  const float yb = minY - k;
  float x0 = g_hull[0].x, x1 = x0, z0 = g_hull[0].z, z1 = z0;
  for (uint32_t i = 0; i < m0; ++i) {
    const SHADOW_POINT& h = g_hull[i];
    polygon[1 + i][0] = h.x;
    polygon[1 + i][1] = yb;
    polygon[1 + i][2] = h.z;
    x0 = std::fmin(x0, h.x), x1 = std::fmax(x1, h.x);
    z0 = std::fmin(z0, h.z), z1 = std::fmax(z1, h.z);
  }
  polygon[0][0] = 0.5f * (x0 + x1);
  polygon[0][1] = yb;
  polygon[0][2] = 0.5f * (z0 + z1);
  const uint32_t start = physics->wheels[0].probe.segmentIndex;
  for (uint32_t v = 0; v <= m0; ++v) {
    if (map && map->segmentCount) {
      WCOL_QUERY q{};
      q.x = polygon[v][0];
      q.y = polygon[v][1];
      q.z = polygon[v][2];
      q.dx = 0.0f, q.dy = -1.0f, q.dz = 0.0f;
      q.surfaceLimit = WCOL_LIMIT_SHADOW;
      q.segmentIndex = start < map->segmentCount ? start : 0;
      wcol_Query(map, &q);
      // A hit with no downward part cannot be raised by.
      if (q.hitSurface != -1 && q.normalDotDir != 0.0f && std::isfinite(q.sideValue / q.normalDotDir)) {
        polygon[v][1] += q.sideValue / q.normalDotDir;
        continue;
      }
    }
    polygon[v][1] = v == 0 ? minY : polygon[v - 1][1];
  }
  for (int c = 0; c < 3; ++c) polygon[m0 + 1][c] = polygon[1][c];
  return static_cast<int32_t>(m0 + 1);
}
