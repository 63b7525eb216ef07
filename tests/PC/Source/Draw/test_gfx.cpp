// The 2D layer on the render device: placement of rectangles, textured
// quads and line strips in screen pixels, buffer capacity, texture sizes
// on device profiles, pictures by identifier, texts completed and
// displayed, and the lists drawn by the 2D pass.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "Host/Display/HostDisplayTest.h"
#include "PC/Source/3DEngine/DRender/DRender.h"
#include "PC/Source/3DEngine/DRender/DRenderTexture.h"
#include "PC/Source/3DEngine/GeoDraw/GeoDraw.h"
#include "PC/Source/3DEngine/GeoDraw/GeoDraw2D.h"
#include "PC/Source/Draw/Font.h"
#include "PC/Source/Draw/Image.h"
#include "PC/Source/Draw/gfx.h"
#include "Source/g_font.h"
#include "Source/g_main.h"
#include "Source/g_view.h"
#include "tests/support/FontFixture.h"
#include "tests/support/LogCapture.h"

namespace {

// All channels are 255, so blend and diffuse values in the tests change only where a test changes
// them.
const GFX_COLOUR kWhite{255, 255, 255, 255};

// Brings up the renderer and then the 2D layer for each test. The display is 1024 x 768 and the
// game's own screen 640 x 480, so a virtual coordinate is multiplied by 1.6 on both axes, and one
// left unscaled shows up as a wrong number.
class GfxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The final 0 keeps a video driver that is already set in the environment.
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    hostdd_TestReset();
    drender_Exit();
    ASSERT_EQ(drender_Init(nullptr, 0), 1u);
    ASSERT_EQ(drender_InitDisplayMode(1024, 768, 0x19), 1u);
    game_Globals.systemScreenWidth = 640;
    game_Globals.systemScreenHeight = 480;
    ASSERT_EQ(gfx_InitPlatform(), 1);
  }
  void TearDown() override {
    // Fonts go before the 2D layer and both before the renderer. The texture count is read while
    // the renderer is still up, so a texture that either layer forgot fails the test that leaked
    // it.
    font_ExitPlatform();
    gfx_ExitPlatform();
    EXPECT_EQ(drender_TextureCount(), 0u);
    // A test may have pointed this at a view on its own stack and then stopped at a failed
    // assertion.
    view_Active = nullptr;
    drender_Exit();
    hostdd_TestReset();
    EXPECT_EQ(hostdd_TestLiveObjects(), 0);
  }
  // Returns a copy of the primitives queued so far, so a result stays as it was when more are
  // added or the buffer is reset. It checks with EXPECT because ASSERT needs a function that
  // returns void.
  std::vector<GFX_PRIM_PC> prims() {
    uint32_t count = 0;
    const GFX_PRIM_PC* base = nullptr;
    EXPECT_EQ(gfx_GetPrimBufferPlatform(&count, &base), 1);
    return std::vector<GFX_PRIM_PC>(base, base + count);
  }
  LogCapture log;
};

TEST_F(GfxTest, RectanglesInScreenPixelsWithBlendAndLayer) {
  const GFX_RECT rect{10, 20, 100, 50};
  GFX_COLOUR colours[4] = {kWhite, kWhite, kWhite, kWhite};
  ASSERT_EQ(gfx_PolygonGouraudDisplayPlatform(&rect, colours, 5), 1);
  // One alpha value below 255 in corner 2 shows later that colour i goes to vertex i: 254 becomes
  // the leading FE of that vertex's diffuse value.
  colours[2].a = 254;
  ASSERT_EQ(gfx_PolygonTransGouraudDisplayPlatform(&rect, colours, 9), 1);
  const std::vector<GFX_PRIM_PC> p = prims();
  ASSERT_EQ(p.size(), 2u);
  // Corners run clockwise from the top left. The right edge is (10 + 100) x 1.6 = 176 and the
  // bottom edge (20 + 50) x 1.6 = 112; rectangles get no half pixel shift, unlike line points.
  const float want[4][2] = {{16, 32}, {176, 32}, {176, 112}, {16, 112}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(p[0].vertex[i].x, want[i][0]);
    EXPECT_FLOAT_EQ(p[0].vertex[i].y, want[i][1]);
    EXPECT_FLOAT_EQ(p[0].vertex[i].rhw, 10.0f);
    EXPECT_EQ(p[0].vertex[i].specular, 0xFF000000u);
  }
  EXPECT_EQ(p[0].blend, uint32_t(GFX_BLEND_OPAQUE));
  EXPECT_EQ(p[1].blend, uint32_t(GFX_BLEND_ALPHA));
  // Layers are held to 7 at most: 9 was asked for here, and the ready-made primitive below asks
  // for 12 and is held in the same way.
  EXPECT_EQ(p[1].layer, 7u);
  EXPECT_EQ(p[1].vertex[2].diffuse, 0xFEFFFFFFu);
  GFX_PRIM_PC raw = p[0];
  raw.layer = 12;
  ASSERT_EQ(gfx_DisplayPrimPlatform(&raw), 1);
  EXPECT_EQ(prims()[2].layer, 7u);
}

