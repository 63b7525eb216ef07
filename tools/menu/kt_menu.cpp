// kt_menu: the front end on screen. Starts the menus through the game's own
// menu loop, screens and platform side, and either runs them in a window
// with the keyboard (arrows, Enter to select, Escape for back, Backspace and
// letters on the name screen) or walks a scripted tour of every front-end
// screen headless, writing each screen's frame as a TGA and checking a few
// of its pixels against the screen's layout.
//
//   kt_menu [--language N] [--tour | --flow] [--out DIR] [--data ROOT] [--verbose]
//
// --tour runs the scripted tour (title, main menu, credits, quit confirm,
// the championship choice, name entry, location, car, stage information,
// car set-up, a menu between races, standings, the line-ups, ladder,
// standings and trophy grid of an event, the championship set-up, best
// times and driver roster, the list of new cars, the options with the sound
// and game options, the control layouts (a layout made, bound and removed in
// a layout folder of the run's own), and the attract timeout into the demo)
// and prints
// "kt_menu: tour passed" when every screen was shown and checked; with
// --out each screen's frame is written as DIR/<screen>.tga. --flow plays the
// game's own main function and event scripts through these menus, choosing
// the first item of each screen: title, main menu (quick race), name
// entry, the event's menu (next race), the race (every car in its computed
// time), the standings and back to the title; it prints the screens it went through and
// "kt_menu: flow passed".

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "Host/Input/HostInputTest.h"
#include "Host/Window/HostWindow.h"
#include "PC/Source/3DEngine/DRender/DRender.h"
#include "PC/Source/3DEngine/GeoEngine/GeoEngine.h"
#include "PC/Source/Basic/ZPK310_PakFileHandler.h"
#include "PC/Source/Draw/gfx.h"
#include "PC/Source/Game/game_Race.h"
#include "PC/Source/Game/game_Menu.h"
#include "PC/Source/Input/_DirectInput.h"
#include "PC/Source/Main/ControlLayout.h"
#include "PC/Source/Main/main_Databases.h"
#include "PC/Source/Main/main_Files.h"
#include "PC/Source/Main/main_Language.h"
#include "Source/g_Log.h"
#include "Source/g_Memory.h"
#include "Source/g_eventlogic.h"
#include "Source/g_eventlogic_game.h"
#include "Source/g_hiscore.h"
#include "Source/g_main.h"
#include "Source/g_menu.h"
#include "Source/g_menu_screens.h"
#include "Source/g_menu_select.h"
#include "Source/g_menulogic.h"
#include "Source/g_menulogic_champ.h"
#include "Source/g_menulogic_options.h"
#include "Source/g_prefs.h"
#include "Source/g_record.h"
#include "Source/g_script.h"
#include "Source/g_script_run.h"
#include "Source/g_view.h"
#include "tools/common/ToolDisplay.h"
#include "tools/common/ToolFrames.h"

namespace {

constexpr uint32_t kWidth = 640, kHeight = 480;
bool g_verbose = false;

struct Options {
  long language = 0;
  bool tour = false;
  bool flow = false;
  std::string out, data;
};

int printLogLine(const char* line) {
  if (g_verbose && line[0]) std::fprintf(stderr, "%s\n", line);
  return 1;
}

// ---- keyboard input of the windowed run ----
uint32_t g_keysPressed = 0, g_keysHeld = 0;
std::deque<uint8_t> g_typed;

uint32_t KeyBit(WPARAM key) {
  switch (key) {
    case VK_LEFT: return MENU_INPUT_LEFT;
    case VK_RIGHT: return MENU_INPUT_RIGHT;
    case VK_UP: return MENU_INPUT_UP;
    case VK_DOWN: return MENU_INPUT_DOWN;
    case VK_RETURN: return MENU_INPUT_SELECT;
    case VK_ESCAPE: return MENU_INPUT_BACK;
    default: return 0;
  }
}

LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_KEYDOWN:
      g_keysPressed |= KeyBit(wParam);
      g_keysHeld |= KeyBit(wParam);
      if (wParam == VK_BACK) g_typed.push_back(0x08);
      return 0;
    case WM_KEYUP:
      g_keysHeld &= ~KeyBit(wParam);
      return 0;
    case WM_CHAR:
      if (wParam >= 0x20 && wParam < 0x100) g_typed.push_back(uint8_t(wParam));
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcA(window, message, wParam, lParam);
  }
}

int KeyboardRead(INPUT_STATE* input) {
  if (!tool_DisplayPump()) game_Globals.flags |= GAME_FLAG_QUIT;
  input->pressed = g_keysPressed;
  input->repeat = g_keysPressed;
  input->held = g_keysHeld;
  g_keysPressed = 0;
  return 1;
}

