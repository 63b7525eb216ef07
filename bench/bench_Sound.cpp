// The sound mix: one second of output with 32 playing voices (resampled,
// panned and placed in 3D by the DirectSound driver) and the CD stream, as
// a share of real time on one core (target: under 2 %), the driver's frame
// update, and the allocations made while mixing (target: none).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <random>
#include <vector>

#include "Host/Audio/HostAudioMixer.h"
#include "Host/Audio/HostAudioNull.h"
#include "PC/Source/3DEngine/GeoEngine/GE_Types.h"
#include "PC/Source/Basic/ZPK310_PakFileHandler.h"
#include "PC/Source/Main/main_Files.h"
#include "PC/Source/Sound/sdr_ds.h"
#include "Source/g_audio_node.h"
#include "bench/support/AllocationCount.h"
#include "bench/support/RatioReporter.h"
#include "tools/databuild/WaveWrite.h"
#include "tools/pack/PackTool.h"

namespace {

// One scene, built on first use and shared by both benchmarks, holds 32 looping voices in a ring
// round the listener and a short block of music. The mixing benchmark writes that block and
// renders, chunk by chunk; the driver benchmark only moves the listener and runs the driver's
// update. A flag raised round the render call alone decides which allocations count, and main
// turns that count into the exit status, while the times are only printed.
constexpr uint32_t kRate = 48000, kChunk = 512, kVoices = 32;

struct Scene {
  std::filesystem::path package;
  ZPK310_PakFileHandler pack;
  SOUNDER_DS ds;
  AUDIO_NODE nodes[kVoices]{};
  float points[kVoices][3];
  GE_MATRIX listener;
  std::vector<float> music;

  Scene() {
    // Comes before SoundInit below, so that the driver starts on the null device at the mixer's
    // rate.
    hostaudio_NullSetDevice(true, kRate);
    package = std::filesystem::temp_directory_path() / ("kt_bench_sound_" + std::to_string(std::random_device{}()) + ".DTA");
    std::vector<int16_t> tone(22050);
    // One second of tone at 22050 Hz. The two sines peak at 12000 together, well inside the 16-bit
    // range.
    for (size_t i = 0; i < tone.size(); ++i) tone[i] = int16_t(9000 * std::sin(0.05 * double(i)) + 3000 * std::sin(0.31 * double(i)));
    const std::vector<uint8_t> wav = databuild_WaveFile(tone.data(), uint32_t(tone.size()), 1, 22050);
    pack_Create(package.c_str(), 32, stderr);
    {
      // The inner scope destroys the writer before the package is opened again for reading.
      ZPK310_PakFileHandler writer;
      pack_Open(&writer, package.c_str(), false, stderr);
      writer.WriteFileEx("data\\audio\\collision\\1.wav", wav.data(), uint32_t(wav.size()), ZPK_WRITE_OVERWRITE, 0);
    }
    pack_Open(&pack, package.c_str(), true, stderr);
    // Has to be set before the driver starts and loads its samples; the destructor clears it so
    // that the global does not outlive the pack.
    main_Files.mainPack = &pack;
    ds.SoundInit(nullptr);
    ge_MatrixIdentity(&listener);
    for (uint32_t i = 0; i < kVoices; ++i) {
      AUDIO_NODE& n = nodes[i];
      n.sample = 205;
      n.flags = AUDIO_NODE_POSITIONAL | AUDIO_NODE_LOOP;
      n.volume = 0.5f;
      // Runs from 0.70 to 1.32. Voice 15 comes out at about 1.0, but the tone is 22050 Hz against
      // 48000 Hz of output.
      n.pitch = 0.7f + 0.02f * float(i);  // every voice resampled
      // Steps of 0.4 radian on a circle of radius 20, nearly two turns in all: voice 5, at 2.0
      // radians, stands at about (-8.3, 0, 18.2).
      const float a = 0.4f * float(i);
      points[i][0] = 20 * std::cos(a);
      points[i][1] = 0;
      points[i][2] = 20 * std::sin(a);
    }
    ds.SampleLoad(&nodes[0], kVoices, 5.0f, 200.0f);
    for (uint32_t i = 0; i < kVoices; ++i) ds.Play(&nodes[i], points[i]);
    // BM_MixOneSecond makes no update of its own, so the voices get theirs here, before the first
    // render.
    ds.SoundUpdate(&listener, 0.02f, 0, 0, nullptr);
    music.resize(size_t(kChunk) * 2);
    for (size_t i = 0; i < music.size(); ++i) music[i] = 0.2f * std::sin(0.01f * float(i));
  }
  ~Scene() {
    ds.SoundClose();
    main_Files.mainPack = nullptr;
    std::error_code ec;
    std::filesystem::remove(package, ec);
  }
};

// Made by whichever benchmark runs first, outside its timed loop, and deleted by main. It stays
// null when no benchmark runs, which delete accepts.
Scene* gScene = nullptr;

void BM_MixOneSecond(benchmark::State& state) {
  if (!gScene) gScene = new Scene();
  std::vector<float> out(size_t(kChunk) * 2);
  for (auto _ : state) {
    // Whole chunks only: 94 passes give 48128 frames, slightly more than a second.
    for (uint32_t done = 0; done < kRate; done += kChunk) {
      hostaudio_MusicWrite(gScene->music.data(), kChunk, 44100);  // the CD stream
      // Raised after the music write, so that only the render's allocations count.
      t_allocationWindow = true;
      hostaudio_Render(out.data(), kChunk);
      t_allocationWindow = false;
    }
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_MixOneSecond)->Unit(benchmark::kMillisecond);

void BM_DriverFrame(benchmark::State& state) {
  if (!gScene) gScene = new Scene();
  float t = 0;
  for (auto _ : state) {
    // Moves the listener between -1 and 1, so that successive updates see different positions.
    gScene->listener.position[0] = std::sin(t);
    t += 0.01f;
    gScene->ds.SoundUpdate(&gScene->listener, 0.02f, 0, 0, nullptr);
  }
}
BENCHMARK(BM_DriverFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  CountOnlyInWindows();  // only the mixing counts
  RatioReporter reporter;
  if (!reporter.RunAll(&argc, argv)) return 1;
  const double mix = reporter.ns("BM_MixOneSecond");
  // An iteration is about one second of output, so its time is the share directly: 10 ms is 1 %.
  if (mix > 0)
    std::printf("mixer: %.3f %% of one core per second of output, 32 voices + CD stream (target < 2 %%)\n",
                mix / 1e9 * 100.0);
  const double frame = reporter.ns("BM_DriverFrame");
  if (frame > 0)
    std::printf("driver frame update, 32 voices: %.1f us (%.3f %% of a 60 Hz frame)\n", frame / 1e3,
                frame / 1e9 * 60 * 100.0);
  std::printf("allocations while mixing: %llu (target 0)\n", static_cast<unsigned long long>(g_allocations.load()));
  delete gScene;
  // Only the allocations decide the exit status; a missed time target does not.
  return g_allocations.load() == 0 ? 0 : 1;
}
