/*
 * Drives cars on a generated proving ground and checks collisions, damage, the return of an
 * overturned car to the road and a remote car fed from another car's state. A race is set up with
 * multi_RaceInit and multi_CarAdd from pointers to the collision map and car data, which have to
 * outlive it, and then driven by multi_Run. The remote car test steps by hand instead, because it
 * passes state between steps. The last two tests run the command-line tool as a separate process
 * and judge its output and exit code.
 */
#include "tools/drive/DriveMulti.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "Source/g_car_engine.h"
#include "Source/g_car_watch.h"
#include "tests/support/TempFolder.h"
#include "tools/databuild/DemoDatabases.h"

namespace {

const float kPi = 3.14159265f;

// Owns the map image and the map made from it; the destructor frees the map while image still
// exists. Do not copy it, as both copies would free the same map.
struct Track {
  std::vector<uint8_t> image;
  WCOL_MAP* map;
  explicit Track(float wallZ) : image(drive_ProvingGround({1}, 400.0f, wallZ)) {
    map = wcol_Init(image.data(), static_cast<uint32_t>(image.size()));
  }
  ~Track() { wcol_Free(map); }
};

// The first demo car of the data builder.
CAR_DATA multi_DemoCar() { return databuild_DemoCars().front(); }

DRIVE_SCRIPT Script(const char* text) {
  DRIVE_SCRIPT s;
  std::string error;
  // EXPECT, since ASSERT cannot be used in a function that returns a value; after a parse error
  // the test goes on, already marked as failed.
  EXPECT_EQ(drive_ScriptParse(text, &s, &error), 1) << error;
  return s;
}

// Number of car a's body points inside car b's hull.
int PointsInside(const MULTI_CAR& a, const MULTI_CAR& b) {
  // Each point is taken from body to world space: (1, 0, 2) ends up at right + 2 * forward +
  // position. The sum is a count only as long as car_PointInHull returns 0 or 1.
  const PHY_BODY& body = a.physics.body;
  const GE_MATRIX* m = body.matrix;
  int n = 0;
  for (const float* p : body.points) {
    float w[3];
    for (int k = 0; k < 3; ++k)
      w[k] = p[0] * m->right[k] + p[1] * m->up[k] + p[2] * m->forward[k] + m->position[k];
    n += car_PointInHull(&b.physics, w);
  }
  return n;
}

// Two cars that drive at each other from 60 m apart, 0.3 m out of line. Track and data are
// declared before the race that is given pointers to them, so they are destroyed after it.
struct HeadOn {
  Track track{0.0f};
  CAR_DATA data = multi_DemoCar();
  MULTI_RACE race;
  HeadOn() {
    multi_RaceInit(&race, track.map, 2);
    // They meet at about 3.2 s, at 50 km/h each, and then let go.
    const DRIVE_SCRIPT crash = Script("at 0 throttle=1\nat 3.3 throttle=0\nend 5\n");
    multi_CarAdd(&race, &data, CAR_HUMAN, 0.0f, 0.0f, 0.0f, crash);
    multi_CarAdd(&race, &data, CAR_HUMAN, 0.3f, 60.0f, kPi, crash);
  }
};

}  // namespace

TEST(DriveMulti, HeadOnCarsSeparateAndBothTakeDamage) {
  HeadOn h;
  ASSERT_EQ(h.race.cars.size(), 2u);
  multi_Run(&h.race, 5.0);
  const MULTI_CAR& a = *h.race.cars[0];
  const MULTI_CAR& b = *h.race.cars[1];
  // Both directions, because a corner of one hull can lie in the other while none of the other's
  // lies in the first.
  EXPECT_EQ(PointsInside(a, b), 0);
  EXPECT_EQ(PointsInside(b, a), 0);
  // Signed, so it also fails if the cars have passed through each other: b started ahead at z = 60
  // and must still be ahead.
  EXPECT_GT(b.physics.body.matrix->position[2] - a.physics.body.matrix->position[2], 3.5f);
  for (const MULTI_CAR* c : {&a, &b}) {
    EXPECT_TRUE(c->area.damage.flags & DAMAGE_FLAG_BODY);
    EXPECT_GT(c->area.damage.hits[0] + c->area.damage.hits[1], 0.0f);  // at the front
    EXPECT_EQ(c->area.impact.impactSurface, uint32_t{SURFACE_CAR});
    EXPECT_NE(c->area.brokenMask, 0u);
    EXPECT_EQ(c->resets, 0u);
  }
}

