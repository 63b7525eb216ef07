// The control-layout screens: the layout list, the key-binding screen with
// its capture of held inputs, and the axis-response screen.
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "PC/Source/Input/_DirectInput.h"
#include "PC/Source/Main/ControlLayout.h"
#include "Source/g_Log.h"
#include "Source/g_String.h"
#include "Source/g_draw_menu.h"
#include "Source/g_main.h"
#include "Source/g_menu_screens.h"
#include "Source/g_menu_select.h"
#include "Source/g_menudraw.h"
#include "Source/g_menulogic.h"
#include "Source/g_menulogic_layout.h"
#include "Source/g_menulogic_options.h"
#include "Source/g_prefs.h"

using namespace menulayout;

// Runs three linked menu screens: a list of control layouts, a key-binding screen for one of them
// and a response screen for one axis. Each handler takes input and then draws, going by flags in
// menu_Globals.state; moving between screens is only requested there. The list hands the chosen
// layout on through menulogic_LayoutList.editing, and the key-binding screen hands the axis on
// through menulogic_KeyBind.axis. Edits change the layout in memory and set its modified flag; the
// file is written when the key-binding screen is left for somewhere other than the axis screen.
// menulogic_ControlsInstall ties handlers, element lists and preload tables to the screen records.
MENU_LAYOUT_LIST menulogic_LayoutList = {};
// Cursor, capture state and scroll position of the key-binding screen. They outlive a visit to the
// axis screen, which reads the axis from here.
MENU_KEY_BIND menulogic_KeyBind = {};
// Lower limits of the four calibration bytes, index for index with menulogic_AxisUpper. Byte 0 is
// the dead zone and byte 1 the end of the range, which also have to keep MENULOGIC_AXIS_GAP
// between them.
const uint8_t menulogic_AxisLower[4] = {0, 5, 0, 5};
// The range and the weight count up to full travel (128) and no further:
// the input's curve and the layout loader take larger bytes as 128.
const uint8_t menulogic_AxisUpper[4] = {120, 128, 128, 255};

void menulogic_ControlsInstall();