// ---- the scripted tour ----
struct Check {
  int x, y, w, h;  // virtual 320 x 240
  bool bright;     // some pixel brighter than level, else every pixel darker than 90
  uint32_t level = 170;
  bool red = false;  // instead: some pixel clearly red (the demo's first car in its first colour)
};
struct Step {
  const char* shot;                // a frame to write and check on this screen, or none
  std::vector<Check> checks;
  uint32_t press;                  // then press these inputs
  const char* type = nullptr;      // or type these characters
  uint32_t wait = 0;               // frames to wait before the shot
  std::vector<uint8_t> keys = {};  // keyboard keys held during the step
  bool quit = false;               // then give the quit action (ends the run)
};

struct Tour {
  std::deque<Step> steps;
  uint32_t settled = 0;
  uint32_t frames = 0;
  uint32_t shots = 0, failures = 0;
  bool pendingShot = false;
  Step current{};
  std::string out;
};
Tour g_tour;

bool Settled() {
  return !(menu_Globals.state & (MENU_STATE_FADE_IN | MENU_STATE_FADE_OUT | MENU_STATE_LEAVING | MENU_STATE_PUSH |
                                 MENU_STATE_POP | MENU_STATE_EXIT | MENU_STATE_BACK));
}

uint32_t Luma(const uint8_t* bgrx) { return (uint32_t(bgrx[2]) * 3 + uint32_t(bgrx[1]) * 6 + bgrx[0]) / 10; }

bool Shoot(const Step& s) {
  Tour& t = g_tour;
  bool ok = true;
  DRENDER_SCREEN screen{};
  if (!drender_LockFrontBuffer(&screen) || !screen.pixels || screen.bitsPerPixel != 32) {
    std::fprintf(stderr, "kt_menu: %s: the frame cannot be read\n", s.shot);
    return false;
  }
  const double sx = screen.width / 320.0, sy = screen.height / 240.0;
  for (const Check& c : s.checks) {
    bool bright = false, dark = true, red = false;
    for (int y = int(c.y * sy); y < int((c.y + c.h) * sy) && y < int(screen.height); ++y)
      for (int x = int(c.x * sx); x < int((c.x + c.w) * sx) && x < int(screen.width); ++x) {
        const uint8_t* p = static_cast<const uint8_t*>(screen.pixels) + y * screen.pitch + x * 4;
        const uint32_t l = Luma(p);
        bright |= l > c.level;
        dark &= l < 90;
        red |= p[2] >= 30 && p[2] > 3 * p[1] && p[2] > 3 * p[0];
      }
    if (c.red ? !red : c.bright ? !bright : !dark) {
      std::fprintf(stderr, "kt_menu: %s: the area (%d, %d) %dx%d is not %s\n", s.shot, c.x, c.y, c.w, c.h,
                   c.red ? "red" : c.bright ? "lit" : "dark");
      ok = false;
    }
  }
  drender_UnlockFrontBuffer();
  if (!t.out.empty()) {
    const std::string file = t.out + "/" + s.shot + ".tga";
    if (!tool_WriteFrontBuffer(file)) {
      std::fprintf(stderr, "kt_menu: cannot write %s\n", file.c_str());
      ok = false;
    }
  }
  return ok;
}

int TourRead(INPUT_STATE* input) {
  Tour& t = g_tour;
  if (++t.frames > 200000) return 0;  // a tour that never ends fails
  input->pressed = input->repeat = 0;
  // The scripted keyboard of the tour's input devices, read as the game
  // reads them (the held and new-press queues of the key binding).
  if (di_Handler) {
    HOSTIN_STATE* keyboard = hostin_TestState(1);
    if (keyboard) {
      std::memset(keyboard->keys, 0, sizeof keyboard->keys);
      for (uint8_t k : t.current.keys) keyboard->keys[k] = 0x80;
    }
    di_Update();
  }
  input->value[INPUT_ACTION_QUIT] = 0;
  if (!Settled()) {
    t.settled = 0;
    return 1;
  }
  // The frame shown now is the one drawn after the screen settled.
  if (++t.settled < 3 + t.current.wait) return 1;
  if (t.pendingShot) {
    t.pendingShot = false;
    ++t.shots;
    if (!Shoot(t.current)) ++t.failures;
  }
  if (t.current.type && *t.current.type) {
    g_typed.push_back(uint8_t(*t.current.type++));
    t.settled = 0;
    return 1;
  }
  if (t.current.press) {
    input->pressed = input->repeat = t.current.press;
    t.current.press = 0;
    t.settled = 0;
    return 1;
  }
  if (t.current.quit) {
    input->value[INPUT_ACTION_QUIT] = INPUT_ACTION_FULL;
    t.current.quit = false;
    t.settled = 0;
    return 1;
  }
  if (t.steps.empty()) return 1;
  t.current = t.steps.front();
  t.steps.pop_front();
  t.pendingShot = t.current.shot != nullptr;
  t.settled = t.current.wait ? 0 : 2;  // without a wait the frame on screen is the settled one
  return 1;
}

