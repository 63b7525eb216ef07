// Run-length coding of datagram payloads: per group of 8 bytes a flag byte
// whose bit i says that byte i repeats the byte before it, then the group's
// first byte and every byte that does not repeat.
#pragma once

#include <cstdint>

enum : uint32_t {
  APROT_PAYLOAD_MAX = 1397,                                   // plain payload of one datagram
  APROT_COMPRESSED_MAX = APROT_PAYLOAD_MAX + (APROT_PAYLOAD_MAX + 7) / 8  // worst case, 1572
};

// The room a compressed form of length bytes may need.
constexpr uint32_t aprot_CompressedBound(uint32_t length) { return length + (length + 7) / 8; }

// Compresses length bytes into output, which must hold
// aprot_CompressedBound(length) bytes. Returns the compressed length; 0 when
// input or output is null or length is 0.
uint32_t aprot_Compress(uint8_t* output, const uint8_t* input, uint32_t length);

// Restores the plain bytes into output, which holds outputSize bytes.
// Returns the plain length; 0 when input or output is null or length is 0.
// Faulty input (a flag byte with nothing after it) is reported with
// "aprot_Decompress: Error in compression!" and what was restored so far is
// returned; input that would restore more than outputSize bytes is reported
// the same way and gives 0, so a hostile payload never writes past the buffer.
uint32_t aprot_Decompress(uint8_t* output, uint32_t outputSize, const uint8_t* input, uint32_t length);
