// The championship set-up branch, the best-times viewer, the trophy grid
// and the driver roster.
#include "Source/g_menulogic_champ.h"

#include <algorithm>
#include <cstring>

#include "PC/Source/Main/main_Databases.h"
#include "Source/g_Log.h"
#include "Source/g_draw_menu.h"
#include "Source/g_hiscore.h"
#include "Source/g_main.h"
#include "Source/g_menu_internal.h"
#include "Source/g_menu_screens.h"
#include "Source/g_menu_select.h"
#include "Source/g_menudraw.h"
#include "Source/g_menulogic_internal.h"
#include "Source/g_prefs.h"
#include "Source/g_script.h"

using namespace menulayout;

// One of the two marks is at 3, meaning none, while the other picks a mark with 0 to 2; both at 3
// is the corner mark. The steps in menulogic_TrophyScreen keep this rule.
MENULOGIC_TROPHY menulogic_Trophy = {3, 0};
MENULOGIC_BEST_TIMES menulogic_BestTimes = {};
// An index into main_Databases.drivers, not a driver id. The driver list sets it before it opens
// the profile, and the profile takes the name, speech, portrait and profile row from it.
uint32_t menulogic_ProfileDriver = 0;

namespace {

// Starts with no hooks, so the callers below test each pointer before they use it.
MENULOGIC_ROSTER_HOOKS g_rosterHooks = {};

// Strings of these screens.
enum : uint16_t {
  kBack = 154,
  kContinue = 155,
  kTitleEvent = 143,
  kTitleChampionship = 157,
  kTitleTrophy = 197,
  kAllCars = 198,
  kCaptionReward = 237,
  kLocked = 238,
  kComplete = 239,
  kLabelStage = 299,
  kLabelCar = 333,
  kForward = 382,
  kReverse = 381,
  kTitlePlayers = 571,
  kTitleLocation = 572,
  kTitleLevel = 573,
  kTitleBestTimes = 574,
  kLabelLocation = 575,
  kLabelDirection = 576,
  kTitleDrivers = 577,
  kHearDriver = 578,
  kLabelName = 346,
};

// The location labels of the best-times viewer by location - 1.
constexpr uint16_t kBestLocationLabels[8] = {267, 268, 264, 266, 265, 269, 270, 271};
// Class names by sub-mode 1..3, and the mixed class (0).
constexpr uint16_t kClassNames[4] = {179, 176, 178, 177};
constexpr uint16_t kLevelNames[MENULOGIC_LEVELS] = {225, 226, 227};

// Consumes the entry mark, so one visit to a screen gives true once. A second call in the same
// frame gives false, hence a handler must do all its entry work behind a single call.
bool Entered() {
  if (!(menu_Globals.state & MENU_STATE_ENTERED)) return false;
  menu_Globals.state &= ~MENU_STATE_ENTERED;
  return true;
}
void EndRun() {
  menu_Globals.fadeTarget = 1.0f;
  menu_Globals.state |= MENU_STATE_EXIT | MENU_STATE_FADE_OUT;
}
// Drops the const of the record's list so that flags can be written into it. This works because
// the lists of this source are plain arrays; a list declared const must not be written through it.
MENU_ELEMENT* ItemsOf(MENU_SCREEN* s) { return const_cast<MENU_ELEMENT*>(s->listB); }
// Back is known by its link and not by its position, so items can be added before it. A screen
// without links has no Back here, and its handler then takes every item as a choice.
bool IsBack(const MENU_SCREEN* s, uint32_t item) {
  return s->links && item < s->linkCount && s->links[item] == &menu_LinkBack;
}

// Works on a copy, so a handler can change alignment, colour and id without touching
// menulogic_Text. Fields not set here keep the values of the shared record.
MENU_TEXT_RECORD Record(uint16_t bank = 1) {
  MENU_TEXT_RECORD r = menulogic_Text;
  r.layer = 6;
  r.bank = bank;
  r.flags = MENU_FLAG_SHADOW;
  r.alignment = MENU_ALIGN_LEFT;
  r.colour = 12;
  return r;
}
// The slide number moves only x; y is placed with 0, so text slides in sideways.
void At(MENU_TEXT_RECORD* r, int32_t x, int32_t y, uint32_t slide = 0) {
  r->x = menu_VirtualX(slide, x);
  r->y = menu_VirtualY(0, y);
}
int Panel(int32_t x, int32_t y, uint32_t w, uint32_t h) {
  return menudraw_Panel(MENU_PANEL_LAYER, menu_VirtualX(0, x), menu_VirtualY(0, y), menu_ScaleWidth(w),
                        menu_ScaleHeight(h));
}
// A picture by its top-left corner in virtual units.
int Picture(uint32_t id, int32_t x, int32_t y, uint32_t w, uint32_t h, uint32_t tint, uint32_t slide = 0) {
  // The image record is placed by its centre, so half the size is added before scaling. A 16 by 16
  // picture at x 152 gets its centre at 160; an odd width rounds down, 51 giving 25.
  const MENU_IMAGE_RECORD rec{5,
                              uint16_t(id),
                              menu_VirtualX(slide, x + int32_t(w / 2)),
                              menu_VirtualY(0, y + int32_t(h / 2)),
                              menu_ScaleWidth(w),
                              menu_ScaleHeight(h),
                              0,
                              0};
  return menudraw_Image(&rec, tint);
}

// The selector of a set-up screen with its own selection: on select the
// action runs, then the item's link is followed (no link ends the run).
template <typename Action>
int SelectorScreen(MENU_SCREEN* s, uint16_t* selection, uint32_t cue, Action action) {
  // Runs first because it may move the selection, which the action and the link below then use.
  // When it fails nothing else runs in this frame.
  if (!menu_Selector(s, ItemsOf(s), selection, cue)) {
    LOG_CALLED_BY();
    return 0;
  }
  // The action has to come before the link is followed: the next screen or the script then finds
  // mode, level and track already set.
  if (menu_SelectPressed()) action(uint32_t(*selection));
  // Called in each frame, not only on select, so that its timed step for a network client can also
  // happen.
  return menulogic_ItemEnter(*selection);
}

// One selection for each screen, kept between visits, so a player who comes back finds the item
// chosen last. Only the level and roster screens put a value out of range back to 0.
uint16_t g_kindSelection = 0, g_playersSelection = 0, g_cupModeSelection = 0, g_cupClassSelection = 0,
         g_cupListSelection = 0, g_locationSelection = 0, g_levelSelection = 0, g_levelMixedSelection = 0,
         g_profileSelection = 0, g_rosterSelection = 0;

// ---- layouts ----
const MENU_SHADE kFitted = {3, 0, 0, 0, 0, 0};

MENU_ELEMENT g_kindA[] = {TitleBar(), Title(kTitleChampionship), End()};
// The position of an item is what menulogic_ChampionshipKindScreen gets: 0 to 2 start an event, 3
// and 4 only open viewers. A new item in between shifts the modes.
MENU_ELEMENT g_kindB[] = {Item(166, 160, 65),  Item(167, 160, 85),  Item(168, 160, 105), Item(kTitleBestTimes, 160, 130),
                          Item(kTitleDrivers, 160, 150), Item(kBack, 160, 180), End()};
MENU_ELEMENT g_playersA[] = {TitleBar(), Title(kTitlePlayers), End()};
// Item k stands for k + 2 players, so the order of the digits is part of the logic.
MENU_ELEMENT g_playersB[] = {Item(DRAW_STRING_DIGIT0 + 2, 160, 80, 2), Item(DRAW_STRING_DIGIT0 + 3, 160, 105, 2),
                             Item(DRAW_STRING_DIGIT0 + 4, 160, 130, 2), Item(kBack, 160, 160), End()};
MENU_ELEMENT g_cupModeA[] = {TitleBar(), Title(kTitleChampionship), End()};
MENU_ELEMENT g_cupModeB[] = {Item(229, 160, 90), Item(230, 160, 110), Item(kBack, 160, 140), End()};
MENU_ELEMENT g_cupClassA[] = {TitleBar(), Title(kTitleChampionship), End()};
// Item k becomes sub-mode k + 1 in menulogic_CupClassScreen, so the order here fixes which class
// is set.
MENU_ELEMENT g_cupClassB[] = {Item(171, 160, 80), Item(173, 160, 100), Item(172, 160, 120), Item(kBack, 160, 150),
                              End()};
MENU_ELEMENT g_cupListA[] = {TitleBar(), Title(kTitleEvent), End()};
MENU_ELEMENT g_cupListB[] = {Item(kContinue, 160, 160), Item(kBack, 160, 180), End()};
MENU_ELEMENT g_locationA[] = {TitleBar(), Title(kTitleLocation), End()};
// Item k is location k + 1, in the same order as the first six entries of kBestLocationLabels.
// Reordering the lines would make the choice select another location's track.
MENU_ELEMENT g_locationB[] = {Item(267, 160, 60),  Item(268, 160, 78),  Item(264, 160, 96),  Item(266, 160, 114),
                              Item(265, 160, 132), Item(269, 160, 150), Item(kBack, 160, 178), End()};
MENU_ELEMENT g_levelA[] = {TitleBar(), Title(kTitleLevel), End()};
MENU_ELEMENT g_levelB[] = {Item(225, 160, 80), Item(226, 160, 100), Item(227, 160, 120), Item(kBack, 160, 150), End()};
// A list of its own although it looks like g_levelB: LevelScreen writes the dummy flags into the
// list it shows. The title list is not written, so both level screens share g_levelA.
MENU_ELEMENT g_levelMixedB[] = {Item(225, 160, 80), Item(226, 160, 100), Item(227, 160, 120), Item(kBack, 160, 150),
                                End()};
MENU_ELEMENT g_bestTimesA[] = {TitleBar(), Title(kTitleBestTimes), End()};
MENU_ELEMENT g_bestTimesB[] = {Item(kLabelLocation, 40, 40, 1, MENU_FLAG_SHADOW, MENU_ALIGN_LEFT),
                               Item(kLabelStage, 40, 57, 1, MENU_FLAG_SHADOW, MENU_ALIGN_LEFT),
                               Item(kLabelCar, 40, 74, 1, MENU_FLAG_SHADOW, MENU_ALIGN_LEFT),
                               Item(kLabelDirection, 40, 91, 1, MENU_FLAG_SHADOW, MENU_ALIGN_LEFT),
                               Item(kTitleTrophy, 40, 108, 1, MENU_FLAG_SHADOW, MENU_ALIGN_LEFT),
                               Item(kBack, 40, 125, 1, MENU_FLAG_SHADOW, MENU_ALIGN_LEFT),
                               End()};
MENU_ELEMENT g_trophyA[] = {TitleBar(), Title(kTitleTrophy), End()};
MENU_ELEMENT g_profileA[] = {TitleBar(), Title(kTitleDrivers), End()};
MENU_ELEMENT g_profileB[] = {Item(kHearDriver, 240, 212), Item(kBack, 80, 212), End()};
MENU_ELEMENT g_driverListA[] = {TitleBar(), Title(kTitleDrivers), End()};

// Filled by menulogic_ChampInstall: 4 classes, 3 levels, 6 locations and the end mark take 14 of
// the 16 entries. Check this sum before adding strings.
MENU_PRELOAD g_cupListPreload[16];
// Filled by menulogic_ChampInstall: 8 locations, 14 track names, 3 words and the end mark take 26
// of the 40 entries.
MENU_PRELOAD g_bestTimesPreload[40];
const MENU_PRELOAD g_trophyPreload[] = {{kCaptionReward, 1}, {kLocked, 1}, {kComplete, 1}, {MENU_PRELOAD_END, 0}};
const MENU_PRELOAD g_profilePreload[] = {{346, 0}, {347, 0}, {348, 0}, {349, 0}, {350, 0}, {351, 0},
                                         {352, 0}, {353, 0}, {354, 0}, {264, 0}, {265, 0}, {266, 0},
                                         {267, 0}, {268, 0}, {269, 0}, {MENU_PRELOAD_END, 0}};
const uint16_t g_trophyImages[] = {MENULOGIC_TROPHY_IMAGE, MENULOGIC_MARK_OPEN, MENULOGIC_MARK_DONE, MENU_IMAGE_END};
// 171 is drawn above the driver list when rows are hidden above it, 172 below it when rows follow.
const uint16_t g_arrowImages[] = {171, 172, MENU_IMAGE_END};

// Writes all six fields, so an argument left out clears the field to null. Only the pointers are
// stored: lists, preloads and images must live as long as the screen record. The links are left as
// they are.
void Assign(MENU_SCREEN* s, MENU_HANDLER handler, const MENU_ELEMENT* a, const MENU_ELEMENT* b,
            const MENU_SHADE* panel = nullptr, const MENU_PRELOAD* preload = nullptr, const uint16_t* images = nullptr) {
  s->handler = handler;
  s->listA = a;
  s->listB = b;
  s->panel = panel;
  s->preload = preload;
  s->images = images;
}

// ---- the current track ----
const TRACK_INFO* Tracks(uint32_t* count) {
  *count = main_Databases.tracks ? main_Databases.trackCount : 0;
  // The count is 0 whenever the table is null, so a loop up to the count needs no test of its own.
  return main_Databases.tracks;
}
// Gives null when there is no table or when the stored index lies past its end, so callers test
// the result before reading a track id.
const TRACK_INFO* CurrentTrack() {
  uint32_t n;
  const TRACK_INFO* t = Tracks(&n);
  const uint32_t k = game_Globals.prefs.trackIndex;
  return t && k < n ? &t[k] : nullptr;
}
// Moves the current track to the neighbouring location and keeps the track number where that
// location has it. Returns 1 with the choice cue on a change; otherwise the index stays, the
// refused cue sounds and the result is 0.
int LocationStep(int delta) {
  uint32_t n;
  const TRACK_INFO* t = Tracks(&n);
  const TRACK_INFO* cur = CurrentTrack();
  if (!cur) {
    menu_Sound(MENU_CUE_REFUSED);
    return 0;
  }
  // The location is in the upper 16 bits and the track number in the lower. Id 0x00020005 is track
  // 5 of location 2; a step forward looks for 0x00030005 and settles for the first track of
  // location 3.
  const uint32_t location = cur->trackId >> 16, number = cur->trackId & 0xFFFF;
  // Location 1 is the lower end. The test also keeps the unsigned subtraction below from wrapping
  // when the location is 0.
  if (delta < 0 && location <= 1) {
    menu_Sound(MENU_CUE_REFUSED);
    return 0;
  }
  const uint32_t target = delta < 0 ? location - 1 : location + 1;
  int32_t first = -1, same = -1;
  for (uint32_t k = 0; k < n; ++k) {
    if ((t[k].trackId >> 16) != target) continue;
    if (first < 0) first = int32_t(k);
    if (same < 0 && (t[k].trackId & 0xFFFF) == number) same = int32_t(k);
  }
  // This is the upper end as well: no highest location is stored, a location simply counts as
  // missing when no track carries its number. A gap in the numbers therefore also stops the step.
  if (first < 0) {
    menu_Sound(MENU_CUE_REFUSED);
    return 0;
  }
  game_Globals.prefs.trackIndex = uint32_t(same >= 0 ? same : first);
  menu_Sound(MENU_CUE_CHOICE);
  return 1;
}

// The profile rows of the roster: content of the game, one per roster
// record in the roster's order.
const MENULOGIC_PROFILE kProfiles[MENULOGIC_PROFILE_ROWS] = {
    {{"Karlstad", "Holm Motorsport", "Snow and ice", "Per Ahlgren"}, 265, {1968, 212, 14}},
    {{"Lillehammer", "Fjell Rally", "Forest gravel", "Jon Rud"}, 265, {1971, 164, 9}},
    {{"Torsby", "Strand Racing", "Night stages", "Eva Lindh"}, 265, {1974, 98, 4}},
    {{"Kendal", "Berg Sport", "Wet tarmac", "Tom Hardy"}, 267, {1966, 251, 18}},
    {{"Bogor", "Dahl Team", "Jungle tracks", "Rudi Hartono"}, 268, {1975, 77, 3}},
    {{"Umea", "Viklund Engineering", "Fast forest", nullptr}, 265, {1970, 140, 7}},
    {{"Siena", "Nyberg Corse", "Hill climbs", "Luca Ferri"}, 264, {1972, 121, 6}},
    {{"Boise", "Ek Brothers", "Desert dust", "Sam Cole"}, 266, {1969, 188, 11}},
    {{"Falun", "Sjoberg Rally", "Snow and ice", "Anna Berg"}, 265, {1973, 102, 5}},
    {{"Aosta", "Mattsson Works", "Mountain passes", "Marco Villa"}, 264, {1965, 276, 21}},
    {{"Teror", "Falk Rallysport", "Volcanic gravel", "Ana Suarez"}, 269, {1976, 64, 2}},
    {{"Kiruna", "Ros Motorsport", "Frozen lakes", "Lars Nord"}, 265, {1967, 230, 16}},
    {{"Penrith", "Alm Racing", "Forest gravel", "Kate Moss"}, 267, {1977, 45, 1}},
    {{"Lucca", "Hedlund Corse", "Tarmac hairpins", nullptr}, 264, {1964, 301, 24}},
    {{"Flagstaff", "Lindqvist Rally", "Canyon roads", "Joe Park"}, 266, {1971, 150, 10}},
    {{"Sandviken", "Backman Sport", "Night stages", "Ulf Sand"}, 265, {1970, 133, 8}},
    {{"Solo", "Ohlin Team", "Jungle tracks", "Dewi Sari"}, 268, {1978, 38, 1}},
    {{"Mora", "Kvist Motorsport", "Fast forest", "Mats Eng"}, 265, {1969, 197, 13}},
    {{"Galdar", "Brandt Rally", "Volcanic gravel", "Rosa Leon"}, 269, {1974, 89, 5}},
    {{"Ostersund", "Sandell Works", "Snow and ice", "Bo Lund"}, 265, {1963, 320, 27}},
    {{"Harrogate", nullptr, "Wet tarmac", nullptr}, 267, {1972, 60, -1}},
    {{"Bandung", nullptr, "Jungle tracks", nullptr}, 268, {1975, 41, -1}},
    {{"Arezzo", nullptr, "Hill climbs", nullptr}, 264, {1971, 73, -1}},
    {{"Tucson", nullptr, "Desert dust", nullptr}, 266, {1968, 55, -1}},
    {{"Lulea", nullptr, "Frozen lakes", nullptr}, 265, {1976, 30, -1}},
    {{"Aguimes", nullptr, "Volcanic gravel", nullptr}, 269, {1973, 22, -1}},
    {{"Keswick", nullptr, "Forest gravel", nullptr}, 267, {1970, 48, -1}},
    {{"Medan", nullptr, "Night stages", nullptr}, 268, {1977, 19, -1}},
    {{"Perugia", nullptr, "Tarmac hairpins", nullptr}, 264, {1966, 84, -1}},
    {{"Reno", nullptr, "Canyon roads", nullptr}, 266, {1974, 27, -1}},
};

// The roster list of the driver screen, made on entry.
uint16_t g_roster[256];
// The number of valid entries in g_roster; entries from here on may be left from an earlier,
// longer list.
uint32_t g_rosterCount = 0;
// The list position shown on the first line. The driver list moves it so that the selection stays
// visible.
int16_t g_rosterTop = 0;

// The handle of the speech started last, or null. It is kept so that a repeat or leaving the
// profile can stop it.
void* g_speech = nullptr;
// The music volume found on entering the profile, given back when the profile is left.
float g_musicVolume = 0.0f;

}  // namespace