uint8_t TypedPop() {
  if (g_typed.empty()) return 0;
  const uint8_t c = g_typed.front();
  g_typed.pop_front();
  return c;
}

// The tour's frames are a twentieth of a second apart (the idle title a
// quarter), so that its 30 s of waiting take few frames.
double g_step = 0.05;
int FixedStep(double* seconds, uint32_t* units) {
  *seconds = g_step;
  *units = uint32_t(g_step * 10000.0 + 0.5);
  return 1;
}

// Areas of the common layout (virtual units): the title bar and a dark band
// beneath it are checked on every screen that has one.
const Check kTitleText{120, 18, 80, 14, true};
const Check kCarBody{110, 100, 100, 70, false, 170, true};
const Check kPlinthTop{60, 170, 20, 10, false};

// The options and the control layouts, in a layout folder of the tour's
// own: a layout "Pad 1" is made, "A" + "B" bound to its first action, and
// the layout removed again.
constexpr uint32_t kOptionsShots = 12;
template <typename Run>
bool RunOptionsTour(Run& run, Tour& t) {
  namespace fs = std::filesystem;
  constexpr uint32_t S = MENU_INPUT_SELECT, D = MENU_INPUT_DOWN, U = MENU_INPUT_UP, B = MENU_INPUT_BACK,
                     R = MENU_INPUT_RIGHT;
  std::string folder = (fs::temp_directory_path() / "kt_menu-layouts-XXXXXX").string();
  if (!mkdtemp(folder.data())) {
    std::fprintf(stderr, "kt_menu: cannot make a layout folder\n");
    return false;
  }
  PREFS& p = game_Globals.prefs;
  const PREFS kept = p;
  std::snprintf(p.pathControlLayouts, sizeof p.pathControlLayouts, "%s", folder.c_str());
  std::snprintf(p.controlLayout, sizeof p.controlLayout, "%s", ctrl_GetDefaultName());
  hostin_TestSetDevices({hostin_TestKeyboard(), hostin_TestMouse()});
  bool ok = di_Init(nullptr, nullptr, nullptr, 7) != nullptr && ctrl_LoadAll() == 1;
  const fs::path file = fs::path(folder) / "Pad1_0.KCL";
  bool made = false;
  if (ok) {
    // The main menu's selection is kept from the run before: item 1.
    run(MENU_SCREEN_MAIN,
        {{"main_options", {{110, 68, 100, 14, true}}, D},
         {nullptr, {}, S},
         {"options", {kTitleText, {110, 66, 100, 14, true}}, S},
         {"sound", {kTitleText, {40, 58, 100, 12, true}, {210, 58, 40, 12, true}}, R},
         {nullptr, {}, D},
         {nullptr, {}, D},
         {nullptr, {}, MENU_INPUT_LEFT},
         {nullptr, {}, B},
         {nullptr, {}, D},
         {nullptr, {}, S},
         {"gameoptions", {kTitleText, {40, 58, 100, 12, true}, {175, 58, 60, 12, true}}, D},
         {nullptr, {}, R},
         {"gameoptions_imperial", {{175, 73, 60, 12, true}}, B},
         {nullptr, {}, D},
         {nullptr, {}, S},
         {"controls", {kTitleText, {55, 61, 120, 14, true}}, U},
         {nullptr, {}, S},
         {nullptr, {}, 0, "Pad 1"},
         {"controls_typed", {{55, 48, 60, 14, true}}, S},
         {"controls_made", {{55, 74, 60, 14, true}, {44, 188, 40, 10, true}}, S},
         {"keybind", {kTitleText, {10, 62, 80, 12, true}}, S},
         {nullptr, {}, S},
         {"keybind_held", {{10, 170, 200, 24, true}}, 0, nullptr, 4, {0x1E, 0x30}},
         {nullptr, {}, 0, nullptr, 2},
         {"keybind_bound", {{112, 62, 40, 12, true}, {16, 180, 150, 12, true}}, D},
         {nullptr, {}, D},
         {nullptr, {}, D},
         {nullptr, {}, S},
         {"axis", {kTitleText, {184, 64, 106, 106, true}}, R},
         {nullptr, {}, U},
         {nullptr, {}, S},
         {nullptr, {}, B},
         {nullptr, {}, R},
         {nullptr, {}, R},
         {nullptr, {}, R},
         {nullptr, {}, S},
         {nullptr, {}, B},
         {nullptr, {}, B},
         {nullptr, {}, D},
         {nullptr, {}, D},
         {nullptr, {}, S}},  // quit, which ends the run
        "options");
    game_Globals.flags &= ~GAME_FLAG_QUIT;
  }
  // The bound layout was written when the key-binding screen was left,
  // and is gone with its file once deleted.
  const CONTROL_LAYOUT* pad = ctrl_Find("Pad 1");
  made = !fs::exists(file) && !pad && std::string(p.controlLayout) == ctrl_GetDefaultName();
  if (ok && !made) {
    std::fprintf(stderr, "kt_menu: the layout \"Pad 1\" was not made and removed as it should be\n");
    ok = false;
  }
  (void)t;
  ctrl_SaveAllAndFree();
  if (di_Handler) di_Shutdown(di_Handler);
  std::error_code error;
  fs::remove_all(folder, error);
  p = kept;
  prefs_UnitsApply();
  return ok;
}

