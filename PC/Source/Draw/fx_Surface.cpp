// The surface particles each location's wheels throw up, the dirt they
// leave on the cars, the cars' texture maps, the emitter step, the car
// light sprites and the redraw of a further split-screen view.
//
// Speeds in these rules are the car's speed without its sign: a car
// reversing over gravel throws it up as one driving forward does.
#include <cmath>
#include <cstring>
#include <initializer_list>

#include "PC/Source/3DEngine/GeoEngine/GeoEngine.h"
#include "PC/Source/3DEngine/skid/skidmark.h"
#include "PC/Source/Draw/fx_Internal.h"

namespace {

using List = std::initializer_list<int32_t>;

// True when the wheel's surface number is in the list; an empty list matches nothing.
bool on(const FX_WHEEL& w, List list) {
  for (int32_t s : list)
    if (w.surface == s) return true;
  return false;
}

// Measures the contact point along the car's right, up and forward axes. The result suits
// pfx_EmitterSetPosition, because emitAt gives the emitter the car's body as its matrix.
void localPoint(const FX_CAR_EFFECTS& c, const FX_WHEEL& w, float out[3]) {
  const float d[3] = {w.contact[0] - c.body.position[0], w.contact[1] - c.body.position[1],
                      w.contact[2] - c.body.position[2]};
  out[0] = d[0] * c.body.right[0] + d[1] * c.body.right[1] + d[2] * c.body.right[2];
  out[1] = d[0] * c.body.up[0] + d[1] * c.body.up[1] + d[2] * c.body.up[2];
  out[2] = d[0] * c.body.forward[0] + d[1] * c.body.forward[1] + d[2] * c.body.forward[2];
}

// The working set for one car in one frame. c is a reference, so dirt added through it stays in
// fx_State.car, while light is a copy that the rules may read freely.
struct CTX {
  FX_CAR_EFFECTS& c;
  const FX_CAR_INPUT& in;
  float speed;               // |speed|
  float dt;
  float light[3];
};

// The colour belongs to the particle type, not the emitter, so emitters sharing a type also share
// the last colour set.
void emitAt(CTX& x, uint32_t emitter, uint32_t particle, const float light[3], const float p[3]) {
  pfx_ParticleSetColour(particle, light[0], light[1], light[2]);
  pfx_EmitterSetMatrix(emitter, &x.c.body);
  pfx_EmitterSetPosition(emitter, p[0], p[1], p[2]);
}

// Moves the colour 1 percent of the remaining way on each call, without regard to frame time: from
// 100 towards 200 it goes to 101, then 101.99.
void tint(FX_DIRT& d, const float to[3]) {
  for (int k = 0; k < 3; ++k) d.colour[k] += (to[k] - d.colour[k]) * 0.01f;
}

struct CLOUD {
  List surfaces;
  // s is rate per unit of speed; t is the size a must pass before k times that size is added.
  float s, t, k;
  float x0, y0, z0;          // position; x0 is multiplied by the random w
  float tintAbove;
  float tintTo[3];
  // dirtFactor turns rate times seconds into dirt level, and cap is the level from which no more
  // is added.
  float dirtFactor, cap;
  float lightScale[3];
  bool sweden;               // w' = u - 0.5 instead of 1.8 u - 0.9
  bool perWheelX;            // rear pair: x = w * the wheel's local x
  float lockedB;             // GranCanaria: + lockedB |b| when b < -0.3
};

// One cloud emitter fed by the rear wheels in wheels (one or both).
void cloud(CTX& x, uint32_t emitter, uint32_t particle, const CLOUD& r, std::initializer_list<uint32_t> wheels) {
  // A handle of 0 means this emitter does not exist, and the rule is skipped.
  if (!emitter) return;
  bool any = false;
  for (uint32_t w : wheels) any = any || on(x.in.wheels[w], r.surfaces);
  float rate = 0.0f;
  if (any) {
    rate = r.s * x.speed;
    // One wheel on a listed surface is enough for all the given wheels to count. With s 0.6, k 40
    // and t 0.2, speed 20 gives 12, and one wheel with a at 0.5 adds 20, making 32.
    for (uint32_t w : wheels) {
      const FX_WHEEL& wh = x.in.wheels[w];
      if (wh.b > 0.3f) rate += 0.3f * wh.b;
      if (std::fabs(wh.a) > r.t) rate += r.k * std::fabs(wh.a);
      if (r.lockedB > 0.0f && wh.b < -0.3f) rate += r.lockedB * std::fabs(wh.b);
    }
  }
  // Also sent when the rate is 0; otherwise the emitter would go on at its last rate after the
  // wheels leave the surface.
  pfx_EmitterSetRate(emitter, rate);
  if (!(rate > 0.0f)) return;
  float light[3];
  for (int k = 0; k < 3; ++k) light[k] = x.light[k] * r.lightScale[k];
  if (r.sweden) {
    // Moves each channel halfway to the mean, which greys the light: 0.9, 0.6, 0.3 becomes about
    // 0.75, 0.6, 0.45.
    const float m = 0.3333f * (light[0] + light[1] + light[2]);
    for (float& l : light) l = (l + m) * 0.5f;
  }
  const float u = fx_Unit();
  const float w = r.sweden ? u - 0.5f : 1.8f * u - 0.9f;
  float p[3] = {r.x0 * w, r.y0, r.z0};
  if (r.perWheelX) {
    float lp[3];
    // Only the first wheel in the list gives the position, so a rule with perWheelX is called once
    // per wheel.
    localPoint(x.c, x.in.wheels[*wheels.begin()], lp);
    p[0] = w * lp[0];
  }
  emitAt(x, emitter, particle, light, p);
  pfx_EmitterSetVelocity(emitter, x.c.velocity[0], x.c.velocity[1], x.c.velocity[2]);
  if (rate > r.tintAbove) {
    tint(x.c.dirt, r.tintTo);
    // At rate 24, a frame of 0.02 seconds and a factor of 1/1200, the level grows by 0.0004. The
    // cap is tested before adding, so the last step can end slightly above it.
    if (x.c.dirt.level < r.cap) x.c.dirt.level += rate * x.dt * r.dirtFactor;
  }
}

// One emitter per wheel, each with its own surface test. At speed 10 with b 0.5 and kb 20 the rate
// is 7.2 + 10 + 10 = 27.2 and the particle speed 0.3 + 1.5 = 1.8.
void gravel(CTX& x, const uint32_t emitters[4], uint32_t particle, List surfaces, float kb, float ka,
            bool swedenLight) {
  float light[3] = {x.light[0], x.light[1], x.light[2]};
  if (swedenLight) {
    const float m = 0.3333f * (light[0] + light[1] + light[2]);
    for (float& l : light) l = (l + m) * 0.5f;
  }
  for (uint32_t w = 0; w < 4; ++w) {
    const uint32_t e = emitters[w];
    if (!e) continue;
    const FX_WHEEL& wh = x.in.wheels[w];
    if (!on(wh, surfaces)) {
      // Stops an emitter whose wheel has left the surface; its rate would otherwise stay at the
      // last value.
      pfx_EmitterSetRate(e, 0.0f);
      continue;
    }
    float rate = 0.0f;
    if (x.speed > 3.0f) {
      pfx_EmitterSetVelocity(e, x.c.velocity[0], x.c.velocity[1], x.c.velocity[2]);
      rate = 0.72f * x.speed + 10.0f;
    } else {
      // At speed 3 or less the particles get no car velocity and no base rate, so a slow car
      // throws gravel only through a and b.
      pfx_EmitterSetVelocity(e, 0, 0, 0);
    }
    float v = 0.03f * x.speed;
    if (wh.b > 0.1f) rate += kb * wh.b, v += 3.0f * wh.b;
    // These two lines add ka times the size of a, with a dead band of 0.1 on both sides of zero.
    if (wh.a > 0.1f) rate += ka * wh.a;
    if (wh.a < -0.1f) rate -= ka * wh.a;
    pfx_EmitterSetRate(e, rate);
    if (!(rate > 0.0f)) continue;
    float p[3];
    localPoint(x.c, wh, p);
    // Lifts the source slightly off the contact point along the car's up axis.
    p[1] += 0.05f;
    emitAt(x, e, particle, light, p);
    pfx_EmitterSetSpeed(e, v);
  }
}

// half: the rate is r x 0.5; speedOnlySlow: v = 2 b only below speed 3,
// else only when b > 0.1.
void grass(CTX& x, const uint32_t emitters[4], uint32_t particle, bool half, bool speedOnlySlow) {
  for (uint32_t w = 0; w < 4; ++w) {
    const uint32_t e = emitters[w];
    if (!e) continue;
    const FX_WHEEL& wh = x.in.wheels[w];
    if (!on(wh, {0, 17, 24})) {
      pfx_EmitterSetRate(e, 0.0f);
      continue;
    }
    pfx_EmitterSetVelocity(e, x.c.velocity[0], x.c.velocity[1], x.c.velocity[2]);
    // The two branches meet at speed 3, where 4 * 3 is 12, so the rate does not jump.
    float r = x.speed < 3.0f ? 4.0f * x.speed : 12.0f;
    if (wh.b > 0.1f) r += 10.0f * wh.b;
    if (wh.a > 0.1f) r += 2.0f * wh.a;
    if (wh.a < -0.1f) r -= 2.0f * wh.a;
    const float v = (speedOnlySlow ? x.speed < 3.0f : wh.b > 0.1f) ? 2.0f * wh.b : 0.0f;
    pfx_EmitterSetRate(e, half ? r * 0.5f : r);
    // Halving does not change the sign, so this stops at the same point with or without half.
    if (!(r * 0.5f > 0.0f)) continue;
    float lp[3];
    localPoint(x.c, wh, lp);
    // Five percent further out than the wheel: a local x of 0.8 becomes 0.84, and -0.8 becomes
    // -0.84.
    const float p[3] = {1.05f * lp[0], lp[1] + 0.3f, lp[2] - 0.1f};
    emitAt(x, e, particle, x.light, p);
    pfx_EmitterSetSpeed(e, fx_Unit() * v);
  }
}

struct MUD {
  // From dragSpeed on, the particles inherit the emitter's velocity and a base rate of 12 applies;
  // below it, only a and b give mud.
  float dragSpeed, kb;
  float tintTo[3];
  float cap;
};

// Set 2 emitters 0 and 1 at the rear wheels 2 and 3. The particle type is
// shared by both emitters: the life the second one sets is the one used.
void mud(CTX& x, uint32_t particle, List surfaces, const MUD& m) {
  for (uint32_t k = 0; k < 2; ++k) {
    const uint32_t e = x.c.set[1][k];
    if (!e) continue;
    const FX_WHEEL& wh = x.in.wheels[2 + k];
    if (!on(wh, surfaces)) {
      pfx_EmitterSetRate(e, 0.0f);
      continue;
    }
    pfx_EmitterSetVelocity(e, x.c.velocity[0], x.c.velocity[1], x.c.velocity[2]);
    float rate = 0.0f, v = 0.0f;
    if (x.speed >= m.dragSpeed) {
      // Set on the shared particle type, which is harmless between the two wheels because the
      // choice rests on the car's speed alone.
      pfx_ParticleSetInheritVelocity(particle, 1.0f);
      rate = 12.0f, v = 4.0f;
    } else {
      pfx_ParticleSetInheritVelocity(particle, 0.0f);
    }
    if (wh.b > 0.1f) rate += m.kb * wh.b, v += 3.0f * wh.b;
    if (wh.a > 0.1f) rate += 5.0f * wh.a;
    if (wh.a < -0.1f) rate -= 5.0f * wh.a;
    pfx_EmitterSetRate(e, rate);
    if (!(rate > 0.0f)) continue;
    const float v2 = fx_Unit() * v;
    // Faster mud lives longer: a speed of 4 gives 2.9, a speed of 0 gives 0.1.
    pfx_ParticleSetLife(particle, 0.1f + 0.7f * v2, 0.0f);
    float lp[3];
    localPoint(x.c, wh, lp);
    const float p[3] = {lp[0], lp[1] + 0.1f, lp[2] - 0.3f};
    emitAt(x, e, particle, x.light, p);
    pfx_EmitterSetSpeed(e, v2);
    // The base rate of 12 already passes this limit, so driving at dragSpeed or more on the
    // surface soils the car. Each wheel then adds 12 / 600 = 0.02 per second, so two wheels take
    // 25 seconds from 0 to 1.
    if (rate > 10.0f) {
      tint(x.c.dirt, m.tintTo);
      x.c.dirt.level += rate * x.dt / 600.0f;
      // Unlike cloud, this pulls the level down to the cap, even when another surface had raised
      // it higher.
      if (x.c.dirt.level > m.cap) x.c.dirt.level = m.cap;
    }
  }
}

struct SPRAY {
  float baseRatePerSpeed;    // below speed 5: this x speed
  float bOver, bFactor, aOver, aFactor;
};

// Uses emitters 2 and 3 of set 1, beside the mud emitters 0 and 1, for the same rear wheels.
void spray(CTX& x, uint32_t particle, List surfaces, const SPRAY& s) {
  for (uint32_t k = 0; k < 2; ++k) {
    const uint32_t e = x.c.set[1][2 + k];
    if (!e) continue;
    const FX_WHEEL& wh = x.in.wheels[2 + k];
    if (!on(wh, surfaces)) {
      pfx_EmitterSetRate(e, 0.0f);
      continue;
    }
    pfx_EmitterSetVelocity(e, x.c.velocity[0], x.c.velocity[1], x.c.velocity[2]);
    float rate;
    if (x.speed >= 5.0f) {
      pfx_ParticleSetInheritVelocity(particle, 1.0f);
      rate = 10.0f;
    } else {
      pfx_ParticleSetInheritVelocity(particle, 0.0f);
      // With a factor of 2 this reaches 10 at speed 5 and joins the fixed rate smoothly; with 0,
      // only a and b give spray below that speed.
      rate = s.baseRatePerSpeed * x.speed;
    }
    if (wh.b > s.bOver) rate += s.bFactor * wh.b;
    if (wh.a > s.aOver) rate += s.aFactor * wh.a;
    if (wh.a < -s.aOver) rate -= s.aFactor * wh.a;
    pfx_EmitterSetRate(e, rate);
    if (!(rate > 0.0f)) continue;
    // u lies between 0.5 and 1, so the source wanders from halfway out to the wheel itself: for a
    // local x of 0.8, between 0.4 and 0.8.
    const float u = (fx_Unit() + 1.0f) * 0.5f;
    float lp[3];
    localPoint(x.c, wh, lp);
    const float p[3] = {u * lp[0], lp[1], lp[2] - 0.3f};
    emitAt(x, e, particle, x.light, p);
    pfx_EmitterSetVelocity(e, x.c.velocity[0], x.c.velocity[1], x.c.velocity[2]);
  }
}

// A List only points at its numbers, and copying it into a CLOUD does not copy them. These last as
// long as the program; a list local to a function must not outlive that function.
const List kGravelSurfaces{2, 16, 25};

// No cloud or gravel here: mud and spray share the gravel surfaces, and grass has its own emitter
// set.
void england(CTX& x) {
  mud(x, x.c.slot[2], kGravelSurfaces, MUD{5.0f, 20.0f, {120, 90, 70}, 0.8f});
  spray(x, x.c.slot[4], kGravelSurfaces, SPRAY{0.0f, 0.1f, 5.0f, 0.1f, 2.0f});
  grass(x, x.c.set[2], x.c.slot[3], false, true);
}

void indonesia(CTX& x) {
  // Light 1 counts as wet. The gravel surfaces then move from the cloud and gravel rules to the
  // mud and spray rules, and the emitters of the unused rules are set to 0 so they do not keep an
  // old rate.
  const bool wet = fx_State.light == 1;
  if (!wet)
    cloud(x, x.c.carSet, x.c.slot[0],
          CLOUD{kGravelSurfaces, 0.6f, 0.5f, 40.0f, 0.5f, -0.5f, -1.5f, 10.0f, {140, 135, 100}, 1.0f / 1200.0f,
                0.98f, {1.0f, 0.93f, 0.9f}, false, false, 0.0f},
          {2, 3});
  else if (x.c.carSet)
    pfx_EmitterSetRate(x.c.carSet, 0.0f);
  if (!wet) {
    gravel(x, x.c.set[0], x.c.slot[1], kGravelSurfaces, 20.0f, 2.0f, false);
  } else {
    for (uint32_t e : x.c.set[0])
      if (e) pfx_EmitterSetRate(e, 0.0f);
  }
  const List dry{4, 17, 28, 18}, soaked{4, 17, 28, 18, 2, 16, 25};
  mud(x, x.c.slot[2], wet ? soaked : dry, MUD{3.0f, 30.0f, {75, 48, 28}, 1.0f});
  spray(x, x.c.slot[4], wet ? soaked : dry, SPRAY{2.0f, 0.3f, 0.3f, 0.2f, 0.8f});
  grass(x, x.c.set[2], x.c.slot[3], true, false);
}

void italy(CTX& x) {
  cloud(x, x.c.carSet, x.c.slot[0],
        CLOUD{kGravelSurfaces, 0.6f, 0.2f, 40.0f, 0.5f, -0.5f, -1.5f, 10.0f, {160, 150, 140}, 1.0f / 3000.0f,
              0.8f, {1, 1, 1}, false, false, 0.0f},
        {2, 3});
  gravel(x, x.c.set[0], x.c.slot[1], kGravelSurfaces, 20.0f, 2.0f, false);
  grass(x, x.c.set[1], x.c.slot[2], true, false);
}

void usa(CTX& x) {
  // On track 3 every listed surface uses the dark cloud and gravel. On other tracks only 21 and 22
  // do, and surface 19 gives light gravel but no cloud.
  const bool dark = fx_State.track == 3;
  const List light{5, 26, 2, 25}, lightGravel{5, 26, 2, 25, 19};
  const List darkOnly{21, 22}, darkAll{21, 22, 5, 26, 2, 25, 19};
  if (!dark) {
    cloud(x, x.c.carSet, x.c.slot[0],
          CLOUD{light, 0.6f, 0.2f, 40.0f, 0.5f, -0.5f, -1.5f, 10.0f, {140, 125, 100}, 1.0f / 1200.0f, 0.8f,
                {1, 1, 1}, false, false, 0.0f},
          {2, 3});
    gravel(x, x.c.set[0], x.c.slot[1], lightGravel, 20.0f, 2.0f, false);
  } else {
    if (x.c.carSet) pfx_EmitterSetRate(x.c.carSet, 0.0f);
    for (uint32_t e : x.c.set[0])
      if (e) pfx_EmitterSetRate(e, 0.0f);
  }
  const CLOUD darkCloud{dark ? darkAll : darkOnly, 0.6f, 0.2f, 20.0f, 1.0f, -0.5f, -1.5f, 20.0f, {125, 85, 55},
                        1.0f / 2000.0f, 0.8f, {1, 1, 1}, false, true, 0.0f};
  // Each rear wheel has its own emitter, but both use the particle type in slot 2.
  cloud(x, x.c.set[1][0], x.c.slot[2], darkCloud, {2});
  cloud(x, x.c.set[1][1], x.c.slot[2], darkCloud, {3});
  gravel(x, x.c.set[2], x.c.slot[3], dark ? darkAll : darkOnly, 20.0f, 2.0f, false);
}

void sweden(CTX& x) {
  cloud(x, x.c.carSet, x.c.slot[0],
        CLOUD{{7, 27, 10}, 0.3f, 0.2f, 0.8f, 0.2f, -0.8f, -1.7f, 5.0f, {255, 255, 255}, 0.001f, 0.7f, {1, 1, 1},
              true, false, 0.0f},
        {2, 3});
  // Here ka is larger than kb, so a raises the rate more than b does, the reverse of the other
  // locations.
  gravel(x, x.c.set[0], x.c.slot[1], {7, 27, 10}, 10.0f, 12.0f, true);
  // Surface 8 has a rule per rear wheel, while 7, 27 and 10 feed the single cloud above; a car
  // with wheels on both kinds runs both.
  const CLOUD rear{{8}, 0.3f, 0.2f, 0.8f, 1.0f, -0.8f, -1.7f, 5.0f, {255, 255, 255}, 0.001f, 0.7f, {1, 1, 1},
                   true, true, 0.0f};
  cloud(x, x.c.set[1][0], x.c.slot[2], rear, {2});
  cloud(x, x.c.set[1][1], x.c.slot[2], rear, {3});
  gravel(x, x.c.set[2], x.c.slot[3], {8}, 10.0f, 12.0f, true);
}

void granCanaria(CTX& x) {
  // Light 1 stops the cloud but leaves the gravel running. The last value of the rule, 0.45, adds
  // rate for a strongly negative b: -0.8 adds 0.36.
  if (fx_State.light != 1)
    cloud(x, x.c.carSet, x.c.slot[0],
          CLOUD{kGravelSurfaces, 0.6f, 0.2f, 20.0f, 0.5f, -0.5f, -1.0f, 10.0f, {120, 100, 85}, 1.0f / 1200.0f,
                0.9f, {1, 1, 1}, false, false, 0.45f},
          {2, 3});
  else if (x.c.carSet)
    pfx_EmitterSetRate(x.c.carSet, 0.0f);
  gravel(x, x.c.set[0], x.c.slot[1], kGravelSurfaces, 20.0f, 2.0f, false);
}

// Covers the surface emitters only; smoke, backfire and engine keep their rates.
void allLocationRates(FX_CAR_EFFECTS& c, float rate) {
  if (c.carSet) pfx_EmitterSetRate(c.carSet, rate);
  for (auto& set : c.set)
    for (uint32_t e : set)
      if (e) pfx_EmitterSetRate(e, rate);
}

// A light sprite: its screen point from a world point, or false when it
// lies outside the depth range.
bool screen(const float p[3], float minDepth, float s[4]) {
  const PFX_VIEW_SNAPSHOT& v = fx_State.view;
  float q[3];
  pfx_ViewTransform(v, p, q);
  // The negated test also rejects a NaN depth, and a positive minDepth keeps the divide below away
  // from zero.
  if (!(q[2] > minDepth && q[2] < v.farDist)) return false;
  const float rhw = 1.0f / q[2];
  s[0] = q[0] * rhw * v.scaleX + v.centreX;
  s[1] = q[1] * rhw * v.scaleY + v.centreY;
  // The caller gets pixel x and y, then view depth, then one over that depth.
  s[2] = q[2];
  s[3] = rhw;
  return true;
}

// Puts one byte in red, green and blue, with full alpha.
uint32_t grey(float b) {
  const uint32_t g = pfx_Byte(b);
  return 0xFF000000u | g << 16 | g << 8 | g;
}

struct LIGHT_ROW {
  // Brightness is (greyBase - dirt) * greyFactor. Front lights go from 4 * 63.75 = 255 when clean
  // to about 191 at dirt 1; reverse lights fall from 252 to 72.
  float greyBase, greyFactor;
  float glow;                // the glow's size term
  float reflection, reflectionGrey;
  uint32_t texture;
};

void carLights(uint32_t i, const FX_FRAME_INPUT* f, const float camera[3]) {
  const FX_CAR_INPUT& in = f->cars[i];
  const FX_CAR_EFFECTS& c = fx_State.car[i];
  const PFX_VIEW_SNAPSHOT& v = fx_State.view;
  float body[3];
  pfx_ViewTransform(v, c.body.position, body);
  // A car whose centre is up to 3 units behind the camera is kept, since its lights may still be
  // in front.
  if (!(body[2] > -3.0f && body[2] < v.farDist)) return;
  // Strength of the road reflection: Sweden gives 0.25 in any light, light 1 gives 1 elsewhere,
  // and 0 switches it off.
  const float r = fx_State.location == FX_SWEDEN ? 0.25f : fx_State.light == 1 ? 1.0f : 0.0f;
  const float d = c.dirt.level;
  const float kx = v.centreX / v.scaleX, ky = v.centreY / v.scaleY;
  const LIGHT_ROW rows[4] = {{4.0f, 63.75f, 0.3f, 0.4f, 20.0f, fx_State.textures[FX_TEX_FRONT]},
                             {2.0f, 110.0f, 0.15f, 0.4f, 40.0f, fx_State.textures[FX_TEX_REAR]},
                             {2.0f, 115.0f, 0.9f, 1.2f, 40.0f, fx_State.textures[FX_TEX_BRAKE]},
                             {1.4f, 180.0f, 0.2f, 0.2f, 40.0f, fx_State.textures[FX_TEX_REVERSE]}};
  // One damage bit per rear side puts out the rear, brake and reverse lights of that side
  // together; bits 1 and 2 do the same for the front lights.
  const bool rearOk[2] = {!(in.damageBits & 4u), !(in.damageBits & 8u)};
  for (uint32_t slot = 0; slot < 8; ++slot) {
    // Slots go in pairs of front, rear, brake and reverse, so slot 5 is kind 2, side 1.
    const uint32_t kind = slot / 2, side = slot & 1;
    if (kind == 0 && (in.damageBits & (1u << side))) continue;
    if (kind > 0 && !rearOk[side]) continue;
    if (kind == 2 && !(in.brake > 0.1f)) continue;
    if (kind == 3 && in.gear != 0) continue;
    // Tested before each light, so the rest of the loop is skipped once the buffer is full.
    if (fx_SpriteCount() >= FX_SPRITES) return;
    const LIGHT_ROW& row = rows[kind];
    float point[3];
    std::memcpy(point, in.lights[slot], sizeof point);
    float s[4];
    bool streak = false;
    // Front and rear lights can become streaks between last frame's place and this one. Both ends
    // must be on the visible side of the near limit, and the sprite is centred midway.
    if (slot < 4) {
      if (!screen(in.lights[slot], 0.1f, s) || !screen(in.lightsLast[slot], 0.1f, s)) continue;
      for (int k = 0; k < 3; ++k) point[k] = 0.5f * (in.lights[slot][k] + in.lightsLast[slot][k]);
      float dd = 0.0f;
      for (int k = 0; k < 3; ++k) {
        const float e = in.lights[slot][k] - in.lightsLast[slot][k];
        dd += e * e;
      }
      // 0.0025 is 0.05 squared: a light that moved less is drawn as a round glow.
      streak = dd > 0.0025f;
    } else if (!screen(in.lights[slot], 0.1f, s)) {
      continue;
    }
    float to[3] = {camera[0] - point[0], camera[1] - point[1], camera[2] - point[2]};
    const float L = std::sqrt(to[0] * to[0] + to[1] * to[1] + to[2] * to[2]);
    const float* dir = in.lightDirection[slot];
    // Cosine of the angle between the light's direction and the line to the camera, if the
    // direction has length 1. A light facing away is dropped below.
    const float facing = L > 0.0001f ? (to[0] * dir[0] + to[1] * dir[1] + to[2] * dir[2]) / L : 0.0f;
    if (!(facing > 0.0f)) continue;
    float m[4];
    if (!screen(point, 0.1f, m)) continue;
    // The factor above 1 gives a smaller depth value than the plain 1 - near / depth, which draws
    // the sprite a little in front of its lamp: near 0.5 at depth 10 gives 0.945 instead of 0.95.
    const float zf = std::fmax(1.0f - v.nearDist * (slot < 4 ? 1.1f : 1.07f) / m[2], 0.0f);
    const float q = m[2] / v.farDist;
    float fa = facing;
    // A streak fades with distance and more sharply with angle: facing 0.8 at a quarter of the far
    // distance gives 0.75 * 0.64 = 0.48.
    if (streak) fa = (1.0f - q) * facing * facing;
    if (kind == 0 && fx_State.light == 3) fa = std::fmin(fa * 5.0f, 1.0f);
    const uint32_t colour = grey((row.greyBase - d) * fa * row.greyFactor);
    // A fixed part keeps far lights visible, and the second part shrinks with depth. With centre
    // and scale both 320, a front light at depth 10 is 5 + 9.6 = 14.6 pixels in half width.
    const float gx = 5.0f * std::fabs(kx) + row.glow * std::fabs(v.scaleX) / m[2];
    const float gy = 5.0f * std::fabs(ky) + row.glow * std::fabs(v.scaleY) / m[2];
    if (streak) {
      const float factor = kind == 0 ? 50.0f * std::fabs(kx) + 10.0f * std::fabs(v.scaleX) / m[2]
                                     : 20.0f * std::fabs(kx) + 7.0f * std::fabs(v.scaleX) / m[2];
      // Half the view-space way from A to B, in pixels.
      float qa[3], qb[3];
      pfx_ViewTransform(v, in.lights[slot], qa);
      pfx_ViewTransform(v, in.lightsLast[slot], qb);
      // factor is built from sizes without sign, so the y difference is taken the other way round
      // to turn view space up into screen down, as suits a negative scaleY.
      fx_StreakAddPlatform(m[0], m[1], zf, m[3], (qb[0] - qa[0]) * factor * 0.5f, (qa[1] - qb[1]) * factor * 0.5f,
                           0.3f, 0.0f, colour, 0xFF000000u, row.texture);
    } else {
      fx_SpriteAddPlatform(m[0], m[1], zf, m[3], gx, gy, colour, 0xFF000000u, row.texture);
    }
    if (kind == 0 && (fx_State.light == 2 || fx_State.light == 3))
      fx_LensFlarePlatform(m[0], m[1], 0.5f, 0.2f * facing, f->cameraMode);
    // The light's reflection in a wet or icy road.
    const FX_WHEEL& wh = in.wheels[kind == 0 ? side : 2 + side];
    // The surface under the wheel nearest the light decides: wheels 0 and 1 for front lights, 2
    // and 3 for the others. The count is tested again because the light and its flare have just
    // used quads.
    if (r > 0.0f && (wh.surface == 1 || wh.surface == 20 || wh.surface == 29) && fx_SpriteCount() < FX_SPRITES) {
      // Places the image below the contact height by half the light's height above it: a light at
      // 0.7 over a road at 0 gives -0.35.
      float rp[3] = {point[0], point[1] + 1.5f * (wh.contact[1] - point[1]), point[2]};
      float rs[4];
      if (!screen(rp, 0.1f, rs)) continue;
      // Depth is taken 3 units nearer because the point lies under the road, which would otherwise
      // be in front of it.
      const float rz = rs[2] - 3.0f < v.nearDist ? 0.0f : std::fmax(1.0f - v.nearDist * 1.07f / (rs[2] - 3.0f), 0.0f);
      fx_SpriteAddPlatform(rs[0], rs[1], rz, rs[3], 5.0f * std::fabs(kx) + row.reflection * std::fabs(v.scaleX) / rs[2],
                           5.0f * std::fabs(ky) + 3.0f * row.reflection * std::fabs(v.scaleY) / rs[2],
                           grey((2.0f - d) * facing * r * row.reflectionGrey), 0xFF000000u, row.texture);
    }
  }
}

// Kept so that fx_ViewBeginPlatform can draw the same cars again for another view without new
// input.
FX_FRAME_INPUT g_lastFrame{};
// The view the current quads were made for; fx_ViewBeginPlatform compares against it.
PFX_VIEW_SNAPSHOT g_drawnView{};

}  // namespace

