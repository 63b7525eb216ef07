// The tyre force model: combined slip of a wheel turned into longitudinal
// and lateral force and an aligning moment, with coefficients by wheel load.
#pragma once

#include "Source/g_car_surface.h"

// Results of one tyre evaluation.
struct TYRE_RESULT {
  float longForce;    // Fx, along the wheel's forward axis
  float latForce;     // Fy, along the wheel's lateral axis
  float alignMoment;  // Mz
  float slipRatio;    // transformed slip ratio
  float slipAngle;    // transformed slip angle
};

// The current coefficient set, shared by every evaluation and valid until
// the next call of car_TyreCoefficients (the physics runs single-threaded).
extern TYRE_COEFF car_TyreCoeff;

// Interpolates the coefficient table for a wheel load in newtons into
// car_TyreCoeff; loads of 9500 and more use the last row, a load that is not
// a number counts as 0.
void car_TyreCoefficients(float load);

// Tyre forces for a slip ratio, a relaxed slip-angle tangent, a wheel load
// and a friction limit (maximum force).
void car_TyreForce(float slipRatio, float slipTan, float load, float maxFriction,
                   TYRE_RESULT* out);
