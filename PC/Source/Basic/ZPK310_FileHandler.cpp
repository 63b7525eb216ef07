// The disk file object.
#include "PC/Source/Basic/ZPK310_FileHandler.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "Source/g_Log.h"
#include "Source/g_Memory.h"

namespace {

const char kNotInitialised[] = "Fileobject is not properly initialized !";
const char kNullPointer[] = "NULL pointer passed to function";

// Joins a and b (null b counts as empty) and refuses before copying a single byte, so a false
// result leaves out untouched. The terminator is counted: a 261-byte buffer takes at most 260
// characters.
bool copyBounded(char* out, size_t size, const char* a, const char* b) {
  size_t la = std::strlen(a), lb = b ? std::strlen(b) : 0;
  if (la + lb + 1 > size) return false;
  std::memcpy(out, a, la);
  if (lb) std::memcpy(out + la, b, lb);
  out[la + lb] = 0;
  return true;
}

// A non-zero high half means 4 GB or more, which becomes 0xFFFFFFFF instead of a small wrapped
// size.
uint32_t clampSize(DWORD low, DWORD high) { return high ? 0xFFFFFFFFu : low; }

}  // namespace

// Acquires the pool and the four LZSS work buffers under it. No exception reports a failure; the
// object then stays with initialised at 0, which CheckInitialised turns into an error at each
// guarded call.
ZPK310_FileHandler::ZPK310_FileHandler()
    : initialised(0),
      file(INVALID_HANDLE_VALUE),
      findData{},
      ring(nullptr),
      children(nullptr),
      parents(nullptr),
      hashChains(nullptr),
      alternate(nullptr),
      epoch(HOSTFILES_EPOCH_1970),
      writeFlags(0),
      numberText{},
      root{},
      pool(nullptr) {
  pool = mem_Alloc(nullptr, 0, 1);
  if (pool) {
    // Each allocation is tried only if the one before it succeeded, so a non-null hashChains
    // proves that all of them did. Children take 4 bytes per node because a node has two 16-bit
    // links.
    ring = static_cast<uint8_t*>(mem_Alloc(pool, LZSS_RING_BYTES, 1));
    if (ring) children = static_cast<uint16_t*>(mem_Alloc(pool, LZSS_NODE_COUNT * 4, 4));
    if (children) parents = static_cast<uint16_t*>(mem_Alloc(pool, LZSS_NODE_COUNT * 2, 2));
    if (parents) hashChains = static_cast<uint16_t*>(mem_Alloc(pool, LZSS_HASH_BYTES, 2));
  }
  // One test covers a failure at any step. The blocks hang under pool, so freeing it suffices, and
  // the members are nulled so that none points at a released block.
  if (!hashChains) {
    LOG_CALLED_BY();
    mem_Free(pool);
    pool = nullptr;
    ring = nullptr;
    children = parents = nullptr;
    hashChains = nullptr;
    return;
  }
  initialised = 1;
}

// The pool goes last and takes with it the LZSS buffers and any LoadFile block not yet freed.
// Blocks loaded with LoadFileEx into another pool are unaffected.
ZPK310_FileHandler::~ZPK310_FileHandler() {
  CloseFile();
  for (HANDLE h : listings) FindClose(h);  // listings abandoned before their end
  delete alternate;
  alternate = nullptr;
  mem_Free(pool);
}

// The caller passes its own __LINE__, so the report points at the method that was called rather
// than at this helper.
bool ZPK310_FileHandler::CheckInitialised(int32_t line) {
  if (initialised) return true;
  log_Report(LOG_SEVERITY_ERROR, kNotInitialised, nullptr, nullptr, line, __FILE__);
  return false;
}

// Reads the last error at the moment of the call, so no other system call may come between the
// failure and this one. The text lives in a member and lasts only until the next call; longer text
// is cut to 19 characters.
const char* ZPK310_FileHandler::ErrorNumberText(const char* before) {
  std::snprintf(numberText, sizeof numberText, "%s%u", before ? before : "", unsigned(GetLastError()));
  return numberText;
}

