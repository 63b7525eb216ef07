// The player array's allocation and release, the 2D layer's start and the
// views' screen layouts.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Host/Display/HostDisplayTest.h"
#include "PC/Source/3DEngine/DRender/DRender.h"
#include "PC/Source/Game/game.h"
#include "PC/Source/Input/InputState.h"
#include "PC/Source/Main/main_Databases.h"
#include "Source/g_gamelogic.h"
#include "Source/g_main.h"
#include "Source/g_view.h"
#include "tests/support/LogCapture.h"
#include "tests/support/MemoryBudget.h"

// Fakes of the input and 2D services, recording their calls.
namespace {
// Zero-fills everything but the name. The fakes are told apart by address, so the other fields
// don't matter to them.
CONTROL_LAYOUT Named(const char* name) {
  CONTROL_LAYOUT l{};
  std::strcpy(l.name, name);
  return l;
}
CONTROL_LAYOUT fakePad = Named("Pad one");
CONTROL_LAYOUT fakeKeyboard = Named("Default keyboard");
// Can be found by name, but ctrl_InputsPresent reports its inputs as absent.
CONTROL_LAYOUT fakeUnplugged = Named("Wheel");
// When false, the default layout's name is still given out but looking it up fails.
bool fakeHasDefault = true;
int fakeGfxResult = 1;
std::vector<std::string> fakeCalls;
}  // namespace

// Defined outside the unnamed namespace so that the game code links to it. It returns the
// addresses of the fakes themselves, which lets tests compare layout pointers.
CONTROL_LAYOUT* ctrl_Find(const char* name) {
  if (std::strcmp(name, fakePad.name) == 0) return &fakePad;
  if (std::strcmp(name, fakeUnplugged.name) == 0) return &fakeUnplugged;
  if (fakeHasDefault && std::strcmp(name, fakeKeyboard.name) == 0) return &fakeKeyboard;
  return nullptr;
}
const char* ctrl_GetDefaultName() { return fakeKeyboard.name; }
uint32_t ctrl_InputsPresent(const CONTROL_LAYOUT* layout) { return layout != &fakeUnplugged; }
// Records the layout's name, so a test can check both how often devices were enabled and in what
// order relative to the calls below.
uint32_t ctrl_EnableLayoutDevices(const CONTROL_LAYOUT* layout) {
  fakeCalls.push_back(std::string("enable ") + layout->name);
  return 1;
}
// The comma expression records the call and then yields 1 as the result.
int di_DisableAllDevices() { return fakeCalls.push_back("disable all"), 1; }
int di_EnableAllDevices() { return fakeCalls.push_back("enable all"), 1; }
int gfx_InitPlatform() { return fakeGfxResult; }

namespace {

// Gives each test its own block count, log and catalogue. The game's globals and the fakes'
// switches outlive a test, so SetUp puts them back before each one.
class Players : public ::testing::Test {
 protected:
  MemoryBudget budget;
  LogCapture log;
  CAR_DATA catalogue[2]{};
  INPUT_STATE menuRecord{};