TEST(DriveMulti, DamageAndCollisionsRepeatExactly) {
  uint64_t hashes[2];
  for (uint64_t& hash : hashes) {
    HeadOn h;
    multi_Run(&h.race, 5.0);
    hash = multi_StateHash(&h.race);
  }
  EXPECT_EQ(hashes[0], hashes[1]);
}

TEST(DriveMulti, CarIntoAWall) {
  Track track(60.0f);
  const CAR_DATA data = multi_DemoCar();
  MULTI_RACE race;
  multi_RaceInit(&race, track.map, 2);
  multi_CarAdd(&race, &data, CAR_HUMAN, 0.0f, 0.0f, 0.0f, Script("at 0 throttle=1\nend 6\n"));
  multi_Run(&race, 6.0);
  const MULTI_CAR& c = *race.cars[0];
  // The position is the car's origin, so with the wall at z = 60 it must stay below 58, leaving
  // room for the nose.
  EXPECT_LT(c.physics.body.matrix->position[2], 60.0f - 2.0f);
  EXPECT_TRUE(c.area.damage.flags & DAMAGE_FLAG_BODY);
  EXPECT_GT(c.area.damage.hits[0] + c.area.damage.hits[1], 0.0f);
  EXPECT_EQ(c.resets, 0u);
}

TEST(DriveMulti, CarOnItsRoofIsPutBackOnTheRoad) {
  Track track(0.0f);
  const CAR_DATA data = multi_DemoCar();
  MULTI_RACE race;
  multi_RaceInit(&race, track.map, 2);
  MULTI_CAR* car = multi_CarAdd(&race, &data, CAR_HUMAN, 2.0f, 20.0f, 0.3f,
                                Script("at 0 throttle=0\nend 9\n"));
  // Puts the car down again from 1.5 m up, rolled by half a turn, with its heading still 0.3.
  multi_CarPlace(car, 2.0f, 1.5f, 20.0f, 0.3f, kPi);
  multi_Run(&race, 9.0);
  const GE_MATRIX* m = car->physics.body.matrix;
  EXPECT_EQ(car->resets, 1u);
  EXPECT_GT(m->up[1], 0.99f);
  // The old heading would give cos 0.3 = 0.955 here, so this shows that the reset turned the car
  // to the road.
  EXPECT_NEAR(m->forward[2], 1.0f, 1e-3f);  // along the road
  EXPECT_NEAR(m->position[0], 0.0f, 0.05f);  // on the centre line of its segment
  EXPECT_GT(m->position[1], 0.0f);
  EXPECT_LT(m->position[1], 1.0f);
  EXPECT_EQ(car->physics.flags >> 16 & 0xF, 0xFu);
  EXPECT_FALSE(car->physics.flags & CAR_FLAG_UPSIDE_DOWN);
}

TEST(DriveMulti, RemoteCarFollowsThePackedState) {
  Track track(0.0f);
  const CAR_DATA data = multi_DemoCar();
  MULTI_RACE race;
  multi_RaceInit(&race, track.map, 2);
  const DRIVE_SCRIPT none;
  MULTI_CAR* human = multi_CarAdd(&race, &data, CAR_HUMAN, 0.0f, 0.0f, 0.0f, none);
  MULTI_CAR* remote = multi_CarAdd(&race, &data, CAR_REMOTE, 3.0f, -30.0f, 0.0f, none);
  remote->racer.raceFlags = CAR_RACE_FLAG_HIDDEN;  // drives inside the other car
  // multi_Step is called directly here, so the test seeds the random numbers itself.
  car_RandomSeed(CAR_RANDOM_SEED);
  for (int i = 0; i < 400; ++i) {
    human->physics.controls.throttle = 1.0f;
    human->physics.controls.steer = i > 200 ? 0.3f : 0.0f;
    multi_Step(&race, CAR_MODE_RACE, DRIVE_STEP);
    // No hand-over after the last step: received then still holds what the remote car used in that
    // step, the human car's state after the pass with i = 398.
    if (i < 399) {
      remote->received = human->physics.state;
      // Set after the assignment, which overwrites the whole struct, flag included.
      remote->received.received = 1;
    }
  }
  // The remote car is where the human car was one step earlier.
  const CAR_STATE& s = remote->received;
  const GE_MATRIX* m = remote->physics.body.matrix;
  for (int k = 0; k < 3; ++k) EXPECT_EQ(m->position[k], s.position[k]);
  for (int k = 0; k < 4; ++k)
    EXPECT_NEAR(remote->physics.body.orientation[k], s.orientation[k], 1e-6f);
  EXPECT_GT(s.speed, 5.0f);
  EXPECT_NEAR(remote->area.visual.forwardSpeed, s.speed, 1e-6f);
  EXPECT_NEAR(static_cast<float>(remote->physics.wheels[0].probe.segmentIndex),
              static_cast<float>(human->physics.wheels[0].probe.segmentIndex), 1.0f);
}

