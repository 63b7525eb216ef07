// Software rasteriser: coverage, depth, blending, texturing, fog, clipping
// and safety, on small targets with values worked out by hand.
#include "Host/Display/Raster/HostRaster.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <thread>
#include <vector>

namespace {

constexpr uint8_t kGuardByte = 0xA5;
constexpr int kGuard = 16;  // guard bytes before/after every row and rows above/below

// A colour target (and optional depth buffer) with guard bytes all around,
// so that any write outside the surface shows up.
struct Target {
  int w, h, bpp;
  RASTER_FORMAT format;
  int pitch;
  std::vector<uint8_t> bytes;
  std::vector<float> depthValues;
  RASTER_SURFACE surface{};
  RASTER_DEPTH depth{};
  RASTER_VIEWPORT viewport{};

  Target(int width, int height, RASTER_FORMAT f = RASTER_FORMAT_ARGB8888)
      : w(width), h(height), bpp(raster_BytesPerPixel(f)), format(f) {
    pitch = w * bpp + 2 * kGuard;
    bytes.assign(size_t(pitch) * (h + 2), kGuardByte);
    for (int y = 0; y < h; ++y) std::memset(row(y), 0, size_t(w * bpp));
    surface = RASTER_SURFACE{row(0), w, h, pitch, f, nullptr};
    // Depth: one guard row above and below, guard columns on both sides.
    const int dp = w + 2 * kGuard;
    depthValues.assign(size_t(dp) * (h + 2), -7.0f);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) depthValues[size_t(y + 1) * dp + kGuard + x] = 1.0f;
    depth = RASTER_DEPTH{&depthValues[size_t(dp) + kGuard], w, h, dp};
    viewport = RASTER_VIEWPORT{0, 0, w, h, 0.0f, 1.0f};
  }

  uint8_t* row(int y) { return bytes.data() + size_t(pitch) * (y + 1) + kGuard; }

  uint32_t raw(int x, int y) {
    uint32_t v = 0;
    std::memcpy(&v, row(y) + x * bpp, size_t(bpp));
    return v;
  }
  uint32_t at(int x, int y) { return raster_UnpackColour(format, raw(x, y), nullptr); }
  float z(int x, int y) { return depth.values[y * depth.pitch + x]; }

  bool guardsIntact() {
    for (int y = -1; y <= h; ++y) {
      const uint8_t* r = bytes.data() + size_t(pitch) * (y + 1);
      const bool inside = y >= 0 && y < h;
      for (int i = 0; i < pitch; ++i) {
        const bool pixel = inside && i >= kGuard && i < kGuard + w * bpp;
        if (!pixel && r[i] != kGuardByte) return false;
      }
    }
    const int dp = depth.pitch;
    for (int y = -1; y <= h; ++y)
      for (int i = 0; i < dp; ++i) {
        const bool pixel = y >= 0 && y < h && i >= kGuard && i < kGuard + w;
        if (!pixel && depthValues[size_t(y + 1) * dp + i] != -7.0f) return false;
      }
    return true;
  }

  int32_t draw(const RASTER_STATE& s, RASTER_PRIMITIVE p, const std::vector<RASTER_VERTEX>& v, uint32_t flags = 0,
               const std::vector<uint16_t>* idx = nullptr) {
    const int32_t r = raster_Draw(&surface, &depth, &viewport, &s, p, v.data(), uint32_t(v.size()),
                                  idx ? idx->data() : nullptr, idx ? uint32_t(idx->size()) : 0, flags);
    raster_Flush();
    return r;
  }
};

RASTER_VERTEX vtx(float x, float y, uint32_t diffuse = 0xFFFFFFFF, float z = 0.5f, float rhw = 1.0f, float u = 0,
                  float v = 0, uint32_t specular = 0xFF000000) {
  return RASTER_VERTEX{x, y, z, rhw, diffuse, specular, u, v};
}

// Two triangles of the rectangle (x0,y0)-(x1,y1), sharing the diagonal.
std::vector<RASTER_VERTEX> quad(float x0, float y0, float x1, float y1, uint32_t c = 0xFFFFFFFF, float z = 0.5f) {
  return {vtx(x0, y0, c, z), vtx(x1, y0, c, z), vtx(x1, y1, c, z),
          vtx(x0, y0, c, z), vtx(x1, y1, c, z), vtx(x0, y1, c, z)};
}

// Untextured state that takes the diffuse colour as it is.
RASTER_STATE diffuseState() {
  RASTER_STATE s = raster_StateDefault();
  s.colourOp = RASTER_TEXOP_SELECTARG1;
  s.colourArg1 = RASTER_TEXARG_DIFFUSE;
  s.alphaOp = RASTER_TEXOP_SELECTARG1;
  s.alphaArg1 = RASTER_TEXARG_DIFFUSE;
  return s;
}

// Additive state that counts the writes of every pixel in its blue channel.
RASTER_STATE countingState() {
  RASTER_STATE s = diffuseState();
  s.zEnable = false;
  s.blendEnable = true;
  s.srcBlend = RASTER_BLEND_ONE;
  s.destBlend = RASTER_BLEND_ONE;
  return s;
}

struct Texture {
  std::vector<std::vector<uint8_t>> pixels;
  RASTER_TEXTURE tex{};
  std::vector<uint32_t> palette;

  // Adds a level in ARGB8888 from a function of (x, y).
  template <class F>
  void addLevel(int w, int h, F colour, RASTER_FORMAT f = RASTER_FORMAT_ARGB8888) {
    const int bpp = raster_BytesPerPixel(f);
    pixels.emplace_back(size_t(w * h * bpp));
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const uint32_t raw = f == RASTER_FORMAT_PAL8 ? colour(x, y) : raster_PackColour(f, colour(x, y));
        std::memcpy(&pixels.back()[size_t((y * w + x) * bpp)], &raw, size_t(bpp));
      }
    RASTER_SURFACE& l = tex.levels[tex.levelCount++];
    l = RASTER_SURFACE{nullptr, w, h, w * bpp, f, palette.empty() ? nullptr : palette.data()};
    for (uint32_t i = 0; i < tex.levelCount; ++i) tex.levels[i].pixels = pixels[i].data();
  }
};

RASTER_STATE textureState(const RASTER_TEXTURE* t) {
  RASTER_STATE s = raster_StateDefault();
  s.zEnable = false;
  s.colourOp = RASTER_TEXOP_SELECTARG1;
  s.colourArg1 = RASTER_TEXARG_TEXTURE;
  s.texture = t;
  return s;
}

class Raster : public ::testing::Test {
 protected:
  void SetUp() override { raster_SetThreadCount(1); }
  void TearDown() override { raster_SetThreadCount(0); }
};

// ---------------------------------------------------------------- coverage

TEST_F(Raster, TopLeftRuleCoversPixelCentresOnTopAndLeftEdgesOnly) {
  Target t(8, 8);
  // Right triangle with its corners on pixel centres (integer positions):
  // the top edge (y 0) and left edge (x 0) own their centres, the diagonal
  // x + y = 4 does not.
  EXPECT_EQ(1, t.draw(countingState(), RASTER_PRIMITIVE_TRIANGLELIST,
                      {vtx(0, 0, 1), vtx(4, 0, 1), vtx(0, 4, 1)}));
  int covered = 0;
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      const bool expected = x + y < 4;
      EXPECT_EQ(expected ? 1u : 0u, t.at(x, y) & 0xFF) << x << "," << y;
      covered += expected;
    }
  EXPECT_EQ(10, covered);
}

TEST_F(Raster, SharedEdgesOfAJitteredMeshCoverEveryPixelOnce) {
  Target t(32, 32);
  // 5x5 grid of vertices, inner ones moved off the pixel grid, in both
  // windings: every pixel of the target must be written exactly once.
  float px[5][5], py[5][5];
  for (int j = 0; j < 5; ++j)
    for (int i = 0; i < 5; ++i) {
      const bool inner = i > 0 && i < 4 && j > 0 && j < 4;
      px[j][i] = i * 8.0f + (inner ? float((i * 7 + j * 3) % 5) - 2.3f : 0.0f);
      py[j][i] = j * 8.0f + (inner ? float((i * 5 + j * 11) % 7) * 0.37f - 1.1f : 0.0f);
    }
  std::vector<RASTER_VERTEX> v;
  for (int j = 0; j < 4; ++j)
    for (int i = 0; i < 4; ++i) {
      auto p = [&](int a, int b) { return vtx(px[b][a], py[b][a], 1); };
      if ((i + j) % 2) {
        v.insert(v.end(), {p(i, j), p(i + 1, j), p(i + 1, j + 1), p(i, j), p(i, j + 1), p(i + 1, j + 1)});
      } else {
        v.insert(v.end(), {p(i, j), p(i + 1, j), p(i, j + 1), p(i + 1, j + 1), p(i, j + 1), p(i + 1, j)});
      }
    }
  EXPECT_EQ(32, t.draw(countingState(), RASTER_PRIMITIVE_TRIANGLELIST, v));
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) ASSERT_EQ(1u, t.at(x, y) & 0xFF) << x << "," << y;
}

