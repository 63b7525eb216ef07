// The emitter update: spawning, moving and ageing the elements, and their
// camera-facing screen quads.
#include <cmath>

#include "PC/Source/3DEngine/pfx/pfx_Internal.h"
#include "Source/g_Log.h"

namespace {

// Advances one emitter by a time step and turns its living elements into screen quads.
// pfx_EmitterUpdate checks the emitter, spawns into the element buffer, then makes one pass that
// ages, moves, sizes and colours each living element. When drawing, that pass hands the element to
// writeQuad, which projects it with the view and fog snapshots in pfx_State and appends to the
// shared quad buffer. A frame therefore has to rewind that buffer and take its snapshots before
// the first drawing update.
constexpr float kTwoPi = 6.28318530717958647692f;
constexpr float kPi = 3.14159265358979323846f;
constexpr float kHalfPi = 1.57079632679489661923f;
constexpr float kInv32768 = 1.0f / 32768.0f;

// Runs from -0.5 to just under 0.5, so a variance is the full width of a spread: an angle1Variance
// of 0.5 turns swings a quarter turn to either side.
float centred() { return static_cast<float>(pfx_Random()) * kInv32768 - 0.5f; }
float plain() { return static_cast<float>(pfx_Random()) * kInv32768; }

float length3(const float* v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

// The buffer is a ring: each spawn takes the slot after the cursor without asking whether it is
// still alive, so a full buffer loses its oldest element. With 4 elements the cursor runs 0, 1, 2,
// 3, 0.
void spawn(PFX_EMITTER& e, const PFX_PARTICLE& type, float age, float life, float c1) {
  const int32_t next =
      (e.cursor < 0 || static_cast<uint32_t>(e.cursor) + 1 >= e.elementCount) ? 0 : e.cursor + 1;
  e.cursor = next;
  e.flags |= PFX_EMITTER_LIVE;
  PFX_ELEMENT& el = e.ElementBuffer[next];
  el.type = type.type;
  el.flags = PFX_ELEMENT_ALIVE;
  el.age = age;
  el.life = life;
  el.invLife = 1.0f / life;

  // c1 has already set the life in the caller, so heading and life vary together.
  const float a1 = (e.angle1 + c1 * e.angle1Variance) * kTwoPi;
  const float c2 = centred();
  const float a2 = (e.angle2 + c2 * e.angle2Variance) * kHalfPi;
  float d[3];
  // A fixed direction is used unnormalised, so its length scales both the offset and the speed.
  if (e.flags & PFX_EMITTER_FIXED_DIRECTION) {
    d[0] = e.direction[0];
    d[1] = e.direction[1];
    d[2] = e.direction[2];
  } else {
    // This is a unit vector in the frame's axes. Both angles at 0 give (0, 0, 1), the forward
    // axis; an angle2 of 1 is a quarter turn and points along the up axis.
    d[0] = -std::sin(a1) * std::cos(a2);
    d[1] = std::sin(a2);
    d[2] = std::cos(a1) * std::cos(a2);
  }
  const GE_MATRIX& f = e.frame;
  const float* p = e.position;
  for (int i = 0; i < 3; ++i) {
    const float w = d[0] * f.right[i] + d[1] * f.up[i] + d[2] * f.forward[i];
    el.position[i] = p[0] * f.right[i] + p[1] * f.up[i] + p[2] * f.forward[i] + f.position[i] +
                     e.offset * w;
    el.velocity[i] = w * e.speed;
    // The emitter's velocity is added as it stands, in world axes, while the spawn direction has
    // been turned by the frame.
    if (type.inheritVelocity != 0.0f) el.velocity[i] += type.inheritVelocity * e.velocity[i];
  }
  el.speed = length3(el.velocity);
  el.damping = type.damping;
  el.u[0] = 0.001f, el.v[0] = 0.001f;
  el.u[1] = 0.999f, el.v[1] = 0.001f;
  el.u[2] = 0.999f, el.v[2] = 0.999f;
  el.u[3] = 0.001f, el.v[3] = 0.999f;
  el.spinRate = plain() * type.spin * kTwoPi;
  // The sum of two draws covers a full turn but favours angles near the half turn.
  const float r1 = plain();
  const float r2 = plain();
  el.rotation = (r1 + r2) * kPi;
  el.cosAngle = std::cos(el.rotation);
  el.sinAngle = std::sin(el.rotation);
  el.redScale = type.red;
  el.greenScale = type.green;
  el.blueScale = type.blue;
  el.alphaScale = type.alpha;
  el.depthFactor = type.depthBias * type.depthBiasWeight + 1.0f;
  // The emitter's own particle type, by handle, for the texture at draw time.
  el.particle = e.particle;
}

void writeQuad(const PFX_ELEMENT& el) {
  // A quad is not used up until pfx_QuadCommit, so leaving early for a rejected depth lets the
  // next element have the same slot.
  PRIM_QUAD* q = pfx_QuadTake();
  if (!q) return;
  const PFX_VIEW_SNAPSHOT& view = pfx_State.view;
  const bool additive = el.type == PFX_TYPE_ADDITIVE;
  const float bias = additive ? 0.0f : 1.7f;
  float v[3];
  pfx_ViewTransform(view, el.position, v);
  if (!(v[2] > view.nearDist + bias && v[2] < view.farDist)) return;
  // Alpha fades in over the first unit of depth past the near limit. With nearDist 1 and a bias of
  // 1.7, a depth of 3.2 gives half alpha.
  float fade = v[2] - view.nearDist - bias;
  if (fade > 1.0f) fade = 1.0f;
  const float fogDistance = v[2] * view.invFar;
  const float rhw = 1.0f / v[2];
  const float sx = v[0] * rhw * view.scaleX + view.centreX;
  const float sy = v[1] * rhw * view.scaleY + view.centreY;
  // Below depth 20 a factor above 1 pulls the quad towards the viewer. With nearDist 1, depth 10
  // and a factor of 1.5, sz is 0.85 instead of 0.9.
  const float k = v[2] < 20.0f ? el.depthFactor : 1.0f;
  float sz = 1.0f - view.nearDist * rhw * k;
  if (sz < 0.0f) sz = 0.0f;
  const float hx = el.sizeX * rhw * view.scaleX;
  const float hy = el.sizeY * rhw * view.scaleY;
  const uint32_t diffuse =
      pfx_PackColour(pfx_Byte(el.alpha * fade * 255.0f), pfx_Byte(el.red * 255.0f),
                     pfx_Byte(el.green * 255.0f), pfx_Byte(el.blue * 255.0f));
  float c = el.cosAngle;
  float s = el.sinAngle;
  // Elements that do not spin keep the sine and cosine computed at spawn.
  if (el.spinRate != 0.0f) {
    c = std::cos(el.rotation);
    s = std::sin(el.rotation);
  }
  // These are the corners of a square from -1 to 1 after rotation. At angle 0 they are (-1,-1),
  // (1,-1), (1,1), (-1,1), the same order as the texture coordinates.
  const float cx[4] = {s - c, s + c, c - s, -c - s};
  const float cy[4] = {-s - c, s - c, s + c, c - s};
  uint32_t specular = 0xFF000000u;
  if (pfx_State.fog.mode != 0 && !additive) specular = pfx_FogSpecular(pfx_State.fog, fogDistance);
  for (int i = 0; i < 4; ++i) {
    TL_VERTEX& t = q->v[i];
    t.x = sx + cx[i] * hx;
    t.y = sy + cy[i] * hy;
    t.z = sz;
    t.rhw = rhw;
    t.diffuse = diffuse;
    t.specular = specular;
    t.u = el.u[i];
    t.v = el.v[i];
  }
  q->type = el.type;
  const PFX_PARTICLE* type = pfx_ParticleFromHandle(el.particle);
  q->texture = type ? type->texture : 0;
  pfx_QuadCommit();
}

}  // namespace

// Each refusal comes before any change to the emitter, so a failed call leaves it as it was. An
// unknown mode succeeds and does nothing.
uint32_t pfx_EmitterUpdate(PFX_EMITTER* emitter, uint32_t mode, float step) {
  if (!emitter) {
    PFX_REPORT(LOG_SEVERITY_ERROR, "pfx_EmitterUpdate: pEmitter==NULL", nullptr);
    return 0;
  }
  PFX_EMITTER& e = *emitter;
  if (!e.ElementBuffer || e.elementCount == 0) {
    PFX_REPORT(LOG_SEVERITY_ERROR, "pfx_EmitterUpdate: ElementBuffer has not been initiated",
               nullptr);
    return 0;
  }
  if (e.particle == 0) {
    PFX_REPORT(LOG_SEVERITY_ERROR, "pfx_EmitterUpdate: No Particle has been assigned to Emitter",
               nullptr);
    return 0;
  }
  const PFX_PARTICLE* type = pfx_ParticleFromHandle(e.particle);
  if (!type) {
    PFX_REPORT(LOG_SEVERITY_ERROR, "pfx_EmitterUpdate: Assigned Particle doesn't exist", nullptr);
    return 0;
  }
  if (!type->ColourFunction) {
    PFX_REPORT(LOG_SEVERITY_ERROR, "pfx_EmitterUpdate: Particle - missing ColourFunction",
               nullptr);
    return 0;
  }
  if (!type->SizeFunction) {
    PFX_REPORT(LOG_SEVERITY_ERROR, "pfx_EmitterUpdate: Particle - missing SizeFunction", nullptr);
    return 0;
  }
  bool simulate = mode == PFX_UPDATE_SIMULATE || mode == PFX_UPDATE_BOTH;
  const bool render = mode == PFX_UPDATE_RENDER || mode == PFX_UPDATE_BOTH;
  if (!simulate && !render) return 1;

  // Steps too short to simulate are carried into the next call, so that a
  // very high frame rate still moves the particles.
  if (simulate) {
    step += e.carry;
    // Two steps of 0.0006 show the carry: the first is only stored, the second simulates 0.0012. A
    // NaN step also lands here and clears the carry.
    if (!(step >= 0.001f)) {
      e.carry = step > 0.0f ? step : 0.0f;
      simulate = false;
      if (!render) return 1;
    } else {
      e.carry = 0.0f;
    }
  }

  if (simulate && (e.flags & PFX_EMITTER_EMITTING) && e.rate > 0.1f) {
    const float c1 = centred();
    const float rate = e.rate * type->rateScale;
    if (rate > 0.001f) {
      float interval = 1.0f / rate;
      // An interval no shorter than the step limits spawning to about one element per update. A
      // rate of 300 with steps of 0.02 yields about 50 a second.
      if (interval < step) interval = step;
      e.accumulator += step;
      while (e.accumulator > interval) {
        const float t = e.accumulator - step;
        const float life = type->life + c1 * type->lifeVariance;
        // A life of 0.001 or less spawns nothing, which also keeps 1 / life finite, but the
        // interval is still used up.
        if (t >= 0.0f && life > 0.001f) spawn(e, *type, t, life, c1);
        e.accumulator -= interval;
        if (e.accumulator < 0.0f) e.accumulator = 0.0f;
      }
    }
  }

  // spawn raises this flag, so a new element gets its first move and quad in this same call.
  if (!(e.flags & PFX_EMITTER_LIVE)) return 1;
  const float s = simulate ? step : 0.0f;
  const PFX_SYSTEM* system = pfx_SystemFromHandle(e.system);
  uint32_t live = 0;
  for (uint32_t i = 0; i < e.elementCount; ++i) {
    PFX_ELEMENT& el = e.ElementBuffer[i];
    if (!(el.flags & PFX_ELEMENT_ALIVE)) continue;
    el.age += s;
    if (el.age > el.life) {
      el.flags &= ~PFX_ELEMENT_ALIVE;
      continue;
    }
    ++live;
    if (simulate) {
      for (int k = 0; k < 3; ++k) {
        // Velocity changes before position, so a force already shifts the element within this
        // step.
        if (system) el.velocity[k] += s * system->sum[k];
        el.position[k] += s * el.velocity[k];
        // The loss is per update, whatever the step: after 60 updates about 16 percent of the
        // velocity is left.
        if (el.damping != 0.0f) el.velocity[k] *= 0.97f;
      }
      el.speed = length3(el.velocity);
    }
    const float f = el.age * el.invLife;
    type->SizeFunction(&el.sizeX, &el.sizeY, f, el.speed);
    type->ColourFunction(&el.alpha, &el.red, &el.green, &el.blue, f, el.speed);
    // The callbacks must write their outputs afresh on every call, drawing-only ones included;
    // otherwise these multipliers would compound from pass to pass.
    el.red *= el.redScale;
    el.green *= el.greenScale;
    el.blue *= el.blueScale;
    el.alpha *= el.alphaScale;
    if (el.spinRate != 0.0f) {
      // Spin follows speed: an element at rest does not turn, and from speed 7 upwards the factor
      // stays at 3.5.
      float factor = el.speed * 0.5f;
      if (factor > 3.5f) factor = 3.5f;
      el.rotation += factor * el.spinRate * s;
    }
    if (render) writeQuad(el);
  }
  e.liveCount = live;
  if (live == 0) e.flags &= ~PFX_EMITTER_LIVE;
  return 1;
}

uint32_t pfx_EmitterUpdateHandle(uint32_t handle, uint32_t mode, float step) {
  return pfx_EmitterUpdate(pfx_EmitterFromHandle(handle), mode, step);
}
