/*
 * Checks the settings, the progress image and the string table against real files and buffers.
 * Settings tests run through a store that XDG_CONFIG_HOME places in the test's folder: Load()
 * fills the one global PREFS that P() hands out, prefs_RegistrySave() writes it back, and
 * Restart() or Wipe() decides whether the next Load() finds the old store or an empty one.
 * Progress tests pass a 55-byte image through a file handler, and string tests hand over language
 * data built in memory. Where a message matters, a LogCapture has to be created before the call
 * that logs it.
 */
#include "Source/g_prefs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iterator>
#include <random>
#include <fstream>
#include <string>
#include <vector>
#include <unistd.h>

#include "Host/Registry/HostRegistry.h"
#include "PC/Source/Basic/ZPK310_FileHandler.h"
#include "PC/Source/Main/Config.h"
#include "PC/Source/Main/main_Databases.h"
#include "Source/g_main.h"
#include "Source/g_units.h"
#include "tests/support/LogCapture.h"

namespace fs = std::filesystem;

namespace {

PREFS& P() { return game_Globals.prefs; }

// Each test has its own empty registry store and folder, the
// configuration open.
class Prefs : public ::testing::Test {
 protected:
  void SetUp() override {
    // The random number keeps test programs that run at the same time out of each other's folders;
    // the test's name makes a leftover folder easy to recognise.
    dir = fs::temp_directory_path() /
          ("kt-prefs-" + std::to_string(std::random_device{}()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
    // Both variables are set before the store is opened, since its place and the default player
    // name come from them. The user name has 25 characters, more than the 16 a player name keeps,
    // so the cut shows in the tests.
    setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
    setenv("USER", "averyveryverylongusername", 1);
    // Drops what an earlier test left in memory, so that config_Open() works on this test's
    // folder.
    host_RegistryForget();
    ASSERT_EQ(config_Open(), 1);
    game_GlobalsReset();
    units_Reset();
  }
  void TearDown() override {
    // Closed and forgotten while the folder still exists; removing the files comes after.
    config_Close();
    host_RegistryForget();
    unsetenv("XDG_CONFIG_HOME");
    fs::remove_all(dir);
    game_GlobalsReset();
    units_Reset();
  }
  // Defaults, registry, clamps: the start-up order.
  void Load(const TRACK_INFO* tracks = nullptr, uint32_t trackCount = 0,
            const CAR_DATA* cars = nullptr, uint32_t carCount = 0) {
    // Each step builds on the one before. The defaults set laps to 1, the registry step turns that
    // into 3 on an empty store, and the clamps run last, so the checks after Load() see the final
    // values.
    prefs_Defaults();
    EXPECT_EQ(prefs_RegistryLoad(tracks, trackCount, cars, carCount), 1);
    prefs_Clamp();
  }
  // An empty store.
  void Wipe() {
    // The store is closed and forgotten before its files go, so no old value in memory can be
    // carried into the new store. The folder itself stays, and P() is reset but not filled until
    // Load() is called.
    config_Close();
    host_RegistryForget();
    for (const auto& entry : fs::directory_iterator(dir)) fs::remove_all(entry.path());
    ASSERT_EQ(config_Open(), 1);
    game_GlobalsReset();
  }
  // A new run: the store read again from its file.
  void Restart() {
    // Same order as in Wipe(), but the files are kept, so what is read next was really written. A
    // caller that needs P() filled has to call Load() afterwards.
    config_Close();
    host_RegistryForget();
    ASSERT_EQ(config_Open(), 1);
    game_GlobalsReset();
  }
  fs::path dir;
};

// The values before any store is read. Some differ from those of a fresh store in the next test:
// laps is 1 here and 3 there, soundFlags 3 here and 0xFFFFFFFF there.
TEST_F(Prefs, CodeDefaults) {
  prefs_Defaults();
  EXPECT_EQ(P().soundFlags, 3u);
  EXPECT_FLOAT_EQ(P().volumeCars, 0.7f);
  EXPECT_FLOAT_EQ(P().volumeEnv, 0.55f);
  EXPECT_EQ(P().laps, 1u);
  EXPECT_EQ(P().cameras, 0xFFBF);
  EXPECT_EQ(P().borderTop, 20);
  EXPECT_FLOAT_EQ(P().timeCheckPoint, 10.0f);
  EXPECT_STREQ(P().playerName[0], "Player 1");
  EXPECT_EQ(P().setup[2], 1);
  EXPECT_EQ(P().progress.levelLocks, 0xFB6u);
}

TEST_F(Prefs, FreshRegistryGetsEveryValueWithItsDefault) {
  Load();
  EXPECT_EQ(P().laps, 3u);
  EXPECT_EQ(P().viewMode, 2);
  EXPECT_EQ(P().damageMode, 2);
  EXPECT_FLOAT_EQ(P().viewDistance, 1.0f);
  EXPECT_FLOAT_EQ(P().fieldOfView, 80.0f);
  EXPECT_EQ(P().soundFlags, 0xFFFFFFFFu);
  EXPECT_FLOAT_EQ(P().volumeCars, 0.7f);
  EXPECT_FLOAT_EQ(P().timeWrongWay, 5.0f);
  EXPECT_EQ(P().borderLeft, 0);
  EXPECT_EQ(P().units, 0u);
  EXPECT_STREQ(P().playerName[0], "averyveryverylon");  // the user name, cut to 16
  EXPECT_STREQ(P().fileSavedProgress, "Progress\\Default_Progress.DTA");
  EXPECT_STREQ(P().fileHighscores, "Highscores\\Default_Highscores.DTA");
  EXPECT_STREQ(P().pathControlLayouts, "ControlLayouts");

  // Every value now exists in the store, enumerated ones by name.
  EXPECT_EQ(config_GetInt("SoundVolumeCars", -7), 70);
  // Stored numbers are whole: volumes in percent and times in milliseconds, so 0.7 is kept as 70
  // and 5 seconds as 5000. The fallback -7 is no default, so a missing value cannot pass for a
  // stored one.
  EXPECT_EQ(config_GetInt("HudTimeCheckPoint", -7), 5000);
  // View mode 2, checked above as a number, is stored under this name. The null fallback would
  // make a missing value fail the comparison.
  EXPECT_STREQ(config_GetString("GameViewmode", nullptr), "Near");
  EXPECT_STREQ(config_GetString("UnitSpeed", nullptr), "KMH");
  EXPECT_STREQ(config_GetString("UnitPower", nullptr), "HP");
  EXPECT_STREQ(config_GetString("PathRecordings", nullptr), "Recordings");
}

int g_storeWrites;  // writes of the settings store's file
// Counts the call and passes it on to write(), so the store still reaches the disk and can be read
// back by Restart().
int64_t CountingWrite(int fd, const void* bytes, size_t count) {
  ++g_storeWrites;
  return write(fd, bytes, count);
}

// A first start stores every default, and a shut-down every setting, in one
// write of the store each.
TEST_F(Prefs, LoadAndSaveEachWriteTheStoreOnce) {
  // Counting starts after SetUp() has opened the store, so a write made there is not included.
  g_storeWrites = 0;
  host_RegistrySetWrite(CountingWrite);
  Load();
  EXPECT_EQ(g_storeWrites, 1);
  P().laps = 5;
  P().volumeMusic = 0.25f;
  P().timeCheckPoint = 2.0f;
  EXPECT_EQ(prefs_RegistrySave(nullptr, 0, nullptr, 0), 1);
  // The count is a running total: one write from Load() and one from the save, although three
  // settings changed.
  EXPECT_EQ(g_storeWrites, 2);
  host_RegistrySetWrite(nullptr);
  // Read back from the file, to show that the single write held the changed values too: 0.25
  // became 25 percent and 2 seconds became 2000.
  Restart();
  EXPECT_EQ(config_GetInt("GameNLaps", -7), 5);
  EXPECT_EQ(config_GetInt("SoundVolumeMusic", -7), 25);
  EXPECT_EQ(config_GetInt("HudTimeCheckPoint", -7), 2000);
}

TEST_F(Prefs, StoredValuesAreConvertedAndClamped) {
  // One stored value and what P() must hold after Load(). The checks capture nothing and read P()
  // when they are called, so they can be listed before anything is loaded.
  struct Case {
    const char* name;
    const char* text;  // stored as a string when set
    int32_t number;    // else as an integer
    std::function<void()> check;
  };
  // The cases keep pointers into these strings, so the strings must outlive them. The layout name
  // of 40 characters is cut to 31.
  const std::string longLayout(40, 'k');
  // Longer than a stored string may be, which makes the name refused as a whole. The name of 20
  // letters in the list is merely cut to 16.
  const std::string longName(CONFIG_STRING_LIMIT + 10, 'N');
  const std::vector<Case> cases = {
      {"GameViewmode", "Free", 0, [] { EXPECT_EQ(P().viewMode, 2); }},
      {"GameViewmode", "hood", 0, [] { EXPECT_EQ(P().viewMode, 7); }},
      {"GameViewmode", "Spectate", 0, [] { EXPECT_EQ(P().viewMode, 6); }},
      {"GameViewmode", "Goal", 0, [] { EXPECT_EQ(P().viewMode, 2); }},
      {"GameViewmode", "Flying", 0, [] { EXPECT_EQ(P().viewMode, 2); }},
      {"GameDamageMode", "Bogus", 0, [] { EXPECT_EQ(P().damageMode, 2); }},
      {"GameAtmosphere", "NIGHT", 0, [] { EXPECT_EQ(P().atmosphere, 3u); }},
      {"GfxFieldOfView", nullptr, 120, [] { EXPECT_FLOAT_EQ(P().fieldOfView, 90.0f); }},
      {"GfxFieldOfView", nullptr, 30, [] { EXPECT_FLOAT_EQ(P().fieldOfView, 60.0f); }},
      {"GfxFieldOfView", "wide", 0, [] { EXPECT_FLOAT_EQ(P().fieldOfView, 80.0f); }},  // wrong type
      {"GfxViewdistance", nullptr, 300, [] { EXPECT_FLOAT_EQ(P().viewDistance, 2.5f); }},
      {"GfxViewdistance", nullptr, 10, [] { EXPECT_FLOAT_EQ(P().viewDistance, 0.5f); }},
      {"GfxBrightness", nullptr, 5, [] { EXPECT_FLOAT_EQ(P().brightness, 0.1f); }},
      {"HudBorderTop", nullptr, 40, [] { EXPECT_EQ(P().borderTop, 25); }},
      // Clamped as stored, not cut to 8 bits first (257 would be 1).
      {"HudBorderTop", nullptr, 257, [] { EXPECT_EQ(P().borderTop, 25); }},
      {"HudBorderRight", nullptr, 0x1000A, [] { EXPECT_EQ(P().borderRight, 25); }},
      {"HudBorderBottom", nullptr, -1, [] { EXPECT_EQ(P().borderBottom, 0); }},
      {"GameDifficulty", nullptr, 257, [] { EXPECT_EQ(P().difficulty, 4); }},
      {"GameDifficulty", nullptr, -3, [] { EXPECT_EQ(P().difficulty, 0); }},
      {"HudBorderLeft", nullptr, 12, [] { EXPECT_EQ(P().borderLeft, 12); }},
      {"SoundBalance", nullptr, -150, [] { EXPECT_FLOAT_EQ(P().balance, -1.0f); }},
      {"SoundBalance", nullptr, -50, [] { EXPECT_FLOAT_EQ(P().balance, -0.5f); }},
      {"SoundVolumeMusic", nullptr, 150, [] { EXPECT_FLOAT_EQ(P().volumeMusic, 1.0f); }},
      {"SoundVolumeSpeech", nullptr, -20, [] { EXPECT_FLOAT_EQ(P().volumeSpeech, 0.0f); }},
      {"HudTimeWrongWay", nullptr, 20000, [] { EXPECT_FLOAT_EQ(P().timeWrongWay, 10.0f); }},
      {"HudTimeCheckPoint", nullptr, 2500, [] { EXPECT_FLOAT_EQ(P().timeCheckPoint, 2.5f); }},
      {"GameDifficulty", nullptr, 9, [] { EXPECT_EQ(P().difficulty, 4); }},
      {"PlayerName", "ABCDEFGHIJKLMNOPQRST", 0, [] { EXPECT_STREQ(P().playerName[0], "ABCDEFGHIJKLMNOP"); }},
      // Hostile names fall back to the user name.
      {"PlayerName", longName.c_str(), 0, [] { EXPECT_STREQ(P().playerName[0], "averyveryverylon"); }},
      {"PlayerName", nullptr, 7, [] { EXPECT_STREQ(P().playerName[0], "averyveryverylon"); }},  // wrong type
      // A lap count the event cannot hold, or none, is refused.
      {"GameNLaps", nullptr, 0, [] { EXPECT_EQ(P().laps, 3u); }},
      {"GameNLaps", nullptr, -5, [] { EXPECT_EQ(P().laps, 3u); }},
      {"GameNLaps", nullptr, 0x10000, [] { EXPECT_EQ(P().laps, 3u); }},
      {"GameNLaps", nullptr, 0xFFFF, [] { EXPECT_EQ(P().laps, 0xFFFFu); }},
      {"GameNLaps", nullptr, 1, [] { EXPECT_EQ(P().laps, 1u); }},
      {"GameControlLayout", longLayout.c_str(), 0,
       [] { EXPECT_EQ(std::string(P().controlLayout), std::string(31, 'k')); }},
      {"UnitSpeed", "mph", 0, [] { EXPECT_EQ(P().units & PREFS_UNIT_SPEED_MASK, 1u); }},
      {"UnitLength", "Imperial", 0, [] { EXPECT_TRUE(P().units & PREFS_UNIT_LENGTH_IMPERIAL); }},
      {"UnitMass", nullptr, 1, [] { EXPECT_FALSE(P().units & PREFS_UNIT_MASS_IMPERIAL); }},  // wrong type
      {"UnitPower", "W", 0, [] { EXPECT_TRUE(P().units & PREFS_UNIT_POWER_WATT); }},
  };
  // Every store write is synced to disk, so the cases share stores: each
  // round holds at most one case per value name.
  std::vector<std::vector<const Case*>> rounds;
  // Puts each case into the first round that has no case of the same name yet. GameViewmode and
  // GameNLaps have five cases each, the largest number for one name, so five rounds are enough for
  // the whole list.
  for (const Case& c : cases) {
    auto free = [&c](const std::vector<const Case*>& round) {
      for (const Case* other : round)
        if (std::strcmp(other->name, c.name) == 0) return false;
      return true;
    };
    auto it = std::find_if(rounds.begin(), rounds.end(), free);
    // emplace() may move the rounds in memory, so the iterator is taken anew from its result. The
    // Case pointers stay valid, because the list of cases does not change.
    if (it == rounds.end()) it = rounds.emplace(rounds.end());
    it->push_back(&c);
  }
  for (const auto& round : rounds) {
    // Without this, names that a later round does not set would keep the values of the round
    // before.
    Wipe();
    for (const Case* c : round) {
      // The presence of text decides the stored type. That is how the wrong type cases work: a
      // word under a numeric setting, or a number under a named one.
      if (c->text)
        ASSERT_EQ(config_SetString(c->name, c->text), 1);
      else
        ASSERT_EQ(config_SetInt(c->name, c->number), 1);
    }
    // One load serves the whole round, so a check should look at nothing but its own setting.
    Load();
    for (const Case* c : round) {
      SCOPED_TRACE(std::string(c->name) + " " + (c->text ? c->text : std::to_string(c->number)));
      c->check();
    }
  }
}

// Names in the store become indices into the track and car tables, and indices become names again
// on saving. The match ignores case: "sweden" finds Sweden.
TEST_F(Prefs, TrackAndCarAreChosenByName) {
  std::vector<TRACK_INFO> tracks(3);
  std::memset(tracks.data(), 0, tracks.size() * sizeof(TRACK_INFO));
  // A track id holds the location in its upper 16 bits and the track in the lower ones. The entry
  // for Sweden uses TRACK_ST1 + 2, which is the track named ST3.
  tracks[0].trackId = LOCATION_ENGLAND << 16 | TRACK_SHORT;
  tracks[1].trackId = LOCATION_SWEDEN << 16 | (TRACK_ST1 + 2);
  tracks[2].trackId = 9u << 16 | 77;  // ids without names never match
  std::vector<CAR_DATA> cars(3);
  std::memset(cars.data(), 0, cars.size() * sizeof(CAR_DATA));
  const char* names[3][2] = {{"Red", "Blue"}, {"Green", "Blue"}, {"Blue", "Gold"}};
  for (int i = 0; i < 3; ++i) {
    cars[i].colourCount = 2;
    for (int v = 0; v < 2; ++v) std::strcpy(cars[i].colourName[v], names[i][v]);
  }
  // Fills the whole field, so there is no terminator to stop at. Comparing names must end at
  // CAR_NAME_SIZE, or it would read on into the bytes behind it.
  std::memset(cars[2].colourName[1], 'X', CAR_NAME_SIZE);  // unterminated name

  config_SetString("GameLocation", "sweden");
  config_SetString("GameTrack", "ST3");
  config_SetString("GameCar", "blue");
  Load(tracks.data(), 3, cars.data(), 3);
  EXPECT_EQ(P().trackIndex, 1u);
  // Blue is colour 1 of cars 0 and 1, and colour 0 of car 2. The last match wins, so the result is
  // car 2 with colour 0.
  EXPECT_EQ(P().carIndex[0], 2u);  // the last car with the name
  EXPECT_EQ(P().carColour[0], 0u);

  Restart();
  // GameTrack is not set again. An unknown location ends at track index 0, even though the track
  // name in the store was a valid one.
  config_SetString("GameLocation", "Atlantis");
  config_SetString("GameCar", "Green");
  Load(tracks.data(), 3, cars.data(), 3);
  EXPECT_EQ(P().trackIndex, 0u);
  EXPECT_EQ(P().carIndex[0], 1u);

  // Written back by name.
  P().trackIndex = 1;
  // Car 0 with colour 1 is saved as "Blue", the colour's name. Car 2 with colour 0 would give the
  // same text, so which of the two was meant is not kept.
  P().carIndex[0] = 0;
  P().carColour[0] = 1;
  EXPECT_EQ(prefs_RegistrySave(tracks.data(), 3, cars.data(), 3), 1);
  // The names are written in the table's own spelling, not in the "sweden" or "ST3" that the test
  // stored before.
  EXPECT_STREQ(config_GetString("GameLocation", nullptr), "Sweden");
  EXPECT_STREQ(config_GetString("GameTrack", nullptr), "St3");
  EXPECT_STREQ(config_GetString("GameCar", nullptr), "Blue");
}

TEST_F(Prefs, SaveRoundTripKeepsTheReadOnlyPaths) {
  Load();
  // The angle is stored as a whole number and its fraction is cut, not rounded: 79.9 comes back as
  // 79.
  P().fieldOfView = 79.9f;
  P().volumeMusic = 0.25f;
  P().balance = -0.5f;
  P().viewMode = 7;
  P().units = 2 | PREFS_UNIT_MASS_IMPERIAL;
  P().timeWrongWay = 1.5f;
  std::strcpy(P().playerName[0], "Kim");
  // This path is read from the store but not written by a save, so the change is gone after the
  // restart and the default returns.
  std::strcpy(P().fileSavedProgress, "Elsewhere.DTA");
  EXPECT_EQ(prefs_RegistrySave(nullptr, 0, nullptr, 0), 1);
  Restart();
  Load();
  EXPECT_FLOAT_EQ(P().fieldOfView, 79.0f);
  EXPECT_FLOAT_EQ(P().volumeMusic, 0.25f);
  EXPECT_FLOAT_EQ(P().balance, -0.5f);
  EXPECT_EQ(P().viewMode, 7);
  EXPECT_EQ(P().units, 2u | PREFS_UNIT_MASS_IMPERIAL);
  EXPECT_FLOAT_EQ(P().timeWrongWay, 1.5f);
  EXPECT_STREQ(P().playerName[0], "Kim");
  EXPECT_STREQ(P().fileSavedProgress, "Progress\\Default_Progress.DTA");
}

// The player's name and the race set-up survive a shut-down and the next
// start-up, the store read again from its file.
TEST_F(Prefs, NameAndRaceSetUpAreKeptBetweenRuns) {
  // prefs_Load() is run as at start-up, from a closed configuration, so the one that the fixture
  // opened is closed first.
  config_Close();
  ASSERT_EQ(prefs_Load(nullptr), 1);
  EXPECT_EQ(P().laps, 3u);
  std::strcpy(P().playerName[0], "Signe Lund");
  P().laps = 7;
  P().trackMode = 1;
  P().transmission[0] = 1;
  P().humanFlags = 1;
  P().atmosphere = 3;
  P().damageMode = 1;
  P().difficulty = 4;
  ASSERT_EQ(prefs_Save(nullptr), 1);
  // The store was replaced whole: no temporary file is left beside it.
  int files = 0;
  // Searches subfolders too, so a temporary file at any depth would raise the count above 1.
  for (const auto& entry : fs::recursive_directory_iterator(dir)) files += entry.is_regular_file();
  EXPECT_EQ(files, 1);

  // Clears both copies in memory. The second load then has just the file to take the name and the
  // race set-up from.
  host_RegistryForget();
  game_GlobalsReset();
  ASSERT_EQ(prefs_Load(nullptr), 1);
  EXPECT_STREQ(P().playerName[0], "Signe Lund");
  EXPECT_EQ(P().laps, 7u);
  EXPECT_EQ(P().trackMode, 1u);
  EXPECT_EQ(P().transmission[0], 1u);
  EXPECT_EQ(P().humanFlags, 1u);
  EXPECT_EQ(P().atmosphere, 3u);
  EXPECT_EQ(P().damageMode, 1);
  EXPECT_EQ(P().difficulty, 4);

  // A hostile lap count in the store is refused at the next start and the
  // default written back over it.
  ASSERT_EQ(prefs_Save(nullptr), 1);
  // The bad count goes straight into the store through the configuration calls, as prefs_Save()
  // would write the value held in P() instead.
  host_RegistryForget();
  ASSERT_EQ(config_Open(), 1);
  ASSERT_EQ(config_SetInt("GameNLaps", -1), 1);
  ASSERT_EQ(config_Close(), 1);
  host_RegistryForget();
  game_GlobalsReset();
  {
    // The refusal has to name the setting, so that the log tells which value was replaced.
    LogCapture log;
    ASSERT_EQ(prefs_Load(nullptr), 1);
    EXPECT_TRUE(log.contains("'GameNLaps'"));
  }
  EXPECT_EQ(P().laps, 3u);
  // One refused value does not cost the others: the name stored beside it is still read.
  EXPECT_STREQ(P().playerName[0], "Signe Lund");
  ASSERT_EQ(prefs_Save(nullptr), 1);
  // Forgetting the store before it is opened again proves that the 3 was written to the file, in
  // place of the -1.
  host_RegistryForget();
  ASSERT_EQ(config_Open(), 1);  // the fixture closes it
  EXPECT_EQ(config_GetInt("GameNLaps", -7), 3);
}

// A path that does not fit is refused whole, since a cut path would name some other place; the
// control layout's name, by contrast, is cut. PREFS_PATH_SIZE - 1 characters and the terminator
// just fit.
TEST_F(Prefs, PathLongerThanItsBufferIsRefusedAndKept) {
  const std::string longest(PREFS_PATH_SIZE - 1, 'p');  // fits exactly
  const std::string tooLong = std::string(PREFS_PATH_SIZE, 'q') + "\\Other.DTA";
  ASSERT_EQ(config_SetString("PathControlLayouts", longest.c_str()), 1);
  ASSERT_EQ(config_SetString("PathSavedGames", tooLong.c_str()), 1);
  ASSERT_EQ(config_SetString("FileSavedProgress", tooLong.c_str()), 1);
  // Created before Load(), where the messages come from. The path that fits exactly must not be
  // mentioned.
  LogCapture log;
  Load();
  EXPECT_TRUE(log.contains("Setting too long for its buffer, the default is used: 'PathSavedGames'"));
  EXPECT_TRUE(log.contains("'FileSavedProgress'"));
  EXPECT_FALSE(log.contains("'PathControlLayouts'"));
  EXPECT_EQ(std::string(P().pathControlLayouts), longest);
  EXPECT_STREQ(P().pathSavedGames, "SavedGames");
  EXPECT_STREQ(P().fileSavedProgress, "Progress\\Default_Progress.DTA");

  // Shut-down writes the paths back, but not over the refused one.
  std::strcpy(P().pathControlLayouts, "Layouts2");
  // P() holds the default in place of a refused path, so a plain write-back would destroy the
  // user's text. The save has to know which paths were refused and skip them, while the accepted
  // one is updated.
  EXPECT_EQ(prefs_RegistrySave(nullptr, 0, nullptr, 0), 1);
  EXPECT_STREQ(config_GetString("PathControlLayouts", nullptr), "Layouts2");
  EXPECT_EQ(std::string(config_GetString("PathSavedGames", "")), tooLong);
  EXPECT_EQ(std::string(config_GetString("FileSavedProgress", "")), tooLong);
}

TEST_F(Prefs, UnitsFollowTheUnitsWord) {
  prefs_Defaults();
  // Value 1 in the speed bits is mph. With imperial lengths 1234 m is 1234 / 1609.344, about 0.767
  // miles, and 10 m/s is about 22.37 mph.
  P().units = 1 | PREFS_UNIT_LENGTH_IMPERIAL;
  prefs_UnitsInit();
  char text[UNITS_TEXT_SIZE];
  units_LengthFormat(text, 1234.0f);
  EXPECT_STREQ(text, "0.767 miles");
  EXPECT_NEAR(units_SpeedConvert(10.0f), 22.369363f, 1e-4f);  // m/s source, mph shown
  // The word 0 stands for metric units: the same length reads 1.234 km and 10 m/s is 36 km/h. The
  // new word is followed by prefs_UnitsApply(), not by a second prefs_UnitsInit().
  P().units = 0;
  prefs_UnitsApply();
  units_LengthFormat(text, 1234.0f);
  EXPECT_STREQ(text, "1.234 km");
  EXPECT_NEAR(units_SpeedConvert(10.0f), 36.0f, 1e-4f);
}

// --- Progress ------------------------------------------------------------------

TEST_F(Prefs, ProgressDefaultsAndEntries) {
  progress_Defaults();
  struct Case {
    uint32_t car, locks;
  };
  // Samples of the default lock bits, four for each car. Car 50 lies past the entries and reads as
  // 0, the same as a car without locks.
  for (const Case& c : {Case{0, 0x0}, Case{1, 0x7}, Case{5, 0xB}, Case{6, 0xE}, Case{15, 0xD},
                        Case{23, 0xD}, Case{29, 0xE}, Case{30, 0}, Case{47, 0}, Case{50, 0}}) {
    EXPECT_EQ(progress_Get(c.car), c.locks) << c.car;
  }
  EXPECT_EQ(P().progress.levelLocks, 0xFB6u);

  progress_Set(47, 0x1A);  // only the low 4 bits count; entry 47 is the top of the last word
  EXPECT_EQ(progress_Get(47), 0xAu);
  // Eight cars share a 32-bit word. 47 is 5 * 8 + 7, so its bits are in word 5 from bit 28 up. The
  // next check makes sure that the neighbour in the same word was not touched.
  EXPECT_EQ(P().progress.colourLocks[5] >> 28, 0xAu);
  EXPECT_EQ(progress_Get(46), 0u);

  // Car ids past the image's entries leave every byte alone.
  P().progress.classDone[0] = 5;
  // The whole image is compared byte by byte. classDone was made non-zero so that a stray write of
  // 0 could show as well as a stray write of 0xF.
  PROGRESS_IMAGE before = P().progress;
  progress_Set(50, 0);
  progress_Set(63, 0xF);
  EXPECT_EQ(std::memcmp(&before, &P().progress, sizeof before), 0);
}

// Each class has two lock bits. With the first set one level is offered, with just the second set
// two, with neither three. The combined count is the largest of the three classes: counts of 1, 1
// and 3 give 3.
TEST_F(Prefs, LevelsOfferedFollowTheLockBits) {
  struct Case {
    uint32_t locks;
    uint32_t ktc, ktcc, ktt, combined;
  };
  const Case cases[] = {
      {PROGRESS_LOCKS_DEFAULT, 1, 1, 1, 1},
      {0, 3, 3, 3, 3},
      {PROGRESS_LOCK_KTC_SECOND | PROGRESS_LOCK_KTCC_FIRST | PROGRESS_LOCK_KTCC_SECOND |
           PROGRESS_LOCK_KTT_SECOND,
       2, 1, 2, 2},
      {PROGRESS_LOCK_KTC_FIRST | PROGRESS_LOCK_KTCC_FIRST, 1, 1, 3, 3},
      {PROGRESS_LOCK_KTC_FIRST | PROGRESS_LOCK_KTCC_FIRST | PROGRESS_LOCK_KTT_FIRST, 1, 1, 1, 1},
  };
  for (const Case& c : cases) {
    P().progress.levelLocks = c.locks;
    EXPECT_EQ(progress_LevelCount(PROGRESS_CLASS_KTC), c.ktc) << std::hex << c.locks;
    EXPECT_EQ(progress_LevelCount(PROGRESS_CLASS_KTCC), c.ktcc) << std::hex << c.locks;
    EXPECT_EQ(progress_LevelCount(PROGRESS_CLASS_KTT), c.ktt) << std::hex << c.locks;
    // PROGRESS_CLASS_COUNT is one past the real classes and asks for the combined count.
    EXPECT_EQ(progress_LevelCount(PROGRESS_CLASS_COUNT), c.combined) << std::hex << c.locks;
  }
}

TEST_F(Prefs, ProgressFileOnlyOfExactSize) {
  std::vector<uint8_t> bytes(56, 0);
  // The low byte of the level locks, the rest being zero. A buffer that is taken turns them from
  // 0xFB6 into 0x12.
  bytes[48] = 0x12;  // level locks
  for (uint32_t size : {54u, 56u}) {
    // Set again for each size, so the second refusal is checked against fresh defaults.
    progress_Defaults();
    EXPECT_EQ(progress_Take(bytes.data(), size), 0) << size;
    EXPECT_EQ(P().progress.levelLocks, 0xFB6u);
  }
  EXPECT_EQ(progress_Take(bytes.data(), 55), 1);
  EXPECT_EQ(P().progress.levelLocks, 0x12u);
  // Car 1 has locks 0x7 by default. Reading 0 shows that the buffer replaced the whole image and
  // not just the level locks.
  EXPECT_EQ(progress_Get(1), 0u);
}

TEST_F(Prefs, ProgressSavedAndLoadedThroughTheFileObject) {
  ZPK310_FileHandler files;
  ASSERT_EQ(files.Init("", 0, 0, 0), ZPK_OK);
  // The Progress folder does not exist yet; the save has to make it.
  const std::string name = (dir / "Progress" / "Mine.DTA").string();

  progress_Defaults();
  progress_Set(8, 0x5);
  P().progress.classDone[PROGRESS_CLASS_KTT] = 7;
  ASSERT_EQ(progress_Save(&files, name.c_str()), 1);  // makes the folder
  EXPECT_EQ(fs::file_size(name), 55u);

  // Puts the defaults back between save and load. Car 8 then has 0xF, so the 0x5 checked below can
  // have come from the file alone.
  progress_Defaults();
  EXPECT_EQ(progress_Load(&files, name.c_str()), 1);
  EXPECT_EQ(progress_Get(8), 0x5u);
  EXPECT_EQ(P().progress.classDone[PROGRESS_CLASS_KTT], 7);

  // A file of another size is reported and changes nothing.
  { std::ofstream(name, std::ios::binary | std::ios::trunc) << std::string(54, '\x01'); }
  // The image must hold the defaults before the bad load, or the later check for 0xF would say
  // nothing about it.
  progress_Defaults();
  LogCapture log;
  EXPECT_EQ(progress_Load(&files, name.c_str()), 0);
  EXPECT_TRUE(log.contains("Progress file has the wrong size"));
  EXPECT_EQ(progress_Get(8), 0xFu);

  {
    // A missing file also gives 0, but it is what a first start finds, so no error may be logged.
    LogCapture quiet;
    EXPECT_EQ(progress_Load(&files, (dir / "none.DTA").string().c_str()), 0);
    EXPECT_FALSE(quiet.contains("Error!!"));
  }

  // A folder that cannot be made (a file stands in its place): reported
  // through the chain, nothing written.
  { std::ofstream(dir / "Blocked") << "x"; }
  // A plain file named Blocked stands where the folder would have to be, so both making the folder
  // and opening the file in it fail.
  const std::string blocked = (dir / "Blocked" / "Progress.DTA").string();
  LogCapture saveLog;
  EXPECT_EQ(progress_Save(&files, blocked.c_str()), 0);
  EXPECT_TRUE(saveLog.contains("Error!!"));
  EXPECT_TRUE(saveLog.contains("Called by module ->"));
  EXPECT_FALSE(fs::exists(blocked));
}

// A file object whose one file claims a size far beyond any progress
// image; it counts the attempts to read it.
class HugeFile : public ZPK310_FileHandler {
 public:
  // Succeeds with a size of 3 GiB, so the caller has no failure to stop it and must judge the size
  // itself.
  uint32_t GetFileSize(const char*, uint32_t* size, uint8_t) override {
    if (size) *size = 0xC0000000u;
    return ZPK_OK;
  }
  // This and the two overrides below cover the ways of reading, so an attempt by any of them is
  // counted. They fail at once, and the test needs no memory for the claimed size.
  uint32_t ReadWhole(const char*, void*, uint32_t) override {
    ++reads;
    return ZPK_READ_FAILED;
  }
  void* LoadFileEx(const char*, uint32_t*, void*) override {
    ++reads;
    return nullptr;
  }
  void* LoadFile(const char*, uint32_t*) override {
    ++reads;
    return nullptr;
  }
  int reads = 0;
};

TEST_F(Prefs, ProgressFileSizeIsCheckedBeforeItIsRead) {
  HugeFile huge;
  progress_Defaults();
  LogCapture log;
  EXPECT_EQ(progress_Load(&huge, "Progress\\Huge.DTA"), 0);
  // A load that read first and compared afterwards would return 0 as well; the count of zero reads
  // tells the two apart.
  EXPECT_EQ(huge.reads, 0);
  EXPECT_TRUE(log.contains("Progress file has the wrong size"));
  EXPECT_EQ(P().progressRefused, 1);
  EXPECT_EQ(P().progress.levelLocks, 0xFB6u);

  // Every stored form of a 55-byte image still passes the size check.
  ZPK310_FileHandler files;
  ASSERT_EQ(files.Init("", 0, 0, 0), ZPK_OK);
  const std::string name = (dir / "Packed.DTA").string();
  // Compressed or encrypted, the file on disk need not be 55 bytes long. The check has to use the
  // size of the image itself, or these files would be refused.
  for (uint16_t flags : {uint16_t{ZPK_WRITE_COMPRESS}, uint16_t{ZPK_WRITE_ENCRYPT},
                         uint16_t{ZPK_WRITE_COMPRESS | ZPK_WRITE_ENCRYPT}}) {
    SCOPED_TRACE(flags);
    progress_Defaults();
    progress_Set(3, 0x2);
    PROGRESS_IMAGE saved = P().progress;
    ASSERT_EQ(files.WriteFileEx(name.c_str(), &saved, sizeof saved, flags | ZPK_WRITE_OVERWRITE, 0), ZPK_OK);
    // Car 3's value is replaced by its default, so reading 0x2 again proves that the packed image
    // was unpacked and taken.
    progress_Defaults();
    EXPECT_EQ(progress_Load(&files, name.c_str()), 1);
    EXPECT_EQ(progress_Get(3), 0x2u);
    // The mark that the huge file set does not outlast a good load.
    EXPECT_EQ(P().progressRefused, 0);
  }
}

// A failed load leaves default progress in memory, and saving that would wipe out the player's
// damaged but perhaps recoverable file. The load therefore sets progressRefused, and the save
// checks it.
TEST_F(Prefs, RefusedProgressFileIsNeverSavedOver) {
  ZPK310_FileHandler files;
  ASSERT_EQ(files.Init("", 0, 0, 0), ZPK_OK);
  const std::string name = (dir / "Progress.DTA").string();
  // One byte longer than the 55-byte image, so its size alone gets it refused.
  const std::string damaged(56, '\x01');
  { std::ofstream(name, std::ios::binary) << damaged; }
  // Reads the file anew on each call, so the same helper serves before and after a save.
  auto content = [&name] {
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };

  progress_Defaults();
  EXPECT_EQ(progress_Load(&files, name.c_str()), 0);
  EXPECT_EQ(P().progressRefused, 1);
  progress_Set(1, 0);  // progress made during the run
  LogCapture log;
  // The save must fail, say why, and leave the bytes on disk as they were.
  EXPECT_EQ(progress_Save(&files, name.c_str()), 0);
  EXPECT_TRUE(log.contains("Progress file was not read at start-up, so it is not saved over"));
  EXPECT_EQ(content(), damaged);

  // A file that stands there but cannot be opened is refused as well.
  fs::remove(name);
  // A folder under the file's name: something exists there, but it cannot be read as a file. That
  // must not be taken for a missing file, which would allow saving.
  fs::create_directories(name);
  EXPECT_EQ(progress_Load(&files, name.c_str()), 0);
  EXPECT_EQ(P().progressRefused, 1);
  EXPECT_TRUE(log.contains("Progress file could not be read, ignored"));

  // With no file there, the next start refuses nothing and saves.
  fs::remove(name);
  // The load returns 0 here as it does for a refused file, so the return value cannot tell them
  // apart. progressRefused can, and with it at 0 the save goes ahead.
  EXPECT_EQ(progress_Load(&files, name.c_str()), 0);
  EXPECT_EQ(P().progressRefused, 0);
  EXPECT_EQ(progress_Save(&files, name.c_str()), 1);
  EXPECT_EQ(content().size(), 55u);
}

// --- String table --------------------------------------------------------------

std::u16string Str(uint32_t id) { return std::u16string(reinterpret_cast<const char16_t*>(prefs_StringGet(id))); }

// A "Language.BIN" image of count strings "s139", "s140", ... as 16-bit units.
std::vector<uint16_t> Language(uint32_t count) {
  // Ids start at 139 because the lower ones are built in. Each text is followed by a zero unit; a
  // count of 10 gives "s139" to "s148".
  std::vector<uint16_t> units;
  for (uint32_t i = 0; i < count; ++i) {
    for (char c : "s" + std::to_string(139 + i)) units.push_back(static_cast<uint16_t>(c));
    units.push_back(0);
  }
  return units;
}

TEST_F(Prefs, BuiltinStrings) {
  // 443 strings reach from 139 to 581, the last id in use. The size handed over is in bytes, hence
  // twice the number of units.
  std::vector<uint16_t> lang = Language(443);
  ASSERT_EQ(prefs_StringsSet(lang.data(), static_cast<uint32_t>(lang.size() * 2)), 1);
  struct Case {
    uint32_t id;
    char16_t c;
  };
  // Ids 1 to 138 are single built-in characters that do not come from the language data. The cases
  // take the ends of each run: 21 to 46 is A to Z, 78 to 103 is a to z.
  for (const Case& c : {Case{1, u'0'}, Case{10, u'9'}, Case{11, u':'}, Case{16, u'\''}, Case{20, u'/'},
                        Case{21, u'A'}, Case{46, u'Z'}, Case{47, u'\u00C0'}, Case{69, u'\u00D6'},
                        Case{70, u'\u00D8'}, Case{76, u'\u00DE'}, Case{77, u'\u00DF'}, Case{78, u'a'},
                        Case{103, u'z'}, Case{104, u'\u00E0'}, Case{127, u'\u00F8'}, Case{134, u'\u00FF'},
                        Case{135, u'@'}, Case{136, u'_'}, Case{137, u'\u00AA'}, Case{138, u'\u00B0'}}) {
    EXPECT_EQ(Str(c.id), std::u16string(1, c.c)) << c.id;
  }
  EXPECT_EQ(Str(139), u"s139");
  EXPECT_EQ(Str(581), u"s581");
  // Ids below the first string and above the last give an empty string instead of failing.
  EXPECT_EQ(Str(0), u"");
  EXPECT_EQ(Str(582), u"");
}

// Short data is accepted with a warning: strings with a terminator are found, later ids are empty.
// An odd last byte is half a unit and an unfinished string has no end, so neither may count as a
// string.
TEST_F(Prefs, ShortOrBrokenLanguageFileStaysInsideTheBuffer) {
  struct Case {
    const char* what;
    std::vector<uint16_t> units;
    uint32_t extraBytes;  // odd trailing byte
    uint32_t lastFound;   // highest id with a string
  };
  std::vector<uint16_t> unterminated = Language(10);
  unterminated.push_back('x');  // an 11th string without its terminator
  const std::vector<Case> cases = {
      {"ten strings", Language(10), 0, 148},
      {"unterminated last string", unterminated, 0, 148},
      {"odd length", Language(10), 1, 148},
      {"empty file", {}, 0, 138},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Exactly sized heap copy, so a read past the end is caught.
    const uint32_t size = static_cast<uint32_t>(c.units.size() * 2 + c.extraBytes);
    std::vector<uint8_t> bytes(size ? size : 2);  // an empty file still has a buffer
    if (!c.units.empty()) std::memcpy(bytes.data(), c.units.data(), c.units.size() * 2);
    LogCapture log;
    EXPECT_EQ(prefs_StringsSet(bytes.data(), size), 1);
    EXPECT_TRUE(log.contains("Warning!"));
    // For the empty file the highest id is 138, a built-in character, so there is no language
    // string to compare.
    if (c.lastFound > 138) {
      EXPECT_EQ(Str(c.lastFound), u"s148");
    }
    EXPECT_EQ(Str(c.lastFound + 1), u"");
    EXPECT_EQ(Str(581), u"");
    EXPECT_EQ(Str(21), u"A");
  }
}

TEST_F(Prefs, NoLanguageBufferFails) {
  LogCapture log;
  // A missing buffer is an error and returns 0, unlike the empty file above, which returns 1 with
  // a warning.
  EXPECT_EQ(prefs_StringsSet(nullptr, 0), 0);
  EXPECT_TRUE(log.contains("Error!!"));
  EXPECT_TRUE(log.contains("No strings found"));
  EXPECT_EQ(Str(21), u"A");  // the built-in characters still work
  // No string from an earlier test's buffer may remain either; those buffers are gone by now.
  EXPECT_EQ(Str(139), u"");
}

}  // namespace
