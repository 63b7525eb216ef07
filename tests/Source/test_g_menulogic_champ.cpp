// The championship set-up branch, best times, trophy grid and roster: the
// levels a class offers, the pools, the mode words the screens leave, the
// location steps, the trophy's corner, the speech samples and the bounds of
// the profile table.
#include "Source/g_menulogic_champ.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <vector>

#include "PC/Source/Main/main_Databases.h"
#include "Source/g_hiscore.h"
#include "Source/g_main.h"
#include "Source/g_menu_screens.h"
#include "Source/g_menu_select.h"
#include "Source/g_menudraw.h"
#include "Source/g_menulogic.h"
#include "Source/g_prefs.h"
#include "Source/g_script.h"

namespace {

std::vector<uint32_t> g_samples;

// Each test starts from default preferences, an empty event and reset best times. The fixture owns
// the track and driver arrays, while main_Databases only points into them, so TearDown must clear
// those pointers before the vectors are destroyed.
struct Champ : ::testing::Test {
  std::vector<TRACK_INFO> tracks;
  std::vector<DRIVER_INFO> drivers;
  void SetUp() override {
    menulogic_Install();
    MENU_HOOKS h{};
    // The lambda captures nothing, since g_samples has namespace scope, and so it can convert to
    // the plain function pointer a hook needs.
    h.sfxPlay = [](uint32_t s) { g_samples.push_back(s); };
    menu_HooksSet(&h);
    menu_ScreensSet(menulogic_ChampScreens, MENULOGIC_CHAMP_COUNT, nullptr);
    g_samples.clear();
    prefs_Defaults();
    event_State = EVENT_STATE{};
    hiscore_Reset();
  }
  void TearDown() override {
    // The screen is left first, while the hooks and the screen table are still installed.
    menu_LeaveScreen();
    menu_HooksSet(nullptr);
    menu_ScreensSet(nullptr, 0, nullptr);
    menu_Globals = MENU_GLOBALS{};
    main_Databases.tracks = nullptr;
    main_Databases.trackCount = 0;
    main_Databases.drivers = nullptr;
    main_Databases.driverCount = 0;
    prefs_Defaults();
    event_State = EVENT_STATE{};
    hiscore_Reset();
  }
  // Each id packs a location in the upper 16 bits and a track number in the lower 16.
  void Tracks(std::initializer_list<uint32_t> ids) {
    tracks.clear();
    for (uint32_t id : ids) {
      TRACK_INFO t{};
      t.trackId = id;
      tracks.push_back(t);
    }
    // The pointer is taken only after the last push_back, because growing the vector may move its
    // elements.
    main_Databases.tracks = tracks.data();
    main_Databases.trackCount = uint32_t(tracks.size());
  }
  static MENU_SCREEN* Screen(uint32_t id) { return menulogic_ChampScreens[id]; }
  // Enters a screen and runs one handler frame with no input, so entry work is done before a test
  // presses anything. The state is overwritten, which also drops flags left by an earlier screen.
  // EXPECT is used because ASSERT cannot return from a function that yields a value.
  static MENU_SCREEN* Enter(uint32_t id) {
    MENU_SCREEN* s = Screen(id);
    EXPECT_EQ(menu_EnterScreen(s), 1);
    menu_Globals.state = MENU_STATE_ENTERED;
    menu_Globals.input = INPUT_STATE{};
    EXPECT_EQ(s->handler(s), 1);
    return s;
  }
  // Runs one handler frame directly, without the menu loop. Both masks are replaced, so a press
  // from the previous frame is not seen again.
  static void Frame(MENU_SCREEN* s, uint32_t repeat, uint32_t pressed = 0) {
    menu_Globals.input.repeat = repeat;
    menu_Globals.input.pressed = pressed;
    s->handler(s);
  }
  static bool Selected(const MENU_SCREEN* s, uint32_t item) {
    return (s->listB[item].text.flags & MENU_FLAG_SELECTED) != 0;
  }
  static void Select(MENU_SCREEN* s, uint32_t item) {
    // The limit of 20 steps turns an item that cannot be reached into a failure instead of an
    // endless loop.
    for (int k = 0; k < 20 && !Selected(s, item); ++k) Frame(s, MENU_INPUT_DOWN);
    ASSERT_TRUE(Selected(s, item));
    // Sounds and any pending screen from the steps are dropped, so what a test sees afterwards
    // comes from the select press alone.
    g_samples.clear();
    menu_Globals.pending = nullptr;
    Frame(s, 0, MENU_INPUT_SELECT);
  }
};

}  // namespace