TEST_F(Raster, StripFanAndIndexedListCoverTheSameQuad) {
  const uint32_t c = 1;
  const std::vector<RASTER_VERTEX> corners = {vtx(2, 2, c), vtx(10, 2, c), vtx(10, 9, c), vtx(2, 9, c)};
  const std::vector<uint16_t> idx = {0, 1, 2, 0, 2, 3};
  Target list(12, 12), strip(12, 12), fan(12, 12);
  EXPECT_EQ(2, list.draw(countingState(), RASTER_PRIMITIVE_TRIANGLELIST, corners, 0, &idx));
  EXPECT_EQ(2, strip.draw(countingState(), RASTER_PRIMITIVE_TRIANGLESTRIP,
                          {corners[0], corners[1], corners[3], corners[2]}));
  EXPECT_EQ(2, fan.draw(countingState(), RASTER_PRIMITIVE_TRIANGLEFAN, corners));
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 12; ++x) {
      const uint32_t expected = (x >= 2 && x < 10 && y >= 2 && y < 9) ? 1 : 0;
      ASSERT_EQ(expected, list.at(x, y) & 0xFF) << x << "," << y;
      ASSERT_EQ(expected, strip.at(x, y) & 0xFF) << x << "," << y;
      ASSERT_EQ(expected, fan.at(x, y) & 0xFF) << x << "," << y;
    }
}

// ---------------------------------------------------------------- depth

TEST_F(Raster, DepthTestLessEqualAndBias) {
  struct Case {
    const char* name;
    float firstZ, secondZ;
    RASTER_CMP func;
    int32_t bias;
    bool secondWins;
  };
  const Case cases[] = {
      {"nearer wins", 0.6f, 0.4f, RASTER_CMP_LESSEQUAL, 0, true},
      {"farther loses", 0.4f, 0.6f, RASTER_CMP_LESSEQUAL, 0, false},
      {"equal passes lessequal", 0.5f, 0.5f, RASTER_CMP_LESSEQUAL, 0, true},
      {"equal fails less", 0.5f, 0.5f, RASTER_CMP_LESS, 0, false},
      {"bias moves toward the viewer", 0.5f, 0.5f, RASTER_CMP_LESS, 16, true},
      {"bias 8 beats a tiny gap", 0.5f, 0.5f + 8.0f / 65536 / 2, RASTER_CMP_LESSEQUAL, 8, true},
      {"bias 8 loses to a larger gap", 0.5f, 0.5f + 16.0f / 65536, RASTER_CMP_LESSEQUAL, 8, false},
      {"always ignores depth", 0.2f, 0.9f, RASTER_CMP_ALWAYS, 0, true},
      {"greater", 0.2f, 0.9f, RASTER_CMP_GREATER, 0, true},
      {"never", 0.9f, 0.2f, RASTER_CMP_NEVER, 0, false},
  };
  for (const Case& c : cases) {
    Target t(8, 8);
    RASTER_STATE s = diffuseState();
    t.draw(s, RASTER_PRIMITIVE_TRIANGLELIST, quad(0, 0, 8, 8, 0xFFFF0000, c.firstZ));
    s.zFunc = c.func;
    s.zBias = c.bias;
    t.draw(s, RASTER_PRIMITIVE_TRIANGLELIST, quad(0, 0, 8, 8, 0xFF00FF00, c.secondZ));
    EXPECT_EQ(c.secondWins ? 0xFF00FF00u : 0xFFFF0000u, t.at(3, 3)) << c.name;
    const float written = c.secondWins ? c.secondZ - float(c.bias) / 65536.0f : c.firstZ;
    EXPECT_FLOAT_EQ(written, t.z(3, 3)) << c.name;
  }
}

TEST_F(Raster, ZWriteOffAndZDisabledLeaveTheDepthBuffer) {
  Target t(8, 8);
  RASTER_STATE s = diffuseState();
  s.zWrite = false;
  t.draw(s, RASTER_PRIMITIVE_TRIANGLELIST, quad(0, 0, 8, 8, 0xFFFF0000, 0.3f));
  EXPECT_EQ(0xFFFF0000u, t.at(1, 1));
  EXPECT_EQ(1.0f, t.z(1, 1));
  s = diffuseState();
  s.zEnable = false;  // neither test nor write, even with zWrite set
  t.draw(s, RASTER_PRIMITIVE_TRIANGLELIST, quad(0, 0, 8, 8, 0xFF00FF00, 2.0f - 1.5f));
  EXPECT_EQ(0xFF00FF00u, t.at(1, 1));
  EXPECT_EQ(1.0f, t.z(1, 1));
}

// ---------------------------------------------------------------- blending

TEST_F(Raster, BlendFactors) {
  struct Case {
    RASTER_BLEND src, dest;
    uint32_t dst, srcColour, expected;
  };
  // dest 0xFF804020, source alpha 0x40 (64).
  const Case cases[] = {
      {RASTER_BLEND_ONE, RASTER_BLEND_ZERO, 0xFF804020, 0x40102030, 0x40102030},
      {RASTER_BLEND_ONE, RASTER_BLEND_ONE, 0xFF804020, 0x40C02030, 0xFFFF6050},  // saturates
      // (s*64 + d*191) / 255, rounded, per channel incl. alpha
      {RASTER_BLEND_SRCALPHA, RASTER_BLEND_INVSRCALPHA, 0xFF804020, 0x40FF0000, 0xCFA03018},
      // s + d*(255-s)/255
      {RASTER_BLEND_ONE, RASTER_BLEND_INVSRCCOLOR, 0xFF804020, 0x40808080, 0xFFC0A090},
      {RASTER_BLEND_ZERO, RASTER_BLEND_SRCCOLOR, 0xFF804020, 0x80808080, 0x80402010},
      {RASTER_BLEND_DESTCOLOR, RASTER_BLEND_ZERO, 0xFF804020, 0xFF808080, 0xFF402010},
      {RASTER_BLEND_INVDESTALPHA, RASTER_BLEND_DESTALPHA, 0xFF804020, 0x00000000, 0xFF804020},
      {RASTER_BLEND_ZERO, RASTER_BLEND_INVDESTCOLOR, 0xFF804020, 0x00000000, 0x0040301C},
  };
  for (const Case& c : cases) {
    Target t(4, 4);
    raster_Fill(&t.surface, nullptr, c.dst);
    RASTER_STATE s = diffuseState();
    s.zEnable = false;
    s.blendEnable = true;
    s.srcBlend = c.src;
    s.destBlend = c.dest;
    t.draw(s, RASTER_PRIMITIVE_TRIANGLELIST, quad(0, 0, 4, 4, c.srcColour));
    EXPECT_EQ(c.expected, t.at(1, 1)) << std::hex << "src " << c.src << " dest " << c.dest;
  }
}

TEST_F(Raster, SixteenBitTargetBlendsInItsOwnFormat) {
  EXPECT_EQ(0x8410u, raster_PackColour(RASTER_FORMAT_RGB565, 0xFF808080));
  EXPECT_EQ(0xFF848284u, raster_UnpackColour(RASTER_FORMAT_RGB565, 0x8410, nullptr));
  EXPECT_EQ(0xFFFFu, raster_PackColour(RASTER_FORMAT_RGB565, 0xFFFFFFFF));
  EXPECT_EQ(0xFFFFFFFFu, raster_UnpackColour(RASTER_FORMAT_RGB565, 0xFFFF, nullptr));
  EXPECT_EQ(0xF800u, raster_PackColour(RASTER_FORMAT_RGB565, 0x00FF0000));
  EXPECT_EQ(0x801Fu, raster_PackColour(RASTER_FORMAT_ARGB1555, 0x800000FF));
  EXPECT_EQ(0x7C00u, raster_PackColour(RASTER_FORMAT_ARGB1555, 0x7FFF0000));
  EXPECT_EQ(0xF0F0u, raster_PackColour(RASTER_FORMAT_ARGB4444, 0xFF00FF00));

  Target t(4, 4, RASTER_FORMAT_RGB565);
  raster_Fill(&t.surface, nullptr, 0x001F);  // blue
  RASTER_STATE s = diffuseState();
  s.zEnable = false;
  s.blendEnable = true;
  s.srcBlend = RASTER_BLEND_SRCALPHA;
  s.destBlend = RASTER_BLEND_INVSRCALPHA;
  s.dither = false;  // the rounding itself
  t.draw(s, RASTER_PRIMITIVE_TRIANGLELIST, quad(0, 0, 4, 4, 0x80FF0000));
  // (255*128 + 0*127)/255 = 128 red, 255*127/255 = 127 blue -> 565 (16, 0, 15)
  EXPECT_EQ(uint32_t(16 << 11 | 15), t.raw(2, 2));
}

