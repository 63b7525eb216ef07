/*
 * Feeds hand-made impacts to the car damage code and checks what a hit leaves behind: a dent in
 * the exterior model, mechanical damage picked by a random roll, and broken lights. A hit is
 * written into the impact record of the car's area, and car_DamageUpdate turns it into a damage
 * block plus an event with change flags. car_DamageApply then reads both and alters the physics
 * parameters. Since the mechanical part hangs on car_Random, tests that expect a certain part seed
 * the generator just before the hit. Model tests publish an engine object through slot 0 of
 * game_CarModels, which has to happen before the hit.
 */
#include "Source/g_car_damage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "PC/Source/3DEngine/GeoEngine/GE_Internal.h"
#include "PC/Source/Game/game_CarModels.h"
#include "Source/g_car_engine.h"
#include "tests/Source/car_race_fixture.h"

namespace {

// Seeds the physics generator so that the next damage roll is `roll`.
void SeedForRoll(uint32_t roll) {
  // Tries seeds from 1 upwards until the first draw modulo 5 matches. The roll must be 0 to 4; for
  // a larger value no seed matches and the loop does not end.
  for (uint32_t seed = 1;; ++seed) {
    car_RandomSeed(seed);
    if (static_cast<uint32_t>(car_Random()) % 5u == roll) {
      // The trial draw has already advanced the generator, so the seed is set again; otherwise the
      // hit would get the second draw.
      car_RandomSeed(seed);
      return;
    }
  }
}

// Sets just the step strength and step point, then runs one damage update. The point is three
// floats in the car's own frame, which is why body points can be passed unchanged.
void Hit(TestCar& car, float strength, const float* point) {
  car.area.impact.stepStrength = strength;
  std::memcpy(car.area.impact.stepPoint, point, 3 * sizeof(float));
  car_DamageUpdate(&car.racer);
}

// A car's exterior model as an engine object of four levels, each with its
// own vertices and demolished positions (counts may be made to differ),
// reached by the physics through the engine-backed race links.
struct EngineModel {
  // attach() hands out raw pointers into these vectors, so they must be filled first and not
  // resized while the model is attached.
  std::vector<float> demolished[4];
  uint32_t demolishedCount[4] = {0, 0, 0, 0};
  bool hasSets = true;
  GE_HANDLE exterior = 0;

  EngineModel() {
    ge_Init();
    ge_ObjectCreate(&exterior);
  }
  ~EngineModel() {
    // Slot 0 still holds the object handle and pointers into the demolished vectors; it is cleared
    // before the engine shuts down and the vectors are destroyed, so nothing stale reaches the
    // next test.
    game_CarModels[0] = GAME_CAR_MODEL{};
    ge_Shutdown();
  }
  // Level l holds these vertices (x, y, z each) and one triangle over the
  // first two, whose plane starts at a mark that a recomputation clears.
  void SetLevel(uint32_t l, const std::vector<float>& v) {
    const uint32_t n = static_cast<uint32_t>(v.size() / 3);
    GE_OBJECT_DATA* d = ge_ObjectDataAlloc(n, 1, 1, 0);
    std::memcpy(d->vertices, v.data(), v.size() * sizeof(float));
    // Two corners share vertex 1, so the triangle has no area, and a level needs at least two
    // vertices.
    d->triangles[0].vertex[1] = d->triangles[0].vertex[2] = 1;
    d->planes[0] = 7.0f;
    GE_OBJECT* o = ge_ObjectValid(exterior);
    // Level 0 replaces whatever levels the object had, so it must be set first and the others
    // after it in order. Its block becomes the object's own and is not freed here, unlike the
    // block passed to ge_ObjectAddLOD below.
    if (l == 0) {
      ge_ObjectFreeLevels(o);
      o->lods = d;
      return;
    }
    ge_ObjectAddLOD(o, d, 10.0f * static_cast<float>(l));
    ge_ObjectDataFree(d);
  }
  float* vertices(uint32_t l) const {
    float* v = nullptr;
    uint32_t n = 0;
    ge_ObjectGetLODVertices(&v, &n, exterior, l);
    return v;
  }
  // Looks at the level 0 mark alone. The exact comparison works because 7.0 is stored and read
  // back without arithmetic.
  bool PlanesRecomputed() const { return ge_ObjectValid(exterior)->lods->planes[0] != 7.0f; }
  void attach(CAR_RACE_LINKS* links) {
    GAME_CAR_MODEL& m = game_CarModels[0];
    m.exterior = exterior;
    for (int l = 0; l < 4; ++l) {
      // Without sets the pointers are null, which is how a model with no demolished shape is
      // presented to the physics.
      m.demolished[l] = hasSets ? demolished[l].data() : nullptr;
      m.demolishedCount[l] = demolishedCount[l];
    }
    // The links are made from slot 0, so this comes after the slot is filled.
    game_CarModelLinks(links);
  }
};

}  // namespace

