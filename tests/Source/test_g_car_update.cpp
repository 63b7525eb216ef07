// The physics step of a race's player array, the race's physics start and
// the car visuals: cars on the straight proving ground.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "Source/g_car_engine.h"
#include "Source/g_car_hash.h"
#include "Source/g_car_surface.h"
#include "Source/g_car_update.h"
#include "Source/g_cpu.h"
#include "Source/g_cpu_drive.h"
#include "Source/g_gamelogic.h"
#include "Source/g_main.h"
#include "Source/g_script.h"
#include "tests/support/CarRig.h"
#include "tests/support/LogCapture.h"
#include "tools/databuild/DemoDatabases.h"
#include "tools/drive/DriveMulti.h"
#include "tools/drive/DriveRun.h"

namespace {

// One physics tick at 160 per second. The step counts below convert with it: 100 steps are 0.625 s
// and 1600 steps are 10 s.
constexpr double kStep = 0.00625;

// n cars 10 m apart along the proving ground, 0.7 m up, as the player
// array of a race.
class StepRace {
 public:
  // The physics finds its cars, map and race options through globals, so all of them are set
  // before the first car is initialised. Only one StepRace should be stepped at a time, because a
  // second one would take over the same globals.
  explicit StepRace(std::vector<uint32_t> controllers) : n_(controllers.size()) {
    wcol_TrackMap = map_;
    cars_.reset(new CAR[n_]());
    // Five matrices per car, car i owning 5 * i to 5 * i + 4. The cars are given pointers into
    // this vector, so it gets its full size here and must not grow afterwards.
    mats_.assign(5 * n_, GE_MATRIX{});
    game_Globals.players = cars_.get();
    game_CarCount = static_cast<uint16_t>(n_);
    game_Globals.raceTime = 0;
    event_State = EVENT_STATE{};
    game_RaceLinks = CAR_RACE_LINKS{};
    game_RaceLinks.damageMode = 2;
    for (size_t i = 0; i < n_; ++i) {
      CAR* car = &cars_[i];
      GE_MATRIX* m[5];
      for (int k = 0; k < 5; ++k) m[k] = &mats_[5 * i + k];
      EXPECT_EQ(car_Init(&car->physics, &data_, m, 0, 0, nullptr), 1);
      car->controller = controllers[i];
      game_CarBind(car, static_cast<uint32_t>(i));
      Place(i, 0.0f, 0.7f, 10.0f * static_cast<float>(i));
    }
  }
  // The globals point into this object, so they are cleared before its members go away. The map is
  // freed here in the body, while image_, from which it was built, still exists.
  ~StepRace() {
    game_Globals.players = nullptr;
    game_CarCount = 0;
    wcol_TrackMap = nullptr;
    cpu_Line = CPU_LINE{0, nullptr, 1, 0.0f};
    event_State = EVENT_STATE{};
    wcol_Free(map_);
  }
  // A copy would free the same map twice and leave the globals pointing at the other object's
  // cars.
  StepRace(const StepRace&) = delete;
  StepRace& operator=(const StepRace&) = delete;

  CAR& car(size_t i) { return cars_[i]; }
  const float* pos(size_t i) { return cars_[i].physics.body.matrix->position; }
  // Puts car i upright at a point, with q the identity rotation, w first. drive_BodyPlace is
  // handed only the body, so the wheels' probes are given the track segment found for the body's
  // first point. Code that places a body directly has to repeat that loop.
  void Place(size_t i, float x, float y, float z) {
    const float p[3] = {x, y, z}, q[4] = {1.0f, 0.0f, 0.0f, 0.0f};
    CAR_PHYSICS& ph = cars_[i].physics;
    drive_BodyPlace(&ph.body, map_, p, q);
    for (PHY_WHEEL& w : ph.wheels) w.probe.segmentIndex = ph.body.pointProbes[0].segmentIndex;
  }
  void Steps(uint32_t mode, int count) {
    for (int k = 0; k < count; ++k) EXPECT_EQ(car_PhysicsUpdate(mode, kStep), 1);
  }
  // Raw bytes of the whole array, pointers and padding included. Two snapshots can therefore be
  // compared only when both come from the same race object.
  std::vector<uint8_t> Bytes() const {
    std::vector<uint8_t> b(n_ * sizeof(CAR));
    std::memcpy(b.data(), cars_.get(), b.size());
    return b;
  }
  // A racing line straight along the road: 60 points 10 m apart.
  void StraightLine() {
    // The line file is a 4-byte count followed by three floats per point: 4 + 60 * 12 = 724 bytes.
    std::vector<uint8_t> file(4 + 60 * 12);
    const uint32_t count = 60;
    std::memcpy(file.data(), &count, 4);
    for (uint32_t i = 0; i < count; ++i) {
      // The points run from z = -40 to z = 550, so the line begins behind the first car, which
      // stands at z = 0.
      const float p[3] = {0.0f, 0.0f, -40.0f + 10.0f * static_cast<float>(i)};
      std::memcpy(file.data() + 4 + 12 * i, p, 12);
    }
    // cpu_Line keeps pointing at this storage after the function returns, which is why it is a
    // member and why the destructor resets cpu_Line.
    segments_.assign(200, CPU_SEGMENT{});
    CPU_LINE line = {0, segments_.data(), 1, 0.0f};
    ASSERT_EQ(cpu_TrackInit(file.data(), &line, 200, static_cast<uint32_t>(file.size())), 1);
    // cpu_CarInit receives only the car, so the finished line must be in the global before the
    // loop below places the cars on it.
    cpu_Line = line;
    for (size_t i = 0; i < n_; ++i) cpu_CarInit(&cars_[i]);
  }