// Dithered 16-bit stores: a level between two steps becomes a 4 x 4 pattern
// of the two neighbouring steps whose mean is the level; a level on a step,
// a dither turned off and a 32-bit target stay flat. The opaque store (four
// pixels at a time) and the blended one (a pixel at a time) give the same
// pattern.
TEST_F(Raster, DitherOrdersSixteenBitStores) {
  RASTER_STATE s = diffuseState();
  s.zEnable = false;
  auto blues = [&](RASTER_FORMAT f, const RASTER_STATE& st, uint32_t colour) {
    Target t(8, 4, f);
    t.draw(st, RASTER_PRIMITIVE_TRIANGLELIST, quad(0, 0, 8, 4, colour));
    std::vector<uint32_t> out;
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 8; ++x) out.push_back(t.raw(x, y) & 0xFF);
    return out;
  };
  // Blue 100 is 12.16 steps of 31.
  const std::vector<uint32_t> d = blues(RASTER_FORMAT_RGB565, s, 0xFF000064);
  uint32_t sum = 0, low = 0;
  for (uint32_t b : d) {
    EXPECT_TRUE(b == 12 || b == 13) << b;
    sum += b;
    low += b == 12;
  }
  EXPECT_NEAR(double(sum) / double(d.size()), 100.0 * 31.0 / 255.0, 1.0 / 16.0);
  EXPECT_GT(low, 0u);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(d[size_t(i % 4 + 8 * (i / 4))], d[size_t(i % 4 + 4 + 8 * (i / 4))]);
  RASTER_STATE blended = s;
  blended.blendEnable = true;
  blended.srcBlend = RASTER_BLEND_SRCALPHA;
  blended.destBlend = RASTER_BLEND_INVSRCALPHA;
  EXPECT_EQ(blues(RASTER_FORMAT_RGB565, blended, 0xFF000064), d);
  // On a step (8 x 255 / 31 = 65.8 -> 66), off, and 32 bits: flat.
  for (uint32_t b : blues(RASTER_FORMAT_RGB565, s, 0xFF000042)) EXPECT_EQ(b, 8u);
  RASTER_STATE off = s;
  off.dither = false;
  for (uint32_t b : blues(RASTER_FORMAT_RGB565, off, 0xFF000064)) EXPECT_EQ(b, 12u);
  for (uint32_t b : blues(RASTER_FORMAT_XRGB8888, s, 0xFF000064)) EXPECT_EQ(b, 100u);
  // The other 16-bit formats dither too.
  const std::vector<uint32_t> d1555 = blues(RASTER_FORMAT_XRGB1555, s, 0xFF000064);
  EXPECT_NE(*std::min_element(d1555.begin(), d1555.end()), *std::max_element(d1555.begin(), d1555.end()));
}

// ---------------------------------------------------------------- alpha test, fog, shading

TEST_F(Raster, AlphaTestGreaterRejectsColourAndDepth) {
  for (uint32_t alpha : {100u, 101u}) {
    Target t(4, 4);
    RASTER_STATE s = diffuseState();
    s.alphaTestEnable = true;
    s.alphaFunc = RASTER_CMP_GREATER;
    s.alphaRef = 100;
    t.draw(s, RASTER_PRIMITIVE_TRIANGLELIST, quad(0, 0, 4, 4, alpha << 24 | 0x00FF00, 0.25f));
    const bool passes = alpha > 100;
    EXPECT_EQ(passes ? (alpha << 24 | 0x00FF00) : 0u, t.at(1, 1)) << alpha;
    EXPECT_EQ(passes ? 0.25f : 1.0f, t.z(1, 1)) << alpha;
  }
}

TEST_F(Raster, FogLerpsTowardTheFogColourBySpecularAlpha) {
  Target t(4, 4);
  RASTER_STATE s = diffuseState();
  s.fogEnable = true;
  s.fogColour = 0x0000FF;
  std::vector<RASTER_VERTEX> q = quad(0, 0, 4, 4, 0xFFFF0000);
  for (RASTER_VERTEX& v : q) v.specular = 0x40123456;  // fog factor 64; specular RGB ignored
  t.draw(s, RASTER_PRIMITIVE_TRIANGLELIST, q);
  // red 255*64/255 = 64, blue 255*191/255 = 191, alpha untouched
  EXPECT_EQ(0xFF4000BFu, t.at(2, 2));
  s.fogEnable = false;
  t.draw(s, RASTER_PRIMITIVE_TRIANGLELIST, q);
  EXPECT_EQ(0xFFFF0000u, t.at(2, 2));
}

TEST_F(Raster, FlatTakesTheFirstVertexAndGouraudInterpolates) {
  Target t(16, 4);
  RASTER_STATE s = diffuseState();
  s.zEnable = false;
  // red on the left, blue on the right
  std::vector<RASTER_VERTEX> q = {vtx(0, 0, 0xFFFF0000), vtx(16, 0, 0xFF0000FF), vtx(16, 4, 0xFF0000FF),
                                  vtx(0, 0, 0xFFFF0000), vtx(16, 4, 0xFF0000FF), vtx(0, 4, 0xFFFF0000)};
  t.draw(s, RASTER_PRIMITIVE_TRIANGLELIST, q);
  // pixel 7: centre 7/16 of the way -> red 255*(9/16) = 143.4, blue 111.6
  const uint32_t c = t.at(7, 1);
  EXPECT_NEAR(double((c >> 16) & 255), 143.44, 0.51);
  EXPECT_NEAR(double(c & 255), 111.56, 0.51);
  EXPECT_EQ(255u, ((c >> 16) & 255) + (c & 255));

  s.shade = RASTER_SHADE_FLAT;
  t.draw(s, RASTER_PRIMITIVE_TRIANGLELIST, q);
  for (int x = 0; x < 16; ++x) EXPECT_EQ(0xFFFF0000u, t.at(x, 2)) << x;  // both triangles start red
}

TEST_F(Raster, GouraudColourIsPerspectiveCorrect) {
  Target t(16, 1);
  RASTER_STATE s = diffuseState();
  s.zEnable = false;
  // rhw 1 on the left (black), 0.25 on the right (white)
  std::vector<RASTER_VERTEX> q = {vtx(0, 0, 0xFF000000, 0.5f, 1.0f), vtx(16, 0, 0xFFFFFFFF, 0.5f, 0.25f),
                                  vtx(16, 1, 0xFFFFFFFF, 0.5f, 0.25f), vtx(0, 0, 0xFF000000, 0.5f, 1.0f),
                                  vtx(16, 1, 0xFFFFFFFF, 0.5f, 0.25f), vtx(0, 1, 0xFF000000, 0.5f, 1.0f)};
  t.draw(s, RASTER_PRIMITIVE_TRIANGLELIST, q);
  // s = 9/16 at the centre of pixel 9: c = 255*0.25s / (1 - 0.75s) = 62.6, truncated
  EXPECT_EQ(62u, t.at(9, 0) & 0xFF);
}

// ---------------------------------------------------------------- texturing

TEST_F(Raster, PerspectiveCorrectTextureLookup) {
  Texture tex;
  tex.addLevel(16, 1, [](int x, int) { return 0xFF000000u | uint32_t(x); });
  Target t(16, 2);
  RASTER_STATE s = textureState(&tex.tex);
  const float q0 = 1.0f, q1 = 0.25f;
  std::vector<RASTER_VERTEX> v = {vtx(0, 0, 0xFFFFFFFF, 0.5f, q0, 0, 0), vtx(16, 0, 0xFFFFFFFF, 0.5f, q1, 1, 0),
                                  vtx(16, 2, 0xFFFFFFFF, 0.5f, q1, 1, 1), vtx(0, 0, 0xFFFFFFFF, 0.5f, q0, 0, 0),
                                  vtx(16, 2, 0xFFFFFFFF, 0.5f, q1, 1, 1), vtx(0, 2, 0xFFFFFFFF, 0.5f, q0, 0, 1)};
  t.draw(s, RASTER_PRIMITIVE_TRIANGLELIST, v);
  // Middle pixel, s = 8/16: u = 0.25s / (1 - 0.75s) = 0.2 -> texel 3
  // (an affine lookup would give texel 8).
  EXPECT_EQ(3u, t.at(8, 0) & 0xFF);
  for (int x = 0; x < 16; ++x) {
    const double sx = x / 16.0, u = q1 * sx / (q0 + (q1 - q0) * sx);
    EXPECT_EQ(uint32_t(u * 16), t.at(x, 1) & 0xFF) << x;
  }
}

