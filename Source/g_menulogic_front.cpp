// The screens that frame the game: title, main menu, credits, the quit
// confirmations, the location and list screens, the menus between the
// races of an event, and the generic item action.
#include <cmath>
#include <cstring>
#include <initializer_list>

#include "Source/g_Log.h"
#include "Source/g_draw_menu.h"
#include "Source/g_main.h"
#include "Source/g_menu_screens.h"
#include "Source/g_menu_select.h"
#include "Source/g_menudraw.h"
#include "Source/g_menulogic.h"
#include "Source/g_menulogic_internal.h"
#include "Source/g_script.h"

using namespace menulayout;

// These are per-call screen handlers, with the element lists they show and the installer that
// binds both to the engine's screen records. A handler consumes the one-shot entered flag, draws
// or updates its content, and on select either follows a link to another screen or sets state bits
// that start a fade out. Screens with a choice run menu_Selector first, then act on the index it
// leaves in a file-level selection variable. menulogic_FrontInstall has to run before the screens
// are used, because it fills in the handlers and builds the event menus' lists. Drawing code
// copies the text record below and changes the copy, so its defaults hold for every caller.
MENU_TEXT_RECORD menulogic_Text = {6, 0, 160, 0, MENU_ALIGN_CENTRE, 0, 1, 5};
// Start of the network wait, in the units of menu_Globals.frontEndClock. menulogic_ContinueScreen
// stamps it on entry and menulogic_ItemEnter measures from it.
uint32_t menulogic_ScreenEntryTime = 0;

