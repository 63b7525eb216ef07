// The computer drivers' driving: once per physics step a computer car aims
// at a point a speed-dependent distance ahead on the racing line, paces
// itself against its simulated stage time, brakes for tight segments
// ahead, follows and avoids other cars, backs out when stuck, and moves
// its body with a simple tyre model of its own.
#pragma once

#include <cstdint>

#include "Source/g_cpu.h"

struct CAR;
struct CAR_PHYSICS;

// Driver modes (the physics step maps its own modes onto these).
enum { CPU_MODE_RACE = 0, CPU_MODE_SETTLE = 1, CPU_MODE_COUNTDOWN = 2 };

// Drive force by drive layout (rows) and |slip ratio| 0, 0.1, ... 1.0.
enum { CPU_SLIP_LAYOUTS = 3, CPU_SLIP_COLUMNS = 11 };
extern const float cpuSlipCurve[CPU_SLIP_LAYOUTS][CPU_SLIP_COLUMNS];

// Sliding grip of a surface for the car's tyres in the current location's
// grip block (1.0 on surfaces without an entry).
float cpu_SlideGrip(uint32_t surface, const CAR_PHYSICS* physics);
// The drive-force curve value of a slip ratio, negative for a slip ratio
// at or below 0. Layouts outside the table use row 0; a slip ratio that is
// not a number gives 0.
float cpu_SlipCurveValue(uint32_t driveLayout, float slip);

// One physics step of a computer car (controller 1); nothing without a
// racing line. It is cpu_CarPrepare and then cpu_CarFinish.
void cpu_CarUpdate(CAR* car, uint32_t driverMode, float dt);
// Records what the other drivers read of the car (its place, speed and
// pace) and holds them there until the car's step is finished: a car's
// step may then begin before the cars ahead of it in the order are
// stepped, and they still see it as it stood.
void cpu_CarHold(CAR* car);
// The part of the step that reads no other car: the line tracking, the aim
// point, the move and the ground contact. The cars' preparations may run in
// any order, also side by side, as long as each car's finish comes after
// its own preparation and the finishes keep the cars' order (each car
// held before anything of its step).
void cpu_CarPrepare(CAR* car, float dt);
// The rest of the step: steering (avoiding the other cars), pedals,
// gearbox, drivetrain, forces and integration.
void cpu_CarFinish(CAR* car, uint32_t driverMode, float dt);
// Sets the aim point a distance ahead on the line.
void cpu_LookAhead(const CPU_SEGMENT* segments, CAR* car);
// Hermite curve from segment i1 (t = 0) to segment i2 (t = 1) over their
// neighbours: writes x and z of the aim point. Returns segment i2, or none
// without a line.
const CPU_SEGMENT* cpu_LineInterpolate(CPU_TRACK* block, uint32_t i1, uint32_t i2, float t);
// The pace factor from the schedule, the race distance and the finish.
void cpu_PaceUpdate(CAR* car);
// The throttle and brake requests from the segments ahead.
void cpu_BrakeCheck(const CPU_SEGMENT* segments, CPU_TRACK* block, const CAR_PHYSICS* physics);
// Following and avoiding the other cars; may change the pace and the steer
// value.
void cpu_Avoid(CPU_TRACK* block, CAR* car, float* steer);
