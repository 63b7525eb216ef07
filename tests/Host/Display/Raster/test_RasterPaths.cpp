// The rasteriser's instruction-set paths against each other: recorded
// frames in the states the game draws with, and a table of the states
// around them, replayed on every path the processor runs and on one and
// several threads, must give the same bytes (colour and depth).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Host/Display/Raster/RasterRecord.h"

namespace {

struct Lcg {
  uint32_t state;
  uint32_t next() {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
  }
  float range(float lo, float hi) { return lo + (hi - lo) * float(next()) * (1.0f / 16777216.0f); }
};

// A texture of the given format with a full chain of levels from side x
// side (which need not be a power of two), noisy stripes under a gradient
// and, for formats with alpha, a ramp of alpha, so that filters, mip
// blends and alpha tests all have something to act on.
RasterRecordTexture MakeTexture(RASTER_FORMAT format, int width, int height, uint32_t seed) {
  RasterRecordTexture t;
  t.format = format;
  Lcg rng{seed};
  if (format == RASTER_FORMAT_PAL8)
    for (int i = 0; i < 256; ++i) t.palette.push_back(uint32_t(i) << 24 | (rng.next() & 0xFFFFFF));
  const int bpp = raster_BytesPerPixel(format);
  for (int w = width, h = height;; w = std::max(1, w / 2), h = std::max(1, h / 2)) {
    RasterRecordTexture::Level l;
    l.width = w, l.height = h;
    l.pixels.resize(size_t(w) * size_t(h) * size_t(bpp));
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const uint32_t stripe = ((x >> 2) ^ (y >> 3)) & 1;
        const uint32_t argb = uint32_t(x * 255 / w) << 24 | (stripe ? 0xC0u : 0x30u) << 16 |
                              uint32_t(y * 255 / h) << 8 | (rng.next() & 0xFF);
        const uint32_t raw = format == RASTER_FORMAT_PAL8 ? rng.next() & 0xFF : raster_PackColour(format, argb);
        std::memcpy(&l.pixels[(size_t(y) * size_t(w) + size_t(x)) * size_t(bpp)], &raw, size_t(bpp));
      }
    t.levels.push_back(std::move(l));
    if (w == 1 && h == 1) break;
  }
  return t;
}

// Overlapping quads leaning away from the viewer, a few pixels to a third
// of the target across, at random depths (some beyond 0..1 at one corner),
// colours and fog factors, texture coordinates from magnified to strongly
// minified, some running off the target.
std::vector<RASTER_VERTEX> MakeQuads(int width, int height, int quads, uint32_t seed) {
  std::vector<RASTER_VERTEX> out;
  Lcg rng{seed};
  for (int q = 0; q < quads; ++q) {
    const float cx = rng.range(-10.0f, float(width) + 10.0f), cy = rng.range(-10.0f, float(height) + 10.0f);
    const float sx = rng.range(2.0f, float(width) / 3.0f), sy = rng.range(2.0f, float(height) / 3.0f);
    const float rhwNear = rng.range(0.05f, 1.0f), rhwFar = rhwNear * rng.range(0.1f, 1.0f);
    const float zNear = rng.range(-0.05f, 0.9f), zFar = zNear + rng.range(0.0f, 0.2f);
    const float scale = rng.range(0.2f, 12.0f), u0 = rng.range(-3.0f, 3.0f), v0 = rng.range(-3.0f, 3.0f);
    const float xs[4] = {-1, 1, 1, -1}, ys[4] = {-1, -1, 1, 1};
    RASTER_VERTEX c[4];
    for (int k = 0; k < 4; ++k) {
      const bool far = ys[k] < 0;
      c[k].x = cx + xs[k] * sx + ys[k] * sx * 0.3f;
      c[k].y = cy + ys[k] * sy;
      c[k].z = far ? zFar : zNear;
      c[k].rhw = far ? rhwFar : rhwNear;
      c[k].diffuse = (rng.next() & 0xFF) << 24 | (rng.next() & 0xFFFFFF);
      c[k].specular = (rng.next() & 0xFF) << 24;
      c[k].u = u0 + (xs[k] > 0 ? scale : 0.0f);
      c[k].v = v0 + (ys[k] > 0 ? scale : 0.0f);
    }
    for (int k : {0, 1, 2, 0, 2, 3}) out.push_back(c[k]);
  }
  return out;
}

