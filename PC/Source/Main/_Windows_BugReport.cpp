/*
 * Builds a bug report as a text file, uploads it by FTP under a generated name, and turns the
 * outcome into a message for the user. The system information goes to a file of its own, which the
 * report copies in on request, so win_SystemInfoWrite has to run before a report that should
 * contain it. win_BugReportSend drives the rest: it writes the report, derives the remote name
 * from the form's e-mail and processor texts, and has the upload read the report back from disk.
 * Report and log share a folder, found through win_ReportPath, and the server's details come from
 * the configuration with built-in fallbacks.
 */
#include "PC/Source/Main/_Windows_BugReport.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "Host/Common/HostSystemInfo.h"
#include "Host/Files/HostFiles.h"
#include "Host/Net/HostFtp.h"
#include "PC/Source/Main/Config.h"
#include "PC/Source/Main/main_Databases.h"
#include "PC/Source/Main/main_Log.h"
#include "Host/Time/HostTime.h"
#include "Source/g_Log.h"

const char* const win_ProcessorNames[BUGREPORT_PROCESSORS] = {
    "Intel Pentium", "Intel Pentium with MMX", "Intel Pentium Pro", "Intel Pentium II", "Intel Pentium III",
    "Cyrix 686",     "AMD K6",                 "AMD K6 with 3DNow", "AMD K6 with 3DNow II"};

namespace {

const char kSystemInfoName[] = "KT_SystemInfo.TXT";
const char kBugReportName[] = "KT_BugReport.TXT";

// The report server. The defaults name no real server: a build that talks
// to one sets these settings.
const char kServerSetting[] = "BugReportServer";
const char kPortSetting[] = "BugReportPort";
const char kUserSetting[] = "BugReportUser";
const char kPasswordSetting[] = "BugReportPassword";
const char kPathSetting[] = "BugReportPath";
const char kServerDefault[] = "bugreports.kvolltrenbok.invalid";
const char kPathDefault[] = "/incoming/";

// Writes a report file into the log's folder, or failing that, under its
// bare name in the working folder; each place tried 10 times, 3 ms apart
// (another program may hold the file for a moment).
bool WriteReportFile(const char* fileName, const std::string& bytes, const char* what) {
  // The extra 32 bytes leave room for the report's file name behind the log's folder.
  char path[MAIN_LOG_NAME_SIZE + 32];
  win_ReportPath(fileName, path, sizeof path);
  // The second place is tried only after ten failures in the first, so a complete failure costs 20
  // attempts and about 60 ms of sleeping.
  for (const char* target : {static_cast<const char*>(path), fileName}) {
    for (int attempt = 0; attempt < 10; ++attempt) {
      if (hostfiles_WriteAtomic(target, bytes.data(), bytes.size(), FALSE) == HOSTFILES_WRITE_OK) return true;
      Sleep(3);
    }
  }
  char message[64];
  std::snprintf(message, sizeof message, "Can't open %s file '", what);
  LOG_ERROR(message, path, "' for writing");
  return false;
}

// A whole file's bytes, or false when it cannot be read or is empty.
bool ReadWhole(const char* name, std::string* out) {
  FILE* f = hostfiles_fopen(name, "rb");
  if (!f) return false;
  // Callers reuse one string for several files, so the earlier content must go first.
  out->clear();
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) out->append(buffer, n);
  std::fclose(f);
  return !out->empty();
}

// Writes one line per list entry and marks the configured one: the entry whose index equals chosen
// ends in "' *". A null list adds nothing.
void DeviceLines(std::string* out, const char* label, const char* list, const char* setting) {
  if (!list) return;
  const int32_t chosen = config_GetEnum(setting, list, 0);
  const uint32_t count = main_ListCount(list);
  for (uint32_t i = 0; i < count; ++i) {
    const char* name = main_ListName(list, static_cast<int32_t>(i));
    *out += label;
    *out += "'";
    *out += name ? name : "";
    *out += static_cast<int32_t>(i) == chosen ? "' *\n" : "'\n";
  }
}

// Null becomes an empty string, and longer text is cut to max bytes.
std::string Clip(const char* text, size_t max) {
  std::string s = text ? text : "";
  if (s.size() > max) s.resize(max);
  return s;
}

// A seeded generator for the report's name, in the C library's range.
uint32_t g_nameRandom = static_cast<uint32_t>(std::time(nullptr));
// The state wraps modulo 2^32 and bits 16 to 30 are returned, giving 0 to 32767. From state 1 the
// next state is 2745024, which returns 41.
int NameRandom() {
  g_nameRandom = g_nameRandom * 214013u + 2531011u;
  return static_cast<int>((g_nameRandom >> 16) & 0x7FFF);
}

}  // namespace

