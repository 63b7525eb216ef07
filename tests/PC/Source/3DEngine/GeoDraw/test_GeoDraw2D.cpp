// The screen clear, the 2D lists and the loading bar through the render
// device and the software rasteriser: the presented frames read back and
// the state each draw was made with.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Host/Display/HostDisplayTest.h"
#include "PC/Source/3DEngine/DRender/DRender.h"
#include "PC/Source/3DEngine/DRender/DRenderTexture.h"
#include "PC/Source/3DEngine/GeoDraw/GD_Internal.h"
#include "PC/Source/3DEngine/GeoDraw/GeoDraw2D.h"
#include "PC/Source/Draw/Image.h"
#include "PC/Source/Draw/gfx.h"
#include "Source/g_main.h"
#include "tests/support/LogCapture.h"

namespace {

class GeoDraw2DTest : public ::testing::Test {
 protected:
  void Open(uint32_t width, uint32_t height, uint32_t bits) {
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    hostdd_TestReset();
    hostdd_TestSetModes({{width, height, bits}});
    drender_Exit();
    ASSERT_EQ(drender_Init(nullptr, 0), 1u);
    const uint32_t colour = bits == 16 ? DRENDER_FLAG_16BIT : DRENDER_FLAG_TRUECOLOUR;
    ASSERT_EQ(drender_InitDisplayMode(width, height,
                                      DRENDER_FLAG_ONE_BACKBUFFER | DRENDER_FLAG_ZBUFFER | colour),
              1u);
    hostdd_TestSetKeepFrames(true);
    game_Globals.systemScreenWidth = width;
    game_Globals.systemScreenHeight = height;
    ASSERT_EQ(gfx_InitPlatform(), 1);
    saved_ = gd;
  }
  void TearDown() override {
    if (gd.inScene) gd_EndDraw();
    hostdd_TestSetRecording(false);
    for (TEXTURE_HANDLE t : textures_) drender_ReleaseTexture(t);
    gfx_ExitPlatform();
    gd = saved_;
    gd.device = nullptr;
    drender_Exit();
    hostdd_TestReset();
  }
  void Present() {
    ASSERT_EQ(gd_EndDraw(), 1u);
    ASSERT_EQ(gd_Flip(), 1u);
  }
  uint32_t Pixel(uint32_t x, uint32_t y) const {
    const HostDDFrame& f = hostdd_TestLastPresented();
    const size_t bytes = f.bitsPerPixel / 8;
    uint32_t p = 0;
    std::memcpy(&p, f.pixels.data() + y * f.pitch + x * bytes, bytes);
    return f.bitsPerPixel == 32 ? p & 0xFFFFFF : p;
  }
  static std::vector<HostDDDrawRecord> Draws() { return hostdd_TestDrawRecords(); }
  // A quad over x0..x1, y0..y1 in one colour.
  static GFX_PRIM_PC Prim(uint32_t layer, uint32_t blend, uint32_t texture, float x0, float y0,
                          float x1, float y1, uint32_t colour) {
    GFX_PRIM_PC p{};
    p.layer = layer;
    p.blend = blend;
    p.texture = texture;
    const float xy[4][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    for (int i = 0; i < 4; ++i)
      p.vertex[i] = {xy[i][0], xy[i][1], 0.5f, 1.0f, colour, 0xFF000000, float(i & 1), float(i >> 1)};
    return p;
  }
  TEXTURE_HANDLE Texture() {
    std::vector<uint8_t> px(8 * 8 * 4, 0xFF);
    Image im{IMAGE_BGRA32, 8, 32, 8, px.data(), nullptr, 0};
    TEXTURE_HANDLE t = 0;
    EXPECT_EQ(drender_CreateTexture(&t, &im, nullptr), 1u);
    textures_.push_back(t);
    return t;
  }
  static uint32_t PrimCount() {
    uint32_t count = 0;
    const GFX_PRIM_PC* base = nullptr;
    gfx_GetPrimBufferPlatform(&count, &base);
    return count;
  }
  GD_STATE saved_{};
  std::vector<TEXTURE_HANDLE> textures_;
  LogCapture log_;
};

// The clear fills the screen at the far depth; with clear z the z-buffer
// takes that depth, so a quad at depth 0.5 draws over it even where a
// nearer quad stood before; without, depth is neither tested nor written
// and the z function stays what it was.
TEST_F(GeoDraw2DTest, ClearBackColourAndDepth) {
  Open(64, 48, 16);
  struct Row {
    uint32_t clearZ;
    uint32_t left;  // the half where the depth-0.5 quad was drawn
  } rows[] = {{1, 0x07E0}, {0, 0x0008}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.clearZ);
    ASSERT_EQ(gd_BeginDraw(), 1u);
    gd_Set(D3DRENDERSTATE_ZENABLE, TRUE);
    gd_Set(D3DRENDERSTATE_ZWRITEENABLE, TRUE);
    gd_Set(D3DRENDERSTATE_ZFUNC, D3DCMP_ALWAYS);
    gd_Setup(GD_UNTEXTURED);
    TL_VERTEX near[4] = {{0, 0, 0.1f, 1, 0xFF0000, 0, 0, 0}, {64, 0, 0.1f, 1, 0xFF0000, 0, 0, 0},
                         {64, 48, 0.1f, 1, 0xFF0000, 0, 0, 0}, {0, 48, 0.1f, 1, 0xFF0000, 0, 0, 0}};
    gd_DrawQuad(near, GD_CLIPPED);
    gd_Set(D3DRENDERSTATE_ZFUNC, D3DCMP_LESSEQUAL);
    hostdd_TestSetRecording(true);
    hostdd_TestClearDrawRecords();
    // Blue 66 lies on a 5-bit step (8), so the dithered clear stays flat.
    ASSERT_EQ(gd_ClearBack(0, 0, 66, r.clearZ), 1u);
    ASSERT_EQ(hostdd_TestDrawRecords().size(), 1u);
    const HostDDDrawRecord clear = hostdd_TestDrawRecords()[0];
    hostdd_TestSetRecording(false);
    EXPECT_EQ(clear.renderStates[D3DRENDERSTATE_ZENABLE], r.clearZ ? TRUE : FALSE);
    EXPECT_EQ(clear.renderStates[D3DRENDERSTATE_ZWRITEENABLE], r.clearZ ? TRUE : FALSE);
    EXPECT_EQ(clear.renderStates[D3DRENDERSTATE_ZFUNC],
              r.clearZ ? DWORD(D3DCMP_ALWAYS) : DWORD(D3DCMP_LESSEQUAL));
    EXPECT_EQ(clear.renderStates[D3DRENDERSTATE_SHADEMODE], DWORD(D3DSHADE_FLAT));
    EXPECT_EQ(clear.renderStates[D3DRENDERSTATE_ALPHABLENDENABLE], DWORD(FALSE));
    EXPECT_EQ(clear.stageStates[0][D3DTSS_COLOROP], DWORD(D3DTOP_SELECTARG1));
    EXPECT_EQ(clear.textures[0], nullptr);
    // Depth 0.5 over the left half, tested against what the clear left.
    gd_Set(D3DRENDERSTATE_ZENABLE, TRUE);
    gd_Set(D3DRENDERSTATE_ZWRITEENABLE, FALSE);
    gd_Set(D3DRENDERSTATE_ZFUNC, D3DCMP_LESSEQUAL);
    TL_VERTEX mid[4] = {{0, 0, 0.5f, 1, 0x00FF00, 0, 0, 0}, {32, 0, 0.5f, 1, 0x00FF00, 0, 0, 0},
                        {32, 48, 0.5f, 1, 0x00FF00, 0, 0, 0}, {0, 48, 0.5f, 1, 0x00FF00, 0, 0, 0}};
    gd_DrawQuad(mid, GD_CLIPPED);
    Present();
    EXPECT_EQ(Pixel(10, 20), r.left);
    for (uint32_t y : {0u, 47u})
      for (uint32_t x : {32u, 63u}) EXPECT_EQ(Pixel(x, y), 0x0008u) << x << "," << y;
  }
}

TEST_F(GeoDraw2DTest, RefusedOutsideAScene) {
  Open(64, 48, 32);
  const GFX_PRIM_PC p = Prim(0, 0, 0, 0, 0, 8, 8, 0xFFFFFFFF);
  ASSERT_EQ(gfx_DisplayPrimPlatform(&p), 1);
  const float line[4] = {0, 0, 8, 8};
  const GFX_COLOUR c[2] = {{255, 255, 255, 255}, {255, 255, 255, 255}};
  ASSERT_EQ(gfx_LineGouraudDisplayPlatform(line, c, 2), 1);
  hostdd_TestSetRecording(true);
  EXPECT_EQ(gd_ClearBack(0, 0, 64, 1), 0u);
  EXPECT_TRUE(log_.contains("gd_ClearBack: gd_BeginDraw hasn't been called"));
  EXPECT_EQ(gd_DrawLoadingIndicator(0.5f), 0u);
  EXPECT_TRUE(log_.contains("gd_DrawLoadingIndicator: gd_BeginDraw hasn't been called"));
  EXPECT_EQ(gd_Draw2D(), 0);
  EXPECT_TRUE(log_.contains("gd_Draw2D: gd_BeginDraw haven't been called"));
  EXPECT_TRUE(hostdd_TestDrawRecords().empty());
  // What was queued for the refused frame is not drawn with the next one.
  EXPECT_EQ(PrimCount(), 0u);
  EXPECT_EQ(gfx_LineBufferUsed(), 0u);
}

// Layers 2, 0, 1, 8 with blends opaque, additive, 3, alpha: drawn as layer
// 0, 1, 2; blend 3 keeps the additive blend of the quad before it; layer 8
// is never drawn; both lists are empty afterwards.
TEST_F(GeoDraw2DTest, LayersInOrderAndTheBlendOfEach) {
  Open(64, 48, 32);
  const GFX_PRIM_PC prims[4] = {
      Prim(2, GFX_BLEND_OPAQUE, 0, 0, 0, 32, 24, 0xFFFF0000),
      Prim(0, GFX_BLEND_ADD, 0, 0, 0, 32, 24, 0xFF0000FF),
      Prim(1, 3, 0, 32, 0, 64, 24, 0xFF00FF00),
      Prim(7, GFX_BLEND_ALPHA, 0, 0, 24, 64, 48, 0xFFFFFFFF),
  };
  for (const GFX_PRIM_PC& p : prims) ASSERT_EQ(gfx_DisplayPrimPlatform(&p), 1);
  // The 2D layer holds its records to layers 0 to 7; a damaged one says 8.
  uint32_t count = 0;
  const GFX_PRIM_PC* base = nullptr;
  ASSERT_EQ(gfx_GetPrimBufferPlatform(&count, &base), 1);
  ASSERT_EQ(count, 4u);
  const_cast<GFX_PRIM_PC*>(base)[3].layer = 8;
  ASSERT_EQ(gd_BeginDraw(), 1u);
  ASSERT_EQ(gd_ClearBack(0, 0, 0, 0), 1u);
  hostdd_TestSetRecording(true);
  ASSERT_EQ(gd_Draw2D(), 1);
  Present();
  const std::vector<HostDDDrawRecord> d = Draws();
  ASSERT_EQ(d.size(), 3u);
  const DWORD blend[3][3] = {{TRUE, D3DBLEND_ONE, D3DBLEND_ONE},
                             {TRUE, D3DBLEND_ONE, D3DBLEND_ONE},
                             {FALSE, D3DBLEND_ONE, D3DBLEND_ONE}};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(d[i].renderStates[D3DRENDERSTATE_ALPHABLENDENABLE], blend[i][0]) << i;
    EXPECT_EQ(d[i].renderStates[D3DRENDERSTATE_SRCBLEND], blend[i][1]) << i;
    EXPECT_EQ(d[i].renderStates[D3DRENDERSTATE_DESTBLEND], blend[i][2]) << i;
    EXPECT_EQ(d[i].renderStates[D3DRENDERSTATE_ZENABLE], DWORD(FALSE));
    EXPECT_EQ(d[i].flags, GD_CLIPPED);
  }
  // Opaque red drawn last over the additive blue; green added to black.
  EXPECT_EQ(Pixel(16, 12), 0xFF0000u);
  EXPECT_EQ(Pixel(48, 12), 0x00FF00u);
  EXPECT_EQ(Pixel(32, 36), 0x000000u);
  EXPECT_EQ(PrimCount(), 0u);
}

