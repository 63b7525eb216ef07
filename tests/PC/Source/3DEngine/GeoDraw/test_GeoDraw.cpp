// Frame drawing: the render-state cache, the filter table and the batching
// against a device that records its calls; the frame lifecycle, the passes
// and split screen through the render device and the software rasteriser,
// read back from the presented frame.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "Host/Display/HostDisplayTest.h"
#include "PC/Source/3DEngine/DRender/DRender.h"
#include "PC/Source/3DEngine/GeoDraw/GD_Internal.h"
#include "tests/support/EngineScene.h"
#include "tests/support/LogCapture.h"

namespace {

// A device that only records what it is asked.
struct Call {
  enum Kind { State, Stage, Texture, Draw, Indexed } kind;
  DWORD a, b, c;
};

class RecordingDevice final : public IDirect3DDevice3 {
 public:
  std::vector<Call> calls;
  HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }
  HRESULT AddViewport(IDirect3DViewport3*) override { return D3D_OK; }
  HRESULT EnumTextureFormats(LPD3DENUMPIXELFORMATSCALLBACK, LPVOID) override { return D3D_OK; }
  HRESULT BeginScene() override { return D3D_OK; }
  HRESULT EndScene() override { return D3D_OK; }
  HRESULT SetCurrentViewport(IDirect3DViewport3*) override { return D3D_OK; }
  HRESULT SetRenderTarget(IDirectDrawSurface4*, DWORD) override { return D3D_OK; }
  HRESULT SetRenderState(D3DRENDERSTATETYPE s, DWORD v) override {
    calls.push_back({Call::State, s, v, 0});
    return D3D_OK;
  }
  HRESULT GetRenderState(D3DRENDERSTATETYPE, DWORD*) override { return D3D_OK; }
  HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE s, DWORD v) override {
    calls.push_back({Call::Stage, stage, s, v});
    return D3D_OK;
  }
  HRESULT GetTextureStageState(DWORD, D3DTEXTURESTAGESTATETYPE, DWORD*) override { return D3D_OK; }
  HRESULT SetTexture(DWORD stage, IDirect3DTexture2*) override {
    calls.push_back({Call::Texture, stage, 0, 0});
    return D3D_OK;
  }
  HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, DWORD, LPVOID, DWORD n, DWORD flags) override {
    calls.push_back({Call::Draw, type, n, flags});
    return D3D_OK;
  }
  HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, DWORD, LPVOID, DWORD n, WORD*, DWORD,
                               DWORD flags) override {
    calls.push_back({Call::Indexed, type, n, flags});
    return D3D_OK;
  }

  int count(Call::Kind k) const {
    int n = 0;
    for (const Call& c : calls) n += c.kind == k;
    return n;
  }
  std::vector<DWORD> drawCounts() const {
    std::vector<DWORD> v;
    for (const Call& c : calls)
      if (c.kind == Call::Draw) v.push_back(c.b);
    return v;
  }
  // Values sent for a render state, in order.
  std::vector<DWORD> sent(D3DRENDERSTATETYPE s) const {
    std::vector<DWORD> v;
    for (const Call& c : calls)
      if (c.kind == Call::State && c.a == s) v.push_back(c.b);
    return v;
  }
};

// Work triangles of a hand-built chain, linked in order.
struct Chain {
  std::vector<GP_TRIANGLE> t;
  explicit Chain(std::vector<uint32_t> textures, uint32_t flags = 0) : t(textures.size()) {
    for (size_t i = 0; i < t.size(); ++i) {
      t[i].texture = textures[i];
      t[i].flags = flags;
      t[i].next = i + 1 < t.size() ? &t[i + 1] : nullptr;
    }
  }
  GP_TRIANGLE* head() { return t.empty() ? nullptr : &t[0]; }
};

class GeoDrawCache : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = gd;
    gd.device = &dev;
    gd_ResetRenderStates();
    for (uint32_t& c : gd.counters) c = 0;
  }
  void TearDown() override { gd = saved_; }
  RecordingDevice dev;
  GD_STATE saved_{};
};

