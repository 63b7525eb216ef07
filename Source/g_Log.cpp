#include "Source/g_Log.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace {

constexpr int kPositionColumn = 70;
constexpr int kSeverityColumn = 10;

std::atomic<LOG_HOOK> g_hook{nullptr};
char LOG_LINE[LOG_LINE_SIZE];
// The CD loop thread reports too; one lock keeps lines whole. Recursive so
// log_SetHook can call the hook under it; a report made from inside the hook
// is dropped, since it would overwrite the line the hook is still reading.
std::recursive_mutex g_lineLock;
thread_local bool t_inHook = false;

// Appends bounded text; the line is always terminated within the buffer.
struct LineWriter {
  char* out;
  int used = 0;
  void put(char c) {
    if (used < LOG_LINE_SIZE - 1) out[used++] = c;
  }
  void text(const char* s) {
    if (!s) return;
    while (*s && used < LOG_LINE_SIZE - 1) out[used++] = *s++;
  }
  void padTo(int column) {
    if (column > LOG_LINE_SIZE - 1) column = LOG_LINE_SIZE - 1;
    while (used < column) out[used++] = ' ';
  }
};

}  // namespace

void log_FormatLine(char* out, const char* severity, const char* message, const char* text2,
                    const char* text3, int32_t line, const char* path) {
  LineWriter w{out};
  if (path) {
    for (const char* p = path; *p; ++p) w.put(*p == '/' ? '\\' : *p);
    char number[16];
    std::snprintf(number, sizeof number, "%d", static_cast<int>(line));
    w.put('(');
    w.text(number);
    w.text(") : ");
  }
  w.padTo(kPositionColumn);

  const int severityStart = w.used;
  if (severity && *severity) w.text(severity);
  w.padTo(severityStart + kSeverityColumn);

  w.text(message);
  w.text(text2);
  w.text(text3);
  out[w.used] = '\0';
}

void log_Report(const char* severity, const char* message, const char* text2, const char* text3,
                int32_t line, const char* path) {
  if (!g_hook.load() || t_inHook) return;
  std::lock_guard<std::recursive_mutex> lock(g_lineLock);
  LOG_HOOK hook = g_hook.load();
  if (!hook) return;
  log_FormatLine(LOG_LINE, severity, message, text2, text3, line, path);
  t_inHook = true;
  hook(LOG_LINE);
  t_inHook = false;
}

int log_SetHook(LOG_HOOK hook) {
  std::lock_guard<std::recursive_mutex> lock(g_lineLock);
  g_hook.store(hook);
  if (!hook) return 1;
  t_inHook = true;
  const int result = hook("");
  t_inHook = false;
  return result;
}
