// The loader thread with the launcher's percentage, the button dialog and
// the device setup dialog.
#include "PC/Source/Main/_Windows_Loader.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "Host/Time/HostTime.h"
#include "PC/Source/Draw/Image.h"
#include "PC/Source/Main/Config.h"
#include "PC/Source/Main/_Windows.h"
#include "PC/Source/Main/_Windows_Localise.h"
#include "PC/Source/Main/_Windows_MessageBox.h"
#include "PC/Source/Main/_Windows_Shell.h"
#include "PC/Source/Main/main_Databases.h"
#include "PC/Source/Main/main_Language.h"
#include "PC/Source/Main/main_Log.h"
#include "Source/g_Log.h"
#include "Source/g_main.h"

// Runs the start-up work on a second thread while the launcher's own thread shows the button
// dialog or the setup and keeps the picture repainted. The threads share state through the atomics
// below: the worker publishes progress, its result and the done flag, the other side publishes the
// button dialog's handle and whether the setup was requested. loader_Run fixes the order: reset
// that state, start the thread, decide between button and setup, wait for done, join. The setup
// dialog works from a table whose rows tie a list control to its names and its stored preference,
// so filling, storing and defaulting share the same rows.
std::atomic<uint32_t> loader_SetupSwitch{0};

namespace {

constexpr double kCountUpSeconds = 1.5;
// One step for the count-up, the wait for the button dialog and loader_Run's final wait. At 1.5 s
// a step is worth about 3 percent.
constexpr uint32_t kStepMs = 50;
// The thread gives up waiting for a button dialog that never shows.
constexpr double kButtonWaitSeconds = 10.0;
// Differs from 0, which means "not known yet": ThreadProc keeps polling on 0 but stops at once on
// this value.
constexpr HOSTDLG kNoButtonDialog = 0xFFFFFFFFu;

double RealNow() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}
void RealWait(uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Plain pointers that the loader thread reads too, so they may be replaced only while no loader
// thread runs.
double (*g_now)() = RealNow;
void (*g_wait)(uint32_t) = RealWait;

// Shared with the loader thread.
std::atomic<double> g_start{0.0};
std::atomic<int32_t> g_shown{-1};
// The last percentage a repaint was requested for. It is kept apart from g_shown so that an
// unchanged value posts no message.
std::atomic<int32_t> g_painted{-1};
std::atomic<uint32_t> g_done{0};
// 0 while undecided, kNoButtonDialog when none will come, otherwise the handle that ThreadProc may
// end.
std::atomic<HOSTDLG> g_buttonDialog{0};
// Once set, ThreadProc must not end a dialog: the player is in the setup.
std::atomic<uint32_t> g_setupRequested{0};
std::atomic<double> g_minimumSeconds{kCountUpSeconds};
std::atomic<int> g_result{0};
// Written before the thread is started, which is why it needs no atomic. Null means no launcher
// window to repaint.
HWND g_window = nullptr;

double Elapsed() { return g_now() - g_start.load(); }

int32_t Cap() {
  const double minimum = g_minimumSeconds.load();
  if (minimum <= 0.0) return 100;
  const double cap = 100.0 * Elapsed() / minimum;
  return cap >= 100.0 ? 100 : cap <= 0.0 ? 0 : static_cast<int32_t>(cap);
}

// Does the work first, then stretches the count to the minimum time, and only then closes the
// button dialog. Work that takes longer than the minimum skips the loop and goes straight to 100.
void ThreadProc(LOADER_WORK work, void* argument) {
  const int r = work ? work(argument) : 1;
  g_wait(kStepMs);
  while (Elapsed() < g_minimumSeconds.load()) {
    loader_SetProgress(Cap());
    g_wait(kStepMs);
  }
  loader_SetProgress(100);
  if (!g_setupRequested) {
    // Bounded: the main thread publishes "no button dialog" when it shows none.
    const double until = g_now() + kButtonWaitSeconds;
    HOSTDLG dialog;
    while ((dialog = g_buttonDialog.load()) == 0 && g_now() < until) g_wait(kStepMs);
    // The request flag is read a second time because the player may have pressed the button during
    // the wait. Ending with 0 instead of ButtonProc's 1 tells loader_Run to go on without the
    // setup. After a timeout the handle is still 0 and nothing is posted.
    if (dialog && dialog != kNoButtonDialog && !g_setupRequested) hostdlg_PostEnd(dialog, 0);
  }
  // Stored before g_done, so whoever sees the flag also finds the result.
  g_result = r;
  g_done = 1;
}

// The launcher's own messages while a dialog runs: its repaints.
void PumpLauncher() {
  MSG msg;
  // The null window filter takes the messages of every window this thread owns. The call does not
  // block, so the loop ends when the queue is empty.
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    // A quit message is removed and dropped here, so it does not end the start-up.
    if (msg.message == WM_QUIT) continue;
    DispatchMessageA(&msg);
  }
}