TEST_F(GeoDrawCache, OnlyChangesReachTheDevice) {
  gd_Set(D3DRENDERSTATE_ZBIAS, 8);
  gd_Set(D3DRENDERSTATE_ZBIAS, 8);
  gd_SetFilter(0, D3DTSS_MINFILTER, D3DTFN_LINEAR);
  gd_SetFilter(0, D3DTSS_MINFILTER, D3DTFN_LINEAR);
  gd_SetFilter(1, D3DTSS_MINFILTER, D3DTFN_LINEAR);  // another stage: its own entry
  EXPECT_EQ(dev.sent(D3DRENDERSTATE_ZBIAS), (std::vector<DWORD>{8}));
  EXPECT_EQ(dev.count(Call::Stage), 2);
  // Stage blending states are never cached.
  gd_Setup(GD_TEXTURED);
  gd_Setup(GD_TEXTURED);
  EXPECT_EQ(dev.count(Call::Stage), 2 + 24);
  // A pass reset sends every state again; fog colour 0 too (the device may
  // hold another colour).
  gd_PassReset();
  gd_Set(D3DRENDERSTATE_ZBIAS, 8);
  gd_Set(D3DRENDERSTATE_FOGCOLOR, 0);
  EXPECT_EQ(dev.sent(D3DRENDERSTATE_ZBIAS), (std::vector<DWORD>{8, 8}));
  EXPECT_EQ(dev.sent(D3DRENDERSTATE_FOGCOLOR), (std::vector<DWORD>{0}));
  EXPECT_EQ(dev.sent(D3DRENDERSTATE_CULLMODE), (std::vector<DWORD>{D3DCULL_NONE}));
  // Textures: 0 after a reset is not sent; changes are counted.
  gd_Bind(0, 0);
  gd_Bind(0, 7);
  gd_Bind(0, 7);
  gd_Bind(0, 9);
  gd_Bind(1, 0);
  EXPECT_EQ(dev.count(Call::Texture), 2);
  EXPECT_EQ(gd.counters[GD_COUNT_TC], 2u);
}

TEST_F(GeoDrawCache, FilterModes) {
  struct Row {
    uint32_t mode, min, mag, mip;
  } rows[] = {{0, D3DTFN_POINT, D3DTFG_POINT, D3DTFP_NONE},
              {1, D3DTFN_POINT, D3DTFG_POINT, D3DTFP_POINT},
              {2, D3DTFN_POINT, D3DTFG_POINT, D3DTFP_LINEAR},
              {3, D3DTFN_LINEAR, D3DTFG_LINEAR, D3DTFP_NONE},
              {4, D3DTFN_LINEAR, D3DTFG_LINEAR, D3DTFP_POINT},
              {5, D3DTFN_LINEAR, D3DTFG_LINEAR, D3DTFP_LINEAR},
              {9, D3DTFN_LINEAR, D3DTFG_LINEAR, D3DTFP_NONE}};
  for (const Row& r : rows) {
    uint32_t f[3];
    gd_FilterStates(r.mode, f);
    EXPECT_EQ(f[0], r.min) << r.mode;
    EXPECT_EQ(f[1], r.mag) << r.mode;
    EXPECT_EQ(f[2], r.mip) << r.mode;
  }
  gd_SetFilterMode(9);
  EXPECT_EQ(gd_Get3DFilterMode(), 9u);
  EXPECT_EQ(gd_Get2DFilterMode(), 3u);
  EXPECT_EQ(gd_GetFxFilterMode(), 3u);
  // The LOD bias is the integer 1.
  gd_Filter(5);
  ASSERT_FALSE(dev.calls.empty());
  EXPECT_EQ(dev.calls.back().b, D3DTSS_MIPMAPLODBIAS);
  EXPECT_EQ(dev.calls.back().c, 1u);
}

