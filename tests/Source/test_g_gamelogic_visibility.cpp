/*
 * Checks when a car's shadow is drawn in a view and how that ends up in the per-car view masks.
 * One test feeds game_ShadowDrawn a table of flags, camera modes and sub-modes; the other puts
 * three cars and two views in the game globals, runs game_ViewVisibility and reads the masks back
 * from the cars.
 */
#include "Source/g_gamelogic_visibility.h"

#include <gtest/gtest.h>

#include "PC/Source/Game/game_Race.h"
#include "Source/g_camera.h"
#include "Source/g_gamelogic.h"
#include "Source/g_main.h"
#include "Source/g_view.h"

// The sub-mode counts only while spectating, where -1 is a view from outside. Flag 8 leaves the
// shadow alone, so the flags are tested by mask, not for being nonzero.
TEST(RaceVisibility, ShadowRules) {
  struct Case {
    uint32_t flags;
    bool watched;
    uint32_t mode;
    int32_t subMode;
    bool drawn;
  };
  const Case cases[] = {
      // The watched car's own shadow is not drawn from inside it.
      {0, true, CAMERA_MODE_COCKPIT, 0, false},
      {0, true, CAMERA_MODE_INSIDE, 0, false},
      {0, true, CAMERA_MODE_HOOD, 0, false},
      {0, true, CAMERA_MODE_REAR, 0, false},
      {0, true, CAMERA_MODE_NEAR, 0, true},
      {0, true, CAMERA_MODE_FAR, 0, true},
      {0, true, CAMERA_MODE_ACTION, 0, true},
      {0, true, CAMERA_MODE_COUNTDOWN, 0, true},
      // Spectating: the track-side views that sit in the car.
      {0, true, CAMERA_MODE_SPECTATE, 0, false},
      {0, true, CAMERA_MODE_SPECTATE, 1, false},
      {0, true, CAMERA_MODE_SPECTATE, 12, false},
      {0, true, CAMERA_MODE_SPECTATE, 8, true},
      {0, true, CAMERA_MODE_SPECTATE, -1, true},
      // Other cars show theirs whatever the mode.
      {0, false, CAMERA_MODE_COCKPIT, 0, true},
      {0, false, CAMERA_MODE_SPECTATE, 0, true},
      // The display bits hide it.
      {1, false, CAMERA_MODE_NEAR, 0, false},
      {2, false, CAMERA_MODE_NEAR, 0, false},
      {4, true, CAMERA_MODE_NEAR, 0, false},
      {8, false, CAMERA_MODE_NEAR, 0, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(game_ShadowDrawn(c.flags, c.watched, c.mode, c.subMode), c.drawn)
        << c.flags << " " << c.watched << " " << c.mode << " " << c.subMode;
}

TEST(RaceVisibility, MasksPerView) {
  CAR cars[3] = {};
  GAME_VIEW views[2] = {};
  for (uint32_t i = 0; i < 3; ++i) cars[i].watchedCar = uint8_t(i);
  cars[2].flags = 0x4;
  views[0].camera.followed = &cars[0];
  views[0].camera.effectiveMode = CAMERA_MODE_COCKPIT;
  views[1].camera.followed = &cars[1];
  views[1].camera.effectiveMode = CAMERA_MODE_NEAR;
  game_Globals.players = cars;
  game_CarCount = 3;
  game_Globals.viewCount = 2;
  game_Globals.views[0] = &views[0];
  game_Globals.views[1] = &views[1];
  // Nonzero at the start, so the zeros below show that the call resets them.
  for (uint32_t i = 0; i < 3; ++i) game_PolygonCounts[i] = 5;
  EXPECT_EQ(game_ViewVisibility(), 1);
  // Bit v stands for view v. Car 0 is followed from its cockpit in view 0 and loses that shadow
  // bit, leaving 0x2; car 1 is followed from outside and keeps 0x3. Flag 0x4 takes both shadow
  // bits from car 2, which itself still shows.
  const uint8_t showing[3] = {0x3, 0x3, 0x3}, shadow[3] = {0x2, 0x3, 0x0};
  for (uint32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(cars[i].viewsShowing, showing[i]) << i;
    EXPECT_EQ(cars[i].viewsWithShadow, shadow[i]) << i;
    EXPECT_EQ(game_PolygonCounts[i], 0u) << i;  // no map: no polygon this frame
  }
  // The cars and views are locals, so the globals must let go of them here.
  game_Globals.players = nullptr;
  game_CarCount = 0;
  game_Globals.viewCount = 0;
  for (GAME_VIEW*& v : game_Globals.views) v = nullptr;
}