namespace {

MENULOGIC_HOOKS g_hooks = {};

// Handlers use these selections as indices into their item lists. The main menu's is not reset on
// entry, so it keeps the last choice; the quit and event menus go back to 0 each time.
uint16_t g_mainSelection = 0;
uint16_t g_quitSelection = 0;
uint16_t g_eventQuitSelection = 0;
uint16_t g_eventMenuSelection = 0;
// Seconds of scrolling so far, advanced by menu_Globals.step.
double g_creditsTime = 0.0;
// Seconds left until the title prompt next toggles.
double g_blink = 0.0;

// Tests and clears the flag in one go, so only the first call after an entry returns true. A
// handler that passes control to another must leave this call to one of them, or the second misses
// its set-up.
bool Entered() {
  if (!(menu_Globals.state & MENU_STATE_ENTERED)) return false;
  menu_Globals.state &= ~MENU_STATE_ENTERED;
  return true;
}

// Only raises state bits: the fade and the exit happen later. The fade-out bit also makes
// menulogic_ItemEnter ignore further input.
void EndRun() {
  menu_Globals.fadeTarget = 1.0f;
  menu_Globals.state |= MENU_STATE_EXIT | MENU_STATE_FADE_OUT;
}
// Same fade as EndRun, but with the pop bit in place of the exit bit.
void GoBack() {
  menu_Globals.fadeTarget = 1.0f;
  menu_Globals.state |= MENU_STATE_POP | MENU_STATE_FADE_OUT;
}

void Music() {
  if (g_hooks.music) g_hooks.music(MENULOGIC_TITLE_MUSIC);
}

// Screen layouts. Positions are in the 320 x 240 virtual screen. A zero
// panel is fitted around the items on every entry.
const MENU_SHADE kFitted = {3, 0, 0, 0, 0, 0};
MENU_ELEMENT g_titleA[] = {Item(141, 160, 200, 1, MENU_FLAG_HIGHLIGHTED | MENU_FLAG_SHADOW), End()};
MENU_ELEMENT g_mainA[] = {TitleBar(), End()};
// The order is fixed by menulogic_MainMenu, which treats index 0 as the race item and index 4 as
// quit, and passes the index to menu_GotoScreen.
MENU_ELEMENT g_mainB[] = {Item(156, 160, 50, 0), Item(157, 160, 70, 0), Item(161, 160, 90, 0),
                          Item(164, 160, 110, 0), Item(165, 160, 130, 0), End()};
MENU_ELEMENT g_creditsA[] = {TitleBar(), Title(164), End()};
MENU_ELEMENT g_quitA[] = {TitleBar(), Title(165), End()};
// Index 0 goes back and index 1 quits. Entry selects index 0, so pressing select at once does not
// quit.
MENU_ELEMENT g_quitB[] = {Item(379, 160, 92), Item(378, 160, 110), End()};
MENU_ELEMENT g_eventQuitA[] = {TitleBar(), Title(508), End()};
// Same order as g_quitB: the handler aborts the event on index 1 and goes back on any other.
MENU_ELEMENT g_eventQuitB[] = {Item(379, 160, 92), Item(378, 160, 110), End()};
MENU_ELEMENT g_listA[] = {TitleBar(), Title(151), End()};
MENU_ELEMENT g_carA[] = {TitleBar(), Title(275), End()};
MENU_ELEMENT g_repairA[] = {TitleBar(), Title(286), End()};
MENU_ELEMENT g_ladderA[] = {TitleBar(), Title(317), End()};
MENU_ELEMENT g_lineupA[] = {TitleBar(), Title(315), End()};
MENU_ELEMENT g_standingsA[] = {TitleBar(), Title(554), End()};
// Pairs of text id and bank. They have to match what menulogic_ListScreen draws: 242 and 240, both
// in bank 1.
const MENU_PRELOAD g_listPreload[] = {{242, 1}, {240, 1}, {MENU_PRELOAD_END, 0}};

// Location screens: the event's location in large letters, and continue.
MENU_ELEMENT g_locationA[] = {TitleBar(), End()};
MENU_ELEMENT g_locationB[] = {Item(155, 270, 200, 1, MENU_FLAG_HIGHLIGHTED | MENU_FLAG_SHADOW), End()};
// Seven location names plus the end marker, filled in by menulogic_FrontInstall.
MENU_PRELOAD g_locationPreload[8];

// The menus between the races: title, the event's kind, the items.
struct EventMenu {
  uint32_t id;
  // Text id of the label under the title.
  uint16_t kind;
  // Puts item 503 first, which moves every later item down by one index.
  bool save;
  bool trophy;  // the trophy's three standings in place of standings and ladder
};
constexpr EventMenu kEventMenus[] = {
    {MENU_SCREEN_DVLIMWOS, 179, false, false}, {MENU_SCREEN_KTCIMWS, 176, true, false},
    {MENU_SCREEN_KTCIMWOS, 176, false, false}, {MENU_SCREEN_KTCCIMWS, 178, true, false},
    {MENU_SCREEN_KTCCIMWOS, 178, false, false}, {MENU_SCREEN_KTTIMWS, 177, true, true},
    {MENU_SCREEN_KTTIMWOS, 177, false, true}};
constexpr uint32_t kEventMenuCount = sizeof kEventMenus / sizeof kEventMenus[0];
MENU_ELEMENT g_eventA[kEventMenuCount][4];
// The longest menu, with save and trophy, has six items and an end marker, so seven of the eight
// slots are used.
MENU_ELEMENT g_eventB[kEventMenuCount][8];

// Builds both lists for each row of kEventMenus at the same index k. An item's position is also
// the index menulogic_ItemEnter looks up in the screen's links, so adding or reordering items here
// means changing the links too.
void EventMenusBuild() {
  for (uint32_t k = 0; k < kEventMenuCount; ++k) {
    const EventMenu& e = kEventMenus[k];
    g_eventA[k][0] = TitleBar();
    g_eventA[k][1] = Title(143);
    g_eventA[k][2] = Label(e.kind, 160, 45, MENU_ALIGN_CENTRE, 1, 6, MENU_FLAG_HIGHLIGHTED | MENU_FLAG_SHADOW);
    g_eventA[k][3] = End();
    // Room for exactly the longest case: 503, 502, 504, 505, 506, 508. One more item needs a
    // larger array.
    uint16_t items[6];
    uint32_t n = 0;
    if (e.save) items[n++] = 503;
    items[n++] = 502;
    if (e.trophy) {
      items[n++] = 504;
      items[n++] = 505;
      items[n++] = 506;
    } else {
      items[n++] = 506;
      items[n++] = 507;
    }
    items[n++] = 508;
    // Rows are 20 apart from 80, so six items end at y = 180.
    for (uint32_t i = 0; i < n; ++i) g_eventB[k][i] = Item(items[i], 160, int16_t(80 + 20 * i));
    g_eventB[k][n] = End();
  }
}

void Assign(MENU_SCREEN* s, MENU_HANDLER handler, const MENU_ELEMENT* a, const MENU_ELEMENT* b,
            const MENU_SHADE* panel = nullptr, const MENU_PRELOAD* preload = nullptr) {
  s->handler = handler;
  s->listA = a;
  s->listB = b;
  s->panel = panel;
  s->preload = preload;
}

// The handlers change the selected flags of the stored items.
MENU_ELEMENT* ItemsOf(MENU_SCREEN* s) { return const_cast<MENU_ELEMENT*>(s->listB); }

}  // namespace

