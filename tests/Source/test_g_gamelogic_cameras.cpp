/*
 * Tests how a race tick picks a view's camera mode, the car it watches and what is drawn of a car
 * in that view. The first two tests call the rule functions directly with tables of inputs. The
 * others build a small race in the game's globals with Race, set buttons, flags or modes on its
 * cars and views, run game_CamerasUpdate and read the results back from the same objects. Race has
 * to come before the update because it wires up the pointers the globals hold, and TearDown clears
 * them again.
 */
#include "Source/g_gamelogic_cameras.h"

#include <gtest/gtest.h>

#include <vector>

#include "PC/Source/3DEngine/GeoEngine/GE_Types.h"
#include "Source/g_camera.h"
#include "Source/g_gamelogic.h"
#include "Source/g_main.h"
#include "Source/g_view.h"

namespace {

// Empty camera outputs, so that an update here sets no real projection, clip range or matrix.
// NoGet returns 0 and leaves the caller's array untouched.
void NoFOV(uint32_t, float) {}
void NoClip(uint32_t, float) {}
void NoSet(uint32_t, const float*) {}
int NoGet(uint32_t, float*) { return 0; }

// n computer cars standing apart on the flat, and a view per owner given
// (-1: a view without owner).
struct CameraRace : ::testing::Test {
  // The globals, the views and the car bodies hold raw pointers into these two vectors. Resizing
  // either one after Race would leave those pointers dangling; call Race again instead, which
  // rewires them.
  std::vector<CAR> cars;
  std::vector<GE_MATRIX> matrices;
  GAME_VIEW views[GAME_VIEW_COUNT] = {};
  // This and savedCameras are captured when the fixture is constructed, before Race overwrites the
  // globals, so TearDown can put back the values from before the test.
  CAMERA_OUTPUT saved = camera_Output;
  uint32_t savedCameras = game_Globals.prefs.cameras;

  // May be called several times in one test: cars and the views in use start from zero again, but
  // game_Globals.tickCounter keeps its value. Owners must be below n, and there may be at most
  // GAME_VIEW_COUNT of them, because views is a fixed array.
  void Race(uint32_t n, const std::vector<int> owners) {
    camera_Output = CAMERA_OUTPUT{NoFOV, NoClip, NoClip, NoSet, NoGet};
    // Sets bits 0 to 3, 6 and 7; bits 4 and 5 stay clear.
    game_Globals.prefs.cameras = 0xCF;
    cars.assign(n, CAR{});
    matrices.assign(n, GE_MATRIX{});
    for (uint32_t i = 0; i < n; ++i) {
      ge_MatrixIdentity(&matrices[i]);
      matrices[i].position[0] = 10.0f * float(i);
      cars[i].physics.body.matrix = &matrices[i];
      cars[i].controller = CAR_COMPUTER;
      // Each car starts out watching itself. The index is stored in 8 bits, so n must not exceed
      // 256.
      cars[i].watchedCar = uint8_t(i);
    }
    game_Globals.players = cars.data();
    game_CarCount = uint16_t(n);
    game_Globals.viewCount = uint32_t(owners.size());
    for (uint32_t v = 0; v < owners.size(); ++v) {
      views[v] = GAME_VIEW{};
      views[v].camera.mode = CAMERA_MODE_NEAR;
      views[v].camera.effectiveMode = CAMERA_MODE_NEAR;
      views[v].camera.followed = owners[v] < 0 ? nullptr : &cars[uint32_t(owners[v])];
      game_Globals.views[v] = &views[v];
    }
  }
  void TearDown() override {
    camera_Output = saved;
    game_Globals.prefs.cameras = savedCameras;
    game_Globals.players = nullptr;
    game_CarCount = 0;
    game_Globals.viewCount = 0;
    game_Globals.tickCounter = 0;
    // Clears the whole array, since the pointers lead into this fixture, which is destroyed after
    // the test.
    for (GAME_VIEW*& v : game_Globals.views) v = nullptr;
  }
};

}  // namespace

