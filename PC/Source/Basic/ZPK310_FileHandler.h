// The disk file object: loads whole files into blocks it owns (unwrapping
// "CKX1" containers on the way), writes files (as containers when asked,
// always atomically), lists folders, copies, renames and deletes files and
// opens read streams. The package object derives from it and answers the
// same virtual operations from a package.
//
// The "CKX1" container: a 12-byte header, then the data compressed with
// LZSS (4096-byte ring, matches of 3 to 18 bytes), enciphered with TEA
// (whole 8-byte blocks; the last size mod 8 bytes stay clear), or both.
// Plain data that itself begins with the magic is written as an LZSS
// container (even one longer than the data), so that it never reads as a
// container of other bytes. A reader also takes flags 0 as a stored payload,
// the form earlier builds wrote for such data.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "Host/Files/HostFiles.h"

// Result codes of both file objects.
enum : uint32_t {
  ZPK_OK = 0,
  ZPK_NOT_FOUND = 1,         // file not found (or cannot be opened for reading)
  ZPK_FAILED = 2,            // not initialised, or a failure reported by a trace line
  ZPK_NO_SIZE = 3,           // the file size cannot be read
  ZPK_CANT_OPEN = 4,
  ZPK_READ_FAILED = 5,
  ZPK_SHORT_READ = 6,
  ZPK_BAD_ARGUMENT = 7,      // null pointer or zero size
  ZPK_EXISTS = 8,            // the file exists and overwriting was not allowed
  ZPK_CANT_CREATE = 9,       // the file cannot be opened for writing
  ZPK_WRITE_FAILED = 10,
  ZPK_DELETE_FAILED = 11,
  ZPK_COPY_FAILED = 12,
  ZPK_PKX_NOT_INIT = 14,
  ZPK_PKX_CORRUPT = 15,
  ZPK_NO_SUCH_DIR = 17,
  ZPK_NO_MORE_ENTRIES = 18,
  ZPK_BAD_NAME = 19,
  ZPK_READ_ONLY = 21,
  ZPK_CANT_POSITION = 22,
  ZPK_NAME_EXISTS = 24,
  ZPK_END_OF_STREAM = 28,
};

// Write flags.
enum : uint16_t {
  ZPK_WRITE_COMPRESS = 0x01,   // 0x01 or 0x02 asks for LZSS
  ZPK_WRITE_COMPRESS2 = 0x02,
  ZPK_WRITE_ENCRYPT = 0x10,
  ZPK_WRITE_OVERWRITE = 0x20,  // replace an existing file
};

// Entry types of a listing.
enum : uint16_t {
  ZPK_TYPE_DIR = 4,
  ZPK_TYPE_FILE = 8,
};

#pragma pack(push, 1)
struct CKX1_HEADER {
  char magic[4];          // "CKX1"
  uint32_t originalSize;  // bytes before compression and encryption
  uint16_t reserved;      // written 0, not read
  uint16_t flags;         // CKX1_FLAG_*
};
#pragma pack(pop)
static_assert(sizeof(CKX1_HEADER) == 12);
static_assert(__builtin_offsetof(CKX1_HEADER, originalSize) == 4);
static_assert(__builtin_offsetof(CKX1_HEADER, flags) == 10);

enum : uint16_t {
  CKX1_FLAG_LZSS = 0x01,
  CKX1_FLAGS_LZSS = 0x03,  // a reader takes either bit as compressed
  CKX1_FLAG_TEA = 0x10,
};
enum : uint32_t {
  CKX1_HEADER_SIZE = 12,
  CKX1_WORK_SLACK = 312,  // the writer's work buffer is size + this
};

// LZSS coding state sizes.
enum : uint32_t {
  LZSS_RING = 4096,
  LZSS_MAX_MATCH = 18,
  LZSS_THRESHOLD = 2,
  LZSS_NONE = LZSS_RING,
  LZSS_RING_BYTES = LZSS_RING + LZSS_MAX_MATCH - 1,  // 4113: the first 17 mirrored
  LZSS_NODE_COUNT = LZSS_RING + 257,  // the ring's positions, none, then the 256 tree roots
  // The encoder's index of the strings in its trees by their bytes.
  LZSS_HASH_BITS = 13,
  LZSS_HASH_HEADS = 1u << LZSS_HASH_BITS,
  LZSS_HASH_BYTES = (LZSS_HASH_HEADS + 2 * LZSS_RING + 2) * 2,
  // The threaded encoder: most threads, and the shortest input it takes.
  LZSS_MAX_THREADS = 8,
  LZSS_THREADED_LENGTH = 1u << 16,
};