// Copies the struct, so the caller need not keep it. Null clears every hook, and callers here test
// each one before use.
void menulogic_HooksSet(const MENULOGIC_HOOKS* hooks) { g_hooks = hooks ? *hooks : MENULOGIC_HOOKS{}; }
const MENULOGIC_HOOKS& menulogic_HooksGet() { return g_hooks; }

// The sum is done in 64 bits so that a late entry time plus the wait can't wrap. Division rounds
// down: 25000 units left gives 2 and 9999 gives 0, so the count can show 0 for up to a second
// before the wait ends. Past the end it stays at 0.
int32_t menulogic_NetworkSecondsLeft(uint32_t entryTime, uint32_t clock) {
  const int64_t remaining = int64_t(entryTime) + MENULOGIC_NETWORK_WAIT - int64_t(clock);
  return remaining > 0 ? int32_t(remaining / 10000) : 0;
}

// Acts on select, or in a network game on the end of the wait, using item as the index into the
// screen's links. An item with a link opens that screen; without one the menu run ends. It returns
// 1 in every case, so a failed screen change is logged but not reported to the caller.
int menulogic_ItemEnter(uint32_t item) {
  MENU_GLOBALS& m = menu_Globals;
  const bool network = (game_Globals.flags & GAME_FLAG_NETWORK) != 0;
  bool timedOut = false;
  if (network) {
    const int32_t left = menulogic_NetworkSecondsLeft(menulogic_ScreenEntryTime, m.frontEndClock);
    // Compared on the raw clock, since the whole seconds in left reach 0 too early.
    timedOut = int64_t(m.frontEndClock) >= int64_t(menulogic_ScreenEntryTime) + MENULOGIC_NETWORK_WAIT;
    MENU_TEXT_RECORD r = menulogic_Text;
    r.x = menu_VirtualX(0, 295);
    r.y = menu_VirtualY(0, 215);
    r.alignment = MENU_ALIGN_LEFT;
    r.flags = 0;
    r.bank = 1;
    r.colour = 12;
    draw_Number(&r, uint32_t(left), 0);
  }
  const bool busy = (m.state & (MENU_STATE_FADE_IN | MENU_STATE_FADE_OUT | MENU_STATE_LEAVING)) != 0;
  // Once the wait is over timedOut stays true on every call, so the busy test is what stops the
  // action repeating during a fade.
  if (busy || !((m.input.pressed & MENU_INPUT_SELECT) || timedOut)) return 1;
  MENU_SCREEN* s = m.current;
  // Index 0 is a valid link slot; a null entry in it means the item has no screen.
  if (s && s->links && item < s->linkCount && s->links[item]) {
    if (!menu_GotoScreen(item)) LOG_CALLED_BY();  // the screen stays
    return 1;
  }
  menu_SamplePlay(MENU_SAMPLE_END);
  EndRun();
  return 1;
}

