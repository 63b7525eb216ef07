// Engine, gearbox and drivetrain: a car's controls turned into wheel drive
// and brake torques once per physics step, and gravity, air drag and
// downforce put on the body. Also the physics' own random generator.
#pragma once

#include <cstdint>

#include "Source/g_car_sim.h"

// Shift states.
enum { CAR_SHIFT_NONE = 0, CAR_SHIFT_UP = 1, CAR_SHIFT_DOWN = 2 };

// The physics random generator: seeded at every race start so that a race
// repeats from the same input; nothing outside the physics draws from it.
enum { CAR_RANDOM_SEED = 0x35928383u };
void car_RandomSeed(uint32_t seed);
uint32_t car_RandomState();
int32_t car_Random();  // 0..32767

// Torque fraction (0..~1) of a torque curve at an engine speed; 0 above
// 9500 rpm and for speeds that are not finite.
float car_TorqueCurveFraction(const int16_t* curve, float rpm);

// The drive chain of a human car: controls, gearbox, drivetrain, air drag.
int car_DriveStep(CAR_SIM* car, float dt);
// Pedals, clutch flag and steering angles.
void car_ControlsApply(CAR_PHYSICS* physics, const CAR_CONTROLS* controls, float dt);
// The gear-shift state machine (automatic or manual).
void car_GearboxUpdate(CAR_SIM* car, uint32_t controlBits, float dt);
// Engine speed, drive torque and its split, brakes and rolling resistance.
void car_DrivetrainUpdate(CAR_SIM* car, float handbrake, float dt);
// Engine speed and boost from the driven wheel speed. raceTime (0.1 ms)
// blends the engine speed into the wheel speed during the first second.
void car_EngineRpmUpdate(CAR_PHYSICS* physics, float wheelSpeed, float throttle, float dt,
                         uint32_t raceTime);
// Axle torque at full throttle for the current engine speed, signed by the gear.
float car_EngineTorque(CAR_SIM* car);
// Gravity, drag and downforce into the body's externalForce.
void car_AirDrag(CAR_PHYSICS* physics);
