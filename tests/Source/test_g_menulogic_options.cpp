// The options screens: volume steps and their limits with the CD music that
// follows them, the units row, the difficulty kept as stored, option rows
// with values outside their labels, and the options surviving a restart.
#include "Source/g_menulogic_options.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "Host/Registry/HostRegistry.h"
#include "PC/Source/Main/Config.h"
#include "Source/g_draw_volume.h"
#include "Source/g_main.h"
#include "Source/g_menu_screens.h"
#include "Source/g_menu_select.h"
#include "Source/g_menudraw.h"
#include "Source/g_menulogic.h"
#include "Source/g_prefs.h"
#include "Source/g_script.h"
#include "Source/g_units.h"
#include "tests/support/TempFolder.h"

namespace fs = std::filesystem;

namespace {

// The hooks that SetUp() installs capture nothing, so what they record goes into these
// namespace-scope lists. The CD entries are plain strings in call order, which lets a test compare
// a whole sequence at once.
std::vector<uint32_t> g_samples;
std::vector<uint32_t> g_textIds;
std::vector<std::string> g_cd;  // "volume 40", "stop", "play 2"
// What the status hook answers. In the cases below 0xFFFF and 0 make a raised volume start track
// 2, while 2 leaves the music as it is.
uint32_t g_cdStatus = 0xFFFF;

PREFS& P() { return game_Globals.prefs; }

// Drives the screens' handlers directly, one call per frame, and records the sounds, text ids and
// CD calls that come out. Preferences are real globals, so they are reset on both sides of a test.
struct Options : ::testing::Test {
  void SetUp() override {
    // The reset comes first and the defaults after it, so a test starts from the default
    // preferences whatever the test before it left behind.
    game_GlobalsReset();
    prefs_Defaults();
    units_Reset();
    menulogic_Install();
    menulogic_OptionsInstall();
    MENU_HOOKS h{};
    h.sfxPlay = [](uint32_t s) { g_samples.push_back(s); };
    menu_HooksSet(&h);
    MENUDRAW_HOOKS d{};
    d.text = [](const MENU_TEXT_RECORD* r, const uint32_t*, uint32_t) {
      g_textIds.push_back(r->id);
      return 1;
    };
    menudraw_HooksSet(&d);
    MENULOGIC_HOOKS l{};
    l.music = [](uint32_t track) { g_cd.push_back("play " + std::to_string(track)); };
    menulogic_HooksSet(&l);
    // Filled by position: CD status, CD volume, CD stop. The volume is rounded to a whole percent,
    // so the small error of a float step does not reach the compared text: 0.4 is recorded as
    // "volume 40".
    const MENULOGIC_OPTIONS_HOOKS o{
        [] { return g_cdStatus; },
        [](float v) { g_cd.push_back("volume " + std::to_string(int(std::lround(v * 100)))); },
        [] { g_cd.push_back("stop"); }};
    menulogic_OptionsHooksSet(&o);
    // Cleared last, so nothing recorded during the installs counts for the test.
    g_samples.clear();
    g_textIds.clear();
    g_cd.clear();
    g_cdStatus = 0xFFFF;
  }
  void TearDown() override {
    menu_HooksSet(nullptr);
    menudraw_HooksSet(nullptr);
    menulogic_HooksSet(nullptr);
    menulogic_OptionsHooksSet(nullptr);
    menu_ScreensSet(nullptr, 0, nullptr);
    menu_Globals = MENU_GLOBALS{};
    event_State = EVENT_STATE{};
    game_GlobalsReset();
    units_Reset();
  }
  // A frame of a screen with these inputs; the first frame enters it.
  static void Frame(MENU_SCREEN* s, uint32_t repeat = 0, uint32_t pressed = 0, bool entered = false) {
    // The state is written anew on each frame. A flag that one frame sets, such as
    // MENU_STATE_PUSH, is lost on the next, so a test has to check it right after the frame that
    // sets it.
    menu_Globals.state = entered ? uint32_t(MENU_STATE_ENTERED) : 0u;
    menu_Globals.input.repeat = repeat;
    menu_Globals.input.pressed = pressed;
    menu_Globals.step = 0.016;
    // Drawn() therefore sees just the latest frame, while the samples and CD calls pile up until
    // SoundSelect() or SetUp() clears them.
    g_textIds.clear();
    ASSERT_EQ(s->handler(s), 1);
  }
  // Puts the sound options' selection on an item.
  static void SoundSelect(uint32_t item) {
    Frame(&menu_SoundOptions, 0, 0, true);
    // The flag is tested before each step, so an item already selected costs no step. The limit of
    // 8 turns an item that cannot be reached into a failed assertion instead of an endless loop.
    for (uint32_t k = 0; k < 8 && !(menu_SoundOptions.listB[item].text.flags & MENU_FLAG_SELECTED); ++k)
      Frame(&menu_SoundOptions, MENU_INPUT_DOWN);
    ASSERT_TRUE(menu_SoundOptions.listB[item].text.flags & MENU_FLAG_SELECTED);
    // Moving the selection may play samples and touch the CD. Dropping them leaves the lists with
    // what the caller's next frame does.
    g_samples.clear();
    g_cd.clear();
  }
  static bool Drawn(uint32_t id) {
    for (uint32_t t : g_textIds)
      if (t == id) return true;
    return false;
  }
};

// One frame of input per case, checked against the new volume, the one sample played and the exact
// CD calls. A step is 0.05: environment at 0.55 plus one step right is 0.6 with the step sample,
// while a step past 0 or 1 keeps the volume and plays the limit sample.
TEST_F(Options, VolumeStepsLimitsAndTheMusic) {
  struct Case {
    uint32_t item;  // 0 environment, 1 speech, 2 music, 3 cars, 4 menus
    float start;
    uint32_t input;
    uint32_t cdStatus;
    float after;
    uint32_t sample;
    std::vector<std::string> cd;
  };
  const Case cases[] = {
      // At the top a further step is refused; the music line follows.
      {0, 1.0f, MENU_INPUT_RIGHT, 2, 1.0f, MENULOGIC_SAMPLE_LIMIT, {"volume 40"}},
      {0, 0.55f, MENU_INPUT_RIGHT, 2, 0.6f, MENULOGIC_SAMPLE_STEP, {"volume 40"}},
      // Music stopped (none playing): a raised volume starts track 2.
      {3, 0.7f, MENU_INPUT_RIGHT, 0xFFFF, 0.75f, MENULOGIC_SAMPLE_STEP, {"volume 40", "play 2"}},
      {3, 0.7f, MENU_INPUT_RIGHT, 0, 0.75f, MENULOGIC_SAMPLE_STEP, {"volume 40", "play 2"}},
      // Music down to 0 stops the CD; below 0 is refused.
      {2, 0.05f, MENU_INPUT_LEFT, 2, 0.0f, MENULOGIC_SAMPLE_STEP, {"volume 0", "stop"}},
      {2, 0.0f, MENU_INPUT_LEFT, 0xFFFF, 0.0f, MENULOGIC_SAMPLE_LIMIT, {"volume 0", "stop"}},
      {2, 0.4f, MENU_INPUT_RIGHT, 2, 0.45f, MENULOGIC_SAMPLE_STEP, {"volume 45"}},
      {4, 0.0f, MENU_INPUT_RIGHT, 2, 0.05f, MENULOGIC_SAMPLE_STEP, {"volume 40"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "item " << c.item << " from " << c.start);
    // Restores the volumes that the previous case changed. Music is then at 0.4 unless the case
    // sets it, which is why most cases expect "volume 40".
    prefs_VolumeDefaults();
    *menulogic_VolumeOf(c.item) = c.start;
    // Selecting runs frames of its own, still under the previous case's CD status. It ends by
    // clearing the lists, so the new status is set after it and applies to the compared frame.
    SoundSelect(c.item);
    g_cdStatus = c.cdStatus;
    Frame(&menu_SoundOptions, c.input);
    EXPECT_FLOAT_EQ(*menulogic_VolumeOf(c.item), c.after);
    EXPECT_EQ(g_samples, std::vector<uint32_t>{c.sample});
    // The order counts: the volume is set before the CD is started or stopped.
    EXPECT_EQ(g_cd, c.cd);
    // The race's volume targets follow at once.
    EXPECT_EQ(event_State.volumeTargets[EVENT_VOLUME_MUSIC], P().volumeMusic);
    EXPECT_EQ(event_State.volumeTargets[EVENT_VOLUME_CARS], P().volumeCars);
  }
}

// 0.05 has no exact binary form, so twenty plain subtractions from 1.0 could leave a small
// remainder. The result must be exactly 0, as the CD stops there, and the twentieth step must
// still count as a step and not as a refusal.
TEST_F(Options, TwentyStepsDownReachZeroExactly) {
  P().volumeMusic = 1.0f;
  SoundSelect(2);
  for (int k = 0; k < 20; ++k) Frame(&menu_SoundOptions, MENU_INPUT_LEFT);
  EXPECT_EQ(P().volumeMusic, 0.0f);
  EXPECT_EQ(g_cd.back(), "stop");
  EXPECT_EQ(g_samples.back(), MENULOGIC_SAMPLE_STEP);
}

// The percentage is rounded, not cut: 0.999 shows 100 where cutting would show 99.
TEST_F(Options, VolumeShownAsPercent) {
  const struct {
    float v;
    uint32_t shown;
  } cases[] = {{0.35f, 35}, {0.0f, 0}, {1.0f, 100}, {0.55f, 55}, {0.999f, 100}, {0.07f, 7}};
  for (const auto& c : cases) EXPECT_EQ(menulogic_VolumeShown(c.v), c.shown) << c.v;
}

// The flags and the balance are set away from their defaults first, so a reset that reached them
// would show.
TEST_F(Options, DefaultsRestoreTheVolumesOnly) {
  P().volumeEnv = P().volumeMusic = 0.0f;
  P().soundFlags = 1;
  P().balance = -0.5f;
  SoundSelect(MENULOGIC_SOUND_DEFAULTS);
  Frame(&menu_SoundOptions, 0, MENU_INPUT_SELECT);
  EXPECT_FLOAT_EQ(P().volumeEnv, 0.55f);
  EXPECT_FLOAT_EQ(P().volumeMusic, 0.4f);
  EXPECT_EQ(P().soundFlags, 1u);
  EXPECT_EQ(P().balance, -0.5f);
  EXPECT_EQ(g_samples, std::vector<uint32_t>{MENU_SAMPLE_END});
  // The music was at 0 with no track playing. Restoring it to 0.4 acts like a raised volume: the
  // level is set, then track 2 starts.
  EXPECT_EQ(g_cd, (std::vector<std::string>{"volume 40", "play 2"}));
}

// The row has two values and wraps: right goes from 0 to 1 and right again back to 0. The label
// drawn is 216 plus the value.
TEST_F(Options, SoundRowStepsAndShowsItsLabel) {
  SoundSelect(MENULOGIC_SOUND_ROW);
  EXPECT_EQ(menulogic_SoundRow()->value, 0);
  Frame(&menu_SoundOptions, MENU_INPUT_RIGHT);
  EXPECT_EQ(menulogic_SoundRow()->value, 1);
  EXPECT_TRUE(Drawn(217));
  Frame(&menu_SoundOptions, MENU_INPUT_RIGHT);
  EXPECT_EQ(menulogic_SoundRow()->value, 0);
  EXPECT_TRUE(Drawn(216));
}

TEST_F(Options, UnitsRowSetsTheLowBitsAndAppliesThem) {
  // m/s and another bit of the byte: moving onto the row changes nothing.
  P().units = 0x40u | 2u;
  MENU_SCREEN* s = &menu_DisplayOptions;
  Frame(s, 0, 0, true);
  Frame(s, MENU_INPUT_DOWN);
  ASSERT_TRUE(s->listB[1].text.flags & MENU_FLAG_SELECTED);
  Frame(s);
  EXPECT_EQ(P().units, 0x42u);
  EXPECT_TRUE(Drawn(387));
  Frame(s, MENU_INPUT_RIGHT);
  // The low six bits are replaced as a whole and 0x40 stays, so 0x42 becomes 0x5D. In 0x1D the
  // speed value is 1 and three more bits choose the other units; the power bit is clear.
  EXPECT_EQ(P().units, 0x40u | 0x1Du);  // mph, yards, pounds, gallons; horsepower
  EXPECT_TRUE(Drawn(388));
  // The setters return the unit that was in force, so these checks also change the units.
  // prefs_UnitsApply() below puts them back from the stored word before the next step.
  EXPECT_EQ(units_LengthUnitSet(5), 9);
  EXPECT_EQ(units_SpeedUnitSet(0), 1);
  EXPECT_EQ(units_MassUnitSet(1), 3);
  EXPECT_EQ(units_VolumeUnitSet(1), 3);
  EXPECT_EQ(units_PowerUnitSet(0), 0);
  prefs_UnitsApply();
  Frame(s, MENU_INPUT_LEFT);
  EXPECT_EQ(P().units, 0x40u);
  EXPECT_EQ(units_LengthUnitSet(5), 5);
}

// Left and right are tried on the first row, and right once more on the row below. A stored 9 is
// drawn with the label of PREFS_DIFFICULTY_MAX, yet the preference itself must stay 9, so the
// limit applies to the label alone.
TEST_F(Options, DifficultyIsShownAsStoredAndKept) {
  for (uint8_t stored : {uint8_t(3), uint8_t(0), uint8_t(9)}) {
    SCOPED_TRACE(int(stored));
    P().difficulty = stored;
    MENU_SCREEN* s = &menu_DisplayOptions;
    Frame(s, 0, 0, true);
    for (uint32_t input : {0u, uint32_t(MENU_INPUT_RIGHT), uint32_t(MENU_INPUT_LEFT), uint32_t(MENU_INPUT_DOWN),
                           uint32_t(MENU_INPUT_RIGHT), uint32_t(MENU_INPUT_UP)})
      Frame(s, input);
    EXPECT_EQ(P().difficulty, stored);
    EXPECT_TRUE(Drawn(220 + std::min<uint32_t>(stored, PREFS_DIFFICULTY_MAX)));
  }
}

// The value is limited to first up to end - 1 before it picks a label: with 0 to 3, 9 gives index
// 2 and label 302, and -4 gives index 0 and label 300. An empty range draws nothing.
TEST_F(Options, OptionRowValuesOutsideTheirLabels) {
  const uint32_t labels[3] = {300, 301, 302};
  MENU_TEXT_RECORD record = {5, 0, 100, 50, MENU_ALIGN_LEFT, 0, 1, 5};
  const struct {
    int16_t value, first, end;
    int32_t drawn;  // label id, or 0 for nothing
  } cases[] = {{1, 0, 3, 301}, {9, 0, 3, 302}, {-4, 0, 3, 300}, {0, 0, 0, 0}, {2, 1, 3, 302}};
  for (const auto& c : cases) {
    MENU_OPTION_ROW row = {&record, labels, c.value, c.first, c.end};
    g_textIds.clear();
    EXPECT_EQ(menulogic_OptionValuesDraw(&row, 1, 0), 1);
    if (c.drawn)
      EXPECT_EQ(g_textIds, std::vector<uint32_t>{uint32_t(c.drawn)}) << c.value;
    else
      EXPECT_TRUE(g_textIds.empty());
    EXPECT_EQ(record.x, 100);  // the record keeps its place
    EXPECT_EQ(record.id, 0);
  }
  // A row without a label table draws nothing, even with a value inside its range.
  MENU_OPTION_ROW none = {&record, nullptr, 1, 0, 3};
  g_textIds.clear();
  menulogic_OptionValuesDraw(&none, 1, 0);
  EXPECT_TRUE(g_textIds.empty());
}

TEST_F(Options, OptionsMenuLeadsToItsScreens) {
  MENU_SCREEN* s = &menu_Options;
  // Set by hand, because Frame() calls the handler without going through menu_EnterScreen().
  menu_Globals.current = s;
  Frame(s, 0, 0, true);
  Frame(s, MENU_INPUT_DOWN, MENU_INPUT_SELECT);
  EXPECT_EQ(menu_Globals.pending, &menu_DisplayOptions);
  EXPECT_TRUE(menu_Globals.state & MENU_STATE_PUSH);
}

// Every value the screens change is in the store after a restart.
TEST(OptionsStore, SurviveASaveAndLoad) {
  const fs::path dir = test_MakeTempFolder("kt-options-");
  // Must come before the registry is forgotten and loaded, so that the store is made in the
  // temporary folder and not in the user's own configuration.
  setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
  host_RegistryForget();
  game_GlobalsReset();
  ASSERT_EQ(prefs_Load(nullptr), 1);
  PREFS& p = game_Globals.prefs;
  p.volumeEnv = 0.15f;
  p.volumeSpeech = 0.0f;
  p.volumeMusic = 0.85f;
  p.volumeCars = 1.0f;
  p.volumeMenu = 0.35f;
  p.units = (p.units & ~0x3Fu) | menulogic_UnitsBits(1);
  p.difficulty = 3;
  std::strcpy(p.controlLayout, "Pad 1");
  ASSERT_EQ(prefs_Save(nullptr), 1);
  // Drops the store held in memory and the globals, so the values checked next can have come from
  // the file alone. The reference p stays valid, as it names a global object.
  host_RegistryForget();
  game_GlobalsReset();
  ASSERT_EQ(prefs_Load(nullptr), 1);
  EXPECT_FLOAT_EQ(p.volumeEnv, 0.15f);
  EXPECT_FLOAT_EQ(p.volumeSpeech, 0.0f);
  EXPECT_FLOAT_EQ(p.volumeMusic, 0.85f);
  EXPECT_FLOAT_EQ(p.volumeCars, 1.0f);
  EXPECT_FLOAT_EQ(p.volumeMenu, 0.35f);
  EXPECT_EQ(p.units & 0x3Fu, 0x1Du);
  EXPECT_EQ(p.difficulty, 3);
  EXPECT_STREQ(p.controlLayout, "Pad 1");
  ASSERT_EQ(prefs_Save(nullptr), 1);
  host_RegistryForget();
  unsetenv("XDG_CONFIG_HOME");
  fs::remove_all(dir);
  game_GlobalsReset();
  units_Reset();
}

}  // namespace
