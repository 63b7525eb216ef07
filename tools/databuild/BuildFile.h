// The builder's files are made whole or not at all: each is written under a
// temporary name beside its place, synced and renamed over the old file.
#pragma once

#include <functional>
#include <string>

// build writes the new file at the temporary path it is given (nothing is
// there yet) and returns whether it succeeded; the file is then synced and
// renamed over path. On any failure the temporary file is removed and path
// is left as it was. Stale temporaries of earlier runs that died are removed.
bool databuild_ReplaceFile(const std::string& path, const std::function<bool(const char* temporary)>& build);

// Writes size bytes as the whole of path, the same way.
bool databuild_WriteFile(const std::string& path, const void* data, size_t size);
