#include "PC/Source/Basic/ZPK310_PakDirectory.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "PC/Source/Basic/ZPK310_FileHandler.h"
#include "Source/g_Log.h"
#include "Source/g_Memory.h"

namespace {

const char kMagic[4] = {'P', 'K', 'X', '1'};
const char kCorruptMap[] = "!!FATAL !! corrupt PKX file node map";

bool isFileType(uint16_t type) {
  return (type & ~uint16_t(PKX_FLAGS_LZSS | PKX_FLAG_TEA)) == PKX_TYPE_FILE;
}

// One image check failed: the message names what is wrong.
bool corrupt(const char* what, uint32_t value) {
  char number[16];
  std::snprintf(number, sizeof number, " %u", static_cast<unsigned>(value));
  LOG_ERROR("Corrupt PKX file: ", what, number);
  return false;
}

// The data range of one file.
struct RANGE {
  uint32_t position;
  uint32_t size;
  uint16_t node;
};

}  // namespace

uint32_t pkx_DirectorySize(uint32_t maxNodes) {
  return PKX_HEADER_SIZE + maxNodes / 8 + uint32_t(sizeof(PKX_NODE)) * maxNodes;
}

void pkx_BuildEmpty(uint8_t* image, uint32_t maxNodes) {
  std::memset(image, 0, pkx_DirectorySize(maxNodes));
  PKX_HEADER* h = reinterpret_cast<PKX_HEADER*>(image);
  std::memcpy(h->magic, kMagic, 4);
  h->maxNodes = maxNodes;
  h->usedNodes = 0;
  h->bitmapOffset = PKX_HEADER_SIZE;
  h->nodeTableOffset = PKX_HEADER_SIZE + maxNodes / 8;
  h->directorySize = pkx_DirectorySize(maxNodes);
  h->dataSize = 0;
  h->root = PKX_NONE;
}

// ---------------------------------------------------------------------------
// Image access

void ZPK310_PakDirectory::Use(uint8_t* image) {
  image_ = image;
  bitmap_ = image + PKX_HEADER_SIZE;
  nodes_ = reinterpret_cast<PKX_NODE*>(image + PKX_HEADER_SIZE + Header()->maxNodes / 8);
}

void ZPK310_PakDirectory::Detach() {
  image_ = bitmap_ = nullptr;
  nodes_ = nullptr;
}

uint32_t ZPK310_PakDirectory::ImageSize() const {
  return image_ ? Header()->directorySize : 0;
}

bool ZPK310_PakDirectory::IsUsed(uint16_t n) const {
  return n < Header()->maxNodes && (bitmap_[n / 8] >> (n % 8) & 1);
}

void ZPK310_PakDirectory::setUsed(uint16_t n, bool used) {
  // Bit n % 32 of little-endian word n / 32 is bit n % 8 of byte n / 8.
  if (used)
    bitmap_[n / 8] = uint8_t(bitmap_[n / 8] | 1u << (n % 8));
  else
    bitmap_[n / 8] = uint8_t(bitmap_[n / 8] & ~(1u << (n % 8)));
}

bool ZPK310_PakDirectory::validLink(uint16_t n) const { return n == PKX_NONE || IsUsed(n); }

int ZPK310_PakDirectory::compareNames(const char* a, const char* b) {
  // Unsigned byte order; names are terminated within their 44 bytes.
  return std::strncmp(a, b, PKX_NAME_SIZE);
}

// ---------------------------------------------------------------------------
// Checking an image from a file

bool pkx_CheckHeader(const uint8_t* image, uint32_t imageSize, uint64_t fileSize) {
  if (!image || imageSize < PKX_HEADER_SIZE || std::memcmp(image, kMagic, 4) != 0) {
    LOG_ERROR("Not a valid PKX file header", nullptr, nullptr);
    return false;
  }
  const PKX_HEADER* h = reinterpret_cast<const PKX_HEADER*>(image);
  const uint32_t maxNodes = h->maxNodes;
  if (maxNodes % 32 != 0 || maxNodes > PKX_MAX_NODES) return corrupt("node count", maxNodes);
  if (h->bitmapOffset != PKX_HEADER_SIZE) return corrupt("bitmap offset", h->bitmapOffset);
  if (h->nodeTableOffset != PKX_HEADER_SIZE + maxNodes / 8)
    return corrupt("node table offset", h->nodeTableOffset);
  if (h->directorySize != pkx_DirectorySize(maxNodes))
    return corrupt("directory size", h->directorySize);
  if (h->directorySize > fileSize) return corrupt("directory size past the end of file", h->directorySize);
  if (h->dataSize > fileSize - h->directorySize)
    return corrupt("data size past the end of file", h->dataSize);
  if (h->usedNodes > maxNodes) return corrupt("used node count", h->usedNodes);
  if (h->root != PKX_NONE && h->root >= maxNodes) return corrupt("root node", h->root);
  return true;
}

