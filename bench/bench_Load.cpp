// Track and race loads from the demo data (build/Data, made by the data
// builder), on the longest demo track in its "Night" light:
// - a whole race load through the game's loaders, from the main package
//   "KvollTrenbok.DTA" and the object packages beside it: the track loader
//   (world, sky, collision map, light map, camera views) and 8 cars through
//   the car loader, then the unload; and its parts, the track and the cars;
// - the whole pi_LoadWorld and its parts: opening the package and reading
//   "01.XW" and "04.XW" (container decoding included), applying the RLE8
//   delta, building the world from the file image, and making its textures
//   with and without mip chains (on the test display, textures released
//   first as the track loader does).
// Medians of the repetitions; the target for a whole race load is 0.5 s.
//
//   bench_Load [--data DIR]   (DIR holds "Data"; default: the tools' search)
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "Host/Display/HostDisplay.h"
#include "PC/Source/3DEngine/DRender/DRender.h"
#include "PC/Source/3DEngine/DRender/DRenderTexture.h"
#include "PC/Source/3DEngine/GeoDraw/GeoDraw.h"
#include "PC/Source/3DEngine/GeoEngine/GE_GeoFile.h"
#include "PC/Source/3DEngine/GeoEngine/GE_Textures.h"
#include "PC/Source/3DEngine/GeoEngine/GeoEngine.h"
#include "PC/Source/3DEngine/GeoEngine/PI_Package.h"
#include "PC/Source/Basic/ZPK310_PakFileHandler.h"
#include "PC/Source/Draw/gfx_Objects.h"
#include "PC/Source/Draw/gfx_Track.h"
#include "PC/Source/Main/main_Databases.h"
#include "PC/Source/Main/main_Files.h"
#include "Source/g_script.h"
#include "bench/support/RatioReporter.h"
#include "tools/databuild/DataBuild.h"
#include "tools/databuild/DemoDatabases.h"
#include "tools/common/DataRoot.h"