TEST(RaceCameras, EffectiveModeRules) {
  struct Case {
    // A forced value of 5 leaves the chosen mode in place, while 9 and 10 impose the introduction
    // and the countdown. Being upside down beats both of these with the action camera, and the
    // rear view beats even that, as the last row shows. Spectating is not replaced when the car is
    // upside down; instead sub-mode 10 becomes 11, while 8 and 9 stay.
    uint32_t forced, chosen;
    bool upsideDown, rear;
    uint32_t subMode, mode, subAfter;
  };
  const Case cases[] = {
      {5, CAMERA_MODE_NEAR, false, false, 0, CAMERA_MODE_NEAR, 0},
      {9, CAMERA_MODE_NEAR, false, false, 0, CAMERA_MODE_INTRODUCTION, 0},
      {10, CAMERA_MODE_COCKPIT, false, false, 0, CAMERA_MODE_COUNTDOWN, 0},
      {5, CAMERA_MODE_NEAR, true, false, 0, CAMERA_MODE_ACTION, 0},         // upside down: action
      {10, CAMERA_MODE_NEAR, true, false, 0, CAMERA_MODE_ACTION, 0},
      {5, CAMERA_MODE_SPECTATE, true, false, 10, CAMERA_MODE_SPECTATE, 11},  // the sub-mode turns
      {5, CAMERA_MODE_SPECTATE, true, false, 8, CAMERA_MODE_SPECTATE, 8},
      {5, CAMERA_MODE_SPECTATE, true, false, 9, CAMERA_MODE_SPECTATE, 9},
      {5, CAMERA_MODE_SPECTATE, false, false, 10, CAMERA_MODE_SPECTATE, 10},
      {5, CAMERA_MODE_NEAR, false, true, 0, CAMERA_MODE_REAR, 0},            // rear view held
      {9, CAMERA_MODE_NEAR, true, true, 0, CAMERA_MODE_REAR, 0},
  };
  for (const Case& c : cases) {
    // The function may change the sub-mode through the pointer, so it gets a copy and the table
    // row stays constant.
    uint32_t sub = c.subMode;
    EXPECT_EQ(game_EffectiveCameraMode(c.forced, c.chosen, c.upsideDown, c.rear, &sub), c.mode)
        << c.forced << " " << c.chosen << " " << c.upsideDown << " " << c.rear;
    EXPECT_EQ(sub, c.subAfter);
  }
}

TEST(RaceCameras, PriorityByCarDetail) {
  // Indexed by car detail 0 to 4, with the second argument false for the first table and true for
  // the second. Passing true lowers the number by one at details 0 and 2 (2 to 1, 1 to 0) and
  // changes nothing elsewhere.
  const uint32_t every[5] = {2, 1, 1, 0, 0}, watched[5] = {1, 1, 0, 0, 0};
  for (uint32_t d = 0; d < 5; ++d) {
    EXPECT_EQ(game_CarPriority(d, false), every[d]) << d;
    EXPECT_EQ(game_CarPriority(d, true), watched[d]) << d;
  }
}

TEST_F(CameraRace, ButtonsChangeTheModeAndTheRearView) {
  Race(2, {0});  // the modes offered: all
  const uint32_t next = camera_ModeNext(CAMERA_MODE_NEAR), previous = camera_ModePrevious(CAMERA_MODE_NEAR);
  // If the next or previous mode were the near one again, the button rows below would pass without
  // any change of mode.
  ASSERT_NE(next, uint32_t(CAMERA_MODE_NEAR));
  ASSERT_NE(previous, uint32_t(CAMERA_MODE_NEAR));
  struct Case {
    uint32_t pressed, held, mode, effective;
  };
  const Case cases[] = {
      {0, 0, CAMERA_MODE_NEAR, CAMERA_MODE_NEAR},
      {1u << INPUT_ACTION_CAMERA_NEXT, 0, next, next},
      {1u << INPUT_ACTION_CAMERA_PREVIOUS, 0, previous, previous},
      {0, 1u << RACE_BUTTON_REAR_VIEW, CAMERA_MODE_NEAR, CAMERA_MODE_REAR},
  };
  for (const Case& c : cases) {
    // Built anew for each row, so a mode chosen by one row does not become the starting mode of
    // the next.
    Race(2, {0});
    cars[0].controller = CAR_HUMAN;
    cars[0].input.pressed = c.pressed;
    cars[0].input.held = c.held;
    game_CamerasUpdate(5, 1234, 0.00625);
    const CAMERA_STATE& s = views[0].camera;
    // mode is the player's lasting choice and effectiveMode the one in use this tick. Holding the
    // rear view changes the second and leaves the first at near.
    EXPECT_EQ(s.mode, c.mode) << c.pressed << " " << c.held;
    EXPECT_EQ(s.effectiveMode, c.effective);
    EXPECT_EQ(s.time, 1234u);
  }
  // The race's own modes win over the chosen one, the rear view over them.
  Race(2, {0});
  game_CamerasUpdate(CAMERA_MODE_INTRODUCTION, 0, 0.01);
  EXPECT_EQ(views[0].camera.effectiveMode, uint32_t(CAMERA_MODE_INTRODUCTION));
  game_CamerasUpdate(CAMERA_MODE_COUNTDOWN, 0, 0.01);
  EXPECT_EQ(views[0].camera.effectiveMode, uint32_t(CAMERA_MODE_COUNTDOWN));
  cars[0].physics.flags |= CAR_FLAG_UPSIDE_DOWN;
  game_CamerasUpdate(5, 0, 0.01);
  EXPECT_EQ(views[0].camera.effectiveMode, uint32_t(CAMERA_MODE_ACTION));
  EXPECT_EQ(views[0].camera.mode, uint32_t(CAMERA_MODE_NEAR));  // the choice is kept
}

