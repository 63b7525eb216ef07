/*
 * Serves named entries out of one package file and changes that file without ever editing it in
 * place. Init reads the directory into image and lets tree work on it, so lookups run in memory
 * and just the entry bytes are fetched from disk. A change follows one order: SaveImage takes a
 * snapshot, RewriteBegin copies the kept data into a file beside the package, tree is altered,
 * RewriteCommit writes the directory and renames the copy over the package, and FinishChange drops
 * the snapshot or puts it back. Between BeginBatch and EndBatch the changes share one such copy,
 * and reads go to it through DataPath.
 */
#include "PC/Source/Basic/ZPK310_PakFileHandler.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "Source/g_Log.h"
#include "Source/g_Memory.h"

namespace {

// Bounds the memory RewriteBegin needs to copy kept data, whatever the size of the package.
constexpr uint32_t kCopyBlock = 32768;
const char kNotInit[] = "PKX not initilized";
const char kSplitError[] = "Error Splitting filename : ";

// Tests for "not a directory" because a file's type carries flags: an encrypted file is 8 | 0x10 =
// 24, which a comparison with PKX_TYPE_FILE would miss.
bool isFile(const PKX_NODE* n) { return n->type != PKX_TYPE_DIR; }
// Zero for plain files and for directories (8 & 0x13 and 4 & 0x13 are both 0), so the result works
// as a yes or no as well.
uint16_t containerBits(const PKX_NODE* n) { return n->type & (PKX_FLAGS_LZSS | PKX_FLAG_TEA); }

uint32_t nowSeconds() {
  const auto s = std::chrono::duration_cast<std::chrono::seconds>(
                     std::chrono::system_clock::now().time_since_epoch())
                     .count();
  // The node's time field has 32 bits: a clock set before 1970 gives 0 and one past the range
  // gives the largest value instead of wrapping.
  return s < 0 ? 0 : s > 0xFFFFFFFFll ? 0xFFFFFFFFu : uint32_t(s);
}

// The characters are compared before the terminator is tested, so a string that is a prefix of the
// other one differs at its terminating zero and the loop never runs past either end.
bool sameNoCase(const char* a, const char* b) {
  for (;; ++a, ++b) {
    if (ZPK310_FileHandler::UpperCase(uint8_t(*a)) != ZPK310_FileHandler::UpperCase(uint8_t(*b)))
      return false;
    if (!*a) return true;
  }
}

// Moves a handle to a 64-bit position from the start.
bool seekHandle(HANDLE h, uint64_t position) {
  // The position is split into halves for SetFilePointer. Its failure value 0xFFFFFFFF is also a
  // valid low half, for example at position 0x1FFFFFFFF, so the last error is cleared first and
  // decides between the two.
  LONG high = LONG(position >> 32);
  SetLastError(ERROR_SUCCESS);
  const DWORD low = SetFilePointer(h, LONG(uint32_t(position)), &high, FILE_BEGIN);
  return !(low == INVALID_SET_FILE_POINTER && GetLastError() != ERROR_SUCCESS);
}

// A write that stores fewer bytes than asked counts as a failure, so callers need no byte count.
bool writeAll(HANDLE h, const void* data, uint32_t size) {
  DWORD done = 0;
  return WriteFile(h, data, size, &done, nullptr) && done == size;
}

}  // namespace

// An invalid batchFile means that no replacement file exists, which RewriteAbort relies on;
// pkxInitialised stays 0 until Init succeeds.
ZPK310_PakFileHandler::ZPK310_PakFileHandler()
    : pkxInitialised(0),
      readOnly(0),
      image(nullptr),
      savedImage(nullptr),
      path{},
      pakAlternate(nullptr),
      batchFile(INVALID_HANDLE_VALUE),
      batching(0),
      batchPath{} {}

// A batch still open is committed here, not dropped. RewriteAbort then finds no handle and does
// nothing, unless a replacement file is left without a batch.
ZPK310_PakFileHandler::~ZPK310_PakFileHandler() {
  if (batching) EndBatch();
  RewriteAbort();
  delete pakAlternate;
}

uint32_t ZPK310_PakFileHandler::GetType() { return 2; }

// ---------------------------------------------------------------------------
// Opening

uint32_t ZPK310_PakFileHandler::CreateEmpty(uint32_t nodeCount) {
  // The caller has to pass a multiple of 32 no larger than PKX_MAX_NODES; Init sees to both before
  // it calls this.
  const uint32_t size = pkx_DirectorySize(nodeCount);
  uint8_t* empty = static_cast<uint8_t*>(mem_Alloc(pool, size, 4));
  if (!empty) {
    LOG_CALLED_BY();
    return ZPK_FAILED;
  }
  pkx_BuildEmpty(empty, nodeCount);
  const HOSTFILES_WRITE_RESULT r = hostfiles_WriteAtomic(path, empty, size, TRUE);
  mem_Free(empty);
  if (r != HOSTFILES_WRITE_OK) {
    LOG_ERROR("Can't open file : ", path, ErrorNumberText(" "));
    return ZPK_CANT_OPEN;
  }
  return ZPK_OK;
}

// Replaces the directory in memory with the one on disk. The tree is detached first because it
// points into the block freed next. After a failure image is null and the file is closed.
uint32_t ZPK310_PakFileHandler::ReadDirectory(bool openAtStart) {
  tree.Detach();
  if (image) mem_Free(image);
  image = nullptr;
  // Init hands over the package still open from its look for it, at its
  // start; any other handle (a batch's, after a failed commit) may stand
  // anywhere, or on another file, so the package is opened again.
  if (!(openAtStart && file != INVALID_HANDLE_VALUE) && !OpenFile(path, 0, 1)) {
    LOG_ERROR("Can't open file : ", path, nullptr);
    return ZPK_CANT_OPEN;
  }
  DWORD high = 0;
  SetLastError(ERROR_SUCCESS);
  const DWORD low = ::GetFileSize(file, &high);
  // The size is built from two halves in 64 bits. As with seeking, a low half of 0xFFFFFFFF is an
  // error only when the last error says so; any failure sets got to 0 and ends in the short-header
  // case below.
  const uint64_t fileSize = uint64_t(high) << 32 | low;
  uint8_t header[PKX_HEADER_SIZE];
  uint32_t got = PKX_HEADER_SIZE;
  if (low == INVALID_FILE_SIZE && GetLastError() != ERROR_SUCCESS) got = 0;
  else if (!ReadBlock(header, &got)) got = 0;
  if (got != PKX_HEADER_SIZE) {
    CloseFile();
    LOG_ERROR("Not a valid PKX file header", path, nullptr);
    return ZPK_PKX_CORRUPT;
  }
  // The header is checked before its directorySize is used, since that value decides how much is
  // allocated and read next.
  if (!pkx_CheckHeader(header, PKX_HEADER_SIZE, fileSize)) {
    CloseFile();
    LOG_CALLED_BY();
    return ZPK_PKX_CORRUPT;
  }
  uint32_t size;
  // Copied out bytewise because header is a plain byte array with no alignment promised for a
  // 32-bit read.
  std::memcpy(&size, header + offsetof(PKX_HEADER, directorySize), 4);
  image = static_cast<uint8_t*>(mem_Alloc(pool, size, 4));
  if (!image) {
    CloseFile();
    LOG_CALLED_BY();
    return ZPK_FAILED;
  }
  // The rest of the directory follows the header: one read, no seek.
  std::memcpy(image, header, PKX_HEADER_SIZE);
  // ReadBlock takes the wanted count in got and leaves the delivered count there, so a short read
  // shows up as a mismatch even when the call succeeds.
  got = size - PKX_HEADER_SIZE;
  const bool read = ReadBlock(image + PKX_HEADER_SIZE, &got) && got == size - PKX_HEADER_SIZE;
  CloseFile();
  if (!read || !tree.Attach(image, size, fileSize)) {
    mem_Free(image);
    image = nullptr;
    LOG_ERROR("Can't read PKX directory : ", path, nullptr);
    return ZPK_PKX_CORRUPT;
  }
  return ZPK_OK;
}