// An event of eight drivers two races into a knockout of pairs: the
// player in slot 2, standings by points, the first heat round decided and
// the second under way.
void TourEventSetUp() {
  event_State.drivers = 8;
  event_State.humans = 1;
  event_State.racesToWin = 2;
  event_State.racesInRow = 1;
  event_State.currentRow = 1;
  std::snprintf(game_Globals.prefs.playerName[0], PREFS_NAME_SIZE, "%s", "Kari");
  const uint32_t cars = main_Databases.carCount ? main_Databases.carCount : 1;
  for (uint32_t k = 0; k < 8; ++k) {
    EVENT_DRIVER& d = event_Drivers[k];
    d = EVENT_DRIVER{};
    d.computer = k == 2 ? 0 : 1;
    d.driverId = k == 2 ? uint8_t(EVENT_DRIVER_HUMAN)
                        : uint8_t(k < main_Databases.driverCount ? main_Databases.drivers[k].driverId : k + 1);
    d.car = uint16_t(k % cars);
    d.score = uint16_t(44 - 5 * k);
    d.wins = uint16_t(k < 4 ? 2 : 1);
    d.lastTime = 17250 + 340 * k;
    d.totalTime = 3 * d.lastTime + 90 * k;
    d.bestLap = d.lastTime;
    d.starts = k < 4 ? 4 : 3;
    for (uint32_t r = 0; r < 4; ++r) d.stageTimes[r] = 17100 + 180 * ((k * 5 + r * 3) % 7) + 40 * k;
    event_State.slots[k] = &d;
  }
  // Round one: pairs (0, 4), (1, 5), (2, 6), (3, 7), each won by the first.
  RESULT_ROW& one = event_ResultRows[0];
  one = RESULT_ROW{};
  one.groupSize = 2;
  one.span = 8;
  for (uint32_t p = 0; p < 4; ++p)
    for (uint32_t j = 0; j < 2; ++j) {
      RESULT_ENTRY& e = one.entries[2 * p + j];
      e.driver = &event_Drivers[p + 4 * j];
      e.races = 3;
      e.wins = uint16_t(j == 0 ? 2 : 1);
      e.flags = j == 0 ? RESULT_FLAG_RACES_WON : 0;
    }
  RESULT_ROW& two = event_ResultRows[1];
  two = RESULT_ROW{};
  two.groupSize = 2;
  two.span = 4;
  for (uint32_t k = 0; k < 4; ++k) {
    RESULT_ENTRY& e = two.entries[k];
    e.driver = &event_Drivers[k];
    e.startsBefore = 3;
    e.races = 1;
  }
}

