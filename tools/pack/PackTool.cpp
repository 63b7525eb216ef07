/*
 * Turns a command line, or direct calls from code, into operations on a package object, and its
 * result codes into an exit status and a one-line message. pack_Main sorts the words, checks them
 * against a table of commands, then either creates a package or opens one and passes it to the
 * function for that command. Callers in code open the package first and keep the object
 * themselves. pack_AddItems checks its whole list in a folder tree in memory, then stores that
 * tree inside one batch. The verbose stream is the only changing state at file level, set and
 * cleared by pack_Main.
 */
#include "tools/pack/PackTool.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "PC/Source/Basic/ZPK310_FileHandler.h"
#include "PC/Source/Basic/ZPK310_PakFileHandler.h"
#include "Source/g_Log.h"
#include "Source/g_Memory.h"

namespace {

// Borrowed stream for printReport; null except while pack_Main runs a command with -v.
FILE* g_verbose = nullptr;

// The log hook receives nothing but the text, so the stream has to come from g_verbose. Null and
// empty lines are skipped.
int printReport(const char* line) {
  if (g_verbose && line && line[0]) std::fprintf(g_verbose, "  %s\n", line);
  return 1;
}

// Returns PACK_FAILED so that a caller can report and leave in one statement. A null err silences
// the message but not the status. With ZPK_BAD_NAME, "cannot add" and "x" it prints: kt_pack:
// cannot add 'x': bad name.
int fail(FILE* err, const char* what, const char* name, uint32_t code) {
  if (err) std::fprintf(err, "kt_pack: %s '%s': %s\n", what, name, pack_ResultText(code));
  return PACK_FAILED;
}

// A whole decimal number in [low, high].
bool parseNumber(const char* text, long low, long high, long* value) {
  if (!text || !*text) return false;
  // strtol sets errno on overflow but never clears it, so an old error would otherwise refuse a
  // good number.
  errno = 0;
  char* end = nullptr;
  const long v = std::strtol(text, &end, 10);
  // A stop before the terminator means the text is not wholly a number: "32x" stops at the x, and
  // "abc" stops at its first letter. On refusal *value keeps what it had.
  if (errno != 0 || *end != 0 || v < low || v > high) return false;
  *value = v;
  return true;
}

// The items of one folder, by upper-cased name.
struct Folder {
  // Subfolders are owned by their parent, so the whole tree goes when the top folder does.
  std::map<std::string, std::unique_ptr<Folder>> folders;
  // The items are borrowed from the caller's array, which must outlive the tree.
  std::map<std::string, const PACK_ITEM*> files;
};

// Median first, then each half: the order that builds a balanced tree.
void balancedOrder(size_t lo, size_t hi, std::vector<size_t>* out) {
  // The range is half open, so lo == hi is empty and ends the recursion; a folder without entries
  // gives no order at all.
  if (lo >= hi) return;
  // Seven entries come out as 3, 1, 0, 2, 5, 4, 6. With an even count the upper of the two middle
  // entries is taken: 2 out of 0 to 3.
  const size_t mid = lo + (hi - lo) / 2;
  out->push_back(mid);
  balancedOrder(lo, mid, out);
  balancedOrder(mid + 1, hi, out);
}

// The options are handed to the package object as its write flags.
static_assert(int(PACK_COMPRESS) == int(ZPK_WRITE_COMPRESS) &&
                  int(PACK_ENCRYPT) == int(ZPK_WRITE_ENCRYPT) &&
                  int(PACK_OVERWRITE) == int(ZPK_WRITE_OVERWRITE),
              "pack options must equal the write flags");

int storeItem(ZPK310_PakFileHandler* pkx, const PACK_ITEM* item, FILE* err) {
  // Bits other than the three options are dropped here and never reach the package object.
  const uint16_t flags = uint16_t(item->options & (PACK_COMPRESS | PACK_ENCRYPT | PACK_OVERWRITE));
  const uint32_t r = pkx->WriteFileEx(item->name, item->data, item->size, flags, item->time);
  return r == ZPK_OK ? PACK_OK : fail(err, "cannot add", item->name, r);
}

// Stores a folder's entries in balanced order; a subfolder is stored at its
// own place in that order, so that its first file creates its node there.
int storeFolder(ZPK310_PakFileHandler* pkx, const Folder& folder, FILE* err) {
  // Exactly one of the two pointers is set, and the loop below tells a subfolder from a file by
  // it.
  struct Entry {
    const PACK_ITEM* file;
    const Folder* folder;
  };
  std::map<std::string, Entry> entries;  // one name order for both kinds
  for (const auto& f : folder.folders) entries[f.first] = {nullptr, f.second.get()};
  // A file with a subfolder's name would replace that subfolder here; pack_AddItems refuses such a
  // pair before it calls this.
  for (const auto& f : folder.files) entries[f.first] = {f.second, nullptr};
  std::vector<Entry> sorted;
  // The map is walked in name order, so an index into sorted is the entry's rank by name, which is
  // what balancedOrder needs.
  for (const auto& e : entries) sorted.push_back(e.second);
  std::vector<size_t> order;
  balancedOrder(0, sorted.size(), &order);
  for (size_t k : order) {
    // For a file A, a folder D and a file M the order is 1, 0, 2: everything in D is stored first,
    // then A, then M.
    const int status = sorted[k].folder ? storeFolder(pkx, *sorted[k].folder, err)
                                        : storeItem(pkx, sorted[k].file, err);
    // The first failure ends the walk through all levels; entries already stored are not taken
    // back here.
    if (status != PACK_OK) return status;
  }
  return PACK_OK;
}

}  // namespace

