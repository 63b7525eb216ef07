// Per-frame car visual state: wheel spin, steering and suspension travel of
// the wheel models, the world positions of the catalogue's attachment
// points, the engine and flag values that sound and effects read, the
// per-wheel tyre effect levels, and the bottoming-out sound impact. Nothing
// here changes the simulation.
#pragma once

#include "Source/g_car_race.h"

// Wheel angles wrap into -CAR_WHEEL_ANGLE_WRAP..CAR_WHEEL_ANGLE_WRAP
// (twenty turns either way).
constexpr float CAR_WHEEL_ANGLE_WRAP = 125.66371f;

// Every car, every frame: shown steering, wheel spin and the four wheel
// display matrices (body frame).
void car_WheelVisualsUpdate(CAR_PHYSICS* physics, float dt);
// Every car that is not remote, every frame, after the wheel visuals.
void car_VisualStateUpdate(CAR_RACER* car);
// The axes and the attachment points in world coordinates.
void car_AttachFramesUpdate(CAR_RACER* car);
