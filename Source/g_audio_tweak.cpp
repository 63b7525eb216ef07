/*
 * Turns the bytes of a tweak file into nodes, parameters and step entries joined by real pointers,
 * and keeps them in a table of 16 slots keyed by the image's address. A parse checks the header
 * and sizes, fills both arrays, proves that the links end, reads the trailer and only then takes a
 * slot, so a failure on the way drops the half-built records. The step-table lookup and the free
 * find their slot by the same image pointer.
 */
#include "Source/g_audio_tweak.h"

#include <cstring>
#include <memory>
#include <vector>

#include "Source/g_Log.h"
#include "Source/g_audio_node.h"

namespace {

// Offset 0 is a real link to the first record, so "none" needs a value of its own.
constexpr uint32_t kNone = 0xFFFFFFFFu;
constexpr uint32_t kHeader = 12, kNodeSize = sizeof(AUDIO_NODE_FILE), kParamSize = sizeof(AUDIO_PARAM_FILE);
constexpr uint32_t kStepTableKind = 1;
enum { kMaxFiles = 16 };

// The nodes and parameters point into these vectors, which therefore must not be resized once the
// links are set.
struct TWEAK_FILE {
  const void* image = nullptr;
  std::vector<AUDIO_NODE> nodes;
  std::vector<AUDIO_PARAM> params;
  std::vector<AUDIO_STEP_ENTRY> steps;
};
std::unique_ptr<TWEAK_FILE> gFiles[kMaxFiles];

// Built byte by byte, so the address needs no alignment: 01 02 00 00 reads as 513.
uint32_t u32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint16_t u16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

// Returns false so that a caller can report and leave in one statement.
bool fail(const char* why, const char* node) {
  LOG_ERROR("Bad audio tweekdata file: ", why, node);
  return false;
}

// A stored link as a record index: -1 for none, else the offset must fall on
// a record of the array.
bool linkIndex(uint32_t link, uint32_t recordSize, uint32_t count, int32_t* index) {
  if (link == kNone) {
    *index = -1;
    return true;
  }
  // With 40-byte records and a count of 3, offset 80 gives index 2, 84 falls inside a record and
  // 120 would be index 3; the last two are refused.
  if (link % recordSize || link / recordSize >= count) return false;
  *index = int32_t(link / recordSize);
  return true;
}

// Every node is reached at most once from the first one through child and
// next links, which keeps the walks of find and the category search finite.
// Parents follow from the structure.
bool linkTree(std::vector<AUDIO_NODE>& nodes) {
  std::vector<uint8_t> seen(nodes.size(), 0);
  // The caller must pass at least one node. An explicit stack keeps a long next chain from
  // becoming deep recursion.
  std::vector<AUDIO_NODE*> stack{&nodes[0]};
  nodes[0].parent = nullptr;
  while (!stack.empty()) {
    AUDIO_NODE* n = stack.back();
    stack.pop_back();
    const size_t i = size_t(n - nodes.data());
    // A second arrival means a loop or a node with two places in the tree; either one refuses the
    // file.
    if (seen[i]) return false;
    seen[i] = 1;
    if (n->next) {
      // Siblings share a parent, so the whole top level gets null from the first node.
      n->next->parent = n->parent;
      stack.push_back(n->next);
    }
    if (n->child) {
      n->child->parent = n;
      stack.push_back(n->child);
    }
  }
  return true;
}

bool readTrailer(const uint8_t* b, uint32_t at, uint32_t size, TWEAK_FILE* file) {
  // The caller has checked that the records end within size, so this subtraction cannot wrap.
  if (size - at < 4) return true;  // no trailer
  // A trailer of another kind is accepted and skipped, leaving the step table empty.
  if (u32(b + at) != kStepTableKind) return true;
  if (size - at < 16) return false;
  const uint32_t count = u32(b + at + 12);
  const uint32_t first = at + 16;
  // Dividing the room left avoids overflow: a count of 0x20000001 times 8 would wrap to 8 in 32
  // bits and pass.
  if (count > (size - first) / 8) return false;
  for (uint32_t e = 0; e < count; ++e) {
    const uint8_t* p = b + first + 8 * e;
    // A zero in-use word ends the table before the stored count is reached.
    if (!u16(p + 2)) break;
    float value;
    std::memcpy(&value, p + 4, 4);
    file->steps.push_back({u16(p), value});
  }
  return true;
}

}  // namespace