// One frame: a fill, a clear and the quads in batches of state. Each batch
// takes its texture from the table in turn, as texture changes in a frame.
RasterRecording Frame(int width, int height, RASTER_FORMAT target, const std::vector<RasterRecordTexture>& textures,
                      const RASTER_STATE& state, uint32_t flags, uint32_t seed) {
  RasterRecording rec;
  rec.width = width, rec.height = height, rec.format = target, rec.hasDepth = true;
  rec.textures = textures;
  RasterRecordItem fill;
  fill.kind = RASTER_RECORD_FILL;
  fill.rect = RASTER_RECT{0, 0, width, height};
  fill.fillValue = raster_PackColour(target, 0xFF203040);
  rec.items.push_back(fill);
  RasterRecordItem clear;
  clear.kind = RASTER_RECORD_CLEAR;
  clear.rect = fill.rect;
  clear.clearValue = 1.0f;
  rec.items.push_back(clear);
  const std::vector<RASTER_VERTEX> quads = MakeQuads(width, height, 120, seed);
  constexpr size_t kBatch = 6 * 10;
  for (size_t first = 0, n = 0; first < quads.size(); first += kBatch, ++n) {
    RasterRecordItem draw;
    draw.flags = flags;
    draw.viewport = RASTER_VIEWPORT{0, 0, width, height, 0.0f, 1.0f};
    draw.state = state;
    draw.texture = textures.empty() ? -1 : int32_t(n % textures.size());
    draw.vertices.assign(quads.begin() + long(first), quads.begin() + long(std::min(quads.size(), first + kBatch)));
    rec.items.push_back(std::move(draw));
  }
  return rec;
}

struct Output {
  std::vector<uint8_t> pixels;
  std::vector<float> depth;

  RASTER_SURFACE surface(const RasterRecording& rec) {
    return RASTER_SURFACE{pixels.data(), rec.width, rec.height, rec.width * raster_BytesPerPixel(rec.format),
                          rec.format, nullptr};
  }
  RASTER_DEPTH depthBuffer(const RasterRecording& rec) {
    return RASTER_DEPTH{depth.data(), rec.width, rec.height, rec.width};
  }
};

// A target of the frame's size: colour zero, depth at half range.
Output Blank(const RasterRecording& rec) {
  Output o;
  o.pixels.assign(size_t(rec.width) * size_t(rec.height) * size_t(raster_BytesPerPixel(rec.format)), 0);
  o.depth.assign(size_t(rec.width) * size_t(rec.height), 0.5f);
  return o;
}

Output Replay(const RasterRecording& rec) {
  Output o = Blank(rec);
  const RASTER_SURFACE surface = o.surface(rec);
  const RASTER_DEPTH depth = o.depthBuffer(rec);
  EXPECT_EQ(rasterrec_Replay(rec, rasterrec_Textures(rec), &surface, &depth), 0u);
  return o;
}

std::vector<RASTER_PATH> Paths() {
  std::vector<RASTER_PATH> paths{RASTER_PATH_SSE2};
  if (raster_SetPath(RASTER_PATH_AVX2)) paths.push_back(RASTER_PATH_AVX2);
  raster_SetPath(RASTER_PATH_BEST);
  return paths;
}

// Replays the frame on every path and thread count against the reference,
// naming the first run that differs.
void ExpectEveryPathGives(const RasterRecording& rec, const Output& reference, const std::string& what) {
  for (RASTER_PATH path : Paths())
    for (uint32_t threads : {1u, 4u}) {
      raster_SetPath(path);
      raster_SetThreadCount(threads);
      const Output o = Replay(rec);
      const std::string run = what + (path == RASTER_PATH_AVX2 ? ", AVX2" : ", SSE2") + ", " +
                              std::to_string(threads) + " thread(s)";
      EXPECT_TRUE(o.pixels == reference.pixels) << run << ": colour differs";
      EXPECT_EQ(0, std::memcmp(o.depth.data(), reference.depth.data(), o.depth.size() * sizeof(float)))
          << run << ": depth differs";
    }
  raster_SetPath(RASTER_PATH_BEST);
  raster_SetThreadCount(0);
}

