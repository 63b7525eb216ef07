// The effects of one displayed frame, in their order: the special name,
// the frame camera and time, the per-car values and the wind, the sun glare
// or lightning, the headlights, the car-light sprites, the particle and
// skid-mark frame, skid marks and tyre smoke, backfires, engine smoke, the
// location's surface particles, the car dirt and texture maps, the emitter
// step and the weather.
//
// Lightning starts, the dirt tint moves and particle damping applies per
// displayed frame, as the effects were tuned; a faster frame rate makes
// lightning a little more frequent and the tint a little quicker.
#include <cctype>
#include <cmath>
#include <cstring>
#include <initializer_list>

#include "PC/Source/3DEngine/GeoEngine/GeoEngine.h"
#include "PC/Source/3DEngine/skid/skidmark.h"
#include "PC/Source/Draw/fx_Internal.h"

namespace {

// Turns the car data of one frame into emitter rates, skid marks, headlights and sprites.
// fx_EffectsPlatform is the entry: it sets the camera and frame time, then perCar stores
// visibility, body matrix, light colour and velocity in fx_State.car, which the later passes read.
// The passes share the handles that the set-up left in fx_State. Rates and positions have to be in
// place before the emitter step runs, and the step and rule functions only compute, touching no
// engine object.
const GE_MATRIX kIdentity{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}};

float len3(const float* v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }
float clamp01(float v) { return !(v > 0.0f) ? 0.0f : v > 1.0f ? 1.0f : v; }

// The wheel's contact point in the body frame.
void localPoint(const FX_CAR_EFFECTS& c, const FX_WHEEL& w, float out[3]) {
  // The dot products undo the body rotation only while its axes are unit length and at right
  // angles. With unrotated axes and a body at (10, 0, 5), a contact at (11, 0, 7) gives (1, 0, 2).
  const float d[3] = {w.contact[0] - c.body.position[0], w.contact[1] - c.body.position[1],
                      w.contact[2] - c.body.position[2]};
  out[0] = d[0] * c.body.right[0] + d[1] * c.body.right[1] + d[2] * c.body.right[2];
  out[1] = d[0] * c.body.up[0] + d[1] * c.body.up[1] + d[2] * c.body.up[2];
  out[2] = d[0] * c.body.forward[0] + d[1] * c.body.forward[1] + d[2] * c.body.forward[2];
}

// Each system takes the shared wind scaled by its own factor: weight 5 and factor 0.3 give 1.5.
// The force must already have been added under this name.
void setWindAll(float weight) {
  for (uint32_t s = 0; s < FX_SYSTEMS; ++s)
    pfx_SystemSetForce(fx_State.systems[s], "globalwind", fx_State.wind[0], fx_State.wind[1],
                       fx_State.wind[2], weight * fx_State.windFactor[s]);
}

void perCar(const FX_FRAME_INPUT* f) {
  // Stays -1 when no valid car is followed; the comparison below then matches no car, and the
  // previous wind and weather remain in force.
  const int32_t watched =
      f->followed >= 0 && uint32_t(f->followed) < f->carCount ? int32_t(f->cars[f->followed].watchedCar) : -1;
  const float* camForward = &fx_State.view.M[2];  // the view's depth axis, per world axis: M[2], M[5], M[8]
  for (uint32_t i = 0; i < f->carCount; ++i) {
    const FX_CAR_INPUT& in = f->cars[i];
    FX_CAR_EFFECTS& c = fx_State.car[i];
    if (int32_t(i) == watched) {
      const float L = len3(in.wind);
      for (int k = 0; k < 3; ++k) fx_State.wind[k] = L > 0.0001f ? in.wind[k] / L : 0.0f;
      setWindAll(fx_State.windStrength);
      fx_State.windStrength = in.windStrength;
      setWindAll(fx_State.windStrength);
      fx_State.weather = in.weather;
    }
    c.skip = in.hidden || in.out;
    c.body = in.body ? *in.body : kIdentity;
    // For unit vectors this runs from 0, heading against the view axis, to 2, heading along it.
    // The later passes halve it to a depth-bias weight from 0 to 1.
    c.facing = 1.0f + (in.heading[0] * camForward[0] + in.heading[1] * camForward[3] +
                       in.heading[2] * camForward[6]);
    for (int k = 0; k < 3; ++k) c.light[k] = clamp01(in.lightColour[k]);
    const float s = std::fabs(in.speed);
    for (int k = 0; k < 3; ++k) c.velocity[k] = s * in.heading[k];
  }
}

