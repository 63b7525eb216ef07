// Installs a reporter hook that keeps every line, for the lifetime of the
// object. Tests use it to check messages and the failure chain.
#pragma once

#include <string>
#include <vector>

#include "Source/g_Log.h"

class LogCapture {
 public:
  LogCapture() {
    lines().clear();
    log_SetHook(&LogCapture::hook);
    lines().clear();  // drop the empty line of log_SetHook
  }
  ~LogCapture() { log_SetHook(nullptr); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  const std::vector<std::string>& all() const { return lines(); }
  // True when some line contains text.
  bool contains(const std::string& text) const {
    for (const auto& l : lines())
      if (l.find(text) != std::string::npos) return true;
    return false;
  }
  void clear() { lines().clear(); }

 private:
  static std::vector<std::string>& lines() {
    static std::vector<std::string> kept;
    return kept;
  }
  static int hook(const char* line) {
    lines().emplace_back(line);
    return 1;
  }
};
