// kt_input: lists the input devices and their objects, shows live which
// actions a control layout gives, and pulses a force-feedback device; all
// through the game's own input code.
//
//   kt_input --list                 devices and objects (also without a display)
//   kt_input [--layout NAME] [--dir FOLDER] [--frames N]
//                                   steering, pedals, handbrake and gears live; the
//                                   layouts are read from FOLDER, by default the
//                                   "ControlLayouts" folder beside the demo data
//   kt_input --ff                   three pushes on the first force-feedback device
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "Host/Time/HostTime.h"
#include "Host/Window/HostWindow.h"
#include "PC/Source/Input/_DirectInput.h"
#include "PC/Source/Input/_Input.h"
#include "PC/Source/Input/forcefeedback.h"
#include "PC/Source/Main/ControlLayout.h"
#include "PC/Source/Main/_Windows.h"
#include "Source/g_Log.h"
#include "Source/g_gamelogic.h"
#include "Source/g_input.h"
#include "Source/g_main.h"
#include "tools/common/ToolFrames.h"

namespace {

// 6.25 ms. The same step goes into the frame step, the pacing of the live loop and the
// force-feedback update, so these agree on how long a tick is.
constexpr double kTick = 1.0 / 160.0;  // the race's input rate

// Keeps ASCII and turns each other 16-bit unit into '?', so a character stored as a surrogate pair
// gives two. A null pointer gives an empty string.
std::string Narrow(const uint16_t* w) {
  std::string s;
  while (w && *w) s += static_cast<char>(*w < 0x80 ? *w : '?'), ++w;
  return s;
}

int PrintLog(const char* line) {
  if (*line) std::fprintf(stderr, "%s\n", line);
  return 1;
}

// Whatever is neither keyboard nor mouse counts as a joystick.
const char* ClassName(uint32_t cls) {
  return cls == INPUT_CLASS_KEYBOARD ? "keyboard" : cls == INPUT_CLASS_MOUSE ? "mouse" : "joystick";
}

// Works without a window: di_Init gets null for it. The handler keeps all devices in one array, so
// the three class counts are added up to walk it.
int List() {
  if (!di_Init(nullptr, nullptr, nullptr, 7)) return 1;
  const INPUT_HANDLER* h = di_Handler;
  const uint32_t n = h->keyboardCount + h->mouseCount + h->joystickCount;
  for (uint32_t i = 0; i < n; ++i) {
    const INPUT_DEVICE& d = h->devices[i];
    // The device's class and number are read from its first object's id with the low 12 bits
    // cleared, as in 0x12345ABC to 0x12345000. A device without objects has no id to read, so 0
    // stands in and objects[0] is not touched.
    const INPUT_ID base = d.axisCount + d.buttonCount + d.hatCount ? d.objects[0].id & 0xFFFFF000u : 0;
    std::printf("%s %u: \"%s\"%s, %u axis halves, %u buttons, %u hats\n",
                ClassName(INPUT_ID_CLASS(base)), INPUT_ID_DEVICE(base), Narrow(d.name).c_str(),
                (d.flags & INPUT_DEV_FORCE_FEEDBACK) ? " (force feedback)" : "", d.axisCount,
                d.buttonCount, d.hatCount);
    // Axis halves, buttons and hats share one object array, so its length is the sum of the three
    // counts.
    for (uint32_t k = 0; k < d.axisCount + d.buttonCount + d.hatCount; ++k)
      std::printf("  0x%08x  %s\n", d.objects[k].id, Narrow(di_GetInputName(d.objects[k].id)).c_str());
  }
  di_Shutdown(di_Handler);
  return 0;
}

// The class has to be registered first, since CreateWindowExA looks it up by name.
HWND OpenWindow() {
  WNDCLASSA wc{};
  wc.lpfnWndProc = win_WindowProc;
  wc.lpszClassName = WIN_CLASS_NAME;
  RegisterClassA(&wc);
  HWND w = CreateWindowExA(0, WIN_CLASS_NAME, "kt_input", WS_POPUP | WS_CAPTION | WS_VISIBLE,
                           CW_USEDEFAULT, CW_USEDEFAULT, 320, 120, nullptr, nullptr, nullptr, nullptr);
  win_ShowMainWindow();
  return w;
}

// The first layout whose inputs are all attached, preferring name.
CONTROL_LAYOUT* ChooseLayout(const char* name) {
  // A name given by the user is final: if it isn't found the result is null, with no fallback to
  // another layout.
  if (name) return ctrl_Find(name);
  for (int32_t i = 0; i < ctrl_GetCount(); ++i) {
    CONTROL_LAYOUT* l = ctrl_Get(i);
    // Keyboard is passed over here because its inputs are nearly always attached and it could hide
    // a layout for a wheel or pad. It can still be chosen as the default below.
    if (l->path[0] && ctrl_InputsPresent(l) && std::strcmp(l->name, "Keyboard") != 0) return l;
  }
  return ctrl_Find(ctrl_GetDefaultName());
}

// Sets up a race of one human-driven car in the game's globals, so the game's input code has a car
// to write to. The car keeps the layout pointer, so the layout must outlive its use here. The
// destructor clears the globals before the car array is freed, leaving no dangling pointer in
// them.
struct Race {
  std::unique_ptr<CAR[]> cars = std::make_unique<CAR[]>(1);
  Race(CONTROL_LAYOUT* layout) {
    game_Globals.players = cars.get();
    game_CarCount = 1;
    game_Globals.frameStep = kTick;
    cars[0].controller = CAR_HUMAN;
    cars[0].input.layout = layout;
  }
  ~Race() {
    game_Globals.players = nullptr;
    game_CarCount = 0;
  }
};

int Live(const char* layoutName, const std::string& dir, long frames) {
  // Must come before ctrl_LoadAll, which gets no folder as an argument.
  std::snprintf(game_Globals.prefs.pathControlLayouts, sizeof game_Globals.prefs.pathControlLayouts, "%s",
                dir.c_str());
  OpenWindow();
  win_SetCdHooks(nullptr);
  if (!di_Init(nullptr, nullptr, win_GetMainWindow(), 7) || !ctrl_LoadAll()) return 1;
  CONTROL_LAYOUT* layout = ChooseLayout(layoutName);
  if (!layout) {
    std::fprintf(stderr, "kt_input: no control layout \"%s\"\n", layoutName);
    return 1;
  }
  std::printf("Layout \"%s\"%s. Escape or closing the window ends.\n", layout->name,
              ctrl_InputsPresent(layout) ? "" : " (some of its inputs are not attached)");
  Race race(layout);
  LARGE_INTEGER freq, start, now;
  QueryPerformanceFrequency(&freq);
  QueryPerformanceCounter(&start);
  // Actions that last one tick (the gear changes) are gathered between two
  // printed lines, so none is missed.
  uint32_t seen = 0;
  // A negative count, the default, runs until the user ends it; 0 runs no tick at all.
  for (long tick = 0; frames < 0 || tick < frames; ++tick) {
    if (!input_ReadAll(INPUT_READ_RACE)) break;
    input_ApplyControls();
    const CAR_CONTROLS& k = race.cars[0].physics.controls;
    seen |= k.bits;
    // Every 16th tick is ten lines a second at 160 ticks. The carriage return overwrites the
    // previous line, and as no newline is written the output has to be flushed by hand. Clearing
    // seen afterwards starts the next gathering period.
    if (tick % 16 == 0) {
      std::printf("\rsteer %+5.2f  throttle %4.2f  brake %4.2f  handbrake %4.2f  %s %s %s   ", k.steer,
                  k.throttle, k.brake, k.handbrake, seen & CAR_CONTROL_SHIFT_UP ? "gear up  " : "         ",
                  seen & CAR_CONTROL_SHIFT_DOWN ? "gear down" : "         ",
                  seen & CAR_CONTROL_CLUTCH ? "clutch" : "      ");
      std::fflush(stdout);
      seen = 0;
    }
    if (di_IsDown(0x01)) break;  // Escape
    // Each due time is counted from the start, not from the previous tick, so the rounding of
    // Sleep to whole milliseconds doesn't add up. With a 10 MHz counter tick 0 is due 62,500
    // counts after the start and tick 1 after 125,000. A late tick skips the sleep, which lets the
    // loop catch up.
    const int64_t due = start.QuadPart + static_cast<int64_t>((tick + 1) * kTick * freq.QuadPart);
    QueryPerformanceCounter(&now);
    if (now.QuadPart < due) Sleep(static_cast<DWORD>((due - now.QuadPart) * 1000 / freq.QuadPart));
  }
  std::printf("\n");
  ctrl_SaveAllAndFree();
  di_Shutdown(di_Handler);
  return 0;
}

int Pulse() {
  if (!di_Init(nullptr, nullptr, nullptr, 7)) return 1;
  INPUT_ID actuator = 0;
  // Returning 1 goes on to the next object and 0 stops, so the first actuator found is taken. If
  // there is none, actuator keeps its 0, which the check below takes as "not found".
  di_ForEachObject(
      [](void* found, INPUT_OBJECT* o) {
        if (!(o->flags & INPUT_OBJ_ACTUATOR)) return 1;
        *static_cast<INPUT_ID*>(found) = o->id;
        return 0;
      },
      &actuator);
  if (!actuator) {
    std::fprintf(stderr, "kt_input: no force-feedback device\n");
    di_Shutdown(di_Handler);
    return 1;
  }
  // A copy, so that switching on force feedback and entering the actuator leave the default layout
  // itself unchanged. It is declared before race and therefore outlives it.
  CONTROL_LAYOUT layout = *ctrl_DefaultLayout();
  layout.options |= CONTROL_OPT_FORCE_FEEDBACK;
  layout.action[0].combo[1].input[0] = actuator;
  Race race(&layout);
  // Static because the reader below has no captures, yet must see the value the loop changes.
  static int side = 1;
  // Replaces the car's real state with a made-up collision: all other inputs are zero, so the push
  // comes from the collision alone.
  ff_SetCarReader([](const CAR*, FF_CAR_INPUTS* in) {
    *in = FF_CAR_INPUTS{};
    in->collisionStrength = 3650.0f;
    in->collisionSide = static_cast<float>(side);
  });
  ff_Init();
  std::printf("Pulsing %s\n", Narrow(di_GetInputName(actuator)).c_str());
  // side flips after each push, giving 1, -1, 1. The sleep leaves each push time to be felt before
  // the next update.
  for (int i = 0; i < 3; ++i, side = -side) {
    ff_Update(&race.cars[0], static_cast<float>(kTick));
    Sleep(600);
  }
  ff_Shutdown();
  di_Shutdown(di_Handler);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  log_SetHook(PrintLog);
  const char* layout = nullptr;
  const char* dir = nullptr;
  long frames = -1;
  // --list and --ff run as soon as they are met, so arguments after them are not looked at. An
  // option that lacks its value matches no branch and ends in the usage text.
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--list") return List();
    if (a == "--ff") return Pulse();
    if (a == "--layout" && i + 1 < argc) layout = argv[++i];
    else if (a == "--dir" && i + 1 < argc) dir = argv[++i];
    else if (a == "--frames" && i + 1 < argc) frames = std::strtol(argv[++i], nullptr, 10);
    else {
      std::fprintf(stderr, "usage: kt_input [--list | --ff | [--layout NAME] [--dir FOLDER] [--frames N]]\n");
      return 2;
    }
  }
  // The layouts beside the demo data, as the other tools find them.
  return Live(layout, dir ? std::string(dir) : tool_FindDataRoot("", argv[0]) + "/ControlLayouts", frames);
}