namespace {

constexpr uint32_t kNoCue = MENU_CUES;
constexpr double kMessageSeconds = 3.0;
constexpr int32_t kListTop = 50, kListStep = 13;
constexpr int32_t kBindTop = 52, kBindStep = 12;
constexpr uint32_t kBindLines = 10;
constexpr uint32_t kComboChars = 8;  // characters of a combination in the list
constexpr uint32_t kChosen = 0xFFFFE070u, kPlain = 0xFFB8B8B8u, kLocked = 0xFF787878u;
constexpr uint32_t kCurve = 0xFFFFE070u, kCross = 0xFF70C8FFu;

// Index into g_axisB of the selected item, set back to 0 on each entry to the axis screen.
uint16_t g_axisSelection = 0;
// Seconds into the 0.6 second blink of the typing cursor, which shows during the first 0.3.
double g_blink = 0.0;

// Clears the flag as it reports it, so a handler sees the entry once. A second call in the same
// frame returns false, so ask once and do all the entry work there.
bool Entered() {
  if (!(menu_Globals.state & MENU_STATE_ENTERED)) return false;
  menu_Globals.state &= ~MENU_STATE_ENTERED;
  return true;
}
// Only files a request: the target goes into pending and the fade starts, while the present
// handler carries on to the end of its frame.
void Push(MENU_SCREEN* screen) {
  menu_SamplePlay(MENU_SAMPLE_FORWARD);
  menu_Globals.fadeTarget = 1.0f;
  menu_Globals.state |= MENU_STATE_PUSH | MENU_STATE_FADE_OUT;
  menu_Globals.pending = screen;
}
void Pop() {
  menu_Globals.fadeTarget = 1.0f;
  menu_Globals.state |= MENU_STATE_POP | MENU_STATE_FADE_OUT;
}
// Replaces the message now showing. MessageDraw counts the time down, so a caller that wants
// another duration has to set messageTime after this call.
void Message(uint32_t id) {
  menulogic_LayoutList.message = id;
  menulogic_LayoutList.messageTime = kMessageSeconds;
}
// An id of 0 gives the sound alone, because MessageDraw skips message 0.
void Refuse(uint32_t id) {
  menu_Sound(MENU_CUE_REFUSED);
  Message(id);
}
// Takes a mask, not a button number: callers pass 1u << MENU_BUTTON_BACK.
bool Pressed(uint32_t bit) { return (menu_Globals.input.pressed & bit) != 0; }

// The layout of the key-binding and axis screens.
CONTROL_LAYOUT* Editing() {
  MENU_LAYOUT_LIST& l = menulogic_LayoutList;
  // With no layout handed over by the list, the player's current one is looked up and remembered.
  // The result is still null when that name is not found, so callers have to test it.
  if (!l.editing) l.editing = ctrl_Find(game_Globals.prefs.controlLayout);
  return l.editing;
}
void Modified(CONTROL_LAYOUT* layout) { layout->options |= CONTROL_OPT_MODIFIED; }

// Clears PREFS_LAYOUT_NAME_SIZE bytes before copying, so the target must be at least that large
// and must not be the source. Names longer than MENULOGIC_LAYOUT_NAME_MAX are cut.
void NameCopy(char* out, const char* in) {
  std::memset(out, 0, PREFS_LAYOUT_NAME_SIZE);
  for (uint32_t i = 0; i < MENULOGIC_LAYOUT_NAME_MAX && in[i]; ++i) out[i] = in[i];
}

// Compares addresses, not names, and gives -1 for a layout not in the list. Indexes can shift when
// layouts are created or deleted, so look them up afresh.
int32_t IndexOf(const CONTROL_LAYOUT* layout) {
  for (int32_t i = 0; i < ctrl_GetCount(); ++i)
    if (ctrl_Get(uint32_t(i)) == layout) return i;
  return -1;
}

// The built-in layout, or none when the list is not loaded.
CONTROL_LAYOUT* BuiltIn() { return ctrl_GetCount() > 0 ? ctrl_Find(ctrl_GetDefaultName()) : nullptr; }

// ---- drawing ----
MENU_TEXT_RECORD Record(int32_t x, int32_t y, uint16_t bank, uint16_t alignment = MENU_ALIGN_LEFT) {
  // Coordinates come in as virtual screen units and are converted here. The text id stays 0, for
  // strings drawn directly; Label fills it in for texts from the string table.
  return MENU_TEXT_RECORD{6, 0, menu_VirtualX(0, x), menu_VirtualY(0, y), alignment, MENU_FLAG_SHADOW, bank, 5};
}
void Label(uint32_t id, int32_t x, int32_t y, uint16_t bank, const uint32_t* colours,
           uint16_t alignment = MENU_ALIGN_LEFT) {
  MENU_TEXT_RECORD r = Record(x, y, bank, alignment);
  r.id = uint16_t(id);
  menudraw_TextGradient(&r, colours);
}
const uint32_t* Colours(bool selected) { return selected ? menu_ColourSetHighlighted(5) : menu_ColourSetNormal(5); }

// A wide text cut to n characters, ".." marking the cut.
void Cut(const uint16_t* in, uint16_t* out, uint32_t n) {
  // The output needs n + 1 places. With n = 8, "LEFT SHIFT" becomes "LEFT S..", as the dots
  // replace the last two characters copied; a text of exactly 8 characters passes uncut, because
  // nothing is left over after it. A null input gives an empty text.
  uint32_t k = 0;
  for (; in && in[k] && k < n; ++k) out[k] = in[k];
  if (in && in[k] && k >= 2) out[k - 1] = out[k - 2] = '.';
  out[k] = 0;
}

void Arrow(int32_t x, int32_t y, bool up) {
  const MENUDRAW_HOOKS& h = menudraw_HooksGet();
  if (!h.lineStrip) return;
  // In both directions y is the top of a shape 5 units high: pointing up, the tip is at y and the
  // base at y + 5; pointing down, they change places.
  const float tip = float(menu_VirtualY(0, up ? y : y + 5)), base = float(menu_VirtualY(0, up ? y + 5 : y));
  const float points[6] = {float(menu_VirtualX(0, x - 4)), base, float(menu_VirtualX(0, x)), tip,
                           float(menu_VirtualX(0, x + 4)), base};
  const uint32_t colour = menu_ColourHighlighted(5);
  const uint32_t colours[3] = {colour, colour, colour};
  h.lineStrip(points, colours, 3);
}

void MessageDraw() {
  MENU_LAYOUT_LIST& l = menulogic_LayoutList;
  if (l.messageTime <= 0.0 || !l.message) return;
  // Time runs only while the message is being drawn, by the length of the menu step.
  l.messageTime -= menu_Globals.step;
  Label(l.message, 160, 214, 0, menu_ColourSetHighlighted(6), MENU_ALIGN_CENTRE);
}

// ---- the layout list ----
bool LineIsLayout(int32_t line) { return line >= 1 && line <= menulogic_LayoutList.count; }

// Moves the window just far enough to hold the cursor line: up to it when it lies above, or down
// until it is the last line shown.
void ScrollTo(MENU_LAYOUT_LIST& l) {
  if (l.line < l.scroll) l.scroll = l.line;
  if (l.line >= l.scroll + int16_t(MENULOGIC_LIST_LINES)) l.scroll = int16_t(l.line - (MENULOGIC_LIST_LINES - 1));
  if (l.scroll < 0) l.scroll = 0;
}

void ListRefresh(MENU_LAYOUT_LIST& l, const char* onName) {
  l.count = ctrl_GetCount() > 0 ? ctrl_GetCount() : 0;
  if (onName) {
    const CONTROL_LAYOUT* found = ctrl_Find(onName);
    l.line = found ? int16_t(IndexOf(found) + 1) : 0;
  }
  if (l.line > l.count) l.line = int16_t(l.count);
  ScrollTo(l);
}

// Shared by new, copy and rename. templateIndex matters only for creating; a rename takes its
// layout from the cursor line, which stays put while typing is on.
void TypingStart(MENU_LAYOUT_LIST& l, bool renaming, uint32_t templateIndex, const char* name) {
  l.typing = true;
  l.renaming = renaming;
  l.templateIndex = templateIndex;
  std::memset(l.name, 0, sizeof l.name);
  if (name) NameCopy(l.name, name);
  const MENULOGIC_HOOKS& h = menulogic_HooksGet();
  // Characters queued before this point are dropped, so they do not end up at the start of the
  // name.
  if (h.charsClear) h.charsClear();
  // Message sets the usual three seconds, so the long time below has to come after it.
  Message(MENULOGIC_STRING_TYPE_NAME);
  l.messageTime = 1e9;  // shown while typing
}

void TypingEnd(MENU_LAYOUT_LIST& l) {
  l.typing = false;
  l.messageTime = 0.0;
}

// One frame of name entry: the queued characters first, then back, then select. Characters that
// arrive in the same frame as select are therefore part of the name.
void Typing(MENU_LAYOUT_LIST& l) {
  const MENULOGIC_HOOKS& h = menulogic_HooksGet();
  // A zero ends the queue. Without a hook the first value is already 0, so the null pointer in the
  // loop's step is not reached.
  for (uint8_t c = h.charPop ? h.charPop() : 0; c; c = h.charPop()) {
    const uint32_t n = uint32_t(std::strlen(l.name));
    // Backspace removes the last character and does nothing on an empty name. Other control codes
    // and 0x7F are ignored. Bytes from 0x80 up are accepted here, but menulogic_LayoutNameValid
    // refuses them on select.
    if (c == 0x08) {
      if (n) l.name[n - 1] = 0;
    } else if (c >= 0x20 && c != 0x7F) {
      if (n < MENULOGIC_LAYOUT_NAME_MAX) {
        l.name[n] = char(c);
        menu_SamplePlay(MENU_SAMPLE_KEY);
      } else {
        menu_Sound(MENU_CUE_REFUSED);
      }
    }
  }
  // Back leaves the typing, not the screen.
  if (Pressed(1u << MENU_BUTTON_BACK)) {
    menu_Globals.input.pressed &= ~(1u << MENU_BUTTON_BACK);
    menu_SamplePlay(MENU_SAMPLE_BACK);
    TypingEnd(l);
    return;
  }
  if (!menu_SelectPressed()) return;
  uint32_t message = 0;
  const int ok = l.renaming ? menulogic_LayoutRename(uint32_t(l.line - 1), l.name, &message)
                            : menulogic_LayoutCreate(l.name, l.templateIndex, &message);
  // A refused name leaves typing on with its text intact, so the player can correct it and select
  // again.
  if (!ok) {
    Refuse(message);
    return;
  }
  menu_SamplePlay(MENU_SAMPLE_END);
  // TypingEnd clears the message time, so it has to come before Message. A message can accompany
  // success: the layout exists in the list but its file was not written.
  TypingEnd(l);
  if (message) Message(message);
  ListRefresh(l, l.name);
}

void ListSelect(MENU_LAYOUT_LIST& l) {
  if (l.line == 0) {
    // A new layout is copied from the built-in one, or from index 0 when that is not found.
    TypingStart(l, false, uint32_t(IndexOf(BuiltIn()) < 0 ? 0 : IndexOf(BuiltIn())), nullptr);
    return;
  }
  const uint32_t index = uint32_t(l.line - 1);
  CONTROL_LAYOUT* layout = ctrl_Get(index);
  if (!layout) return;
  const bool builtIn = menulogic_LayoutIsBuiltIn(layout);
  switch (l.action) {
    case MENULOGIC_LIST_EDIT:
      // Set before the request, since the key-binding screen finds its layout through this
      // pointer.
      l.editing = layout;
      Push(&menu_KeyBinding);
      break;
    case MENULOGIC_LIST_COPY:
      // A copy is a new layout with the highlighted one as its template; its name starts empty.
      TypingStart(l, false, index, nullptr);
      break;
    case MENULOGIC_LIST_RENAME:
      if (builtIn)
        Refuse(MENULOGIC_STRING_BUILT_IN);
      else
        TypingStart(l, true, index, layout->name);
      break;
    case MENULOGIC_LIST_DELETE: {
      uint32_t message = 0;
      // When the deletion itself fails, message is still 0 and only the refusal sound is given.
      if (!menulogic_LayoutDelete(index, &message)) {
        Refuse(message);
        break;
      }
      menu_SamplePlay(MENU_SAMPLE_END);
      ListRefresh(l, nullptr);
      break;
    }
    default:
      break;
  }
}

void ListDraw(const MENU_LAYOUT_LIST& l) {
  for (uint32_t k = 0; k < MENULOGIC_LIST_LINES; ++k) {
    const int32_t line = l.scroll + int32_t(k);
    // Lines run from 0 to count inclusive, because the new-layout line comes before the layouts.
    if (line > l.count) break;
    const int32_t y = kListTop + kListStep * int32_t(k);
    const bool selected = line == l.line;
    MENU_TEXT_RECORD r = Record(60, y, 1);
    const bool typingHere = l.typing && ((line == 0 && !l.renaming) || (line == l.line && l.renaming));
    if (typingHere) {
      // Two places beyond the longest name: one for the blinking underscore, one for the end.
      char shown[MENULOGIC_LAYOUT_NAME_MAX + 2];
      std::snprintf(shown, sizeof shown, "%s%s", l.name, g_blink < 0.3 ? "_" : "");
      menudraw_StringGradient(&r, shown, menu_ColourSetHighlighted(0));
      continue;
    }
    if (line == 0) {
      Label(MENULOGIC_STRING_NEW_LAYOUT, 60, y, 1, Colours(selected));
      continue;
    }
    const CONTROL_LAYOUT* layout = ctrl_Get(uint32_t(line - 1));
    if (!layout) continue;
    char name[CONTROL_NAME_SIZE];
    std::memcpy(name, layout->name, sizeof name);
    // Forces an end, in case the name fills the whole array.
    name[CONTROL_NAME_SIZE - 1] = 0;
    // A layout whose devices are not all attached is shown dimmed.
    const uint32_t* colours = !ctrl_InputsPresent(layout) ? menu_ColourSetDummy() : Colours(selected);
    menudraw_StringGradient(&r, name, colours);
    // The "+" marks the layout stored in the preferences, which can differ from the highlighted
    // one until the screen is left and menulogic_LayoutChoose runs.
    if (string_EqualNoCase(layout->name, game_Globals.prefs.controlLayout)) {
      MENU_TEXT_RECORD mark = Record(48, y, 1);
      menudraw_StringGradient(&mark, "+", menu_ColourSetHighlighted(0));
    }
  }
  if (l.scroll > 0) Arrow(290, kListTop, true);
  // The last line shown is scroll + MENULOGIC_LIST_LINES - 1 and the last line of the list is
  // count, so equality here still means one line is hidden below.
  if (l.scroll + int32_t(MENULOGIC_LIST_LINES) <= l.count) Arrow(290, kListTop + kListStep * 9, false);
  // The actions of a layout line.
  static const uint32_t kActions[MENULOGIC_LIST_ACTIONS] = {MENULOGIC_STRING_EDIT, MENULOGIC_STRING_COPY,
                                                            MENULOGIC_STRING_RENAME, MENULOGIC_STRING_DELETE};
  const bool onLayout = LineIsLayout(l.line) && !l.typing;
  for (uint32_t a = 0; a < MENULOGIC_LIST_ACTIONS; ++a) {
    const uint32_t* colours = !onLayout ? menu_ColourSetDummy() : Colours(int32_t(a) == l.action);
    // The four actions are centred at 64, 128, 192 and 256.
    Label(kActions[a], int32_t(64 + 64 * a), 190, 0, colours, MENU_ALIGN_CENTRE);
  }
}

// ---- the key-binding screen ----
bool Listed(const CONTROL_LAYOUT* layout, int32_t action) {
  return action == MENULOGIC_ACTION_FORCE_FEEDBACK ||
         (action >= 0 && action < CONTROL_ACTIONS && !(layout->action[action].flags & CONTROL_ACT_SKIPPED));
}
// Returns the action it was given when no listed one follows, so the cursor stops at the end and
// does not wrap.
int32_t NextListed(const CONTROL_LAYOUT* layout, int32_t action) {
  for (int32_t a = action + 1; a < CONTROL_ACTIONS; ++a)
    if (Listed(layout, a)) return a;
  return action;
}
// Running out of listed actions leads to the force-feedback line, which stands before action 0.
// From that line itself the loop does not run and the cursor stays.
int32_t PreviousListed(const CONTROL_LAYOUT* layout, int32_t action) {
  for (int32_t a = action - 1; a >= 0; --a)
    if (Listed(layout, a)) return a;
  return MENULOGIC_ACTION_FORCE_FEEDBACK;
}
// Indexes the action table directly, so the force-feedback line must not be passed.
// CONTROL_ACT_FIXED_FIRST locks column 0, CONTROL_ACT_FIXED_TWO locks columns 0 and 1, and the
// third column is never locked.
bool Locked(const CONTROL_LAYOUT* layout, int32_t action, int32_t column) {
  const uint32_t flags = layout->action[action].flags;
  if (column == 0 && (flags & (CONTROL_ACT_FIXED_FIRST | CONTROL_ACT_FIXED_TWO))) return true;
  return column == 1 && (flags & CONTROL_ACT_FIXED_TWO);
}
// Actions 0 to 3 have a calibrated axis and so one more column after their three combinations,
// leading to the axis screen.
int32_t LastColumn(int32_t action) { return action >= 0 && action <= 3 ? MENULOGIC_COLUMN_AXIS : 2; }

void BindAction(MENU_KEY_BIND& k, CONTROL_LAYOUT* layout) {
  k.column = 0;
  // Used for its sign only: starting from 0, the result tells the direction, and the helpers then
  // skip the actions that are not listed.
  const int16_t delta = menu_StepUpDown(0, -10, 10, kNoCue);
  if (delta < 0) k.action = PreviousListed(layout, k.action);
  if (delta > 0) k.action = NextListed(layout, k.action);
  if (!menu_SelectPressed()) return;
  // Stands before both branches, so a built-in layout cannot reach MENULOGIC_BIND_COMBO by this
  // way, and BindCombo makes no such test of its own.
  if (menulogic_LayoutIsBuiltIn(layout)) {
    Refuse(MENULOGIC_STRING_BUILT_IN);
    return;
  }
  if (k.action == MENULOGIC_ACTION_FORCE_FEEDBACK) {
    layout->options ^= CONTROL_OPT_FORCE_FEEDBACK;
    Modified(layout);
    menu_Sound(MENU_CUE_CHOICE);
  } else {
    k.state = MENULOGIC_BIND_COMBO;
    menu_Sound(MENU_CUE_LIST);
  }
}

// Up and down walk through the columns of one action here. Up from column 0 returns to choosing an
// action; down from the last column does the same but moves on to the next listed action.
void BindCombo(MENU_KEY_BIND& k, CONTROL_LAYOUT* layout) {
  CONTROL_ACTION& act = layout->action[k.action];
  if (menu_SelectPressed()) {
    if (k.column < MENULOGIC_COLUMN_AXIS && !Locked(layout, k.action, k.column)) {
      // The queue is emptied before the wait for release. The column then moves back over empty
      // neighbours so that combinations stay packed: with only column 0 filled, choosing column 2
      // captures into column 1.
      di_ResetHeldQueue();
      while (k.column > 0 && act.combo[k.column - 1].input[0] == 0) --k.column;
      k.state = MENULOGIC_BIND_RELEASE;
    } else if (k.column == MENULOGIC_COLUMN_AXIS) {
      k.axis = menulogic_AxisOfAction(k.action);
      menu_SamplePlay(MENU_SAMPLE_END);
      menu_Globals.state |= MENU_STATE_PUSH | MENU_STATE_FADE_OUT;
      menu_Globals.fadeTarget = 1.0f;
      menu_Globals.pending = &menu_AxisCurve;
      // The layout counts as modified from the moment the axis screen is requested, and is written
      // when the key-binding screen is finally left.
      Modified(layout);
    } else {
      menu_Sound(MENU_CUE_REFUSED);
    }
    return;
  }
  if (di_IsNewPress(MENULOGIC_DELETE_KEY) && k.column < MENULOGIC_COLUMN_AXIS && !Locked(layout, k.action, k.column)) {
    // Closes the gap by moving the later combinations down: deleting the first of A, B, C leaves
    // B, C and an empty one.
    for (int32_t c = k.column; c + 1 < CONTROL_COMBOS; ++c) act.combo[c] = act.combo[c + 1];
    act.combo[CONTROL_COMBOS - 1] = CONTROL_COMBO{};
    Modified(layout);
    menu_Sound(MENU_CUE_CHOICE);
    return;
  }
  const int16_t delta = menu_StepUpDown(0, -10, 10, kNoCue);
  if (delta < 0) {
    if (k.column == 0)
      k.state = MENULOGIC_BIND_ACTION;
    else
      --k.column;
  } else if (delta > 0) {
    if (k.column >= LastColumn(k.action)) {
      k.state = MENULOGIC_BIND_ACTION;
      k.column = 0;
      k.action = NextListed(layout, k.action);
    } else {
      ++k.column;
    }
  }
}

// Steps through release, capture and done, one call a frame. Each step empties the held queue at
// its end, so the next call sees only what is held by then. The column must be one of the
// combinations, which BindCombo has checked before it starts a capture.
void BindCapture(MENU_KEY_BIND& k, CONTROL_LAYOUT* layout) {
  CONTROL_COMBO& combo = layout->action[k.action].combo[k.column];
  switch (k.state) {
    case MENULOGIC_BIND_RELEASE:
      // Waits until nothing is held, or the select press that started the capture would be taken
      // as the binding. Only then is the old combination erased.
      if (di_PopHeldQueue() == -1) {
        di_ResetHeldQueue();
        k.captured = 0;
        for (INPUT_ID& id : combo.input) id = 0;
        Modified(layout);
        k.state = MENULOGIC_BIND_CAPTURE;
      }
      di_ResetHeldQueue();
      break;
    case MENULOGIC_BIND_CAPTURE: {
      INPUT_ID held[CONTROL_COMBO_INPUTS];
      uint32_t n = 0;
      for (INPUT_ID& id : held) {
        const int32_t popped = di_PopHeldQueue();
        id = popped == -1 ? 0 : INPUT_ID(popped);
        if (id) ++n;
      }
      di_ResetHeldQueue();
      // The combination follows the inputs as long as their number does not fall. Holding one
      // input stores it, adding a second stores both, and letting go of either drops the count
      // from 2 to 1 and ends the capture with both kept. With nothing pressed yet, 0 >= 0 keeps it
      // waiting.
      if (n >= k.captured) {
        k.captured = n;
        for (uint32_t i = 0; i < CONTROL_COMBO_INPUTS; ++i) combo.input[i] = held[i];
      } else {
        k.state = MENULOGIC_BIND_DONE;
      }
      break;
    }
    case MENULOGIC_BIND_DONE:
      // Stays here until everything is released, so that inputs still held from the capture do not
      // act on the menu.
      if (di_PopHeldQueue() == -1) k.state = MENULOGIC_BIND_COMBO;
      di_ResetHeldQueue();
      break;
    default:
      break;
  }
}

// A combination in the list: its inputs' own names joined by "+", cut to
// the column (the full text with the devices is shown under the list).
void ComboShort(const CONTROL_COMBO& combo, uint16_t out[kComboChars + 1]) {
  // Three full names, two plus signs and the end need 3 x INPUT_NAME_SIZE + 3 places.
  uint16_t text[3 * INPUT_NAME_SIZE + 4];
  uint32_t n = 0;
  for (INPUT_ID id : combo.input) {
    if (!id) continue;
    if (n) text[n++] = '+';
    const INPUT_OBJECT* o = di_GetObject(id);
    if (o) {
      for (uint32_t i = 0; i < INPUT_NAME_SIZE && o->name[i] && n + 1 < sizeof text / sizeof text[0]; ++i)
        text[n++] = o->name[i];
    } else {
      // An input with no known object is shown by its id in hexadecimal, so the binding does not
      // look empty.
      char hex[12];
      std::snprintf(hex, sizeof hex, "0x%x", id);
      for (const char* h = hex; *h && n + 1 < sizeof text / sizeof text[0]; ++h) text[n++] = uint8_t(*h);
    }
  }
  text[n] = 0;
  Cut(text, out, kComboChars);
}

void BindDraw(const MENU_KEY_BIND& k, const CONTROL_LAYOUT* layout) {
  // The lines: the force-feedback line, then every listed action.
  int32_t rows[CONTROL_ACTIONS + 1];
  uint32_t count = 0, cursor = 0;
  for (int32_t a = MENULOGIC_ACTION_FORCE_FEEDBACK; a < CONTROL_ACTIONS; ++a)
    if (Listed(layout, a)) {
      if (a == k.action) cursor = count;
      rows[count++] = a;
    }
  // The parameter is const, so the scroll position is written through the global, which is the
  // very object the caller passes.
  MENU_KEY_BIND& kb = menulogic_KeyBind;
  if (int32_t(cursor) < kb.first) kb.first = int32_t(cursor);
  if (int32_t(cursor) >= kb.first + int32_t(kBindLines)) kb.first = int32_t(cursor) - int32_t(kBindLines - 1);
  for (uint32_t i = 0; i < kBindLines && kb.first + int32_t(i) < int32_t(count); ++i) {
    const int32_t a = rows[kb.first + int32_t(i)];
    menulogic_KeyBindLine(layout, a, kBindTop + kBindStep * int32_t(i), a == k.action);
  }
  // These arrows follow the cursor, not the scroll position: up shows unless it is on the first
  // line, down unless it is on the last.
  if (k.action != MENULOGIC_ACTION_FORCE_FEEDBACK) Arrow(306, kBindTop, true);
  if (cursor + 1 < count) Arrow(306, kBindTop + kBindStep * int32_t(kBindLines - 1), false);
  // Under the list: the chosen combination in full, or the inputs held.
  if (k.action < 0 || k.state == MENULOGIC_BIND_ACTION) return;
  MENU_TEXT_RECORD r = Record(20, 180, 0);
  // Relies on the order of the states: release, capture and done must come after the action and
  // combination states. During release the old combination is still shown, since it has not been
  // erased yet.
  if (k.state >= MENULOGIC_BIND_RELEASE) {
    Label(MENULOGIC_STRING_PRESS_INPUTS, 20, 172, 0, menu_ColourSetHighlighted(6));
    r.y = menu_VirtualY(0, 184);
    const CONTROL_COMBO& combo = layout->action[k.action].combo[k.column];
    for (INPUT_ID id : combo.input) {
      if (!id) continue;
      if (const uint16_t* name = di_GetInputName(id)) menudraw_StringWide(&r, name, kChosen);
      // Advances even when an input has no name, so each input keeps its own line, at 184, 194 and
      // 204.
      r.y = int16_t(r.y + menu_ScaleHeight(10));
    }
  } else if (k.column < MENULOGIC_COLUMN_AXIS) {
    // The full text without its quotes, which the menu fonts lack.
    const uint16_t* text = ctrl_GetComboText(layout, k.action, k.column);
    uint16_t shown[CONTROL_PATH_SIZE];
    uint32_t n = 0;
    // Leaves one place for the end.
    for (; text && *text && n + 1 < CONTROL_PATH_SIZE; ++text)
      if (*text != '"') shown[n++] = *text;
    shown[n] = 0;
    if (n) menudraw_StringWide(&r, shown, kChosen);
  } else {
    Label(MENULOGIC_STRING_RESPONSE, 20, 180, 0, menu_ColourSetHighlighted(5));
  }
}

// ---- the axis screen ----
MENU_ELEMENT g_listA[] = {TitleBar(), Title(191), End()};
MENU_ELEMENT g_bindA[] = {TitleBar(), Title(MENULOGIC_STRING_KEYBIND_TITLE), End()};
MENU_ELEMENT g_axisA[] = {TitleBar(), Title(MENULOGIC_STRING_AXIS_TITLE), End()};
// The order is fixed by menulogic_AxisCurveScreen: items 0 to 3 are the calibration bytes of the
// same index, 4 restores the defaults and 5 goes back. The first four stand at 70 + 18 x i, where
// the numbers are drawn.
MENU_ELEMENT g_axisB[] = {Item(563, 40, 70, 1, MENU_FLAG_SHADOW, MENU_ALIGN_LEFT),
                          Item(564, 40, 88, 1, MENU_FLAG_SHADOW, MENU_ALIGN_LEFT),
                          Item(565, 40, 106, 1, MENU_FLAG_SHADOW, MENU_ALIGN_LEFT),
                          Item(566, 40, 124, 1, MENU_FLAG_SHADOW, MENU_ALIGN_LEFT),
                          Item(214, 90, 160),
                          Item(154, 90, 180),
                          End()};
const MENU_SHADE kListPanel = {3, 30, 44, 260, 162, MENU_SHADE_FIXED};
const MENU_SHADE kBindPanel = {3, 8, 44, 304, 160, MENU_SHADE_FIXED};
const MENU_SHADE kAxisPanel = {3, 24, 60, 150, 140, MENU_SHADE_FIXED};

// The present deflection of an axis's actions in the edited layout, as the
// curve graph takes it.
uint32_t AxisInput(const CONTROL_LAYOUT* layout, uint32_t axis) {
  uint32_t v = 0;
  // The reverse of menulogic_AxisOfAction: axis 0 covers actions 0 and 1, axis 1 action 2, axis 2
  // action 3. The strongest first input of their combinations counts.
  const int32_t first = axis == 0 ? 0 : int32_t(axis) + 1, last = axis == 0 ? 1 : first;
  for (int32_t a = first; a <= last; ++a)
    for (const CONTROL_COMBO& c : layout->action[a].combo) {
      const uint32_t x = di_GetValue(c.input[0]);
      if (x > v) v = x;
    }
  return v;
}

// The texts the handlers draw, made when the screens are entered.
MENU_PRELOAD g_listPreload[16];
// Has to hold all action names, five further texts, six messages and the end mark, which leaves
// room for 36 actions at most. Enlarge it with any added text.
MENU_PRELOAD g_bindPreload[48];
MENU_PRELOAD g_axisPreload[8];
constexpr uint16_t kMessages[] = {MENULOGIC_STRING_NAME_REFUSED, MENULOGIC_STRING_NAME_TAKEN,
                                  MENULOGIC_STRING_BUILT_IN,     MENULOGIC_STRING_NOT_SAVED,
                                  MENULOGIC_STRING_DEVICE_MISSING, MENULOGIC_STRING_TYPE_NAME};

// The second number of an entry matches the bank the text is drawn in: the new-layout line uses 1,
// the list's actions and messages 0, and the axis names 1 on their own screen. Keep the two in
// step when a Label call changes. Running this again rebuilds the same tables.
void PreloadBuild() {
  uint32_t n = 0;
  g_listPreload[n++] = {MENULOGIC_STRING_NEW_LAYOUT, 1};
  for (uint16_t id : {MENULOGIC_STRING_EDIT, MENULOGIC_STRING_COPY, MENULOGIC_STRING_RENAME, MENULOGIC_STRING_DELETE})
    g_listPreload[n++] = {id, 0};
  for (uint16_t id : kMessages) g_listPreload[n++] = {id, 0};
  g_listPreload[n] = {MENU_PRELOAD_END, 0};
  n = 0;
  for (uint16_t a = 0; a < CONTROL_ACTIONS; ++a) g_bindPreload[n++] = {uint16_t(MENULOGIC_STRING_ACTION_FIRST + a), 0};
  for (uint16_t id : {MENULOGIC_STRING_FORCE_FEEDBACK, MENULOGIC_STRING_ON, MENULOGIC_STRING_OFF,
                      MENULOGIC_STRING_RESPONSE, MENULOGIC_STRING_PRESS_INPUTS})
    g_bindPreload[n++] = {id, 0};
  for (uint16_t id : kMessages) g_bindPreload[n++] = {id, 0};
  g_bindPreload[n] = {MENU_PRELOAD_END, 0};
  n = 0;
  for (uint16_t a : {0, 1, 2, 3}) g_axisPreload[n++] = {uint16_t(MENULOGIC_STRING_ACTION_FIRST + a), 1};
  g_axisPreload[n] = {MENU_PRELOAD_END, 0};
}

// Stores the pointers as they are, so lists, panel and preload table must live as long as the
// screen record.
void Assign(MENU_SCREEN* s, MENU_HANDLER handler, const MENU_ELEMENT* a, const MENU_ELEMENT* b,
            const MENU_SHADE* panel, const MENU_PRELOAD* preload) {
  s->handler = handler;
  s->listA = a;
  s->listB = b;
  s->panel = panel;
  s->preload = preload;
}

}  // namespace