// Replays the frame on one thread of the SSE2 path, then on every path and
// thread count, and names the first run that differs.
void ExpectSameOnEveryPath(const RasterRecording& rec, const std::string& what) {
  raster_SetPath(RASTER_PATH_SSE2);
  raster_SetThreadCount(1);
  const Output reference = Replay(rec);
  // Something must have been drawn for the comparison to mean anything:
  // the fill alone leaves every pixel alike.
  const int bpp = raster_BytesPerPixel(rec.format);
  bool drawn = false;
  for (size_t i = size_t(bpp); i < reference.pixels.size() && !drawn; i += size_t(bpp))
    drawn = std::memcmp(&reference.pixels[i], reference.pixels.data(), size_t(bpp)) != 0;
  ASSERT_TRUE(drawn) << what;
  ExpectEveryPathGives(rec, reference, what);
}

RASTER_STATE GameState() {
  RASTER_STATE s = raster_StateDefault();
  s.fogEnable = true;
  s.fogColour = 0x8090A0;
  s.minFilter = s.magFilter = RASTER_FILTER_LINEAR;
  s.mipFilter = RASTER_MIPFILTER_LINEAR;
  return s;
}

TEST(RasterPaths, BestPathIsOneThatRuns) {
  const RASTER_PATH best = raster_GetPath();
  EXPECT_TRUE(best == RASTER_PATH_SSE2 || best == RASTER_PATH_AVX2);
  EXPECT_TRUE(raster_SetPath(RASTER_PATH_SSE2));
  EXPECT_EQ(raster_GetPath(), RASTER_PATH_SSE2);
  EXPECT_FALSE(raster_SetPath(RASTER_PATH(7)));
  EXPECT_EQ(raster_GetPath(), RASTER_PATH_SSE2);
  EXPECT_TRUE(raster_SetPath(RASTER_PATH_BEST));
  EXPECT_EQ(raster_GetPath(), best);
}

// The game's states: 16- and 32-bit targets, fog, trilinear filtering over
// full mip chains and a texture change per batch.
TEST(RasterPaths, GameFramesAreTheSameOnEveryPath) {
  for (RASTER_FORMAT target : {RASTER_FORMAT_RGB565, RASTER_FORMAT_XRGB8888}) {
    const RASTER_FORMAT texFormat = target == RASTER_FORMAT_RGB565 ? RASTER_FORMAT_RGB565 : RASTER_FORMAT_XRGB8888;
    const std::vector<RasterRecordTexture> textures{MakeTexture(texFormat, 64, 64, 1), MakeTexture(texFormat, 32, 128, 2)};
    ExpectSameOnEveryPath(Frame(203, 157, target, textures, GameState(), 0, 11),
                          target == RASTER_FORMAT_RGB565 ? "16-bit game frame" : "32-bit game frame");
  }
}

