// The race effects: what each location and light variant sets up, the
// particle callbacks, the per-frame rules (skid marks, backfire, lightning,
// dirt), the sprite adders and the rain and snow field.
#include <gtest/gtest.h>


#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "PC/Source/3DEngine/GeoDraw/GeoDraw.h"
#include "PC/Source/3DEngine/GeoEngine/GeoEngine.h"
#include "PC/Source/3DEngine/pfx/pfx_Internal.h"
#include "PC/Source/3DEngine/skid/skidmark.h"
#include "PC/Source/Draw/fx_Internal.h"
#include "PC/Source/Main/main_Files.h"
#include "tests/support/DemoPackage.h"


namespace {

const FX_CALLBACKS& Callback(const char* name) {
  for (uint32_t i = 0; i < fx_CallbackCount; ++i)
    if (std::string(fx_Callbacks[i].name) == name) return fx_Callbacks[i];
  ADD_FAILURE() << name;
  return fx_Callbacks[0];
}

TEST(fxCallbacks, CloudDustAndSizes) {
  struct Row {
    const char* name;
    float t, v;
    float alpha, red;
  } rows[] = {
      // Cloud(3, 0.4, 0.65): rises quickly after birth, then fades.
      {"IndSmoke", 0.05f, 0.0f, 0.0658938f, 1.0f},
      {"IndSmoke", 0.2f, 0.0f, 0.2548f, 1.0f},
      {"IndSmoke", 0.6f, 0.0f, 0.0973556f, 1.0f},
      // Dust(0.8, 0.02): thinner when fast, gone at 50 m/s.
      {"IndGravel", 0.5f, 10.0f, 0.48f, 0.65f},
      {"IndGravel", 0.5f, 60.0f, 0.0f, 0.65f},
      {"AsphaltSmoke", 0.05f, 0.0f, 0.07f, 1.0f},
      {"AsphaltSmoke", 0.55f, 0.0f, 0.175f, 1.0f},
      {"Backfire", 0.75f, 0.0f, 0.125f, 0.11875f},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.name) + " t=" + std::to_string(r.t));
    float a = -1, red = -1, g = -1, b = -1;
    Callback(r.name).colour(&a, &red, &g, &b, r.t, r.v);
    EXPECT_NEAR(a, r.alpha, 1e-5f);
    EXPECT_NEAR(red, r.red, 1e-5f);
  }
  float x = 0, y = 0;
  Callback("Smoke").size(&x, &y, 0.5f, 10.0f);
  EXPECT_NEAR(x, 1.44f, 1e-5f);
  EXPECT_NEAR(y, 0.864f, 1e-5f);
  Callback("ItaGravel").size(&x, &y, 1.0f, 0.0f);
  EXPECT_NEAR(x, 0.48f, 1e-6f);
  EXPECT_NEAR(y, 0.576f, 1e-6f);
}

TEST(fxFrame, BackfireStateMachine) {
  struct Row {
    FX_BACKFIRE before;
    float dt;
    uint32_t bits;
    uint32_t fires;
    FX_BACKFIRE after;
  } rows[] = {
      {{1e6f, 0, 0}, 0.01f, 0, 0, {1e6f, 0, 0}},         // idle
      {{1e6f, 0, 0}, 0.01f, 1, 1, {0, 1.0f, 1}},         // a big pop
      {{1e6f, 0, 0}, 0.01f, 2, 1, {0, 0.2f, 2}},         // overrun pops
      {{0.05f, 1.0f, 1}, 0.05f, 0, 1, {0.1f, 1.0f, 1}},  // still firing below 0.15 s
      {{0.3f, 1.0f, 1}, 0.05f, 2, 0, {0.35f, 0, 0}},     // the pause up to 0.7 s
      {{0.69f, 0, 0}, 0.02f, 2, 1, {0, 0.2f, 2}},        // the restart at 0.2 after 0.7 s
      {{0.4f, 0.2f, 2}, 0.01f, 1, 1, {0, 1.0f, 1}},      // a pop during the overrun
  };
  for (const Row& r : rows) {
    FX_BACKFIRE b = r.before;
    EXPECT_EQ(fx_BackfireStep(&b, r.dt, r.bits), r.fires) << r.before.timer << " " << r.bits;
    EXPECT_NEAR(b.timer, r.after.timer, 1e-5f);
    EXPECT_FLOAT_EQ(b.strength, r.after.strength);
    EXPECT_EQ(b.state, r.after.state);
  }
}

