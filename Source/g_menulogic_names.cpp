// The screens between the main menu and a race: the name keyboard, stage
// information, car set-up, and the saved-game lists.
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "PC/Source/Main/main_Databases.h"
#include "Source/g_Log.h"
#include "Source/g_String.h"
#include "Source/g_draw_menu.h"
#include "Source/g_main.h"
#include "Source/g_menu_internal.h"
#include "Source/g_menu_screens.h"
#include "Source/g_menu_select.h"
#include "Source/g_menudraw.h"
#include "Source/g_menulogic_internal.h"
#include "Source/g_prefs.h"
#include "Source/g_script.h"
#include "Source/g_units.h"

using namespace menulayout;

// Runs the name keyboard, the stage information, the transmission set-up and the saved-game lists,
// as handlers that set up their state on entry and then handle input and draw on each call. Names
// and transmission choices are written straight into game_Globals.prefs, while event_State
// supplies the location, the track and the number of humans, which name entry can raise. Typed
// characters become a cursor move and a select press, so both ways of typing end in KeyAct.
// menulogic_NamesInstall attaches the handlers to their screens, and menulogic_Install does so for
// the whole menu.
MENU_NAME_ENTRY menulogic_NameEntry = {};

namespace {

// menulogic_KeyChar stores the first character of a label, so a label here must be the single
// character it types.
const char* const kKeyLabels[4][10] = {{"A", "B", "C", "D", "E", "F", "G", "H", "I", "J"},
                                       {"K", "L", "M", "N", "O", "P", "Q", "R", "S", "T"},
                                       {"U", "V", "W", "X", "Y", "Z", "0", "1", "2", "3"},
                                       {"4", "5", "6", "7", "8", "9", "!", "-", ".", ":"}};
// Display only: the keys are recognised by column, so the order must match MENULOGIC_KEY_SPACE,
// MENULOGIC_KEY_DELETE and MENULOGIC_KEY_END.
const char* const kBottomLabels[3] = {"SPACE", "DELETE", "END"};

// Locations count from 1, so location 1 is entry 0; the track names below are indexed from 0
// directly.
constexpr uint16_t kLocationNames[7] = {267, 268, 264, 266, 265, 269, 270};
constexpr uint16_t kTrackNames[14] = {243, 244, 245, 252, 246, 247, 248, 249, 250, 251, 253, 254, 255, 256};
// Not indexed by the light alone: menulogic_LightLabel moves some locations one entry on.
constexpr uint16_t kLightLabels[4] = {258, 259, 261, 263};
// First of seven consecutive string ids, one per surface: surface 2 is string 321.
constexpr uint16_t kSurfaceFirst = 319;

bool Entered() {
  if (!(menu_Globals.state & MENU_STATE_ENTERED)) return false;
  menu_Globals.state &= ~MENU_STATE_ENTERED;
  return true;
}
// Only sets the fade target and the flags; the calling handler still runs to the end of its frame.
void EndRun() {
  menu_Globals.fadeTarget = 1.0f;
  menu_Globals.state |= MENU_STATE_EXIT | MENU_STATE_FADE_OUT;
}
// Casting away const is valid only while the list behind listB is itself declared non-const, as
// g_setupB is.
MENU_ELEMENT* ItemsOf(MENU_SCREEN* s) { return const_cast<MENU_ELEMENT*>(s->listB); }

uint32_t Humans() { return event_State.humans; }

// ---- name entry ----
bool g_savedCursor = false;
// The cursor position before typed characters moved it; meaningful only while g_savedCursor is
// true.
int16_t g_savedRow = 0, g_savedColumn = 0;

// Points into the preferences themselves, so a write through it changes the stored name. A slot
// out of range falls back to slot 0.
char* SlotName(uint32_t slot) { return game_Globals.prefs.playerName[slot < PREFS_PLAYERS ? slot : 0]; }

// With the cursor here, one select press accepts a name that is already stored.
void CursorOnEnd(MENU_NAME_ENTRY& n) {
  n.row = 4;
  n.column = MENULOGIC_KEY_END;
}

// Applies the key under the cursor to the current player's name. Two lengths matter: stored is the
// real length of the name, while n.length counts only the characters added since this player's
// turn began.
void KeyAct(MENU_NAME_ENTRY& n) {
  char* name = SlotName(n.slot);
  const uint32_t stored = uint32_t(strnlen(name, PREFS_NAME_SIZE - 1));
  if (n.row == 4 && n.column == MENULOGIC_KEY_END) {
    // Goes on only if there is another human and a preference slot for them. With two humans, END
    // in slot 0 opens slot 1, and END in slot 1 finishes the screen.
    if (n.slot + 1 < Humans() && n.slot + 1 < PREFS_PLAYERS) {
      ++n.slot;
      // Marks the next name as untouched, which decides what its first DELETE does.
      n.length = 0;
      if (SlotName(n.slot)[0]) {
        CursorOnEnd(n);
      } else {
        n.row = 0;
        n.column = 0;
      }
      menu_SamplePlay(MENU_SAMPLE_END);
    } else {
      menu_SamplePlay(MENU_SAMPLE_END);
      // Every player named so far takes part, at least one.
      if (event_State.humans < n.slot + 1) event_State.humans = uint16_t(n.slot + 1);
      EndRun();
    }
    return;
  }
  if (n.row == 4 && n.column == MENULOGIC_KEY_DELETE) {
    // Characters typed in this turn go one at a time; after that the rest goes at once. If "ANN"
    // was stored and an A is added, the first DELETE restores "ANN" and the second empties the
    // name.
    if (n.length > 0 && stored > 0) {
      menu_SamplePlay(MENU_SAMPLE_BACK);
      name[stored - 1] = 0;
      --n.length;
    } else if (n.length == 0 && stored > 0) {
      name[0] = 0;  // a stored name goes with the first DELETE
    } else {
      menu_SamplePlay(MENU_SAMPLE_REFUSED);
    }
    return;
  }
  // The stored name's length decides, so a long name from the settings
  // never grows past its slot.
  if (stored >= MENULOGIC_NAME_MAX) {
    menu_SamplePlay(MENU_SAMPLE_REFUSED);
    return;
  }
  menu_SamplePlay(MENU_SAMPLE_KEY);
  // Appends at the stored length, not at n.length, so typing extends a name that was already
  // there. The new terminator stays inside the field as long as MENULOGIC_NAME_MAX is smaller than
  // PREFS_NAME_SIZE.
  name[stored] = char(menulogic_KeyChar(uint32_t(n.row), uint32_t(n.column)));
  name[stored + 1] = 0;
  ++n.length;
}

// Typed characters move the cursor to their key and press select.
void TypedTake(MENU_NAME_ENTRY& n) {
  const MENULOGIC_HOOKS& h = menulogic_HooksGet();
  if (!h.charPop) return;
  // Bounds the work of one frame should the hook keep delivering characters.
  for (uint32_t guard = 0; guard < 256; ++guard) {
    uint8_t c = h.charPop();
    if (!c) break;
    // The keyboard has capitals only, so lower-case input must be converted to find its key.
    c = string_UpperTable[c];
    for (uint32_t row = 0; row < MENULOGIC_KEY_ROWS; ++row)
      for (uint32_t col = 0; col < menulogic_KeysInRow(row); ++col)
        if (menulogic_KeyChar(row, col) == c && c) {
          // Saves the position only once, as a second character in the same frame would otherwise
          // save the key of the first instead of the player's own place.
          if (!g_savedCursor) {
            g_savedCursor = true;
            g_savedRow = n.row;
            g_savedColumn = n.column;
          }
          n.row = int16_t(row);
          n.column = int16_t(col);
          // menulogic_NameEntryScreen tests the select press right after this function, so the
          // typed key goes through KeyAct like a chosen one.
          menu_Globals.input.pressed |= MENU_INPUT_SELECT;
        }
  }
}

void KeysDraw(const MENU_NAME_ENTRY& n) {
  MENU_TEXT_RECORD r = menulogic_Text;
  r.alignment = MENU_ALIGN_CENTRE;
  r.bank = 1;
  for (uint32_t row = 0; row < MENULOGIC_KEY_ROWS; ++row) {
    r.y = menu_VirtualY(row % 2 ? 4 : 3, int32_t(80 + 14 * row));
    for (uint32_t col = 0; col < menulogic_KeysInRow(row); ++col) {
      const bool cursor = int16_t(row) == n.row && int16_t(col) == n.column;
      // The three wide keys stand at 104, 162 and 220, below a grid that runs from 88 to 88 + 16 *
      // 9 = 232.
      r.x = menu_VirtualX(0, row == 4 ? int32_t(104 + 58 * col) : int32_t(88 + 16 * col));
      r.flags = uint16_t(MENU_FLAG_SHADOW | (cursor ? MENU_FLAG_SELECTED : 0));
      menudraw_StringGradient(&r, menulogic_KeyLabel(row, col),
                              cursor ? menu_ColourSetHighlighted(0) : menu_ColourSetNormal(0));
    }
  }
}

void NameDraw(MENU_NAME_ENTRY& n) {
  char* name = SlotName(n.slot);
  // Ends the field before the string functions read it, in case it holds no terminator.
  name[PREFS_NAME_SIZE - 1] = 0;
  // Changes the stored name itself, not just what is shown.
  string_CapitalizeWords(name);
  n.blink += float(menu_Globals.step);
  // The name with a blinking "_" cursor behind it.
  char shown[PREFS_NAME_SIZE + 2];
  // The underscore is absent up to 0.25 and shown above it; past 0.5 the counter drops by 0.5 and
  // keeps the remainder, so the rhythm does not drift. The buffer is larger than the name field to
  // leave room for it.
  std::snprintf(shown, sizeof shown, "%s%s", name, n.blink > 0.25f ? "_" : "");
  if (n.blink > 0.5f) n.blink -= 0.5f;
  MENU_TEXT_RECORD r = menulogic_Text;
  r.alignment = MENU_ALIGN_LEFT;
  r.x = menu_VirtualX(0, 80);
  r.y = menu_VirtualY(2, 160);
  r.flags = MENU_FLAG_SHADOW;
  r.bank = 1;
  menudraw_StringGradient(&r, shown, menu_ColourSetHighlighted(0));

  r.alignment = MENU_ALIGN_CENTRE;
  r.x = menu_VirtualX(0, 160);
  r.y = menu_VirtualY(1, 60);
  r.flags = MENU_FLAG_HIGHLIGHTED | MENU_FLAG_SHADOW;
  menulogic_PlayerHeadingDraw(&r, n.slot);
}

}  // namespace