// Accepts letters, digits, spaces, "_" and "-" up to MENULOGIC_LAYOUT_NAME_MAX characters. At
// least one must not be a space, so an empty name and one of spaces alone both fail, while "-"
// passes.
bool menulogic_LayoutNameValid(const char* name) {
  if (!name) return false;
  bool letter = false;
  uint32_t n = 0;
  for (; name[n]; ++n) {
    const char c = name[n];
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ' ' ||
                    c == '_' || c == '-';
    if (!ok || n >= MENULOGIC_LAYOUT_NAME_MAX) return false;
    if (c != ' ') letter = true;
  }
  return letter;
}

// The names must match in both argument orders; a match one way only is not enough. Null is not
// built in.
bool menulogic_LayoutIsBuiltIn(const CONTROL_LAYOUT* layout) {
  return layout && string_EqualNoCase(layout->name, ctrl_GetDefaultName()) &&
         string_EqualNoCase(ctrl_GetDefaultName(), layout->name);
}

void menulogic_LayoutChoose(int32_t line) {
  if (line < 1 || line > ctrl_GetCount()) return;
  CONTROL_LAYOUT* chosen = ctrl_Get(uint32_t(line - 1));
  if (!chosen) return;
  NameCopy(game_Globals.prefs.controlLayout, chosen->name);
  CONTROL_LAYOUT* layout = ctrl_Find(game_Globals.prefs.controlLayout);
  // The menus stay usable: a layout whose device is not attached drives
  // the next race only once the device is there.
  if (layout && !ctrl_InputsPresent(layout)) {
    LOG_WARNING("Control layout names inputs no device has, the menus keep the default: ", layout->name, nullptr);
    layout = nullptr;
  }
  if (!layout) layout = BuiltIn();
  if (!layout) {
    LOG_ERROR("No control layout for the menus", nullptr, nullptr);
    return;
  }
  menu_Globals.input.layout = layout;
}