// Keeps everything up to the last separator of the log's name and appends fileName. With the log
// at "C:\KT\Log.TXT", folder ends up as 6 and the prefix is "C:\KT\"; a log name without a
// separator gives the bare file name. A result too long for out is cut but still terminated.
void win_ReportPath(const char* fileName, char* out, uint32_t size) {
  if (!out || size == 0) return;
  const char* log = main_LogName;
  size_t folder = 0;
  for (size_t i = 0; log[i]; ++i)
    if (log[i] == '\\' || log[i] == ':' || log[i] == '/') folder = i + 1;
  std::snprintf(out, size, "%.*s%s", static_cast<int>(folder), log, fileName ? fileName : "");
}

int32_t win_SystemInfoWrite() {
  HOST_SYSTEM_INFO info = host_SystemInfo();
  std::string s;
  s += "'Windows version'   '" + info.product + "' ";
  s += "'" + info.version + "' ";
  s += "'" + info.subVersion + "' ";
  s += "'" + info.extra + "'\n";
  s += "'Direct X version'  '" + info.displayVersion + "'\n";
  DeviceLines(&s, "'Render device'     ", main_DeviceLists.devices3D, "GfxDevice");
  DeviceLines(&s, "'Sound device'      ", main_DeviceLists.soundDrivers, "SoundDevice");
  DeviceLines(&s, "'Language'          ", main_DeviceLists.languages, "Language");
  return WriteReportFile(kSystemInfoName, s, "systeminfo") ? 1 : 0;
}

// Each section starts with a byte 1 and a heading. Text and Info are written for every report; the
// two file sections only when the form asks for them and the file has content. Returns 1 once the
// file is written, else 0.
int32_t win_BugReportWrite(const BUGREPORT_FORM& form) {
  std::string s;
  s += "\x01== Text =====================================================================\n";
  // Lines end in a bare carriage return, whatever the text box used.
  const char* d = form.description ? form.description : "";
  // The limit counts the bytes read from the text box, not the bytes written.
  for (size_t i = 0; d[i] && i < BUGREPORT_TEXT_MAX - 1; ++i) {
    if (d[i] == '\n') {
      // Both "a\r\nb" and "a\nb" come out as "a\rb": after a carriage return the newline is
      // dropped, otherwise it is replaced by one.
      if (i == 0 || d[i - 1] != '\r') s += '\r';
      continue;
    }
    s += d[i];
  }
  s += "\n\x01== Info =====================================================================\n";
  std::time_t now = std::time(nullptr);
  char when[32] = "";
  std::strftime(when, sizeof when, "%a %b %d %H:%M:%S %Y ", std::localtime(&now));
  for (char* c = when; *c; ++c)
    if (static_cast<unsigned char>(*c) < 0x20) *c = ' ';
  s += std::string("'Time'              '") + when + "'\n";
  s += "'Email'             '" + Clip(form.email, BUGREPORT_FIELD_MAX) + "'\n";
  s += "'Processor'         '" + Clip(form.processor, BUGREPORT_FIELD_MAX) + "'\n";
  std::string extra;
  char path[MAIN_LOG_NAME_SIZE + 32];
  win_ReportPath(kSystemInfoName, path, sizeof path);
  // Reading comes before the heading is added, so a missing or empty file leaves no empty section
  // behind.
  if (form.sendSystemInfo && ReadWhole(path, &extra)) {
    s += "\x01== Additional info ==========================================================\n";
    // Unlike the description above, copied files keep their newlines and lose the carriage
    // returns.
    for (char c : extra)
      if (c != '\r') s += c;
  }
  if (form.sendLog && ReadWhole(main_LogPreviousName, &extra)) {
    s += "\x01== Logfile ==================================================================\n";
    for (char c : extra)
      if (c != '\r') s += c;
  }
  return WriteReportFile(kBugReportName, s, "bugreport") ? 1 : 0;
}

// Reads BUGREPORT_NAME_SIZE bytes whatever the text's length, so the buffer must be at least that
// long. Null is allowed for either pointer and counts as zeros.
void win_BugReportName(const char* emailBuffer, uint8_t name[BUGREPORT_NAME_SIZE], int (*random)()) {
  for (uint32_t i = 0; i < BUGREPORT_NAME_SIZE; ++i) {
    const uint8_t b = emailBuffer ? static_cast<uint8_t>(emailBuffer[i]) : 0;
    const int r = random ? random() : 0;
    // OR-ing in i + 1 keeps each byte from being zero. For i = 0, byte 97 and random value 41 the
    // sum is 138, and 138 | 1 = 139.
    name[i] = static_cast<uint8_t>(((b + r) % 256) | (i + 1));
  }
}

