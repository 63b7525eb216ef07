// A stand-in car body for a car whose model the data does not hold: a
// lower body, a cabin with darker glass and four wheels, lit by the
// engine like any object. The origin is the physics body's centre.
#include <cmath>
#include <vector>

#include "PC/Source/3DEngine/GeoEngine/GeoEngine.h"
#include "tools/view/ViewTrack.h"

namespace {

struct Box {
  float lo[3], hi[3];
  float topInset[2];  // x and z the top face is drawn in by (a cabin's slope)
  uint32_t colour;
};

uint32_t Shade(uint32_t c, float k) {
  auto ch = [&](int s) { return uint32_t(std::fmin(255.0f, float((c >> s) & 0xFF) * k)) << s; };
  return 0xFF000000u | ch(16) | ch(8) | ch(0);
}

}  // namespace

GE_HANDLE view_StandInCar(uint32_t colour) {
  const uint32_t glass = 0xFF283038, tyre = 0xFF141414;
  // Body frame: x right, y up, z forward; the body centre 0.45 m above the
  // ground, wheels of radius 0.32.
  const std::vector<Box> boxes = {
      {{-0.86f, -0.22f, -2.05f}, {0.86f, 0.30f, 2.10f}, {0.0f, 0.10f}, colour},
      {{-0.74f, 0.30f, -1.30f}, {0.74f, 0.80f, 0.55f}, {0.08f, 0.35f}, glass},
      {{-0.70f, 0.78f, -1.00f}, {0.70f, 0.84f, 0.25f}, {0.0f, 0.0f}, Shade(colour, 0.9f)},
      {{-0.92f, -0.45f, 1.05f}, {-0.70f, 0.19f, 1.69f}, {0.0f, 0.0f}, tyre},
      {{0.70f, -0.45f, 1.05f}, {0.92f, 0.19f, 1.69f}, {0.0f, 0.0f}, tyre},
      {{-0.92f, -0.45f, -1.62f}, {-0.70f, 0.19f, -0.98f}, {0.0f, 0.0f}, tyre},
      {{0.70f, -0.45f, -1.62f}, {0.92f, 0.19f, -0.98f}, {0.0f, 0.0f}, tyre},
  };
  const uint32_t nb = uint32_t(boxes.size());
  GE_OBJECT_DATA* d = ge_ObjectDataAlloc(8 * nb, 6 * nb, 12 * nb, 0);
  if (!d) return 0;
  // Faces by corner (bit 0 x, bit 1 y, bit 2 z) with their outward normal.
  const int faces[6][4] = {{0, 2, 6, 4}, {1, 5, 7, 3}, {0, 4, 5, 1}, {2, 3, 7, 6}, {0, 1, 3, 2}, {4, 6, 7, 5}};
  const float normals[6][3] = {{-1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, 1}};
  uint32_t t = 0;
  for (uint32_t b = 0; b < nb; ++b) {
    const Box& x = boxes[b];
    float* v = d->vertices + 24 * b;
    for (int c = 0; c < 8; ++c) {
      const bool top = c & 2;
      const float ix = top ? x.topInset[0] : 0.0f, iz = top ? x.topInset[1] : 0.0f;
      v[3 * c + 0] = (c & 1) ? x.hi[0] - ix : x.lo[0] + ix;
      v[3 * c + 1] = top ? x.hi[1] : x.lo[1];
      v[3 * c + 2] = (c & 4) ? x.hi[2] - iz : x.lo[2] + iz;
    }
    const float centre[3] = {(x.lo[0] + x.hi[0]) / 2, (x.lo[1] + x.hi[1]) / 2, (x.lo[2] + x.hi[2]) / 2};
    for (int f = 0; f < 6; ++f) {
      float* n = d->normals + 3 * (6 * b + uint32_t(f));
      for (int k = 0; k < 3; ++k) n[k] = normals[f][k];
      // Tops and sides a little lighter than the underside.
      const uint32_t shade = Shade(x.colour, f == 2 ? 0.5f : 1.0f);
      const int tris[2][3] = {{faces[f][0], faces[f][1], faces[f][2]}, {faces[f][0], faces[f][2], faces[f][3]}};
      for (const auto& tri : tris) {
        GE_TRIANGLE& g = d->triangles[t];
        uint16_t idx[3];
        for (int k = 0; k < 3; ++k) idx[k] = uint16_t(8 * b + uint32_t(tri[k]));
        // Wound so that the plane faces outward.
        const float* a = d->vertices + 3 * idx[0];
        const float* p = d->vertices + 3 * idx[1];
        const float* q = d->vertices + 3 * idx[2];
        const float e1[3] = {p[0] - a[0], p[1] - a[1], p[2] - a[2]}, e2[3] = {q[0] - a[0], q[1] - a[1], q[2] - a[2]};
        const float cr[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
        const float out = cr[0] * (a[0] - centre[0]) + cr[1] * (a[1] - centre[1]) + cr[2] * (a[2] - centre[2]);
        if (out < 0) std::swap(idx[1], idx[2]);
        g.plane = t;
        for (int k = 0; k < 3; ++k) {
          g.vertex[k] = idx[k];
          g.normal[k] = uint16_t(6 * b + uint32_t(f));
          g.colour[k] = shade;
        }
        g.flags = GE_TRI_OPAQUE;
        ++t;
      }
    }
  }
  GE_HANDLE h = 0;
  if (!ge_ObjectCreate(&h)) {
    ge_ObjectDataFree(d);
    return 0;
  }
  GE_OBJECT* o = ge_ObjectValid(h);
  o->lods = d;
  o->radius = 2.4f;
  ge_ObjectCalcPlanes(h);
  return h;
}