void lightning() {
  fx_State.flash = 0.0f;
  // A frame with no elapsed time draws no random number and leaves the counter alone, so a
  // standing clock does not use up a strike.
  if (fx_State.frameTime > 0.0f)
    fx_State.flash = float(fx_LightningStep(&fx_State.lightning, pfx_Random()));
  ge_SetSkyFlash(fx_State.flash > 0.0f ? 1u : 0u);
  if (fx_State.flash > 0.0f) fx_ScreenFlashPlatform(0.25f);
}

void headlights(const FX_FRAME_INPUT* f) {
  for (uint32_t i = 0; i < f->carCount; ++i) {
    const FX_CAR_INPUT& in = f->cars[i];
    const FX_CAR_EFFECTS& c = fx_State.car[i];
    const uint32_t h = fx_State.headlights[i];
    if (in.exterior) {
      ge_ObjectDetachLight(in.exterior);
      if (i == 0) ge_ObjectAttachLight(in.exterior, fx_State.headlights[0]);
    }
    if (!h) continue;
    if (c.skip) {
      ge_LightOff(h);
      continue;
    }
    // Counts the two lowest damage bits, so 1 and 2 both dim to 0.65. With both set the light goes
    // off in variant 2 but stays at 0.2 in variant 3.
    const uint32_t broken = (in.damageBits & 1u) + ((in.damageBits >> 1) & 1u);
    float colour = broken == 0 ? 1.0f : broken == 1 ? 0.65f : 0.2f;
    if (broken == 2 && fx_State.light == 2) {
      ge_LightOff(h);
      continue;
    }
    ge_LightOn(h);
    ge_LightSetPosition(h, c.body.position[0], c.body.position[1], c.body.position[2]);
    // Shifts the source 20 units behind the car and 3 up: facing (0, 0, 1) gives (0, 3, -20). The
    // position must be set first.
    ge_LightMove(h, -20.0f * c.body.forward[0], -20.0f * c.body.forward[1] + 3.0f, -20.0f * c.body.forward[2]);
    ge_LightSetDirection(h, c.body.forward[0], c.body.forward[1], c.body.forward[2]);
    // The set-up's 1.5 holds only until the first frame: a beam at full
    // strength adds at most the whole colour range to what it lights.
    ge_LightSetColour(h, colour, colour, colour);
  }
}

void skidsAndSmoke(const FX_FRAME_INPUT* f) {
  for (uint32_t i = 0; i < f->carCount; ++i) {
    const FX_CAR_INPUT& in = f->cars[i];
    FX_CAR_EFFECTS& c = fx_State.car[i];
    // A skipped car is silenced here, as otherwise the rates of its last visible frame would stay
    // in force.
    if (c.skip) {
      for (uint32_t w = 0; w < 4; ++w) {
        pfx_EmitterSetRate(c.smoke[w], 0.0f);
        skidmark_GeneratorStop(c.skid[w]);
        skidmark_GeneratorUpdateHandle(c.skid[w]);
      }
      continue;
    }
    pfx_ParticleSetDepthBiasWeight(c.smokeParticle, c.facing * 0.5f);
    for (uint32_t w = 0; w < 4; ++w) {
      const FX_WHEEL& wh = in.wheels[w];
      const FX_SKID s = fx_SkidRule(wh.surface, fx_State.light, fx_State.location, in.speed, wh.a, wh.b);
      if (s.stillSmoke) pfx_EmitterSetVelocity(c.smoke[w], 0, 0, 0);
      pfx_EmitterSetRate(c.smoke[w], s.smokeRate);
      if (s.smokeRate > 0.0f) {
        float p[3];
        localPoint(c, wh, p);
        pfx_ParticleSetColour(c.smokeParticle, c.light[0], c.light[1], c.light[2]);
        pfx_EmitterSetSpeed(c.smoke[w], 0.0f);
        pfx_EmitterSetMatrix(c.smoke[w], &c.body);
        pfx_EmitterSetPosition(c.smoke[w], p[0], p[1] + 0.15f, p[2]);
        pfx_EmitterSetVelocity(c.smoke[w], c.velocity[0], c.velocity[1], c.velocity[2]);
      }
      skidmark_TypeSetColour(c.skidType[w], s.alpha, s.colour[0], s.colour[1], s.colour[2]);
      skidmark_GeneratorSetPosition(c.skid[w], wh.contact[0], wh.contact[1] + 0.05f, wh.contact[2]);
      // The heading turned a quarter turn in the ground plane: (0, 0, 1) gives (1, 0, 0), the side
      // used in the set-up.
      skidmark_GeneratorSetSide(c.skid[w], in.heading[2], in.heading[1], -in.heading[0]);
      if (s.on) skidmark_GeneratorStart(c.skid[w]);
      else skidmark_GeneratorStop(c.skid[w]);
      skidmark_GeneratorUpdateHandle(c.skid[w]);
    }
  }
}

