// The replay's per-tick state hashes.
#include "Source/g_replay_ticks.h"

#include <cstdio>

#include "Host/Files/HostFiles.h"
#include "Source/g_Log.h"
#include "Source/g_car.h"
#include "Source/g_car_engine.h"
#include "Source/g_gamelogic.h"

namespace {

struct HASH {
  uint64_t h = 1469598103934665603ull;
  void bytes(const void* data, size_t n) {
    const uint8_t* b = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < n; ++i) {
      h ^= b[i];
      h *= 1099511628211ull;
    }
  }
  void f(const float* v, size_t n) { bytes(v, n * sizeof(float)); }
  void u(uint32_t v) { bytes(&v, sizeof v); }
};

}  // namespace

uint64_t replay_StateHash(const CAR* cars, uint32_t count, uint32_t raceTicks) {
  HASH h;
  for (uint32_t i = 0; i < count && cars; ++i) {
    const CAR& car = cars[i];
    const CAR_PHYSICS& p = car.physics;
    const PHY_BODY& b = p.body;
    h.f(&p.speedKmh, 1);
    h.f(&p.rpm, 1);
    h.f(&p.boost, 1);
    h.f(p.steerAngle, 2);
    h.f(&p.throttle, 1);
    h.f(&p.brake, 1);
    h.u(p.gear);
    h.u(p.flags);
    h.u(p.gripStates);
    h.u(p.shiftState);
    h.f(&p.overturnTimer, 1);
    h.f(p.stallTimer, 2);
    h.f(&p.slowTimer, 1);
    h.f(&p.settleTime, 1);
    h.f(p.suspExtension, CAR_WHEELS);
    h.f(&p.controls.throttle, 4);
    h.u(b.flags);
    h.f(b.matrix->right, 12);
    h.f(b.orientation, 4);
    h.f(b.velocity, 3);
    h.f(b.angularVelocity, 3);
    h.f(b.angularMomentum, 3);
    for (const PHY_WHEEL& w : p.wheels) {
      h.f(&w.omega, 1);
      h.f(&w.suspForce, 1);
      h.f(&w.slipTan, 1);
      h.f(&w.slipRatio, 1);
      h.u(w.probe.segmentIndex);
    }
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
  uint64_t h;
  while (std::fread(&h, sizeof h, 1, f) == 1) hashes.push_back(h);
  std::fclose(f);
  return hashes;
}
