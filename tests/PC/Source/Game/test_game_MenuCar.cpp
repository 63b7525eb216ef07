// The menus' car: which car and colour is shown, on which screens, and a
// car that cannot be shown is reported once while the screen goes on.
#include "PC/Source/Game/game_MenuCar.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "PC/Source/Main/main_Databases.h"
#include "Source/g_main.h"
#include "Source/g_menu.h"
#include "Source/g_menu_screens.h"
#include "Source/g_script.h"
#include "tests/support/LogCapture.h"

namespace {

// The fixture puts a two-car catalogue in place of the global one, and the tests set the event
// slots and preferences from which the shown car is chosen. Database and preferences are copied
// before SetUp runs and put back afterwards; the event state is cleared on both sides.
struct MenuCar : ::testing::Test {
  CAR_DATA cars[2]{};
  GAME_DATABASES saved = main_Databases;
  PREFS prefs = game_Globals.prefs;
  EVENT_DRIVER human{};
  void SetUp() override {
    // Car 0 has colours 0 and 1, car 1 has 0 to 3, so colour 3 is kept for car 1 but falls back to
    // 0 for car 0.
    cars[0].colourCount = 2;
    cars[1].colourCount = 4;
    main_Databases.cars = cars;
    main_Databases.carCount = 2;
    event_State = EVENT_STATE{};
  }
  void TearDown() override {
    menu_CarFreePlatform();
    // The catalogue points into this fixture's own array, so it must be restored before the
    // fixture is destroyed.
    main_Databases = saved;
    game_Globals.prefs = prefs;
    event_State = EVENT_STATE{};
  }
};

TEST_F(MenuCar, TheEventsHumanCarElsePlayerOnesChoice) {
  const struct {
    const char* what;
    bool human;
    uint32_t humanCar, humanColour, prefsCar, prefsColour;
    int result;
    uint32_t car, colour;
  } cases[] = {
      {"player 1's choice", false, 0, 0, 1, 3, 1, 1, 3},
      {"the event's human", true, 1, 2, 0, 1, 1, 1, 2},
      {"a colour beyond the car's variants", false, 0, 0, 0, 3, 1, 0, 0},
      {"a car outside the catalogue", true, 7, 0, 0, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    event_State = EVENT_STATE{};
    human = EVENT_DRIVER{};
    if (c.human) {
      human.driverId = EVENT_DRIVER_HUMAN;
      human.car = uint16_t(c.humanCar);
      human.colour = uint8_t(c.humanColour);
      // Slot 3, with the earlier ones empty, shows that the human is found beyond the first slot.
      event_State.slots[3] = &human;
    }
    game_Globals.prefs.carIndex[0] = c.prefsCar;
    game_Globals.prefs.carColour[0] = c.prefsColour;
    // No row expects 99, so a success that leaves an output unwritten fails the checks below.
    uint32_t car = 99, colour = 99;
    EXPECT_EQ(menu_CarChoice(&car, &colour), c.result);
    if (c.result) {
      EXPECT_EQ(car, c.car);
      EXPECT_EQ(colour, c.colour);
    }
  }
}

TEST_F(MenuCar, ShownOnTheCarAndSetUpScreensOnly) {
  EXPECT_TRUE(menu_CarShownOn(menu_ScreenTable[MENU_SCREEN_CAR]));
  EXPECT_TRUE(menu_CarShownOn(menu_ScreenTable[MENU_SCREEN_SETUP]));
  EXPECT_TRUE(menu_CarShownOn(&menu_CarCopy));
  EXPECT_TRUE(menu_CarShownOn(&menu_SetupCopy));
  EXPECT_FALSE(menu_CarShownOn(menu_ScreenTable[MENU_SCREEN_MAIN]));
  EXPECT_FALSE(menu_CarShownOn(nullptr));
}

// Without the engine the car cannot be made: one report for the choice,
// nothing held, and the screen's frames go on.
TEST_F(MenuCar, ACarThatCannotBeShownIsReportedOnce) {
  LogCapture log;
  // The choice stays the same for three frames, so a report on each would count 3 instead of 1.
  for (int frame = 0; frame < 3; ++frame)
    EXPECT_EQ(menu_CarFramePlatform(menu_ScreenTable[MENU_SCREEN_CAR], 0.02), 0);
  EXPECT_EQ(std::count_if(log.all().begin(), log.all().end(),
                          [](const std::string& l) { return l.find("could not be shown") != std::string::npos; }),
            1);
  EXPECT_EQ(menu_Globals.cars[0], 0u);
  EXPECT_EQ(menu_CarAngle(), 0.0f);
  // A screen without the car also returns 0, so the result alone does not tell it from a failure.
  EXPECT_EQ(menu_CarFramePlatform(menu_ScreenTable[MENU_SCREEN_MAIN], 0.02), 0);
}

}  // namespace