TEST_F(GfxTest, BufferCapacity) {
  const GFX_RECT rect{0, 0, 1, 1};
  const GFX_COLOUR colours[4] = {kWhite, kWhite, kWhite, kWhite};
  // The buffer takes exactly GFX_MAX_PRIMS primitives. The next one is refused with 0, and a reset
  // makes room again.
  for (int i = 0; i < GFX_MAX_PRIMS; ++i) ASSERT_EQ(gfx_PolygonGouraudDisplayPlatform(&rect, colours, 0), 1);
  EXPECT_EQ(gfx_PolygonGouraudDisplayPlatform(&rect, colours, 0), 0);
  gfx_ResetPrimBufferPlatform();
  EXPECT_EQ(gfx_PolygonGouraudDisplayPlatform(&rect, colours, 0), 1);

  const float points[6] = {1, 1, 100, 1, 100, 100};
  const GFX_COLOUR lineColours[3] = {kWhite, kWhite, kWhite};
  ASSERT_EQ(gfx_LineGouraudDisplayPlatform(points, lineColours, 3), 1);
  // A strip takes a 4 byte head and 32 bytes for each point: 4 + 3 x 32 = 100.
  EXPECT_EQ(gfx_LineBufferUsed(), 100u);
  // A single point makes no segment. The call succeeds but stores nothing, not even a head, so the
  // used size stays at 100.
  ASSERT_EQ(gfx_LineGouraudDisplayPlatform(points, lineColours, 1), 1);
  EXPECT_EQ(gfx_LineBufferUsed(), 100u);
  uint32_t segments = 0;
  const uint8_t* base = nullptr;
  ASSERT_EQ(gfx_GetLineBufferPlatform(&segments, &base), 1);
  EXPECT_EQ(segments, 2u);
  TL_VERTEX first;
  // The vertex data starts behind the strip's 4 byte head. It is copied out, so the read doesn't
  // depend on the alignment of the byte buffer.
  std::memcpy(&first, base + 4, sizeof first);
  // Line points are scaled and then moved back half a pixel: 1 x 1.6 - 0.5 = 1.1.
  EXPECT_FLOAT_EQ(first.x, 1 * 1.6f - 0.5f);
  EXPECT_FLOAT_EQ(first.u, 0.0f);
  // A count whose byte size wraps 32 bits is refused, not written.
  EXPECT_EQ(gfx_LineGouraudDisplayPlatform(points, lineColours, 0x08000001u), 0);
  // At 32 bytes a point, 0x08000001 points need 0x100000020 bytes. Cut to 32 bits that is only 32,
  // which would seem to fit behind the 100 bytes already used.
  EXPECT_TRUE(log.contains("LineBuffer Full."));
  EXPECT_EQ(gfx_LineBufferUsed(), 100u);
}