// The screens between an event's races, and the set-up branch, best times,
// trophies and the roster run on their own (no menu leads into them).
uint32_t TourEventScreens(const std::function<void(uint32_t, std::deque<Step>, const char*)>& run) {
  constexpr uint32_t S = MENU_INPUT_SELECT, D = MENU_INPUT_DOWN, U = MENU_INPUT_UP, R = MENU_INPUT_RIGHT;
  TourEventSetUp();
  // The player's row (the third) is drawn in the human colour, the only
  // bright one of the rows.
  run(MENU_SCREEN_LINEUP1, {{"lineup1", {kTitleText, {45, 113, 30, 12, true, 150}, {150, 113, 60, 12, true, 150}}, S}},
      "line-up");
  run(MENU_SCREEN_LINEUP2, {{"lineup2", {kTitleText, {45, 113, 30, 12, true, 150}, {150, 113, 60, 12, false}}, S}},
      "second line-up");
  // The second round's two pairs, then the first round's four with their
  // winners marked.
  event_State.drivers = 4;
  event_State.splitLevel = 1;
  run(MENU_SCREEN_LADDER1,
      {{"ladder", {kTitleText, {100, 38, 45, 16, true}, {47, 113, 30, 12, true, 150}}, MENU_INPUT_LEFT},
       {"ladder_round1", {{47, 145, 30, 12, true, 150}, {225, 81, 35, 12, true}}, S}},
      "ladder");
  event_State.drivers = 8;
  event_State.splitLevel = 0;
  for (uint32_t k = 0; k < 4; ++k) {
    static const char* const kShots[4] = {"standings1", "standings2", "standings3", "standings4"};
    run(MENU_SCREEN_STANDINGS1 + k, {{kShots[k], {kTitleText, {45, 99, 30, 10, true, 150}, {280, 99, 20, 10, true, 150}}, S}},
        "standings");
  }
  // The trophy grid with the first class complete and one more cell.
  PROGRESS_IMAGE& progress = game_Globals.prefs.progress;
  progress.classDone[0] = PROGRESS_DONE_ALL;
  progress.classDone[1] = PROGRESS_DONE_LEVEL3;
  progress.classDone[2] = 0;
  run(MENU_SCREEN_TROPHY, {{"trophy", {kTitleText, {152, 79, 16, 16, true}, {152, 99, 16, 16, true}}, S}}, "trophy");
  // The set-up branch: championship, series, club class, first level,
  // a location, the chosen cup and its class's name entry.
  menu_ScreensSet(menulogic_ChampScreens, MENULOGIC_CHAMP_COUNT, nullptr);
  run(MENULOGIC_CHAMP_KIND,
      {{"champ_kind", {kTitleText, {110, 83, 100, 12, true}}, U},
       {nullptr, {}, S},
       {"champ_mode", {kTitleText}, D},
       {nullptr, {}, S},
       {"champ_class", {kTitleText}, S},
       {"champ_level", {kTitleText, {110, 75, 100, 12, true}}, S},
       {"champ_location", {kTitleText}, S},
       {"champ_cup", {kTitleText, {120, 84, 80, 12, true}}, S},
       {"champ_names", {kTitleText, {80, 78, 160, 70, true}}, S}},
      "championship set-up");
  // Best times of the first stage; the next location; every trophy won
  // starts the ending from the grid's corner.
  game_Globals.prefs.trackIndex = 0;
  if (main_Databases.tracks && main_Databases.trackCount) {
    const uint32_t id = main_Databases.tracks[0].trackId;
    hiscore_Insert(id, 0, 1, 16870, 0, "Sigrid Holm", 1, 0, 0, 0);
    hiscore_Insert(id, 0, 1, 17342, 0, "Kari", 2, 1, 0, 1);
  }
  progress.classDone[0] = progress.classDone[1] = progress.classDone[2] = PROGRESS_DONE_ALL;
  run(MENULOGIC_CHAMP_BEST_TIMES,
      {{"besttimes", {kTitleText, {45, 143, 60, 12, true}, {195, 158, 60, 12, true}}, R},
       {"besttimes_next", {{150, 38, 60, 12, true}}, D},
       {nullptr, {}, D},
       {nullptr, {}, D},
       {nullptr, {}, D},
       {nullptr, {}, S},
       {"trophy_all", {{152, 79, 16, 16, true}, {232, 119, 16, 16, true}}, MENU_INPUT_LEFT},
       {nullptr, {}, S}},
      "best times");
  // The roster, a driver's profile, back to the list.
  run(MENULOGIC_CHAMP_DRIVER_LIST,
      {{"drivers", {kTitleText, {110, 50, 100, 12, true}}, D},
       {nullptr, {}, S},
       {"driver_profile", {kTitleText, {190, 38, 100, 12, true}, {85, 135, 40, 50, true}}, D},
       {nullptr, {}, S},
       {nullptr, {}, 0, nullptr, 0, {}, true}},
      "driver roster");
  menu_ScreensInstall();
  game_Globals.flags &= ~GAME_FLAG_QUIT;
  return 21;
}

