/*
 * Follows the program log from the choice of its file name to the lines written into it. The
 * command line is set first, because both the default name and the first header line come from it.
 * main_Log(nullptr) then starts a new log, keeps the previous one under the same name with "$"
 * added, and stores the name as "FileLog"; calls with a text append one line. The log name,
 * command line and settings store are process-wide, so a fixture gives each file test its own
 * folders.
 */
#include "PC/Source/Main/main_Log.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "PC/Source/Main/Config.h"
#include "Source/g_Log.h"
#include "tests/support/TempFolder.h"

namespace fs = std::filesystem;

namespace {

// A file that does not exist gives an empty string, so a missing log shows up as a failed
// comparison.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> out;
  std::stringstream s(text);
  for (std::string line; std::getline(s, line);) out.push_back(line);
  return out;
}

// Runs each test in a fresh working folder with its own settings store.
class LogFile : public ::testing::Test {
 protected:
  fs::path dir, oldCwd;
  void SetUp() override {
    oldCwd = fs::current_path();
    dir = test_MakeTempFolder("kt_log_");
    fs::create_directories(dir / "work");
    fs::create_directories(dir / "config");
    // The settings and state folders are redirected before a test opens the store, which keeps the
    // user's own files out of the test.
    setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    setenv("XDG_STATE_HOME", (dir / "state").c_str(), 1);
    fs::current_path(dir / "work");
    // This program name has no extension, so the default log name is "Kvoll.LOG" throughout the
    // fixture's tests.
    main_SetCommandLine("\"/opt/kvoll/bin/kvolltrenbok\" -setup");
  }
  void TearDown() override {
    // The hook goes first, so that no later report is sent to a log in the folder being removed.
    log_SetHook(nullptr);
    fs::current_path(oldCwd);
    fs::remove_all(dir);
  }
  // Opens and closes the store itself, so call it only while the store is closed. The default
  // "<missing>" tells a value never stored from an empty one.
  std::string storedFileLog() {
    config_Open();
    std::string v = config_GetString("FileLog", "<missing>");
    config_Close();
    return v;
  }
};

// The name runs to the closing quote, or to the first blank or tab when unquoted. Its folder and
// extension are then dropped: "game.x\tz" becomes "game.LOG". A name without an extension, or with
// nothing before its dot, gives "Kvoll.LOG". A slash is added after the folder only if it has
// none.
TEST(LogName, DefaultNameFromTheCommandLine) {
  struct Case {
    const char* line;
    const char* folder;
    const char* expected;
  };
  const Case cases[] = {
      {"\"D:\\Games\\Game.exe\" -x", nullptr, "Game.LOG"},
      {"'/opt/kt/Kvoll.bin' a b", nullptr, "Kvoll.LOG"},
      {"\"/usr/games/kvolltrenbok\"", nullptr, "Kvoll.LOG"},  // no extension
      {"/usr/games/kt.exe -setup", nullptr, "kt.LOG"},
      {"/usr/games/Run.exe", nullptr, "Run.LOG"},  // unquoted without arguments
      {"\"a.exe\"", nullptr, "a.LOG"},
      {"/home/u/.hidden", nullptr, "Kvoll.LOG"},
      {"", nullptr, "Kvoll.LOG"},
      {"\"/a b/My Game.exe\" -x", "/var/state/KvollTrenbok", "/var/state/KvollTrenbok/My Game.LOG"},
      {"game.x\tz", "/s/", "/s/game.LOG"},
  };
  for (const Case& c : cases) {
    char out[MAIN_LOG_NAME_SIZE];
    main_LogDefaultName(c.line, c.folder, out, sizeof out);
    EXPECT_STREQ(out, c.expected) << c.line;
  }
}

