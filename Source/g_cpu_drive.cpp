// The computer drivers' driving.
#include "Source/g_cpu_drive.h"

#include <cmath>
#include <cstring>

#include "PC/Source/Game/game_Factor.h"
#include "Source/g_car_body.h"
#include "Source/g_car_engine.h"
#include "Source/g_car_surface.h"
#include "Source/g_car_vec.h"
#include "Source/g_car_watch.h"
#include "Source/g_car_wheel.h"
#include "Source/g_gamelogic.h"
#include "Source/g_main.h"

const float cpuSlipCurve[CPU_SLIP_LAYOUTS][CPU_SLIP_COLUMNS] = {
    {0.0f, 0.1f, 0.2f, 0.3f, 0.25f, 0.2f, 0.15f, 0.12f, 0.12f, 0.12f, 0.12f},
    {0.0f, 0.1f, 0.2f, 0.3f, 0.25f, 0.2f, 0.15f, 0.1f, 0.1f, 0.1f, 0.1f},
    {0.0f, 0.1f, 0.2f, 0.3f, 0.25f, 0.2f, 0.2f, 0.15f, 0.15f, 0.15f, 0.15f}};

namespace {

// Share of the yaw rate by which the front wheels' steering force opposes
// the turn in the race (64 while the car is held). Nothing else in the
// race step depends on the yaw rate above 8 m/s: every wheel's side force
// comes from the body's sideways speed at its centre, and the steering
// answers the heading error alone, so the steering torque drives the yaw
// like an undamped spring and each correction overshoots the last. Without
// this term a car on a straight weaves with growing swings until it spins
// (on the demo tracks about a fifth of the driving slides sideways at more
// than 2 m/s, against 2 % with it). From about 0.15 to 0.4 the cars drive
// cleanly; the full 64 would cancel the yaw rate a bend needs.
constexpr float kRaceYawDamping = 0.25f;

// Stuck by progress along the track. Speeds read at the wheels or the body
// can lie: a car pinned nose-first against a tree keeps a body velocity
// into it without moving, and a spun car pushed tail-first by the one
// behind moves towards its aim point although it faces away from it. So
// the driver watches the farthest line distance the car has reached while
// facing its aim: new ground of kNewGround metres counts as progress. With
// none for kStallGrace seconds (counted again after each recovery, which
// backs the car away from new ground) the stuck time runs whatever the
// speed; with none for kStallPutBack seconds (a car that recovery does not
// free) the watchdogs put the car back on the track.
constexpr float kNewGround = 10.0f;
constexpr float kStallGrace = 5.0f;
constexpr float kStallPutBack = 20.0f;
// A car facing more than 90 degrees away from its aim for this long
// without a break backs out and turns round.
constexpr float kWrongWayTime = 1.0f;

// The least look-ahead distance, shortened on a tight bend: the aim point
// of a slow car kAimFloor metres on round a hairpin lies across its inside,
// and the straight towards it runs over the inner verge and up the bank
// beside it. On a bend of radius r the chord of length c leaves the arc by
// r (1 - cos(c / 2r)); the least distance keeps that within kAimCut.
constexpr float kAimFloor = 20.0f;
constexpr float kAimCut = 2.0f;

// The parts of the player record the driver works on.
CPU_TRACK* blockOf(CAR* car) { return &car->cpu; }
const CPU_TRACK* blockOf(const CAR* car) { return &car->cpu; }
CAR_PHYSICS* physicsOf(CAR* car) { return &car->physics; }
const CAR_PHYSICS* physicsOf(const CAR* car) { return &car->physics; }
CAR_SIM* simOf(CAR* car) { return &car->racer.sim; }
bool finished(const CAR* car) { return (car->progress.flags & PROGRESS_FLAG_FINISHED) != 0; }

uint32_t lineCount() { return cpu_Line.segments ? cpu_Line.segmentCount : 0u; }
int32_t lineDirection() { return cpu_Line.direction < 0 ? -1 : 1; }

// acos of a cosine that rounding may have taken past +-1.
float acosClamped(float c) { return std::acos(car_Clamp(c, -1.0f, 1.0f)); }

// The least look-ahead from segment `cur`: kAimFloor, or the chord that
// leaves the tightest bend within kAimFloor metres on by kAimCut.
float aimFloor(const CPU_SEGMENT* segments, uint32_t cur, int32_t dir, uint32_t n) {
  float r = CPU_RADIUS_STRAIGHT;
  float a = 0.0f;
  uint32_t j = cur;
  for (uint32_t steps = 0; steps < n && a < kAimFloor; ++steps) {
    const float rj = std::fabs(segments[j].radius);
    if (rj < r) r = rj;
    a += segments[j].length;
    j = cpu_WrapIndex(j, dir, n);
  }
  if (!(r > 0.0f)) return kAimFloor;
  // The floor depends on r alone, and r is one of the few radii of the
  // line: the floors of the last radii met are kept (per thread, as races
  // may run side by side), which spares the arc cosine of nearly every step.
  struct Memo {
    uint32_t radius;  // bits of r; 0 (r = +0, never stored) marks a free entry
    float floor;
  };
  thread_local Memo memo[64] = {};
  uint32_t bits;
  std::memcpy(&bits, &r, sizeof bits);
  Memo& m = memo[(bits ^ (bits >> 6) ^ (bits >> 12)) & 63u];
  if (m.radius == bits) return m.floor;
  const float chord = 2.0f * r * acosClamped(1.0f - kAimCut / r);
  m.radius = bits;
  m.floor = chord < kAimFloor ? chord : kAimFloor;
  return m.floor;
}

bool wheelOnGround(const CAR_PHYSICS* p, uint32_t w) {
  return (p->flags & (CAR_FLAG_WHEEL0_GROUND << w)) != 0;
}

// The sliding grips of one car's step: the segments ahead and the wheels
// mostly share a surface or two, and nothing in the step changes the tyres,
// the grip modifier or the location's grip block, so each surface's grip is
// looked up once per step.
class StepGrip {
 public:
  explicit StepGrip(const CAR_PHYSICS* physics) : physics_(physics) {}
  float operator()(uint32_t surface) {
    if (surface >= 32) return cpu_SlideGrip(surface, physics_);
    if (!(known_ & (1u << surface))) {
      grip_[surface] = cpu_SlideGrip(surface, physics_);
      known_ |= 1u << surface;
    }
    return grip_[surface];
  }