 private:
  size_t n_;
  // Members are initialised in the order they are declared, so image_ must stay above map_, whose
  // initialiser reads it.
  std::vector<uint8_t> image_ = drive_ProvingGround({1}, 400.0f, 0.0f);
  WCOL_MAP* map_ = wcol_Init(image_.data(), static_cast<uint32_t>(image_.size()));
  CAR_DATA data_ = databuild_DemoCars().front();
  std::unique_ptr<CAR[]> cars_;
  std::vector<GE_MATRIX> mats_;
  std::vector<CPU_SEGMENT> segments_;
};

uint32_t WheelsDown(const CAR& car) {
  uint32_t n = 0;
  // The four ground contact flags are neighbouring bits, so shifting the flag of wheel 0 by w
  // gives the flag of wheel w.
  for (uint32_t w = 0; w < CAR_WHEELS; ++w)
    if (car.physics.flags & (CAR_FLAG_WHEEL0_GROUND << w)) ++n;
  return n;
}

TEST(PhysicsUpdate, HumanCarDropsSettlesAndDrivesAway) {
  StepRace race({CAR_HUMAN});
  // 0.625 s is enough for the drop from 0.7 m and for the car to come to rest on all four wheels.
  race.Steps(CAR_MODE_SETTLE, 100);
  CAR& car = race.car(0);
  EXPECT_EQ(WheelsDown(car), 4u);
  const float* v = car.physics.body.velocity;
  EXPECT_LT(std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]), 0.5f);
  EXPECT_NE(car.physics.flags & CAR_FLAG_HELD, 0u);

  uint32_t gears = car.physics.gear, shifts = 0;
  for (int k = 0; k < 1600; ++k) {
    car.physics.controls = CAR_CONTROLS{0, 1.0f, 0.0f, 0.0f, 0.0f};
    race.Steps(CAR_MODE_RACE, 1);
    // Only a gear above the highest one reached so far counts, so changing down and up again is
    // not taken for a new shift.
    if (car.physics.gear > gears) {
      gears = car.physics.gear;
      ++shifts;
    }
  }
  EXPECT_EQ(car.physics.flags & CAR_FLAG_HELD, 0u);
  EXPECT_GT(car.physics.speedKmh, 80.0f);
  EXPECT_GE(shifts, 2u);
  EXPECT_GT(race.pos(0)[2], 100.0f);
  // The human car is tracked along the racing line too, and its state
  // record follows its body.
  EXPECT_FLOAT_EQ(car.physics.state.position[2], race.pos(0)[2]);
}

