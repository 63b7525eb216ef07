/*
 * Evaluates small hand-made key tracks through anim_KeyTrackEvaluate and compares the result with
 * values worked out on paper. The helpers build interleaved keys, and a track wrapper points the
 * evaluator's descriptor into them and samples one time per call. A table covers clamping,
 * wrapping, loops, timed keys and TCB tangents; further tests compare the TCB and plain paths,
 * look at the loop seam and at a track without keys, and pin down the positive modulo.
 */
#include "Source/g_anim.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// Keys stored the way scene files interleave them: time, spline
// parameters, then the values.
struct Key {
  // The evaluator receives pointers to the first key's members and a byte stride, so the order of
  // members is free, but the stride must stay the size of the whole struct.
  float time;
  KEY_TCB tcb;
  float v[3];
};

// Owns the keys that kt points into. Resizing keys, or copying a Track, would leave kt pointing at
// storage that is not its own.
struct Track {
  std::vector<Key> keys;
  KEY_TRACK kt{};
  Track(uint32_t flags, std::vector<Key> k, float endTime = 0.0f) : keys(std::move(k)) {
    kt.flags = flags;
    kt.floatsPerKey = 3;
    kt.endTime = endTime;
    kt.keyCount = static_cast<uint32_t>(keys.size());
    // Indexing an empty vector is undefined, so a track without keys gets null pointers and a
    // count of 0.
    kt.values = keys.empty() ? nullptr : keys[0].v;
    kt.times = keys.empty() ? nullptr : &keys[0].time;
    kt.tcb = keys.empty() ? nullptr : &keys[0].tcb;
    kt.stride = sizeof(Key);
  }
  float At(float t) {
    // The filler violates the channel ratios checked below (-99 is neither 2 times -99 nor 99), so
    // a channel left unwritten fails.
    float out[3] = {-99, -99, -99};
    EXPECT_EQ(anim_KeyTrackEvaluate(&kt, out, t), 1);
    // Channels 1 and 2 carry 2x and -x of channel 0 in every fixture.
    EXPECT_FLOAT_EQ(out[1], 2.0f * out[0]);
    EXPECT_FLOAT_EQ(out[2], -out[0]);
    return out[0];
  }
};

// Untimed keys with the given values; TCB parameters all zero.
std::vector<Key> Keys(std::vector<float> values, std::vector<float> times = {}) {
  // When times are given there must be at least as many as values, since both are read with the
  // same index.
  std::vector<Key> keys;
  for (size_t i = 0; i < values.size(); ++i) {
    Key k{};
    k.time = times.empty() ? 0.0f : times[i];
    k.v[0] = values[i];
    k.v[1] = 2.0f * values[i];
    k.v[2] = -values[i];
    keys.push_back(k);
  }
  return keys;
}

// The keys are taken by value, so the caller's vector keeps its tension of 0.
std::vector<Key> WithTension(std::vector<Key> keys, std::initializer_list<int> which) {
  for (int i : which) keys[static_cast<size_t>(i)].tcb.tension = 1.0f;
  return keys;
}
std::vector<Key> WithLinearIn(std::vector<Key> keys, int which) {
  keys[static_cast<size_t>(which)].tcb.flags = KEY_TCB_LINEAR_IN;
  return keys;
}

// A closed loop adds a segment from the last key back to key 0: four untimed keys then span 4
// units instead of 3. The open loop has no such segment and still borrows neighbours from the
// other end.
constexpr uint32_t kLoop = KEY_TRACK_LOOP;
constexpr uint32_t kOpenLoop = KEY_TRACK_LOOP | KEY_TRACK_NO_CLOSING;

// The end time matters for a timed closed loop, where it says when the closing segment is over:
// keys at 10 to 16 with end 18 make a ring of 8.
struct Row {
  const char* what;
  uint32_t flags;
  std::vector<Key> keys;
  float endTime;
  float t;
  float expected;
};