TEST(LogName, CommandLineFromArguments) {
  const char* argv[] = {"/opt/kt/bin/kvolltrenbok", "-script", "My Race.SCR", "-nointro"};
  main_SetCommandLineArgs(4, argv);
  // The program path is quoted even without blanks, the other words only when they contain one.
  EXPECT_STREQ(main_GetCommandLine(), "\"/opt/kt/bin/kvolltrenbok\" -script \"My Race.SCR\" -nointro");
  char out[MAIN_LOG_NAME_SIZE];
  main_LogDefaultName(main_GetCommandLine(), nullptr, out, sizeof out);
  // The dot in "My Race.SCR" belongs to an argument and must not count as the program's extension.
  EXPECT_STREQ(out, "Kvoll.LOG");
  main_SetCommandLineArgs(0, nullptr);
  EXPECT_STREQ(main_GetCommandLine(), "");
}

// The switch matches in any case, and its value is one word or one quoted text. Five stars replace
// it whatever its length, so the log does not reveal how long it was. A switch with no value stays
// as it is.
TEST(LogName, PasswordValuesAreBlanked) {
  char out[256];
  main_LogRedactCommandLine("\"/g/kt\" -address 1.2.3.4 -PASSWORD secret -x", out, sizeof out);
  EXPECT_STREQ(out, "\"/g/kt\" -address 1.2.3.4 -PASSWORD ***** -x");
  main_LogRedactCommandLine("kt -password \"two words\"", out, sizeof out);
  EXPECT_STREQ(out, "kt -password *****");
  main_LogRedactCommandLine("kt -password", out, sizeof out);
  EXPECT_STREQ(out, "kt -password");
}

TEST_F(LogFile, HeaderLinesAndPreviousLogsOverThreeRuns) {
  main_SetCommandLine("\"/opt/kvoll/bin/kvolltrenbok\" -password hunter2 -setup");
  std::string logs[3];
  for (int run = 0; run < 3; ++run) {
    main_Log(nullptr);
    EXPECT_STREQ(main_LogName, "Kvoll.LOG");
    EXPECT_STREQ(main_LogPreviousName, "Kvoll.LOG$");
    if (run > 0) {
      // Each start moves the last log aside, so run 2 finds the text of run 1 here and that of run
      // 0 is gone.
      EXPECT_EQ(slurp("Kvoll.LOG$"), logs[run - 1]);
    }
    // Once the log is started, lines from log_Report reach the same file.
    log_Report("Info:", "run ", std::to_string(run).c_str(), nullptr, 12, "PC/Source/Main/x.cpp");
    logs[run] = slurp("Kvoll.LOG");
  }
  EXPECT_EQ(storedFileLog(), "Kvoll.LOG");

  std::vector<std::string> lines = linesOf(logs[2]);
  ASSERT_GE(lines.size(), 6u);
  EXPECT_EQ(lines[0], "Log for program: \"/opt/kvoll/bin/kvolltrenbok\" -password ***** -setup");
  EXPECT_EQ(lines[1], "Log for version: Version 2.3");
  EXPECT_EQ(lines[2].rfind("Log started at:  ", 0), 0u);
  EXPECT_EQ(lines[3], "");
  EXPECT_EQ(lines[4], "");
  // The heading is 18 characters long, so 52 blanks put "Type" at column 70 and "Description" at
  // column 80.
  EXPECT_EQ(lines[5], std::string("Source(LineNumber)") + std::string(52, ' ') + "Type      Description");
  EXPECT_EQ(logs[2].find("hunter2"), std::string::npos);
  EXPECT_NE(logs[2].find("run 2"), std::string::npos);
  EXPECT_EQ(logs[2].find("run 1"), std::string::npos);
}