// Narrows a 16-bit language string to bytes, with '?' for a character above 0xFF. The text is cut
// to size - 1 characters and ended with a zero; a missing or empty string gives an empty out and
// 0.
int menulogic_StringLatin1(uint32_t id, char* out, uint32_t size) {
  if (!size) return 0;
  const uint16_t* text = prefs_StringGet(id);
  uint32_t n = 0;
  for (; text && text[n] && n + 1 < size; ++n) out[n] = text[n] < 0x100 ? char(text[n]) : '?';
  out[n] = 0;
  return n > 0;
}

void menulogic_PlayerHeadingDraw(MENU_TEXT_RECORD* r, uint32_t slot) {
  char word[48];
  // Without the word from the language strings no heading is drawn at all.
  if (!menulogic_StringLatin1(MENULOGIC_STRING_PLAYER, word, sizeof word)) return;
  char heading[64];
  std::snprintf(heading, sizeof heading, "%s %u", word, unsigned(slot + 1));
  menudraw_StringGradient(r, heading, menu_ColourSetHighlighted(0));
}

namespace {

// ---- stage information ----
const TRACK_INFO* g_stage = nullptr;
// Position of g_stage in the track table, used to ask for the best time; it has a meaning only
// while g_stage is set.
uint32_t g_stageIndex = 0;
MENU_SURFACES g_surfaces = {};
// 0 means there is no map to draw.
uint32_t g_stageMap = 0;

// ---- set-up and saved games ----
uint32_t g_setupSlot = 0;
uint16_t g_setupSelection = 0;
// The shown player's choice as 0 or 1, which picks string 280 or 279.
int16_t g_setupValue = 0;
uint16_t g_loadSelection = 0, g_saveSelection = 0;
uint32_t g_savedGameCount = 0;  // the program keeps no saved games

// Layouts.
MENU_ELEMENT g_nameA[5][4];

// Each label sits 2 units below the y at which menulogic_StageScreen draws its value: 42 against
// 40, 55 against 53, 81 against 79. The gap after 55 is for a second surface, which has no label
// of its own.
MENU_ELEMENT g_stageA[] = {Label(299, 60, 42, MENU_ALIGN_LEFT, 0), Label(300, 60, 55, MENU_ALIGN_LEFT, 0),
                           Label(301, 60, 81, MENU_ALIGN_LEFT, 0),  Label(302, 60, 94, MENU_ALIGN_LEFT, 0),
                           Label(303, 60, 107, MENU_ALIGN_LEFT, 0), End()};
MENU_ELEMENT g_stageB[] = {Item(155, 270, 200, 1, MENU_FLAG_HIGHLIGHTED | MENU_FLAG_SHADOW), End()};
const MENU_SHADE g_stagePanel = {3, 40, 15, 240, 210, MENU_SHADE_FIXED};

MENU_ELEMENT g_setupA[] = {TitleBar(), Title(304), End()};
// The order matters: item 0 is the row whose value left and right change, and
// menulogic_SetupScreen tests for that index.
MENU_ELEMENT g_setupB[] = {Item(277, 60, 80, 1, MENU_FLAG_SHADOW, MENU_ALIGN_LEFT), Item(155, 160, 150), End()};
const MENU_SHADE g_setupPanel = {3, 10, 55, 300, 125, MENU_SHADE_FIXED};
// The two value strings the handler draws itself, in bank 1.
const MENU_PRELOAD g_setupPreload[] = {{280, 1}, {279, 1}, {MENU_PRELOAD_END, 0}};

MENU_ELEMENT g_savedA[] = {TitleBar(), Title(157), End()};
const MENU_SHADE g_savedPanel = {3, 10, 50, 300, 170, MENU_SHADE_FIXED};

void Assign(MENU_SCREEN* s, MENU_HANDLER handler, const MENU_ELEMENT* a, const MENU_ELEMENT* b,
            const MENU_SHADE* panel, const MENU_PRELOAD* preload) {
  // Stores pointers only, so the lists need static storage. The images member is not touched.
  s->handler = handler;
  s->listA = a;
  s->listB = b;
  s->panel = panel;
  s->preload = preload;
}

}  // namespace