// The screens that menulogic_ChampInstall fills; a screen added there belongs here too, and the
// count constant with it.
MENU_SCREEN* const menulogic_ChampScreens[MENULOGIC_CHAMP_COUNT] = {
    &menu_ChampionshipKind,  &menu_Players,    &menu_CupMode, &menu_CupClass, &menu_CupList, &menu_LocationChoice,
    &menu_Level, &menu_LevelMixed, &menu_BestTimes, &menu_Trophy, &menu_DriverProfile, &menu_DriverList};

// The hooks are copied, so the caller's record need not stay alive. Null puts back the empty set.
void menulogic_RosterHooksSet(const MENULOGIC_ROSTER_HOOKS* hooks) {
  g_rosterHooks = hooks ? *hooks : MENULOGIC_ROSTER_HOOKS{};
}

// ---- levels and pools ----

uint32_t menulogic_LevelPool(uint32_t level, uint8_t out[MENULOGIC_POOL_MAX]) {
  // Writes the driver ids of a level and returns how many: 10 for level 0, 12 for level 1, 8 for
  // level 2 and 36 for the mixed pool, cut at MENULOGIC_POOL_MAX. Entries past the returned count
  // are not written.
  struct Range {
    uint8_t first, last;
  };
  // Each roster driver once: a driver named twice could fill two slots.
  static const Range kLevel0[] = {{1, 10}};
  static const Range kLevel1[] = {{101, 112}};
  static const Range kLevel2[] = {{201, 208}};
  static const Range kMixed[] = {{11, 22}, {113, 124}, {209, 220}};
  // Any level above 2 means the mixed pool, which is why LevelScreen can pass MENULOGIC_LEVELS for
  // it. The count in the next line has to match the number of ranges chosen here.
  const Range* ranges = level == 0 ? kLevel0 : level == 1 ? kLevel1 : level == 2 ? kLevel2 : kMixed;
  const uint32_t count = level <= 2 ? 1 : 3;
  uint32_t n = 0;
  for (uint32_t r = 0; r < count; ++r)
    for (uint32_t id = ranges[r].first; id <= ranges[r].last && n < MENULOGIC_POOL_MAX; ++id) out[n++] = uint8_t(id);
  return n;
}