 private:
  const CAR_PHYSICS* physics_;
  uint32_t known_ = 0;
  float grip_[32];
};

void brakeCheck(const CPU_SEGMENT* segments, CPU_TRACK* block, const CAR_PHYSICS* physics,
                StepGrip& slideGrip);

// The car's steering from the aim direction and its heading, with the
// recovery and the other cars.
void steerUpdate(CAR* car, const CPU_SEGMENT* segments, float vz, float dt, StepGrip& grip) {
  CPU_TRACK* blk = blockOf(car);
  CAR_PHYSICS* p = physicsOf(car);
  const PHY_BODY* b = &p->body;
  const GE_MATRIX* m = b->matrix;

  cpu_PaceUpdate(car);
  brakeCheck(segments, blk, p, grip);

  // Heading: twice the forward row plus the unit velocity.
  float h[3] = {2.0f * m->forward[0], 2.0f * m->forward[1], 2.0f * m->forward[2]};
  const float vl = std::sqrt(car_Dot3(b->velocity, b->velocity));
  if (vl > 0.0f)
    for (int k = 0; k < 3; ++k) h[k] += b->velocity[k] / vl;
  const float hl = std::sqrt(car_Dot3(h, h));
  float e = 0.0f;
  if (hl > 0.0f) {
    const float hx = h[0] / hl, hz = h[2] / hl;
    const float c = blk->aimDir[0] * hx + blk->aimDir[2] * hz;
    e = (c > 0.0f) ? acosClamped(c) : 1.0f;
    if (blk->aimDir[0] * hz - blk->aimDir[2] * hx < 0.0f) e = -e;
  }
  float g = std::fabs(vz) * 0.0625f * blk->pace + 2.0f;
  if (g > 3.4f) g = 3.4f;
  float steer = std::fabs(e) * g * e;

  if (blk->driverFlags & CPU_FLAG_RECOVERY) {
    blk->recoveryTime += dt;
    if (p->gear == 0) {
      blk->driverFlags = (blk->driverFlags | CPU_FLAG_THROTTLE) & ~uint32_t{CPU_FLAG_BRAKE};
    } else {
      blk->driverFlags = (blk->driverFlags | CPU_FLAG_BRAKE) & ~uint32_t{CPU_FLAG_THROTTLE};
    }
    steer = -steer;
    const float a = blk->aimDir[0] * m->forward[0] + blk->aimDir[1] * m->forward[1] +
                    blk->aimDir[2] * m->forward[2];
    if ((a < 0.85f && blk->recoveryTime > 5.0f) || (a >= 0.85f && blk->recoveryTime > 1.5f)) {
      blk->stuckTime = 0.0f;
      blk->graceTime = 0.0f;
      blk->wrongWayTime = 0.0f;
      blk->driverFlags &= ~uint32_t{CPU_FLAG_RECOVERY};
    }
  }

  cpu_Avoid(blk, car, &steer);

  steer = car_Clamp(steer, -0.45f, 0.45f);
  if (p->flags & CAR_FLAG_HELD) steer = 0.0f;
  p->steerAngle[0] = p->steerAngle[1] = steer;
}

// Throttle and brake.
void pedalsUpdate(CAR* car, uint32_t mode, float dt) {
  const CPU_TRACK* blk = blockOf(car);
  CAR_PHYSICS* p = physicsOf(car);
  if (mode != CPU_MODE_RACE) {
    const float t = p->settleTime;
    p->throttle = ((t > 0.1f && t < 0.9f) || t > 5.25f) ? 1.0f : 0.0f;
  } else {
    if (blk->driverFlags & CPU_FLAG_THROTTLE) {
      p->throttle += 2.0f * dt;
      p->brake = 0.0f;
    } else {
      p->throttle -= 4.0f * dt;
    }
    if (blk->driverFlags & CPU_FLAG_BRAKE) {
      p->brake += dt;
      p->throttle = 0.0f;
    } else {
      p->brake -= 4.0f * dt;
    }
    if ((blk->driverFlags & CPU_FLAG_RECOVERY) && p->throttle > 0.3f) p->throttle = 0.3f;
    p->brake = car_Clamp(p->brake, 0.0f, 1.0f);
    float top = blk->pace * blk->pace;
    if (top > 1.0f) top = 1.0f;
    if (p->throttle > top) p->throttle = top;
    if (p->throttle < 0.0f) p->throttle = 0.0f;
  }
  // On a track whose grid sides start at one segment a finished car stops
  // and stays: it brakes while it moves either way and holds the brake at
  // rest, instead of creeping on at its finished pace in first gear.
  if (finished(car) && game_StartBlock.start[0] == game_StartBlock.start[1]) {
    p->throttle = 0.0f;
    p->brake = 1.0f;
  }
}

// Updates the block's progress watch for a step; returns the watchdog bits
// it reports (CAR_DRIVER_GAINED, CAR_DRIVER_STALLED).
uint32_t progressWatch(CPU_TRACK* blk, float facing, float dt) {
  if (facing >= 0.0f && blk->distance >= blk->bestDistance + kNewGround) {
    blk->bestDistance = blk->distance;
    blk->stallTime = blk->graceTime = 0.0f;
    return CAR_DRIVER_GAINED;
  }
  blk->stallTime += dt;
  blk->graceTime += dt;
  return blk->stallTime > kStallPutBack ? uint32_t{CAR_DRIVER_STALLED} : 0u;
}

}  // namespace