// Opens packagePath, or creates it with nodeCount nodes when it is missing and create is set. For
// a package that exists nodeCount has no effect, as its table size comes from its own header.
uint32_t ZPK310_PakFileHandler::Init(const char* packagePath, uint8_t create, uint8_t readOnlyFlag,
                                     uint32_t nodeCount) {
  if (!CheckInitialised(__LINE__)) return ZPK_FAILED;
  // An open batch belongs to the package in path, so it has to be committed before path is
  // overwritten below.
  if (batching) EndBatch();
  // Cleared here and set again on the last step, so that after any failed return the object
  // refuses calls instead of working on a half-opened package.
  pkxInitialised = 0;
  readOnly = readOnlyFlag;
  tree.Detach();
  if (image) mem_Free(image);
  image = nullptr;
  if (!packagePath || !packagePath[0]) {
    LOG_ERROR("NULL pointer passed to function", nullptr, nullptr);
    return ZPK_FAILED;
  }
  if (std::strlen(packagePath) >= sizeof path) {
    LOG_ERROR("Path too long : ", packagePath, nullptr);
    return ZPK_FAILED;
  }
  std::strcpy(path, packagePath);
  // Rounds up to the next multiple of 32, as the bitmap needs: 100 becomes 128 and 65500 becomes
  // 65504. Larger counts are left as they are and refused below if a package has to be created.
  if (nodeCount % 32 != 0) {
    LOG_INFO("Maxnodes must dividable by 32 adjusting", nullptr, nullptr);
    // Counts near the top of the range stay too large instead of wrapping to 0.
    nodeCount = nodeCount > PKX_MAX_NODES ? nodeCount : nodeCount + (32 - nodeCount % 32);
  }
  // The package stays open for ReadDirectory. One that is there but cannot
  // be opened is not taken for missing (and replaced by an empty one).
  const bool exists = OpenFile(path, 0, 1) != 0;
  HOSTFILES_STAT st;
  if (!exists && hostfiles_Stat(path, &st)) {
    LOG_ERROR("Can't open file : ", path, nullptr);
    return ZPK_CANT_OPEN;
  }
  // What a run that died while changing the package left beside it.
  if (const DWORD stale = hostfiles_RemoveStaleTemps(path, "PKX")) {
    char count[16];
    std::snprintf(count, sizeof count, " %u", static_cast<unsigned>(stale));
    LOG_INFO("Removed stale temporary files of ", path, count);
  }
  if (!exists) {
    if (!create) {
      LOG_ERROR("Fatal the requested pkx file dosn't exist : ", path, nullptr);
      return ZPK_CANT_OPEN;
    }
    if (nodeCount > PKX_MAX_NODES) {
      char count[16];
      std::snprintf(count, sizeof count, "%u", static_cast<unsigned>(nodeCount));
      LOG_ERROR("Maxnodes too large (at most 65504) : ", count, nullptr);
      return ZPK_FAILED;
    }
    const uint32_t r = CreateEmpty(nodeCount);
    if (r != ZPK_OK) {
      LOG_CALLED_BY();
      return r;
    }
  }
  // After CreateEmpty no handle from the first look is open, so exists is also the right answer to
  // whether ReadDirectory can continue with the open file.
  const uint32_t r = ReadDirectory(exists);
  if (r != ZPK_OK) {
    LOG_CALLED_BY();
    return r;
  }
  pkxInitialised = 1;
  return ZPK_OK;
}

// The result depends on the main package alone: an alternate that cannot be opened is dropped with
// a warning. An alternate with the same path in other letter case is ignored, as it would just
// search the same package twice.
uint32_t ZPK310_PakFileHandler::InitWithAlternate(const char* packagePath,
                                                  const char* alternatePath, uint8_t create,
                                                  uint8_t readOnlyFlag, uint32_t nodeCount) {
  if (alternatePath && alternatePath[0] && packagePath && !sameNoCase(packagePath, alternatePath)) {
    if (!pakAlternate) pakAlternate = new ZPK310_PakFileHandler();
    if (pakAlternate->Init(alternatePath, create, readOnlyFlag, nodeCount) != ZPK_OK) {
      LOG_WARNING("Cannot initialize alternate PKX FILE", alternatePath, nullptr);
      delete pakAlternate;
      pakAlternate = nullptr;
    }
  }
  return Init(packagePath, create, readOnlyFlag, nodeCount);
}

// ---------------------------------------------------------------------------
// Lookups and reading

bool ZPK310_PakFileHandler::UpperCopy(const char* text, char* out, uint32_t size) {
  // size includes the terminator, so the longest text accepted has size - 1 characters.
  if (std::strlen(text) >= size) {
    LOG_ERROR("Name too long : ", text, nullptr);
    return false;
  }
  std::strcpy(out, text);
  NameToUpper(out);
  return true;
}

// Looks up a file or a directory. On failure it has already logged the cause, and result holds the
// code to return; on success result is not touched. The split path stays in tree for later steps
// such as AddFileNode.
bool ZPK310_PakFileHandler::FindEntry(const char* name, uint16_t* node, uint32_t* result) {
  uint32_t count;
  if (!tree.SplitPath(name, &count)) {
    LOG_ERROR(kSplitError, name, nullptr);
    *result = ZPK_FAILED;
    return false;
  }
  if (!tree.FindPath(node)) {
    LOG_ERROR("Can't find file", name, nullptr);
    *result = ZPK_NOT_FOUND;
    return false;
  }
  return true;
}

