// Particles: the module with its quad buffer and view and fog snapshots,
// particle types, named force systems and the emitters that spawn, move,
// age and draw particles.
//
// Types, systems and emitters live in pools of 512 behind handles of
// slot + 1 (0: none). Operations return 1 on success and 0 on failure; a
// bad handle fails without a message.
#pragma once

#include <cstdint>

#include "PC/Source/3DEngine/GeoEngine/GE_Types.h"
#include "PC/Source/3DEngine/pfx/pfx_PrimQuad.h"

enum { PFX_MAX_PARTICLES = 512, PFX_MAX_SYSTEMS = 512, PFX_MAX_EMITTERS = 512 };
enum { PFX_FORCE_NAME_SIZE = 80 };

// Element types with render states of their own in the 3D pass: 5 is drawn
// additively without near bias and fog, 99 opaque and alpha-tested.
enum : uint32_t { PFX_TYPE_ADDITIVE = 5u, PFX_TYPE_OPAQUE = 99u };

typedef void (*PFX_SIZE_FUNCTION)(float* sizeX, float* sizeY, float lifeFraction, float speed);
typedef void (*PFX_COLOUR_FUNCTION)(float* alpha, float* red, float* green, float* blue,
                                    float lifeFraction, float speed);

struct PFX_PARTICLE {
  uint32_t type;
  float life;                // seconds, 0..30
  float lifeVariance;
  float reserved;
  float rateScale;
  float red, green, blue;    // multipliers of the colour callback
  float alpha;
  float spin;                // spin range, turns per second
  float inheritVelocity;
  float damping;             // not 0: velocity x 0.97 per simulated update
  float depthBias;
  float depthBiasWeight;
  TEXTURE_HANDLE texture;
  PFX_SIZE_FUNCTION SizeFunction;
  PFX_COLOUR_FUNCTION ColourFunction;
};

struct PFX_FORCE {
  float weight;
  float vector[3];
  PFX_FORCE* next;
  char name[PFX_FORCE_NAME_SIZE];
};

struct PFX_SYSTEM {
  PFX_FORCE* forces;         // newest first
  float sum[3];              // sum of weight x vector
};

enum : uint32_t { PFX_ELEMENT_ALIVE = 1u };

struct PFX_ELEMENT {
  uint32_t type;
  uint32_t flags;            // PFX_ELEMENT_ALIVE
  float age, life, invLife;
  float sizeX, sizeY;        // half extents, world units
  float position[3];
  float velocity[3];
  float speed;
  float damping;
  float alpha, red, green, blue;
  float redScale, greenScale, blueScale, alphaScale;
  // The particle type whose texture the quad takes, by handle: the texture
  // is read at every draw and a deleted type gives none.
  uint32_t particle;
  float rotation;
  float spinRate;
  float cosAngle, sinAngle;
  float depthFactor;
  float u[4], v[4];
};

enum : uint32_t {
  PFX_EMITTER_EMITTING = 1u,
  PFX_EMITTER_LIVE = 2u,
  PFX_EMITTER_FIXED_DIRECTION = 0x10000u
};

struct PFX_EMITTER {
  uint32_t flags;            // PFX_EMITTER_*
  float accumulator;         // seconds
  float position[3];         // spawn position in the frame
  float direction[3];        // fixed spawn direction in the frame
  float velocity[3];
  float offset;              // 0..10
  float angle1, angle1Variance;  // turns
  float angle2, angle2Variance;  // quarter turns
  float rate;                // per second, 0..300
  float speed;               // 0..100
  GE_MATRIX frame;
  uint32_t particle;         // particle-type handle, 0: none
  uint32_t system;           // force-system handle, 0: none
  uint32_t elementCount;
  PFX_ELEMENT* ElementBuffer;
  uint32_t liveCount;
  int32_t cursor;            // element written last, -1: none
  float carry;               // step time too short to simulate, kept for the next call
};

// --- Module and quad buffer ---------------------------------------------------

uint32_t pfx_Init();
uint32_t pfx_Shutdown();
uint32_t pfx_GetPrimBuffer(uint32_t* count, PRIM_QUAD** quads);
uint32_t pfx_FrameBegin();
uint32_t pfx_FrameSetCamera();
uint32_t pfx_FrameSetFog();

// The module's random source: 0..32767 by the classic linear congruential
// step. Seeded with 1 at program start; tests seed it to repeat a run.
void pfx_RandomSeed(uint32_t seed);
int32_t pfx_Random();

