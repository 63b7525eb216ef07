// Per-player input: the response curve, race input, button masks and the
// controls with their ramps.
#include "Source/g_input.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Source/g_gamelogic.h"
#include "Source/g_main.h"
#include "Source/g_script.h"

namespace {

// 160 ticks a second.
constexpr double kTick = 0.00625;
constexpr uint32_t kFull = INPUT_ACTION_FULL;

// Full travel is 0x40000000, and bit 0 marks an analog value; without it the value skips the
// curve. Weight and gain count 128 as one: weight 0 is the pure S-curve, 128 a straight line, and
// gain 64 turns full travel into 0x20000000 with bit 0 kept.
TEST(InputAxisCurve, Vectors) {
  struct Row {
    uint32_t v;
    uint8_t low, high, weight, gain;
    uint32_t out;
  };
  const Row rows[] = {
      {0x10000001, 0, 128, 0, 128, 0x08000001},   // S-curve: a quarter gives an eighth
      {0x20000001, 0, 128, 0, 128, 0x20000001},   // the middle stays
      {0x40000001, 0, 128, 0, 128, 0x40000001},   // full stays full
      {0x40000000, 0, 128, 0, 128, 0x40000000},   // digital passes unchanged
      {0x12345679, 0, 128, 128, 128, 0x12345601}, // linear: v with bit 0 (at 1/128 steps)
      {0x40000001, 0, 128, 128, 64, 0x20000001},  // gain 64 halves
      {0x20000001, 64, 64, 128, 128, 0x20000001}, // high = low: the whole travel
      {0x20000001, 0, 128, 200, 128, 0x20000001}, // weight above 128: linear
      {0x00000001, 32, 128, 128, 128, 0x00000001},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.v);
    EXPECT_EQ(input_AxisCurve(r.v, r.low, r.high, r.weight, r.gain), r.out);
  }
}

class Controls : public ::testing::Test {
 protected:
  void SetUp() override {
    cars = std::make_unique<CAR[]>(2);
    game_Globals.players = cars.get();
    game_CarCount = 1;
    game_Globals.frameStep = kTick;
    game_Globals.flags = 0;
    game_Globals.menuInput = nullptr;
    car().controller = CAR_HUMAN;
    // Static, so the hooks outlive SetUp and last until TearDown removes them.
    static const INPUT_GAME_HOOKS hooks = {[](INPUT_STATE*) { return 1; }, nullptr, nullptr, nullptr, nullptr};
    input_SetGameHooks(&hooks);
  }
  void TearDown() override {
    input_SetGameHooks(nullptr);
    game_Globals.players = nullptr;
    game_CarCount = 0;
  }
  CAR& car() { return cars[0]; }
  // Runs one control step with only the given actions down. The ramps carry over in the car from
  // one call to the next, so the order of the calls matters.
  CAR_CONTROLS Step(std::vector<std::pair<int, uint32_t>> values) {
    for (uint32_t& v : car().input.value) v = 0;
    for (auto [a, v] : values) car().input.value[a] = v;
    input_ControlsFromInput(&car());
    return car().physics.controls;
  }
  std::unique_ptr<CAR[]> cars;
};

// A brake key starts at 0.2 and gains 1.5 a second, 0.009375 per tick, so full brake takes 86
// ticks and the 200 below run well into the limit. The handbrake starts at 0.5 and gains 1 a
// second; the throttle has no ramp.
TEST_F(Controls, KeysRampAndAxesScale) {
  EXPECT_FLOAT_EQ(Step({{2, kFull}}).throttle, 1.0f);
  EXPECT_FLOAT_EQ(Step({{3, kFull}}).brake, 0.2f);
  EXPECT_FLOAT_EQ(Step({{3, kFull}}).brake, 0.2f + 1.5f * float(kTick));
  for (int i = 0; i < 200; ++i) Step({{3, kFull}});
  EXPECT_FLOAT_EQ(car().physics.controls.brake, 1.0f);
  EXPECT_FLOAT_EQ(Step({{4, kFull}}).handbrake, 0.5f);
  EXPECT_FLOAT_EQ(Step({{4, kFull}}).handbrake, 0.5f + float(kTick));
  EXPECT_FLOAT_EQ(Step({}).handbrake, 0.0f);

  EXPECT_FLOAT_EQ(Step({{0, kFull}}).steer, -0.2f);
  EXPECT_FLOAT_EQ(Step({{0, kFull}}).steer, -(0.2f + 1.5f * float(kTick)));
  EXPECT_FLOAT_EQ(Step({{1, kFull}}).steer, 0.2f);  // switching sides starts again
  // The right key was already down in the step before, so its ramp goes on instead of starting
  // again.
  EXPECT_FLOAT_EQ(Step({{0, kFull}, {1, kFull}}).steer, 0.2f + 1.5f * float(kTick));  // equal: right leads
  // 0x01000001 is 1/64 of full travel, about 1.6 %.
  EXPECT_FLOAT_EQ(Step({{1, 0x01000001}}).steer, 0.0f);    // within 2 %
  // Bit 0 makes this an analog value, which takes effect at once without a ramp.
  EXPECT_FLOAT_EQ(Step({{0, kFull | 1}}).steer, -1.0f);    // full deflection
  EXPECT_FLOAT_EQ(Step({{2, 0x20000001}}).throttle, 0.5f);
  EXPECT_EQ(Step({{5, kFull}, {6, kFull}}).bits, uint32_t(CAR_CONTROL_SHIFT_UP));
  EXPECT_EQ(Step({{6, kFull}}).bits, uint32_t(CAR_CONTROL_SHIFT_DOWN));
}