uint8_t ZPK310_FileHandler::UpperCase(uint8_t c) {
  if (c >= 'a' && c <= 'z') return uint8_t(c - 'a' + 'A');
  if (c == 0xE4 || c == 0xE5 || c == 0xF6) return uint8_t(c - 0x20);  // ä å ö to Ä Å Ö
  return c;
}

void ZPK310_FileHandler::NameToUpper(char* text) {
  if (!text) return;
  for (; *text; ++text) *text = char(UpperCase(uint8_t(*text)));
}

// The previous file is closed first, so after a failed open the object has no open file at all,
// not the old one.
uint32_t ZPK310_FileHandler::OpenFile(const char* name, uint8_t create, uint8_t readOnly) {
  CloseFile();
  // A failed read-write open is not retried read-only: that would only turn
  // "cannot open for writing" into a misleading write failure later.
  file = CreateFileA(name, readOnly ? GENERIC_READ : (GENERIC_READ | GENERIC_WRITE),
                     readOnly ? FILE_SHARE_READ : 0, nullptr, create ? OPEN_ALWAYS : OPEN_EXISTING,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file != INVALID_HANDLE_VALUE) return 1;
  DWORD error = GetLastError();
  // Silent because a missing file is an ordinary answer here: GetFileSize serves as the existence
  // test, also before each write.
  if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return 0;
  LOG_ERROR("Can't open file '", name, ErrorNumberText("' "));
  return 0;
}

void ZPK310_FileHandler::CloseListing(HANDLE find) {
  // Only listings of this object are closed; anything else is left alone.
  auto it = std::find(listings.begin(), listings.end(), find);
  // The handle may come from a DIR_ENTRY that was never cleared, so it can be any value; only one
  // recorded in listings is passed to FindClose.
  if (it == listings.end()) return;
  listings.erase(it);
  FindClose(find);
}

// Resetting the handle makes repeated calls harmless, which lets methods call this without knowing
// whether a file is open.
void ZPK310_FileHandler::CloseFile() {
  if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
  file = INVALID_HANDLE_VALUE;
}

uint32_t ZPK310_FileHandler::Seek(int64_t position, uint32_t method) {
  if (file == INVALID_HANDLE_VALUE) {
    LOG_ERROR("No file open for seek", nullptr, nullptr);
    return 0;
  }
  // Splits the signed 64-bit position into two halves: 0x100000005 gives high 1 and low 5, and -1
  // gives both halves all ones, which a relative move reads as one byte back.
  LONG high = LONG(uint64_t(position) >> 32);
  DWORD low = SetFilePointer(file, LONG(uint32_t(uint64_t(position))), &high, method);
  // 0xFFFFFFFF is also a legal low half of a position, so only the last error tells a failure from
  // a success.
  if (low == INVALID_SET_FILE_POINTER && GetLastError() != ERROR_SUCCESS) {
    LOG_ERROR("Can't set filepointer at desiret position", nullptr, ErrorNumberText(" "));
    return 0;
  }
  return 1;
}

// Reaching the end of the file is not a failure: the call returns 1 with *size below what was
// asked, and the caller must compare the two, as ReadWhole does.
uint32_t ZPK310_FileHandler::ReadBlock(void* buffer, uint32_t* size) {
  if (file == INVALID_HANDLE_VALUE || !size) {
    LOG_ERROR("No file open for read", nullptr, nullptr);
    return 0;
  }
  DWORD done = 0;
  BOOL ok = ::ReadFile(file, buffer, *size, &done, nullptr);
  *size = done;
  if (!ok) {
    LOG_ERROR("Can't read buffer from disk, system returned", nullptr, ErrorNumberText(" "));
    return 0;
  }
  return 1;
}

uint32_t ZPK310_FileHandler::Rebuild(int32_t) { return ZPK_OK; }

uint32_t ZPK310_FileHandler::GetType() { return 1; }