TEST(fxFrame, SkidAndSmokeBySurface) {
  struct Row {
    int32_t surface;
    uint32_t light, location;
    float speed, a, b;
    uint32_t on;
    float alpha, smoke, red;
  } rows[] = {
      {1, 1, 2, 0.5f, 0, 0, 0, 0, 0, 255},         // wet road, slow: no mark but white
      {1, 1, 2, 20.0f, 0, 0, 1, 10, 15, 255},      // wet road spray
      {1, 1, 5, 20.0f, 0, 0, 0, 0, 0, 0},          // Sweden's roads are not wet
      {1, 0, 1, 20.0f, 0, 0.5f, 1, 100, 0, 0},     // wheelspin: a mark, too little smoke
      {1, 0, 1, 20.0f, 0, -1.0f, 1, 60, 60, 0},    // locked wheel
      {29, 0, 1, 20.0f, 1.0f, 0, 1, 70, 60, 0},    // sliding sideways
      {1, 0, 1, 20.0f, 2.0f, 0, 1, 250, 1260, 0},  // the mark's alpha is capped
      {0, 0, 1, 20.0f, 0.5f, 0.5f, 1, 52.5f, 0, 75},  // grass
      {17, 3, 1, 20.0f, 0.5f, 0.5f, 0, 0, 0, 0},   // variant 3 off the road: nothing
      {2, 0, 1, 20.0f, 0.5f, 0.5f, 0, 0, 0, 0},    // gravel leaves no mark
  };
  for (const Row& r : rows) {
    SCOPED_TRACE("surface " + std::to_string(r.surface) + " light " + std::to_string(r.light));
    const FX_SKID s = fx_SkidRule(r.surface, r.light, r.location, r.speed, r.a, r.b);
    EXPECT_EQ(s.on, r.on);
    EXPECT_NEAR(s.alpha, r.alpha, 1e-3f);
    EXPECT_NEAR(s.smokeRate, r.smoke, 1e-3f);
    EXPECT_FLOAT_EQ(s.colour[0], r.red);
  }
}

TEST(fxFrame, LightningFlashesOnItsCounts) {
  uint32_t counter = 0;
  std::string flashes;
  EXPECT_EQ(fx_LightningStep(&counter, 20000), 0u);  // idle: no start
  for (int frame = 0; frame < 12; ++frame) flashes += fx_LightningStep(&counter, frame == 0 ? 100 : 20000) ? '1' : '0';
  // counts 1, 2, 3, 5, 7, 9 flash; past 9 the sequence ends.
  EXPECT_EQ(flashes, "111010101000");
  EXPECT_EQ(counter, 0u);
}

TEST(fxFrame, DirtMapsAndFrameTime) {
  float reflection = -1, alpha = -1;
  fx_DirtMaps(0.25f, 0, &reflection, &alpha);
  EXPECT_FLOAT_EQ(reflection, 0.5f);
  EXPECT_FLOAT_EQ(alpha, 0.0f);
  fx_DirtMaps(0.25f, 3, &reflection, &alpha);
  EXPECT_FLOAT_EQ(reflection, 0.0f);
  fx_DirtMaps(0.75f, 0, &reflection, &alpha);
  EXPECT_FLOAT_EQ(reflection, 0.0f);
  EXPECT_FLOAT_EQ(alpha, 128.0f);
  EXPECT_FLOAT_EQ(fx_FrameTime(1500, 1000), 0.05f);
  EXPECT_EQ(fx_FrameTime(1000, 5000), 0.0f);   // the clock went back (a restart)
  EXPECT_EQ(fx_FrameTime(900000, 0), 1.0f);     // a stall counts as one second
  EXPECT_FLOAT_EQ(fx_FrameTime(10, 0xFFFFFFF0u), 0.0026f);  // across the wrap
}