TEST_F(GeoDrawCache, BatchesOfAHundredTriangles) {
  struct Row {
    size_t length;
    std::vector<DWORD> draws;
  } rows[] = {{0, {}}, {1, {3}}, {100, {300}}, {101, {300, 3}}, {250, {300, 300, 150}}};
  for (const Row& r : rows) {
    dev.calls.clear();
    Chain c(std::vector<uint32_t>(r.length, 5));
    gd_DrawPlain(c.head(), GD_CLIPPED, GD_COUNT_N);
    EXPECT_EQ(dev.drawCounts(), r.draws) << r.length;
  }
  // Keyed: a, a, b, a -> three calls, a bound twice.
  dev.calls.clear();
  gd.counters[GD_COUNT_TC] = 0;
  gd.counters[GD_COUNT_E] = 0;
  Chain k({1, 1, 2, 1});
  gd_DrawKeyed(k.head(), GD_UNCLIPPED, GD_COUNT_E);
  EXPECT_EQ(dev.drawCounts(), (std::vector<DWORD>{6, 3, 3}));
  EXPECT_EQ(gd.counters[GD_COUNT_TC], 3u);
  EXPECT_EQ(gd.counters[GD_COUNT_E], 12u);
  EXPECT_EQ(dev.calls.back().c, GD_UNCLIPPED);
  // A chain that links back into itself stops.
  Chain loop({3, 3});
  loop.t[1].next = loop.head();
  dev.calls.clear();
  gd_DrawPlain(loop.head(), GD_CLIPPED, GD_COUNT_N);
  DWORD total = 0;
  for (DWORD n : dev.drawCounts()) total += n;
  EXPECT_EQ(total, 3u * GP_WORK_TRIANGLES);
}

// A bucket record whose every table points at its own arrays.
struct Buckets {
  GP_BUCKETS b{};
  std::vector<GP_TRIANGLE*> slots[2][7];
  Buckets() {
    GP_BUCKET_HALF* halves[2] = {&b.clipped, &b.unclipped};
    for (int h = 0; h < 2; ++h) {
      GP_SLOT_TABLE* t[7] = {&halves[h]->worldOpaque, &halves[h]->objectOpaque,
                             &halves[h]->depthBins,   &halves[h]->worldFaded,
                             &halves[h]->objectFaded, &halves[h]->worldAlphaTest,
                             &halves[h]->objectAlphaTest};
      const uint32_t caps[7] = {250, 150, 200, 250, 150, 250, 150};
      for (int i = 0; i < 7; ++i) {
        slots[h][i].assign(caps[i], nullptr);
        t[i]->capacity = caps[i];
        t[i]->chains = slots[h][i].data();
      }
    }
  }
};

TEST_F(GeoDrawCache, ClassRecipes) {
  Buckets k;
  Chain faded20({4, 4}, GP_TRI_ALPHAREF20), faded({6});
  k.b.clipped.worldFaded.chains[3] = faded20.head();
  k.b.clipped.worldFaded.chains[5] = faded.head();
  Chain bins({8}), tested({9}), shadow({10}), shadowUnclipped({11}), crashed({12});
  k.b.clipped.depthBins.chains[0] = bins.head();
  k.b.clipped.worldAlphaTest.chains[0] = tested.head();
  k.b.clipped.shadow = shadow.head();
  k.b.unclipped.shadow = shadowUnclipped.head();
  k.b.clipped.crashedWindowLayer = crashed.head();
  // Faded slots: reference 20 for a slot whose first triangle asks for it;
  // with render flag 2 off the depth bins follow with 60.
  const GE_SETTINGS settings = ge_Settings;
  ge_SetRenderFlag2(0);
  gd_RecipesObjectsAndLayers(&k.b, 16);
  EXPECT_EQ(dev.sent(D3DRENDERSTATE_ALPHAREF), (std::vector<DWORD>{0, 20, 0, 60}));
  // The crashed-window layer has its bias although the environment layer
  // was empty.
  EXPECT_EQ(dev.sent(D3DRENDERSTATE_ZBIAS).back(), 8u);
  // Render flag 2 off: the alpha-test tables are not drawn.
  dev.calls.clear();
  gd_RecipeWorldAlphaTest(&k.b);
  EXPECT_EQ(dev.count(Call::Draw), 0);
  ge_SetRenderFlag2(1);
  gd_RecipeWorldAlphaTest(&k.b);
  EXPECT_EQ(dev.drawCounts(), (std::vector<DWORD>{3}));
  // Only the clipped half's shadows are drawn.
  dev.calls.clear();
  EXPECT_EQ(gd_RecipeShadow(&k.b, true), 1u);
  EXPECT_EQ(dev.drawCounts(), (std::vector<DWORD>{3}));
  // "Always" set-ups are sent for empty classes.
  Buckets empty;
  dev.calls.clear();
  gd_PassReset();
  gd_RecipeFlat(&empty.b);
  EXPECT_EQ(dev.count(Call::Draw), 0);
  EXPECT_EQ(dev.sent(D3DRENDERSTATE_ZFUNC), (std::vector<DWORD>{D3DCMP_LESSEQUAL}));
  // A table whose capacity is larger than its class's is read only up to
  // the class's slots.
  empty.b.clipped.worldOpaque.capacity = 100000;
  gd_RecipeWorldOpaque(&empty.b);
  ge_Settings = settings;
}