// When the stored name is not found, the built-in layout is chosen instead, and its name then
// replaces the stored one.
void menulogic_MenuLayoutSet() {
  if (ctrl_GetCount() <= 0) return;
  const CONTROL_LAYOUT* current = ctrl_Find(game_Globals.prefs.controlLayout);
  const int32_t index = current ? IndexOf(current) : IndexOf(BuiltIn());
  if (index >= 0) menulogic_LayoutChoose(index + 1);
}

// message must not be null. A return of 0 means nothing was created; 1 with a message set means
// the layout exists but its file is still unwritten.
int menulogic_LayoutCreate(const char* name, uint32_t templateIndex, uint32_t* message) {
  *message = 0;
  if (!menulogic_LayoutNameValid(name)) {
    *message = MENULOGIC_STRING_NAME_REFUSED;
    return 0;
  }
  if (ctrl_Find(name)) {
    *message = MENULOGIC_STRING_NAME_TAKEN;
    return 0;
  }
  if (!ctrl_Create(name, templateIndex)) {
    LOG_CALLED_BY();
    *message = MENULOGIC_STRING_NOT_SAVED;
    return 0;
  }
  // The list keeps a layout whose file could not be written, and tries
  // again at shut-down.
  const CONTROL_LAYOUT* made = ctrl_Find(name);
  if (made && (made->options & CONTROL_OPT_MODIFIED)) *message = MENULOGIC_STRING_NOT_SAVED;
  return 1;
}

