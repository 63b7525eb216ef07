// Temporary files for replacing a file atomically, shared by the host layers
// that write files (Host/Files, Host/Registry). Paths are POSIX paths.
//
// The temporary file of target "<folder>/<name>" is
//   <folder>/.<name>.<tag><12 hex digits>.tmp
// so that it can be told apart from every other file. The writer holds an
// advisory lock (flock) on it for as long as it has it open, up to and
// including the rename over the target. A temporary that nobody holds locked
// was left by a writer that died (a crash, a kill) and is removed by
// hosttemp_RemoveStale; one being written is never touched.
#pragma once

#include <string>

// Creates and locks a new temporary file beside target, open for reading and
// writing. When target exists, the new file gets its permission bits and,
// where the system allows it, its owner and group; otherwise newMode (less the
// umask). Returns the descriptor and sets *tempPath, or -1 with errno set.
int hosttemp_Create(const std::string& target, const char* tag, unsigned newMode,
                    std::string* tempPath);

// Removes the temporary files of target (with that tag) that no writer holds.
// Returns how many were removed; failures (a folder that cannot be read or
// written) remove nothing and are not reported.
int hosttemp_RemoveStale(const std::string& target, const char* tag);

// Whether entry (a name in target's folder) is a temporary file of the
// target named base, with that tag.
bool hosttemp_IsTempName(const std::string& entry, const std::string& base, const char* tag);
