// Skid marks: the module's lifecycle, the strip state machine, the fade
// band, drawing and frames that allocate nothing.
#include <gtest/gtest.h>

#include <cmath>

#include "PC/Source/3DEngine/skid/skid_Internal.h"
#include "tests/support/LogCapture.h"
#include "tests/support/MemoryBudget.h"
#include "tests/support/ParticleScene.h"

namespace {

// Drives skid mark generators as a moving wheel would and checks the strips they lay. Step moves
// the wheel, says whether it skids and updates the generator; that one update both advances the
// strip, committing a segment to the generator's ring once the wheel has gone far enough, and
// appends quads to the buffer in skidmark_State shared by all generators. skidmark_FrameBegin
// empties that buffer, so tests that count quads call it just before the update they watch. Start
// must come first, as the module refuses its calls until it is initialised.
class Skid : public ParticleTest {
 protected:
  void TearDown() override {
    skidmark_Shutdown();
    ParticleTest::TearDown();
  }
  // The display must be open before skidmark_Init, which refuses without one. The view is written
  // after it, straight into the module's state, so these tests need no camera.
  void Start() {
    OpenDisplay();
    ASSERT_EQ(skidmark_Init(), 1u);
    ASSERT_EQ(skidmark_TypeCreate(&type_), 1u);
    // The order is alpha, red, green, blue. With alpha 100 and no colour, element [0] of a
    // segment's edge values shows the fade directly.
    skidmark_TypeSetColour(type_, 100.0f, 0.0f, 0.0f, 0.0f);
    // Identity view, near 1, far 100, screen centre (320, 240).
    PFX_VIEW_SNAPSHOT& v = skidmark_State.view;
    v = PFX_VIEW_SNAPSHOT{};
    v.M[0] = v.M[4] = v.M[8] = 1.0f;
    // scaleY is negative because screen y grows downwards while world y grows upwards.
    v.scaleX = 320.0f, v.scaleY = -320.0f, v.centreX = 320.0f, v.centreY = 240.0f;
    v.nearDist = 1.0f, v.farDist = 100.0f, v.invFar = 0.01f;
  }
  // A generator as the effects set them up, at (0, -1, z).
  uint32_t MakeGenerator(uint32_t n = 50, float z = 5.0f) {
    uint32_t g = 0;
    EXPECT_EQ(skidmark_GeneratorCreate(&g, n), 1u);
    skidmark_GeneratorSetSide(g, 1.0f, 0.0f, 0.0f);
    // The width is laid off to both sides of the wheel along the side vector, so the strip runs
    // from x = -0.12 to 0.12.
    skidmark_GeneratorSetWidth(g, 0.12f);
    skidmark_GeneratorSetMinLength(g, 0.5f);
    skidmark_GeneratorSetMaxLength(g, 5.0f);
    skidmark_GeneratorSetType(g, type_);
    skidmark_GeneratorSetPosition(g, 0.0f, -1.0f, z);
    return g;
  }
  // Moves the wheel along z by dz and updates, skidding or not.
  void Step(uint32_t g, float dz, bool skidding) {
    SKIDMARK_GENERATOR* gen = skidmark_GeneratorFromHandle(g);
    skidmark_GeneratorSetPosition(g, gen->P[0], gen->P[1], gen->P[2] + dz);
    // The skid state has to be set before the update, which acts on it together with the new
    // position.
    skidding ? skidmark_GeneratorStart(g) : skidmark_GeneratorStop(g);
    ASSERT_EQ(skidmark_GeneratorUpdateHandle(g), 1u);
  }
  // Sums the alive marks of the ring, so a pending segment, not yet committed, is not counted.
  static uint32_t Committed(uint32_t g) {
    const SKIDMARK_GENERATOR* gen = skidmark_GeneratorFromHandle(g);
    uint32_t n = 0;
    for (uint32_t i = 0; i < gen->elementCount; ++i) n += gen->ElementBuffer[i].alive;
    return n;
  }
  uint32_t type_ = 0;
};

// The order matters: StateMachineTable compares with >= to decide which steps lead up to a state.
enum State { kIdle, kStarted, kOpen };

// Started means that the strip has a first edge but no segment yet; open means that at least one
// segment is committed and the next joins on to it.
State StateOf(uint32_t g) {
  const uint32_t f = skidmark_GeneratorFromHandle(g)->flags;
  if (f & SKIDMARK_STRIP_STARTED) return kStarted;
  if (f & SKIDMARK_STRIP_OPEN) return kOpen;
  return kIdle;
}

TEST_F(Skid, LifecycleBeforeInit) {
  LogCapture log;
  uint32_t h = 0, n = 0;
  PRIM_QUAD* q = nullptr;
  SKIDMARK_TYPE* type = nullptr;
  // The calls run in order while the array is filled, all before skidmark_Init, and each must
  // refuse with 0 instead of touching state that does not exist yet.
  const uint32_t results[] = {
      skidmark_TypeCreate(&h), skidmark_TypeSetColour(1, 1, 1, 1, 1), skidmark_TypeGetPointer(1, &type),
      skidmark_GetPrimBuffer(&n, &q), skidmark_FrameBegin(), skidmark_FrameSetCamera(),
      skidmark_FrameSetFog(), skidmark_GeneratorAllocate(&h), skidmark_GeneratorCreate(&h, 50),
      skidmark_GeneratorDelete(&h), skidmark_GeneratorDeleteAll(), skidmark_ClearAll(),
      skidmark_GeneratorSetPosition(1, 0, 0, 0), skidmark_GeneratorSetWidth(1, 1),
      skidmark_GeneratorSetType(1, 1), skidmark_GeneratorStart(1), skidmark_GeneratorStop(1),
      skidmark_GeneratorUpdateHandle(1)};
  for (uint32_t r : results) EXPECT_EQ(r, 0u);
  EXPECT_EQ(skidmark_Init(), 0u);
  EXPECT_TRUE(log.contains("skidmark_Init: DRender not initiated"));
  EXPECT_EQ(skidmark_Shutdown(), 1u);
  EXPECT_EQ(skidmark_Shutdown(), 1u);

  Start();
  EXPECT_EQ(skidmark_GetPrimBuffer(nullptr, &q), 0u);
  EXPECT_TRUE(log.contains("skidmark_GetPrimBuffer: "));
  EXPECT_EQ(skidmark_GetPrimBuffer(&n, &q), 1u);
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(q, skidmark_State.PrimBuffer);
  // A type's record; an unknown handle or no out gives none.
  ASSERT_EQ(skidmark_TypeCreate(&h), 1u);
  ASSERT_EQ(skidmark_TypeGetPointer(h, &type), 1u);
  EXPECT_EQ(type->alpha + type->red + type->green + type->blue, 0.0f);
  EXPECT_EQ(type->texture, 0u);
  EXPECT_EQ(skidmark_TypeGetPointer(h + 1, &type), 0u);
  // A failed lookup also clears the out pointer, so the record found before cannot be used by
  // mistake.
  EXPECT_EQ(type, nullptr);
  EXPECT_EQ(skidmark_TypeGetPointer(h, nullptr), 0u);
  // A ring of 0 elements is refused and the generator deleted again.
  EXPECT_EQ(skidmark_GeneratorCreate(&h, 0), 0u);
  EXPECT_EQ(h, 0u);
  // The first slot is free again, so a refused create costs no generator.
  EXPECT_EQ(skidmark_State.generators[0], nullptr);
  EXPECT_EQ(skidmark_Shutdown(), 1u);
  EXPECT_EQ(skidmark_Shutdown(), 1u);
}

TEST_F(Skid, Refusals) {
  Start();
  LogCapture log;
  // The update checks for a generator, then its ring, then its type. The test supplies one at a
  // time so that each refusal is reached in turn.
  EXPECT_EQ(skidmark_GeneratorUpdate(nullptr), 0u);
  EXPECT_TRUE(log.contains("skidmark_GeneratorUpdate: No Generator"));
  uint32_t g = 0;
  ASSERT_EQ(skidmark_GeneratorAllocate(&g), 1u);
  EXPECT_EQ(skidmark_GeneratorUpdateHandle(g), 0u);
  EXPECT_TRUE(log.contains("skidmark_GeneratorUpdate: No ElementBuffer"));
  ASSERT_EQ(skidmark_GeneratorAllocateElementBuffer(&g, 4), 1u);
  EXPECT_EQ(skidmark_GeneratorUpdateHandle(g), 0u);
  EXPECT_TRUE(log.contains("skidmark_GeneratorUpdate: No Type assigned"));
  // Start created a single type, so none of 0, 129 and 5 names one.
  EXPECT_EQ(skidmark_GeneratorSetType(g, 0), 0u);
  EXPECT_EQ(skidmark_GeneratorSetType(g, 129), 0u);
  EXPECT_EQ(skidmark_GeneratorSetType(g, 5), 0u);
  // Deleting zeroes the handle it is given; the copy leaves g as a stale handle for the update
  // below.
  uint32_t gone = g;
  EXPECT_EQ(skidmark_GeneratorDelete(&gone), 1u);
  EXPECT_EQ(gone, 0u);
  EXPECT_EQ(skidmark_GeneratorUpdateHandle(g), 0u);
  // All slots can be filled only because the generator deleted above gave its slot back.
  for (uint32_t i = 0; i < SKIDMARK_MAX_GENERATORS; ++i) ASSERT_EQ(skidmark_GeneratorAllocate(&g), 1u);
  EXPECT_EQ(skidmark_GeneratorAllocate(&g), 0u);
  EXPECT_TRUE(log.contains("skidmark_GeneratorAllocate: Maximum Number of Generators reached"));
}

TEST_F(Skid, StateMachineTable) {
  Start();
  enum Event { kStop, kShort, kSegment, kJump };
  // Distances for the events, set against the minimum length 0.5 and the maximum 5: 0.3 is too
  // short to commit, 1 makes a segment and 6 is taken as a jump, which ends the strip without
  // bridging the gap.
  const float moves[] = {0.0f, 0.3f, 1.0f, 6.0f};
  struct Row {
    State from;
    Event event;
    State to;
    uint32_t committed;
    bool pending;
  } rows[] = {
      {kIdle, kStop, kIdle, 0, false},       {kIdle, kShort, kStarted, 0, false},
      {kStarted, kStop, kIdle, 0, false},    {kStarted, kShort, kStarted, 0, true},
      {kStarted, kSegment, kOpen, 1, false}, {kStarted, kJump, kIdle, 0, false},
      {kOpen, kStop, kIdle, 1, false},       {kOpen, kShort, kOpen, 1, true},
      {kOpen, kSegment, kOpen, 2, false},    {kOpen, kJump, kIdle, 1, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << "from " << r.from << " event " << r.event);
    skidmark_GeneratorDeleteAll();
    const uint32_t g = MakeGenerator();
    // A first skidding update without movement sets the start edge; a further one of length 1
    // commits a segment and opens the strip. Rows from kOpen therefore begin with one committed
    // segment.
    if (r.from >= kStarted) Step(g, 0.0f, true);
    if (r.from == kOpen) Step(g, 1.0f, true);
    ASSERT_EQ(StateOf(g), r.from);
    Step(g, moves[r.event], r.event != kStop);
    EXPECT_EQ(StateOf(g), r.to);
    EXPECT_EQ(Committed(g), r.committed);
    const SKIDMARK_GENERATOR* gen = skidmark_GeneratorFromHandle(g);
    EXPECT_EQ((gen->flags & SKIDMARK_PENDING) != 0, r.pending);
    // Stopping an open strip takes the alpha of its last newer edge to 0; element 0 is the only
    // segment here.
    if (r.from == kOpen && r.event == kStop) {
      EXPECT_EQ(gen->ElementBuffer[0].newer[0], 0.0f);
    }
  }
}

TEST_F(Skid, StripFadesInAndOut) {
  Start();
  const uint32_t g = MakeGenerator();
  Step(g, 0.0f, true);
  Step(g, 0.3f, true);  // shorter than the minimum: pending only
  // The wheel has now gone 0.6 in all, more than the minimum, but this step no longer skids, so
  // nothing is committed.
  Step(g, 0.3f, false);
  EXPECT_EQ(Committed(g), 0u);  // a short skid leaves no mark

  Step(g, 0.0f, true);
  Step(g, 1.0f, true);
  Step(g, 1.0f, true);
  const SKIDMARK_GENERATOR* gen = skidmark_GeneratorFromHandle(g);
  // The short skid used no element, so the new strip begins at index 0.
  const SKIDMARK_ELEMENT& first = gen->ElementBuffer[0];
  EXPECT_EQ(first.older[0], 0.0f);  // fades in from its start edge
  EXPECT_EQ(first.newer[0], 100.0f);
  EXPECT_EQ(first.older[1], 0.0f);
  // Segments join: the second's older edge is the first's newer edge.
  const SKIDMARK_ELEMENT& second = gen->ElementBuffer[1];
  // Corners run round the quad: 0 and 1 are the newer edge, 2 and 3 the older. Corner 2 thus meets
  // corner 1 of the segment before, and corner 3 meets corner 0.
  EXPECT_EQ(second.corner[2][0], first.corner[1][0]);
  EXPECT_EQ(second.corner[3][2], first.corner[0][2]);
  EXPECT_EQ(second.older[0], 100.0f);
  EXPECT_FLOAT_EQ(first.corner[0][0], -0.12f);
  EXPECT_FLOAT_EQ(first.corner[1][0], 0.12f);
  Step(g, 1.0f, false);
  EXPECT_EQ(second.newer[0], 0.0f);  // fades out along the last segment
}

// A segment keeps its alpha until 30 more have followed it, then loses some with each commit up to
// the 40th and stays as it is after that. The loop keeps its own expected values beside those of
// the module.
TEST_F(Skid, FadeBand) {
  Start();
  const uint32_t g = MakeGenerator(50);
  Step(g, 0.0f, true);
  Step(g, 1.0f, true);
  Step(g, 1.0f, true);  // the segment watched: element 1
  // Element 1 is watched because element 0 starts with an older edge of 0, where no fading would
  // show. The 47 commits in all fit the ring of 50, so it is not overwritten.
  const SKIDMARK_ELEMENT& el = skidmark_GeneratorFromHandle(g)->ElementBuffer[1];
  float newer = 100.0f, older = 100.0f;
  for (int further = 1; further <= 45; ++further) {
    Step(g, 1.0f, true);
    const int i = 40 - further;  // its index in the band
    if (i == 0) {
      newer *= 0.9f;
      older *= 0.8f;
    } else if (i == 1) {
      older *= 0.9f;
    } else if (i >= 2 && i < 10) {
      newer *= 0.75f;
      older *= 0.75f;
    }
    if (further == 30) {
      EXPECT_EQ(el.newer[0], 100.0f);
    }
    if (further == 31) {
      EXPECT_FLOAT_EQ(el.older[0], 75.0f);
    }
    EXPECT_FLOAT_EQ(el.newer[0], newer) << further;
    EXPECT_FLOAT_EQ(el.older[0], older) << further;
  }
  // Eight factors of 0.75 leave about 10.01 of 100, and the last one of 0.9 about 9.01.
  EXPECT_LT(el.newer[0], 10.0f);
}

TEST_F(Skid, Drawing) {
  Start();
  struct Row {
    float startZ;
    // The last update draws the segment it commits, at depths of about 1 to 2, in both rows. The
    // first segment counts only if its start edge is deep enough: 0.009 is refused, while 0.011 is
    // drawn although it lies before the near distance of 1.
    uint32_t drawn;
  } rows[] = {{0.009f, 1}, {0.011f, 2}};
  for (const Row& r : rows) {
    skidmark_GeneratorDeleteAll();
    const uint32_t g = MakeGenerator(50, r.startZ);
    Step(g, 0.0f, true);
    Step(g, 1.0f, true);
    skidmark_FrameBegin();
    Step(g, 1.0f, true);
    EXPECT_EQ(skidmark_State.count, r.drawn) << r.startZ;
  }

  // Colours out of range are limited before packing; fog per corner.
  skidmark_TypeSetColour(type_, 300.0f, -5.0f, 256.0f, 10.5f);
  skidmark_State.fog = PFX_FOG_SNAPSHOT{1, 0.1f, 1.0f, 100.0f, 0};
  skidmark_GeneratorDeleteAll();
  const uint32_t g = MakeGenerator(50, 49.0f);
  Step(g, 0.0f, true);
  Step(g, 1.0f, true);
  skidmark_FrameBegin();
  Step(g, 0.0f, true);  // pending (not moved) and the committed segment
  ASSERT_EQ(skidmark_State.count, 2u);
  // The pending segment is written first, so the committed one, from depth 49 to 50, is quad 1.
  const PRIM_QUAD& seg = skidmark_State.PrimBuffer[1];
  // Alpha 300 and green 256 are limited to 255, red -5 to 0, and blue 10.5 loses its fraction and
  // gives 0x0A.
  EXPECT_EQ(seg.v[0].diffuse, 0xFF00FF0Au);
  EXPECT_EQ(seg.v[2].diffuse, 0x0000FF0Au);  // start edge: alpha 0
  EXPECT_EQ(seg.v[0].specular, 215u << 24);   // newer edge at depth 50
  EXPECT_FLOAT_EQ(seg.v[0].rhw, 1.0f / 50.0f);
  EXPECT_FLOAT_EQ(seg.v[0].z, 1.0f - 1.05f / 50.0f);
  // 320 * 0.12 / 50 = 0.768 left of the centre, which is 319.232.
  EXPECT_FLOAT_EQ(seg.v[0].x, 320.0f - 320.0f * 0.12f / 50.0f);
  EXPECT_EQ(seg.v[2].u, 1.0f);
  EXPECT_EQ(seg.v[2].v, 1.0f);
  skidmark_State.fog = PFX_FOG_SNAPSHOT{};

  // A type never coloured draws transparent black.
  uint32_t plain = 0;
  ASSERT_EQ(skidmark_TypeCreate(&plain), 1u);
  skidmark_GeneratorSetType(g, plain);
  Step(g, 1.0f, true);
  skidmark_FrameBegin();
  Step(g, 0.0f, true);
  // Quad 0 is again the pending segment, which takes the type set last; the segments committed
  // earlier come after it.
  EXPECT_EQ(skidmark_State.PrimBuffer[0].v[0].diffuse, 0u);
}

TEST_F(Skid, BufferCapAcrossGenerators) {
  Start();
  const uint32_t a = MakeGenerator(300, 2.0f);
  const uint32_t b = MakeGenerator(300, 2.0f);
  for (uint32_t g : {a, b}) {
    Step(g, 0.0f, true);
    // Each step of 0.6 exceeds the minimum and commits, which fills the ring exactly. The wheel
    // ends at z = 182, beyond the far distance of 100, yet these segments are still counted below.
    for (int i = 0; i < 300; ++i) Step(g, 0.6f, true);
    EXPECT_EQ(Committed(g), 300u);
  }
  skidmark_FrameBegin();
  Step(a, 0.0f, true);
  // 300 committed segments and one pending. The second generator would add another 301, but only
  // 199 places are left of the 500.
  EXPECT_EQ(skidmark_State.count, 301u);
  Step(b, 0.0f, true);
  EXPECT_EQ(skidmark_State.count, 500u);
}

TEST_F(Skid, ClearAllClosesOpenStrips) {
  Start();
  const uint32_t g = MakeGenerator();
  Step(g, 0.0f, true);
  Step(g, 1.0f, true);
  Step(g, 1.0f, true);
  ASSERT_EQ(StateOf(g), kOpen);
  // The wheel stands at z = 7. Clearing must reset the strip state along with the ring, or the
  // next segment would join on to an edge that is gone.
  ASSERT_EQ(skidmark_ClearAll(), 1u);
  EXPECT_EQ(Committed(g), 0u);
  skidmark_FrameBegin();
  Step(g, 1.0f, true);  // a new strip where the wheel is, no sliver to the origin
  EXPECT_EQ(StateOf(g), kStarted);
  EXPECT_EQ(skidmark_State.count, 0u);
  Step(g, 1.0f, true);
  const SKIDMARK_GENERATOR* gen = skidmark_GeneratorFromHandle(g);
  // The cursor is at the segment committed last. Its older edge lies at 8, where the wheel was
  // when the new strip began.
  EXPECT_FLOAT_EQ(gen->ElementBuffer[gen->cursor].corner[2][2], 8.0f);
  // A ring of one overwrites its segment at every commit.
  const uint32_t one = MakeGenerator(1);
  Step(one, 0.0f, true);
  for (int i = 0; i < 3; ++i) Step(one, 1.0f, true);
  EXPECT_EQ(Committed(one), 1u);
  // The commits end at z = 6, 7 and 8, and the last one is what remains.
  EXPECT_FLOAT_EQ(skidmark_GeneratorFromHandle(one)->ElementBuffer[0].corner[0][2], 8.0f);
}

TEST_F(Skid, FramesAllocateNothing) {
  Start();
  uint32_t wheels[32];
  for (uint32_t& g : wheels) {
    g = MakeGenerator(50, 3.0f);
    Step(g, 0.0f, true);
    // 60 commits take each ring of 50 past its end before the budget is set, so the frames below
    // overwrite old segments from the start.
    for (int i = 0; i < 60; ++i) Step(g, 0.7f, true);
  }
  LogCapture log;
  MemoryBudget budget;
  // An allocation in the loop would now fail.
  budget.Allow(0);
  for (int frame = 0; frame < 60; ++frame) {
    skidmark_FrameBegin();
    skidmark_FrameSetFog();
    // The wheels rest in every tenth frame and stop skidding in every twentieth, so pending
    // segments, closed strips and new starts all occur. Their 32 * 50 segments also exceed the 500
    // quads, which covers the full buffer.
    for (uint32_t g : wheels) Step(g, frame % 10 == 9 ? 0.0f : 0.7f, frame % 20 != 19);
  }
  EXPECT_TRUE(log.all().empty());
  EXPECT_EQ(Committed(wheels[0]), 50u);
}

}  // namespace