TEST(fxFrame, SpecialNameOnlyForHumans) {
  FX_CAR_INPUT cars[2] = {};
  cars[0].playerName = "gAMMAvOLT";
  cars[1].playerName = "GammaVoltage";
  cars[1].human = 1;
  FX_FRAME_INPUT f{0, -1, 0, 2, cars};
  EXPECT_EQ(fx_HiddenModeName(&f), 0u);  // a computer driver, and a longer name
  cars[0].human = 1;
  EXPECT_EQ(fx_HiddenModeName(&f), 1u);
}

TEST(fxWeather, DrawCount) {
  EXPECT_EQ(fx_PrecipDrawCount(1500, 1.0f, 0.59f), 1500u);
  EXPECT_EQ(fx_PrecipDrawCount(1500, 1.0f, 0.6f), 0u);
  EXPECT_EQ(fx_PrecipDrawCount(1500, 0.5f, 0.0f), 750u);
  EXPECT_EQ(fx_PrecipDrawCount(1500, -2.0f, 0.0f), 0u);  // never "all" from a negative amount
  EXPECT_EQ(fx_PrecipDrawCount(1500, 7.0f, 0.0f), 1500u);
  EXPECT_EQ(fx_PrecipDrawCount(1500, NAN, 0.0f), 0u);
}

// The demo data's effects textures in a main package of a temporary root,
// on a 640 x 480 test display with the engine's camera at the origin.
struct EffectsData {
  static constexpr const char* kStep = "effects";
  static constexpr bool kDisplay = true;
};
class Effects : public DemoPackageTest<EffectsData> {
 protected:
  void SetUp() override {
    DemoPackageTest::SetUp();
    ge_SetScreenSize(640, 480, 1.0f, 32);
    MakeCamera();
  }
  void TearDown() override {
    fx_EffectsExitPlatform();
    fx_EnvMapFreePlatform();
    DemoPackageTest::TearDown();
  }
};

uint32_t Count(const uint32_t* h, uint32_t n) {
  uint32_t c = 0;
  for (uint32_t i = 0; i < n; ++i) c += h[i] != 0;
  return c;
}

TEST_F(Effects, SetUpByLocationAndLight) {
  struct Row {
    uint32_t location, light;
    uint32_t slots, carSet, setEmitters;  // of car 0
    bool rain, snow, sun;
  } rows[] = {
      {1, 0, 3, 0, 8, false, false, true},   // England: mud, spray and grass
      {2, 0, 5, 1, 12, false, false, true},
      {2, 1, 5, 1, 12, true, false, false},  // wet Indonesia: rain
      {2, 3, 4, 0, 12, false, false, false}, // dark Indonesia: no dust cloud
      {3, 3, 2, 0, 8, false, false, false},
      {4, 3, 4, 1, 10, false, false, false}, // Usa keeps its dust in the dark
      {5, 1, 4, 1, 10, false, true, false},  // Sweden snows
      {6, 3, 1, 0, 4, false, false, false},
      {9, 0, 0, 0, 0, false, false, true},   // no such location: only smoke, backfire, skids
  };
  for (const Row& r : rows) {
    SCOPED_TRACE("location " + std::to_string(r.location) + " light " + std::to_string(r.light));
    ASSERT_EQ(fx_EffectsInitPlatform(r.location, r.light, 0, 8, 5), 1u);
    const FX_CAR_EFFECTS& c = fx_State.car[7];
    EXPECT_EQ(Count(c.slot, FX_LOCATION_SLOTS), r.slots);
    EXPECT_EQ(c.carSet != 0, r.carSet != 0);
    EXPECT_EQ(Count(&c.set[0][0], 12), r.setEmitters);
    EXPECT_EQ(Count(c.smoke, 4), 4u);
    EXPECT_NE(c.backfire, 0u);
    EXPECT_NE(c.engine, 0u);
    EXPECT_EQ(Count(c.skid, 4), 4u);
    uint32_t n = 0;
    TL_VERTEX* v = nullptr;
    uint32_t t = 0;
    EXPECT_EQ(fx_RainGetPlatform(&n, &v) != 0, r.rain);
    EXPECT_EQ(fx_SnowGetPlatform(&n, &v, &t) != 0, r.snow);
    EXPECT_EQ(fx_State.textures[FX_TEX_SUN] != 0, r.sun);
    EXPECT_NE(fx_State.textures[FX_TEX_FRONT], 0u);
    EXPECT_EQ(Count(fx_State.headlights, 8), r.light >= 2 ? 8u : 0u);
  }
  // The environment map outlives the race; everything else goes.
  const uint32_t env = fx_State.textures[FX_TEX_ENV];
  EXPECT_NE(env, 0u);
  fx_EffectsExitPlatform();
  EXPECT_EQ(fx_State.textures[FX_TEX_ENV], env);
  EXPECT_EQ(fx_EffectsInitialised(), 0u);
  EXPECT_EQ(pfx_State.initialised, 0u);
  for (uint32_t i = 1; i < FX_TEXTURES; ++i) EXPECT_EQ(fx_State.textures[i], 0u);
}