int menulogic_LayoutRename(uint32_t index, const char* name, uint32_t* message) {
  *message = 0;
  CONTROL_LAYOUT* old = ctrl_Get(index);
  if (!old) return 0;
  if (menulogic_LayoutIsBuiltIn(old)) {
    *message = MENULOGIC_STRING_BUILT_IN;
    return 0;
  }
  if (!menulogic_LayoutNameValid(name)) {
    *message = MENULOGIC_STRING_NAME_REFUSED;
    return 0;
  }
  const CONTROL_LAYOUT* same = ctrl_Find(name);
  // A name that finds the layout being renamed is no clash and is let through.
  if (same && same != old) {
    *message = MENULOGIC_STRING_NAME_TAKEN;
    return 0;
  }
  // Kept because the old layout's own name must not be read after ctrl_Delete, while the
  // preferences are compared with it later.
  char oldName[CONTROL_NAME_SIZE];
  std::memcpy(oldName, old->name, sizeof oldName);
  oldName[CONTROL_NAME_SIZE - 1] = 0;
  // The renamed layout is a copy under the new name, with a file of its
  // own; the old one and its file go once the copy stands.
  if (!ctrl_Create(name, index)) {
    LOG_CALLED_BY();
    *message = MENULOGIC_STRING_NOT_SAVED;
    return 0;
  }
  CONTROL_LAYOUT* made = nullptr;
  for (int32_t i = 0; i < ctrl_GetCount(); ++i) {
    CONTROL_LAYOUT* l = ctrl_Get(uint32_t(i));
    // Old and new stand side by side in the list here and may differ only in letter case, so the
    // old one is excluded by address.
    if (l != old && string_EqualNoCase(l->name, name) && string_EqualNoCase(name, l->name)) made = l;
  }
  if (made && (made->options & CONTROL_OPT_MODIFIED)) *message = MENULOGIC_STRING_NOT_SAVED;
  // The index is looked up again, as the creation may have shifted it. A failed deletion is only
  // logged: the copy stands and the rename counts as done.
  const int32_t at = IndexOf(old);
  if (at >= 0 && !ctrl_Delete(uint32_t(at))) LOG_CALLED_BY();
  if (string_EqualNoCase(game_Globals.prefs.controlLayout, oldName)) NameCopy(game_Globals.prefs.controlLayout, name);
  // From here on the old pointer is only compared, not followed. Both places that may still hold
  // it are moved to the new layout.
  if (menu_Globals.input.layout == old) menu_Globals.input.layout = made ? made : BuiltIn();
  if (menulogic_LayoutList.editing == old) menulogic_LayoutList.editing = made;
  return 1;
}

