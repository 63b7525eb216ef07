// The options menu, the sound options and the game options, and the option
// rows they share.
#include <cmath>

#include "Source/g_Log.h"
#include "Source/g_draw_menu.h"
#include "Source/g_draw_volume.h"
#include "Source/g_main.h"
#include "Source/g_menu_screens.h"
#include "Source/g_menu_select.h"
#include "Source/g_menudraw.h"
#include "Source/g_menulogic.h"
#include "Source/g_menulogic_layout.h"
#include "Source/g_menulogic_options.h"
#include "Source/g_prefs.h"

using namespace menulayout;

// The control-layout screens' part of the install.
void menulogic_ControlsInstall();

namespace {

// Each hook is null until menulogic_OptionsHooksSet fills it, so the code below tests a hook
// before calling it.
MENULOGIC_OPTIONS_HOOKS g_hooks = {};

constexpr uint32_t kNoCue = MENU_CUES;  // steps without a sound of their own
constexpr float kVolumeStep = 0.05f;

// The cursor positions live at file scope because a screen's handler returns after every pass and
// menu_Selector updates them through a pointer.
uint16_t g_optionsSelection = 0;
uint16_t g_soundSelection = 0;
uint16_t g_gameSelection = 0;

// Reads and clears the entry flag in one go, so it is true once per entry. Handlers that ignore
// the result still call it to clear the flag.
bool Entered() {
  if (!(menu_Globals.state & MENU_STATE_ENTERED)) return false;
  menu_Globals.state &= ~MENU_STATE_ENTERED;
  return true;
}
// Only raises the flag; the calling handler carries on and still draws its values in the same
// pass.
void Back() {
  menu_SamplePlay(MENU_SAMPLE_BACK);
  menu_Globals.state |= MENU_STATE_BACK;
}
// Dropping const is allowed because the lists installed here are writable arrays. A screen given a
// truly constant list must not be passed in.
MENU_ELEMENT* ItemsOf(MENU_SCREEN* s) { return const_cast<MENU_ELEMENT*>(s->listB); }

// ---- layouts (virtual 320 x 240) ----
const MENU_SHADE kFitted = {3, 0, 0, 0, 0, 0};
const MENU_SHADE kSoundPanel = {3, 30, 52, 260, 145, MENU_SHADE_FIXED};
const MENU_SHADE kGamePanel = {3, 30, 52, 260, 72, MENU_SHADE_FIXED};

MENU_ELEMENT g_optionsA[] = {TitleBar(), Title(161), End()};
// The position in this list is the number handed to menu_GotoScreen, so moving an item changes
// where it leads.
MENU_ELEMENT g_optionsB[] = {Item(190, 160, 70), Item(189, 160, 90), Item(191, 160, 110), Item(154, 160, 140), End()};

constexpr int16_t kLabelX = 45;
MENU_ELEMENT g_soundA[] = {TitleBar(), Title(190), End()};
// The order is a contract: items 0 to 4 match menulogic_VolumeOf, then come MENULOGIC_SOUND_ROW,
// MENULOGIC_SOUND_DEFAULTS and MENULOGIC_SOUND_BACK. The label heights 60, 75 and so on match the
// 60 + 15 * i used for the numbers.
MENU_ELEMENT g_soundB[] = {Item(209, kLabelX, 60, 1, MENU_FLAG_SHADOW, MENU_ALIGN_LEFT),
                           Item(210, kLabelX, 75, 1, MENU_FLAG_SHADOW, MENU_ALIGN_LEFT),
                           Item(211, kLabelX, 90, 1, MENU_FLAG_SHADOW, MENU_ALIGN_LEFT),
                           Item(212, kLabelX, 105, 1, MENU_FLAG_SHADOW, MENU_ALIGN_LEFT),
                           Item(213, kLabelX, 120, 1, MENU_FLAG_SHADOW, MENU_ALIGN_LEFT),
                           Item(215, kLabelX, 135, 1, MENU_FLAG_SHADOW, MENU_ALIGN_LEFT),
                           Item(214, 160, 160),
                           Item(154, 160, 178),
                           End()};

MENU_ELEMENT g_gameA[] = {TitleBar(), Title(189), End()};
// The handler tests these positions as plain numbers: 1 is the units row, 2 goes back.
MENU_ELEMENT g_gameB[] = {Item(146, kLabelX, 60, 1, MENU_FLAG_SHADOW, MENU_ALIGN_LEFT),
                          Item(386, kLabelX, 75, 1, MENU_FLAG_SHADOW, MENU_ALIGN_LEFT), Item(154, 160, 105), End()};

const uint32_t kSoundLabels[2] = {216, 217};
// Indexed directly by the difficulty. If PREFS_DIFFICULTY_MAX grows, a label must be added here,
// or the new entry is silently string id 0.
const uint32_t kDifficultyLabels[PREFS_DIFFICULTY_MAX + 1] = {220, 221, 222, 223, 224};
const uint32_t kUnitLabels[2] = {387, 388};

MENU_TEXT_RECORD g_soundRecord = {5, 0, 220, 135, MENU_ALIGN_LEFT, MENU_FLAG_SHADOW, 1, 5};
MENU_TEXT_RECORD g_difficultyRecord = {5, 0, 180, 60, MENU_ALIGN_LEFT, MENU_FLAG_SHADOW, 1, 5};
MENU_TEXT_RECORD g_unitsRecord = {5, 0, 180, 75, MENU_ALIGN_LEFT, MENU_FLAG_SHADOW, 1, 5};

MENU_OPTION_ROW g_soundRow = {&g_soundRecord, kSoundLabels, 0, 0, 2};
// The starting 2 is only a placeholder: the handler copies the stored difficulty in before
// drawing.
MENU_OPTION_ROW g_gameRows[2] = {{&g_difficultyRecord, kDifficultyLabels, 2, 0, PREFS_DIFFICULTY_MAX + 1},
                                 {&g_unitsRecord, kUnitLabels, 0, 0, 2}};

// The value labels the rows draw, made when the screens are entered.
const MENU_PRELOAD kSoundPreload[] = {{216, 1}, {217, 1}, {MENU_PRELOAD_END, 0}};
const MENU_PRELOAD kGamePreload[] = {{220, 1}, {221, 1}, {222, 1}, {223, 1}, {224, 1},
                                     {387, 1}, {388, 1}, {MENU_PRELOAD_END, 0}};

// Keeps the pointers and not copies, so the lists, panel and preload table must have static
// lifetime. Leaving out preload clears an earlier one.
void Assign(MENU_SCREEN* s, MENU_HANDLER handler, const MENU_ELEMENT* a, const MENU_ELEMENT* b,
            const MENU_SHADE* panel, const MENU_PRELOAD* preload = nullptr) {
  s->handler = handler;
  s->listA = a;
  s->listB = b;
  s->panel = panel;
  s->preload = preload;
}

// Volumes move on a grid of hundredths, so that twenty steps reach 0 or 1
// exactly and the limits are met where the player sees them.
float Snap(float v) { return std::round(v * 100.0f) / 100.0f; }

bool NoMusic() {
  if (!g_hooks.cdStatus) return true;
  const uint32_t status = g_hooks.cdStatus();
  return status == 0 || status == 0xFFFF;
}

// The CD line follows the music volume at once; music that was stopped
// starts again when a volume is raised.
void MusicFollow(bool raised) {
  // Reads the preference itself, so a caller must store the new volume before calling.
  const float music = game_Globals.prefs.volumeMusic;
  if (g_hooks.cdVolume) g_hooks.cdVolume(music);
  if (music == 0.0f) {
    if (g_hooks.cdStop) g_hooks.cdStop();
  } else if (raised && NoMusic()) {
    // Reached only when nothing is playing, so raising a volume in several steps does not restart
    // a running track.
    const MENULOGIC_HOOKS& h = menulogic_HooksGet();
    if (h.music) h.music(MENULOGIC_MENU_MUSIC);
  }
}

// Landing exactly on a limit still counts as a step: 0.95 up gives 1.0 with the step sound, and
// one more gives 1.05, cut to 1.0 with the limit sound.
void VolumeStep(float* v, int delta) {
  float next = Snap(*v + kVolumeStep * float(delta));
  uint32_t sample = MENULOGIC_SAMPLE_STEP;
  if (next > 1.0f) {
    next = 1.0f;
    sample = MENULOGIC_SAMPLE_LIMIT;
  } else if (next < 0.0f) {
    next = 0.0f;
    sample = MENULOGIC_SAMPLE_LIMIT;
  }
  *v = next;
  menu_SamplePlay(sample);
  MusicFollow(delta > 0);
}

}  // namespace