// The render device on the software rasteriser, 160 x 120, 32 bits.
class GeoDrawFrame : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    hostdd_TestReset();
    hostdd_TestSetModes({{160, 120, 32}});
    drender_Exit();
    ASSERT_EQ(drender_Init(nullptr, 0), 1u);
    ASSERT_EQ(drender_InitDisplayMode(160, 120, 0x19), 1u);
    hostdd_TestSetKeepFrames(true);
    ge_SetScreenSize(160, 120, 1.0f, 32);
    saved_ = gd;
    gd_SetHiddenMode(0);
    gd_SetViews(0, nullptr);
  }
  void TearDown() override {
    if (gd.inScene) gd_EndDraw();
    gd_SetViews(0, nullptr);
    gd = saved_;
    gd.device = nullptr;
    drender_Exit();
    hostdd_TestReset();
    EngineTest::TearDown();
  }
  // A box in front of the camera in a world with fog colour (r, g, b).
  void Scene(float z = 6.0f) {
    MakeWorld();
    ge_SetAmbient(1.0f, 1.0f, 1.0f);
    ge_SetFogColour(20, 40, 200);
    GE_HANDLE box = MakeObject(MakeBoxLevel(1.0f), 2.0f, 0.0f, 0.0f, z);
    ge_ObjectPutCurrentWorld(box);
  }
  // One frame: begin, the race pass, end, flip.
  void Frame() {
    ASSERT_EQ(gd_BeginDraw(), 1u);
    EXPECT_EQ(gd_Draw3D(), 1u);
    ASSERT_EQ(gd_EndDraw(), 1u);
    ASSERT_EQ(gd_Flip(), 1u);
  }
  uint32_t Pixel(uint32_t x, uint32_t y) {
    const HostDDFrame& f = hostdd_TestLastPresented();
    const uint8_t* p = f.pixels.data() + y * f.pitch + x * 4;
    return (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
  }
  GD_STATE saved_{};
};

TEST_F(GeoDrawFrame, SceneLifecycle) {
  LogCapture log;
  EXPECT_EQ(gd_Draw3D(), 0u);
  EXPECT_TRUE(log.contains("gd_Draw3D: gd_BeginDraw hasn't been called"));
  gd_SetHiddenMode(1);
  EXPECT_EQ(gd_Draw3D(), 0u);
  EXPECT_TRUE(log.contains("gd_DrawHidden: gd_BeginDraw hasn't been called"));
  gd_SetHiddenMode(0);
  hostdd_TestFailNext(HostDDOp::BeginScene, DDERR_GENERIC);
  EXPECT_EQ(gd_BeginDraw(), 0u);
  EXPECT_TRUE(log.contains("gd_BeginDraw: BeginScene failed"));
  ASSERT_EQ(gd_BeginDraw(), 1u);
  log.clear();
  EXPECT_EQ(gd_BeginDraw(), 0u);  // the device refuses a second scene
  EXPECT_TRUE(log.contains("gd_BeginDraw: BeginScene failed"));
  EXPECT_EQ(gd.inScene, 1u);
  // No world or camera: nothing to draw, still a success.
  EXPECT_EQ(gd_Draw3D(), 1u);
  EXPECT_EQ(gd_Draw3DFrontEnd(), 1u);
  hostdd_TestFailNext(HostDDOp::EndScene, DDERR_GENERIC);
  EXPECT_EQ(gd_EndDraw(), 0u);
  EXPECT_TRUE(log.contains("gd_EndDraw: EndScene failed"));
  EXPECT_EQ(gd.inScene, 1u);
  EXPECT_EQ(gd_EndDraw(), 1u);
  EXPECT_EQ(gd.inScene, 0u);
  // Without a display mode there is no device to draw on.
  ASSERT_EQ(drender_ExitDisplayMode(), 1u);
  EXPECT_EQ(gd_BeginDraw(), 0u);
  EXPECT_TRUE(log.contains("gd_BeginDraw: Couldn't get 3D DevicePointer"));
}

