// The replay's per-tick state hashes.
#include "Source/g_replay_ticks.h"

#include <cstdio>

#include "Host/Files/HostFiles.h"
#include "Source/g_Log.h"
#include "Source/g_car.h"
#include "Source/g_car_engine.h"
#include "Source/g_car_hash.h"
#include "Source/g_gamelogic.h"

// Folds each car's chosen fields, then the physics random state and the tick count, into one
// running hash, and stores or loads a list of such hashes as raw 64-bit values. Fields are fed in
// a fixed order, so reordering, adding or dropping one changes the hashes and breaks comparison
// with files already written. A null car list still hashes the last two values.
uint64_t replay_StateHash(const CAR* cars, uint32_t count, uint32_t raceTicks) {
  CAR_HASH h;
  for (uint32_t i = 0; i < count && cars; ++i) {
    const CAR& car = cars[i];
    h.h = car_PhysicsHash(h.h, car.physics);
    const CPU_TRACK& c = car.cpu;
    h.u(c.driverFlags);
    h.u(c.current);
    h.u(c.target);
    h.u(static_cast<uint32_t>(c.progress));
    h.f(&c.distance, 1);
    h.f(&c.pace, 1);
    h.f(&c.aimSpeed, 1);
    h.f(c.aimPoint, 3);
    const RACE_PROGRESS& r = car.progress;
    h.u(r.flags);
    h.u(r.lap);
    h.u(r.currentTime);
    h.u(r.bestLap);
    h.u(static_cast<uint32_t>(r.progressKey));
    h.u(car.position);
    const DAMAGE_BLOCK& d = car.area.damage;
    h.u(d.flags);
    h.u(d.gearboxBits);
    h.f(d.suspension, 4);
    h.f(d.hits, 4);
    h.f(&d.drivetrain, 1);
  }
  h.u(car_RandomState());
  h.u(raceTicks);
  return h.h;
}

std::string replay_TicksPath(const std::string& replay) { return replay + ".ticks"; }

int replay_TicksWrite(const std::string& replay, const std::vector<uint64_t>& hashes) {
  const std::string path = replay_TicksPath(replay);
  // The hashes go out as they lie in memory, without a count or header, so the file's length alone
  // tells how many there are.
  if (hostfiles_WriteAtomic(path.c_str(), hashes.data(), hashes.size() * sizeof(uint64_t), FALSE) !=
      HOSTFILES_WRITE_OK) {
    LOG_WARNING("Cannot write the replay's tick states", path.c_str(), nullptr);
    return 0;
  }
  return 1;
}

std::vector<uint64_t> replay_TicksRead(const std::string& replay) {
  std::vector<uint64_t> hashes;
  const std::string path = replay_TicksPath(replay);
  FILE* f = hostfiles_fopen(path.c_str(), "rb");
  if (!f) return hashes;
  // A short read ends the loop: a file of 20 bytes yields two hashes.
  uint64_t h;
  while (std::fread(&h, sizeof h, 1, f) == 1) hashes.push_back(h);
  std::fclose(f);
  return hashes;
}
