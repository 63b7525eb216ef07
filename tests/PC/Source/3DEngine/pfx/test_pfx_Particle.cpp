// Particle types and force systems: the pools, the life limits and the
// force sums.
#include <gtest/gtest.h>

#include <string>

#include "PC/Source/3DEngine/pfx/pfx_Internal.h"
#include "tests/support/LogCapture.h"
#include "tests/support/MemoryBudget.h"

namespace {

// Checks the pools of particle types and force systems, which hand out handles counted from 1 and
// keep 0 for none, and the values their setters store. A system holds a linked list of named
// forces and a sum of direction times strength over that list, which must be right again after
// each add or change. The pools are global, so the fixture empties them after each test.
class Particle : public ::testing::Test {
 protected:
  // CreateDefaultsAndPool ends with every particle slot taken; without the deletes the next test's
  // create would fail.
  void TearDown() override { pfx_Shutdown(), pfx_ParticleDeleteAll(), pfx_SystemDeleteAll(); }
};

TEST_F(Particle, CreateDefaultsAndPool) {
  uint32_t h = 0;
  ASSERT_EQ(pfx_ParticleCreate(&h), 1u);
  EXPECT_EQ(h, 1u);
  const PFX_PARTICLE* p = pfx_ParticleFromHandle(h);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->reserved, 1.0f);
  EXPECT_EQ(p->rateScale, 1.0f);
  EXPECT_EQ(p->alpha, 1.0f);
  EXPECT_EQ(p->red + p->green + p->blue, 0.0f);  // black until coloured
  EXPECT_EQ(p->texture, 0u);

  uint32_t handles[PFX_MAX_PARTICLES] = {h};
  for (uint32_t i = 1; i < PFX_MAX_PARTICLES; ++i) ASSERT_EQ(pfx_ParticleCreate(&handles[i]), 1u);
  // A handle is the slot index plus 1, so the last slot, index 511, gives 512.
  EXPECT_EQ(handles[PFX_MAX_PARTICLES - 1], 512u);
  uint32_t extra = 0;
  EXPECT_EQ(pfx_ParticleCreate(&extra), 0u);
  // Deleting zeroes the caller's handle; the freed slot is taken next.
  uint32_t victim = 7;
  EXPECT_EQ(pfx_ParticleDelete(&victim), 1u);
  EXPECT_EQ(victim, 0u);
  EXPECT_EQ(pfx_ParticleSetType(7, 5), 0u);
  ASSERT_EQ(pfx_ParticleCreate(&extra), 1u);
  EXPECT_EQ(extra, 7u);
  uint32_t bad = 513;
  // Deleting a handle outside the pool counts as done and still zeroes the caller's variable.
  EXPECT_EQ(pfx_ParticleDelete(&bad), 1u);
  EXPECT_EQ(bad, 0u);
  for (uint32_t bogus : {0u, 513u}) EXPECT_EQ(pfx_ParticleSetAlpha(bogus, 0.5f), 0u);

  LogCapture log;
  EXPECT_EQ(pfx_ParticleGetPointer(1, nullptr), 0u);
  EXPECT_TRUE(log.contains("pfx_ParticleGetPointer: ppParticle==NULL"));
}

// Life is limited to 0..30 first, then the variance to at most the limited life: 40 and 50 become
// 30 and 30, -1 and 5 become 0 and 0. A negative variance is kept.
TEST_F(Particle, LifeTable) {
  uint32_t h = 0;
  ASSERT_EQ(pfx_ParticleCreate(&h), 1u);
  struct Row {
    float life, variance, wantLife, wantVariance;
  } rows[] = {{-1.0f, 5.0f, 0.0f, 0.0f},
              {40.0f, 50.0f, 30.0f, 30.0f},
              {2.0f, 1.0f, 2.0f, 1.0f},
              {2.0f, -1.0f, 2.0f, -1.0f}};
  for (const Row& r : rows) {
    ASSERT_EQ(pfx_ParticleSetLife(h, r.life, r.variance), 1u);
    EXPECT_EQ(pfx_ParticleFromHandle(h)->life, r.wantLife) << r.life;
    EXPECT_EQ(pfx_ParticleFromHandle(h)->lifeVariance, r.wantVariance) << r.life;
  }
}