TEST_F(GeoDrawFrame, RaceFrameThroughThePipeline) {
  MakeCamera();
  Scene();
  Frame();
  // No sky: the view is cleared to the fog colour, the box in the middle.
  EXPECT_EQ(Pixel(2, 2), 0x1428C8u);
  const uint32_t centre = Pixel(80, 60);
  EXPECT_NE(centre, 0x1428C8u);
  EXPECT_GT((centre >> 16) & 0xFF, 0x60u);  // the box's orange-brown
  EXPECT_GT(gd.counters[GD_COUNT_N] + gd.counters[GD_COUNT_T], 0u);
  EXPECT_EQ(gd.counters[11] + gd.counters[13] + gd.counters[14], 0u);
}

TEST_F(GeoDrawFrame, SplitScreenDrawsEveryView) {
  Scene(12.0f);
  const GE_HANDLE c = MakeCamera();
  const GE_HANDLE cameras[4] = {c, c, c, c};
  GD_VIEW views[4];
  EXPECT_EQ(gd_LayoutViews(views, 3, 160, 120, cameras), 0u);
  struct Row {
    uint32_t count;
    std::vector<std::pair<uint32_t, uint32_t>> centres;
  } rows[] = {{2, {{80, 30}, {80, 90}}}, {4, {{40, 30}, {120, 30}, {40, 90}, {120, 90}}}};
  for (const Row& r : rows) {
    ASSERT_EQ(gd_LayoutViews(views, r.count, 160, 120, cameras), 1u);
    ASSERT_EQ(gd_SetViews(r.count, views), 1u);
    Frame();
    // Every view has the box at its own centre and fog at its corners.
    for (uint32_t i = 0; i < r.count; ++i) {
      const auto [cx, cy] = r.centres[i];
      EXPECT_NE(Pixel(cx, cy), 0x1428C8u) << r.count << " view " << i;
      EXPECT_EQ(Pixel(views[i].x + 1, views[i].y + 1), 0x1428C8u) << r.count << " view " << i;
    }
  }
  GD_VIEW bad{cameras[0], 0, 0, 0, 10};
  EXPECT_EQ(gd_SetViews(1, &bad), 0u);
  EXPECT_EQ(gd_SetViews(5, views), 0u);
}

// The race pass's debug drawing by mode: off draws no outlines; 1 outlines
// every triangle on top (depth test off) with the counter panel darkening
// the screen; 2 clears to grey first and tests the outlines against the
// z-buffer; other modes draw the outlines alone.
TEST_F(GeoDrawFrame, DebugDrawingByMode) {
  MakeCamera();
  Scene();
  hostdd_TestSetRecording(true);
  struct Result {
    uint32_t outlines, white, depthTested, corner;
  };
  auto frame = [&](uint32_t mode) {
    gd_SetDebugMode(mode);
    hostdd_TestClearDrawRecords();
    Frame();
    Result r{0, 0, 0, Pixel(2, 2)};
    for (const HostDDDrawRecord& d : hostdd_TestDrawRecords()) {
      if (d.type != D3DPT_LINESTRIP) continue;
      ++r.outlines;
      r.depthTested += d.renderStates[D3DRENDERSTATE_ZENABLE] != FALSE;
    }
    return r;
  };
  const Result off = frame(0), top = frame(1), grey = frame(2), plain = frame(3);
  gd_SetDebugMode(0);
  EXPECT_EQ(off.outlines, 0u);
  EXPECT_EQ(off.corner, 0x1428C8u);
  // The box's triangles are outlined in every mode, as often in each.
  EXPECT_GT(top.outlines, 0u);
  EXPECT_EQ(grey.outlines, top.outlines);
  EXPECT_EQ(plain.outlines, top.outlines);
  EXPECT_EQ(top.depthTested, 0u);
  EXPECT_EQ(grey.depthTested, grey.outlines);
  // Mode 1's panel (alpha 0xAF of black) over the whole small screen.
  const uint32_t fog[3] = {0x14, 0x28, 0xC8};
  for (int k = 0; k < 3; ++k)
    EXPECT_NEAR(double((top.corner >> (16 - 8 * k)) & 0xFF), fog[k] * 80.0 / 255.0, 1.5) << k;
  EXPECT_EQ(grey.corner, 0x323232u);
  EXPECT_EQ(plain.corner, 0x1428C8u);
}

