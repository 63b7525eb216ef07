// The sound block of a car, filled every tick by the vehicle code.
#include "Source/g_car_sound.h"

#include <cstring>

#include "Source/g_gamelogic.h"

namespace {

constexpr float kHandbrakeOn = 0.1f;
constexpr float kEngineAhead = 1.2f, kExhaustBehind = 2.0f;  // metres along the body's forward axis

}  // namespace

void car_SoundStateUpdate(CAR* car, float weather) {
  CAR_SOUND_STATE& s = car->sound;
  const CAR_PHYSICS& p = car->physics;
  s.rpm = p.rpm;
  s.throttle = p.throttle;
  s.gear = uint8_t(p.gear);
  s.roadSpeed = p.body.localVelocity[2];
  s.engineFlags = uint8_t((p.shiftState == 1 ? CAR_SOUND_SHIFT_UP : 0) | (p.shiftState == 2 ? CAR_SOUND_SHIFT_DOWN : 0) |
                          (p.controls.handbrake > kHandbrakeOn ? CAR_SOUND_HANDBRAKE : 0) |
                          (p.speedKmh < 2.0f && p.throttle < 0.1f ? CAR_SOUND_IDLE : 0));
  if (const GE_MATRIX* m = p.body.matrix)
    for (int i = 0; i < 3; ++i) {
      s.bodyPosition[i] = m->position[i];
      s.enginePoint[i] = m->position[i] + kEngineAhead * m->forward[i];
      s.exhaustPoint[i] = m->position[i] - kExhaustBehind * m->forward[i];
    }
  for (int w = 0; w < 4; ++w) {
    const PHY_WHEEL& wheel = p.wheels[w];
    s.wheels[w].material = wheel.probe.hitSurface >= 0 ? wheel.probe.hitSurface : -1;
    s.wheels[w].slideA = wheel.slipTan;
    s.wheels[w].slideB = wheel.slipRatio;
  }
  s.damageBits = car->area.brokenMask & 0xFFu;
  s.weather = weather < 0.0f ? 0.0f : (weather > 1.0f ? 1.0f : weather);

  // What the sound has heard is taken out of the block.
  if (s.acknowledge & CAR_SOUND_HEARD_IMPACT) s.impactStrength = 0.0f;
  if (s.acknowledge & CAR_SOUND_HEARD_FRICTION) s.friction = 0.0f;
  s.acknowledge = 0;

  // The physics keeps its strongest impact and scrape until they are taken;
  // the next physics step then clears them for new ones.
  IMPACT_RECORD& impact = car->area.impact;
  bool pointSet = false;
  if (impact.impactStrength != 0.0f && !(impact.consumed & IMPACT_CONSUMED_IMPACT)) {
    // The latest impact replaces one not yet heard.
    s.impactStrength = impact.impactStrength;
    s.impactKind = impact.impactKind;
    s.contactMaterial = int32_t(impact.impactSurface);
    std::memcpy(s.contactPoint, impact.impactWorld, sizeof s.contactPoint);
    impact.consumed |= IMPACT_CONSUMED_IMPACT;
    pointSet = true;
  }
  if (impact.scrapeStrength > 0.0f && !(impact.consumed & IMPACT_CONSUMED_SCRAPE)) {
    if (impact.scrapeStrength > s.friction) s.friction = impact.scrapeStrength;
    if (!pointSet && s.impactStrength == 0.0f) {
      s.contactMaterial = int32_t(impact.impactSurface);
      std::memcpy(s.contactPoint, impact.impactWorld, sizeof s.contactPoint);
    }
    impact.consumed |= IMPACT_CONSUMED_SCRAPE;
  }
  if (s.impactStrength == 0.0f && s.friction == 0.0f) s.contactMaterial = -1;
}