// Runs once for a human and once for a computer car, since the reset must treat both alike.
TEST(PhysicsUpdate, OverturnedCarsArePutBackOnTheirWheelsKeepingTheirLineProgress) {
  for (const uint32_t controller : {uint32_t{CAR_HUMAN}, uint32_t{CAR_COMPUTER}}) {
    SCOPED_TRACE(controller);
    StepRace race({controller});
    race.StraightLine();
    car_RaceInit();  // the racing-line placement of the reset
    // On its roof 1 m up, at 60 m along the road.
    CAR_PHYSICS& p = race.car(0).physics;
    // The rotation with w = 0 and z = 1 is a half turn about the z axis: up points down, while the
    // car still faces along the road.
    const float at[3] = {0.0f, 1.0f, 60.0f}, roof[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    drive_BodyPlace(&p.body, wcol_TrackMap, at, roof);
    for (PHY_WHEEL& w : p.wheels) w.probe.segmentIndex = p.body.pointProbes[0].segmentIndex;
    race.car(0).stageTime = 6000;
    // As if it had driven 37 segments of the line before it rolled over.
    cpu_CarInit(&race.car(0));
    // Set after cpu_CarInit, so that nothing it writes to the car's line record can replace them.
    race.car(0).cpu.progress = 37;
    // 185 is 37 * 5, so both values describe the same place if a segment is 5 m long.
    race.car(0).cpu.distance = 185.0f;
    // The two checks bracket the moment of the reset: at 3 s the car has not been touched, and by
    // 5 s it is upright again.
    race.Steps(CAR_MODE_RACE, 160 * 3);
    EXPECT_LT(p.body.matrix->up[1], 0.0f);  // still on its roof
    race.Steps(CAR_MODE_RACE, 160 * 2);
    EXPECT_GT(p.body.matrix->up[1], 0.9f);
    // Put back where it was, it keeps what it had driven.
    EXPECT_NEAR(race.car(0).cpu.progress, 37, 2);
    EXPECT_NEAR(race.car(0).cpu.distance, 185.0f, 10.0f);
    EXPECT_NEAR(race.pos(0)[2], 60.0f, 10.0f);
    EXPECT_NEAR(race.pos(0)[0], 0.0f, 0.5f);
  }
}

// Takes one car of each controller kind, because each kind goes its own way through the step and
// each way has to stop at length 0.
TEST(PhysicsUpdate, ZeroStepChangesNothing) {
  StepRace race({CAR_HUMAN, CAR_COMPUTER, CAR_REMOTE});
  race.StraightLine();
  // Marks a state as received, so that the remote car too has something a step could act on.
  race.car(2).physics.state.received = 1;
  // The cars are still in motion from the drop after 20 steps, so a step that wrongly did some
  // work would show in the bytes.
  race.Steps(CAR_MODE_SETTLE, 20);
  race.car(0).physics.controls.throttle = 1.0f;
  const std::vector<uint8_t> before = race.Bytes();
  // The generator lives outside the cars, so a number drawn during an empty step would not show in
  // the byte comparison.
  const uint32_t random = car_RandomState();
  EXPECT_EQ(car_PhysicsUpdate(CAR_MODE_COUNTDOWN, 0.0), 1);
  EXPECT_EQ(car_PhysicsUpdate(CAR_MODE_RACE, 0.0), 1);
  EXPECT_TRUE(race.Bytes() == before);
  EXPECT_EQ(car_RandomState(), random);
}

// The headless several-car tool drives the race's own step: the same cars
// in the same places with the same controls give the same bits, tick by
// tick, through a settle with a car on its roof put back on the track, and
// a race in which one car runs into another.
TEST(PhysicsUpdate, TheSeveralCarToolDrivesTheRaceStep) {
  const CAR_DATA data = databuild_DemoCars().front();
  // Created before multi because its constructor sets wcol_TrackMap, which multi is given below.
  // Destruction runs in reverse, so the map is freed only after multi is gone.
  StepRace race({CAR_HUMAN, CAR_HUMAN, CAR_HUMAN});
  MULTI_RACE multi;
  multi_RaceInit(&multi, wcol_TrackMap, 2);
  for (uint32_t i = 0; i < 3; ++i)
    ASSERT_NE(multi_CarAdd(&multi, &data, CAR_HUMAN, 0.0f, 10.0f * static_cast<float>(i), 0.0f,
                           DRIVE_SCRIPT{}),
              nullptr);
  // Car 2 on its roof 1 m up in both.
  const float at[3] = {0.0f, 1.0f, 20.0f}, roof[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  // z = 20 is already car 2's place in the row (10 m * 2), so turning it over does not bring it
  // nearer to the others.
  for (CAR_PHYSICS* p : {&race.car(2).physics, &multi.cars[2]->physics}) {
    drive_BodyPlace(&p->body, wcol_TrackMap, at, roof);
    for (PHY_WHEEL& w : p->wheels) w.probe.segmentIndex = p->body.pointProbes[0].segmentIndex;
  }
  // Hashes chosen values and not whole records, because the two sides hold different pointers. The
  // matrix is hashed by its contents for the same reason.
  const auto hash = [](const CAR_PHYSICS& p, const CAR_COLLISION_AREA& a) {
    CAR_HASH h;
    h.v(p.speedKmh);
    h.v(p.rpm);
    h.v(p.gear);
    h.v(p.flags);
    h.v(p.suspExtension);
    h.bytes(p.body.matrix, sizeof(GE_MATRIX));
    h.v(p.body.velocity);
    h.v(p.body.angularMomentum);
    for (const PHY_WHEEL& w : p.wheels) h.v(w.omega);
    h.v(a.impact.impactStrength);
    h.v(a.impact.stepStrength);
    h.v(a.damage);
    return h.h;
  };
  // A failed ASSERT leaves only this lambda, not the test. The loops wrap the call in
  // ASSERT_NO_FATAL_FAILURE so that they stop at the first tick that differs.
  const auto same = [&](int tick) {
    for (size_t i = 0; i < 3; ++i)
      ASSERT_EQ(hash(race.car(i).physics, race.car(i).area),
                hash(multi.cars[i]->physics, multi.cars[i]->area))
          << "car " << i << ", tick " << tick;
  };
  // Both step from the same random state and leave the same one; the tool
  // shows every step as a frame.
  const auto both = [&](uint32_t mode) {
    // There is a single generator for both sides. The race steps first, then the generator is
    // wound back to the saved state for the tool; without this the tool would draw the following
    // numbers and the cars would drift apart.
    const uint32_t random = car_RandomState();
    race.Steps(mode, 1);
    car_VisualsUpdate(kStep);
    const uint32_t after = car_RandomState();
    car_RandomSeed(random);
    multi_Step(&multi, mode, DRIVE_STEP);
    EXPECT_EQ(car_RandomState(), after);
  };
  car_RandomSeed(CAR_RANDOM_SEED);
  int tick = 0;
  // 800 ticks are 5 s of settling, one second more than the reset needs.
  for (; tick < 160 * 5; ++tick) {  // the overturned car is put back after 4 s
    both(CAR_MODE_SETTLE);
    ASSERT_NO_FATAL_FAILURE(same(tick));
  }
  EXPECT_EQ(multi.cars[2]->resets, 1u);
  EXPECT_GT(race.car(2).physics.body.matrix->up[1], 0.9f);
  // The tick count carries on from the settle, so this is ticks 800 to 1439, 4 s of racing. Car 0
  // gets full throttle on both sides and the others get no new controls.
  for (; tick < 160 * 9; ++tick) {  // car 0 runs into car 1
    for (CAR_PHYSICS* p : {&race.car(0).physics, &multi.cars[0]->physics})
      p->controls = CAR_CONTROLS{0, 1.0f, 0.0f, 0.0f, 0.0f};
    both(CAR_MODE_RACE);
    ASSERT_NO_FATAL_FAILURE(same(tick));
  }
  EXPECT_GT(race.car(1).area.impact.impactStrength + race.car(1).physics.speedKmh, 0.0f);
}

// A received state that cannot be applied is dropped, reported once per car
// and counted; the car stays where it was.
TEST(PhysicsUpdate, RefusedRemoteStatesAreReportedOnceAndCounted) {
  StepRace race({CAR_REMOTE, CAR_REMOTE});
  CAR_STATE& bad = race.car(0).physics.state;
  bad.received = 1;
  bad.orientation[0] = 1.0f;
  // The orientation is a valid identity rotation, so the height that is not a number is what gets
  // this state refused.
  bad.position[1] = std::nanf("");
  CAR_STATE& good = race.car(1).physics.state;
  good.received = 1;
  good.orientation[0] = 1.0f;
  good.position[1] = 0.5f;
  good.position[2] = 30.0f;
  LogCapture log;
  race.Steps(CAR_MODE_RACE, 5);
  // One bad state was written but five refusals are counted: it stays marked as received and is
  // tried again on every step. That is why the report has to be limited to once per car.
  EXPECT_EQ(race.car(0).racer.refusedStates, 5u);
  EXPECT_EQ(race.car(1).racer.refusedStates, 0u);
  EXPECT_EQ(race.pos(0)[2], 0.0f);
  EXPECT_EQ(race.pos(1)[2], 30.0f);
  // The lines are counted because contains() could not tell one report from five.
  size_t reports = 0;
  for (const std::string& line : log.all())
    if (line.find("remote car's state cannot be applied") != std::string::npos) ++reports;
  EXPECT_EQ(reports, 1u);
}

TEST(PhysicsUpdate, EveryPairOnceInOrder) {
  // Static, because car_PairCollide is a plain function pointer: the lambda assigned to it cannot
  // capture, but it can reach a static. The list therefore has to be cleared for each row.
  static std::vector<std::pair<uint32_t, uint32_t>> pairs;
  // The collision function is a global hook, so the real one is kept here and put back at the end
  // for the tests that follow.
  void (*const saved)(CAR_RACER*, CAR_RACER*) = car_PairCollide;
  car_PairCollide = [](CAR_RACER* a, CAR_RACER* b) { pairs.emplace_back(a->index, b->index); };
  struct Row {
    size_t cars;
    std::vector<std::pair<uint32_t, uint32_t>> expected;
  } rows[] = {
      {1, {}},
      {3, {{0, 1}, {0, 2}, {1, 2}}},
      {4, {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}}},
  };
  // Each car meets only cars of a higher index, which gives n * (n - 1) / 2 pairs: none for 1 car,
  // 3 for 3 and 6 for 4.
  for (const Row& r : rows) {
    SCOPED_TRACE(r.cars);
    StepRace race(std::vector<uint32_t>(r.cars, CAR_HUMAN));
    pairs.clear();
    race.Steps(CAR_MODE_RACE, 1);
    EXPECT_EQ(pairs, r.expected);
  }
  car_PairCollide = saved;
}

TEST(PhysicsUpdate, CountdownMasksHumanControlsForTwoSeconds) {
  StepRace race({CAR_HUMAN, CAR_COMPUTER});
  // With its driver switched off, the computer car's controls are written by nobody but this test,
  // so any change to them would have to come from the masking.
  event_State.raceOptions = RACE_OPTION_NO_AI;
  const CAR_CONTROLS held{CAR_CONTROL_SHIFT_UP, 0.3f, 0.2f, 0.1f, 0.5f};
  CAR& human = race.car(0);
  CAR& computer = race.car(1);
  uint32_t revved = 0;
  for (int k = 1; k <= 400; ++k) {
    // The masking overwrites the controls in place, so the held values must be supplied again
    // before every step, as a player's input would be.
    human.physics.controls = held;
    computer.physics.controls = held;
    race.Steps(CAR_MODE_COUNTDOWN, 1);
    const float t = human.physics.settleTime;
    ASSERT_NEAR(t, static_cast<float>(k) * 0.00625f, 1e-4f);
    const CAR_CONTROLS& c = human.physics.controls;
    // The branch uses the car's own float time and not k / 160, so the test and the step fall on
    // the same side of 2.0 even when the sum has rounded.
    if (t < 2.0f) {
      const float throttle = (t > 0.1f && t < 0.9f) ? 1.0f : 0.0f;
      if (throttle > 0.0f) ++revved;
      ASSERT_EQ(c.bits, 0u) << t;
      ASSERT_EQ(c.throttle, throttle) << t;
      ASSERT_EQ(c.brake, 0.0f) << t;
      ASSERT_EQ(c.steer, 0.0f) << t;
    } else {
      ASSERT_EQ(c.throttle, 0.3f) << t;
      ASSERT_EQ(c.steer, 0.5f) << t;
    }
    ASSERT_NE(human.physics.flags & CAR_FLAG_HELD, 0u);
    // Only humans are masked.
    ASSERT_EQ(computer.physics.controls.throttle, 0.3f);
  }
  // 0.1 < t < 0.9 at 1/160 s: 127 ticks, one more as the f32 sum rounds.
  EXPECT_GE(revved, 127u);
  // Tick 16 is 0.1 s and tick 144 is 0.9 s, and both limits are exclusive, so ticks 17 to 143
  // remain, which are 127. Rounding can let one of the end ticks in.
  EXPECT_LE(revved, 128u);
  // settleTime counts only in the countdown.
  race.Steps(CAR_MODE_SETTLE, 3);
  race.Steps(CAR_MODE_RACE, 3);
  // 400 countdown ticks are 2.5 s. The six later steps would have added 0.0375 s, far more than
  // the tolerance.
  EXPECT_NEAR(human.physics.settleTime, 2.5f, 1e-4f);
  EXPECT_EQ(human.physics.flags & CAR_FLAG_HELD, 0u);
}

TEST(PhysicsUpdate, ComputerCarsDriveUnlessNoAi) {
  for (const bool noAi : {false, true}) {
    SCOPED_TRACE(noAi);
    StepRace race({CAR_COMPUTER});
    race.StraightLine();
    race.car(0).stageTime = 6000;
    event_State.raceOptions = noAi ? RACE_OPTION_NO_AI : 0u;
    race.Steps(CAR_MODE_SETTLE, 100);
    const float z0 = race.pos(0)[2];
    // Copied after the settle, so the comparison below covers the race steps alone.
    const CPU_TRACK block = race.car(0).cpu;
    // The weather's value reaches the grip every step, and every step
    // starts with no body flags.
    race.car(0).physics.gripSource = 0.25f;
    race.car(0).physics.body.flags = 0xFFu;
    for (int k = 0; k < 800; ++k) {
      // Race time runs at 10000 units a second, 62.5 per step. It is worked out from k each time,
      // so the half that is cut off does not add up over the run.
      game_Globals.raceTime = static_cast<uint32_t>(k * 10000 / 160);
      race.Steps(CAR_MODE_RACE, 1);
    }
    EXPECT_EQ(race.car(0).physics.gripModifier, 0.25f);
    if (noAi) {
      EXPECT_EQ(race.car(0).physics.body.flags, 0u);  // cleared, and nothing set them again
      // Compared exactly: without its driver the car is not even nudged by the physics.
      EXPECT_EQ(race.pos(0)[2], z0);
      EXPECT_EQ(std::memcmp(&block, &race.car(0).cpu, sizeof block), 0);
    } else {
      EXPECT_GT(race.pos(0)[2], z0 + 20.0f);
      EXPECT_GT(race.car(0).cpu.progress, block.progress);
    }
  }
}

// Five steps without a received state leave the car hanging at 0.7 m, then a single step with one
// puts it at the given position.
TEST(PhysicsUpdate, RemoteCarMovesOnlyWithAReceivedState) {
  StepRace race({CAR_REMOTE});
  CAR& car = race.car(0);
  race.Steps(CAR_MODE_RACE, 5);
  EXPECT_FLOAT_EQ(race.pos(0)[1], 0.7f);  // untouched, not even by gravity
  CAR_STATE& s = car.physics.state;
  s.received = 1;
  s.position[0] = 1.0f;
  s.position[1] = 0.5f;
  s.position[2] = 30.0f;
  s.orientation[0] = 1.0f;
  s.direction[2] = 1.0f;
  race.Steps(CAR_MODE_RACE, 1);
  EXPECT_FLOAT_EQ(race.pos(0)[0], 1.0f);
  EXPECT_FLOAT_EQ(race.pos(0)[2], 30.0f);
}

TEST(PhysicsUpdate, DriverModeMap) {
  EXPECT_EQ(car_DriverMode(CAR_MODE_SETTLE), uint32_t{CPU_MODE_SETTLE});
  EXPECT_EQ(car_DriverMode(CAR_MODE_COUNTDOWN), uint32_t{CPU_MODE_COUNTDOWN});
  EXPECT_EQ(car_DriverMode(CAR_MODE_RACE), uint32_t{CPU_MODE_RACE});
}

// ---------------------------------------------------------------------------
// Race start.

class RaceInit : public ::testing::Test {
 protected:
  // main_Databases points straight at this vector's storage, so a test can edit a track in place
  // and the next car_RaceInit sees it. The vector must not be resized by a test.
  std::vector<TRACK_INFO> tracks = databuild_DemoTracks();
  void SetUp() override {
    main_Databases.tracks = tracks.data();
    main_Databases.trackCount = static_cast<uint32_t>(tracks.size());
    // The driver records are global, so damage written by an earlier test is wiped here.
    std::memset(event_Drivers, 0, sizeof event_Drivers);
  }
  // Runs after the test body, so its StepRace is already destroyed. The database pointers go
  // before the tracks vector does, and grip block 1 is selected again for later tests.
  void TearDown() override {
    main_Databases = GAME_DATABASES{};
    car_ModelHooks = CAR_MODEL_HOOKS{};
    car_GripBlockSelect(1);
  }
  // Call this after creating the StepRace: its constructor resets event_State, which would drop
  // the slot pointers again.
  void Slots() {
    for (uint32_t k = 0; k < EVENT_DRIVERS; ++k) event_State.slots[k] = &event_Drivers[k];
  }
};

TEST_F(RaceInit, EachCarTakesItsOwnSlotsDamage) {
  StepRace race({CAR_HUMAN, CAR_COMPUTER, CAR_COMPUTER});
  Slots();
  for (uint32_t k = 0; k < EVENT_DRIVERS; ++k) {
    // Each slot gets its own value, so the result tells which slot a car read. The race start
    // record holds 0.5 everywhere and would stand out if it were taken instead.
    event_Drivers[k].damage[EVENT_DAMAGE_CARRIED].suspension[0] = 0.01f * static_cast<float>(k);
    event_Drivers[k].damage[EVENT_DAMAGE_RACE_START].suspension[0] = 0.5f;
  }
  // Car i reads slot 5 + i, so the three cars expect 0.05, 0.06 and 0.07.
  event_State.raceFirstSlot = 5;
  // Leftovers of a previous race, which the start has to clear.
  race.car(1).physics.flags = CAR_FLAG_STUCK | CAR_FLAG_HELD;
  race.car(2).area.impact.stepStrength = 9000.0f;
  EXPECT_EQ(car_RaceInit(), 1);
  for (uint32_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_FLOAT_EQ(race.car(i).area.damage.suspension[0], 0.01f * static_cast<float>(5 + i));
    EXPECT_EQ(race.car(i).physics.flags, 0u);
  }
  EXPECT_EQ(race.car(2).area.impact.stepStrength, 0.0f);  // the area starts clean

  // Slots past the 16 records: reported; the cars without one start undamaged.
  LogCapture log;
  // Cars 0 and 1 get slots 14 and 15, the last two; car 2 would need slot 16. The call returns 0
  // but still sets up every car, and car 2 loses the 0.07 it got from the first start.
  event_State.raceFirstSlot = 14;
  EXPECT_EQ(car_RaceInit(), 0);
  EXPECT_TRUE(log.contains("driver slots run past"));
  EXPECT_FLOAT_EQ(race.car(0).area.damage.suspension[0], 0.14f);
  EXPECT_FLOAT_EQ(race.car(1).area.damage.suspension[0], 0.15f);
  EXPECT_EQ(race.car(2).area.damage.suspension[0], 0.0f);
}

TEST_F(RaceInit, DamageFromOutsideIsClampedAndSetupApplied) {
  StepRace race({CAR_HUMAN});
  Slots();
  DAMAGE_BLOCK& d = event_Drivers[0].damage[EVENT_DAMAGE_CARRIED];
  // One value far above the limit and one that is not a number: the first is brought down to at
  // most 0.6, the second becomes 0.
  d.suspension[1] = 7.0f;
  d.brakes[2] = std::nanf("");
  // A value no set-up would leave, so a large spring rate afterwards shows that the car's set-up
  // was applied again.
  race.car(0).physics.springRate[0] = 1.0f;
  car_RaceInit();
  EXPECT_LE(race.car(0).area.damage.suspension[1], 0.6f);
  EXPECT_EQ(race.car(0).area.damage.brakes[2], 0.0f);
  EXPECT_GT(race.car(0).physics.springRate[0], 1000.0f);
}

TEST_F(RaceInit, SeedsThePhysicsGeneratorEveryTime) {
  StepRace race({CAR_HUMAN});
  std::vector<int32_t> first, second;
  for (auto* out : {&first, &second}) {
    // Moves the generator to another state first, so the seed seen after car_RaceInit can only
    // have been set by that call.
    car_RandomSeed(12345);
    car_Random();
    car_RaceInit();
    EXPECT_EQ(car_RandomState(), uint32_t{CAR_RANDOM_SEED});
    for (int k = 0; k < 5; ++k) out->push_back(car_Random());
  }
  EXPECT_EQ(first, second);
}

TEST_F(RaceInit, GripBlockOfTheTracksLocation) {
  StepRace race({CAR_HUMAN});
  struct Row {
    uint32_t trackId;
    uint32_t location;  // the block selected
    bool warns;
  } rows[] = {
      {3u << 16 | 1, 3, false},
      {6u << 16 | 9, 6, false},
      {0u << 16 | 1, 1, true},
      {7u << 16 | 1, 1, true},
      {0x1Fu << 16 | 2, 1, true},  // only bits 16-19 count: location 15
      {0x15u << 16 | 2, 5, false}, // bit 20 is not part of the location
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.trackId);
    LogCapture log;
    tracks[0].trackId = r.trackId;
    game_Globals.prefs.trackIndex = 0;
    // No row expects block 2, so finding the right block afterwards shows that the start really
    // selected it.
    car_GripBlockSelect(2);
    car_RaceInit();
    EXPECT_EQ(car_GripBlockCurrent(), car_GripBlockGet(r.location));
    EXPECT_EQ(log.contains("unknown location"), r.warns);
  }
  // No track record at all: location 1 too.
  game_Globals.prefs.trackIndex = 100000;
  // The index lies far beyond trackCount, so there is no track id to take a location from.
  car_GripBlockSelect(2);
  car_RaceInit();
  EXPECT_EQ(car_GripBlockCurrent(), car_GripBlockGet(1));
}