TEST_F(Champ, ClassItemsLimitOffersTheUnlockedLevels) {
  // A first-level lock leaves one level and a second-level lock leaves two. A lock counts only for
  // its own class, which is why the first KTC lock still leaves class 2 with all three.
  struct Case {
    uint32_t locks, eventClass, available;
  } cases[] = {
      {0, 1, 3},
      {PROGRESS_LOCK_KTC_FIRST, 1, 1},
      {PROGRESS_LOCK_KTC_SECOND, 1, 2},
      {PROGRESS_LOCK_KTC_FIRST, 2, 3},
      {PROGRESS_LOCK_KTT_FIRST | PROGRESS_LOCK_KTT_SECOND, 3, 1},
      // The mixed class: only what every class still locks.
      {PROGRESS_LOCK_KTC_FIRST | PROGRESS_LOCK_KTCC_FIRST, 0, 3},
      {PROGRESS_LOCK_KTC_SECOND | PROGRESS_LOCK_KTCC_SECOND | PROGRESS_LOCK_KTT_SECOND, 0, 2},
  };
  MENU_SCREEN* s = Screen(MENULOGIC_CHAMP_LEVEL);
  for (const Case& c : cases) {
    game_Globals.prefs.progress.levelLocks = c.locks;
    // Starts on the last level, so the selection survives only when three levels are offered and
    // otherwise falls back to 0.
    uint16_t selection = 2;
    EXPECT_EQ(menulogic_ClassItemsLimit(s, &selection, c.eventClass), c.available) << c.locks;
    EXPECT_EQ(selection, c.available == 3 ? 2 : 0) << c.locks;
    // The same list is used for all cases, so going from one level to three also checks that old
    // dummy flags are taken off again.
    for (uint32_t k = 0; k < 3; ++k)
      EXPECT_EQ((s->listB[k].text.flags & MENU_FLAG_DUMMY) != 0, k >= c.available) << c.locks << " item " << k;
    EXPECT_EQ(s->listB[3].text.flags & MENU_FLAG_DUMMY, 0);  // back stays
  }
  // The screen applies it on entry from the mode word's class, and the
  // selector skips the dummies.
  game_Globals.prefs.progress.levelLocks = PROGRESS_LOCK_KTCC_SECOND;
  // The low part of the mode word is the class. Class 2 with its second lock offers items 0 and 1,
  // so the first step down reaches 1 and the next skips dummy 2 and lands on back, item 3.
  menu_Globals.mode = MENULOGIC_MODE_EVENT | 2;
  MENU_SCREEN* level = Enter(MENULOGIC_CHAMP_LEVEL);
  Frame(level, MENU_INPUT_DOWN);
  Frame(level, MENU_INPUT_DOWN);
  EXPECT_TRUE(Selected(level, 3));
}

TEST_F(Champ, LevelPoolsNameEachDriverOnce) {
  // First and last are driver ids. Levels 0 to 2 are unbroken runs, such as 101 to 112 for 12
  // drivers, while level 3 picks 36 ids spread between 11 and 220.
  struct Case {
    uint32_t level, count, first, last;
  } cases[] = {{0, 10, 1, 10}, {1, 12, 101, 112}, {2, 8, 201, 208}, {3, 36, 11, 220}};
  for (const Case& c : cases) {
    uint8_t pool[MENULOGIC_POOL_MAX];
    ASSERT_EQ(menulogic_LevelPool(c.level, pool), c.count) << c.level;
    // A set drops duplicates, so its size equals the count only if no driver is named twice.
    EXPECT_EQ(std::set<uint8_t>(pool, pool + c.count).size(), c.count) << c.level;
    EXPECT_EQ(pool[0], c.first);
    EXPECT_EQ(pool[c.count - 1], c.last);
  }
  // Choosing a level fills the event's pool and group.
  game_Globals.prefs.progress.levelLocks = 0;
  MENU_SCREEN* s = Enter(MENULOGIC_CHAMP_LEVEL);
  Select(s, 1);
  EXPECT_EQ(event_State.aiPoolCount, 12);
  EXPECT_EQ(event_State.aiPool[11], 112);
  // The entry after the last driver is the end mark, so the pool array needs room for one more
  // than its count.
  EXPECT_EQ(event_State.aiPool[12], EVENT_DRIVER_NONE);
  EXPECT_EQ(event_State.group, 2);
}

