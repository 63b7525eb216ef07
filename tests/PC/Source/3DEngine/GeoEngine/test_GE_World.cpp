// Worlds and lights: light lists, sun direction, deleting a world with its
// grid, the pools.
#include <gtest/gtest.h>

#include "tests/support/EngineScene.h"
#include "tests/support/LogCapture.h"
#include "tests/support/MemoryBudget.h"

namespace {

using World = EngineTest;

// Walks the next links instead of reading lightCount, so a broken chain shows up even when the
// counter is right. A null head gives 0.
int Count(const GE_LIGHT* l) {
  int n = 0;
  for (; l; l = l->next) ++n;
  return n;
}

// The first puts name no world and must land in w1, so the test relies on MakeWorld having
// selected it and on ge_WorldCreate leaving that selection alone.
TEST_F(World, LightListTable) {
  LogCapture log;
  GE_HANDLE w1 = MakeWorld(), w2;
  ASSERT_EQ(ge_WorldCreate(&w2), 1u);
  GE_WORLD* a = ge_WorldFromHandle(w1);
  GE_WORLD* b = ge_WorldFromHandle(w2);
  GE_HANDLE l1, l2, l3;
  ASSERT_EQ(ge_LightCreate(&l1, GE_LIGHT_POINT), 1u);
  ASSERT_EQ(ge_LightCreate(&l2, GE_LIGHT_SPOT), 1u);
  ASSERT_EQ(ge_LightCreate(&l3, GE_LIGHT_INERT), 1u);
  ge_LightPutCurrentWorld(l1);
  ge_LightPutCurrentWorld(l2);
  ge_LightPutCurrentWorld(l2);  // counted once
  EXPECT_EQ(a->lightCount, 2u);
  EXPECT_EQ(Count(a->lights), 2);
  // Deleting the head keeps the rest; the other world has no lights.
  ASSERT_EQ(ge_LightDelete(&l2), 1u);
  EXPECT_EQ(Count(a->lights), 1);
  EXPECT_EQ(a->lights, ge_LightFromHandle(l1));
  // A light moved to another world leaves both lists whole.
  ge_LightPutCurrentWorld(l3);
  // Selecting w2 is what turns the next put into a move, since the call files the light under the
  // selected world.
  ge_WorldSelect(w2);
  ge_LightPutCurrentWorld(l3);
  EXPECT_EQ(Count(a->lights), 1);
  EXPECT_EQ(Count(b->lights), 1);
  // Bad handles and types.
  EXPECT_EQ(ge_LightDelete(&l2), 0u);
  EXPECT_TRUE(log.contains("Called by module ->"));
  GE_HANDLE bad = 0;
  EXPECT_EQ(ge_LightCreate(&bad, 4), 0u);
  EXPECT_TRUE(log.contains("ge_LightCreate: Invalid type of Light."));
}

TEST_F(World, LightPoolAndObjectReference) {
  LogCapture log;
  GE_HANDLE h[GE_MAX_LIGHTS];
  for (GE_HANDLE& l : h) ASSERT_EQ(ge_LightCreate(&l, GE_LIGHT_POINT), 1u);
  GE_HANDLE extra = 0;
  EXPECT_EQ(ge_LightCreate(&extra, GE_LIGHT_POINT), 0u);
  EXPECT_TRUE(log.contains("ge_LightCreate: Maximum number of lights already reached."));
  GE_HANDLE o;
  ASSERT_EQ(ge_ObjectCreate(&o), 1u);
  ASSERT_EQ(ge_ObjectAttachLight(o, h[5]), 1u);
  ASSERT_EQ(ge_LightDelete(&h[5]), 1u);
  // The object's pointer has to be cleared along with the light, or it would keep pointing at a
  // pool slot that another light may take.
  EXPECT_EQ(ge_ObjectValid(o)->light, nullptr);
}

TEST_F(World, SunDirectionTable) {
  GE_HANDLE w = MakeWorld();
  GE_WORLD* p = ge_WorldFromHandle(w);
  EXPECT_NEAR(p->sunDirection[0], 0.4444f, 1e-4f);
  EXPECT_NEAR(p->sunDirection[2], 0.7778f, 1e-4f);
  // A vector this short is stored as zero instead of being scaled up to length 1.
  ge_WorldSetSunDirection(w, 0.0f, 0.0f, 0.00005f);
  EXPECT_EQ(p->sunDirection[2], 0.0f);
  // The length is 5, so the stored direction is 3/5 and 4/5.
  ge_WorldSetSunDirection(w, 0.0f, 3.0f, 4.0f);
  EXPECT_FLOAT_EQ(p->sunDirection[1], 0.6f);
  EXPECT_FLOAT_EQ(p->sunDirection[2], 0.8f);
}

TEST(WorldLife, DeleteCurrentWorldWithGridFreesEverything) {
  MemoryBudget budget;
  ASSERT_EQ(ge_Init(), 1u);
  // Taken after ge_Init, so what the engine itself holds is in the baseline. The first check then
  // measures the world, grid and segments alone, and the last one the whole engine.
  const int before = budget.Live();
  GE_HANDLE w;
  ASSERT_EQ(ge_WorldCreate(&w), 1u);
  ge_WorldSelect(w);
  GE_WORLD* p = ge_WorldFromHandle(w);
  const float origin[3] = {0, 0, 0};
  ASSERT_NE(ge_WorldCreateGrid(p, 2, 2, 10.0f, 10.0f, origin), nullptr);
  for (uint32_t i = 0; i < 4; ++i) {
    const float v[9] = {0, 0, 5, 1, 0, 5, 0, 1, 5};
    const float c[3] = {0.5f, 0.5f, 5.0f};
    // i runs over the four cells as (0,0), (1,0), (0,1), (1,1). The world takes over the level, as
    // its deletion must bring the budget back.
    ASSERT_NE(ge_WorldAddSegment(p, i & 1, i >> 1, MakeTriangleLevel(v, 1), 1.0f, c), nullptr);
  }
  EXPECT_EQ(ge_WorldAddSegment(p, 2, 0, nullptr, 1.0f, origin), nullptr);
  ASSERT_EQ(ge_WorldDelete(&w), 1u);
  EXPECT_EQ(ge_State.world, nullptr);
  EXPECT_EQ(budget.Live(), before);
  ge_Shutdown();
  EXPECT_EQ(budget.Live(), 0);
}

TEST_F(World, DeletedWorldLeavesItsObjectsAndLightsUnlinked) {
  GE_HANDLE w = MakeWorld(), a, b, l;
  ASSERT_EQ(ge_ObjectCreate(&a), 1u);
  ASSERT_EQ(ge_ObjectCreate(&b), 1u);
  ASSERT_EQ(ge_LightCreate(&l, GE_LIGHT_POINT), 1u);
  ge_ObjectPutWorld(a, w);
  ge_ObjectPutWorld(b, w);
  ge_LightPutCurrentWorld(l);
  ASSERT_EQ(ge_WorldDelete(&w), 1u);
  // A link left over from the deleted world would lead a later put or delete into objects of a
  // list that no longer exists.
  EXPECT_EQ(ge_ObjectValid(b)->next, nullptr);
  EXPECT_EQ(ge_ObjectValid(a)->prev, nullptr);
  // The objects can go into another world and be deleted safely.
  GE_HANDLE w2 = MakeWorld();
  ASSERT_EQ(ge_ObjectPutWorld(a, w2), 1u);
  ASSERT_EQ(ge_ObjectDelete(&b), 1u);
  EXPECT_EQ(ge_WorldFromHandle(w2)->objects, ge_ObjectValid(a));
  EXPECT_EQ(ge_WorldFromHandle(w2)->objects->next, nullptr);
}

TEST_F(World, UnlinkAndPool) {
  LogCapture log;
  GE_HANDLE w = MakeWorld(), a, b;
  ASSERT_EQ(ge_ObjectCreate(&a), 1u);
  ASSERT_EQ(ge_ObjectCreate(&b), 1u);
  ge_ObjectPutWorld(w, a);
  GE_OBJECT* ob = ge_ObjectValid(b);
  GE_OBJECT dummy{};
  ob->next = &dummy;  // links of an object not in the list stay as they are
  EXPECT_EQ(ge_WorldUnlinkObject(ge_WorldFromHandle(w), ob), 1u);
  EXPECT_EQ(ob->next, &dummy);
  ob->next = nullptr;
  GE_HANDLE extra[GE_MAX_WORLDS];
  // Starts at 1 because MakeWorld already holds one place in the pool. The loop fills the rest,
  // and extra[0] is left for the create that must fail.
  for (int i = 1; i < GE_MAX_WORLDS; ++i) ASSERT_EQ(ge_WorldCreate(&extra[i]), 1u);
  EXPECT_EQ(ge_WorldCreate(&extra[0]), 0u);
  EXPECT_TRUE(log.contains("Warning!"));
  EXPECT_TRUE(log.contains("ge_WorldCreate: Maximum number of worlds already reached."));
}

}  // namespace