TEST_F(Raster, WrapAndClampAddressing) {
  Texture tex;
  tex.addLevel(4, 1, [](int x, int) { return 0xFF000000u | uint32_t(10 + x); });
  // u from -1 to 2 over 12 pixels: 0.25 u per pixel = one texel per pixel;
  // the edges lie half a pixel off the centres, as 2D quads put them.
  std::vector<RASTER_VERTEX> v = {vtx(-0.5f, 0, ~0u, 0.5f, 1, -1, 0), vtx(11.5f, 0, ~0u, 0.5f, 1, 2, 0),
                                  vtx(11.5f, 1, ~0u, 0.5f, 1, 2, 1), vtx(-0.5f, 0, ~0u, 0.5f, 1, -1, 0),
                                  vtx(11.5f, 1, ~0u, 0.5f, 1, 2, 1), vtx(-0.5f, 1, ~0u, 0.5f, 1, -1, 1)};
  Target wrap(12, 1), clamp(12, 1);
  RASTER_STATE s = textureState(&tex.tex);
  wrap.draw(s, RASTER_PRIMITIVE_TRIANGLELIST, v);
  s.addressU = s.addressV = RASTER_ADDRESS_CLAMP;
  clamp.draw(s, RASTER_PRIMITIVE_TRIANGLELIST, v);
  for (int x = 0; x < 12; ++x) {
    const int texel = x - 4;  // pixel x samples texel floor(-4 + x + 0.5)
    EXPECT_EQ(uint32_t(10 + ((texel % 4) + 4) % 4), wrap.at(x, 0) & 0xFF) << x;
    EXPECT_EQ(uint32_t(10 + std::min(std::max(texel, 0), 3)), clamp.at(x, 0) & 0xFF) << x;
  }
}

TEST_F(Raster, PointAndLinearMagnification) {
  Texture tex;
  tex.addLevel(2, 1, [](int x, int) { return x ? 0xFFFFFFFFu : 0xFF000000u; });
  // The two texels stretched over 16 pixels, clamped at the ends.
  std::vector<RASTER_VERTEX> v = {vtx(0, 0, ~0u, 0.5f, 1, 0, 0), vtx(16, 0, ~0u, 0.5f, 1, 1, 0),
                                  vtx(16, 1, ~0u, 0.5f, 1, 1, 1), vtx(0, 0, ~0u, 0.5f, 1, 0, 0),
                                  vtx(16, 1, ~0u, 0.5f, 1, 1, 1), vtx(0, 1, ~0u, 0.5f, 1, 0, 1)};
  // Magnified, so the magnification filter decides (also when it differs
  // from the minification filter).
  Target point(16, 1), linear(16, 1), magPoint(16, 1), magLinear(16, 1);
  RASTER_STATE s = textureState(&tex.tex);
  s.addressU = s.addressV = RASTER_ADDRESS_CLAMP;
  point.draw(s, RASTER_PRIMITIVE_TRIANGLELIST, v);
  s.minFilter = s.magFilter = RASTER_FILTER_LINEAR;
  linear.draw(s, RASTER_PRIMITIVE_TRIANGLELIST, v);
  s.magFilter = RASTER_FILTER_POINT;
  magPoint.draw(s, RASTER_PRIMITIVE_TRIANGLELIST, v);
  s.minFilter = RASTER_FILTER_POINT;
  s.magFilter = RASTER_FILTER_LINEAR;
  magLinear.draw(s, RASTER_PRIMITIVE_TRIANGLELIST, v);
  for (int x = 0; x < 16; ++x) {
    EXPECT_EQ(x < 8 ? 0u : 255u, point.at(x, 0) & 0xFF) << x;
    // texel-space coordinate x/8 - 0.5 between the two centres
    const double f = std::min(std::max(x / 8.0 - 0.5, 0.0), 1.0);
    EXPECT_NEAR(255.0 * f, double(linear.at(x, 0) & 0xFF), 1.5) << x;
    EXPECT_EQ(point.at(x, 0), magPoint.at(x, 0)) << x;
    EXPECT_EQ(linear.at(x, 0), magLinear.at(x, 0)) << x;
  }
}

TEST_F(Raster, MipLevelFollowsTheScreenFootprint) {
  static const uint32_t kColours[5] = {0xFF000010, 0xFF000020, 0xFF000030, 0xFF000040, 0xFF000050};
  Texture tex;
  for (int l = 0; l < 5; ++l) tex.addLevel(16 >> l, 16 >> l, [l](int, int) { return kColours[l]; });
  struct Case {
    float size;  // screen size of the square showing the whole texture
    RASTER_MIPFILTER mip;
    uint32_t expected;
  };
  const Case cases[] = {
      {32.0f, RASTER_MIPFILTER_POINT, 0x10},           // magnified: level 0
      {16.0f, RASTER_MIPFILTER_POINT, 0x10},           // one texel per pixel
      {8.0f, RASTER_MIPFILTER_POINT, 0x20},            // lod 1
      {4.0f, RASTER_MIPFILTER_POINT, 0x30},            // lod 2
      {1.0f, RASTER_MIPFILTER_POINT, 0x50},            // lod 4
      {4.0f, RASTER_MIPFILTER_NONE, 0x10},             // no mips: level 0
      {16.0f / 2.828427f, RASTER_MIPFILTER_LINEAR, 0x28},  // lod 1.5: half way between 0x20 and 0x30
  };
  for (const Case& c : cases) {
    Target t(32, 32);
    RASTER_STATE s = textureState(&tex.tex);
    s.mipFilter = c.mip;
    const float e = c.size;
    std::vector<RASTER_VERTEX> v = {vtx(0, 0, ~0u, 0.5f, 1, 0, 0), vtx(e, 0, ~0u, 0.5f, 1, 1, 0),
                                    vtx(e, e, ~0u, 0.5f, 1, 1, 1), vtx(0, 0, ~0u, 0.5f, 1, 0, 0),
                                    vtx(e, e, ~0u, 0.5f, 1, 1, 1), vtx(0, e, ~0u, 0.5f, 1, 0, 1)};
    t.draw(s, RASTER_PRIMITIVE_TRIANGLELIST, v);
    EXPECT_NEAR(double(c.expected), double(t.at(0, 0) & 0xFF), 1.0) << c.size << " mip " << c.mip;
  }
}