// Classes 1 to 3 become 0 to 2 for the progress module. Class 0 and anything above 3 are asked for
// as PROGRESS_CLASS_COUNT, the value that stands for the mixed class.
uint32_t menulogic_LevelsAvailable(uint32_t eventClass) {
  return progress_LevelCount(eventClass >= 1 && eventClass <= 3 ? eventClass - 1 : uint32_t(PROGRESS_CLASS_COUNT));
}

uint32_t menulogic_ClassItemsLimit(MENU_SCREEN* s, uint16_t* selection, uint32_t eventClass) {
  const uint32_t available = menulogic_LevelsAvailable(eventClass);
  // A stored selection may point at a level this class has not opened. With 2 levels available, a
  // selection of 2 goes to 0, and so does one left on Back at 3.
  if (selection && *selection >= available) *selection = 0;
  MENU_ELEMENT* items = ItemsOf(s);
  // Stops after the levels, so the Back item behind them keeps its flags. The flag is also cleared
  // and not only set, because the list keeps its state between visits and another class may have
  // more levels open.
  for (uint32_t k = 0; items && k < MENULOGIC_LEVELS && items[k].type != MENU_ELEMENT_END; ++k) {
    if (k < available) items[k].text.flags &= uint16_t(~MENU_FLAG_DUMMY);
    else items[k].text.flags |= MENU_FLAG_DUMMY;
  }
  return available;
}

