// Frame recordings: what a recording captures, the file round trip, the
// replay drawing the same bytes, and the reader's refusal of damaged files.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Host/Display/Raster/RasterRecord.h"
#include "tests/support/TempFolder.h"

namespace {

// Draws a small frame into an off-screen target while the recorder listens, then checks what was
// captured, that the encoded form survives a trip through a file, and that a replay gives the same
// bytes as the original drawing. Target owns the pixel and depth storage, and its surface and z
// descriptors point into those vectors, so it is passed by reference. The fixture supplies the
// texture and wraps the start, draw and stop sequence in Record. The damage test then patches
// single words of the encoded bytes at computed offsets and expects the decoder to name the fault.
struct Target {
  int w, h;
  std::vector<uint8_t> pixels;
  std::vector<float> depth;
  RASTER_SURFACE surface;
  RASTER_DEPTH z;
  // Storage takes four bytes a pixel for any format, while the pitch follows the real format. A
  // 32x24 RGB565 target uses 1536 of its 3072 bytes; the rest stay zero, so comparing whole
  // vectors still works.
  Target(int width, int height, RASTER_FORMAT f)
      : w(width), h(height), pixels(size_t(width) * size_t(height) * 4), depth(size_t(width) * size_t(height)) {
    surface = RASTER_SURFACE{pixels.data(), w, h, w * raster_BytesPerPixel(f), f, nullptr};
    z = RASTER_DEPTH{depth.data(), w, h, w};
  }
};

// The reciprocal w falls as z grows (z 0.2 gives about 0.83), which makes the texture mapping
// perspective-dependent. The specular alpha of 0x80 is a fog factor of about one half.
RASTER_VERTEX Vtx(float x, float y, float z, uint32_t c, float u, float v) {
  return RASTER_VERTEX{x, y, z, 1.0f / (1.0f + z), c, 0x80000000u, u, v};
}

// A small frame: a clear, a fill, an indexed textured fogged quad, a line
// strip and a triangle on another target, which stays out of the recording.
void DrawFrame(Target& t, Target& other, const RASTER_TEXTURE& tex) {
  // This is the first call after recording starts, so it settles which target is recorded: t, not
  // other.
  raster_Fill(&t.surface, nullptr, 0x1234);
  raster_ClearDepth(&t.z, nullptr, 1.0f);
  const RASTER_RECT r{2, 2, 10, 6};
  raster_Fill(&t.surface, &r, 0x00F0);
  RASTER_STATE s = raster_StateDefault();
  s.texture = &tex;
  s.fogEnable = true;
  s.fogColour = 0x204060;
  s.minFilter = s.magFilter = RASTER_FILTER_LINEAR;
  s.mipFilter = RASTER_MIPFILTER_LINEAR;
  const RASTER_VIEWPORT vp{0, 0, t.w, t.h, 0.0f, 1.0f};
  const RASTER_VERTEX quad[4] = {Vtx(1, 1, 0.2f, 0xFFFFFFFF, 0, 0), Vtx(30, 2, 0.6f, 0xFF80FF80, 3, 0),
                                 Vtx(28, 20, 0.4f, 0xFFFF8080, 3, 2), Vtx(2, 22, 0.3f, 0xFF8080FF, 0, 2)};
  const uint16_t idx[6] = {0, 1, 2, 0, 2, 3};
  // The return value counts primitives: six indices make two triangles, and the four-vertex strip
  // below makes three lines.
  ASSERT_EQ(raster_Draw(&t.surface, &t.z, &vp, &s, RASTER_PRIMITIVE_TRIANGLELIST, quad, 4, idx, 6, 0), 2);
  s.texture = nullptr;
  s.shade = RASTER_SHADE_FLAT;
  ASSERT_EQ(raster_Draw(&t.surface, &t.z, &vp, &s, RASTER_PRIMITIVE_LINESTRIP, quad, 4, nullptr, 0,
                        RASTER_DRAW_NOCLIP),
            3);
  ASSERT_EQ(raster_Draw(&other.surface, nullptr, &vp, &s, RASTER_PRIMITIVE_TRIANGLELIST, quad, 3, nullptr, 0, 0), 1);
  // Draws are queued, so they are finished here while the other target, a local of Record, still
  // exists.
  raster_Flush();
}

class RasterRecord : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) texels[y * 8 + x] = 0xFF000000u | uint32_t(x * 32) << 16 | uint32_t(y * 32) << 8;
    // A flat grey second level differs from the gradient above it, so that blending between levels
    // changes the picture.
    for (uint32_t& t : small) t = 0xFF808080u;
    tex.levelCount = 2;
    tex.levels[0] = RASTER_SURFACE{reinterpret_cast<uint8_t*>(texels), 8, 8, 32, RASTER_FORMAT_ARGB8888, nullptr};
    tex.levels[1] = RASTER_SURFACE{reinterpret_cast<uint8_t*>(small), 4, 4, 16, RASTER_FORMAT_ARGB8888, nullptr};
  }
  // Also stops a recording that a test left running, since the recorder holds a pointer to a
  // recording that dies with the test.
  void TearDown() override { rasterrec_Stop(); }

  // Recording stops before rec is returned, because the recorder was given the address of this
  // local. The second target has to outlive DrawFrame for its one draw.
  RasterRecording Record(Target& t) {
    Target other(8, 8, RASTER_FORMAT_RGB565);
    RasterRecording rec;
    rasterrec_Start(&rec);
    DrawFrame(t, other, tex);
    rasterrec_Stop();
    return rec;
  }

  uint32_t texels[64];
  uint32_t small[16];
  RASTER_TEXTURE tex{};
};