TEST_F(Champ, ModeWordsStayInsideTheScriptTable) {
  // An arbitrary value no choice here produces, so an untouched word can be told from one that was
  // set.
  menu_Globals.mode = 0x1234;
  Select(Enter(MENULOGIC_CHAMP_KIND), 0);  // the first kind: the mode screen sets the word
  EXPECT_EQ(menu_Globals.mode, 0x1234u);
  EXPECT_EQ(menu_Globals.pending, Screen(MENULOGIC_CHAMP_CUP_MODE));
  Select(Enter(MENULOGIC_CHAMP_KIND), 2);
  EXPECT_EQ(menu_Globals.mode, 1u);
  EXPECT_EQ(event_State.humans, 1);
  Select(Enter(MENULOGIC_CHAMP_PLAYERS), 2);
  EXPECT_EQ(event_State.humans, 4);
  // Choosing the number of players changes only the event; the word set by the kind screen must
  // survive it.
  EXPECT_EQ(menu_Globals.mode, 1u);
  Select(Enter(MENULOGIC_CHAMP_CUP_CLASS), 1);
  EXPECT_EQ(menu_Globals.mode, MENULOGIC_MODE_EVENT | 2);
  // Back leaves the word as it was: 0x30004 would name no script.
  Select(Enter(MENULOGIC_CHAMP_CUP_CLASS), 3);
  EXPECT_EQ(menu_Globals.mode, MENULOGIC_MODE_EVENT | 2);
  EXPECT_TRUE(menu_Globals.state & MENU_STATE_BACK);
}

TEST_F(Champ, LocationStepsKeepTheTrackNumberOrRefuse) {
  // By index these are location 1 with tracks 0 and 4, location 2 with tracks 0, 4 and 5, and
  // location 4 with track 0. Location 3 is left out on purpose.
  Tracks({1 << 16 | 0, 1 << 16 | 4, 2 << 16 | 0, 2 << 16 | 4, 2 << 16 | 5, 4 << 16 | 0});
  // The numbers come from the cue table, so the test checks which cue is played and not a fixed
  // sample.
  const uint32_t refused = menu_CueSample(MENU_CUE_REFUSED), moved = menu_CueSample(MENU_CUE_CHOICE);
  struct Case {
    uint32_t from;
    bool next;
    int result;
    uint32_t to, sample;
  } cases[] = {
      {1, false, 0, 1, refused},  // location 1 has none before it
      {1, true, 1, 3, moved},     // the same track number at location 2
      {4, false, 1, 0, moved},    // no track 5 at location 1: its first
      {4, true, 0, 4, refused},   // location 3 has no tracks
      {5, true, 0, 5, refused},
  };
  for (const Case& c : cases) {
    game_Globals.prefs.trackIndex = c.from;
    g_samples.clear();
    EXPECT_EQ(c.next ? menulogic_LocationNext() : menulogic_LocationPrev(), c.result) << c.from;
    EXPECT_EQ(game_Globals.prefs.trackIndex, c.to) << c.from;
    EXPECT_EQ(g_samples, std::vector<uint32_t>{c.sample}) << c.from;
  }
  // A current track outside the catalogue is refused too.
  game_Globals.prefs.trackIndex = 99;
  EXPECT_EQ(menulogic_LocationNext(), 0);
}