// Neighbours with one texture bind it once; an untextured quad between
// unbinds it and switches stage 0 to the diffuse colour. Quads filter by
// the 2D filter mode.
TEST_F(GeoDraw2DTest, TexturesBoundThroughTheCache) {
  Open(64, 48, 32);
  const TEXTURE_HANDLE t = Texture();
  IDirect3DTexture2* device = drender_GetTexture(t);
  ASSERT_NE(device, nullptr);
  struct Row {
    std::vector<TEXTURE_HANDLE> textures;
    uint32_t changes;
  } rows[] = {{{t, t, t}, 1}, {{t, 0, t}, 3}, {{0, 0}, 0}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.changes);
    for (TEXTURE_HANDLE h : r.textures) {
      const GFX_PRIM_PC p = Prim(0, GFX_BLEND_ALPHA, h, 0, 0, 16, 16, 0xFFFFFFFF);
      ASSERT_EQ(gfx_DisplayPrimPlatform(&p), 1);
    }
    ASSERT_EQ(gd_BeginDraw(), 1u);
    hostdd_TestSetRecording(true);
    hostdd_TestClearDrawRecords();
    ASSERT_EQ(gd_Draw2D(), 1);
    hostdd_TestSetRecording(false);
    Present();
    EXPECT_EQ(gd_GetFrameCounters()[GD_COUNT_TC], r.changes);
    const std::vector<HostDDDrawRecord> d = Draws();
    ASSERT_EQ(d.size(), r.textures.size());
    uint32_t filter[3];
    gd_FilterStates(gd_Get2DFilterMode(), filter);
    bool bound = false;  // a texture was bound in this pass
    for (size_t i = 0; i < d.size(); ++i) {
      const bool textured = r.textures[i] != 0;
      bound = bound || textured;
      // An untextured quad after a textured one unbinds it; at the start
      // of the pass stage 0 counts as unbound and nothing is sent.
      if (bound) {
        EXPECT_EQ(d[i].textures[0], textured ? device : nullptr) << i;
      }
      EXPECT_EQ(d[i].stageStates[0][D3DTSS_COLOROP],
                textured ? DWORD(D3DTOP_MODULATE) : DWORD(D3DTOP_SELECTARG1)) << i;
      EXPECT_EQ(d[i].stageStates[0][D3DTSS_MINFILTER], filter[0]);
      EXPECT_EQ(d[i].stageStates[0][D3DTSS_MAGFILTER], filter[1]);
      EXPECT_EQ(d[i].stageStates[0][D3DTSS_MIPFILTER], filter[2]);
    }
  }
}

