// The registry calls the game makes, over a file-backed store.
//
// Each root key (HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, ...) is one tree of
// keys kept in a readable text file
//   $XDG_CONFIG_HOME/KvollTrenbok/registry-<ROOT>.txt
// ($XDG_CONFIG_HOME defaults to ~/.config). Key and value names compare
// without regard to ASCII letter case and keep the case they were created
// with. Every change (a value set, a key created) is written at once, or
// with the others of a batch at its end: temporary file in the same folder
// (".<file name>.<12 hex digits>.tmp", locked while it is written; one left
// by a run that died is removed at the next start), fsync, rename, under a
// lock on the folder, after taking in what other runs wrote. A replaced file
// keeps its mode and owner; a new one is private (0600). Reads pick up the file again
// whenever another run has replaced it, so two runs see each other's
// settings, and a crash mid-write leaves the previous file.
//
// A damaged or hostile file never stops the store: bad lines are skipped
// and reported through the report hook; the rest is kept.
//
// Thread-safe (one lock for the whole store).
#pragma once

#include <cstddef>
#include <cstdint>

#include "Host/Common/HostWinTypes.h"

struct HostRegKey;
typedef HostRegKey* HKEY;

// The predefined root keys. They need no opening and closing them does nothing.
#define HKEY_CLASSES_ROOT   ((HKEY)(uintptr_t)0x80000000u)
#define HKEY_CURRENT_USER   ((HKEY)(uintptr_t)0x80000001u)
#define HKEY_LOCAL_MACHINE  ((HKEY)(uintptr_t)0x80000002u)
#define HKEY_USERS          ((HKEY)(uintptr_t)0x80000003u)
#define HKEY_CURRENT_CONFIG ((HKEY)(uintptr_t)0x80000005u)

// Value types. REG_SZ data is a text; it is always stored and returned with
// one terminating zero (bytes after an embedded zero are dropped). REG_DWORD
// data is exactly 4 bytes, little-endian. Any other type is kept as bytes.
enum : uint32_t {
  REG_NONE = 0,
  REG_SZ = 1,
  REG_EXPAND_SZ = 2,
  REG_BINARY = 3,
  REG_DWORD = 4,
};

// Access rights (samDesired). A key opened without KEY_SET_VALUE refuses
// RegSetValueExA with ERROR_ACCESS_DENIED; creating subkeys needs
// KEY_CREATE_SUB_KEY on the parent key. Root keys grant everything.
enum : uint32_t {
  KEY_QUERY_VALUE = 0x0001,
  KEY_SET_VALUE = 0x0002,
  KEY_CREATE_SUB_KEY = 0x0004,
  KEY_ENUMERATE_SUB_KEYS = 0x0008,
  KEY_NOTIFY = 0x0010,
  KEY_READ = 0x20019,
  KEY_WRITE = 0x20006,
  KEY_ALL_ACCESS = 0xF003F,
};


// Limits of the store.
enum : uint32_t {
  HOST_REG_MAX_KEY_NAME = 255,        // bytes of one key name
  HOST_REG_MAX_VALUE_NAME = 16383,    // bytes of one value name
  HOST_REG_MAX_DEPTH = 512,           // key names in one path
  HOST_REG_MAX_VALUE_SIZE = 1u << 20, // bytes of one value's data
};

// Opens the existing key subKey below key ("a\b\c"; null or "" gives a new
// handle to key itself). A missing key gives ERROR_FILE_NOT_FOUND; an empty
// name inside the path or a leading '\' gives ERROR_BAD_PATHNAME. options
// must be 0.
int32_t RegOpenKeyExA(HKEY key, const char* subKey, uint32_t options, uint32_t samDesired,
                      HKEY* result);

// Opens subKey below key, creating it and every missing key above it. The
// new handle has all access rights.
int32_t RegCreateKeyA(HKEY key, const char* subKey, HKEY* result);

// Reads a value (null or "" names the key's default value). type and data
// may be null. With data null and size given, *size receives the value's
// size. With data given, *size is the room in it: a value larger than that
// gives ERROR_MORE_DATA with *size set to the needed size and data left
// untouched. A missing value gives ERROR_FILE_NOT_FOUND. reserved must be null.
int32_t RegQueryValueExA(HKEY key, const char* valueName, uint32_t* reserved, uint32_t* type,
                         uint8_t* data, uint32_t* size);

// Writes a value and the store file. reserved must be 0. Setting the value
// it already holds writes nothing. A failed file write gives
// ERROR_WRITE_FAULT and leaves the value as it was.
int32_t RegSetValueExA(HKEY key, const char* valueName, uint32_t reserved, uint32_t type,
                       const uint8_t* data, uint32_t size);

// Removes a value and writes the store file; a missing value gives
// ERROR_FILE_NOT_FOUND.
int32_t RegDeleteValueA(HKEY key, const char* valueName);

// Closes a handle; a handle that is not open gives ERROR_INVALID_HANDLE.
int32_t RegCloseKey(HKEY key);

// Receives the store's complaints about its files (a skipped line, a file
// that cannot be read or written): a message and a detail text (the file
// name and line). Null restores the default, which writes to stderr.
typedef void (*HOST_REG_REPORT)(const char* message, const char* detail);
void host_RegistrySetReport(HOST_REG_REPORT report);

// The file that holds the tree of root key, or "" for an unknown root.
// Follows $XDG_CONFIG_HOME at each call.
const char* host_RegistryFilePath(HKEY root, char* out, size_t outSize);

// Gathers the changes that follow (values set, keys created) into one write
// of each store file at the matching host_RegistryEndBatch; pairs may nest,
// the outermost end writes. Inside a batch every call sees the batch's
// changes at once, and a change succeeds or fails as it would outside it,
// except that nothing reaches the file yet: a crash before the end leaves
// the file as it was. At the end the changes are made on the newest file
// (what other runs wrote meanwhile is kept) and written atomically; when
// that fails (ERROR_WRITE_FAULT, or ERROR_REGISTRY_CORRUPT for a file that
// cannot be read) the batch's changes are dropped and the file keeps what it
// held. An end without a begin gives ERROR_INVALID_PARAMETER.
int32_t host_RegistryBeginBatch();
int32_t host_RegistryEndBatch();

// Forgets every loaded tree and closes every handle, as a new process
// starts (a running batch is dropped): the next call reads the files again. For tests; close the keys
// of the code under test first (config_Close), their handles die here.
void host_RegistryForget();

// Replaces the write(2) the store uses for its files, so tests can make a
// write fail part-way. Same contract as write(2): bytes written, or -1
// with errno set. Null restores write(2).
typedef int64_t (*HOST_REG_WRITE)(int fd, const void* bytes, size_t count);
void host_RegistrySetWrite(HOST_REG_WRITE write);
