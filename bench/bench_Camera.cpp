// The per-frame camera work of a race on a demo stage with its builder
// views and day light map: a camera update per view and tick (spectating
// and chasing), the light of a shown car and the shadow of a shadowed car,
// per frame. Prints each figure's median against its budget.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "PC/Source/Main/main_Databases.h"
#include "Source/g_camera.h"
#include "Source/g_gamelogic.h"
#include "Source/g_main.h"
#include "Source/g_view.h"
#include "tools/databuild/CameraGen.h"
#include "tools/databuild/DemoDatabases.h"
#include "tools/databuild/LightGen.h"

namespace {

// Stands in for the engine's camera matrix: three unit axes, then the position. SetMatrix and
// GetMatrix share it whatever the handle, so the camera code reads back what it last wrote.
float g_matrix[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
void NoFloat(uint32_t, float) {}
void SetMatrix(uint32_t, const float m[12]) { std::memcpy(g_matrix, m, sizeof g_matrix); }
int GetMatrix(uint32_t, float m[12]) {
  std::memcpy(m, g_matrix, sizeof g_matrix);
  return 1;
}

struct Scene {
  TRACKGEN_ROAD road;
  WCOL_MAP* map = nullptr;
  LIGHT_RECORD* light = nullptr;
  CAR_DATA data;
  CAR car{};
  GE_MATRIX body;
  uint32_t step = 0;
  Scene() {
    TRACK_INFO t{};
    // The shift binds tighter than the or: the location goes into the upper 16 bits, the stage
    // into the lower.
    t.trackId = LOCATION_ITALY << 16 | TRACK_ST1;
    t.tyreType = TYRE_TARMAC;
    t.length = 10000;
    road = trackgen_Road(t);
    std::string error = road.error;
    // A road that failed gives an empty map, so both kinds of error end in the single test of map
    // below.
    const std::vector<uint8_t> wc = error.empty() ? trackgen_CollisionMap(road, &error) : std::vector<uint8_t>{};
    map = wc.empty() ? nullptr : wcol_Init(wc.data(), static_cast<uint32_t>(wc.size()));
    if (!map) {
      std::fprintf(stderr, "bench_Camera: the road's collision map was refused: %s\n", error.c_str());
      std::exit(1);
    }
    wcol_TrackMap = map;
    // The run-off points at both ends are left out: with 1,000 points and a run-off of 10, the
    // indexes would be 10 and 989.
    const std::vector<uint8_t> cam = camfile_Image(cameragen_Views(road, TRACKGEN_RUNOFF_POINTS, static_cast<uint32_t>(road.points.size()) - 1 - TRACKGEN_RUNOFF_POINTS).views);
    camera_ViewsInit(cam.data(), static_cast<uint32_t>(cam.size()));
    const std::vector<uint8_t> lm = lightfile_Image(lightgen_Map(road, 0));
    // Needs the segment count, so the collision map has to be loaded before the light map.
    light = camera_LightMapLoad(lm.data(), static_cast<uint32_t>(lm.size()), map->segmentCount);
    data = databuild_DemoCars()[0];
    // The car points at data and body in this same object, so the Scene must stay at one address.
    car.physics.carData = &data;
    ge_MatrixIdentity(&body);
    car.physics.body.matrix = &body;
    camera_Output = CAMERA_OUTPUT{NoFloat, NoFloat, NoFloat, SetMatrix, GetMatrix};
  }
  // The car one segment further along the road, its wheels on the ground.
  void Advance() {
    const uint32_t n = map->segmentCount;
    // step stays between 0 and n - 2 so that step + 1 is a valid segment: with 100 segments, 98 is
    // followed by 0. The map needs at least two segments.
    step = (step + 1) % (n - 1);
    const WCOL_SEGMENT& s = map->segments[step];
    const WCOL_SEGMENT& s2 = map->segments[step + 1];
    float f[3] = {s2.x - s.x, s2.y - s.y, s2.z - s.z};
    // Scales the direction to length 1; two neighbouring segments at the same point would divide
    // by zero.
    const float l = std::sqrt(f[0] * f[0] + f[1] * f[1] + f[2] * f[2]);
    for (float& c : f) c /= l;
    std::memcpy(body.forward, f, sizeof f);
    // The level vector at right angles to forward: forward (0, 0, 1) gives right (1, 0, 0). The up
    // axis keeps its identity value.
    body.right[0] = f[2], body.right[1] = 0.0f, body.right[2] = -f[0];
    body.position[0] = s.x, body.position[1] = s.y + 0.3f, body.position[2] = s.z;
    for (int w = 0; w < 4; ++w) {
      WCOL_QUERY& q = car.physics.wheels[w].probe;
      q.segmentIndex = step;
      // Wheels 0 and 3 lie 0.8 to one side along the segment's cross direction, wheels 1 and 2 as
      // far to the other.
      q.x = (w == 0 || w == 3 ? 0.8f : -0.8f) * s.ux;
      q.z = (w == 0 || w == 3 ? 0.8f : -0.8f) * s.uz;
      q.hitSurface = 1;
    }
    car.physics.body.localVelocity[2] = 25.0f;
  }
};

Scene& scene() {
  // Built on first use and then shared, so step carries on from one benchmark to the next.
  static Scene s;
  return s;
}

void Update(benchmark::State& state, uint32_t mode) {
  Scene& s = scene();
  game_Globals.players = &s.car;
  game_CarCount = 1;
  // A fresh state for each run, so no smoothed values carry over from another mode.
  CAMERA_STATE cs{};
  cs.followed = &s.car;
  cs.effectiveMode = mode;
  uint32_t time = 0;
  for (auto _ : state) {
    // Moving the car is inside the timed loop, here and in the benchmarks below, so each figure
    // includes that small cost.
    s.Advance();
    // The car has just moved, so the view is looked up again each tick, and the lookup is part of
    // the spectating figure.
    if (mode == CAMERA_MODE_SPECTATE) cs.subMode = camera_SpectateViewFind(&cs);
    // The clock counts 0.1 ms, so 62 is 6.2 ms, close to the 6.25 ms of the 1/160 s step.
    camera_UpdateState(&cs, &s.car, 0, 1, time += 62, 1.0f / 160.0f);
  }
  benchmark::DoNotOptimize(g_matrix);
}

void BM_CameraSpectate(benchmark::State& state) { Update(state, CAMERA_MODE_SPECTATE); }
void BM_CameraChase(benchmark::State& state) { Update(state, CAMERA_MODE_NEAR); }
void BM_CameraCockpit(benchmark::State& state) { Update(state, CAMERA_MODE_COCKPIT); }
BENCHMARK(BM_CameraSpectate);
BENCHMARK(BM_CameraChase);
BENCHMARK(BM_CameraCockpit);

void BM_CarLightUpdate(benchmark::State& state) {
  Scene& s = scene();
  camera_LightSlotSet(0);
  for (auto _ : state) {
    s.Advance();
    camera_CarLightUpdate(s.light, s.map, &s.data, &s.car.physics);
    // Reads the light back at one point, so the figure covers both the update and a lookup;
    // keeping the result stops the compiler from dropping the call.
    benchmark::DoNotOptimize(camera_LightAtPoint(0.0f, 0.0f));
  }
}
BENCHMARK(BM_CarLightUpdate);

void BM_CarShadowBuild(benchmark::State& state) {
  Scene& s = scene();
  static float polygon[64][3];
  for (auto _ : state) {
    s.Advance();
    benchmark::DoNotOptimize(camera_CarShadowBuild(s.map, &s.data, &s.car.physics, polygon));
  }
}
BENCHMARK(BM_CarShadowBuild);

// Prints each benchmark's median (over the repetitions) against its budget.
class BudgetReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      // Median rows exist only when a benchmark is repeated, which main arranges.
      if (r.aggregate_name != "median") continue;
      const std::string name = r.benchmark_name();
      double budget = 0.0;  // microseconds
      // The names are told apart by these words; "BM_CarLightUpdate" does not contain "Camera".
      if (name.find("Camera") != std::string::npos) budget = 3.0;
      if (name.find("Light") != std::string::npos) budget = 2.0;
      if (name.find("Shadow") != std::string::npos) budget = 25.0;
      // The adjusted time is in the benchmark's own unit, nanoseconds by default, so giving one
      // another unit would break this division. A median of 1.5 us against 3.0 prints as 2.0 x.
      const double us = r.GetAdjustedRealTime() / 1000.0;
      std::printf("%s: median %.3f us, budget %.1f us, %.1f x under the budget\n", name.c_str(), us, budget,
                  budget / us);
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> args(argv, argv + argc);
  // A writable array, because the argument list holds char pointers; it must live as long as args.
  char reps[] = "--benchmark_repetitions=5";
  args.push_back(reps);
  int n = static_cast<int>(args.size());
  benchmark::Initialize(&n, args.data());
  // Initialize removes the flags it knows and lowers n; whatever is left is an unknown argument
  // and ends the run.
  if (benchmark::ReportUnrecognizedArguments(n, args.data())) return 1;
  BudgetReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