// The hooks are copied, so the caller's structure need not outlive the call. Null removes them
// all.
void menulogic_OptionsHooksSet(const MENULOGIC_OPTIONS_HOOKS* hooks) {
  g_hooks = hooks ? *hooks : MENULOGIC_OPTIONS_HOOKS{};
}

MENU_OPTION_ROW* menulogic_SoundRow() { return &g_soundRow; }
MENU_OPTION_ROW* menulogic_GameRows() { return g_gameRows; }

int menulogic_OptionValuesDraw(MENU_OPTION_ROW* rows, uint32_t count, int32_t selected) {
  int ok = 1;
  for (uint32_t i = 0; rows && i < count; ++i) {
    MENU_OPTION_ROW& row = rows[i];
    // A negative first value would index before the label table, so such a row is skipped as well.
    if (!row.labels || !row.record || row.end <= row.first || row.first < 0) continue;
    // The value may come from a stored setting: the label table has an
    // entry for every value first..end-1 and no other.
    int16_t v = row.value;
    if (v < row.first) v = row.first;
    if (v >= row.end) v = int16_t(row.end - 1);
    MENU_TEXT_RECORD* r = row.record;
    // The record is borrowed for drawing: its id and position are replaced, then restored. Without
    // the copy the next pass would convert coordinates that were already converted.
    const MENU_TEXT_RECORD kept = *r;
    r->id = uint16_t(row.labels[v] & 0xFFFFu);
    r->x = menu_VirtualX(4, kept.x);
    r->y = menu_VirtualY(0, kept.y);
    const uint32_t* colours =
        int32_t(i) == selected ? menu_ColourSetHighlighted(kept.colour) : menu_ColourSetNormal(kept.colour);
    if (!menudraw_TextGradient(r, colours)) ok = 0;
    *r = kept;
  }
  return ok;
}