// The texts are string literals, so the caller must not free them. A code without its own case
// reads "failed".
const char* pack_ResultText(uint32_t code) {
  switch (code) {
    case ZPK_OK: return "done";
    case ZPK_NOT_FOUND: return "no such file";
    case ZPK_FAILED: return "failed (bad name, or see -v)";
    case ZPK_NO_SIZE: return "cannot read the file size";
    case ZPK_CANT_OPEN: return "cannot open the file";
    case ZPK_READ_FAILED: return "read failed";
    case ZPK_SHORT_READ: return "file shorter than expected";
    case ZPK_BAD_ARGUMENT: return "missing argument";
    case ZPK_EXISTS: return "exists already (use -f to replace it)";
    case ZPK_CANT_CREATE: return "cannot create the file";
    case ZPK_WRITE_FAILED: return "write failed (disk full or package full?)";
    case ZPK_DELETE_FAILED: return "delete failed";
    case ZPK_PKX_NOT_INIT: return "package not open";
    case ZPK_PKX_CORRUPT: return "not a valid package (corrupt header or node map)";
    case ZPK_NO_SUCH_DIR: return "no such folder";
    case ZPK_NO_MORE_ENTRIES: return "no entries";
    case ZPK_BAD_NAME: return "bad name";
    case ZPK_READ_ONLY: return "package is read-only";
    case ZPK_NAME_EXISTS: return "name exists already";
    default: return "failed";
  }
}

void pack_Usage(FILE* err) {
  std::fputs(
      "usage: kt_pack [-v] COMMAND PACKAGE [ARGUMENTS]\n"
      "  create  PACKAGE NODES            new empty package with room for NODES entries\n"
      "                                   (a multiple of 32, at most 65504)\n"
      "  add     PACKAGE NAME FILE [-c] [-e] [-f]\n"
      "                                   store FILE as NAME (folders with '\\' or '/');\n"
      "                                   -c compress, -e encrypt, -f replace an existing NAME\n"
      "  list    PACKAGE [FOLDER [MASK]]  list a folder (default: the top level, mask *)\n"
      "  print   PACKAGE NAME             write the file's original bytes to standard output\n"
      "  delete  PACKAGE NAME             remove a file (and folders left empty)\n"
      "  rebuild PACKAGE [EXTRA]          shrink the node table to the used entries plus\n"
      "                                   EXTRA spare ones, dropping unused bytes\n"
      "  -v      also show the file library's own messages\n",
      err);
}

int pack_Create(const char* package, uint32_t nodes, FILE* err) {
  ZPK310_FileHandler disk;
  // The size itself is not wanted, only whether the lookup succeeds. This keeps create from
  // reaching Init with the path of an existing file.
  if (disk.GetFileSize(package, nullptr, 0) == ZPK_OK) {
    if (err) std::fprintf(err, "kt_pack: cannot create '%s': the file exists already\n", package);
    return PACK_FAILED;
  }
  ZPK310_PakFileHandler pkx;
  const uint32_t r = pkx.Init(package, 1, 0, nodes);
  if (r != ZPK_OK) return fail(err, "cannot create", package, r);
  return PACK_OK;
}

