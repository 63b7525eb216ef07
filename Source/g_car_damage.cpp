// Damage and body deformation.
#include "Source/g_car_damage.h"

#include <cmath>

#include "PC/Source/Main/main_Databases.h"
#include "Source/g_car_engine.h"

namespace {

enum {
  UPPER_CORNER_FIRST = 8,    // body points 8..11: the upper corners
  MODEL_LEVELS = 4
};

// Lights and edges that an upper corner breaks: the two edges beside it.
const uint32_t kCornerEdges[4] = {0x90, 0x30, 0x60, 0xC0};

// The distance stays squared, so callers compare it with a squared radius and need no square root.
float dist2(const float* a, const float* b) {
  const float x = a[0] - b[0], y = a[1] - b[1], z = a[2] - b[2];
  return x * x + y * y + z * z;
}

// Quarters 0..3 are (+x,+z), (-x,+z), (-x,-z) and (+x,-z); a coordinate of exactly 0 falls on the
// negative side.
uint32_t quarterOf(const float* p) {
  if (p[2] > 0.0f) return p[0] > 0.0f ? 0u : 1u;
  return p[0] > 0.0f ? 3u : 2u;
}

float clampRange(float v, float lo, float hi) {
  // NaN would fail both comparisons below and pass through unchanged. It becomes 0 rather than lo,
  // which lies inside every range car_DamageBlockClamp uses.
  if (!(v == v)) return 0.0f;  // NaN
  return v < lo ? lo : (v > hi ? hi : v);
}

// Moves every vertex of the model's levels within the dent radius toward
// its demolished position. A level is skipped when the model lacks it or
// its demolished set, or when the two counts differ.
void dentModel(CAR_RACER* car, const float* p, float r2) {
  const CAR_RACE_LINKS* race = car->race;
  if (!race || !race->modelVertices || !race->modelDemolished) return;
  bool changed = false;
  for (uint32_t level = 0; level < MODEL_LEVELS; ++level) {
    float* v = nullptr;
    const float* t = nullptr;
    uint32_t n = 0, nt = 0;
    if (!race->modelVertices(race->context, car->index, level, &v, &n) || !v) continue;
    if (!race->modelDemolished(race->context, car->index, level, &t, &nt) || !t) continue;
    if (n != nt) continue;
    for (uint32_t i = 0; i < n; ++i) {
      float* x = v + 3 * i;
      const float d2 = dist2(x, p);
      if (!(d2 < r2)) continue;
      // The pull is strongest at the impact point and fades to 0 at the radius. Because
      // car_DentRadius stops at 1, k cannot exceed 1 and no vertex overshoots its target. Strength
      // 4000 gives radius 0.6, so a vertex right at the point moves 36% of the way.
      const float k = r2 - d2;
      for (int c = 0; c < 3; ++c) x[c] = x[c] + k * (t[3 * i + c] - x[c]);
    }
    changed = true;
  }
  if (changed && race->modelPlanes) race->modelPlanes(race->context, car->index);
}

// An offset of 0 means undamaged and gets a small negative start; later hits multiply it. With s =
// 1 the first hit gives -0.01 and the second -0.018.
void steeringDamage(DAMAGE_BLOCK* d, uint32_t corner, float s) {
  float* o = d->steerOffset;
  const float other = o[1 - corner];
  float& mine = o[corner];
  if (mine == 0.0f) {
    mine = -0.005f - 0.005f * s;
    return;
  }
  mine *= 0.5f * s + 1.3f;
  if (mine > 0.0f) {
    if (std::fabs(o[0] + o[1]) > 0.15f) mine = 0.15f - other;
    if (mine > 0.2f) mine = 0.2f;
  } else {
    // This side gives way when both offsets together pass 0.15: with the other at -0.1, a new
    // value of -0.072 is cut to -0.05.
    if (std::fabs(o[0] + o[1]) > 0.15f) mine = -0.15f - other;
    if (mine < -0.2f) mine = -0.2f;
  }
}

// First damage of a part, or the next hit scaling it, limited.
float grow(float value, float first, float factor, float limit) {
  // Zero cannot grow by multiplication, so the first hit seeds the value. The seed is not limited
  // here; callers pass seeds below their limits. Suspension at severity 1 starts at 0.5, and the
  // next hit gives 1.75, cut to 0.6.
  if (value == 0.0f) return first;
  value *= factor;
  return value > limit ? limit : value;
}

}  // namespace

// The two factors multiply to 0.00015, so the cap of 1 is reached at a strength of about 6667.
float car_DentRadius(float strength) {
  const float r = strength * 0.00048828125f * 0.3072f;
  return r < 1.0f ? r : 1.0f;
}

// Strength 6000 gives 0.2. Severity reaches 1 near 17700, well before the 19000 limit on the
// excess matters.
float car_DamageSeverity(float strength) {
  float over = strength - 6000.0f;
  if (over > 19000.0f) over = 19000.0f;
  const float s = 2.0f * (over * 0.65f * 0.000052631578f + 0.1f);
  return s < 1.0f ? s : 1.0f;
}

