// The log file: the reporter's hook. It picks the log's name, keeps the
// previous run's log as a copy with "$" appended, writes the header and
// appends every reporter line with the seconds since the program started.
#pragma once

#include <cstdint>

enum { MAIN_LOG_NAME_SIZE = 512, MAIN_VERSION_SIZE = 64 };

// "Version 2.3"; the start-up appends " (", the build date and ")".
extern char main_VersionText[MAIN_VERSION_SIZE];
// The log file's name (initially "Kvoll.LOG") and the previous log's name
// (the log name with "$" appended); the bug report reads both.
extern char main_LogName[MAIN_LOG_NAME_SIZE];
extern char main_LogPreviousName[MAIN_LOG_NAME_SIZE];

// The whole command line of the program as the game sees it: the program
// path (quoted) followed by the arguments. The entry point sets it before
// the log is opened; none counts as "".
void main_SetCommandLine(const char* commandLine);
// The same from a program's argument list: the program path in double
// quotes, then the arguments separated by blanks, those holding a blank in
// double quotes.
void main_SetCommandLineArgs(int argc, const char* const* argv);
const char* main_GetCommandLine();

// The reporter hook. none opens the log (first thing at start-up) and
// installs the hook; "" does nothing; any other text appends one line.
// Always 1. Safe to call from several threads.
int main_Log(const char* text);

// The default log name for a command line: the program file's name with its
// extension replaced by ".LOG", or "Kvoll.LOG" when the file has no
// extension; placed in folder (none or "" for the working folder).
void main_LogDefaultName(const char* commandLine, const char* folder, char* out, uint32_t size);

// Copies the command line with the value after "-password" blanked out, so
// the log never holds a password.
void main_LogRedactCommandLine(const char* commandLine, char* out, uint32_t size);

// Seconds since the program started, from a monotonic clock.
float main_LogSeconds();