// The size calculation takes the limits as an argument and needs no device, so this is a plain
// test without the fixture.
TEST(GfxTextureSize, DeviceProfiles) {
  struct Row {
    GFX_TEXTURE_LIMITS limits;
    uint32_t screen, w, h;
    uint32_t tw, th;
  } rows[] = {
      {{1, 0, 2048, 2048, 1}, 640, 100, 30, 128, 32},
      {{1, 0, 2048, 2048, 1}, 640, 4, 64, 8, 64},      // 64 / 4 > 8: the width doubles
      {{1, 1, 2048, 2048, 1}, 640, 100, 30, 128, 128},  // square only
      {{1, 0, 256, 256, 1}, 640, 640, 480, 256, 256},   // capped at the maximum
      {{1, 0, 2048, 2048, 0}, 640, 1000, 16, 512, 16},  // no wide surfaces
      {{0, 0, 2048, 2048, 1}, 640, 1000, 2, 1000, 4},   // 1000 / 2 >= 256: the height doubles
  };
  // In the second row 4 x 64 has a ratio of 16, and one doubling brings it to 8, which is allowed.
  // In the last row sizes aren't rounded to powers of two, but 1000 / 2 = 500 is too flat, and
  // height 4 gives 250.
  for (const Row& r : rows) {
    uint32_t tw = 0, th = 0;
    gfx_TextureSize(&r.limits, r.screen, r.w, r.h, true, &tw, &th);
    EXPECT_EQ(tw, r.tw) << r.w << "x" << r.h;
    EXPECT_EQ(th, r.th) << r.w << "x" << r.h;
  }
}

TEST_F(GfxTest, TexturedQuadShowsOnlyThePicture) {
  // The picture is 100 x 30 with padding of 28 and 2, so its texture is 128 x 32. Only 100 / 128 =
  // 0.78125 of the width and 30 / 32 = 0.9375 of the height may be shown, or the padding would
  // appear at the edges.
  GFX_HANDLE_PC picture{100, 30, 28, 2, 0, nullptr, 0};
  GFX_HANDLE_PC* handle = &picture;
  const GFX_TEXTURED_PARAMS params{2, 0, 320, 240, 0, 0, GFX_TEX_CENTRE_X | GFX_TEX_MIRROR_X};
  ASSERT_EQ(gfx_PolygonTexturedDisplayPlatform(&handle, &params, &kWhite), 1);
  const GFX_PRIM_PC p = prims()[0];
  // Centring takes half the picture's width from the anchor before scaling: 320 - 50 = 270 on the
  // left and 370 on the right.
  EXPECT_FLOAT_EQ(p.vertex[0].x, 270 * 1.6f);
  EXPECT_FLOAT_EQ(p.vertex[1].x, 370 * 1.6f);
  EXPECT_FLOAT_EQ(p.vertex[0].u, 0.78125f);  // mirrored: the right edge on the left
  EXPECT_FLOAT_EQ(p.vertex[1].u, 0.0f);
  EXPECT_FLOAT_EQ(p.vertex[2].v, 0.9375f);
  EXPECT_EQ(p.blend, uint32_t(GFX_BLEND_OPAQUE));
  GFX_HANDLE_PC* none = nullptr;
  EXPECT_EQ(gfx_PolygonTexturedDisplayPlatform(&none, &params, &kWhite), 0);
}

TEST_F(GfxTest, PictureByIdentifierThatCannotLoadLeavesNoHandle) {
  // A value that is not null going in proves that the failing call itself clears the handle.
  GFX_HANDLE_PC* handle = reinterpret_cast<GFX_HANDLE_PC*>(1);
  EXPECT_EQ(gfx_TextureLoadIDPlatform(&handle, 175), 0);
  EXPECT_EQ(handle, nullptr);
  EXPECT_TRUE(log.contains("gfx_TextureLoadIDPlatform: Couldn't load texture"));
  log.clear();
  EXPECT_EQ(gfx_TextureLoadIDPlatform(&handle, 175), 0);  // tried again, not a cached empty handle
  EXPECT_TRUE(log.contains("Couldn't load texture"));
  EXPECT_EQ(gfx_TextureLoadIDPlatform(&handle, 257), 0);
  EXPECT_EQ(gfx_TextureLoadIDPlatform(&handle, 120), 0);  // no current track
  char name[128];
  // Identifier 120 has a name only while a known track is set. The pair 5, 3 gives a folder; 7, 3
  // gives none and the call returns 0.
  gfx_SetTrackMap(5, 3);
  ASSERT_EQ(gfx_TextureIDName(120, name, sizeof name), 1);
  EXPECT_STREQ(name, "data\\Location\\sweden\\sbs\\trackmap.tga");
  gfx_SetTrackMap(7, 3);
  EXPECT_EQ(gfx_TextureIDName(120, name, sizeof name), 0);
  gfx_SetTrackMap(0, 0);
  ASSERT_EQ(gfx_TextureIDName(219, name, sizeof name), 1);
  EXPECT_STREQ(name, "data\\hud\\map_arrow_8.tga");
  ASSERT_EQ(gfx_TextureIDName(7, name, sizeof name), 1);
  EXPECT_STREQ(name, "data\\car\\car07\\logo.tga");
}