namespace {

void PoolTake(uint32_t level) {
  uint8_t pool[MENULOGIC_POOL_MAX];
  const uint32_t n = menulogic_LevelPool(level, pool);
  event_State.aiPoolCount = uint16_t(n);
  // The places behind the pool are overwritten with the empty mark; otherwise drivers of a longer
  // pool chosen before, such as the mixed one, would stay in the event.
  for (uint32_t k = 0; k < EVENT_AI_POOL; ++k) event_State.aiPool[k] = k < n ? pool[k] : uint8_t(EVENT_DRIVER_NONE);
}

}  // namespace

// Both give 1 when the track changed and 0 when the step was refused; the cue has sounded by then.
int menulogic_LocationPrev() { return LocationStep(-1); }
int menulogic_LocationNext() { return LocationStep(1); }

// ---- handlers of the set-up branch ----

int menulogic_ChampionshipKindScreen(MENU_SCREEN* s) {
  return SelectorScreen(s, &g_kindSelection, MENU_CUE_MAIN, [s](uint32_t item) {
    if (IsBack(s, item) || item > 2) return;  // back, best times, drivers
    // Group 0 means that no level is chosen yet. It removes the level of an earlier event, so the
    // cup screen shows no level name until LevelScreen sets 1 to 3.
    event_State.group = 0;
    event_State.humans = 1;
    // The first kind goes on to the mode screen, which sets the word; the
    // others are the time-attack modes 0 and 1.
    if (item >= 1) menu_Globals.mode = item - 1;
  });
}

int menulogic_PlayersScreen(MENU_SCREEN* s) {
  return SelectorScreen(s, &g_playersSelection, MENU_CUE_MAIN, [s](uint32_t item) {
    if (IsBack(s, item)) return;
    event_State.group = 0;
    // Items 0 to 2 give 2 to 4 players.
    event_State.humans = uint16_t(item + 2);
    menu_Globals.mode = 1;
  });
}

int menulogic_CupModeScreen(MENU_SCREEN* s) {
  return SelectorScreen(s, &g_cupModeSelection, MENU_CUE_MAIN, [](uint32_t item) {
    // Only the first item changes the event; the second and Back leave mode and players alone and
    // just follow their links.
    if (item != 0) return;
    menu_Globals.mode = MENULOGIC_MODE_EVENT;
    event_State.humans = 1;
  });
}

int menulogic_CupClassScreen(MENU_SCREEN* s) {
  return SelectorScreen(s, &g_cupClassSelection, MENU_CUE_MAIN, [s](uint32_t item) {
    // Back keeps the word: a sub-mode past the classes names no script.
    if (IsBack(s, item)) return;
    // The upper half of the word marks an event, the lower half holds the class. Item 0 gives
    // sub-mode 1, and the cup list and level screens read it back with the mask 0xFFFF.
    menu_Globals.mode = MENULOGIC_MODE_EVENT | (item + 1);
  });
}

int menulogic_CupListScreen(MENU_SCREEN* s) {
  // The chosen cup: its class, level and location; continue goes to the
  // name entry of its class.
  const uint32_t sub = menu_Globals.mode & 0xFFFF;
  if (s->links && s->linkCount > 0) {
    MENU_SCREEN* const names[4] = {&menu_NameEntry, &menu_NameEntryKtc, &menu_NameEntryKtcc, &menu_NameEntryKtt};
    // Points the first link at the name entry of the chosen class. It is set in each frame before
    // SelectorScreen follows it, so a changed class cannot leave an old target. The link table is
    // written through a cast and must be in writable memory.
    const_cast<MENU_SCREEN**>(s->links)[0] = names[sub <= 3 ? sub : 0];
  }
  MENU_TEXT_RECORD r = Record(1);
  r.alignment = MENU_ALIGN_CENTRE;
  r.id = kClassNames[sub <= 3 ? sub : 0];
  At(&r, 160, 60, 3);
  menudraw_Text(&r, menu_ColourHighlighted(6));
  const uint32_t group = event_State.group;
  // Group counts from 1, with 0 for none, so the name index is one less and nothing is drawn
  // without a level.
  if (group >= 1 && group <= MENULOGIC_LEVELS) {
    r.id = kLevelNames[group - 1];
    At(&r, 160, 85, 4);
    menudraw_Text(&r, menu_ColourHighlighted(12));
  }
  if (const TRACK_INFO* t = CurrentTrack()) {
    if (const uint32_t name = menulogic_LocationNameId(t->trackId >> 16)) {
      r.id = uint16_t(name);
      At(&r, 160, 110, 3);
      menudraw_Text(&r, menu_ColourHighlighted(12));
    }
  }
  // The action is empty because the earlier screens have already stored class, level and track;
  // select only follows the link.
  return SelectorScreen(s, &g_cupListSelection, MENU_CUE_MAIN, [](uint32_t) {});
}