int pack_Open(ZPK310_PakFileHandler* pkx, const char* package, bool readOnly, FILE* err) {
  ZPK310_FileHandler disk;
  // Checked before Init so that a missing file gets a plain message of its own instead of a result
  // code's text.
  if (disk.GetFileSize(package, nullptr, 0) != ZPK_OK) {
    if (err) std::fprintf(err, "kt_pack: cannot open '%s': no such file\n", package);
    return PACK_FAILED;
  }
  const uint32_t r = pkx->Init(package, 0, readOnly ? 1 : 0, 32);
  if (r != ZPK_OK) return fail(err, "cannot open", package, r);
  return PACK_OK;
}

// Reads the whole file into a temporary buffer, stores it through storeItem and frees the buffer
// whether or not that succeeded.
int pack_AddFile(ZPK310_PakFileHandler* pkx, const char* name, const char* file, uint16_t options,
                 FILE* err) {
  // The file's bytes as they are on disk (a container stays a container).
  ZPK310_FileHandler disk;
  uint32_t size = 0;
  uint32_t r = disk.GetFileSize(file, &size, 0);
  if (r != ZPK_OK) return fail(err, "cannot read", file, r);
  void* data = nullptr;
  // An empty file needs no buffer: it is stored with a null pointer and size 0.
  if (size > 0) {
    data = mem_Alloc(nullptr, size, 1);
    if (!data) return fail(err, "not enough memory for", file, ZPK_FAILED);
    r = disk.ReadWhole(file, data, size);
    if (r != ZPK_OK) {
      mem_Free(data);
      return fail(err, "cannot read", file, r);
    }
  }
  // The time is left at its default of 0, so a file added this way is stamped with the current
  // time. The item only points at the buffer, which must therefore live until storeItem returns.
  const PACK_ITEM item{name, data, size, options};
  const int status = storeItem(pkx, &item, err);
  if (data) mem_Free(data);
  return status;
}

int pack_List(ZPK310_PakFileHandler* pkx, const char* folder, const char* mask, FILE* out,
              FILE* err) {
  DIR_ENTRY entry{};
  // The first argument is 1 to start the listing and 0 to continue it; folder, mask and entry stay
  // the same throughout.
  uint32_t r = pkx->PkxDirMask(1, folder, mask, &entry);
  for (; r == ZPK_OK; r = pkx->PkxDirMask(0, folder, mask, &entry)) {
    if (entry.type == PKX_TYPE_DIR) {
      std::fprintf(out, "dir  %10s %10s %-2s %s\\\n", "-", "-", "", entry.fullPath);
      continue;
    }
    // The type field carries flags beside the kind of entry, so they are tested as bits; an entry
    // with both prints "ce".
    const bool packed = (entry.type & PKX_FLAGS_LZSS) != 0, sealed = (entry.type & PKX_FLAG_TEA) != 0;
    const char* how = packed && sealed ? "ce" : packed ? "c" : sealed ? "e" : "-";
    // An original size of 0 falls back to the stored size: 500 stored with 0 original prints 500
    // in both columns.
    std::fprintf(out, "file %10u %10u %-2s %s\n", unsigned(entry.size),
                 unsigned(entry.originalSize ? entry.originalSize : entry.size), how,
                 entry.fullPath);
  }
  // Running out of entries is the normal end, also when the first call reports it, so an empty
  // listing succeeds. Another code is a failure, and rows already printed stay printed.
  if (r != ZPK_NO_MORE_ENTRIES) return fail(err, "cannot list", folder, r);
  return PACK_OK;
}

int pack_Print(ZPK310_PakFileHandler* pkx, const char* name, FILE* out, FILE* err) {
  uint32_t stored = 0;
  const uint32_t r = pkx->GetFileSize(name, &stored, 0);
  if (r != ZPK_OK) return fail(err, "cannot print", name, r);
  // The size lookup finds folders too; they have no bytes to print.
  ZPK310_PakDirectory probe;
  // A second directory object looks at the open package's own image, so nothing is read again from
  // disk.
  probe.Use(pkx->Directory().Image());
  uint32_t parts = 0;
  uint16_t node = PKX_NONE;
  // The order matters: FindPath takes no name and works from what SplitPath kept, and node is only
  // meaningful once FindPath has succeeded.
  if (probe.SplitPath(name, &parts) && probe.FindPath(&node) &&
      probe.Node(node)->type == PKX_TYPE_DIR) {
    if (err) std::fprintf(err, "kt_pack: cannot print '%s': it is a folder\n", name);
    return PACK_FAILED;
  }
  // An empty file is a success with no output. It has to leave before LoadFile, whose null result
  // counts as a failure.
  if (stored == 0) return PACK_OK;
  // Kept apart from stored, because the loaded bytes of a compressed file can be more than those
  // in the package.
  uint32_t size = 0;
  void* data = pkx->LoadFile(name, &size);
  if (!data) return fail(err, "cannot load", name, ZPK_FAILED);
  // The flush brings out errors that buffering would hide, such as a full disk, while they can
  // still change the status.
  const bool ok = std::fwrite(data, 1, size, out) == size && std::fflush(out) == 0;
  pkx->FreeFile(data);
  if (!ok) {
    if (err) std::fprintf(err, "kt_pack: cannot write '%s' to the output\n", name);
    return PACK_FAILED;
  }
  return PACK_OK;
}

