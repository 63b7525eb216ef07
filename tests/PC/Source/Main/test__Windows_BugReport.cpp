/*
 * Follows a bug report from the text a player enters to the file that reaches an FTP server. Every
 * test on the fixture gets its own folder for settings and logs, and the report files are written
 * beside the log there. Writing the system information comes before writing the report, which
 * takes it in if it exists, and the upload then sends the report file as it stands. The upload
 * tests read server, port, login and folder from the settings and compare the result codes for
 * each way it can fail.
 */
#include "PC/Source/Main/_Windows_BugReport.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "Host/Registry/HostRegistry.h"
#include "PC/Source/Main/Config.h"
#include "PC/Source/Main/main_Log.h"
#include "tests/support/FtpServer.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempFolder.h"

namespace fs = std::filesystem;

namespace {

std::string ReadFile(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

class BugReport : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = test_MakeTempFolder("kt-bugreport-");
    // The settings folder has to change before the registry forgets what it holds, and both before
    // config_Open, so that the settings are read from the new folder and the user's own stay
    // untouched.
    setenv("XDG_CONFIG_HOME", (dir_ / "config").c_str(), 1);
    host_RegistryForget();
    ASSERT_EQ(config_Open(), 1);
    std::snprintf(main_LogName, sizeof main_LogName, "%s/logs/Kvoll.LOG", dir_.c_str());
    std::snprintf(main_LogPreviousName, sizeof main_LogPreviousName, "%s/logs/Kvoll.LOG$", dir_.c_str());
    fs::create_directories(dir_ / "logs");
  }
  void TearDown() override {
    config_Close();
    host_RegistryForget();
    // The log name is a global buffer, so it must not go on naming the folder that is removed
    // next.
    std::snprintf(main_LogName, sizeof main_LogName, "Kvoll.LOG");
    fs::remove_all(dir_);
  }
  fs::path dir_;
};

TEST_F(BugReport, FilesGoBesideTheLog) {
  char path[600];
  win_ReportPath("KT_BugReport.TXT", path, sizeof path);
  EXPECT_EQ(std::string(path), (dir_ / "logs/KT_BugReport.TXT").string());
  // Both kinds of slash end the folder part. A log name without a folder gives the bare report
  // name.
  std::snprintf(main_LogName, sizeof main_LogName, "C:\\Games\\Kvoll.LOG");
  win_ReportPath("KT_SystemInfo.TXT", path, sizeof path);
  EXPECT_STREQ(path, "C:\\Games\\KT_SystemInfo.TXT");
  std::snprintf(main_LogName, sizeof main_LogName, "Kvoll.LOG");
  win_ReportPath("KT_SystemInfo.TXT", path, sizeof path);
  EXPECT_STREQ(path, "KT_SystemInfo.TXT");
}

TEST_F(BugReport, ReportHoldsItsSectionsWithBareCarriageReturns) {
  ASSERT_EQ(win_SystemInfoWrite(), 1);
  const std::string info = ReadFile(dir_ / "logs/KT_SystemInfo.TXT");
  // A search backwards from position 0 can match only at the start, so this checks how the file
  // begins.
  EXPECT_EQ(info.rfind("'Windows version'   '", 0), 0u);
  EXPECT_NE(info.find("'Direct X version'  '"), std::string::npos);

  { std::ofstream(dir_ / "logs/Kvoll.LOG$", std::ios::binary) << "old log\r\nline 2\r\n"; }
  BUGREPORT_FORM form{"a\r\nb\nc", "player@example.org", "AMD K6", 1, 1};
  ASSERT_EQ(win_BugReportWrite(form), 1);
  const std::string r = ReadFile(dir_ / "logs/KT_BugReport.TXT");
  const std::string head = "\x01== Text ";
  ASSERT_EQ(r.rfind(head, 0), 0u);
  // Each line break in the player's text becomes one carriage return, whether it was typed as two
  // characters or one: "a\r\nb\nc" gives "a\rb\rc". The log goes the other way and keeps only the
  // line feeds.
  EXPECT_NE(r.find("\na\rb\rc\n\x01== Info "), std::string::npos);
  EXPECT_NE(r.find("'Email'             'player@example.org'\n"), std::string::npos);
  EXPECT_NE(r.find("'Processor'         'AMD K6'\n"), std::string::npos);
  EXPECT_NE(r.find("\x01== Additional info"), std::string::npos);
  EXPECT_NE(r.find("\x01== Logfile ====="), std::string::npos);
  EXPECT_NE(r.find("old log\nline 2\n"), std::string::npos);

  // Both optional parts are left out without an error: one for want of its file, the other because
  // the form says so.
  fs::remove(dir_ / "logs/KT_SystemInfo.TXT");
  form.sendLog = 0;
  ASSERT_EQ(win_BugReportWrite(form), 1);
  const std::string r2 = ReadFile(dir_ / "logs/KT_BugReport.TXT");
  EXPECT_EQ(r2.find("Additional info"), std::string::npos);
  EXPECT_EQ(r2.find("Logfile"), std::string::npos);
}

