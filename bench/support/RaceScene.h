// A scene that stands for a race frame, built through the engine's own
// calls: a world of 32 x 32 cells (about 20,000 triangles with a sprite per
// cell), a sky dome, 8 cars of about 1,500 triangles with their window,
// environment and dirt layers and 4 wheels each, 16 headlights, and the
// cars' shadows, seen through a scripted 600-frame camera path behind the
// field. Include in one source file of a benchmark program only.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

#include "PC/Source/3DEngine/GeoEngine/GeoEngine.h"
#include "PC/Source/3DEngine/GeoPipeline/GeoPipeline.h"

namespace {

// The ground is 640 units a side, centred on the origin, so it reaches from -320 to 320 and holds
// the circle of radius 220 with its lanes. Cell and Build both derive corners from these two sizes
// and must keep agreeing.
constexpr int kCells = 32;
constexpr float kCellSize = 20.0f;
constexpr int kCars = 8;
// One lap takes 600 frames, so a frame turns the field by 0.6 degrees, about 2.3 units of travel,
// and frame 600 shows the same view as frame 0 apart from rounding.
constexpr int kFrames = 600;
constexpr float kTrackRadius = 220.0f;
constexpr float kPi = 3.14159265f;

// Ground height, within 1.5 of zero. It depends on world coordinates alone, so neighbouring cells
// compute equal heights on their shared edge and no crack opens. Signs, sprites, cars and the
// camera stand on it too.
float Height(float x, float z) { return 1.5f * std::sin(x * 0.05f) * std::cos(z * 0.043f); }

// Fills the plane of triangle t from the cross product of two edges; its vertex and plane indices
// must be set first. With an inside point, outward chooses whether the normal faces away from it
// or towards it; without one, outward is ignored. Turning the normal leaves the vertex order as it
// was.
void Plane(GE_OBJECT_DATA* d, uint32_t t, bool outward, const float* inside) {
  const GE_TRIANGLE& g = d->triangles[t];
  const float* a = d->vertices + 3 * g.vertex[0];
  const float* b = d->vertices + 3 * g.vertex[1];
  const float* c = d->vertices + 3 * g.vertex[2];
  const float e1[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
  const float e2[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
  float n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
  const float len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  // A triangle without area gets a zero normal instead of a division by zero. This happens in
  // Body's top ring, where the upper vertices coincide.
  for (float& x : n) x = len > 0 ? x / len : 0;
  if (inside) {
    const float o[3] = {a[0] - inside[0], a[1] - inside[1], a[2] - inside[2]};
    if ((n[0] * o[0] + n[1] * o[1] + n[2] * o[2] < 0) == outward)
      for (float& x : n) x = -x;
  } else if (n[1] < 0) {
    for (float& x : n) x = -x;  // terrain faces up
  }
  float* p = d->planes + 4 * g.plane;
  std::memcpy(p, n, sizeof n);
  // The offset makes n . p + d zero for points on the plane, so it has to be computed after the
  // normal was turned.
  p[3] = -(n[0] * a[0] + n[1] * a[1] + n[2] * a[2]);
}

// Added to every texture handle the scene names (Build sets it): a caller
// that made the scene's textures after others finds them at its own
// handles, since handles are never reused.
uint32_t textureBase = 0;

// One cell: a 4 x 4 vertex terrain patch (18 triangles), a two-sided sign
// (2 alpha-textured triangles) and a tree sprite.
GE_OBJECT_DATA* Cell(int cx, int cz) {
  // Sizes follow the contents: 16 ground and 4 sign vertices, 16 ground normals and one for the
  // sign, 18 + 2 triangles, one sprite.
  GE_OBJECT_DATA* d = ge_ObjectDataAlloc(20, 17, 20, 1);
  const float x0 = float(cx) * kCellSize - kCells * kCellSize * 0.5f;
  const float z0 = float(cz) * kCellSize - kCells * kCellSize * 0.5f;
  for (int j = 0; j < 4; ++j)
    for (int i = 0; i < 4; ++i) {
      const float x = x0 + float(i) * kCellSize / 3.0f, z = z0 + float(j) * kCellSize / 3.0f;
      float* v = d->vertices + 3 * (j * 4 + i);
      v[0] = x, v[1] = Height(x, z), v[2] = z;
      float* n = d->normals + 3 * (j * 4 + i);
      n[0] = 0, n[1] = 1, n[2] = 0;
    }
  // The sign's corners follow the 16 ground vertices, hence float 48 = 3 * 16 here and in the
  // normals. Its triangles therefore use vertices 16 to 19 and normal 16.
  float* sign = d->vertices + 48;
  const float sx = x0 + 4.0f, sz = z0 + 4.0f, sy = Height(sx, sz);
  const float sv[12] = {sx, sy, sz, sx + 3, sy, sz, sx + 3, sy + 2, sz, sx, sy + 2, sz};
  std::memcpy(sign, sv, sizeof sv);
  d->normals[48] = 0, d->normals[49] = 0, d->normals[50] = -1;
  uint32_t t = 0;
  // Slots run from 1 to 12 and differ between adjacent cells, as a step in x adds 7 and one in z
  // adds 3, modulo 12. Cell (2, 1) gives 17 % 12 = 5, so slot 6.
  const uint32_t slot = 1 + uint32_t((cx * 7 + cz * 3) % 12);
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 3; ++i) {
      const uint16_t a = uint16_t(j * 4 + i), b = uint16_t(a + 1), c = uint16_t(a + 4), e = uint16_t(a + 5);
      const uint16_t tris[2][3] = {{a, c, b}, {b, c, e}};
      for (const auto& tri : tris) {
        GE_TRIANGLE& g = d->triangles[t];
        g.plane = t;
        for (int k = 0; k < 3; ++k) g.vertex[k] = tri[k], g.normal[k] = tri[k], g.colour[k] = 0xFF8C9A6Eu;
        g.flags = 1;
        g.texture = textureBase + 100 + slot;
        g.textureSlot = uint16_t(slot);
        g.textureNumber = 1;
        const float uv[6] = {0, 0, 0, 1, 1, 0};
        std::memcpy(g.uv, uv, sizeof uv);
        Plane(d, t, true, nullptr);
        ++t;
      }
    }
  const uint16_t signTris[2][3] = {{16, 19, 18}, {16, 18, 17}};
  for (const auto& tri : signTris) {
    GE_TRIANGLE& g = d->triangles[t];
    g.plane = t;
    for (int k = 0; k < 3; ++k) g.vertex[k] = tri[k], g.normal[k] = 16, g.colour[k] = 0xFFFFFFFFu;
    g.flags = 2;
    g.texture = textureBase + 150;
    g.textureSlot = 20;
    g.textureNumber = 1;
    // This point lies one unit behind the sign, so the normal stays towards -z like the shared
    // vertex normal. The upward test for terrain could not orient an upright triangle.
    const float inside[3] = {sx + 1.5f, sy + 1, sz + 1};
    Plane(d, t, true, inside);
    ++t;
  }
  GE_SPRITE& s = d->sprites[0];
  // The height comes last because it reads the x and z just stored.
  s.position[0] = x0 + 12, s.position[2] = z0 + 13, s.position[1] = Height(s.position[0], s.position[2]);
  s.size[0] = 1.5f, s.size[1] = 5.0f;
  s.colour[0] = 60, s.colour[1] = 110, s.colour[2] = 50, s.colour[3] = 255;
  s.flags = 2, s.texture = textureBase + 160, s.textureSlot = 21;
  return d;
}

// An ellipsoid body of rings x segments quads: windows in the upper band,
// dirt below, textured; normals from the centre.
GE_OBJECT_DATA* Body(int rings, int segments) {
  // Both poles are full rings of coinciding vertices, and the last segment wraps to the first
  // instead of repeating a column. Indices are 16 bits wide, so nv must not exceed 65536; 25 x 30
  // gives 780 vertices.
  const int nv = (rings + 1) * segments;
  const int nt = 2 * segments * rings;
  GE_OBJECT_DATA* d = ge_ObjectDataAlloc(uint32_t(nv), uint32_t(nv), uint32_t(nt), 0);
  for (int r = 0; r <= rings; ++r)
    for (int s = 0; s < segments; ++s) {
      const float th = kPi * float(r) / float(rings), ph = 2 * kPi * float(s) / float(segments);
      const float n[3] = {std::sin(th) * std::cos(ph), std::cos(th), std::sin(th) * std::sin(ph)};
      float* v = d->vertices + 3 * (r * segments + s);
      // The half axes are 0.9, 0.6 and 2.2, with the long one along z, the forward axis. Raising
      // the body by 0.6 puts its lowest point at y = 0; centre below must match that shift.
      v[0] = 0.9f * n[0], v[1] = 0.6f * n[1] + 0.6f, v[2] = 2.2f * n[2];
      std::memcpy(d->normals + 3 * (r * segments + s), n, sizeof n);
    }
  const float centre[3] = {0, 0.6f, 0};
  uint32_t t = 0;
  for (int r = 0; r < rings; ++r)
    for (int s = 0; s < segments; ++s) {
      const uint16_t a = uint16_t(r * segments + s), b = uint16_t(r * segments + (s + 1) % segments);
      const uint16_t c = uint16_t(a + segments), e = uint16_t(b + segments);
      const uint16_t tris[2][3] = {{a, b, c}, {b, e, c}};
      for (const auto& tri : tris) {
        GE_TRIANGLE& g = d->triangles[t];
        g.plane = t;
        for (int k = 0; k < 3; ++k) g.vertex[k] = tri[k], g.normal[k] = tri[k], g.colour[k] = 0xFFB02020u;
        // Rings count from the top. With 25 rings, 0 to 7 are windows, 8 to 12 plain and 13 to 24
        // dirt; a wheel's 4 rings give window on ring 0 and dirt on ring 3.
        g.flags = 1u | (r < rings / 3 ? uint32_t(GE_TRI_WINDOW) : (r > rings / 2 ? uint32_t(GE_TRI_DIRT) : 0u));
        g.texture = textureBase + 200;
        g.textureSlot = 1;
        g.textureNumber = 1;
        Plane(d, t, true, centre);
        ++t;
      }
    }
  return d;
}

// Half a sphere of radius 100 from zenith to rim, lowered by 10 so that the rim lies below the
// ground. Plane is not called here, so the plane entries stay as ge_ObjectDataAlloc left them.
GE_OBJECT_DATA* Dome() {
  constexpr int kRings = 6, kSegs = 18;
  GE_OBJECT_DATA* d = ge_ObjectDataAlloc((kRings + 1) * kSegs, 1, 2 * kRings * kSegs, 0);
  for (int r = 0; r <= kRings; ++r)
    for (int s = 0; s < kSegs; ++s) {
      const float th = 0.5f * kPi * float(r) / float(kRings), ph = 2 * kPi * float(s) / float(kSegs);
      float* v = d->vertices + 3 * (r * kSegs + s);
      v[0] = 100 * std::sin(th) * std::cos(ph), v[1] = 100 * std::cos(th) - 10, v[2] = 100 * std::sin(th) * std::sin(ph);
    }
  uint32_t t = 0;
  for (int r = 0; r < kRings; ++r)
    for (int s = 0; s < kSegs; ++s) {
      const uint16_t a = uint16_t(r * kSegs + s), b = uint16_t(r * kSegs + (s + 1) % kSegs);
      const uint16_t tris[2][3] = {{a, b, uint16_t(a + kSegs)}, {b, uint16_t(b + kSegs), uint16_t(a + kSegs)}};
      for (const auto& tri : tris) {
        GE_TRIANGLE& g = d->triangles[t];
        g.plane = t;
        for (int k = 0; k < 3; ++k) g.vertex[k] = tri[k], g.colour[k] = 0xFF6090D0u;
        g.texture = textureBase + 300;
        ++t;
      }
    }
  return d;
}

// Build fills the handles and Step moves what they name. Lights 2 * i and 2 * i + 1 belong to car
// i. Wheels are attached to their bodies, so their handles are not kept.
struct Scene {
  GE_HANDLE camera = 0, world = 0;
  GE_HANDLE bodies[kCars] = {};
  GE_HANDLE lights[2 * kCars] = {};
  // Per car, 13 points of x, y, z in world space: the centre, then the rim. Step rewrites them,
  // and drawing them is left to the caller.
  float shadow[kCars][3 * 13] = {};
};

// Sets the matrix in place from an angle round the origin. Forward is the tangent of the circle
// and right points outwards, so a positive lane is further out: angle 0 with lane 3 stands at x =
// 223, facing +z.
void Place(GE_HANDLE h, float angle, float lane) {
  GE_MATRIX* m = ge_ObjectGetMatrix(h);
  const float r = kTrackRadius + lane;
  const float fwd[3] = {-std::sin(angle), 0, std::cos(angle)};
  m->forward[0] = fwd[0], m->forward[1] = 0, m->forward[2] = fwd[2];
  m->up[0] = 0, m->up[1] = 1, m->up[2] = 0;
  m->right[0] = fwd[2], m->right[1] = 0, m->right[2] = -fwd[0];
  m->position[0] = r * std::cos(angle);
  m->position[2] = r * std::sin(angle);
  m->position[1] = Height(m->position[0], m->position[2]);
}

// Creates the scene but leaves cars, lights and camera unplaced, so Step must run before the first
// frame is drawn. On false, what was already created is not released here.
bool Build(Scene* s, uint32_t firstTexture = 1) {
  // Must precede the mesh builders, which write the handles into their triangles. A firstTexture
  // of 1001 gives base 1000 and ground textures 1101 to 1112.
  textureBase = firstTexture - 1;
  if (!ge_Init()) return false;
  ge_SetScreenSize(640, 480, 1.0f, 16);
  ge_CameraCreate(&s->camera);
  ge_CameraSetFOV(s->camera, 75.0f);
  ge_CameraSetNearPlane(s->camera, 0.1f);
  ge_CameraSetFarPlane(s->camera, 160.0f);
  ge_CameraSelect(s->camera);
  ge_WorldCreate(&s->world);
  ge_WorldSelect(s->world);
  GE_WORLD* w = nullptr;
  ge_WorldGetPointer(&w, s->world);
  const float origin[3] = {-kCells * kCellSize * 0.5f, 0, -kCells * kCellSize * 0.5f};
  if (!ge_WorldCreateGrid(w, kCells, kCells, kCellSize, kCellSize, origin)) return false;
  for (int x = 0; x < kCells; ++x)
    for (int z = 0; z < kCells; ++z) {
      const float c[3] = {origin[0] + (float(x) + 0.5f) * kCellSize, 0, origin[2] + (float(z) + 0.5f) * kCellSize};
      // The radius of 15 covers a cell, whose half diagonal is about 14.1, together with the
      // ground's rise and fall.
      if (!ge_WorldAddSegment(w, uint32_t(x), uint32_t(z), Cell(x, z), kCellSize * 0.75f, c)) return false;
    }
  GE_HANDLE sky;
  ge_ObjectCreate(&sky);
  ge_ObjectValid(sky)->lods = Dome();
  ge_SetSkyObject(sky);
  for (int i = 0; i < kCars; ++i) {
    GE_HANDLE b;
    ge_ObjectCreate(&b);
    GE_OBJECT* o = ge_ObjectValid(b);
    o->lods = Body(25, 30);  // 1,500 triangles
    o->radius = 2.4f;
    o->centre[1] = 0.6f;
    o->scale = 0.6f;
    o->alpha = 40.0f;
    // The coarser mesh has 384 triangles. It stays ours after the call and is freed here, while
    // the full mesh assigned to lods is left with the object.
    GE_OBJECT_DATA* coarse = Body(12, 16);
    ge_ObjectAddLOD(o, coarse, 40.0f);
    ge_ObjectDataFree(coarse);
    ge_ObjectCalcEnvMap(b);
    o->envMapTexture = textureBase + 400, o->windowTexture = textureBase + 401, o->dirtTexture = textureBase + 402;
    for (int k = 0; k < 4; ++k) {
      GE_HANDLE wheel;
      ge_ObjectCreate(&wheel);
      GE_OBJECT* wo = ge_ObjectValid(wheel);
      wo->lods = Body(4, 16);
      wo->radius = 0.5f;
      GE_MATRIX* m = ge_ObjectGetMatrix(wheel);
      // Bit 0 of k picks the side and bit 1 the axle: 0 is rear left, 3 is front right, relative
      // to the body.
      m->position[0] = (k & 1) ? 0.85f : -0.85f;
      m->position[2] = (k & 2) ? 1.4f : -1.4f;
      ge_ObjectAttach(b, wheel);
    }
    ge_ObjectPutWorld(b, s->world);
    s->bodies[i] = b;
    for (int k = 0; k < 2; ++k) {
      GE_HANDLE& l = s->lights[2 * i + k];
      ge_LightCreate(&l, GE_LIGHT_SPOT);
      ge_LightSetRange(l, 40.0f);
      ge_LightSetColour(l, 1.0f, 0.95f, 0.8f);
      ge_LightPutCurrentWorld(l);
    }
  }
  return true;
}

// Frame f of the path: the field runs round the circle, the camera follows
// 8 units behind the last car, 2.2 above the ground.
void Step(Scene* s, int f) {
  // The pose depends on f alone, not on the previous call, so frames may be taken in any order or
  // repeated.
  const float base = 2 * kPi * float(f) / float(kFrames);
  for (int i = 0; i < kCars; ++i) {
    // Cars are 0.018 radians apart, about 4 units, with car 0 last. Even cars take the inner lane
    // and odd ones the outer.
    const float a = base + 0.02f + 0.018f * float(i);
    Place(s->bodies[i], a, (i & 1) ? 3.0f : -3.0f);
    const GE_MATRIX* m = ge_ObjectGetMatrix(s->bodies[i]);
    for (int k = 0; k < 2; ++k) {
      const float side = k ? 0.6f : -0.6f;
      // The lamps sit at the nose, 2.2 ahead and 0.6 to either side. They read the matrix Place
      // has just written.
      ge_LightSetPosition(s->lights[2 * i + k], m->position[0] + side * m->right[0] + 2.2f * m->forward[0],
                          m->position[1] + 0.6f, m->position[2] + side * m->right[2] + 2.2f * m->forward[2]);
      ge_LightSetDirection(s->lights[2 * i + k], m->forward[0], -0.05f, m->forward[2]);
    }
    // The shadow: a fan of 12 rim points round the body.
    float* p = s->shadow[i];
    // The small lift keeps the shadow from fighting the ground for depth. The fan is flat at the
    // car's height and does not follow the slope.
    p[0] = m->position[0], p[1] = m->position[1] + 0.02f, p[2] = m->position[2];
    for (int j = 1; j <= 12; ++j) {
      // Twelve points share 11 divisions, so point 12 repeats point 1 exactly and closes the fan
      // at 11 triangles.
      const float t = 2 * kPi * float((j - 1) % 11) / 11.0f;
      const float lx = 1.0f * std::cos(t), lz = 2.3f * std::sin(t);
      p[3 * j] = m->position[0] + lx * m->right[0] + lz * m->forward[0];
      p[3 * j + 1] = m->position[1] + 0.02f;
      p[3 * j + 2] = m->position[2] + lx * m->right[2] + lz * m->forward[2];
    }
  }
  // The camera is 0.05 radians behind car 0, about 11 units from its centre and nearly 9 from its
  // tail.
  const float a = base - 0.03f;
  GE_MATRIX* c = ge_CameraGetMatrix(s->camera);
  // The view turns 0.02 radians ahead into the bend and dips slightly; the dip makes the vector
  // longer than 1, so it is normalised.
  const float fwd[3] = {-std::sin(a + 0.02f), -0.08f, std::cos(a + 0.02f)};
  const float len = std::sqrt(fwd[0] * fwd[0] + fwd[1] * fwd[1] + fwd[2] * fwd[2]);
  c->forward[0] = fwd[0] / len, c->forward[1] = fwd[1] / len, c->forward[2] = fwd[2] / len;
  c->right[0] = c->forward[2], c->right[1] = 0, c->right[2] = -c->forward[0];
  // Dropping the tilt leaves right slightly shorter than 1. It is rescaled before the cross
  // product below, which then gives a unit up vector without another division.
  const float rl = std::sqrt(c->right[0] * c->right[0] + c->right[2] * c->right[2]);
  c->right[0] /= rl, c->right[2] /= rl;
  c->up[0] = c->forward[1] * c->right[2] - c->forward[2] * c->right[1];
  c->up[1] = c->forward[2] * c->right[0] - c->forward[0] * c->right[2];
  c->up[2] = c->forward[0] * c->right[1] - c->forward[1] * c->right[0];
  c->position[0] = kTrackRadius * std::cos(a);
  c->position[2] = kTrackRadius * std::sin(a);
  c->position[1] = Height(c->position[0], c->position[2]) + 2.2f;
}

}  // namespace
