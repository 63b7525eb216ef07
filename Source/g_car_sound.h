// The sound block of a car's player record: what the vehicle code tells the
// sound and the effects about the car, filled every tick from the car's
// current body matrix, wheels, impacts, controls, damage and weather; the
// game audio reads it every frame and writes its backfire and acknowledge
// words back.
#pragma once

#include <cstdint>

struct CAR;

struct CAR_SOUND_WHEEL {
  int32_t material;  // -1 none
  float slideA, slideB;
};
struct CAR_SOUND_STATE {
  uint8_t engineFlags;  // CAR_SOUND_* bits
  uint8_t gear;
  float roadSpeed;     // m/s, signed
  float rpm;           // engine speed
  uint32_t damageBits; // lights-and-windows damage bits
  uint32_t backfireBits;  // written by the sound: 0x1 big pop, 0x2 overrun pops
  float throttle;
  CAR_SOUND_WHEEL wheels[4];
  int32_t contactMaterial;
  float contactPoint[3];
  float impactStrength;
  uint32_t impactKind;
  float friction;  // scraping amount, 0 none
  float enginePoint[3], exhaustPoint[3], bodyPosition[3];
  uint32_t acknowledge;  // bits 0x1 | 0x2 set by the sound each frame
  float weather;         // rain or snow amount around the car, 0..1
};
enum : uint8_t { CAR_SOUND_SHIFT_UP = 0x2, CAR_SOUND_SHIFT_DOWN = 0x4, CAR_SOUND_HANDBRAKE = 0x8, CAR_SOUND_IDLE = 0x10 };
enum : uint32_t { CAR_SOUND_HEARD_IMPACT = 0x1, CAR_SOUND_HEARD_FRICTION = 0x2 };

// One tick of the car's sound block (car->sound) after its physics step:
// engine, speed and shift state, the handbrake above 0.1, the sound points
// from the body's current matrix, each wheel's own surface under it (-1 off
// the ground) and slides, the lights-and-windows damage bits, the weather
// amount around the car, and the scrape and impact of the physics. An
// impact is handed over once and stays in the block until the sound has
// acknowledged a frame (the sound runs once per frame, the physics several
// times); the strongest scrape of the ticks since the last acknowledged
// frame is the friction amount.
void car_SoundStateUpdate(CAR* car, float weather);
