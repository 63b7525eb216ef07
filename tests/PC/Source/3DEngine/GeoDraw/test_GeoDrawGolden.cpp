// A whole race frame of a small scene through the engine and the software
// device: a world grid of ground cells, a sky dome, a near box and a far
// fogged box, drawn by the geometry pipeline and the race pass at 160 x 120
// in 16 bits as the game runs, checked at a few probe pixels with a
// tolerance (the 5-6-5 steps and any rounding change stay inside it).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "Host/Display/HostDisplayTest.h"
#include "PC/Source/3DEngine/DRender/DRender.h"
#include "PC/Source/3DEngine/GeoDraw/GeoDraw.h"
#include "tests/support/EngineScene.h"

namespace {

constexpr uint32_t kW = 160, kH = 120;
constexpr uint32_t kSky = 0x4070D0, kGround = 0x308030, kBox = 0xC08040, kFog = 0xC8C8D2;

// A flat square of ground at y = 0: two up-facing triangles.
GE_OBJECT_DATA* GroundCell(float x0, float z0, float size) {
  GE_OBJECT_DATA* d = ge_ObjectDataAlloc(4, 1, 2, 0);
  const float v[12] = {x0, 0, z0, x0 + size, 0, z0, x0, 0, z0 + size, x0 + size, 0, z0 + size};
  std::memcpy(d->vertices, v, sizeof v);
  d->normals[1] = 1.0f;
  const uint16_t tris[2][3] = {{0, 2, 1}, {1, 2, 3}};
  const float below[3] = {x0, -10.0f, z0};
  for (uint32_t t = 0; t < 2; ++t) {
    GE_TRIANGLE& g = d->triangles[t];
    g.plane = t;
    for (int k = 0; k < 3; ++k) g.vertex[k] = tris[t][k], g.normal[k] = 0, g.colour[k] = 0xFF000000u | kGround;
    g.flags = GE_TRI_OPAQUE;
    SetPlane(d, t, below);
  }
  return d;
}

// A dome of one colour above the horizon, closed below it.
GE_OBJECT_DATA* Dome(float radius) {
  constexpr int kRings = 5, kSegs = 12;
  GE_OBJECT_DATA* d = ge_ObjectDataAlloc((kRings + 1) * kSegs, 1, 2 * kRings * kSegs, 0);
  for (int r = 0; r <= kRings; ++r)
    for (int s = 0; s < kSegs; ++s) {
      const float th = 3.14159265f * float(r) / float(kRings), ph = 6.2831853f * float(s) / float(kSegs);
      float* v = d->vertices + 3 * (r * kSegs + s);
      v[0] = radius * std::sin(th) * std::cos(ph), v[1] = radius * std::cos(th), v[2] = radius * std::sin(th) * std::sin(ph);
    }
  uint32_t t = 0;
  for (int r = 0; r < kRings; ++r)
    for (int s = 0; s < kSegs; ++s) {
      const uint16_t a = uint16_t(r * kSegs + s), b = uint16_t(r * kSegs + (s + 1) % kSegs);
      const uint16_t tris[2][3] = {{a, b, uint16_t(a + kSegs)}, {b, uint16_t(b + kSegs), uint16_t(a + kSegs)}};
      for (const auto& tri : tris) {
        GE_TRIANGLE& g = d->triangles[t];
        g.plane = t;
        for (int k = 0; k < 3; ++k) g.vertex[k] = tri[k], g.colour[k] = 0xFF000000u | kSky;
        ++t;
      }
    }
  return d;
}

class GeoDrawGolden : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    hostdd_TestReset();
    hostdd_TestSetModes({{kW, kH, 16}});
    drender_Exit();
    ASSERT_EQ(drender_Init(nullptr, 0), 1u);
    ASSERT_EQ(drender_InitDisplayMode(kW, kH, DRENDER_DEFAULT_FLAGS), 1u);
    hostdd_TestSetKeepFrames(true);
    ge_SetScreenSize(kW, kH, 1.0f, 16);
    gd_SetViews(0, nullptr);
    gd_SetFilterMode(5);
  }
  void TearDown() override {
    gd_SetViews(0, nullptr);
    drender_Exit();
    hostdd_TestReset();
    EngineTest::TearDown();
  }

  void Scene(uint32_t fog) {
    const GE_HANDLE camera = MakeCamera(0.0f, 1.5f, 0.0f);
    ge_CameraSetFarPlane(camera, 100.0f);
    const GE_HANDLE world = MakeWorld();
    GE_WORLD* w = nullptr;
    ge_WorldGetPointer(&w, world);
    const float origin[3] = {-50.0f, 0.0f, -10.0f};
    ASSERT_NE(ge_WorldCreateGrid(w, 4, 4, 25.0f, 25.0f, origin), nullptr);
    for (uint32_t x = 0; x < 4; ++x)
      for (uint32_t z = 0; z < 4; ++z) {
        const float x0 = origin[0] + 25.0f * float(x), z0 = origin[2] + 25.0f * float(z);
        const float centre[3] = {x0 + 12.5f, 0.0f, z0 + 12.5f};
        ASSERT_NE(ge_WorldAddSegment(w, x, z, GroundCell(x0, z0, 25.0f), 18.0f, centre), nullptr);
      }
    ge_SetAmbient(1.0f, 1.0f, 1.0f);
    ge_SetSunColour(0.0f, 0.0f, 0.0f);
    GE_HANDLE sky = 0;
    ASSERT_EQ(ge_ObjectCreate(&sky), 1u);
    ge_ObjectValid(sky)->lods = Dome(90.0f);
    ge_SetSkyObject(sky);
    ge_ObjectPutCurrentWorld(MakeObject(MakeBoxLevel(1.0f), 2.0f, 0.0f, 1.0f, 8.0f));
    ge_ObjectPutCurrentWorld(MakeObject(MakeBoxLevel(3.0f), 5.5f, 10.0f, 3.0f, 55.0f));
    ge_SetFogMode(fog);
    ge_SetFogStart(0.3f);
    ge_SetFogEnd(1.0f);
    ge_SetFogColour(kFog >> 16, (kFog >> 8) & 0xFF, kFog & 0xFF);
  }

  void Frame() {
    ASSERT_EQ(gd_BeginDraw(), 1u);
    EXPECT_EQ(gd_Draw3D(), 1u);
    ASSERT_EQ(gd_EndDraw(), 1u);
    ASSERT_EQ(gd_Flip(), 1u);
  }

  // The presented pixel as 0xRRGGBB, from 5-6-5.
  uint32_t Pixel(uint32_t x, uint32_t y) {
    const HostDDFrame& f = hostdd_TestLastPresented();
    const uint8_t* p = f.pixels.data() + y * f.pitch + x * 2;
    const uint32_t v = uint32_t(p[0]) | uint32_t(p[1]) << 8;
    const uint32_t r = (v >> 11) & 31, g = (v >> 5) & 63, b = v & 31;
    return ((r << 3 | r >> 2) << 16) | ((g << 2 | g >> 4) << 8) | (b << 3 | b >> 2);
  }
};