bool RunTour(const std::string& out) {
  Tour& t = g_tour;
  t = Tour{};
  t.out = out;
  constexpr uint32_t S = MENU_INPUT_SELECT, D = MENU_INPUT_DOWN, U = MENU_INPUT_UP, B = MENU_INPUT_BACK;
  MENULOGIC_HOOKS logic{};
  logic.charPop = TypedPop;
  logic.charsClear = [] { g_typed.clear(); };
  logic.languageName = menu_PlatformLanguageName;
  menulogic_HooksSet(&logic);
  bool ok = true;
  auto run = [&](uint32_t id, std::deque<Step> steps, const char* what) {
    t.steps = std::move(steps);
    t.current = Step{};
    t.settled = 0;
    game_Globals.flags &= ~GAME_FLAG_QUIT;
    const int result = menu_Run(id);
    menulogic_HooksSet(&logic);
    if (!result || !t.steps.empty() || t.current.press) {
      std::fprintf(stderr, "kt_menu: the %s run did not go through (%zu steps left)\n", what, t.steps.size());
      ok = false;
    }
  };
  // The event goes to a stage at the second location.
  event_State.location = 2;
  event_State.track = 1;
  event_State.humans = 1;
  gfx_SetTrackMap(2, 1);
  // Title: the prompt, then select ends the run.
  run(MENU_SCREEN_START, {{"title", {{60, 195, 200, 20, true}}, S}}, "title");
  // Main menu, credits and back, quit confirm and refuse, then name entry.
  run(MENU_SCREEN_MAIN,
      {{"main", {{110, 48, 100, 14, true}}, U},
       {nullptr, {}, U},
       {nullptr, {}, S},
       {"credits", {kTitleText, {60, 60, 200, 160, true}}, S, nullptr, 80},
       {nullptr, {}, B},
       {"quit", {kTitleText, {70, 88, 180, 36, true}}, S},
       {nullptr, {}, U},
       {nullptr, {}, U},
       {nullptr, {}, S},
       {"championship", {kTitleText, {110, 63, 100, 14, true}}, D},
       {nullptr, {}, S},
       {"nameentry", {kTitleText, {80, 78, 160, 70, true}}, 0, "\bOla\b\b\bkari"},
       {"nameentry_typed", {{80, 158, 40, 16, true}}, S}},
      "main menu");
  run(MENU_SCREEN_LOCATION, {{"location", {{100, 98, 120, 16, true}, {240, 196, 70, 14, true}}, S}}, "location");
  // The car screen shows the chosen car (red) on its turntable, whose dark
  // top hides the floor's light grid.
  run(MENU_SCREEN_CAR, {{"car", {kTitleText, kCarBody, kPlinthTop}, S, nullptr, 70}}, "car");
  run(MENU_SCREEN_STAGE, {{"stage", {{60, 38, 200, 12, true}, {230, 196, 80, 14, true}}, S}}, "stage");
  run(MENU_SCREEN_SETUP, {{"setup", {kTitleText, {55, 78, 60, 14, true}, kCarBody}, MENU_INPUT_RIGHT}, {nullptr, {}, D},
                          {nullptr, {}, S}},
      "set-up");
  // A menu between the races: go on.
  run(MENU_SCREEN_KTCIMWS, {{"eventmenu", {kTitleText, {100, 78, 120, 14, true}}, D}, {nullptr, {}, S}},
      "event menu");
  // A screen without the car frees it.
  if (menu_Globals.cars[0] != 0) {
    std::fprintf(stderr, "kt_menu: the car stayed loaded after its screens\n");
    ok = false;
  }
  run(MENU_SCREEN_STANDINGS1, {{"standings", {kTitleText}, S}}, "standings");
  const uint32_t eventShots = TourEventScreens(run);
  // The list of new cars.
  const uint8_t cars[2] = {0x01, 0x42};
  t.steps = {{"newcars", {kTitleText, {100, 48, 120, 14, true}}, S}};
  t.current = Step{};
  if (!menu_RunList(2, cars) || !t.steps.empty()) {
    std::fprintf(stderr, "kt_menu: the list of new cars did not go through\n");
    ok = false;
  }
  // Attract: 30 s without input on the title starts the demo.
  menu_Globals.mode = 0;
  event_State.humans = 1;
  g_step = 0.25;
  run(MENU_SCREEN_START, {}, "attract");
  g_step = 0.05;
  if (menu_Globals.mode != 0x50000 || event_State.humans != 0) {
    std::fprintf(stderr, "kt_menu: the idle title did not start the demo\n");
    ok = false;
  }
  if (!RunOptionsTour(run, t)) ok = false;
  if (t.failures) ok = false;
  std::printf("kt_menu: %u screens shown, %u failed their checks\n", t.shots, t.failures);
  return ok && t.shots == 14 + eventShots + kOptionsShots;
}

// ---- the game's flow through the menus ----
struct Flow {
  std::vector<std::string> seen;  // the screens in the order shown
  const MENU_SCREEN* last = nullptr;
  uint32_t settled = 0, frames = 0, titles = 0;
  std::string out;
};
Flow g_flow;