namespace {

uint32_t load32(const char* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

uint64_t load64(const char* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

// 0x80 in each zero byte of w (and maybe in bytes above the first zero: the
// lowest one set is always the first zero).
uint64_t zeroBytes(uint64_t w) {
  return (w - 0x0101010101010101ull) & ~w & 0x8080808080808080ull;
}

// Keeps the bytes of w up to its first zero (z = zeroBytes(w)) and clears the rest.
uint64_t upToZero(uint64_t w, uint64_t z) { return z ? w & (((z & (0 - z)) << 1) - 1) : w; }

// Whether a node's name holds at least one character and its terminator.
inline bool nameSound(const char* name) {
  uint64_t w = load64(name);
  if ((w & 0xFF) == 0) return false;
  for (uint32_t i = 8; !zeroBytes(w); i += 8) {
    if (i == 40) return zeroBytes(uint64_t(load32(name + 40)) | 0xFFFFFFFF00000000ull) != 0;
    w = load64(name + i);
  }
  return true;
}

// strcmp order of two node names that nameSound accepted, eight bytes at a
// time. The last load reaches 4 bytes past the name field into the node's
// time, which lies behind the terminator and is cleared.
inline int nameOrder(const PKX_NODE& a, const PKX_NODE& b) {
  const char* pa = reinterpret_cast<const char*>(&a) + offsetof(PKX_NODE, name);
  const char* pb = reinterpret_cast<const char*>(&b) + offsetof(PKX_NODE, name);
  for (uint32_t i = 0; i < PKX_NAME_SIZE; i += 8) {
    uint64_t wa = load64(pa + i), wb = load64(pb + i);
    const uint64_t za = zeroBytes(wa);
    if (wa == wb) {
      if (za) return 0;
      continue;
    }
    wa = __builtin_bswap64(upToZero(wa, za));
    wb = __builtin_bswap64(upToZero(wb, zeroBytes(wb)));
    return wa == wb ? 0 : wa < wb ? -1 : 1;
  }
  return 0;
}

static_assert(sizeof(PKX_NODE) - offsetof(PKX_NODE, name) >= 48, "the last name load stays in the node");

uint32_t bitmapWord(const uint8_t* bitmap, uint32_t word) {
  uint32_t v;
  std::memcpy(&v, bitmap + 4 * word, 4);
  return v;
}

bool testBit(const uint64_t* bits, uint32_t n) { return bits[n / 64] >> (n % 64) & 1; }
void setBit(uint64_t* bits, uint32_t n) { bits[n / 64] |= uint64_t{1} << (n % 64); }

// A name's first eight bytes as a number in name order: the bytes behind
// the terminator cleared, the first byte the most significant.
uint64_t nameKey(uint64_t w, uint64_t z) { return __builtin_bswap64(upToZero(w, z)); }

// The check of an attached image's nodes in one sweep over the node table.
//
// Links: each used node's links lead to used nodes or nowhere. A node that
// is placed hands each node its less, greater and first-child links lead
// to the bounds that node's name must lie between (the nearest names in its
// tree above and below it; none for a tree's root) and who handed them; a
// node handed two, or the top-level root handed any, has two ways in. A node
// is placed once handed its bounds by its own way up (its parent's less or
// greater link, or as a directory's tree root its owner's first child):
// every node then has one way in, and every link leads back.
//
// Order: a node without a less (greater) subtree is compared with its lower
// (upper) bound. Those pairs are exactly the neighbours in name order, so
// each tree is in strict order. Names are compared eight bytes at a time,
// by the first eight bytes carried with the bounds as a number.
//
// Shape: packages written in one go hold every node behind the node above
// it, so the sweep places them all in order. A node seen before the one
// above it waits; after the sweep each waiting node is placed with the
// waiting nodes above it, from the top down, and a chain that leads back to
// itself is a cycle. Nodes are placed only below placed nodes, starting at
// the root, so when all are placed there are no cycles and no strays.
//
// Data ranges: in node order when the files lie in node order (as written
// in one go), else by DataRangesApart.
class TREE_CHECK {
 public:
  static constexpr uint32_t kStackNodes = 4096;

  TREE_CHECK(const PKX_HEADER* h, const uint8_t* bitmap, const PKX_NODE* nodes)
      : h_(h), bitmap_(bitmap), nodes_(nodes), maxNodes_(h->maxNodes) {}
  ~TREE_CHECK() {
    if (heap_) mem_Free(heap_);
  }
  TREE_CHECK(const TREE_CHECK&) = delete;
  TREE_CHECK& operator=(const TREE_CHECK&) = delete;

  // false when corrupt (reported); *rangesInOrder false when the data
  // ranges are still to be checked.
  bool Run(bool* rangesInOrder);

 private:
  enum : uint16_t { kLess, kGreater, kChild };
  // What a placed node hands a node its links lead to.
  struct BOUNDS {
    uint64_t lowerKey, upperKey;  // nameKey of the bounds
    uint16_t lower, upper;        // the bounds' nodes, or PKX_NONE
    uint16_t from, link;          // who handed them, along which link
  };

  bool placed(uint16_t n) const { return testBit(placed_, n); }
  bool handed(uint16_t n) const { return handed_[n] != 0; }
  [[gnu::always_inline]] bool place(uint16_t n, const PKX_NODE& node, uint64_t key);
  [[gnu::always_inline]] bool hand(uint16_t to, const BOUNDS& b);
  bool placeChain(uint16_t n);
  bool sweep(bool* rangesInOrder);
  bool linkOk(uint16_t l) const;
  bool badNode(uint16_t n) const;
  bool badWayUp(uint16_t n) const;
  bool badLinks(uint16_t n) const;
  bool linksToUsed() const;

  const PKX_HEADER* h_;
  const uint8_t* bitmap_;
  const PKX_NODE* nodes_;
  const uint32_t maxNodes_;
  BOUNDS* bounds_ = nullptr;
  uint16_t* below_ = nullptr;  // the chain being placed, downwards
  uint64_t* placed_ = nullptr;
  uint8_t* handed_ = nullptr;  // a byte a node: no read-modify-write chains
  uint64_t* walking_ = nullptr;  // on the chain being placed
  void* heap_ = nullptr;
  BOUNDS stackBounds_[kStackNodes];
  uint16_t stackBelow_[kStackNodes];
  uint64_t stackBits_[2 * kStackNodes / 64];
  uint8_t stackHanded_[kStackNodes];
};

inline bool TREE_CHECK::hand(uint16_t to, const BOUNDS& b) {
  if (to >= maxNodes_) return corrupt("link out of range in node", b.from);
  if (handed(to)) return corrupt("link of node", b.from);
  bounds_[to] = b;
  handed_[to] = 1;
  return true;
}

inline bool TREE_CHECK::place(uint16_t n, const PKX_NODE& node, uint64_t key) {
  BOUNDS b = {0, 0, PKX_NONE, PKX_NONE, PKX_NONE, kChild};
  if (n != h_->root) {
    b = bounds_[n];
    if (node.parent != PKX_NONE ? b.from != node.parent || b.link == kChild
                                : b.from != node.owner || b.link != kChild)
      return badWayUp(n);
  }
  // The neighbours in name order; a first eight bytes that hold the
  // terminator and are the same are the same name.
  if (node.less == PKX_NONE && b.lower != PKX_NONE &&
      !(b.lowerKey < key ||
        (b.lowerKey == key && (key & 0xFF) != 0 && nameOrder(nodes_[b.lower], node) < 0)))
    return corrupt("name order at node", n);
  if (node.greater == PKX_NONE && b.upper != PKX_NONE &&
      !(key < b.upperKey ||
        (key == b.upperKey && (key & 0xFF) != 0 && nameOrder(node, nodes_[b.upper]) < 0)))
    return corrupt("name order at node", b.upper);
  if (node.less != PKX_NONE && !hand(node.less, {b.lowerKey, key, b.lower, n, n, kLess})) return false;
  if (node.greater != PKX_NONE && !hand(node.greater, {key, b.upperKey, n, b.upper, n, kGreater}))
    return false;
  if (node.firstChild != PKX_NONE && !hand(node.firstChild, {0, 0, PKX_NONE, PKX_NONE, n, kChild}))
    return false;
  return true;
}

bool TREE_CHECK::linkOk(uint16_t l) const {
  return l == PKX_NONE || (l < maxNodes_ && (bitmap_[l / 8] >> (l % 8) & 1));
}

// Names what is wrong with a node the sweep found fault with, in the order
// of the fields.
bool TREE_CHECK::badNode(uint16_t n) const {
  const PKX_NODE& node = nodes_[n];
  const bool file = isFileType(node.type);
  if (node.type != PKX_TYPE_DIR && !file) return corrupt("node type of node", n);
  if (!nameSound(node.name)) return corrupt("name of node", n);
  if (!linkOk(node.parent) || !linkOk(node.less) || !linkOk(node.greater) || !linkOk(node.firstChild) ||
      !linkOk(node.owner))
    return corrupt("link out of range in node", n);
  if (file && node.firstChild != PKX_NONE) return corrupt("first child of node", n);
  if (file && uint64_t(node.dataPosition) + node.size > h_->dataSize) return corrupt("data range of node", n);
  if (node.parent != PKX_NONE) return corrupt("parent link of node", n);
  return corrupt("owner of node", n);
}

// A node whose way up did not hand it its bounds.
bool TREE_CHECK::badWayUp(uint16_t n) const {
  const PKX_NODE& node = nodes_[n];
  if (!linkOk(node.parent) || !linkOk(node.owner)) return corrupt("link out of range in node", n);
  return corrupt(node.parent != PKX_NONE ? "parent link of node" : "owner of node", n);
}

bool TREE_CHECK::placeChain(uint16_t n) {
  // Up to the first node handed its bounds, noting the way back down.
  uint16_t x = n;
  setBit(walking_, x);
  while (!handed(x)) {
    const PKX_NODE& node = nodes_[x];
    const uint16_t up = node.parent != PKX_NONE ? node.parent : node.owner;
    if (!linkOk(up) || placed(up)) return badWayUp(x);  // a placed node gave x nothing
    if (testBit(walking_, up)) return corrupt("cycle in the node map at node", up);
    setBit(walking_, up);
    below_[up] = x;
    x = up;
  }
  for (;;) {
    const PKX_NODE& node = nodes_[x];
    const uint64_t w = load64(node.name);
    if (!place(x, node, nameKey(w, zeroBytes(w)))) return false;
    setBit(placed_, x);
    if (x == n) return true;
    x = below_[x];
    if (placed(x) || !handed(x)) return badWayUp(x);
  }
}

bool TREE_CHECK::sweep(bool* rangesInOrder) {
  const uint32_t root = h_->root;
  const uint64_t dataSize = h_->dataSize;
  uint64_t end = 0;  // of the data ranges so far
  bool inOrder = true;
  for (uint32_t word = 0; word < maxNodes_ / 32; ++word) {
    uint32_t placedNow = 0;  // this word's nodes placed, stored once per word
    for (uint32_t bits = bitmapWord(bitmap_, word); bits; bits &= bits - 1) {
      const uint16_t n = uint16_t(word * 32 + uint32_t(std::countr_zero(bits)));
      const PKX_NODE& node = nodes_[n];
      __builtin_prefetch(reinterpret_cast<const char*>(&node) + 6 * sizeof(PKX_NODE));
      const uint16_t type = node.type;
      const bool file = isFileType(type);
      // The fields on their own, without a branch per field; badNode
      // names what is wrong. Links are checked where they lead.
      const uint64_t w = load64(node.name), z = zeroBytes(w);
      bool bad = (type != PKX_TYPE_DIR) & !file;
      bad |= (w & 0xFF) == 0;
      bad |= file & (node.firstChild != PKX_NONE);
      const uint64_t position = node.dataPosition, rangeEnd = position + node.size;
      bad |= file & (rangeEnd > dataSize);
      bad |= (n != root) & ((node.parent != PKX_NONE) ? node.owner != PKX_NONE : node.owner == PKX_NONE);
      if (file) {
        // Files in node order lie in order and apart; else DataRangesApart sorts.
        inOrder &= position >= end;
        end = rangeEnd;
      }
      if (bad || (!z && !zeroBytes(load64(node.name + 8)) && !nameSound(node.name))) return badNode(n);
      if (n != root && !handed(n)) continue;  // placed after the sweep
      if (!place(n, node, nameKey(w, z))) return false;
      placedNow |= bits & (0 - bits);
    }
    placed_[word / 2] |= uint64_t{placedNow} << (word % 2 * 32);
  }
  *rangesInOrder = inOrder;
  return true;
}

bool TREE_CHECK::Run(bool* rangesInOrder) {
  const uint32_t words = (maxNodes_ + 63) / 64;
  uint64_t* bits = stackBits_;
  if (maxNodes_ <= kStackNodes) {
    bounds_ = stackBounds_;
    below_ = stackBelow_;
    handed_ = stackHanded_;
  } else {
    heap_ = mem_Alloc(nullptr, maxNodes_ * uint32_t(sizeof(BOUNDS) + 3) + words * 16, 8);
    if (!heap_) {
      LOG_CALLED_BY();
      return false;
    }
    bounds_ = static_cast<BOUNDS*>(heap_);
    bits = reinterpret_cast<uint64_t*>(bounds_ + maxNodes_);
    below_ = reinterpret_cast<uint16_t*>(bits + 2 * words);
    handed_ = reinterpret_cast<uint8_t*>(below_ + maxNodes_);
  }
  std::memset(bits, 0, words * 16);
  std::memset(handed_, 0, maxNodes_);
  placed_ = bits;
  walking_ = bits + words;
  if (h_->root != PKX_NONE) handed_[h_->root] = 1;  // nothing leads to the root

  if (!sweep(rangesInOrder) || !linksToUsed()) return false;
  // The nodes met before the node above them.
  for (uint32_t w = 0; w < maxNodes_ / 32; ++w) {
    for (uint32_t waiting = bitmapWord(bitmap_, w) & ~uint32_t(placed_[w / 2] >> (w % 2 * 32)); waiting;
         waiting &= waiting - 1) {
      const uint16_t n = uint16_t(w * 32 + uint32_t(std::countr_zero(waiting)));
      if (!placed(n) && !placeChain(n)) return false;
    }
  }
  return linksToUsed();
}

// Whether every node handed bounds is used (else the node whose link leads
// to a free node is reported).
bool TREE_CHECK::linksToUsed() const {
  for (uint32_t w = 0; w < maxNodes_ / 32; ++w) {
    const uint32_t used = bitmapWord(bitmap_, w);
    if (used == 0xFFFFFFFFu) continue;
    for (uint32_t b = 0; b < 32; ++b) {
      if (!handed_[w * 32 + b] || (used >> b & 1)) continue;
      for (uint32_t i = 0; i < maxNodes_; ++i)
        if (bitmap_[i / 8] >> (i % 8) & 1 && !badLinks(uint16_t(i))) return false;
      return corrupt("link to a free node", w * 32 + b);
    }
  }
  return true;
}

// false (reported) when one of a node's links leads to a free node or out of range.
bool TREE_CHECK::badLinks(uint16_t n) const {
  const PKX_NODE& node = nodes_[n];
  if (!linkOk(node.parent) || !linkOk(node.less) || !linkOk(node.greater) || !linkOk(node.firstChild) ||
      !linkOk(node.owner))
    return corrupt("link out of range in node", n);
  return true;
}

}  // namespace

bool ZPK310_PakDirectory::Attach(uint8_t* image, uint32_t imageSize, uint64_t fileSize) {
  Detach();
  if (!pkx_CheckHeader(image, imageSize, fileSize)) return false;
  const PKX_HEADER* h = reinterpret_cast<const PKX_HEADER*>(image);
  const uint32_t maxNodes = h->maxNodes;
  if (imageSize != h->directorySize) return corrupt("directory image size", imageSize);

  Use(image);
  uint32_t population = 0;
  for (uint32_t w = 0; w < maxNodes / 32; ++w)
    population += uint32_t(std::popcount(bitmapWord(bitmap_, w)));
  bool ok = true;
  if (population != h->usedNodes) ok = corrupt("used node count", h->usedNodes);
  else if ((h->root == PKX_NONE) != (h->usedNodes == 0)) ok = corrupt("root node", h->root);
  else if (h->root != PKX_NONE &&
           (!IsUsed(h->root) || nodes_[h->root].parent != PKX_NONE || nodes_[h->root].owner != PKX_NONE))
    ok = corrupt("root node", h->root);
  bool rangesInOrder = true;
  if (ok) {
    TREE_CHECK check(h, bitmap_, nodes_);
    ok = check.Run(&rangesInOrder);
  }
  // The files' bytes lie apart: lowering the positions behind a deleted
  // file relies on it.
  if (ok && !rangesInOrder) ok = DataRangesApart();
  if (!ok) Detach();
  return ok;
}

bool ZPK310_PakDirectory::DataRangesApart() const {
  const PKX_HEADER* h = Header();
  if (h->usedNodes == 0) return true;
  RANGE* ranges = static_cast<RANGE*>(mem_Alloc(nullptr, h->usedNodes * uint32_t(sizeof(RANGE)), 4));
  if (!ranges) {
    LOG_CALLED_BY();
    return false;
  }
  uint32_t count = 0;
  for (uint32_t i = 0; i < h->maxNodes && count < h->usedNodes; ++i) {
    const uint16_t n = uint16_t(i);
    if (IsUsed(n) && isFileType(nodes_[n].type))
      ranges[count++] = {nodes_[n].dataPosition, nodes_[n].size, n};
  }
  // By position, an empty file before a range that starts where it lies.
  // Packages written in one go hold their files in node order already, so
  // the sort is skipped when nothing is out of order.
  const auto before = [](const RANGE& a, const RANGE& b) {
    return a.position != b.position ? a.position < b.position : a.size < b.size;
  };
  if (!std::is_sorted(ranges, ranges + count, before)) std::sort(ranges, ranges + count, before);
  bool ok = true;
  uint64_t end = 0;  // the end of the ranges so far
  for (uint32_t i = 0; ok && i < count; ++i) {
    if (ranges[i].position < end) ok = corrupt("data overlapping another file in node", ranges[i].node);
    end = std::max(end, uint64_t(ranges[i].position) + ranges[i].size);
  }
  mem_Free(ranges);
  return ok;
}

// ---------------------------------------------------------------------------
// Paths and lookups

bool ZPK310_PakDirectory::SplitPath(const char* path, uint32_t* count) {
  partCount = 0;
  name[0] = 0;
  if (count) *count = 0;
  if (!path) {
    LOG_ERROR("NULL pointer passed to function", nullptr, nullptr);
    return false;
  }
  const char* start = path;
  for (const char* p = path;; ++p) {
    if (*p != '\\' && *p != '/' && *p != 0) continue;
    const size_t length = size_t(p - start);
    if (*p == 0) {
      if (length == 0) return false;  // no name: nothing to report
      if (length > PKX_MAX_NAME) {
        LOG_ERROR("Max Name length reached", path, " 43");
        return false;
      }
      for (size_t i = 0; i < length; ++i) name[i] = char(ZPK310_FileHandler::UpperCase(uint8_t(start[i])));
      name[length] = 0;
      break;
    }
    if (length == 0) {
      LOG_ERROR("backslash placed first", path, nullptr);
      return false;
    }
    if (length > PKX_MAX_NAME) {
      LOG_ERROR("Max Path length reached", path, " 43");
      return false;
    }
    if (partCount >= PKX_MAX_PARTS) {
      LOG_ERROR("Max number of directory parts reached", path, " 32");
      partCount = 0;
      return false;
    }
    char* part = parts[partCount++];
    for (size_t i = 0; i < length; ++i) part[i] = char(ZPK310_FileHandler::UpperCase(uint8_t(start[i])));
    part[length] = 0;
    start = p + 1;
  }
  if (count) *count = partCount;
  return true;
}

uint16_t ZPK310_PakDirectory::FindSibling(const char* key, uint16_t start, bool descend) const {
  if (!image_ || start == PKX_NONE || !IsUsed(start)) return PKX_NONE;
  uint16_t n = descend ? nodes_[start].firstChild : start;
  for (uint32_t steps = 0; n != PKX_NONE && IsUsed(n); ++steps) {
    if (steps > Header()->maxNodes) {
      LOG_ERROR(kCorruptMap, nullptr, nullptr);
      return PKX_NONE;
    }
    const int c = compareNames(key, nodes_[n].name);
    if (c == 0) return n;
    n = c < 0 ? nodes_[n].less : nodes_[n].greater;
  }
  return PKX_NONE;
}

bool ZPK310_PakDirectory::FindParentDir(uint16_t* dir) const {
  uint16_t n = PKX_NONE;
  for (uint32_t i = 0; i < partCount; ++i) {
    n = i == 0 ? FindSibling(parts[0], Header()->root, false) : FindSibling(parts[i], n, true);
    if (n == PKX_NONE || nodes_[n].type != PKX_TYPE_DIR) return false;
  }
  if (dir) *dir = n;
  return true;
}

bool ZPK310_PakDirectory::FindPath(uint16_t* node) const {
  if (!image_ || Header()->root == PKX_NONE) return false;
  uint16_t dir;
  if (!FindParentDir(&dir)) return false;
  const uint16_t n = dir == PKX_NONE ? FindSibling(name, Header()->root, false)
                                     : FindSibling(name, dir, true);
  if (n == PKX_NONE) return false;
  if (node) *node = n;
  return true;
}

// ---------------------------------------------------------------------------
// Changing the tree

uint16_t ZPK310_PakDirectory::AllocNode() {
  PKX_HEADER* h = Header();
  for (uint32_t n = 0; n < h->maxNodes; ++n) {
    if (bitmap_[n / 8] == 0xFF) {
      n += 7;
      continue;
    }
    if (!IsUsed(uint16_t(n))) {
      setUsed(uint16_t(n), true);
      ++h->usedNodes;
      return uint16_t(n);
    }
  }
  LOG_WARNING("PKX storage map exhausted", nullptr, nullptr);
  return PKX_NONE;
}

uint16_t ZPK310_PakDirectory::InsertNode(const char* key, uint16_t start, uint16_t type,
                                         bool asChild) {
  if (!key || !key[0] || std::strlen(key) > PKX_MAX_NAME) {
    LOG_ERROR("Max Name length reached", key, " 43");
    return PKX_NONE;
  }
  if (asChild && (!IsUsed(start) || nodes_[start].type != PKX_TYPE_DIR)) {
    LOG_ERROR("Invalid entry node", nullptr, nullptr);
    return PKX_NONE;
  }
  // Search first, so that an existing name needs no free node.
  uint16_t n = asChild ? nodes_[start].firstChild : Header()->root;
  uint16_t last = PKX_NONE;
  int side = 0;
  for (uint32_t steps = 0; n != PKX_NONE; ++steps) {
    if (steps > Header()->maxNodes || !IsUsed(n)) {
      LOG_ERROR(kCorruptMap, nullptr, nullptr);
      return PKX_NONE;
    }
    side = compareNames(key, nodes_[n].name);
    if (side == 0) return n;
    last = n;
    n = side < 0 ? nodes_[n].less : nodes_[n].greater;
  }
  const uint16_t fresh = AllocNode();
  if (fresh == PKX_NONE) return PKX_NONE;
  PKX_NODE& node = nodes_[fresh];
  std::memset(&node, 0, sizeof node);
  node.type = type;
  node.parent = node.greater = node.less = node.firstChild = node.owner = PKX_NONE;
  std::strncpy(node.name, key, PKX_NAME_SIZE - 1);
  if (last == PKX_NONE) {
    if (asChild) {
      nodes_[start].firstChild = fresh;
      node.owner = start;
    } else {
      Header()->root = fresh;
    }
  } else {
    node.parent = last;
    if (side < 0)
      nodes_[last].less = fresh;
    else
      nodes_[last].greater = fresh;
  }
  return fresh;
}

// child (or none) takes node's place in its parent or as its tree's root.
void ZPK310_PakDirectory::replaceInParent(uint16_t node, uint16_t child) {
  const PKX_NODE& n = nodes_[node];
  if (child != PKX_NONE) nodes_[child].parent = n.parent;
  if (n.parent == PKX_NONE) {
    if (child != PKX_NONE) nodes_[child].owner = n.owner;
    if (n.owner != PKX_NONE)
      nodes_[n.owner].firstChild = child;
    else
      Header()->root = child;
  } else if (nodes_[n.parent].less == node) {
    nodes_[n.parent].less = child;
  } else {
    nodes_[n.parent].greater = child;
  }
}

bool ZPK310_PakDirectory::RemoveNode(uint16_t node, uint16_t* owner) {
  if (owner) *owner = PKX_NONE;
  if (!image_ || node == PKX_NONE || !IsUsed(node)) {
    LOG_ERROR("Invalid entry node", nullptr, nullptr);
    return false;
  }
  if (nodes_[node].type == PKX_TYPE_DIR && nodes_[node].firstChild != PKX_NONE) {
    LOG_ERROR("Directory not empty", nodes_[node].name, nullptr);
    return false;
  }
  const uint32_t limit = Header()->maxNodes;
  // The owner of the tree: walk up to its root.
  uint16_t top = node;
  for (uint32_t steps = 0; nodes_[top].parent != PKX_NONE; ++steps) {
    if (steps > limit || !IsUsed(nodes_[top].parent)) {
      LOG_ERROR(kCorruptMap, nullptr, nullptr);
      return false;
    }
    top = nodes_[top].parent;
  }
  const uint16_t treeOwner = nodes_[top].owner;

  PKX_NODE& n = nodes_[node];
  if (n.less == PKX_NONE || n.greater == PKX_NONE) {
    replaceInParent(node, n.less != PKX_NONE ? n.less : n.greater);
  } else {
    // The in-order predecessor takes the node's place.
    uint16_t pred = n.less;
    for (uint32_t steps = 0; nodes_[pred].greater != PKX_NONE; ++steps) {
      if (steps > limit || !IsUsed(nodes_[pred].greater)) {
        LOG_ERROR("!! FATAL !! corrupt PKX file node map", nullptr, nullptr);
        return false;
      }
      pred = nodes_[pred].greater;
    }
    if (pred != n.less) {
      const uint16_t pp = nodes_[pred].parent;
      nodes_[pp].greater = nodes_[pred].less;
      if (nodes_[pred].less != PKX_NONE) nodes_[nodes_[pred].less].parent = pp;
      nodes_[pred].less = n.less;
      nodes_[n.less].parent = pred;
    }
    nodes_[pred].greater = n.greater;
    nodes_[n.greater].parent = pred;
    nodes_[pred].owner = PKX_NONE;
    replaceInParent(node, pred);
  }
  setUsed(node, false);
  --Header()->usedNodes;
  if (owner) *owner = treeOwner;
  return true;
}

void ZPK310_PakDirectory::CompactNodes() {
  PKX_HEADER* h = Header();
  uint16_t freeNode = 0;
  for (uint32_t i = h->maxNodes; i-- > h->usedNodes;) {
    const uint16_t from = uint16_t(i);
    if (!IsUsed(from)) continue;
    while (IsUsed(freeNode)) ++freeNode;
    const uint16_t to = freeNode;
    std::memcpy(&nodes_[to], &nodes_[from], sizeof(PKX_NODE));
    setUsed(from, false);
    setUsed(to, true);
    PKX_NODE& n = nodes_[to];
    if (n.less != PKX_NONE) nodes_[n.less].parent = to;
    if (n.greater != PKX_NONE) nodes_[n.greater].parent = to;
    if (n.firstChild != PKX_NONE) nodes_[n.firstChild].owner = to;
    if (n.parent != PKX_NONE) {
      if (nodes_[n.parent].less == from)
        nodes_[n.parent].less = to;
      else
        nodes_[n.parent].greater = to;
    } else if (n.owner != PKX_NONE) {
      nodes_[n.owner].firstChild = to;
    } else if (h->root == from) {
      h->root = to;
    }
  }
}

void ZPK310_PakDirectory::ShiftDataPositions(uint32_t position, uint32_t size) {
  for (uint32_t i = 0; i < Header()->maxNodes; ++i) {
    const uint16_t n = uint16_t(i);
    if (!IsUsed(n) || !isFileType(nodes_[n].type)) continue;
    if (nodes_[n].dataPosition > position) nodes_[n].dataPosition -= size;
  }
}

// ---------------------------------------------------------------------------
// Listings

bool ZPK310_PakDirectory::SetMask(const char* mask) {
  maskName_[0] = maskExt_[0] = 0;
  if (!mask || !mask[0]) {
    LOG_ERROR("NULL pointer passed to function", nullptr, nullptr);
    return false;
  }
  if (std::strlen(mask) >= PKX_MASK_SIZE) {
    LOG_ERROR("Mask too long : ", mask, nullptr);
    return false;
  }
  const size_t prefix = std::strcspn(mask, ".*");
  std::memcpy(maskName_, mask, prefix);
  maskName_[prefix] = 0;
  if (const char* dot = std::strchr(mask, '.')) {
    const size_t ext = std::strcspn(dot + 1, "*");
    std::memcpy(maskExt_, dot + 1, ext);
    maskExt_[ext] = 0;
  }
  return true;
}

bool ZPK310_PakDirectory::MatchMask(const char* entry) const {
  const size_t length = std::strlen(entry);
  const size_t prefix = std::strlen(maskName_);
  const size_t extPrefix = std::strlen(maskExt_);
  if (length < prefix + extPrefix) return false;
  if (std::strncmp(entry, maskName_, prefix) != 0) return false;
  if (extPrefix == 0) return true;
  const char* dot = std::strrchr(entry, '.');
  const char* ext = dot ? dot + 1 : entry;
  return std::strncmp(ext, maskExt_, extPrefix) == 0;
}

uint32_t ZPK310_PakDirectory::CollectNodes(uint16_t start, uint16_t* list, uint32_t capacity,
                                           bool countOnly) const {
  if (!image_ || start == PKX_NONE || !IsUsed(start)) return 0;
  const uint32_t limit = 3 * Header()->maxNodes + 3;
  uint32_t found = 0, steps = 0;
  uint16_t cur = start;
  // In-order walk over the parent links: no recursion, no stack.
  auto leftmost = [&](uint16_t n) {
    while (nodes_[n].less != PKX_NONE && ++steps < limit) n = nodes_[n].less;
    return n;
  };
  cur = leftmost(start);
  while (++steps < limit) {
    const PKX_NODE& n = nodes_[cur];
    if (n.type == PKX_TYPE_DIR || MatchMask(n.name)) {
      if (!countOnly && found < capacity) list[found] = cur;
      ++found;
    }
    if (n.greater != PKX_NONE) {
      cur = leftmost(n.greater);
      continue;
    }
    for (;;) {
      if (cur == start) return found;
      const uint16_t p = nodes_[cur].parent;
      if (p == PKX_NONE || ++steps >= limit) return found;
      const bool fromLess = nodes_[p].less == cur;
      cur = p;
      if (fromLess) break;
    }
  }
  LOG_ERROR(kCorruptMap, nullptr, nullptr);
  return found;
}