// Like FindEntry, but a directory of that name counts as not found, so callers may use the node's
// data fields.
bool ZPK310_PakFileHandler::FindFile(const char* name, uint16_t* node, uint32_t* result) {
  if (!FindEntry(name, node, result)) return false;
  if (!isFile(tree.Node(*node))) {
    LOG_ERROR("Can't find file", name, nullptr);
    *result = ZPK_NOT_FOUND;
    return false;
  }
  return true;
}

// In a batch, new entries exist only in the replacement file, and their node positions refer to
// it; it holds the old data too, so one path serves both.
const char* ZPK310_PakFileHandler::DataPath() const { return batching ? batchPath : path; }

// position counts from the start of the data area. The file is opened and closed on each call, so
// no handle is held between reads. A return of ZPK_OK does not promise size bytes: callers compare
// done with what they asked for.
uint32_t ZPK310_PakFileHandler::ReadData(uint32_t position, void* buffer, uint32_t size,
                                         uint32_t* done) {
  *done = 0;
  if (!OpenFile(DataPath(), 0, 1)) {
    LOG_ERROR("Can't open file : ", path, nullptr);
    return ZPK_CANT_OPEN;
  }
  if (!Seek(int64_t(tree.Header()->directorySize) + position, FILE_BEGIN)) {
    CloseFile();
    LOG_CALLED_BY();
    return ZPK_FAILED;
  }
  uint32_t got = size;
  const bool ok = ReadBlock(buffer, &got);
  CloseFile();
  if (!ok) {
    LOG_CALLED_BY();
    return ZPK_READ_FAILED;
  }
  *done = got;
  return ZPK_OK;
}

// Reads the container header from disk and returns the size it records. The result is 0 for a
// directory, for an entry no longer than the header, for a failed read and for data without the
// magic, so 0 means "not known" as much as empty.
uint32_t ZPK310_PakFileHandler::OriginalSize(uint16_t node) {
  const PKX_NODE* n = tree.Node(node);
  if (!isFile(n) || n->size <= CKX1_HEADER_SIZE) return 0;
  CKX1_HEADER header;
  uint32_t done = 0;
  if (ReadData(n->dataPosition, &header, sizeof header, &done) != ZPK_OK || done != sizeof header ||
      std::memcmp(header.magic, "CKX1", 4) != 0)
    return 0;
  return header.originalSize;
}

// A directory counts as existing too. A missing name is an ordinary answer here and is not logged
// by this method.
uint32_t ZPK310_PakFileHandler::Exists(const char* name) {
  if (!pkxInitialised) {
    LOG_ERROR(kNotInit, nullptr, nullptr);
    return ZPK_PKX_NOT_INIT;
  }
  uint32_t count;
  if (!name || !tree.SplitPath(name, &count)) {
    LOG_ERROR(kSplitError, name, nullptr);
    return ZPK_FAILED;
  }
  uint16_t node;
  return tree.FindPath(&node) ? ZPK_OK : ZPK_NOT_FOUND;
}

// size may be null, which makes this a plain existence test; LoadFileEx asks the alternate package
// that way.
uint32_t ZPK310_PakFileHandler::GetFileSize(const char* name, uint32_t* size, uint8_t decoded) {
  if (!pkxInitialised) return ZPK_PKX_NOT_INIT;
  uint32_t count;
  if (!name || !tree.SplitPath(name, &count)) return ZPK_FAILED;
  uint16_t node;
  if (!tree.FindPath(&node)) return ZPK_NOT_FOUND;
  if (size) {
    const PKX_NODE* n = tree.Node(node);
    // A container entry (encrypted only, or stored to protect plain data
    // that begins with the magic, as well) has its original size in its
    // header: the size a load gives.
    *size = n->size;
    if (decoded && isFile(n) && n->size > CKX1_HEADER_SIZE) {
      // A plain file without the magic yields 0 and has no container bits, so it keeps its stored
      // size. An entry with container bits whose header cannot be read reports 0, not the stored
      // size, which would be a wrong answer for a decoded load.
      const uint32_t original = OriginalSize(node);
      if (original || containerBits(n)) *size = original;
    }
  }
  return ZPK_OK;
}

uint32_t ZPK310_PakFileHandler::GetFileTime(const char* name, uint32_t* seconds) {
  if (!pkxInitialised) return ZPK_PKX_NOT_INIT;
  if (!name || !seconds) {
    LOG_ERROR("NULL pointer passed to function", nullptr, nullptr);
    return ZPK_BAD_ARGUMENT;
  }
  uint16_t node;
  uint32_t result;
  if (!FindEntry(name, &node, &result)) return result;
  *seconds = tree.Node(node)->time;
  return ZPK_OK;
}

// size is both the buffer size and the number of bytes wanted. Asking for 150 bytes of a 100-byte
// entry fills 100 and returns ZPK_SHORT_READ, so the buffer may hold data even on failure.
uint32_t ZPK310_PakFileHandler::ReadWhole(const char* name, void* buffer, uint32_t size) {
  if (!pkxInitialised) {
    LOG_ERROR("PKX not initlized", nullptr, nullptr);
    return ZPK_PKX_NOT_INIT;
  }
  if (!name || !buffer || size == 0) {
    LOG_ERROR("NULL pointer passed to function", nullptr, nullptr);
    return ZPK_BAD_ARGUMENT;
  }
  uint16_t node;
  uint32_t result;
  if (!FindFile(name, &node, &result)) return result;
  const PKX_NODE* n = tree.Node(node);
  // Never past the entry, whatever the caller asks.
  uint32_t done = 0;
  const uint32_t r = ReadData(n->dataPosition, buffer, std::min(size, uint32_t{n->size}), &done);
  if (r != ZPK_OK) {
    LOG_CALLED_BY();
    return r;
  }
  if (done < size) {
    LOG_ERROR("Can't read whole file into memory", name, nullptr);
    return ZPK_SHORT_READ;
  }
  return ZPK_OK;
}

// Tries the alternate package first and falls back to this one if the name is missing there or its
// load fails. The returned block comes from blockPool, and size receives the unwrapped length.
void* ZPK310_PakFileHandler::LoadFileEx(const char* name, uint32_t* size, void* blockPool) {
  if (!pkxInitialised) {
    LOG_ERROR(kNotInit, nullptr, nullptr);
    return nullptr;
  }
  if (!size || !name) {
    LOG_ERROR("NULL pointer passed to function", nullptr, nullptr);
    return nullptr;
  }
  if (pakAlternate && pakAlternate->GetFileSize(name, nullptr, 0) == ZPK_OK) {
    if (void* data = pakAlternate->LoadFileEx(name, size, blockPool)) return data;
    LOG_WARNING("Error occured while loading from alternate PKX file fall back to regular PKX file",
                nullptr, nullptr);
  }
  uint32_t stored = 0;
  // The class name in the call binds it to this class's own method, so the size and the bytes read
  // below come from the same package even if a derived class has its own version.
  if (ZPK310_PakFileHandler::GetFileSize(name, &stored, 0) != ZPK_OK) {
    LOG_ERROR("Can't get size of (file problably dosn't exist) ", name, nullptr);
    return nullptr;
  }
  // Null is the failure result, so an empty entry cannot be handed out as a successful load.
  if (stored == 0) {
    LOG_ERROR("File is empty", name, nullptr);
    return nullptr;
  }
  void* read = mem_Alloc(blockPool, stored, 1);
  if (!read) {
    LOG_CALLED_BY();
    return nullptr;
  }
  if (ZPK310_PakFileHandler::ReadWhole(name, read, stored) != ZPK_OK) {
    mem_Free(read);
    LOG_CALLED_BY();
    return nullptr;
  }
  void* data = ContainerUnwrap(read, stored, size, blockPool);
  if (!data) {
    LOG_CALLED_BY();
    return nullptr;
  }
  return data;
}