void ButtonProc(HOSTDLG dialog, HOSTDLG_EVENT event, uint32_t id, void*) {
  if (event == HOSTDLG_INIT) {
    // 4 pixels right of and below the launcher's corner (it is centred on
    // the desktop), or of the desktop's without a launcher.
    int32_t x = 4, y = 4;
    if (g_window) {
      x += (GetSystemMetrics(SM_CXSCREEN) - WIN_LAUNCHER_WIDTH) / 2;
      y += (GetSystemMetrics(SM_CYSCREEN) - WIN_LAUNCHER_HEIGHT) / 2;
    }
    // A launcher larger than the screen gives a negative offset: 100 pixels too wide makes x 4 -
    // 50 = -46, which is raised to 4 so that the button stays on the desktop.
    hostdlg_Move(dialog, x < 4 ? 4 : x, y < 4 ? 4 : y);
    // From here on the loader thread can end this dialog, so the handle is published after the
    // dialog has been placed.
    g_buttonDialog = dialog;
  } else if (event == HOSTDLG_COMMAND && id == 1036) {
    LOG_INFO("Device setup menu", nullptr, nullptr);
    hostdlg_End(dialog, 1);
  }
}

// 5×7 glyphs of "Loaded: 0123456789%", one byte per row (bit 4 leftmost).
struct Glyph {
  char c;
  uint8_t rows[7];
};
constexpr Glyph kGlyphs[] = {
    {'L', {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F}}, {'o', {0x00, 0x00, 0x0E, 0x11, 0x11, 0x11, 0x0E}},
    {'a', {0x00, 0x00, 0x0E, 0x01, 0x0F, 0x11, 0x0F}}, {'d', {0x01, 0x01, 0x0D, 0x13, 0x11, 0x11, 0x0F}},
    {'e', {0x00, 0x00, 0x0E, 0x11, 0x1F, 0x10, 0x0E}}, {':', {0x00, 0x0C, 0x0C, 0x00, 0x0C, 0x0C, 0x00}},
    {'0', {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}}, {'1', {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'2', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}}, {'3', {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E}},
    {'4', {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}}, {'5', {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}},
    {'6', {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}}, {'7', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}},
    {'8', {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}}, {'9', {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}},
    {'%', {0x18, 0x19, 0x02, 0x04, 0x08, 0x13, 0x03}},
};

// ---- the device setup dialog ----

constexpr HOSTDLG_CONTROL kButtonControls[] = {
    {1036, HOSTDLG_DEFAULT_BUTTON, "&Device Setup", 0, 0, 59, 14},
};