TEST_F(Effects, SecondSetUpSharesTextures) {
  ASSERT_EQ(fx_EffectsInitPlatform(2, 0, 0, 8, 5), 1u);
  const uint32_t ring = fx_State.textures[FX_TEX_RING], env = fx_State.textures[FX_TEX_ENV];
  ASSERT_EQ(fx_EffectsInitPlatform(2, 0, 0, 8, 5), 1u);
  EXPECT_EQ(fx_State.textures[FX_TEX_ENV], env);
  EXPECT_NE(fx_State.textures[FX_TEX_RING], 0u);
  (void)ring;
}

TEST_F(Effects, SpriteAddersKeepToTheBuffer) {
  ASSERT_EQ(fx_EffectsInitPlatform(1, 0, 0, 8, 5), 1u);
  float colour[3] = {-5.0f, 300.0f, 128.7f};
  const float centre[2] = {10, 20}, half[2] = {2, 3};
  ASSERT_EQ(fx_QuadAddPlatform(centre, half, 7, colour), 1u);
  EXPECT_FLOAT_EQ(colour[0], 0.0f);
  EXPECT_FLOAT_EQ(colour[1], 255.0f);
  EXPECT_FLOAT_EQ(colour[2], 128.7f);
  uint32_t count = 0;
  PRIM_QUAD* q = nullptr;
  ASSERT_EQ(fx_GetPrimBufferPlatform(&count, &q), 1u);
  ASSERT_EQ(count, 1u);
  EXPECT_EQ(q[0].v[0].diffuse, 0xFF00FF80u);
  EXPECT_FLOAT_EQ(q[0].v[2].x, 12.0f);
  EXPECT_FLOAT_EQ(q[0].v[2].y, 23.0f);
  EXPECT_EQ(q[0].type, 0u);
  // A streak with no length maps the texture's centre to every corner.
  ASSERT_EQ(fx_StreakAddPlatform(100, 100, 0.5f, 1, 0.00001f, 0, 0.3f, 0, 0xFFFFFFFFu, 0, 0), 1u);
  for (const TL_VERTEX& v : q[1].v) {
    EXPECT_FLOAT_EQ(v.u, 0.5f);
    EXPECT_FLOAT_EQ(v.v, 0.5f);
  }
  // A streak is 2 |v| long.
  ASSERT_EQ(fx_StreakAddPlatform(100, 100, 0.5f, 1, 10, 0, 0.0f, 0, 0xFFFFFFFFu, 0, 0), 1u);
  EXPECT_FLOAT_EQ(q[2].v[1].x - q[2].v[0].x, 20.0f);
  while (fx_SpriteAddPlatform(0, 0, 0, 1, 1, 1, 0, 0, 0)) {
  }
  EXPECT_EQ(fx_SpriteCount(), uint32_t(FX_SPRITES));
  EXPECT_EQ(fx_QuadAddPlatform(centre, half, 7, colour), 0u);
  EXPECT_EQ(fx_LensFlarePlatform(320, 240, 1.0f, 1.0f, FX_FLARE_CAMERA_MODE), 1u);
  EXPECT_EQ(fx_SpriteCount(), uint32_t(FX_SPRITES));
}

