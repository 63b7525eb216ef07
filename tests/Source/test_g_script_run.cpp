// The script interpreter, the commands, the standings and the event logic
// over in-memory scripts, fake catalogues and a recording platform.
#include "Source/g_script_run.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "PC/Source/Main/Config.h"
#include "PC/Source/Main/main_Databases.h"
#include "Source/g_eventlogic.h"
#include "Source/g_hiscore.h"
#include "Source/g_main.h"
#include "Source/g_ParseText.h"
#include "Source/g_random.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempFolder.h"

namespace fs = std::filesystem;

// Stand-ins for the services of the switches (the sound layer, the replay
// files and the notice list), which the game program links for real.
int cd_PlayTrack(uint32_t, uint32_t) { return 1; }
int record_LoadAsTemporary(const char*) { return 1; }
int menu_RunList(uint32_t, const uint8_t*) { return 1; }

namespace {

// What the platform was asked to do.
struct Record {
  // The pictures are the trace that the control-flow tests compare, so their order matters and
  // repeats are kept.
  std::vector<std::string> pictures;  // "screen" names, the executed-line trace
  std::vector<uint32_t> menus;
  std::vector<std::string> calls;
  std::map<std::string, std::string> scripts;  // name -> text
  std::vector<uint32_t> menuResults;           // the menu result word after each "menu" (in order)
  // Counts the menu calls and doubles as the index into menuResults. A test that runs several
  // menus sets it back to 0 before it fills in new results.
  uint32_t menuRun = 0;
  bool audioOk = true;
  int races = 0;
} rec;

// Reduces a picture path to its bare name: a path ending in "\LOC06.TGA" becomes "LOC06". Without
// a backslash the whole text counts as the name, and the last four characters are dropped whatever
// they are.
std::string Base(const char* path) {
  std::string s = path;
  const size_t a = s.rfind('\\');
  if (a != std::string::npos) s = s.substr(a + 1);
  return s.substr(0, s.size() - 4);  // without ".TGA"
}

// Builds a platform whose functions only write to rec. The lambdas capture nothing and reach rec
// as a namespace variable, so a test can take this table, replace one entry and keep the recording
// of the others.
EVENT_PLATFORM Platform() {
  EVENT_PLATFORM p{};
  p.pictureDisplay = [](const char* path) { rec.pictures.push_back(Base(path)); };
  p.menuRun = [](uint32_t id) {
    rec.menus.push_back(id);
    // Once the prepared results are used up, event_MenuResult keeps its former value, so a test
    // with more menus than results sees the last word again.
    if (rec.menuRun < rec.menuResults.size()) event_MenuResult = rec.menuResults[rec.menuRun];
    ++rec.menuRun;
    return 1;
  };
  p.menuInit = [] { rec.calls.push_back("menuInit"); return 1; };
  p.menuShutdown = [] { rec.calls.push_back("menuShutdown"); return 1; };
  p.raceResourcesFree = [] { rec.calls.push_back("raceFree"); };
  p.cutSceneDataLoad = [] { rec.calls.push_back("cutLoad"); return 1; };
  p.cutSceneDataFree = [] { rec.calls.push_back("cutFree"); return 1; };
  p.cutScenePlay = [](uint32_t scene, uint32_t) {
    rec.calls.push_back("cut" + std::to_string(scene));
    return 0;
  };
  p.raceRun = [] { ++rec.races; return 1; };
  // The call is recorded before the result is chosen, so a failed start still shows up in
  // rec.calls.
  p.audioInit = [] { rec.calls.push_back("audioInit"); return rec.audioOk ? 1 : 0; };
  p.audioExit = [] { rec.calls.push_back("audioExit"); return 1; };
  // Serves scripts by exact name from rec.scripts; an unknown name returns 0 and leaves buffer and
  // size untouched. The caller gets its own copy and must give it back through scriptFree.
  p.scriptLoad = [](const char* name, void** buffer, uint32_t* size) {
    auto it = rec.scripts.find(name);
    if (it == rec.scripts.end()) return 0;
    // One byte more than the text, for the terminating zero. The size reported below leaves that
    // byte out, so "end\n" gives size 4 in a buffer of 5.
    char* copy = new char[it->second.size() + 1];
    std::memcpy(copy, it->second.c_str(), it->second.size() + 1);
    *buffer = copy;
    *size = static_cast<uint32_t>(it->second.size());
    return 1;
  };
  // The cast back to char* is needed because delete[] must see the same type that scriptLoad
  // allocated with new char[].
  p.scriptFree = [](void* buffer) { delete[] static_cast<char*>(buffer); };
  return p;
}

// Fake catalogues: every location with the tracks 0-3 (circuit: 0 and 3)
// and st1, location 6 without st1; 40 drivers with ids 1..40; 8 cars.
struct Catalogues {
  // The vectors own the records, while main_Databases gets only raw pointers to them. They must
  // therefore neither grow after Install nor be destroyed while the globals still point at them.
  std::vector<TRACK_INFO> tracks;
  std::vector<DRIVER_INFO> drivers;
  std::vector<CAR_DATA> cars;
  Catalogues() {
    for (uint32_t loc = 1; loc <= 6; ++loc)
      for (uint32_t t : {0u, 1u, 2u, 3u, 4u}) {
        if (loc == 6 && t == 4) continue;
        TRACK_INFO info{};
        // The location sits in the upper 16 bits and the track in the lower ones, so location 1
        // with track 0 is 1 << 16, the key with which the best times are looked up further down.
        info.trackId = loc << 16 | t;
        info.circuitFlags = (t == 0 || t == 3) ? 1 : 0;
        tracks.push_back(info);
      }
    for (uint32_t i = 0; i < 40; ++i) {
      DRIVER_INFO d{};
      std::snprintf(d.name, sizeof d.name, "Driver %u", i + 1);
      d.driverId = static_cast<uint8_t>(i + 1);
      // Car in the low bits, colour variant from bit 6 up, the same packing as the entries of the
      // car pool. For i = 9 this is 1 | 1 << 6 = 65: car 1 in variant 1.
      d.defaultCar = static_cast<uint8_t>(i % 8 | (i % 2) << 6);
      drivers.push_back(d);
    }
    cars.resize(8);
    for (uint32_t i = 0; i < 8; ++i) {
      std::memset(&cars[i], 0, sizeof(CAR_DATA));
      cars[i].carId = i;
      // Car 1 needs four colours so that variant 3, the letter D in "cars 1 D", exists. The other
      // cars have two.
      cars[i].colourCount = i == 1 ? 4 : 2;
    }
  }
  void Install() {
    main_Databases.tracks = tracks.data();
    main_Databases.trackCount = static_cast<uint32_t>(tracks.size());
    main_Databases.drivers = drivers.data();
    main_Databases.driverCount = static_cast<uint32_t>(drivers.size());
    main_Databases.cars = cars.data();
    main_Databases.carCount = static_cast<uint32_t>(cars.size());
  }
};

class Script : public ::testing::Test {
 protected:
  // Brings every shared state back to a known start, because the interpreter, the event state and
  // the globals outlive a single test. The player name comes after game_GlobalsReset, which could
  // otherwise overwrite it, and the fixed seed makes the random draws repeatable.
  void SetUp() override {
    rec = Record{};
    game_GlobalsReset();
    script_Reset();
    cat.Install();
    EVENT_PLATFORM p = Platform();
    event_PlatformSet(&p);
    event_TimeGeneratorSet(nullptr);
    srand15(1);
    hiscore_Reset();
    std::strcpy(game_Globals.prefs.playerName[0], "Tester");
    event_State.resourceFlags = EVENT_RES_START;
  }
  // Runs before the members cat and texts are destroyed, so the interpreter state and
  // main_Databases must let go of their pointers into them here.
  void TearDown() override {
    script_Reset();
    event_PlatformSet(nullptr);
    event_TimeGeneratorSet(nullptr);
    main_Databases = GAME_DATABASES{};
    game_GlobalsReset();
  }
  // Runs text as the only frame (a copy that stays alive); the run's result.
  int Run(const std::string& text, const char* name = "TEST.SCR") {
    // The text stays in texts until the fixture dies, because script_State keeps pointing at it
    // after the run. When the outer vector grows, the inner vectors are moved and their data stays
    // at the same address.
    texts.push_back(std::vector<char>(text.begin(), text.end()));
    texts.back().push_back(0);
    // The same address goes into script_State and into the pushed frame. This marks the frame as
    // the script file; a frame pushed without it counts as built in, which the abort test relies
    // on.
    script_State.buffer = texts.back().data();
    script_State.bufferLength = static_cast<uint32_t>(text.size());
    script_State.bufferName = name;
    script_Push(texts.back().data(), static_cast<uint32_t>(text.size()), name);
    return script_Run();
  }
  // Lines executed one by one, outside any frame: the state stays as the
  // commands leave it (a run's end empties the pools).
  int Exec(const std::string& text) {
    // text_Parse gets a writable copy with a terminating zero, but the length covers only the text
    // itself.
    std::vector<char> copy(text.begin(), text.end());
    copy.push_back(0);
    return text_Parse(copy.data(), static_cast<uint32_t>(text.size()), script_LineExecute, nullptr);
  }
  // Joins the names with single blanks. A name with a blank inside can't be told from two names:
  // 'a b' followed by c reads "a b c".
  std::string Trace() const {
    std::string s;
    for (const auto& p : rec.pictures) s += (s.empty() ? "" : " ") + p;
    return s;
  }
  Catalogues cat;
  std::vector<std::vector<char>> texts;
};

// Puts a CR before each LF. The input must have plain LF ends, since an existing CR LF would
// become CR CR LF.
std::string CrLf(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// ---------------------------------------------------------------------------
// Control flow: the executed "screen" lines of each script, in LF and CR LF.
TEST_F(Script, ControlFlowTable) {
  struct Case {
    const char* what;
    std::string text;
    std::string trace;
  };
  // A few results are easy to misread. "loop 3" counts the runs in total, not the repeats, hence
  // three pictures. A gosub in the last line returns to the end of the text, so the script simply
  // finishes after "a s". With italy as location 3, "goto location" jumps to location3 and passes
  // location2 by.
  const std::vector<Case> cases = {
      {"forward goto skips lines", "screen a\ngoto there\nscreen b\nthere:\nscreen c\nend\n", "a c"},
      {"backward goto reparses from the resume point",
       "goto fwd\nback:\nscreen b\ngoto out\nfwd:\nscreen f\ngoto back\nout:\nscreen o\nend\n", "f b o"},
      {"gosub returns to the line after it", "screen a\ngosub sub\nscreen b\nend\nsub:\nscreen s\nreturn\n", "a s b"},
      {"gosub on the last line without a line end", "screen a\ngoto go\nsub:\nscreen s\nreturn\ngo:\ngosub sub", "a s"},
      {"loop 3 runs the frame three times", "screen l\nloop 3\nend\n", "l l l"},
      {"a label line is not executed", "screen a\nlbl: screen x\nscreen b\nend\n", "a b"},
      {"capitals dispatch", "SCREEN a\nScreen b\nEND\n", "a b"},
      {"goto location", "location italy\ngoto location\nlocation2:\nscreen two\nlocation3:\nscreen three\nend\n",
       "three"},
      {"comments and quotes", "screen 'a b' ; a comment\n// whole line\nscreen c\nend\n", "a b c"},
      {"unknown command goes on", "screen a\nfrobnicate 1\nscreen b\nend\n", "a b"},
      {"nested gosubs", "gosub one\nscreen end\nend\none:\nscreen 1\ngosub two\nscreen 1b\nreturn\ntwo:\nscreen 2\nreturn\n",
       "1 2 1b end"},
  };
  // Each script runs with both line ends and must leave the same trace, because the jumps work on
  // text positions and a CR LF makes each line one byte longer.
  for (const bool crlf : {false, true})
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (crlf ? " (CR LF)" : " (LF)"));
      // The fixture is set up once for the whole table, so the trace of the previous case has to
      // be emptied by hand.
      rec.pictures.clear();
      LogCapture log;
      EXPECT_EQ(Run(crlf ? CrLf(c.text) : c.text), 1);
      EXPECT_EQ(Trace(), c.trace);
    }
}

