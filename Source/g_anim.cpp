// Key-track evaluation: a binary search over the key times, then one linear
// or cubic Hermite segment. Allocates nothing and reads at most four keys.
#include "Source/g_anim.h"

#include <cmath>

namespace {

struct TrackView {
  const KEY_TRACK* track;
  uint32_t count;  // N

  // Values of key number k; the closing key (k == N) is key 0.
  const float* Values(uint32_t k) const {
    if (k >= count) k = 0;
    return reinterpret_cast<const float*>(reinterpret_cast<const uint8_t*>(track->values) +
                                          static_cast<uintptr_t>(k) * track->stride);
  }
  const KEY_TCB* Tcb(uint32_t k) const {
    if (k >= count) k = 0;
    return reinterpret_cast<const KEY_TCB*>(reinterpret_cast<const uint8_t*>(track->tcb) +
                                            static_cast<uintptr_t>(k) * track->stride);
  }
  // T(k): the stored time (end time for the closing key) or k itself.
  float Time(uint32_t k) const {
    if (!(track->flags & KEY_TRACK_TIMED)) return static_cast<float>(k);
    if (k >= count) return track->endTime;
    return *reinterpret_cast<const float*>(reinterpret_cast<const uint8_t*>(track->times) +
                                           static_cast<uintptr_t>(k) * track->stride);
  }
};

// A zero divisor gives 0 for that result.
float SafeDiv(float a, float b) { return b == 0.0f ? 0.0f : a / b; }

}  // namespace

float anim_FmodPositive(float a, float b) {
  if (!(b > 0.0f)) return 0.0f;
  float r;
  if (a >= 0.0f) {
    float n = std::floor(a / b);
    r = a - n * b;
  } else {
    float n = std::floor(-a / b);
    if (n * b == -a) return 0.0f;
    r = a + (n + 1.0f) * b;
  }
  // Rounding of a / b can leave the remainder a hair outside [0, b).
  if (r < 0.0f) r += b;
  if (r >= b) r = 0.0f;
  return r;
}