TEST_F(Effects, LensFlareOnlyInTheChaseView) {
  ASSERT_EQ(fx_EffectsInitPlatform(1, 2, 0, 8, 5), 1u);
  ASSERT_EQ(fx_FrameSetCamera(), 1u);
  fx_SpritesClear();
  fx_LensFlarePlatform(320, 240, 0.5f, 0.2f, 0);
  EXPECT_EQ(fx_SpriteCount(), 0u);
  fx_LensFlarePlatform(320, 240, 0.5f, 0.0f, FX_FLARE_CAMERA_MODE);
  EXPECT_EQ(fx_SpriteCount(), 0u);
  fx_LensFlarePlatform(320, 240, 0.5f, 0.2f, FX_FLARE_CAMERA_MODE);
  EXPECT_EQ(fx_SpriteCount(), 16u);
}

// Split screen: the frame's effect quads are made again for each further
// view's camera and rectangle, as many as for the first view, and a view
// that already has them gets nothing added; the 3D pass leaves the whole
// screen's projection behind it.
TEST_F(Effects, QuadsAreMadeOnceForEachView) {
  ASSERT_EQ(fx_EffectsInitPlatform(2, 2, 0, 1, 5), 1u);  // night: the car's light sprites
  MakeWorld();
  const GE_HANDLE front = MakeCamera();  // at the origin, looking along +z
  FX_CAR_INPUT car{};
  // A car 12 ahead facing the camera, its headlights towards it.
  const GE_MATRIX body{{-1, 0, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, 12}};
  car.body = &body;
  car.heading[2] = -1.0f;
  for (int l = 0; l < 2; ++l) {
    const float p[3] = {l ? 0.6f : -0.6f, 0.0f, 9.7f};
    std::memcpy(car.lights[l], p, sizeof p);
    std::memcpy(car.lightsLast[l], p, sizeof p);
    car.lightDirection[l][2] = -1.0f;
  }
  for (FX_WHEEL& w : car.wheels) w = FX_WHEEL{-1, 0, 0, {0, -0.3f, 12}};
  car.lightColour[0] = car.lightColour[1] = car.lightColour[2] = 1.0f;
  FX_FRAME_INPUT f{500, 0, 3, 1, &car};
  fx_EffectsPlatform(&f);
  auto centres = [] {
    uint32_t n = 0;
    PRIM_QUAD* q = nullptr;
    std::vector<float> x;
    if (fx_GetPrimBufferPlatform(&n, &q))
      for (uint32_t i = 0; i < n; ++i) x.push_back(0.25f * (q[i].v[0].x + q[i].v[1].x + q[i].v[2].x + q[i].v[3].x));
    return x;
  };
  const std::vector<float> first = centres();
  ASSERT_FALSE(first.empty());
  for (float x : first) EXPECT_NEAR(x, 320.0f, 60.0f);
  // The same camera and rectangle: nothing is made again.
  EXPECT_EQ(fx_ViewBeginPlatform(), 1u);
  EXPECT_EQ(centres(), first);
  // The right half of a side-by-side pair, with a camera 3 to the left.
  const GE_HANDLE left = MakeCamera(-3.0f, 0.0f, 0.0f);
  ge_SetViewRect(320.0f, 0.0f, 320.0f, 480.0f);
  EXPECT_EQ(fx_ViewBeginPlatform(), 1u);
  const std::vector<float> second = centres();
  ASSERT_EQ(second.size(), first.size());
  for (float x : second) EXPECT_GT(x, 480.0f);  // right of the half's centre, inside it
  for (float x : second) EXPECT_LT(x, 640.0f);
  // Drawn in 2 and 4 views: each view draws its own quads once, and the
  // projection is the whole screen's afterwards.
  for (uint32_t count : {2u, 4u}) {
    const GE_HANDLE cameras[4] = {front, left, front, left};
    GD_VIEW views[4];
    ASSERT_EQ(gd_LayoutViews(views, count, 640, 480, cameras), 1u);
    ASSERT_EQ(gd_SetViews(count, views), 1u);
    hostdd_TestSetRecording(true);
    hostdd_TestClearDrawRecords();
    ASSERT_EQ(gd_BeginDraw(), 1u);
    EXPECT_EQ(gd_Draw3D(), 1u);
    ASSERT_EQ(gd_EndDraw(), 1u);
    uint32_t additive = 0;
    for (const HostDDDrawRecord& r : hostdd_TestDrawRecords())
      additive += r.renderStates[D3DRENDERSTATE_ALPHABLENDENABLE] &&
                  r.renderStates[D3DRENDERSTATE_SRCBLEND] == D3DBLEND_ONE &&
                  r.renderStates[D3DRENDERSTATE_DESTBLEND] == D3DBLEND_ONE && r.type == D3DPT_TRIANGLELIST &&
                  r.vertexCount == 4 && r.indexCount == 6;
    EXPECT_EQ(additive, count * first.size()) << count << " views";
    float view[12], sx, sy, cx, cy, n, fa;
    ASSERT_EQ(ge_GetViewParams(view, &sx, &sy, &cx, &cy, &n, &fa), 1u);
    EXPECT_EQ(cx, 320.0f);
    EXPECT_EQ(cy, 240.0f);
    gd_SetViews(0, nullptr);
    hostdd_TestSetRecording(false);
  }
}