TEST_F(GfxTest, TextCompletedPaddedAndDisplayedCentred) {
  const GFX_TEXTURE_LIMITS pot{1, 0, 2048, 2048, 1};
  gfx_SetTextureLimits(&pot);
  // The fixture has already started the layer with other limits, so it is stopped and started
  // again. Setting the limits once more just before the start makes sure these are the ones in
  // force.
  gfx_ExitPlatform();
  gfx_SetTextureLimits(&pot);
  ASSERT_EQ(gfx_InitPlatform(), 1);
  ASSERT_EQ(font_InitPlatform(), 1);
  FONT_HANDLE_PC* text = nullptr;
  ASSERT_EQ(font_TextNewPlatform(&text, 100, 16, 0xFFFF), 1);
  ASSERT_EQ(font_TextCompletePlatform(text), 1);
  // The width 100 is rounded up to 128, which leaves 28 columns of padding; the height 16 is
  // already a power of two and needs none.
  EXPECT_EQ(text->padX, 28);
  EXPECT_EQ(text->padY, 0);
  EXPECT_EQ(text->pImage->ulWidth, 128u);
  EXPECT_NE(text->texture, 0u);
  GAME_VIEW view{};
  view.screenScaleX = view.screenScaleY = 2.0f;
  view_Active = &view;
  const FONT_COLOUR white{255, 255, 255, 255};
  // Text is placed in display pixels without the factor 1.6. At view scale 2 the 100 wide text
  // covers 100 pixels, so centring on 320 gives 270 to 370.
  FONT_DISPLAY_PLACEMENT place{9, 320, 100, 2};
  ASSERT_EQ(font_TextDisplayPlatform(text, &place, &white), 1);
  place.alignment = 3;
  ASSERT_EQ(font_TextDisplayPlatform(text, &place, &white), 1);
  const std::vector<GFX_PRIM_PC> p = prims();
  ASSERT_EQ(p.size(), 2u);
  EXPECT_FLOAT_EQ(p[0].vertex[0].x, 270.0f);
  EXPECT_FLOAT_EQ(p[0].vertex[1].x, 370.0f);
  EXPECT_FLOAT_EQ(p[0].vertex[1].u, 100.0f / 128.0f);
  EXPECT_EQ(p[0].layer, 7u);
  EXPECT_EQ(p[0].blend, uint32_t(GFX_BLEND_ALPHA));
  EXPECT_FLOAT_EQ(p[1].vertex[0].x, 320.0f);  // alignment 3 is left
  // The view lives on this test's stack and must not stay active after it.
  view_Active = nullptr;
  ASSERT_EQ(font_TextDisplayPlatform(text, &place, &white), 1);  // no view: scale 1
  // At scale 1 the text is drawn at half its bitmap width, so left aligned at 320 it ends at 370.
  EXPECT_FLOAT_EQ(prims()[2].vertex[1].x, 370.0f);
}

