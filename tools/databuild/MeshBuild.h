// Meshes for the data builder's objects: vertices and normals shared where
// they coincide (to the millimetre), triangles wound so that their planes
// face the side asked for, flat-shaded in one colour each. Triangles are
// untextured unless a texture number is set and the call hands texture
// coordinates (u, v per corner, in the order of the corners given).
#pragma once

#include <array>
#include <cmath>
#include <map>
#include <vector>

#include "tools/databuild/GeoFileWriter.h"

namespace meshbuild {

const float kPi = 3.14159265f;

struct RGB {
  uint8_t r, g, b;
};

class MESH {
 public:
  GEO_LEVEL level;

  // 1-based texture number of the textured triangles that follow; 0 keeps
  // them untextured even where coordinates are given.
  uint32_t texture = 0;

  void Triangle(const float* a, const float* b, const float* c, const float outward[3], RGB colour,
                const float* uv = nullptr) {
    const float e1[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const float e2[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    float n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
    const float len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    if (len < 1e-7f) return;
    for (float& x : n) x /= len;
    const bool flip = n[0] * outward[0] + n[1] * outward[1] + n[2] * outward[2] < 0.0f;
    if (flip)
      for (float& x : n) x = -x;
    GEO_TRIANGLE t{};
    const float* p[3] = {a, flip ? c : b, flip ? b : c};
    const uint32_t normal = Normal(n);
    for (int k = 0; k < 3; ++k) {
      t.vertex[k] = Vertex(p[k]);
      t.normal[k] = normal;
      t.colour[k][0] = colour.r;
      t.colour[k][1] = colour.g;
      t.colour[k][2] = colour.b;
      t.colour[k][3] = 255;
    }
    if (t.vertex[0] == t.vertex[1] || t.vertex[1] == t.vertex[2] || t.vertex[0] == t.vertex[2]) return;
    if (uv && texture) {
      const int corner[3] = {0, flip ? 2 : 1, flip ? 1 : 2};
      for (int k = 0; k < 3; ++k) {
        t.uv[2 * k] = uv[2 * corner[k]];
        t.uv[2 * k + 1] = uv[2 * corner[k] + 1];
      }
      t.texture = texture;
    }
    t.flags = 1;
    level.triangles.push_back(t);
  }
  // a, b, c, d in order around the quad; uv holds four corners' u, v.
  void Quad(const float* a, const float* b, const float* c, const float* d, const float outward[3], RGB colour,
            const float* uv = nullptr) {
    if (!uv) {
      Triangle(a, b, c, outward, colour);
      Triangle(a, c, d, outward, colour);
      return;
    }
    const float first[6] = {uv[0], uv[1], uv[2], uv[3], uv[4], uv[5]};
    const float second[6] = {uv[0], uv[1], uv[4], uv[5], uv[6], uv[7]};
    Triangle(a, b, c, outward, colour, first);
    Triangle(a, c, d, outward, colour, second);
  }
  // An axis-aligned box, every face outward; the bottom left out when it
  // stands on the ground.
  void Box(const float lo[3], const float hi[3], RGB colour, bool bottom = true) {
    float v[8][3];
    for (int i = 0; i < 8; ++i) {
      v[i][0] = i & 1 ? hi[0] : lo[0];
      v[i][1] = i & 2 ? hi[1] : lo[1];
      v[i][2] = i & 4 ? hi[2] : lo[2];
    }
    static const int kFaces[6][4] = {{0, 2, 6, 4}, {1, 3, 7, 5}, {0, 1, 5, 4}, {2, 3, 7, 6}, {0, 1, 3, 2}, {4, 5, 7, 6}};
    static const float kOut[6][3] = {{-1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, 1}};
    // Textured, each face takes the whole texture: the sides upright (u
    // along x or z, v down from the top), the top and bottom u along x, v
    // along z.
    static const int kAxes[6][2] = {{2, 1}, {2, 1}, {0, 2}, {0, 2}, {0, 1}, {0, 1}};
    for (int f = 0; f < 6; ++f) {
      if (!bottom && f == 2) continue;
      float uv[8];
      for (int k = 0; k < 4; ++k) {
        const int corner = kFaces[f][k];
        const int ua = kAxes[f][0], va = kAxes[f][1];
        uv[2 * k] = v[corner][ua] == hi[ua] ? 1.0f : 0.0f;
        const float vv = v[corner][va] == hi[va] ? 1.0f : 0.0f;
        uv[2 * k + 1] = va == 1 ? 1.0f - vv : vv;
      }
      Quad(v[kFaces[f][0]], v[kFaces[f][1]], v[kFaces[f][2]], v[kFaces[f][3]], kOut[f], colour, uv);
    }
  }
  // A tube of square section from a to b; textured, each of its four sides
  // takes a quarter of the texture across, v running from b (0) to a (1).
  void Bar(const float a[3], const float b[3], float half, RGB colour) {
    float d[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const float len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    if (len < 1e-5f) return;
    for (float& x : d) x /= len;
    // Two directions across the bar.
    float u[3] = {0, 1, 0};
    if (std::fabs(d[1]) > 0.9f) u[0] = 1, u[1] = 0;
    float s[3] = {d[1] * u[2] - d[2] * u[1], d[2] * u[0] - d[0] * u[2], d[0] * u[1] - d[1] * u[0]};
    const float sl = std::sqrt(s[0] * s[0] + s[1] * s[1] + s[2] * s[2]);
    for (float& x : s) x /= sl;
    const float t[3] = {d[1] * s[2] - d[2] * s[1], d[2] * s[0] - d[0] * s[2], d[0] * s[1] - d[1] * s[0]};
    float ring[2][4][3];
    for (int e = 0; e < 2; ++e)
      for (int k = 0; k < 4; ++k) {
        const float cs = (k == 0 || k == 3) ? half : -half, ct = k < 2 ? half : -half;
        for (int c = 0; c < 3; ++c) ring[e][k][c] = (e ? b[c] : a[c]) + cs * s[c] + ct * t[c];
      }
    for (int k = 0; k < 4; ++k) {
      const int n = (k + 1) % 4;
      float out[3];
      for (int c = 0; c < 3; ++c) out[c] = ring[0][k][c] + ring[0][n][c] - 2.0f * a[c];
      const float u0 = 0.25f * float(k), u1 = u0 + 0.25f;
      const float uv[8] = {u0, 1.0f, u1, 1.0f, u1, 0.0f, u0, 0.0f};
      Quad(ring[0][k], ring[0][n], ring[1][n], ring[1][k], out, colour, uv);
    }
  }
  // A flat polygon of n points around a centre, facing outward.
  void Disc(const float centre[3], const float axisU[3], const float axisV[3], float radius, int sides,
            const float outward[3], RGB colour) {
    std::vector<std::array<float, 3>> rim(static_cast<size_t>(sides));
    for (int i = 0; i < sides; ++i) {
      const float a = 2.0f * kPi * float(i) / float(sides);
      for (int c = 0; c < 3; ++c)
        rim[size_t(i)][size_t(c)] = centre[c] + radius * (std::cos(a) * axisU[c] + std::sin(a) * axisV[c]);
    }
    for (int i = 0; i < sides; ++i) {
      const int j = (i + 1) % sides;
      const float ai = 2.0f * kPi * float(i) / float(sides), aj = 2.0f * kPi * float(j) / float(sides);
      const float uv[6] = {0.5f, 0.5f, 0.5f + 0.5f * std::cos(ai), 0.5f - 0.5f * std::sin(ai),
                           0.5f + 0.5f * std::cos(aj), 0.5f - 0.5f * std::sin(aj)};
      Triangle(centre, rim[size_t(i)].data(), rim[size_t(j)].data(), outward, colour, uv);
    }
  }

  GEO_LEVEL Finish() {
    geo_LevelBounds(&level);
    return level;
  }

 private:
  typedef std::array<int32_t, 3> KEY;
  std::map<KEY, uint32_t> vertices_, normals_;

  static KEY Key(const float* p, float scale) {
    return KEY{int32_t(std::lround(p[0] * scale)), int32_t(std::lround(p[1] * scale)), int32_t(std::lround(p[2] * scale))};
  }
  uint32_t Vertex(const float* p) {
    const auto [it, added] = vertices_.emplace(Key(p, 1000.0f), uint32_t(vertices_.size()));
    if (added) level.vertices.insert(level.vertices.end(), p, p + 3);
    return it->second;
  }
  uint32_t Normal(const float* n) {
    const auto [it, added] = normals_.emplace(Key(n, 200.0f), uint32_t(normals_.size()));
    if (added) level.normals.insert(level.normals.end(), n, n + 3);
    return it->second;
  }
};

}  // namespace meshbuild