// A car standing on Indonesian gravel, then sliding on it: the dust only
// comes with speed or slide, and the car gets dirty.
TEST_F(Effects, GravelDustNeedsSpeedAndDirtiesTheCar) {
  ASSERT_EQ(fx_EffectsInitPlatform(2, 0, 0, 1, 5), 1u);
  FX_CAR_INPUT car{};
  const GE_MATRIX body{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 10}};
  car.body = &body;
  car.heading[2] = 1.0f;
  for (FX_WHEEL& w : car.wheels) w = FX_WHEEL{2, 0, 0, {0, -0.3f, 10}};
  car.lightColour[0] = car.lightColour[1] = car.lightColour[2] = 1.0f;
  FX_FRAME_INPUT f{0, 0, 3, 1, &car};
  auto rate = [](uint32_t h) {
    PFX_EMITTER* e = nullptr;
    return pfx_EmitterGetPointer(h, &e) ? e->rate : -1.0f;
  };
  f.clock = 500;
  fx_EffectsPlatform(&f);
  EXPECT_EQ(rate(fx_State.car[0].carSet), 0.0f);
  EXPECT_EQ(rate(fx_State.car[0].set[0][0]), 0.0f);
  car.speed = 20.0f;
  car.wheels[2].a = car.wheels[3].a = 1.0f;
  for (uint32_t frame = 0; frame < 200; ++frame) {
    f.clock += 170;
    fx_EffectsPlatform(&f);
  }
  EXPECT_NEAR(rate(fx_State.car[0].carSet), 0.6f * 20.0f + 2 * 40.0f, 1e-3f);
  EXPECT_NEAR(rate(fx_State.car[0].set[0][0]), 0.72f * 20.0f + 10.0f, 1e-3f);
  EXPECT_GT(fx_State.car[0].dirt.level, 0.1f);
  EXPECT_LT(fx_State.car[0].dirt.colour[0], 170.0f);  // towards the ground's brown
  uint32_t quads = 0;
  PRIM_QUAD* q = nullptr;
  ASSERT_EQ(pfx_GetPrimBuffer(&quads, &q), 1u);
  EXPECT_GT(quads, 20u);
}

}  // namespace