int pack_Delete(ZPK310_PakFileHandler* pkx, const char* name, FILE* err) {
  const uint32_t r = pkx->DeleteFile(name);
  if (r != ZPK_OK) return fail(err, "cannot delete", name, r);
  return PACK_OK;
}

int pack_Rebuild(ZPK310_PakFileHandler* pkx, int32_t extra, FILE* err) {
  const uint32_t r = pkx->Rebuild(extra);
  // No path is passed in, so the message takes it from the package object.
  if (r != ZPK_OK) return fail(err, "cannot rebuild", pkx->PackagePath(), r);
  return PACK_OK;
}

// Works in stages: sort the words, check command, operand count and options, then run. Nothing
// touches the package until these checks have passed.
int pack_Main(int argc, const char* const* argv, FILE* out, FILE* err) {
  // Options may stand anywhere; the rest are the command and its operands.
  const char* words[8];
  int count = 0;
  uint16_t options = 0;
  bool verbose = false;
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    if (std::strcmp(a, "-c") == 0) options |= PACK_COMPRESS;
    else if (std::strcmp(a, "-e") == 0) options |= PACK_ENCRYPT;
    else if (std::strcmp(a, "-f") == 0) options |= PACK_OVERWRITE;
    else if (std::strcmp(a, "-v") == 0) verbose = true;
    else if (std::strcmp(a, "-h") == 0 || std::strcmp(a, "--help") == 0) {
      // Help was asked for, so it goes to out and succeeds; the usage after a mistake goes to err
      // with PACK_USAGE.
      pack_Usage(out);
      return PACK_OK;
    } else if (a[0] == '-' && a[1] != 0) {
      // A lone "-" counts as an ordinary word, but an operand such as "-1" ends up here as an
      // unknown option.
      std::fprintf(err, "kt_pack: unknown option '%s'\n", a);
      pack_Usage(err);
      return PACK_USAGE;
    } else if (count < 8) {
      words[count++] = a;
    } else {
      std::fprintf(err, "kt_pack: too many arguments\n");
      pack_Usage(err);
      return PACK_USAGE;
    }
  }
  if (count < 2) {
    if (count == 1) std::fprintf(err, "kt_pack: '%s' needs a package\n", words[0]);
    pack_Usage(err);
    return PACK_USAGE;
  }
  const char* command = words[0];
  const char* package = words[1];
  // One row for each command. For "add P N F" there are four words, hence two operands, which
  // matches its least and most of 2.
  struct Shape {
    const char* name;
    int least, most;  // operands after the package
    bool addOptions;  // takes -c -e -f
  };
  static const Shape shapes[] = {
      {"create", 1, 1, false}, {"add", 2, 2, true},    {"list", 0, 2, false},
      {"print", 1, 1, false},  {"delete", 1, 1, false}, {"rebuild", 0, 1, false},
  };
  const Shape* shape = nullptr;
  for (const Shape& s : shapes)
    if (std::strcmp(s.name, command) == 0) shape = &s;
  if (!shape) {
    std::fprintf(err, "kt_pack: unknown command '%s'\n", command);
    pack_Usage(err);
    return PACK_USAGE;
  }
  const int operands = count - 2;
  if (operands < shape->least || operands > shape->most) {
    std::fprintf(err, "kt_pack: wrong number of arguments for '%s'\n", command);
    pack_Usage(err);
    return PACK_USAGE;
  }
  if (options && !shape->addOptions) {
    std::fprintf(err, "kt_pack: -c, -e and -f belong to 'add'\n");
    return PACK_USAGE;
  }
  const char* const* arg = words + 2;

  // The stream is set before the hook is installed, and the hook is removed before the stream is
  // cleared.
  g_verbose = verbose ? err : nullptr;
  if (verbose) log_SetHook(&printReport);
  // Stays as it is when pack_Open fails, which has already printed its message.
  int status = PACK_FAILED;
  // Create stands apart because the other commands go through pack_Open, which refuses a package
  // that does not exist yet.
  if (std::strcmp(command, "create") == 0) {
    long nodes = 0;
    if (!parseNumber(arg[0], 1, PKX_MAX_NODES, &nodes)) {
      std::fprintf(err, "kt_pack: node count must be a number from 1 to %u, not '%s'\n",
                   unsigned(PKX_MAX_NODES), arg[0]);
      status = PACK_USAGE;
    } else {
      status = pack_Create(package, uint32_t(nodes), err);
    }
  } else {
    long extra = 0;
    // The number is checked before the package is opened, so a mistyped one leaves the package
    // alone. Without the operand extra stays 0.
    if (std::strcmp(command, "rebuild") == 0 && operands == 1 &&
        !parseNumber(arg[0], 0, PKX_MAX_NODES, &extra)) {
      std::fprintf(err, "kt_pack: spare node count must be a number from 0 to %u, not '%s'\n",
                   unsigned(PKX_MAX_NODES), arg[0]);
      status = PACK_USAGE;
    } else {
      const bool reading = std::strcmp(command, "list") == 0 || std::strcmp(command, "print") == 0;
      // The object ends with this block, before the log hook is removed, so lines logged while it
      // is destroyed are still shown under -v.
      ZPK310_PakFileHandler pkx;
      if (pack_Open(&pkx, package, reading, err) == PACK_OK) {
        if (std::strcmp(command, "add") == 0)
          status = pack_AddFile(&pkx, arg[0], arg[1], options, err);
        else if (std::strcmp(command, "list") == 0)
          status = pack_List(&pkx, operands > 0 ? arg[0] : "", operands > 1 ? arg[1] : "*", out, err);
        else if (std::strcmp(command, "print") == 0)
          status = pack_Print(&pkx, arg[0], out, err);
        else if (std::strcmp(command, "delete") == 0)
          status = pack_Delete(&pkx, arg[0], err);
        else
          status = pack_Rebuild(&pkx, int32_t(extra), err);
      }
    }
  }
  if (verbose) log_SetHook(nullptr);
  g_verbose = nullptr;
  return status;
}

