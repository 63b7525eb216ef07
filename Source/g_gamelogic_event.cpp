// The race event and the in-race menu's pages.
#include "Source/g_gamelogic_event.h"

#include <cstring>
#include <initializer_list>

#include "PC/Source/Main/main_Databases.h"
#include "Source/g_Log.h"
#include "Source/g_eventlogic.h"
#include "Source/g_gamelogic.h"
#include "Source/g_gamelogic_run.h"
#include "Source/g_main.h"
#include "Source/g_replay.h"
#include "Source/g_script_run.h"

// Runs one race of an event through its restarts and playbacks, and holds the model behind the
// in-race menu. game_RaceEvent prepares the cars, loops over runs bracketed by the recording
// calls, then settles damage and finish times. The menu lives in two shared globals:
// game_RaceMenuOpen builds the pages, game_RaceMenuRefresh fills them from the preferences and
// race state, and game_RaceMenuButton changes them and calls game_RaceMenuWriteBack. Opening
// leaves the values at 0, so a refresh must come before the first button.
RACE_MENU game_RaceMenus[RACE_PAGES];
RACE_MENU_STATE game_RaceMenuState;

namespace {

RACE_EVENT_SERVICES g_services{};

constexpr uint32_t kNoTime = 24000000;  // race progress (0.1 ms): no time

int32_t Run() { return g_services.run ? g_services.run() : game_RaceRun(); }
int ReplayBegin() { return g_services.replayBegin ? g_services.replayBegin() : replay_Begin(); }
int ReplayEnd() { return g_services.replayEnd ? g_services.replayEnd() : replay_End(); }

bool Playback() { return (game_Globals.flags & GAME_FLAG_REPLAY) != 0; }

}  // namespace

void game_RaceEventServicesSet(const RACE_EVENT_SERVICES* services) {
  // The table is copied, so the caller's structure need not outlive the call; null brings back the
  // defaults.
  g_services = services ? *services : RACE_EVENT_SERVICES{};
}

void game_Initials(const char* name, char initials[2]) {
  initials[0] = initials[1] = 0;
  if (!name) return;
  const char* p = name;
  while (*p && !(*p >= 'A' && *p <= 'Z')) ++p;
  if (!*p) return;
  initials[0] = *p++;
  // Each later capital overwrites the one before: "Anna Maria Berg" gives A and B, "Anna" gives A
  // and 0. The two characters are not a terminated string.
  for (; *p; ++p)
    if (*p >= 'A' && *p <= 'Z') initials[1] = *p;
}

void game_FinishTimesFromCars() {
  const uint32_t n = game_CarCount < uint32_t{EVENT_RACE_CARS_MAX} ? uint32_t{game_CarCount} : uint32_t{EVENT_RACE_CARS_MAX};
  for (uint32_t i = 0; i < n && game_Globals.players; ++i) {
    const CAR& car = game_Globals.players[i];
    EVENT_RACE_CAR& c = event_RaceCars[i];
    c.controller = car.controller == CAR_HUMAN ? 0 : 1;
    // Copied for computer drivers only; the event's entry for any other car keeps the stage time
    // it already has.
    if (car.controller == CAR_COMPUTER) c.stageTime = car.stageTime;
    c.raceTime = car.progress.currentTime;
    c.bestLap = car.progress.bestLap;
    c.finished = (car.progress.flags & PROGRESS_FLAG_FINISHED) ? 1 : 0;
    c.checkpointsPerLap = car.progress.checkpointCount;
    // Lap 0 is treated as lap 1, otherwise the unsigned lap - 1 below would wrap.
    const uint32_t lap = car.progress.lap ? car.progress.lap : 1;
    // Whole laps plus the bits set for the current one: lap 3 with 5 checkpoints a lap and 2
    // passed gives 2 x 5 + 2 = 12.
    c.checkpointsPassed = (lap - 1) * car.progress.checkpointCount +
                          static_cast<uint32_t>(__builtin_popcount(car.progress.passedMask));
  }
  event_FinishTimesRecord();
}