TEST_F(LogFile, EachLineIsPaddedWithRisingSeconds) {
  main_Log(nullptr);
  main_Log("");  // nothing
  main_Log("first");
  // The time has two decimals, so a pause of 30 ms is enough to make the second value strictly
  // greater.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  main_Log("second");
  std::string text = slurp("Kvoll.LOG");
  std::vector<std::string> lines = linesOf(text);
  // Six header lines and two texts: the call with an empty text added no line.
  ASSERT_EQ(lines.size(), 8u);
  double previous = -1;
  for (int i = 6; i < 8; ++i) {
    const std::string& l = lines[i];
    ASSERT_EQ(l.size(), 160u + 1 + 8) << l;
    EXPECT_EQ(l.substr(0, i == 6 ? 5 : 6), i == 6 ? "first" : "second");
    EXPECT_EQ(l[160], ' ');
    EXPECT_EQ(l[166], '.');  // "%08.2f": 00000.03
    double t = std::stod(l.substr(161));
    EXPECT_GT(t, previous);
    previous = t;
  }
}

TEST_F(LogFile, OverlongLineKeepsItsTimeColumn) {
  main_Log(nullptr);
  main_Log(std::string(3000, 'x').c_str());
  main_Log("next");
  std::vector<std::string> lines = linesOf(slurp("Kvoll.LOG"));
  ASSERT_EQ(lines.size(), 8u);
  const std::string& cut = lines[6];
  ASSERT_GT(cut.size(), 900u);
  // The last nine characters are a blank and the eight of the time, so a cut text loses its own
  // tail and never the time.
  EXPECT_EQ(cut.find_first_not_of('x'), cut.size() - 9);
  EXPECT_EQ(cut.substr(cut.size() - 9, 3), " 00");
  EXPECT_EQ(lines[7].substr(0, 4), "next");
}

TEST_F(LogFile, LinesFromTwoThreadsStayWhole) {
  main_Log(nullptr);
  auto writer = [](char c) {
    std::string text(100, c);
    for (int i = 0; i < 150; ++i) main_Log(text.c_str());
  };
  std::thread a(writer, 'a'), b(writer, 'b');
  a.join();
  b.join();
  std::vector<std::string> lines = linesOf(slurp("Kvoll.LOG"));
  ASSERT_EQ(lines.size(), 6u + 300);
  for (size_t i = 6; i < lines.size(); ++i) {
    ASSERT_EQ(lines[i].size(), 169u);
    // Each text is 100 equal letters, so the first different character must be the padding at
    // index 100. A line mixed from both threads would fail here or on its length; the order of the
    // lines does not matter.
    EXPECT_EQ(lines[i].find_first_not_of(lines[i][0]), 100u);
  }
}

TEST_F(LogFile, UnwritablePlacesFallBack) {
  // A stored name that cannot be created falls back to the default beside
  // the data, and the default is stored.
  config_Open();
  config_SetString("FileLog", (dir / "missing" / "folder" / "x.LOG").c_str());
  config_Close();
  std::ofstream("Kvoll.LOG") << "the previous run\n";
  main_Log(nullptr);
  EXPECT_STREQ(main_LogName, "Kvoll.LOG");
  EXPECT_EQ(slurp("Kvoll.LOG$"), "the previous run\n");  // kept before the log is created
  EXPECT_NE(slurp("Kvoll.LOG").find("Log for program: "), std::string::npos);
  EXPECT_EQ(storedFileLog(), "Kvoll.LOG");

  // A working folder that takes no files: the log goes under the state folder.
  config_Open();
  config_SetString("FileLog", "");
  config_Close();
  // /proc takes no new files even from the superuser, whom a folder without write permission would
  // not stop.
  fs::current_path("/proc");
  main_Log(nullptr);
  fs::path expected = dir / "state" / "KvollTrenbok" / "Kvoll.LOG";
  EXPECT_EQ(fs::path(main_LogName), expected);
  // Later lines must go to the place found by the fall-back, not to the working folder again.
  main_Log("into the state folder");
  EXPECT_NE(slurp(expected).find("into the state folder"), std::string::npos);
  EXPECT_EQ(fs::path(storedFileLog()), expected);
}

}  // namespace
