// The in-race menu's pages.
#include "Source/g_draw_racemenu.h"

#include <algorithm>
#include <cmath>

#include "Source/g_main.h"
#include "Source/g_prefs.h"

// Builds the in-race menu as a table of pages, keeps the cursor and page stack, and turns button
// presses into setting changes or an outcome for the caller. Opening lays out the pages; a refresh
// then loads labels, enabled flags and values from the race context and the preferences. A button
// works on those loaded items and, when a value changes, writes the whole current page back. Items
// are found by position, so the page layout, the bit tables and the load and store code must keep
// the same order.
RACE_MENU racemenu_Pages[RACE_MENU_PAGES];
// A null current page means the menu was not opened yet: racemenu_Refresh then opens it, while
// racemenu_Button answers "stay" without a cue.
RACE_MENU_STATE racemenu_State = {};

namespace {

// String ids, not values: the first two label a switch, the others are range suffixes.
enum : uint32_t { kOff = 427, kOn = 426, kPercent = 13, kDegrees = 16 };

RACE_MENU_ITEM Action(uint32_t text) { return RACE_MENU_ITEM{text, 1, RACE_MENU_ACTION, 0, {}, nullptr, 0}; }
// The value indexes the two ids, so 0 shows a and 1 shows b.
RACE_MENU_ITEM Choice2(uint32_t text, uint32_t a, uint32_t b) { return RACE_MENU_ITEM{text, 1, 2, 0, {a, b, 0, 0}, nullptr, 0}; }
// Off comes first so that a preference bit read as 0 or 1 selects the right label.
RACE_MENU_ITEM Switch(uint32_t text) { return Choice2(text, kOff, kOn); }
RACE_MENU_ITEM Range(uint32_t text, uint32_t lo, uint32_t hi, uint32_t suffix, uint32_t step) {
  return RACE_MENU_ITEM{text, 1, RACE_MENU_RANGE, 0, {lo, hi, suffix, step}, nullptr, 0};
}

// Replaces the page completely, so its cursor, enabled flags and values are reset too. Items
// beyond RACE_MENU_ITEMS are dropped.
void Page(RACE_MENU* page, uint32_t title, std::initializer_list<RACE_MENU_ITEM> items) {
  *page = RACE_MENU{};
  page->title = title;
  for (const RACE_MENU_ITEM& i : items)
    if (page->count < RACE_MENU_ITEMS) page->items[page->count++] = i;
}

// The pages' items, in their order.
void Build() {
  // racemenu_Refresh addresses continue, restart and quit as items 0, 1 and 2, so this order is
  // fixed.
  Page(&racemenu_Pages[RACE_MENU_MAIN], 437,
       {Action(RACE_MENU_TEXT_CONTINUE), Action(RACE_MENU_TEXT_RESTART), Action(RACE_MENU_TEXT_QUIT),
        Action(RACE_MENU_TEXT_OPTIONS)});
  Page(&racemenu_Pages[RACE_MENU_OPTIONS], 445,
       {Action(446), Action(447), Action(448), Action(509), Action(RACE_MENU_TEXT_BACK)});
  // The ids run downwards: a carDetail of 0 shows 501 and 3 shows 498.
  RACE_MENU_ITEM detail{497, 1, 4, 0, {501, 500, 499, 498}, nullptr, 0};
  Page(&racemenu_Pages[RACE_MENU_GRAPHICS], 449,
       {Range(450, 50, 250, kPercent, 5), Range(451, 60, 90, kDegrees, 5), Choice2(452, 455, 456), Switch(453),
        Switch(454), detail, Action(RACE_MENU_TEXT_BACK)});
  Page(&racemenu_Pages[RACE_MENU_SOUND], 457,
       {Range(458, 0, 100, kPercent, 5), Range(459, 0, 100, kPercent, 5), Range(460, 0, 100, kPercent, 5),
        Range(461, 0, 100, kPercent, 5), Range(462, 0, 100, kPercent, 5), Action(RACE_MENU_TEXT_BACK)});
  RACE_MENU_ITEM meter{465, 1, 3, 0, {490, 491, 492, 0}, nullptr, 0};
  RACE_MENU_ITEM aid{466, 1, 3, 0, {493, 494, 492, 0}, nullptr, 0};
  // Positions matter to FromPrefs and ToPrefs: 0 and 1 are the choices, 2 to 7 the switches in the
  // order of kHudBits, 8 to 11 the borders in the order of kBorders.
  Page(&racemenu_Pages[RACE_MENU_DISPLAY], 463,
       {meter, aid, Switch(467), Switch(468), Switch(469), Switch(495), Switch(464), Switch(496),
        Range(470, 0, 25, 0, 1), Range(471, 0, 25, 0, 1), Range(472, 0, 25, 0, 1), Range(473, 0, 25, 0, 1),
        Action(RACE_MENU_TEXT_BACK)});
  // The switches follow the order of kCameraBits, which is why 513 stands before 512.
  Page(&racemenu_Pages[RACE_MENU_CAMERAS], 510,
       {Switch(511), Switch(513), Switch(512), Switch(514), Switch(515), Switch(516), Action(RACE_MENU_TEXT_BACK)});
}

// The display page's switches: the "HudFlags" bit of each, and the
// camera page's "GameCameras" bits.
constexpr uint32_t kHudBits[6] = {0x02, 0x08, 0x10, 0x20, 0x01, 0x40};
constexpr uint32_t kCameraBits[6] = {1u << 1, 1u << 7, 1u << 0, 1u << 2, 1u << 3, 1u << 6};
// The union of kCameraBits. A bit added to that table must be added here too, or ToPrefs could not
// switch it off.
constexpr uint32_t kCameraItems = 0x01 | 0x02 | 0x04 | 0x08 | 0x40 | 0x80;

// Rounds to the nearest percent instead of truncating, since a float such as 0.29 lies slightly
// below its decimal value and would otherwise read as 28.
int32_t Percent(float v) { return int32_t(std::floor(double(v) * 100.0 + 0.5)); }
float* const kVolumes[5] = {&game_Globals.prefs.volumeCars, &game_Globals.prefs.volumeSpeech,
                            &game_Globals.prefs.volumeEnv, &game_Globals.prefs.volumeMusic,
                            &game_Globals.prefs.volumeMenu};
uint8_t* const kBorders[4] = {&game_Globals.prefs.borderLeft, &game_Globals.prefs.borderRight,
                              &game_Globals.prefs.borderTop, &game_Globals.prefs.borderBottom};

// Overwrites the item values with the preferences, which stay the master copy. The enabled flags
// of the layout-dependent items are set again on each call, so a layout change takes effect at the
// next refresh.
void FromPrefs(uint32_t layout) {
  const PREFS& p = game_Globals.prefs;
  RACE_MENU_ITEM* g = racemenu_Pages[RACE_MENU_GRAPHICS].items;
  g[0].value = Percent(p.viewDistance);
  g[1].value = int32_t(std::lround(p.fieldOfView));
  // This bit is inverted: set gives value 0 (string 455), clear gives value 1 (string 456).
  // ToPrefs inverts it back.
  g[2].value = (p.gfxFlags & 0x80) ? 0 : 1;
  g[3].value = (p.gfxFlags & 0x01) ? 1 : 0;
  g[4].value = (p.gfxFlags & 0x02) ? 1 : 0;
  g[5].value = p.carDetail;
  RACE_MENU_ITEM* s = racemenu_Pages[RACE_MENU_SOUND].items;
  for (int k = 0; k < 5; ++k) s[k].value = Percent(*kVolumes[k]);
  RACE_MENU_ITEM* d = racemenu_Pages[RACE_MENU_DISPLAY].items;
  d[0].value = p.carMeter;
  d[1].value = p.drivingAid;
  for (int k = 0; k < 6; ++k) d[2 + k].value = (p.hudFlags & kHudBits[k]) ? 1 : 0;
  for (int k = 0; k < 4; ++k) d[8 + k].value = *kBorders[k];
  // Items the race's layout does not show cannot change.
  d[1].enabled = (layout & 0x02) != 0;
  // Of the six switches, the first three depend on the layout; the other three keep the enabled
  // flag from Build.
  d[2].enabled = (layout & 0x04) != 0;
  d[3].enabled = (layout & 0x08) != 0;
  d[4].enabled = (layout & 0x10) != 0;
  RACE_MENU_ITEM* c = racemenu_Pages[RACE_MENU_CAMERAS].items;
  for (int k = 0; k < 6; ++k) c[k].value = (p.cameras & kCameraBits[k]) ? 1 : 0;
  // Ranges within their bounds.
  for (RACE_MENU& page : racemenu_Pages)
    for (uint32_t i = 0; i < page.count; ++i) {
      RACE_MENU_ITEM& it = page.items[i];
      // Limits the shown value, not the preference: a view distance of 3.0 reads as 300 and shows
      // 250. The preference follows once some item of that page is changed.
      if (it.kind == RACE_MENU_RANGE) it.value = std::clamp(it.value, int32_t(it.rest[0]), int32_t(it.rest[1]));
      // Keeps a choice inside its label list and non-negative, which the wrapping in
      // racemenu_Button relies on.
      if (it.kind > 0) it.value = std::clamp(it.value, 0, it.kind - 1);
    }
}

// Stores all settings of the page, not just the changed one, and recognises the page by its
// address. The main and options pages match no branch and store nothing.
void ToPrefs(const RACE_MENU* page) {
  PREFS& p = game_Globals.prefs;
  const RACE_MENU_ITEM* it = page->items;
  if (page == &racemenu_Pages[RACE_MENU_GRAPHICS]) {
    p.viewDistance = float(it[0].value) * 0.01f;
    p.fieldOfView = float(it[1].value);
    // Replaces the three bits of this page and keeps the rest: 0x84 with items 2, 3 and 4 at 1, 1
    // and 0 becomes 0x05.
    p.gfxFlags = (p.gfxFlags & ~0x83u) | (it[2].value ? 0u : 0x80u) | (it[3].value ? 0x01u : 0u) |
                 (it[4].value ? 0x02u : 0u);
    p.carDetail = uint8_t(it[5].value);
  } else if (page == &racemenu_Pages[RACE_MENU_SOUND]) {
    // The added 0.001 is too small to disturb Percent: 45 is stored as about 0.451 and reads back
    // as 45.
    for (int k = 0; k < 5; ++k) *kVolumes[k] = float(it[k].value) * 0.01f + 0.001f;
  } else if (page == &racemenu_Pages[RACE_MENU_DISPLAY]) {
    p.carMeter = uint16_t(it[0].value);
    p.drivingAid = uint16_t(it[1].value);
    for (int k = 0; k < 6; ++k) p.hudFlags = it[2 + k].value ? p.hudFlags | kHudBits[k] : p.hudFlags & ~kHudBits[k];
    for (int k = 0; k < 4; ++k) *kBorders[k] = uint8_t(it[8 + k].value);
  } else if (page == &racemenu_Pages[RACE_MENU_CAMERAS]) {
    // Camera bits without a menu item are carried over unchanged.
    uint32_t cameras = p.cameras & ~kCameraItems;
    for (int k = 0; k < 6; ++k)
      if (it[k].value) cameras |= kCameraBits[k];
    p.cameras = uint16_t(cameras);
  }
}

bool Selectable(const RACE_MENU* page, int32_t i) { return i >= 0 && i < int32_t(page->count) && page->items[i].enabled; }

// The next enabled item upwards (-1) or downwards (+1), wrapping.
void Move(RACE_MENU* page, int32_t step) {
  // An empty page would make the modulo below divide by zero.
  if (!page->count) return;
  int32_t i = page->selected;
  // At most one full round: if no item is enabled, the cursor ends where it started.
  for (uint32_t k = 0; k < page->count; ++k) {
    // Adding the count keeps the operand from going negative: from item 0 of 4, a step of -1 gives
    // 3.
    i = (i + step + int32_t(page->count)) % int32_t(page->count);
    if (page->items[i].enabled) break;
  }
  page->selected = i;
}

// The page left keeps its own cursor, so Pop returns to the item that opened the new one. Main,
// options and a settings page need two stack entries, exactly RACE_MENU_STACK; with a full stack
// the page would open without a way back to its caller.
void Push(uint32_t page) {
  RACE_MENU_STATE& m = racemenu_State;
  if (m.depth < RACE_MENU_STACK) m.stack[m.depth++] = m.current;
  m.current = &racemenu_Pages[page];
  m.current->selected = 0;
}
// False means there is no page to return to, which lets the back button act differently on the
// main page.
bool Pop() {
  RACE_MENU_STATE& m = racemenu_State;
  if (!m.depth) return false;
  m.current = m.stack[--m.depth];
  return true;
}

}  // namespace