int game_RaceEvent() {
  game_ReplayOffered = 0;  // the playback of this race offers its replay
  CAR* cars = game_Globals.players;
  const uint32_t n = cars ? game_CarCount : 0;
  // Initials: computer drivers from the roster, humans from the player
  // names in turn.
  uint32_t human = 0;
  for (uint32_t i = 0; i < n; ++i) {
    CAR& car = cars[i];
    if (car.controller == CAR_COMPUTER) {
      const EVENT_DRIVER* d = event_RaceDriverGet(i);
      const DRIVER_INFO* info = script_DriverFromIDGet(d ? d->driverId : 0);
      car.initials[0] = info->initials[0];
      car.initials[1] = info->initials[1];
    } else if (car.controller == CAR_HUMAN) {
      // The human count, not the car index, picks the name, so computer cars in between do not use
      // up names.
      game_Initials(game_Globals.prefs.playerName[human % PREFS_PLAYERS], car.initials);
      ++human;
    }
  }
  if (!event_CarsLoad()) {
    LOG_CALLED_BY();
    event_CarsFree();
    return 0;
  }
  int32_t result;
  bool recordingFailed = false;
  // Each pass is one run, either a race or a playback. A run that ends as over sets the replay
  // flag and goes round again as a playback, a restart goes round as a race, and any other result
  // leaves the loop.
  for (;;) {
    // The next car button moves this during a run, so every pass puts each car back to watching
    // itself.
    for (uint32_t i = 0; i < n; ++i) cars[i].watchedCar = static_cast<uint8_t>(i);
    // A playback must keep the mark that its race set, because the settling after the loop depends
    // on it.
    if (!Playback()) event_State.raceFlags &= ~EVENT_RACE_FLAG_COMPLETED;
    // Taken afresh from the carried damage on every pass, so a restarted race begins with the same
    // damage as the first attempt.
    for (uint32_t i = 0; i < n; ++i)
      if (EVENT_DRIVER* d = event_RaceDriverGet(i)) d->damage[EVENT_DAMAGE_RACE_START] = d->damage[EVENT_DAMAGE_CARRIED];
    // A recording that cannot be made leaves the race without a replay,
    // not without a race.
    const bool recorded = ReplayBegin() != 0;
    if (!recorded && !recordingFailed) {
      LOG_WARNING("The race is not recorded: no replay to play back", nullptr, nullptr);
      recordingFailed = true;
    }
    // A playback has nothing to show without its recording and ends as if left, while a race still
    // runs.
    if (!recorded && Playback()) {
      result = RACE_RESULT_LEAVE;
    } else {
      result = Run();
      // Paired with a successful begin only.
      if (recorded) ReplayEnd();
    }
    if (event_Platform().menuLeaveScreen) event_Platform().menuLeaveScreen();
    // Cleared before the result is examined, so a restart chosen during a playback runs as a race.
    game_Globals.flags &= ~GAME_FLAG_REPLAY;
    // A network race goes straight back to the lobby, where the other
    // players wait for it: its replay is not played back there.
    if (result == RACE_RESULT_OVER && !recordingFailed && !(game_Globals.flags & GAME_FLAG_NETWORK)) {
      game_Globals.flags |= GAME_FLAG_REPLAY;
      continue;
    }
    if (result == RACE_RESULT_RESTART) continue;
    break;
  }
  // Three outcomes are settled here: a completed race carries or clears damage, an abandoned one
  // records human cars without a time, and a failed run changes neither.
  if (event_State.raceFlags & EVENT_RACE_FLAG_COMPLETED) {
    if (event_State.raceOptions & RACE_OPTION_DAMAGE_CARRY) {
      for (uint32_t i = 0; i < n; ++i)
        if (EVENT_DRIVER* d = event_RaceDriverGet(i)) d->damage[EVENT_DAMAGE_CARRIED] = d->damage[EVENT_DAMAGE_LAST_RACE];
    } else {
      event_DriversDamageClear();
    }
  } else if (result != RACE_RESULT_FAIL) {
    for (uint32_t i = 0; i < n; ++i)
      if (cars[i].controller == CAR_HUMAN) {
        // Only human cars lose their times. Computer cars keep theirs, and
        // game_FinishTimesFromCars then records both.
        cars[i].progress.currentTime = kNoTime;
        cars[i].progress.bestLap = kNoTime;
        cars[i].progress.flags &= ~PROGRESS_FLAG_FINISHED;
      }
    game_FinishTimesFromCars();
  }
  // Reached by every way out of the loop, so a failed run also frees the cars before 0 is
  // returned.
  event_CarsFree();
  if (result == RACE_RESULT_FAIL) {
    LOG_CALLED_BY();
    return 0;
  }
  return 1;
}

