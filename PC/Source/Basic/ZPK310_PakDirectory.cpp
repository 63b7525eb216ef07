#include "PC/Source/Basic/ZPK310_PakDirectory.h"

#include <algorithm>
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

bool ZPK310_PakDirectory::Attach(uint8_t* image, uint32_t imageSize, uint64_t fileSize) {
  Detach();
  if (!pkx_CheckHeader(image, imageSize, fileSize)) return false;
  const PKX_HEADER* h = reinterpret_cast<const PKX_HEADER*>(image);
  const uint32_t maxNodes = h->maxNodes;
  if (imageSize != h->directorySize) return corrupt("directory image size", imageSize);

  Use(image);
  bool ok = true;
  uint32_t population = 0;
  // Every used node on its own: type, name, data range, links in range.
  for (uint32_t i = 0; ok && i < maxNodes; ++i) {
    const uint16_t n = uint16_t(i);
    if (!IsUsed(n)) continue;
    ++population;
    const PKX_NODE& node = nodes_[n];
    if (node.type != PKX_TYPE_DIR && !isFileType(node.type)) ok = corrupt("node type of node", n);
    else if (!std::memchr(node.name, 0, PKX_NAME_SIZE) || node.name[0] == 0)
      ok = corrupt("name of node", n);
    else if (!validLink(node.parent) || !validLink(node.less) || !validLink(node.greater) ||
             !validLink(node.firstChild) || !validLink(node.owner))
      ok = corrupt("link out of range in node", n);
    else if (isFileType(node.type) && node.firstChild != PKX_NONE)
      ok = corrupt("first child of node", n);
    else if (isFileType(node.type) && uint64_t(node.dataPosition) + node.size > h->dataSize)
      ok = corrupt("data range of node", n);
  }
  if (ok && population != h->usedNodes) ok = corrupt("used node count", h->usedNodes);
  if (ok && (h->root == PKX_NONE) != (h->usedNodes == 0)) ok = corrupt("root node", h->root);
  if (ok && h->root != PKX_NONE &&
      (!IsUsed(h->root) || nodes_[h->root].parent != PKX_NONE || nodes_[h->root].owner != PKX_NONE))
    ok = corrupt("root node", h->root);

  // Links agree in both directions, so that every node has exactly one way
  // in: its parent's less or greater link, its owner's first child, or the
  // header's root.
  for (uint32_t i = 0; ok && i < maxNodes; ++i) {
    const uint16_t n = uint16_t(i);
    if (!IsUsed(n)) continue;
    const PKX_NODE& node = nodes_[n];
    if (node.less != PKX_NONE && (node.less == node.greater || nodes_[node.less].parent != n))
      ok = corrupt("less link of node", n);
    else if (node.greater != PKX_NONE && nodes_[node.greater].parent != n)
      ok = corrupt("greater link of node", n);
    else if (node.firstChild != PKX_NONE &&
             (node.type != PKX_TYPE_DIR || nodes_[node.firstChild].parent != PKX_NONE ||
              nodes_[node.firstChild].owner != n))
      ok = corrupt("first child of node", n);
    else if (node.parent != PKX_NONE) {
      const PKX_NODE& p = nodes_[node.parent];
      if ((p.less == n) == (p.greater == n) || node.owner != PKX_NONE)
        ok = corrupt("parent link of node", n);
    } else if (n != h->root) {
      if (node.owner == PKX_NONE || nodes_[node.owner].type != PKX_TYPE_DIR ||
          nodes_[node.owner].firstChild != n)
        ok = corrupt("owner of node", n);
    }
  }

  // The files' bytes lie apart: no two ranges share a byte, and an empty
  // file lies at the start or the end of a range, never inside one. Lowering
  // the positions behind a deleted file relies on it.
  if (ok && !DataRangesApart()) ok = false;

  // Every used node is reached once from the root: no cycles, no strays.
  uint16_t* stack = nullptr;
  if (ok && h->usedNodes > 0) {
    stack = static_cast<uint16_t*>(mem_Alloc(nullptr, h->usedNodes * 2u, 2));
    if (!stack) ok = false;
  }
  if (ok && stack) {
    uint32_t depth = 0, reached = 0;
    stack[depth++] = h->root;
    while (ok && depth > 0) {
      const PKX_NODE& node = nodes_[stack[--depth]];
      if (++reached > h->usedNodes) {
        ok = corrupt("cycle in the node map at node", stack[depth]);
        break;
      }
      const uint16_t links[3] = {node.less, node.greater, node.firstChild};
      for (uint16_t l : links) {
        if (l == PKX_NONE) continue;
        if (depth >= h->usedNodes) {
          ok = corrupt("cycle in the node map at node", l);
          break;
        }
        stack[depth++] = l;
      }
    }
    if (ok && reached != h->usedNodes) ok = corrupt("unreachable nodes:", h->usedNodes - reached);
  }
  if (stack) mem_Free(stack);

  // Each sibling tree is in strict name order.
  for (uint32_t i = 0; ok && i < maxNodes; ++i) {
    const uint16_t n = uint16_t(i);
    if (!IsUsed(n) || nodes_[n].parent != PKX_NONE) continue;
    uint16_t prev = PKX_NONE;  // previous node of the walk
    uint16_t cur = n;
    uint32_t steps = 0;
    while (nodes_[cur].less != PKX_NONE) cur = nodes_[cur].less;
    while (ok) {
      if (++steps > 3 * maxNodes) {
        ok = corrupt("cycle in the node map at node", cur);
        break;
      }
      if (prev != PKX_NONE && compareNames(nodes_[prev].name, nodes_[cur].name) >= 0)
        ok = corrupt("name order at node", cur);
      prev = cur;
      if (nodes_[cur].greater != PKX_NONE) {
        cur = nodes_[cur].greater;
        while (nodes_[cur].less != PKX_NONE) cur = nodes_[cur].less;
        continue;
      }
      bool done = false;
      for (;;) {
        if (cur == n) {
          done = true;
          break;
        }
        const uint16_t p = nodes_[cur].parent;
        if (nodes_[p].less == cur) {
          cur = p;
          break;
        }
        cur = p;
      }
      if (done) break;
    }
  }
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