int menulogic_LayoutDelete(uint32_t index, uint32_t* message) {
  *message = 0;
  CONTROL_LAYOUT* layout = ctrl_Get(index);
  if (!layout) return 0;
  // A layout without a file path is refused like the built-in one.
  if (menulogic_LayoutIsBuiltIn(layout) || !layout->path[0]) {
    *message = MENULOGIC_STRING_BUILT_IN;
    return 0;
  }
  // Decided before the deletion, after which the layout's name can no longer be read.
  const bool current = string_EqualNoCase(game_Globals.prefs.controlLayout, layout->name) != 0;
  if (!ctrl_Delete(index)) {
    LOG_CALLED_BY();
    return 0;
  }
  if (current) NameCopy(game_Globals.prefs.controlLayout, ctrl_GetDefaultName());
  // Clears the remaining uses of the deleted layout: the menus go to the built-in one, and a null
  // editing pointer makes Editing look up the current one.
  if (menu_Globals.input.layout == layout) menu_Globals.input.layout = BuiltIn();
  if (menulogic_LayoutList.editing == layout) menulogic_LayoutList.editing = nullptr;
  return 1;
}

void menulogic_AxisClamp(uint8_t p[4]) {
  for (uint32_t i = 0; i < 4; ++i) {
    if (p[i] < menulogic_AxisLower[i]) p[i] = menulogic_AxisLower[i];
    if (p[i] > menulogic_AxisUpper[i]) p[i] = menulogic_AxisUpper[i];
  }
  // Has to follow the clamping, since it builds on the final byte 0. Bytes 200 and 10 first become
  // 120 and 10, then byte 1 rises to 120 + MENULOGIC_AXIS_GAP. That stays within 128 as long as
  // the gap is no more than 8.
  if (p[1] < p[0] + MENULOGIC_AXIS_GAP) p[1] = uint8_t(p[0] + MENULOGIC_AXIS_GAP);
}