int menulogic_LocationChoiceScreen(MENU_SCREEN* s) {
  return SelectorScreen(s, &g_locationSelection, MENU_CUE_LIST, [s](uint32_t item) {
    if (IsBack(s, item)) return;
    uint32_t n;
    const TRACK_INFO* t = Tracks(&n);
    for (uint32_t k = 0; k < n; ++k)
      if ((t[k].trackId >> 16) == item + 1) {
        game_Globals.prefs.trackIndex = k;
        return;
      }
  });
}

namespace {

int LevelScreen(MENU_SCREEN* s, uint16_t* selection, bool mixed) {
  // Done once for each entry, since the class can only have changed on another screen. It runs
  // before the selector, so the first frame already has the right locks and a valid selection.
  if (Entered()) menulogic_ClassItemsLimit(s, selection, menu_Globals.mode & 0xFFFF);
  return SelectorScreen(s, selection, MENU_CUE_MAIN, [s, mixed](uint32_t item) {
    if (IsBack(s, item)) return;
    // The mixed screen takes the same pool for all three items; there the level shows only in the
    // group set below.
    PoolTake(mixed ? MENULOGIC_LEVELS : item);
    event_State.group = uint16_t(item + 1);
  });
}

}  // namespace

int menulogic_LevelScreen(MENU_SCREEN* s) { return LevelScreen(s, &g_levelSelection, false); }
int menulogic_LevelMixedScreen(MENU_SCREEN* s) { return LevelScreen(s, &g_levelMixedSelection, true); }

// ---- best times ----

uint32_t menulogic_BestTimesRows(MENULOGIC_BEST_ROW rows[MENULOGIC_BEST_ROWS]) {
  // Reads the table for the current track, car and direction until the first missing entry and
  // returns the number of rows. Car 0 asks for the times of all cars. Without a current track the
  // result is 0.
  const TRACK_INFO* t = CurrentTrack();
  if (!t) return 0;
  const MENULOGIC_BEST_TIMES& b = menulogic_BestTimes;
  const uint32_t direction = b.direction ? 1 : 0;
  uint32_t n = 0;
  for (; n < MENULOGIC_BEST_ROWS; ++n) {
    MENULOGIC_BEST_ROW& row = rows[n];
    const int ok = b.car == 0 ? hiscore_GetEntry(n, t->trackId, direction, &row.time, row.name, nullptr, nullptr,
                                                 nullptr, nullptr)
                              : hiscore_GetCarEntry(n, t->trackId, direction, uint32_t(b.car), &row.time, row.name,
                                                    nullptr, nullptr, nullptr);
    // The row that failed is not counted, so the caller must not read rows from the returned count
    // on.
    if (!ok) break;
  }
  return n;
}

int menulogic_BestTimesScreen(MENU_SCREEN* s) {
  MENULOGIC_BEST_TIMES& b = menulogic_BestTimes;
  if (!menu_Selector(s, ItemsOf(s), &b.selection, MENU_CUE_LIST)) {
    LOG_CALLED_BY();
    return 0;
  }
  const uint32_t pressed = menu_Globals.input.pressed;
  // The location and track rows read the raw input and not a step function, so the handler itself
  // has to hold them still during fades and while the screen is being left.
  const bool busy = (menu_Globals.state & (MENU_STATE_FADE_IN | MENU_STATE_FADE_OUT | MENU_STATE_LEAVING)) != 0;
  const int left = (pressed & MENU_INPUT_LEFT) ? -1 : (pressed & MENU_INPUT_RIGHT) ? 1 : 0;
  if (!busy && left && b.selection == 0) {
    if (left < 0) menulogic_LocationPrev();
    else menulogic_LocationNext();
  } else if (!busy && left && b.selection == 1) {
    uint32_t n;
    const TRACK_INFO* t = Tracks(&n);
    const uint32_t k = game_Globals.prefs.trackIndex;
    // Signed and wider than the index, so that a step left from index 0 gives -1, which the range
    // test refuses, and not a huge unsigned number.
    const int64_t next = int64_t(k) + left;
    // The neighbour in the table must have the same location. This relies on the tracks of a
    // location lying next to each other; a separated one could not be reached from here.
    if (t && k < n && next >= 0 && next < int64_t(n) && (t[next].trackId >> 16) == (t[k].trackId >> 16)) {
      game_Globals.prefs.trackIndex = uint32_t(next);
      menu_Sound(MENU_CUE_CHOICE);
    } else {
      menu_Sound(MENU_CUE_REFUSED);
    }
  } else if (b.selection == 2) {
    // 0 stands for all cars, and the cars themselves count from 1.
    b.car = menu_StepLeftRight(b.car, 0, MENULOGIC_BEST_CARS + 1, MENU_CUE_CHOICE, 1);
  } else if (b.selection == 3) {
    b.direction = menu_StepLeftRight(b.direction, 0, 2, MENU_CUE_CHOICE, 1);
  }
  // The values beside the rows.
  MENU_TEXT_RECORD r = Record(1);
  r.colour = 5;
  // Read again after the steps, so the labels and the table show the new track in the frame of the
  // key press.
  const TRACK_INFO* t = CurrentTrack();
  if (t) {
    const uint32_t location = t->trackId >> 16;
    if (location >= 1 && location <= 8) {
      r.id = kBestLocationLabels[location - 1];
      At(&r, 150, 40);
      menudraw_Text(&r, menu_ColourHighlighted(5));
    }
    if (const uint32_t name = menulogic_TrackNameId(t->trackId & 0xFFFF)) {
      r.id = uint16_t(name);
      At(&r, 150, 57);
      menudraw_Text(&r, menu_ColourHighlighted(5));
    }
  }
  At(&r, 150, 74);
  if (b.car == 0) {
    r.id = kAllCars;
    menudraw_Text(&r, menu_ColourHighlighted(5));
  } else {
    draw_Number(&r, uint32_t(b.car), 1);
  }
  r.id = b.direction ? kReverse : kForward;
  At(&r, 150, 91);
  menudraw_Text(&r, menu_ColourHighlighted(5));
  // The table.
  MENULOGIC_BEST_ROW rows[MENULOGIC_BEST_ROWS];
  const uint32_t n = menulogic_BestTimesRows(rows);
  Panel(30, 141, 260, 78);
  r.colour = 12;
  for (uint32_t i = 0; i < n; ++i) {
    // Rows are 15 units apart from 145, and the panel ends at 219: five rows, the last at 205, fit
    // in it.
    const int32_t y = int32_t(145 + 15 * i);
    r.alignment = MENU_ALIGN_CENTRE;
    At(&r, 50, y);
    draw_Number(&r, i + 1, 1);
    r.alignment = MENU_ALIGN_LEFT;
    At(&r, 70, y);
    menudraw_String(&r, rows[i].name, menu_ColourHighlighted(12));
    At(&r, 200, y);
    draw_RaceTimeText(&r, rows[i].time);
  }
  // The value rows have no screen of their own: select there does nothing.
  if (b.selection <= 3) return 1;
  return menulogic_ItemEnter(b.selection);
}

