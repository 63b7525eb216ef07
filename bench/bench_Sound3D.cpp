// The 3D sound drivers' frame update with 32 positional voices moving
// around a moving listener: the time of one update (target: at most
// 0.2 ms) and the heap allocations made by it (target: none).  The
// DirectSound 3D driver stands for the A3D 1.2 one, which shares its frame.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "Host/Audio/HostAudioMixer.h"
#include "Host/Audio/HostAudioNull.h"
#include "PC/Source/3DEngine/GeoEngine/GE_Types.h"
#include "PC/Source/Basic/ZPK310_PakFileHandler.h"
#include "PC/Source/Main/main_Files.h"
#include "PC/Source/Sound/sdr_a20.h"
#include "PC/Source/Sound/sdr_ds3d.h"
#include "Source/g_audio_node.h"
#include "bench/support/AllocationCount.h"
#include "bench/support/RatioReporter.h"
#include "tools/databuild/WaveWrite.h"
#include "tools/pack/PackTool.h"

namespace {

// One routine measures three drivers in turn, each through the same base interface. It starts the
// driver, loads and plays 32 looping voices, runs one update to settle them, then moves everything
// and updates again for each timed iteration. The sample package is built once and shared by the
// runs, while the driver, nodes and positions are new for each. Main passes only if every driver
// meets the time target and no update allocated.
constexpr uint32_t kRate = 48000, kVoices = 32;

// Puts a one-tone package on disk and publishes it through main_Files for as long as the object
// lives. The null device is also set here, so a Package must exist before a driver's SoundInit.
struct Package {
  std::filesystem::path path;
  ZPK310_PakFileHandler pack;
  Package() {
    hostaudio_NullSetDevice(true, kRate);
    path = std::filesystem::temp_directory_path() /
           ("kt_bench_sound3d_" + std::to_string(std::random_device{}()) + ".DTA");
    std::vector<int16_t> tone(22050);
    for (size_t i = 0; i < tone.size(); ++i) tone[i] = int16_t(9000 * std::sin(0.05 * double(i)));
    const std::vector<uint8_t> wav = databuild_WaveFile(tone.data(), uint32_t(tone.size()), 1, 22050);
    pack_Create(path.c_str(), 32, stderr);
    {
      // The writer must be gone before the package is opened for reading, hence the inner scope.
      ZPK310_PakFileHandler writer;
      pack_Open(&writer, path.c_str(), false, stderr);
      writer.WriteFileEx("data\\audio\\collision\\1.wav", wav.data(), uint32_t(wav.size()), ZPK_WRITE_OVERWRITE, 0);
    }
    pack_Open(&pack, path.c_str(), true, stderr);
    main_Files.mainPack = &pack;
  }
  ~Package() {
    main_Files.mainPack = nullptr;
    // The error_code form of remove reports failure without throwing, as a destructor must not.
    std::error_code ec;
    std::filesystem::remove(path, ec);
  }
};

// Takes ownership of driver and deletes it on both ways out.
void driverFrame(benchmark::State& state, SOUNDER* driver) {
  // Static, so the first run builds it and later runs of any driver reuse it; it is destroyed
  // after main returns.
  static Package package;
  AUDIO_NODE nodes[kVoices]{};
  // Filled by move() and handed to the driver only at Play; later moves rewrite the same arrays in
  // place. They stay alive until after SoundClose.
  float points[kVoices][3];
  GE_MATRIX listener;
  ge_MatrixIdentity(&listener);
  if (!driver->SoundInit(nullptr)) {
    state.SkipWithError("the driver did not start");
    delete driver;
    return;
  }
  for (uint32_t i = 0; i < kVoices; ++i) {
    AUDIO_NODE& n = nodes[i];
    n.sample = 205;
    n.flags = AUDIO_NODE_POSITIONAL | AUDIO_NODE_LOOP;
    n.volume = 0.5f;
    n.pitch = 0.7f + 0.02f * float(i);
  }
  driver->SampleLoad(&nodes[0], kVoices, 5.0f, 200.0f);
  float t = 0;
  auto move = [&] {
    // The same 0.02 that SoundUpdate gets as its step. Each voice turns 0.02 radian a call, about
    // 0.4 units along its circle of radius 20, while the listener swings between -3 and 3.
    t += 0.02f;
    listener.position[0] = 3.0f * std::sin(t);
    for (uint32_t i = 0; i < kVoices; ++i) {
      const float a = 0.4f * float(i) + t;
      points[i][0] = 20 * std::cos(a);
      points[i][1] = 0;
      points[i][2] = 20 * std::sin(a);
    }
  };
  // points holds no values until this first call, so it must come before Play.
  move();
  for (uint32_t i = 0; i < kVoices; ++i) driver->Play(&nodes[i], points[i]);
  // The first update after Play stays outside both the timing and the allocation window.
  driver->SoundUpdate(&listener, 0.02f, 1.0f, 0, nullptr);
  for (auto _ : state) {
    // Counted in the time but not in the allocations, so the reported time is slightly more than
    // the update's own.
    move();
    t_allocationWindow = true;
    driver->SoundUpdate(&listener, 0.02f, 1.0f, 0, nullptr);
    t_allocationWindow = false;
  }
  driver->SoundClose();
  delete driver;
}

// The library may call a benchmark several times to settle its iteration count; each call creates
// a new driver for driverFrame to delete.
void BM_Ds3dFrame(benchmark::State& state) { driverFrame(state, sdr_CreateDS3D()); }
void BM_EaxFrame(benchmark::State& state) { driverFrame(state, sdr_CreateEAX()); }
void BM_A20Frame(benchmark::State& state) { driverFrame(state, sdr_CreateA20()); }
BENCHMARK(BM_Ds3dFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EaxFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_A20Frame)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  CountOnlyInWindows();  // only the frame updates count
  RatioReporter reporter;
  if (!reporter.RunAll(&argc, argv)) return 1;
  bool fast = true;
  for (const char* name : {"BM_Ds3dFrame", "BM_EaxFrame", "BM_A20Frame"}) {
    const double ns = reporter.ns(name);
    std::printf("%s, 32 voices: %.1f us per frame (target <= 200 us)\n", name, ns / 1e3);
    // A driver without a positive time fails too, so a filter that leaves one out makes the
    // program return 1. 150 us passes, 250 us does not.
    fast = fast && ns > 0 && ns <= 200e3;
  }
  std::printf("allocations in the frame updates: %llu (target 0)\n",
              static_cast<unsigned long long>(g_allocations.load()));
  return g_allocations.load() == 0 && fast ? 0 : 1;
}