TEST_F(Raster, TexturesOfEveryFormatAndStageOperations) {
  struct Case {
    RASTER_FORMAT format;
    uint32_t texel;     // stored colour
    uint32_t expected;  // as sampled
  };
  const Case cases[] = {
      {RASTER_FORMAT_RGB565, 0xFFFF8000, 0xFFFF8200},  {RASTER_FORMAT_XRGB1555, 0x00FF0000, 0xFFFF0000},
      {RASTER_FORMAT_ARGB1555, 0x00FF0000, 0x00FF0000}, {RASTER_FORMAT_ARGB4444, 0x88FF0011, 0x88FF0011},
      {RASTER_FORMAT_XRGB8888, 0x12345678, 0xFF345678}, {RASTER_FORMAT_ARGB8888, 0x12345678, 0x12345678},
      {RASTER_FORMAT_PAL8, 1, 0x7F00FF00},
  };
  for (const Case& c : cases) {
    Texture tex;
    tex.palette = {0xFF000000, 0x7F00FF00};
    tex.palette.resize(256);
    tex.addLevel(2, 2, [&](int, int) { return c.texel; }, c.format);
    Target t(4, 4);
    RASTER_STATE s = textureState(&tex.tex);
    s.alphaOp = RASTER_TEXOP_SELECTARG1;
    s.alphaArg1 = RASTER_TEXARG_TEXTURE;
    t.draw(s, RASTER_PRIMITIVE_TRIANGLELIST, quad(0, 0, 4, 4, 0xFF000000));
    EXPECT_EQ(c.expected, t.at(1, 1)) << "format " << c.format;
  }

  // Stage operations on texel 0xFF808080 and diffuse 0x80FF4000.
  Texture tex;
  tex.addLevel(1, 1, [](int, int) { return 0xFF808080u; });
  struct Op {
    RASTER_TEXOP colourOp;
    RASTER_TEXARG c1, c2;
    RASTER_TEXOP alphaOp;
    RASTER_TEXARG a1, a2;
    bool bound;
    uint32_t expected;
  };
  const Op ops[] = {
      {RASTER_TEXOP_MODULATE, RASTER_TEXARG_TEXTURE, RASTER_TEXARG_DIFFUSE, RASTER_TEXOP_SELECTARG1,
       RASTER_TEXARG_TEXTURE, RASTER_TEXARG_DIFFUSE, true, 0xFF802000},
      {RASTER_TEXOP_MODULATE, RASTER_TEXARG_TEXTURE, RASTER_TEXARG_DIFFUSE, RASTER_TEXOP_MODULATE,
       RASTER_TEXARG_TEXTURE, RASTER_TEXARG_DIFFUSE, true, 0x80802000},
      {RASTER_TEXOP_SELECTARG2, RASTER_TEXARG_TEXTURE, RASTER_TEXARG_DIFFUSE, RASTER_TEXOP_DISABLE,
       RASTER_TEXARG_TEXTURE, RASTER_TEXARG_TEXTURE, true, 0x80FF4000},
      {RASTER_TEXOP_SELECTARG1, RASTER_TEXARG_DIFFUSE, RASTER_TEXARG_DIFFUSE, RASTER_TEXOP_MODULATE,
       RASTER_TEXARG_TEXTURE, RASTER_TEXARG_CURRENT, true, 0x80FF4000},
      // no texture bound: the texture reads as opaque white
      {RASTER_TEXOP_MODULATE, RASTER_TEXARG_TEXTURE, RASTER_TEXARG_DIFFUSE, RASTER_TEXOP_MODULATE,
       RASTER_TEXARG_TEXTURE, RASTER_TEXARG_DIFFUSE, false, 0x80FF4000},
  };
  for (const Op& o : ops) {
    Target t(4, 4);
    RASTER_STATE s = textureState(o.bound ? &tex.tex : nullptr);
    s.colourOp = o.colourOp;
    s.colourArg1 = o.c1;
    s.colourArg2 = o.c2;
    s.alphaOp = o.alphaOp;
    s.alphaArg1 = o.a1;
    s.alphaArg2 = o.a2;
    t.draw(s, RASTER_PRIMITIVE_TRIANGLELIST, quad(0, 0, 4, 4, 0x80FF4000));
    EXPECT_EQ(o.expected, t.at(1, 1)) << std::hex << o.expected;
  }
}

// ---------------------------------------------------------------- clipping and safety

TEST_F(Raster, DepthOutsideZeroToOneIsClippedOrClamped) {
  // z runs from -1 (left) to 1 (right) over 16 pixels: the left half is
  // clipped, or clamped to 0 with no-clip.
  std::vector<RASTER_VERTEX> v = {vtx(0, 0, 0xFFFFFFFF, -1), vtx(16, 0, 0xFFFFFFFF, 1), vtx(16, 2, 0xFFFFFFFF, 1),
                                  vtx(0, 0, 0xFFFFFFFF, -1), vtx(16, 2, 0xFFFFFFFF, 1), vtx(0, 2, 0xFFFFFFFF, -1)};
  Target clip(16, 2), clamp(16, 2);
  clip.draw(diffuseState(), RASTER_PRIMITIVE_TRIANGLELIST, v);
  clamp.draw(diffuseState(), RASTER_PRIMITIVE_TRIANGLELIST, v, RASTER_DRAW_NOCLIP);
  for (int x = 0; x < 16; ++x) {
    EXPECT_EQ(x < 8 ? 0u : 0xFFFFFFFFu, clip.at(x, 0)) << x;
    EXPECT_EQ(0xFFFFFFFFu, clamp.at(x, 0)) << x;
    if (x < 8) {
      EXPECT_EQ(0.0f, clamp.z(x, 0)) << x;
    }
  }
  // wholly beyond the far plane: nothing, and clamped to 1 with no-clip
  Target far(4, 4);
  RASTER_STATE s = diffuseState();
  s.zFunc = RASTER_CMP_ALWAYS;
  far.draw(s, RASTER_PRIMITIVE_TRIANGLELIST, quad(0, 0, 4, 4, 0xFFFFFFFF, 1.5f));
  EXPECT_EQ(0u, far.at(1, 1));
  far.draw(s, RASTER_PRIMITIVE_TRIANGLELIST, quad(0, 0, 4, 4, 0xFFFFFFFF, 1.5f), RASTER_DRAW_NOCLIP);
  EXPECT_EQ(0xFFFFFFFFu, far.at(1, 1));
  EXPECT_EQ(1.0f, far.z(1, 1));
}

TEST_F(Raster, ViewportScissorsTrianglesAndLines) {
  for (uint32_t flags : {0u, RASTER_DRAW_NOCLIP}) {
    Target t(16, 16);
    t.viewport = RASTER_VIEWPORT{4, 5, 6, 7, 0.0f, 1.0f};
    t.draw(countingState(), RASTER_PRIMITIVE_TRIANGLELIST, quad(-3, -3, 20, 20, 1), flags);
    t.draw(countingState(), RASTER_PRIMITIVE_LINELIST, {vtx(-5, 8, 1), vtx(25, 8, 1)}, flags);
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) {
        const bool inside = x >= 4 && x < 10 && y >= 5 && y < 12;
        ASSERT_EQ(inside ? (y == 8 ? 2u : 1u) : 0u, t.at(x, y) & 0xFF) << x << "," << y << " flags " << flags;
      }
    EXPECT_TRUE(t.guardsIntact());
  }
}

TEST_F(Raster, HostileCoordinatesNeverWriteOutsideTheTarget) {
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  const float big = 3.0e38f;
  const std::vector<std::vector<RASTER_VERTEX>> tris = {
      {vtx(-1e9f, -1e9f, 1), vtx(1e9f, -1e9f, 1), vtx(0, 1e9f, 1)},  // huge, covers all
      {vtx(nan, 0, 1), vtx(8, 0, 1), vtx(8, 8, 1)},
      {vtx(0, 0, 1), vtx(inf, 0, 1), vtx(8, 8, 1)},
      {vtx(0, 0, 1, nan), vtx(8, 0, 1), vtx(8, 8, 1)},
      {vtx(0, 0, 1, 0.5f, nan), vtx(8, 0, 1), vtx(8, 8, 1)},
      {vtx(-big, -big, 1), vtx(big, -big, 1), vtx(0, big, 1)},
      {vtx(3, 3, 1), vtx(3, 3, 1), vtx(3, 3, 1)},         // degenerate point
      {vtx(1, 1, 1), vtx(5, 5, 1), vtx(9, 9, 1)},         // degenerate line
      {vtx(2e4f, 2e4f, 1), vtx(3e4f, 2e4f, 1), vtx(2e4f, 3e4f, 1)},  // off screen, inside the guard band
      {vtx(0, 0, 1, 0.5f, 1e-30f), vtx(8, 0, 1, 0.5f, 0.0f), vtx(0, 8, 1, 0.5f, -1.0f)},  // rhw 0 and negative
  };
  Texture tex;
  tex.addLevel(4, 4, [](int x, int y) { return 0xFF000000u | uint32_t(x * 16 + y); });
  for (uint32_t flags : {0u, RASTER_DRAW_NOCLIP}) {
    for (size_t i = 0; i < tris.size(); ++i) {
      Target t(16, 16);
      RASTER_STATE s = countingState();
      t.draw(s, RASTER_PRIMITIVE_TRIANGLELIST, tris[i], flags);
      t.draw(s, RASTER_PRIMITIVE_LINESTRIP, {tris[i][0], tris[i][1], tris[i][2], tris[i][0]}, flags);
      s = textureState(&tex.tex);
      s.minFilter = s.magFilter = RASTER_FILTER_LINEAR;
      s.mipFilter = RASTER_MIPFILTER_LINEAR;
      std::vector<RASTER_VERTEX> textured = tris[i];
      for (RASTER_VERTEX& v : textured) v.u = v.v = 1e30f;
      t.draw(s, RASTER_PRIMITIVE_TRIANGLELIST, textured, flags);
      EXPECT_TRUE(t.guardsIntact()) << "case " << i << " flags " << flags;
    }
  }
  // The huge triangle still covers each pixel exactly once, and so does a
  // huge quad whose two triangles are both cut at their shared diagonal.
  Target t(16, 16), q(16, 16);
  t.draw(countingState(), RASTER_PRIMITIVE_TRIANGLELIST, tris[0], RASTER_DRAW_NOCLIP);
  // The diagonal a-c runs through (8, 8) with slope 0.98.
  const RASTER_VERTEX a = vtx(-5e6f + 8, -4.9e6f + 8, 1), b = vtx(6e6f, -6e6f, 1), c = vtx(5e6f + 8, 4.9e6f + 8, 1),
                      d = vtx(-6e6f, 6e6f, 1);
  q.draw(countingState(), RASTER_PRIMITIVE_TRIANGLELIST, {a, b, c, c, d, a});
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      ASSERT_EQ(1u, t.at(x, y) & 0xFF) << x << "," << y;
      ASSERT_EQ(1u, q.at(x, y) & 0xFF) << x << "," << y;
    }
}