// The states around them, one change each from the game's.
TEST(RasterPaths, EveryStateIsTheSameOnEveryPath) {
  struct Case {
    const char* name;
    RASTER_FORMAT target;
    RASTER_FORMAT texture;  // RASTER_FORMAT_COUNT: untextured
    int texWidth, texHeight;
    void (*change)(RASTER_STATE&);
    uint32_t flags;
  };
  const Case cases[] = {
      {"point", RASTER_FORMAT_XRGB8888, RASTER_FORMAT_ARGB8888, 64, 64,
       [](RASTER_STATE& s) { s.minFilter = s.magFilter = RASTER_FILTER_POINT, s.mipFilter = RASTER_MIPFILTER_NONE; }, 0},
      {"bilinear, no mips", RASTER_FORMAT_ARGB8888, RASTER_FORMAT_ARGB8888, 64, 64,
       [](RASTER_STATE& s) { s.mipFilter = RASTER_MIPFILTER_NONE; }, 0},
      {"mip point, point magnification", RASTER_FORMAT_RGB565, RASTER_FORMAT_RGB565, 64, 64,
       [](RASTER_STATE& s) { s.mipFilter = RASTER_MIPFILTER_POINT, s.magFilter = RASTER_FILTER_POINT; }, 0},
      {"side not a power of two, wrapping", RASTER_FORMAT_XRGB8888, RASTER_FORMAT_XRGB8888, 48, 40,
       [](RASTER_STATE&) {}, 0},
      {"point, side not a power of two", RASTER_FORMAT_XRGB8888, RASTER_FORMAT_XRGB8888, 48, 40,
       [](RASTER_STATE& s) { s.minFilter = s.magFilter = RASTER_FILTER_POINT, s.mipFilter = RASTER_MIPFILTER_NONE; }, 0},
      {"clamped", RASTER_FORMAT_RGB565, RASTER_FORMAT_ARGB4444, 32, 32,
       [](RASTER_STATE& s) { s.addressU = s.addressV = RASTER_ADDRESS_CLAMP; }, 0},
      {"1555 texels, flat, no dither", RASTER_FORMAT_RGB565, RASTER_FORMAT_ARGB1555, 32, 32,
       [](RASTER_STATE& s) { s.shade = RASTER_SHADE_FLAT, s.dither = false; }, 0},
      {"palette texels on a 1555 target", RASTER_FORMAT_XRGB1555, RASTER_FORMAT_PAL8, 32, 32, [](RASTER_STATE&) {}, 0},
      {"4444 target, alpha test", RASTER_FORMAT_ARGB4444, RASTER_FORMAT_ARGB8888, 32, 32,
       [](RASTER_STATE& s) { s.alphaTestEnable = true, s.alphaFunc = RASTER_CMP_GREATER, s.alphaRef = 100; }, 0},
      {"alpha blend, no depth write", RASTER_FORMAT_XRGB8888, RASTER_FORMAT_ARGB8888, 32, 32,
       [](RASTER_STATE& s) {
         s.blendEnable = true, s.srcBlend = RASTER_BLEND_SRCALPHA, s.destBlend = RASTER_BLEND_INVSRCALPHA;
         s.zWrite = false;
       },
       0},
      {"additive blend on 16 bits", RASTER_FORMAT_RGB565, RASTER_FORMAT_RGB565, 32, 32,
       [](RASTER_STATE& s) { s.blendEnable = true, s.srcBlend = s.destBlend = RASTER_BLEND_ONE; }, 0},
      {"modulating blend", RASTER_FORMAT_ARGB8888, RASTER_FORMAT_ARGB8888, 32, 32,
       [](RASTER_STATE& s) { s.blendEnable = true, s.srcBlend = RASTER_BLEND_DESTCOLOR, s.destBlend = RASTER_BLEND_ZERO; },
       0},
      {"texture only, less depth, bias", RASTER_FORMAT_XRGB8888, RASTER_FORMAT_XRGB8888, 64, 64,
       [](RASTER_STATE& s) {
         s.colourOp = RASTER_TEXOP_SELECTARG1, s.zFunc = RASTER_CMP_LESS, s.zBias = 300;
       },
       0},
      {"diffuse only, not-equal depth", RASTER_FORMAT_RGB565, RASTER_FORMAT_COUNT, 0, 0,
       [](RASTER_STATE& s) { s.zFunc = RASTER_CMP_NOTEQUAL; }, 0},
      {"depth clamped (no clip)", RASTER_FORMAT_XRGB8888, RASTER_FORMAT_XRGB8888, 64, 64, [](RASTER_STATE&) {},
       RASTER_DRAW_NOCLIP},
      {"no depth test", RASTER_FORMAT_RGB565, RASTER_FORMAT_RGB565, 64, 64, [](RASTER_STATE& s) { s.zEnable = false; },
       0},
  };
  uint32_t seed = 100;
  for (const Case& c : cases) {
    RASTER_STATE s = GameState();
    c.change(s);
    std::vector<RasterRecordTexture> textures;
    if (c.texture != RASTER_FORMAT_COUNT) textures.push_back(MakeTexture(c.texture, c.texWidth, c.texHeight, seed));
    ExpectSameOnEveryPath(Frame(131, 97, c.target, textures, s, c.flags, ++seed), c.name);
  }
}