// Returns a pointer into the preferences, so a write through it is the setting itself.
float* menulogic_VolumeOf(uint32_t item) {
  PREFS& p = game_Globals.prefs;
  switch (item) {
    case 0: return &p.volumeEnv;
    case 1: return &p.volumeSpeech;
    case 2: return &p.volumeMusic;
    case 3: return &p.volumeCars;
    case 4: return &p.volumeMenu;
    default: return nullptr;
  }
}

// The half-hundredth absorbs float error: 0.7 gives about 70.5, cut to 70. Results at or below
// zero return 0, since converting a negative float to unsigned is undefined.
uint32_t menulogic_VolumeShown(float volume) {
  const float v = std::trunc((volume + 0.005f) * 100.0f);
  return v > 0.0f ? uint32_t(v) : 0;
}

// The 1 is the speed index for miles per hour. The watt bit stays clear for both values.
uint32_t menulogic_UnitsBits(int16_t value) {
  if (value == 0) return 0;
  return 1u | PREFS_UNIT_LENGTH_IMPERIAL | PREFS_UNIT_MASS_IMPERIAL | PREFS_UNIT_VOLUME_IMPERIAL;
}

int menulogic_OptionsMenu(MENU_SCREEN* s) {
  Entered();
  if (!menu_Selector(s, ItemsOf(s), &g_optionsSelection, MENU_CUE_MAIN)) {
    LOG_CALLED_BY();
    return 0;
  }
  if (menu_SelectPressed() && !menu_GotoScreen(g_optionsSelection)) LOG_CALLED_BY();
  return 1;
}