void fx_SurfaceParticles(const FX_FRAME_INPUT* f) {
  g_lastFrame = *f;
  for (uint32_t i = 0; i < f->carCount; ++i) {
    FX_CAR_EFFECTS& c = fx_State.car[i];
    if (c.skip) {
      // Stops new particles for a skipped car, while fx_EmitterStep still updates those already
      // out.
      allLocationRates(c, 0.0f);
      continue;
    }
    for (uint32_t s = 0; s < 4; ++s)
      if (c.slot[s]) pfx_ParticleSetDepthBiasWeight(c.slot[s], c.facing * 0.5f);
    CTX x{c, f->cars[i], std::fabs(f->cars[i].speed), fx_State.frameTime, {c.light[0], c.light[1], c.light[2]}};
    switch (fx_State.location) {
      case FX_ENGLAND: england(x); break;
      case FX_INDONESIA: indonesia(x); break;
      case FX_ITALY: italy(x); break;
      case FX_USA: usa(x); break;
      case FX_SWEDEN: sweden(x); break;
      case FX_GRANCANARIA: granCanaria(x); break;
      default: break;
    }
  }
}

void fx_DirtMaps(float level, uint32_t light, float* reflection, float* alpha) {
  // The reflection fades out over the first half and the dirt map fades in over the second: level
  // 0.25 gives reflection 0.5 and alpha 0, level 0.75 gives 0 and 128.
  if (level < 0.5f) {
    *reflection = light == 3 ? 0.0f : 1.0f - 2.0f * level;
    *alpha = 0.0f;
  } else {
    *reflection = 0.0f;
    *alpha = (level - 0.5f) * 512.0f;
  }
}