int menulogic_TitleScreen(MENU_SCREEN* s) {
  if (Entered()) {
    menu_AttractTimerSet(MENULOGIC_ATTRACT_SECONDS);
    g_blink = 0.25;
    Music();
  }
  g_blink -= menu_Globals.step;
  if (g_blink < 0.0) {
    MENU_ELEMENT* prompt = const_cast<MENU_ELEMENT*>(s->listA);
    // Flips the hidden bit in the stored element itself, so the state carries over between calls.
    if (prompt && prompt[0].type != MENU_ELEMENT_END) prompt[0].text.flags ^= MENU_FLAG_HIDDEN;
    // Adding the period instead of setting it keeps the overshoot: 0.01 left with a step of 0.03
    // gives -0.02, then 0.23. At most one toggle happens per call.
    g_blink += 0.25;
  }
  return menulogic_ItemEnter(0);
}

int menulogic_MainMenu(MENU_SCREEN* s) {
  if (Entered()) {
    menu_AttractTimerSet(MENULOGIC_ATTRACT_SECONDS);
    Music();
  }
  // The selector updates g_mainSelection, so it has to run before the select test below. Its
  // failure is the one case where this handler returns 0.
  if (!menu_Selector(s, ItemsOf(s), &g_mainSelection, MENU_CUE_MAIN)) {
    LOG_CALLED_BY();
    return 0;
  }
  // Without links there is nowhere to go, and select then leaves the event state and mode
  // untouched.
  if (menu_SelectPressed() && s->links) {
    event_State.group = 0;
    if (g_mainSelection == 0) {
      event_State.humans = 1;
      menu_Globals.mode = MENULOGIC_MODE_RACE;
    } else if (g_mainSelection == 4) {
      // Quit clears the script's loop mark as well as raising the quit flag; menulogic_QuitScreen
      // does the same.
      if (g_hooks.scriptLoopMarkClear) g_hooks.scriptLoopMarkClear();
      game_Globals.flags |= GAME_FLAG_QUIT;
      menu_Globals.mode = 0;
    } else {
      menu_Globals.mode = 0;
    }
    if (!menu_GotoScreen(g_mainSelection)) LOG_CALLED_BY();
  }
  return 1;
}

// A leading @ marks a heading and is not drawn. An empty string leaves a blank row that still
// takes its 20 units, and the null pointer ends the table, so it must stay last. In the German
// table some words are split into two literals because a hex escape takes in every hex digit after
// it: \xdf followed directly by "en" would be read as \xdfe.
const char* const menulogic_CreditLines[] = {
    "@KvollTrenbok",
    "A rally game of snow, gravel and tarmac",
    "made by the KvollTrenbok team",
    "@Game design",
    "The KvollTrenbok design team",
    "Events, championships and cups",
    "@Programming",
    "Game flow and front end",
    "Car physics and handling",
    "3D engine and effects",
    "Computer drivers and network play",
    "@Tracks and terrain",
    "The KvollTrenbok track builders",
    "Roads, scenery and light maps",
    "@Cars and liveries",
    "The KvollTrenbok car workshop",
    "Bodies, wheels and colours",
    "@Menus and pictures",
    "The KvollTrenbok art team",
    "Fonts, pictures and screens",
    "@Sound and music",
    "The KvollTrenbok sound team",
    "Engines, tyres and weather",
    "Title and menu music",
    "@Co-driver",
    "Pace notes and calls",
    "from the KvollTrenbok co-driver desk",
    "@Tools",
    "The demo data builder",
    "Package, replay and track tools",
    "@Testing",
    "The KvollTrenbok test drivers",
    "Every stage on every surface",
    "@Thanks to",
    "Every rally club that let us",
    "watch from the ditch",
    "@Made with",
    "FreeType, SDL, OpenAL Soft,",
    "libsndfile, FFmpeg and espeak-ng",
    "",
    "Thank you for playing",
    "KvollTrenbok team",
    "",
    nullptr};