float cpu_SlideGrip(uint32_t surface, const CAR_PHYSICS* physics) {
  return car_GripSliding(surface, physics->tyreType, physics->gripModifier);
}

float cpu_SlipCurveValue(uint32_t driveLayout, float slip) {
  if (slip != slip) return 0.0f;
  const uint32_t row = driveLayout < CPU_SLIP_LAYOUTS ? driveLayout : 0u;
  const float a = std::fabs(slip);
  const uint32_t k = static_cast<uint32_t>(10.0f * (a < 1.0f ? a : 1.0f));
  const float q = cpuSlipCurve[row][k < CPU_SLIP_COLUMNS ? k : CPU_SLIP_COLUMNS - 1];
  return slip <= 0.0f ? -q : q;
}

namespace {

// The Hermite curve of cpu_LineInterpolate on the line s of n segments
// run in direction dir, from i1 to i2 (both in range).
void lineInterpolate(CPU_TRACK* block, const CPU_SEGMENT* s, uint32_t n, int32_t dir, uint32_t i1,
                     uint32_t i2, float t) {
  const float* P0 = s[cpu_WrapIndex(i1, -dir, n)].pos;
  const float* P1 = s[i1].pos;
  const float* P2 = s[i2].pos;
  const float* P3 = s[cpu_WrapIndex(i2, dir, n)].pos;
  const float t2 = t * t;
  const float t3 = t2 * t;
  const float h01 = 3.0f * t2 - 2.0f * t3;
  const float h00 = 1.0f - h01;
  const float h10 = t3 - 2.0f * t2 + t;
  const float h11 = t3 - t2;
  for (int k = 0; k < 3; k += 2) {
    const float m1 = 0.5f * (P1[k] - P0[k]) + (P2[k] - P1[k]);
    const float m2 = 0.5f * (P3[k] - P1[k]);
    block->aimPoint[k] = h00 * P1[k] + h01 * P2[k] + h10 * m1 + h11 * m2;
  }
}

}  // namespace

