// Writes audio tweak files (".aut", "AUT3"): nodes added under their
// parents, parameter records per node, and an optional step table.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class AUT_WRITER {
 public:
  // The index of the new node; parent -1 for a top-level node.
  int AddNode(int parent, const std::string& name, uint32_t flags, uint16_t sample, float volume = 1.0f,
              float pan = 0.0f, float pitch = 1.0f);
  void SetTrigger(int node, uint16_t trigger);
  // Five 16.16 values (vector, envelope, curve x or y).
  void AddValues(int node, uint16_t type, const float values[5]);
  // Raw payload bytes (variants, pace-note words).
  void AddBytes(int node, uint16_t type, const std::vector<uint8_t>& bytes);
  void AddStep(uint16_t key, float value);
  std::vector<uint8_t> Write() const;

 private:
  struct Node {
    std::string name;
    uint32_t flags;
    uint16_t sample;
    float volume, pan, pitch;
    uint16_t trigger;
    int parent;
  };
  struct Param {
    int node;
    uint16_t type;
    uint8_t payload[20];
  };
  std::vector<Node> nodes_;
  std::vector<Param> params_;
  std::vector<std::pair<uint16_t, float>> steps_;
};

// The words of a 16.16 value, integer word first, as four bytes.
void aut_Fixed1616(float value, uint8_t out[4]);
