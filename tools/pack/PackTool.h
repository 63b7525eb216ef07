// The package tool: makes and changes "PKX1" packages from the command line
// (kt_pack) or from code (the demo data builder). Files are read from disk
// with the disk file object and stored with the package object.
//
//   kt_pack create  PACKAGE NODES
//   kt_pack add     PACKAGE NAME FILE [-c] [-e] [-f]
//   kt_pack list    PACKAGE [FOLDER [MASK]]
//   kt_pack print   PACKAGE NAME
//   kt_pack delete  PACKAGE NAME
//   kt_pack rebuild PACKAGE [EXTRA]
#pragma once

#include <cstdint>
#include <cstdio>

class ZPK310_PakFileHandler;

// Exit status of the commands.
enum : int {
  PACK_OK = 0,
  PACK_FAILED = 1,  // the command could not be done (a message says why)
  PACK_USAGE = 2,   // the command line is wrong (the usage is printed)
};

// Options of pack_AddFile.
enum : uint16_t {
  PACK_COMPRESS = 0x01,
  PACK_ENCRYPT = 0x10,
  PACK_OVERWRITE = 0x20,
};

// Runs one command line (argv[0] is the program name); output goes to out,
// messages to err. With "-v" the reporter's own lines go to err as well.
int pack_Main(int argc, const char* const* argv, FILE* out, FILE* err);
void pack_Usage(FILE* err);

// The commands for callers in code. Each writes a one-line message to err
// (may be null) when it fails.
int pack_Create(const char* package, uint32_t nodes, FILE* err);
// Opens an existing package for the commands below.
int pack_Open(ZPK310_PakFileHandler* pkx, const char* package, bool readOnly, FILE* err);
int pack_AddFile(ZPK310_PakFileHandler* pkx, const char* name, const char* file, uint16_t options,
                 FILE* err);
int pack_List(ZPK310_PakFileHandler* pkx, const char* folder, const char* mask, FILE* out,
              FILE* err);
int pack_Print(ZPK310_PakFileHandler* pkx, const char* name, FILE* out, FILE* err);
int pack_Delete(ZPK310_PakFileHandler* pkx, const char* name, FILE* err);
int pack_Rebuild(ZPK310_PakFileHandler* pkx, int32_t extra, FILE* err);

// One file for pack_AddItems: name in the package, bytes, PACK_* options
// and its stored file time in seconds (0: now; a fixed time keeps builds
// byte for byte repeatable).
struct PACK_ITEM {
  const char* name;
  const void* data;
  uint32_t size;
  uint16_t options;
  uint32_t time = 0;
};
// Stores many files in one rewrite of the package, each folder's entries in
// balanced order (the median name first, then each half likewise), so that
// the name trees stay shallow however the items are ordered. A name given
// twice, or used as a file and as a folder, is refused before anything is
// stored.
int pack_AddItems(ZPK310_PakFileHandler* pkx, const PACK_ITEM* items, uint32_t count, FILE* err);

// The meaning of a file object result code, for messages.
const char* pack_ResultText(uint32_t code);
