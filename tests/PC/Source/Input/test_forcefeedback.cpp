// Force feedback against the recording input host.
#include "PC/Source/Input/forcefeedback.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Host/Input/HostInputTest.h"
#include "PC/Source/Input/_DirectInput.h"
#include "Source/g_gamelogic.h"
#include "Source/g_main.h"

namespace {

// Runs the force feedback over two scripted wheels and checks the lines the input host logs for
// their effects. The tests set g_inputs, which the reader installed in SetUp hands to ff_Update in
// place of the car's own state, and then search the log for the newest update of one effect kind.
// Devices, cars and layouts must stand before ff_Init, which pairs players with wheels. The last
// test needs none of this and calls the race's reader directly on a car.
FF_CAR_INPUTS g_inputs;

class ForceFeedback : public ::testing::Test {
 protected:
  void SetUp() override {
    hostin_TestSetDevices({hostin_TestKeyboard(), hostin_TestMouse(),
                           hostin_TestJoystick(10, "Wheel A", 3, 12, 0,
                                               HOSTIN_EFFECT_CONSTANT | HOSTIN_EFFECT_SINE | HOSTIN_EFFECT_SPRING),
                           hostin_TestJoystick(11, "Wheel B", 2, 8, 0,
                                               HOSTIN_EFFECT_CONSTANT | HOSTIN_EFFECT_SPRING)});
    ASSERT_NE(di_Init(nullptr, nullptr, nullptr, 7), nullptr);
    cars = std::make_unique<CAR[]>(3);
    game_Globals.players = cars.get();
    game_CarCount = 3;
    for (int i = 0; i < 3; ++i) {
      layouts[i] = CONTROL_LAYOUT{};
      cars[i].controller = CAR_HUMAN;
      cars[i].input.layout = &layouts[i];
    }
    // The bindings sit in different combos and input slots, so a search that looked only at the
    // first slot of an action would miss both wheels.
    layouts[0].action[0].combo[1].input[0] = 0x20000100;  // wheel A X, negative half
    layouts[1].action[1].combo[0].input[1] = 0x20001000;  // wheel B X
    layouts[2].action[5].combo[0].input[0] = 0x20000000;  // only in action 5
    g_inputs = FF_CAR_INPUTS{};
    // The reader captures nothing and copies the global at each call, so a test can change
    // g_inputs between two updates.
    ff_SetCarReader([](const CAR*, FF_CAR_INPUTS* out) { *out = g_inputs; });
    // Cleared after di_Init and before ff_Init, so the log keeps what ff_Init sends, such as the
    // gain.
    hostin_TestEffectLog().clear();
    ASSERT_EQ(ff_Init(), 1u);
  }
  void TearDown() override {
    // The effects go first, while the cars and devices they belong to still exist. The global car
    // pointer is cleared before the fixture frees the array.
    ff_Shutdown();
    ff_SetCarReader(nullptr);
    game_Globals.players = nullptr;
    game_CarCount = 0;
    di_Shutdown(di_Handler);
  }
  // The last parameter line of an effect kind, "" when none.
  static std::string Last(const char* kind) {
    const auto& log = hostin_TestEffectLog();
    // Searches from the newest line back. rfind at position 0 matches only a line that begins with
    // "update", so run lines are passed over.
    for (auto it = log.rbegin(); it != log.rend(); ++it)
      if (it->rfind("update", 0) == 0 && it->find(kind) != std::string::npos) return *it;
    return "";
  }
  std::unique_ptr<CAR[]> cars;
  CONTROL_LAYOUT layouts[3];
};

TEST_F(ForceFeedback, HandlersPerPlayerAndDevice) {
  ASSERT_NE(ff_GetHandler(0), nullptr);
  ASSERT_NE(ff_GetHandler(1), nullptr);
  EXPECT_EQ(ff_GetHandler(2), nullptr);  // action 5 is not searched
  // The actuator is the bound identifier itself, including the 0x100 that marks the negative half.
  EXPECT_EQ(ff_GetHandler(0)->actuator, 0x20000100u);
  EXPECT_EQ(ff_GetHandler(1)->actuator, 0x20001000u);
  EXPECT_EQ(ff_GetHandler(1)->effects[FF_EFFECT_ROAD].created, 0u);  // wheel B has no sine
  EXPECT_EQ(ff_GetHandler(1)->effects[FF_EFFECT_SPRING].created, 1u);
  bool gainSet = false;
  for (const std::string& l : hostin_TestEffectLog()) gainSet = gainSet || l == "gain 100";
  EXPECT_TRUE(gainSet);
}

TEST_F(ForceFeedback, PushFollowsTheCollision) {
  struct Row {
    float strength, side;
    const char* expected;  // "" for no push
  };
  // The side only sets the sign of the direction. Strengths 3650 and 9000 both give 10000, where
  // the magnitude is capped.
  const Row rows[] = {{500, 1, ""},
                      {2750, 1, "dir=1000,0 mag=8000"},
                      {3650, -1, "dir=-1000,0 mag=10000"},
                      {9000, 1, "dir=1000,0 mag=10000"}};
  for (const Row& r : rows) {
    // Without this, a row that expects no push would find the line of the row before.
    hostin_TestEffectLog().clear();
    g_inputs.collisionStrength = r.strength;
    g_inputs.collisionSide = r.side;
    ff_Update(&cars[0], 0.02f);
    const std::string line = Last("constant");
    if (!*r.expected) EXPECT_EQ(line, "") << r.strength;
    else EXPECT_NE(line.find(r.expected), std::string::npos) << line;
  }
}

TEST_F(ForceFeedback, VibrationFollowsRoadAndSpeed) {
  struct Row {
    float speed, roadAy, dt;
    const char* expected;  // "" for no update
  };
  // The period falls by 50 for each unit of speed: 80000 - 400 * 50 = 60000, and 80000 - 10 * 50 =
  // 79500. At 5000 the result would be negative, hence the lower limit.
  const Row rows[] = {{0, 0, 0.02f, "mag=0 period=80000"},
                      {400, 0, 0.02f, "mag=0 period=60000"},
                      {5000, 0, 0.02f, "period=10000"},   // kept at 10 ms
                      {10, 0.1f, 0.02f, "mag=2750 period=79500"},
                      {10, 0.3f, 0.0f, ""}};              // no step: no update
  for (const Row& r : rows) {
    hostin_TestEffectLog().clear();
    g_inputs.velocity[2] = r.speed;
    // Added to, not set, because the magnitude follows the change since the last update: a step of
    // 0 gives 0 even if the road value itself is not 0.
    g_inputs.roadA[1] += r.roadAy;
    ff_Update(&cars[0], r.dt);
    const std::string line = Last("sine");
    if (!*r.expected) EXPECT_EQ(line, "") << r.speed;
    else EXPECT_NE(line.find(r.expected), std::string::npos) << r.speed << ": " << line;
  }
  // The log was cleared for the last row, so this line comes from the update with dt 0: the spring
  // is still updated when the vibration is not.
  EXPECT_NE(Last("spring").find("coef=10000,10000 sat=10000,10000 db=0"), std::string::npos);
  hostin_TestEffectLog().clear();
  ff_Stop(&cars[0]);
  // Three lines, as many as wheel A has effects.
  EXPECT_EQ(hostin_TestEffectLog().size(), 3u);
}

// A device that cannot report its effects' status: the vibration and the
// spring start once and are then only updated, until stopped.
TEST_F(ForceFeedback, WithoutAStatusTheEffectsAreNotRestartedEveryFrame) {
  // This setting belongs to the host and not to the fixture, so it is put back at the end;
  // otherwise it would carry over into later tests.
  hostin_TestSetEffectStatusUnknown(true);
  auto runs = [] {
    int n = 0;
    for (const std::string& l : hostin_TestEffectLog()) n += l.rfind("run", 0) == 0;
    return n;
  };
  g_inputs.velocity[2] = 10.0f;
  hostin_TestEffectLog().clear();
  ff_Update(&cars[0], 0.02f);
  EXPECT_EQ(runs(), 2);  // road and spring
  for (int frame = 0; frame < 3; ++frame) {
    hostin_TestEffectLog().clear();
    ff_Update(&cars[0], 0.02f);
    EXPECT_EQ(runs(), 0) << frame;
    EXPECT_FALSE(Last("sine").empty());
  }
  // Stopping must also forget that the effects were started, or the next update would not run them
  // again.
  ff_Stop(&cars[0]);
  hostin_TestEffectLog().clear();
  ff_Update(&cars[0], 0.02f);
  EXPECT_EQ(runs(), 2);
  hostin_TestSetEffectStatusUnknown(false);
}

// The race's reader takes the car's last physics step.
TEST(ForceFeedbackReader, TheRaceReaderTakesTheCarsStep) {
  // The parentheses zero the car, so fields not set here do not add stray values to the results.
  std::unique_ptr<CAR> car(new CAR());
  car->area.impact.stepStrength = 2750.0f;
  car->area.impact.stepPoint[0] = -0.8f;
  // The two extensions give the road values: 0.4 - 0.6 = -0.2 as the difference and (0.4 + 0.6) /
  // 2 = 0.5 as the mean.
  car->physics.suspExtension[0] = 0.4f;
  car->physics.suspExtension[1] = 0.6f;
  car->physics.body.velocity[2] = 30.0f;
  FF_CAR_INPUTS in;
  ff_RaceCarReader(car.get(), &in);
  EXPECT_EQ(in.collisionStrength, 2750.0f);
  EXPECT_LT(in.collisionSide, 0.0f);  // from the left
  EXPECT_FLOAT_EQ(in.roadA[0], -0.2f);
  EXPECT_FLOAT_EQ(in.roadA[1], 0.5f);
  EXPECT_EQ(in.velocity[2], 30.0f);
}

}  // namespace