TEST_F(GeoDrawFrame, HiddenModeOutlinesBlink) {
  MakeCamera();
  Scene();
  gd_SetHiddenMode(1);
  Frame();
  EXPECT_EQ(gd_HiddenLineColour(), 0xB0B0FFu);
  Frame();
  EXPECT_EQ(gd_HiddenLineColour(), 0xC0C0FFu);
  struct Row {
    float x;
    uint32_t alpha;
  } rows[] = {{80, 63}, {160, 255}, {400, 255}, {0, 0}, {-80, 0}};
  for (const Row& r : rows) {
    TL_VERTEX v{r.x, 0, 0, 1, 0, 0, 0, 0};
    EXPECT_EQ(gd_HiddenOutlineColour(v), (r.alpha << 24) | 0xC0C0FFu) << r.x;
  }
  // The gradient darkens the right edge towards the fade colour.
  const uint32_t right = Pixel(158, 2), left = Pixel(1, 2);
  EXPECT_NEAR(static_cast<int>(left & 0xFF), 0xC8, 2);
  EXPECT_LT(right & 0xFF, 0x60u);
}

TEST_F(GeoDrawFrame, FrontEndFilterAndMenuRequests) {
  MakeCamera();
  Scene();
  gd_SetFilterMode(0);
  hostdd_TestSetRecording(true);
  // The race filters as the 3D filter mode says.
  Frame();
  ASSERT_FALSE(hostdd_TestDrawRecords().empty());
  const HostDDDrawRecord race = hostdd_TestDrawRecords().back();
  EXPECT_EQ(race.stageStates[0][D3DTSS_MINFILTER], DWORD(D3DTFN_POINT));
  EXPECT_EQ(race.stageStates[0][D3DTSS_MIPFILTER], DWORD(D3DTFP_NONE));
  // The front end always filters linearly with point mip filtering, and
  // the menu layers' requests last one frame.
  const MENU_TILE_QUAD* tiles = nullptr;
  const TL_VERTEX* picture = nullptr;
  uint32_t count = 0, texture = 0;
  uint32_t* background = menu_BackgroundGetPlatform(&tiles, &count);
  uint32_t* pictureRequest = menu_PictureGetPlatform(&picture, &texture);
  *background = *pictureRequest = 1;
  hostdd_TestClearDrawRecords();
  ASSERT_EQ(gd_BeginDraw(), 1u);
  EXPECT_EQ(gd_Draw3DFrontEnd(), 1u);
  ASSERT_EQ(gd_EndDraw(), 1u);
  EXPECT_EQ(*background, 0u);
  EXPECT_EQ(*pictureRequest, 0u);
  const std::vector<HostDDDrawRecord>& records = hostdd_TestDrawRecords();
  ASSERT_FALSE(records.empty());
  // The menu picture's quad comes first under the base filter (no mip
  // maps); the scene after it under the fixed world filter.
  EXPECT_EQ(records.front().stageStates[0][D3DTSS_MIPFILTER], DWORD(D3DTFP_NONE));
  for (size_t i = 0; i < records.size(); ++i) {
    EXPECT_EQ(records[i].stageStates[0][D3DTSS_MINFILTER], DWORD(D3DTFN_LINEAR));
    if (i > 0) {
      EXPECT_EQ(records[i].stageStates[0][D3DTSS_MIPFILTER], DWORD(D3DTFP_POINT));
    }
  }
  hostdd_TestSetRecording(false);
}

TEST_F(GeoDrawCache, FrontEndWindowLayerIsOpaqueGrey) {
  Chain window({3, 4});
  for (GP_TRIANGLE& t : window.t) t.v[0].diffuse = t.v[1].diffuse = t.v[2].diffuse = 0x80FFFFFFu;
  gd_DrawPlainColoured(window.head(), GD_CLIPPED, GD_COUNT_E, 0xFF202020u);
  for (const GP_TRIANGLE& t : window.t)
    for (const TL_VERTEX& v : t.v) EXPECT_EQ(v.diffuse, 0xFF202020u);
  EXPECT_EQ(dev.drawCounts(), (std::vector<DWORD>{6}));
  EXPECT_EQ(dev.count(Call::Texture), 0);  // plain: no binds
}

