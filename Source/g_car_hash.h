// The hash of a car's physics state: the race's state hash (the replay's
// per-tick check) and the physics tools' determinism checks take a car's
// physics the same way.
#pragma once

#include <cstddef>
#include <cstdint>

struct CAR_PHYSICS;

// FNV-1a over n bytes, continuing the hash h.
uint64_t car_HashBytes(uint64_t h, const void* data, size_t n);

// A running FNV-1a hash over the bytes of simulated values.
struct CAR_HASH {
  uint64_t h = 1469598103934665603ull;
  void bytes(const void* data, size_t n) { h = car_HashBytes(h, data, n); }
  void f(const float* v, size_t n) { bytes(v, n * sizeof(float)); }
  void u(uint32_t v) { bytes(&v, sizeof v); }
  template <typename T>
  void v(const T& x) { bytes(&x, sizeof x); }
};
// One car's physics (body, wheels, controls, drivetrain timers) folded into
// the hash h.
uint64_t car_PhysicsHash(uint64_t h, const CAR_PHYSICS& physics);