// Setting values are still zero after this; racemenu_Refresh loads them.
void racemenu_Open() {
  Build();
  racemenu_State = RACE_MENU_STATE{};
  racemenu_State.current = &racemenu_Pages[RACE_MENU_MAIN];
}

void racemenu_Refresh(const RACE_MENU_CONTEXT& c) {
  if (!racemenu_State.current) racemenu_Open();
  RACE_MENU& main = racemenu_Pages[RACE_MENU_MAIN];
  RACE_MENU_ITEM* it = main.items;
  // The label also decides the action, because racemenu_Button switches on the text id.
  it[0].text = c.playback ? RACE_MENU_TEXT_CONTINUE_PLAYBACK : RACE_MENU_TEXT_CONTINUE;
  it[2].text = c.leaveReplay ? RACE_MENU_TEXT_LEAVE_REPLAY
               : c.completed ? RACE_MENU_TEXT_LEAVE_COMPLETED
                             : RACE_MENU_TEXT_QUIT;
  main.title = c.timeLimit ? 433 : 437;
  it[0].enabled = c.timeLimit ? 0 : 1;
  // The order of these steps matters: with the time limit reached and restart forbidden, a cursor
  // on 0 goes to 1 here and on to 2 below.
  if (c.timeLimit && main.selected == 0) main.selected = 1;
  it[1].enabled = c.restartAllowed ? 1 : 0;
  if (!c.restartAllowed && main.selected == 1) main.selected = it[0].enabled ? 0 : 2;
  FromPrefs(c.layoutFlags);
  RACE_MENU* page = racemenu_State.current;
  // Must follow FromPrefs, which may just have disabled the item under the cursor.
  if (page->count && !Selectable(page, page->selected)) Move(page, -1);
}

