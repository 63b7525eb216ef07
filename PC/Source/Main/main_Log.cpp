#include "PC/Source/Main/main_Log.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>

#include "Host/Common/HostUser.h"
#include "Host/Files/HostFiles.h"
#include "PC/Source/Main/Config.h"
#include "Source/g_Log.h"
#include "Source/g_String.h"

char main_VersionText[MAIN_VERSION_SIZE] = "Version 2.3";
char main_LogName[MAIN_LOG_NAME_SIZE] = "Kvoll.LOG";
char main_LogPreviousName[MAIN_LOG_NAME_SIZE];

namespace {

constexpr const char* kDefaultLogFile = "Kvoll.LOG";
constexpr uint32_t kWorkSize = 1024;

const std::chrono::steady_clock::time_point g_start = std::chrono::steady_clock::now();
std::string g_commandLine;
// The work buffer of the default name and of every appended line; one lock
// keeps lines from two threads whole.
char g_work[kWorkSize];
std::recursive_mutex g_lock;

void copyBounded(char* out, uint32_t size, const char* text) {
  if (size == 0) return;
  uint32_t n = 0;
  while (text && text[n] && n + 1 < size) {
    out[n] = text[n];
    ++n;
  }
  out[n] = '\0';
}

// The program path at the start of the command line: after a leading double
// or single quote up to the same quote, else up to the first blank; any
// control character (the terminator too) ends it.
std::string programPath(const char* line) {
  std::string path;
  if (!line) return path;
  char end = ' ';
  if (*line == '"' || *line == '\'') end = *line++;
  for (; static_cast<unsigned char>(*line) >= 0x20 && *line != end; ++line) path += *line;
  return path;
}

// Creates (truncates) the file to show that it can be written.
bool createEmpty(const char* name) {
  if (!name || !*name) return false;
  FILE* f = hostfiles_fopen(name, "w");
  if (!f) return false;
  std::fclose(f);
  return true;
}

// Copies the old log to its "$" name through a temporary file and a rename,
// so a crash never leaves half a copy. A missing log is no error.
void keepPreviousLog(const char* name, const char* previous) {
  HOSTFILES_STAT stat;
  if (!hostfiles_Stat(name, &stat) || stat.isDirectory) return;
  CopyFileA(name, previous, FALSE);
}

// The previous log's name: the log name with "$" appended. The log name is
// kept short enough that the "$" always fits, so the two never coincide.
void setPreviousName() {
  uint32_t n = 0;
  while (main_LogName[n] && n + 2 < MAIN_LOG_NAME_SIZE) {
    main_LogPreviousName[n] = main_LogName[n];
    ++n;
  }
  main_LogName[n] = '\0';
  main_LogPreviousName[n] = '$';
  main_LogPreviousName[n + 1] = '\0';
}

// Takes name as the log: keeps its old contents as the "$" copy, then
// creates it empty to show that it can be written.
bool useLogName(const char* name) {
  copyBounded(main_LogName, MAIN_LOG_NAME_SIZE, name);
  setPreviousName();
  keepPreviousLog(main_LogName, main_LogPreviousName);
  return createEmpty(main_LogName);
}

void openLog() {
  config_Open();

  char defaultName[MAIN_LOG_NAME_SIZE];
  main_LogDefaultName(g_commandLine.c_str(), nullptr, g_work, kWorkSize);
  copyBounded(defaultName, sizeof defaultName, g_work);

  // A missing value is created with the default; a value of another type
  // gives none and counts as the default.
  const char* stored = config_GetString("FileLog", defaultName);
  // The configured place cannot be written: beside the data, else under
  // the user's state folder.
  if (!useLogName(stored && *stored ? stored : defaultName) && !useLogName(defaultName)) {
    // The user's state folder: $XDG_STATE_HOME (default ~/.local/state) / KvollTrenbok.
    const std::string folder = host_UserStateFolder();
    main_LogDefaultName(g_commandLine.c_str(), folder.c_str(), g_work, kWorkSize);
    useLogName(g_work);
  }

  config_SetString("FileLog", main_LogName);
  config_Close();

  FILE* f = hostfiles_fopen(main_LogName, "w");
  if (!f) return;
  main_LogRedactCommandLine(g_commandLine.c_str(), g_work, kWorkSize);
  std::fprintf(f, "Log for program: %s\n", g_work);
  std::fprintf(f, "Log for version: %s\n", main_VersionText);
  std::time_t now = std::time(nullptr);
  const char* when = std::ctime(&now);
  std::fprintf(f, "Log started at:  %s\n\n", when ? when : "\n");  // ctime ends in a line feed
  std::fprintf(f, "%-70s%-10s%s\n", "Source(LineNumber)", "Type", "Description");
  std::fclose(f);
}

void appendLine(const char* text) {
  FILE* f = hostfiles_fopen(main_LogName, "a");
  if (!f) f = hostfiles_fopen(main_LogName, "w");
  if (!f) return;  // the line is dropped; the program goes on
  // A text too long for the work buffer is cut so that the time column and
  // the line end always follow it.
  constexpr int kTextRoom = static_cast<int>(kWorkSize) - 32;
  std::snprintf(g_work, kWorkSize, "%-160.*s %08.2f\n", kTextRoom, text, static_cast<double>(main_LogSeconds()));
  std::fputs(g_work, f);
  std::fclose(f);
}

}  // namespace