// A row outside the keyboard has 0 keys, so loops over it do nothing.
uint32_t menulogic_KeysInRow(uint32_t row) { return row < 4 ? 10 : row == 4 ? 3 : 0; }
const char* menulogic_KeyLabel(uint32_t row, uint32_t column) {
  if (row < 4 && column < 10) return kKeyLabels[row][column];
  if (row == 4 && column < 3) return kBottomLabels[column];
  return "";
}
// DELETE answers with the backspace code so that a typed backspace finds its key. END gives 0,
// which no typed character can match, so only the cursor can reach it.
uint8_t menulogic_KeyChar(uint32_t row, uint32_t column) {
  if (row < 4 && column < 10) return uint8_t(kKeyLabels[row][column][0]);
  if (row == 4 && column == MENULOGIC_KEY_SPACE) return ' ';
  if (row == 4 && column == MENULOGIC_KEY_DELETE) return 0x08;
  return 0;
}

int menulogic_NameEntryScreen(MENU_SCREEN*) {
  MENU_NAME_ENTRY& n = menulogic_NameEntry;
  if (Entered()) {
    n = MENU_NAME_ENTRY{};
    CursorOnEnd(n);
    const MENULOGIC_HOOKS& h = menulogic_HooksGet();
    // Drops characters typed before the screen opened, which would otherwise land in the name.
    if (h.charsClear) h.charsClear();
    g_savedCursor = false;
  }
  n.row = menu_StepUpDown(n.row, 0, MENULOGIC_KEY_ROWS, MENU_CUE_LIST);
  // The row is stepped first because it decides how many columns there are. Moving from column 7
  // of the grid to the bottom row puts the cursor on column 2.
  if (n.column >= int16_t(menulogic_KeysInRow(uint32_t(n.row))))
    n.column = int16_t(menulogic_KeysInRow(uint32_t(n.row)) - 1);
  n.column = menu_StepLeftRight(n.column, 0, int16_t(menulogic_KeysInRow(uint32_t(n.row))), MENU_CUE_LIST, 0);
  KeysDraw(n);
  NameDraw(n);
  // Must follow the drawing and precede the select test: the keys are drawn with the player's own
  // cursor, and the typed press is used in the same frame.
  TypedTake(n);
  if (menu_SelectPressed()) KeyAct(n);
  // Puts the cursor back after a typed key. This cannot undo KeyAct's move to the next player,
  // since that takes END, which typing does not reach.
  if (g_savedCursor) {
    n.row = g_savedRow;
    n.column = g_savedColumn;
    g_savedCursor = false;
  }
  return 1;
}