// Without an alpha test the depth stage writes the depth of the pixels that
// pass; with one, the depth is written after the colour stages. An alpha
// test that passes everything must not change a byte, for every depth
// function, with depth clipped and clamped, on every path and thread count.
TEST(RasterPaths, DepthWrittenByTheTestEqualsDepthWrittenAfterShading) {
  const struct {
    const char* name;
    RASTER_CMP zFunc;
    uint32_t flags;
    RASTER_FORMAT target;
  } cases[] = {
      {"less or equal", RASTER_CMP_LESSEQUAL, 0, RASTER_FORMAT_RGB565},
      {"less, clamped", RASTER_CMP_LESS, RASTER_DRAW_NOCLIP, RASTER_FORMAT_XRGB8888},
      {"greater", RASTER_CMP_GREATER, 0, RASTER_FORMAT_RGB565},
      {"not equal", RASTER_CMP_NOTEQUAL, 0, RASTER_FORMAT_XRGB8888},
      {"always, clamped", RASTER_CMP_ALWAYS, RASTER_DRAW_NOCLIP, RASTER_FORMAT_RGB565},
  };
  uint32_t seed = 300;
  for (const auto& c : cases) {
    RASTER_STATE s = GameState();
    s.zFunc = c.zFunc;
    const std::vector<RasterRecordTexture> textures{MakeTexture(RASTER_FORMAT_RGB565, 64, 64, ++seed)};
    RASTER_STATE tested = s;
    tested.alphaTestEnable = true;
    tested.alphaFunc = RASTER_CMP_ALWAYS;
    raster_SetPath(RASTER_PATH_SSE2);
    raster_SetThreadCount(1);
    const Output reference = Replay(Frame(131, 97, c.target, textures, tested, c.flags, seed));
    ExpectEveryPathGives(Frame(131, 97, c.target, textures, s, c.flags, seed), reference, c.name);
  }
}

// The frame's calls made one at a time, each triangle in a flush of its
// own, so that no strip ever holds two of them: the order of every
// fragment's test, shading and store as the calls ask for it.
Output ReplayOneByOne(const RasterRecording& rec) {
  Output o = Blank(rec);
  const RASTER_SURFACE surface = o.surface(rec);
  const RASTER_DEPTH depth = o.depthBuffer(rec);
  const std::vector<RASTER_TEXTURE> textures = rasterrec_Textures(rec);
  for (const RasterRecordItem& item : rec.items) {
    if (item.kind == RASTER_RECORD_FILL) {
      EXPECT_EQ(raster_Fill(&surface, &item.rect, item.fillValue), RASTER_OK);
    } else if (item.kind == RASTER_RECORD_CLEAR) {
      EXPECT_EQ(raster_ClearDepth(&depth, &item.rect, item.clearValue), RASTER_OK);
    }
    if (item.kind != RASTER_RECORD_DRAW) continue;
    RASTER_STATE state = item.state;
    state.texture = item.texture >= 0 ? &textures[size_t(item.texture)] : nullptr;
    for (size_t v = 0; v + 3 <= item.vertices.size(); v += 3) {
      EXPECT_EQ(raster_Draw(&surface, &depth, &item.viewport, &state, RASTER_PRIMITIVE_TRIANGLELIST,
                            &item.vertices[v], 3, nullptr, 0, item.flags),
                1);
      raster_Flush();
    }
  }
  return o;
}

