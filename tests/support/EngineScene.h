// Small in-memory scenes for the engine's tests: the engine started for the
// test's lifetime, hand-built levels of detail (a box, a single triangle, a
// flat grid of cells) and a camera looking along +z.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "PC/Source/3DEngine/GeoEngine/GeoEngine.h"
#include "PC/Source/3DEngine/GeoPipeline/GeoPipeline.h"

// Starts the engine with default settings and a 640 x 480 screen.
class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = ge_Settings;
    ASSERT_EQ(ge_Init(), 1u);
    ge_SetScreenSize(640, 480, 1.0f, 16);
    ge_Neighbours = GE_NEIGHBOURS{};
  }
  void TearDown() override {
    ge_Shutdown();
    ge_Settings = saved_;
    ge_Neighbours = GE_NEIGHBOURS{};
  }

  // A camera at pos looking along +z (identity rotation), fov 90, near 0.1,
  // far 160, selected.
  GE_HANDLE MakeCamera(float x = 0.0f, float y = 0.0f, float z = 0.0f) {
    GE_HANDLE c = 0;
    EXPECT_EQ(ge_CameraCreate(&c), 1u);
    ge_CameraSetFOV(c, 90.0f);
    ge_CameraSetNearPlane(c, 0.1f);
    ge_CameraSetFarPlane(c, 160.0f);
    GE_MATRIX* m = ge_CameraGetMatrix(c);
    m->position[0] = x;
    m->position[1] = y;
    m->position[2] = z;
    ge_CameraSelect(c);
    return c;
  }

  GE_HANDLE MakeWorld() {
    GE_HANDLE w = 0;
    EXPECT_EQ(ge_WorldCreate(&w), 1u);
    ge_WorldSelect(w);
    return w;
  }

  // Runs the frame set-up; the buckets must come back.
  GP_BUCKETS* Frame() {
    GP_BUCKETS* b = ge_FrameSetup();
    EXPECT_NE(b, nullptr);
    return b;
  }

 private:
  GE_SETTINGS saved_{};
};

// Plane of a triangle from its vertices, its normal turned to point away
// from the point `inside`.
inline void SetPlane(GE_OBJECT_DATA* d, uint32_t t, const float inside[3]) {
  const GE_TRIANGLE& tri = d->triangles[t];
  const float* a = d->vertices + 3 * tri.vertex[0];
  const float* b = d->vertices + 3 * tri.vertex[1];
  const float* c = d->vertices + 3 * tri.vertex[2];
  const float e1[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
  const float e2[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
  float n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                e1[0] * e2[1] - e1[1] * e2[0]};
  const float len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  float* p = d->planes + 4 * tri.plane;
  const float out[3] = {a[0] - inside[0], a[1] - inside[1], a[2] - inside[2]};
  const float sign = n[0] * out[0] + n[1] * out[1] + n[2] * out[2] < 0.0f ? -1.0f : 1.0f;
  for (int k = 0; k < 3; ++k) p[k] = len > 0.0f ? sign * n[k] / len : 0.0f;
  p[3] = -(p[0] * a[0] + p[1] * a[1] + p[2] * a[2]);
}

// One triangle (vertices given, 3 floats each) with one normal pointing at
// the camera (-z), flags and an optional texture handle and slot.
inline GE_OBJECT_DATA* MakeTriangleLevel(const float v[9], uint32_t flags, uint32_t texture = 0,
                                         uint16_t slot = 0, uint32_t colour = 0xFF808080u) {
  GE_OBJECT_DATA* d = ge_ObjectDataAlloc(3, 1, 1, 0);
  std::memcpy(d->vertices, v, 9 * sizeof(float));
  d->normals[2] = -1.0f;
  GE_TRIANGLE& t = d->triangles[0];
  t.plane = 0;
  for (uint16_t k = 0; k < 3; ++k) {
    t.vertex[k] = k;
    t.normal[k] = 0;
    t.colour[k] = colour;
  }
  t.flags = flags;
  t.texture = texture;
  t.textureSlot = slot;
  t.textureNumber = texture ? 1 : 0;
  const float uv[6] = {0, 0, 1, 0, 1, 1};
  std::memcpy(t.uv, uv, sizeof uv);
  // Facing -z: towards a camera in front of it looking along +z.
  const float behind[3] = {v[0], v[1], v[2] + 1.0f};
  SetPlane(d, 0, behind);
  return d;
}

// A box of 8 vertices and 12 outward-facing triangles, half size h, with
// per-vertex normals pointing out from the centre.
inline GE_OBJECT_DATA* MakeBoxLevel(float h, uint32_t flags = 1, uint32_t texture = 0,
                                    uint16_t slot = 0) {
  GE_OBJECT_DATA* d = ge_ObjectDataAlloc(8, 8, 12, 0);
  for (int i = 0; i < 8; ++i) {
    const float x = (i & 1) ? h : -h, y = (i & 2) ? h : -h, z = (i & 4) ? h : -h;
    const float p[3] = {x, y, z};
    std::memcpy(d->vertices + 3 * i, p, sizeof p);
    const float n = 1.0f / std::sqrt(3.0f);
    const float q[3] = {x > 0 ? n : -n, y > 0 ? n : -n, z > 0 ? n : -n};
    std::memcpy(d->normals + 3 * i, q, sizeof q);
  }
  // Faces as quads of vertex indexes, counter-clockwise seen from outside
  // in this left-handed frame (plane normals point outward).
  const uint16_t quads[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                                {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
  uint32_t t = 0;
  for (const auto& q : quads) {
    const uint16_t tris[2][3] = {{q[0], q[1], q[2]}, {q[0], q[2], q[3]}};
    for (const auto& tri : tris) {
      GE_TRIANGLE& g = d->triangles[t];
      g.plane = t;
      for (int k = 0; k < 3; ++k) {
        g.vertex[k] = tri[k];
        g.normal[k] = tri[k];
        g.colour[k] = 0xFFC08040u;
      }
      g.flags = flags;
      g.texture = texture;
      g.textureSlot = slot;
      g.textureNumber = texture ? 1 : 0;
      const float centre[3] = {0.0f, 0.0f, 0.0f};
      SetPlane(d, t, centre);
      ++t;
    }
  }
  return d;
}

// Creates an object holding level (which the object then owns) with a
// bounding sphere, at position (x, y, z).
inline GE_HANDLE MakeObject(GE_OBJECT_DATA* level, float radius, float x = 0.0f, float y = 0.0f,
                            float z = 0.0f) {
  GE_HANDLE h = 0;
  EXPECT_EQ(ge_ObjectCreate(&h), 1u);
  GE_OBJECT* o = ge_ObjectValid(h);
  o->lods = level;
  o->radius = radius;
  o->scale = 1.0f;
  o->matrix.position[0] = x;
  o->matrix.position[1] = y;
  o->matrix.position[2] = z;
  return h;
}

// Number of triangles in a chain.
inline int ChainLength(const GP_TRIANGLE* t) {
  int n = 0;
  for (; t; t = t->next) ++n;
  return n;
}