// The ids are shared: DeviceProc switches on them, kDeviceLists names the three lists, and the
// localisation's key table addresses the same numbers. Changing one means changing it in all of
// these.
constexpr HOSTDLG_CONTROL kDeviceControls[] = {
    {1070, HOSTDLG_GROUP, "Language", 7, 4, 106, 88},
    {1037, HOSTDLG_LIST, nullptr, 12, 15, 96, 72},
    {1067, HOSTDLG_GROUP, "Render (display) device", 119, 4, 221, 42},
    {1033, HOSTDLG_LIST, nullptr, 124, 15, 211, 26},
    {1069, HOSTDLG_GROUP, "Sound device", 119, 50, 221, 42},
    {1038, HOSTDLG_LIST, nullptr, 124, 61, 211, 26},
    {1077, HOSTDLG_GROUP, "Settings", 7, 96, 106, 30},
    {1075, HOSTDLG_BUTTON, "&Render settings", 12, 107, 96, 14},
    {1072, HOSTDLG_GROUP, "Documentation", 119, 96, 106, 30},
    {1059, HOSTDLG_BUTTON, "Release &notes", 124, 107, 47, 14},
    {1049, HOSTDLG_BUTTON, "&Manual", 173, 107, 47, 14},
    {1073, HOSTDLG_GROUP, "World ranking", 231, 96, 109, 30},
    {1046, HOSTDLG_BUTTON, "&Upload hiscores", 236, 107, 49, 14},
    {1048, HOSTDLG_BUTTON, "&View world ranking", 287, 107, 49, 14},
    {1074, HOSTDLG_GROUP, "Trouble shooting", 7, 130, 160, 30},
    {1051, HOSTDLG_BUTTON, "&Faq", 12, 141, 48, 14},
    {1043, HOSTDLG_BUTTON, "&Download patch", 62, 141, 50, 14},
    {1050, HOSTDLG_BUTTON, "&Bugreport", 114, 141, 48, 14},
    {1071, HOSTDLG_GROUP, "World Wide Web", 173, 130, 167, 46},
    {1052, HOSTDLG_BITMAP_BUTTON, nullptr, 178, 141, 38, 30},
    {1053, HOSTDLG_BITMAP_BUTTON, nullptr, 218, 141, 38, 30},
    {1055, HOSTDLG_BITMAP_BUTTON, nullptr, 258, 141, 38, 30},
    {1057, HOSTDLG_BITMAP_BUTTON, nullptr, 298, 141, 38, 30},
    {1042, HOSTDLG_DEFAULT_BUTTON, "&Start game", 7, 181, 80, 16},
    {1044, HOSTDLG_BUTTON, "&Quit", 260, 181, 80, 16},
};

uint32_t FirstEntry() { return 0; }

struct DeviceList {
  uint32_t id;
  const char* resource;
  // The address of the list pointer, so every use sees the list as it is at that moment.
  const char* const* list;
  // The preference that holds the entry number. All bits set (-1) means nothing has been chosen.
  uint32_t PREFS::*choice;
  uint32_t (*unchosen)();  // the entry selected while none is stored
};

const DeviceList kDeviceLists[] = {
    {1033, "IDC_RENDER", &main_DeviceLists.devices3D, &PREFS::gfxDevice, FirstEntry},
    {1038, "IDC_SOUND", &main_DeviceLists.soundDrivers, &PREFS::soundDevice, FirstEntry},
    {1037, "IDC_LANGUAGE", &main_DeviceLists.languages, &PREFS::language, lang_DefaultIndex},
};

// Returns a copy, so the caller does not depend on how long the setting's text stays valid. Only a
// null text falls back to def; an empty one is passed on.
std::string Address(const char* name, const char* def) {
  const char* text = config_GetString(name, def);
  return text ? text : def;
}

// Adds the separating slash only where it is lacking: a base ending in "/game" becomes
// "/game/faq.html". An empty base yields the bare page name.
std::string ProductPage(const char* page) {
  std::string base = Address("AddressProduct", "https://www.kvolltrenbok.example/");
  if (!base.empty() && base.back() != '/') base += '/';
  return base + page;
}