TEST_F(Champ, TrophyCornerStartsTheEndingOnlyWhenEveryCellIsWon) {
  PROGRESS_IMAGE& p = game_Globals.prefs.progress;
  p.classDone[0] = PROGRESS_DONE_ALL;
  p.classDone[1] = PROGRESS_DONE_LEVEL3;
  p.classDone[2] = PROGRESS_DONE_LEVEL3;
  const uint32_t bits = menulogic_TrophyBits();
  // Each class takes three bits, with level 3 as the lowest of them: class 0 gives bits 0 to 2,
  // class 1 gives bit 3 and class 2 gives bit 6, together 0x4F. That completes one row and one
  // column, both numbered 0.
  EXPECT_EQ(bits, 0x7u | 0x1u << 3 | 0x1u << 6);
  EXPECT_TRUE(menulogic_TrophyRowDone(bits, 0));
  EXPECT_FALSE(menulogic_TrophyRowDone(bits, 1));
  EXPECT_TRUE(menulogic_TrophyColumnDone(bits, 0));
  EXPECT_FALSE(menulogic_TrophyColumnDone(bits, 1));
  // Mark 3 lies past the three cells of a line and stands for its reward. The corner, where both
  // marks are 3, has no reward of this kind and gives -1.
  EXPECT_EQ(menulogic_TrophyReward(0, 3), 8);
  EXPECT_EQ(menulogic_TrophyReward(3, 2), 11);
  EXPECT_EQ(menulogic_TrophyReward(3, 3), -1);

  // Left from the first column reaches the corner: refused while cells are missing.
  menu_Globals.depth = 1;
  MENU_SCREEN* s = Enter(MENULOGIC_CHAMP_TROPHY);
  Frame(s, MENU_INPUT_LEFT);
  EXPECT_EQ(menulogic_Trophy.rowMark, 3);
  EXPECT_EQ(menulogic_Trophy.columnMark, 3);
  g_samples.clear();
  // Besides the refused sound the press sets the blocked flag, so the same button does not leave
  // the screen.
  Frame(s, 0, MENU_INPUT_SELECT);
  EXPECT_EQ(g_samples, std::vector<uint32_t>{MENU_SAMPLE_REFUSED});
  EXPECT_TRUE(menu_Globals.state & MENULOGIC_STATE_BACK_BLOCKED);
  EXPECT_FALSE(menu_Globals.state & MENU_STATE_EXIT);
  // Every cell won: the ending.
  p.classDone[1] = p.classDone[2] = PROGRESS_DONE_ALL;
  g_samples.clear();
  Frame(s, 0, MENU_INPUT_SELECT);
  EXPECT_EQ(g_samples, std::vector<uint32_t>{MENU_SAMPLE_END});
  EXPECT_EQ(menu_Globals.mode, MENULOGIC_MODE_ENDING);
  EXPECT_TRUE(menu_Globals.state & MENU_STATE_EXIT);
  EXPECT_FALSE(menu_Globals.state & MENULOGIC_STATE_BACK_BLOCKED);
  // Any other mark goes back; shown alone by a script it ends the run.
  menu_Globals.state = 0;
  // Up moves the mark off the corner, so the same press now means going back although every cell
  // is won.
  Frame(s, MENU_INPUT_UP);
  Frame(s, 0, MENU_INPUT_SELECT);
  EXPECT_TRUE(menu_Globals.state & MENU_STATE_BACK);
  // With nothing on the stack there is no screen to return to, so the press sets the exit flag.
  menu_Globals.depth = 0;
  menu_Globals.state = 0;
  Frame(s, 0, MENU_INPUT_SELECT);
  EXPECT_TRUE(menu_Globals.state & MENU_STATE_EXIT);
}

TEST_F(Champ, EveryDriverIdHasASpeechSampleOfItsOwn) {
  // Three blocks of 20 ids map to 60 samples in a row: 1 to 20 start at 330, 101 to 120 at 350 and
  // 201 to 220 at 370. For example 113 gives 350 + 12 = 362. An id outside the blocks gives 0,
  // meaning no speech.
  struct Case {
    uint32_t id, sample;
  } cases[] = {{1, 330}, {13, 342}, {20, 349}, {21, 0},  {33, 0},  {101, 350}, {113, 362},
               {120, 369}, {201, 370}, {209, 378}, {220, 389}, {49, 0}, {0, 0},   {255, 0}};
  for (const Case& c : cases) EXPECT_EQ(menulogic_DriverSpeechSample(c.id), c.sample) << c.id;
  std::set<uint32_t> samples;
  uint32_t named = 0;
  for (uint32_t id = 0; id < 256; ++id)
    if (const uint32_t s = menulogic_DriverSpeechSample(id)) {
      samples.insert(s);
      ++named;
    }
  // If two ids shared a sample, the set would hold fewer entries than the ids counted.
  EXPECT_EQ(samples.size(), named);
}

