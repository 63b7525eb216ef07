// The Win32 file calls the game makes, over POSIX files.
//
// Paths are Windows paths as the game spells them ("Data\Car\Cars.Bin"):
//   - '\' and '/' both separate components;
//   - each existing component is found without regard to ASCII letter case
//     (an exact match is preferred); components that do not exist yet keep
//     the spelling given, so a created file or folder is named as asked;
//   - a drive "X:" maps to the folder set for it with hostfiles_SetDrive;
//     "C:" is the filesystem root until set otherwise, other letters are
//     unmapped (ERROR_PATH_NOT_FOUND);
//   - a path without a drive is used as given: absolute from '/', else
//     relative to the current folder.
//
// A file without the owner's write permission is read-only as with the
// Windows attribute: opening it for writing, replacing it (copy, move,
// atomic write) and deleting it fail with ERROR_ACCESS_DENIED.
//
// Every call sets the thread's last error (GetLastError) to one of the
// ERROR_* codes of Host/Common/HostWinTypes.h on failure. Share modes are accepted and not enforced.
// Sizes are 64-bit inside; the 32-bit Win32 results carry the low part.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "Host/Common/HostWinTypes.h"

// CreateFileA: access, share, creation and attribute flags.
#define GENERIC_READ 0x80000000u
#define GENERIC_WRITE 0x40000000u
#define FILE_SHARE_READ 0x00000001u
#define FILE_SHARE_WRITE 0x00000002u
#define CREATE_NEW 1u
#define CREATE_ALWAYS 2u
#define OPEN_EXISTING 3u
#define OPEN_ALWAYS 4u
#define TRUNCATE_EXISTING 5u
#define FILE_ATTRIBUTE_READONLY 0x00000001u
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010u
#define FILE_ATTRIBUTE_NORMAL 0x00000080u

// SetFilePointer methods and its failure value.
#define FILE_BEGIN 0u
#define FILE_CURRENT 1u
#define FILE_END 2u
#define INVALID_SET_FILE_POINTER 0xFFFFFFFFu
#define INVALID_FILE_SIZE 0xFFFFFFFFu

// MoveFileExA flags.
#define MOVEFILE_REPLACE_EXISTING 0x00000001u
#define MOVEFILE_WRITE_THROUGH 0x00000008u

// 100-nanosecond intervals since 1601-01-01 00:00:00 UTC.
struct FILETIME {
  DWORD dwLowDateTime;
  DWORD dwHighDateTime;
};
// 1970-01-01 00:00:00 as a FILETIME count.
#define HOSTFILES_EPOCH_1970 116444736000000000ull

struct WIN32_FIND_DATAA {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  DWORD dwReserved0;
  DWORD dwReserved1;
  char cFileName[MAX_PATH];
  char cAlternateFileName[14];
};

DWORD GetLastError();
void SetLastError(DWORD error);

// Opens or creates a file. access: GENERIC_READ and/or GENERIC_WRITE. share
// is accepted and ignored. creation: CREATE_NEW (fails with
// ERROR_FILE_EXISTS), CREATE_ALWAYS (truncates), OPEN_EXISTING,
// OPEN_ALWAYS, TRUNCATE_EXISTING. A missing file gives ERROR_FILE_NOT_FOUND,
// a missing folder on the way ERROR_PATH_NOT_FOUND, a folder or a file
// without the asked permission ERROR_ACCESS_DENIED. security and
// templateFile are ignored. Returns INVALID_HANDLE_VALUE on failure.
HANDLE CreateFileA(const char* name, DWORD access, DWORD share, void* security,
                   DWORD creation, DWORD attributes, HANDLE templateFile);
// overlapped must be null. *done gets the bytes moved (0 at the end of file).
BOOL ReadFile(HANDLE file, void* buffer, DWORD count, DWORD* done, void* overlapped);
BOOL WriteFile(HANDLE file, const void* buffer, DWORD count, DWORD* done, void* overlapped);
// Moves to distance (low 32 bits, with *distanceHigh the high ones when
// given; else the low part is signed) from method's origin. Returns the new
// position's low part (high part into *distanceHigh) or
// INVALID_SET_FILE_POINTER with the last error set.
DWORD SetFilePointer(HANDLE file, LONG distance, LONG* distanceHigh, DWORD method);
// Cuts or extends the file at the current position.
BOOL SetEndOfFile(HANDLE file);
// Writes the file's data through to the disk.
BOOL FlushFileBuffers(HANDLE file);
BOOL CloseHandle(HANDLE file);
// Low 32 bits of the size (high ones into *sizeHigh when given), or
// INVALID_FILE_SIZE with the last error set.
DWORD GetFileSize(HANDLE file, DWORD* sizeHigh);
// Any of the three may be null; creation and access get the write time.
BOOL GetFileTime(HANDLE file, FILETIME* creation, FILETIME* access, FILETIME* write);