// The same in German, Latin-1 as the fonts hold it.
const char* const menulogic_CreditLinesGerman[] = {
    "@KvollTrenbok",
    "Rallye auf Schnee, Schotter und Asphalt",
    "vom KvollTrenbok-Team",
    "@Spielentwurf",
    "Das KvollTrenbok-Entwurfsteam",
    "Meisterschaften, Pokale und Rennen",
    "@Programmierung",
    "Spielablauf und Men\xfcs",
    "Fahrphysik und Fahrverhalten",
    "3D-Grafik und Effekte",
    "Computerfahrer und Netzwerkspiel",
    "@Strecken und Gel\xe4nde",
    "Die KvollTrenbok-Streckenbauer",
    "Stra\xdf" "en, Landschaft und Licht",
    "@Wagen und Lackierungen",
    "Die KvollTrenbok-Wagenwerkstatt",
    "Karosserien, R\xe4" "der und Farben",
    "@Men\xfcs und Bilder",
    "Das KvollTrenbok-Grafikteam",
    "Schriften, Bilder und Bildschirme",
    "@Ton und Musik",
    "Das KvollTrenbok-Tonteam",
    "Motoren, Reifen und Wetter",
    "Titel- und Men\xfcmusik",
    "@Beifahrer",
    "Gebetbuch und Ansagen",
    "vom KvollTrenbok-Beifahrerpult",
    "@Werkzeuge",
    "Der Baukasten der Demodaten",
    "Paket-, Replay- und Streckenwerkzeuge",
    "@Testfahrten",
    "Die KvollTrenbok-Testfahrer",
    "Jede Pr\xfc" "fung auf jedem Belag",
    "@Dank an",
    "Jeden Rallyeclub, der uns",
    "vom Graben aus zusehen lie\xdf",
    "@Gemacht mit",
    "FreeType, SDL, OpenAL Soft,",
    "libsndfile, FFmpeg und espeak-ng",
    "",
    "Danke f\xfcr das Spielen",
    "KvollTrenbok-Team",
    "",
    nullptr};

// Any name other than exactly "Deutsch", null included, gives the English lines.
const char* const* menulogic_CreditLinesFor(const char* languageName) {
  return languageName && std::strcmp(languageName, "Deutsch") == 0 ? menulogic_CreditLinesGerman
                                                                    : menulogic_CreditLines;
}

// Recomputes every line's position from the elapsed time, so no scroll state is kept per line. At
// 2.0 seconds the offset is 100 and y starts at 140; the first heading lands at 150 and the next
// line at 170.
int menulogic_CreditsScreen(MENU_SCREEN*) {
  if (Entered()) g_creditsTime = 0.0;
  const int32_t offset = int32_t(std::trunc(g_creditsTime * 50.0));
  int32_t y = 240 - offset;
  MENU_TEXT_RECORD r = menulogic_Text;
  r.alignment = MENU_ALIGN_CENTRE;
  r.flags = MENU_FLAG_SHADOW;
  r.bank = 1;
  bool drawn = false;
  const MENULOGIC_HOOKS& hooks = menulogic_HooksGet();
  const char* const* lines = menulogic_CreditLinesFor(hooks.languageName ? hooks.languageName() : nullptr);
  for (uint32_t k = 0; lines[k]; ++k) {
    const char* line = lines[k];
    const bool heading = line[0] == '@';
    if (heading) y += 10;
    // The limit is 250, not 240, because the first line is a heading and starts at 240 + 10. It
    // has to count as drawn at time 0, or the restart below would keep resetting the clock.
    if (y > 250) break;
    // Lines above the top are skipped but still advance y, which keeps the later ones in place.
    if (y >= -30) {
      r.x = menu_VirtualX(3, 160);
      r.y = menu_VirtualY(0, y);
      menudraw_StringGradient(&r, heading ? line + 1 : line, menu_ColourSetHighlighted(heading ? 0 : 5));
      drawn = true;
    }
    y += 20;
  }
  // Nothing drawn means the last line has left the top, so the credits start again.
  if (!drawn) g_creditsTime = 0.0;
  g_creditsTime += menu_Globals.step;
  return menulogic_ItemEnter(0);
}

