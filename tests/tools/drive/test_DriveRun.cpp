// One car driven on the proving ground: settling, acceleration through the
// gears, braking, sliding by surface, a wall, and repeatable state.
#include "tools/drive/DriveRun.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "Source/g_car_engine.h"
#include "Source/g_car_step.h"
#include "tools/databuild/DemoDatabases.h"
#include "tools/databuild/TrackGen.h"
#include "tests/support/TempFolder.h"

namespace {

// image is declared first and is still there when the destructor frees the map. length is the
// stretch of each surface in turn: {1, 2, 7} with 60 changes surface at z = 60 and z = 120.
struct Track {
  std::vector<uint8_t> image;
  WCOL_MAP* map = nullptr;
  Track(const std::vector<uint32_t>& surfaces, float length, float wall)
      : image(drive_ProvingGround(surfaces, length, wall)) {
    map = wcol_Init(image.data(), static_cast<uint32_t>(image.size()));
  }
  ~Track() { wcol_Free(map); }
};

// A demo car of the data builder, on road tyres.
struct Car {
  // Declared before car, whose setup is given a pointer to it, so the data outlives the DRIVE_CAR.
  CAR_DATA data;
  std::unique_ptr<DRIVE_CAR> car = std::make_unique<DRIVE_CAR>();
  explicit Car(WCOL_MAP* map, size_t index = 0) : data(databuild_DemoCars().at(index)) {
    EXPECT_EQ(drive_CarSetup(car.get(), &data, map, 0, 0), 1);
    drive_CarPlace(car.get(), 0.0f, 0.7f, 0.0f, 0.0f);
  }
  CAR_PHYSICS& p() { return car->physics; }
};

DRIVE_SCRIPT parse(const std::string& text) {
  DRIVE_SCRIPT s;
  std::string error;
  EXPECT_EQ(drive_ScriptParse(text, &s, &error), 1) << error;
  return s;
}

// Speed over all three axes, so a car that still bounces or slides sideways does not count as
// standing.
float speed3(const PHY_BODY& b) {
  return std::sqrt(b.velocity[0] * b.velocity[0] + b.velocity[1] * b.velocity[1] +
                   b.velocity[2] * b.velocity[2]);
}

TEST(DriveRun, SettlesOnItsSpringsAndComesToRest) {
  Track t({1}, 400.0f, 0.0f);
  ASSERT_NE(t.map, nullptr);
  Car c(t.map);
  // Dropped from 0.7 m, after the settle steps and two more seconds it rests.
  drive_Run(c.car.get(), parse("end 2"), nullptr);
  const CAR_PHYSICS& p = c.p();
  EXPECT_EQ(p.flags & (0xFu << 16), 0xFu << 16) << "all four wheels on the ground";
  // Exactly zero along the ground: a resting car has to be held, not just slowed down. Only the
  // vertical speed gets a tolerance.
  EXPECT_EQ(p.body.velocity[0], 0.0f);
  EXPECT_NEAR(p.body.velocity[1], 0.0f, 1e-3f) << "settled on its springs";
  EXPECT_EQ(p.body.velocity[2], 0.0f);
  for (int w = 0; w < CAR_WHEELS; ++w) {
    EXPECT_GT(p.suspExtension[w], 0.2f);
    EXPECT_LT(p.suspExtension[w], 0.9f);
  }
  EXPECT_NEAR(p.body.matrix->up[1], 1.0f, 1e-4f);
  EXPECT_EQ(p.gripStates & 0xFFFFu, 0x1111u);
  // No creep.
  const float z = p.body.matrix->position[2];
  // drive_Run goes on from the car's present state, so ten more idle seconds must leave z the very
  // same float.
  DRIVE_SCRIPT still = parse("end 10");
  drive_Run(c.car.get(), still, nullptr);
  EXPECT_EQ(p.body.matrix->position[2], z);
}

TEST(DriveRun, EveryDemoCarReachesHundredShiftingUp) {
  Track t({1}, 1000.0f, 0.0f);
  for (size_t i = 0; i < databuild_DemoCars().size(); ++i) {
    Car c(t.map, i);
    std::vector<DRIVE_SAMPLE> samples;
    drive_Run(c.car.get(), parse("at 0 throttle=1\nend 12"), &samples);
    // Stays -1 if the car never gets to 100 km/h, which then fails the lower bound of 4 s below.
    double reached = -1.0;
    uint32_t lastGear = 1, upShifts = 0;
    for (const DRIVE_SAMPLE& s : samples) {
      if (reached < 0.0 && s.speedKmh >= 100.0f) reached = s.time;
      if (s.gear > lastGear) ++upShifts;
      // lastGear follows each sample, so gears 1, 1, 2, 3 count as two up-shifts, and a drop from
      // 3 to 2 fails here.
      EXPECT_GE(s.gear, lastGear) << "car " << i << ": no down-shift under full throttle";
      lastGear = s.gear;
    }
    EXPECT_GT(reached, 4.0) << "car " << i;
    EXPECT_LT(reached, 12.0) << "car " << i;
    EXPECT_GE(upShifts, 2u) << "car " << i;
    EXPECT_LE(std::fabs(samples.back().position[0]), 0.05f) << "car " << i << " runs straight";
    EXPECT_NEAR(c.p().body.matrix->up[1], 1.0f, 1e-3f) << "car " << i;
  }
}

TEST(DriveRun, BrakesToAStopFromAHundred) {
  Track t({1}, 1000.0f, 0.0f);
  Car c(t.map);
  drive_Run(c.car.get(), parse("at 0 throttle=1\nend 10"), nullptr);

  // Full brake from there, released once stopped (the automatic gearbox
  // would otherwise take the held brake pedal as the reverse throttle).
  CAR_PHYSICS& p = c.p();
  ASSERT_GT(p.speedKmh, 100.0f);
  // Clears whatever the run left in the controls, so no throttle works against the brake.
  p.controls = CAR_CONTROLS{};
  int ticks = 0;
  // 160 steps make a second, so the loop gives up after 10 s; the check below wants fewer than 960
  // steps, 6 s.
  for (; ticks < 160 * 10 && p.body.localVelocity[2] > 0.05f; ++ticks) {
    p.controls.brake = 1.0f;
    c.car->sim.raceTime += 62;
    drive_Step(c.car.get(), CAR_MODE_RACE);
  }
  EXPECT_LT(ticks, 160 * 6) << "stops within 6 s";
  p.controls.brake = 0.0f;
  for (int i = 0; i < 320; ++i) drive_Step(c.car.get(), CAR_MODE_RACE);
  EXPECT_LT(speed3(p.body), 0.1f);
}

// Runs up on tarmac, then enters the test surface at z = 150 with a short
// steer, then full braking; returns the summed sideways wheel sliding and
// the braking distance.
struct SlideResult {
  // Adds up sideways speed times step time over wheels and steps, so it is a length: four wheels
  // sliding at 1 m/s for one second add 4 m.
  float lateral = 0.0f;
  float distance = 0.0f;
};
SlideResult slideOn(uint32_t surface) {
  Track t({1, surface}, 150.0f, 0.0f);
  Car c(t.map);
  drive_Run(c.car.get(), parse("at 0 throttle=0.6\nend 7"), nullptr);
  CAR_PHYSICS& p = c.p();
  DRIVE_CAR& car = *c.car;
  // Switches the throttle around 60 km/h until the test surface begins, so each surface is entered
  // at about the same speed and the results can be compared.
  while (p.body.matrix->position[2] < 150.0f) {
    p.controls.throttle = p.speedKmh < 60.0f ? 0.6f : 0.0f;
    drive_Step(&car, CAR_MODE_RACE);
  }
  SlideResult r;
  float z0 = 0.0f;
  p.controls = CAR_CONTROLS{};
  for (int i = 0; i < 160 * 8 && p.body.localVelocity[2] > 0.05f; ++i) {
    // Steps 0 to 79, half a second, steer by 0.15; from step 80 on the brake is full and the
    // steering straight. z0 is taken at that change, so distance covers the braking only, while
    // lateral covers both parts.
    if (i == 80) z0 = p.body.matrix->position[2];
    p.controls.steer = i < 80 ? 0.15f : 0.0f;
    p.controls.brake = i >= 80 ? 1.0f : 0.0f;
    drive_Step(&car, CAR_MODE_RACE);
    for (const WHEEL_CONTACT& w : car.contact) r.lateral += std::fabs(w.latVelocity) * DRIVE_STEP;
  }
  r.distance = p.body.matrix->position[2] - z0;
  return r;
}

TEST(DriveRun, SlidesMoreOnGravelAndSnowThanOnTarmac) {
  const SlideResult tarmac = slideOn(1), gravel = slideOn(2), snow = slideOn(7);
  EXPECT_GT(gravel.lateral, tarmac.lateral * 1.2f);
  EXPECT_GT(snow.lateral, gravel.lateral);
  // The two margins multiply: snow must need more than 1.2 * 1.5 = 1.8 times the braking distance
  // of tarmac.
  EXPECT_GT(gravel.distance, tarmac.distance * 1.2f);
  EXPECT_GT(snow.distance, gravel.distance * 1.5f);
}

TEST(DriveRun, StopsAgainstAWallWithoutPassingThrough) {
  Track t({1}, 400.0f, 80.0f);
  Car c(t.map);
  drive_Run(c.car.get(), parse("at 0 throttle=1\nend 15"), nullptr);
  const CAR_PHYSICS& p = c.p();
  // The front points reach 2.2 m ahead of the origin.
  EXPECT_LT(p.body.matrix->position[2], 80.0f - 1.5f);
  // Shows that the car got to the wall and did not bounce far back.
  EXPECT_GT(p.body.matrix->position[2], 70.0f);
  EXPECT_LT(speed3(p.body), 2.0f);
  // With 100 added on both sides, a strength below a few millionths vanishes in float rounding and
  // fails the check as no impact.
  EXPECT_GT(c.car->impact.impactStrength + 100.0f, 100.0f) << "an impact was recorded";
  EXPECT_EQ(c.car->impact.impactKind, static_cast<uint32_t>(IMPACT_KIND_WALL));
  EXPECT_NEAR(p.body.matrix->up[1], 1.0f, 0.05f) << "stays on its wheels";
}

// A demo track of the data builder: its road, its collision map image and
// a start on the centre line a few points in, 0.7 m up, along the road.
int DemoTrack(uint32_t location, uint32_t number, TRACKGEN_ROAD* road, std::vector<uint8_t>* image,
              DRIVE_START* start) {
  // Takes the first listed track with this location and number. Returns 0 if there is none or its
  // road has fewer than 8 points; road may already be filled then, so check the result before
  // using the outputs.
  for (const TRACK_INFO& info : databuild_DemoTracks()) {
    if (track_Location(&info) != location || track_Number(&info) != number) continue;
    *road = trackgen_Road(info);
    if (road->points.size() < 8) return 0;
    *image = trackgen_CollisionMap(*road);
    const TRACKGEN_POINT& p = road->points[3];
    start->position[0] = static_cast<float>(p.pos[0]);
    start->position[1] = static_cast<float>(p.pos[1]) + 0.7f;
    start->position[2] = static_cast<float>(p.pos[2]);
    // Heading 0 looks along +z: forward (0, 0, 1) gives 0 and (1, 0, 0) gives pi / 2.
    start->heading = static_cast<float>(std::atan2(p.forward[0], p.forward[2]));
    return 1;
  }
  return 0;
}

// Steers along a demo road's centre line: aims at the point 20 m ahead.
float followRoad(const TRACKGEN_ROAD& road, const CAR_PHYSICS& p, size_t* index) {
  // The caller keeps index between calls. It moves only forward, wraps at the end of the road and
  // stops once the next point is no nearer, so the car is not matched to another part of the
  // circuit that passes close by.
  const GE_MATRIX* m = p.body.matrix;
  auto dist2 = [&](size_t i) {
    const double dx = road.points[i].pos[0] - m->position[0];
    const double dz = road.points[i].pos[2] - m->position[2];
    return dx * dx + dz * dz;
  };
  const size_t n = road.points.size();
  while (dist2((*index + 1) % n) < dist2(*index)) *index = (*index + 1) % n;
  const TRACKGEN_POINT& aim = road.points[(*index + 5) % n];
  const float dx = static_cast<float>(aim.pos[0]) - m->position[0];
  const float dz = static_cast<float>(aim.pos[2]) - m->position[2];
  // Projects the way to the aim onto the car's forward and right directions in the ground plane.
  // Facing +z with the aim at dx = 2, dz = 20, ahead is 20 and right is 2, so steer is 2 *
  // atan2(2, 20), about 0.2 to the right.
  const float ahead = dx * m->forward[0] + dz * m->forward[2];
  const float right = dx * m->forward[2] - dz * m->forward[0];
  const float steer = 2.0f * std::atan2(right, ahead);
  return steer > 1.0f ? 1.0f : (steer < -1.0f ? -1.0f : steer);
}

TEST(DriveRun, DrivesAndStopsOnADemoTarmacCircuit) {
  TRACKGEN_ROAD road;
  std::vector<uint8_t> image;
  DRIVE_START start{};
  ASSERT_EQ(DemoTrack(LOCATION_ITALY, TRACK_SHORT, &road, &image, &start), 1);
  WCOL_MAP* map = wcol_Init(image.data(), static_cast<uint32_t>(image.size()));
  ASSERT_NE(map, nullptr);
  {
    // The enclosing block ends the car's life before wcol_Free releases the map it drives on.
    Car c(map);
    drive_CarPlace(c.car.get(), start.position[0], start.position[1], start.position[2],
                   start.heading);
    drive_Run(c.car.get(), parse("end 1"), nullptr);
    CAR_PHYSICS& p = c.p();
    EXPECT_EQ(p.flags & (0xFu << 16), 0xFu << 16) << "settled on four wheels";
    EXPECT_LT(speed3(p.body), 0.05f);

    // The car starts at point 3; the first call of followRoad walks index there from 0.
    size_t index = 0;
    int tick = 0, reached = -1;
    uint32_t topGear = 0;
    for (; tick < 160 * 15 && reached < 0; ++tick) {
      p.controls.throttle = 1.0f;
      p.controls.steer = followRoad(road, p, &index);
      drive_Step(c.car.get(), CAR_MODE_RACE);
      if (p.gear > topGear) topGear = p.gear;
      if (p.speedKmh >= 100.0f) reached = tick;
    }
    // Counted in steps: 100 km/h must come after more than 4 s and before 12 s. reached is still
    // -1 if the 15 s ran out, which fails here.
    EXPECT_GT(reached, 160 * 4);
    EXPECT_LT(reached, 160 * 12);
    EXPECT_GE(topGear, 3u);
    int stopped = -1;
    for (tick = 0; tick < 160 * 8 && stopped < 0; ++tick) {
      p.controls.throttle = 0.0f;
      p.controls.brake = 1.0f;
      p.controls.steer = followRoad(road, p, &index);
      drive_Step(c.car.get(), CAR_MODE_RACE);
      if (p.body.localVelocity[2] < 0.05f) stopped = tick;
    }
    EXPECT_GE(stopped, 0);
    EXPECT_LT(stopped, 160 * 5);
    EXPECT_NEAR(p.body.matrix->up[1], 1.0f, 0.1f) << "upright";
    EXPECT_EQ(p.flags & (0xFu << 16), 0xFu << 16) << "on the road";
  }
  wcol_Free(map);
}

// A key keeps its value until a later line changes it, so throttle stays at 1 from 0 to 9 s,
// through both turns and the handbrake.
const char kMixedScript[] =
    "at 0 throttle=1\n"
    "at 4 steer=0.4\n"
    "at 5 steer=-0.3 handbrake=0.5\n"
    "at 6 steer=0 handbrake=0\n"
    "at 9 throttle=0 brake=1\n"
    "at 12 brake=0 throttle=0.5\n"
    "end 16\n";

uint64_t runMixed() {
  Track t({1, 2, 7}, 60.0f, 0.0f);
  Car c(t.map);
  drive_Run(c.car.get(), parse(kMixedScript), nullptr);
  return drive_StateHash(c.car.get());
}

TEST(DriveRun, SameScriptGivesTheSameHashTwice) {
  const uint64_t a = runMixed();
  car_RandomSeed(12345);  // disturbed between runs: the run reseeds
  const uint64_t b = runMixed();
  EXPECT_EQ(a, b);
  // And the hash does depend on the drive.
  Track t({1}, 400.0f, 0.0f);
  Car c(t.map);
  drive_Run(c.car.get(), parse("at 0 throttle=1\nend 16"), nullptr);
  EXPECT_NE(drive_StateHash(c.car.get()), a);
}

std::string runTool(const char* tool, const std::string& args, const std::string& script) {
  // The name holds a hash of the tool's path, so two tools given the same script write to
  // different files.
  const std::string out = script + "." + std::to_string(std::hash<std::string>{}(tool)) + ".out";
  const std::string cmd = std::string(tool) + " " + args + " " + script + " > " + out;
  EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
  std::ifstream in(out);
  std::stringstream text;
  text << in.rdbuf();
  std::remove(out.c_str());
  return text.str();
}

TEST(DriveRun, OptimisedAndUnoptimisedBuildsDriveTheSameAndEndOnTheSameHash) {
  const std::string script = (test_ProcessTempFolder().string() + "/") + "drive_mixed.txt";
  {
    // The inner block closes the file, and so writes it out, before the tools read it.
    std::ofstream s(script);
    s << kMixedScript;
  }
  // The proving ground with tarmac, gravel and snow, and a gravel stage.
  for (const char* args : {"--surface 1,2,7 --length 60", "--car 2 --track 1:4"}) {
    const std::string fast = runTool(KT_DRIVE_TOOL, args, script);
    const std::string slow = runTool(KT_DRIVE_TOOL_O0, args, script);
    // Without this, two runs that both print nothing would compare equal.
    EXPECT_NE(fast.find("hash "), std::string::npos) << args;
    EXPECT_EQ(fast, slow) << args;
  }
  std::remove(script.c_str());
}

TEST(DriveRun, ScriptErrorsNameTheLine) {
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {"at x throttle=1", "line 1: expected a time"},
      {"at 1 throttle=2", "line 1: 'throttle' must be within 0..1"},
      {"\nat 1 steer=-1.5", "line 2: steer must be within -1..1"},
      {"at 2 throttle=1\nat 1 brake=1", "line 2: times must not go back"},
      {"at 1 warp=1", "line 1: unknown key 'warp'"},
      {"at 1 throttle", "line 1: expected key=value"},
      {"jump 3", "line 1: unknown command 'jump'"},
      {"gearbox sideways", "line 1: gearbox must be automatic or manual"},
      {"at 1 throttle=nan", "line 1: bad number"},
  };
  for (const Case& c : cases) {
    DRIVE_SCRIPT s;
    std::string error;
    EXPECT_EQ(drive_ScriptParse(c.text, &s, &error), 0) << c.text;
    EXPECT_NE(error.find(c.message), std::string::npos) << c.text << " -> " << error;
  }
  DRIVE_SCRIPT s = parse("gearbox manual # comment\nat 0 throttle=1 shift=up\nat 2.5 clutch=1\n");
  EXPECT_EQ(s.transmission, 1u);
  ASSERT_EQ(s.events.size(), 2u);
  EXPECT_EQ(s.events[0].shift, 1);
  // The script has no end line; the end time is then one second after the last event, 2.5 + 1 =
  // 3.5.
  EXPECT_EQ(s.endTime, 3.5);
}

}  // namespace
