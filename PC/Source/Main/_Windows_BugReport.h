// The bug report: the system-information file written when the form opens,
// the bug-report file beside the log, its generated name and its FTP upload
// to the report server (settings "BugReportServer", "BugReportPort",
// "BugReportUser", "BugReportPassword", "BugReportPath").
#pragma once

#include <cstdint>

enum {
  BUGREPORT_TEXT_MAX = 32768,  // the description box's buffer
  BUGREPORT_FIELD_MAX = 510,   // e-mail and processor boxes
  BUGREPORT_NAME_SIZE = 16,
  BUGREPORT_PROCESSORS = 9
};

// The report's result codes (win_FtpSendReport).
enum : int32_t {
  BUGREPORT_SENT = 0,
  BUGREPORT_NO_TEMPFILE = -1,
  BUGREPORT_NO_INTERNET = -2,
  BUGREPORT_NO_CONNECTION = -3,
  BUGREPORT_NO_REMOTE_FILE = -4,
  BUGREPORT_WRITE_FAILED = -5,
  BUGREPORT_SHORT = -6,
  BUGREPORT_CANCELLED = 1,
  BUGREPORT_NOT_WRITTEN = 2  // the report file could not be written: nothing was sent
};

extern const char* const win_ProcessorNames[BUGREPORT_PROCESSORS];

// What the player entered in the form.
struct BUGREPORT_FORM {
  const char* description;  // lines end in CR LF, CR or LF
  const char* email;
  const char* processor;
  int32_t sendLog;         // "Send previous &logfile with bugreport"
  int32_t sendSystemInfo;  // "Send collected systeminformation with bugreport"
};

// path = the log file's folder (main_LogName up to its last "\", ":" or
// "/"; none: the working folder) + fileName.
void win_ReportPath(const char* fileName, char* out, uint32_t size);

// Writes "KT_SystemInfo.TXT": 1, or 0 (logged) when it cannot be written.
int32_t win_SystemInfoWrite();
// Writes "KT_BugReport.TXT" from the form: 1, or 0 (logged).
int32_t win_BugReportWrite(const BUGREPORT_FORM& form);
// The report's 16-byte name from the 512-byte buffer the e-mail box was
// read into and the next 16 random numbers: no byte is 0.
void win_BugReportName(const char* emailBuffer, uint8_t name[BUGREPORT_NAME_SIZE], int (*random)());

// Called before each step with its text; returning 0 cancels.
typedef int32_t (*BUGREPORT_PROGRESS)(const char* step);
// Uploads "KT_BugReport.TXT" under the name as 32 lowercase hex digits.
int32_t win_FtpSendReport(const uint8_t name[BUGREPORT_NAME_SIZE], BUGREPORT_PROGRESS progress);

// The message box the form shows for a result code.
struct BUGREPORT_MESSAGE {
  uint32_t id;
  const char* text;
  const char* caption;
  int32_t error;  // 1: the error icon, 0: a plain OK box
};
BUGREPORT_MESSAGE win_FtpResultMessage(int32_t code);

// The form's "&Send bugreport": writes the report, stores the e-mail as
// "InternetAccount", makes the name and uploads. The result code, or
// BUGREPORT_NOT_WRITTEN when the report could not be written.
int32_t win_BugReportSend(const BUGREPORT_FORM& form);