// Actions 0 and 1 are the two halves of steering and share axis 0; action 2 has axis 1 and action
// 3 axis 2.
uint32_t menulogic_AxisOfAction(int32_t action) { return action <= 1 ? 0 : action == 2 ? 1 : 2; }

int menulogic_ControlsScreen(MENU_SCREEN*) {
  MENU_LAYOUT_LIST& l = menulogic_LayoutList;
  MENU_GLOBALS& m = menu_Globals;
  if (Entered()) {
    l.count = ctrl_GetCount() > 0 ? ctrl_GetCount() : 0;
    const CONTROL_LAYOUT* current = ctrl_Find(game_Globals.prefs.controlLayout);
    // The cursor starts on the player's current layout, or on the new-layout line when that is not
    // found.
    l.line = current ? int16_t(IndexOf(current) + 1) : 0;
    l.scroll = 0;
    if (l.line >= int16_t(MENULOGIC_LIST_LINES)) l.scroll = int16_t(l.line - (MENULOGIC_LIST_LINES - 1));
    l.action = 0;
    l.typing = false;
    l.messageTime = 0.0;
    l.editing = nullptr;
  }
  g_blink += m.step;
  if (g_blink >= 0.6) g_blink = 0.0;
  if (m.state & MENU_STATE_LEFT) {
    // Leaving, whichever way: the highlighted layout is the player's.
    m.state &= ~MENU_STATE_LEFT;
    menulogic_LayoutChoose(l.line);
  } else if (l.typing) {
    Typing(l);
  } else {
    l.line = menu_StepUpDown(l.line, 0, int16_t(l.count + 1), MENU_CUE_LIST);
    ScrollTo(l);
    // On the new-layout line the action is left alone, so it is still selected when the cursor
    // returns to a layout.
    if (LineIsLayout(l.line))
      l.action = menu_StepLeftRight(l.action, 0, int16_t(MENULOGIC_LIST_ACTIONS), MENU_CUE_LIST, 0);
    if (menu_SelectPressed()) ListSelect(l);
    // A layout naming a device that is not attached says so.
    if (LineIsLayout(l.line) && l.messageTime <= 0.0) {
      const CONTROL_LAYOUT* layout = ctrl_Get(uint32_t(l.line - 1));
      if (layout && !ctrl_InputsPresent(layout)) {
        l.message = MENULOGIC_STRING_DEVICE_MISSING;
        // Short on purpose: it is renewed each time it runs out while the cursor stays, and
        // vanishes soon after the cursor moves on. The test for a finished message above keeps it
        // from replacing another one.
        l.messageTime = 0.05;
      }
    }
  }
  ListDraw(l);
  MessageDraw();
  return 1;
}

int menulogic_KeyBindScreen(MENU_SCREEN*) {
  MENU_KEY_BIND& k = menulogic_KeyBind;
  MENU_GLOBALS& m = menu_Globals;
  CONTROL_LAYOUT* layout = Editing();
  if (Entered()) {
    // Back from the axis screen the cursor stays where it was.
    if (m.previous != &menu_AxisCurve) {
      // A fresh visit starts at the top with no scroll, on action 0 or, if that is not listed, on
      // the first one that is.
      k = MENU_KEY_BIND{};
      k.action = 0;
      if (layout && !Listed(layout, 0)) k.action = NextListed(layout, 0);
    }
    // Coming back from the axis screen, the player is again among the columns of the same action;
    // otherwise an action has to be chosen first.
    k.state = layout && m.previous == &menu_AxisCurve ? MENULOGIC_BIND_COMBO : MENULOGIC_BIND_ACTION;
    menulogic_LayoutList.messageTime = 0.0;
  }
  if (!layout) {
    Label(MENULOGIC_STRING_NOT_SAVED, 160, 100, 1, menu_ColourSetHighlighted(6), MENU_ALIGN_CENTRE);
    return 1;
  }
  // No input is handled in the frame of leaving. Going on to the axis screen does not save, as its
  // changes belong to the same edit. A layout without a path is not written, and a failed write is
  // only logged.
  if (m.state & MENU_STATE_LEFT) {
    // Bindings are written when the screen is left, not only at shut-down.
    if (!(m.pending == &menu_AxisCurve) && layout->path[0] && (layout->options & CONTROL_OPT_MODIFIED) &&
        !ctrl_SaveFile(layout))
      LOG_CALLED_BY();
  } else {
    // While inputs are being taken the back button is one of them.
    if (k.state >= MENULOGIC_BIND_RELEASE) m.input.pressed &= ~(1u << MENU_BUTTON_BACK);
    switch (k.state) {
      case MENULOGIC_BIND_ACTION: BindAction(k, layout); break;
      case MENULOGIC_BIND_COMBO: BindCombo(k, layout); break;
      default: BindCapture(k, layout); break;
    }
  }
  MENU_TEXT_RECORD r = Record(160, 36, 0, MENU_ALIGN_CENTRE);
  char name[CONTROL_NAME_SIZE];
  std::memcpy(name, layout->name, sizeof name);
  name[CONTROL_NAME_SIZE - 1] = 0;
  menudraw_StringGradient(&r, name, menu_ColourSetHighlighted(0));
  BindDraw(k, layout);
  MessageDraw();
  return 1;
}

// Reads the cursor column and state from menulogic_KeyBind. Returns 0 without drawing when there
// is no layout or the action is out of range.
int menulogic_KeyBindLine(const CONTROL_LAYOUT* layout, int32_t action, int32_t y, bool selected) {
  const MENU_KEY_BIND& k = menulogic_KeyBind;
  if (!layout) return 0;
  const bool lineChosen = selected && k.state != MENULOGIC_BIND_ACTION;
  if (action == MENULOGIC_ACTION_FORCE_FEEDBACK) {
    Label(MENULOGIC_STRING_FORCE_FEEDBACK, 16, y, 0, Colours(selected));
    const bool on = (layout->options & CONTROL_OPT_FORCE_FEEDBACK) != 0;
    Label(on ? MENULOGIC_STRING_ON : MENULOGIC_STRING_OFF, 116, y, 0, Colours(selected));
    return 1;
  }
  if (action < 0 || action >= CONTROL_ACTIONS) return 0;
  Label(MENULOGIC_STRING_ACTION_FIRST + uint32_t(action), 16, y, 0, Colours(selected));
  for (int32_t c = 0; c < 3; ++c) {
    MENU_TEXT_RECORD r = Record(116 + 60 * c, y, 0);
    const bool here = lineChosen && k.column == c;
    // Locked outranks chosen, so a locked column stays grey even under the cursor.
    const uint32_t colour = Locked(layout, action, c) ? kLocked
                            : here                    ? kChosen
                                                      : kPlain;
    uint16_t text[kComboChars + 1];
    ComboShort(layout->action[action].combo[c], text);
    if (here && k.state >= MENULOGIC_BIND_RELEASE)
      menudraw_String(&r, "? ? ?", colour);
    else if (text[0])
      menudraw_StringWide(&r, text, colour);
    else
      menudraw_String(&r, "- - -", colour);
  }
  if (action <= 3) {
    const bool here = lineChosen && k.column == MENULOGIC_COLUMN_AXIS;
    // The next step after the three columns at 116, 176 and 236.
    MENU_TEXT_RECORD r = Record(296, y, 0);
    menudraw_String(&r, "...", here ? kChosen : kPlain);
  }
  return 1;
}