// --- Particle types -------------------------------------------------------------

uint32_t pfx_ParticleCreate(uint32_t* out);
uint32_t pfx_ParticleDelete(uint32_t* handle);
uint32_t pfx_ParticleGetPointer(uint32_t handle, PFX_PARTICLE** out);
uint32_t pfx_ParticleSetType(uint32_t handle, uint32_t type);
// Loads and sizes the texture (scale 0..1); a failure leaves the type's
// texture as it was.
uint32_t pfx_ParticleSetTexture(uint32_t handle, const char* fileName, float scale);
uint32_t pfx_ParticleSetLife(uint32_t handle, float life, float variance);
uint32_t pfx_ParticleSetReserved(uint32_t handle, float value);
uint32_t pfx_ParticleSetRateScale(uint32_t handle, float scale);
uint32_t pfx_ParticleSetColour(uint32_t handle, float red, float green, float blue);
uint32_t pfx_ParticleSetAlpha(uint32_t handle, float alpha);
uint32_t pfx_ParticleSetSpin(uint32_t handle, float range);
uint32_t pfx_ParticleSetInheritVelocity(uint32_t handle, float factor);
uint32_t pfx_ParticleSetDamping(uint32_t handle, float on);
uint32_t pfx_ParticleSetDepthBias(uint32_t handle, float bias);
uint32_t pfx_ParticleSetDepthBiasWeight(uint32_t handle, float weight);
uint32_t pfx_ParticleSetSizeFunction(uint32_t handle, PFX_SIZE_FUNCTION f);
uint32_t pfx_ParticleSetColourFunction(uint32_t handle, PFX_COLOUR_FUNCTION f);

// --- Force systems --------------------------------------------------------------

uint32_t pfx_SystemCreate(uint32_t* out);
uint32_t pfx_SystemDelete(uint32_t* handle);
uint32_t pfx_SystemDeleteAll();
uint32_t pfx_SystemGetPointer(uint32_t handle, PFX_SYSTEM** out);
uint32_t pfx_SystemAddForce(uint32_t handle, const char* name, float x, float y, float z,
                            float weight);
// The newest force whose name matches, ignoring letter case.
uint32_t pfx_SystemSetForce(uint32_t handle, const char* name, float x, float y, float z,
                            float weight);

// --- Emitters -------------------------------------------------------------------

enum : uint32_t { PFX_UPDATE_SIMULATE = 0u, PFX_UPDATE_RENDER = 1u, PFX_UPDATE_BOTH = 2u };

uint32_t pfx_EmitterCreate(uint32_t* out);
// n must be at least 1.
uint32_t pfx_EmitterAllocateElementBuffer(uint32_t handle, uint32_t n);
uint32_t pfx_EmitterDelete(uint32_t* handle);
uint32_t pfx_EmitterDeleteAll();
uint32_t pfx_EmitterGetPointer(uint32_t handle, PFX_EMITTER** out);
uint32_t pfx_EmitterStart(uint32_t handle);
uint32_t pfx_EmitterSetPosition(uint32_t handle, float x, float y, float z);
uint32_t pfx_EmitterSetVelocity(uint32_t handle, float x, float y, float z);
uint32_t pfx_EmitterSetOffset(uint32_t handle, float d);
uint32_t pfx_EmitterSetRate(uint32_t handle, float r);
uint32_t pfx_EmitterSetSpeed(uint32_t handle, float s);
uint32_t pfx_EmitterSetAngle1(uint32_t handle, float base, float variance);
uint32_t pfx_EmitterSetAngle2(uint32_t handle, float base, float variance);
uint32_t pfx_EmitterSetDirection(uint32_t handle, float x, float y, float z);
uint32_t pfx_EmitterSetMatrix(uint32_t handle, const GE_MATRIX* m);
uint32_t pfx_EmitterResetMatrix(uint32_t handle);
uint32_t pfx_EmitterSetParticle(uint32_t handle, uint32_t particle);
uint32_t pfx_EmitterSetSystem(uint32_t handle, uint32_t system);
uint32_t pfx_EmitterUpdate(PFX_EMITTER* emitter, uint32_t mode, float step);
uint32_t pfx_EmitterUpdateHandle(uint32_t handle, uint32_t mode, float step);
uint32_t pfx_EmitterReset(uint32_t handle);
uint32_t pfx_EmitterResetAll();