// Finds the two largest shares in one pass, the old first moving down to second when it is beaten.
// Shares 10, 60, 0, 30 and then zeros give surface 1 with 60 and surface 3 with 30. On a tie the
// lower index comes first. Surface 0 is a valid result, so test the share, not the index, to see
// whether there is one.
MENU_SURFACES menulogic_SurfaceTopTwo(const uint8_t shares[7]) {
  MENU_SURFACES s{0, 0, 0, 0};
  for (uint32_t k = 0; k < 7; ++k) {
    if (shares[k] > s.firstShare) {
      s.second = s.first;
      s.secondShare = s.firstShare;
      s.first = k;
      s.firstShare = shares[k];
    } else if (shares[k] > s.secondShare) {
      s.second = k;
      s.secondShare = shares[k];
    }
  }
  return s;
}

uint32_t menulogic_LocationNameId(uint32_t location) {
  return location >= 1 && location <= 7 ? kLocationNames[location - 1] : 0;
}

uint32_t menulogic_TrackNameId(uint32_t track) { return track < 14 ? kTrackNames[track] : 0; }

uint32_t menulogic_StageMapId(uint32_t location, uint32_t track) {
  // Location 6 has one map for all its tracks. The others have 9 ids each: location 1, track 0 is
  // 9 + 0 + 91 = 100, and location 2, track 3 is 18 + 3 + 91 = 112.
  return location == 6 ? 170 : 9 * location + track + 91;
}