TEST_F(Controls, FinishedCarsStop) {
  car().progress.flags |= PROGRESS_FLAG_FINISHED;
  struct Row {
    float speed, throttle, brake;
  };
  // Throttle and shift are held but do not get through. Going forward, the brake is speed / 30 up
  // to 1, so 20 gives 0.667 and 40 gives 1, while 10 gives none. Rolling backwards at -20 gives
  // full throttle; -0.2 counts as standing.
  const Row rows[] = {{20, 0, 20.0f / 30.0f}, {10, 0, 0}, {-20, 1.0f, 0}, {-0.2f, 0, 0}, {40, 0, 1.0f}};
  for (const Row& r : rows) {
    car().physics.body.localVelocity[2] = r.speed;
    const CAR_CONTROLS k = Step({{2, kFull}, {5, kFull}});
    EXPECT_FLOAT_EQ(k.throttle, r.throttle) << r.speed;
    EXPECT_FLOAT_EQ(k.brake, r.brake) << r.speed;
    EXPECT_FLOAT_EQ(k.handbrake, 1.0f);
    EXPECT_EQ(k.bits, 0u);
  }
}

TEST_F(Controls, RaceInputFitsTheReplayStream) {
  INPUT_STATE& s = car().input;
  s.mode = INPUT_MODE_LIVE;
  for (uint8_t& c : s.calibration) c = 128;
  s.calibration[0] = s.calibration[4] = s.calibration[8] = 0;
  // ASSERT_EQ returns from the function around it, so the lambda has to return void, and a failure
  // inside ends this read but not the test.
  auto read = [&](std::vector<std::pair<int, uint32_t>> values) {
    for (uint32_t& v : s.value) v = 0;
    for (auto [a, v] : values) s.value[a] = v;
    ASSERT_EQ(input_ReadDevice(&s), 1u);
  };
  // Of the pairs 5 and 6, and 8 and 9, only the first button survives when both are down.
  read({{5, kFull}, {6, kFull}});
  EXPECT_EQ(s.value[5], kFull);
  EXPECT_EQ(s.value[6], 0u);
  read({{8, kFull}, {9, kFull}});
  EXPECT_EQ(s.value[8], kFull);
  EXPECT_EQ(s.value[9], 0u);
  read({{0, kFull}, {1, kFull}});  // both halves change: the right one waits
  EXPECT_EQ(s.value[0], kFull);
  EXPECT_EQ(s.value[1], 0u);
  // The left half no longer changes, so the right one gets its turn.
  read({{0, kFull}, {1, kFull}});
  EXPECT_EQ(s.value[1], kFull);
  read({{2, 0x2345FFFF}});  // the low bits go, bit 0 marks it analog
  EXPECT_EQ(s.previous[2], 0x23450001u);
}

TEST_F(Controls, AutoRepeat) {
  struct Row {
    double step;
    int reads;
    std::vector<int> repeats;
  };
  // The repeat is timed in seconds, not reads. The first comes after about 0.3 s, 3 reads of 0.1 s
  // or 19 of 1/60 s; later ones follow every 2 or 8 reads.
  const Row rows[] = {{0.1, 8, {0, 3, 5, 7}}, {1.0 / 60.0, 36, {0, 19, 27, 35}}};
  for (const Row& r : rows) {
    game_Globals.frameStep = r.step;
    INPUT_STATE s{};
    std::vector<int> seen;
    for (int read = 0; read < r.reads; ++read) {
      s.value[24] = kFull;
      input_ReadDevice(&s);
      if (s.repeat & (1u << 24)) seen.push_back(read);
    }
    EXPECT_EQ(seen, r.repeats) << r.step;
    s.value[25] = kFull;  // a second button ends the repeat of both
    input_ReadDevice(&s);
    EXPECT_EQ(s.repeat, 1u << 25);
    bool any = false;
    // 40 reads are longer than the first delay at either step, so a repeat still running would
    // show.
    for (int read = 0; read < 40; ++read) {
      input_ReadDevice(&s);
      any = any || s.repeat;
    }
    EXPECT_FALSE(any);
  }
}

TEST_F(Controls, AnyPressed) {
  event_State.humans = 0;
  // Starts at a real car, so the null below shows the call wrote it.
  CAR* who = &car();
  // With no humans, action 28 counts as pressed but belongs to no car; action 29 does not count.
  EXPECT_EQ(input_AnyPressed(28, &who), 1u);
  EXPECT_EQ(who, nullptr);
  EXPECT_EQ(input_AnyPressed(29, &who), 0u);
  event_State.humans = 1;
  car().input.pressed = 1u << 29;
  EXPECT_EQ(input_AnyPressed(29, &who), 1u);
  EXPECT_EQ(who, &car());
  // Pressed and held are separate masks; only the pressed bit was set.
  EXPECT_EQ(input_AnyHeld(29, &who), 0u);
  // The menu input counts along with the players' own, and the caller may pass null for who it
  // was.
  INPUT_STATE menu{};
  menu.held = 1u << 7;
  game_Globals.menuInput = &menu;
  EXPECT_EQ(input_AnyHeld(7, nullptr), 1u);
  game_Globals.menuInput = nullptr;
}

}  // namespace