// Longest text of a full path in a listing entry (and of the object's root).
enum : uint32_t { ZPK_PATH_SIZE = 261 };

// One directory entry, filled by DirMask (and by the package's listings).
// It need not be cleared before the first call: only listings the object
// itself started are followed or closed.
struct DIR_ENTRY {
  uint32_t size;          // stored size in bytes
  uint32_t originalSize;  // disk: the size; package: container's original size or 0
  uint16_t type;          // ZPK_TYPE_DIR / ZPK_TYPE_FILE (package entries: plus container flags)
  uint32_t time;          // last write, seconds since 1970
  char fullPath[ZPK_PATH_SIZE];   // directory as given followed by the name
  char directory[ZPK_PATH_SIZE];  // directory as given
  char name[ZPK_PATH_SIZE];
  HANDLE findHandle;      // disk listing; null or INVALID_HANDLE_VALUE when none runs
  uint16_t* entryList;    // package listing: the collected node numbers
  uint16_t entryIndex;    // package listing: next entry to deliver
  uint16_t entryCount;    // package listing: number of collected entries
};

// A read stream opened by OpenStream: either handle (mode bit 0) or stream.
struct FILE_STREAM {
  HANDLE handle;          // handle mode, else null
  FILE* stream;           // buffered mode, else null
  uint32_t endPosition;   // absolute file position at which the stream ends
};

class ZPK310_FileHandler {
 public:
  ZPK310_FileHandler();
  virtual ~ZPK310_FileHandler();
  ZPK310_FileHandler(const ZPK310_FileHandler&) = delete;
  ZPK310_FileHandler& operator=(const ZPK310_FileHandler&) = delete;

  // Slots 0-18.
  virtual uint32_t Rebuild(int32_t extraNodes);
  virtual uint32_t GetType();
  virtual uint32_t InitWithAlternate(const char* root, const char* alternateRoot, uint8_t create,
                                     uint8_t readOnly, uint32_t nodeCount);
  virtual uint32_t Init(const char* root, uint8_t create, uint8_t readOnly, uint32_t nodeCount);
  // The existence test: 0 found, 1 missing. Leaves the file open.
  virtual uint32_t GetFileSize(const char* name, uint32_t* size, uint8_t decoded);
  virtual uint32_t GetFileTime(const char* name, uint32_t* seconds);
  virtual uint32_t ReadWhole(const char* name, void* buffer, uint32_t size);
  // Buffer in pool (null: the root list, so it outlives the object).
  virtual void* LoadFileEx(const char* name, uint32_t* size, void* pool);
  // Buffer in the object's pool.
  virtual void* LoadFile(const char* name, uint32_t* size);
  virtual uint32_t FreeFile(void* buffer);
  virtual uint32_t WriteFileEx(const char* name, const void* data, uint32_t size, uint16_t flags,
                               uint32_t time);
  virtual uint32_t WriteFile(const char* name, const void* data, uint32_t size, uint32_t time);
  virtual uint32_t CopyFile(const char* source, const char* destination, uint8_t overwrite);
  virtual uint32_t DeleteFile(const char* name);
  virtual uint32_t Dir(uint8_t first, const char* directory, DIR_ENTRY* entry);
  virtual uint32_t DirMask(uint8_t first, const char* directory, const char* mask,
                           DIR_ENTRY* entry);
  // mode bit 0: a Win32 handle; else a buffered stream, binary with bit 1.
  virtual uint32_t OpenStream(const char* name, FILE_STREAM* stream, uint32_t mode);
  virtual uint32_t Rename(const char* oldName, const char* newName);
  virtual uint32_t StreamEof(FILE_STREAM* stream);

  // Default flags of WriteFile (0 after construction).
  void SetWriteFlags(uint16_t flags) { writeFlags = flags; }
  uint16_t GetWriteFlags() const { return writeFlags; }
  bool IsInitialised() const { return initialised != 0; }