uint32_t menulogic_LightLabel(uint32_t location, uint32_t light) {
  uint32_t k = 0;
  // These combinations take the next label: light 2 gives entry 2, string 261, at location 1 but
  // entry 3, string 263, at location 2. Light 1 at location 5 gives 261 instead of 259. The index
  // is limited to the last entry.
  if ((location == 5 && light == 1) || (light == 2 && (location == 2 || location == 4 || location == 5))) k = 1;
  const uint32_t i = light + k;
  return kLightLabels[i < 4 ? i : 3];
}

int menulogic_StageScreen(MENU_SCREEN*) {
  const uint32_t location = event_State.location, track = event_State.track;
  if (Entered()) {
    g_stage = nullptr;
    // A track id holds the location in its upper half and the track in the lower: location 2,
    // track 3 is 0x20003.
    const uint32_t key = location << 16 | track;
    const GAME_DATABASES& db = main_Databases;
    // Stops at the first match and does nothing without a table, which leaves g_stage null.
    for (uint32_t k = 0; db.tracks && k < db.trackCount && !g_stage; ++k)
      if (db.tracks[k].trackId == key) {
        g_stage = &db.tracks[k];
        g_stageIndex = k;
      }
    g_stageMap = menulogic_StageMapId(location, track);
    if (!menu_ImageMake(g_stageMap)) g_stageMap = 0;  // reported; the screen goes on without it
    const uint8_t none[7] = {};
    // An unknown track is treated as having no surfaces, so both shares are 0.
    g_surfaces = menulogic_SurfaceTopTwo(g_stage ? g_stage->surfaceShare : none);
    menulogic_ScreenEntryTime = menu_Globals.frontEndClock;
  }
  const bool reversed = (event_State.raceOptions & RACE_OPTION_REVERSE) != 0;
  if (g_stageMap) {
    const MENU_IMAGE_RECORD map{5, uint16_t(g_stageMap), menu_VirtualX(0, 130), menu_VirtualY(4, 172),
                                menu_ScaleWidth(96), menu_ScaleHeight(72), 0, 4};
    menudraw_Image(&map, menu_ColourHighlighted(4), reversed ? 0x3C0 : 0xC0);
  }
  MENU_TEXT_RECORD r = menulogic_Text;
  r.flags = MENU_FLAG_SHADOW;
  // Moves the shared record r, captured by reference, so each call places whatever is drawn next.
  auto at = [&](int32_t x, int32_t y) {
    r.x = menu_VirtualX(4, x);
    r.y = menu_VirtualY(0, y);
  };
  // Location name in the title bar, track name beneath it.
  r.colour = 12;
  r.bank = 0;
  r.alignment = MENU_ALIGN_CENTRE;
  at(155, 17);
  if (location >= 1 && location <= 7) {
    r.id = kLocationNames[location - 1];
    menudraw_Text(&r, menu_ColourHighlighted(12));
  }
  r.bank = 2;
  r.alignment = MENU_ALIGN_LEFT;
  at(160, 40);
  if (track < 14) {
    r.id = kTrackNames[track];
    menudraw_Text(&r, menu_ColourHighlighted(12));
  }
  r.bank = 0;
  // Without a track record the screen shows only the names and the map; surfaces, light, length
  // and best time are left out.
  if (g_stage) {
    if (g_surfaces.firstShare) {
      at(190, 53);
      r.id = uint16_t(kSurfaceFirst + g_surfaces.first);
      menudraw_Text(&r, menu_ColourNormal(12));
      at(160, 53);
      draw_NumberWithText(&r, g_surfaces.firstShare, 1);
    }
    if (g_surfaces.secondShare) {
      at(190, 66);
      r.id = uint16_t(kSurfaceFirst + g_surfaces.second);
      menudraw_Text(&r, menu_ColourNormal(12));
      at(160, 66);
      draw_NumberWithText(&r, g_surfaces.secondShare, 1);
    }
    at(160, 79);
    r.id = uint16_t(menulogic_LightLabel(location, event_State.light));
    menudraw_Text(&r, menu_ColourHighlighted(12));
    char length[UNITS_TEXT_SIZE] = {};
    units_LengthFormat(length, float(g_stage->length));
    at(160, 92);
    menudraw_String(&r, length, menu_ColourHighlighted(12));
    const MENULOGIC_HOOKS& h = menulogic_HooksGet();
    at(160, 105);
    // Without a hook the fixed value 240000 is drawn instead.
    draw_RaceTimeText(&r, h.bestTime ? h.bestTime(g_stageIndex, reversed) : 240000);
  }
  // The result is not passed on; this handler returns 1 in each frame.
  menulogic_ItemEnter(0);
  return 1;
}