// Work is gated in two stages: above 4000 the car is dented, and above 6000 with mode 2 or more
// one mechanical part may also suffer. car_DamageApply later reads the change flags left here, so
// it must run before the next call clears them.
void car_DamageUpdate(CAR_RACER* car) {
  CAR_COLLISION_AREA* area = car->area;
  DAMAGE_BLOCK* d = &area->damage;
  DAMAGE_EVENT* ev = &area->event;
  // Change flags describe one step; clearing them here also covers a car
  // that has just finished, whose flags would otherwise be applied again
  // in every step until the next race.
  ev->changeFlags = 0;
  const uint32_t mode = car->race ? car->race->damageMode : 0u;
  if (mode == 0 || car->sim.finished) return;

  const IMPACT_RECORD* im = &area->impact;
  const float strength = im->stepStrength;
  const float* p = im->stepPoint;
  if (!(strength > 4000.0f)) return;
  const PHY_BODY* b = &car->sim.physics->body;

  // Dent. A model without demolition sets is not deformed, but the car
  // still takes its damage.
  const float r = car_DentRadius(strength);
  const float r2 = r * r;
  // A remote car's brokenMask is left alone here, while its hits and model dents below are still
  // updated.
  if (car->controller != CAR_REMOTE) {
    if (const CAR_DATA* data = car->sim.physics->carData)
      for (uint32_t i = 0; i < CAR_LAMPS; ++i)
        if (dist2(data->lampPoint[i], p) < r2) area->brokenMask |= 1u << i;
    // Bits 4..7 are the edges from upper corner i to the next, wrapping from 3 to 0. Corner 0
    // touches edges 0 and 3, hence bits 4 and 7, the 0x90 in kCornerEdges.
    for (uint32_t i = 0; i < 4; ++i) {
      const float* c0 = b->points[UPPER_CORNER_FIRST + i];
      const float* c1 = b->points[UPPER_CORNER_FIRST + (i + 1) % 4];
      if (dist2(c0, p) < r2) area->brokenMask |= kCornerEdges[i];
      const float mid[3] = {(c0[0] + c1[0]) / 2.0f, (c0[1] + c1[1]) / 2.0f,
                            (c0[2] + c1[2]) / 2.0f};
      if (dist2(mid, p) < r2) area->brokenMask |= 1u << (4 + i);
    }
  }
  d->flags |= DAMAGE_FLAG_BODY;
  d->hits[quarterOf(p)] += r * 0.0625f;
  dentModel(car, p, r2);

  if (mode < 2 || !(strength > 6000.0f)) return;
  const float s = car_DamageSeverity(strength);
  // The draw comes before the corner search, so a hit that damages no part still advances the
  // shared random sequence.
  const uint32_t roll = static_cast<uint32_t>(car_Random()) % 5u;

  int corner = -1;
  float best = 0.0f;
  for (uint32_t i = 0; i < 4; ++i) {
    // Height is ignored: a corner qualifies when it lies within 0.3 of the impact in the x-z plane
    // (0.3 squared is 0.09).
    const float dx = b->points[i][0] - p[0], dz = b->points[i][2] - p[2];
    const float q = dx * dx + dz * dz;
    if (q < 0.09f && (corner < 0 || q >= best)) {
      corner = static_cast<int>(i);
      best = q;
    }
  }
  // With no corner in reach, the event keeps the corner of an earlier hit.
  if (corner >= 0) ev->corner = static_cast<uint32_t>(corner);

  switch (roll) {
    case 0:
      // Steering has offsets for corners 0 and 1 alone, so this roll has no effect at the other
      // two.
      if (corner == 0 || corner == 1) {
        d->flags |= DAMAGE_FLAG_STEERING;
        ev->changeFlags |= DAMAGE_FLAG_STEERING;
        steeringDamage(d, static_cast<uint32_t>(corner), s);
      }
      break;
    case 1:
      if (corner >= 0) {
        d->flags |= DAMAGE_FLAG_SUSPENSION;
        ev->changeFlags |= DAMAGE_FLAG_SUSPENSION;
        d->suspension[corner] = grow(d->suspension[corner], 0.4f * s + 0.1f, 2.0f * s + 1.5f, 0.6f);
      }
      break;
    case 2:
      if (corner >= 0) {
        d->flags |= DAMAGE_FLAG_BRAKES;
        ev->changeFlags |= DAMAGE_FLAG_BRAKES;
        d->brakes[corner] = grow(d->brakes[corner], 0.3f * s + 0.1f, 2.0f * s + 1.4f, 0.6f);
      }
      break;
    case 3:
      d->flags |= DAMAGE_FLAG_DRIVETRAIN;
      ev->changeFlags |= DAMAGE_FLAG_DRIVETRAIN;
      d->drivetrain = grow(d->drivetrain, 0.05f * s + 0.025f, 0.2f * s + 1.2f, 0.5f);
      break;
    default:
      // The gearbox needs no nearby corner. At severity 1 repeated hits give 0.15, 0.255, 0.434,
      // 0.737 and 1.0: bit 0 is set at the second, bit 1 at the fourth, bits 2 and 3 at the fifth.
      d->gearbox = grow(d->gearbox, 0.1f * s + 0.05f, 0.4f * s + 1.3f, 1.0f);
      for (uint32_t i = 0; i < 4; ++i) {
        const uint16_t bit = static_cast<uint16_t>(1u << i);
        // A bit already set raises no change flag, so a hit that crosses no new quarter does not
        // reapply the gear ratios.
        if (d->gearbox >= 0.25f * static_cast<float>(i + 1) && !(d->gearboxBits & bit)) {
          d->gearboxBits = static_cast<uint16_t>(d->gearboxBits | bit);
          d->flags |= DAMAGE_FLAG_GEARBOX;
          ev->changeFlags |= DAMAGE_FLAG_GEARBOX;
        }
      }
      break;
  }
}

