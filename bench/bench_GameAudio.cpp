// The game audio's frame update for 8 cars heard through 4 views (the four
// audible cars' engine models, the level ramp, the nearby classification)
// ending in the DirectSound driver's walk over its voices (3D placement,
// volumes and pitches of every playing voice) on the null output: time per
// frame (target: at most 0.2 ms) and the allocations made per frame
// (target: none).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <random>

#include "PC/Source/Basic/ZPK310_PakFileHandler.h"
#include "PC/Source/Main/main_Files.h"
#include "Host/Audio/HostAudioNull.h"
#include "PC/Source/Sound/sdr.h"
#include "PC/Source/Sound/sdr_ds.h"
#include "Source/g_Memory.h"
#include "Source/g_audio_update.h"
#include "Source/g_main.h"
#include "bench/support/AllocationCount.h"
#include "bench/support/RatioReporter.h"
#include "tools/databuild/AudioTweaks.h"
#include "tools/databuild/WaveWrite.h"
#include "tools/pack/PackTool.h"

namespace {

uint64_t gFrames = 0;

struct Race {
  std::filesystem::path package;
  ZPK310_PakFileHandler pack;
  CAR_SOUND_STATE states[AUDIO_MAX_CARS]{};
  AUDIO_VIEW_INPUT views[AUDIO_VIEWS]{};
  Race() {
    mem_SetSystem(&kCounted);
    package = std::filesystem::temp_directory_path() /
              ("kt_bench_gameaudio_" + std::to_string(std::random_device{}()) + ".DTA");
    pack_Create(package.c_str(), 512, stderr);
    {
      ZPK310_PakFileHandler writer;
      pack_Open(&writer, package.c_str(), false, stderr);
      const std::vector<uint8_t> materials = databuild_MaterialsAut();
      writer.WriteFileEx("data\\audio\\materials\\materials.aut", materials.data(), uint32_t(materials.size()),
                         ZPK_WRITE_OVERWRITE, 0);
      for (uint32_t car = 0; car < AUDIO_MAX_CARS; ++car) {
        const std::vector<uint8_t> file = databuild_CarAut(car, car % 2 == 1);
        char name[40];
        std::snprintf(name, sizeof name, "data\\car\\car%02u\\car.aut", car);
        writer.WriteFileEx(name, file.data(), uint32_t(file.size()), ZPK_WRITE_OVERWRITE, 0);
      }
      const std::vector<uint8_t> track = databuild_TrackAut(1, 0);
      writer.WriteFileEx("data\\location\\england\\short\\track.aut", track.data(), uint32_t(track.size()),
                         ZPK_WRITE_OVERWRITE, 0);
      // Every sample the cars, the materials and the effects name: a short
      // tone each, so that the driver has real voices to walk.
      std::vector<int16_t> tone(11025);
      for (size_t i = 0; i < tone.size(); ++i) tone[i] = int16_t(8000 * std::sin(0.07 * double(i)));
      const std::vector<uint8_t> wav = databuild_WaveFile(tone.data(), uint32_t(tone.size()), 1, 22050);
      for (uint32_t id = 1; id <= 230; ++id)
        if (*sdr_SamplePath(id))
          writer.WriteFileEx(sdr_SamplePath(id), wav.data(), uint32_t(wav.size()), ZPK_WRITE_OVERWRITE, 0);
    }
    pack_Open(&pack, package.c_str(), true, stderr);
    main_Files.mainPack = &pack;
    hostaudio_NullSetDevice(true, 44100);
    pSounder = sdr_CreateDS();
    audio_Init();
    for (uint32_t car = 0; car < AUDIO_MAX_CARS; ++car) audio_CarInit(car, car);
    // As a race sets it up: the track's sounds and the materials its
    // collision map uses (asphalt and gravel) loaded before the first frame.
    audio_TrackInit(1u << 16, (1u << 1) | (1u << 2), 0);
    game_Globals.audioMode = AUDIO_MODE_RACE;
    audio_Levels = AUDIO_LEVELS{1, 1, 1, 1, 1, 1, 1};
  }
  ~Race() {
    audio_Exit();
    sdr_DeleteSounder();
    main_Files.mainPack = nullptr;
    mem_SetSystem(nullptr);
    std::error_code ec;
    std::filesystem::remove(package, ec);
  }
  // Cars spread along a road, the views following cars 0, 2, 4, 6.
  void frame(float t) {
    for (uint32_t c = 0; c < AUDIO_MAX_CARS; ++c) {
      CAR_SOUND_STATE& s = states[c];
      s.enginePoint[0] = 12.0f * float(c) + 3.0f * std::sin(t + float(c));
      s.enginePoint[2] = 8.0f * std::cos(0.3f * t + float(c));
      s.bodyPosition[0] = s.enginePoint[0];
      s.throttle = std::sin(2.0f * t + float(c)) > -0.3f ? 0.8f : 0.0f;
      for (int w = 0; w < 4; ++w) {
        s.wheels[w].material = std::sin(t + float(w)) > 0.5f ? 2 : 1;  // asphalt with gravel patches
        s.wheels[w].slideA = 0.8f * std::fabs(std::sin(3.0f * t + float(c)));
      }
      s.contactMaterial = 64;
      s.friction = std::fmod(t + float(c), 5.0f) < 0.5f ? 1.0f : 0.0f;
      s.impactStrength = std::fmod(t + float(c), 4.0f) < 0.05f ? 1500.0f : 0.0f;
      states[c].rpm = 3000.0f + 2500.0f * std::sin(t + float(c));
      states[c].engineFlags = std::fmod(t + float(c), 3.0f) < 0.3f ? CAR_SOUND_SHIFT_UP : 0;
      states[c].roadSpeed = 25.0f;
    }
    for (uint32_t v = 0; v < AUDIO_VIEWS; ++v) {
      views[v].watchedCar = int32_t(2 * v);
      views[v].cameraMode = v == 0 ? 0 : 2;
      for (int i = 0; i < 3; ++i) views[v].listener[i] = states[2 * v].enginePoint[i] - (i == 2 ? 6.0f : 0.0f);
    }
    audio_Update(0, 1.0f / 60.0f, views, AUDIO_VIEWS, states, nullptr);
  }
};

Race* gRace = nullptr;

void BM_GameAudioFrame(benchmark::State& state) {
  if (!gRace) gRace = new Race();
  float t = 0;
  for (auto _ : state) {
    t_allocationWindow = true;
    gRace->frame(t);
    t_allocationWindow = false;
    ++gFrames;
    t += 1.0f / 60.0f;
  }
}
BENCHMARK(BM_GameAudioFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  CountOnlyInWindows();  // only the frames count
  RatioReporter reporter;
  if (!reporter.RunAll(&argc, argv)) return 1;
  const double frame = reporter.ns("BM_GameAudioFrame");
  if (frame > 0)
    std::printf("game audio frame, 8 cars, 4 views: %.1f us (target <= 200 us; %.2f of the target)\n", frame / 1e3,
                frame / 200e3);
  std::printf("allocations per frame: %.3f (target 0)\n",
              gFrames ? double(g_allocations.load()) / double(gFrames) : 0.0);
  delete gRace;
  return g_allocations.load() == 0 ? 0 : 1;
}
