/*
 * Checks command-line parsing, the startup script text, one flag mask and the unlock notices,
 * using log text and shared global state as evidence. The three functions defined here take the
 * place of the real sound, replay and list-screen calls: they note their arguments in the shared
 * recorder and return the result that recorder asks for. The fixture clears the game globals and
 * the recorder before each test. Table tests run many rows inside one test, so they have to clear
 * state again for each row, and set a row's inputs only after that clearing.
 */
#include "Source/g_main.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/support/LogCapture.h"

// Recording stand-ins for the sound layer, the replay files and the menus.
namespace {
// Assigning a fresh Calls{} clears the records and also puts both result switches back to success,
// so a test that wants a failure must set its switch after the reset.
struct Calls {
  std::vector<std::pair<uint32_t, uint32_t>> cdTracks;
  std::vector<std::string> replaysLoaded;
  bool replayLoadOk = true;
  // One inner vector per menu_RunList call, so the outer size tells how often the screen was
  // opened and an empty outer vector that it was not opened at all.
  std::vector<std::vector<uint8_t>> noticeLists;
  bool menuOk = true;
} calls;
}  // namespace

// These functions sit outside the unnamed namespace because they need external linkage: the game
// code binds to them at link time.
int cd_PlayTrack(uint32_t track, uint32_t loop) {
  calls.cdTracks.emplace_back(track, loop);
  return 1;
}
int record_LoadAsTemporary(const char* name) {
  calls.replaysLoaded.emplace_back(name);
  return calls.replayLoadOk ? 1 : 0;
}
int menu_RunList(uint32_t count, const uint8_t* cars) {
  // The bytes are copied during the call, since the caller empties its notice list once it has
  // been shown. The call is recorded even when it is about to report failure.
  calls.noticeLists.emplace_back(cars, cars + count);
  return calls.menuOk ? 1 : 0;
}

namespace {

class GameMain : public ::testing::Test {
 protected:
  void SetUp() override {
    game_GlobalsReset();
    calls = Calls{};
  }
  void TearDown() override { game_GlobalsReset(); }

  // Runs game_ParseArgs over words (kept alive in the fixture).
  int Parse(std::vector<std::string> words) {
    // The words must live in the fixture before pointers to them are taken. Pointers into the
    // parameter would dangle after the return, while the checks still read names from the globals.
    storage = std::move(words);
    pointers.clear();
    // Taken only once storage is complete, because a short string keeps its characters inside the
    // string object and moving that object would change their address.
    for (auto& w : storage) pointers.push_back(w.data());
    // The first word is already a switch; no program name is put in front.
    game_Globals.argCount = static_cast<int32_t>(pointers.size());
    game_Globals.args = pointers.data();
    return game_ParseArgs();
  }