// Only the root path is taken, null counting as empty; the disk object ignores the other three
// arguments. A path that does not fit leaves the previous root in place.
uint32_t ZPK310_FileHandler::Init(const char* rootPath, uint8_t, uint8_t, uint32_t) {
  if (!CheckInitialised(__LINE__)) return ZPK_FAILED;
  if (!rootPath) rootPath = "";
  if (!copyBounded(root, sizeof root, rootPath, nullptr)) {
    LOG_ERROR("Path too long : ", rootPath, nullptr);
    return ZPK_FAILED;
  }
  return ZPK_OK;
}

uint32_t ZPK310_FileHandler::InitWithAlternate(const char* rootPath, const char* alternateRoot,
                                               uint8_t create, uint8_t readOnly,
                                               uint32_t nodeCount) {
  // The qualified name bypasses virtual dispatch, so a derived object's own Init is not run from
  // here.
  uint32_t result = ZPK310_FileHandler::Init(rootPath, create, readOnly, nodeCount);
  if (result != ZPK_OK) return result;
  // The alternate is optional: a repeated call reuses the existing one, and failing to create or
  // initialise it does not change the result for the main object.
  if (!alternate) alternate = new (std::nothrow) ZPK310_FileHandler();
  if (alternate) alternate->Init(alternateRoot, create, readOnly, 0);
  return ZPK_OK;
}

// On success the file stays open, so callers must close it or go on to an OpenFile, which closes
// it. The last argument is ignored here, as sizes are those on disk.
uint32_t ZPK310_FileHandler::GetFileSize(const char* name, uint32_t* size, uint8_t) {
  if (!CheckInitialised(__LINE__)) return ZPK_FAILED;
  if (!OpenFile(name, 0, 1)) return ZPK_NOT_FOUND;
  // A null size asks only whether the file can be opened for reading; WriteFileEx uses it so.
  if (!size) return ZPK_OK;
  DWORD high = 0;
  // The :: is needed, since the plain name would find this class's own method.
  DWORD low = ::GetFileSize(file, &high);
  if (low == INVALID_FILE_SIZE && GetLastError() != ERROR_SUCCESS) {
    LOG_ERROR("Can't get file size :", name, ErrorNumberText(" "));
    return ZPK_NO_SIZE;
  }
  *size = clampSize(low, high);  // files of 4 GB and more are beyond the 32-bit sizes
  return ZPK_OK;
}

// Looks the file up by name and leaves the object's open file alone. Once seconds has been
// checked, a failure leaves 0xFFFFFFFF there.
uint32_t ZPK310_FileHandler::GetFileTime(const char* name, uint32_t* seconds) {
  if (!CheckInitialised(__LINE__)) return ZPK_FAILED;
  if (!seconds) {
    LOG_ERROR(kNullPointer, nullptr, nullptr);
    return ZPK_BAD_ARGUMENT;
  }
  *seconds = 0xFFFFFFFFu;
  HOSTFILES_STAT st;
  if (!name || !hostfiles_Stat(name, &st)) {
    LOG_ERROR("Can't file ", name, nullptr);
    return ZPK_NOT_FOUND;
  }
  // Seconds since 1970 in 32 bits: earlier times give 0, times after 2106 the maximum.
  *seconds = st.writeTime < 0 ? 0 : st.writeTime > 0xFFFFFFFFll ? 0xFFFFFFFFu : uint32_t(st.writeTime);
  return ZPK_OK;
}

