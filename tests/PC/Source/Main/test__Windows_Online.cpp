#include "PC/Source/Main/_Windows_Online.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "Host/Registry/HostRegistry.h"
#include "Host/Window/HostDialog.h"
#include "Host/Window/HostWindowTest.h"
#include "PC/Source/Main/Config.h"
#include "PC/Source/Main/_Windows_BugReport.h"
#include "PC/Source/Main/main_Log.h"
#include "tests/support/FtpServer.h"
#include "tests/support/TempFolder.h"

namespace fs = std::filesystem;

namespace {

std::function<void(HOSTDLG)> g_user;
void Shown(HOSTDLG dialog, void*) {
  if (g_user) g_user(dialog);
}
std::vector<uint32_t> g_boxes;

class OnlineDialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip here leaves dir_ empty, which TearDown takes as the sign that nothing was set up.
    if (!hostdlg_Available()) GTEST_SKIP() << "no display";
    dir_ = test_MakeTempFolder("kt-online-");
    // Has to come before config_Open, so that the settings are opened under the temporary folder.
    setenv("XDG_CONFIG_HOME", dir_.c_str(), 1);
    host_RegistryForget();
    ASSERT_EQ(config_Open(), 1);
    std::snprintf(main_LogName, sizeof main_LogName, "%s/Kvoll.LOG", dir_.c_str());
    std::snprintf(main_LogPreviousName, sizeof main_LogPreviousName, "%s/Kvoll.LOG$", dir_.c_str());
    hostdlg_SetShownHook(Shown, nullptr);
    g_boxes.clear();
    hostwin_SetMessageBoxProvider([](HWND, const char* text, const char*, UINT) {
      // Only the success text gives 9; another box gives 0, so a failed upload cannot pass as a
      // sent one.
      g_boxes.push_back(std::strstr(text, "sent successfully") ? 9u : 0u);
      return int(IDOK);
    });
  }
  void TearDown() override {
    if (dir_.empty()) return;
    hostdlg_SetShownHook(nullptr, nullptr);
    hostwin_SetMessageBoxProvider(nullptr);
    g_user = nullptr;
    config_Close();
    host_RegistryForget();
    std::snprintf(main_LogName, sizeof main_LogName, "Kvoll.LOG");
    fs::remove_all(dir_);
  }
  fs::path dir_;
};

TEST_F(OnlineDialogs, TheBugReportFormSendsWhatThePlayerTyped) {
  fs::create_directories(dir_ / "served/incoming");
  FtpServer server(dir_ / "served");
  ASSERT_GT(server.port(), 0);
  config_SetString("BugReportServer", "127.0.0.1");
  config_SetInt("BugReportPort", server.port());
  config_SetString("BugReportUser", "tester");
  config_SetString("BugReportPassword", "s3cret");
  config_SetString("InternetAccount", "old@example.org");
  int processors = 0;
  g_user = [&](HOSTDLG d) {
    EXPECT_EQ(hostdlg_Resource(d), 122u);
    // Counted in the callback because the list belongs to the open dialog; the value is checked
    // after it closes.
    processors = hostdlg_ListCount(d, 1041);
    char email[64];
    hostdlg_GetText(d, 1065, email, sizeof email);
    EXPECT_STREQ(email, "old@example.org");
    EXPECT_EQ(hostdlg_GetCheck(d, 1063), 1);
    EXPECT_EQ(hostdlg_GetCheck(d, 1064), 1);
    hostdlg_UserSelect(d, 1041, 6);  // "AMD K6"
    hostdlg_UserType(d, 1065, "new@example.org");
    hostdlg_SetText(d, 1060, "Line one\nline two");
    hostdlg_Click(d, 1066);
  };
  EXPECT_EQ(win_BugReportDialog(), 1);
  EXPECT_EQ(processors, 9);
  ASSERT_EQ(g_boxes.size(), 1u);
  EXPECT_EQ(g_boxes[0], 9u);
  EXPECT_STREQ(config_GetString("InternetAccount", ""), "new@example.org");
  int files = 0;
  for (const auto& e : fs::directory_iterator(dir_ / "served/incoming")) {
    std::ifstream f(e.path(), std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    // The newline set in the text field arrives in the report as a carriage return.
    EXPECT_NE(s.str().find("Line one\rline two"), std::string::npos);
    EXPECT_NE(s.str().find("'Processor'         'AMD K6'"), std::string::npos);
    ++files;
  }
  EXPECT_EQ(files, 1);
}

TEST_F(OnlineDialogs, WithoutAServerTheUploadShowsItsBoxAndNoLogin) {
  config_SetString("HighscoreUploadAddress", "localhost");
  config_SetInt("HighscoreUploadPort", 1);  // nobody listens: box 22 and no login
  g_user = [](HOSTDLG) { ADD_FAILURE() << "no dialog without a connection"; };
  EXPECT_EQ(win_HighscoreUploadDialog(), 0);
  // Exactly one box: the failure is reported once, and g_user was not called.
  ASSERT_EQ(g_boxes.size(), 1u);
}

}  // namespace
