// The table of contents "index.toc" of an object package: a head entry
// saying what the package holds (one object, a world, or a composite of
// levels of detail and child parts) and the entries of a composite. The
// package loaders read it and the data builder writes it.
#pragma once

#include <cstddef>
#include <cstdint>

enum : uint32_t {
  PTOC_MAGIC = 0x434F5450u,      // "PTOC"
  // Added to the byte sum of the check value; an integrity mark of the
  // system's own tools, not a security measure.
  PTOC_CHECK_CONSTANT = 0x4B54544Fu
};

enum : uint16_t {
  PTOC_COMPOSITE = 0,  // head: entries 1.. describe the object
  PTOC_FRAME = 1,      // a child part at this frame follows
  PTOC_OBJECT = 3,     // an object file: first of a part, or a coarser level
  PTOC_WORLD = 7,      // head: the name is a world file
  PTOC_SINGLE = 8      // head: the name is an object file
};

#pragma pack(push, 1)
struct PTOC_ENTRY {
  uint16_t kind;
  float distance;              // level-of-detail distance (PTOC_OBJECT)
  union {
    char name[48];             // NUL-terminated file name in the package
    struct {
      float position[3];
      float forward[3];
      float up[3];
      uint8_t unused[12];
    } frame;                   // PTOC_FRAME
  };
};
#pragma pack(pop)
static_assert(sizeof(PTOC_ENTRY) == 54);
static_assert(offsetof(PTOC_ENTRY, name) == 6);

// Wrapping sum of bytes [8, size - 4) plus PTOC_CHECK_CONSTANT; size >= 12.
uint32_t pi_TableCheckValue(const uint8_t* table, uint32_t size);

enum PTOC_FAULT { PTOC_SOUND = 0, PTOC_HEADER_ERROR, PTOC_SIZE_ERROR, PTOC_CRC_ERROR };
// Checks a loaded table: magic, at least one entry, 8 + 54 x count + 4
// bytes, the check value. *count receives the entry count when sound.
PTOC_FAULT pi_CheckTable(const uint8_t* table, uint32_t size, uint32_t* count);
// Entry i of a checked table, its name NUL-terminated.
PTOC_ENTRY pi_TableEntry(const uint8_t* table, uint32_t i);
