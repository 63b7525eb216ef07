/*
 * Runs the launcher's bug report form and its best-times login, both as modal dialogs driven by an
 * event procedure. The form fills its controls when it opens, and on Send it passes their contents
 * to win_BugReportSend and shows the result as a localised box. The upload belongs to
 * HighscoreUploader, which is given a LauncherUploadUi for the login, the progress and the
 * messages. The login travels by pointer: LauncherUploadUi wraps the receiving strings in a LOGIN,
 * and LoginProc writes them before the modal run returns.
 */
#include "PC/Source/Main/_Windows_Online.h"

#include <cstring>
#include <string>

#include "Host/Window/HostDialog.h"
#include "Host/Window/HostWindow.h"
#include "PC/Source/Lib/HighscoreUploader.h"
#include "PC/Source/Main/Config.h"
#include "PC/Source/Main/_Windows_BugReport.h"
#include "PC/Source/Main/_Windows_MessageBox.h"
#include "PC/Source/Main/_Windows_Shell.h"
#include "PC/Source/Main/main_Log.h"
#include "Source/g_Log.h"

namespace {

// ---- The bug report form.

const HOSTDLG_CONTROL kBugReportControls[] = {
    {1063, HOSTDLG_CHECK, "Send previous &logfile with bugreport", 4, 4, 128, 16},
    {1062, HOSTDLG_BUTTON, "View previous logfile", 176, 4, 120, 16},
    {1064, HOSTDLG_CHECK, "Send collected systeminformation with bugreport", 4, 24, 168, 16},
    {1061, HOSTDLG_BUTTON, "View collected systeminformation", 176, 20, 120, 16},
    {1041, HOSTDLG_COMBO, nullptr, 176, 40, 120, 12},
    {1065, HOSTDLG_EDIT, nullptr, 176, 52, 120, 12},
    {1060, HOSTDLG_MULTILINE, nullptr, 4, 80, 300, 88},
    {1066, HOSTDLG_BUTTON, "&Send bugreport", 4, 172, 72, 16},
    {1068, HOSTDLG_BUTTON, "&Cancel", 232, 172, 72, 16},
    {1092, HOSTDLG_TEXT, "Please select or enter processor type:", 4, 42, 168, 8},
    {1093, HOSTDLG_TEXT, "Please enter your emailaddress here:", 4, 56, 168, 8},
    {1094, HOSTDLG_TEXT, "Please describe your problem as detailed as possible below:", 4, 68, 207, 8},
};
// The count is computed from the array, so a row added to kBugReportControls needs no second edit
// here.
const HOSTDLG_TEMPLATE kBugReportTemplate = {
    122, "Bugreport form", 308, 193, kBugReportControls,
    sizeof kBugReportControls / sizeof kBugReportControls[0]};

void SendReport(HOSTDLG dialog) {
  // The string is first given room for the longest text, then cut to the length hostdlg_GetText
  // returns, so the description ends where the typed text ends.
  std::string description(BUGREPORT_TEXT_MAX, '\0');
  description.resize(hostdlg_GetText(dialog, 1060, description.data(), BUGREPORT_TEXT_MAX));
  char email[BUGREPORT_FIELD_MAX + 1], processor[BUGREPORT_FIELD_MAX + 1];
  hostdlg_GetText(dialog, 1065, email, sizeof email);
  hostdlg_GetText(dialog, 1041, processor, sizeof processor);
  const BUGREPORT_FORM form{description.c_str(), email, processor, hostdlg_GetCheck(dialog, 1063),
                            hostdlg_GetCheck(dialog, 1064)};
  const int32_t code = win_BugReportSend(form);
  // BUGREPORT_NOT_WRITTEN brings up no result box; for this code as for the others the form then
  // closes.
  if (code != BUGREPORT_NOT_WRITTEN) {
    const BUGREPORT_MESSAGE m = win_FtpResultMessage(code);
    win_MessageBox(nullptr, m.text, m.caption, m.error ? MB_ICONHAND : MB_OK, m.id, 0);
  }
  hostdlg_End(dialog, 1);
}

// Fills the form at HOSTDLG_INIT, then acts on closing and on the four buttons; other events are
// ignored.
void BugReportProc(HOSTDLG dialog, HOSTDLG_EVENT event, uint32_t id, void*) {
  if (event == HOSTDLG_INIT) {
    // The configured account is offered as the e-mail address and can be overwritten.
    hostdlg_SetText(dialog, 1065, config_GetString("InternetAccount", ""));
    hostdlg_ListReset(dialog, 1041);
    for (const char* name : win_ProcessorNames) hostdlg_ListAdd(dialog, 1041, name, 0);
    hostdlg_SetCheck(dialog, 1063, 1);
    hostdlg_SetCheck(dialog, 1064, 1);
    // The information is written as the form opens, so that button 1061 has a file to show. When
    // that fails the button is disabled.
    if (!win_SystemInfoWrite()) {
      hostdlg_Enable(dialog, 1064, 0);
      hostdlg_Enable(dialog, 1061, 0);
    }
    return;
  }
  if (event == HOSTDLG_CLOSE) {
    // Closing from the title bar, Cancel and Send all end with 1, because win_BugReportDialog only
    // tells a negative result from the rest.
    hostdlg_End(dialog, 1);
    return;
  }
  if (event != HOSTDLG_COMMAND) return;
  char path[MAIN_LOG_NAME_SIZE + 32];
  switch (id) {
    case 1061:
      win_ReportPath("KT_SystemInfo.TXT", path, sizeof path);
      win_ShellOpen(".txt", path);
      break;
    case 1062:
      win_ShellOpen(".txt", main_LogPreviousName);
      break;
    case 1066:
      SendReport(dialog);
      break;
    case 1068:
      hostdlg_End(dialog, 1);
      break;
    default:
      break;
  }
}

// ---- The best-times upload's login.

const HOSTDLG_CONTROL kLoginControls[] = {
    {0, HOSTDLG_GROUP, nullptr, 5, 0, 175, 50},
    {1104, HOSTDLG_TEXT, "EMail:", 15, 10, 20, 8},
    {1102, HOSTDLG_EDIT, nullptr, 55, 10, 115, 14},
    {1105, HOSTDLG_TEXT, "Password:", 15, 30, 34, 8},
    {1103, HOSTDLG_PASSWORD, nullptr, 55, 30, 115, 14},
    {1100, HOSTDLG_DEFAULT_BUTTON, "&Ok", 13, 56, 50, 14},
    {1099, HOSTDLG_BUTTON, "&New User", 68, 56, 50, 14},
    {1101, HOSTDLG_BUTTON, "&Cancel", 123, 56, 50, 14},
};
const HOSTDLG_TEMPLATE kLoginTemplate = {126, "Login", 187, 78, kLoginControls,
                                         sizeof kLoginControls / sizeof kLoginControls[0]};

// Points at strings and a flag owned by the caller of Login, which must outlive the modal run.
struct LOGIN {
  String* user;
  String* password;
  uint32_t* newUser;
};

// Stores both fields in the caller's strings before checking them, so these hold the last attempt
// even while the dialog stays open.
void LoginOk(HOSTDLG dialog, LOGIN* login) {
  char user[128], password[128];
  hostdlg_GetText(dialog, 1102, user, sizeof user);
  hostdlg_GetText(dialog, 1103, password, sizeof password);
  *login->user = user;
  *login->password = password;
  // Only an accepted login ends the dialog. A tagged one shows its message and leaves the fields
  // open for correction; for HIGHSCORE_LOGIN_NOTHING the dialog simply stays.
  switch (highscore_LoginCheck(user, password)) {
    case HIGHSCORE_LOGIN_TAGGED:
      win_MessageBox(nullptr, highscore_TaggedText, "Info", MB_OK, 0, 0);
      break;
    case HIGHSCORE_LOGIN_ACCEPT:
      hostdlg_End(dialog, 1);
      break;
    case HIGHSCORE_LOGIN_NOTHING:
      break;
  }
  std::memset(password, 0, sizeof password);
}

void LoginProc(HOSTDLG dialog, HOSTDLG_EVENT event, uint32_t id, void* user) {
  LOGIN* login = static_cast<LOGIN*>(user);
  if (event == HOSTDLG_INIT) {
    // Ok starts disabled and is switched by the change events of the two fields below.
    hostdlg_Enable(dialog, 1100, 0);
    hostdlg_Show(dialog, 1099, 0);  // new users are not taken here
    hostdlg_Enable(dialog, 1099, 0);
    return;
  }
  if (event == HOSTDLG_CLOSE) {  // the title-bar close empties both and stays
    *login->user = "";
    *login->password = "";
    return;
  }
  if (event == HOSTDLG_CHANGE && (id == 1102 || id == 1103)) {
    // Two bytes hold one character and the terminator, enough to tell empty from filled. With "a"
    // as user and no password the tests are 1 > 0 and 0 > 0, so Ok stays disabled.
    char a[2], b[2];
    hostdlg_Enable(dialog, 1100,
                   hostdlg_GetText(dialog, 1102, a, sizeof a) > 0 && hostdlg_GetText(dialog, 1103, b, sizeof b) > 0);
    return;
  }
  if (event != HOSTDLG_COMMAND) return;
  if (id == 1099) {
    *login->newUser = 1;
    LoginOk(dialog, login);
  } else if (id == 1100) {
    LoginOk(dialog, login);
  } else if (id == 1101) {
    *login->user = "";
    *login->password = "";
    // The emptied strings tell the caller of the cancel, since Login does not look at a result of
    // 0.
    hostdlg_End(dialog, 0);
  }
}

// The launcher's side of the upload: the login as a dialog, the boxes as
// localised message boxes. The progress is written to the log: the upload
// of the 65,716 enciphered bytes is a single send on any current system.
class LauncherUploadUi : public HighscoreUploadUi {
 public:
  // Empties the results first, so a dialog that cannot be shown leaves no login behind. The LOGIN
  // may live on the stack because hostdlg_RunModal returns only after the dialog has ended.
  void Login(String* user, String* password, uint32_t* newUser) override {
    *user = "";
    *password = "";
    *newUser = 0;
    LOGIN login{user, password, newUser};
    if (hostdlg_RunModal(&kLoginTemplate, LoginProc, &login) < 0)
      LOG_WARNING("The login dialog could not be shown: no upload", nullptr, nullptr);
  }
  void ProgressOpen(const char* caption) override { LOG_INFO(caption, nullptr, nullptr); }
  void ProgressCaption(const char* caption) override { LOG_INFO(caption, nullptr, nullptr); }
  void ProgressRange(uint32_t) override {}
  void ProgressPosition(uint32_t) override {}
  int32_t ProgressPump() override { return 1; }
  void ProgressClose() override {}
  void Message(uint32_t id, const char* text, const char* caption, int32_t information) override {
    // The box's text can be replaced by the language pack under this id; the last argument is not
    // used by win_MessageBox.
    win_MessageBox(nullptr, text, caption, information ? MB_ICONINFORMATION : MB_OK, id, 0);
  }
};

}  // namespace

int32_t win_BugReportDialog() {
  if (hostdlg_RunModal(&kBugReportTemplate, BugReportProc, nullptr) < 0) {
    LOG_WARNING("The bug report form could not be shown", nullptr, nullptr);
    return 0;
  }
  return 1;
}

int32_t win_HighscoreUploadDialog() {
  // Declared before upload, which is given its address: locals are destroyed in reverse order, so
  // ui outlives it.
  LauncherUploadUi ui;
  HighscoreUploader upload(&ui);
  return upload.Uploaded();
}