int menulogic_QuitScreen(MENU_SCREEN* s) {
  if (Entered()) g_quitSelection = 0;
  // Drawn before the selector so that the items come out on top of the panel.
  menudraw_Panel(MENU_PANEL_LAYER, menu_ScaleWidth(60), menu_ScaleHeight(85), menu_ScaleWidth(200),
                 menu_ScaleHeight(45));
  if (!menu_Selector(s, ItemsOf(s), &g_quitSelection, MENU_CUE_LIST)) {
    LOG_CALLED_BY();
    return 0;
  }
  if (!menu_SelectPressed()) return 1;
  if (g_quitSelection == 1) {
    if (g_hooks.scriptLoopMarkClear) g_hooks.scriptLoopMarkClear();
    game_Globals.flags |= GAME_FLAG_QUIT;
  } else {
    menu_SamplePlay(MENU_SAMPLE_BACK);
    GoBack();
  }
  return 1;
}

int menulogic_EventQuitScreen(MENU_SCREEN* s) {
  if (Entered()) g_eventQuitSelection = 0;
  if (!menu_Selector(s, ItemsOf(s), &g_eventQuitSelection, MENU_CUE_LIST)) {
    LOG_CALLED_BY();
    return 0;
  }
  if (!menu_SelectPressed()) return 1;
  if (g_eventQuitSelection == 1) {
    EndRun();
    // Marks the race as aborted, in addition to ending the menu run.
    event_State.raceFlags |= EVENT_RACE_FLAG_ABORT;
  } else {
    GoBack();
  }
  return 1;
}

// Leaves the entered flag alone, because menulogic_ContinueScreen needs it to stamp the entry
// time. A name id of 0 means no text, but select still works.
int menulogic_LocationScreen(MENU_SCREEN* s) {
  const uint32_t name = menulogic_LocationNameId(event_State.location);
  if (name) {
    MENU_TEXT_RECORD r = menulogic_Text;
    r.id = uint16_t(name);
    r.bank = 2;
    r.alignment = MENU_ALIGN_CENTRE;
    r.flags = MENU_FLAG_SHADOW;
    r.x = menu_VirtualX(4, 160);
    r.y = menu_VirtualY(0, 100);
    menudraw_TextGradient(&r, menu_ColourSetHighlighted(5));
  }
  return menulogic_ContinueScreen(s);
}

int menulogic_ContinueScreen(MENU_SCREEN*) {
  if (Entered()) menulogic_ScreenEntryTime = menu_Globals.frontEndClock;
  if (menu_SelectPressed()) {
    menu_SamplePlay(MENU_SAMPLE_END);
    EndRun();
  }
  return 1;
}

int menulogic_ListScreen(MENU_SCREEN*) {
  MENU_TEXT_RECORD r = menulogic_Text;
  r.colour = 0;
  r.flags = MENU_FLAG_SHADOW;
  r.bank = 1;
  r.alignment = MENU_ALIGN_CENTRE;
  r.x = menu_VirtualX(0, 160);
  r.id = 242;
  r.y = menu_VirtualY(1, 50);
  menudraw_TextGradient(&r, menu_ColourSetHighlighted(0));
  r.id = 240;
  r.y = menu_VirtualY(1, 70);
  menudraw_TextGradient(&r, menu_ColourSetHighlighted(0));
  r.colour = 12;
  const MENU_GLOBALS& m = menu_Globals;
  // A null list draws no rows. The limit of seven puts the last row at 90 + 20 * 6 = 210.
  for (uint32_t i = 0; m.listCars && i < m.listCount && i < 7; ++i) {
    r.y = menu_VirtualY(1, int32_t(90 + 20 * i));
    draw_CarName(&r, m.listCars[i], 1);
  }
  if (menu_SelectPressed()) {
    menu_SamplePlay(MENU_SAMPLE_END);
    EndRun();
  }
  return 1;
}