// The items are checked only against each other here; a clash with a name already in the package
// shows up when storeItem writes. The items must stay valid until the call returns.
int pack_AddItems(ZPK310_PakFileHandler* pkx, const PACK_ITEM* items, uint32_t count, FILE* err) {
  Folder top;
  // Used only to split names into folder parts and a last name; it is never given a package image.
  ZPK310_PakDirectory split;
  for (uint32_t i = 0; i < count; ++i) {
    const char* name = items[i].name;
    uint32_t parts = 0;
    if (!name || !split.SplitPath(name, &parts)) return fail(err, "cannot add", name ? name : "", ZPK_BAD_NAME);
    Folder* f = &top;
    for (uint32_t p = 0; p < parts; ++p) {
      // Catches a file used as a folder: after "A", the name "A\B" finds A among the files.
      if (f->files.count(split.parts[p])) return fail(err, "cannot add", name, ZPK_NAME_EXISTS);
      // A reference to the map's slot, which is created holding null on the first visit, so
      // filling sub below fills the tree.
      std::unique_ptr<Folder>& sub = f->folders[split.parts[p]];
      if (!sub) sub = std::make_unique<Folder>();
      f = sub.get();
    }
    // The opposite case: after "A\B", the name "A" finds a folder. A plain repeat is caught by
    // emplace, which inserts nothing when the name is there.
    if (f->folders.count(split.name) || !f->files.emplace(split.name, &items[i]).second)
      return fail(err, "cannot add", name, ZPK_NAME_EXISTS);
  }
  // If the caller has already begun a batch, the items join it and ending it is left to the
  // caller.
  const bool ownBatch = !pkx->InBatch();
  if (ownBatch) {
    const uint32_t r = pkx->BeginBatch();
    if (r != ZPK_OK) return fail(err, "cannot change", pkx->PackagePath(), r);
  }
  int status = storeFolder(pkx, top, err);
  if (ownBatch) {
    // Runs after a failed store too, or the batch would stay open. Its own error is reported only
    // when storing went well, so the first failure keeps the single message.
    const uint32_t r = pkx->EndBatch();
    if (r != ZPK_OK && status == PACK_OK) status = fail(err, "cannot write", pkx->PackagePath(), r);
  }
  return status;
}