TEST(CarDamage, RadiusAndSeverityByStrength) {
  struct Row { float strength, radius, severity; };
  // A severity of -1 means that the row checks the radius alone. Floats near 6000 lie about 0.0005
  // apart, so adding 0.001 gives a value truly above 6000, where the mechanical range starts.
  const Row rows[] = {{5000.0f, 0.75f, -1.0f},
                      {10000.0f, 1.0f, 0.473684f},
                      {6000.0f + 1.0e-3f, 0.9f, 0.2f},
                      {25000.0f, 1.0f, 1.0f},
                      {90000.0f, 1.0f, 1.0f}};
  for (const Row& r : rows) {
    EXPECT_NEAR(car_DentRadius(r.strength), r.radius, 1e-5f) << r.strength;
    if (r.severity >= 0.0f) {
      EXPECT_NEAR(car_DamageSeverity(r.strength), r.severity, 1e-5f);
    }
  }
}

TEST(CarDamage, ThresholdsAndPreference) {
  // Strength, preference: whether the body is dented and whether a
  // mechanical roll happened (the random generator moved).
  struct Row { float strength; uint32_t mode; bool dent, rolled; };
  // The two limits differ at their edge: exactly 5000 already dents, while exactly 6000 does not
  // yet roll. Mode 1 keeps the dent but drops the roll, and mode 0 drops both.
  const Row rows[] = {{4000.0f, 2, false, false}, {5000.0f, 2, true, false},
                      {6000.0f, 2, true, false},  {7000.0f, 2, true, true},
                      {7000.0f, 1, true, false},  {7000.0f, 0, false, false}};
  for (const Row& r : rows) {
    TestCar car;
    car.links.damageMode = r.mode;
    const float p[3] = {car.physics.body.points[0][0], car.physics.body.points[0][1],
                        car.physics.body.points[0][2]};
    // A known state makes a draw visible afterwards: if the state is still 1234, no roll took
    // place.
    car_RandomSeed(1234);
    Hit(car, r.strength, p);
    EXPECT_EQ((car.area.damage.flags & DAMAGE_FLAG_BODY) != 0, r.dent) << r.strength;
    EXPECT_EQ(car_RandomState() != 1234u, r.rolled) << r.strength << " mode " << r.mode;
    if (!r.rolled) {
      EXPECT_EQ(car.area.event.changeFlags, 0u);
      EXPECT_EQ(car.area.damage.suspension[0] + car.area.damage.brakes[0] +
                    car.area.damage.drivetrain + car.area.damage.gearbox +
                    car.area.damage.steerOffset[0],
                0.0f);
    }
  }
}