bool audio_TweakFileParse(const void* image, uint32_t size, AUDIO_NODE** first) {
  *first = nullptr;
  const uint8_t* b = static_cast<const uint8_t*>(image);
  if (!b || size < kHeader || std::memcmp(b, "AUT3", 4) != 0) {
    LOG_ERROR("Wrong version of audio tweekdata file. Not version 3.", nullptr, nullptr);
    return false;
  }
  const int32_t n = int32_t(u32(b + 4)), m = int32_t(u32(b + 8));
  if (n < 0 || m < 0) return fail("a negative count", nullptr);
  // Summed in 64 bits so that large counts cannot wrap to a small end. Once it is at most size,
  // the later cast to 32 bits loses nothing.
  const uint64_t end = kHeader + uint64_t(n) * kNodeSize + uint64_t(m) * kParamSize;
  if (end > size) return fail("the records run past the end", nullptr);
  // Parsing an image again replaces its old records, so pointers into them die here. Files refused
  // above this line leave the old records in place.
  audio_TweakFileFree(image);
  auto file = std::make_unique<TWEAK_FILE>();
  file->image = image;
  // Both arrays get their final size before any element's address is taken.
  file->nodes.resize(size_t(n));
  file->params.resize(size_t(m));
  const uint8_t* nodeBytes = b + kHeader;
  const uint8_t* paramBytes = nodeBytes + size_t(n) * kNodeSize;
  for (int32_t i = 0; i < m; ++i) {
    AUDIO_PARAM_FILE f;
    std::memcpy(&f, paramBytes + size_t(i) * kParamSize, kParamSize);
    AUDIO_PARAM& p = file->params[size_t(i)];
    p.type = f.type;
    p.unused = f.unused;
    std::memcpy(p.payload, f.payload, sizeof p.payload);
    int32_t next;
    if (!linkIndex(f.next, kParamSize, uint32_t(m), &next)) return fail("a parameter link is out of range", nullptr);
    p.next = next < 0 ? nullptr : &file->params[size_t(next)];
  }
  for (int32_t i = 0; i < n; ++i) {
    AUDIO_NODE_FILE f;
    std::memcpy(&f, nodeBytes + size_t(i) * kNodeSize, kNodeSize);
    AUDIO_NODE& node = file->nodes[size_t(i)];
    std::memcpy(node.name, f.name, sizeof node.name);
    // Ends the name before the links are checked, because a bad link is reported with it.
    node.name[AUDIO_NODE_NAME_SIZE - 1] = 0;
    node.flags = f.flags;
    node.sample = f.sample;
    node.cls = f.cls;
    node.soundType = f.soundType;
    node.volume = f.volume;
    node.pan = f.pan;
    node.pitch = f.pitch;
    node.trigger = f.trigger;
    node.categoryOffset = 0;
    node.reserved = f.reserved;
    // The stored parent is checked for range but not kept; linkTree sets the parents from child
    // and next.
    int32_t params, next, child, parent;
    if (!linkIndex(f.params, kParamSize, uint32_t(m), &params) || !linkIndex(f.next, kNodeSize, uint32_t(n), &next) ||
        !linkIndex(f.child, kNodeSize, uint32_t(n), &child) || !linkIndex(f.parent, kNodeSize, uint32_t(n), &parent))
      return fail("a node link is out of range", node.name);
    node.params = params < 0 ? nullptr : &file->params[size_t(params)];
    node.next = next < 0 ? nullptr : &file->nodes[size_t(next)];
    node.child = child < 0 ? nullptr : &file->nodes[size_t(child)];
    node.parent = nullptr;
  }
  if (n && !linkTree(file->nodes)) return fail("the node links form a loop", nullptr);
  // A list without a loop visits at most m parameters, so with m = 3 a fourth step proves one. Two
  // nodes may share a list.
  for (const AUDIO_NODE& node : file->nodes) {
    uint32_t steps = 0;
    for (const AUDIO_PARAM* p = node.params; p; p = p->next)
      if (++steps > uint32_t(m)) return fail("a parameter list forms a loop", node.name);
  }
  if (!readTrailer(b, uint32_t(end), size, file.get())) return fail("the step table runs past the end", nullptr);
  for (auto& slot : gFiles)
    if (!slot) {
      // Only the owning pointer moves; the records stay where they are and their links remain
      // valid.
      slot = std::move(file);
      *first = slot->nodes.empty() ? nullptr : slot->nodes.data();
      return true;
    }
  return fail("too many audio files at once", nullptr);
}

// Node and step-entry pointers obtained for this image are invalid afterwards.
void audio_TweakFileFree(const void* image) {
  if (!image) return;
  for (auto& f : gFiles)
    if (f && f->image == image) f.reset();
}

uint32_t audio_TweakStepTable(const void* image, const AUDIO_STEP_ENTRY** entries) {
  *entries = nullptr;
  // The entries still belong to the slot and last until the image is freed or parsed again.
  for (auto& f : gFiles)
    if (f && image && f->image == image) {
      *entries = f->steps.data();
      return uint32_t(f->steps.size());
    }
  return 0;
}
