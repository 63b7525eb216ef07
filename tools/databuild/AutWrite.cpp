/*
 * Collects nodes, parameter records and steps in three lists, then lays them out in one pass as a
 * byte buffer. Parents and parameter owners are given as indexes into the node list, and Write
 * turns them into byte offsets. Order matters: a parent has to be added before its children, and
 * siblings and parameters are chained in the order they were added.
 */
#include "tools/databuild/AutWrite.h"

#include <cmath>
#include <cstring>

#include "Source/g_audio_node.h"

namespace {

constexpr uint32_t kNone = 0xFFFFFFFFu;

void put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

}  // namespace

// Rounds to the nearest 1/65536 and stores the high word first, each word low byte first. For
// example 1.5 becomes 0x00018000 and is stored as 01 00 00 80; -0.5 becomes 0xFFFF8000, stored as
// FF FF 00 80.
void aut_Fixed1616(float value, uint8_t out[4]) {
  const uint32_t v = uint32_t(int32_t(std::lrint(double(value) * 65536.0)));
  const uint16_t word0 = uint16_t(v >> 16), word1 = uint16_t(v);
  out[0] = uint8_t(word0);
  out[1] = uint8_t(word0 >> 8);
  out[2] = uint8_t(word1);
  out[3] = uint8_t(word1 >> 8);
}

int AUT_WRITER::AddNode(int parent, const std::string& name, uint32_t flags, uint16_t sample, float volume, float pan,
                        float pitch) {
  nodes_.push_back({name, flags, sample, volume, pan, pitch, 0, parent});
  return int(nodes_.size()) - 1;
}

void AUT_WRITER::SetTrigger(int node, uint16_t trigger) { nodes_[size_t(node)].trigger = trigger; }

void AUT_WRITER::AddValues(int node, uint16_t type, const float values[5]) {
  Param p{node, type, {}};
  for (int i = 0; i < 5; ++i) aut_Fixed1616(values[i], p.payload + 4 * i);
  params_.push_back(p);
}

// Payloads are always 20 bytes: shorter input leaves zeros at the end, and bytes past the
// twentieth are dropped.
void AUT_WRITER::AddBytes(int node, uint16_t type, const std::vector<uint8_t>& bytes) {
  Param p{node, type, {}};
  std::memcpy(p.payload, bytes.data(), bytes.size() < 20 ? bytes.size() : 20);
  params_.push_back(p);
}

void AUT_WRITER::AddStep(uint16_t key, float value) { steps_.push_back({key, value}); }

std::vector<uint8_t> AUT_WRITER::Write() const {
  std::vector<uint8_t> out{'A', 'U', 'T', '3'};
  put32(out, uint32_t(nodes_.size()));
  put32(out, uint32_t(params_.size()));
  // Links count bytes from the start of their own table, not of the file, so the first record has
  // link 0 and "no link" needs kNone.
  auto nodeLink = [](size_t i) { return uint32_t(i * sizeof(AUDIO_NODE_FILE)); };
  auto paramLink = [](size_t i) { return uint32_t(i * sizeof(AUDIO_PARAM_FILE)); };
  for (size_t i = 0; i < nodes_.size(); ++i) {
    const Node& n = nodes_[i];
    AUDIO_NODE_FILE f{};
    // Longer names are cut; the zeroed record keeps a terminating zero.
    std::strncpy(f.name, n.name.c_str(), AUDIO_NODE_NAME_SIZE - 1);
    f.flags = n.flags;
    f.sample = n.sample;
    f.volume = n.volume;
    f.pan = n.pan;
    f.pitch = n.pitch;
    f.trigger = n.trigger;
    f.params = f.next = f.child = kNone;
    f.parent = n.parent < 0 ? kNone : nodeLink(size_t(n.parent));
    // Searches look only forward from i, so a child added before its parent would never be linked
    // as its first child. Top-level nodes share parent -1 and so form one chain.
    for (size_t j = i + 1; j < nodes_.size() && f.next == kNone; ++j)
      if (nodes_[j].parent == n.parent) f.next = nodeLink(j);
    for (size_t j = i + 1; j < nodes_.size() && f.child == kNone; ++j)
      if (nodes_[j].parent == int(i)) f.child = nodeLink(j);
    for (size_t j = 0; j < params_.size() && f.params == kNone; ++j)
      if (params_[j].node == int(i)) f.params = paramLink(j);
    const uint8_t* b = reinterpret_cast<const uint8_t*>(&f);
    out.insert(out.end(), b, b + sizeof f);
  }
  for (size_t i = 0; i < params_.size(); ++i) {
    AUDIO_PARAM_FILE f{};
    f.type = params_[i].type;
    std::memcpy(f.payload, params_[i].payload, sizeof f.payload);
    f.next = kNone;
    for (size_t j = i + 1; j < params_.size() && f.next == kNone; ++j)
      if (params_[j].node == params_[i].node) f.next = paramLink(j);
    const uint8_t* b = reinterpret_cast<const uint8_t*>(&f);
    out.insert(out.end(), b, b + sizeof f);
  }
  if (!steps_.empty()) {
    put32(out, 1);
    put32(out, 0);
    put32(out, 0);
    // The count includes the terminator: two steps give 3. Without steps the whole block is left
    // out.
    put32(out, uint32_t(steps_.size() + 1));
    for (const auto& s : steps_) {
      out.push_back(uint8_t(s.first));
      out.push_back(uint8_t(s.first >> 8));
      out.push_back(1);
      out.push_back(0);
      uint32_t bits;
      std::memcpy(&bits, &s.second, 4);
      put32(out, bits);
    }
    for (int i = 0; i < 8; ++i) out.push_back(0);  // the terminator
  }
  return out;
}