int anim_KeyTrackEvaluate(const KEY_TRACK* track, float* output, float time) {
  const uint32_t fpk = track->floatsPerKey;
  const uint32_t n = track->keyCount;
  if (n == 0) {
    for (uint32_t i = 0; i < fpk; ++i) output[i] = 0.0f;
    return 0;
  }
  TrackView v{track, n};
  if (n == 1) {
    const float* a = v.Values(0);
    for (uint32_t i = 0; i < fpk; ++i) output[i] = a[i];
    return 1;
  }

  const uint32_t flags = track->flags;
  const bool loop = (flags & KEY_TRACK_LOOP) != 0;
  const bool closing = loop && !(flags & KEY_TRACK_NO_CLOSING);

  // Range.
  const float t0 = (flags & KEY_TRACK_TIMED) ? v.Time(0) : 0.0f;
  const uint32_t last = closing ? n : n - 1;
  const float tEnd = v.Time(last);

  // Time.
  float t = time;
  if (flags & KEY_TRACK_WRAP) {
    const float span = tEnd - t0;
    t = span > 0.0f ? anim_FmodPositive(t - t0, span) + t0 : t0;
  } else {
    if (t < t0) t = t0;
    if (t > tEnd) t = tEnd - 0.001f;
  }

  // Search.
  uint32_t lo = 0, hi = last;
  if (hi > 1) {
    do {
      uint32_t mid = (lo + hi) / 2;
      if (t < v.Time(mid))
        hi = mid;
      else
        lo = mid;
    } while (lo + 1 < hi);
  }
  const uint32_t k = lo;
  const uint32_t k1 = k + 1;

  const float tk = v.Time(k);
  const float tk1 = v.Time(k1);
  const float dt = tk1 - tk;
  const float u = SafeDiv(t - tk, dt);

  const float* A = v.Values(k);
  const float* B = v.Values(k1);
  const bool tcb = (flags & KEY_TRACK_TCB) != 0;

  if (n < 3 || (flags & KEY_TRACK_LINEAR) || (tcb && (v.Tcb(k1)->flags & KEY_TCB_LINEAR_IN))) {
    for (uint32_t i = 0; i < fpk; ++i) output[i] = A[i] + (B[i] - A[i]) * u;
    return 1;
  }

  // Neighbours. Across the seam of a loop the neighbour's time is moved by
  // the period of the ring of N' key numbers, so the time scales of the
  // tangents keep their sign. A closing loop's ring has one place more than
  // its range: the closing key stands one first-segment length after the
  // end, as untimed keys do (T(k) = k), so evenly spaced keys with zero
  // spline parameters still give the plain curve at the seam.
  const uint32_t nPrime = closing ? n + 1 : n;
  float period = v.Time(n) - v.Time(0);
  if (closing) period += v.Time(1) - v.Time(0);
  int64_t km = static_cast<int64_t>(k) - 1;
  float tkmShift = 0.0f;
  if (km < 0 && loop) {
    km += nPrime;
    tkmShift = -period;
  }
  int64_t kp = static_cast<int64_t>(k1) + 1;
  float tkpShift = 0.0f;
  if (kp >= static_cast<int64_t>(nPrime) && loop) {
    kp -= nPrime;
    tkpShift = period;
  }
  const bool hasPrev = km >= 0;
  const bool hasNext = kp < static_cast<int64_t>(nPrime);
  const float* M = hasPrev ? v.Values(static_cast<uint32_t>(km)) : nullptr;
  const float* Q = hasNext ? v.Values(static_cast<uint32_t>(kp)) : nullptr;

  // Hermite basis.
  const float u2 = u * u;
  const float u3 = u2 * u;
  const float h2 = 3.0f * u2 - 2.0f * u3;
  const float h1 = 1.0f - h2;
  const float h3 = u3 - 2.0f * u2 + u;
  const float h4 = u3 - u2;

  if (!tcb) {
    for (uint32_t i = 0; i < fpk; ++i) {
      const float chord = B[i] - A[i];
      const float t1 = hasPrev ? ((A[i] - M[i]) + chord) / 2.0f : chord;
      const float t2 = hasNext ? (chord + (Q[i] - B[i])) / 2.0f : chord;
      output[i] = h1 * A[i] + h2 * B[i] + h3 * t1 + h4 * t2;
    }
    return 1;
  }

  const KEY_TCB* p1 = v.Tcb(k);
  const KEY_TCB* p2 = v.Tcb(k1);
  const float a1 = (1.0f - p1->tension) * (1.0f + p1->continuity) * (1.0f + p1->bias);
  const float b1 = (1.0f - p1->tension) * (1.0f - p1->continuity) * (1.0f - p1->bias);
  const float a2 = (1.0f - p2->tension) * (1.0f - p2->continuity) * (1.0f + p2->bias);
  const float b2 = (1.0f - p2->tension) * (1.0f + p2->continuity) * (1.0f - p2->bias);
  const float s1 = hasPrev ? SafeDiv(dt, tk1 - (v.Time(static_cast<uint32_t>(km)) + tkmShift)) : 0.0f;
  const float s2 = hasNext ? SafeDiv(dt, (v.Time(static_cast<uint32_t>(kp)) + tkpShift) - tk) : 0.0f;
  for (uint32_t i = 0; i < fpk; ++i) {
    const float chord = B[i] - A[i];
    const float t1 = hasPrev ? s1 * (a1 * (A[i] - M[i]) + b1 * chord) : (a1 + b1) / 2.0f * chord;
    const float t2 = hasNext ? s2 * (a2 * chord + b2 * (Q[i] - B[i])) : (a2 + b2) / 2.0f * chord;
    output[i] = h1 * A[i] + h2 * B[i] + h3 * t1 + h4 * t2;
  }
  return 1;
}