const CPU_SEGMENT* cpu_LineInterpolate(CPU_TRACK* block, uint32_t i1, uint32_t i2, float t) {
  const uint32_t n = lineCount();
  if (n == 0) return nullptr;
  i1 = cpu_IndexInRange(i1, n);
  i2 = cpu_IndexInRange(i2, n);
  lineInterpolate(block, cpu_Line.segments, n, lineDirection(), i1, i2, t);
  return &cpu_Line.segments[i2];
}

void cpu_LookAhead(const CPU_SEGMENT* segments, CAR* car) {
  const uint32_t n = lineCount();
  if (n == 0 || !segments) return;
  CPU_TRACK* blk = blockOf(car);
  const GE_MATRIX* m = physicsOf(car)->body.matrix;
  const int32_t dir = lineDirection();
  const uint32_t cur = cpu_IndexInRange(blk->current, n);
  float L = 0.7f * blk->aimSpeed + 5.0f * blk->pace;
  if (blk->floorSegment != cur + 1) {
    blk->floorDistance = aimFloor(segments, cur, dir, n);
    blk->floorSegment = cur + 1;
  }
  const float floor = blk->floorDistance;
  if (!(L > floor)) L = floor;
  const CPU_SEGMENT& S = segments[cur];
  const float along =
      (m->position[0] - S.pos[0]) * S.acrossZ - (m->position[2] - S.pos[2]) * S.acrossX;
  const float rem = S.length - along;
  uint32_t j = cur;
  float t = 0.0f;
  if (rem >= L) {
    t = (S.length != 0.0f) ? along / S.length : 0.0f;
  } else {
    // Walk at most once round the line: a line shorter than L (or of
    // zero-length segments) stops at the last segment reached.
    float a = rem;
    j = cpu_WrapIndex(cur, dir, n);
    uint32_t steps = 0;
    while (a + segments[j].length < L && steps < n) {
      a += segments[j].length;
      j = cpu_WrapIndex(j, dir, n);
      ++steps;
    }
    const float len = segments[j].length;
    t = (len != 0.0f) ? (L - a) / len : 0.0f;
    if (steps >= n) t = car_Clamp(t, 0.0f, 1.0f);
  }
  lineInterpolate(blk, cpu_Line.segments, n, dir, j,
                  cpu_WrapIndex(j, 2 * static_cast<int64_t>(dir), n), t);
}

void cpu_PaceUpdate(CAR* car) {
  CPU_TRACK* blk = blockOf(car);
  const CAR_PHYSICS* p = physicsOf(car);
  const uint32_t n = lineCount();
  const uint64_t laps = car->progress.laps;
  const uint32_t h = game_Globals.raceTime / 100u;
  const int32_t covered = blk->progress > 0 ? blk->progress : 0;
  const uint64_t span = laps * n;
  const float f =
      (span != 0) ? static_cast<float>(covered) / static_cast<float>(span) : 0.0f;
  if (!(blk->driverFlags & CPU_FLAG_FOLLOWING)) {
    const DAMAGE_BLOCK& d = car->area.damage;
    const float lengthen = (d.drivetrain + d.gearbox) * 0.1f + 1.0f;
    const float scheduled = lengthen * f * static_cast<float>(car->stageTime);
    const int64_t D = static_cast<int64_t>(std::trunc(scheduled)) - static_cast<int64_t>(h);
    blk->pace = 1.0f - (0.008f * f + 0.004f) * static_cast<float>(D) * 0.125f;
  }
  const float cap = (blk->distance < 1024.0f) ? 1.0f + blk->distance / 2048.0f : 1.25f;
  if (!(blk->pace > 0.4f)) blk->pace = 0.4f;
  blk->pace *= game_FactorLookup(static_cast<uint16_t>(p->wheels[0].probe.segmentIndex));
  if (blk->pace > cap) blk->pace = cap;
  if (finished(car)) blk->pace = 0.4f;
}

void cpu_BrakeCheck(const CPU_SEGMENT* segments, CPU_TRACK* block, const CAR_PHYSICS* physics) {
  StepGrip grip(physics);
  brakeCheck(segments, block, physics, grip);
}