int menulogic_AxisCurveScreen(MENU_SCREEN* s) {
  CONTROL_LAYOUT* layout = Editing();
  // An axis number out of range falls back to axis 0, so the calibration table is not read past
  // its three axes.
  const uint32_t axis = menulogic_KeyBind.axis < 3 ? menulogic_KeyBind.axis : 0;
  if (Entered()) {
    g_axisSelection = 0;
    if (layout) {
      // The bytes come from a file: out of their limits they are brought in.
      uint8_t kept[4];
      std::memcpy(kept, layout->calibration[axis], sizeof kept);
      menulogic_AxisClamp(layout->calibration[axis]);
      // Marked only when clamping changed a byte, so a visit alone gives no reason here to write
      // the file.
      if (std::memcmp(kept, layout->calibration[axis], sizeof kept) != 0) Modified(layout);
    }
  }
  // The cast is allowed because the list behind it, g_axisB, is not itself const.
  if (!menu_Selector(s, const_cast<MENU_ELEMENT*>(s->listB), &g_axisSelection, MENU_CUE_LIST)) {
    LOG_CALLED_BY();
    return 0;
  }
  if (!layout) return 1;
  uint8_t* p = layout->calibration[axis];
  const uint16_t sel = g_axisSelection;
  if (sel < 4) {
    const int16_t delta = menu_StepLeftRight(0, -1, 2, kNoCue, 1);
    if (delta > 0) {
      // A step is taken only if it fits whole, so a value cannot pass its limit or wrap around as
      // a byte.
      if (p[sel] <= menulogic_AxisUpper[sel] - MENULOGIC_AXIS_STEP) {
        p[sel] = uint8_t(p[sel] + MENULOGIC_AXIS_STEP);
        menu_SamplePlay(MENULOGIC_SAMPLE_STEP);
      } else {
        menu_SamplePlay(MENULOGIC_SAMPLE_LIMIT);
      }
    } else if (delta < 0) {
      if (p[sel] >= menulogic_AxisLower[sel] + MENULOGIC_AXIS_STEP) {
        p[sel] = uint8_t(p[sel] - MENULOGIC_AXIS_STEP);
        menu_SamplePlay(MENULOGIC_SAMPLE_STEP);
      } else {
        menu_SamplePlay(MENULOGIC_SAMPLE_LIMIT);
      }
    }
    if (delta) Modified(layout);
    // The range keeps a width: the end stays above the dead zone.
    if (sel == 0 && p[0] + MENULOGIC_AXIS_GAP >= p[1]) p[1] = uint8_t(p[0] + MENULOGIC_AXIS_GAP);
    if (sel == 1 && p[1] <= p[0] + MENULOGIC_AXIS_GAP) p[0] = uint8_t(p[1] - MENULOGIC_AXIS_GAP);
  } else if (sel == 4 && menu_SelectPressed()) {
    // The defaults are 0, 128, 128, 128: no dead zone and the other three at full travel. They lie
    // within the limits, so no clamping follows.
    p[0] = 0;
    p[1] = p[2] = p[3] = 128;
    Modified(layout);
    menu_SamplePlay(MENU_SAMPLE_END);
  } else if (sel == 5 && menu_SelectPressed()) {
    Pop();
  }
  // The axis's name, the four values and the curve with the present input.
  const uint32_t firstAction = axis == 0 ? 0 : axis + 1;
  if (axis == 0) {
    // Steering: both halves.
    Label(MENULOGIC_STRING_ACTION_FIRST + 0, 154, 40, 1, menu_ColourSetHighlighted(0), MENU_ALIGN_RIGHT);
    MENU_TEXT_RECORD slash = Record(160, 40, 1, MENU_ALIGN_CENTRE);
    menudraw_StringGradient(&slash, "/", menu_ColourSetHighlighted(0));
    Label(MENULOGIC_STRING_ACTION_FIRST + 1, 166, 40, 1, menu_ColourSetHighlighted(0));
  } else {
    Label(MENULOGIC_STRING_ACTION_FIRST + firstAction, 160, 40, 1, menu_ColourSetHighlighted(0), MENU_ALIGN_CENTRE);
  }
  MENU_TEXT_RECORD r = Record(164, 0, 1, MENU_ALIGN_RIGHT);
  for (uint32_t i = 0; i < 4; ++i) {
    r.y = menu_VirtualY(0, int32_t(70 + 18 * i));
    draw_NumberGradient(&r, p[i], sel == i);
  }
  // The 2D layer draws lines under its panels: the graph stands beside
  // the screen's panel, its frame and curve drawn as lines. The curve is
  // drawn four times a pixel apart, so that it reads as a solid stroke.
  const int32_t gx = 184, gy = 64, gw = 106, gh = 106;
  const MENUDRAW_HOOKS& h = menudraw_HooksGet();
  if (h.lineStrip) {
    const float x0 = menu_VirtualX(0, gx), y0 = menu_VirtualY(0, gy);
    const float x1 = menu_VirtualX(0, gx + gw), y1 = menu_VirtualY(0, gy + gh);
    // Five points for four sides: the first corner is repeated to close the frame.
    const float frame[10] = {x0, y0, x0, y1, x1, y1, x1, y0, x0, y0};
    const uint32_t grey[5] = {kPlain, kPlain, kPlain, kPlain, kPlain};
    h.lineStrip(frame, grey, 5);
  }
  const uint32_t cross = kCross;
  // The lowest bit is always set, so the graph never gets an input of 0; the value shifts by 1 at
  // most.
  const uint32_t input = AxisInput(layout, axis) | 1u;
  for (int32_t k = 0; k < 4; ++k) {
    // The low bit of k shifts the graph right and the next bit shifts it down, giving offsets
    // (0,0), (1,0), (0,1) and (1,1). The cross colour goes with the first pass only, so the cross
    // is not thickened.
    const DRAW_GRAPH_RECT rect{int16_t(menu_VirtualX(0, gx) + (k & 1)), int16_t(menu_VirtualY(0, gy) + (k >> 1)),
                               menu_ScaleWidth(gw), menu_ScaleHeight(gh)};
    draw_AxisCurveGraph(&rect, kCurve, k == 0 ? &cross : nullptr, input, p[0], p[1], p[2], p[3]);
  }
  return 1;
}

// Must run before the three screens are used, since it fills the preload tables and gives the
// records their handlers.
void menulogic_ControlsInstall() {
  PreloadBuild();
  Assign(&menu_Controls, menulogic_ControlsScreen, g_listA, nullptr, &kListPanel, g_listPreload);
  Assign(&menu_KeyBinding, menulogic_KeyBindScreen, g_bindA, nullptr, &kBindPanel, g_bindPreload);
  Assign(&menu_AxisCurve, menulogic_AxisCurveScreen, g_axisA, g_axisB, &kAxisPanel, g_axisPreload);
}