TEST_F(Raster, FarVerticesKeepTheEdgesExact) {
  // A triangle whose third vertex lies ever farther down-left: its two long
  // edges stay the lines x + y = 5.8 and x + y = 13.8 on the target.
  for (const float far : {1e6f, 1e12f, 1e20f, 3e38f}) {
    Target t(16, 16);
    t.draw(countingState(), RASTER_PRIMITIVE_TRIANGLELIST, {vtx(3.8f, 2, 1), vtx(11.8f, 2, 1), vtx(-far, far, 1)});
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) {
        const bool inside = y >= 2 && x + y >= 6 && x + y <= 13;
        ASSERT_EQ(inside ? 1u : 0u, t.at(x, y) & 0xFF) << x << "," << y << " far " << far;
      }
  }
  // A fan around an on-screen centre out to radius 30000: every other wedge
  // reaches 1e6 pixels out (and is cut to the guard band), its neighbours do
  // not. The shared edges must still cover each pixel exactly once.
  Target t(256, 256);
  const double cx = 100.37, cy = 77.81, pi = 3.14159265358979;
  const int n = 128;
  std::vector<RASTER_VERTEX> v;
  auto at = [&](double r, double a) { return vtx(float(cx + r * std::cos(a)), float(cy + r * std::sin(a)), 1); };
  for (int i = 0; i < n; ++i) {
    const double a0 = 2 * pi * i / n, a1 = 2 * pi * (i + 1) / n;
    const RASTER_VERTEX c = vtx(float(cx), float(cy), 1), p0 = at(30000, a0), p1 = at(30000, a1);
    if (i % 2 == 0) {
      v.insert(v.end(), {c, p0, p1});
    } else {
      const RASTER_VERTEX f = at(1e6, (a0 + a1) / 2);
      v.insert(v.end(), {c, p0, f, c, f, p1});
    }
  }
  t.draw(countingState(), RASTER_PRIMITIVE_TRIANGLELIST, v);
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x) ASSERT_EQ(1u, t.at(x, y) & 0xFF) << x << "," << y;
}

TEST_F(Raster, RandomExtremeVerticesStayInsideTheTarget) {
  const float specials[] = {0.0f, -0.0f, 0.5f, 1.0f, -1.0f, 15.999f, 16.0f, 1e-30f, 1e5f, -1e5f, 3e38f, -3e38f,
                            std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()};
  uint32_t seed = 99;
  auto pick = [&]() {
    seed = seed * 1664525u + 1013904223u;
    const uint32_t r = seed >> 8;
    return (r & 3) ? float(int32_t(r % 4000) - 2000) * 0.01f : specials[(r >> 2) % std::size(specials)];
  };
  Texture tex;
  tex.addLevel(8, 8, [](int x, int y) { return 0x80000000u | uint32_t(x * 30 + y); });
  tex.addLevel(4, 4, [](int x, int y) { return 0xFF000000u | uint32_t(x + y); });
  for (int round = 0; round < 8; ++round) {
    Target t(13, 11, round % 2 ? RASTER_FORMAT_RGB565 : RASTER_FORMAT_ARGB8888);
    t.viewport = RASTER_VIEWPORT{round - 3, 2 - round, 12, 14, 0.0f, 1.0f};
    std::vector<RASTER_VERTEX> v(300);
    for (RASTER_VERTEX& x : v) x = RASTER_VERTEX{pick(), pick(), pick(), pick(), seed, seed * 7, pick(), pick()};
    RASTER_STATE s = raster_StateDefault();
    s.texture = &tex.tex;
    s.minFilter = RASTER_FILTER_LINEAR;
    s.mipFilter = round % 3 == 0 ? RASTER_MIPFILTER_LINEAR : RASTER_MIPFILTER_POINT;
    s.blendEnable = round % 2 == 0;
    s.srcBlend = RASTER_BLEND_SRCALPHA;
    s.destBlend = RASTER_BLEND_INVSRCALPHA;
    s.fogEnable = true;
    s.alphaTestEnable = round == 5;
    s.alphaFunc = RASTER_CMP_GREATER;
    s.zBias = 16;
    for (RASTER_PRIMITIVE p : {RASTER_PRIMITIVE_TRIANGLELIST, RASTER_PRIMITIVE_TRIANGLESTRIP,
                               RASTER_PRIMITIVE_TRIANGLEFAN, RASTER_PRIMITIVE_LINELIST, RASTER_PRIMITIVE_LINESTRIP})
      t.draw(s, p, v, round % 2 ? RASTER_DRAW_NOCLIP : 0);
    EXPECT_TRUE(t.guardsIntact()) << "round " << round;
  }
}

// ---------------------------------------------------------------- lines

TEST_F(Raster, LinesOmitTheirLastPixelAndInterpolateColour) {
  Target t(8, 8);
  // Closed outline of a triangle as a strip of three segments: each corner once.
  t.draw(countingState(), RASTER_PRIMITIVE_LINESTRIP,
         {vtx(0, 0, 1), vtx(6, 0, 1), vtx(6, 6, 1), vtx(0, 0, 1)});
  int total = 0;
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      const uint32_t n = t.at(x, y) & 0xFF;
      EXPECT_LE(n, 1u) << x << "," << y;
      total += int(n);
    }
  EXPECT_EQ(18, total);  // 6 along the top, 6 down, 6 on the diagonal
  EXPECT_EQ(1u, t.at(0, 0) & 0xFF);
  EXPECT_EQ(1u, t.at(6, 0) & 0xFF);
  EXPECT_EQ(1u, t.at(6, 6) & 0xFF);
  EXPECT_EQ(1u, t.at(3, 3) & 0xFF);

  Target g(9, 1);
  RASTER_STATE s = diffuseState();
  s.zEnable = false;
  g.draw(s, RASTER_PRIMITIVE_LINELIST, {vtx(0, 0, 0xFF000000), vtx(8, 0, 0xFF0000FF)});
  // pixel 5 centre at 5/8 of the way
  EXPECT_EQ(uint32_t(255 * 5.0 / 8 + 0.5), g.at(5, 0) & 0xFF);
  EXPECT_EQ(0u, g.at(8, 0));  // last pixel left out
}

TEST_F(Raster, LineStripJointsAreDrawnOnce) {
  // Strips of 101 points along a wave, with the joints off the pixel centres
  // and segments turning between x-major and y-major: drawn additively, no
  // pixel may be written twice (a translucent line would show a dot there)
  // and every column the strip spans gets a pixel.
  for (int phase = 0; phase < 8; ++phase) {
    Target t(256, 128);
    std::vector<RASTER_VERTEX> v;
    for (int i = 0; i <= 100; ++i)
      v.push_back(vtx(float(20.0 + 2.13 * i + 0.01 * phase), float(64 + 40 * std::sin(i * 0.1 + phase) - 0.5), 1));
    t.draw(countingState(), RASTER_PRIMITIVE_LINESTRIP, v);
    for (int x = 0; x < 256; ++x) {
      int inColumn = 0;
      for (int y = 0; y < 128; ++y) {
        ASSERT_LE(t.at(x, y) & 0xFF, 1u) << x << "," << y << " phase " << phase;
        inColumn += int(t.at(x, y) & 0xFF);
      }
      if (x >= 20 && x < 232) {
        EXPECT_GT(inColumn, 0) << x << " phase " << phase;
      }
    }
  }
}

// ---------------------------------------------------------------- fill, errors, threads