  void SetUp() override {
    game_GlobalsReset();
    fakeCalls.clear();
    fakeHasDefault = true;
    fakeGfxResult = 1;
    main_Databases.cars = catalogue;
    // An arbitrary non-zero choice that a zero-filled car record could not match by accident.
    game_Globals.prefs.viewMode = 3;
    game_Globals.menuInputRecord = &menuRecord;
  }
  void TearDown() override {
    // Releases an array that a test left in place or that remained after an early ASSERT, so it
    // does not reach the next test.
    if (game_Globals.players) mem_Free(game_Globals.players);
    game_Globals.players = nullptr;
    main_Databases.cars = nullptr;
  }
  // Copies without a length check, so the name has to fit the preference's buffer.
  void Pref(const char* name) {
    std::strcpy(game_Globals.prefs.controlLayout, name);
  }
};

TEST_F(Players, EveryRecordGetsTheLayoutCameraAndCatalogue) {
  Pref("Pad one");
  ASSERT_EQ(game_PlayersAllocPlatform(&game_Globals.players, 3), 1);
  CAR* cars = game_Globals.players;
  ASSERT_NE(cars, nullptr);
  for (uint32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(cars[i].controller, uint32_t(CAR_HUMAN));
    EXPECT_EQ(cars[i].input.layout, &fakePad);
    EXPECT_EQ(cars[i].cameraPreference, 3u);
    EXPECT_EQ(cars[i].physics.carData, catalogue);
    EXPECT_EQ(cars[i].progress.lap, 0u);  // zero-filled
  }
  // The devices are switched off once and then enabled for each of the three records, even though
  // they share one layout.
  EXPECT_EQ(fakeCalls, (std::vector<std::string>{"disable all", "enable Pad one", "enable Pad one",
                                                 "enable Pad one"}));
  EXPECT_TRUE(log.all().empty());
}

TEST_F(Players, UnknownLayoutFallsBackToTheDefaultAndRenamesThePreference) {
  // "Gone" makes the lookup return null, while "Wheel" is found but has no inputs present. Both
  // must end at the default.
  for (const char* name : {"Gone", "Wheel"}) {  // missing, or naming unplugged inputs
    SCOPED_TRACE(name);
    Pref(name);
    ASSERT_EQ(game_PlayersAllocPlatform(&game_Globals.players, 1), 1);
    EXPECT_EQ(game_Globals.players[0].input.layout, &fakeKeyboard);
    EXPECT_STREQ(game_Globals.prefs.controlLayout, "Default keyboard");
    // Freed between passes so that the second name starts without an array, and not through the
    // already-allocated path.
    game_PlayersFreePlatform(game_Globals.players);
    game_Globals.players = nullptr;
  }
}

TEST_F(Players, NoLayoutAtAllFreesTheArray) {
  Pref("Gone");
  // With neither the preferred nor the default layout to be found, the allocation has to undo
  // itself: no array, no live blocks and the devices enabled again.
  fakeHasDefault = false;
  EXPECT_EQ(game_PlayersAllocPlatform(&game_Globals.players, 2), 0);
  EXPECT_EQ(game_Globals.players, nullptr);
  EXPECT_EQ(budget.Live(), 0);
  EXPECT_TRUE(log.contains("Called by module ->"));
  EXPECT_EQ(fakeCalls.back(), "enable all");  // the devices are not left switched off
}

TEST_F(Players, AllocatingTwiceWarnsAndFreesTheFirstArray) {
  Pref("Pad one");
  ASSERT_EQ(game_PlayersAllocPlatform(&game_Globals.players, 2), 1);
  // Counts blocks, not bytes, which is why the value can be compared later although the second
  // array holds 4 cars and the first 2.
  const int one = budget.Live();
  // Plants a pointer into the first array, which would dangle if replacing the array left the race
  // order alone.
  game_RaceOrder[0] = &game_Globals.players[1];
  ASSERT_EQ(game_PlayersAllocPlatform(&game_Globals.players, 4), 1);
  EXPECT_EQ(game_RaceOrder[0], nullptr);  // it pointed into the freed array
  EXPECT_TRUE(log.contains("Warning!"));
  EXPECT_TRUE(log.contains("Player array already allocated, must free first"));
  EXPECT_EQ(budget.Live(), one);  // the old block went before the new one came
  // With n = 0 the old array is freed and nothing new allocated.
  log.clear();
  // A count of 0 is a success that leaves no array, so a result of 1 does not promise a non-null
  // pointer.
  ASSERT_EQ(game_PlayersAllocPlatform(&game_Globals.players, 0), 1);
  EXPECT_EQ(game_Globals.players, nullptr);
  EXPECT_EQ(budget.Live(), 0);
}

TEST_F(Players, FreeingTwiceWarnsTheSecondTime) {
  Pref("Pad one");
  ASSERT_EQ(game_PlayersAllocPlatform(&game_Globals.players, 2), 1);
  game_RaceOrder[0] = &game_Globals.players[1];
  game_RaceOrder[1] = &game_Globals.players[0];
  EXPECT_EQ(game_PlayersFreePlatform(game_Globals.players), 1);
  // The pointer was passed by value, so the function itself must clear the global.
  EXPECT_EQ(game_Globals.players, nullptr);
  for (CAR* c : game_RaceOrder) EXPECT_EQ(c, nullptr);  // nothing points into the freed array
  EXPECT_EQ(budget.Live(), 0);
  EXPECT_TRUE(log.all().empty());
  // The argument is now null. This only brings a warning: the result stays 1 and the devices are
  // enabled again.
  EXPECT_EQ(game_PlayersFreePlatform(game_Globals.players), 1);
  EXPECT_TRUE(log.contains("Player array not allocated"));
  EXPECT_EQ(fakeCalls.back(), "enable all");
}

TEST_F(Players, RefusedAllocations) {
  Pref("Pad one");
  // No allocation is allowed to succeed, so the player block itself is the one that fails.
  budget.Allow(0);
  EXPECT_EQ(game_PlayersAllocPlatform(&game_Globals.players, 2), 0);
  EXPECT_TRUE(log.contains("Couldn't alloc mem for players!"));
  EXPECT_EQ(game_Globals.players, nullptr);
  // Lifts the limit, so the next refusal can only be due to the car count, one above the maximum.
  budget.Allow(-1);
  log.clear();
  EXPECT_EQ(game_PlayersAllocPlatform(&game_Globals.players, GAME_MAX_CARS + 1), 0);
  EXPECT_TRUE(log.contains("Error!!"));
  EXPECT_EQ(game_Globals.players, nullptr);
}

TEST_F(Players, LobbyOptionMakesTheMenuInputCurrent) {
  Pref("Pad one");
  // With this flag set the layout also goes to the menu's input record, and that record becomes
  // the current menu input.
  game_Globals.flags = GAME_FLAG_LOBBY_OPTION1;
  ASSERT_EQ(game_PlayersAllocPlatform(&game_Globals.players, 1), 1);
  EXPECT_EQ(menuRecord.layout, &fakePad);
  EXPECT_EQ(game_Globals.menuInput, &menuRecord);
  // Without any layout the array goes again.
  Pref("Gone");
  fakeHasDefault = false;
  // Even for 0 cars the missing layout makes the call fail while the lobby flag is set, and the
  // array from the first call is gone as well.
  EXPECT_EQ(game_PlayersAllocPlatform(&game_Globals.players, 0), 0);
  EXPECT_EQ(game_Globals.players, nullptr);
}

TEST_F(Players, InitPlatformPassesTheLayerResultOn) {
  EXPECT_EQ(game_InitPlatform(), 1);
  // The layer's failure must come back as 0 and leave a trace line.
  fakeGfxResult = 0;
  EXPECT_EQ(game_InitPlatform(), 0);
  EXPECT_TRUE(log.contains("Called by module ->"));
}

// ---------------------------------------------------------------------------
// Screen layouts.

struct Rect {
  // The number is the view's own: 0 for a single full-screen view, counting from 1 in split
  // layouts.
  uint32_t number, x, y, w, h;
};

TEST(ViewLayouts, RectanglesAndScales) {
  game_GlobalsReset();
  // Odd sizes show where the spare pixel goes when the screen is halved.
  game_Globals.systemScreenWidth = 641;
  game_Globals.systemScreenHeight = 481;
  GAME_VIEW v[4]{};
  ASSERT_EQ(view_SetupOnePlatform(&v[0]), 1);
  EXPECT_EQ(v[0].number, 0u);
  EXPECT_EQ(v[0].width, 641u);
  // Scales are relative to a 320 x 240 base, so this view is about twice that size each way.
  EXPECT_FLOAT_EQ(v[0].scaleX, 641.0f / 320.0f);
  EXPECT_FLOAT_EQ(v[0].screenScaleY, 481.0f / 240.0f);

  ASSERT_EQ(view_SetupTwoPlatform(v), 1);
  // 481 halves to 240 for the upper view, and the lower one takes the remaining 241 so that no
  // line is lost.
  const Rect two[2] = {{1, 0, 0, 641, 240}, {2, 0, 240, 641, 241}};
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(v[i].number, two[i].number);
    EXPECT_EQ(v[i].y, two[i].y);
    EXPECT_EQ(v[i].height, two[i].h);
    // Uses the view's own height: 240 / 240 = 1 for the upper view and 241 / 240 for the lower.
    EXPECT_FLOAT_EQ(v[i].scaleY, static_cast<float>(two[i].h) / 240.0f);
    EXPECT_FLOAT_EQ(v[i].screenScaleY, 481.0f / 240.0f);  // the whole screen's
  }

