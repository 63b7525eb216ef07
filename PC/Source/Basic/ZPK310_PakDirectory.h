// The "PKX1" package directory: the on-disk records (header, node bitmap,
// node table) and the directory tree kept in them. Every directory's entries,
// and the top level, form one binary search tree of nodes ordered by name
// (unsigned byte order), with parent links; the root of a directory's tree
// records the directory as its owner.
//
// ZPK310_PakDirectory works on a directory image in memory (the bytes from
// offset 0 up to the data area); the package object reads and writes the
// image. An image from a file is accepted only after Attach has checked every
// field, link and name against the image and the file size, and that the
// files' bytes do not overlap, so the tree operations never leave the image,
// every walk is bounded as well, and deleting a file never moves another
// file's bytes.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

static_assert(std::endian::native == std::endian::little,
              "package records are read in place as little-endian");

#pragma pack(push, 1)
struct PKX_HEADER {
  char magic[4];             // "PKX1"
  uint32_t maxNodes;         // size of the node table, a multiple of 32
  uint32_t usedNodes;        // nodes in use
  uint32_t bitmapOffset;     // 30
  uint32_t nodeTableOffset;  // 30 + maxNodes / 8
  uint32_t directorySize;    // offset of the data area
  uint32_t dataSize;         // bytes in the data area
  uint16_t root;             // root of the top-level tree; PKX_NONE when empty
};

struct PKX_NODE {
  uint16_t type;        // PKX_TYPE_DIR, or PKX_TYPE_FILE with container flags
  uint16_t parent;      // node above this one in its sibling tree
  uint16_t greater;     // subtree of greater names
  uint16_t less;        // subtree of lesser names
  uint16_t firstChild;  // directory: root of its entries' tree
  uint16_t owner;       // on a directory's tree root: that directory
  uint32_t dataPosition;  // from the start of the data area
  uint32_t size;          // stored bytes
  char name[44];          // upper case, zero-terminated
  uint32_t time;          // seconds since 1970
};
#pragma pack(pop)

static_assert(sizeof(PKX_HEADER) == 30);
static_assert(offsetof(PKX_HEADER, maxNodes) == 4);
static_assert(offsetof(PKX_HEADER, directorySize) == 20);
static_assert(offsetof(PKX_HEADER, dataSize) == 24);
static_assert(offsetof(PKX_HEADER, root) == 28);
static_assert(sizeof(PKX_NODE) == 68);
static_assert(offsetof(PKX_NODE, owner) == 10);
static_assert(offsetof(PKX_NODE, dataPosition) == 12);
static_assert(offsetof(PKX_NODE, size) == 16);
static_assert(offsetof(PKX_NODE, name) == 20);
static_assert(offsetof(PKX_NODE, time) == 64);

enum : uint16_t {
  PKX_NONE = 0xFFFF,
  PKX_TYPE_DIR = 4,
  PKX_TYPE_FILE = 8,
  PKX_FLAGS_LZSS = 0x03,  // either bit marks a compressed container entry
  PKX_FLAG_TEA = 0x10,
};

enum : uint32_t {
  PKX_HEADER_SIZE = 30,
  PKX_NAME_SIZE = 44,   // 43 characters and the terminator
  PKX_MAX_NAME = 43,
  PKX_MAX_PARTS = 32,   // directory parts of one path
  PKX_MAX_NODES = 65504,  // node numbers stay below PKX_NONE
  PKX_MASK_SIZE = 128,
};

// Bytes from the start of the file to the data area for a node count.
uint32_t pkx_DirectorySize(uint32_t maxNodes);
// Writes the image of an empty package of maxNodes nodes (a multiple of 32,
// at most PKX_MAX_NODES) into image, pkx_DirectorySize(maxNodes) bytes.
void pkx_BuildEmpty(uint8_t* image, uint32_t maxNodes);
// Checks the header fields at the start of image (imageSize bytes, at least
// the header) against each other and the file size; reports and returns
// false when they do not fit.
bool pkx_CheckHeader(const uint8_t* image, uint32_t imageSize, uint64_t fileSize);