namespace {

std::string g_package;  // game name of the package
uint32_t g_trackIndex = 0;  // the same track's record in the track database

enum { kRaceCars = 8 };

// The race's cars: car k of the database in turn, each in a colour of its
// own, on the track's tyres. False after the first car that fails.
bool LoadCars(CAR_HANDLE_PC* cars[kRaceCars]) {
  const uint32_t tyre = track_TyreType(main_TrackGet(g_trackIndex));
  for (uint32_t k = 0; k < kRaceCars; ++k) {
    const uint32_t index = k % main_Databases.carCount;
    const CAR_DATA* data = main_CarGet(index);
    if (!gfx_CarLoadPlatform(&cars[k], index, (k / main_Databases.carCount) % data->colourCount, tyre))
      return false;
  }
  return true;
}

void FreeCars(CAR_HANDLE_PC* cars[kRaceCars]) {
  for (uint32_t k = 0; k < kRaceCars; ++k) gfx_CarFreePlatform(&cars[k]);
}

// The unload ends with the textures released (the track's and the cars'),
// as the track loader's unload does once it keeps textures itself.
void BM_RaceLoad(benchmark::State& state) {
  for (auto _ : state) {
    GE_HANDLE world = 0;
    CAR_HANDLE_PC* cars[kRaceCars] = {};
    const bool loaded = gfx_TrackLoadPlatform(&world, g_trackIndex) && LoadCars(cars);
    FreeCars(cars);
    gfx_TrackFreePlatform(&world);
    if (!loaded) {
      state.SkipWithError("the race did not load");
      return;
    }
  }
}
BENCHMARK(BM_RaceLoad)->Unit(benchmark::kMillisecond);

void BM_RaceLoadTrack(benchmark::State& state) {
  for (auto _ : state) {
    GE_HANDLE world = 0;
    const bool loaded = gfx_TrackLoadPlatform(&world, g_trackIndex);
    gfx_TrackFreePlatform(&world);
    if (!loaded) {
      state.SkipWithError("the track did not load");
      return;
    }
  }
}
BENCHMARK(BM_RaceLoadTrack)->Unit(benchmark::kMillisecond);

void BM_RaceLoadCars(benchmark::State& state) {
  for (auto _ : state) {
    CAR_HANDLE_PC* cars[kRaceCars] = {};
    const bool loaded = LoadCars(cars);
    FreeCars(cars);
    if (!loaded) {
      state.SkipWithError("the cars did not load");
      return;
    }
  }
}
BENCHMARK(BM_RaceLoadCars)->Unit(benchmark::kMillisecond);

struct Images {
  std::vector<uint8_t> base, delta;
};

bool ReadImages(Images* out) {
  ZPK310_PakFileHandler pack;
  if (!pack_OpenWithRoot(&pack, g_package.c_str())) return false;
  uint32_t size = 0;
  void* base = pack.LoadFile("01.XW", &size);
  if (!base) return false;
  out->base.assign(static_cast<uint8_t*>(base), static_cast<uint8_t*>(base) + size);
  pack.FreeFile(base);
  void* delta = pack.LoadFile("04.XW", &size);
  if (!delta) return false;
  out->delta.assign(static_cast<uint8_t*>(delta), static_cast<uint8_t*>(delta) + size);
  pack.FreeFile(delta);
  return true;
}

void BM_TrackWorldLoad(benchmark::State& state) {
  for (auto _ : state) {
    ge_TexturesReset();
    GE_HANDLE w = 0;
    if (!pi_LoadWorld(g_package.c_str(), 4, &w)) {
      state.SkipWithError("the world did not load");
      return;
    }
    ge_WorldDelete(&w);
  }
}
BENCHMARK(BM_TrackWorldLoad)->Unit(benchmark::kMillisecond);

void BM_PackageReads(benchmark::State& state) {
  for (auto _ : state) {
    Images images;
    if (!ReadImages(&images)) {
      state.SkipWithError("the package did not read");
      return;
    }
  }
}
BENCHMARK(BM_PackageReads)->Unit(benchmark::kMillisecond);

void BM_Rle8Delta(benchmark::State& state) {
  Images images;
  if (!ReadImages(&images)) {
    state.SkipWithError("the package did not read");
    return;
  }
  std::vector<uint8_t> base = images.base;
  for (auto _ : state) {
    ge_RLE8Decode(base.data(), uint32_t(base.size()), images.delta.data(), uint32_t(images.delta.size()));
    benchmark::DoNotOptimize(base.data());
  }
}
BENCHMARK(BM_Rle8Delta)->Unit(benchmark::kMillisecond);

void BM_WorldBuild(benchmark::State& state) {
  Images images;
  if (!ReadImages(&images)) {
    state.SkipWithError("the package did not read");
    return;
  }
  for (auto _ : state) {
    GE_HANDLE h = 0;
    ge_WorldCreate(&h);
    ge_WorldLoad(ge_WorldFromHandle(h), images.base.data(), uint32_t(images.base.size()));
    ge_WorldDelete(&h);
  }
}
BENCHMARK(BM_WorldBuild)->Unit(benchmark::kMillisecond);

// The world's textures made afresh: filter mode 1 gives mip chains, 0 none.
void BM_TextureCreation(benchmark::State& state) {
  Images images;
  if (!ReadImages(&images)) {
    state.SkipWithError("the package did not read");
    return;
  }
  ZPK310_PakFileHandler pack;
  if (!pack_OpenWithRoot(&pack, g_package.c_str())) {
    state.SkipWithError("the package did not open");
    return;
  }
  GE_HANDLE h = 0;
  ge_WorldCreate(&h);
  GE_WORLD* w = ge_WorldFromHandle(h);
  ge_WorldLoad(w, images.base.data(), uint32_t(images.base.size()));
  gd_SetFilterMode(uint32_t(state.range(0)));
  uint32_t textures = 0, bytes = 0;
  for (auto _ : state) {
    ge_TexturesReset();
    if (!ge_WorldCreateTextures(&pack, w, "Textures", 4)) {
      state.SkipWithError("the textures were not made");
      break;
    }
    textures = drender_TextureCount();
    bytes = drender_GetTotalTextureSize();
  }
  state.counters["textures"] = textures;
  state.counters["bytes"] = bytes;
  ge_TexturesReset();
  ge_WorldDelete(&h);
}
BENCHMARK(BM_TextureCreation)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  std::string data = tool_FindDataRoot("", argv[0]);
  for (int i = 1; i + 1 < argc; ++i)
    if (!std::strcmp(argv[i], "--data")) {
      data = argv[i + 1];
      for (int k = i; k + 2 < argc; ++k) argv[k] = argv[k + 2];
      argc -= 2;
      break;
    }
  std::snprintf(main_DataRoot, MAIN_DATA_ROOT_SIZE, "%s/", data.c_str());
  // The longest demo track.
  const std::vector<TRACK_INFO> tracks = databuild_DemoTracks();
  size_t longest = 0;
  uint32_t length = 0;
  for (size_t i = 0; i < tracks.size(); ++i)
    if (tracks[i].length > length && databuild_TrackFolder(track_Number(&tracks[i]))) {
      length = tracks[i].length;
      longest = i;
    }
  char name[96];
  std::snprintf(name, sizeof name, "Data\\Objects\\Track%02u_%s.PKT", track_Location(&tracks[longest]),
                databuild_TrackFolder(track_Number(&tracks[longest])));
  g_package = name;
  if (!ge_Init()) return 1;
  // Textures need a display mode: the test display, headless unless a
  // video driver is chosen.
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  if (!drender_Init(nullptr, 0) || !drender_InitDisplayMode(640, 480, 0x15)) {
    std::fprintf(stderr, "bench_Load: no display mode for the textures\n");
    return 1;
  }
  // The main package and its databases, as the game has them in a race;
  // the track record of the same track in the same light.
  ZPK310_PakFileHandler mainPack;
  if (!pack_OpenWithRoot(&mainPack, MAIN_PACKAGE_NAME)) {
    std::fprintf(stderr, "bench_Load: no main package %s under %s\n", MAIN_PACKAGE_NAME, data.c_str());
    return 1;
  }
  main_Files.mainPack = &mainPack;
  if (!main_LoadGameDatabases() || !main_Databases.carCount) {
    std::fprintf(stderr, "bench_Load: the databases of %s did not load\n", MAIN_PACKAGE_NAME);
    return 1;
  }
  bool found = false;
  for (uint32_t i = 0; i < main_Databases.trackCount && !found; ++i)
    if (main_Databases.tracks[i].trackId == tracks[longest].trackId) {
      g_trackIndex = i;
      found = true;
    }
  if (!found) {
    std::fprintf(stderr, "bench_Load: the track database has no record of %s\n", name);
    return 1;
  }
  event_State.light = LIGHT_NIGHT;

