// The menus' logic per frame, without rasterising: the main menu and the
// heaviest screen (stage information: a map, labels, numbers and a time)
// through their handlers, the element lists and the input step on a 2D
// layer that takes the primitives and draws nothing; and a screen's entry
// (its lists converted, its texts and pictures made). Prints each against
// its target: 0.2 ms per frame, 0.5 ms on the heaviest screen, 10 ms per
// entry.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "PC/Source/Main/main_Databases.h"
#include "Source/g_main.h"
#include "Source/g_menu.h"
#include "Source/g_menu_screens.h"
#include "Source/g_menu_select.h"
#include "Source/g_menudraw.h"
#include "Source/g_menulogic.h"
#include "Source/g_script.h"
#include "Source/g_view.h"
#include "bench/support/RatioReporter.h"

namespace {

volatile uint32_t g_sink = 0;

int Take(const MENU_TEXT_RECORD* r, const uint32_t* c, uint32_t) {
  g_sink = g_sink + r->x + c[0];
  return 1;
}
int TakeString(const MENU_TEXT_RECORD* r, const char* t, const uint32_t*, uint32_t) {
  g_sink = g_sink + r->x + uint8_t(t[0]);
  return 1;
}
int TakeRect(uint32_t, int32_t x, int32_t, int32_t, int32_t, const uint32_t*, bool) {
  g_sink = g_sink + uint32_t(x);
  return 1;
}
int TakeImage(uint32_t id, uint32_t, int32_t, int32_t, uint32_t, uint32_t, uint32_t, uint32_t) {
  g_sink = g_sink + id;
  return 1;
}
int Extent(uint32_t, uint32_t id, uint16_t* w, uint16_t* h) {
  *w = uint16_t(6 + id % 5);
  *h = 10;
  return 1;
}
int Step(double* s, uint32_t* u) {
  *s = 1.0 / 60.0;
  *u = 167;
  return 1;
}

TRACK_INFO g_track{};

void Setup() {
  view_Main.scaleX = view_Main.screenScaleX = 2.0f;
  view_Main.scaleY = view_Main.screenScaleY = 2.0f;
  game_Globals.systemScreenWidth = 640;
  game_Globals.systemScreenHeight = 480;
  menulogic_Install();
  const MENUDRAW_HOOKS d{Take, TakeString, nullptr, TakeRect, TakeImage, nullptr};
  menudraw_HooksSet(&d);
  MENU_HOOKS h{};
  h.frameStep = Step;
  h.textExtent = Extent;
  menudraw_InstallInto(&h);
  menu_HooksSet(&h);
  g_track.trackId = 2u << 16 | 1;
  g_track.surfaceShare[1] = 70;
  g_track.surfaceShare[3] = 30;
  g_track.length = 7300;
  main_Databases = GAME_DATABASES{nullptr, 0, &g_track, 1, nullptr, 0};
  event_State.location = 2;
  event_State.track = 1;
  event_State.humans = 1;
}

// Frames of a settled screen: draw (lists, panel, handler) and input.
void Frames(benchmark::State& state, MENU_SCREEN* screen) {
  Setup();
  menu_EnterScreen(screen);
  menu_Globals.state = MENU_STATE_ENTERED;
  uint32_t frame = 0;
  for (auto _ : state) {
    menu_Globals.input.repeat = menu_Globals.input.pressed = (frame++ % 8 == 0) ? uint32_t(MENU_INPUT_DOWN) : 0u;
    menu_DrawScreen();
    menu_Input();
  }
  menu_LeaveScreen();
}

void BM_MainMenuFrame(benchmark::State& state) { Frames(state, menu_ScreenTable[MENU_SCREEN_MAIN]); }
BENCHMARK(BM_MainMenuFrame);
void BM_StageFrame(benchmark::State& state) { Frames(state, menu_ScreenTable[MENU_SCREEN_STAGE]); }
BENCHMARK(BM_StageFrame);

void BM_StageEntry(benchmark::State& state) {
  Setup();
  MENU_SCREEN* stage = menu_ScreenTable[MENU_SCREEN_STAGE];
  for (auto _ : state) {
    menu_EnterScreen(stage);
    menu_Globals.state = MENU_STATE_ENTERED;
    stage->handler(stage);
    menu_LeaveScreen();
  }
}
BENCHMARK(BM_StageEntry);

}  // namespace

int main(int argc, char** argv) {
  RatioReporter reporter;
  if (!reporter.RunAll(&argc, argv)) return 1;
  const struct {
    const char* name;
    const char* what;
    double targetNs;
  } rows[] = {{"BM_MainMenuFrame", "main menu frame", 0.2e6},
              {"BM_StageFrame", "stage information frame (heaviest)", 0.5e6},
              {"BM_StageEntry", "stage information entry", 10e6}};
  std::printf("\n");
  for (const auto& r : rows)
    if (const double ns = reporter.ns(r.name))
      std::printf("%s: %.2f us (target %.0f us, ratio %.4f)\n", r.what, ns / 1e3, r.targetNs / 1e3, ns / r.targetNs);
  return 0;
}