void backfireGlow(const FX_CAR_EFFECTS& c, const float pos[3], const float dir[3], uint32_t n) {
  if (fx_SpriteCount() >= FX_SPRITES || !fx_State.haveView) return;
  const PFX_VIEW_SNAPSHOT& v = fx_State.view;
  const float p[3] = {pos[0] + 0.4f * dir[0], pos[1] + 0.4f * dir[1], pos[2] + 0.4f * dir[2]};
  float s[3];
  pfx_ViewTransform(v, p, s);
  // Drops points behind or very near the camera, which also keeps the division below away from
  // zero.
  if (!(s[2] > 0.4f)) return;
  const float rhw = 1.0f / s[2];
  const float x = s[0] * rhw * v.scaleX + v.centreX, y = s[1] * rhw * v.scaleY + v.centreY;
  // Brightness is full from 7 steps on: n = 3 gives 0.48, while n = 7 gives 1.13 and is capped at
  // 1.
  const float k = std::fmin(float(n) / 31.0f * 5.0f, 1.0f);
  const uint32_t colour = 255u << 24 | pfx_Byte(150 * k) << 16 | pfx_Byte(130 * k) << 8 | pfx_Byte(90 * k);
  const float h = 0.6f * std::fabs(v.scaleX) * rhw;
  fx_SpriteAddPlatform(x, y, 1.0f - v.nearDist * 1.05f * rhw, rhw, h, h, colour, 0xFF000000u,
                       fx_State.textures[FX_TEX_BACKFIRE]);
  (void)c;
}

void backfires(const FX_FRAME_INPUT* f) {
  if (f->cameraMode == FX_NO_BACKFIRE_CAMERA_MODE || !(fx_State.frameTime > 0.0f)) return;
  ++fx_State.backfireFrames;
  for (uint32_t i = 0; i < f->carCount; ++i) {
    const FX_CAR_INPUT& in = f->cars[i];
    FX_CAR_EFFECTS& c = fx_State.car[i];
    if (!c.backfire) continue;
    if (c.skip) {
      pfx_EmitterSetRate(c.backfire, 0.0f);
      continue;
    }
    if (!fx_BackfireStep(&c.backfireState, fx_State.frameTime, in.backfireBits)) {
      pfx_EmitterReset(c.backfire);
      continue;
    }
    // A draw of 0 to 31 times the strength. A strong backfire reaches 31 steps, the element count
    // of its emitter, and a weak one at 0.2 reaches 6.
    const uint32_t n = uint32_t(float(pfx_Random() & 31) * c.backfireState.strength);
    pfx_ParticleSetDepthBiasWeight(c.backfireParticle, c.facing * 0.5f);
    float dir[3] = {-c.body.forward[0], -c.body.forward[1], -c.body.forward[2]};
    float pos[3];
    for (int k = 0; k < 3; ++k) pos[k] = in.exhaustPoint[k] - dir[k] * (fx_State.frameTime + 0.2f);
    pfx_EmitterSetMatrix(c.backfire, &kIdentity);
    pfx_EmitterSetPosition(c.backfire, pos[0], pos[1], pos[2]);
    pfx_EmitterSetDirection(c.backfire, dir[0], dir[1], dir[2]);
    pfx_EmitterSetVelocity(c.backfire, 0, 0, 0);
    pfx_EmitterReset(c.backfire);
    pfx_EmitterSetRate(c.backfire, 1.0f);
    // Simulates the whole burst inside one displayed frame: each pass varies aim and origin and
    // advances the emitter by 0.007, so 31 passes cover about 0.22 of emitter time.
    for (uint32_t j = 0; j < n; ++j) {
      float d[3], p[3];
      for (int k = 0; k < 3; ++k) d[k] = dir[k] + (fx_Unit() - 1.0f) * 0.05f;
      p[0] = pos[0] + (fx_Unit() - 1.0f) * 0.03f;
      p[1] = pos[1] + fx_Unit() * 0.025f;
      p[2] = pos[2] + (fx_Unit() - 1.0f) * 0.03f;
      pfx_EmitterSetDirection(c.backfire, d[0], d[1], d[2]);
      pfx_EmitterSetPosition(c.backfire, p[0], p[1], p[2]);
      pfx_EmitterUpdateHandle(c.backfire, PFX_UPDATE_SIMULATE, 0.007f);
    }
    pfx_EmitterSetRate(c.backfire, 0.0f);
    backfireGlow(c, pos, dir, n);
  }
}

