// Engine start-up and shut-down, the handle check of the four pools, the
// render settings and the ground footprints.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/support/EngineScene.h"
#include "tests/support/LogCapture.h"
#include "tests/support/MemoryBudget.h"

namespace {

using Engine = EngineTest;

TEST_F(Engine, HandleCheckTablePerKind) {
  GE_HANDLE c1, c2, c3, light, object, world;
  ASSERT_EQ(ge_CameraCreate(&c1), 1u);
  ASSERT_EQ(ge_CameraCreate(&c2), 1u);
  ASSERT_EQ(ge_CameraCreate(&c3), 1u);
  ASSERT_EQ(ge_LightCreate(&light, GE_LIGHT_POINT), 1u);
  ASSERT_EQ(ge_ObjectCreate(&object), 1u);
  ASSERT_EQ(ge_WorldCreate(&world), 1u);
  EXPECT_EQ(c1, 0x10001u);
  EXPECT_EQ(ge_HandleKind(light), 2u);
  EXPECT_EQ(ge_HandleKind(object), 3u);
  EXPECT_EQ(ge_HandleKind(world), 4u);
  struct Row {
    GE_HANDLE handle;
    bool camera;
  } rows[] = {{0, false},
              {light, false},            // wrong kind
              {0x10000u, false},         // slot 0
              {0x10000u | 11u, false},   // slot max + 1
              {0x10000u | 9u, false},    // empty slot
              {c1, true}};
  for (const Row& r : rows) EXPECT_EQ(ge_CameraFromHandle(r.handle) != nullptr, r.camera) << r.handle;
  // A hole after camera 2 keeps camera 3 valid; the deleted handle is refused.
  GE_HANDLE stale = c2;
  ASSERT_EQ(ge_CameraDelete(&c2), 1u);
  EXPECT_EQ(c2, 0u);
  EXPECT_NE(ge_CameraFromHandle(c3), nullptr);
  EXPECT_EQ(ge_CameraFromHandle(stale), nullptr);
  // The slot is taken again, under a handle the old holder cannot use.
  GE_HANDLE again;
  ASSERT_EQ(ge_CameraCreate(&again), 1u);
  EXPECT_EQ(again & 0x1FFu, stale & 0x1FFu);
  EXPECT_NE(again, stale);
  EXPECT_EQ(ge_CameraFromHandle(stale), nullptr);
}

// One slot taken again and again, far past the 128 uses a 7-bit generation
// would allow: every handle is new, of its kind and slot, and every earlier
// one is refused. A slot whose generations are all spent is not taken
// again: the next free slot serves instead.
TEST_F(Engine, StaleHandlesNeverNameANewItem) {
  GE_HANDLE keep;
  ASSERT_EQ(ge_LightCreate(&keep, GE_LIGHT_POINT), 1u);  // holds slot 1
  GE_HANDLE first = 0, last = 0;  // slot 2
  ASSERT_EQ(ge_LightCreate(&first, GE_LIGHT_POINT), 1u);
  const uint32_t slot = ge_HandleSlot(first);
  std::vector<GE_HANDLE> old{first};
  GE_HANDLE h = first;
  for (int i = 0; i < 1000; ++i) {
    ASSERT_EQ(ge_LightDelete(&h), 1u);
    ASSERT_EQ(ge_LightCreate(&h, GE_LIGHT_POINT), 1u);
    ASSERT_EQ(ge_HandleSlot(h), slot);
    ASSERT_EQ(ge_HandleKind(h), uint32_t(GE_KIND_LIGHT));
    old.push_back(h);
  }
  last = h;
  for (size_t i = 0; i + 1 < old.size(); ++i) {
    ASSERT_NE(old[i], last) << i;
    ASSERT_EQ(ge_LightFromHandle(old[i]), nullptr) << i;  // 128 and 256 back too
  }
  EXPECT_NE(ge_LightFromHandle(last), nullptr);
  // Spend the slot's generations (earlier tests of this run may have used
  // some): then the next light goes to the next slot.
  uint32_t uses = 1001;
  while (ge_HandleSlot(h) == slot && uses <= GE_HANDLE_GENERATIONS) {
    ASSERT_EQ(ge_LightDelete(&h), 1u);
    ASSERT_EQ(ge_LightCreate(&h, GE_LIGHT_POINT), 1u);
    ++uses;
  }
  EXPECT_NE(ge_HandleSlot(h), slot);
  EXPECT_LE(uses, GE_HANDLE_GENERATIONS + 1u);
  for (GE_HANDLE o : {first, last}) EXPECT_EQ(ge_LightFromHandle(o), nullptr);
}

TEST_F(Engine, EmptyObjectSlotWarns) {
  LogCapture log;
  EXPECT_EQ(ge_ObjectValid(0x30000u | 7u), nullptr);
  EXPECT_TRUE(log.contains("Warning!"));
  EXPECT_TRUE(log.contains("ge_ObjectValid: Object doesn't exist."));
  log.clear();
  EXPECT_EQ(ge_ObjectValid(0x30000u), nullptr);  // slot 0 is never occupied
  EXPECT_TRUE(log.contains("ge_ObjectValid: Object doesn't exist."));
  log.clear();
  EXPECT_EQ(ge_ObjectValid(0x20001u), nullptr);  // malformed: no message
  EXPECT_TRUE(log.all().empty());
}

TEST_F(Engine, SettingsTable) {
  ge_SetFogStart(2.0f);
  EXPECT_EQ(ge_Settings.fogStart, 1.0f);
  EXPECT_TRUE(std::isfinite(ge_Settings.fogScale));
  ge_SetFogStart(0.1f);
  ge_SetFogEnd(-3.0f);
  EXPECT_EQ(ge_Settings.fogEnd, 0.0f);
  EXPECT_EQ(ge_Settings.fogScale, 0.0f);
  ge_SetFadeStart(0.5f);
  EXPECT_FLOAT_EQ(ge_Settings.fadeScale, 510.0f);
  ge_SetFadeStart(1.0f);
  EXPECT_TRUE(std::isfinite(ge_Settings.fadeScale));
  EXPECT_EQ(ge_SetObjectTextureScale(0.25f), 1u);
  EXPECT_EQ(ge_SetObjectTextureScale(1.5f), 0u);
  EXPECT_EQ(ge_Settings.objectTextureScale, 0.25f);
  EXPECT_EQ(ge_SetWorldTextureScale(1.0f), 1u);
  ge_SetFogColour(0x112, 0x34, 0x56);
  EXPECT_EQ(ge_GetFogColour(), 0xFF123456u);
  ge_SetFogEnd(1.0f);
  float start, end, scale;
  uint32_t mode, colour;
  EXPECT_EQ(ge_GetFogParams(&mode, &start, &end, &scale, &colour), 1u);
  EXPECT_NEAR(scale, 283.33f, 0.01f);
}

TEST_F(Engine, DefaultsAndGettersWithoutCameraOrWorld) {
  EXPECT_EQ(ge_Settings.lodEnable, 1u);
  EXPECT_EQ(ge_Settings.fogColour, 0xFF000000u);
  float v[12], d[3];
  EXPECT_EQ(ge_GetViewParams(v, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 0u);
  EXPECT_EQ(ge_GetSunDirection(d), 0u);
  GE_HANDLE c = MakeCamera(1.0f, 2.0f, 3.0f);
  float xs, ys, cx, cy, n, f;
  ASSERT_EQ(ge_GetViewParams(v, &xs, &ys, &cx, &cy, &n, &f), 1u);
  EXPECT_FLOAT_EQ(xs, 320.0f);
  EXPECT_FLOAT_EQ(ys, -320.0f);
  EXPECT_FLOAT_EQ(v[9], -1.0f);
  EXPECT_FLOAT_EQ(v[11], -3.0f);
  (void)c;
}

TEST(EngineArea, OverlapTable) {
  auto cells = [](int x0, int z0, int x1, int z1) {
    GE_AREA a{};
    a.flags = GE_AREA_CELLS;
    a.x0 = x0, a.z0 = z0, a.x1 = x1, a.z1 = z1;
    return a;
  };
  auto rect = [](float x0, float z0, float x1, float z1) {
    GE_AREA a{};
    a.flags = GE_AREA_RECT;
    a.minX = x0, a.minZ = z0, a.maxX = x1, a.maxZ = z1;
    return a;
  };
  struct Row {
    GE_AREA a, b;
    uint32_t overlap;
  } rows[] = {
      {cells(0, 0, 2, 2), cells(2, 2, 4, 4), 1},    // touching at one cell
      {cells(0, 0, 2, 2), cells(3, 0, 4, 2), 0},
      {rect(0, 0, 1, 1), rect(1, 0, 2, 1), 1},      // shared edge
      {rect(0, 0, 1, 1), rect(1.5f, 0, 2, 1), 0},
      {cells(0, 0, 9, 9), rect(0, 0, 9, 9), 0},     // nothing in common
  };
  for (const Row& r : rows) EXPECT_EQ(gp_AreaOverlap(&r.a, &r.b), r.overlap);
}

TEST(EngineLife, InitTwiceThenShutdownLeavesNothing) {
  MemoryBudget budget;
  ASSERT_EQ(ge_Init(), 1u);
  GE_HANDLE o, w, l, c;
  ge_ObjectCreate(&o);
  ge_WorldCreate(&w);
  ge_LightCreate(&l, GE_LIGHT_SPOT);
  ge_CameraCreate(&c);
  ASSERT_EQ(ge_Init(), 1u);  // discards the scene, reuses nothing
  EXPECT_EQ(ge_ObjectValid(o), nullptr);
  ASSERT_EQ(ge_Shutdown(), 1u);
  EXPECT_EQ(budget.Live(), 0);
  EXPECT_EQ(ge_State.initialised, 0u);
}

// Every allocation of the start-up failing in turn: reported, and the half
// built engine shuts down without a crash or a leak.
TEST(EngineLife, FailedAllocationIsReported) {
  for (int n = 0; n < 40; ++n) {
    MemoryBudget budget;
    LogCapture log;
    budget.Allow(n);
    const uint32_t ok = ge_Init();
    budget.Allow(-1);
    if (!ok) {
      EXPECT_TRUE(log.contains("Called by module ->")) << n;
    }
    ge_Shutdown();
    EXPECT_EQ(budget.Live(), 0) << n;
  }
}

}  // namespace