// Opens the file itself and closes it on every path after that. Reads exactly size bytes from the
// start: a longer file succeeds with its first size bytes, a shorter one gives ZPK_SHORT_READ with
// the buffer partly filled.
uint32_t ZPK310_FileHandler::ReadWhole(const char* name, void* buffer, uint32_t size) {
  if (!buffer || size == 0) {
    LOG_ERROR(kNullPointer, nullptr, nullptr);
    return ZPK_BAD_ARGUMENT;
  }
  if (!OpenFile(name, 0, 1)) {
    LOG_ERROR("Can't open file : ", name, nullptr);
    return ZPK_CANT_OPEN;
  }
  uint32_t done = size;
  if (!ReadBlock(buffer, &done)) {
    LOG_ERROR("Can't read file : ", name, nullptr);
    CloseFile();
    return ZPK_READ_FAILED;
  }
  CloseFile();
  if (done < size) {
    LOG_ERROR("Couldn't read whole file into memory", name, nullptr);
    return ZPK_SHORT_READ;
  }
  return ZPK_OK;
}

// Gets the size, allocates, reads the stored bytes and unwraps them. GetFileSize and ReadWhole are
// virtual, so a derived object can supply its own source for the same sequence. Once the arguments
// are accepted, *size is 0 on every failure.
void* ZPK310_FileHandler::LoadFileEx(const char* name, uint32_t* size, void* blockPool) {
  if (!CheckInitialised(__LINE__)) return nullptr;
  if (!size || !name) {
    LOG_ERROR(kNullPointer, nullptr, nullptr);
    return nullptr;
  }
  *size = 0;
  uint32_t stored = 0;
  if (GetFileSize(name, &stored, 0) != ZPK_OK) {
    LOG_ERROR("File dosn't exist ", name, nullptr);
    return nullptr;
  }
  // ReadWhole refuses a size of 0, so an empty file ends here. GetFileSize left the file open,
  // hence the close.
  if (stored == 0) {
    CloseFile();
    LOG_ERROR("File is empty !", name, nullptr);
    return nullptr;
  }
  void* buffer = mem_Alloc(blockPool, stored, 1);
  if (!buffer) {
    CloseFile();
    LOG_CALLED_BY();
    return nullptr;
  }
  if (ReadWhole(name, buffer, stored) != ZPK_OK) {
    mem_Free(buffer);
    LOG_CALLED_BY();
    return nullptr;
  }
  uint32_t original = 0;
  // Ownership of buffer passes to ContainerUnwrap, which returns it, replaces it or frees it on
  // failure. It must not be freed again below.
  void* result = ContainerUnwrap(buffer, stored, &original, blockPool);
  if (!result) {
    LOG_CALLED_BY();
    return nullptr;
  }
  *size = original;
  return result;
}

void* ZPK310_FileHandler::LoadFile(const char* name, uint32_t* size) {
  if (!pool) {
    // A failed constructor has no pool: report rather than load into the root list.
    CheckInitialised(__LINE__);
    return nullptr;
  }
  return LoadFileEx(name, size, pool);
}

uint32_t ZPK310_FileHandler::FreeFile(void* buffer) {
  if (!CheckInitialised(__LINE__)) return ZPK_FAILED;
  if (!buffer) {
    LOG_ERROR(kNullPointer, nullptr, nullptr);
    return ZPK_BAD_ARGUMENT;
  }
  mem_Free(buffer);
  return ZPK_OK;
}