// ---------------------------------------------------------------------------
// The in-race menu's pages.

namespace {

RACE_MENU_ITEM Action(uint32_t text) { return RACE_MENU_ITEM{text, 1, RACE_MENU_KIND_ACTION, 0, {0, 0, 0, 0}}; }
RACE_MENU_ITEM Choice(uint32_t text, std::initializer_list<uint32_t> texts) {
  // A choice's kind is its number of texts, which game_RaceMenuButton uses as the wrap-around
  // modulus. The rest array has room for four.
  RACE_MENU_ITEM item{text, 1, static_cast<int32_t>(texts.size()), 0, {0, 0, 0, 0}};
  uint32_t k = 0;
  for (uint32_t t : texts) item.rest[k++] = t;
  return item;
}
RACE_MENU_ITEM Range(uint32_t text, uint32_t low, uint32_t high, uint32_t suffix, uint32_t step) {
  return RACE_MENU_ITEM{text, 1, RACE_MENU_KIND_RANGE, 0, {low, high, suffix, step}};
}
// Value 0 shows text 427 and value 1 shows 426, matching the 0 or 1 that Bit returns.
RACE_MENU_ITEM OnOff(uint32_t text) { return Choice(text, {427, 426}); }

void Page(uint32_t page, uint32_t title, std::initializer_list<RACE_MENU_ITEM> items) {
  RACE_MENU& m = game_RaceMenus[page];
  m.title = title;
  m.count = 0;
  for (const RACE_MENU_ITEM& i : items) m.items[m.count++] = i;
}

// The order of items is a contract: game_RaceMenuRefresh and game_RaceMenuWriteBack address them
// by index, so moving one here means changing both.
void Build() {
  Page(RACE_PAGE_MAIN, 437, {Action(438), Action(439), Action(440), Action(441)});
  Page(RACE_PAGE_OPTIONS, 445, {Action(446), Action(447), Action(448), Action(509), Action(424)});
  Page(RACE_PAGE_GRAPHICS, 449,
       {Range(450, 50, 250, 13, 5), Range(451, 60, 90, 16, 5), Choice(452, {455, 456}), OnOff(453), OnOff(454),
        Choice(497, {501, 500, 499, 498}), Action(424)});
  Page(RACE_PAGE_SOUND, 457,
       {Range(458, 0, 100, 13, 5), Range(459, 0, 100, 13, 5), Range(460, 0, 100, 13, 5), Range(461, 0, 100, 13, 5),
        Range(462, 0, 100, 13, 5), Action(424)});
  Page(RACE_PAGE_DISPLAY, 463,
       {Choice(465, {490, 491, 492}), Choice(466, {493, 494, 492}), OnOff(467), OnOff(468), OnOff(469), OnOff(495),
        OnOff(464), OnOff(496), Range(470, 0, 25, 0, 1), Range(471, 0, 25, 0, 1), Range(472, 0, 25, 0, 1),
        Range(473, 0, 25, 0, 1), Action(424)});
  Page(RACE_PAGE_CAMERAS, 510, {OnOff(511), OnOff(513), OnOff(512), OnOff(514), OnOff(515), OnOff(516), Action(424)});
}

// The bits of the flag items, in item order.
constexpr uint32_t kHudBits[6] = {1, 3, 4, 5, 0, 6};
// Item k shows and sets bit kCameraBits[k], so the second item works on bit 7.
constexpr uint32_t kCameraBits[6] = {1, 7, 0, 2, 3, 6};

int32_t Bit(uint32_t word, uint32_t bit) { return (word >> bit) & 1 ? 1 : 0; }
// Adding a half rounds to the nearest percent, which also absorbs the 0.001 added on write-back:
// 0.701 becomes 70.6 and then 70.
int32_t Volume(float v) { return static_cast<int32_t>(v * 100.0f + 0.5f); }

bool ContinueEnabled() { return game_RaceMenus[RACE_PAGE_MAIN].items[0].enabled != 0; }

void Push(uint32_t page) {
  // Two entries suffice for main, options and one settings page. On a full stack the page still
  // changes, but the way back to the current one is not stored.
  if (game_RaceMenuState.depth < 2) game_RaceMenuState.stack[game_RaceMenuState.depth++] = game_RaceMenuState.page;
  game_RaceMenuState.page = page;
}
void Pop() {
  if (game_RaceMenuState.depth) game_RaceMenuState.page = game_RaceMenuState.stack[--game_RaceMenuState.depth];
}

void MoveSelection(RACE_MENU& m, int32_t direction) {
  for (uint32_t k = 0; k < m.count; ++k) {
    // Adding count keeps the remainder from going negative: moving up from item 0 of 4 gives (0 -
    // 1 + 4) % 4 = 3. If no item is enabled, the selection returns to where it began after count
    // steps.
    m.selected = (m.selected + direction + static_cast<int32_t>(m.count)) % static_cast<int32_t>(m.count);
    if (m.items[m.selected].enabled) return;
  }
}

}  // namespace