class ZPK310_PakDirectory {
 public:
  ZPK310_PakDirectory() = default;

  // Checks an image read from a package of fileSize bytes and, when it is
  // sound, works on it from now on (the caller keeps the bytes alive).
  // Reports what is wrong and returns false otherwise. The check sweeps the
  // node table once; its work space (about 27 bytes a node) is on the stack
  // for up to 4096 nodes, and it sorts the data ranges only when the files
  // do not lie in node order.
  bool Attach(uint8_t* image, uint32_t imageSize, uint64_t fileSize);
  // Whether the files' data ranges lie apart (reported when not): no two
  // share a byte and no empty file lies inside another's range.
  bool DataRangesApart() const;
  // Works on an image without checking it: the caller's own image, or one
  // that passed Attach and was copied.
  void Use(uint8_t* image);
  void Detach();
  bool Attached() const { return image_ != nullptr; }

  PKX_HEADER* Header() const { return reinterpret_cast<PKX_HEADER*>(image_); }
  PKX_NODE* Node(uint16_t n) const { return nodes_ + n; }
  uint8_t* Image() const { return image_; }
  uint32_t ImageSize() const;
  bool IsUsed(uint16_t n) const;

  // Splits a path at '\' and '/' into directory parts and the name,
  // upper-cased with ZPK310_FileHandler::UpperCase; false (reported, but silently for an empty name) on failure.
  bool SplitPath(const char* path, uint32_t* count);
  // Looks a name up in the tree rooted at start, or with descend in the tree
  // of start's entries. PKX_NONE when missing.
  uint16_t FindSibling(const char* name, uint16_t start, bool descend) const;
  // Finds the node of the last split path, of either type.
  bool FindPath(uint16_t* node) const;
  // Finds the directory of the last split path's directory parts (PKX_NONE
  // for the top level). False when one is missing or is not a directory.
  bool FindParentDir(uint16_t* dir) const;
  uint16_t AllocNode();
  // Inserts name into the entries of the directory start (asChild), or into
  // the top-level tree (start is then ignored). Returns the new node, the
  // existing node of that name (of either type: callers check), or PKX_NONE
  // when the node map is full. Takes a node only when one is inserted.
  uint16_t InsertNode(const char* name, uint16_t start, uint16_t type, bool asChild);
  // Takes a file or an empty directory out of its tree and frees it; owner
  // gets the directory the node was in (PKX_NONE at the top level).
  bool RemoveNode(uint16_t node, uint16_t* owner);
  // Moves every used node below usedNodes, following all links.
  void CompactNodes();
  // Lowers the data positions above position by size.
  void ShiftDataPositions(uint32_t position, uint32_t size);

  // Listing masks: a name prefix and an extension prefix.
  bool SetMask(const char* mask);
  bool MatchMask(const char* name) const;
  // Walks the tree rooted at start in name order and takes every directory
  // and every file that matches the mask: stores up to capacity node numbers
  // in list unless countOnly. Returns the number found.
  uint32_t CollectNodes(uint16_t start, uint16_t* list, uint32_t capacity, bool countOnly) const;

  // The last split path.
  char parts[PKX_MAX_PARTS][PKX_NAME_SIZE] = {};
  char name[PKX_NAME_SIZE] = {};
  uint32_t partCount = 0;

 private:
  bool validLink(uint16_t n) const;
  void setUsed(uint16_t n, bool used);
  void replaceInParent(uint16_t node, uint16_t child);
  static int compareNames(const char* a, const char* b);

  uint8_t* image_ = nullptr;
  uint8_t* bitmap_ = nullptr;
  PKX_NODE* nodes_ = nullptr;
  char maskName_[PKX_MASK_SIZE] = {};
  char maskExt_[PKX_MASK_SIZE] = {};
};
