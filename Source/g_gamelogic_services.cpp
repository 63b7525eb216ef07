// Views split, weather field and finish cue index.
#include "Source/g_gamelogic_services.h"

#include <cmath>

#include "Source/g_Log.h"
#include "PC/Source/Main/main_Databases.h"
#include "Source/g_cpu.h"
#include "Source/g_main.h"
#include "Source/g_script.h"

// Splits the screen by the number of human cars, picks the car each view belongs to, keeps a
// moving wind and precipitation value for each car, and chooses the finish comment. The views and
// the weather work on the player array in game_Globals. The cue path compares a car's finish time
// with cpu_ReferenceTime, turns the result into an index of this table and marks the car so that
// its comment comes once.
const uint8_t game_FinishCueTable[RACE_FINISH_CUES] = {2, 1, 3, 7, 9, 8, 10, 11, 12};
RACE_WEATHER game_Weather[GAME_MAX_CARS];

uint32_t game_ViewsForHumans(uint32_t humans) {
  static const uint32_t kViews[5] = {1, 1, 2, 4, 4};
  return humans < 5 ? kViews[humans] : 0;
}

namespace {
uint32_t Humans() {
  uint32_t h = 0;
  // A missing player array counts as no humans, which still gives one view.
  for (uint32_t i = 0; i < game_CarCount && game_Globals.players; ++i)
    if (game_Globals.players[i].controller == CAR_HUMAN) ++h;
  return h;
}
}  // namespace

int game_ViewsSplit() {
  const uint32_t views = game_ViewsForHumans(Humans());
  if (views == 0) {
    LOG_ERROR("Too many human players in race", nullptr, nullptr);
    return 0;
  }
  game_Globals.viewCount = views;
  return 1;
}

void game_ViewOwners(CAR* owners[GAME_VIEW_COUNT], uint32_t viewCount) {
  uint32_t v = 0;
  if (viewCount > GAME_VIEW_COUNT) viewCount = GAME_VIEW_COUNT;
  // Humans take the first pass, the other cars the second: with cars computer, human, human and
  // three views the owners are cars 1, 2 and 0.
  for (int humans = 1; humans >= 0; --humans)
    for (uint32_t i = 0; i < game_CarCount && v < viewCount; ++i) {
      CAR* car = &game_Globals.players[i];
      if ((car->controller == CAR_HUMAN) == (humans == 1)) owners[v++] = car;
    }
  for (; v < GAME_VIEW_COUNT; ++v) owners[v] = nullptr;
}

int game_WeatherUpdate() {
  const float t = static_cast<float>(game_Globals.tickCounter * 0.00625);
  const float g = std::sin(0.15341464f * t) + std::sin(0.11867925f * t);
  for (uint32_t i = 0; i < game_CarCount && i < GAME_MAX_CARS && game_Globals.players; ++i) {
    const float* p = game_Globals.players[i].physics.body.matrix->position;
    const float wx = std::sin(0.0757831f * p[0]) + std::sin(0.04952756f * p[0]);
    const float wz = std::sin(0.0757831f * p[2]) + std::sin(0.04952756f * p[2]);
    // wx, wz and g each lie within -2 to 2, so s runs from 1 to 13 and s / 13 from about 0.08 to
    // 1.
    const float s = wx + wz + g + 7.0f;
    RACE_WEATHER& w = game_Weather[i];
    // The race set-up's weather strength (the wind scale) and weather
    // switch (1 in the "Weather" light, where it rains or snows).
    w.strength = game_Globals.weatherStrength * s / 13.0f;
    w.precipitation = game_Globals.weatherActive * s / 13.0f;
    const float dx = wz + g, dz = wx + 4.1f - g;
    const float length = std::sqrt(dx * dx + dz * dz);
    w.direction[0] = length > 0.0f ? dx / length : 1.0f;
    w.direction[1] = 0.0f;
    w.direction[2] = length > 0.0f ? dz / length : 0.0f;
  }
  return 1;
}

uint32_t game_FinishCueIndex(uint32_t finish, uint32_t reference) {
  if (reference == 0) return 0;
  const int64_t d = (int64_t(finish) - int64_t(reference)) * 1000 / int64_t(reference);
  // One step is 21 per mille: finish 6300 against 6000 gives d = 50 and 705 / 210 = 3. Index 8
  // starts at d = 148.
  const int64_t index = (10 * d + 205) / 210;
  return static_cast<uint32_t>(index < 0 ? 0 : (index > 8 ? 8 : index));
}

uint32_t game_RaceCue(CAR* car, bool watched) {
  RACE_PROGRESS& p = car->progress;
  if (!watched || !(p.flags & PROGRESS_FLAG_FINISHED) || (p.flags & PROGRESS_FLAG_FINISH_CUE)) return 0;
  // The signed 64-bit difference stays negative when the finish time is ahead of the race clock,
  // instead of wrapping to a long wait.
  if (int64_t(game_Globals.raceTime) - int64_t(p.currentTime) <= int64_t(RACE_FINISH_CUE_DELAY)) return 0;
  static const uint32_t kLevelFactor[5] = {150, 130, 115, 110, 100};
  const uint32_t level = event_State.level < 5 ? event_State.level : 4u;
  const CAR_DATA* data = car->physics.carData;
  const uint32_t index = data && main_Databases.cars && data >= main_Databases.cars &&
                                 data < main_Databases.cars + main_Databases.carCount
                             ? static_cast<uint32_t>(data - main_Databases.cars)
                             : 0u;
  const uint32_t reference =
      cpu_ReferenceTime(game_Globals.prefs.trackIndex, index, p.laps, game_Globals.prefs.trackMode ? 1u : 0u,
                        kLevelFactor[level], event_State.light);
  // Set only when the cue is returned, so a car nobody watches yet can still get its cue later.
  p.flags |= PROGRESS_FLAG_FINISH_CUE;
  return RACE_FINISH_CUE_BASE + game_FinishCueTable[game_FinishCueIndex(p.currentTime / 100, reference)];
}