  std::vector<std::string> storage;
  std::vector<char*> pointers;
};

struct ArgCase {
  const char* what;
  std::vector<std::string> args;
  uint32_t soundFlags;
  bool replayLoadOk;
  int result;
  std::vector<std::string> lines;  // each must appear in some log line
  // Runs after the result and log checks. Rows that pass nullptr have nothing more to verify.
  std::function<void()> check;
};

TEST_F(GameMain, ParseArgsTable) {
  const std::string longName(200, 'f');
  // 242 and 243 characters lie on either side of the accepted length for a script name.
  const std::string script242(242, 's');
  const std::string script243(243, 's');
  const std::vector<ArgCase> cases = {
      {"no switches", {}, 0, true, 1, {}, [] {
         EXPECT_EQ(game_Globals.flags, 0u);
         // The sign of gameSpeed tells the modes apart: "30" is stored as 30, "50%" as -0.5, and 0
         // means that nothing was set. The values 0 and -5 are refused on input.
         EXPECT_EQ(game_Globals.gameSpeed, 0.0f);
       }},
      {"fps 0 is illegal", {"-fps", "0"}, 0, true, 0,
       {"Error!!", "Illegal value follows '-fps' argument!"}, [] { EXPECT_EQ(game_Globals.gameSpeed, 0.0f); }},
      {"fps negative is illegal", {"-fps", "-5"}, 0, true, 0, {"Illegal value follows '-fps' argument!"}, nullptr},
      {"fps text is illegal", {"-fps", "fast"}, 0, true, 0, {"Illegal value follows '-fps' argument!"}, nullptr},
      {"fps percent, any case", {"-FPS", "50%"}, 0, true, 1, {"Info:", "Arg -fps: Modified FPS enabled"},
       [] { EXPECT_FLOAT_EQ(game_Globals.gameSpeed, -0.5f); }},
      {"fps fixed", {"-fps", "30"}, 0, true, 1, {"Arg -fps: Fixed FPS enabled"},
       [] { EXPECT_FLOAT_EQ(game_Globals.gameSpeed, 30.0f); }},
      {"fps missing value", {"-fps"}, 0, true, 0, {"Error!!", "Value must follow '-fps' argument!"}, nullptr},
      {"a value is scanned as a switch too", {"-saveframes", "-nohud"}, 0, true, 1,
       {"Arg -saveframes: Frame saving enabled, First file '-nohud'", "Arg -nohud: HUD is initially turned off"},
       [] {
         // The scan moves on by one word even after a value was taken, so "-nohud" serves as the
         // file name and then takes effect as a switch.
         EXPECT_STREQ(game_Globals.frameSaveName, "-nohud");
         EXPECT_EQ(game_Globals.prefs.hudFlags, 0u);
       }},
      {"frame name cut to 127", {"-saveframes", longName}, 0, true, 1, {}, [&] {
         // Comparing the whole string also proves that the cut name ends right after its 127th
         // character.
         EXPECT_EQ(std::string(game_Globals.frameSaveName), longName.substr(0, 127));
       }},
      {"saveframes missing value", {"-saveframes"}, 0, true, 0, {"Filename must follow '-saveframes' argument!"}, nullptr},
      {"cdtrack with CD music", {"-cdtrack", "5"}, PREFS_SOUND_CD_MUSIC, true, 1,
       {"Arg -cdtrack: CD Track will be played"}, [] {
         // A failed ASSERT leaves only this lambda, which is enough to avoid indexing an empty
         // vector; the remaining rows still run.
         ASSERT_EQ(calls.cdTracks.size(), 1u);
         EXPECT_EQ(calls.cdTracks[0], std::make_pair(5u, 1u));
       }},
      {"cdtrack without CD music logs anyway", {"-cdtrack", "5"}, 0, true, 1,
       {"Arg -cdtrack: CD Track will be played"}, [] { EXPECT_TRUE(calls.cdTracks.empty()); }},
      {"cdtrack negative", {"-cdtrack", "-3"}, PREFS_SOUND_CD_MUSIC, true, 0,
       {"Illegal value follows '-cdtrack' argument!"}, [] { EXPECT_TRUE(calls.cdTracks.empty()); }},
      {"cdtrack past the last track", {"-cdtrack", "100"}, PREFS_SOUND_CD_MUSIC, true, 0,
       {"Illegal value follows '-cdtrack' argument!"}, nullptr},
      {"cdtrack missing value", {"-cdtrack"}, 0, true, 0, {"Track number must follow '-cdtrack' argument!"}, nullptr},
      {"mixframes", {"-mixframes", "4"}, 0, true, 1, {"Arg -mixframes: Animation frames will be mixed"},
       [] { EXPECT_EQ(game_Globals.frameMixCount, 4u); }},
      {"mixframes negative", {"-mixframes", "-1"}, 0, true, 0, {"Illegal value follows '-mixframes' argument!"},
       [] { EXPECT_EQ(game_Globals.frameMixCount, 0u); }},
      {"mixframes missing value", {"-mixframes"}, 0, true, 0, {"Number of frames must follow '-mixframes' argument!"}, nullptr},
      {"scaleframes truncated", {"-scaleframes", "2.7"}, 0, true, 1,
       {"Arg -scaleframes: Animation frames will be scaled before saving"},
       [] { EXPECT_EQ(game_Globals.frameScale, 2u); }},
      {"scaleframes too large", {"-scaleframes", "70000"}, 0, true, 0, {"Illegal value follows '-scaleframes' argument!"}, nullptr},
      {"scaleframes missing value", {"-scaleframes"}, 0, true, 0, {"Scale factor must follow '-scaleframes' argument!"}, nullptr},
      {"nointro and nologos", {"-nointro", "-nologos"}, 0, true, 1,
       {"Arg -nointro: No intro will be executed", "Arg -nologos: Screenshot logos initially turned off"}, [] {
         EXPECT_EQ(game_RunSettings.logoMovies, 0);
         EXPECT_EQ(game_RunSettings.watermark, 0);
       }},
      {"replay last plays the temporary replay", {"-replay"}, 0, true, 1, {"Arg -replay: Replay enabled"}, [] {
         EXPECT_TRUE(calls.replaysLoaded.empty());
         EXPECT_EQ(game_Globals.flags, GAME_FLAG_REPLAY | GAME_FLAG_REPLAY_ORDERED);
       }},
      {"replay with a file", {"-replay", "Race.KCD"}, 0, true, 1, {}, [] {
         EXPECT_EQ(calls.replaysLoaded, std::vector<std::string>{"Race.KCD"});
         EXPECT_EQ(game_Globals.flags, GAME_FLAG_REPLAY | GAME_FLAG_REPLAY_ORDERED);
       }},
      {"replay file that fails", {"-replay", "Gone.KCD"}, 0, false, 0, {"Called by module ->"},
       [] { EXPECT_EQ(game_Globals.flags, 0u); }},
      // A following switch is not a replay name.
      {"replay followed by a switch", {"-replay", "-nointro"}, 0, true, 1, {}, [] {
         // A word starting with a dash is not taken as the file name, so nothing is loaded, yet
         // the same word still works as a switch.
         EXPECT_TRUE(calls.replaysLoaded.empty());
         EXPECT_EQ(game_Globals.flags, GAME_FLAG_REPLAY | GAME_FLAG_REPLAY_ORDERED);
         EXPECT_EQ(game_RunSettings.logoMovies, 0);
       }},
      {"script", {"-script", "SR.SCR"}, 0, true, 1, {"Arg -script: Script set: SR.SCR"}, [] {
         EXPECT_EQ(game_Globals.flags, GAME_FLAG_SCRIPT);
         EXPECT_STREQ(game_Globals.scriptName, "SR.SCR");
       }},
      {"script name at the limit", {"-script", script242}, 0, true, 1, {}, [] {
         EXPECT_EQ(game_Globals.flags, GAME_FLAG_SCRIPT);
       }},
      {"script name over the limit", {"-script", script243}, 0, true, 0, {"Illegal value follows '-script' argument!"},
       [] {
         EXPECT_EQ(game_Globals.flags, 0u);
         // A refused name leaves both the flag and the pointer unset, so no script is half
         // selected.
         EXPECT_EQ(game_Globals.scriptName, nullptr);
       }},
      {"script missing value", {"-script"}, 0, true, 0, {"Filename must follow '-script' argument!"}, nullptr},
      {"other words are left alone", {"-setup", "-address", "10.0.0.1", "noise"}, 0, true, 1, {}, [] {
         EXPECT_EQ(game_Globals.flags, 0u);
       }},
      {"an error stops the scan", {"-nohud", "-fps", "0", "-nologos"}, 0, true, 0, {}, [] {
         // There is no rollback: "-nohud" came before the bad value and stays applied, while
         // "-nologos" came after it and is not reached.
         EXPECT_EQ(game_Globals.prefs.hudFlags, 0u);
         EXPECT_EQ(game_RunSettings.watermark, 1);
       }},
  };
  for (const ArgCase& c : cases) {
    SCOPED_TRACE(c.what);
    game_GlobalsReset();
    calls = Calls{};
    // Set after the resets above, which would overwrite it; the two preference values below follow
    // for the same reason. The HUD flags start with all bits set so that a cleared field is
    // visible.
    calls.replayLoadOk = c.replayLoadOk;
    game_Globals.prefs.soundFlags = c.soundFlags;
    game_Globals.prefs.hudFlags = 0xFFFFFFFFu;
    LogCapture log;
    EXPECT_EQ(Parse(c.args), c.result);
    for (const std::string& line : c.lines) EXPECT_TRUE(log.contains(line)) << line;
    // A bad argument logs its own error, while a failed replay load shows up as a call trace, so
    // either form is accepted.
    if (c.result == 0) {
      EXPECT_TRUE(log.contains("Error!!") || log.contains("Called by module ->"));
    }
    if (c.check) c.check();
  }
}

TEST_F(GameMain, StartupScriptText) {
  EXPECT_STREQ(game_StartupScript, "begin\tdefault\nloop\nmenu\tstart\nmenu\tmain\n\nend\n");
}

TEST_F(GameMain, BeginKeepsOnlyTheRunWideFlags) {
  // The bits kept add up to 0x39C. The 0xFFF mask limits the check to the low twelve bits, so
  // higher ones are not tested.
  EXPECT_EQ(0xFFFu & GAME_FLAGS_BEGIN_KEEP, 0x4u | 0x8u | 0x10u | 0x80u | 0x100u | 0x200u);
}

// Progress with every class byte given and the colour locks of the cars
// that unlocks touch all set.
void SetProgress(uint8_t ktc, uint8_t ktcc, uint8_t ktt) {
  progress_Defaults();
  // These ids are the low six bits of the notice bytes in the table below, for example 0x4C & 0x3F
  // = 12. With all four lock bits set, any cleared bit stands out.
  for (uint32_t id : {3u, 7u, 8u, 11u, 12u, 13u}) progress_Set(id, 0xF);
  game_Globals.prefs.progress.classDone[PROGRESS_CLASS_KTC] = ktc;
  game_Globals.prefs.progress.classDone[PROGRESS_CLASS_KTCC] = ktcc;
  game_Globals.prefs.progress.classDone[PROGRESS_CLASS_KTT] = ktt;
}

TEST_F(GameMain, UnlockNoticesTable) {
  struct Case {
    const char* what;
    // Each byte holds three level bits, 7 being a finished class. A level counts as done
    // everywhere when its bit is set in all three: 7, 5 and 3 share only bit 0, which gives 0x07,
    // and the full first class adds 0x48.
    uint8_t ktc, ktcc, ktt;
    std::vector<uint8_t> notices;
  };
  const Case cases[] = {
      {"nothing completed", 0, 0, 0, {}},
      {"all classes at all levels", 7, 7, 7, {0x48, 0x4C, 0x4D, 0x07, 0x03, 0x4B}},
      {"one class complete", 0, 7, 0, {0x4C}},
      {"level 3 everywhere", 1, 1, 1, {0x07}},
      {"levels 2 and 1 everywhere", 6, 6, 6, {0x03, 0x4B}},
      {"level bits split over classes", 7, 5, 3, {0x48, 0x07}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetProgress(c.ktc, c.ktcc, c.ktt);
    game_UnlockNotices = {};
    calls = Calls{};
    EXPECT_EQ(game_UnlockNoticesCheck(1), 1);
    if (c.notices.empty()) {
      EXPECT_TRUE(calls.noticeLists.empty());
    } else {
      ASSERT_EQ(calls.noticeLists.size(), 1u);
      EXPECT_EQ(calls.noticeLists[0], c.notices);
    }
    // The top two bits of a notice select the lock bit and the low six the car: 0x48 is car 8 with
    // bit 1, so mask 0x2 must be clear.
    for (uint8_t n : c.notices) EXPECT_EQ(progress_Get(n & 0x3F) & (1u << (n >> 6)), 0u) << int(n);
    // A second pass finds nothing left to unlock.
    calls = Calls{};
    EXPECT_EQ(game_UnlockNoticesCheck(1), 1);
    EXPECT_TRUE(calls.noticeLists.empty());
  }
}

TEST_F(GameMain, SilentCheckKeepsNoticesForTheNextShowingCheck) {
  // Only the first class is complete, which yields the single notice 0x48.
  SetProgress(7, 0, 0);
  EXPECT_EQ(game_UnlockNoticesCheck(0), 1);
  EXPECT_TRUE(calls.noticeLists.empty());
  EXPECT_EQ(progress_Get(8) & 0x2, 0u);  // applied already
  EXPECT_EQ(game_UnlockNoticesCheck(1), 1);
  ASSERT_EQ(calls.noticeLists.size(), 1u);
  EXPECT_EQ(calls.noticeLists[0], std::vector<uint8_t>{0x48});
  // Showing the list empties it, so a later check does not show it again.
  EXPECT_EQ(game_UnlockNotices.count, 0u);
}

TEST_F(GameMain, FailingNoticeScreenIsReported) {
  SetProgress(7, 0, 0);
  calls.menuOk = false;
  LogCapture log;
  EXPECT_EQ(game_UnlockNoticesCheck(1), 0);
  EXPECT_TRUE(log.contains("Called by module ->"));
}

}  // namespace
