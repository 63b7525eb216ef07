// Simulated stage times of computer drivers, in 1/100 s, from the track's
// times, the car's and the driver's percentages, the level and the light.
//
// The products are taken in 64 bits (saturating), so long base times and
// many laps give the time they describe instead of a wrapped one; within
// the range where 32-bit products do not wrap the results are the same.
#include <cstdint>

#include "PC/Source/Main/main_Databases.h"
#include "Source/g_Log.h"
#include "Source/g_cpu.h"

const uint32_t cpu_LightFactor[CPU_LIGHT_VARIANTS] = {100, 106, 101, 103};

namespace {


// Never reseeded: the times of a run depend on how many were drawn before.
uint32_t randomState = CPU_TIMES_SEED;

uint32_t Draw() {
  randomState = randomState * 214013u + 2531011u;
  return (randomState >> 16) & 0x7FFFu;
}

uint64_t MulSat(uint64_t a, uint64_t b) {
  if (b != 0 && a > UINT64_MAX / b) return UINT64_MAX;
  return a * b;
}

uint32_t ToTime(uint64_t t) { return t > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(t); }

// base x light factor x laps, the common part of every time; false with a
// report when an index is out of range.
bool ScaledBase(uint32_t trackIndex, uint32_t carIndex, uint32_t laps, uint32_t reverse,
                uint32_t levelFactor, uint32_t light, bool reference, uint64_t* out) {
  const TRACK_INFO* track = main_TrackGet(trackIndex);
  const CAR_DATA* car = main_CarGet(carIndex);
  if (track == nullptr || car == nullptr) {
    LOG_ERROR("Simulated time: no such track or car", nullptr, nullptr);
    return false;
  }
  if (light >= CPU_LIGHT_VARIANTS) {
    LOG_ERROR("Simulated time: no such light variant", nullptr, nullptr);
    return false;
  }
  const uint32_t d = reverse ? 1 : 0;
  const uint64_t lapCount = laps ? laps : 1;
  const uint64_t k = MulSat(MulSat(25600, car->performanceRating), levelFactor) / 10000;
  const uint64_t t = track->referenceTime[d][reference ? 0 : 1];
  const uint64_t base = MulSat(t, k) / 25600;
  *out = MulSat(MulSat(base, cpu_LightFactor[light]), lapCount);
  return true;
}

// The driver's range [L, U]; percentages given the wrong way round are
// taken in order.
bool DriverRange(uint32_t track, uint32_t driverIndex, uint32_t car, uint32_t laps,
                 uint32_t reverse, uint32_t levelFactor, uint32_t light, uint64_t* lower,
                 uint64_t* upper) {
  if (main_Databases.drivers == nullptr || driverIndex >= main_Databases.driverCount) {
    LOG_ERROR("Simulated time: no such driver", nullptr, nullptr);
    return false;
  }
  uint64_t scaled;
  if (!ScaledBase(track, car, laps, reverse, levelFactor, light, false, &scaled)) return false;
  const DRIVER_INFO& driver = main_Databases.drivers[driverIndex];
  uint32_t lo = driver.lowerSkill, hi = driver.upperSkill;
  if (hi < lo) {
    const uint32_t swap = lo;
    lo = hi;
    hi = swap;
  }
  *lower = MulSat(scaled, lo) / 10000;
  *upper = MulSat(scaled, hi) / 10000;
  return true;
}

}  // namespace

uint32_t cpu_OpponentTimeRandomA(uint32_t track, uint32_t driver, uint32_t car, uint32_t laps,
                                 uint32_t reverse, uint32_t levelFactor, uint32_t light) {
  uint64_t lower, upper;
  if (!DriverRange(track, driver, car, laps, reverse, levelFactor, light, &lower, &upper))
    return CPU_TIME_NONE;
  const uint64_t r = Draw();
  const uint64_t d = upper - lower;
  if (d < 400) return ToTime(lower + d / 2);
  return ToTime(lower + 200 + (MulSat(r, d - 400) >> 15));
}

uint32_t cpu_OpponentTimeRandomB(uint32_t track, uint32_t driver, uint32_t car, uint32_t laps,
                                 uint32_t reverse, uint32_t levelFactor, uint32_t light) {
  uint64_t lower, upper;
  if (!DriverRange(track, driver, car, laps, reverse, levelFactor, light, &lower, &upper))
    return CPU_TIME_NONE;
  const uint64_t r = Draw();
  return ToTime(lower + (MulSat(r, upper - lower) >> 15));
}

uint32_t cpu_ReferenceTime(uint32_t track, uint32_t car, uint32_t laps, uint32_t reverse,
                           uint32_t levelFactor, uint32_t light) {
  uint64_t scaled;
  if (!ScaledBase(track, car, laps, reverse, levelFactor, light, true, &scaled)) return CPU_TIME_NONE;
  const uint32_t t = ToTime(scaled / 100);
  // The finishing comment divides by the reference time.
  return t > 0 ? t : 1;
}

uint32_t cpu_TimesRandomState() { return randomState; }

void cpu_TimesRandomReset(uint32_t state) { randomState = state; }