TEST_F(CameraRace, NextCarSkipsAbsentCars) {
  Race(4, {0, -1});
  cars[1].flags = CAR_FLAG_ABSENT;
  // The update does not clear pressed, so the button counts again at the next call. The first step
  // goes from car 0 past absent car 1 to car 2.
  cars[0].input.pressed = 1u << RACE_BUTTON_NEXT_CAR;
  game_Globals.tickCounter = 777;
  game_CamerasUpdate(5, 0, 0.01);
  EXPECT_EQ(cars[0].watchedCar, 2u);
  EXPECT_EQ(views[0].targetChangeTick, 777u);
  cars[0].watchedCar = 3;  // wraps at the car count
  game_CamerasUpdate(5, 0, 0.01);
  EXPECT_EQ(cars[0].watchedCar, 0u);
  // Watching an absent car moves on without the button.
  cars[0].input.pressed = 0;
  cars[0].watchedCar = 1;
  game_CamerasUpdate(5, 0, 0.01);
  EXPECT_EQ(cars[0].watchedCar, 2u);
  // A view without an owner is a free camera.
  EXPECT_EQ(views[1].camera.effectiveMode, uint32_t(CAMERA_MODE_FREE));
  // Alone in the race, the button changes nothing.
  Race(1, {0});
  cars[0].input.pressed = 1u << RACE_BUTTON_NEXT_CAR;
  game_CamerasUpdate(5, 0, 0.01);
  EXPECT_EQ(cars[0].watchedCar, 0u);
  // tickCounter is still 777 here, so a zero shows that no target change was recorded, not merely
  // that the clock stood at zero.
  EXPECT_EQ(views[0].targetChangeTick, 0u);
}

TEST_F(CameraRace, DisplayCodesPerView) {
  Race(3, {0, 1});
  cars[1].flags = CAR_FLAG_DISPLAY_MARK;
  cars[2].flags = CAR_FLAG_ABSENT | CAR_FLAG_DISPLAY_MARK;
  // Sets the chosen mode rather than the effective one, because the update derives the latter; the
  // 5 passed below leaves the choice in force. View 1 stays in near mode and so still shows car 0
  // from outside.
  views[0].camera.mode = CAMERA_MODE_COCKPIT;  // the watched car's body is lowered in view 0
  game_CamerasUpdate(5, 0, 0.01);
  EXPECT_EQ(cars[0].displayPerView[0], uint8_t(CAR_SHOW_INTERIOR));
  EXPECT_EQ(cars[0].displayPerView[1], uint8_t(CAR_SHOW_EXTERIOR));
  // Covers views 2 and 3 as well, although the race has two views. Car 2 carries both flags, and
  // absence wins over the display mark.
  for (uint32_t v = 0; v < 4; ++v) {
    EXPECT_EQ(cars[1].displayPerView[v], uint8_t(CAR_SHOW_EXTERIOR_FLAG2)) << v;
    EXPECT_EQ(cars[2].displayPerView[v], uint8_t(CAR_SHOW_NONE)) << v;
  }
}