RACE_MENU_ANSWER racemenu_Button(uint32_t button, const RACE_MENU_CONTEXT& c) {
  RACE_MENU_ANSWER a{RACE_MENU_STAY, 0, false};
  RACE_MENU* page = racemenu_State.current;
  if (!page) return a;
  // Read from the main page whichever page is open, as the menu button can close the menu from a
  // settings page.
  const bool continueOn = racemenu_Pages[RACE_MENU_MAIN].items[0].enabled != 0;
  RACE_MENU_ITEM* item = page->count ? &page->items[std::clamp<int32_t>(page->selected, 0, int32_t(page->count) - 1)]
                                     : nullptr;
  switch (button) {
    case RACE_MENU_BUTTON_MENU:
      if (continueOn) a.result = RACE_MENU_CONTINUE;
      break;
    case RACE_MENU_BUTTON_UP:
    case RACE_MENU_BUTTON_DOWN:
      Move(page, button == RACE_MENU_BUTTON_UP ? -1 : 1);
      a.cue = RACE_MENU_CUE_MOVE;
      break;
    case RACE_MENU_BUTTON_LEFT:
    case RACE_MENU_BUTTON_RIGHT: {
      if (!item || !item->enabled) break;
      const bool up = button == RACE_MENU_BUTTON_RIGHT;
      if (item->kind > 0) {
        // Adding kind - 1 steps back without a negative operand: for three values, left from 0
        // gives (0 + 2) % 3 = 2.
        item->value = (item->value + (up ? 1 : item->kind - 1)) % item->kind;
        a.cue = RACE_MENU_CUE_CHANGE;
        a.changed = true;
      } else if (item->kind == RACE_MENU_RANGE) {
        const int32_t lo = int32_t(item->rest[0]), hi = int32_t(item->rest[1]);
        // A step of at least 1 ensures that a reported change really changes the value.
        const int32_t step = std::max<int32_t>(1, int32_t(item->rest[3]));
        // At the limit the move cue sounds, but nothing counts as changed and no preferences are
        // written.
        if (up ? item->value >= hi : item->value <= lo) {
          a.cue = RACE_MENU_CUE_MOVE;
        } else {
          // The last step may be shorter: 88 with step 5 and maximum 90 becomes 90.
          item->value = std::clamp(item->value + (up ? step : -step), lo, hi);
          a.cue = RACE_MENU_CUE_CHANGE;
          a.changed = true;
        }
      }
      break;
    }
    case RACE_MENU_BUTTON_BACK:
      // Goes up one page; on the main page it closes the menu, unless continue is disabled, when
      // it does nothing.
      if (Pop()) a.cue = RACE_MENU_CUE_MOVE;
      else if (continueOn) a.result = RACE_MENU_CONTINUE;
      break;
    case RACE_MENU_BUTTON_SELECT:
      if (!item || item->kind != RACE_MENU_ACTION || !item->enabled) break;
      a.cue = RACE_MENU_CUE_MOVE;
      switch (item->text) {
        case RACE_MENU_TEXT_CONTINUE:
        case RACE_MENU_TEXT_CONTINUE_PLAYBACK:
          if (continueOn) a.result = RACE_MENU_CONTINUE;
          break;
        case RACE_MENU_TEXT_RESTART: a.result = RACE_MENU_RESTART; break;
        case RACE_MENU_TEXT_QUIT:
        case RACE_MENU_TEXT_LEAVE_REPLAY:
        case RACE_MENU_TEXT_LEAVE_COMPLETED: a.result = RACE_MENU_LEAVE; break;
        case RACE_MENU_TEXT_OPTIONS: Push(RACE_MENU_OPTIONS); break;
        case 446: Push(RACE_MENU_GRAPHICS); break;
        case 447: Push(RACE_MENU_SOUND); break;
        case 448: Push(RACE_MENU_DISPLAY); break;
        case 509: Push(RACE_MENU_CAMERAS); break;
        case RACE_MENU_TEXT_BACK: Pop(); break;
        default: break;
      }
      break;
    default: break;
  }
  // Left and right never switch pages, so page is still the one that holds the changed item.
  if (a.changed) {
    game_Globals.flags |= GAME_FLAG_PREFS_CHANGED;
    ToPrefs(page);
  }
  (void)c;
  return a;
}