void engineSmoke(const FX_FRAME_INPUT* f) {
  for (uint32_t i = 0; i < f->carCount; ++i) {
    const FX_CAR_INPUT& in = f->cars[i];
    FX_CAR_EFFECTS& c = fx_State.car[i];
    if (c.skip) {
      pfx_EmitterSetRate(c.engine, 0.0f);
      continue;
    }
    pfx_ParticleSetDepthBiasWeight(c.engineParticle, c.facing * 0.5f);
    // Smoke starts once the input passes 0.1. An input of 0.3 gives e = 0.6, a rate of 10 and an
    // alpha of 0.3; the rate is fixed and only the alpha grows.
    const float e = 2.0f * in.engineSmoke;
    if (std::fabs(in.speed) > 2.0f) pfx_EmitterSetVelocity(c.engine, 0, 0, 0);
    const float rate = e > 0.2f ? 10.0f : 0.0f;
    pfx_EmitterSetRate(c.engine, rate);
    pfx_ParticleSetAlpha(c.engineParticle, e > 0.2f ? e * 0.5f : 0.0f);
    if (rate > 0.0f) {
      float p[3];
      const FX_WHEEL at{0, 0, 0, {in.enginePoint[0], in.enginePoint[1], in.enginePoint[2]}};
      localPoint(c, at, p);
      pfx_ParticleSetColour(c.engineParticle, c.light[0], c.light[1], c.light[2]);
      pfx_EmitterSetSpeed(c.engine, 0.0f);
      pfx_EmitterSetMatrix(c.engine, &c.body);
      pfx_EmitterSetPosition(c.engine, p[0], p[1] + 0.05f, p[2]);
      pfx_EmitterSetVelocity(c.engine, c.velocity[0], c.velocity[1], c.velocity[2]);
    }
  }
}

}  // namespace

// The counter rests at 0, and a draw below 500 starts it with that same frame already lit. Steps 1
// to 9 are lit except 4, 6 and 8, so a strike shows three lit frames and then three single
// flickers. The tenth call resets it and returns 0.
uint32_t fx_LightningStep(uint32_t* counter, int32_t random) {
  if (*counter == 0 && random < 500) *counter = 1;
  if (*counter == 0) return 0;
  if (*counter > 9) {
    *counter = 0;
    return 0;
  }
  const uint32_t n = (*counter)++;
  return n == 4 || n == 6 || n == 8 ? 0u : 1u;
}

// Returns 1 while a burst should be drawn. State 1 is a strong burst, 2 a weak one, 0 rest. A
// burst lasts until the timer reaches 0.15, and requests are then ignored up to 0.7.
uint32_t fx_BackfireStep(FX_BACKFIRE* b, float dt, uint32_t bits) {
  b->timer += dt;
  // A strong request takes over a weak burst at once, without waiting for the pause.
  if (b->state == 2 && (bits & 1u)) {
    b->timer = 0.0f, b->strength = 1.0f, b->state = 1;
    return 1;
  }
  if (b->timer < 0.15f) return 1;
  if (b->timer < 0.7f) {
    b->strength = 0.0f, b->state = 0;
    return 0;
  }
  if (bits & 1u) {
    b->timer = 0.0f, b->strength = 1.0f, b->state = 1;
    return 1;
  }
  if (bits & 2u) {
    b->timer = 0.0f, b->strength = 0.2f, b->state = 2;
    return 1;
  }
  return 0;
}