// ---- trophy ----

uint32_t menulogic_TrophyBits() {
  const PROGRESS_IMAGE& p = game_Globals.prefs.progress;
  uint32_t bits = 0;
  // The mask keeps a class within its three bits. Classes done 7, 1 and 0 give 7 + (1 << 3) = 15:
  // the whole first row and the first cell of the second.
  for (uint32_t c = 0; c < PROGRESS_CLASS_COUNT; ++c) bits |= uint32_t(p.classDone[c] & 0x7) << (3 * c);
  return bits;
}
// With bits 15, row 0 gives 7 and is done, while row 1 gives 1 and is not. Row 3, which means no
// mark, gives false.
bool menulogic_TrophyRowDone(uint32_t bits, uint32_t row) { return row < 3 && ((bits >> (3 * row)) & 0x7) == 0x7; }
bool menulogic_TrophyColumnDone(uint32_t bits, uint32_t column) {
  // 0x49 has bits 0, 3 and 6 set, the same column in each of the three rows. With bits 15 column 0
  // gives 0x09, so the third row is still missing.
  return column < 3 && ((bits >> column) & 0x49) == 0x49;
}
// Gives the car that a finished row or column earns. The row is looked at first, and -1 comes back
// when neither mark is below 3, which is the corner.
int32_t menulogic_TrophyReward(uint32_t rowMark, uint32_t columnMark) {
  static const uint8_t kRow[3] = {8, 12, 13};
  static const uint8_t kColumn[3] = {7, 3, 11};
  if (rowMark < 3) return kRow[rowMark];
  if (columnMark < 3) return kColumn[columnMark];
  return -1;
}

int menulogic_TrophyScreen(MENU_SCREEN*) {
  MENULOGIC_TROPHY& t = menulogic_Trophy;
  MENU_GLOBALS& m = menu_Globals;
  // Each visit starts from the same mark, whatever was selected before.
  if (Entered()) t = MENULOGIC_TROPHY{3, 0};
  const int16_t row = menu_StepUpDown(int16_t(t.rowMark), 0, 4, MENU_CUE_VALUE);
  // A step up or down selects a row mark and drops the column mark; left or right is looked at
  // only when the row did not move. Thus one frame cannot select both. From row mark 1, a step
  // left to column mark 2 sets the row mark to 3.
  if (row != int16_t(t.rowMark)) {
    t.rowMark = uint16_t(row);
    t.columnMark = 3;
  } else {
    const int16_t column = menu_StepLeftRight(int16_t(t.columnMark), 0, 4, MENU_CUE_VALUE, 0);
    if (column != int16_t(t.columnMark)) {
      t.columnMark = uint16_t(column);
      t.rowMark = 3;
    }
  }
  const uint32_t bits = menulogic_TrophyBits();
  const bool all = bits == MENULOGIC_TROPHY_ALL;
  const uint32_t white = menu_ColourHighlighted(5);
  // Cells are 40 units apart across and 20 down. The marks continue this grid: index 3 gives x 160
  // + 120 = 280 for the row marks and y 87 + 60 = 147 for the column marks, which meet in the
  // corner.
  for (uint32_t r = 0; r < 3; ++r)
    for (uint32_t c = 0; c < 3; ++c)
      if (bits >> (3 * r + c) & 1)
        Picture(MENULOGIC_TROPHY_IMAGE, int32_t(160 + 40 * c) - 8, int32_t(87 + 20 * r) - 8, 16, 16, white, 2);
  auto tint = [&](bool selected) { return selected ? menu_ColourHighlighted(5) : menu_ColourNormal(5); };
  for (uint32_t r = 0; r < 3; ++r)
    Picture(menulogic_TrophyRowDone(bits, r) ? MENULOGIC_MARK_DONE : MENULOGIC_MARK_OPEN, 280 - 8,
            int32_t(87 + 20 * r) - 8, 16, 16, tint(t.rowMark == r), 2);
  for (uint32_t c = 0; c < 3; ++c)
    Picture(menulogic_TrophyColumnDone(bits, c) ? MENULOGIC_MARK_DONE : MENULOGIC_MARK_OPEN,
            int32_t(160 + 40 * c) - 8, 147 - 8, 16, 16, tint(t.columnMark == c), 2);
  // The corner mark stands for the whole grid and is selected when neither a row nor a column is.
  const bool corner = t.rowMark == 3 && t.columnMark == 3;
  Picture(all ? MENULOGIC_MARK_DONE : MENULOGIC_MARK_OPEN, 280 - 8, 147 - 8, 16, 16, tint(corner), 2);
  // The caption of the selected mark.
  MENU_TEXT_RECORD r = Record(1);
  r.alignment = MENU_ALIGN_CENTRE;
  if (corner) {
    r.id = all ? kComplete : kLocked;
    At(&r, 120, 183);
    menudraw_Text(&r, menu_ColourHighlighted(12));
  } else {
    r.id = kCaptionReward;
    At(&r, 120, 176);
    menudraw_Text(&r, menu_ColourHighlighted(12));
    const bool done = t.rowMark < 3 ? menulogic_TrophyRowDone(bits, t.rowMark)
                                    : menulogic_TrophyColumnDone(bits, t.columnMark);
    At(&r, 120, 190);
    if (done) {
      // The reward cannot be -1 here, since the corner was handled above, so the cast keeps the
      // car number.
      draw_CarName(&r, uint8_t(menulogic_TrophyReward(t.rowMark, t.columnMark)), 1);
    } else {
      r.id = kLocked;
      menudraw_Text(&r, menu_ColourHighlighted(12));
    }
  }
  if (!menu_SelectPressed()) return 1;
  if (corner) {
    m.state |= MENULOGIC_STATE_BACK_BLOCKED;
    if (all) {
      m.state &= ~MENULOGIC_STATE_BACK_BLOCKED;
      // Only the corner of a complete grid gets here; the mode word is set before the run is
      // ended.
      m.mode = MENULOGIC_MODE_ENDING;
      menu_SamplePlay(MENU_SAMPLE_END);
      EndRun();
    } else {
      menu_SamplePlay(MENU_SAMPLE_REFUSED);
    }
    return 1;
  }
  m.state &= ~MENULOGIC_STATE_BACK_BLOCKED;
  // Shown by an event's script the grid is the run's only screen: select
  // goes on with the script.
  if (m.depth == 0) {
    menu_SamplePlay(MENU_SAMPLE_END);
    EndRun();
  } else if (!menu_GotoScreen(0)) {
    LOG_CALLED_BY();
  }
  return 1;
}