int menulogic_EventMenuScreen(MENU_SCREEN* s) {
  if (Entered()) g_eventMenuSelection = 0;
  if (!menu_Selector(s, ItemsOf(s), &g_eventMenuSelection, MENU_CUE_LIST)) {
    LOG_CALLED_BY();
    return 0;
  }
  // The row index doubles as the link index, so each menu's links must follow the item order made
  // by EventMenusBuild.
  return menulogic_ItemEnter(g_eventMenuSelection);
}

// Assign overwrites all five fields, so a panel or preload left out here becomes null, whatever
// the record held before.
void menulogic_FrontInstall() {
  Assign(menu_ScreenTable[MENU_SCREEN_START], menulogic_TitleScreen, g_titleA, nullptr);
  Assign(menu_ScreenTable[MENU_SCREEN_MAIN], menulogic_MainMenu, g_mainA, g_mainB, &kFitted);
  Assign(&menu_Credits, menulogic_CreditsScreen, g_creditsA, nullptr);
  Assign(&menu_QuitConfirm, menulogic_QuitScreen, g_quitA, g_quitB);
  Assign(&menu_EventQuitConfirm, menulogic_EventQuitScreen, g_eventQuitA, g_eventQuitB);
  // The location screens show where the event goes; select goes on with
  // the script (the screens have no choice of their own).
  for (uint32_t l = 1; l <= 7; ++l) g_locationPreload[l - 1] = {uint16_t(menulogic_LocationNameId(l)), 2};
  g_locationPreload[7] = {MENU_PRELOAD_END, 0};
  for (uint32_t id : {MENU_SCREEN_LOCATION, MENU_SCREEN_LOCATION2, MENU_SCREEN_LOCATION4})
    Assign(menu_ScreenTable[id], menulogic_LocationScreen, g_locationA, g_locationB, nullptr, g_locationPreload);
  Assign(&menu_LocationCopy, menulogic_LocationScreen, g_locationA, g_locationB, nullptr, g_locationPreload);
  // Screens whose own content comes with their handlers: until then they
  // show their title and select goes on with the script, so that an
  // event's "menu" commands never wait for ever.
  Assign(menu_ScreenTable[MENU_SCREEN_CAR], menulogic_ContinueScreen, g_carA, nullptr);
  Assign(&menu_CarCopy, menulogic_ContinueScreen, g_carA, nullptr);
  Assign(menu_ScreenTable[MENU_SCREEN_REPAIR], menulogic_ContinueScreen, g_repairA, nullptr);
  for (uint32_t id : {MENU_SCREEN_LADDER1, MENU_SCREEN_LADDER2, MENU_SCREEN_LADDER3})
    Assign(menu_ScreenTable[id], menulogic_ContinueScreen, g_ladderA, nullptr);
  Assign(&menu_LadderCopy, menulogic_ContinueScreen, g_ladderA, nullptr);
  for (uint32_t id : {MENU_SCREEN_LINEUP1, MENU_SCREEN_LINEUP2})
    Assign(menu_ScreenTable[id], menulogic_ContinueScreen, g_lineupA, nullptr);
  for (uint32_t id : {MENU_SCREEN_STANDINGS1, MENU_SCREEN_STANDINGS2, MENU_SCREEN_STANDINGS3, MENU_SCREEN_STANDINGS4})
    Assign(menu_ScreenTable[id], menulogic_ContinueScreen, g_standingsA, nullptr);
  for (MENU_SCREEN& s : menu_StandingsCopy) Assign(&s, menulogic_ContinueScreen, g_standingsA, nullptr);
  Assign(menu_ScreenTable[MENU_SCREEN_LIST], menulogic_ListScreen, g_listA, nullptr, nullptr, g_listPreload);
  EventMenusBuild();
  // The same k picks the screen id and its lists, so the order of kEventMenus can change freely.
  for (uint32_t k = 0; k < kEventMenuCount; ++k)
    Assign(menu_ScreenTable[kEventMenus[k].id], menulogic_EventMenuScreen, g_eventA[k], g_eventB[k], &kFitted);
}