TEST_F(RasterRecord, CapturesTheCallsOfTheFirstTargetAndReplaysThemToTheSameBytes) {
  Target t(32, 24, RASTER_FORMAT_RGB565);
  const RasterRecording rec = Record(t);
  EXPECT_EQ(rec.width, 32);
  EXPECT_EQ(rec.height, 24);
  EXPECT_EQ(rec.format, RASTER_FORMAT_RGB565);
  EXPECT_TRUE(rec.hasDepth);
  // The five items are the whole-target fill, the depth clear, the rectangle fill, the quad and
  // the line strip.
  ASSERT_EQ(rec.items.size(), 5u) << "the other target's draw is left out";
  EXPECT_EQ(rec.items[0].kind, RASTER_RECORD_FILL);
  EXPECT_EQ(rec.items[1].kind, RASTER_RECORD_CLEAR);
  EXPECT_EQ(rec.items[2].rect.right, 10);
  EXPECT_EQ(rec.items[3].vertices.size(), 6u) << "indices resolved";
  // The last index is 3, so the sixth stored vertex is the quad's fourth corner, at x = 2.
  EXPECT_EQ(rec.items[3].vertices[5].x, 2.0f);
  EXPECT_EQ(rec.items[3].texture, 0);
  EXPECT_EQ(rec.items[4].texture, -1);
  EXPECT_EQ(rec.items[4].flags, RASTER_DRAW_NOCLIP);
  ASSERT_EQ(rec.textures.size(), 1u);
  ASSERT_EQ(rec.textures[0].levels.size(), 2u);
  EXPECT_EQ(rec.textures[0].levels[1].width, 4);

  const std::string path = (test_ProcessTempFolder().string() + "/") + "raster_record_roundtrip.rec";
  std::string error;
  ASSERT_TRUE(rasterrec_Write(rec, path.c_str(), &error)) << error;
  RasterRecording back;
  ASSERT_TRUE(rasterrec_Read(path.c_str(), &back, &error)) << error;
  std::remove(path.c_str());
  // Encoding both sides compares all stored fields at once, without an equality operator for the
  // recording types.
  EXPECT_EQ(rasterrec_Encode(back), rasterrec_Encode(rec));

  // The replay starts from a zeroed target, as the original did, so bytes no call touched agree
  // too.
  for (uint32_t threads : {1u, 4u}) {
    raster_SetThreadCount(threads);
    Target replay(32, 24, RASTER_FORMAT_RGB565);
    const std::vector<RASTER_TEXTURE> textures = rasterrec_Textures(back);
    EXPECT_EQ(rasterrec_Replay(back, textures, &replay.surface, &replay.z), 0u);
    EXPECT_EQ(replay.pixels, t.pixels) << threads << " threads";
    EXPECT_EQ(replay.depth, t.depth) << threads << " threads";
  }
  raster_SetThreadCount(0);
}

