// Particles and skid marks in a race frame: 50 emitters keeping about 2,000
// particles alive (500 of them drawn, the quad buffer's limit), and 32
// skid-mark generators with full rings of 50 segments, one per wheel of
// eight cars, every wheel committing a segment per frame.
//
// Prints the CPU time per frame of each (median of the repetitions) against
// its target, and the heap allocations per frame counted under both the
// engine's allocator and the C++ heap (target: 0).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <vector>

#include "PC/Source/3DEngine/DRender/DRender.h"
#include "PC/Source/3DEngine/GeoEngine/GeoEngine.h"
#include "PC/Source/3DEngine/pfx/pfx.h"
#include "PC/Source/3DEngine/skid/skidmark.h"
#include "Source/g_Memory.h"
#include "bench/support/AllocationCount.h"
#include "bench/support/RatioReporter.h"


namespace {

constexpr float kStep = 1.0f / 60.0f;
constexpr int kEmitters = 50;
constexpr int kWheels = 32;

// Width and height stay equal, growing linearly from 0.3 at life 0 to 1.5 at life 1.
void smokeSize(float* x, float* y, float life, float) { *x = *y = 0.3f + 1.2f * life; }
// Only the opacity depends on life: it falls from 0.6 at life 0 to nothing at life 1, while the
// grey stays fixed.
void smokeColour(float* a, float* r, float* g, float* b, float life, float) {
  *a = 0.6f * (1.0f - life), *r = 0.7f, *g = 0.68f, *b = 0.65f;
}

// Sums over the measured frames of one run; divide by frames for a per-frame figure. Warm-up
// frames are left out because they get a null Totals.
struct Totals {
  uint64_t frames = 0, allocations = 0, quads = 0, live = 0;
  double ns = 0;
};

// Brings up display, engine, camera and fog before the two effect modules, since both benchmarks
// set a camera and fog in every frame. False means the benchmark must be skipped.
bool Start() {
  // The final 0 keeps a driver already chosen in the environment; SDL reads the variable when its
  // video starts, so it is set first.
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  if (!drender_Init(nullptr, 0) || !drender_InitDisplayMode(640, 480, 0x15)) return false;
  if (!ge_Init()) return false;
  ge_SetScreenSize(640, 480, 1.0f, 16);
  GE_HANDLE cam = 0;
  ge_CameraCreate(&cam);
  ge_CameraSetFOV(cam, 70.0f);
  ge_CameraSetNearPlane(cam, 0.5f);
  ge_CameraSetFarPlane(cam, 500.0f);
  GE_MATRIX* m = ge_CameraGetMatrix(cam);
  m->position[1] = 3.0f;
  ge_CameraSelect(cam);
  ge_SetFogMode(1);
  return pfx_Init() && skidmark_Init();
}

// The effect modules go first, then the engine, and the display they were started on last.
void Stop() {
  pfx_Shutdown();
  skidmark_Shutdown();
  ge_Shutdown();
  drender_Exit();
}

// Times each frame with its own clock, inside the allocation counter reads, so the reads stay out
// of t->ns. The frame adds its quad and particle counts to the same Totals.
template <typename Frame>
void Measure(benchmark::State& state, Totals* t, std::vector<double>* medians, Frame frame) {
  for (auto _ : state) {
    const uint64_t before = g_allocations.load();
    const auto start = std::chrono::steady_clock::now();
    frame(t);
    const auto stop = std::chrono::steady_clock::now();
    t->ns += double(std::chrono::duration_cast<std::chrono::nanoseconds>(stop - start).count());
    t->allocations += g_allocations.load() - before;
    ++t->frames;
  }
  // One entry per run, the mean over its frames: 60,000,000 ns over 600 frames gives 100,000 ns.
  // Median later picks among these means.
  medians->push_back(t->ns / double(t->frames ? t->frames : 1));
}

// Each repetition overwrites the totals, so they describe the last one, while the vectors gain an
// entry per repetition.
Totals g_pfx, g_skid;
std::vector<double> g_pfxNs, g_skidNs;

void BM_Particles(benchmark::State& state) {
  // Set before Start and put back only after Stop, so that the engine allocates and frees under
  // the same system.
  mem_SetSystem(&kCounted);
  if (!Start()) {
    state.SkipWithError("start-up failed");
    return;
  }
  // The same seed in every repetition keeps the particle load comparable between them.
  pfx_RandomSeed(7);
  uint32_t type = 0, gravity = 0;
  pfx_ParticleCreate(&type);
  pfx_ParticleSetSizeFunction(type, smokeSize);
  pfx_ParticleSetColourFunction(type, smokeColour);
  pfx_ParticleSetColour(type, 1.0f, 1.0f, 1.0f);
  pfx_ParticleSetLife(type, 2.0f, 0.5f);
  pfx_ParticleSetSpin(type, 0.3f);
  pfx_ParticleSetDamping(type, 1.0f);
  pfx_SystemCreate(&gravity);
  pfx_SystemAddForce(gravity, "gravity", 0.0f, -1.0f, 0.0f, 2.0f);
  uint32_t emitters[kEmitters];
  for (int i = 0; i < kEmitters; ++i) {
    uint32_t& e = emitters[i];
    pfx_EmitterCreate(&e);
    pfx_EmitterAllocateElementBuffer(e, 64);
    pfx_EmitterResetMatrix(e);
    // A grid of ten columns and five rows: emitter 27 stands at x = 7 * 3 - 13.5 = 7.5 and z = 10
    // + 2 * 8 = 26.
    pfx_EmitterSetPosition(e, float(i % 10) * 3.0f - 13.5f, 0.0f, 10.0f + float(i / 10) * 8.0f);
    pfx_EmitterSetSpeed(e, 3.0f);
    pfx_EmitterSetAngle1(e, 0.0f, 1.0f);
    pfx_EmitterSetAngle2(e, 0.7f, 0.4f);
    // At 22 particles a second living about 2 seconds, an emitter holds some 44, within its buffer
    // of 64; fifty of them hold about 2,200.
    pfx_EmitterSetRate(e, 22.0f);
    pfx_EmitterSetParticle(e, type);
    pfx_EmitterSetSystem(e, gravity);
    pfx_EmitterStart(e);
  }
  // Camera and fog are set before the emitters update, and the quad buffer is read only after the
  // last of them. A null t runs the frame without counting.
  auto frame = [&](Totals* t) {
    pfx_FrameBegin();
    pfx_FrameSetCamera();
    pfx_FrameSetFog();
    uint32_t live = 0;
    for (uint32_t e : emitters) {
      pfx_EmitterUpdateHandle(e, 2, kStep);
      PFX_EMITTER* rec = nullptr;
      pfx_EmitterGetPointer(e, &rec);
      live += rec->liveCount;
    }
    uint32_t count = 0;
    PRIM_QUAD* quads = nullptr;
    pfx_GetPrimBuffer(&count, &quads);
    benchmark::DoNotOptimize(quads);
    if (t) t->quads += count, t->live += live;
  };
  // 240 steps of 1/60 are 4 seconds, twice the basic particle life of 2, so births and deaths have
  // evened out before measuring.
  for (int i = 0; i < 240; ++i) frame(nullptr);  // fill to the steady state
  Totals t;
  Measure(state, &t, &g_pfxNs, frame);
  Stop();
  mem_SetSystem(nullptr);
  g_pfx = t;
}
// A fixed iteration count spares the library its trial runs, which would otherwise add their own
// entries to g_pfxNs.
BENCHMARK(BM_Particles)->Iterations(600)->Repetitions(5)->ReportAggregatesOnly(false);

void BM_SkidMarks(benchmark::State& state) {
  mem_SetSystem(&kCounted);
  if (!Start()) {
    state.SkipWithError("start-up failed");
    return;
  }
  uint32_t type = 0;
  skidmark_TypeCreate(&type);
  skidmark_TypeSetColour(type, 100.0f, 0.0f, 0.0f, 0.0f);
  uint32_t wheels[kWheels];
  float z[kWheels];
  for (int i = 0; i < kWheels; ++i) {
    skidmark_GeneratorCreate(&wheels[i], 50);
    skidmark_GeneratorSetSide(wheels[i], 1.0f, 0.0f, 0.0f);
    skidmark_GeneratorSetWidth(wheels[i], 0.12f);
    skidmark_GeneratorSetMinLength(wheels[i], 0.5f);
    skidmark_GeneratorSetMaxLength(wheels[i], 5.0f);
    skidmark_GeneratorSetType(wheels[i], type);
    skidmark_GeneratorStart(wheels[i]);
    z[i] = 5.0f;
  }
  auto frame = [&](Totals* t) {
    skidmark_FrameBegin();
    skidmark_FrameSetCamera();
    skidmark_FrameSetFog();
    for (int i = 0; i < kWheels; ++i) {
      // The step of 0.6 exceeds the minimum length of 0.5 and stays below the maximum of 5, so
      // every frame's move is long enough for a segment.
      z[i] += 0.6f;
      if (z[i] > 80.0f) z[i] = 5.0f;  // a jump back ends the strip; the next one starts
      // Eight lanes from x = -5 to 5.5, each shared by four generators: 0, 8, 16 and 24 all run at
      // x = -5.
      skidmark_GeneratorSetPosition(wheels[i], float(i % 8) * 1.5f - 5.0f, 0.0f, z[i]);
      skidmark_GeneratorUpdateHandle(wheels[i]);
    }
    uint32_t count = 0;
    PRIM_QUAD* quads = nullptr;
    skidmark_GetPrimBuffer(&count, &quads);
    benchmark::DoNotOptimize(quads);
    if (t) t->quads += count;
  };
  // 60 frames exceed the 50 segments of a ring, and z only reaches about 41, so no strip is broken
  // during the warm-up.
  for (int i = 0; i < 60; ++i) frame(nullptr);  // full rings
  Totals t;
  Measure(state, &t, &g_skidNs, frame);
  Stop();
  mem_SetSystem(nullptr);
  g_skid = t;
}
BENCHMARK(BM_SkidMarks)->Iterations(600)->Repetitions(5)->ReportAggregatesOnly(false);

// Sorts its own copy, leaving the caller's order alone. Five values give the third smallest, an
// even count the upper of the middle two, and none gives 0.
double Median(std::vector<double> v) {
  if (v.empty()) return 0.0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  RatioReporter reporter;
  if (!reporter.RunAll(&argc, argv)) return 1;
  const double pfxMs = Median(g_pfxNs) * 1e-6, skidMs = Median(g_skidNs) * 1e-6;
  // A benchmark that did not run has zero frames; the divisor 1 then prints zeros instead of
  // dividing by zero.
  const double pf = double(g_pfx.frames ? g_pfx.frames : 1);
  const double sf = double(g_skid.frames ? g_skid.frames : 1);
  std::printf("\nParticles and skid marks, one race frame (median of the repetitions):\n");
  std::printf("  particles: %d emitters, %.0f live particles, %.0f quads per frame\n", kEmitters,
              double(g_pfx.live) / pf, double(g_pfx.quads) / pf);
  std::printf("  particle update      %8.4f ms  (target 0.3 ms: ratio %.2f)\n", pfxMs, pfxMs / 0.3);
  std::printf("  skid marks: %d generators, rings of 50, %.0f quads per frame\n", kWheels,
              double(g_skid.quads) / sf);
  std::printf("  skid-mark update     %8.4f ms  (target 0.2 ms: ratio %.2f)\n", skidMs, skidMs / 0.2);
  // Both benchmarks are pooled: 6 allocations over 600 + 600 frames would print as 0.01 and so
  // round away less than a single stray one.
  const double allocs = double(g_pfx.allocations + g_skid.allocations) / (pf + sf);
  std::printf("  heap allocations     %8.2f per frame (target 0)\n", allocs);
  // Any allocation in either benchmark's last repetition makes the exit code 1, even if the
  // printed average rounds to 0.00; missing a time target does not.
  return g_pfx.allocations + g_skid.allocations ? 1 : 0;
}