// Before each step the progress callback gets a text, and a return of 0 cancels; without a
// callback nothing cancels. Connecting, creating and transferring all happen inside
// host_FtpUpload, so the last chance to cancel is just before it.
int32_t win_FtpSendReport(const uint8_t name[BUGREPORT_NAME_SIZE], BUGREPORT_PROGRESS progress) {
  auto step = [&](const char* text) { return !progress || progress(text) != 0; };
  if (!step("Loading tempfile")) return BUGREPORT_CANCELLED;
  char path[MAIN_LOG_NAME_SIZE + 32];
  win_ReportPath(kBugReportName, path, sizeof path);
  std::string report;
  // An empty report file is treated like a missing one.
  if (!ReadWhole(path, &report)) return BUGREPORT_NO_TEMPFILE;
  if (!step("Open internet connection")) return BUGREPORT_CANCELLED;
  if (!step("Open a FTP connection to server")) return BUGREPORT_CANCELLED;
  char hex[2 * BUGREPORT_NAME_SIZE + 1];
  // Each byte becomes two hex digits. The size of 3 includes a terminator, which the next pair
  // overwrites; the last one ends the string.
  for (uint32_t i = 0; i < BUGREPORT_NAME_SIZE; ++i) std::snprintf(hex + 2 * i, 3, "%02x", name[i]);
  // No separator is inserted, so a configured path must end in a slash; otherwise its last part
  // becomes the start of the file name.
  const std::string remote = std::string(config_GetString(kPathSetting, kPathDefault)) + hex;
  if (!step("Create remote file")) return BUGREPORT_CANCELLED;
  if (!step("Transfering file")) return BUGREPORT_CANCELLED;
  const std::string server = config_GetString(kServerSetting, kServerDefault);
  const std::string user = config_GetString(kUserSetting, "anonymous");
  const std::string password = config_GetString(kPasswordSetting, "");
  int32_t port = config_GetInt(kPortSetting, 21);
  // Checked before the cast to 16 bits, which would turn 70000 into 4464.
  if (port < 1 || port > 65535) port = 21;
  HOST_FTP_TARGET target{server.c_str(), static_cast<uint16_t>(port), user.c_str(), password.c_str(),
                         remote.c_str(), 60};
  switch (host_FtpUpload(target, report.data(), static_cast<uint32_t>(report.size()))) {
    case HOST_FTP_OK:
      return BUGREPORT_SENT;
    case HOST_FTP_NO_LIBRARY:
      return BUGREPORT_NO_INTERNET;
    case HOST_FTP_NO_CONNECTION:
      return BUGREPORT_NO_CONNECTION;
    case HOST_FTP_NO_REMOTE_FILE:
      return BUGREPORT_NO_REMOTE_FILE;
    case HOST_FTP_WRITE_FAILED:
      return BUGREPORT_WRITE_FAILED;
    case HOST_FTP_SHORT:
      return BUGREPORT_SHORT;
  }
  // Reached for an upload result without a case above; it is reported as a failed transfer.
  return BUGREPORT_WRITE_FAILED;
}

// The last value in each result is 0 for success and 1 for a failure. Codes without a case,
// including BUGREPORT_CANCELLED and BUGREPORT_NOT_WRITTEN, get the general message.
BUGREPORT_MESSAGE win_FtpResultMessage(int32_t code) {
  switch (code) {
    case BUGREPORT_SENT:
      return {9, "Bugreport sent successfully", "Info", 0};
    case BUGREPORT_NO_TEMPFILE:
      return {10, "Local tempfile not found", "File transfer error", 1};
    case BUGREPORT_NO_INTERNET:
      return {11,
              "Internet couldn't be opened\n\nMake sure you are connected to the internet\nand that You are able to "
              "use FTP",
              "File transfer error", 1};
    case BUGREPORT_NO_CONNECTION:
      return {12,
              "FTP connection couldn't be established\n\nThe FTP server might be down for maintaiance\nPlease try "
              "again later",
              "File transfer error", 1};
    case BUGREPORT_NO_REMOTE_FILE:
      return {13,
              "Remote file couldn't be created\n\nThe FTP server might be out of discspace\nPlease try again later",
              "File transfer error", 1};
    case BUGREPORT_WRITE_FAILED:
      return {14, "File couldn't be transfered\n\nPlease try again later", "File transfer error", 1};
    case BUGREPORT_SHORT:
      return {15, "The complete file was not transfered\n\nPlease try again later", "File transfer error", 1};
    default:
      return {16, "Unkown error\n\nPlease try again later", "File transfer error", 1};
  }
}

// Returns a BUGREPORT code for win_FtpResultMessage. Nothing is uploaded when the report cannot be
// written, and no progress callback is passed, so the upload cannot be cancelled.
int32_t win_BugReportSend(const BUGREPORT_FORM& form) {
  if (!win_BugReportWrite(form)) return BUGREPORT_NOT_WRITTEN;
  // The e-mail box is read into a 512-byte buffer that still holds what was
  // read into it before; the name takes its first 16 bytes.
  char emailBuffer[512] = {};
  std::snprintf(emailBuffer, sizeof emailBuffer, "%s", form.processor ? form.processor : "");
  const std::string email = Clip(form.email, BUGREPORT_FIELD_MAX);
  // Copies the terminator too, so BUGREPORT_FIELD_MAX must stay below 512 for the clipped text to
  // fit.
  std::memcpy(emailBuffer, email.c_str(), email.size() + 1);
  // Stores the clipped address in the configuration, even if the upload then fails.
  config_SetString("InternetAccount", email.c_str());
  uint8_t name[BUGREPORT_NAME_SIZE];
  win_BugReportName(emailBuffer, name, NameRandom);
  return win_FtpSendReport(name, nullptr);
}
