// The failure reporter: every failure, warning and notice of the program is
// one formatted line handed to a single installable hook.
//
// Failure chain: the function that meets a failure reports it once with
// LOG_ERROR (or LOG_WARNING when it carries on) and returns failure; every
// caller that gives up in turn writes LOG_CALLED_BY() and fails too, so the
// log shows the innermost failure first and then the callers outward.
#pragma once

#include <cstdint>

// Receives the finished line (no line end); must copy what it keeps.
typedef int (*LOG_HOOK)(const char* line);

enum { LOG_LINE_SIZE = 512 };  // 511 characters and the terminator

// Severity labels.
#define LOG_SEVERITY_ERROR   "Error!!"
#define LOG_SEVERITY_WARNING "Warning!"
#define LOG_SEVERITY_INFO    "Info:"
#define LOG_SEVERITY_NOTE    "*NOTE*"

// Formats one line and hands it to the hook; does nothing without a hook.
// Every argument but line may be null.
void log_Report(const char* severity, const char* message, const char* text2,
                const char* text3, int32_t line, const char* path);

// Installs the hook (null switches reporting off). A non-null hook is called
// once with "" and its result returned; null returns 1.
int log_SetHook(LOG_HOOK hook);

// Builds the line into out (at least LOG_LINE_SIZE bytes) without calling the
// hook; the reporter and its tests share it.
void log_FormatLine(char* out, const char* severity, const char* message, const char* text2,
                    const char* text3, int32_t line, const char* path);

// Report from the caller's own source position.
#define LOG_REPORT_HERE(severity, message, text2, text3) \
  log_Report((severity), (message), (text2), (text3), __LINE__, __FILE__)
#define LOG_ERROR(message, text2, text3)   LOG_REPORT_HERE(LOG_SEVERITY_ERROR, message, text2, text3)
#define LOG_WARNING(message, text2, text3) LOG_REPORT_HERE(LOG_SEVERITY_WARNING, message, text2, text3)
#define LOG_INFO(message, text2, text3)    LOG_REPORT_HERE(LOG_SEVERITY_INFO, message, text2, text3)
#define LOG_NOTE(message, text2, text3)    LOG_REPORT_HERE(LOG_SEVERITY_NOTE, message, text2, text3)
// The trace line of a caller on the failing chain.
#define LOG_CALLED_BY() LOG_REPORT_HERE(nullptr, "Called by module ->", nullptr, nullptr)