// Takes the players one after another on the same screen, with g_setupSlot telling whose choice is
// being edited.
int menulogic_SetupScreen(MENU_SCREEN* s) {
  if (Entered()) {
    g_setupSlot = 0;
    g_setupSelection = 0;
    g_setupValue = int16_t(game_Globals.prefs.transmission[0] ? 1 : 0);
    menulogic_ScreenEntryTime = menu_Globals.frontEndClock;
  }
  if (!menu_Selector(s, ItemsOf(s), &g_setupSelection, MENU_CUE_LIST)) {
    LOG_CALLED_BY();
    return 0;
  }
  if (g_setupSelection == 0) {
    g_setupValue = menu_StepLeftRight(g_setupValue, 0, 2, MENU_CUE_SETUP, 1);
    // Written on each frame the row is selected, so the choice is already stored when the screen
    // is left.
    game_Globals.prefs.transmission[g_setupSlot] = uint32_t(g_setupValue);
  }
  MENU_TEXT_RECORD r = menulogic_Text;
  r.flags = MENU_FLAG_SHADOW;
  r.bank = 1;
  r.colour = 5;
  r.alignment = MENU_ALIGN_LEFT;
  r.x = menu_VirtualX(4, 165);
  r.y = menu_VirtualY(0, 80);
  r.id = g_setupValue ? 279 : 280;
  menudraw_TextGradient(&r, g_setupSelection == 0 ? menu_ColourSetHighlighted(5) : menu_ColourSetNormal(5));
  r.alignment = MENU_ALIGN_CENTRE;
  r.x = menu_VirtualX(0, 160);
  r.y = menu_VirtualY(1, 60);
  menulogic_PlayerHeadingDraw(&r, g_setupSlot);
  // While another human follows, a select press on either item moves on to that player; only the
  // last player's press gets to menulogic_ItemEnter. Returning early keeps one press from doing
  // both.
  if (menu_SelectPressed() && g_setupSlot + 1 < Humans() && g_setupSlot + 1 < PREFS_PLAYERS) {
    ++g_setupSlot;
    g_setupValue = int16_t(game_Globals.prefs.transmission[g_setupSlot] ? 1 : 0);
    menu_SamplePlay(MENU_SAMPLE_END);
    return 1;
  }
  return menulogic_ItemEnter(g_setupSelection);
}

// Draws ten rows, from y 50 to 50 + 14 * 9 = 176, in which the selection changes only the colour.
void menulogic_SavedGamesDraw(uint32_t selection, uint32_t) {
  MENU_TEXT_RECORD r = menulogic_Text;
  r.bank = 2;
  r.alignment = MENU_ALIGN_CENTRE;
  r.flags = MENU_FLAG_SHADOW;
  r.colour = 12;
  for (uint32_t i = 0; i < 10; ++i) {
    r.x = menu_VirtualX(i % 2 ? 4 : 3, 160);
    r.y = menu_VirtualY(0, int32_t(50 + 14 * i));
    menudraw_String(&r, "- - -", i == selection ? menu_ColourHighlighted(12) : menu_ColourNormal(12));
  }
}

