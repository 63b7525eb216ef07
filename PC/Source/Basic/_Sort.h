// Sorting of fixed-size records by a key inside each record, without a
// comparison callback. The sort works on key/index entries in a scratch
// buffer kept between calls, so that large records are moved only once (or
// once per 24-byte stretch when sorted in place).
//
// Both sorts are stable: records with equal keys keep their order.
#pragma once

#include <cstdint>

// Sorts count records of size bytes by the unsigned 32-bit key (native byte
// order) at keyOffset, ascending. With dest null or equal to records the
// array is sorted in place; otherwise the sorted records are written to dest
// (which must not overlap records) and records stay unchanged. count 0
// reports "Must be atleast 2 entrys to perform sorting" and fails; count 1
// copies the record to a distinct dest. Returns 1, or 0 on failure with the
// records unchanged.
int sort_Records(void* records, void* dest, uint32_t count, uint32_t size, uint32_t keyOffset);

// Sorts in place by the keyLength bytes at keyOffset compared as unsigned
// bytes, first byte most significant (a byte-wise string compare). Only whole
// 32-bit words take part: keyLength is rounded down to a multiple of 4, and a
// key shorter than 4 bytes sorts nothing. Returns 1, or 0 when a pass fails.
int sort_RecordsByKeyBytes(void* records, uint32_t count, uint32_t size, uint32_t keyOffset,
                           uint32_t keyLength);

// Releases the scratch buffer.
void sort_Free();
