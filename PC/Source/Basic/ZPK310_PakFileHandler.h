// The package object: answers the file object's operations from a "PKX1"
// package (a directory image followed by the files' bytes), and stores,
// deletes and renames files in it.
//
// The directory image is kept whole in memory. Every change produces a new
// package in a temporary file beside the old one (".<package name>.PKX<12 hex
// digits>.tmp", with the package's mode and owner), which is synced and then
// renamed over it, so a failure or crash at any point leaves either the old
// or the new package, never a mix; on a failure the image in memory goes back
// to what the file holds. A directory that would not open again (Attach's
// checks) is never written. Init removes the temporary packages that runs
// killed in the middle of a change left behind. For builders,
// BeginBatch/EndBatch gather many changes into one such rewrite.
#pragma once

#include <cstdint>
#include <vector>

#include "PC/Source/Basic/ZPK310_FileHandler.h"
#include "PC/Source/Basic/ZPK310_PakDirectory.h"

class ZPK310_PakFileHandler : public ZPK310_FileHandler {
 public:
  ZPK310_PakFileHandler();
  ~ZPK310_PakFileHandler() override;

  // Compacts the node table to the used nodes, rounded down to a multiple of
  // 32, plus 32, plus extraNodes rounded up to the next multiple of 32 above
  // it; also drops the bytes of replaced files from the data area.
  uint32_t Rebuild(int32_t extraNodes) override;
  uint32_t GetType() override;
  uint32_t InitWithAlternate(const char* path, const char* alternatePath, uint8_t create,
                             uint8_t readOnly, uint32_t nodeCount) override;
  uint32_t Init(const char* path, uint8_t create, uint8_t readOnly, uint32_t nodeCount) override;
  // decoded: a container entry gives its original size.
  uint32_t GetFileSize(const char* name, uint32_t* size, uint8_t decoded) override;
  uint32_t GetFileTime(const char* name, uint32_t* seconds) override;
  // The stored bytes (containers are not unwrapped).
  uint32_t ReadWhole(const char* name, void* buffer, uint32_t size) override;
  void* LoadFileEx(const char* name, uint32_t* size, void* pool) override;
  // time 0: now.
  uint32_t WriteFileEx(const char* name, const void* data, uint32_t size, uint16_t flags,
                       uint32_t time) override;
  uint32_t DeleteFile(const char* name) override;
  uint32_t OpenStream(const char* name, FILE_STREAM* stream, uint32_t mode) override;
  uint32_t Rename(const char* oldName, const char* newName) override;

  // Slots 19-21.
  virtual uint32_t Exists(const char* name);
  // Lists a directory's entries in name order (directories always, files
  // when they match mask; "*" matches all); the directory may end with a
  // separator or not, "" is the top level. 0 per entry, then 18. An entry
  // need not be cleared first: only listings of this object are followed.
  virtual uint32_t PkxDirMask(uint8_t first, const char* directory, const char* mask,
                              DIR_ENTRY* entry);
  virtual uint32_t PkxDir(uint8_t first, const char* directory, DIR_ENTRY* entry);

  // Gathers the following stores, deletes and renames into one rewrite of
  // the package at EndBatch (or at destruction). Replaced and deleted bytes
  // stay in the data area until Rebuild.
  uint32_t BeginBatch();
  uint32_t EndBatch();
  bool InBatch() const { return batching != 0; }

  bool IsPackageInitialised() const { return pkxInitialised != 0; }
  const ZPK310_PakDirectory& Directory() const { return tree; }
  const char* PackagePath() const { return path; }

 protected:
  // Reads and checks the directory image of the package file: from the
  // file Init has just opened when openAtStart is set (not yet read from),
  // else from the file opened here (whatever else the object had open).
  uint32_t ReadDirectory(bool openAtStart = false);
  // Writes a new, empty package of nodeCount nodes at the package path.
  uint32_t CreateEmpty(uint32_t nodeCount);

 private:
  struct DATA_RANGE {
    uint32_t position;  // in the current data area
    uint32_t size;
  };
  // A node list handed out by PkxDirMask, a block of the pool.
  struct LISTING {
    uint16_t* list;
    uint16_t count;
  };
  // The entry's listing when it is one of this object's, else null.
  const LISTING* OwnListing(const DIR_ENTRY* entry) const;
  // Frees the entry's listing (when it is ours) and clears the entry's list.
  void EndListing(DIR_ENTRY* entry);
  // Splits name and finds its node, of either type ("Error Splitting
  // filename : " and 2, or "Can't find file" and 1, reported).
  bool FindEntry(const char* name, uint16_t* node, uint32_t* result);
  // FindEntry for a file: a directory counts as not found.
  bool FindFile(const char* name, uint16_t* node, uint32_t* result);
  // Ends a change and returns result: on failure the rewrite is dropped, the
  // image goes back to what the file holds and the trace line names line;
  // on success the saved image is freed.
  uint32_t FinishChange(uint32_t result, int32_t line);
  bool UpperCopy(const char* text, char* out, uint32_t size);
  // Reads bytes of the data area at position (from the package, or from the
  // batch file while a batch runs).
  uint32_t ReadData(uint32_t position, void* buffer, uint32_t size, uint32_t* done);
  uint32_t OriginalSize(uint16_t node);
  // Creates the missing directories of the split path and the file node;
  // PKX_NONE when a part is a file or the map is full (reported).
  uint16_t AddFileNode(uint16_t* existing);
  void RemoveWithEmptyParents(uint16_t node, bool* ok);
  // Keeps/restores the image in memory around a change.
  bool SaveImage();
  void RestoreImage();
  // The temporary package: room for an image of imageSize bytes, then the
  // given ranges of the current data area.
  bool RewriteBegin(uint32_t imageSize, const DATA_RANGE* ranges, uint32_t count);
  bool RewriteWrite(uint64_t offset, const void* data, uint32_t size);
  // Writes the image, syncs, and renames the temporary file over the package.
  bool RewriteCommit();
  void RewriteAbort();
  const char* DataPath() const;

  uint8_t pkxInitialised;
  uint8_t readOnly;
  uint8_t* image;       // the directory image, a block of the pool
  uint8_t* savedImage;  // the image as the file holds it, during a change
  ZPK310_PakDirectory tree;
  char path[MAX_PATH];
  ZPK310_PakFileHandler* pakAlternate;
  HANDLE batchFile;     // the temporary package being written
  uint8_t batching;     // batchFile belongs to a batch (kept until EndBatch)
  char batchPath[MAX_PATH];
  std::vector<LISTING> listings;
};