int g_fixedRandom = 0;
// Replaces the random source with a constant, so extreme values such as 0 can be tried.
int FixedRandom() { return g_fixedRandom; }

TEST(BugReportName, NoByteIsZero) {
  char buffer[512] = "a@b";
  uint8_t name[16];
  for (int r : {0, 255, 0x7FFF, 1000}) {
    g_fixedRandom = r;
    win_BugReportName(buffer, name, FixedRandom);
    for (uint32_t i = 0; i < 16; ++i) {
      EXPECT_NE(name[i], 0) << i;
      // Byte i has at least the bits of i + 1 set, for example 5 (binary 101) in byte 4. As i + 1
      // runs from 1 to 16, no byte can be zero even when the random source gives 0.
      EXPECT_EQ(name[i] & (i + 1), i + 1);
    }
  }
}

TEST(BugReportName, ResultMessages) {
  EXPECT_EQ(win_FtpResultMessage(0).id, 9u);
  EXPECT_EQ(win_FtpResultMessage(0).error, 0);
  // The message id is 9 minus the code, so -1 gives 10 and -6 gives 15. A positive code has its
  // own message, 16.
  for (int32_t code = -1; code >= -6; --code) EXPECT_EQ(win_FtpResultMessage(code).id, uint32_t(9 - code));
  EXPECT_EQ(win_FtpResultMessage(1).id, 16u);
  EXPECT_STREQ(win_FtpResultMessage(-3).caption, "File transfer error");
}

TEST_F(BugReport, ReportArrivesAtAnFtpServerByteForByte) {
  fs::path served = dir_ / "served";
  fs::create_directories(served / "incoming");
  FtpServer server(served);
  ASSERT_GT(server.port(), 0) << "the test FTP server (python3-pyftpdlib) did not start";
  config_SetString("BugReportServer", "127.0.0.1");
  config_SetInt("BugReportPort", server.port());
  config_SetString("BugReportUser", "tester");
  config_SetString("BugReportPassword", "s3cret");
  config_SetString("BugReportPath", "/incoming/");

  LogCapture log;
  BUGREPORT_FORM form{"The car flips over at the second hairpin.", "racer@example.org", "Intel Pentium", 0, 0};
  ASSERT_EQ(win_BugReportSend(form), BUGREPORT_SENT);
  const std::string sent = ReadFile(dir_ / "logs/KT_BugReport.TXT");
  int found = 0;
  for (const auto& e : fs::directory_iterator(served / "incoming")) {
    const std::string name = e.path().filename().string();
    // The 16 name bytes are written as two hexadecimal digits each.
    EXPECT_EQ(name.size(), 32u);
    EXPECT_EQ(name.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(ReadFile(e.path()), sent);
    ++found;
  }
  EXPECT_EQ(found, 1);
  // A report that was sent leaves the player's address in the settings.
  EXPECT_STREQ(config_GetString("InternetAccount", ""), "racer@example.org");
  for (const auto& line : log.all()) EXPECT_EQ(line.find("s3cret"), std::string::npos);

  // A wrong password: no connection to speak of.
  config_SetString("BugReportPassword", "wrong");
  EXPECT_EQ(win_BugReportSend(form), BUGREPORT_NO_CONNECTION);
  // A folder that does not exist: the remote file cannot be made.
  config_SetString("BugReportPassword", "s3cret");
  config_SetString("BugReportPath", "/missing/");
  EXPECT_EQ(win_BugReportSend(form), BUGREPORT_NO_REMOTE_FILE);
}

TEST_F(BugReport, FailuresMapToTheirCodes) {
  uint8_t name[16] = {1};
  // Has to come before the first report is written, as it needs the report file to be absent.
  EXPECT_EQ(win_FtpSendReport(name, nullptr), BUGREPORT_NO_TEMPFILE);  // nothing written yet
  BUGREPORT_FORM form{"x", "", "", 0, 0};
  ASSERT_EQ(win_BugReportWrite(form), 1);
  // Nobody listens on the port.
  config_SetString("BugReportServer", "127.0.0.1");
  config_SetInt("BugReportPort", 1);
  EXPECT_EQ(win_FtpSendReport(name, nullptr), BUGREPORT_NO_CONNECTION);
  // Static, so that the callback can count without capturing anything.
  static int steps = 0;
  steps = 0;
  // Zero from the callback cancels. It returns 1 for the first two steps and 0 at the third, which
  // comes before the connection attempt could fail with its own code.
  EXPECT_EQ(win_FtpSendReport(name, [](const char*) -> int32_t { return ++steps < 3; }), BUGREPORT_CANCELLED);
  EXPECT_EQ(steps, 3);
}

}  // namespace