const char* ScreenName(const MENU_SCREEN* s) {
  struct Named {
    const MENU_SCREEN* screen;
    const char* name;
  };
  const Named names[] = {{menu_ScreenTable[MENU_SCREEN_START], "title"},
                         {menu_ScreenTable[MENU_SCREEN_MAIN], "main"},
                         {&menu_NameEntryDuel, "nameentry"},
                         {&menu_NameEntry, "nameentry"},
                         {menu_ScreenTable[MENU_SCREEN_LOCATION], "location"},
                         {menu_ScreenTable[MENU_SCREEN_CAR], "car"},
                         {menu_ScreenTable[MENU_SCREEN_STAGE], "stage"},
                         {menu_ScreenTable[MENU_SCREEN_LINEUP1], "lineup"},
                         {menu_ScreenTable[MENU_SCREEN_STANDINGS1], "standings"},
                         {menu_ScreenTable[MENU_SCREEN_DVLIMWOS], "eventmenu"}};
  for (const Named& n : names)
    if (n.screen == s) return n.name;
  return "other";
}

// On every screen, once it has settled: note it (and write its frame), then
// select. The second title ends the game.
int FlowRead(INPUT_STATE* input) {
  Flow& f = g_flow;
  if (++f.frames > 100000) return 0;
  input->pressed = input->repeat = 0;
  if (!Settled()) {
    f.settled = 0;
    return 1;
  }
  if (++f.settled < 3) return 1;
  const MENU_SCREEN* s = menu_Globals.current;
  if (s != f.last || f.settled == 3) {
    f.last = s;
    const std::string name = ScreenName(s);
    f.seen.push_back(name);
    if (!f.out.empty()) tool_WriteFrontBuffer(f.out + "/flow" + std::to_string(f.seen.size()) + "_" + name + ".tga");
    if (name == "title" && ++f.titles == 2) {
      game_Globals.flags |= GAME_FLAG_QUIT;
      return 1;
    }
  }
  input->pressed = input->repeat = MENU_INPUT_SELECT;
  f.settled = 0;
  return 1;
}

// The race of the flow: every car finishes in the time the event computed.
int FlowRace() {
  g_flow.seen.push_back("race");
  return event_RaceComputedTimes();
}

int FlowMenuInit() {
  if (!menu_PlatformInit(FlowRead, FixedStep)) return 0;
  MENULOGIC_HOOKS logic = menulogic_HooksGet();
  logic.music = nullptr;
  logic.charPop = TypedPop;
  logic.charsClear = [] { g_typed.clear(); };
  menulogic_HooksSet(&logic);
  return 1;
}

bool RunFlow(const std::string& out) {
  g_flow = Flow{};
  g_flow.out = out;
  // The game's settings go to a store of the run's own, removed after it,
  // so that the player's stay as they are.
  namespace fs = std::filesystem;
  std::string settings = (fs::temp_directory_path() / "kt_menu-XXXXXX").string();
  if (!mkdtemp(settings.data())) {
    std::fprintf(stderr, "kt_menu: cannot make a settings folder\n");
    return false;
  }
  setenv("XDG_CONFIG_HOME", settings.c_str(), 1);
  // The game's own event platform with this tool's menu start (its input
  // and clock) and the race of computed times.
  EVENT_PLATFORM platform = event_PlatformGame();
  platform.audioInit = nullptr;  // silent: no sound device is chosen
  platform.audioExit = nullptr;
  platform.menuInit = FlowMenuInit;
  platform.raceRun = FlowRace;
  platform.timeSeconds = [] { return 7u; };
  event_PlatformSet(&platform);
  std::vector<std::string> words = {"kt_menu", "-nointro"};
  std::vector<char*> args;
  for (std::string& w : words) args.push_back(w.data());
  args.push_back(nullptr);
  const int32_t result = game_Main(static_cast<int32_t>(words.size()), args.data());
  event_PlatformSet(nullptr);
  std::error_code error;
  fs::remove_all(settings, error);
  std::string path;
  for (const std::string& s : g_flow.seen) path += (path.empty() ? "" : " -> ") + s;
  std::printf("kt_menu: %s\n", path.c_str());
  const std::vector<std::string> expected = {"title", "main", "nameentry", "eventmenu", "race", "standings", "title"};
  return result == 0 && g_flow.seen == expected;
}

int parse(int argc, char** argv, Options* o) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto next = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    if (a == "--language" && i + 1 < argc) {
      o->language = std::strtol(next(), nullptr, 10);
    } else if (a == "--tour") {
      o->tour = true;
    } else if (a == "--flow") {
      o->flow = true;
    } else if (a == "--out" && i + 1 < argc) {
      o->out = next();
    } else if (a == "--data" && i + 1 < argc) {
      o->data = next();
    } else if (a == "--verbose") {
      g_verbose = true;
    } else {
      std::fprintf(stderr, "usage: kt_menu [--language N] [--tour | --flow] [--out DIR] [--data ROOT] [--verbose]\n");
      return 2;
    }
  }
  return 0;
}