// Strips where many opaque triangles overlap are drawn in a depth pass and
// a colour pass: the bytes must be those of drawing every triangle by
// itself, with ties in depth (the later triangle wins), depth clipped and
// clamped, and runs broken by blended and alpha-tested draws between them.
TEST(RasterPaths, OverlappingDrawsGiveTheBytesOfOneTriangleAtATime) {
  struct Case {
    const char* name;
    RASTER_FORMAT target, texture;
    uint32_t flags;
    bool mixed;  // batches alternate with blended, alpha-tested and less-than draws
    RASTER_CMP zFunc;
  };
  const Case cases[] = {
      {"16-bit game frame", RASTER_FORMAT_RGB565, RASTER_FORMAT_RGB565, 0, false, RASTER_CMP_LESSEQUAL},
      {"32-bit game frame", RASTER_FORMAT_XRGB8888, RASTER_FORMAT_XRGB8888, 0, false, RASTER_CMP_LESSEQUAL},
      {"depth clamped (no clip)", RASTER_FORMAT_RGB565, RASTER_FORMAT_RGB565, RASTER_DRAW_NOCLIP, false,
       RASTER_CMP_LESSEQUAL},
      {"less-than depth (the earlier of a tie shows)", RASTER_FORMAT_XRGB8888, RASTER_FORMAT_XRGB8888, 0, false,
       RASTER_CMP_LESS},
      {"runs broken by other states", RASTER_FORMAT_XRGB8888, RASTER_FORMAT_ARGB8888, 0, true, RASTER_CMP_LESSEQUAL},
  };
  uint32_t seed = 300;
  for (const Case& c : cases) {
    const std::vector<RasterRecordTexture> textures{MakeTexture(c.texture, 64, 64, seed)};
    RASTER_STATE state = GameState();
    state.zFunc = c.zFunc;
    RasterRecording rec = Frame(97, 71, c.target, textures, state, c.flags, ++seed);
    // The same quads again in other colours: each lies at exactly the depth
    // of the first, so the later one must show where the test passes on
    // equal depths.
    RasterRecordItem again = rec.items[2];
    for (RASTER_VERTEX& v : again.vertices) v.diffuse ^= 0x00FF00FF;
    rec.items.push_back(again);
    if (c.mixed)
      for (size_t i = 2; i < rec.items.size(); ++i) {
        RASTER_STATE& s = rec.items[i].state;
        switch (i % 4) {
          case 0: s.blendEnable = true, s.srcBlend = RASTER_BLEND_SRCALPHA, s.destBlend = RASTER_BLEND_INVSRCALPHA; break;
          case 1: s.alphaTestEnable = true, s.alphaFunc = RASTER_CMP_GREATER, s.alphaRef = 90; break;
          case 2: break;
          default: s.zFunc = RASTER_CMP_LESS; break;
        }
      }
    raster_SetPath(RASTER_PATH_SSE2);
    raster_SetThreadCount(1);
    const Output reference = ReplayOneByOne(rec);
    ExpectEveryPathGives(rec, reference, c.name);
  }
}

// A frame large enough to be handed to the workers in several batches while
// it is queued, its opaque draws overlapping many times over on every
// strip: a thread that draws a strip on through the batches after its own
// (two-pass runs across them included) must leave the bytes of drawing
// every triangle by itself, also with runs broken by blended and
// alpha-tested draws.
TEST(RasterPaths, StripsDrawnThroughSeveralBatchesGiveTheBytesOfOneTriangleAtATime) {
  uint32_t seed = 500;
  for (const bool mixed : {false, true}) {
    const std::vector<RasterRecordTexture> textures{MakeTexture(RASTER_FORMAT_RGB565, 64, 64, ++seed)};
    RasterRecording rec = Frame(160, 120, RASTER_FORMAT_RGB565, textures, GameState(), 0, seed);
    // Twelve times the frame's draws (about 2,900 triangles), each copy in
    // other colours and at the same depths, so that later copies tie.
    const std::vector<RasterRecordItem> draws(rec.items.begin() + 2, rec.items.end());
    for (uint32_t copy = 1; copy < 12; ++copy)
      for (RasterRecordItem d : draws) {
        for (RASTER_VERTEX& v : d.vertices) v.diffuse ^= copy * 0x00251309u;
        if (mixed && copy % 3 == 1) d.state.blendEnable = true, d.state.srcBlend = RASTER_BLEND_SRCALPHA,
                                    d.state.destBlend = RASTER_BLEND_INVSRCALPHA;
        if (mixed && copy % 3 == 2) d.state.alphaTestEnable = true, d.state.alphaFunc = RASTER_CMP_GREATER,
                                    d.state.alphaRef = 90;
        rec.items.push_back(d);
      }
    raster_SetPath(RASTER_PATH_SSE2);
    raster_SetThreadCount(1);
    const Output reference = ReplayOneByOne(rec);
    ExpectEveryPathGives(rec, reference, mixed ? "runs broken by other states" : "opaque draws");
    for (RASTER_PATH path : Paths()) {
      raster_SetPath(path);
      raster_SetThreadCount(0);
      for (int run = 0; run < 3; ++run) {
        const Output o = Replay(rec);
        EXPECT_TRUE(o.pixels == reference.pixels) << "every core, run " << run;
        EXPECT_EQ(0, std::memcmp(o.depth.data(), reference.depth.data(), o.depth.size() * sizeof(float)))
            << "every core, run " << run;
      }
    }
    raster_SetPath(RASTER_PATH_BEST);
  }
}

}  // namespace
