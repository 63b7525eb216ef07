// The sound block of a car's player record: filled every tick from the
// car's current matrix and wheels, the impact handed over once and held
// until the sound has heard it, the scrape as the friction amount; and in
// a headless race, every tick, from where the cars really are.
#include "Source/g_car_sound.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "Source/g_gamelogic.h"
#include "Source/g_gamelogic_run.h"
#include "Source/g_gamelogic_services.h"
#include "Source/g_main.h"
#include "tools/race/RaceRun.h"

namespace {

// A car standing with its matrix at x = 5, facing +z.
struct Car {
  std::unique_ptr<CAR> car{new CAR()};
  GE_MATRIX matrix{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {5, 0.5f, 20}};
  Car() {
    car->physics.body.matrix = &matrix;
    car->sound.contactMaterial = -1;
    for (PHY_WHEEL& w : car->physics.wheels) w.probe.hitSurface = -1;
  }
};

TEST(CarSound, PointsWheelsControlsDamageAndWeatherComeFromTheCarAsItIs) {
  Car c;
  CAR& car = *c.car;
  car.physics.body.prevMatrix[9] = -100.0f;  // a stale matrix is never heard
  car.physics.body.localVelocity[2] = -3.0f;
  car.physics.controls.handbrake = 0.5f;
  car.physics.shiftState = 1;
  car.physics.speedKmh = 10.8f;
  const int32_t surfaces[4] = {2, 2, 7, -1};
  for (int w = 0; w < 4; ++w) car.physics.wheels[w].probe.hitSurface = surfaces[w];
  car.physics.body.contactSurface = 9;
  car.area.brokenMask = 0x1F3;
  car_SoundStateUpdate(&car, 2.0f);
  const CAR_SOUND_STATE& s = car.sound;
  EXPECT_EQ(s.bodyPosition[0], 5.0f);
  EXPECT_EQ(s.bodyPosition[2], 20.0f);
  EXPECT_FLOAT_EQ(s.enginePoint[2], 21.2f);
  EXPECT_FLOAT_EQ(s.exhaustPoint[2], 18.0f);
  for (int w = 0; w < 4; ++w) EXPECT_EQ(s.wheels[w].material, surfaces[w]) << w;
  EXPECT_EQ(s.roadSpeed, -3.0f);
  EXPECT_EQ(s.engineFlags, CAR_SOUND_SHIFT_UP | CAR_SOUND_HANDBRAKE);
  EXPECT_EQ(s.damageBits, 0xF3u);
  EXPECT_EQ(s.weather, 1.0f);
  EXPECT_EQ(s.friction, 0.0f);
  EXPECT_EQ(s.contactMaterial, -1);

  c.matrix.position[2] = 30.0f;  // the car moves: so does its sound
  car.physics.controls.handbrake = 0.05f;
  car_SoundStateUpdate(&car, 0.25f);
  EXPECT_EQ(s.bodyPosition[2], 30.0f);
  EXPECT_EQ(s.engineFlags & CAR_SOUND_HANDBRAKE, 0);
  EXPECT_EQ(s.weather, 0.25f);
}

TEST(CarSound, AnImpactIsHeardOnceAndTheLatestReplacesOneNotYetHeard) {
  Car c;
  CAR& car = *c.car;
  IMPACT_RECORD& im = car.area.impact;
  auto hit = [&](float strength, uint32_t surface, float x) {
    im.impactStrength = strength;
    im.impactSurface = surface;
    im.impactKind = IMPACT_KIND_WALL;
    im.impactWorld[0] = x;
    im.consumed = 0;
  };
  hit(400.0f, 30, 1.0f);
  car_SoundStateUpdate(&car, 0.0f);
  EXPECT_EQ(car.sound.impactStrength, 400.0f);
  EXPECT_EQ(car.sound.contactMaterial, 30);
  EXPECT_EQ(im.consumed & IMPACT_CONSUMED_IMPACT, IMPACT_CONSUMED_IMPACT);
  // More ticks before the sound's frame: the impact stays for the sound.
  car_SoundStateUpdate(&car, 0.0f);
  EXPECT_EQ(car.sound.impactStrength, 400.0f);
  // A later impact before the frame replaces it, at its own point.
  hit(200.0f, 31, 7.0f);
  car_SoundStateUpdate(&car, 0.0f);
  EXPECT_EQ(car.sound.impactStrength, 200.0f);
  EXPECT_EQ(car.sound.contactPoint[0], 7.0f);
  // The sound has heard it: the next tick takes it out.
  car.sound.acknowledge = CAR_SOUND_HEARD_IMPACT | CAR_SOUND_HEARD_FRICTION;
  car_SoundStateUpdate(&car, 0.0f);
  EXPECT_EQ(car.sound.impactStrength, 0.0f);
  EXPECT_EQ(car.sound.contactMaterial, -1);
  EXPECT_EQ(car.sound.acknowledge, 0u);
}

TEST(CarSound, TheStrongestScrapeSinceTheLastFrameIsTheFriction) {
  Car c;
  CAR& car = *c.car;
  IMPACT_RECORD& im = car.area.impact;
  im.scrapeStrength = 50.0f;
  im.impactSurface = 26;
  im.impactWorld[1] = 3.0f;
  car_SoundStateUpdate(&car, 0.0f);
  EXPECT_EQ(car.sound.friction, 50.0f);
  EXPECT_EQ(car.sound.contactMaterial, 26);
  EXPECT_EQ(car.sound.contactPoint[1], 3.0f);
  EXPECT_EQ(im.consumed & IMPACT_CONSUMED_SCRAPE, IMPACT_CONSUMED_SCRAPE);
  // The physics' next step clears a taken scrape; a weaker one follows.
  im.consumed = 0;
  im.scrapeStrength = 20.0f;
  car_SoundStateUpdate(&car, 0.0f);
  EXPECT_EQ(car.sound.friction, 50.0f);
  car.sound.acknowledge = CAR_SOUND_HEARD_FRICTION;
  im.consumed = 0;
  car_SoundStateUpdate(&car, 0.0f);
  EXPECT_EQ(car.sound.friction, 20.0f);
  car.sound.acknowledge = CAR_SOUND_HEARD_FRICTION;
  im.consumed = 0;
  im.scrapeStrength = 0.0f;
  car_SoundStateUpdate(&car, 0.0f);
  EXPECT_EQ(car.sound.friction, 0.0f);
  EXPECT_EQ(car.sound.contactMaterial, -1);
}

// Every tick of a headless race: the block is where the car is now, with
// each wheel's own surface and the weather around the car.
struct Check {
  uint32_t ticks = 0, bad = 0;
  float moved = 0.0f;
  float start[3] = {};
};
Check g_check;

int32_t CheckTick() {
  CAR& car = game_Globals.players[0];
  const CAR_SOUND_STATE& s = car.sound;
  const float* p = car.physics.body.matrix->position;
  bool ok = s.bodyPosition[0] == p[0] && s.bodyPosition[1] == p[1] && s.bodyPosition[2] == p[2] &&
            s.weather == std::fmin(1.0f, game_Weather[0].precipitation) && s.rpm == car.physics.rpm;
  for (int w = 0; w < 4; ++w) ok = ok && s.wheels[w].material == car.physics.wheels[w].probe.hitSurface;
  if (!ok) ++g_check.bad;
  if (g_check.ticks++ == 0)
    for (int i = 0; i < 3; ++i) g_check.start[i] = s.bodyPosition[i];
  const float dx = s.bodyPosition[0] - g_check.start[0], dz = s.bodyPosition[2] - g_check.start[2];
  g_check.moved = std::sqrt(dx * dx + dz * dz);
  return game_Globals.tickCounter >= RACE_COUNTDOWN_TICKS + 5 * 160 ? RACE_RESULT_LEAVE : RACE_RESULT_NONE;
}

TEST(CarSound, ARaceFillsTheBlockEveryTickFromWhereTheCarIs) {
  g_check = Check{};
  GAME_RACE_HOOKS hooks{};
  hooks.tickEnd = CheckTick;
  RACERUN_SETUP setup;
  setup.cars = 2;
  setup.hooks = &hooks;
  RACERUN_RESULT r;
  std::string error;
  ASSERT_EQ(racerun_Run(setup, &r, &error), 1) << error;
  EXPECT_GT(g_check.ticks, 5u * 160u);
  EXPECT_EQ(g_check.bad, 0u);
  EXPECT_GT(g_check.moved, 20.0f);  // the car's sound left the grid with it
}

}  // namespace
