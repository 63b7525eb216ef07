/*
 * Checks the log's line formatter on its own and then the hook that receives finished lines from
 * log_Report. The format tests compare whole lines with expected text built by pad, so every
 * column position counts. The hook tests install a plain function and read back what it counted; a
 * hook gets no user pointer, so the counts live in globals that each test resets first. The hook
 * is shared state too, so the tests that install one by hand remove it before they end.
 */
#include "Source/g_Log.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <thread>

#include "tests/support/LogCapture.h"

namespace {

std::string format(const char* sev, const char* msg, const char* t2, const char* t3, int32_t line,
                   const char* path) {
  char out[LOG_LINE_SIZE];
  log_FormatLine(out, sev, msg, t2, t3, line, path);
  return out;
}

std::string pad(std::string s, size_t width) {
  if (s.size() < width) s.append(width - s.size(), ' ');
  return s;
}

struct FormatCase {
  const char* severity;
  const char* message;
  const char* text2;
  const char* text3;
  int32_t line;
  const char* path;
  std::string expected;
};

TEST(LogFormat, LineLayoutTable) {
  const std::string longPath(80, 'p');
  // A line is the position padded to 70 columns, the severity padded to 10, then the three texts
  // with nothing between them. "f(10) : " has 8 characters, so 62 spaces follow it. A field wider
  // than its column is kept whole and pushes the rest right, as "TwelveChars!" and the
  // 80-character path show. A null path leaves its 70 columns blank.
  const FormatCase cases[] = {
      {"Error!!", "Illegal key type", nullptr, nullptr, 130, "a/b.cpp",
       pad("a\\b.cpp(130) : ", 70) + "Error!!   Illegal key type"},
      {nullptr, "Called by module ->", nullptr, nullptr, 0, "x.cpp",
       pad("x.cpp(0) : ", 70) + std::string(10, ' ') + "Called by module ->"},
      {"Info:", "a", "b", "c", 10, "f", pad("f(10) : ", 70) + pad("Info:", 10) + "abc"},
      {"Warning!", nullptr, "x", nullptr, 1000, "", pad("(1000) : ", 70) + pad("Warning!", 10) + "x"},
      {"", "m", nullptr, nullptr, 5, nullptr, std::string(80, ' ') + "m"},
      {"TwelveChars!", "m", nullptr, nullptr, 5, nullptr, std::string(70, ' ') + "TwelveChars!m"},
      {"*NOTE*", "m", nullptr, nullptr, 7, longPath.c_str(),
       longPath + "(7) : " + pad("*NOTE*", 10) + "m"},
      {nullptr, nullptr, nullptr, nullptr, -42, "n", pad("n(-42) : ", 70) + std::string(10, ' ')},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(format(c.severity, c.message, c.text2, c.text3, c.line, c.path), c.expected);
  }
}

TEST(LogFormat, OverlongLinesAreCutAndTerminated) {
  const std::string big(2048, 'm');
  // INT_MIN gives the longest line number, 11 characters with its sign.
  for (int32_t line : {INT_MIN, INT_MAX, 0}) {
    char out[LOG_LINE_SIZE + 16];
    std::memset(out, '#', sizeof out);
    log_FormatLine(out, "Error!!", big.c_str(), big.c_str(), nullptr, line, big.c_str());
    EXPECT_EQ(std::strlen(out), size_t(LOG_LINE_SIZE - 1));
    EXPECT_EQ(out[LOG_LINE_SIZE], '#');  // nothing written past the line
  }
}

TEST(LogFormat, CallerPathUnchanged) {
  // The formatter prints slashes as backslashes, so it must do that on its output and not in the
  // caller's string.
  char path[] = "dir/sub/file.cpp";
  format("Info:", "x", nullptr, nullptr, 1, path);
  EXPECT_STREQ(path, "dir/sub/file.cpp");
}

int g_calls = 0;
int countingHook(const char*) {
  ++g_calls;
  return 7;
}

TEST(LogHook, InstallReportAndRemove) {
  g_calls = 0;
  log_SetHook(nullptr);
  log_Report("Error!!", "dropped", nullptr, nullptr, 1, "f");
  EXPECT_EQ(g_calls, 0);
  // Installing a hook calls it once with an empty line and hands back its result, here 7.
  EXPECT_EQ(log_SetHook(countingHook), 7);
  EXPECT_EQ(g_calls, 1);  // the empty line
  log_Report("Error!!", "kept", nullptr, nullptr, 1, "f");
  EXPECT_EQ(g_calls, 2);
  EXPECT_EQ(log_SetHook(nullptr), 1);
  log_Report("Error!!", "dropped", nullptr, nullptr, 1, "f");
  EXPECT_EQ(g_calls, 2);
}

TEST(LogHook, CalledByMacroReportsOwnPosition) {
  LogCapture log;
  LOG_CALLED_BY();
  // Must stay directly below the macro, or the expected line number is wrong.
  const int expectedLine = __LINE__ - 1;
  ASSERT_EQ(log.all().size(), 1u);
  const std::string& line = log.all()[0];
  EXPECT_EQ(line.rfind("tests\\Source\\test_g_Log.cpp(" + std::to_string(expectedLine) + ") : ", 0),
            0u)
      << line;
  EXPECT_EQ(line.substr(80), "Called by module ->");
}

int g_nested = 0;
int reportingHook(const char* line) {
  ++g_nested;
  // Skips the empty line sent on installation, so the report is made from within a real one.
  if (*line) log_Report("Error!!", "from inside the hook", nullptr, nullptr, 1, "f");
  return 1;
}

TEST(LogHook, ReportFromInsideTheHookIsDropped) {
  g_nested = 0;
  log_SetHook(reportingHook);
  log_Report("Error!!", "outer", nullptr, nullptr, 1, "f");
  log_SetHook(nullptr);
  EXPECT_EQ(g_nested, 2);  // the empty line and the outer report only
}

// Two threads report at once (the CD loop thread does): every line the hook
// sees is one whole report, never a mix of two.
std::string g_expectedA, g_expectedB;
int g_mixed = 0;
int checkingHook(const char* line) {
  if (*line && line != g_expectedA && line != g_expectedB) ++g_mixed;
  return 1;
}

TEST(LogHook, ConcurrentReportsStayWhole) {
  const std::string a(300, 'a'), b(300, 'b');
  // Both expected lines are built before the hook is installed, so the threads just read them.
  g_expectedA = format("Error!!", a.c_str(), nullptr, nullptr, 1, "one");
  g_expectedB = format("Warning!", b.c_str(), nullptr, nullptr, 2, "two");
  g_mixed = 0;
  log_SetHook(checkingHook);
  std::thread other([&] {
    for (int i = 0; i < 2000; ++i) log_Report("Warning!", b.c_str(), nullptr, nullptr, 2, "two");
  });
  for (int i = 0; i < 2000; ++i) log_Report("Error!!", a.c_str(), nullptr, nullptr, 1, "one");
  // The other thread has to finish before the hook is removed and g_mixed is read.
  other.join();
  log_SetHook(nullptr);
  EXPECT_EQ(g_mixed, 0);
}

}  // namespace