TEST(DriveMulti, ToolDrivesSeveralCarsTheSameOptimisedOrNot) {
  const std::string dir = (test_ProcessTempFolder().string() + "/");
  const std::string crash = dir + "/kt_drive_racers_crash.txt";
  const std::string full = dir + "/kt_drive_racers_full.txt";
  std::ofstream(crash) << "at 0 throttle=1\nat 3.3 throttle=0\nend 5\n";
  std::ofstream(full) << "at 0 throttle=1 steer=0.1\nend 5\n";
  // The last racer has a fourth number before its script, so the short and the long form are both
  // parsed.
  const std::string args = " --wall 80 --racer 0,0,0," + crash + " --racer 0.3,60,3.14159," +
                           crash + " --racer 1,-20,0," + full + " --racer -2,30,0,3.14159," +
                           full + " 2>&1";
  std::string outputs[2];
  const char* tools[2] = {KT_DRIVE_TOOL, KT_DRIVE_TOOL_O0};
  for (int k = 0; k < 2; ++k) {
    FILE* p = popen((std::string(tools[k]) + args).c_str(), "r");
    ASSERT_NE(p, nullptr);
    char buf[512];
    while (std::fgets(buf, sizeof buf, p)) outputs[k] += buf;
    EXPECT_EQ(pclose(p), 0) << outputs[k];
  }
  EXPECT_NE(outputs[0].find("\n  3 "), std::string::npos) << outputs[0];
  EXPECT_NE(outputs[0].find("hash "), std::string::npos) << outputs[0];
  EXPECT_EQ(outputs[0], outputs[1]);
  std::remove(crash.c_str());
  std::remove(full.c_str());
}

TEST(DriveMulti, ToolRefusesMixedOrBadRacerArguments) {
  const std::string script = (test_ProcessTempFolder().string() + "/") + "kt_drive_racers_bad.txt";
  std::ofstream(script) << "end 1\n";
  const std::string racer = " --racer 0,0,0," + script;
  const char* rows[] = {
      " --car 0",           // one-car options do not mix with racers
      " --track 3:0",
      " --tyre 1",
      " --damage 3",        // out of range
      " --seconds -1",
  };
  for (const char* extra : rows) {
    const std::string cmd = std::string(KT_DRIVE_TOOL) + racer + extra + " >/dev/null 2>&1";
    // Exit code 2 is asked for exactly: the shell reports 127 when it cannot find the tool, and
    // that must not pass as a refusal.
    EXPECT_EQ(WEXITSTATUS(std::system(cmd.c_str())), 2) << extra;
  }
  for (const char* bad : {" --racer 0,0," , " --racer 0,0,0,0,0,x", " --racer a,0,0,x"}) {
    const std::string cmd = std::string(KT_DRIVE_TOOL) + bad + " >/dev/null 2>&1";
    EXPECT_EQ(WEXITSTATUS(std::system(cmd.c_str())), 2) << bad;
  }
  // A script and racers together.
  const std::string both = std::string(KT_DRIVE_TOOL) + racer + " " + script + " >/dev/null 2>&1";
  EXPECT_EQ(WEXITSTATUS(std::system(both.c_str())), 2);
  std::remove(script.c_str());
}