// Models of 3 levels with 2 vertices each (level 3 has none stored).
struct Models {
  // Each level holds 2 vertices of 3 floats, hence 6.
  float current[3][6] = {};
  float undamaged[3][6] = {};
  uint32_t undamagedCount[3] = {2, 2, 2};
  int planes = 0;
};

TEST_F(RaceInit, UndamagedShapeRestoredUnlessTheBlockKeepsIt) {
  StepRace race({CAR_HUMAN});
  Slots();
  // Static because game_RaceLinks keeps this pointer when the test ends; only the next StepRace
  // clears it.
  static Models models;
  game_RaceLinks.context = &models;
  car_ModelHooks.context = &models;
  // Hands out the writable current vertices, into which car_RaceInit copies the undamaged ones.
  // Returning 0 from level 3 on tells it that no such level is stored.
  game_RaceLinks.modelVertices = [](void* c, uint32_t, uint32_t level, float** v, uint32_t* n) {
    if (level >= 3) return 0;
    *v = static_cast<Models*>(c)->current[level];
    *n = 2;
    return 1;
  };
  game_RaceLinks.modelPlanes = [](void* c, uint32_t) { ++static_cast<Models*>(c)->planes; };
  car_ModelHooks.undamagedVertices = [](void* c, uint32_t, uint32_t level, const float** v,
                                        uint32_t* n) {
    if (level >= 3) return 0;
    *v = static_cast<Models*>(c)->undamaged[level];
    *n = static_cast<Models*>(c)->undamagedCount[level];
    return 1;
  };
  struct Row {
    uint16_t blockFlags;
    uint32_t level1Count;
    bool restored;
    bool level1Restored;
    bool warns;
  } rows[] = {
      {0, 2, true, true, false},
      {DAMAGE_FLAG_BODY, 2, true, true, false},  // dents never carry over
      {0x20, 2, false, false, false},            // bit 5 keeps the shape
      {0, 3, true, false, true},                 // counts differ: that level is kept
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.blockFlags);
    LogCapture log;
    for (int l = 0; l < 3; ++l)
      for (int k = 0; k < 6; ++k) {
        // 9 occurs nowhere in the undamaged values (0 to 5, 10 to 15 and 20 to 25), so a vertex
        // that still reads 9 was not restored.
        models.current[l][k] = 9.0f;
        models.undamaged[l][k] = static_cast<float>(l * 10 + k);
      }
    // In the last row level 1 claims 3 undamaged vertices against 2 current ones. That level is
    // skipped with a warning, while levels 0 and 2 are still restored.
    models.undamagedCount[1] = r.level1Count;
    models.planes = 0;
    event_Drivers[0].damage[EVENT_DAMAGE_CARRIED].flags = r.blockFlags;
    car_RaceInit();
    EXPECT_EQ(models.current[0][5], r.restored ? 5.0f : 9.0f);
    EXPECT_EQ(models.current[2][0], r.restored ? 20.0f : 9.0f);
    EXPECT_EQ(models.current[1][3], r.level1Restored ? 13.0f : 9.0f);
    // The planes are rebuilt once for the car after its levels, not once per level, and not at all
    // when the shape is kept.
    EXPECT_EQ(models.planes, r.restored ? 1 : 0);
    EXPECT_EQ(log.contains("undamaged shape does not match"), r.warns);
  }
  // TearDown resets car_ModelHooks but not game_RaceLinks, so these two are cleared here.
  game_RaceLinks.modelVertices = nullptr;
  game_RaceLinks.modelPlanes = nullptr;
}