void fx_CarMapsFrame(const FX_FRAME_INPUT* f) {
  for (uint32_t i = 0; i < f->carCount; ++i) {
    const FX_CAR_INPUT& in = f->cars[i];
    FX_CAR_EFFECTS& c = fx_State.car[i];
    if (c.skip || !in.exterior) continue;
    const uint32_t bits = in.damageBits;
    // Window damage bits 4..7 become map mask bits 1, 2, 4, 8.
    ge_ObjectSetDamageMask(in.exterior, (bits >> 4) & 0xFu);
    // A frame time of 1 is the limit fx_FrameTime gives after a stall; scrolling by it would make
    // the map jump.
    if (fx_State.frameTime < 1.0f) {
      // The velocity turned into view space.
      float v[3];
      fx_MatrixMulVec(fx_State.view.M, c.velocity, v);
      ge_ObjectScrollU(in.exterior, fx_State.frameTime * v[0] * 0.3f);
      ge_ObjectScrollV(in.exterior, fx_State.frameTime * v[1] * -0.05f);
    }
    float reflection = 0.0f, alpha = 0.0f;
    fx_DirtMaps(c.dirt.level, fx_State.light, &reflection, &alpha);
    ge_ObjectSetScale(in.exterior, reflection);
    ge_ObjectSetAlpha(in.exterior, alpha);
    if (c.dirt.level >= 0.5f) ge_ObjectSetColour(in.exterior, c.dirt.colour[0], c.dirt.colour[1], c.dirt.colour[2]);
    // Holds the level within range for the next frame, since cloud can step past its cap.
    if (c.dirt.level > 1.0f) c.dirt.level = 1.0f;
  }
}