void main_SetCommandLine(const char* commandLine) {
  std::lock_guard<std::recursive_mutex> lock(g_lock);
  g_commandLine = commandLine ? commandLine : "";
}

void main_SetCommandLineArgs(int argc, const char* const* argv) {
  std::string line;
  for (int i = 0; i < argc && argv && argv[i]; ++i) {
    const bool quote = i == 0 || std::strpbrk(argv[i], " \t") != nullptr;
    if (i > 0) line += ' ';
    if (quote) line += '"';
    line += argv[i];
    if (quote) line += '"';
  }
  main_SetCommandLine(line.c_str());
}

const char* main_GetCommandLine() { return g_commandLine.c_str(); }

float main_LogSeconds() {
  auto elapsed = std::chrono::steady_clock::now() - g_start;
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
  return static_cast<float>(ms) * 0.001f;
}

int main_Log(const char* text) {
  if (!text) {
    {
      std::lock_guard<std::recursive_mutex> lock(g_lock);
      openLog();
    }
    // Installed outside the log's lock: the reporter holds its own lock
    // while it calls the hook, so taking the two in the other order here
    // could deadlock.
    log_SetHook(main_Log);
  } else if (*text) {
    std::lock_guard<std::recursive_mutex> lock(g_lock);
    appendLine(text);
  }
  return 1;
}

void main_LogDefaultName(const char* commandLine, const char* folder, char* out, uint32_t size) {
  std::string path = programPath(commandLine);
  size_t slash = path.find_last_of("/\\");
  std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
  size_t dot = file.find_last_of('.');
  std::string name;
  if (dot == std::string::npos || dot == 0)
    name = kDefaultLogFile;
  else
    name = file.substr(0, dot) + ".LOG";
  if (folder && *folder) {
    std::string dir = folder;
    if (dir.back() != '/') dir += '/';
    name = dir + name;
  }
  copyBounded(out, size, name.c_str());
}

void main_LogRedactCommandLine(const char* commandLine, char* out, uint32_t size) {
  std::string result;
  const char* p = commandLine ? commandLine : "";
  bool hideNext = false;
  while (*p) {
    if (*p == ' ' || *p == '\t') {
      result += *p++;
      continue;
    }
    // One word: quotes group blanks into it.
    std::string word;
    char quote = 0;
    while (*p && (quote || (*p != ' ' && *p != '\t'))) {
      if (*p == '"' || *p == '\'') {
        if (!quote)
          quote = *p;
        else if (quote == *p)
          quote = 0;
      }
      word += *p++;
    }
    if (hideNext) {
      result += "*****";
      hideNext = false;
    } else {
      std::string bare;
      for (char c : word)
        if (c != '"' && c != '\'') bare += c;
      hideNext = string_EqualNoCase(bare.c_str(), "-password") != 0;
      result += word;
    }
  }
  copyBounded(out, size, result.c_str());
}
