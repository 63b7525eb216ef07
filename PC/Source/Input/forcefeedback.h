// Force feedback for human players on a force-feedback wheel or stick: a
// short push when the car is hit, a vibration following the roughness of
// the road and the speed, and a centring spring.
#pragma once

#include <cstdint>

#include "Host/Input/HostInput.h"

struct CAR;
typedef uint32_t INPUT_ID;

enum { FF_EFFECT_PUSH = 0, FF_EFFECT_ROAD = 1, FF_EFFECT_SPRING = 2, FF_EFFECTS = 3 };

struct FF_EFFECT {
  uint32_t created;
  uint32_t wantedType;  // DIEFT_CONSTANTFORCE, DIEFT_PERIODIC, DIEFT_CONDITION
  IDirectInputEffect* effect;
  DIEFFECT description;
  uint8_t parameters[24];  // DICONSTANTFORCE, DIPERIODIC or DICONDITION
  DWORD axes[2];
  LONG direction[2];
};

struct FF_HANDLER {
  FF_EFFECT effects[FF_EFFECTS];
  INPUT_ID actuator;
  float previousRoadA[3];
  float previousRoadB[3];
};

// What the effects read of a car each frame.
struct FF_CAR_INPUTS {
  float collisionStrength;  // this tick's
  float collisionSide;      // > 0: from the right
  float roadA[3];
  float roadB[3];
  float velocity[3];
};
// The race supplies the reader; without one only the velocity is read and
// there are no pushes and no road vibration.
typedef void (*FF_CAR_READER)(const CAR* car, FF_CAR_INPUTS* out);
void ff_SetCarReader(FF_CAR_READER reader);
// The race's reader of a car: the strongest impact of its last physics step
// (its strength and its side along the body's right axis), the front and
// rear wheels' suspension as road vectors A and B (left-right difference,
// mean extension, mean wheel spin in turns per second) and the body's
// velocity.
void ff_RaceCarReader(const CAR* car, FF_CAR_INPUTS* out);

// The handler of car i of the race, or null.
FF_HANDLER* ff_GetHandler(uint32_t carIndex);

uint32_t ff_Init();
void ff_Shutdown();
void ff_Stop(CAR* car);
void ff_Update(CAR* car, float frameStep);
uint32_t di_ResetFFDevice(INPUT_ID input);
uint32_t di_CreateEffects(INPUT_ID input, FF_EFFECT* effects, uint32_t count);
void di_StartEffect(FF_EFFECT* effect, DWORD flags);