void game_RaceMenuOpen() {
  Build();
  for (RACE_MENU& m : game_RaceMenus) m.selected = 0;
  game_RaceMenuState = RACE_MENU_STATE{};
}

void game_RaceMenuRefresh(uint32_t layoutFlags) {
  const PREFS& p = game_Globals.prefs;
  RACE_MENU& main = game_RaceMenus[RACE_PAGE_MAIN];
  const bool playback = Playback();
  const bool ordered = (event_State.raceOptions & RACE_OPTION_RESTART) || (game_Globals.flags & GAME_FLAG_REPLAY_ORDERED);
  main.items[0].text = playback ? 444 : 438;
  // The ordered case takes precedence over a completed race. All three texts lead to the same
  // leave result in game_RaceMenuButton.
  main.items[2].text = ordered ? 442 : (event_State.raceFlags & EVENT_RACE_FLAG_COMPLETED) ? 443 : 440;
  main.title = 437;
  main.items[0].enabled = 1;
  // Past the time limit the first item is disabled, and since ContinueEnabled reads it, the menu
  // and back buttons can no longer close the menu from the main page either.
  if (game_Globals.tickCounter >= RACE_TIME_LIMIT_TICKS) {
    main.title = 433;
    main.items[0].enabled = 0;
    if (main.selected == 0) main.selected = 1;
  }
  const bool restart = (event_State.raceOptions & RACE_OPTION_RESTART) || (!playback && game_Globals.raceTime == 0);
  main.items[1].enabled = restart ? 1 : 0;
  // Comes after the time limit check, which may have just moved the selection to item 1. If
  // restarting is also barred, it ends on item 2, leaving the race.
  if (!restart && main.selected == 1) main.selected = main.items[0].enabled ? 0 : 2;

  RACE_MENU& g = game_RaceMenus[RACE_PAGE_GRAPHICS];
  g.items[0].value = static_cast<int32_t>(p.viewDistance * 100.0f + 0.5f);
  g.items[1].value = static_cast<int32_t>(p.fieldOfView + 0.5f);
  // Inverted: a set bit 7 is choice 0. The write-back inverts it again.
  g.items[2].value = Bit(p.gfxFlags, 7) ? 0 : 1;
  g.items[3].value = Bit(p.gfxFlags, 0);
  g.items[4].value = Bit(p.gfxFlags, 1);
  g.items[5].value = p.carDetail;
  RACE_MENU& s = game_RaceMenus[RACE_PAGE_SOUND];
  const float volumes[5] = {p.volumeCars, p.volumeSpeech, p.volumeEnv, p.volumeMusic, p.volumeMenu};
  for (int k = 0; k < 5; ++k) s.items[k].value = Volume(volumes[k]);
  RACE_MENU& d = game_RaceMenus[RACE_PAGE_DISPLAY];
  d.items[0].value = p.carMeter;
  d.items[1].value = p.drivingAid;
  for (int k = 0; k < 6; ++k) d.items[2 + k].value = Bit(p.hudFlags, kHudBits[k]);
  d.items[1].enabled = (layoutFlags & 2) ? 1 : 0;
  d.items[2].enabled = (layoutFlags & 4) ? 1 : 0;
  d.items[3].enabled = (layoutFlags & 8) ? 1 : 0;
  d.items[4].enabled = (layoutFlags & 16) ? 1 : 0;
  d.items[8].value = p.borderLeft;
  d.items[9].value = p.borderRight;
  d.items[10].value = p.borderTop;
  d.items[11].value = p.borderBottom;
  RACE_MENU& c = game_RaceMenus[RACE_PAGE_CAMERAS];
  for (int k = 0; k < 6; ++k) c.items[k].value = Bit(p.cameras, kCameraBits[k]);
  RACE_MENU& cur = game_RaceMenus[game_RaceMenuState.page];
  // The layout flags may have disabled the selected item, so the selection moves up to the nearest
  // enabled one; on the display page a disabled item 1 gives way to item 0.
  if (cur.count && !cur.items[cur.selected].enabled) MoveSelection(cur, -1);
}

