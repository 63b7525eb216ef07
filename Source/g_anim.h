// Key tracks: animation curves of keys that each hold a vector of floats,
// evaluated at a time into a vector of the same length. Segments are linear
// or cubic Hermite with Catmull-Rom tangents, or Kochanek-Bartels tangents
// (tension, continuity, bias) per key. Keys stand at times 0, 1, 2 ... or
// carry their own times; a track is clamped at its ends, repeats in time, or
// is closed into a loop.
#pragma once

#include <cstdint>

enum {
  KEY_TRACK_LINEAR = 0x01,      // every segment linear
  KEY_TRACK_WRAP = 0x02,        // times outside the range repeat
  KEY_TRACK_LOOP = 0x04,        // the key list is closed; neighbours wrap around it
  KEY_TRACK_NO_CLOSING = 0x08,  // with LOOP: no segment back to key 0; the range ends at the last key
  KEY_TRACK_TCB = 0x10,         // every key has a KEY_TCB record
  KEY_TRACK_TIMED = 0x20,       // every key has a stored time
};

// Per-key spline parameters.
struct KEY_TCB {
  uint32_t flags;  // bit 0: the segment that ends at this key is linear
  float tension;
  float continuity;
  float bias;
};
static_assert(sizeof(KEY_TCB) == 16);

enum { KEY_TCB_LINEAR_IN = 0x1 };

// Owned by whoever built it; the evaluator only reads it. Key k's values,
// time and KEY_TCB lie k * stride bytes after the first key's. The key number
// equal to keyCount is the closing key: key 0's values and KEY_TCB at time
// endTime (timed tracks) or keyCount (untimed ones).
struct KEY_TRACK {
  uint32_t flags;
  uint32_t floatsPerKey;
  float endTime;
  uint32_t keyCount;
  const float* values;
  const float* times;
  const KEY_TCB* tcb;
  uint32_t stride;
};

// Writes floatsPerKey floats at time into output. Returns 1; a track
// without keys zeroes the output and returns 0.
int anim_KeyTrackEvaluate(const KEY_TRACK* track, float* output, float time);

// a modulo b in [0, b) for b > 0, also for negative a; b <= 0 gives 0.
float anim_FmodPositive(float a, float b);