// ---- the driver roster ----

uint32_t menulogic_DriverSpeechSample(uint32_t id) {
  // Twenty samples per hundred of ids, so that no two ids share one.
  struct Range {
    uint32_t first, count, sample;
  };
  // Id 113 lies 12 into the second range and gives 350 + 12 = 362. Ids outside the ranges, such as
  // 121, give 0, which SpeechPlay takes as no speech.
  static const Range kRanges[] = {{1, 20, 330}, {101, 20, 350}, {201, 20, 370}};
  for (const Range& r : kRanges)
    if (id >= r.first && id < r.first + r.count) return r.sample + (id - r.first);
  return 0;
}

// Fills the list with positions in the driver table, sorted by name, and returns their number, at
// most the capacity. The position and not the id is stored because the profile rows and portraits
// are found by it.
uint32_t menulogic_RosterList(uint16_t* out, uint32_t capacity) {
  const GAME_DATABASES& db = main_Databases;
  uint32_t n = 0;
  for (uint32_t k = 0; db.drivers && k < db.driverCount && n < capacity; ++k) {
    const uint32_t id = db.drivers[k].driverId;
    // Leaves out the ids of the three level pools, 1 to 10, 101 to 112 and 201 to 208, so the
    // roster shows the other drivers of each hundred.
    if ((id >= 11 && id <= 99) || (id >= 113 && id <= 199) || (id >= 209 && id <= 254)) out[n++] = uint16_t(k);
  }
  // The compare stops at the field size, so a name that fills its field needs no end mark. It
  // compares bytes, which puts capitals before small letters; equal names keep their table order.
  std::stable_sort(out, out + n, [&](uint16_t a, uint16_t b) {
    return std::strncmp(db.drivers[a].name, db.drivers[b].name, DRIVER_NAME_SIZE) < 0;
  });
  return n;
}

// The index is the position in the driver table, so a profile row belongs to the record at the
// same position, and moving a record means moving its row. Past the last row the result is null
// and the screen shows only the name.
const MENULOGIC_PROFILE* menulogic_DriverProfile(uint32_t rosterIndex) {
  return rosterIndex < MENULOGIC_PROFILE_ROWS ? &kProfiles[rosterIndex] : nullptr;
}
// Portraits have consecutive ids in the same order as the profile rows; 0 means that there is
// none.
uint32_t menulogic_PortraitImage(uint32_t rosterIndex) {
  return rosterIndex < MENULOGIC_PROFILE_ROWS ? MENULOGIC_PORTRAIT_FIRST + rosterIndex : 0;
}

int menulogic_DriverListScreen(MENU_SCREEN*) {
  if (Entered()) {
    // Built anew on each entry, and the selection is checked against the new length before it is
    // used as an index.
    g_rosterCount = menulogic_RosterList(g_roster, sizeof g_roster / sizeof g_roster[0]);
    if (g_rosterSelection >= g_rosterCount) g_rosterSelection = 0;
  }
  const int16_t count = int16_t(g_rosterCount);
  g_rosterSelection = uint16_t(menu_StepUpDown(int16_t(g_rosterSelection), 0, count, MENU_CUE_LIST));
  const int16_t sel = int16_t(g_rosterSelection);
  // Moves the window just far enough to hold the selection: up to it when it lies above, down
  // until it is the last line when it lies below.
  if (sel < g_rosterTop) g_rosterTop = sel;
  if (sel >= g_rosterTop + int16_t(MENULOGIC_ROSTER_LINES)) g_rosterTop = int16_t(sel - MENULOGIC_ROSTER_LINES + 1);
  // A shorter list can leave the window past its end. It is pulled back so that the last line is
  // filled, or to 0 when the whole list fits.
  if (g_rosterTop > 0 && g_rosterTop + int16_t(MENULOGIC_ROSTER_LINES) > count)
    g_rosterTop = int16_t(count > int16_t(MENULOGIC_ROSTER_LINES) ? count - MENULOGIC_ROSTER_LINES : 0);
  Panel(70, 48, 180, 14 * MENULOGIC_ROSTER_LINES + 6);
  MENU_TEXT_RECORD r = Record(1);
  r.alignment = MENU_ALIGN_CENTRE;
  const GAME_DATABASES& db = main_Databases;
  for (int16_t i = 0; i < int16_t(MENULOGIC_ROSTER_LINES) && g_rosterTop + i < count; ++i) {
    const uint32_t k = g_roster[g_rosterTop + i];
    const bool selected = g_rosterTop + i == sel;
    r.colour = selected ? 5 : 12;
    r.flags = uint16_t(MENU_FLAG_SHADOW | (selected ? MENU_FLAG_SELECTED : 0));
    At(&r, 160, 52 + 14 * i);
    draw_DriverName(&r, db.drivers[k].driverId, selected);
  }
  const uint32_t arrow = menu_ColourHighlighted(5);
  if (g_rosterTop > 0) Picture(171, 154, 36, 12, 10, arrow);
  if (g_rosterTop + int16_t(MENULOGIC_ROSTER_LINES) < count)
    Picture(172, 154, 48 + 14 * MENULOGIC_ROSTER_LINES + 8, 12, 10, arrow);
  // With an empty list no entry of g_roster is valid, so select must do nothing.
  if (menu_SelectPressed() && count > 0) {
    // Stored before the screen changes, because the profile starts the driver's speech in its
    // entry step.
    menulogic_ProfileDriver = g_roster[sel];
    if (!menu_GotoScreen(0)) LOG_CALLED_BY();
  }
  return 1;
}

namespace {

void SpeechPlay() {
  const GAME_DATABASES& db = main_Databases;
  if (!db.drivers || menulogic_ProfileDriver >= db.driverCount) return;
  const uint32_t sample = menulogic_DriverSpeechSample(db.drivers[menulogic_ProfileDriver].driverId);
  // A driver without a sample leaves a speech that is still playing alone.
  if (!sample || !g_rosterHooks.speechPlay) return;
  // The old speech is stopped before its handle is overwritten; after that nothing could stop it
  // any more, and two voices would overlap.
  if (g_speech && g_rosterHooks.speechStop) g_rosterHooks.speechStop(g_speech);
  g_speech = g_rosterHooks.speechPlay(sample, game_Globals.prefs.volumeMenu * 0.7f);
}

}  // namespace