namespace {

void brakeCheck(const CPU_SEGMENT* segments, CPU_TRACK* block, const CAR_PHYSICS* physics,
                StepGrip& slideGrip) {
  const uint32_t n = lineCount();
  if (n == 0 || !segments) return;
  if (physics->gear == 0) {
    block->driverFlags = (block->driverFlags | CPU_FLAG_BRAKE) & ~uint32_t{CPU_FLAG_THROTTLE};
    return;
  }
  block->driverFlags = (block->driverFlags | CPU_FLAG_THROTTLE) & ~uint32_t{CPU_FLAG_BRAKE};
  const int32_t dir = lineDirection();
  uint32_t i = cpu_WrapIndex(block->current, 2 * static_cast<int64_t>(dir), n);
  const float A = 2.0f * block->aimSpeed;
  float a = segments[i].length;
  // At most once round the line, also when the segments have no length.
  for (uint32_t steps = 0; A > a && steps < n; ++steps) {
    const CPU_SEGMENT& s = segments[i];
    a += s.length;
    float V = std::fabs(s.radius) * (slideGrip(s.surface) + 0.2f) * 0.3f * block->pace;
    if (!(V > 8.0f)) V = 8.0f;
    if (V < block->aimSpeed) {
      const float x = block->aimSpeed - V;
      if (2.0f * x > a) {
        // Braking is final: no later segment can change the pedals again.
        block->driverFlags = (block->driverFlags | CPU_FLAG_BRAKE) & ~uint32_t{CPU_FLAG_THROTTLE};
        return;
      } else if (x > 10.0f) {
        block->driverFlags &= ~uint32_t{CPU_FLAG_THROTTLE};
      }
    }
    i = cpu_WrapIndex(i, dir, n);
  }
}

}  // namespace

void cpu_Avoid(CPU_TRACK* block, CAR* car, float* steer) {
  // Following describes this step only: a car that no other car is near
  // any more goes back to its own schedule instead of keeping the pace it
  // took from a car it left behind long ago.
  block->driverFlags &= ~uint32_t{CPU_FLAG_FOLLOWING};
  if (block->aimSpeed < 2.0f || (block->driverFlags & CPU_FLAG_RECOVERY) || finished(car)) return;
  const CAR_PHYSICS* p = physicsOf(car);
  const PHY_BODY* b = &p->body;
  const GE_MATRIX* m = b->matrix;
  const WCOL_MAP* map = car->racer.sim.map;
  const uint32_t N = map ? map->segmentCount : 0u;
  CAR* cars = game_Globals.players;
  if (N == 0 || !cars) return;
  const float* aim = block->aimDir;
  const float vs = car_Dot3(aim, b->velocity);
  const float sigma0 = *steer;
  const bool reverse = lineDirection() < 0;
  const int64_t own = p->wheels[0].probe.segmentIndex;
  const uint32_t count = game_CarCount;
  for (uint32_t k = 0; k < count; ++k) {
    const CAR* o = &cars[k];
    if (o == car || finished(o) || (o->flags & (CAR_RACE_FLAG_HIDDEN | CAR_RACE_FLAG_SHOWN_ALT)))
      continue;
    // A car held for this step and not finished yet is read as it stood
    // before the step, as if the cars were stepped one by one.
    const CAR_PHYSICS* op = physicsOf(o);
    const PHY_BODY* ob = &op->body;
    const CPU_STEP_HOLD& os = o->cpuStep;
    const bool before = os.held != 0;
    const uint32_t oSegment = before ? os.segment : op->wheels[0].probe.segmentIndex;
    const float* oVelocity = before ? os.velocity : ob->velocity;
    const float* oPosition = before ? os.position : ob->matrix->position;
    int64_t delta = static_cast<int64_t>(oSegment) - own;
    if (reverse) delta = -delta;
    if (delta >= static_cast<int64_t>(N) || delta <= -static_cast<int64_t>(N))
      delta %= static_cast<int64_t>(N);
    if (delta < 0) delta += N;
    if (delta >= 10) continue;

    const float closing = vs - car_Dot3(aim, oVelocity);
    float r[3];
    for (int i = 0; i < 3; ++i) r[i] = oPosition[i] - m->position[i];
    const float ahead = car_Dot3(r, aim);
    block->driverFlags &= ~uint32_t{CPU_FLAG_FOLLOWING};

    if (ahead < 15.0f && block->distance < 1000.0f && o->controller == CAR_COMPUTER &&
        o->position < car->position && vs > 10.0f) {
      block->driverFlags |= CPU_FLAG_FOLLOWING;
      float k15 = 1.0f - (15.0f - ahead) * 0.013333334f;
      if (k15 < 0.85f) k15 = 0.85f;
      block->pace = (before ? os.pace : blockOf(o)->pace) * k15;
      continue;
    }

    const float r2 = car_Dot3(r, r);
    if ((closing > 0.0f || ahead < 10.0f) && ahead < 2.0f * closing && r2 > 0.0f) {
      // Two cars at exactly one place have no direction to steer away from.
      const float rl = std::sqrt(r2);
      const float u[3] = {r[0] / rl, r[1] / rl, r[2] / rl};
      const float c = car_Dot3(u, aim);
      const float alpha = (c > 0.0f) ? acosClamped(c) : 1.0f;
      if (aim[0] * u[2] - aim[2] * u[0] >= 0.0f) {
        const float push = 0.3f - alpha;
        if (push >= 0.0f) *steer += (push < 1.0f ? push : 1.0f);
      } else {
        const float push = alpha - 0.3f;
        if (push <= 0.0f) *steer += (push > -1.0f ? push : -1.0f);
      }
    }

    if (r2 < 16.0f && car_Dot3(r, m->forward) > 0.0f) {
      const float l = car_Dot3(r, m->right);
      const float shove = (16.0f - r2) * 0.009375f;
      if (sigma0 > 0.0f && l > 0.0f) *steer -= shove;
      if (sigma0 < 0.0f && l < 0.0f) *steer += shove;
    }
  }
}