// A screen's texts are freed one by one: the freed handle's place in the
// full pool is free again and the other handles stay.
TEST_F(GfxTest, OneTextFreedGivesItsPlaceBack) {
  ASSERT_EQ(font_InitPlatform(), 1);
  std::vector<FONT_HANDLE_PC*> texts(FONT_PRERENDERED_TEXTS, nullptr);
  // The loop variable is a reference, so each new handle is written into the vector.
  for (FONT_HANDLE_PC*& t : texts) ASSERT_EQ(font_TextNewPlatform(&t, 4, 4, 0xFFFF), 1);
  FONT_HANDLE_PC* more = nullptr;
  EXPECT_EQ(font_TextNewPlatform(&more, 4, 4, 0xFFFF), 0);  // full
  ASSERT_EQ(font_TextFreePlatform(&texts[7]), 1);
  EXPECT_EQ(texts[7], nullptr);
  ASSERT_EQ(font_TextNewPlatform(&more, 4, 4, 0xFFFF), 1);
  EXPECT_EQ(font_TextCompletePlatform(texts[8]), 1);  // a neighbour is still there
  // Freeing nothing counts as success, both for a null argument and for a pointer to a null
  // handle.
  EXPECT_EQ(font_TextFreePlatform(nullptr), 1);
  FONT_HANDLE_PC* none = nullptr;
  EXPECT_EQ(font_TextFreePlatform(&none), 1);
  ASSERT_EQ(font_ClearPlatform(), 1);
}

TEST_F(GfxTest, TwoDPassDrawsLayersInOrderAndEmptiesTheLists) {
  // The 2D pass runs between begin and end, and the flip has to come before the front buffer is
  // read, or the old picture would be checked.
  ASSERT_EQ(gd_BeginDraw(), 1u);
  const GFX_RECT rect{100, 100, 100, 100};
  const GFX_COLOUR red[4] = {{255, 0, 0, 255}, {255, 0, 0, 255}, {255, 0, 0, 255}, {255, 0, 0, 255}};
  const GFX_COLOUR blue[4] = {{0, 0, 255, 255}, {0, 0, 255, 255}, {0, 0, 255, 255}, {0, 0, 255, 255}};
  ASSERT_EQ(gfx_PolygonGouraudDisplayPlatform(&rect, red, 5), 1);
  ASSERT_EQ(gfx_PolygonGouraudDisplayPlatform(&rect, blue, 0), 1);  // appended later, drawn first
  const float line[4] = {0, 10, 640, 10};
  const GFX_COLOUR green[2] = {{0, 255, 0, 255}, {0, 255, 0, 255}};
  ASSERT_EQ(gfx_LineGouraudDisplayPlatform(line, green, 2), 1);
  ASSERT_EQ(gd_Draw2D(), 1);
  ASSERT_EQ(gd_EndDraw(), 1u);
  EXPECT_TRUE(prims().empty());
  EXPECT_EQ(gfx_LineBufferUsed(), 0u);
  ASSERT_EQ(drender_Flip(), 1u);
  DRENDER_SCREEN screen{};
  ASSERT_EQ(drender_LockFrontBuffer(&screen), 1u);
  // Reads one 32 bit pixel. The pitch counts bytes, and the channel shifts come from the locked
  // screen, so the checks don't assume a fixed channel order.
  auto at = [&](int x, int y) {
    uint32_t p;
    std::memcpy(&p, screen.pixels + size_t(y) * screen.pitch + size_t(x) * 4, 4);
    return p;
  };
  // The rectangle covers pixels 160 to 320 on both axes, so 240 is its middle. Red on layer 5 must
  // hide the blue on layer 0 there, although blue was added last.
  const uint32_t inside = at(240, 240);
  EXPECT_EQ((inside >> screen.redShift) & 0xFF, 255u);
  EXPECT_EQ((inside >> screen.blueShift) & 0xFF, 0u);
  // The line at virtual y 10 lies at pixel row 15.5: whichever of rows 15
  // and 16 the rasteriser's pixel centres give it, one of them is green.
  const uint32_t green15 = (at(500, 15) >> screen.greenShift) & 0xFF;
  // Column 500 is well to the right of the rectangle, so only the line can colour it.
  const uint32_t green16 = (at(500, 16) >> screen.greenShift) & 0xFF;
  EXPECT_EQ(green15 | green16, 255u);
  ASSERT_EQ(drender_UnlockFrontBuffer(), 1u);
}

}  // namespace