// Bit 1 of mode asks for a system handle; otherwise a C stream is opened, binary when bit 2 is
// set. One of the two fields is filled on success and neither on failure. The caller owns what was
// opened.
uint32_t ZPK310_PakFileHandler::OpenStream(const char* name, FILE_STREAM* stream, uint32_t mode) {
  if (!pkxInitialised) {
    LOG_ERROR(kNotInit, nullptr, nullptr);
    return ZPK_PKX_NOT_INIT;
  }
  if (!name || !stream) {
    LOG_ERROR("NULL pointer passed to function", nullptr, nullptr);
    return ZPK_BAD_ARGUMENT;
  }
  stream->handle = nullptr;
  stream->stream = nullptr;
  uint16_t node;
  uint32_t result;
  if (!FindFile(name, &node, &result)) return result;
  const PKX_NODE* n = tree.Node(node);
  const uint64_t start = uint64_t(tree.Header()->directorySize) + n->dataPosition;
  // An absolute position in the package, not a length. Readers have to stop there themselves,
  // because the handle covers the whole package and other entries' bytes may follow.
  stream->endPosition = uint32_t(start + n->size);
  if (mode & 1) {
    HANDLE h = CreateFileA(DataPath(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      LOG_ERROR("Can't open file", name, nullptr);
      return ZPK_FAILED;
    }
    if (!seekHandle(h, start)) {
      CloseHandle(h);
      LOG_ERROR("Can't set position to", name, nullptr);
      return ZPK_CANT_POSITION;
    }
    stream->handle = h;
    return ZPK_OK;
  }
  FILE* f = hostfiles_fopen(DataPath(), (mode & 2) ? "rb" : "r");
  if (!f) {
    LOG_ERROR("Can't open file", path, nullptr);
    return ZPK_NOT_FOUND;
  }
  if (std::fseek(f, long(start), SEEK_SET) != 0) {
    std::fclose(f);
    LOG_ERROR("Can't set position to", name, nullptr);
    return ZPK_CANT_POSITION;
  }
  stream->stream = f;
  return ZPK_OK;
}

// ---------------------------------------------------------------------------
// Listings

uint32_t ZPK310_PakFileHandler::PkxDir(uint8_t first, const char* directory, DIR_ENTRY* entry) {
  return PkxDirMask(first, directory, "*.*", entry);
}

// Works as an iterator: a call with first set collects the matching nodes into a list kept in
// entry and returns the first one, and later calls with first 0 return one more each. The same
// entry and directory must be passed every time, since the directory text is copied into the
// results. The list is freed when ZPK_NO_MORE_ENTRIES is reached at its end.
uint32_t ZPK310_PakFileHandler::PkxDirMask(uint8_t first, const char* directory, const char* mask,
                                           DIR_ENTRY* entry) {
  if (!pkxInitialised) {
    LOG_ERROR(kNotInit, nullptr, nullptr);
    return ZPK_PKX_NOT_INIT;
  }
  if (!entry || !directory || !mask) {
    LOG_ERROR("NULL pointer passed to function", nullptr, nullptr);
    return ZPK_BAD_ARGUMENT;
  }
  char dir[ZPK_PATH_SIZE];
  // One byte is held back for the separator added below, so dir still fits when the text has the
  // greatest length allowed.
  if (!UpperCopy(directory, dir, sizeof dir - 1)) return ZPK_FAILED;
  for (char* c = dir; *c; ++c)
    if (*c == '/') *c = '\\';
  const size_t dirLength = std::strlen(dir);
  // An empty directory gets no separator, so names from the top level are returned without a
  // leading one.
  if (dirLength > 0 && dir[dirLength - 1] != '\\' && dir[dirLength - 1] != '/') std::strcat(dir, "\\");
  if (first) {
    // A listing given up before its end leaves its list behind: drop it.
    EndListing(entry);
    char upperMask[PKX_MASK_SIZE];
    if (!UpperCopy(mask, upperMask, sizeof upperMask) || !tree.SetMask(upperMask)) {
      LOG_CALLED_BY();
      return ZPK_FAILED;
    }
    char pattern[ZPK_PATH_SIZE + 2];
    // The star stands in for a file name, so that SplitPath takes the whole directory as directory
    // parts: "A\B\" becomes "A\B\*" with two parts, and the top level becomes "*" with none.
    std::snprintf(pattern, sizeof pattern, "%s*", dir);
    uint32_t count;
    if (!tree.SplitPath(pattern, &count)) {
      LOG_ERROR(kSplitError, directory, nullptr);
      return ZPK_FAILED;
    }
    // The top level of an empty package is an empty listing; a directory
    // in it is missing.
    if (count > 0 && tree.Header()->root == PKX_NONE) {
      LOG_ERROR("PKX is empty", nullptr, nullptr);
      return ZPK_NO_SUCH_DIR;
    }
    uint16_t dirNode = PKX_NONE;
    if (!tree.FindParentDir(&dirNode)) {
      LOG_ERROR("No such dir", directory, nullptr);
      return ZPK_NO_SUCH_DIR;
    }
    const uint16_t start = dirNode == PKX_NONE ? tree.Header()->root : tree.Node(dirNode)->firstChild;
    if (start == PKX_NONE) return ZPK_NO_MORE_ENTRIES;
    // The first walk counts and the second fills a list of exactly that size. With no match there
    // is no list, and the code below ends the listing at once. A package has at most 65504 nodes,
    // so the count fits 16 bits.
    const uint32_t found = tree.CollectNodes(start, nullptr, 0, true);
    if (found > 0) {
      entry->entryList = static_cast<uint16_t*>(mem_Alloc(pool, found * 2u, 2));
      if (!entry->entryList) {
        LOG_CALLED_BY();
        return ZPK_FAILED;
      }
      entry->entryCount = uint16_t(tree.CollectNodes(start, entry->entryList, found, false));
      listings.push_back({entry->entryList, entry->entryCount});
    }
  }
  // The list pointer and count lie in the caller's structure, so they are used only if the list is
  // registered here, and no further than its recorded length. An entry that was never started thus
  // gives an empty listing.
  const LISTING* own = OwnListing(entry);
  const uint16_t listed = own ? std::min(entry->entryCount, own->count) : 0;
  while (entry->entryIndex < listed) {
    const uint16_t node = entry->entryList[entry->entryIndex++];
    if (!tree.IsUsed(node)) continue;  // taken out since the first call
    const PKX_NODE* n = tree.Node(node);
    // A path that does not fit is logged and skipped, so one long name does not end the listing.
    const size_t dirLen = std::strlen(dir), nameLen = std::strlen(n->name);
    if (dirLen + nameLen >= sizeof entry->fullPath) {
      LOG_ERROR("Path too long : ", dir, n->name);
      continue;
    }
    std::memcpy(entry->directory, dir, dirLen + 1);
    std::memcpy(entry->name, n->name, nameLen + 1);
    std::memcpy(entry->fullPath, dir, dirLen);
    std::memcpy(entry->fullPath + dirLen, n->name, nameLen + 1);
    entry->type = n->type;
    entry->size = isFile(n) ? n->size : 0;
    entry->time = n->time;
    // This opens and reads the package for container entries alone; plain files report 0 and cost
    // no disk access.
    entry->originalSize = containerBits(n) ? OriginalSize(node) : 0;
    return ZPK_OK;
  }
  EndListing(entry);
  return ZPK_NO_MORE_ENTRIES;
}

// The pointer returned points into listings and goes stale when that vector grows or loses an
// element.
const ZPK310_PakFileHandler::LISTING* ZPK310_PakFileHandler::OwnListing(
    const DIR_ENTRY* entry) const {
  if (!entry->entryList) return nullptr;
  for (const LISTING& l : listings)
    if (l.list == entry->entryList) return &l;
  return nullptr;
}

// Frees the list only when it is one of this object's; any other pointer is just cleared. Calling
// it again on the same entry does nothing more.
void ZPK310_PakFileHandler::EndListing(DIR_ENTRY* entry) {
  if (const LISTING* own = OwnListing(entry)) {
    mem_Free(own->list);
    // The index comes from the distance between own and the vector's first element. The list is
    // freed before this because own refers to the element being erased.
    listings.erase(listings.begin() + (own - listings.data()));
  }
  entry->entryList = nullptr;
  entry->entryIndex = entry->entryCount = 0;
}

// ---------------------------------------------------------------------------
// Rewriting the package

bool ZPK310_PakFileHandler::SaveImage() {
  const uint32_t size = tree.ImageSize();
  if (savedImage) mem_Free(savedImage);
  savedImage = static_cast<uint8_t*>(mem_Alloc(pool, size, 4));
  if (!savedImage) return false;
  std::memcpy(savedImage, image, size);
  return true;
}

// Takes the snapshot over as the live image instead of copying it back. Node and header pointers
// fetched earlier point into the freed block and must not be used after this.
void ZPK310_PakFileHandler::RestoreImage() {
  if (!savedImage) return;
  // The saved image may be of another node count (Rebuild): it replaces the
  // current block.
  mem_Free(image);
  image = savedImage;
  savedImage = nullptr;
  tree.Use(image);
}

// Starts a replacement file and writes the given ranges into it back to back from imageSize on;
// the directory area before that is filled by RewriteCommit. Range positions refer to the package
// as it is on disk, while imageSize may belong to a directory of another size, as in Rebuild.
bool ZPK310_PakFileHandler::RewriteBegin(uint32_t imageSize, const DATA_RANGE* ranges,
                                         uint32_t count) {
  RewriteAbort();
  // The temporary file goes beside the package, so that the final rename
  // stays on one file system; it is named after the package and has its
  // mode and owner, and one that a killed run left is removed here or at the
  // next Init.
  batchFile = hostfiles_CreateReplacement(path, "PKX", batchPath, sizeof batchPath);
  if (batchFile == INVALID_HANDLE_VALUE) {
    LOG_ERROR("Can't get temp file name", path, ErrorNumberText(" "));
    return false;
  }
  // With no ranges, as in a rebuild without files, the new file needs nothing from the old one.
  if (count == 0) return true;
  HANDLE source = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  uint8_t* block = static_cast<uint8_t*>(mem_Alloc(pool, kCopyBlock, 4));
  bool ok = source != INVALID_HANDLE_VALUE && block && seekHandle(batchFile, imageSize);
  if (source == INVALID_HANDLE_VALUE) LOG_ERROR("Can't open file : ", path, ErrorNumberText(" "));
  // Taken from the directory tree works on at the moment, so a caller that changes the table size
  // has to switch tree over after this call, not before.
  const uint64_t dataStart = tree.Header()->directorySize;
  for (uint32_t i = 0; ok && i < count; ++i) {
    ok = seekHandle(source, dataStart + ranges[i].position);
    // The target was positioned once and just grows, while the source jumps to each range. A range
    // of 100000 bytes is copied as three blocks of 32768 and one of 1696. A short read ends the
    // copy, because the data would no longer match the directory.
    for (uint32_t left = ranges[i].size; ok && left > 0;) {
      const uint32_t chunk = std::min(left, kCopyBlock);
      DWORD got = 0;
      ok = ReadFile(source, block, chunk, &got, nullptr) && got == chunk;
      if (!ok) LOG_ERROR("Can't read file : ", path, ErrorNumberText(" "));
      if (ok) ok = writeAll(batchFile, block, chunk);
      if (!ok) LOG_ERROR("Can't write file :", batchPath, ErrorNumberText(" "));
      left -= chunk;
    }
  }
  if (block) mem_Free(block);
  if (source != INVALID_HANDLE_VALUE) CloseHandle(source);
  // After a failure the unfinished file is gone, so callers have nothing of it to clean up.
  if (!ok) RewriteAbort();
  return ok;
}

// Positions before each write, since entry data and the directory are not written in file order. A
// size of 0 is allowed for empty entries. A failure leaves the file in place for the caller to
// abort.
bool ZPK310_PakFileHandler::RewriteWrite(uint64_t offset, const void* data, uint32_t size) {
  if (!seekHandle(batchFile, offset) || (size > 0 && !writeAll(batchFile, data, size))) {
    LOG_ERROR("Can't write file :", batchPath, ErrorNumberText(" "));
    return false;
  }
  return true;
}

// Writes the directory, cuts the file to its length, flushes it and then renames it. The flush
// comes before the rename so that the package name does not come to stand for bytes not yet handed
// to the disk. Each failure removes the replacement and leaves the package as it was.
bool ZPK310_PakFileHandler::RewriteCommit() {
  const PKX_HEADER* h = tree.Header();
  // Only a directory that would open again replaces the package.
  ZPK310_PakDirectory check;
  // A second directory object does the check, so tree keeps working on the same image whatever the
  // outcome.
  if (!check.Attach(image, h->directorySize, uint64_t(h->directorySize) + h->dataSize)) {
    LOG_ERROR("PKX directory would not open again, package not changed : ", path, nullptr);
    RewriteAbort();
    return false;
  }
  // Cut what a failed store may have left behind the data area.
  bool ok = RewriteWrite(0, image, h->directorySize) &&
            seekHandle(batchFile, uint64_t(h->directorySize) + h->dataSize) &&
            SetEndOfFile(batchFile) && FlushFileBuffers(batchFile);
  if (!ok) {
    LOG_ERROR("Can't write file :", batchPath, ErrorNumberText(" "));
    RewriteAbort();
    return false;
  }
  // Renamed while still open, so that it is never taken for a stale one.
  if (!MoveFileExA(batchPath, path, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    LOG_ERROR("Can't replace file : ", path, ErrorNumberText(" "));
    RewriteAbort();
    return false;
  }
  // batchPath no longer names a file of ours once the rename is done; the invalid handle keeps a
  // later RewriteAbort from deleting by that name.
  CloseHandle(batchFile);
  batchFile = INVALID_HANDLE_VALUE;
  return true;
}

// Does nothing when no replacement is under way, so it can be called on any error path. A batch
// cannot go on without its file, so batching is cleared along with it.
void ZPK310_PakFileHandler::RewriteAbort() {
  if (batchFile == INVALID_HANDLE_VALUE) return;
  DeleteFileA(batchPath);
  CloseHandle(batchFile);
  batchFile = INVALID_HANDLE_VALUE;
  batching = 0;
}

// Copies the whole data area once, so that later changes need no copy of their own. A second call
// during a batch joins it; batches do not nest, and the first EndBatch ends it.
uint32_t ZPK310_PakFileHandler::BeginBatch() {
  if (!pkxInitialised) {
    LOG_ERROR(kNotInit, nullptr, nullptr);
    return ZPK_PKX_NOT_INIT;
  }
  if (readOnly) {
    LOG_ERROR("PKX in read only mode", nullptr, nullptr);
    return ZPK_READ_ONLY;
  }
  if (batching) return ZPK_OK;
  const DATA_RANGE all = {0, tree.Header()->dataSize};
  if (!RewriteBegin(tree.ImageSize(), &all, 1)) {
    LOG_CALLED_BY();
    return ZPK_CANT_OPEN;
  }
  batching = 1;
  return ZPK_OK;
}

uint32_t ZPK310_PakFileHandler::EndBatch() {
  if (!batching) return ZPK_OK;
  // Cleared before the commit, because DataPath must lead back to the package whether or not the
  // rename succeeds.
  batching = 0;
  if (!RewriteCommit()) {
    // The package keeps what it held before the batch.
    LOG_CALLED_BY();
    // The image in memory already holds the batch's changes, which did not reach the package, so
    // it is read again from disk. If that fails too, the object refuses further calls until Init.
    if (ReadDirectory() != ZPK_OK) pkxInitialised = 0;
    return ZPK_WRITE_FAILED;
  }
  return ZPK_OK;
}

// ---------------------------------------------------------------------------
// Changes

uint32_t ZPK310_PakFileHandler::FinishChange(uint32_t result, int32_t line) {
  if (result != ZPK_OK) {
    if (!batching) RewriteAbort();
    RestoreImage();
    log_Report(nullptr, "Called by module ->", nullptr, nullptr, line, __FILE__);
  } else if (savedImage) {
    mem_Free(savedImage);
    savedImage = nullptr;
  }
  return result;
}

// Adds the last split path to the tree, creating missing directories from the top down: for
// "A\B\C.TXT", A goes into the top level, B into A and the file into B. PKX_NONE means the node
// map is full or a part names a file; directories added before that stay, so the caller has to
// restore the image.
uint16_t ZPK310_PakFileHandler::AddFileNode(uint16_t* existing) {
  *existing = PKX_NONE;
  uint16_t dir = PKX_NONE;
  for (uint32_t i = 0; i < tree.partCount; ++i) {
    const uint16_t n = tree.InsertNode(tree.parts[i], dir, PKX_TYPE_DIR, dir != PKX_NONE);
    if (n == PKX_NONE) {
      LOG_CALLED_BY();
      return PKX_NONE;
    }
    if (tree.Node(n)->type != PKX_TYPE_DIR) {
      LOG_ERROR("Not a directory : ", tree.parts[i], nullptr);
      return PKX_NONE;
    }
    dir = n;
  }
  // InsertNode returns a new or an existing node in the same way; an unchanged node count shows
  // that the name was already there.
  const uint32_t before = tree.Header()->usedNodes;
  const uint16_t n = tree.InsertNode(tree.name, dir, PKX_TYPE_FILE, dir != PKX_NONE);
  if (n == PKX_NONE) {
    LOG_CALLED_BY();
    return PKX_NONE;
  }
  if (tree.Header()->usedNodes == before) *existing = n;
  return n;
}

// Deletes the node and then climbs through its directories while they are left empty. Removing the
// sole file of "A\B" takes B and A with it; the climb stops at a directory with other entries or
// at the top level. When ok is false some nodes may already be gone, and the caller has to restore
// the image.
void ZPK310_PakFileHandler::RemoveWithEmptyParents(uint16_t node, bool* ok) {
  uint16_t owner = PKX_NONE;
  *ok = tree.RemoveNode(node, &owner);
  while (*ok && owner != PKX_NONE && tree.Node(owner)->firstChild == PKX_NONE) {
    // Copied because RemoveNode overwrites owner with the next directory up.
    const uint16_t dir = owner;
    *ok = tree.RemoveNode(dir, &owner);
  }
}

// Stores data as an entry, creating its directories as needed. Replacing an entry reuses its node,
// but the bytes go to the end of the data area. A time of 0 means now.
uint32_t ZPK310_PakFileHandler::WriteFileEx(const char* name, const void* data, uint32_t size,
                                            uint16_t flags, uint32_t time) {
  if (!pkxInitialised) {
    LOG_ERROR(kNotInit, nullptr, nullptr);
    return ZPK_PKX_NOT_INIT;
  }
  if (readOnly) {
    LOG_ERROR("PKX in read only mode", nullptr, nullptr);
    return ZPK_READ_ONLY;
  }
  if (!name || (!data && size > 0)) {
    LOG_ERROR("NULL pointer passed to function", nullptr, nullptr);
    return ZPK_BAD_ARGUMENT;
  }
  uint32_t count;
  if (!tree.SplitPath(name, &count)) {
    LOG_ERROR(kSplitError, name, nullptr);
    return ZPK_FAILED;
  }
  uint16_t old = PKX_NONE;
  if (tree.FindPath(&old)) {
    if (!isFile(tree.Node(old))) {
      LOG_ERROR("Not a file ", name, nullptr);
      return ZPK_FAILED;
    }
    if (!(flags & ZPK_WRITE_OVERWRITE)) {
      LOG_INFO("File exist and not allowed to overwrite", name, nullptr);
      return ZPK_EXISTS;
    }
  }
  // stored may lie in the work block, so work is released only after the data has been written.
  const void* stored;
  uint32_t storedSize;
  void* work;
  uint16_t storedFlags;
  if (!ContainerWrap(data, size, flags, &stored, &storedSize, &work, &storedFlags)) {
    LOG_CALLED_BY();
    return ZPK_FAILED;
  }
  uint32_t result = ZPK_OK;
  const PKX_HEADER* h = tree.Header();
  // Without a batch the new package holds the old data without the replaced
  // file's bytes; in a batch they stay until Rebuild.
  DATA_RANGE keep[2] = {{0, h->dataSize}, {0, 0}};
  uint32_t keepCount = 1;
  if (old != PKX_NONE) {
    const PKX_NODE* o = tree.Node(old);
    // The data before and after the replaced entry: for one at 100 with 50 bytes in a data area of
    // 400, the ranges are {0, 100} and {150, 250}, 350 bytes in all.
    keep[0].size = o->dataPosition;
    keep[1] = {o->dataPosition + o->size, h->dataSize - o->dataPosition - o->size};
    keepCount = 2;
  }
  if (!SaveImage()) {
    result = ZPK_FAILED;
  } else if (!batching && !RewriteBegin(h->directorySize, keep, keepCount)) {
    LOG_ERROR("Can't open file : ", path, nullptr);
    result = ZPK_CANT_OPEN;
  } else {
    PKX_HEADER* hw = tree.Header();
    if (old != PKX_NONE && !batching) {
      PKX_NODE* o = tree.Node(old);
      const uint32_t oldPosition = o->dataPosition, oldSize = o->size;
      // Brings the directory in line with the copy, in which the old bytes are missing: an entry
      // at 150 moves to 100 and dataSize drops from 400 to 350, where the new data then starts.
      tree.ShiftDataPositions(oldPosition, oldSize);
      hw->dataSize -= oldSize;
    }
    uint16_t existing;
    // The path split at the start is still the current one in tree, so AddFileNode can use it.
    // FindPath has already shown that the name is free, which is why existing is not looked at.
    const uint16_t node = old != PKX_NONE ? old : AddFileNode(&existing);
    if (node == PKX_NONE) {
      result = ZPK_WRITE_FAILED;
    } else if (uint64_t(hw->directorySize) + hw->dataSize + storedSize > 0xFFFFFFFFull) {
      // The sum is formed in 64 bits so that it cannot wrap: 5000 bytes of directory, 4294960000
      // of data and 3000 more make 4294968000, above the limit of 4294967295.
      LOG_ERROR("PKX file too large for : ", name, nullptr);
      result = ZPK_WRITE_FAILED;
    } else {
      PKX_NODE* n = tree.Node(node);
      // The type is set anew even for a reused node, so container flags of the old content do not
      // survive a plain store.
      n->type = uint16_t(PKX_TYPE_FILE | storedFlags);
      n->time = time ? time : nowSeconds();
      n->dataPosition = hw->dataSize;
      n->size = storedSize;
      // The data goes in before the directory that points at it.
      if (!RewriteWrite(uint64_t(hw->directorySize) + hw->dataSize, stored, storedSize)) {
        result = ZPK_WRITE_FAILED;
      } else {
        // Raised only after the bytes are written. In a batch the directory remains in memory
        // until EndBatch; otherwise it is committed now.
        hw->dataSize += storedSize;
        if (!batching && !RewriteCommit()) result = ZPK_WRITE_FAILED;
      }
    }
  }
  if (work) mem_Free(work);
  return FinishChange(result, __LINE__);
}

// Removes a file and any directories this leaves empty; a directory itself cannot be deleted by
// name.
uint32_t ZPK310_PakFileHandler::DeleteFile(const char* name) {
  if (!pkxInitialised) {
    LOG_ERROR(kNotInit, nullptr, nullptr);
    return ZPK_PKX_NOT_INIT;
  }
  if (readOnly) {
    LOG_ERROR("PKX in read only mode", nullptr, nullptr);
    return ZPK_READ_ONLY;
  }
  if (!name) {
    LOG_ERROR("NULL pointer passed to function", nullptr, nullptr);
    return ZPK_BAD_ARGUMENT;
  }
  uint16_t node;
  uint32_t found;
  if (!FindEntry(name, &node, &found)) return found;
  if (!isFile(tree.Node(node))) {
    LOG_ERROR("Not a file ", name, nullptr);
    return ZPK_NOT_FOUND;
  }
  if (!SaveImage()) {
    LOG_CALLED_BY();
    return ZPK_FAILED;
  }
  const PKX_HEADER* h = tree.Header();
  // Read before the removal frees the node, because both values are still needed to close the gap
  // afterwards.
  const uint32_t position = tree.Node(node)->dataPosition, size = tree.Node(node)->size;
  const DATA_RANGE keep[2] = {{0, position}, {position + size, h->dataSize - position - size}};
  uint32_t result = ZPK_OK;
  if (!batching && !RewriteBegin(h->directorySize, keep, 2)) {
    result = ZPK_FAILED;
  } else {
    bool ok;
    RemoveWithEmptyParents(node, &ok);
    if (!ok) {
      result = ZPK_PKX_CORRUPT;
    } else if (!batching) {
      // Closes the gap to match the copy, which lacks these bytes. In a batch they are still in
      // the replacement file, so positions and dataSize stay unchanged there until Rebuild packs
      // the data.
      tree.ShiftDataPositions(position, size);
      tree.Header()->dataSize -= size;
      if (!RewriteCommit()) result = ZPK_FAILED;
    }
  }
  return FinishChange(result, __LINE__);
}

// Moves a file's node to another name or directory. tree holds one split path at a time, so the
// new name is split for the check, then the old one for the lookup, and the new one again for the
// insertion. Names are upper-cased, so a change of letter case alone is refused as an existing
// name.
uint32_t ZPK310_PakFileHandler::Rename(const char* oldName, const char* newName) {
  if (!pkxInitialised) {
    LOG_ERROR(kNotInit, nullptr, nullptr);
    return ZPK_PKX_NOT_INIT;
  }
  if (!oldName || !newName) {
    LOG_ERROR("NULL pointer passed to function", nullptr, nullptr);
    return ZPK_BAD_ARGUMENT;
  }
  if (readOnly) {
    LOG_ERROR("PKX in read only mode", nullptr, nullptr);
    return ZPK_READ_ONLY;
  }
  uint32_t count;
  uint16_t node;
  if (!tree.SplitPath(newName, &count)) {
    LOG_ERROR("Error splitting name : ", newName, nullptr);
    return ZPK_BAD_NAME;
  }
  if (tree.FindPath(&node)) {
    LOG_ERROR("File exist ", newName, nullptr);
    return ZPK_NAME_EXISTS;
  }
  if (!tree.SplitPath(oldName, &count)) {
    LOG_ERROR("Error splitting name : ", oldName, nullptr);
    return ZPK_BAD_NAME;
  }
  if (!tree.FindPath(&node)) {
    LOG_ERROR("File dosn't exist", oldName, nullptr);
    return ZPK_NOT_FOUND;
  }
  if (!isFile(tree.Node(node))) {
    LOG_ERROR("Not a file ", oldName, nullptr);
    return ZPK_NOT_FOUND;
  }
  if (!SaveImage()) {
    LOG_CALLED_BY();
    return ZPK_FAILED;
  }
  // A copy, not a pointer: the node is freed next, and AddFileNode may fill the same slot again.
  // Removing before adding also lets a rename work in a full node map when it needs no extra
  // directories.
  const PKX_NODE kept = *tree.Node(node);
  uint32_t result = ZPK_OK;
  bool ok;
  RemoveWithEmptyParents(node, &ok);
  if (!ok) {
    result = ZPK_PKX_CORRUPT;
  } else if (!tree.SplitPath(newName, &count)) {
    result = ZPK_BAD_NAME;
  } else {
    uint16_t existing;
    const uint16_t fresh = AddFileNode(&existing);
    if (fresh == PKX_NONE) {
      result = ZPK_PKX_CORRUPT;
    } else {
      // The bytes stay where they are; the type keeps the container flags.
      PKX_NODE* n = tree.Node(fresh);
      n->type = kept.type;
      n->dataPosition = kept.dataPosition;
      n->size = kept.size;
      n->time = kept.time;
      if (!batching) {
        // No data byte changes, but the package is replaced as a whole, so the entire data area is
        // copied along with the new directory.
        const DATA_RANGE all = {0, tree.Header()->dataSize};
        if (!RewriteBegin(tree.Header()->directorySize, &all, 1) || !RewriteCommit())
          result = ZPK_CANT_OPEN;
      }
    }
  }
  return FinishChange(result, __LINE__);
}

// Drops bytes no file refers to and gives the node table a new size. An open batch is ended first,
// because the data is copied from the package on disk.
uint32_t ZPK310_PakFileHandler::Rebuild(int32_t extraNodes) {
  if (!pkxInitialised || !image) {
    LOG_ERROR("NULL pointer passed to function", nullptr, nullptr);
    return ZPK_FAILED;
  }
  if (readOnly) {
    LOG_ERROR("PKX in read only mode", nullptr, nullptr);
    return ZPK_READ_ONLY;
  }
  if (batching && EndBatch() != ZPK_OK) {
    LOG_CALLED_BY();
    return ZPK_FAILED;
  }
  const uint32_t used = tree.Header()->usedNodes;
  // Rounds the request up past the next multiple of 32: 10 gives 32, and 32 gives 64. With 70
  // nodes used the table gets 64 + 32 = 96 nodes, or 128 with 10 extra.
  const uint32_t extra = extraNodes <= 0 ? 0 : (uint32_t(extraNodes) / 32 + 1) * 32;
  uint64_t wanted = uint64_t(used / 32) * 32 + 32 + extra;
  if (wanted > PKX_MAX_NODES) wanted = PKX_MAX_NODES;  // still holds every used node
  const uint32_t maxNodes = uint32_t(wanted);
  if (!SaveImage()) {
    LOG_CALLED_BY();
    return ZPK_FAILED;
  }
  // Gathers the used nodes at the start of the table, so that copying the first used records below
  // takes the whole tree with valid links. It alters the live image, which the snapshot can undo.
  tree.CompactNodes();
  const uint32_t newSize = pkx_DirectorySize(maxNodes);
  uint8_t* fresh = static_cast<uint8_t*>(mem_Alloc(pool, newSize, 4));
  // The added bytes keep both allocations from being of size zero when the package is empty.
  uint16_t* order = static_cast<uint16_t*>(mem_Alloc(pool, used * 2u + 2, 2));
  DATA_RANGE* ranges = static_cast<DATA_RANGE*>(mem_Alloc(pool, used * uint32_t(sizeof(DATA_RANGE)) + 8, 4));
  uint32_t result = ZPK_OK;
  if (!fresh || !order || !ranges) {
    LOG_CALLED_BY();
    result = ZPK_FAILED;
  } else {
    // New image: the used nodes (all below usedNodes now) in a table of the
    // new size, and the files' bytes packed in their old order.
    pkx_BuildEmpty(fresh, maxNodes);
    PKX_HEADER* nh = reinterpret_cast<PKX_HEADER*>(fresh);
    nh->usedNodes = used;
    nh->root = tree.Header()->root;
    // Marks the copied nodes in the bitmap: 10 nodes give a first byte of 0xFF and a second of
    // 0x03.
    for (uint32_t n = 0; n < used; ++n) fresh[PKX_HEADER_SIZE + n / 8] |= uint8_t(1u << (n % 8));
    PKX_NODE* newNodes = reinterpret_cast<PKX_NODE*>(fresh + nh->nodeTableOffset);
    std::memcpy(newNodes, tree.Node(0), size_t(used) * sizeof(PKX_NODE));
    uint32_t files = 0;
    for (uint32_t n = 0; n < used; ++n)
      if (isFile(&newNodes[n])) order[files++] = uint16_t(n);
    // Data order lets the copy read the package from front to back. Entries at the same position,
    // such as empty files, keep their node order.
    std::stable_sort(order, order + files, [&](uint16_t a, uint16_t b) {
      return newNodes[a].dataPosition < newNodes[b].dataPosition;
    });
    // ranges keeps the old positions for the copy while the nodes get the new ones: files of 100,
    // 50 and 25 bytes at 0, 150 and 400 move to 0, 100 and 150, and dataSize becomes 175.
    uint32_t packed = 0;
    for (uint32_t i = 0; i < files; ++i) {
      PKX_NODE& n = newNodes[order[i]];
      ranges[i] = {n.dataPosition, n.size};
      n.dataPosition = packed;
      packed += n.size;
    }
    nh->dataSize = packed;
    // Runs while tree is still on the old image, whose directorySize locates the old data in the
    // source file.
    if (!RewriteBegin(newSize, ranges, files)) {
      result = ZPK_FAILED;
    } else {
      // The new image becomes the live one, and fresh is cleared so that the clean-up below does
      // not free it. The snapshot still holds the old directory in case the commit fails.
      mem_Free(image);
      image = fresh;
      fresh = nullptr;
      tree.Use(image);
      if (!RewriteCommit()) result = ZPK_FAILED;
    }
  }
  if (fresh) mem_Free(fresh);
  if (order) mem_Free(order);
  if (ranges) mem_Free(ranges);
  return FinishChange(result, __LINE__);  // no batch runs here: it ended above
}
