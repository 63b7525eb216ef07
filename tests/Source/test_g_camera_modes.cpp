// Camera modes: the cycling between the modes a player may choose, the
// chase, follow and action numbers, the introduction's fade, and a sweep
// of every mode along a road that checks every matrix set.
#include <gtest/gtest.h>

#include <cmath>
#include <array>
#include <map>

#include "PC/Source/Main/main_Databases.h"
#include "Source/g_camera.h"
#include "Source/g_gamelogic.h"
#include "Source/g_main.h"
#include "Source/g_view.h"
#include "tests/Source/camera_fixture.h"

namespace {

// The camera output kept per camera.
struct Recorder {
  // Keyed by camera number, so that RecGet can tell a camera that was never set from one that was.
  // Each matrix is twelve floats: right in 0 to 2, up in 3 to 5, forward in 6 to 8 and position in
  // 9 to 11.
  std::map<uint32_t, std::array<float, 12>> matrix;
  float fov = 0.0f, nearClip = 0.0f, farClip = 0.0f;
  // Both counts run over all sets, not just the last, so a NaN that lasts a single tick still
  // fails a test at its end.
  uint32_t sets = 0, nonFinite = 0;
};
Recorder g_rec;

void RecFOV(uint32_t, float f) { g_rec.fov = f; }
void RecNear(uint32_t, float d) { g_rec.nearClip = d; }
void RecFar(uint32_t, float d) { g_rec.farClip = d; }
void RecSet(uint32_t camera, const float m[12]) {
  ++g_rec.sets;
  for (int k = 0; k < 12; ++k)
    if (!std::isfinite(m[k])) ++g_rec.nonFinite;
  std::copy(m, m + 12, g_rec.matrix[camera].begin());
}
// Returns 0 and leaves m alone for a camera without a matrix. The modes read their previous
// position back through this, so a test places the camera by calling RecSet before the mode
// function.
int RecGet(uint32_t camera, float m[12]) {
  auto it = g_rec.matrix.find(camera);
  if (it == g_rec.matrix.end()) return 0;
  std::copy(it->second.begin(), it->second.end(), m);
  return 1;
}

struct Modes : ::testing::Test {
  // Copied when the fixture is constructed, which is before SetUp replaces the table; TearDown
  // relies on that order.
  CAMERA_OUTPUT saved = camera_Output;
  void SetUp() override {
    g_rec = Recorder{};
    camera_Output = CAMERA_OUTPUT{RecFOV, RecNear, RecFar, RecSet, RecGet};
    game_Globals.prefs.fieldOfView = 70.0f;
    game_Globals.prefs.viewDistance = 1.0f;
  }
  void TearDown() override { camera_Output = saved; }
};

TEST(CameraCycling, MasksModesAndDirections) {
  // The default preference: Near -> Far -> Inside -> Hood -> Cockpit -> Near.
  const uint32_t cycle[] = {2, 3, 1, 7, 0, 2};
  // 0x8F has bits 0, 1, 2, 3 and 7 set, one for each mode in the cycle. The first mode is repeated
  // at the end, so the five pairs also cover the wrap, and each pair is walked in both directions.
  for (int i = 0; i + 1 < 6; ++i) {
    EXPECT_EQ(camera_ModeNextMask(cycle[i], 0x8F), cycle[i + 1]);
    EXPECT_EQ(camera_ModePreviousMask(cycle[i + 1], 0x8F), cycle[i]);
  }
  for (uint32_t mode = 0; mode < CAMERA_MODES; ++mode) {
    SCOPED_TRACE(mode);
    // Only Near allowed: every step lands on it.
    EXPECT_EQ(camera_ModeNextMask(mode, 0x04), 2u);
    EXPECT_EQ(camera_ModePreviousMask(mode, 0x04), 2u);
    EXPECT_EQ(camera_ModeValidateMask(mode, 0x04, false), 2u);
    // A demo race always spectates.
    EXPECT_EQ(camera_ModeValidateMask(mode, 0x8F, true), 6u);
    // Every result is an allowed mode.
    for (uint32_t mask : {0x8Fu, 0xCFu}) {
      EXPECT_TRUE((mask >> camera_ModeNextMask(mode, mask)) & 1u);
      EXPECT_TRUE((mask >> camera_ModePreviousMask(mode, mask)) & 1u);
      EXPECT_TRUE((mask >> camera_ModeValidateMask(mode, mask, false)) & 1u);
    }
    // A mask with nothing of the order still ends.
    EXPECT_EQ(camera_ModeNextMask(mode, 0x00), 2u);
  }
  // A mode not in the order (Action) steps on from the second entry.
  EXPECT_EQ(camera_ModeNextMask(8, 0x8F), 0u);
  // Bit 7 is set in 0xCF, so the mode is kept; bit 4 of the next case is clear, so that mode is
  // replaced.
  EXPECT_EQ(camera_ModeValidateMask(7, 0xCF, false), 7u);
  EXPECT_EQ(camera_ModeValidateMask(4, 0xCF, false), 3u);  // Follow is not offered: back to Far
}

TEST(CameraCycling, MaskFromThePreference) {
  const uint32_t flags = game_Globals.flags;
  const uint16_t cameras = game_Globals.prefs.cameras;
  game_Globals.flags = 0;
  // All bits but 6 are set. The expected 0x8F shows that bits 4, 5 and 8 to 15 are dropped
  // whatever the preference says.
  game_Globals.prefs.cameras = 0xFFBF;
  EXPECT_EQ(camera_ModeMask(), 0x8Fu);
  // Only bits 4 and 5, both of which are dropped. Nothing would be left to choose, so the mask
  // falls back to Near alone.
  game_Globals.prefs.cameras = 0x0030;
  EXPECT_EQ(camera_ModeMask(), 0x04u);
  // The preference is still 0x0030 here, so a replay takes its mask without regard to it and adds
  // bit 6.
  game_Globals.flags = GAME_FLAG_REPLAY;
  EXPECT_EQ(camera_ModeMask(), 0xCFu);
  game_Globals.flags = flags;
  game_Globals.prefs.cameras = cameras;
}

TEST(CameraModes, ChaseBlendAndIntroductionFade) {
  EXPECT_NEAR(camera_ChaseBlend(-11.0f), 0.0f, 1e-6f);
  EXPECT_NEAR(camera_ChaseBlend(19.5f), 0.8f, 1e-6f);
  EXPECT_FLOAT_EQ(camera_ChaseBlend(1.0f), 0.2f);
  EXPECT_FLOAT_EQ(camera_ChaseBlend(200.0f), 1.0f);
  // The fade mirrors about 600: it is half-way at 7.5 and again at 1192.5, which is 7.5 before
  // 1200.
  EXPECT_FLOAT_EQ(camera_IntroductionFade(0.0f), 0.0f);
  EXPECT_NEAR(camera_IntroductionFade(7.5f), 0.5f, 1e-6f);
  EXPECT_FLOAT_EQ(camera_IntroductionFade(600.0f), 1.0f);
  EXPECT_NEAR(camera_IntroductionFade(1192.5f), 0.5f, 1e-4f);
}

GE_MATRIX Body(float x, float y, float z) {
  GE_MATRIX m;
  ge_MatrixIdentity(&m);
  m.position[0] = x, m.position[1] = y, m.position[2] = z;
  return m;
}

// The first two points lie 6 and 9.2 behind the car's origin, which is why the chase tests can
// expect the camera to be more than 5 away.
const CAMERA_CHASE kFar = {{0, 1.8f, -6}, {0, 2.36f, -9.2f}, {0, 1.5f, 0}};

float Distance(const float a[3], const float b[3]) {
  const float d[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
  return std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
}

TEST_F(Modes, ChaseBlendMovesAFortiethPerTick) {
  CAMERA_STATE s{};
  s.camera = 1;
  s.reset = 1;
  const GE_MATRIX b = Body(0, 0, 0);
  const float slow[3] = {0, 0, 1.0f}, fast[3] = {0, 0, 19.5f};
  // With reset set, the blend takes its target at once, here camera_ChaseBlend(1) = 0.2, and the
  // flag is cleared. Later calls can only step towards the target.
  camera_ModeChase(&s, &b, slow, &kFar);
  EXPECT_FLOAT_EQ(s.sway[2], 0.2f);
  EXPECT_EQ(s.reset, 0u);
  // On reset the camera starts straight behind the car.
  const auto& m = g_rec.matrix[1];
  EXPECT_LT(m[11], -5.0f);
  EXPECT_NEAR(m[9], 0.0f, 1e-5f);
  int ticks = 0;
  // The margin absorbs the rounding of repeated additions, which could otherwise cost one more
  // tick. The limit of 100 ends the loop if the blend stalls.
  while (s.sway[2] < 0.8f - 1e-5f && ticks < 100) {
    camera_ModeChase(&s, &b, fast, &kFar);
    ++ticks;
  }
  // From 0.2 to 0.8 in steps of 1/40: 0.6 / 0.025 = 24.
  EXPECT_EQ(ticks, 24);
  EXPECT_EQ(g_rec.nonFinite, 0u);
}

TEST_F(Modes, ChaseOnTheCarsOriginStaysFinite) {
  CAMERA_STATE s{};
  s.camera = 2;
  const float on[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 3, 0, 4};
  // Puts the camera exactly on the car, so the direction between them has no length and cannot be
  // normalised. Reset stays 0, so the chase has to start from this position.
  RecSet(2, on);
  const GE_MATRIX b = Body(3, 0, 4);
  const float v[3] = {0, 0, 5};
  camera_ModeChase(&s, &b, v, &kFar);
  EXPECT_EQ(g_rec.nonFinite, 0u);
  EXPECT_GT(Distance(&g_rec.matrix[2][9], b.position), 5.0f);
}

TEST_F(Modes, FollowAndAction) {
  CAMERA_STATE s{};
  s.camera = 3;
  const GE_MATRIX b = Body(0, 0, 0);
  // At distance 4, 1 above the car's origin: pushed straight away to 8.
  const float near[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 1, -std::sqrt(15.0f)};
  RecSet(3, near);
  // A time step of 0 shows that the push out to 8 happens at once and is not scaled by time,
  // unlike the approach below.
  camera_ModeFollow(&s, &b, 0.0f);
  EXPECT_NEAR(Distance(&g_rec.matrix[3][9], b.position), 8.0f, 1e-4f);
  // At 12 it moves 2.1 * 4 * dt towards the car.
  const float far[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, -12};
  RecSet(3, far);
  const float dt = 1.0f / 160.0f;
  camera_ModeFollow(&s, &b, dt);
  // The excess over 8 is 4, so one tick covers 2.1 * 4 / 160 = 0.0525 and z becomes -11.9475.
  EXPECT_NEAR(g_rec.matrix[3][11], -12.0f + 2.1f * 4.0f * dt, 1e-4f);
  // Action at distance 10: field of view 2 atan(0.35).
  const float ten[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, -10};
  RecSet(3, ten);
  camera_ModeAction(&s, &b, 0.0f);
  EXPECT_NEAR(g_rec.fov, 38.58f, 0.01f);
  // Follow with the camera on the car's origin keeps a finite frame.
  const float on[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  RecSet(3, on);
  camera_ModeFollow(&s, &b, dt);
  EXPECT_EQ(g_rec.nonFinite, 0u);
}

// Every mode for a lap of a weaving, jumping car along a road with
// default views, at one, two and four race views: every matrix set is
// finite, and orthonormal but for the blended quaternions of type 9.
TEST_F(Modes, EveryModeStaysFiniteAndOrthonormal) {
  WCOL_MAP* map = camtest_StraightMap(300, true);
  ASSERT_NE(map, nullptr);
  // Must be set before camera_ViewsInit, which lays the default views over this map.
  wcol_TrackMap = map;
  ASSERT_EQ(camera_ViewsInit(nullptr, 0), 1);
  CAR_DATA* data = new CAR_DATA{};
  data->viewPoint[0][1] = 1.1f, data->viewPoint[1][1] = 1.0f, data->viewPoint[1][2] = 0.4f;
  data->cameraPointA[1] = 1.0f, data->cameraPointA[2] = 1.5f;
  CAR* car = new CAR{};
  car->physics.carData = data;
  GE_MATRIX body = Body(0, 0, 0);
  car->physics.body.matrix = &body;
  CAR* savedPlayers = game_Globals.players;
  const uint16_t savedCount = game_CarCount;
  game_Globals.players = car;
  game_CarCount = 1;
  for (uint32_t views : {1u, 2u, 4u}) {
    for (uint32_t mode = 0; mode < CAMERA_MODES; ++mode) {
      SCOPED_TRACE(::testing::Message() << "mode " << mode << " views " << views);
      // Recorder and state start afresh for each pair, so no mode can lean on a matrix left by the
      // one before.
      g_rec = Recorder{};
      CAMERA_STATE s{};
      s.camera = 7;
      s.followed = car;
      s.effectiveMode = mode;
      s.reset = 1;
      uint32_t ortho = 0;
      for (uint32_t tick = 0; tick < 1900; ++tick) {
        const float t = tick / 160.0f;
        const float yaw = 0.4f * std::sin(t * 1.3f);
        // A turn about the vertical axis: right and forward stay perpendicular unit vectors, so a
        // skewed camera matrix cannot come from the car.
        body.right[0] = std::cos(yaw), body.right[2] = -std::sin(yaw);
        body.forward[0] = std::sin(yaw), body.forward[2] = std::cos(yaw);
        body.position[0] = 2.0f * std::sin(t);
        body.position[1] = tick % 400 < 40 ? 3.0f : 0.3f;  // now and then in the air
        // At 15 per second the 1900 ticks cover about 178, which is segments 0 to 44. With default
        // views of 20 segments, the spectator camera therefore changes view twice.
        body.position[2] = std::fmod(t * 15.0f, 1190.0f);
        car->physics.body.localVelocity[2] = 15.0f + 10.0f * std::sin(t * 0.7f);
        car->physics.body.localVelocity[0] = std::sin(t * 3.0f);
        car->physics.speedKmh = car->physics.body.localVelocity[2] * 3.6f;
        WCOL_QUERY& q = car->physics.wheels[0].probe;
        // The probe holds a segment and a position relative to its start: z = 62 gives segment 15
        // and q.z = 2.
        q.segmentIndex = static_cast<uint32_t>(body.position[2] / 4.0f) % 300;
        q.x = body.position[0];
        q.z = body.position[2] - 4.0f * static_cast<float>(q.segmentIndex);
        // The update does not get a view type from anywhere else in this test, so it is looked up
        // for the car's present segment first.
        if (mode == CAMERA_MODE_SPECTATE) s.subMode = camera_SpectateViewFind(&s);
        // Set again each tick because the in-car modes lower this byte.
        car->displayPerView[0] = CAR_SHOW_EXTERIOR;
        camera_UpdateState(&s, car, 0, views, tick * 62u, 1.0f / 160.0f);
        if (g_rec.matrix.count(7)) {
          const auto& m = g_rec.matrix[7];
          float dot = 0.0f, len = 0.0f;
          // Tests right against forward for a right angle, and the squared length of up for 1.
          for (int k = 0; k < 3; ++k) dot += m[k] * m[6 + k], len += m[3 + k] * m[3 + k];
          if (std::fabs(dot) < 1e-3f && std::fabs(len - 1.0f) < 1e-3f) ++ortho;
        }
      }
      EXPECT_EQ(g_rec.nonFinite, 0u);
      if (mode != CAMERA_MODE_FREE && mode != CAMERA_MODE_GOAL) {
        EXPECT_GT(g_rec.sets, 0u);
        // Equality with the tick count also demands a matrix from the very first tick. Free and
        // Goal are exempt and only have to stay finite.
        EXPECT_EQ(ortho, 1900u);
      }
      EXPECT_TRUE(std::isfinite(g_rec.fov));
    }
  }
  game_Globals.players = savedPlayers;
  game_CarCount = savedCount;
  // The views and the global map pointer go first, so that nothing still refers to the map when it
  // is freed.
  camera_ViewsFree();
  wcol_TrackMap = nullptr;
  wcol_Free(map);
  delete car;
  delete data;
}

TEST_F(Modes, CountdownHoldsItsLastKey) {
  CAR_DATA* data = new CAR_DATA{};
  CAR* car = new CAR{};
  car->physics.carData = data;
  GE_MATRIX body = Body(10, 0, 20);
  car->physics.body.matrix = &body;
  CAMERA_STATE s{};
  s.camera = 5;
  s.effectiveMode = CAMERA_MODE_COUNTDOWN;
  // Runs one update at the given time and returns the camera's position, elements 9 to 11 of the
  // matrix.
  auto eye = [&](uint32_t time) {
    camera_UpdateState(&s, car, 0, 1, time, 0.01f);
    return std::array<float, 3>{g_rec.matrix[5][9], g_rec.matrix[5][10], g_rec.matrix[5][11]};
  };
  // The first key in front of the car, the last one behind it.
  const auto start = eye(0);
  // The body is not rotated, so a key's offset is simply added to the car's position of (10, 0,
  // 20).
  EXPECT_NEAR(start[0], 10.0f - 1.657273f, 1e-4f);
  EXPECT_NEAR(start[2], 20.0f + 8.377387f, 1e-4f);
  const auto end = eye(40000);
  EXPECT_NEAR(end[2], 20.0f - 8.875001f, 0.01f);
  const auto later = eye(50000);
  for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(later[k], end[k]);
  delete car;
  delete data;
}

TEST_F(Modes, InCarModesLowerTheDisplayByte) {
  CAR_DATA* data = new CAR_DATA{};
  CAR* car = new CAR{};
  car->physics.carData = data;
  GE_MATRIX body = Body(0, 0, 0);
  car->physics.body.matrix = &body;
  CAMERA_STATE s{};
  s.camera = 4;
  struct Case {
    uint32_t mode;
    uint8_t before, after;
  };
  // Mode 0 takes 2 to 1, mode 1 takes 2 to 0, and mode 11 takes 6 to 4, keeping the higher bit.
  // Mode 2 is outside the car and changes nothing, and a byte already at 1 is not lowered further.
  for (const Case& c : {Case{0, 2, 1}, Case{1, 2, 0}, Case{11, 6, 4}, Case{2, 2, 2}, Case{1, 1, 1}}) {
    car->displayPerView[1] = c.before;
    s.effectiveMode = c.mode;
    // View index 1 of two, so the byte that changes is displayPerView[1].
    camera_UpdateState(&s, car, 1, 2, 0, 0.01f);
    EXPECT_EQ(car->displayPerView[1], c.after) << "mode " << c.mode;
  }
  s.effectiveMode = 13;
  camtest_Log().clear();
  log_SetHook(camtest_Hook);
  // An unknown mode is reported in the log, yet the call still returns 1.
  EXPECT_EQ(camera_UpdateState(&s, car, 0, 1, 0, 0.01f), 1);
  EXPECT_TRUE(camtest_Logged("Unknown camera mode!"));
  log_SetHook(nullptr);
  delete car;
  delete data;
}

}  // namespace