void fx_EmitterStep(const FX_FRAME_INPUT* f, uint32_t mode) {
  const bool simulate = mode != PFX_UPDATE_RENDER;
  if (simulate && !(fx_State.frameTime < 1.0f)) return;
  // The render mode passes no time, so the particles are drawn where they are and do not age twice
  // in one frame.
  const float dt = simulate ? fx_State.frameTime : 0.0f;
  for (uint32_t i = 0; i < f->carCount; ++i) {
    const FX_CAR_EFFECTS& c = fx_State.car[i];
    auto step = [&](uint32_t e) {
      if (e) pfx_EmitterUpdateHandle(e, mode, dt);
    };
    for (uint32_t e : c.set[2]) step(e);
    for (uint32_t e : c.set[0]) step(e);
    for (uint32_t e : c.set[1]) step(e);
    step(c.carSet);
    for (uint32_t e : c.smoke) step(e);
    step(c.backfire);
    step(c.engine);
  }
  // Recorded only when simulating, as fx_ViewBeginPlatform records the view itself after its
  // redraw.
  if (simulate) g_drawnView = fx_State.view;
}

void fx_LightSprites(const FX_FRAME_INPUT* f) {
  float camera[3];
  // Without a camera position no light's facing can be found, so none are drawn.
  if (!ge_CameraGetPosition(camera)) return;
  for (uint32_t i = 0; i < f->carCount; ++i)
    if (!fx_State.car[i].skip) carLights(i, f, camera);
}