TEST_F(Particle, ForceSums) {
  uint32_t s = 0;
  ASSERT_EQ(pfx_SystemCreate(&s), 1u);
  PFX_SYSTEM* sys = pfx_SystemFromHandle(s);
  EXPECT_EQ(sys->sum[0] + sys->sum[1] + sys->sum[2], 0.0f);
  EXPECT_EQ(pfx_SystemSetForce(s, "gravity", 0, -1, 0, 1), 0u);  // empty list

  ASSERT_EQ(pfx_SystemAddForce(s, "gravity", 0.0f, -1.0f, 0.0f, 4.5f), 1u);
  EXPECT_EQ(sys->sum[1], -4.5f);
  ASSERT_EQ(pfx_SystemAddForce(s, "wind", 2.0f, 0.0f, 0.0f, 0.5f), 1u);
  EXPECT_EQ(sys->sum[0], 1.0f);
  EXPECT_EQ(sys->sum[1], -4.5f);
  EXPECT_STREQ(sys->forces->name, "wind");  // newest first

  // Names match whatever their case but only as a whole, so "grav" below finds nothing. The new
  // product, -2 * 1, replaces the old -4.5.
  ASSERT_EQ(pfx_SystemSetForce(s, "GRAVITY", 0.0f, -2.0f, 0.0f, 1.0f), 1u);
  EXPECT_EQ(sys->sum[1], -2.0f);
  EXPECT_EQ(pfx_SystemSetForce(s, "grav", 0, 0, 0, 0), 0u);
  EXPECT_EQ(pfx_SystemSetForce(s, nullptr, 0, 0, 0, 0), 0u);

  // Two forces of one name: the newest is changed.
  ASSERT_EQ(pfx_SystemAddForce(s, "Gravity", 0.0f, -1.0f, 0.0f, 1.0f), 1u);
  ASSERT_EQ(pfx_SystemSetForce(s, "gravity", 0.0f, -3.0f, 0.0f, 1.0f), 1u);
  // -2 from the older force plus -3 from the newest; changing the older one instead would give -3
  // - 1 = -4.
  EXPECT_EQ(sys->sum[1], -5.0f);

  const std::string longName(100, 'x');
  ASSERT_EQ(pfx_SystemAddForce(s, longName.c_str(), 0, 0, 0, 0), 1u);
  // The name is cut to 79 characters, which leaves room for the terminator.
  EXPECT_EQ(std::string(sys->forces->name), std::string(79, 'x'));
  ASSERT_EQ(pfx_SystemAddForce(s, nullptr, 0, 0, 0, 0), 1u);
  EXPECT_STREQ(sys->forces->name, "");
}

TEST_F(Particle, DeletingFreesEveryBlock) {
  MemoryBudget budget;
  uint32_t s = 0, p = 0;
  ASSERT_EQ(pfx_SystemCreate(&s), 1u);
  for (int i = 0; i < 3; ++i) pfx_SystemAddForce(s, "f", 1, 0, 0, 1);
  ASSERT_EQ(pfx_ParticleCreate(&p), 1u);
  // One block for the system, three for its forces and one for the particle type.
  EXPECT_EQ(budget.Live(), 5);
  pfx_SystemDelete(&s);
  pfx_ParticleDelete(&p);
  EXPECT_EQ(budget.Live(), 0);
  // A failed allocation leaves nothing behind.
  ASSERT_EQ(pfx_SystemCreate(&s), 1u);
  // From here every allocation fails, and both calls must report it by returning 0.
  budget.Allow(0);
  EXPECT_EQ(pfx_SystemAddForce(s, "f", 1, 0, 0, 1), 0u);
  EXPECT_EQ(pfx_ParticleCreate(&p), 0u);
  budget.Allow(-1);
  pfx_SystemDeleteAll();
  EXPECT_EQ(budget.Live(), 0);
}

}  // namespace