TEST_F(RaceInit, FillsTheCommentAndLineLinks) {
  StepRace race({CAR_HUMAN});
  // The constructor has just emptied game_RaceLinks, so whatever is set in it below comes from
  // this call.
  car_RaceInit();
  ASSERT_NE(game_RaceLinks.commentRoll, nullptr);
  ASSERT_NE(game_RaceLinks.lineInit, nullptr);
  // lineInit looks at the line at the time of the call, so the same link starts to succeed once
  // StraightLine has loaded one.
  EXPECT_EQ(game_RaceLinks.lineInit(nullptr, 0), 0);  // no line loaded
  race.StraightLine();
  EXPECT_EQ(game_RaceLinks.lineInit(nullptr, 0), 1);
  EXPECT_EQ(game_RaceLinks.lineInit(nullptr, 5), 0);  // no such car
}

TEST(VisualsUpdate, WheelsOfEveryCarVisualStateOfLocalCars) {
  // Without a StepRace alive the car count is 0, and the update still reports success.
  EXPECT_EQ(car_VisualsUpdate(0.1), 1);  // no cars
  StepRace race({CAR_HUMAN, CAR_REMOTE});
  // Both cars get identical speeds, so any difference in the results comes from the controller
  // alone.
  race.car(0).physics.wheels[2].omega = 10.0f;
  race.car(1).physics.wheels[2].omega = 10.0f;
  race.car(0).physics.body.velocity[2] = 5.0f;
  race.car(1).physics.body.velocity[2] = 5.0f;
  race.car(0).physics.body.localVelocity[2] = 5.0f;
  race.car(1).physics.body.localVelocity[2] = 5.0f;
  EXPECT_EQ(car_VisualsUpdate(0.1), 1);
  EXPECT_NE(race.car(0).physics.wheelAngle[2], 0.0f);
  EXPECT_NE(race.car(1).physics.wheelAngle[2], 0.0f);
  EXPECT_FLOAT_EQ(race.car(0).area.visual.forwardSpeed, 5.0f);
  // The remote car's visual state keeps the zero it was created with, although its wheels did
  // turn.
  EXPECT_EQ(race.car(1).area.visual.forwardSpeed, 0.0f);
}

}  // namespace