void car_DamageApply(CAR_RACER* car, float dt) {
  CAR_COLLISION_AREA* area = car->area;
  DAMAGE_EVENT* ev = &area->event;
  const DAMAGE_BLOCK* d = &area->damage;
  CAR_PHYSICS* p = car->sim.physics;
  const CAR_RACE_LINKS* race = car->race;
  ev->messageTimer -= dt;
  if (ev->changeFlags && race && race->commentRoll) race->commentRoll(race->context, car->index, 3);
  // Any preference above full damage counts as full damage.
  if (!race || race->damageMode < 2 || car->controller != CAR_HUMAN) return;

  // This tests the lasting flags, not the change flags: car_ControlsApply rewrites the steering
  // angles each step, so the offsets must be added again every time.
  if (d->flags & DAMAGE_FLAG_STEERING) {
    p->steerAngle[0] += d->steerOffset[0];
    p->steerAngle[1] += d->steerOffset[1];
  }
  const CAR_DATA* data = p->carData;
  const uint32_t ch = ev->changeFlags;
  int kind = -1;
  if ((ch & DAMAGE_FLAG_SUSPENSION) && data) {
    // The block holds total damage, so the springs are set from the car data before scaling;
    // scaling damaged rates again would count earlier hits twice. The drivetrain and gear ratios
    // below follow the same pattern.
    car_SpringsApply(p, data);
    for (int w = 0; w < CAR_WHEELS; ++w) {
      p->springRate[w] *= 1.0f - d->suspension[w];
      p->damperRate[w] *= 1.0f - d->suspension[w];
    }
    kind = DAMAGE_KIND_SUSPENSION;
  }
  if (ch & DAMAGE_FLAG_BRAKES) {
    for (int w = 0; w < CAR_WHEELS; ++w) p->brakeTorqueMax[w] = car_BrakeTorqueFull[w] * (1.0f - d->brakes[w]);
    kind = DAMAGE_KIND_BRAKES;
  }
  if ((ch & DAMAGE_FLAG_DRIVETRAIN) && data) {
    car_TorqueScaleApply(p, data);
    if (p->boostFactor != 0.0f) p->boostFactor *= 1.0f - d->drivetrain;
    p->torqueScale *= 1.0f - d->drivetrain;
    kind = DAMAGE_KIND_DRIVETRAIN;
  }
  if (ch) {
    if (ch & DAMAGE_FLAG_STEERING) kind = DAMAGE_KIND_STEERING;
    if (ch & DAMAGE_FLAG_GEARBOX) {
      // Bit 0 alone changes ratios. car_GearboxUpdate acts on the others: bit 1 makes the box jump
      // out of gear, bits 2 and 3 lose gears 2 and 4.
      if ((d->gearboxBits & 1u) && data) {
        car_GearRatiosApply(p, data);
        p->gearRatio[1] *= 0.9f;
        p->gearRatio[2] *= 1.1f;
        p->gearRatio[3] *= 0.9f;
        p->gearRatio[4] *= 1.1f;
      }
      kind = DAMAGE_KIND_GEARBOX;
    }
  }
  if (kind >= 0) {
    ev->lastKind = static_cast<uint32_t>(kind);
    ev->messageTimer = 5.0f;
  }
}

void car_DamageBlockClamp(DAMAGE_BLOCK* b) {
  // These limits match the ones applied while damage grows, and the mask keeps the four bits the
  // gearbox code knows.
  b->gearboxBits &= 0xF;
  b->shiftCountdown = clampRange(b->shiftCountdown, 0.0f, 1000.0f);
  for (float& v : b->steerOffset) v = clampRange(v, -0.2f, 0.2f);
  for (float& v : b->suspension) v = clampRange(v, 0.0f, 0.6f);
  for (float& v : b->brakes) v = clampRange(v, 0.0f, 0.6f);
  b->drivetrain = clampRange(b->drivetrain, 0.0f, 0.5f);
  b->gearbox = clampRange(b->gearbox, 0.0f, 1.0f);
  for (float& v : b->hits) v = clampRange(v, 0.0f, 1.0e6f);
}