TEST_F(Raster, FillAndDepthClearAreClippedToTheSurface) {
  Target t(8, 8, RASTER_FORMAT_RGB565);
  const RASTER_RECT r{-4, 6, 3, 100};
  EXPECT_EQ(RASTER_OK, raster_Fill(&t.surface, &r, 0xF800));
  EXPECT_EQ(RASTER_OK, raster_ClearDepth(&t.depth, &r, 0.25f));
  raster_Flush();
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      const bool in = x < 3 && y >= 6;
      EXPECT_EQ(in ? 0xF800u : 0u, t.raw(x, y));
      EXPECT_EQ(in ? 0.25f : 1.0f, t.z(x, y));
    }
  EXPECT_TRUE(t.guardsIntact());
}

TEST_F(Raster, BadArgumentsDrawNothing) {
  Target t(4, 4);
  const RASTER_STATE s = countingState();
  const std::vector<RASTER_VERTEX> v = quad(0, 0, 4, 4, 1);
  const uint16_t badIndex[3] = {0, 1, 6};
  EXPECT_EQ(RASTER_ERROR_BAD_INDEX,
            raster_Draw(&t.surface, &t.depth, &t.viewport, &s, RASTER_PRIMITIVE_TRIANGLELIST, v.data(), 6, badIndex, 3, 0));
  RASTER_SURFACE pal = t.surface;
  pal.format = RASTER_FORMAT_PAL8;
  EXPECT_EQ(RASTER_ERROR_INVALID_ARGUMENT,
            raster_Draw(&pal, nullptr, &t.viewport, &s, RASTER_PRIMITIVE_TRIANGLELIST, v.data(), 6, nullptr, 0, 0));
  RASTER_SURFACE narrow = t.surface;
  narrow.pitch = 8;  // less than a row
  EXPECT_EQ(RASTER_ERROR_INVALID_ARGUMENT,
            raster_Draw(&narrow, nullptr, &t.viewport, &s, RASTER_PRIMITIVE_TRIANGLELIST, v.data(), 6, nullptr, 0, 0));
  EXPECT_EQ(RASTER_ERROR_INVALID_ARGUMENT, raster_Draw(&t.surface, nullptr, &t.viewport, &s, RASTER_PRIMITIVE(9),
                                                       v.data(), 6, nullptr, 0, 0));
  RASTER_TEXTURE empty{};
  RASTER_STATE ts = s;
  ts.texture = &empty;
  EXPECT_EQ(RASTER_ERROR_BAD_TEXTURE,
            raster_Draw(&t.surface, nullptr, &t.viewport, &ts, RASTER_PRIMITIVE_TRIANGLELIST, v.data(), 6, nullptr, 0, 0));
  Texture palTex;  // PAL8 without a palette
  palTex.addLevel(1, 1, [](int, int) { return 0u; }, RASTER_FORMAT_PAL8);
  ts.texture = &palTex.tex;
  EXPECT_EQ(RASTER_ERROR_BAD_TEXTURE,
            raster_Draw(&t.surface, nullptr, &t.viewport, &ts, RASTER_PRIMITIVE_TRIANGLELIST, v.data(), 6, nullptr, 0, 0));
  raster_Flush();
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(0u, t.raw(x, y));
  // Incomplete trailing primitives are left out of the count.
  EXPECT_EQ(1, raster_Draw(&t.surface, nullptr, &t.viewport, &s, RASTER_PRIMITIVE_TRIANGLELIST, v.data(), 5,
                           nullptr, 0, 0));
  raster_Flush();
}

TEST_F(Raster, DrawLargerThanTheQueueKeepsItsOrder) {
  // 300000 triangles over pixel (0,0), each in its own colour; the first is
  // larger and also covers (1,0). The draw is queued in parts.
  Target t(4, 1);
  std::vector<RASTER_VERTEX> v;
  const uint32_t n = 300000;
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t c = 0xFF000000u | i;
    const float e = i == 0 ? 3.0f : 2.0f;  // (1.5, 0.5) from the corner lies inside only the first
    v.insert(v.end(), {vtx(-0.5f, -0.5f, c), vtx(e - 0.5f, -0.5f, c), vtx(-0.5f, e - 0.5f, c)});
  }
  RASTER_STATE s = diffuseState();
  s.zEnable = false;
  EXPECT_EQ(int32_t(n), t.draw(s, RASTER_PRIMITIVE_TRIANGLELIST, v));
  EXPECT_EQ(0xFF000000u | (n - 1), t.at(0, 0));
  EXPECT_EQ(0xFF000000u, t.at(1, 0));
  EXPECT_EQ(0u, t.at(2, 0));
}

// A scene of overlapping textured, blended, z-tested triangles and lines.
void drawScene(Target& t, const Texture& tex, bool finish = true) {
  uint32_t seed = 12345;
  auto rnd = [&seed](float lo, float hi) {
    seed = seed * 1664525u + 1013904223u;
    return lo + (hi - lo) * float(seed >> 8) / 16777216.0f;
  };
  raster_Fill(&t.surface, nullptr, 0xFF202020);
  raster_ClearDepth(&t.depth, nullptr, 1.0f);
  for (int batch = 0; batch < 6; ++batch) {
    RASTER_STATE s = raster_StateDefault();
    s.texture = &tex.tex;
    s.minFilter = s.magFilter = batch % 2 ? RASTER_FILTER_LINEAR : RASTER_FILTER_POINT;
    s.mipFilter = batch % 3 == 2 ? RASTER_MIPFILTER_LINEAR : RASTER_MIPFILTER_POINT;
    s.blendEnable = batch >= 3;
    s.srcBlend = RASTER_BLEND_SRCALPHA;
    s.destBlend = batch == 5 ? RASTER_BLEND_ONE : RASTER_BLEND_INVSRCALPHA;
    s.fogEnable = batch == 1;
    s.fogColour = 0x406080;
    s.zBias = batch == 4 ? 8 : 0;
    std::vector<RASTER_VERTEX> v;
    for (int i = 0; i < 600; ++i) {
      const float cx = rnd(-20, float(t.w) + 20), cy = rnd(-20, float(t.h) + 20), r = rnd(2, 40);
      for (int k = 0; k < 3; ++k) {
        const float rhw = rnd(0.1f, 1.0f);
        v.push_back(RASTER_VERTEX{cx + rnd(-r, r), cy + rnd(-r, r), rnd(-0.1f, 1.1f), rhw,
                                  uint32_t(rnd(0, 1) * 4294967295.0f), uint32_t(rnd(0, 1) * 4294967295.0f),
                                  rnd(-2, 3), rnd(-2, 3)});
      }
    }
    raster_Draw(&t.surface, &t.depth, &t.viewport, &s, RASTER_PRIMITIVE_TRIANGLELIST, v.data(), uint32_t(v.size()),
                nullptr, 0, batch == 2 ? RASTER_DRAW_NOCLIP : 0);
    raster_Draw(&t.surface, &t.depth, &t.viewport, &s, RASTER_PRIMITIVE_LINESTRIP, v.data(), 200, nullptr, 0, 0);
  }
  if (finish) raster_Flush();
}

TEST_F(Raster, ThreadedRunMatchesSingleThreadedBytes) {
  Texture tex;
  for (int l = 0; l < 6; ++l)
    tex.addLevel(32 >> l, 32 >> l, [l](int x, int y) {
      return uint32_t((x * 37 + y * 11 + l * 50) & 255) << 24 | uint32_t(x * 8) << 16 | uint32_t(y * 8) << 8 |
             uint32_t(l * 40);
    });
  Target single(200, 150), threaded(200, 150);
  raster_SetThreadCount(1);
  drawScene(single, tex);
  raster_SetThreadCount(4);
  EXPECT_EQ(4u, raster_GetThreadCount());
  drawScene(threaded, tex);
  EXPECT_TRUE(single.bytes == threaded.bytes);
  EXPECT_TRUE(single.depthValues == threaded.depthValues);
  EXPECT_TRUE(threaded.guardsIntact());
  // The scene's draws are handed to the workers in several batches while
  // the next ones are queued; with every core, and again and again, the
  // batches still draw each strip in submission order.
  raster_SetThreadCount(0);
  for (int run = 0; run < 4; ++run) {
    Target again(200, 150);
    drawScene(again, tex);
    EXPECT_TRUE(single.bytes == again.bytes) << "run " << run;
    EXPECT_TRUE(single.depthValues == again.depthValues) << "run " << run;
  }
  int changed = 0;
  for (int y = 0; y < 150; ++y)
    for (int x = 0; x < 200; ++x) changed += single.at(x, y) != 0xFF202020u;
  EXPECT_GT(changed, 200 * 150 / 2);
}

