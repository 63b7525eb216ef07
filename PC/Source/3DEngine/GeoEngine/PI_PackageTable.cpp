// Checking and reading the table of contents of an object package.
#include "PC/Source/3DEngine/GeoEngine/PI_PackageTable.h"

#include <cstring>

// Validates a raw table image and copies entries out of it; pi_CheckTable must accept the buffer
// before pi_TableEntry is used, which does no range check of its own.
uint32_t pi_TableCheckValue(const uint8_t* t, uint32_t size) {
  uint32_t sum = PTOC_CHECK_CONSTANT;
  for (uint32_t i = 8; i < size - 4; ++i) sum += t[i];
  return sum;
}

PTOC_FAULT pi_CheckTable(const uint8_t* t, uint32_t size, uint32_t* count) {
  uint32_t magic = 0, n = 0, check = 0;
  if (!t || size < 4) return PTOC_HEADER_ERROR;
  std::memcpy(&magic, t, 4);
  if (magic != PTOC_MAGIC) return PTOC_HEADER_ERROR;
  if (size < 12) return PTOC_SIZE_ERROR;
  std::memcpy(&n, t + 4, 4);
  // The 64-bit sum keeps a huge count from wrapping past this test. Two entries need 12 + 108 =
  // 120 bytes.
  if (n == 0 || 12 + uint64_t(n) * sizeof(PTOC_ENTRY) > size) return PTOC_SIZE_ERROR;
  std::memcpy(&check, t + size - 4, 4);
  if (check != pi_TableCheckValue(t, size)) return PTOC_CRC_ERROR;
  *count = n;
  return PTOC_SOUND;
}

PTOC_ENTRY pi_TableEntry(const uint8_t* t, uint32_t i) {
  PTOC_ENTRY e;
  std::memcpy(&e, t + 8 + uint64_t(i) * sizeof e, sizeof e);
  // In a frame entry this is the last unused byte, so the vectors stay intact.
  e.name[sizeof e.name - 1] = 0;
  return e;
}