TEST_F(Champ, RosterListsTheProfileDriversByNameAndTheTableIsBounded) {
  // The names are out of order, and ids 3 and 100 must be left out, so filtering and sorting are
  // both put to work.
  const std::pair<const char*, uint8_t> roster[] = {{"Viktor", 12}, {"Anna", 3}, {"Bo", 150}, {"Ada", 210},
                                                    {"Cai", 100}};
  for (const auto& [name, id] : roster) {
    DRIVER_INFO d{};
    std::snprintf(d.name, sizeof d.name, "%s", name);
    d.driverId = id;
    drivers.push_back(d);
  }
  main_Databases.drivers = drivers.data();
  main_Databases.driverCount = uint32_t(drivers.size());
  uint16_t list[8];
  // The list receives indexes into the driver array, not driver ids: Ada is record 3 with id 210.
  ASSERT_EQ(menulogic_RosterList(list, 8), 3u);
  EXPECT_EQ(list[0], 3);  // Ada
  EXPECT_EQ(list[1], 2);  // Bo
  EXPECT_EQ(list[2], 0);  // Viktor
  // Profile 29 is the last one; from 30 on the lookups give a null pointer and image 0 instead of
  // reading past the table.
  EXPECT_NE(menulogic_DriverProfile(29), nullptr);
  EXPECT_EQ(menulogic_DriverProfile(30), nullptr);
  EXPECT_EQ(menulogic_PortraitImage(29), 207u);
  EXPECT_EQ(menulogic_PortraitImage(30), 0u);
  // A roster record past the table shows its name without a profile.
  menulogic_ProfileDriver = 40;
  // The checks are those inside Enter: both entering and the first handler frame must succeed.
  Enter(MENULOGIC_CHAMP_PROFILE);
}

TEST_F(Champ, BestTimesRowsByCar) {
  Tracks({1 << 16 | 4});
  game_Globals.prefs.trackIndex = 0;
  // Ada and Cai drive car 3 and Bo drives car 5, which is what the car filter is tested on below.
  hiscore_Insert(1 << 16 | 4, 0, 1, 9000, 0, "Ada", 3, 0, 0, 0);
  hiscore_Insert(1 << 16 | 4, 0, 1, 9500, 0, "Bo", 5, 0, 0, 0);
  hiscore_Insert(1 << 16 | 4, 0, 1, 9700, 0, "Cai", 3, 0, 0, 0);
  MENULOGIC_BEST_ROW rows[MENULOGIC_BEST_ROWS];
  // The filter is a global, so it is reset here. With car 0 the cars are not filtered, and Bo's
  // 9500 comes second after Ada's 9000.
  menulogic_BestTimes = MENULOGIC_BEST_TIMES{};
  ASSERT_EQ(menulogic_BestTimesRows(rows), 5u);
  EXPECT_STREQ(rows[1].name, "Bo");
  menulogic_BestTimes.car = 3;
  // Only the two entries for car 3 remain, and they move up without a gap: Cai is now row 1.
  ASSERT_EQ(menulogic_BestTimesRows(rows), 2u);
  EXPECT_STREQ(rows[0].name, "Ada");
  EXPECT_EQ(rows[1].time, 9700u);
  menulogic_BestTimes.direction = 1;
  EXPECT_EQ(menulogic_BestTimesRows(rows), 0u);
  // The track pointer is still set, but with a count of 0 index 0 is outside the catalogue, so
  // there are no rows.
  main_Databases.trackCount = 0;
  EXPECT_EQ(menulogic_BestTimesRows(rows), 0u);
}