// Checks for an existing file, builds the stored form, then writes it atomically. Null data is
// accepted with size 0. The time argument is ignored: the file gets its time from the system.
uint32_t ZPK310_FileHandler::WriteFileEx(const char* name, const void* data, uint32_t size,
                                         uint16_t flags, uint32_t) {
  if (!CheckInitialised(__LINE__)) return ZPK_FAILED;
  if (!name || (!data && size)) {
    LOG_ERROR(kNullPointer, nullptr, nullptr);
    return ZPK_BAD_ARGUMENT;
  }
  const bool overwrite = (flags & ZPK_WRITE_OVERWRITE) != 0;
  // The qualified call tests the disk even when a derived object overrides GetFileSize. It may
  // leave the file open, and that handle has to be closed before the file can be replaced.
  const bool exists = ZPK310_FileHandler::GetFileSize(name, nullptr, 0) == ZPK_OK;
  CloseFile();
  if (exists && !overwrite) {
    LOG_INFO("Not allowed to overwrite", name, nullptr);
    return ZPK_EXISTS;
  }
  const void* stored = nullptr;
  uint32_t storedSize = 0;
  void* work = nullptr;
  uint16_t containerFlags = 0;
  if (!ContainerWrap(data, size, flags, &stored, &storedSize, &work, &containerFlags)) {
    LOG_CALLED_BY();
    return ZPK_FAILED;
  }
  // The new bytes go to a file beside the old one, which is replaced only
  // once they are all on disk: a failed write leaves the old file whole.
  HOSTFILES_WRITE_RESULT written =
      hostfiles_WriteAtomic(name, stored, storedSize, overwrite ? FALSE : TRUE);
  // Freeing the work block could change the last error, which both the ERROR_ALREADY_EXISTS test
  // and ErrorNumberText still need, so it is saved and put back.
  DWORD error = GetLastError();
  mem_Free(work);
  SetLastError(error);
  if (written == HOSTFILES_WRITE_CANT_CREATE) {
    LOG_ERROR("Can't open file : ", name, ErrorNumberText(" "));
    return ZPK_CANT_CREATE;
  }
  if (written != HOSTFILES_WRITE_OK) {
    if (!overwrite && error == ERROR_ALREADY_EXISTS) {  // appeared since the check
      LOG_INFO("Not allowed to overwrite", name, nullptr);
      return ZPK_EXISTS;
    }
    LOG_ERROR("Can't write file :", name, ErrorNumberText(" "));
    return ZPK_WRITE_FAILED;
  }
  return ZPK_OK;
}

uint32_t ZPK310_FileHandler::WriteFile(const char* name, const void* data, uint32_t size,
                                       uint32_t time) {
  // With the initial writeFlags of 0 an existing file is not replaced and the result is
  // ZPK_EXISTS; set ZPK_WRITE_OVERWRITE through SetWriteFlags to allow it.
  return WriteFileEx(name, data, size, writeFlags, time);
}

uint32_t ZPK310_FileHandler::CopyFile(const char* source, const char* destination,
                                      uint8_t overwrite) {
  if (!CheckInitialised(__LINE__)) return ZPK_FAILED;
  CloseFile();
  // The last argument of CopyFileA means "fail if it exists", so overwrite is inverted. The bytes
  // are copied as stored; containers are not unwrapped.
  if (!source || !destination || !CopyFileA(source, destination, overwrite ? FALSE : TRUE)) {
    LOG_ERROR("Can't copy file", source, ErrorNumberText(" "));
    return ZPK_COPY_FAILED;
  }
  return ZPK_OK;
}

uint32_t ZPK310_FileHandler::DeleteFile(const char* name) {
  if (!CheckInitialised(__LINE__)) return ZPK_FAILED;
  // The object's own handle may be on this very file after GetFileSize, and it does not share
  // deletion, so it would block the call.
  CloseFile();
  if (!name || !DeleteFileA(name)) {
    LOG_ERROR("Can't delete file", name, ErrorNumberText(" "));
    return ZPK_DELETE_FAILED;
  }
  return ZPK_OK;
}

uint32_t ZPK310_FileHandler::Rename(const char* oldName, const char* newName) {
  if (!CheckInitialised(__LINE__)) return ZPK_FAILED;
  CloseFile();
  // MoveFileA fails when newName already exists, so a rename does not replace another file.
  if (!oldName || !newName || !MoveFileA(oldName, newName)) {
    LOG_ERROR("Can't rename file :", oldName, ErrorNumberText(" "));
    return ZPK_FAILED;
  }
  return ZPK_OK;
}

// The system matches "*.*" with every name, including those without a dot.
uint32_t ZPK310_FileHandler::Dir(uint8_t first, const char* directory, DIR_ENTRY* entry) {
  return DirMask(first, directory, "*.*", entry);
}