  ASSERT_EQ(view_SetupFourPlatform(v), 1);
  // Width splits the same way: 320 on the left, 321 on the right.
  const Rect four[4] = {{1, 0, 0, 320, 240}, {2, 320, 0, 321, 240}, {3, 0, 240, 320, 241},
                        {4, 320, 240, 321, 241}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(v[i].number, four[i].number) << i;
    EXPECT_EQ(v[i].x, four[i].x) << i;
    EXPECT_EQ(v[i].y, four[i].y) << i;
    EXPECT_EQ(v[i].width, four[i].w) << i;
    EXPECT_EQ(v[i].height, four[i].h) << i;
    // In the four-way layout the horizontal screen scale equals the view's own, unlike the two-way
    // layout, where the vertical screen scale stays that of the whole screen.
    EXPECT_FLOAT_EQ(v[i].screenScaleX, v[i].scaleX) << i;
  }
}

// The 2D rectangles stay on the 640 x 480 SystemScreen whatever the display;
// the display rectangles that the 3D pass draws into follow the display mode.
TEST(ViewLayouts, DisplayRectanglesFollowTheDisplayMode) {
  struct Case {
    uint32_t width, height;
    Rect one, two[2], four[4];
  };
  const Case cases[] = {
      {640, 480, {0, 0, 0, 640, 480}, {{1, 0, 0, 640, 240}, {2, 0, 240, 640, 240}},
       {{1, 0, 0, 320, 240}, {2, 320, 0, 320, 240}, {3, 0, 240, 320, 240}, {4, 320, 240, 320, 240}}},
      {1280, 720, {0, 0, 0, 1280, 720}, {{1, 0, 0, 1280, 360}, {2, 0, 360, 1280, 360}},
       {{1, 0, 0, 640, 360}, {2, 640, 0, 640, 360}, {3, 0, 360, 640, 360}, {4, 640, 360, 640, 360}}},
      {1920, 1080, {0, 0, 0, 1920, 1080}, {{1, 0, 0, 1920, 540}, {2, 0, 540, 1920, 540}},
       {{1, 0, 0, 960, 540}, {2, 960, 0, 960, 540}, {3, 0, 540, 960, 540}, {4, 960, 540, 960, 540}}},
  };
  // SDL's dummy driver needs no real display. The last argument of 0 keeps a driver already chosen
  // in the environment.
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    // Ends the mode of the previous pass or of an earlier test before the next one is set up.
    drender_Exit();
    ASSERT_EQ(drender_Init(nullptr, 0), 1u);
    ASSERT_EQ(drender_InitDisplayMode(c.width, c.height, 0x19), 1u);
    game_GlobalsReset();
    // Set after game_GlobalsReset, which would otherwise leave the screen without a size and make
    // the layouts fail.
    game_Globals.systemScreenWidth = 640;
    game_Globals.systemScreenHeight = 480;
    auto expectDisplay = [](const GAME_VIEW& v, const Rect& r) {
      EXPECT_EQ(v.number, r.number);
      EXPECT_EQ(v.pixelX, r.x);
      EXPECT_EQ(v.pixelY, r.y);
      EXPECT_EQ(v.pixelWidth, r.w);
      EXPECT_EQ(v.pixelHeight, r.h);
    };
    GAME_VIEW v[4]{};
    ASSERT_EQ(view_SetupOnePlatform(&v[0]), 1);
    expectDisplay(v[0], c.one);
    EXPECT_EQ(v[0].width, 640u);  // the display's 2D layer keeps its size
    // 640 / 320 = 2, the same for each display mode, because the scales follow the 2D screen and
    // not the display.
    EXPECT_FLOAT_EQ(v[0].scaleX, 2.0f);
    EXPECT_FLOAT_EQ(v[0].scaleY, 2.0f);
    ASSERT_EQ(view_SetupTwoPlatform(v), 1);
    for (int i = 0; i < 2; ++i) {
      SCOPED_TRACE(i);
      expectDisplay(v[i], c.two[i]);
      EXPECT_FLOAT_EQ(v[i].scaleX, 2.0f);
      // Each half is 240 lines high, so its own scale is 240 / 240 = 1, while the whole screen's
      // stays 480 / 240 = 2.
      EXPECT_FLOAT_EQ(v[i].scaleY, 1.0f);
      EXPECT_FLOAT_EQ(v[i].screenScaleY, 2.0f);
    }
    ASSERT_EQ(view_SetupFourPlatform(v), 1);
    for (int i = 0; i < 4; ++i) {
      SCOPED_TRACE(i);
      expectDisplay(v[i], c.four[i]);
      EXPECT_FLOAT_EQ(v[i].scaleX, 1.0f);
      EXPECT_FLOAT_EQ(v[i].scaleY, 1.0f);
    }
  }
  // The display mode is shared state, so it is shut down before other tests run.
  drender_Exit();
  hostdd_TestReset();
}

