// The hash of a car's physics state.
#include "Source/g_car_hash.h"

#include "Source/g_car.h"

// Folds simulated values into one running 64-bit value, byte by byte, so both the order of the
// calls and the exact bit patterns count: 0.0 and -0.0 give different hashes.
uint64_t car_HashBytes(uint64_t h, const void* data, size_t n) {
  const uint8_t* b = static_cast<const uint8_t*>(data);
  for (size_t i = 0; i < n; ++i) {
    h ^= b[i];
    h *= 1099511628211ull;
  }
  return h;
}

uint64_t car_PhysicsHash(uint64_t seed, const CAR_PHYSICS& p) {
  CAR_HASH h{seed};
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
  // Reads 12 consecutive floats starting at right, so the matrix layout is part of the hash, and
  // the matrix must not be null.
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
  return h.h;
}
