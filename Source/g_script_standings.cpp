// Standings: roster lookups, the sorts of the field, the result rows and
// the winner conditions of "goto" and "freeze".
#include <cstring>

#include "PC/Source/Main/main_Databases.h"
#include "Source/g_String.h"
#include "Source/g_random.h"
#include "Source/g_script_run.h"

namespace {

// The record handed out when the roster is empty, so that name readers
// always have a record.
const DRIVER_INFO kNoDriver{};

// The stable bubble sort of every standing: a pair is swapped only when
// after(first, second) holds, so ties keep their order.
template <typename After>
void Bubble(EVENT_DRIVER** list, uint32_t n, After after) {
  // A null list or fewer than two entries leaves nothing to compare.
  if (!list || n < 2) return;
  bool swapped = true;
  // Passes repeat until one makes no swap. This ends only because after() is strict: a test that
  // also held for equal records would swap a tie back and forth forever.
  while (swapped) {
    swapped = false;
    for (uint32_t i = 0; i + 1 < n; ++i) {
      // A null slot is never moved or compared, so it splits the list into runs that are sorted
      // separately.
      if (!list[i] || !list[i + 1]) continue;
      if (after(*list[i], *list[i + 1])) {
        // Only the pointers change places; the driver records stay where they are.
        EVENT_DRIVER* t = list[i];
        list[i] = list[i + 1];
        list[i + 1] = t;
        swapped = true;
      }
    }
  }
}

// The scan of the "winner" conditions: value(d) bigger is better; equal to
// the best so far makes the result false.
template <typename Value>
int Winner(EVENT_DRIVER** first, bool human, Value value) {
  const uint32_t n = script_GroupSize();
  // Starting at 0 means a value of 0 can only tie with the start, so a group in which nobody has
  // scored has no winner.
  uint32_t best = 0;
  int result = 0;
  // first must point into event_State.slots; the second test cuts off a group that would run past
  // the end of that array.
  for (uint32_t k = 0; k < n && first + k < event_State.slots + EVENT_DRIVERS; ++k) {
    const EVENT_DRIVER* d = first[k];
    if (!d) continue;
    const uint32_t v = value(*d);
    // A tie clears the result, but a later, larger value sets it again: 3, 5, 5 ends in 0, while
    // 5, 5, 7 ends in 1.
    if (v == best) result = 0;
    else if (v > best) {
      best = v;
      // In the human form the new leader decides alone, so a better computer driver replaces an
      // earlier human's result.
      result = human ? script_IsHuman(d) : 1;
    }
  }
  return result;
}

}  // namespace

uint32_t script_DriverIndexFromIDGet(uint32_t driverId) {
  for (uint32_t i = 0; i < main_Databases.driverCount; ++i)
    if (main_Databases.drivers[i].driverId == driverId) return i;
  // An unknown id gives the same index as the first driver, so callers cannot tell the two apart.
  return 0;
}

const DRIVER_INFO* script_DriverFromIDGet(uint32_t driverId) {
  // The index lookup returns 0 even for an empty roster, where entry 0 does not exist, so that
  // case must be caught first.
  if (!main_Databases.drivers || main_Databases.driverCount == 0) return &kNoDriver;
  return &main_Databases.drivers[script_DriverIndexFromIDGet(driverId)];
}

void script_DriverOrderSave() {
  // Saves the order of the slots, that is the pointers; later changes to a driver's record show
  // through both arrays.
  std::memcpy(event_State.savedSlots, event_State.slots, sizeof event_State.slots);
}

void script_SortByScore(EVENT_DRIVER** f, uint32_t n) {
  Bubble(f, n, [](const EVENT_DRIVER& a, const EVENT_DRIVER& b) { return b.score > a.score; });
}
void script_SortByTime(EVENT_DRIVER** f, uint32_t n) {
  Bubble(f, n, [](const EVENT_DRIVER& a, const EVENT_DRIVER& b) { return b.lastTime < a.lastTime; });
}
void script_SortByWins(EVENT_DRIVER** f, uint32_t n) {
  Bubble(f, n, [](const EVENT_DRIVER& a, const EVENT_DRIVER& b) { return b.wins > a.wins; });
}
void script_SortByTotalTime(EVENT_DRIVER** f, uint32_t n) {
  Bubble(f, n, [](const EVENT_DRIVER& a, const EVENT_DRIVER& b) { return b.totalTime < a.totalTime; });
}
void script_SortByBestLap(EVENT_DRIVER** f, uint32_t n) {
  Bubble(f, n, [](const EVENT_DRIVER& a, const EVENT_DRIVER& b) { return b.bestLap < a.bestLap; });
}
void script_SortHumansFirst(EVENT_DRIVER** f, uint32_t n) {
  Bubble(f, n, [](const EVENT_DRIVER& a, const EVENT_DRIVER& b) {
    const bool ha = script_IsHuman(&a), hb = script_IsHuman(&b);
    // Humans move ahead of the others and are ordered among themselves by rising driverId: humans
    // 7 and 3 become 3 and 7. For two non-humans both parts are false, so they keep their order.
    return (hb && !ha) || (ha && hb && a.driverId > b.driverId);
  });
}