// Every way a file can be damaged gives a message that names the fault.
TEST_F(RasterRecord, DamagedFilesAreRefusedWithAReason) {
  Target t(32, 24, RASTER_FORMAT_XRGB8888);
  const std::vector<uint8_t> good = rasterrec_Encode(Record(t));
  std::string error;
  ASSERT_TRUE(rasterrec_Decode(good.data(), good.size(), nullptr, &error)) << error;
  // Overwrites four bytes of a copy, so good stays intact for the next case. The offset must leave
  // four bytes before the end.
  auto patched = [&](size_t at, uint32_t v) {
    std::vector<uint8_t> b = good;
    std::memcpy(&b[at], &v, 4);
    return b;
  };
  // Offsets: magic 0, version 8, size 12/16, format 20, depth 24, texture
  // count 28, first texture's format 32, level count 36, level 0 size 40.
  struct Case {
    std::vector<uint8_t> bytes;
    const char* reason;
  };
  std::vector<uint8_t> trailing = good;
  trailing.push_back(0);
  // Order of checks matters to the expected text. A level width of 0x10000 breaks the size limit,
  // while 4000 is an allowed width whose texels are not in the data, so it reads as truncated. A
  // texture count of 2 makes the decoder take the bytes after the first texture for a second one,
  // hence just the prefix "texture 1:".
  const Case cases[] = {
      {patched(0, 0x41414141), "wrong magic"},
      {patched(8, 2), "unknown version 2"},
      {patched(12, 0), "target size 0 x 24 out of range"},
      {patched(16, 20000), "out of range"},
      {patched(20, RASTER_FORMAT_PAL8), "target format 6 out of range"},
      {patched(24, 2), "depth flag"},
      {patched(28, 0x7FFFFFFF), "texture count"},
      {patched(28, 2), "texture 1:"},
      {patched(32, 99), "texture 0: format 99"},
      {patched(36, 0), "level count 0"},
      {patched(36, 17), "level count 17"},
      {patched(40, 0x10000), "texture 0: level 0 size"},
      {patched(40, 4000), "truncated: texture 0"},
      {std::vector<uint8_t>(good.begin(), good.end() - 1), "truncated"},
      {std::vector<uint8_t>(good.begin(), good.begin() + 30), "truncated"},
      {trailing, "1 bytes after the last item"},
      {{}, "wrong magic"},
  };
  for (const Case& c : cases) {
    // Cleared so that a message left from the previous case cannot satisfy the search.
    error.clear();
    RasterRecording out;
    EXPECT_FALSE(rasterrec_Decode(c.bytes.data(), c.bytes.size(), &out, &error)) << c.reason;
    EXPECT_NE(error.find(c.reason), std::string::npos) << "got: " << error;
  }

  // Item fields: find the first draw (item 3) by re-encoding a recording
  // that holds only it.
  RasterRecording one = Record(t);
  // Drops the two fills and the clear, then the line strip, leaving the indexed quad as the last
  // thing in the encoding.
  one.items.erase(one.items.begin(), one.items.begin() + 3);
  one.items.resize(1);
  const std::vector<uint8_t> draw = rasterrec_Encode(one);
  // Counts back from the end: kind 4 bytes, primitive and flags 8, viewport 24, state 25 words,
  // texture index 4, vertex count 4 and six vertices of 32 bytes, 336 in all. A field added to the
  // encoded draw must be added here too.
  const size_t item = draw.size() - 4 - 2 * 4 - 6 * 4 - 25 * 4 - 4 - 4 - 6 * 32;  // start of the draw
  auto patchedDraw = [&](size_t at, uint32_t v) {
    std::vector<uint8_t> b = draw;
    std::memcpy(&b[at], &v, 4);
    return b;
  };
  // Skips the kind, the primitive and flags, and the viewport: 36 bytes into the draw. Word 25
  // from here is the texture index and word 26 the vertex count.
  const size_t state = item + 4 + 8 + 24;
  // Index 1 is the first one past a single texture. A count of 7 over the bytes of six vertices
  // runs off the end, because the draw is the last item.
  const Case drawCases[] = {
      {patchedDraw(item - 4, 0x40000000), "item count"},
      {patchedDraw(item, 7), "item 0: kind 7 unknown"},
      {patchedDraw(item + 4, 9), "primitive 9 unknown"},
      {patchedDraw(item + 8, 0x10), "unknown draw flags"},
      {patchedDraw(state + 3 * 4, 8), "z function 8 out of range"},
      {patchedDraw(state + 16 * 4, 4), "colour operation 4"},
      {patchedDraw(state + 24 * 4, 3), "mip filter 3"},
      {patchedDraw(state + 25 * 4, 1), "texture index 1 beyond the 1 textures"},
      {patchedDraw(state + 26 * 4, 7), "truncated: item 0's 7 vertices"},
  };
  for (const Case& c : drawCases) {
    error.clear();
    EXPECT_FALSE(rasterrec_Decode(c.bytes.data(), c.bytes.size(), nullptr, &error)) << c.reason;
    EXPECT_NE(error.find(c.reason), std::string::npos) << "got: " << error;
  }
  EXPECT_FALSE(rasterrec_Read("/nonexistent/dir/x.rec", nullptr, &error));
  EXPECT_NE(error.find("cannot open"), std::string::npos);
}

}  // namespace