template <typename T>
T* LoadDatabase(const char* name, uint32_t* count) {
  return static_cast<T*>(main_LoadDatabase(name, sizeof(T), count));
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (const int code = parse(argc, argv, &o)) return code;
  log_SetHook(printLogLine);
  const std::string root = tool_FindDataRoot(o.data, argv[0]);
  std::snprintf(main_DataRoot, sizeof main_DataRoot, "%s/", root.c_str());
  ZPK310_PakFileHandler pack;
  if (!pack_OpenWithRoot(&pack, MAIN_PACKAGE_NAME)) {
    std::fprintf(stderr, "kt_menu: cannot open %s under %s (build the demo data first)\n", MAIN_PACKAGE_NAME,
                 root.c_str());
    return 1;
  }
  main_Files.mainPack = &pack;
  void* strings = nullptr;
  uint32_t stringsSize = 0;
  if (!lang_Enumerate() || lang_Count == 0) {
    std::fprintf(stderr, "kt_menu: no language pack found\n");
    return 1;
  }
  const uint32_t language = uint32_t(o.language) < lang_Count ? uint32_t(o.language) : 0;
  if (!main_SetLanguage(language, &strings, &stringsSize) || !prefs_StringsSet(strings, stringsSize)) {
    std::fprintf(stderr, "kt_menu: cannot load the texts of '%s'\n", lang_Table[language].name);
    return 1;
  }
  main_Databases.cars = LoadDatabase<CAR_DATA>(MAIN_CARS_FILE, &main_Databases.carCount);
  main_Databases.tracks = LoadDatabase<TRACK_INFO>(MAIN_TRACKS_FILE, &main_Databases.trackCount);
  main_Databases.drivers = LoadDatabase<DRIVER_INFO>(MAIN_DRIVERS_FILE, &main_Databases.driverCount);
  prefs_Defaults();
  prefs_UnitsInit();

  std::string error;
  int result = 0;
  if (!tool_DisplayOpen(TOOL_DISPLAY{"KvollTrenbokMenu", "KvollTrenbok", windowProc, kWidth, kHeight, true, true},
                        &error)) {
    std::fprintf(stderr, "kt_menu: %s\n", error.c_str());
    result = 1;
  }
  game_Globals.systemScreenWidth = kWidth;
  game_Globals.systemScreenHeight = kHeight;
  view_Init(&view_Main);
  view_Activate(&view_Main);
  if (result == 0 && !gfx_InitPlatform()) result = 1;
  // The engine, as the game's start-up makes it: the car on its turntable.
  if (result == 0 && !ge_Init()) result = 1;
  if (o.flow && result == 0) {
    // The game's main function starts and ends the menus itself.
    if (RunFlow(o.out)) {
      std::printf("kt_menu: flow passed (language '%s')\n", lang_Table[language].name);
    } else {
      std::fprintf(stderr, "kt_menu: flow failed (language '%s')\n", lang_Table[language].name);
      result = 1;
    }
  } else if (result == 0 && !menu_PlatformInit(o.tour ? TourRead : KeyboardRead, o.tour ? FixedStep : nullptr)) {
    std::fprintf(stderr, "kt_menu: the menus could not start\n");
    result = 1;
  }
  if (result == 0 && !o.flow) {
    // The characters come from this tool's window or script.
    MENULOGIC_HOOKS logic = menulogic_HooksGet();
    logic.music = nullptr;
    logic.charPop = TypedPop;
    logic.charsClear = [] { g_typed.clear(); };
    menulogic_HooksSet(&logic);
    if (o.tour) {
      if (RunTour(o.out)) {
        std::printf("kt_menu: tour passed (language '%s')\n", lang_Table[language].name);
      } else {
        std::fprintf(stderr, "kt_menu: tour failed (language '%s')\n", lang_Table[language].name);
        result = 1;
      }
    } else {
      // Title, then the main menu until the player quits.
      uint32_t screen = MENU_SCREEN_START;
      while (!(game_Globals.flags & GAME_FLAG_QUIT) && menu_Run(screen)) screen = MENU_SCREEN_MAIN;
    }
    menu_Shutdown();
  }
  menu_PlatformUninstall();
  menulogic_HooksSet(nullptr);
  view_Deactivate();
  ge_Shutdown();
  gfx_ExitPlatform();
  tool_DisplayClose();
  mem_Free(strings);
  lang_Free();
  delete main_Files.languagePack;
  main_Files.languagePack = nullptr;
  main_Files.mainPack = nullptr;
  return result;
}