uint32_t fx_ViewBeginPlatform() {
  if (!fx_State.initialised) return 0;
  PFX_VIEW_SNAPSHOT now{};
  if (!pfx_ViewSnapshotTake(&now)) return 0;
  // The view the frame's quads were made for needs nothing more.
  if (std::memcmp(&now, &g_drawnView, sizeof now) == 0) return 1;
  // The drawing functions read fx_State.view, so the new view stands in for the time of the
  // redraw. Both views are put back at the end, so the next frame's previous view is not that of
  // another screen.
  const PFX_VIEW_SNAPSHOT keep = fx_State.view, keepPrevious = fx_State.previousView;
  fx_State.view = now;
  // The quads of the view drawn before are lost here, so they must have been used by now.
  fx_SpritesClear();
  fx_GlareClear();
  // carLights divides by both scales, so a view without them gets no sprites.
  if (now.scaleX != 0.0f && now.scaleY != 0.0f) {
    if (fx_State.light == 0) fx_SunGlarePlatform(0.0f);
    fx_LightSprites(&g_lastFrame);
  }
  pfx_FrameBegin();
  pfx_FrameSetCamera();
  skidmark_FrameBegin();
  skidmark_FrameSetCamera();
  for (uint32_t i = 0; i < g_lastFrame.carCount; ++i)
    for (uint32_t g : fx_State.car[i].skid) skidmark_GeneratorDrawHandle(g);
  // Must follow the camera calls above, so that the particles are drawn for the new view.
  fx_EmitterStep(&g_lastFrame, PFX_UPDATE_RENDER);
  fx_PrecipProject();
  g_drawnView = now;
  fx_State.view = keep;
  fx_State.previousView = keepPrevious;
  return 1;
}
