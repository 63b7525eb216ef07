// The race display's work per frame: four views of a full field (8 cars,
// the most a race holds) with every element on (digital meters, damage
// panels, times panels with the field's gaps, map aids, lap and position
// boxes, names, camera icons, start lights, every driver's checkpoint
// time) plus the progress bar and the
// standings board over the main view, on the demo data's fonts and
// pictures at 640x480. Prints the CPU time per frame against the 0.25 ms
// target, the 2D primitives it queues (target at most 1,500) and the heap
// allocations per frame (target 0).
//
//   bench_RaceDisplay [--data DIR]   DIR holds "Data"; Google Benchmark's options pass through
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "PC/Source/3DEngine/DRender/DRender.h"
#include "PC/Source/Basic/ZPK310_PakFileHandler.h"
#include "PC/Source/Draw/Font.h"
#include "PC/Source/Draw/gfx.h"
#include "PC/Source/Game/game.h"
#include "PC/Source/Main/main_Files.h"
#include "PC/Source/Main/main_Language.h"
#include "Source/g_draw_fade.h"
#include "Source/g_draw_hud.h"
#include "Source/g_draw_race.h"
#include "Source/g_draw_screens.h"
#include "Source/g_font.h"
#include "Source/g_gamelogic.h"
#include "Source/g_gamelogic_run.h"
#include "Source/g_main.h"
#include "Source/g_prefs.h"
#include "Source/g_script.h"
#include "Source/g_view.h"
#include "bench/support/AllocationCount.h"
#include "bench/support/RatioReporter.h"
#include "tools/common/DataRoot.h"

namespace {

ZPK310_PakFileHandler g_pack;
CAR g_cars[GAME_MAX_CARS];
bool g_ready = false;
double g_allocationsPerFrame = -1, g_primitives = -1;

bool Open(const std::string& root) {
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  std::snprintf(main_DataRoot, sizeof main_DataRoot, "%s/", root.c_str());
  if (pack_OpenWithRoot(&g_pack, MAIN_PACKAGE_NAME) != 1) return false;
  main_Files.mainPack = &g_pack;
  void* strings = nullptr;
  uint32_t size = 0;
  if (!lang_Enumerate() || !lang_Count || !main_SetLanguage(0, &strings, &size) || !prefs_StringsSet(strings, size))
    return false;
  if (!drender_Init(nullptr, 0) || !drender_InitDisplayMode(640, 480, 0x19)) return false;
  game_Globals.systemScreenWidth = 640;
  game_Globals.systemScreenHeight = 480;
  if (!gfx_InitPlatform() || !font_InitPlatform()) return false;
  for (uint32_t bank = 0; bank < FONT_BANKS; ++bank)
    if (!font_Load(bank)) return false;
  if (!draw_RaceDisplayInit() || !draw_ScreenEnter(DRAW_SCREEN_RACE)) return false;
  // Four views of eight cars in mid-race, every element on.
  view_Init(&view_Main);
  game_Globals.mainView = &view_Main;
  for (GAME_VIEW& v : view_Race) view_Init(&v);
  if (!view_SetupFourPlatform(view_Race)) return false;
  game_Globals.viewCount = 4;
  for (uint32_t v = 0; v < 4; ++v) game_Globals.views[v] = &view_Race[v];
  game_Globals.prefs.hudFlags = 0xFFFFFFFFu;
  game_Globals.prefs.carMeter = 1;
  game_Globals.prefs.drivingAid = 1;
  draw_HudLayout = 0xFF;
  game_RaceMode = RACE_MODE_NORMAL;
  event_State.raceOptions |= RACE_OPTION_CHECKPOINT_TIMES;  // every driver's checkpoint time too
  game_CarCount = GAME_MAX_CARS;
  game_Globals.players = g_cars;
  for (uint32_t i = 0; i < GAME_MAX_CARS; ++i) {
    CAR& c = g_cars[i];
    c.controller = i < 4 ? CAR_HUMAN : CAR_COMPUTER;
    c.watchedCar = uint8_t(i);
    c.initials[0] = char('A' + i);
    c.initials[1] = 'K';
    c.position = i;
    c.physics.gear = 1 + i % 5;
    c.physics.speedKmh = 60.0f + 10.0f * float(i);
    c.physics.rpm = 1000.0f * float(i + 2);
    c.physics.boost = 50.0f;
    c.stageTime = 30000 + 500 * i;
    c.area.damage.suspension[i % 4] = 0.3f;
    c.progress.laps = 12;
    c.progress.lap = 3;
    c.progress.displayedCheckpoint = 1;
    c.progress.currentTime = 1500000 + 3000 * i;
    c.progress.checkpointTime = 1400000 + 3000 * i;
    for (uint32_t l = 0; l < 3; ++l)
      for (uint32_t k = 0; k < 3; ++k) c.splitTimes[l][k] = 400000 * l + 100000 * k + 2000 * i + 1;
  }
  for (uint32_t v = 0; v < 4; ++v) view_Race[v].camera.followed = &g_cars[v];
  game_Globals.tickCounter = 700;  // the start lights and the countdown
  game_Globals.raceClock = 60000;
  game_Globals.frameStep = 1.0 / 60.0;
  draw_Fades.slide.level = 0.0f;
  return true;
}

void Frame() {
  gfx_ResetPrimBufferPlatform();
  gfx_ResetLineBufferPlatform();
  draw_ProgressBar(&view_Main);
  for (uint32_t v = 0; v < 4; ++v) draw_RaceView(&view_Race[v], &g_cars[v], 2 + v);
  DRAW_DEBUG_STATE debug{};
  debug.readout = true;
  debug.fps = 60.0f;
  debug.averageFps = 59.0f;
  debug.standings = true;
  draw_DebugOverlay(&view_Main, debug);
  view_Deactivate();
}

void BM_RaceDisplay(benchmark::State& state) {
  if (!g_ready) {
    state.SkipWithError("no demo data (build it, or pass --data DIR)");
    return;
  }
  Frame();  // the first frame's camera changes and heights
  uint64_t frames = 0;
  const uint64_t before = g_allocations.load();
  for (auto _ : state) {
    Frame();
    ++frames;
  }
  g_allocationsPerFrame = double(g_allocations.load() - before) / double(frames ? frames : 1);
  uint32_t count = 0;
  const GFX_PRIM_PC* prims = nullptr;
  gfx_GetPrimBufferPlatform(&count, &prims);
  g_primitives = double(count) + double(gfx_LineBufferUsed() ? 1 : 0);
}
BENCHMARK(BM_RaceDisplay)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  std::string root = tool_FindDataRoot("", argv[0]);
  for (int i = 1; i + 1 < argc; ++i)
    if (!std::strcmp(argv[i], "--data")) root = argv[i + 1];
  mem_SetSystem(&kCounted);
  g_ready = Open(root);
  RatioReporter reporter;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double ns = reporter.ns("BM_RaceDisplay");
  if (ns > 0)
    std::printf("\nrace display, 4 views of 8 cars, every element on: %.3f ms per frame (%.2f of the 0.25 ms target), "
                "%.0f 2D primitives (target 1,500), %.1f heap allocations per frame (target 0)\n",
                ns / 1e6, ns / 0.25e6, g_primitives, g_allocationsPerFrame);
  return 0;
}