int menulogic_LoadScreen(MENU_SCREEN*) {
  if (Entered()) g_loadSelection = 0;
  g_loadSelection = uint16_t(menu_StepUpDown(int16_t(g_loadSelection), 0, int16_t(g_savedGameCount), MENU_CUE_LIST));
  menulogic_SavedGamesDraw(g_loadSelection, g_savedGameCount);
  return 1;
}

int menulogic_SaveScreen(MENU_SCREEN*) {
  if (Entered()) g_saveSelection = 0;
  // Allows one row beyond the saved games, up to the ten rows drawn; with no games the end is 1.
  const int16_t end = int16_t(g_savedGameCount + 1 < 10 ? g_savedGameCount + 1 : 10);
  g_saveSelection = uint16_t(menu_StepUpDown(int16_t(g_saveSelection), 0, end, MENU_CUE_LIST));
  menulogic_SavedGamesDraw(g_saveSelection, g_savedGameCount);
  return 1;
}

void menulogic_NamesInstall() {
  MENU_SCREEN* const names[] = {&menu_NameEntryDuel, &menu_NameEntry, &menu_NameEntryKtc, &menu_NameEntryKtcc,
                                &menu_NameEntryKtt};
  // Runs parallel to names: entry k is the subheading of screen k, and the first two screens share
  // one.
  const uint16_t kinds[] = {179, 179, 176, 178, 177};
  for (uint32_t k = 0; k < 5; ++k) {
    g_nameA[k][0] = TitleBar();
    g_nameA[k][1] = Title(144);
    g_nameA[k][2] = Label(kinds[k], 160, 40, MENU_ALIGN_CENTRE, 1, 6, MENU_FLAG_HIGHLIGHTED | MENU_FLAG_SHADOW);
    g_nameA[k][3] = End();
    Assign(names[k], menulogic_NameEntryScreen, g_nameA[k], nullptr, nullptr, nullptr);
  }
  // The stage screen names its location, track, surfaces and light at run
  // time: all of them are prepared on entry.
  static MENU_PRELOAD stagePreload[64];
  // Uses 7 + 14 + 7 + 4 entries and a terminator, 33 of the 64. The bank beside each id must match
  // the one menulogic_StageScreen draws it in: 2 for track names, 0 for the rest.
  uint32_t n = 0;
  for (uint16_t id : kLocationNames) stagePreload[n++] = {id, 0};
  for (uint16_t id : kTrackNames) stagePreload[n++] = {id, 2};
  for (uint16_t id = kSurfaceFirst; id < kSurfaceFirst + 7; ++id) stagePreload[n++] = {id, 0};
  for (uint16_t id : kLightLabels) stagePreload[n++] = {id, 0};
  stagePreload[n] = {MENU_PRELOAD_END, 0};
  // These screens share the g_stage variables, which are filled again each time one of them is
  // entered.
  for (MENU_SCREEN* s : {menu_ScreenTable[MENU_SCREEN_STAGE], menu_ScreenTable[MENU_SCREEN_STAGE2], &menu_StageCopy})
    Assign(s, menulogic_StageScreen, g_stageA, g_stageB, &g_stagePanel, stagePreload);
  for (MENU_SCREEN* s : {menu_ScreenTable[MENU_SCREEN_SETUP], &menu_SetupCopy})
    Assign(s, menulogic_SetupScreen, g_setupA, g_setupB, &g_setupPanel, g_setupPreload);
  Assign(menu_ScreenTable[MENU_SCREEN_SAVED_GAMES], menulogic_LoadScreen, g_savedA, nullptr, &g_savedPanel, nullptr);
  Assign(menu_ScreenTable[MENU_SCREEN_SAVE], menulogic_SaveScreen, g_savedA, nullptr, &g_savedPanel, nullptr);
}

// menu_ScreensInstall comes last, after the modules have filled in their screens.
void menulogic_Install() {
  menulogic_FrontInstall();
  menulogic_NamesInstall();
  menulogic_LineupInstall();
  menulogic_ChampInstall();
  menu_ScreensInstall();
}
