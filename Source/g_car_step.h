// The physics step of one human-driven car: the settle and countdown
// handling of its controls, its drive chain and its dynamics step.
#pragma once

#include <cstdint>

#include "Source/g_car_sim.h"

// One fixed physics step (normally 1/160 s) of a human car in the given
// mode (CAR_MODE_SETTLE, CAR_MODE_COUNTDOWN, CAR_MODE_RACE). A step of
// length 0 changes nothing. Returns 1.
int car_HumanStep(CAR_SIM* car, uint32_t mode, float dt);