void script_SortRandom(EVENT_DRIVER** f, uint32_t n) {
  if (!f || n < 2) return;
  uint16_t key[EVENT_DRIVERS];
  // There are only EVENT_DRIVERS keys; entries beyond that keep their places.
  if (n > EVENT_DRIVERS) n = EVENT_DRIVERS;
  // All keys are drawn before sorting, one per entry, so the number of random draws depends on n
  // alone.
  for (uint32_t i = 0; i < n; ++i) key[i] = static_cast<uint16_t>(rand15());
  bool swapped = true;
  while (swapped) {
    swapped = false;
    for (uint32_t i = 0; i + 1 < n; ++i)
      if (key[i + 1] > key[i]) {
        EVENT_DRIVER* t = f[i];
        f[i] = f[i + 1];
        f[i + 1] = t;
        // The key travels with its driver. If it stayed behind, the same pair would compare as
        // unsorted again and the loop would not end.
        const uint16_t k = key[i];
        key[i] = key[i + 1];
        key[i + 1] = k;
        swapped = true;
      }
  }
}

void script_ResultsStore() {
  const uint32_t row = event_State.currentRow;
  if (row < 1 || row >= EVENT_RESULT_ROWS) return;  // there is no previous row
  RESULT_ROW& current = event_ResultRows[row];
  const RESULT_ROW& previous = event_ResultRows[row - 1];
  // Each split level doubles the slots covered: a group of 4 at level 2 spans 16.
  const uint32_t span = script_GroupSize() << event_State.splitLevel;
  uint32_t next = 0;
  // Cleared first, so entries beyond the last driver stored below stay blank.
  for (RESULT_ENTRY& e : current.entries) e = RESULT_ENTRY{};
  for (uint32_t k = 0; k < span && k < EVENT_DRIVERS; ++k) {
    EVENT_DRIVER* d = event_State.slots[k];
    bool found = false;
    // Only drivers listed in the previous row are carried over. The span that limits this search
    // is the one script_GroupInfoStore writes for a row.
    for (uint32_t j = 0; j < previous.span && j < EVENT_DRIVERS; ++j) found = found || previous.entries[j].driver == d;
    if (!found || !d) continue;
    // next advances only for accepted drivers, which closes gaps: slots A, X, B with X absent from
    // the previous row give entries A, B.
    RESULT_ENTRY& e = current.entries[next++];
    e.driver = d;
    e.startsBefore = d->starts;
    e.races = 0;
  }
  event_State.racesInRow = 0;
}

void script_GroupInfoStore() {
  // The remainder keeps the index inside the table for any row number.
  RESULT_ROW& row = event_ResultRows[event_State.currentRow % EVENT_RESULT_ROWS];
  row.groupSize = static_cast<uint16_t>(script_GroupSize());
  row.span = static_cast<uint16_t>(row.groupSize << event_State.splitLevel);
}

// Equal times have equal complements and so still count as a tie; of 100 and 200, ~100 is the
// larger and wins.
int script_WinnerByTimeCheck(EVENT_DRIVER** first, int human) {
  // Shortest total time: the scan takes the complement so that larger is better.
  return Winner(first, human != 0, [](const EVENT_DRIVER& d) { return ~d.totalTime; });
}

int script_HumanRetiredCheck(EVENT_DRIVER** first) {
  const uint32_t n = script_GroupSize();
  for (uint32_t k = 0; k < n && first + k < event_State.slots + EVENT_DRIVERS; ++k)
    if (script_IsHuman(first[k]) && first[k]->lastTime == EVENT_TIME_NONE) return 1;
  return 0;
}

int script_ConditionEvaluate(const char* word, EVENT_DRIVER** first) {
  if (!word || !first) return 0;
  // The mark is only stepped over: the result for "!retired" is the same as for "retired".
  if (word[0] == '!') ++word;
  auto is = [&](const char* w) { return string_EqualNoCase(word, w) != 0; };
  auto wins = [](const EVENT_DRIVER& d) { return static_cast<uint32_t>(d.wins); };
  auto score = [](const EVENT_DRIVER& d) { return static_cast<uint32_t>(d.score); };
  auto last = [](const EVENT_DRIVER& d) { return static_cast<uint32_t>(d.lastPoints); };
  if (is("winnerbyrace")) return Winner(first, false, wins);
  if (is("winnerbyracehuman")) return Winner(first, true, wins);
  if (is("winnerbyscore")) return Winner(first, false, score);
  if (is("winnerbyscorehuman")) return Winner(first, true, score);
  if (is("winnerbylastscore")) return Winner(first, false, last);
  if (is("winnerbylastscorehuman")) return Winner(first, true, last);
  if (is("winnerbytotaltimehuman")) return script_WinnerByTimeCheck(first, 1);
  if (is("humanactive")) {
    const uint32_t n = script_GroupSize();
    for (uint32_t k = 0; k < n && first + k < event_State.slots + EVENT_DRIVERS; ++k)
      if (script_IsHuman(first[k])) return 1;
    return 0;
  }
  if (is("retired")) return script_HumanRetiredCheck(first);
  // An unknown word reads as a condition that does not hold.
  return 0;
}
