// Damage and body deformation: the step's strongest impact dents the
// exterior model, breaks lights and, with full damage, rolls mechanical
// damage into steering, suspension, brakes, drivetrain or gearbox; the
// drive chain of a human car turns the damage block into changed car
// parameters.
#pragma once

#include <cstdint>

#include "Source/g_car_race.h"

// Dent radius of an impact strength: min(1, strength x 0.00048828125 x 0.3072).
float car_DentRadius(float strength);
// Severity of mechanical damage (0.2..1) of a strength above 6000.
float car_DamageSeverity(float strength);

// Once per physics step for every car, after the car-to-car collisions:
// this step's strongest impact (stepStrength, stepPoint) into dents and
// damage. The change flags of the last step are cleared first.
void car_DamageUpdate(CAR_RACER* car);
// Once per step in a human car's drive chain: the damage comment and the
// damage block turned into steering, springs, brakes, drive and gears.
void car_DamageApply(CAR_RACER* car, float dt);

// Brings every field of a damage block read from outside (a replay header,
// a saved event) into its range; values that are not numbers become 0.
void car_DamageBlockClamp(DAMAGE_BLOCK* block);