// Copies source to destination (through a temporary file beside it, renamed
// into place, so a failed copy leaves the old destination). With
// failIfExists an existing destination gives ERROR_FILE_EXISTS.
BOOL CopyFileA(const char* source, const char* destination, BOOL failIfExists);
// Renames a file or folder; never replaces: an existing destination gives
// ERROR_ALREADY_EXISTS. Across filesystems ERROR_NOT_SAME_DEVICE.
BOOL MoveFileA(const char* source, const char* destination);
// MOVEFILE_REPLACE_EXISTING replaces the destination atomically;
// MOVEFILE_WRITE_THROUGH also syncs the folder before returning.
BOOL MoveFileExA(const char* source, const char* destination, DWORD flags);
// Deletes a file (not a folder: ERROR_ACCESS_DENIED).
BOOL DeleteFileA(const char* name);
// Creates one folder; an existing one gives ERROR_ALREADY_EXISTS, a missing
// parent ERROR_PATH_NOT_FOUND. security is ignored.
BOOL CreateDirectoryA(const char* name, void* security);
// Removes an empty folder.
BOOL RemoveDirectoryA(const char* name);

// Lists a folder: pattern is a folder path followed by a mask with the
// wildcards '*' and '?', compared without regard to case; a mask ending in
// ".*" also matches names without a dot ("*.*" matches every name). "." and
// ".." are listed like other entries; the order is by name (ignoring case).
// When the folder exists but nothing matches: INVALID_HANDLE_VALUE with
// ERROR_FILE_NOT_FOUND; a missing folder gives ERROR_PATH_NOT_FOUND.
HANDLE FindFirstFileA(const char* pattern, WIN32_FIND_DATAA* data);
// ERROR_NO_MORE_FILES after the last entry.
BOOL FindNextFileA(HANDLE find, WIN32_FIND_DATAA* data);
BOOL FindClose(HANDLE find);

// Creates an empty file named <path>\<prefix (3 characters at most)><hex>.TMP
// in folder path and writes its name (path as given, then the new name) into
// out (MAX_PATH bytes). unique must be 0. Returns the number used in the
// name, 0 on failure.
UINT GetTempFileNameA(const char* path, const char* prefix, UINT unique, char* out);
// The temporary folder ($TMPDIR or /tmp) with a trailing '/'. Returns its
// length, or the size needed when it does not fit in size bytes.
DWORD GetTempPathA(DWORD size, char* out);

// ---------------------------------------------------------------------------
// Calls of our own beside the Win32 set.

// Maps drive letter (A-Z, either case) to folder (null removes the mapping;
// "/" for a whole filesystem). Returns FALSE for a bad letter.
BOOL hostfiles_SetDrive(char letter, const char* folder);

// The POSIX path for a game path, resolved as described at the top, into
// out (size bytes). FALSE with ERROR_FILENAME_EXCED_RANGE when it does not
// fit, ERROR_PATH_NOT_FOUND for an unmapped drive.
BOOL hostfiles_MapPath(const char* name, char* out, size_t size);

// fopen on a game path ("r"/"rb" and the other modes of the C library).
FILE* hostfiles_fopen(const char* name, const char* mode);

struct HOSTFILES_STAT {
  uint64_t size;
  int64_t writeTime;  // seconds since 1970 (may be negative)
  BOOL isDirectory;
  BOOL readOnly;      // the owner may not write it
};
BOOL hostfiles_Stat(const char* name, HOSTFILES_STAT* stat);

// Writes a whole file atomically: the bytes go to a new file in the same
// folder, which is synced and then renamed over name (or, with
// failIfExists, renamed only when name does not exist: ERROR_ALREADY_EXISTS).
// A replaced file keeps its permission bits and, where the system allows it,
// its owner. A failure at any step removes the new file and leaves name as it
// was. Returns HOSTFILES_WRITE_OK or the step that failed, with the last
// error set.
//
// The new file of every replacement (this call, CopyFileA and
// hostfiles_CreateReplacement) is named ".<name>.<tag><12 hex digits>.tmp"
// beside name and is locked while its writer has it open; one left behind by
// a writer that died is removed by the next replacement of the same file.
enum HOSTFILES_WRITE_RESULT : uint32_t {
  HOSTFILES_WRITE_OK = 0,
  HOSTFILES_WRITE_CANT_CREATE = 1,  // the temporary file could not be made
  HOSTFILES_WRITE_FAILED = 2,       // writing, syncing or renaming failed
};
HOSTFILES_WRITE_RESULT hostfiles_WriteAtomic(const char* name, const void* data, uint64_t size,
                                             BOOL failIfExists);

// Creates the temporary file for replacing name (tag: up to 3 characters
// that tell the kind of writer, "" for none) and opens it for reading and
// writing; its path goes into out (outSize bytes). The caller writes it,
// renames it over name with MoveFileExA while the handle is still open, then
// closes the handle; or closes it and deletes it. It has the mode and owner
// of the file it replaces. Stale temporaries of name with the same tag are
// removed first. A folder, a read-only file or a missing folder give
// ERROR_ACCESS_DENIED / ERROR_PATH_NOT_FOUND; INVALID_HANDLE_VALUE then.
HANDLE hostfiles_CreateReplacement(const char* name, const char* tag, char* out, size_t outSize);

// Removes the temporary files of name (with that tag) left by writers that
// are no longer running; returns how many.
DWORD hostfiles_RemoveStaleTemps(const char* name, const char* tag);

// Fault injection for tests: after bytes more bytes have been written by
// WriteFile or hostfiles_WriteAtomic, every write fails with ERROR_DISK_FULL
// (the write that crosses the limit writes what fits, then fails). A
// negative count switches it off. Returns the previous setting.
int64_t hostfiles_FailWritesAfter(int64_t bytes);
