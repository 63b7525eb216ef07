// Collision queries on a demo stage: a ground probe per wheel per tick is
// the hot path. Prints the query rate and its ratio to what eight cars need
// in real time (4 wheel and 12 body probes each, 160 ticks a second).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "PC/Source/Geo/WorldCollision.h"
#include "tools/databuild/TrackGen.h"

namespace {

struct Stage {
  TRACKGEN_ROAD road;
  WCOL_MAP* map = nullptr;
  std::vector<float> path;  // x, y, z per sample, just below the road
  Stage() {
    TRACK_INFO t;
    std::memset(&t, 0, sizeof t);
    t.trackId = LOCATION_ITALY << 16 | TRACK_ST1;
    t.tyreType = TYRE_TARMAC;
    t.length = 10000;
    road = trackgen_Road(t);
    std::string error = road.error;
    std::vector<uint8_t> image = error.empty() ? trackgen_CollisionMap(road, &error) : std::vector<uint8_t>{};
    map = image.empty() ? nullptr : wcol_Init(image.data(), static_cast<uint32_t>(image.size()));
    if (!map) {
      std::fprintf(stderr, "bench_WorldCollision: the road's collision map was refused: %s\n", error.c_str());
      std::exit(1);
    }
    // Eight samples per segment: about a car's travel per tick at 200 km/h.
    for (size_t i = 0; i + 1 < road.points.size(); ++i)
      for (int k = 0; k < 8; ++k)
        for (int c = 0; c < 3; ++c) {
          double a = road.points[i].pos[c], b = road.points[i + 1].pos[c];
          path.push_back(static_cast<float>(a + (b - a) * k / 8.0 - (c == 1 ? 0.05 : 0.0)));
        }
  }
  ~Stage() { wcol_Free(map); }
};

Stage& stage() {
  static Stage s;
  return s;
}

// Drives a probe along the stage, one path sample per call, keeping its
// segment from call to call; starts again at the stage's start.
struct Driver {
  size_t sample = 1;
  WCOL_QUERY probe{};
  long hits = 0;
  void Step() {
    Stage& s = stage();
    const size_t samples = s.path.size() / 3;
    if (sample == samples) sample = 1;
    const float* p = &s.path[3 * sample];
    uint32_t segment = sample == 1 ? 0 : probe.segmentIndex;
    probe = WCOL_QUERY{p[0], p[1], p[2], 0.0f, -1.0f, 0.0f, -1, WCOL_LIMIT_ALL, {0, 0, 0}, 0, 0, segment};
    wcol_Query(s.map, &probe);
    hits += probe.hitSurface >= 0;
    ++sample;
  }
};

long Drive(size_t count) {
  Driver d;
  for (size_t i = 0; i < count; ++i) d.Step();
  return d.hits;
}

void BM_WcolQuery(benchmark::State& state) {
  Driver d;
  for (auto _ : state) d.Step();
  benchmark::DoNotOptimize(d.hits);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_WcolQuery);

void BM_WcolInit(benchmark::State& state) {
  std::vector<uint8_t> image = trackgen_CollisionMap(stage().road);
  for (auto _ : state) {
    WCOL_MAP* map = wcol_Init(image.data(), static_cast<uint32_t>(image.size()));
    benchmark::DoNotOptimize(map);
    wcol_Free(map);
  }
}
BENCHMARK(BM_WcolInit);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  const size_t count = 2000000;
  auto start = std::chrono::steady_clock::now();
  long hits = Drive(count);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const double needed = 8.0 * 16.0 * 160.0;  // queries per second of race time
  std::printf("\nwcol_Query: %.0f queries/s (%ld of %zu hit), %.0f x what eight cars need in real time\n",
              count / seconds, hits, count, count / seconds / needed);
  return 0;
}
