// Built-in tables of the car physics: what every ground surface does to a
// wheel and to the body, the grip of each tyre type on each surface per
// location, and the tyre coefficients by wheel load.
#pragma once

#include <cstdint>

// One ground surface, indexed by the surface number the collision map
// returns as hit id (0..62).
struct SURFACE_ENTRY {
  float impactFriction;  // friction of the body's anchored contact
  float sinkDepth;       // how deep wheels and body sink before the ground pushes back
  float impactScale;     // restitution scale of the body's normal impulse
  float bumpAmplitude;   // amplitude of the ground bumps under a wheel
  uint32_t flags;        // bit 0: bumpy
};
static_assert(sizeof(SURFACE_ENTRY) == 20, "SURFACE_ENTRY is 20 bytes");

enum { SURFACE_COUNT = 63, SURFACE_BUMPY = 1u };

extern const SURFACE_ENTRY car_SurfaceTable[SURFACE_COUNT];

// Grip of one tyre type on one surface.
struct GRIP_ENTRY {
  float grip;           // static friction coefficient in the dry
  float gripVariation;  // change per unit of precipitation (scaled by 0.7)
  float slideRatio;     // sliding friction / static friction
  float rollBase;       // rolling resistance factor
  float rollSpeed;      // rolling resistance factor scaled by the car's rollFactor
};

enum {
  GRIP_SURFACES = 31,    // surfaces 0..30 have entries; 31 and up grip 1.0
  GRIP_TYRE_TYPES = 5,   // 0 tarmac, 1 intermediate, 2 gravel, 3 snow, 4 heavy snow
  GRIP_ENTRIES = GRIP_SURFACES * GRIP_TYRE_TYPES,
  GRIP_LOCATIONS = 6     // locations 1..6
};

// One location's grip entries: entry 5 m + t for surface m and tyre type t.
struct GRIP_BLOCK {
  GRIP_ENTRY entry[GRIP_ENTRIES];
  float trailing;  // unused
};
static_assert(sizeof(GRIP_BLOCK) == 3104, "GRIP_BLOCK is 3104 bytes");

// The six blocks, location 1 first.
const GRIP_BLOCK* car_GripBlockGet(uint32_t location);

// The block in use for the current race (location 1 until a race selects
// another one) and the selection; an unknown location selects location 1
// with a warning and returns 0.
const GRIP_BLOCK* car_GripBlockCurrent();
int car_GripBlockSelect(uint32_t location);

// The grip entry of a surface and tyre type in the current block, or null
// for surfaces without an entry (31 and up) and unknown tyre types.
const GRIP_ENTRY* car_GripEntry(uint32_t surface, uint32_t tyreType);

// Static and sliding friction coefficients of a wheel; surfaces without an
// entry give 1.0 in both states.
float car_GripStatic(uint32_t surface, uint32_t tyreType, float gripModifier);
float car_GripSliding(uint32_t surface, uint32_t tyreType, float gripModifier);

// Tyre coefficients for a wheel load: c0 lateral slip reference, c1
// longitudinal slip reference, c2 lateral force scale, c3 longitudinal force
// scale.
struct TYRE_COEFF {
  float c0, c1, c2, c3;
};
enum { TYRE_COEFF_ROWS = 20 };
extern const TYRE_COEFF car_TyreCoeffTable[TYRE_COEFF_ROWS];