// A non-zero first starts a listing and delivers its first entry; later calls deliver one entry
// each and ignore directory and mask. The handle and the directory live in entry, so several
// listings can run side by side although they share findData, which is used up before each return.
uint32_t ZPK310_FileHandler::DirMask(uint8_t first, const char* directory, const char* mask,
                                     DIR_ENTRY* entry) {
  if (!CheckInitialised(__LINE__)) return ZPK_FAILED;
  if (!entry || (first && (!directory || !mask))) {
    LOG_ERROR(kNullPointer, nullptr, nullptr);
    return ZPK_BAD_ARGUMENT;
  }
  const bool running = entry->findHandle && entry->findHandle != INVALID_HANDLE_VALUE;
  if (first) {
    if (running) CloseListing(entry->findHandle);
    // Cleared before anything can fail, so that an error on the first call leaves no stale handle
    // for the next one to follow.
    entry->findHandle = INVALID_HANDLE_VALUE;
    char pattern[2 * ZPK_PATH_SIZE];
    // No separator is added, so directory must end with one: "maps\" and "*.txt" give
    // "maps\*.txt". The same holds for fullPath below.
    if (!copyBounded(entry->directory, sizeof entry->directory, directory, nullptr) ||
        !copyBounded(pattern, sizeof pattern, directory, mask)) {
      LOG_ERROR("Path too long : ", directory, nullptr);
      return ZPK_FAILED;
    }
    HANDLE find = FindFirstFileA(pattern, &findData);
    if (find == INVALID_HANDLE_VALUE) {
      // A folder without a matching entry is an empty listing, not a failure.
      if (GetLastError() == ERROR_FILE_NOT_FOUND) return ZPK_NO_MORE_ENTRIES;
      LOG_ERROR("Can't find first file that matches filemask ", pattern, nullptr);
      return ZPK_FAILED;
    }
    entry->findHandle = find;
    // Recorded so that CloseListing recognises the handle and the destructor can close it if the
    // caller stops early.
    listings.push_back(find);
  } else {
    if (!running) {
      LOG_ERROR("You must init Dir befor you run it", nullptr, nullptr);
      return ZPK_FAILED;
    }
    if (!FindNextFileA(entry->findHandle, &findData)) {
      if (GetLastError() == ERROR_INVALID_HANDLE) {  // not a listing of ours
        entry->findHandle = INVALID_HANDLE_VALUE;
        LOG_ERROR("You must init Dir befor you run it", nullptr, nullptr);
        return ZPK_FAILED;
      }
      // Every failure other than an invalid handle counts as the end of the listing. The handle is
      // closed here, so a caller that reads to the end has nothing to release.
      CloseListing(entry->findHandle);
      entry->findHandle = INVALID_HANDLE_VALUE;
      return ZPK_NO_MORE_ENTRIES;
    }
  }
  // A full path that does not fit ends the whole listing, not just this entry; a further call with
  // first at 0 then fails until the listing is restarted.
  if (!copyBounded(entry->name, sizeof entry->name, findData.cFileName, nullptr) ||
      !copyBounded(entry->fullPath, sizeof entry->fullPath, entry->directory, findData.cFileName)) {
    LOG_ERROR("Path too long : ", entry->directory, findData.cFileName);
    CloseListing(entry->findHandle);
    entry->findHandle = INVALID_HANDLE_VALUE;
    return ZPK_FAILED;
  }
  entry->type = (findData.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? ZPK_TYPE_DIR : ZPK_TYPE_FILE;
  entry->size = clampSize(findData.nFileSizeLow, findData.nFileSizeHigh);
  entry->originalSize = entry->size;
  uint64_t ft = uint64_t(findData.ftLastWriteTime.dwHighDateTime) << 32 |
                findData.ftLastWriteTime.dwLowDateTime;
  // File times count 100 ns units, 10,000,000 to the second: a time 25,000,000 units after the
  // epoch gives 2. Testing for earlier times first keeps the unsigned subtraction from wrapping.
  uint64_t seconds = ft < epoch ? 0 : (ft - epoch) / 10000000u;
  entry->time = seconds > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(seconds);
  return ZPK_OK;
}

// The opened handle or stream belongs to the caller: it is separate from the object's own file,
// and neither CloseFile nor the destructor closes it.
uint32_t ZPK310_FileHandler::OpenStream(const char* name, FILE_STREAM* stream, uint32_t mode) {
  if (!CheckInitialised(__LINE__)) return ZPK_FAILED;
  if (!name || !stream) {
    LOG_ERROR(kNullPointer, nullptr, nullptr);
    return ZPK_BAD_ARGUMENT;
  }
  // Both are nulled first, so a failed open leaves a record that StreamEof reports as not open.
  stream->handle = nullptr;
  stream->stream = nullptr;
  stream->endPosition = 0;
  if (mode & 1) {
    HANDLE h = CreateFileA(name, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      LOG_ERROR("Can't open file :", name, ErrorNumberText(" "));
      return ZPK_FAILED;
    }
    DWORD high = 0;
    DWORD low = ::GetFileSize(h, &high);
    stream->handle = h;
    // An unreadable size becomes the largest end position, so reading is not cut short by a wrong
    // end.
    stream->endPosition = low == INVALID_FILE_SIZE ? 0xFFFFFFFFu : clampSize(low, high);
    return ZPK_OK;
  }
  FILE* f = hostfiles_fopen(name, (mode & 2) ? "rb" : "r");
  if (!f) {
    LOG_ERROR("Can't open file :", name, ErrorNumberText(" "));
    return ZPK_FAILED;
  }
  // Stays -1 if the seek fails, and ftell gives -1 when the position does not fit a long; either
  // way the end position becomes 0xFFFFFFFF.
  long end = -1;
  if (std::fseek(f, 0, SEEK_END) == 0) end = std::ftell(f);
  std::fseek(f, 0, SEEK_SET);
  stream->stream = f;
  stream->endPosition = (end < 0 || uint64_t(end) > 0xFFFFFFFFu) ? 0xFFFFFFFFu : uint32_t(end);
  return ZPK_OK;
}

// ZPK_OK means that more can be read; the end and a failure have different codes, so a loop should
// test for ZPK_OK rather than for not being at the end.
uint32_t ZPK310_FileHandler::StreamEof(FILE_STREAM* stream) {
  if (!CheckInitialised(__LINE__)) return ZPK_FAILED;
  if (!stream) {
    LOG_ERROR(kNullPointer, nullptr, nullptr);
    return ZPK_FAILED;
  }
  if (stream->stream) {
    if (std::feof(stream->stream)) return ZPK_END_OF_STREAM;
    long at = std::ftell(stream->stream);
    // feof turns true only after a read has run past the end, while this test reports the end as
    // soon as the last byte is consumed. If ftell fails, the stream counts as not ended.
    if (at >= 0 && uint64_t(at) >= stream->endPosition) return ZPK_END_OF_STREAM;
    return ZPK_OK;
  }
  if (stream->handle && stream->handle != INVALID_HANDLE_VALUE) {
    LONG high = 0;
    // Moving by 0 from the current position changes nothing and returns where the handle stands.
    DWORD low = SetFilePointer(stream->handle, 0, &high, FILE_CURRENT);
    if (low == INVALID_SET_FILE_POINTER && GetLastError() != ERROR_SUCCESS) {
      LOG_ERROR("Can't get stream position", nullptr, ErrorNumberText(" "));
      return ZPK_FAILED;
    }
    // The cast to uint32_t keeps the signed high half from being sign-extended. With an end
    // position of 100, position 99 still gives ZPK_OK and 100 gives the end; an empty file is at
    // its end at once.
    uint64_t at = uint64_t(uint32_t(high)) << 32 | low;
    return at >= stream->endPosition ? ZPK_END_OF_STREAM : ZPK_OK;
  }
  LOG_ERROR("No stream open", nullptr, nullptr);
  return ZPK_FAILED;
}