TEST(KeyTrack, ValuesAgainstHandComputed) {
  const std::vector<float> ramp = {0, 10, 20, 30};
  // The uneven steps separate spline from line. At 1.25 both tangents are half chords of 20, so
  // the spline gives 0.84375·10 + 0.15625·40 + 0.140625·20 - 0.046875·20 = 16.5625, while the line
  // gives 10 + 0.25·30 = 17.5.
  const std::vector<float> bent = {0, 10, 40, 50};
  // At the middle of a segment the spline is the mean of both keys plus an eighth of the tangent
  // difference. Out of key 0 in the closed loop that is 5 + (5 - 10)/8 = 4.375; in the open loop
  // key 3 makes the first tangent -10, giving 5 + (-10 - 10)/8 = 2.5. Time 5 on the clamped ramp
  // gives 29.99, the value 0.001 before the last key, although time 3 itself gives 30.
  const std::vector<Row> rows = {
      {"one key below", 0, Keys({7}), 0, -5, 7},
      {"one key above", KEY_TRACK_WRAP, Keys({7}), 0, 100, 7},
      {"two keys linear despite spline", 0, Keys({0, 10}), 0, 0.25f, 2.5f},
      {"two keys closed loop back to key 0", kLoop, Keys({0, 10}), 0, 1.5f, 5},
      {"ramp start", 0, Keys(ramp), 0, 0, 0},
      {"ramp first segment", 0, Keys(ramp), 0, 0.5f, 5},
      {"ramp middle", 0, Keys(ramp), 0, 1.5f, 15},
      {"ramp last segment", 0, Keys(ramp), 0, 2.25f, 22.5f},
      {"ramp end", 0, Keys(ramp), 0, 3, 30},
      {"clamp below start", 0, Keys(ramp), 0, -1, 0},
      {"clamp above end", 0, Keys(ramp), 0, 5, 29.99f},
      {"timed clamp below first key time", KEY_TRACK_TIMED | KEY_TRACK_LINEAR,
       Keys({0, 10, 40}, {2, 3, 5}), 0, 0, 0},
      {"timed linear", KEY_TRACK_TIMED | KEY_TRACK_LINEAR, Keys({0, 10, 40}, {2, 3, 5}), 0, 4,
       25},
      {"timed wrap repeats from the first key's time",  // 6.5 runs as 3.5
       KEY_TRACK_TIMED | KEY_TRACK_LINEAR | KEY_TRACK_WRAP, Keys({0, 10, 40}, {2, 3, 5}), 0, 6.5f,
       17.5f},
      {"closed loop at its end is key 0", kLoop, Keys(ramp), 0, 4, 0},
      {"wrap past the end", KEY_TRACK_WRAP, Keys(ramp), 0, 4.5f, 15},
      {"wrap negative", KEY_TRACK_WRAP, Keys(ramp), 0, -1.5f, 15},
      {"wrap exact negative multiple", KEY_TRACK_WRAP, Keys(ramp), 0, -3, 0},
      // Closed loop: the neighbour before key 0 is the closing key (key 0
      // itself), the neighbour after the closing key is key 0.
      {"closed loop seam into key 0", kLoop, Keys(ramp), 0, 3.5f, 15.625f},
      {"closed loop seam out of key 0", kLoop, Keys(ramp), 0, 0.5f, 4.375f},
      // Open loop: key 3 precedes key 0 and key 0 follows key 3.
      {"open loop first segment", kOpenLoop, Keys(ramp), 0, 0.5f, 2.5f},
      {"open loop last segment", kOpenLoop, Keys(ramp), 0, 2.5f, 27.5f},
      {"tension 1 on both keys flattens tangents", KEY_TRACK_TCB,
       WithTension(Keys(ramp), {1, 2}), 0, 1.25f, 11.5625f},
      {"plain spline of the bent ramp", 0, Keys(bent), 0, 1.25f, 16.5625f},
      {"linear-in bit makes the segment into the key linear", KEY_TRACK_TCB,
       WithLinearIn(Keys(bent), 2), 0, 1.25f, 17.5f},
      {"linear-in bit leaves the following segment a spline", KEY_TRACK_TCB,
       WithLinearIn(Keys(bent), 2), 0, 2.5f, 46.25f},
      {"timed tcb uses the key times", KEY_TRACK_TIMED | KEY_TRACK_TCB,
       Keys({0, 10, 20, 40}, {0, 1, 3, 4}), 0, 2, 14.166667f},
      // Across the seam the neighbour stands one ring period earlier (time
      // -1), so the zero-parameter spline is the plain one: half chords.
      {"closed tcb loop seam out of key 0", kLoop | KEY_TRACK_TCB, Keys(ramp), 0, 0.5f, 4.375f},
      {"closed tcb loop seam into key 0", kLoop | KEY_TRACK_TCB, Keys(ramp), 0, 3.5f, 15.625f},
      {"timed closed tcb loop seam", kLoop | KEY_TRACK_TCB | KEY_TRACK_TIMED,
       Keys(ramp, {10, 12, 14, 16}), 18, 11, 4.375f},
      {"keys at one time give the first key", KEY_TRACK_TIMED | KEY_TRACK_TCB,
       Keys({1, 2, 3}, {0, 0, 0}), 0, 0, 2},
      {"wrap over a zero-length range", KEY_TRACK_TIMED | KEY_TRACK_WRAP | KEY_TRACK_TCB,
       Keys({1, 2, 3}, {5, 5, 5}), 5, 9, 2},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    Track track(r.flags, r.keys, r.endTime);
    float got = track.At(r.t);
    // Keys at one time make segments of length zero, where a division by that length would show as
    // infinity or NaN.
    EXPECT_TRUE(std::isfinite(got));
    EXPECT_NEAR(got, r.expected, 1e-4f);
  }
}