  // The container codecs. Each object has its own LZSS state.
  // Encodes into destination; *capacity in: room, out: bytes produced.
  // Fails silently when the output does not fit.
  uint32_t LzssEncode(const uint8_t* source, uint32_t sourceLength, uint8_t* destination,
                      uint32_t* capacity);
  // The threads LzssEncode codes a long input on: 0 (the default) the
  // program's count; 1 keeps it on the calling thread. The program's count
  // is 0 at first: as many as the machine has cores. A program that
  // already runs encoders side by side sets it to 1. Counts are capped at
  // LZSS_MAX_THREADS; inputs shorter than LZSS_THREADED_LENGTH always code
  // on the calling thread. The stream is the same whatever the count.
  void SetEncoderThreads(uint32_t threads) { encoderThreads = threads; }
  static void SetProgramEncoderThreads(uint32_t threads);
  uint32_t EncoderThreads() const;
  // Succeeds only when exactly capacity bytes come from exactly all of source.
  uint32_t LzssDecode(const uint8_t* source, uint32_t sourceLength, uint8_t* destination,
                      uint32_t capacity);
  // In place, or (decryption) with destination before source in one buffer.
  static void TeaEncrypt(const void* source, void* destination, uint32_t length);
  static void TeaDecrypt(const void* source, void* destination, uint32_t length);

  // The cipher key of every container of the program: length must be 16
  // (the characters of the key text); anything else is refused (0) and the
  // key kept. The default comes from the build setting.
  static uint32_t SetContainerKey(const char* key, uint32_t length);
  static void ResetContainerKey();

  // The case table of package names: a-z, and the ISO 8859-1 letters 0xE4,
  // 0xE5 and 0xF6 (the only ones with a capital in it); other bytes stay.
  static uint8_t UpperCase(uint8_t c);
  // Upper-cases a name in place with that table.
  static void NameToUpper(char* text);

 protected:
  // Opens the object's file (closing the previous one): read-only with read
  // sharing, or read-write; create makes a missing file. A missing file or
  // folder fails silently; other failures are reported.
  uint32_t OpenFile(const char* name, uint8_t create, uint8_t readOnly);
  void CloseFile();
  uint32_t Seek(int64_t position, uint32_t method);
  // Reads at the current position of the open file; *size in: asked, out: read.
  // (Writes never go to the open file: they replace whole files atomically.)
  uint32_t ReadBlock(void* buffer, uint32_t* size);

  // Builds what a write stores for data: *stored/*storedSize get either data
  // itself or a container in *work (a block of the object's pool, null when
  // none was needed; free it with mem_Free once written). *containerFlags
  // gets the flags of the header written (0 for plain data). Fails
  // (reported) only when the work buffer cannot be had.
  uint32_t ContainerWrap(const void* data, uint32_t size, uint16_t flags, const void** stored,
                         uint32_t* storedSize, void** work, uint16_t* containerFlags);
  // Unwraps the n bytes of read (a block of pool) as loaded: not a container
  // gives read itself with *size = n; else a new block of pool with the
  // original bytes, read freed. Null (reported) for a corrupt container or a
  // failed allocation; read is freed then too.
  void* ContainerUnwrap(void* read, uint32_t n, uint32_t* size, void* pool);
  // LzssEncode on this many threads (1: the object's own trees on the
  // calling thread; never more than the input has distinct bytes),
  // whatever the input's length.
  uint32_t LzssEncodeOn(uint32_t threads, const uint8_t* source, uint32_t sourceLength,
                        uint8_t* destination, uint32_t* capacity);
  // Reports "Fileobject is not properly initialized !" and returns false
  // when the constructor failed.
  bool CheckInitialised(int32_t line);
  // Decimal text of the last system error, for failure reports.
  const char* ErrorNumberText(const char* before);

  uint8_t initialised;
  HANDLE file;                  // INVALID_HANDLE_VALUE when none is open
  WIN32_FIND_DATAA findData;
  uint8_t* ring;                // LZSS_RING_BYTES
  // The encoder's match trees over the ring: the left and the right child
  // of each of the LZSS_NODE_COUNT nodes side by side, and each node's parent.
  uint16_t* children;           // 2 * LZSS_NODE_COUNT
  uint16_t* parents;            // LZSS_NODE_COUNT
  // Every string in the trees by a hash of its 18 bytes (LZSS_HASH_BYTES):
  // chains of positions, linked both ways.
  uint16_t* hashChains;
  ZPK310_FileHandler* alternate;
  uint64_t epoch;               // 1970-01-01 as a file time
  uint16_t writeFlags;
  uint32_t encoderThreads = 0;  // SetEncoderThreads
  char numberText[20];
  char root[MAX_PATH];
  void* pool;                   // zero-size parent of every block of the object

 private:
  void CloseListing(HANDLE find);
  std::vector<HANDLE> listings;  // disk listings running, closed at the latest with the object
};