bool FillList(HOSTDLG dialog, const DeviceList& d) {
  if (!hostdlg_HasControl(dialog, d.id)) {
    LOG_ERROR("Couldn't find ", d.resource, " resource");
    return false;
  }
  hostdlg_ListReset(dialog, d.id);
  const char* list = *d.list;
  const uint32_t count = main_ListCount(list);
  // The entry number goes in as the item's data; SelectedData reads it back instead of relying on
  // the row's position.
  for (uint32_t i = 0; i < count; ++i) hostdlg_ListAdd(dialog, d.id, main_ListName(list, int32_t(i)), intptr_t(i));
  const uint32_t choice = game_Globals.prefs.*d.choice;
  // Selects without storing. A choice past the end falls back to the default, for example 7 in a
  // list of 3, and so does "none", which as an unsigned number is above any count. An empty list
  // selects nothing.
  hostdlg_ListSelect(dialog, d.id, count == 0 ? -1 : choice < count ? int32_t(choice) : int32_t(d.unchosen()));
  return true;
}


// Expects 24-bit BGR pixels. A logo that is missing, has no pixels or has another format takes its
// button off the dialog instead of leaving an empty one.
void SetLogo(HOSTDLG dialog, uint32_t id, const Image* logo) {
  if (logo && logo->pixels && logo->format == IMAGE_BGR24) {
    hostdlg_SetBitmap(dialog, id, logo->pixels, logo->ulWidth, logo->ulHeight, logo->pitch);
  } else {
    hostdlg_Enable(dialog, id, 0);
    hostdlg_Show(dialog, id, 0);
  }
}

// Without a selection the first entry is read, and 0 is returned when that has no data either. An
// empty list therefore gives 0, not "none".
uint32_t SelectedData(HOSTDLG dialog, uint32_t id) {
  int32_t index = hostdlg_ListSelection(dialog, id);
  if (index < 0) index = 0;
  int ok = 0;
  const intptr_t data = hostdlg_ListData(dialog, id, index, &ok);
  return ok ? static_cast<uint32_t>(data) : 0;
}

int32_t (*g_bugReport)() = nullptr;
int32_t (*g_highscoreUpload)() = nullptr;

// Asks two questions before the form opens. Yes opens the page or the previous log and then
// carries on just as No does; any other answer abandons the report.
void BugReport(HOSTDLG dialog) {
  int answer = win_MessageBoxId(nullptr, nullptr, nullptr, 0, WIN_BOX_BUG_FAQ);
  if (answer == IDYES) win_ShellOpen("http", ProductPage(SETUP_PAGE_FAQ).c_str());
  else if (answer != IDNO) return;
  answer = win_MessageBoxId(nullptr, nullptr, nullptr, 0, WIN_BOX_BUG_LOG);
  if (answer == IDYES) win_ShellOpen(".txt", main_LogPreviousName);
  else if (answer != IDNO) return;
  (void)dialog;
  if (g_bugReport) g_bugReport();
  else LOG_INFO("The bug report form is not available", nullptr, nullptr);
}

