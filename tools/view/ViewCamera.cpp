// Cameras along the road.
#include "tools/view/ViewCamera.h"

#include <cmath>

#include "PC/Source/3DEngine/GeoEngine/GeoEngine.h"
#include "PC/Source/Geo/WorldCollision.h"

namespace {

// A zero vector has no direction and stays zero, which avoids a division by zero.
void Normalise(float v[3]) {
  const float l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  if (l > 0) v[0] /= l, v[1] /= l, v[2] /= l;
}

// s brought onto the road: wrapped on a circuit, held at a stage's ends.
double OnRoad(const VIEW_ROAD& road, double s) {
  // std::fmod keeps the sign of s, so a distance behind the start needs one length added: on a
  // 1000 m circuit, -30 stays -30 and becomes 970.
  if (road.closed) {
    s = std::fmod(s, road.length);
    return s < 0 ? s + road.length : s;
  }
  return s < 0 ? 0 : (s > road.length ? road.length : s);
}

// The index of the last point at or before distance s (already on the road).
size_t Before(const VIEW_ROAD& road, double s) {
  // Binary search over s, which view_RoadFromMap leaves in non-decreasing order. The midpoint
  // rounds up because lo may stay at mid: with lo 0 and hi 1, rounding down would repeat mid 0 for
  // ever. For points at 0, 10 and 20 m, s = 12 gives index 1.
  size_t lo = 0, hi = road.points.size() - 1;
  while (lo < hi) {
    const size_t mid = (lo + hi + 1) / 2;
    if (road.points[mid].s <= s) lo = mid;
    else hi = mid - 1;
  }
  return lo;
}

}  // namespace

bool view_RoadFromMap(const WCOL_MAP* map, VIEW_ROAD* out) {
  *out = VIEW_ROAD{};
  // view_RoadPoint needs two points to form a span, hence the minimum.
  if (!map || map->segmentCount < 2) return false;
  double s = 0;
  for (uint32_t i = 0; i < map->segmentCount; ++i) {
    const WCOL_SEGMENT& g = map->segments[i];
    if (i > 0) {
      const VIEW_ROAD_POINT& last = out->points.back();
      s += std::hypot(double(g.x) - last.pos[0], double(g.y) - last.pos[1], double(g.z) - last.pos[2]);
    }
    out->points.push_back({{g.x, g.y, g.z}, g.ux, g.uz, g.halfWidth, s});
  }
  const bool closed = (map->flags & WCOL_FLAG_CLOSED) != 0;
  out->closed = closed;
  const VIEW_ROAD_POINT &first = out->points.front(), &last = out->points.back();
  // The closing span counts only in length, as no point holds it. Four corners of a 100 m square
  // end at s = 300, with length 400.
  out->length = closed ? s + std::hypot(double(first.pos[0]) - last.pos[0], double(first.pos[1]) - last.pos[1],
                                        double(first.pos[2]) - last.pos[2])
                       : s;
  // A zero length means that all points coincide, and OnRoad could not wrap by it.
  return out->length > 0;
}

const VIEW_ROAD_POINT& view_RoadPointNear(const VIEW_ROAD& road, double s) {
  // The reference points into road.points, so it holds only while that vector is unchanged.
  return road.points[Before(road, OnRoad(road, s))];
}

void view_RoadPoint(const VIEW_ROAD& road, double s, float position[3], float forward[3]) {
  const size_t n = road.points.size();
  s = OnRoad(road, s);
  const size_t i = Before(road, s);
  // The span from point i to the next (the first again past a circuit's
  // last point; a stage's last span carries on past its end).
  const size_t j = i + 1 < n ? i + 1 : (road.closed ? 0 : i);
  // At a stage's last point there is no next one, so the span before it is used: k comes to 1 and
  // forward keeps that span's direction.
  const size_t from = j == i ? i - 1 : i;
  const VIEW_ROAD_POINT& a = road.points[from];
  const VIEW_ROAD_POINT& b = road.points[j == i ? i : j];
  // The first point's s is 0, so the closing span must end at the road's length instead.
  const double end = j == 0 ? road.length : b.s;
  const double span = end - a.s;
  const float k = span > 0 ? float((s - a.s) / span) : 0.0f;
  for (int c = 0; c < 3; ++c) {
    position[c] = a.pos[c] + (b.pos[c] - a.pos[c]) * k;
    forward[c] = b.pos[c] - a.pos[c];
  }
  Normalise(forward);
}

double view_RoadDistance(const VIEW_ROAD& road, float x, float z) {
  size_t best = 0;
  double bestD = 1e30;
  // Height is ignored, and the result is a point's own s, not interpolated between points. On a
  // tie the earlier point wins.
  for (size_t i = 0; i < road.points.size(); ++i) {
    const double dx = road.points[i].pos[0] - x, dz = road.points[i].pos[2] - z;
    const double d = dx * dx + dz * dz;
    if (d < bestD) bestD = d, best = i;
  }
  return road.points[best].s;
}

GE_MATRIX view_CameraAt(const VIEW_ROAD& road, double s, float height) {
  float p[3], f[3], ahead[3], af[3];
  view_RoadPoint(road, s, p, f);
  view_RoadPoint(road, s + 25.0, ahead, af);
  GE_MATRIX m{};
  m.position[0] = p[0];
  m.position[1] = p[1] + height;
  m.position[2] = p[2];
  // The target lies 25 m on at 0.8 of the height. At height 3 on a flat road it is 0.6 m below the
  // camera, a slight downward tilt.
  float fw[3] = {ahead[0] - m.position[0], ahead[1] + 0.8f * height - m.position[1], ahead[2] - m.position[2]};
  Normalise(fw);
  // Right = up x forward with up = y, then up = forward x right.
  float r[3] = {fw[2], 0.0f, -fw[0]};
  // A tilted forward shortens this level vector, so it needs its own scaling to unit length.
  Normalise(r);
  const float u[3] = {fw[1] * r[2] - fw[2] * r[1], fw[2] * r[0] - fw[0] * r[2], fw[0] * r[1] - fw[1] * r[0]};
  for (int c = 0; c < 3; ++c) m.right[c] = r[c], m.up[c] = u[c], m.forward[c] = fw[c];
  return m;
}

bool view_CameraCreate(float fov, float farPlane, GE_HANDLE* out) {
  if (!ge_CameraCreate(out)) return false;
  ge_CameraSetFOV(*out, fov);
  ge_CameraSetNearPlane(*out, 0.5f);
  ge_CameraSetFarPlane(*out, farPlane);
  return true;
}