// An odd SystemScreen: neighbouring views share their edges on the display
// and the last ones reach its far edges.
TEST(ViewLayouts, OddSizesShareEdges) {
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  drender_Exit();
  ASSERT_EQ(drender_Init(nullptr, 0), 1u);
  ASSERT_EQ(drender_InitDisplayMode(800, 600, 0x19), 1u);
  game_GlobalsReset();
  game_Globals.systemScreenWidth = 641;
  game_Globals.systemScreenHeight = 481;
  GAME_VIEW v[4]{};
  ASSERT_EQ(view_SetupFourPlatform(v), 1);
  // Column 320 of 641 falls at about 399.4 of 800 pixels. Both neighbours must round this edge
  // alike, or a gap or an overlap would appear between them.
  EXPECT_EQ(v[0].pixelX + v[0].pixelWidth, v[1].pixelX);
  EXPECT_EQ(v[1].pixelX + v[1].pixelWidth, 800u);
  EXPECT_EQ(v[0].pixelY + v[0].pixelHeight, v[2].pixelY);
  EXPECT_EQ(v[3].pixelY + v[3].pixelHeight, 600u);
  drender_Exit();
  hostdd_TestReset();
}

TEST(ViewLayouts, AScreenWithoutSizeFails) {
  // The reset leaves the screen's width and height at zero and nothing sets them afterwards, so
  // each of the three layouts must refuse.
  game_GlobalsReset();
  LogCapture log;
  GAME_VIEW v[4]{};
  EXPECT_EQ(view_SetupOnePlatform(v), 0);
  EXPECT_EQ(view_SetupTwoPlatform(v), 0);
  EXPECT_EQ(view_SetupFourPlatform(v), 0);
  EXPECT_TRUE(log.contains("the screen has no size"));
}

}  // namespace