void DeviceProc(HOSTDLG dialog, HOSTDLG_EVENT event, uint32_t id, void*) {
  PREFS& p = game_Globals.prefs;
  if (event == HOSTDLG_INIT) {
    hostdlg_Show(dialog, 1049, 0);
    hostdlg_Show(dialog, 1050, 0);
    for (const DeviceList& d : kDeviceLists) {
      // A missing list control ends the dialog with the same 0 as "&Quit".
      if (!FillList(dialog, d)) {
        hostdlg_End(dialog, 0);
        return;
      }
    }
    setup_LocaliseDialog(dialog, WIN_BOX_LANGUAGE_SETUP);
    SetLogo(dialog, 1052, win_Launcher.productLogo);
    SetLogo(dialog, 1053, win_Launcher.makerLogo);
    SetLogo(dialog, 1055, win_Launcher.primaryLogo);
    SetLogo(dialog, 1057, win_Launcher.secondaryLogo);
    // An empty list counts as none: nothing could be started with it.
    for (const DeviceList& d : kDeviceLists)
      if (main_ListCount(*d.list) == 0) hostdlg_Enable(dialog, 1042, 0);
    return;
  }
  // The language has to be stored at once because setup_LocaliseDialog reads the preference, not
  // the list. The display device is stored at once too, while the sound device waits for "&Start
  // game".
  if (event == HOSTDLG_SELECT) {
    if (id == 1033) {
      p.gfxDevice = SelectedData(dialog, 1033);
    } else if (id == 1037) {
      p.language = SelectedData(dialog, 1037);
      setup_LocaliseDialog(dialog, WIN_BOX_LANGUAGE_SETUP);
    }
    return;
  }
  if (event != HOSTDLG_COMMAND) return;
  switch (id) {
    case 1042:
      // Reads all three lists again, so entries that were preselected and never clicked are stored
      // as well.
      for (const DeviceList& d : kDeviceLists) p.*d.choice = SelectedData(dialog, d.id);
      hostdlg_End(dialog, 1);
      break;
    case 1044:
      hostdlg_End(dialog, 0);
      break;
    case 1075:
      setup_ShowRenderDialog(nullptr);
      break;
    case 1059:
      // The range test also rejects an unset language, whose value is above any count.
      if (lang_Table && p.language < lang_Count) win_ShellOpen(".txt", lang_Table[p.language].readme);
      break;
    case 1049:
      win_ShellOpen(".pdf", "doc\\Manual.PDF");
      break;
    case 1046:
      if (g_highscoreUpload) g_highscoreUpload();
      else LOG_INFO("Best-time upload is not available", nullptr, nullptr);
      break;
    case 1048:
      win_ShellOpen("http", ProductPage(SETUP_PAGE_RANKING).c_str());
      break;
    case 1051:
      win_ShellOpen("http", ProductPage(SETUP_PAGE_FAQ).c_str());
      break;
    case 1043:
      win_MessageBoxId(nullptr, nullptr, nullptr, 0, WIN_BOX_NOT_IMPLEMENTED);
      break;
    case 1050:
      BugReport(dialog);
      break;
    case 1052:
      win_ShellOpen("http", Address("AddressProduct", "https://www.kvolltrenbok.example/").c_str());
      break;
    case 1053:
      win_ShellOpen("http", Address("AddressMaker", "https://www.ulvograf.example/").c_str());
      break;
    case 1055:
      if (win_Launcher.primaryAddress[0]) win_ShellOpen("http", win_Launcher.primaryAddress);
      break;
    case 1057:
      if (win_Launcher.secondaryAddress[0]) win_ShellOpen("http", win_Launcher.secondaryAddress);
      break;
    default:
      break;
  }
}

// Localisation through the dialog layer's controls.
class Localiser : public WIN_LOCALISE_DIALOG {
 public:
  explicit Localiser(HOSTDLG dialog) : dialog_(dialog) {}
  bool HasControl(uint32_t id) override { return hostdlg_HasControl(dialog_, id) != 0; }
  void SetControlText(uint32_t id, const char* text) override { hostdlg_SetText(dialog_, id, text); }
  // Control id 0 addresses the dialog itself, so its text is the title.
  void SetTitle(const char* text) override { hostdlg_SetText(dialog_, 0, text); }
  void DisableControl(uint32_t id) override { hostdlg_Enable(dialog_, id, 0); }

 private:
  HOSTDLG dialog_;
};

}  // namespace

void setup_LocaliseDialog(HOSTDLG dialog, uint32_t failureBox) {
  // Without languages the dialog silently keeps its own texts; the message box is for a pack that
  // fails.
  if (main_ListCount(main_DeviceLists.languages) == 0) return;
  Localiser localiser(dialog);
  if (!win_LocaliseDialog(game_Globals.prefs.language, &localiser)) {
    LOG_ERROR("Couldn't change language on device setup", nullptr, nullptr);
    win_MessageBoxId(nullptr, nullptr, nullptr, 0, failureBox);
  }
}

