// The car body as one rigid body: the dynamics step of a human car, the
// body points touching the track, the collision response against the world
// with the impact records that damage and sound read, and the integration
// of position, orientation, velocity and angular momentum.
#pragma once

#include <cstdint>

#include "Source/g_car_sim.h"

// One full dynamics step of a human car.
void car_DynamicsStep(CAR_SIM* car, float dt);
// Wheel rays and body-point rays; sets the body's contact fields. Returns
// the number of wheels whose ray hit the ground.
uint32_t car_ContactProbe(CAR_SIM* car);
// The body-point half of the probe: with fewer than four wheel hits all
// points are tested (remote cars pass 0).
void car_BodyPointProbe(CAR_SIM* car, uint32_t wheelHits);
// Collision response of the body against the world: 1 when it touched the
// world in this step.
uint32_t car_ContactResponse(PHY_BODY* body, IMPACT_RECORD* impact, float dt);
// The parts of the response that a car placed from outside shares:
// the step's start (strengths of the step and consumed ones cleared,
// contactTimer advanced, water drag and splash),
void car_ImpactStepBegin(PHY_BODY* body, IMPACT_RECORD* impact, float dt);
// the effective inverse mass along a world normal at the contact point,
float car_ContactMass(const PHY_BODY* body, const float* normal);
// and the impact records of a normal impulse j (not negative) and a scrape
// g at the contact point on a surface.
void car_ImpactRecord(const PHY_BODY* body, IMPACT_RECORD* impact, uint32_t surface, float j,
                      float g);
// Matrix rows from the body's orientation quaternion.
void car_MatrixFromOrientation(PHY_BODY* body);
// The orientation quaternion advanced by the angular velocity over dt,
// normalised, and the matrix rows from it.
void car_OrientationStep(PHY_BODY* body, float dt);
// 1 when every number of the body's motion state is finite.
int car_BodyFinite(const PHY_BODY* body);