TEST(CarDamage, DentMovesVerticesByDistance) {
  TestCar car;
  // Mode 1 dents without a mechanical roll, so the result does not depend on the generator.
  car.links.damageMode = 1;
  EngineModel model;
  // Level 0: one vertex 0.5 m and one 1 m from the impact at the origin.
  // Level 1: counts differ from its demolished set and must stay untouched.
  for (uint32_t l = 0; l < 4; ++l) {
    model.SetLevel(l, {0.5f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f});
    model.demolished[l] = {0.5f, -1.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    model.demolishedCount[l] = 2;
  }
  // Must precede attach(), which copies the counts into the slot.
  model.demolishedCount[1] = 1;
  model.attach(&car.links);
  const float p[3] = {0.0f, 0.0f, 0.0f};
  Hit(car, 7000.0f, p);  // radius 1
  // The weight is 1 - (distance / radius)^2: at 0.5 m with radius 1 it is 0.75, and the target y
  // is -1, so y goes from 0 to -0.75. The second vertex lies exactly on the radius, has weight 0
  // and keeps y = 1 although its target is 0.
  EXPECT_FLOAT_EQ(model.vertices(0)[1], -0.75f);  // (1 - 0.25) of the way
  EXPECT_FLOAT_EQ(model.vertices(0)[4], 1.0f);
  EXPECT_FLOAT_EQ(model.vertices(1)[1], 0.0f);
  EXPECT_FLOAT_EQ(model.vertices(3)[1], -0.75f);
  EXPECT_TRUE(model.PlanesRecomputed());
  // The sum of the four entries is fixed here, not which of them receives it.
  EXPECT_NEAR(car.area.damage.hits[0] + car.area.damage.hits[1] + car.area.damage.hits[2] +
                  car.area.damage.hits[3],
              0.0625f, 1e-6f);
}

TEST(CarDamage, ModelWithoutSetsStillTakesDamage) {
  for (bool withModel : {false, true}) {
    TestCar car;
    EngineModel model;
    model.SetLevel(0, {0.5f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f});
    model.hasSets = false;
    // In the first pass the engine object exists but the car's links do not point to it; in the
    // second they do, with null sets.
    if (withModel) model.attach(&car.links);
    // At front corner 0 every roll damages something.
    const float* c = car.physics.body.points[0];
    for (uint32_t roll = 0; roll < 5; ++roll) {
      // Cleared for each roll, or damage left by the previous one would satisfy the check below.
      car.area.damage = DAMAGE_BLOCK{};
      SeedForRoll(roll);
      Hit(car, 20000.0f, c);
      const DAMAGE_BLOCK& d = car.area.damage;
      EXPECT_TRUE(d.flags & DAMAGE_FLAG_BODY);
      // The steering offset is signed, so its magnitude is taken; a negative offset could
      // otherwise cancel the other parts.
      EXPECT_GT(std::fabs(d.steerOffset[0]) + d.suspension[0] + d.brakes[0] + d.drivetrain +
                    d.gearbox,
                0.0f)
          << "roll " << roll;
    }
    EXPECT_FALSE(model.PlanesRecomputed());
  }
}

// Rolls used here: 0 for steering, 1 for suspension, 2 for brakes and 4 for the gearbox. Strengths
// of 25000 and above give severity 1.
TEST(CarDamage, MechanicalRules) {
  const float s02 = 6000.0f + 1.0e-3f;  // severity 0.2
  {  // Steering: the first hit, then the sum rule.
    TestCar car;
    const float* c = car.physics.body.points[0];
    SeedForRoll(0);
    Hit(car, s02, c);
    EXPECT_NEAR(car.area.damage.steerOffset[0], -0.006f, 1e-6f);
    EXPECT_EQ(car.area.event.changeFlags, uint32_t{DAMAGE_FLAG_STEERING});
    car.area.damage.steerOffset[0] = car.area.damage.steerOffset[1] = -0.1f;
    SeedForRoll(0);
    Hit(car, s02, c);
    // With both offsets preset to -0.1, the same light hit brings this one back to -0.05 instead
    // of adding to it.
    EXPECT_NEAR(car.area.damage.steerOffset[0], -0.05f, 1e-6f);
    // Roll 0 at a rear corner: nothing mechanical.
    car.area.damage = DAMAGE_BLOCK{};
    SeedForRoll(0);
    Hit(car, 20000.0f, car.physics.body.points[2]);
    // The change flags are not reset by the test, so this also relies on the update clearing those
    // of the hit before.
    EXPECT_EQ(car.area.event.changeFlags, 0u);
    EXPECT_EQ(car.area.damage.steerOffset[0] + car.area.damage.steerOffset[1], 0.0f);
  }
  {  // Suspension at severity 1: 0.5, then 0.5 x 3.5 limited to 0.6.
    TestCar car;
    const float* c = car.physics.body.points[2];
    SeedForRoll(1);
    Hit(car, 30000.0f, c);
    EXPECT_FLOAT_EQ(car.area.damage.suspension[2], 0.5f);
    EXPECT_EQ(car.area.event.corner, 2u);
    // The first hit has used up its draw, so the same roll needs a new seed.
    SeedForRoll(1);
    Hit(car, 30000.0f, c);
    EXPECT_FLOAT_EQ(car.area.damage.suspension[2], 0.6f);
  }
  {  // Gearbox 0.49 with bit 0 becomes 0.833 and gains bits 1 and 2.
    TestCar car;
    car.area.damage.gearbox = 0.49f;
    car.area.damage.gearboxBits = 1;
    SeedForRoll(4);
    Hit(car, 30000.0f, car.physics.body.points[0]);
    // 0.833 is 0.49 x 1.7, and bits 0, 1 and 2 together make 1 + 2 + 4 = 7.
    EXPECT_NEAR(car.area.damage.gearbox, 0.833f, 1e-6f);
    EXPECT_EQ(car.area.damage.gearboxBits, 7u);
    EXPECT_TRUE(car.area.event.changeFlags & DAMAGE_FLAG_GEARBOX);
  }
  {  // Of two corners within reach the farther one is damaged.
    TestCar car;
    // The points are changed in place. Seen from x = 0.05, corner 0 is 0.05 m away and corner 1 is
    // 0.15 m away, both inside the 0.3 m reach, so the damage goes to corner 1.
    float(*pts)[3] = car.physics.body.points;
    pts[0][0] = 0.0f;
    pts[0][2] = 0.0f;
    pts[1][0] = 0.2f;
    pts[1][2] = 0.0f;
    const float p[3] = {0.05f, 0.0f, 0.0f};
    SeedForRoll(2);
    Hit(car, 30000.0f, p);
    EXPECT_GT(car.area.damage.brakes[1], 0.0f);
    EXPECT_EQ(car.area.damage.brakes[0], 0.0f);
    EXPECT_EQ(car.area.event.corner, 1u);
  }
}

TEST(CarDamage, ACornerIsInReachWithinThirtyCentimetresAcross) {
  // A hit near the rear right corner (body point 2): the corner takes the
  // damage when (dx^2 + dz^2) < 0.09; the height does not count.
  struct Row {
    // Near the limit: 0.2^2 + 0.2^2 = 0.08 is inside, 0.22^2 + 0.22^2 = 0.0968 is outside, and
    // 0.1^2 + 0.28^2 = 0.0884 is inside in spite of the 2 m height difference.
    float dx, dy, dz;
    bool reached;
  } rows[] = {
      {0.29f, 0.0f, 0.0f, true},  {0.31f, 0.0f, 0.0f, false}, {0.2f, 0.0f, 0.2f, true},
      {0.22f, 0.0f, 0.22f, false}, {0.0f, 3.0f, 0.1f, true},   {0.1f, -2.0f, 0.28f, true},
      {0.0f, 0.0f, -0.31f, false},
  };
  for (const Row& r : rows) {
    TestCar car;
    // 9 is a mark that no corner uses; it survives when the hit reaches none.
    car.area.event.corner = 9;
    const float* c2 = car.physics.body.points[2];
    const float p[3] = {c2[0] + r.dx, c2[1] + r.dy, c2[2] + r.dz};
    Hit(car, 30000.0f, p);
    EXPECT_EQ(car.area.event.corner, r.reached ? 2u : 9u) << r.dx << " " << r.dy << " " << r.dz;
  }
  // Two corners at the same distance: the later one.
  TestCar car;
  float(*pts)[3] = car.physics.body.points;
  // Both corners end up 0.1 m from the impact, so an equal distance must replace the earlier
  // choice.
  pts[0][0] = -0.1f;
  pts[0][2] = 0.0f;
  pts[1][0] = 0.1f;
  pts[1][2] = 0.0f;
  const float p[3] = {0.0f, 0.0f, 0.0f};
  Hit(car, 30000.0f, p);
  EXPECT_EQ(car.area.event.corner, 1u);
}

TEST(CarDamage, LightsBreakExceptOnRemoteCars) {
  for (uint32_t controller : {uint32_t{CAR_HUMAN}, uint32_t{CAR_REMOTE}}) {
    TestCar car(controller);
    // At the upper corner 9, with light 1 just beside it.
    const float* c9 = car.physics.body.points[9];
    const float p[3] = {c9[0], c9[1], c9[2]};
    const float lamp[3] = {c9[0] - 0.1f, c9[1], c9[2]};
    std::memcpy(car.data.lampPoint[1], lamp, sizeof lamp);
    // Lights break in this mode too, so they do not depend on the mechanical roll.
    car.links.damageMode = 1;
    Hit(car, 7000.0f, p);
    EXPECT_TRUE(car.area.damage.flags & DAMAGE_FLAG_BODY);
    if (controller == CAR_REMOTE) {
      EXPECT_EQ(car.area.brokenMask, 0u);
    } else {
      // 0x30 is bits 4 and 5 of the mask; light 1 is bit 1, tested below as 2. A remote car still
      // gets its dent flag but leaves the mask at 0.
      EXPECT_EQ(car.area.brokenMask & 0x30u, 0x30u);  // the edges beside corner 1
      EXPECT_TRUE(car.area.brokenMask & 2u);
    }
  }
}

TEST(CarDamage, FinishedCarTakesNoDamageAndKeepsNoChangeFlags) {
  TestCar car;
  // A leftover flag, so that the test can tell clearing from never setting: the update must drop
  // it even though the finished car takes no damage.
  car.area.event.changeFlags = DAMAGE_FLAG_SUSPENSION;
  car.racer.sim.finished = 1;
  Hit(car, 30000.0f, car.physics.body.points[0]);
  EXPECT_EQ(car.area.damage.flags, 0u);
  EXPECT_EQ(car.area.event.changeFlags, 0u);
}

TEST(CarDamage, ApplyTurnsTheBlockIntoCarParameters) {
  TestCar car;
  int comments = 0;
  car.links.context = &comments;
  // The context pointer carries the counter, since a lambda used as a plain function pointer
  // cannot capture it.
  car.links.commentRoll = [](void* c, uint32_t, uint32_t kind) {
    EXPECT_EQ(kind, 3u);
    ++*static_cast<int*>(c);
  };
  DAMAGE_BLOCK& d = car.area.damage;
  // The steering offset follows this flag in the block, not the change flags, which name no
  // steering below.
  d.flags = DAMAGE_FLAG_STEERING;
  d.steerOffset[0] = -0.01f;
  d.suspension[1] = 0.5f;
  d.brakes[2] = 0.25f;
  d.drivetrain = 0.5f;
  // Taken before the call, because applying the damage overwrites both values.
  const float spring1 = car.physics.springRate[1], torque = car.physics.torqueScale;
  car.physics.steerAngle[0] = 0.1f;
  car.area.event.changeFlags = DAMAGE_FLAG_SUSPENSION | DAMAGE_FLAG_BRAKES | DAMAGE_FLAG_DRIVETRAIN;
  car_DamageApply(&car.racer, 0.1f);
  // Three change flags in one call still give a single comment.
  EXPECT_EQ(comments, 1);
  // 0.1 - 0.01 = 0.09: the signed offset is added to the wheel's angle. Spring rate and torque
  // scale are multiplied by 1 - damage, here 0.5.
  EXPECT_FLOAT_EQ(car.physics.steerAngle[0], 0.09f);
  EXPECT_FLOAT_EQ(car.physics.springRate[1], spring1 * 0.5f);
  EXPECT_FLOAT_EQ(car.physics.brakeTorqueMax[2], 3000.0f);
  EXPECT_FLOAT_EQ(car.physics.torqueScale, torque * 0.5f);
  EXPECT_EQ(car.area.event.lastKind, uint32_t{DAMAGE_KIND_DRIVETRAIN});
  // The full 5 seconds remain although a step of 0.1 was passed, so a new message is not shortened
  // by the step that starts it.
  EXPECT_FLOAT_EQ(car.area.event.messageTimer, 5.0f);

  // A computer car only gets the comment.
  TestCar cpu(CAR_COMPUTER);
  cpu.links.context = &comments;
  cpu.links.commentRoll = car.links.commentRoll;
  // The copied block has 0.5 on suspension 1, so the spring rate would halve if the damage were
  // applied to this car. The comment counter is shared and therefore reaches 2.
  cpu.area.damage = d;
  cpu.area.event.changeFlags = DAMAGE_FLAG_SUSPENSION;
  const float cpuSpring = cpu.physics.springRate[1];
  car_DamageApply(&cpu.racer, 0.1f);
  EXPECT_EQ(comments, 2);
  EXPECT_EQ(cpu.physics.springRate[1], cpuSpring);
}

TEST(CarDamage, GearboxDamageChangesTheRatiosOnceTheFirstBitIsSet) {
  for (uint16_t bits : {uint16_t{0}, uint16_t{1}}) {
    TestCar car;
    ASSERT_GE(car.physics.gearCount, 4u);
    const float gearing = car_GearingFactor[car_SetupByte(&car.physics, CAR_SETUP_GEARING)];
    // 99 is a mark: it stays if the ratios are left alone and vanishes if they are rebuilt.
    car.physics.gearRatio[1] = car.physics.gearRatio[2] = 99.0f;
    car.area.damage.gearboxBits = bits;
    // Steering and gearbox change together: the gearbox names the kind.
    car.area.event.changeFlags = DAMAGE_FLAG_STEERING | DAMAGE_FLAG_GEARBOX;
    car_DamageApply(&car.racer, 0.1f);
    EXPECT_EQ(car.area.event.lastKind, uint32_t{DAMAGE_KIND_GEARBOX}) << bits;
    if (bits) {
      // The ratios are rebuilt from the car data and the setup's gearing, not scaled from their
      // current values, so repeated damage cannot compound. Index 1 is lowered by a tenth, index 2
      // raised by a tenth, and index 0 stays plain.
      EXPECT_FLOAT_EQ(car.physics.gearRatio[1], gearing * car.data.gearRatio[1] * 0.9f);
      EXPECT_FLOAT_EQ(car.physics.gearRatio[2], gearing * car.data.gearRatio[2] * 1.1f);
      EXPECT_FLOAT_EQ(car.physics.gearRatio[0], gearing * car.data.gearRatio[0]);
    } else {
      EXPECT_EQ(car.physics.gearRatio[1], 99.0f);
    }
  }
}

TEST(CarDamage, DriveChainAppliesTheSteeringOffset) {
  TestCar car;
  car.area.damage.flags = DAMAGE_FLAG_STEERING;
  car.area.damage.steerOffset[1] = 0.02f;
  // With neutral controls the steering itself gives 0, so the angle of wheel 1 after the step is
  // the offset alone.
  car.physics.controls = CAR_CONTROLS{};
  car_DriveStep(&car.racer.sim, 0.00625f);
  EXPECT_FLOAT_EQ(car.physics.steerAngle[0], 0.0f);
  EXPECT_FLOAT_EQ(car.physics.steerAngle[1], 0.02f);
}

TEST(CarDamage, BlockFromOutsideIsClamped) {
  // Comparisons with NaN are false, so a plain range check can let it through; it has to become 0
  // here, while infinity is cut to the upper limit.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  DAMAGE_BLOCK b{};
  b.gearboxBits = 0xFFFF;
  b.steerOffset[0] = -5.0f;
  b.steerOffset[1] = nan;
  b.suspension[0] = 3.0f;
  b.brakes[3] = -1.0f;
  b.drivetrain = std::numeric_limits<float>::infinity();
  b.gearbox = nan;
  b.hits[2] = nan;
  car_DamageBlockClamp(&b);
  // Four gearbox bits survive. The limits are compared exactly because clamping stores the limit
  // itself: -0.2 for steering, 0.6 for suspension, 0.5 for the drivetrain and 0 as the lower end
  // for brakes.
  EXPECT_EQ(b.gearboxBits, 0xFu);
  EXPECT_EQ(b.steerOffset[0], -0.2f);
  EXPECT_EQ(b.steerOffset[1], 0.0f);
  EXPECT_EQ(b.suspension[0], 0.6f);
  EXPECT_EQ(b.brakes[3], 0.0f);
  EXPECT_EQ(b.drivetrain, 0.5f);
  EXPECT_EQ(b.gearbox, 0.0f);
  EXPECT_EQ(b.hits[2], 0.0f);
}