// The template has the size of its single control, 59 by 14, so the button fills the dialog.
const HOSTDLG_TEMPLATE setup_ButtonDialog = {110, nullptr, 59, 14, kButtonControls,
                                             sizeof kButtonControls / sizeof kButtonControls[0]};
const HOSTDLG_TEMPLATE setup_DeviceDialog = {109, "KvollTrenbok device setup v0.1", 347, 201, kDeviceControls,
                                             sizeof kDeviceControls / sizeof kDeviceControls[0]};

void loader_SetClock(double (*now)(), void (*wait)(uint32_t ms)) {
  g_now = now ? now : RealNow;
  g_wait = wait ? wait : RealWait;
  // Taken after the clock is swapped: Elapsed subtracts this from g_now, and both must come from
  // the same clock.
  g_start = g_now();
  g_minimumSeconds = kCountUpSeconds;
  // No percentage equals -1, so the next loader_SetProgress requests a repaint.
  g_painted = -1;
}

int32_t loader_ShownPercent() { return g_shown; }

int loader_SetProgress(int32_t percent) {
  const int32_t cap = Cap();
  // The unsigned comparison handles negative input too: -1 becomes 4294967295, which is above the
  // cap, so the cap is shown. A percent of 80 at half the minimum time shows 50.
  const uint32_t shown = static_cast<uint32_t>(percent) < static_cast<uint32_t>(cap) ? uint32_t(percent) : uint32_t(cap);
  g_shown = static_cast<int32_t>(shown);
  // The exchange compares and records in one step, so two threads reporting the same new value
  // post one repaint between them.
  if (g_painted.exchange(static_cast<int32_t>(shown)) != static_cast<int32_t>(shown) && g_window)
    PostMessageA(g_window, WM_PAINT, 0, 0);
  return 1;
}

void loader_PaintPercent(uint32_t* pixels, uint32_t width, uint32_t height, uint32_t pitchPixels) {
  const int32_t shown = g_shown;
  // Covers the time before the first run (-1) and keeps 100 out, which would need a third digit
  // below.
  if (!pixels || shown < 0 || shown >= 100) return;
  char text[16];
  // Below 10 a blank takes the tens place, so 7 and 42 have the same width and the digits do not
  // jump.
  std::snprintf(text, sizeof text, "Loaded: %c%c%%", shown >= 10 ? char('0' + shown / 10) : ' ',
                char('0' + shown % 10));
  // At (4, 32), below the "Device Setup" button (whose toolkit font is taller
  // than the original's), so the count stays readable beside it.
  uint32_t x = 4;
  const uint32_t top = 32;
  for (const char* c = text; *c; ++c, x += 6) {
    // A character without a glyph, such as the blank, draws nothing but still moves on by 6
    // pixels.
    for (const Glyph& g : kGlyphs) {
      if (g.c != *c) continue;
      for (uint32_t row = 0; row < 7; ++row)
        for (uint32_t col = 0; col < 5; ++col)
          if ((g.rows[row] >> (4 - col)) & 1) {
            const uint32_t px = x + col, py = top + row;
            // Each pixel is clipped on its own, so a small picture cuts the text off. The pitch
            // counts pixels, not bytes.
            if (px < width && py < height) pixels[py * pitchPixels + px] = 0xFFFFFFFFu;
          }
    }
  }
}