FX_SKID fx_SkidRule(int32_t surface, uint32_t light, uint32_t location, float speed, float a, float b) {
  FX_SKID s{};
  const float v = std::fabs(speed);
  const bool road = surface == 1 || surface == 29;
  // Speed alone drives this case; a and b are ignored. At speed 10 the alpha is 5 and the rate 7;
  // the rate stops growing at 18 and the alpha at 20.
  if (road && light == 1 && location != FX_SWEDEN) {
    s.colour[0] = s.colour[1] = s.colour[2] = 255.0f;
    if (v > 1.0f) {
      s.stillSmoke = 1;
      s.alpha = std::fmin(0.5f * v, 10.0f);
      const float r = v - 3.0f;
      s.smokeRate = r < 0.0f ? 0.0f : r > 15.0f ? 15.0f : r;
      s.on = 1;
    }
    return s;
  }
  if (road) {
    if (v > 0.01f) s.stillSmoke = 1;
    if (b < -0.8f) {
      s.alpha = s.smokeRate = -3.0f * b * v;
      s.on = 1;
    } else if (b > 0.05f) {
      s.alpha = 200.0f * b;
      s.smokeRate = 20.0f * b;
      s.on = 1;
    }
    if (a > 0.98f) {
      s.on = 1;
      const float e = (a - 0.95f) * 1200.0f;
      s.alpha += e + 10.0f;
      s.smokeRate += e;
    }
    // The cut comes after both rules have been summed, so a weak value leaves a mark without
    // smoke: b = 0.5 gives alpha 100 but a rate of 10, which becomes 0.
    if (s.smokeRate < 15.0f) s.smokeRate = 0.0f;
    if (s.alpha > 250.0f) s.alpha = 250.0f;
    return s;
  }
  if (light == 3) return s;
  if (surface == 0 || surface == 24) {
    s.colour[0] = 75, s.colour[1] = 60, s.colour[2] = 40;
  } else if (surface == 17 || surface == 4 || surface == 28) {
    s.colour[0] = 75, s.colour[1] = 50, s.colour[2] = 10;
  } else {
    return s;
  }
  // The 15 keeps a faint track even with a and b at zero; both at 1 give 165. The smoke rate stays
  // 0 on these surfaces.
  s.alpha = std::fmin(100.0f * b * b + 50.0f * a * a + 15.0f, 255.0f);
  s.on = 1;
  return s;
}

uint32_t fx_HiddenModeName(const FX_FRAME_INPUT* f) {
  static const char kName[] = "GammaVolt";
  for (uint32_t i = 0; i < f->carCount; ++i) {
    const FX_CAR_INPUT& c = f->cars[i];
    if (!c.human || !c.playerName) continue;
    uint32_t k = 0;
    while (k < 20 && kName[k] && c.playerName[k] &&
           std::tolower(static_cast<unsigned char>(c.playerName[k])) ==
               std::tolower(static_cast<unsigned char>(kName[k])))
      ++k;
    // Both strings must end at the same place, so neither a shortened nor a lengthened name
    // matches.
    if (!kName[k] && (k == 20 || !c.playerName[k])) return 1;
  }
  return 0;
}

uint32_t fx_EffectsPlatform(const FX_FRAME_INPUT* f) {
  if (!fx_State.initialised || !f || f->carCount > FX_MAX_CARS || (f->carCount && !f->cars)) return 0;
  fx_SpritesClear();
  const bool camera = fx_FrameSetCamera() != 0;
  fx_State.frameTime = fx_FrameTime(f->clock, fx_State.lastClock);
  fx_State.lastClock = f->clock;
  fx_State.cameraMode = f->cameraMode;
  fx_State.followed = f->followed;
  fx_GlareClear();
  perCar(f);
  // Without a usable camera (none yet, or a zero projection) no sprite is
  // placed on the screen.
  const bool sprites = camera && fx_State.view.scaleX != 0.0f && fx_State.view.scaleY != 0.0f;
  if (sprites && fx_State.light == 0) fx_SunGlarePlatform(0.0f);
  if (fx_State.light == 1 && fx_State.location == FX_INDONESIA) lightning();
  if (fx_State.light == 2 || fx_State.light == 3) headlights(f);
  if (sprites) fx_LightSprites(f);
  pfx_FrameBegin();
  pfx_FrameSetCamera();
  pfx_FrameSetFog();
  skidmark_FrameBegin();
  skidmark_FrameSetCamera();
  skidmark_FrameSetFog();
  skidsAndSmoke(f);
  backfires(f);
  engineSmoke(f);
  fx_SurfaceParticles(f);
  fx_CarMapsFrame(f);
  // Runs after the passes above so that it works with this frame's rates, positions and
  // velocities.
  fx_EmitterStep(f, PFX_UPDATE_BOTH);
  if (fx_State.light == 1) {
    if (fx_State.location == FX_SWEDEN) {
      fx_SnowResetPlatform();
      fx_SnowSetPlatform(fx_State.weather);
      fx_SnowPlatform(fx_State.frameTime);
    } else {
      fx_RainResetPlatform();
      fx_RainSetPlatform(fx_State.weather);
      fx_RainPlatform(fx_State.frameTime);
    }
  }
  return 0;
}