int menulogic_DriverProfileScreen(MENU_SCREEN* s) {
  MENU_GLOBALS& m = menu_Globals;
  if (Entered()) {
    // The volume is read before it is lowered to a third; in the other order the lowered value
    // would be given back on leaving.
    g_musicVolume = g_rosterHooks.musicVolumeGet ? g_rosterHooks.musicVolumeGet() : 0.0f;
    if (g_rosterHooks.musicVolumeSet) g_rosterHooks.musicVolumeSet(g_musicVolume / 3.0f);
    g_speech = nullptr;
    SpeechPlay();
  }
  // The closing step, run once because the mark is cleared. It stops the speech, gives back the
  // music volume and returns before anything is drawn.
  if (m.state & MENU_STATE_LEFT) {
    m.state &= ~MENU_STATE_LEFT;
    if (g_speech && g_rosterHooks.speechStop) g_rosterHooks.speechStop(g_speech);
    g_speech = nullptr;
    if (g_rosterHooks.musicVolumeSet) g_rosterHooks.musicVolumeSet(g_musicVolume);
    return 1;
  }
  const GAME_DATABASES& db = main_Databases;
  const uint32_t k = menulogic_ProfileDriver;
  const MENULOGIC_PROFILE* p = menulogic_DriverProfile(k);
  MENU_TEXT_RECORD value = Record(0);
  MENU_TEXT_RECORD label = Record(0);
  label.alignment = MENU_ALIGN_RIGHT;
  uint32_t lines = 0;
  // Draws the label of the next line and places the value record beside it, so it must be called
  // before the value is drawn. Lines are counted only when used: a missing value leaves no gap,
  // and the third line shown is at y 62.
  auto line = [&](uint16_t labelId) {
    const int32_t y = int32_t(40 + 11 * lines++);
    label.id = labelId;
    At(&label, 190, y);
    menudraw_Text(&label, menu_ColourNormal(12));
    At(&value, 195, y);
  };
  if (db.drivers && k < db.driverCount) {
    line(kLabelName);
    draw_DriverName(&value, db.drivers[k].driverId, 1);
  }
  if (p) {
    const uint32_t white = menu_ColourHighlighted(12);
    if (p->stringId) {
      line(347);
      value.id = p->stringId;
      menudraw_Text(&value, white);
    }
    const struct {
      const char* text;
      uint16_t label;
    } texts[] = {{p->text[0], 348}, {p->text[1], 353}, {p->text[3], 354}};
    for (const auto& t : texts)
      if (t.text) {
        line(t.label);
        menudraw_String(&value, t.text, white);
      }
    const struct {
      int16_t number;
      uint16_t label;
    } numbers[] = {{p->number[1], 350}, {p->number[0], 349}, {p->number[2], 351}};
    // A negative number means unknown and hides the line, while 0 is shown as a value.
    for (const auto& n : numbers)
      if (n.number >= 0) {
        line(n.label);
        draw_Number(&value, uint32_t(n.number), 1);
      }
    if (p->text[2]) {
      line(352);
      menudraw_String(&value, p->text[2], white);
    }
  }
  // Comes after the text because its height depends on the lines counted: seven lines give 11 * 7
  // + 2 = 79 units.
  Panel(10, 38, 300, 11 * lines + 2);
  Panel(10, 120, 300, 85);
  if (const uint32_t portrait = menulogic_PortraitImage(k)) {
    // The picture is drawn only once it could be made; otherwise its place stays empty.
    if (menu_ImageMake(portrait)) Picture(portrait, 80, 130, 51, 64, menu_ColourHighlighted(4));
  }
  if (!menu_Selector(s, ItemsOf(s), &g_profileSelection, MENU_CUE_LIST)) {
    LOG_CALLED_BY();
    return 0;
  }
  // The first item plays the speech again and stays on the screen. It is kept away from
  // menulogic_ItemEnter, which would end the run for an item without a link.
  if (menu_SelectPressed() && g_profileSelection == 0) {
    SpeechPlay();
    return 1;
  }
  return g_profileSelection == 0 ? 1 : menulogic_ItemEnter(g_profileSelection);
}

// Fills the preload tables and gives the twelve screen records their parts. Each table is written
// from its start and closed with the end mark, so calling this again gives the same result.
void menulogic_ChampInstall() {
  Assign(&menu_ChampionshipKind, menulogic_ChampionshipKindScreen, g_kindA, g_kindB, &kFitted);
  Assign(&menu_Players, menulogic_PlayersScreen, g_playersA, g_playersB, &kFitted);
  Assign(&menu_CupMode, menulogic_CupModeScreen, g_cupModeA, g_cupModeB, &kFitted);
  Assign(&menu_CupClass, menulogic_CupClassScreen, g_cupClassA, g_cupClassB, &kFitted);
  uint32_t n = 0;
  for (uint16_t id : kClassNames) g_cupListPreload[n++] = {id, 1};
  for (uint16_t id : kLevelNames) g_cupListPreload[n++] = {id, 1};
  // Covers locations 1 to 6, the ones that the location screen offers.
  for (uint32_t l = 1; l <= 6; ++l) g_cupListPreload[n++] = {uint16_t(menulogic_LocationNameId(l)), 1};
  g_cupListPreload[n] = {MENU_PRELOAD_END, 0};
  Assign(&menu_CupList, menulogic_CupListScreen, g_cupListA, g_cupListB, nullptr, g_cupListPreload);
  Assign(&menu_LocationChoice, menulogic_LocationChoiceScreen, g_locationA, g_locationB, &kFitted);
  Assign(&menu_Level, menulogic_LevelScreen, g_levelA, g_levelB, &kFitted);
  Assign(&menu_LevelMixed, menulogic_LevelMixedScreen, g_levelA, g_levelMixedB, &kFitted);
  n = 0;
  for (uint16_t id : kBestLocationLabels) g_bestTimesPreload[n++] = {id, 1};
  for (uint32_t t = 0; t < 14; ++t) g_bestTimesPreload[n++] = {uint16_t(menulogic_TrackNameId(t)), 1};
  for (uint16_t id : {kAllCars, kForward, kReverse}) g_bestTimesPreload[n++] = {id, 1};
  g_bestTimesPreload[n] = {MENU_PRELOAD_END, 0};
  Assign(&menu_BestTimes, menulogic_BestTimesScreen, g_bestTimesA, g_bestTimesB, nullptr,
         g_bestTimesPreload);
  // The trophy grid and the driver list have no item list: their handlers draw and move the
  // selection themselves and do not call menu_Selector.
  Assign(&menu_Trophy, menulogic_TrophyScreen, g_trophyA, nullptr, nullptr, g_trophyPreload,
         g_trophyImages);
  Assign(&menu_DriverProfile, menulogic_DriverProfileScreen, g_profileA, g_profileB, nullptr,
         g_profilePreload);
  Assign(&menu_DriverList, menulogic_DriverListScreen, g_driverListA, nullptr, nullptr, nullptr,
         g_arrowImages);
}
