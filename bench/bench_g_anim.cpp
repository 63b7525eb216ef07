// Key-track evaluation on a camera-path-sized track (4096 timed keys of 3
// floats, looped and wrapped), beside a standard-library yardstick: a
// std::upper_bound search and a linear blend over the same keys. After the
// runs the time per evaluation and the ratio (ours / yardstick; the spline
// does more per call, wrapping the time and blending four keys, so a few
// times the yardstick is expected) are printed, with the share of one
// 1/160 s tick that 100 evaluations take.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "Source/g_anim.h"
#include "bench/support/RatioReporter.h"

namespace {

constexpr uint32_t kKeys = 4096;

struct Key {
  float time;
  float v[3];
};

const std::vector<Key>& keys() {
  static const std::vector<Key> k = [] {
    std::vector<Key> out(kKeys);
    float t = 0.0f;
    for (uint32_t i = 0; i < kKeys; ++i) {
      out[i].time = t;
      out[i].v[0] = static_cast<float>(i % 97);
      out[i].v[1] = static_cast<float>(i % 13) * 0.5f;
      out[i].v[2] = static_cast<float>(i);
      t += 1.0f + static_cast<float>(i % 7) * 0.25f;
    }
    return out;
  }();
  return k;
}

float endTime() { return keys().back().time + 2.0f; }

// Times spread over the whole track, beyond its end too.
const std::vector<float>& times() {
  static const std::vector<float> t = [] {
    std::vector<float> out(1024);
    uint32_t s = 12345;
    for (float& x : out) {
      s = s * 1103515245u + 12345u;
      x = static_cast<float>((s >> 8) % 1000000) * 1e-6f * endTime() * 1.5f;
    }
    return out;
  }();
  return t;
}

void BM_KeyTrackEvaluate(benchmark::State& state) {
  KEY_TRACK track{};
  track.flags = KEY_TRACK_TIMED | KEY_TRACK_LOOP | KEY_TRACK_WRAP;
  track.floatsPerKey = 3;
  track.endTime = endTime();
  track.keyCount = kKeys;
  track.values = keys()[0].v;
  track.times = &keys()[0].time;
  track.stride = sizeof(Key);
  float out[3];
  size_t i = 0;
  for (auto _ : state) {
    anim_KeyTrackEvaluate(&track, out, times()[i++ & 1023]);
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_KeyTrackEvaluate);

void BM_KeyTrackEvaluate_StdYardstick(benchmark::State& state) {
  std::vector<float> t(kKeys);
  for (uint32_t k = 0; k < kKeys; ++k) t[k] = keys()[k].time;
  float out[3];
  size_t i = 0;
  for (auto _ : state) {
    float x = std::min(times()[i++ & 1023], t.back());
    size_t hi = static_cast<size_t>(std::upper_bound(t.begin(), t.end(), x) - t.begin());
    hi = std::clamp<size_t>(hi, 1, kKeys - 1);
    const Key& a = keys()[hi - 1];
    const Key& b = keys()[hi];
    float u = (x - a.time) / (b.time - a.time);
    for (int c = 0; c < 3; ++c) out[c] = a.v[c] + (b.v[c] - a.v[c]) * u;
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_KeyTrackEvaluate_StdYardstick);

}  // namespace

int main(int argc, char** argv) {
  RatioReporter reporter;
  if (!reporter.RunAll(&argc, argv)) return 1;
  const double ours = reporter.ns("BM_KeyTrackEvaluate");
  const double yard = reporter.ns("BM_KeyTrackEvaluate_StdYardstick");
  if (ours > 0 && yard > 0) {
    std::printf("\nKey track of %u keys: %.1f ns per evaluation, std yardstick %.1f ns, ratio %.2f;\n"
                "100 evaluations take %.4f%% of a 1/160 s tick\n",
                kKeys, ours, yard, ours / yard, 100.0 * ours / 6250000.0 * 100.0);
  }
  return 0;
}