// A mark names what was queued before it: it is not drawn while that work
// waits in the queue, it is once a flush or the threads have drawn it (the
// pixels then read back as drawn, from any thread count), and later work
// does not hold back an earlier mark.
TEST_F(Raster, AMarkIsDrawnOnceTheWorkBeforeItIs) {
  RASTER_STATE flat = diffuseState();
  flat.zEnable = false;
  EXPECT_TRUE(raster_Drawn(raster_Mark())) << "nothing queued";
  for (uint32_t threads : {1u, 4u, 0u}) {
    raster_SetThreadCount(threads);
    // Small draws, which stay in the queue until they are submitted.
    Target t(64, 48), later(64, 48);
    raster_Draw(&t.surface, nullptr, &t.viewport, &flat, RASTER_PRIMITIVE_TRIANGLELIST,
                quad(0, 0, 8, 8, 0xFF0000FF).data(), 6, nullptr, 0, 0);
    const uint64_t mark = raster_Mark();
    EXPECT_FALSE(raster_Drawn(mark)) << threads << " threads: still queued";
    raster_Submit();
    raster_Draw(&later.surface, nullptr, &later.viewport, &flat, RASTER_PRIMITIVE_TRIANGLELIST,
                quad(0, 0, 8, 8, 0xFF00FF00).data(), 6, nullptr, 0, 0);
    if (threads == 1) {
      EXPECT_TRUE(raster_Drawn(mark)) << "one thread draws as it submits";
    } else {
      while (!raster_Drawn(mark)) std::this_thread::yield();
    }
    EXPECT_EQ(0xFF0000FFu, t.at(4, 4)) << threads << " threads";
    EXPECT_FALSE(raster_Drawn(raster_Mark())) << threads << " threads: the later draw is queued";
    raster_Flush();
    EXPECT_TRUE(raster_Drawn(raster_Mark()));
    EXPECT_EQ(0xFF00FF00u, later.at(4, 4));
  }
}

// A copy queued after a frame's draws takes each strip as those draws left
// it, not as draws queued after the copy leave it; a submitted queue is
// finished by the next flush, and a later frame drawn meanwhile into the
// same target waits for the copy strip by strip.
TEST_F(Raster, CopyOutTakesTheFrameAsDrawnBeforeIt) {
  Texture tex;
  for (int l = 0; l < 6; ++l)
    tex.addLevel(32 >> l, 32 >> l, [l](int x, int y) { return 0xFF000000u | uint32_t(x * 8) << 16 | uint32_t(y * 8 + l); });
  constexpr int kW = 200, kH = 150;
  Target reference(kW, kH, RASTER_FORMAT_RGB565);
  raster_SetThreadCount(1);
  drawScene(reference, tex);
  std::vector<uint32_t> table(65536);
  for (uint32_t v = 0; v < 65536; ++v) table[v] = v * 2654435761u;
  for (uint32_t threads : {1u, 4u, 0u}) {
    raster_SetThreadCount(threads);
    Target t(kW, kH, RASTER_FORMAT_RGB565);
    // Rows wider than the frame's, with guard words after them.
    constexpr int kWidePitch = (kW + 3) * 4;
    std::vector<uint8_t> wide(size_t(kWidePitch) * kH, 0xA5), same(size_t(t.pitch) * kH, 0xA5);
    drawScene(t, tex, false);
    ASSERT_EQ(RASTER_OK, raster_CopyOut(&t.surface, wide.data(), kWidePitch, kW, kH, table.data()));
    ASSERT_EQ(RASTER_OK, raster_CopyOut(&t.surface, same.data(), t.pitch, kW, kH, nullptr));
    // Shown larger (as in a window of another size) and smaller, with
    // guard rows and words around the block.
    constexpr int kBigW = 320, kBigH = 240, kSmallW = 133, kSmallH = 61, kGuard = 2;
    std::vector<uint32_t> big(size_t(kBigW + 2 * kGuard) * (kBigH + 2 * kGuard), 0xA5A5A5A5u);
    std::vector<uint32_t> small(size_t(kSmallW + 2 * kGuard) * (kSmallH + 2 * kGuard), 0xA5A5A5A5u);
    ASSERT_EQ(RASTER_OK, raster_CopyOut(&t.surface, &big[size_t(kGuard) * (kBigW + 2 * kGuard) + kGuard],
                                        (kBigW + 2 * kGuard) * 4, kBigW, kBigH, table.data()));
    ASSERT_EQ(RASTER_OK, raster_CopyOut(&t.surface, &small[size_t(kGuard) * (kSmallW + 2 * kGuard) + kGuard],
                                        (kSmallW + 2 * kGuard) * 4, kSmallW, kSmallH, table.data()));
    raster_Submit();
    RASTER_STATE flat = diffuseState();
    flat.zEnable = false;
    raster_Draw(&t.surface, nullptr, &t.viewport, &flat, RASTER_PRIMITIVE_TRIANGLELIST, quad(-1, -1, kW, kH, 0xFF00FF00).data(),
                6, nullptr, 0, 0);
    raster_Submit();
    raster_Flush();
    int wrong = 0, wrongSame = 0, guards = 0;
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < kW; ++x) {
        uint32_t got;
        std::memcpy(&got, &wide[size_t(y) * kWidePitch + 4 * x], 4);
        wrong += got != table[reference.raw(x, y)];
        wrongSame += std::memcmp(&same[size_t(y) * t.pitch + 2 * x], reference.row(y) + 2 * x, 2) != 0;
      }
      for (int i = kW * 4; i < kWidePitch; ++i) guards += wide[size_t(y) * kWidePitch + i] != 0xA5;
    }
    EXPECT_EQ(0, wrong) << threads << " threads";
    EXPECT_EQ(0, wrongSame) << threads << " threads";
    EXPECT_EQ(0, guards) << threads << " threads";
    // Each block pixel holds the frame's pixel nearest to the centre of its
    // share, every block row is written (whichever strip its source row is
    // in) and nothing around the block.
    struct Block {
      const std::vector<uint32_t>& pixels;
      int w, h;
    };
    for (const Block& b : {Block{big, kBigW, kBigH}, Block{small, kSmallW, kSmallH}}) {
      const int stride = b.w + 2 * kGuard;
      int off = 0, outside = 0;
      for (int y = -kGuard; y < b.h + kGuard; ++y)
        for (int x = -kGuard; x < b.w + kGuard; ++x) {
          const uint32_t got = b.pixels[size_t(y + kGuard) * stride + size_t(x + kGuard)];
          if (x < 0 || y < 0 || x >= b.w || y >= b.h) {
            outside += got != 0xA5A5A5A5u;
            continue;
          }
          const int sx = int((2 * int64_t(x) + 1) * kW / (2 * b.w)), sy = int((2 * int64_t(y) + 1) * kH / (2 * b.h));
          off += got != table[reference.raw(sx, sy)];
        }
      EXPECT_EQ(0, off) << b.w << "x" << b.h << ", " << threads << " threads";
      EXPECT_EQ(0, outside) << b.w << "x" << b.h << ", " << threads << " threads";
    }
    EXPECT_EQ(raster_PackColour(RASTER_FORMAT_RGB565, 0xFF00FF00), t.raw(kW / 2, kH / 2)) << "the later draw";
  }
  Target argb(4, 4);
  std::vector<uint32_t> out(16);
  EXPECT_EQ(RASTER_ERROR_INVALID_ARGUMENT, raster_CopyOut(&argb.surface, out.data(), 16, 4, 4, table.data()))
      << "a table for a 32-bit source";
  EXPECT_EQ(RASTER_ERROR_INVALID_ARGUMENT, raster_CopyOut(&argb.surface, out.data(), 12, 4, 4, nullptr)) << "short rows";
  EXPECT_EQ(RASTER_ERROR_INVALID_ARGUMENT, raster_CopyOut(&argb.surface, out.data(), 16, 0, 4, nullptr)) << "no block";
  EXPECT_EQ(RASTER_ERROR_INVALID_ARGUMENT, raster_CopyOut(&argb.surface, out.data(), 16, 4, -1, nullptr)) << "no block";
  EXPECT_EQ(RASTER_ERROR_INVALID_ARGUMENT, raster_CopyOut(&argb.surface, nullptr, 16, 4, 4, nullptr));
  EXPECT_EQ(RASTER_ERROR_INVALID_ARGUMENT, raster_CopyOut(nullptr, out.data(), 16, 4, 4, nullptr));
}

}  // namespace