TEST(KeyTrack, TcbWithZeroParametersMatchesPlainSpline) {
  struct Case {
    const char* what;
    uint32_t flags;
  };
  const std::vector<float> values = {0, 10, 40, 50, 20};
  // The spacing is even on purpose: uneven key times scale the TCB tangents, and the two paths
  // need not agree then.
  const std::vector<float> times = {0, 1, 2, 3, 4};
  for (const Case& c :
       {Case{"clamped", 0u}, Case{"open loop", kOpenLoop},
        Case{"wrapped open loop", kOpenLoop | KEY_TRACK_WRAP}, Case{"closed loop", kLoop},
        Case{"wrapped closed loop", kLoop | KEY_TRACK_WRAP},
        Case{"timed wrapped closed loop", kLoop | KEY_TRACK_WRAP | KEY_TRACK_TIMED}}) {
    SCOPED_TRACE(c.what);
    // End time 5 gives the timed closed loop a closing segment of one unit after the key at 4,
    // like its untimed counterpart.
    Track plain(c.flags, Keys(values, times), 5);
    Track tcb(c.flags | KEY_TRACK_TCB, Keys(values, times), 5);
    // The step of 0.125 is exact in binary, so no error builds up and 5.5 is reached. Both ends of
    // the sweep lie outside the track, which brings in clamping and wrapping.
    for (float t = -0.5f; t <= 5.5f; t += 0.125f) EXPECT_NEAR(tcb.At(t), plain.At(t), 1e-4f) << t;
  }
}

TEST(KeyTrack, ClosedLoopIsContinuousAcrossTheSeam) {
  // Plain and TCB loops must arrive at key 0 from the closing segment with
  // the value they leave it with, and approach it from the same side.
  for (uint32_t extra : {0u, static_cast<uint32_t>(KEY_TRACK_TCB)}) {
    SCOPED_TRACE(extra);
    Track track(kLoop | KEY_TRACK_WRAP | extra, Keys({0, 10, 20, 30}));
    const float before = track.At(3.999f);
    const float at = track.At(4.0f);
    const float after = track.At(0.001f);
    EXPECT_NEAR(at, 0.0f, 1e-6f);
    // The curve reaches key 0 with slope -15 and leaves it with slope 5, so 0.001 away the values
    // are about 0.015 and 0.005, both inside the tolerance.
    EXPECT_NEAR(before, 0.0f, 0.05f);
    EXPECT_NEAR(after, 0.0f, 0.05f);
    EXPECT_GT(before, 0.0f);  // coming down from 30
    EXPECT_GT(after, 0.0f);   // going up to 10
  }
}

TEST(KeyTrack, NoKeysZeroesOutputAndFails) {
  Track track(0, {});
  // Starting from 5 shows that the zeros were written by the failing call.
  float out[3] = {5, 5, 5};
  EXPECT_EQ(anim_KeyTrackEvaluate(&track.kt, out, 1.0f), 0);
  EXPECT_EQ(out[0], 0.0f);
  EXPECT_EQ(out[2], 0.0f);
}

TEST(KeyTrack, FmodPositive) {
  struct Case {
    float a, b, expected;
  };
  // The result lies in [0, b), and a divisor of zero or less gives 0. For example -7 mod 2.5 is -7
  // + 3·2.5 = 0.5.
  for (const Case& c : {Case{4.5f, 3, 1.5f}, Case{-1.5f, 3, 1.5f}, Case{-3, 3, 0},
                        Case{0, 3, 0}, Case{3, 3, 0}, Case{7, 2.5f, 2}, Case{-0.5f, 2, 1.5f},
                        Case{-7, 2.5f, 0.5f}, Case{5, 0, 0}, Case{5, -2, 0}}) {
    EXPECT_FLOAT_EQ(anim_FmodPositive(c.a, c.b), c.expected) << c.a << " mod " << c.b;
  }
  // Quotients beyond the 32-bit range still land in [0, b).
  for (float a : {3e9f, -3e9f, 1e30f, -1e30f, -1e-9f}) {
    // For -1e-9 simply adding 7 would round to 7.0f itself, which is outside the half-open range.
    float r = anim_FmodPositive(a, 7.0f);
    EXPECT_GE(r, 0.0f) << a;
    EXPECT_LT(r, 7.0f) << a;
  }
}

}  // namespace
