// Cameras along the road.
#include "tools/view/ViewCamera.h"

#include <cmath>

#include "PC/Source/3DEngine/GeoEngine/GeoEngine.h"

namespace {

constexpr double kSpacing = double(TRACKGEN_SPACING_CM) / 100.0;  // metres between road points

void Normalise(float v[3]) {
  const float l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  if (l > 0) v[0] /= l, v[1] /= l, v[2] /= l;
}

}  // namespace

void view_RoadPoint(const TRACKGEN_ROAD& road, double s, float position[3], float forward[3]) {
  const size_t n = road.points.size();
  const double span = road.closed ? double(n) * kSpacing : double(n - 1) * kSpacing;
  if (road.closed) {
    s = std::fmod(s, span);
    if (s < 0) s += span;
  } else {
    s = s < 0 ? 0 : (s > span ? span : s);
  }
  const double f = s / kSpacing;
  size_t i = size_t(f);
  if (i >= n) i = n - 1;
  const size_t j = road.closed ? (i + 1) % n : (i + 1 < n ? i + 1 : i);
  const float k = float(f - double(i));
  const TRACKGEN_POINT& a = road.points[i];
  const TRACKGEN_POINT& b = road.points[j];
  for (int c = 0; c < 3; ++c) {
    position[c] = float(a.pos[c] + (b.pos[c] - a.pos[c]) * k);
    forward[c] = float(a.forward[c] + (b.forward[c] - a.forward[c]) * k);
  }
  Normalise(forward);
}

double view_RoadDistance(const TRACKGEN_ROAD& road, float x, float z) {
  size_t best = 0;
  double bestD = 1e30;
  for (size_t i = 0; i < road.points.size(); ++i) {
    const double dx = road.points[i].pos[0] - x, dz = road.points[i].pos[2] - z;
    const double d = dx * dx + dz * dz;
    if (d < bestD) bestD = d, best = i;
  }
  return double(best) * kSpacing;
}

GE_MATRIX view_CameraAt(const TRACKGEN_ROAD& road, double s, float height) {
  float p[3], f[3], ahead[3], af[3];
  view_RoadPoint(road, s, p, f);
  view_RoadPoint(road, s + 25.0, ahead, af);
  GE_MATRIX m{};
  m.position[0] = p[0];
  m.position[1] = p[1] + height;
  m.position[2] = p[2];
  float fw[3] = {ahead[0] - m.position[0], ahead[1] + 0.8f * height - m.position[1], ahead[2] - m.position[2]};
  Normalise(fw);
  // Right = up x forward with up = y, then up = forward x right.
  float r[3] = {fw[2], 0.0f, -fw[0]};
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