// The line stream is walked by its segment count and its bytes: a strip
// of 2 points draws one line, point-filtered and alpha-blended; a damaged
// strip count ends the walk without reading past the stream.
TEST_F(GeoDraw2DTest, LineStripsAndDamagedStreams) {
  Open(64, 48, 32);
  struct Row {
    const char* name;
    bool damaged;    // the second strip's count replaced by `count`
    uint32_t count;
    size_t draws;
  } rows[] = {
      {"two strips", false, 0, 2},
      {"count 0", true, 0, 1},
      {"count 1", true, 1, 1},
      {"count past the stream", true, 1000, 1},
      {"count past the segments", true, 3, 1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const float a[4] = {0, 10, 64, 10};
    const float b[4] = {0, 30, 64, 30};
    const GFX_COLOUR c[2] = {{255, 255, 255, 255}, {255, 255, 255, 255}};
    ASSERT_EQ(gfx_LineGouraudDisplayPlatform(a, c, 2), 1);
    ASSERT_EQ(gfx_LineGouraudDisplayPlatform(b, c, 2), 1);
    if (r.damaged) {
      uint32_t segments = 0;
      const uint8_t* base = nullptr;
      ASSERT_EQ(gfx_GetLineBufferPlatform(&segments, &base), 1);
      ASSERT_EQ(segments, 2u);
      std::memcpy(const_cast<uint8_t*>(base) + 4 + 2 * sizeof(TL_VERTEX), &r.count, sizeof r.count);
    }
    ASSERT_EQ(gd_BeginDraw(), 1u);
    hostdd_TestSetRecording(true);
    hostdd_TestClearDrawRecords();
    ASSERT_EQ(gd_Draw2D(), 1);
    hostdd_TestSetRecording(false);
    Present();
    const std::vector<HostDDDrawRecord> d = Draws();
    ASSERT_EQ(d.size(), r.draws);
    EXPECT_EQ(d[0].type, D3DPT_LINESTRIP);
    EXPECT_EQ(d[0].vertexCount, 2u);
    EXPECT_EQ(d[0].stageStates[0][D3DTSS_MINFILTER], DWORD(D3DTFN_POINT));
    EXPECT_EQ(d[0].stageStates[0][D3DTSS_MAGFILTER], DWORD(D3DTFG_POINT));
    EXPECT_EQ(d[0].renderStates[D3DRENDERSTATE_ALPHABLENDENABLE], DWORD(TRUE));
    EXPECT_EQ(d[0].renderStates[D3DRENDERSTATE_SRCBLEND], DWORD(D3DBLEND_SRCALPHA));
    EXPECT_EQ(gfx_LineBufferUsed(), 0u);
  }
}

// The bar on a 640 x 480 screen: the groove over rows 450 to 470 across
// the screen, the fill from the left edge to width x fraction (held within
// the screen), nothing above or below.
TEST_F(GeoDraw2DTest, LoadingIndicatorBands) {
  Open(640, 480, 32);
  struct Row {
    float fraction;
    uint32_t filledTo;  // first column of the middle row left unfilled
  } rows[] = {{0.0f, 0}, {0.5f, 320}, {1.0f, 640}, {1.5f, 640}, {-1.0f, 0}, {NAN, 0}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.fraction);
    ASSERT_EQ(gd_BeginDraw(), 1u);
    ASSERT_EQ(gd_ClearBack(0, 0, 0, 1), 1u);
    hostdd_TestSetRecording(true);
    hostdd_TestClearDrawRecords();
    ASSERT_EQ(gd_DrawLoadingIndicator(r.fraction), 1u);
    hostdd_TestSetRecording(false);
    Present();
    const std::vector<HostDDDrawRecord> d = Draws();
    ASSERT_EQ(d.size(), 6u);
    for (const HostDDDrawRecord& rec : d) {
      EXPECT_EQ(rec.flags, GD_UNCLIPPED);
      EXPECT_EQ(rec.renderStates[D3DRENDERSTATE_ZFUNC], DWORD(D3DCMP_ALWAYS));
      EXPECT_EQ(rec.renderStates[D3DRENDERSTATE_SHADEMODE], DWORD(D3DSHADE_GOURAUD));
    }
    for (uint32_t x : {0u, 319u, 639u}) {
      EXPECT_EQ(Pixel(x, 449), 0u) << x;
      EXPECT_EQ(Pixel(x, 471), 0u) << x;
      EXPECT_NE(Pixel(x, 450), 0u) << x;
      EXPECT_NE(Pixel(x, 470), 0u) << x;
      // Row 460: the fill's middle band (0xAA and brighter) or the
      // groove's body (0x88 and darker).
      const uint32_t green = (Pixel(x, 460) >> 8) & 0xFF;
      if (x + 1 < r.filledTo) {
        EXPECT_GE(green, 0xAAu) << x;
      } else if (x > r.filledTo) {
        EXPECT_LE(green, 0x88u) << x;
      }
    }
  }
}

}  // namespace