int menulogic_SoundOptionsScreen(MENU_SCREEN* s) {
  Entered();
  if (!menu_Selector(s, ItemsOf(s), &g_soundSelection, MENU_CUE_LIST)) {
    LOG_CALLED_BY();
    return 0;
  }
  const uint16_t sel = g_soundSelection;
  if (sel < MENULOGIC_VOLUME_ITEMS) {
    // Stepping from 0 within -1..1 turns the result into a direction. The cue is silent because
    // VolumeStep plays its own sound.
    const int16_t delta = menu_StepLeftRight(0, -1, 2, kNoCue, 0);
    if (delta) VolumeStep(menulogic_VolumeOf(sel), delta);
  } else if (sel == MENULOGIC_SOUND_ROW) {
    g_soundRow.value = menu_StepLeftRight(g_soundRow.value, g_soundRow.first, g_soundRow.end, MENU_CUE_CHOICE, 0);
  } else if (sel == MENULOGIC_SOUND_DEFAULTS && menu_SelectPressed()) {
    // The volumes only: the sound flags and the balance are not on this
    // screen.
    PREFS& p = game_Globals.prefs;
    // prefs_VolumeDefaults resets these two as well, so they are saved first and put back after
    // it.
    const uint32_t flags = p.soundFlags;
    const float balance = p.balance;
    prefs_VolumeDefaults();
    p.soundFlags = flags;
    p.balance = balance;
    menu_SamplePlay(MENU_SAMPLE_END);
    // Passed as raised because the defaults can lift the music from 0 to 0.4, which must start it
    // again.
    MusicFollow(true);
  } else if (sel == MENULOGIC_SOUND_BACK && menu_SelectPressed()) {
    Back();
  }
  // Only 0 highlights the single row: item 5 gives 0, item 2 gives -3. The signed casts keep the
  // subtraction from wrapping.
  int ok = menulogic_OptionValuesDraw(&g_soundRow, 1, int32_t(sel) - int32_t(MENULOGIC_SOUND_ROW));
  MENU_TEXT_RECORD r = {6, 0, 0, 0, MENU_ALIGN_LEFT, MENU_FLAG_SHADOW, 1, 5};
  for (uint32_t i = 0; i < MENULOGIC_VOLUME_ITEMS; ++i) {
    r.x = menu_VirtualX(2, 220);
    r.y = menu_VirtualY(0, int32_t(60 + 15 * i));
    if (!draw_NumberGradientWithText(&r, menulogic_VolumeShown(*menulogic_VolumeOf(i)), sel == i)) ok = 0;
  }
  draw_VolumeTargetsSet();
  if (!ok) LOG_CALLED_BY();
  return 1;
}

int menulogic_GameOptionsScreen(MENU_SCREEN* s) {
  PREFS& p = game_Globals.prefs;
  // The difficulty is shown as stored and never changed here.
  g_gameRows[0].value = int16_t(p.difficulty);
  // Read from the length bit on entry only; afterwards the row holds the choice. Metric lengths
  // with miles per hour therefore show as metric.
  if (Entered()) g_gameRows[1].value = (p.units & PREFS_UNIT_LENGTH_IMPERIAL) ? 1 : 0;
  if (!menu_Selector(s, ItemsOf(s), &g_gameSelection, MENU_CUE_LIST)) {
    LOG_CALLED_BY();
    return 0;
  }
  if (g_gameSelection == 1) {
    MENU_OPTION_ROW& units = g_gameRows[1];
    const int16_t value = menu_StepLeftRight(units.value, 0, 2, MENU_CUE_CHOICE, 0);
    // Only a change rewrites the units: a speed unit of the player's own
    // stays until the row is moved.
    if (value != units.value) {
      units.value = value;
      // Replaces the speed, length, mass, volume and power choices together and leaves the higher
      // bits alone. It must precede prefs_UnitsApply, which reads this word.
      p.units = (p.units & ~0x3Fu) | menulogic_UnitsBits(value);
      prefs_UnitsApply();
    }
  } else if (g_gameSelection == 2 && menu_SelectPressed()) {
    Back();
  }
  if (!menulogic_OptionValuesDraw(g_gameRows, 2, g_gameSelection)) LOG_CALLED_BY();
  return 1;
}

// Must run before these screens are shown. The game options are installed on menu_DisplayOptions.
void menulogic_OptionsInstall() {
  Assign(&menu_Options, menulogic_OptionsMenu, g_optionsA, g_optionsB, &kFitted);
  Assign(&menu_SoundOptions, menulogic_SoundOptionsScreen, g_soundA, g_soundB, &kSoundPanel, kSoundPreload);
  Assign(&menu_DisplayOptions, menulogic_GameOptionsScreen, g_gameA, g_gameB, &kGamePanel, kGamePreload);
  menulogic_ControlsInstall();
}