void cpu_CarHold(CAR* car) {
  if (lineCount() == 0 || car->controller != CAR_COMPUTER) return;
  const CAR_PHYSICS* p = physicsOf(car);
  const PHY_BODY* b = &p->body;
  CPU_STEP_HOLD& start = car->cpuStep;
  start.held = 1;
  start.segment = p->wheels[0].probe.segmentIndex;
  start.pace = blockOf(car)->pace;
  std::memcpy(start.position, b->matrix->position, sizeof start.position);
  std::memcpy(start.velocity, b->velocity, sizeof start.velocity);
}

void cpu_CarPrepare(CAR* car, float dt) {
  if (lineCount() == 0 || car->controller != CAR_COMPUTER) return;
  CPU_TRACK* blk = blockOf(car);
  CAR_PHYSICS* p = physicsOf(car);
  PHY_BODY* b = &p->body;
  GE_MATRIX* m = b->matrix;
  CPU_STEP_HOLD& start = car->cpuStep;

  // The step's start, the line tracking and the aim point.
  std::memcpy(b->prevPosition, m->position, sizeof b->prevPosition);
  cpu_SegmentUpdate(blk, m->position);
  cpu_LookAhead(cpu_Line.segments, car);

  // The weight along the up row as the last step left it; position
  // and orientation.
  start.weight = car_Dot3(m->up, b->externalForce);
  for (int k = 0; k < 3; ++k) m->position[k] += dt * b->velocity[k];
  car_OrientationStep(b, dt);
  car_ToBody(m, b->velocity, b->localVelocity);

  // Ground contact; the drivetrain is disengaged while the car is held.
  car_ContactProbe(simOf(car));
  start.grounded = car_SuspensionForce(p, dt);
  if (p->flags & CAR_FLAG_HELD) p->flags |= CAR_FLAG_DISENGAGED;
  else p->flags &= ~uint32_t{CAR_FLAG_DISENGAGED};
}

void cpu_CarUpdate(CAR* car, uint32_t mode, float dt) {
  cpu_CarPrepare(car, dt);
  cpu_CarFinish(car, mode, dt);
}