int32_t game_RaceMenuButton(uint32_t button) {
  RACE_MENU& m = game_RaceMenus[game_RaceMenuState.page];
  if (m.count == 0) return RACE_MENU_STAY;
  RACE_MENU_ITEM& item = m.items[m.selected];
  switch (button) {
    case RACE_BUTTON_MENU:
      return ContinueEnabled() ? 0 : int32_t{RACE_MENU_STAY};
    case 26: MoveSelection(m, -1); return RACE_MENU_STAY;
    case 27: MoveSelection(m, +1); return RACE_MENU_STAY;
    case 24:
    case 25: {
      const int32_t dir = button == 25 ? 1 : -1;
      if (item.kind > 0) {
        // Wraps both ways: with 4 choices, left from 0 gives (0 - 1 + 4) % 4 = 3 and right from 3
        // gives 0.
        item.value = (item.value + dir + item.kind) % item.kind;
        game_RaceMenuState.changed = 1;
      } else if (item.kind == RACE_MENU_KIND_RANGE) {
        const int32_t low = static_cast<int32_t>(item.rest[0]), high = static_cast<int32_t>(item.rest[1]);
        const int32_t step = static_cast<int32_t>(item.rest[3]);
        int32_t v = item.value + dir * step;
        // A step past an end stops on it: 88 + 5 becomes 90 in a range up to 90. At the end itself
        // the value stays equal, so nothing is marked changed and no preference is written.
        v = v < low ? low : v > high ? high : v;
        if (v != item.value) {
          item.value = v;
          game_RaceMenuState.changed = 1;
        }
      }
      if (game_RaceMenuState.changed) game_RaceMenuWriteBack();
      return RACE_MENU_STAY;
    }
    case 29:
      // On a page opened from another, back returns there; with an empty stack it closes the menu,
      // if continuing is allowed.
      if (game_RaceMenuState.depth) {
        Pop();
        return RACE_MENU_STAY;
      }
      return ContinueEnabled() ? 0 : int32_t{RACE_MENU_STAY};
    case RACE_BUTTON_SKIP:
      if (item.kind != RACE_MENU_KIND_ACTION) return RACE_MENU_STAY;
      // Selects by text number, so the alternative texts that a refresh gives the main page's
      // items all need a case here.
      switch (item.text) {
        case 438: case 444: return ContinueEnabled() ? 0 : int32_t{RACE_MENU_STAY};
        case 439: return item.enabled ? int32_t{RACE_RESULT_RESTART} : int32_t{RACE_MENU_STAY};
        case 440: case 442: case 443: return RACE_RESULT_LEAVE;
        case 441: Push(RACE_PAGE_OPTIONS); break;
        case 446: Push(RACE_PAGE_GRAPHICS); break;
        case 447: Push(RACE_PAGE_SOUND); break;
        case 448: Push(RACE_PAGE_DISPLAY); break;
        case 509: Push(RACE_PAGE_CAMERAS); break;
        case 424: Pop(); break;
        default: break;
      }
      return RACE_MENU_STAY;
    default:
      return RACE_MENU_STAY;
  }
}