// Channel by channel within a tolerance.
::testing::AssertionResult Near(uint32_t got, uint32_t want, int tolerance) {
  for (int s = 0; s <= 16; s += 8) {
    const int a = int((got >> s) & 0xFF), b = int((want >> s) & 0xFF);
    if (std::abs(a - b) > tolerance)
      return ::testing::AssertionFailure() << std::hex << "got " << got << ", want " << want;
  }
  return ::testing::AssertionSuccess();
}

// Probes: the sky above, the near ground, the near box's front face, and
// the far box's front face, which fog blends a third of the way to the fog
// colour (fog from 30 % of the far plane, the face at 52 %).
TEST_F(GeoDrawGolden, SmallSceneProbes) {
  struct Probe {
    const char* what;
    uint32_t x, y, colour, fogged;
    int tolerance;
  } probes[] = {
      {"sky", 80, 10, kSky, kSky, 8},
      {"sky at the edge", 3, 40, kSky, kSky, 8},
      {"near ground", 20, 110, kGround, kGround, 8},
      {"near box", 80, 66, kBox, kBox, 8},
      {"far box", 95, 58, kBox, 0xC29770, 12},
  };
  for (uint32_t fog : {0u, 1u}) {
    Scene(fog);
    Frame();
    for (const Probe& p : probes)
      EXPECT_TRUE(Near(Pixel(p.x, p.y), fog ? p.fogged : p.colour, p.tolerance)) << p.what << ", fog " << fog;
    // The ground meets the sky at the horizon, the camera's height above
    // the ground plane: rows above 60 are sky, rows below 64 ground.
    EXPECT_TRUE(Near(Pixel(40, 56), kSky, 8)) << "fog " << fog;
    EXPECT_FALSE(Near(Pixel(40, 64), kSky, 24)) << "fog " << fog;
  }
}

}  // namespace