void cpu_CarFinish(CAR* car, uint32_t mode, float dt) {
  const uint32_t lineN = lineCount();
  if (lineN == 0 || car->controller != CAR_COMPUTER) return;
  const CPU_SEGMENT* segments = cpu_Line.segments;
  CPU_TRACK* blk = blockOf(car);
  CAR_PHYSICS* p = physicsOf(car);
  CAR_SIM* sim = simOf(car);
  PHY_BODY* b = &p->body;
  GE_MATRIX* m = b->matrix;
  const bool race = mode == CPU_MODE_RACE;
  const int32_t dir = lineDirection();
  const float mdt = b->invMass * dt;
  const float U = car->cpuStep.weight;
  const uint32_t grounded = car->cpuStep.grounded;
  const float vx = b->localVelocity[0], vz = b->localVelocity[2];

  // The aim direction; an aim point exactly at the car keeps the last one.
  const float ax = blk->aimPoint[0] - m->position[0];
  const float az = blk->aimPoint[2] - m->position[2];
  const float aimDist = std::sqrt(ax * ax + az * az);
  if (aimDist > 0.0f) {
    blk->aimDir[0] = ax / aimDist;
    blk->aimDir[1] = 0.0f;
    blk->aimDir[2] = az / aimDist;
  }

  // Progress along the track, facing the aim (see kNewGround).
  uint32_t watch = 0;
  const float facing = blk->aimDir[0] * m->forward[0] + blk->aimDir[2] * m->forward[2];
  if (race && !finished(car)) watch = progressWatch(blk, facing, dt);
  // A finished car does not back out: it brakes to a stop (pedalsUpdate).
  if (finished(car)) blk->driverFlags &= ~uint32_t{CPU_FLAG_RECOVERY};

  // Stuck, facing the wrong way or lost: recovery, and the tracking found
  // again.
  if (race && !finished(car) && !(blk->driverFlags & CPU_FLAG_RECOVERY)) {
    if (blk->aimSpeed < 2.0f || blk->graceTime > kStallGrace) blk->stuckTime += dt;
    blk->wrongWayTime = facing < 0.0f ? blk->wrongWayTime + dt : 0.0f;
    if (blk->stuckTime > 4.0f || blk->wrongWayTime > kWrongWayTime)
      blk->driverFlags |= CPU_FLAG_RECOVERY;
    blk->recoveryTime = 0.0f;
    if (aimDist > 60.0f) {
      const WCOL_MAP* map = sim->map;
      const uint32_t seg = p->wheels[0].probe.segmentIndex;
      if (map && seg < map->segmentCount) {
        const WCOL_SEGMENT& ws = map->segments[seg];
        const float origin[3] = {ws.x, ws.y, ws.z};
        blk->current = cpu_SegmentNearest(origin);
      }
      blk->target = cpu_WrapIndex(blk->current, dir, lineN);
      blk->driverFlags |= CPU_FLAG_RECOVERY;
    }
  }

  // Speed towards the aim point, body slip.
  const float toAim = blk->aimDir[0] * b->velocity[0] + blk->aimDir[2] * b->velocity[2];
  blk->aimSpeed = toAim > 0.0f ? toAim : 0.0f;
  float s = 0.0f;
  if (blk->aimSpeed >= 24.0f) s = 1.0f;
  else if (blk->aimSpeed >= 8.0f) s = (blk->aimSpeed - 8.0f) * 0.0625f;
  p->speedKmh = std::fabs(vz) * 3.6f;
  const float beta = (vz != 0.0f) ? std::atan(-vx / vz) : 0.0f;
  const float absBeta = std::fabs(beta);
  if (sim->bodySlip) *sim->bodySlip = beta;

  // Steering while both front wheels touch the ground.
  StepGrip grip(p);
  if (wheelOnGround(p, 0) && wheelOnGround(p, 1)) steerUpdate(car, segments, vz, dt, grip);

  // Pedals and the automatic gearbox.
  pedalsUpdate(car, mode, dt);
  car_GearboxUpdate(sim, 0, dt);
  car_DrivetrainUpdate(sim, 0.0f, dt);

  // Body-frame force and torque; the lateral base force.
  const float W = U < 0.0f ? U : 0.0f;
  float F[3] = {0.0f, 0.0f, 0.0f};
  float T[3] = {0.0f, 0.0f, 0.0f};
  const float avx = std::fabs(vx);
  float X;
  if (avx > 1.0f) X = W / 4.0f;
  else if (race) X = avx * W / 4.0f;
  else X = (avx >= 0.125f) ? W / 4.0f : 2.0f * W * avx;
  if (vx < 0.0f) X = -X;

  // The wheels.
  const float Iy = b->inertia[1];
  const float wheelInertia = phy_Tweaks.WheelInertia;
  for (uint32_t w = 0; w < CAR_WHEELS; ++w) {
    PHY_WHEEL* wh = &p->wheels[w];
    car_WheelSpinIntegrate(p, w, dt);
    float Fw[3] = {0.0f, 0.0f, 0.0f};
    if (wheelOnGround(p, w)) {
      float nb[3];
      car_ToBody(m, wh->groundNormal, nb);
      for (int k = 0; k < 3; ++k) Fw[k] = wh->suspForce * nb[k];
      const int32_t hit = wh->probe.hitSurface;
      const uint32_t surface = race ? (hit < 0 ? 0u : static_cast<uint32_t>(hit)) : 1u;
      const float mu = 1.2f * grip(surface);
      const float rim = wh->omega * p->wheelRadius;
      const float kappa = (vz != 0.0f) ? (rim - vz) / std::fabs(vz) : 100.0f * (rim - vz);
      if (sim->wheelContact) sim->wheelContact[w].spinEffect = kappa;
      float Fx = -W * mu * cpu_SlipCurveValue(p->driveLayout, kappa);
      if (std::fabs(wh->omega) < 0.1f && std::fabs(vz) < 0.1f) Fx *= 10.0f * std::fabs(vz);
      float Y = X * mu * (1.0f + 0.25f * absBeta);
      if (w < 2) {
        const float M = mu * 0.6666667f * 0.00035f * W * Iy * 0.07f * (std::fabs(vz) + 2.0f);
        if (vz > 0.0f) Y -= p->steerAngle[w] * M;
        else Y += p->steerAngle[w] * M;
        // The yaw rate turns the front wheels' force against it: strongly while
        // the car is held, mildly in the race (see kRaceYawDamping).
        Y += b->angularVelocity[1] * (race ? kRaceYawDamping : 64.0f) * M;
      }
      Fw[0] += Y;
      Fw[2] += Fx;
      const float E =
          (std::fabs(wh->omega) > 1.0f && blk->aimSpeed > 8.0f) ? 0.5f * Fx * absBeta : 0.0f;
      wh->omega -= (Fx + E) * p->wheelRadius * wheelInertia * dt;
    }
    for (int k = 0; k < 3; ++k) F[k] += Fw[k];
    const float r[3] = {wh->mount[0], wh->mount[1] - 0.25f * wh->suspLength * p->suspExtension[w],
                        wh->mount[2]};
    float rf[3];
    car_Cross3(r, Fw, rf);
    for (int k = 0; k < 3; ++k) T[k] += rf[k];
    if (sim->wheelContact) {
      WHEEL_CONTACT* wc = &sim->wheelContact[w];
      wc->longVelocity = vz;
      wc->latVelocity = vx;
      float rw[3];
      car_ToWorld(m, r, rw);
      for (int k = 0; k < 3; ++k) wc->contactPos[k] = rw[k] + m->position[k];
    }
  }

  // Anti-roll.
  const PHY_WHEEL* wh = p->wheels;
  const float x1 = 2.0f * wh[1].mount[0], x2 = 2.0f * wh[2].mount[0];
  if (x1 != 0.0f)
    T[2] += p->antiRollFront * (p->suspExtension[0] - p->suspExtension[1]) * wh[0].suspLength *
            2.5f / x1;
  if (x2 != 0.0f)
    T[2] += p->antiRollRear * (p->suspExtension[3] - p->suspExtension[2]) * wh[3].suspLength *
            2.5f / x2;

  // World force, the body's share of the ground contact, the world
  // collision response.
  std::memcpy(b->bodyForce, F, sizeof F);
  float Fworld[3];
  car_ToWorld(m, F, Fworld);
  for (int k = 0; k < 3; ++k) Fworld[k] += b->externalForce[k];
  const float c = (b->flags & BODY_FLAG_CONTACT) ? b->contactNormal[1] : 0.0f;
  if (grounded >= 2) b->contactShare = (c + 4.0f != 0.0f) ? c / (c + 4.0f) : 0.0f;
  else if (grounded == 1) b->contactShare = (c + 1.0f != 0.0f) ? c / (c + 1.0f) : 0.0f;
  else b->contactShare = c;
  if (sim->impact) car_ContactResponse(b, sim->impact, dt);

  // Yaw limits with two or more wheels down.
  if (grounded > 1) {
    float& Hy = b->angularMomentum[1];
    const float avz = std::fabs(vz);
    if (avz < 8.0f) Hy -= Hy * (8.0f - avz) * 0.125f * 0.05f;
    const PHY_TWEAKS_SCALED& ts = phy_TweaksScaled;
    const float lt = (2.75f - s - absBeta) * ts.TWMaxMom;
    if (T[1] > lt) T[1] = lt;
    if (T[1] < -lt) T[1] = -lt;
    const float lm = absBeta * ts.TWMomLimScale + (1.9f - s) * ts.TWMomLimStart;
    Hy = car_Clamp(Hy, -lm, lm);
  }

  // Integration.
  for (int k = 0; k < 3; ++k) b->velocity[k] += Fworld[k] * mdt;
  for (int k = 0; k < 3; ++k) {
    b->angularVelocity[k] = b->invInertia[k] * b->angularMomentum[k];
    b->angularMomentum[k] += T[k] * dt;
  }

  // The watchdogs put a car back on the track that does not get on in
  // recovery: they read the driver's state from the car's racer record.
  car->racer.driverState = blk->driverFlags | watch;
  car->cpuStep.held = 0;
}
