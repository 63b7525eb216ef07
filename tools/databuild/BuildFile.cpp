/*
 * Puts finished files in place, either by letting a callback build them under a temporary name or
 * by handing a complete buffer to the host's atomic writer.
 */
#include "tools/databuild/BuildFile.h"

#include "Host/Files/HostFiles.h"

namespace {

// The tag of the builder's temporary files (".<name>.DB<digits>.tmp").
const char kTag[] = "DB";

}  // namespace

bool databuild_ReplaceFile(const std::string& path, const std::function<bool(const char* temporary)>& build) {
  char temporary[1024];
  HANDLE made = hostfiles_CreateReplacement(path.c_str(), kTag, temporary, sizeof temporary);
  if (made == INVALID_HANDLE_VALUE) return false;
  // The name is unique; the writers make the file themselves.
  CloseHandle(made);
  DeleteFileA(temporary);
  bool ok = build(temporary);
  // Opening the file again also catches a build that reported success without leaving a file.
  // Write access is needed for the flush.
  HANDLE written = ok ? CreateFileA(temporary, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr)
                      : INVALID_HANDLE_VALUE;
  ok = written != INVALID_HANDLE_VALUE && FlushFileBuffers(written) &&
       MoveFileExA(temporary, path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
  if (written != INVALID_HANDLE_VALUE) CloseHandle(written);
  // This comes after the close because the handle shares nothing, and it also clears up a
  // half-written file when build fails.
  if (!ok) DeleteFileA(temporary);
  return ok;
}

bool databuild_WriteFile(const std::string& path, const void* data, size_t size) {
  return hostfiles_WriteAtomic(path.c_str(), data, size, FALSE) == HOSTFILES_WRITE_OK;
}
