// Wheel contact, suspension and tyre forces: the ray under each wheel, the
// springs and dampers, the weight each wheel carries, the tyre forces with
// their sticking and sliding states, the yaw moments of the tyres, wheel
// spin and anti-roll. The results go into one body force and torque that
// the dynamics step integrates.
#pragma once

#include <cstdint>

#include "Source/g_car_sim.h"
#include "Source/g_car_tyre.h"

// Tyre states (4-bit nibbles of CAR_PHYSICS::gripStates).
enum { GRIP_STICKING = 1, GRIP_SLIDING = 2 };

// Casts the four wheel rays (down the body from each mount, all of wheel
// 0's suspension length) and keeps the probe results and ground normals.
// Returns the number of wheels whose ray hit the ground.
uint32_t car_WheelProbe(CAR_SIM* car);
// Springs and dampers of the four wheels; sets the on-ground flags and
// returns the number of wheels on the ground.
uint32_t car_SuspensionForce(CAR_PHYSICS* physics, float dt);
// Ground offset (sink depth and bumps) under a wheel.
float car_SurfaceRoughness(const CAR_PHYSICS* physics, uint32_t wheel);
// Static share of the weight of each wheel on the ground.
void car_WheelLoads(uint32_t wheelsOnGround, CAR_PHYSICS* physics);
// Integrates one wheel's spin from its brake and drive torques.
void car_WheelSpinIntegrate(CAR_PHYSICS* physics, uint32_t wheel, float dt);

// The wheel pass over wheels 0..3 and the anti-roll moments, adding to the
// body-frame force F and torque T. stateWord: the tyre states at the start
// of the step; beta: the body slip angle.
void car_WheelPass(CAR_SIM* car, uint32_t stateWord, float beta, float dt, float force[3],
                   float torque[3]);