  RatioReporter reporter;
  if (!reporter.RunAll(&argc, argv)) return 1;
  std::printf("\nRace on %s (%u m), light 4, %d cars; medians of %d runs each\n", name, length, int(kRaceCars),
              reporter.repetitions("BM_RaceLoad"));
  const double race = reporter.ns("BM_RaceLoad");
  if (race > 0)
    std::printf("  race load %.1f ms (target 500 ms), unload included: track %.1f ms (world, sky, collision map, "
                "light map, camera views), %d cars %.1f ms\n",
                race / 1e6, reporter.ns("BM_RaceLoadTrack") / 1e6, int(kRaceCars),
                reporter.ns("BM_RaceLoadCars") / 1e6);
  std::printf("World of %s (%u m), light 4; medians of %d runs each\n", name, length,
              reporter.repetitions("BM_TrackWorldLoad"));
  const double whole = reporter.ns("BM_TrackWorldLoad");
  if (whole > 0)
    std::printf("  world load %.1f ms: package reads %.1f ms, "
                "RLE8 delta %.2f ms, world build %.1f ms\n",
                whole / 1e6, reporter.ns("BM_PackageReads") / 1e6, reporter.ns("BM_Rle8Delta") / 1e6,
                reporter.ns("BM_WorldBuild") / 1e6);
  const double mips = reporter.ns("BM_TextureCreation/1"), flat = reporter.ns("BM_TextureCreation/0");
  if (mips > 0 && flat > 0)
    std::printf("  texture creation %.1f ms with mip chains, %.1f ms without: mip chains %.1f ms\n", mips / 1e6,
                flat / 1e6, (mips - flat) / 1e6);
  ge_TexturesReset();
  main_FreeDatabases();
  main_Files.mainPack = nullptr;
  drender_Exit();
  ge_Shutdown();
  return 0;
}