TEST_F(Script, BadScriptsStopWithFileAndLine) {
  struct Case {
    const char* what;
    std::string text;
    const char* message;
  };
  std::string deep;
  // Writes l0 to l8, each of which calls the next one: "l0:", "gosub l1" and so on up to "gosub
  // l9". Together with the first "gosub l0" that makes ten calls nested in one another before a
  // single return is reached.
  for (int i = 0; i < 9; ++i) deep += "l" + std::to_string(i) + ":\ngosub l" + std::to_string(i + 1) + "\n";
  deep += "l9:\nreturn\n";
  const std::vector<Case> cases = {
      {"missing goto label", "screen a\ngoto nowhere\nscreen b\n", "can't find label nowhere: in BAD.SCR"},
      {"missing subroutine", "screen a\n\ngosub nowhere\n", "Can't find subroutine: nowhere in BAD.SCR (Line: 3)"},
      {"over-deep gosub", "gosub l0\nend\n" + deep, "too many nested scripts"},
      {"label too long", "goto abcdefghijklmnopqrst\n", "label too long"},
      {"gosub matches only a label at a line start", "gosub a\nend\ndata: x\n", "Can't find subroutine: a"},
      {"too many words", "screen" + std::string(70 * 2, ' ').replace(0, 0, "") + [] {
         // Adds 70 words after the command. The long stretch of blanks before them adds no words,
         // so the number of arguments is what stops the line.
         std::string s;
         for (int i = 0; i < 70; ++i) s += " w";
         return s;
       }() + "\n", "too many arguments"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LogCapture log;
    EXPECT_EQ(Run(c.text, "BAD.SCR"), 0);
    // On a failure the whole captured log is printed, since the message that came instead is
    // usually the quickest hint.
    EXPECT_TRUE(log.contains(c.message)) << [&] {
      std::string all;
      for (const auto& l : log.all()) all += l + "\n";
      return all;
    }();
  }
}

TEST_F(Script, MenuResultChoosesTheNextScript) {
  rec.scripts["SR_KTC.SCR"] = "screen ktc\nend\n";
  rec.scripts["TADEMO.SCR"] = "screen ta\nend\n";
  rec.scripts["EXTRO.SCR"] = "screen extro\nend\n";
  struct Case {
    uint32_t result;
    int run;
    const char* trace;
  };
  // The upper half of the result selects the mode and the lower half the choice within it: 0x30001
  // is mode 3, choice 1, and runs SR_KTC.SCR. The calling script then goes on, hence "ktc after".
  // 0x60000 is valid but shows no picture of its own. A choice or mode out of range fails the run,
  // so not even "after" appears.
  const std::vector<Case> cases = {
      {0x30001, 1, "ktc after"}, {0x00000, 1, "ta after"},   {0x70000, 1, "extro after"},
      {0x60000, 1, "after"},     {0x30004, 0, ""},
      {0xFFFFFFFF, 0, ""},       {0x00006, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.result);
    rec.pictures.clear();
    // Without this the index would already be past the single result of the new case, and the menu
    // would leave the old result in place.
    rec.menuRun = 0;
    rec.menuResults = {c.result};
    LogCapture log;
    EXPECT_EQ(Run("menu main\nscreen after\nend\n"), c.run);
    EXPECT_EQ(Trace(), c.trace);
  }
  // The demo: its own race of computer drivers, then the line after the menu.
  rec.pictures.clear();
  rec.menuRun = 0;
  rec.menuResults = {0x50000};
  LogCapture log;
  EXPECT_EQ(Run("menu main\nscreen after\nend\n"), 1);
  // LOC06 is a picture shown on the way into the demo race and not by a script line; it matches
  // location 6 checked below.
  EXPECT_EQ(Trace(), "LOC06 after");
  EXPECT_EQ(event_State.location, 6);
  EXPECT_EQ(event_State.track, EVENT_TRACK_SBS);
}

TEST_F(Script, EventAbortUnwindsToBelowTheScriptFile) {
  // The screen of the event sets the abort flag: the event's frame goes,
  // the start-up text goes on after its "menu main".
  rec.scripts["SR.SCR"] = "menu standings1\nscreen never\nend\n";
  rec.menuResults = {0x30000, 0};
  EVENT_PLATFORM p = Platform();
  // Screen 12 is the main menu, whose result here starts SR.SCR, and screen 16 is standings1
  // inside that script. Raising the flag there means the abort arrives two levels deep, while the
  // start-up text waits below.
  p.menuRun = [](uint32_t id) {
    rec.menus.push_back(id);
    if (id == 12) event_MenuResult = 0x30000;
    if (id == 16) event_State.raceFlags |= EVENT_RACE_FLAG_ABORT;
    return 1;
  };
  event_PlatformSet(&p);
  std::string text = "menu main\nscreen back\nend\n";
  std::vector<char> copy(text.begin(), text.end());
  // The vector has no terminating zero, so the length alone ends the text. It must stay alive
  // until script_Run returns.
  script_Push(copy.data(), static_cast<uint32_t>(copy.size()));  // built in: not the script buffer
  LogCapture log;
  EXPECT_EQ(script_Run(), 1);
  EXPECT_EQ(Trace(), "back");
  // The flag has to be used up by the unwinding; left set, it would also end the next event.
  EXPECT_EQ(event_State.raceFlags & EVENT_RACE_FLAG_ABORT, 0u);
}

// ---------------------------------------------------------------------------
// Commands and the event state.
TEST_F(Script, CommandTable) {
  LogCapture log;
  // begin with 2 humans, then a field from the pool.
  event_State.humans = 2;
  // Set before "begin", because that is when the second human takes over the car chosen in the
  // preferences.
  game_Globals.prefs.carIndex[1] = 3;
  ASSERT_EQ(Run("begin cup\n"), 1);
  EXPECT_EQ(event_State.drivers, 2);
  // Humans get the driver ids from 230 up, outside the ids 1 to 40 of the catalogue, so no
  // computer driver can be mistaken for one.
  EXPECT_EQ(event_Drivers[0].driverId, 230);
  EXPECT_EQ(event_Drivers[1].driverId, 231);
  EXPECT_EQ(event_Drivers[1].car, 3);
  for (int k = 2; k < 16; ++k) EXPECT_EQ(event_Drivers[k].driverId, EVENT_DRIVER_NONE);
  EXPECT_EQ(event_State.raceOptions & RACE_OPTION_RESTART, RACE_OPTION_RESTART);
  EXPECT_TRUE(log.contains("Script: Begin: cup"));

  // Pool and field must be made in the same run, because the pools are emptied when it ends. The
  // request for 3 ends with 4 drivers: the two humans stay in slots 0 and 1 and two different pool
  // drivers fill slots 2 and 3.
  ASSERT_EQ(Run("aiplayers 5 6 7 8 9\ndrivers 3\n"), 1);
  EXPECT_EQ(event_State.drivers, 4);
  EXPECT_NE(event_Drivers[2].driverId, EVENT_DRIVER_NONE);
  EXPECT_NE(event_Drivers[2].driverId, event_Drivers[3].driverId);

  event_State.humans = 0;
  // With no humans, "automatic" on an sbs track gives a field of two.
  ASSERT_EQ(Run("begin\naiplayers all\ntrack sbs\ndrivers automatic\n"), 1);
  EXPECT_EQ(event_State.drivers, 2);

  // Colours: 1 D kept only while car 1's variant 3 is unlocked.
  progress_Set(1, 0x8);
  // A set bit locks the variant of the same number: 0x8 is bit 3, so "1 D" is dropped and car 2
  // alone remains. Exec is used here because Run would empty the pool before it could be looked
  // at.
  ASSERT_EQ(Exec("cars 1 D 2\n"), 1);
  ASSERT_EQ(event_State.carPoolCount, 1);
  EXPECT_EQ(event_State.carPool[0], 2);
  progress_Set(1, 0);
  ASSERT_EQ(Exec("cars 1 D 2\n"), 1);
  ASSERT_EQ(event_State.carPoolCount, 2);
  // Car 1 in variant 3, packed as 1 | 3 << 6 = 193.
  EXPECT_EQ(event_State.carPool[0], 1 | 3 << 6);
  // The number before "from" says how many cars are drawn from the list, here three out of four.
  ASSERT_EQ(Exec("cars 3 from 4 5 6 7\n"), 1);
  EXPECT_EQ(event_State.carPoolCount, 3);
  ASSERT_EQ(Exec("cars 9 from 4 5\n"), 1);
  EXPECT_EQ(event_State.carPoolCount, 2);  // never more than stored

  // Times, options, levels.
  ASSERT_EQ(Run("level 7\nlaps 0\nreverse on\nweather weather\nprerace lineup ladder\npostrace timesall\n"), 1);
  // Values out of range are pulled to the nearest limit and not refused: level 7 becomes 4 and 0
  // laps become 1.
  EXPECT_EQ(event_State.level, 4);
  EXPECT_EQ(event_State.laps, 1);
  EXPECT_EQ(event_State.light, 1);
  EXPECT_EQ(event_State.raceOptions & (RACE_OPTION_REVERSE | RACE_OPTION_WEATHER),
            RACE_OPTION_REVERSE | RACE_OPTION_WEATHER);
  EXPECT_EQ(event_State.prePost, PREPOST_LINEUP | PREPOST_LADDER | PREPOST_TIMES_ALL);
  // A word that is neither on nor off gives a warning, but the run still succeeds.
  ASSERT_EQ(Run("ghost maybe\n"), 1);
  EXPECT_TRUE(log.contains("Invalid boolean option: maybe"));

  // Cut scenes by location.
  rec.calls.clear();
  // The number in the script is not the scene that is played; the location takes part in the
  // choice. In italy 2 becomes scene 6, in sweden 12 becomes scene 13.
  ASSERT_EQ(Run("location italy\ncutscene 2\nlocation sweden\ncutscene 12\n"), 1);
  EXPECT_NE(std::find(rec.calls.begin(), rec.calls.end(), "cut6"), rec.calls.end());
  EXPECT_NE(std::find(rec.calls.begin(), rec.calls.end(), "cut13"), rec.calls.end());

  // Unlock: level 3 of ktc clears the first lock, completion bit 0; 4 is refused.
  game_Globals.prefs.progress.levelLocks = PROGRESS_LOCKS_DEFAULT;
  game_Globals.prefs.progress.classDone[0] = 0;
  // The completion bit is 3 minus the level: level 3 sets bit 0 (0x1) and level 2 sets bit 1
  // (0x2). The refused level and the unknown word don't stop the line, so the last pair still
  // takes effect.
  ASSERT_EQ(Run("unlock ktc 3 ktc 4 bogus ktt 2\n"), 1);
  EXPECT_EQ(game_Globals.prefs.progress.levelLocks & PROGRESS_LOCK_KTC_FIRST, 0u);
  EXPECT_EQ(game_Globals.prefs.progress.classDone[0], 0x1);
  EXPECT_EQ(game_Globals.prefs.progress.classDone[2], 0x2);
  EXPECT_TRUE(log.contains("level must be 1 to 3"));

  // "menu standings2" ends the game; an unknown screen is a warning.
  ASSERT_EQ(Run("menu bogus\nmenu standings2\nscreen never\n"), 1);
  EXPECT_TRUE(log.contains("unknown screen bogus"));
  EXPECT_TRUE(game_Globals.flags & GAME_FLAG_QUIT);
  // No test step above shows a picture, so an empty trace proves that the line after standings2
  // was not executed.
  EXPECT_EQ(Trace(), "");
}

TEST_F(Script, RaceCommand) {
  LogCapture log;
  ASSERT_EQ(Run("begin\naiplayers all\nlocation england\ntrack short\ndrivers 4\nrace 1 30 00\n"), 1);
  // 1 minute 30 seconds 00 in hundredths of a second: (60 + 30) * 100 = 9000.
  EXPECT_EQ(event_State.targetTimes[0], 9000u);
  EXPECT_TRUE(event_State.raceOptions & RACE_OPTION_DEMO);
  EXPECT_TRUE(event_State.resourceFlags & EVENT_RES_TARGET_TIMES);
  EXPECT_EQ(rec.races, 1);  // a demo race goes to the race loader

  // 2 laps on a stage are refused: the pass fails.
  EXPECT_EQ(Run("track medium\nlaps 2\nrace\n"), 0);
  EXPECT_TRUE(log.contains("Track is non-circular and Laps is not 1."));
  // sbs with night light: a warning, day or weather.
  ASSERT_EQ(Run("begin\naiplayers all\ndrivers 2\ntrack sbs\nweather night\nrace\n"), 1);
  EXPECT_LE(event_State.light, 1);
  EXPECT_TRUE(log.contains("SBS tracks have only day and weather light"));
  // A track that no location has.
  EXPECT_EQ(Run("track extra5\nrace\n"), 0);
  EXPECT_TRUE(log.contains("no location has the track"));
}

TEST_F(Script, FaultFixturesEndWithAnError) {
  struct Case {
    const char* text;
    const char* message;
  };
  // Each of these is reported and the run still returns 1. What counts is that the limit holds:
  // the pool of three can't fill a field of eight, and whatever was asked for, the field stays
  // within 16 drivers.
  const std::vector<Case> cases = {
      {"begin\naiplayers all\ndrivers 17\n", "at most 16 drivers"},
      {"begin\naiplayers 1 2 3\ndrivers 8\n", "no unused driver"},
      {"begin\ncars all\ncar random\n", "the car pool is empty"},
      {"begin\ncomments\n", "no commentary set"},
      {"begin\ncar 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1\n", "more cars than drivers"},
      {"begin\naiplayers all\ndrivers 2\njoin keep\njoin keep\njoin keep\njoin keep\n", "no result row left"},
      {"begin\naiplayers all\ndrivers 2\nsplit keep\nsplit keep\n", "can't be split further"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    LogCapture log;
    EXPECT_EQ(Run(c.text), 1);
    EXPECT_TRUE(log.contains(c.message));
    EXPECT_LE(event_State.drivers, 16);
  }
  // A 13th race of a driver: the twelve stage times stay, nothing past them.
  LogCapture log;
  // The races are put in a subroutine because "loop" repeats its own frame. In the main text it
  // would run "begin" again and set the results back each time.
  ASSERT_EQ(Run("begin\naiplayers all\ndrivers 2\ntrack short\ngosub races\nend\nraces:\nloop 13\nrace\nend\n"), 1);
  EXPECT_EQ(event_Drivers[0].starts, 13);
  // The 13th time has no place among the stage times but still counts in the total, so the
  // expected value is the twelve stored times plus the last one.
  EXPECT_EQ(event_Drivers[0].totalTime, [] {
    uint32_t sum = 0;
    for (uint32_t t : event_Drivers[0].stageTimes) sum += t;
    return sum + event_Drivers[0].lastTime;
  }());
}

// ---------------------------------------------------------------------------
// Standings.
TEST_F(Script, SortTable) {
  EVENT_DRIVER d[4] = {};
  EVENT_DRIVER* list[4] = {&d[0], &d[1], &d[2], &d[3]};
  d[0].driverId = 5;
  d[1].driverId = 231;
  d[2].driverId = 6;
  d[3].driverId = 230;
  // Humans move to the front in the order of their ids, so 230 comes before 231 although it was
  // last in the list. The computer drivers 5 and 6 follow in their old order.
  script_SortHumansFirst(list, 4);
  EXPECT_EQ(list[0], &d[3]);
  EXPECT_EQ(list[1], &d[1]);
  EXPECT_EQ(list[2], &d[0]);
  EXPECT_EQ(list[3], &d[2]);
  // Ties keep their order; 0 and 1 entries untouched.
  EVENT_DRIVER* l2[4] = {&d[0], &d[1], &d[2], &d[3]};
  // The higher score comes first. Two pairs of equal scores check that the order within each pair
  // is kept: d1 before d3, then d0 before d2.
  d[0].score = 1, d[1].score = 3, d[2].score = 1, d[3].score = 3;
  script_SortByScore(l2, 4);
  EXPECT_EQ(l2[0], &d[1]);
  EXPECT_EQ(l2[1], &d[3]);
  EXPECT_EQ(l2[2], &d[0]);
  EXPECT_EQ(l2[3], &d[2]);
  script_SortByScore(l2, 1);
  // With a count of 0 the list must not be read at all, so even a null pointer has to pass.
  script_SortByScore(nullptr, 0);
  // Times sort the other way round, the smallest first: 100, 100, 200, 300.
  d[0].lastTime = 300, d[1].lastTime = 100, d[2].lastTime = 200, d[3].lastTime = 100;
  EVENT_DRIVER* l3[4] = {&d[0], &d[1], &d[2], &d[3]};
  script_SortByTime(l3, 4);
  EXPECT_EQ(l3[0], &d[1]);
  EXPECT_EQ(l3[1], &d[3]);
  EXPECT_EQ(l3[3], &d[0]);
}

TEST_F(Script, ConditionTable) {
  event_State.drivers = 4;
  for (int k = 0; k < 4; ++k) {
    event_State.slots[k] = &event_Drivers[k];
    event_Drivers[k] = EVENT_DRIVER{};
    event_Drivers[k].driverId = static_cast<uint8_t>(k + 1);
  }
  // Slot 1 is the only human, which decides the outcome of the conditions about humans in the
  // table.
  event_Drivers[1].driverId = 230;
  // Writes one column of values into the drivers; the member pointer picks wins or score, so one
  // table can serve both.
  auto set = [](std::vector<uint16_t> v, uint16_t EVENT_DRIVER::*field) {
    for (size_t k = 0; k < v.size(); ++k) event_Drivers[k].*field = v[k];
  };
  struct Case {
    std::vector<uint16_t> values;
    uint16_t EVENT_DRIVER::*field;
    const char* word;
    int expected;
  };
  // A winner must lead alone: with wins 2 2 1 0 there is none, with 2 2 3 0 there is one. The
  // human form also asks that the leader is human, so scores 1 7 5 0 hold and 1 5 7 0 don't.
  // Capitals in the word make no difference, and an unknown word counts as false.
  const std::vector<Case> cases = {
      {{2, 2, 1, 0}, &EVENT_DRIVER::wins, "winnerbyrace", 0},
      {{2, 2, 3, 0}, &EVENT_DRIVER::wins, "winnerbyrace", 1},
      {{0, 0, 0, 0}, &EVENT_DRIVER::wins, "winnerbyrace", 0},
      {{1, 5, 7, 0}, &EVENT_DRIVER::score, "winnerbyscorehuman", 0},
      {{1, 7, 5, 0}, &EVENT_DRIVER::score, "winnerbyscorehuman", 1},
      {{1, 7, 5, 0}, &EVENT_DRIVER::score, "WinnerByScore", 1},
      {{0, 0, 0, 0}, &EVENT_DRIVER::score, "winnerbyscore", 0},
      {{0, 0, 0, 0}, &EVENT_DRIVER::score, "humanactive", 1},
      {{0, 0, 0, 0}, &EVENT_DRIVER::score, "nonsense", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    // Both fields are cleared, since a case fills only one and the other would keep the values of
    // the case before.
    for (auto& d : event_Drivers) d.wins = d.score = 0;
    set(c.values, c.field);
    EXPECT_EQ(script_ConditionEvaluate(c.word, event_State.slots), c.expected);
  }
  // "retired": only a human with no time counts.
  event_Drivers[0].lastTime = EVENT_TIME_NONE;
  EXPECT_EQ(script_ConditionEvaluate("retired", event_State.slots), 0);
  event_Drivers[1].lastTime = EVENT_TIME_NONE;
  EXPECT_EQ(script_ConditionEvaluate("retired", event_State.slots), 1);
  // Lookups: unknown id → the first record; an empty roster → a safe record.
  EXPECT_EQ(script_DriverFromIDGet(200), &cat.drivers[0]);
  main_Databases.driverCount = 0;
  EXPECT_STREQ(script_DriverFromIDGet(3)->name, "");
}

// ---------------------------------------------------------------------------
// Event logic.
TEST_F(Script, SimulatedGroupLoadsNothing) {
  LogCapture log;
  // Fixed times by car number: car 2 needs 5000, the others 6000 plus their number. Car 2 thus
  // wins each race and every total can be worked out in advance.
  event_TimeGeneratorSet([](uint32_t, uint32_t car) { return car == 2 ? 5000u : 6000u + car; });
  ASSERT_EQ(Run("begin\naiplayers all\nlocation usa\ntrack short\ndrivers 4\nracestowin 2\nrace\nrace\n"), 1);
  EXPECT_EQ(rec.races, 0);
  EXPECT_TRUE(rec.calls.empty());
  for (int k = 0; k < 4; ++k) {
    const EVENT_DRIVER& d = *event_State.slots[k];
    const uint32_t t = k == 2 ? 5000u : 6000u + k;
    EXPECT_EQ(d.lastTime, t);
    EXPECT_EQ(d.totalTime, 2 * t);
    EXPECT_EQ(d.stageTimes[0], t);
    EXPECT_EQ(d.stageTimes[1], t);
    EXPECT_EQ(d.starts, 2);
  }
  // Two wins reach the 2 of "racestowin 2", so the entry of this driver, and not that of slot 0,
  // gets the flag.
  EXPECT_EQ(event_State.slots[2]->wins, 2);
  EXPECT_EQ(event_ResultRows[0].entries[2].flags & RESULT_FLAG_RACES_WON, RESULT_FLAG_RACES_WON);
  EXPECT_EQ(event_ResultRows[0].entries[0].flags, 0);
  // A tie: the earlier slot wins.
  event_TimeGeneratorSet([](uint32_t, uint32_t) { return 7000u; });
  // Without "begin" the wins go on counting. Slot 0 had none after the two races above, so the 1
  // below can come only from this tie.
  ASSERT_EQ(Run("race\n"), 1);
  EXPECT_EQ(event_State.slots[0]->wins, 1);
}

TEST_F(Script, FinishTimesRecordTable) {
  LogCapture log;
  event_State.humans = 1;
  ASSERT_EQ(Run("begin\naiplayers all\ntrack short\ndrivers 4\n"), 1);
  event_State.raceCars = 4;
  event_State.raceFirstSlot = 0;
  event_State.laps = 2;
  // car 0 computer before the human (never extrapolated), car 1 human
  // finished, car 2 computer unfinished (extrapolated), car 3 finished.
  event_State.slots[0] = &event_Drivers[1];
  // The human is driver 0 but is put into car 1, so that one computer car comes before the human
  // and two come after.
  event_State.slots[1] = &event_Drivers[0];
  // Race times here are in hundredths of the unit of the results: 6000000 becomes 60000 and the
  // lap 290000 becomes 2900.
  event_RaceCars[0] = {1, 9000, 4000000, 0, 0, 5, 10};
  event_RaceCars[1] = {0, 0, 6000000, 290000, 1, 20, 10};
  event_RaceCars[2] = {1, 8000, 5000000, 0, 0, 15, 10};
  event_RaceCars[3] = {1, 7000, 7000000, 340000, 1, 20, 10};
  event_FinishTimesRecord();
  // Car 0 has done 5 of 20, so an extrapolation would add 9000 * 15 / 20 = 6750 and give 46750.
  // The expected value is just the time so far, 40000.
  EXPECT_EQ(event_Drivers[1].lastTime, 40000u);         // not below its time so far
  // This car has no lap time of its own, so one is made from the average: 40000 / 2 - 30 = 19970.
  EXPECT_EQ(event_Drivers[1].bestLap, 40000u / 2 - 30);
  EXPECT_EQ(event_Drivers[0].lastTime, 60000u);
  EXPECT_EQ(event_Drivers[0].bestLap, 2900u);
  // Car 2 has done 15 of 20. The missing 5 cost 5 * 8000 / 20 = 2000 on top of the 50000 driven,
  // which gives 52000.
  EXPECT_EQ(event_Drivers[2].lastTime, 5u * 8000 / 20 + 50000);
  EXPECT_EQ(event_Drivers[3].lastTime, 70000u);
  EXPECT_EQ(event_Drivers[1].wins, 1);  // 40000 is the smallest
  // The human's finish is a best time of the track.
  uint32_t best = 0, race = 0;
  char name[17];
  // The best lap and the best race are kept apart; only the race entry is looked up with the
  // number of laps, here 2.
  ASSERT_EQ(hiscore_GetEntry(0, 1 << 16, 0, &best, name, nullptr, nullptr, nullptr, nullptr), 1);
  EXPECT_EQ(best, 2900u);
  EXPECT_STREQ(name, game_Globals.prefs.playerName[0]);
  ASSERT_EQ(hiscore_GetRaceEntry(0, 1 << 16, 0, 2, &race, nullptr, nullptr, nullptr, nullptr, nullptr), 1);
  EXPECT_EQ(race, 60000u);
  // A human who did not finish.
  event_RaceCars[1].finished = 0;
  // Only the finished mark has changed; the car still carries its 60000, so the missing time must
  // come from that mark alone.
  event_FinishTimesRecord();
  EXPECT_EQ(event_Drivers[0].lastTime, EVENT_TIME_NONE);
  EXPECT_EQ(event_Drivers[0].stageTimes[0], EVENT_TIME_NONE);
  // laps 0 and a 13th start: nothing past the tables.
  event_State.laps = 0;
  // Nothing is compared after this call. The step passes if the average lap is not divided by 0
  // laps and the 13th start doesn't write outside the stage times.
  for (auto& d : event_Drivers) d.starts = 13;
  event_FinishTimesRecord();
}

TEST_F(Script, ResourceFlagTransitions) {
  LogCapture log;
  event_State.humans = 1;
  ASSERT_EQ(Run("begin\naiplayers all\ntrack short\ndrivers 2\n"), 1);
  event_State.resourceFlags = EVENT_RES_START;
  event_State.raceCars = 2;
  ASSERT_EQ(event_Race(), 1);
  // From here the flags can be followed step by step. Going to the menu drops 0x08 and sets 0x10,
  // going to the cut scene drops 0x10 and sets 0x80, and the cleanup drops 0x80 again.
  EXPECT_EQ(event_State.resourceFlags, 0x4Eu);
  ASSERT_EQ(event_Menu(9), 1);
  EXPECT_EQ(event_State.resourceFlags, 0x52u);
  ASSERT_EQ(event_CutScene(3, 7), 1);
  EXPECT_EQ(event_State.resourceFlags, 0xC6u);
  event_Cleanup();
  EXPECT_EQ(event_State.resourceFlags, 0x46u);
  // Each step first releases what the previous one had loaded: the race data before the menu
  // starts, the menu before the cut scene loads. The cleanup then has only the cut scene left to
  // free.
  const std::vector<std::string> order = {"raceFree", "menuInit", "menuShutdown", "cutLoad", "cut3", "cutFree"};
  EXPECT_EQ(rec.calls, order);
}

// ---------------------------------------------------------------------------
// game_Main over the platform.
class GameMainRun : public Script {
 protected:
  // game_Main deals with the user's configuration, so the configuration folder is pointed at an
  // empty temporary one. The variable is removed before the folder is deleted.
  void SetUp() override {
    Script::SetUp();
    dir = test_MakeTempFolder("kt-events-");
    setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
  }
  void TearDown() override {
    unsetenv("XDG_CONFIG_HOME");
    fs::remove_all(dir);
    Script::TearDown();
  }
  // Calls game_Main with writable words, as a C main would get them. The list starts with the
  // first option and holds no program name.
  int32_t Main(std::vector<std::string> words) {
    storage = std::move(words);
    pointers.clear();
    // The pointers are taken only after the words are in storage, because moving a short string
    // can change the address of its characters. The null at the end is not part of the count.
    for (auto& w : storage) pointers.push_back(w.data());
    pointers.push_back(nullptr);
    return game_Main(static_cast<int32_t>(storage.size()), pointers.data());
  }
  fs::path dir;
  std::vector<std::string> storage;
  std::vector<char*> pointers;
};

TEST_F(GameMainRun, NamedScriptRunsOnceTwiceInOneProcess) {
  rec.scripts["CUP.SCR"] =
      "begin\naiplayers all\nlocation england\ntrack short\ndrivers 4\nrace\nscores 10 6 4 3\nsort score\n"
      "menu standings1\nend\n";
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    rec.menus.clear();
    rec.calls.clear();
    LogCapture log;
    EXPECT_EQ(Main({"-nointro", "-script", "CUP.SCR"}), 0);
    // Screen 16 alone means that the named script took the place of the start-up script, whose
    // screens 27 and 12 would otherwise appear.
    EXPECT_EQ(rec.menus, std::vector<uint32_t>{16});
    // The winner has 10 points after the second run too; 20 would mean that the first run's
    // standings had survived.
    EXPECT_EQ(event_State.slots[0]->score, 10);
    EXPECT_EQ(rec.calls.front(), "audioInit");
    EXPECT_EQ(rec.calls.back(), "audioExit");
    EXPECT_TRUE(log.contains("Audio system initialized."));
  }
}

TEST_F(GameMainRun, FailuresStillShutDown) {
  LogCapture log;
  EXPECT_EQ(Main({"-fps", "0"}), -1);
  EXPECT_TRUE(rec.menus.empty());
  EXPECT_EQ(rec.calls.back(), "audioExit");
  rec.calls.clear();
  rec.audioOk = false;
  EXPECT_EQ(Main({}), -1);
  // The exit call follows even when the audio start failed, and nothing is loaded in between.
  EXPECT_EQ(rec.calls, (std::vector<std::string>{"audioInit", "audioExit"}));
  rec.audioOk = true;
  EXPECT_EQ(Main({"-script", "MISSING.SCR"}), -1);
  EXPECT_TRUE(log.contains("can't load MISSING.SCR"));
}

TEST_F(GameMainRun, StartupScriptRunsTheMenusUntilQuit) {
  // The start screen, then the main menu's quit choice (mode 4 with the quit flag).
  EVENT_PLATFORM p = Platform();
  p.menuRun = [](uint32_t id) {
    rec.menus.push_back(id);
    // The quit flag is raised inside the main menu, as the real screen would do. It ends the
    // start-up script, so each of the two screens is shown exactly once.
    if (id == 12) {
      event_MenuResult = 0x40000;
      game_Globals.flags |= GAME_FLAG_QUIT;
    }
    return 1;
  };
  event_PlatformSet(&p);
  LogCapture log;
  EXPECT_EQ(Main({"-nointro"}), 0);
  EXPECT_EQ(rec.menus, (std::vector<uint32_t>{27, 12}));
}

}  // namespace
