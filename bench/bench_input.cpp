// One input read of a race tick for four human players on three devices
// (keyboard, mouse, pad) through the game's read: messages pumped, devices
// read, layouts evaluated, race input fitted and curved, masks and controls.
// Target: at most 25 us per read and no heap allocation.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>

#include "Host/Input/HostInputTest.h"
#include "PC/Source/Input/_DirectInput.h"
#include "PC/Source/Main/ControlLayout.h"
#include "Source/g_Memory.h"
#include "Source/g_gamelogic.h"
#include "Source/g_input.h"
#include "Source/g_main.h"
#include "bench/support/AllocationCount.h"
#include "bench/support/RatioReporter.h"

namespace {

constexpr int kPlayers = 4;
long g_readAllocations = -1;

void BM_InputRead(benchmark::State& state) {
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  mem_SetSystem(&kCounted);
  hostin_TestSetDevices({hostin_TestKeyboard(), hostin_TestMouse(), hostin_TestJoystick(10, "Pad", 6, 15, 1, 0)});
  di_Init(nullptr, nullptr, nullptr, 7);
  std::snprintf(game_Globals.prefs.pathControlLayouts, sizeof game_Globals.prefs.pathControlLayouts, "%s",
                "/nonexistent-kt-layouts");
  ctrl_LoadAll();
  auto cars = std::make_unique<CAR[]>(kPlayers);
  game_Globals.players = cars.get();
  game_CarCount = kPlayers;
  game_Globals.frameStep = 1.0 / 160.0;
  CONTROL_LAYOUT* layout = ctrl_Find(ctrl_GetDefaultName());
  layout->action[0].combo[1].input[0] = 0x20000100;
  layout->action[1].combo[1].input[0] = 0x20000000;
  for (int i = 0; i < kPlayers; ++i) {
    cars[i].controller = CAR_HUMAN;
    cars[i].input.layout = layout;
  }
  long tick = 0;
  g_allocations = 0;
  t_allocationWindow = true;
  for (auto _ : state) {
    hostin_TestState(1)->keys[0xC8] = (tick & 64) ? 0x80 : 0;
    hostin_TestState(10)->axes[0] = static_cast<int32_t>((tick * 97) % 65536) - 32768;
    input_ReadAll(INPUT_READ_RACE);
    input_ApplyControls();
    ++tick;
  }
  t_allocationWindow = false;
  g_readAllocations = g_allocations.load();
  state.counters["allocations"] = static_cast<double>(g_allocations.load());
  game_Globals.players = nullptr;
  game_CarCount = 0;
  ctrl_SaveAllAndFree();
  di_Shutdown(di_Handler);
}
BENCHMARK(BM_InputRead);

}  // namespace

int main(int argc, char** argv) {
  CountOnlyInWindows();  // only the reads count
  RatioReporter reporter;
  if (!reporter.RunAll(&argc, argv)) return 1;
  const double ns = reporter.ns("BM_InputRead");
  if (ns > 0)
    std::printf("\ninput read, %d players on 3 devices: %.2f us (target 25 us, ratio %.3f), %ld heap allocations\n",
                kPlayers, ns / 1e3, ns / 25e3, g_readAllocations);
  return 0;
}