TEST_F(GeoDrawCache, ParticlesAndRainByTheirSwitches) {
  for (uint32_t& sw : gd.switches) sw = 1;
  std::vector<PRIM_QUAD> quads(3);
  quads[0].type = 5, quads[1].type = 99, quads[2].type = 7;
  struct Row {
    uint32_t switch7, switch8;
    int draws;
  } rows[] = {{1, 1, 3}, {0, 1, 2}, {0, 0, 1}, {1, 0, 2}};
  for (const Row& r : rows) {
    gd.switches[7] = r.switch7, gd.switches[8] = r.switch8;
    dev.calls.clear();
    gd_DrawParticleQuads(quads.data(), 3, 0, false);
    EXPECT_EQ(dev.count(Call::Indexed), r.draws) << r.switch7 << r.switch8;
  }
  // The front end alpha-tests ordinary quads against 30; the race blends
  // them untested.
  gd.switches[7] = gd.switches[8] = 1;
  gd_PassReset();
  dev.calls.clear();
  gd_DrawParticleQuads(&quads[2], 1, 30, true);
  EXPECT_EQ(dev.sent(D3DRENDERSTATE_ALPHAREF), (std::vector<DWORD>{30}));
  EXPECT_EQ(dev.sent(D3DRENDERSTATE_ALPHATESTENABLE).back(), DWORD(TRUE));
  gd_DrawParticleQuads(&quads[2], 1, 0, false);
  EXPECT_EQ(dev.sent(D3DRENDERSTATE_ALPHATESTENABLE).back(), DWORD(FALSE));
  // Rain: more than 3 vertices in the race, any in hidden mode; only whole
  // triangles reach the device.
  std::vector<TL_VERTEX> rain(7);
  struct Sheet {
    uint32_t count, above;
    std::vector<DWORD> draws;
  } sheets[] = {{3, 3, {}}, {6, 3, {6}}, {7, 3, {6}}, {2, 0, {}}, {4, 0, {3}}};
  for (const Sheet& r : sheets) {
    dev.calls.clear();
    gd_DrawRainSheet(rain.data(), r.count, r.above);
    EXPECT_EQ(dev.drawCounts(), r.draws) << r.count << " above " << r.above;
  }
}

TEST_F(GeoDrawFrame, QueuedShadowsDrainedAndBounded) {
  MakeCamera();
  Scene();
  std::vector<QUEUED_POLYGON> slots(QUEUED_POLYGON_SLOTS);
  uint32_t counts[QUEUED_POLYGON_SLOTS];
  // Slot i: a square fan on the ground 1 below the camera, at x = 2i - 2.
  for (uint32_t i = 0; i < QUEUED_POLYGON_SLOTS; ++i) {
    const float cx = 2.0f * float(i) - 2.0f;
    const float pts[6][3] = {{cx, -1, 5},        {cx - 0.5f, -1, 4.5f}, {cx + 0.5f, -1, 4.5f},
                             {cx + 0.5f, -1, 5.5f}, {cx - 0.5f, -1, 5.5f}, {cx - 0.5f, -1, 4.5f}};
    for (int k = 0; k < 6; ++k)
      for (int c = 0; c < 3; ++c) slots[i].point[k][c] = pts[k][c];
    counts[i] = 5;
  }
  struct Row {
    uint32_t number;
    bool drain;
    uint32_t after;
    int polygons;
  } rows[] = {{3, true, 0, 3}, {11, true, 0, 8}, {11, false, 8, 8}, {0, true, 0, 0}};
  for (const Row& r : rows) {
    GP_BUCKETS* b = ge_FrameSetup();
    ASSERT_NE(b, nullptr);
    uint32_t number = r.number;
    QUEUED_POLYGONS q{slots.data(), counts, &number};
    gd_DrainQueue(&q, r.drain);
    EXPECT_EQ(number, r.after) << r.number;
    EXPECT_EQ(ChainLength(b->clipped.shadow) + ChainLength(b->unclipped.shadow), 4 * r.polygons)
        << r.number;
    // The last queued goes first, so slot 0's fan heads the chain.
    if (r.polygons) {
      const GP_TRIANGLE* head = b->clipped.shadow ? b->clipped.shadow : b->unclipped.shadow;
      EXPECT_LT(head->v[0].x, 80.0f);
    }
  }
}

}  // namespace