int loader_Run(HINSTANCE instance, HWND window, LOADER_WORK work, void* argument, LOADER_SETUP setup) {
  const bool desktop = hostdlg_Available() != 0;
  g_window = window;
  win_SetPaintOverlay(loader_PaintPercent);
  g_done = 0;
  // Without a desktop nobody watches the count: the start-up goes on at once.
  g_minimumSeconds = desktop ? kCountUpSeconds : 0.0;
  g_start = g_now();
  g_shown = 0;
  if (g_painted.exchange(0) != 0 && window) PostMessageA(window, WM_PAINT, 0, 0);
  // This and the flag below must be cleared before the thread exists; a handle left from an
  // earlier run would otherwise be taken for this run's dialog.
  g_buttonDialog = 0;
  g_setupRequested = 0;
  std::thread thread;
  try {
    // The thread reads the start time, minimum and window at once, so all of them are set above.
    thread = std::thread(ThreadProc, work, argument);
  } catch (...) {
    LOG_ERROR("Couldn't create loader thread", nullptr, nullptr);
    // The overlay was installed above, so each way out has to remove it.
    win_SetPaintOverlay(nullptr);
    return 0;
  }
  PREFS& p = game_Globals.prefs;
  // Only -1 counts as not chosen. An entry number beyond its list passes here and is dealt with
  // when the setup runs.
  const bool chosen = int32_t(p.gfxDevice) != -1 && int32_t(p.soundDevice) != -1 && int32_t(p.language) != -1;
  bool runSetup = true;
  if (chosen && !loader_SetupSwitch) {
    intptr_t pressed = -1;
    if (desktop) {
      // The modal dialog runs its own loop; without this hook the launcher's repaints would wait
      // until it closed and the count would stand still.
      hostdlg_SetIdleHook(PumpLauncher);
      pressed = hostdlg_RunModal(&setup_ButtonDialog, ButtonProc, nullptr);
      hostdlg_SetIdleHook(nullptr);
    }
    // 1 comes from the player's press. The 0 posted by ThreadProc and the -1 used without a
    // desktop both skip the setup.
    runSetup = pressed == 1;
  }
  // Whatever happened, the thread waits for no further button dialog.
  g_buttonDialog = kNoButtonDialog;
  int ok = 1;
  if (runSetup) {
    // An empty list keeps "none": there is nothing in it to choose.
    for (const DeviceList& d : kDeviceLists)
      if (int32_t(p.*d.choice) == -1 && main_ListCount(*d.list) > 0) p.*d.choice = d.unchosen();
    if (!setup) {
      LOG_ERROR("Must have a setup callback", nullptr, nullptr);
      ok = 0;
    } else {
      // Raised before the callback, so a thread that finishes its work meanwhile leaves the
      // dialogs alone.
      g_setupRequested = 1;
      if (setup(instance, window) != 1) {
        LOG_CALLED_BY();
        // Only noted, not returned: the thread is still running and has to be joined first.
        ok = 0;
      }
    }
  }
  // A failed or abandoned setup waits here as well, because destroying a std::thread that has not
  // been joined terminates the program.
  while (!g_done) {
    if (desktop) PumpLauncher();
    g_wait(kStepMs);
  }
  thread.join();
  win_SetPaintOverlay(nullptr);
  return ok ? g_result.load() : 0;
}

int setup_ShowDeviceDialog(HINSTANCE, HWND) {
  if (!hostdlg_Available()) {
    LOG_INFO("No desktop: device setup skipped, the stored choices are used", nullptr, nullptr);
    PREFS& p = game_Globals.prefs;
    for (const DeviceList& d : kDeviceLists) {
      if (main_ListCount(*d.list) == 0) {
        LOG_ERROR("Nothing to choose for ", d.resource, ": the game cannot start");
        return 0;
      }
      // Catches both "none" and a number left over from a longer list: 5 with 3 entries becomes
      // the list's default.
      if (p.*d.choice >= main_ListCount(*d.list)) p.*d.choice = d.unchosen();
    }
    return 1;
  }
  const intptr_t result = hostdlg_RunModal(&setup_DeviceDialog, DeviceProc, nullptr);
  // Any result other than 1 counts as leaving, including a dialog that could not run.
  return result == 1 ? 1 : 0;
}

void setup_SetOnlineServices(int32_t (*bugReport)(), int32_t (*highscoreUpload)()) {
  g_bugReport = bugReport;
  g_highscoreUpload = highscoreUpload;
}