void game_RaceMenuWriteBack() {
  // The flag limits writing to the page just edited. It is cleared at once, so a second call does
  // nothing until the next change.
  if (!game_RaceMenuState.changed) return;
  game_RaceMenuState.changed = 0;
  game_Globals.flags |= GAME_FLAG_PREFS_CHANGED;
  PREFS& p = game_Globals.prefs;
  const RACE_MENU& m = game_RaceMenus[game_RaceMenuState.page];
  auto set = [](uint32_t word, uint32_t bit, int32_t on) { return on ? word | 1u << bit : word & ~(1u << bit); };
  switch (game_RaceMenuState.page) {
    case RACE_PAGE_GRAPHICS:
      p.viewDistance = static_cast<float>(m.items[0].value) * 0.01f;
      p.fieldOfView = static_cast<float>(m.items[1].value);
      p.gfxFlags = set(p.gfxFlags, 7, m.items[2].value ? 0 : 1);
      p.gfxFlags = set(p.gfxFlags, 0, m.items[3].value);
      p.gfxFlags = set(p.gfxFlags, 1, m.items[4].value);
      p.carDetail = static_cast<uint8_t>(m.items[5].value);
      break;
    case RACE_PAGE_SOUND: {
      // 100 % is the top of the volume range, not above it.
      auto volume = [](int32_t v) {
        // The small addition makes 100 come out as 1.001, which the limit brings back to 1.0, and
        // 0 come out as 0.001, which a refresh still shows as 0.
        const float f = static_cast<float>(v) * 0.01f + 0.001f;
        return f > 1.0f ? 1.0f : f;
      };
      p.volumeCars = volume(m.items[0].value);
      p.volumeSpeech = volume(m.items[1].value);
      p.volumeEnv = volume(m.items[2].value);
      p.volumeMusic = volume(m.items[3].value);
      p.volumeMenu = volume(m.items[4].value);
      break;
    }
    case RACE_PAGE_DISPLAY:
      p.carMeter = static_cast<uint16_t>(m.items[0].value);
      p.drivingAid = static_cast<uint16_t>(m.items[1].value);
      for (int k = 0; k < 6; ++k) p.hudFlags = set(p.hudFlags, kHudBits[k], m.items[2 + k].value);
      p.borderLeft = static_cast<uint8_t>(m.items[8].value);
      p.borderRight = static_cast<uint8_t>(m.items[9].value);
      p.borderTop = static_cast<uint8_t>(m.items[10].value);
      p.borderBottom = static_cast<uint8_t>(m.items[11].value);
      break;
    case RACE_PAGE_CAMERAS: {
      // Keeps bits 4, 5 and 8 to 15, which have no item on this page; the six items rewrite the
      // remaining bits.
      uint32_t cams = p.cameras & (0x30u | 0xFF00u);
      for (int k = 0; k < 6; ++k) cams = set(cams, kCameraBits[k], m.items[k].value);
      p.cameras = static_cast<uint16_t>(cams);
      break;
    }
    default:
      break;
  }
}
