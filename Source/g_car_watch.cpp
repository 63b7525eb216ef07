// Watchdogs, reset onto the track and the broadcast state.
#include "Source/g_car_watch.h"

#include <cmath>
#include <cstring>

#include "Source/g_Log.h"
#include "Source/g_car_body.h"

namespace {

enum { COMMENT_OVERTURNED = 1, COMMENT_UPSIDE_DOWN = 2, COMMENT_STUCK = 7 };

const float kDirScale = 0.007874016f;   // 1 / 127
const float kLevelScale = 0.003921569f; // 1 / 255

// Does nothing for a car without race links or without the callback. The watchdogs call it on each
// step while a condition lasts, so the callback gets repeated requests, not one per incident.
void comment(const CAR_RACER* car, uint32_t kind) {
  const CAR_RACE_LINKS* r = car->race;
  if (r && r->commentRoll) r->commentRoll(r->context, car->index, kind);
}

// Reads the ground flags that car_SuspensionForce last wrote, so the count is as old as that call.
uint32_t wheelsOnGround(const CAR_PHYSICS* p) {
  uint32_t n = 0;
  for (uint32_t w = 0; w < CAR_WHEELS; ++w)
    if (p->flags & (CAR_FLAG_WHEEL0_GROUND << w)) ++n;
  return n;
}

// Truncating conversions that saturate at the ends of the target range;
// a value that is not a number gives 0.
uint8_t toU8(float v) {
  // Written as a negated test so that not-a-number fails it too. The range checks must come before
  // the cast, because converting an out-of-range float to an integer is undefined in C++.
  if (!(v > 0.0f)) return 0;
  if (v >= 255.0f) return 255;
  return static_cast<uint8_t>(v);
}
int8_t toI8(float v) {
  if (!(v == v)) return 0;
  if (v >= 127.0f) return 127;
  if (v <= -128.0f) return -128;
  return static_cast<int8_t>(v);
}

}  // namespace

void car_Watchdogs(CAR_RACER* car, float dt) {
  CAR_PHYSICS* p = car->sim.physics;
  // The time must be unbroken: a single step at 2 km/h or more starts the count again.
  if (std::fabs(p->speedKmh) < 2.0f) p->slowTimer += dt;
  else p->slowTimer = 0.0f;
  if (p->slowTimer > 20.0f) {
    p->flags |= CAR_FLAG_STUCK;
    comment(car, COMMENT_STUCK);
  } else {
    p->flags &= ~CAR_FLAG_STUCK;
  }
  // The flag latches when the body's up axis points below the horizon. It is dropped after wheels
  // have been on the ground for more than 1.5 s without a break; a step with no wheel down
  // restarts that time, so a brief touch while rolling does not clear it.
  if (p->flags & CAR_FLAG_UPSIDE_DOWN) {
    if (wheelsOnGround(p) > 0) {
      comment(car, COMMENT_UPSIDE_DOWN);
      p->uprightTimer += dt;
    } else {
      p->uprightTimer = 0.0f;
    }
    if (p->uprightTimer > 1.5f) p->flags &= ~CAR_FLAG_UPSIDE_DOWN;
  } else if (p->body.matrix && p->body.matrix->up[1] < 0.0f) {
    p->flags |= CAR_FLAG_UPSIDE_DOWN;
    p->uprightTimer = 0.0f;
  }
}

int car_StuckCheck(CAR_RACER* car, float dt) {
  CAR_PHYSICS* p = car->sim.physics;
  // One long frame counts as half a second at most: a 3 s hitch adds 0.5 s and cannot trigger a
  // reset by itself.
  const float t = dt < 0.5f ? dt : 0.5f;
  const uint32_t n = wheelsOnGround(p);
  const float* v = p->body.velocity;
  // The limit is on the squared speed, so 5 means about 2.2 m/s. With two wheels or fewer down but
  // moving faster, the timer neither grows nor clears; three wheels down clear it.
  if (n <= 2 && v[0] * v[0] + v[1] * v[1] + v[2] * v[2] < 5.0f) p->overturnTimer += t;
  else if (n >= 3) p->overturnTimer = 0.0f;
  if (p->overturnTimer > 1.0f) comment(car, COMMENT_OVERTURNED);
  // The timers are cleared before 0 is returned, so the car starts with a full allowance once it
  // is back on the track.
  if (p->overturnTimer > 4.0f) {
    p->overturnTimer = 0.0f;
    p->stallTimer[0] = p->stallTimer[1] = 0.0f;
    return 0;
  }
  if (car->controller == CAR_HUMAN) {
    // Throttle against an obstacle without moving, in reverse or first.
    if (p->throttle > 0.5f && p->speedKmh < 0.5f && p->gear < 2 &&
        p->wheels[2].brakeTorque < 1000.0f)
      p->stallTimer[p->gear] += t;
    if (p->speedKmh > 4.0f) p->stallTimer[0] = p->stallTimer[1] = 0.0f;
    // Both timers must pass 5 s, so the driver has to have tried reverse as well as first gear. 9
    // s in one and 4 s in the other is not enough.
    if (p->stallTimer[0] > 5.0f && p->stallTimer[1] > 5.0f) {
      p->overturnTimer = 0.0f;
      p->stallTimer[0] = p->stallTimer[1] = 0.0f;
      return 0;
    }
  } else if (car->controller == CAR_COMPUTER) {
    // Judged by the driver's progress along the track, not by a speed read
    // at the wheels or the body: a car pinned against a tree can keep a
    // body velocity into it without moving. Time in recovery adds up until
    // the car reaches new ground; more than 5 s of it, or a driver that has
    // reached no new ground for too long, puts the car back.
    if (car->driverState & CAR_DRIVER_RECOVERY) p->stallTimer[0] += t;
    // Comes after the addition, so a step that both recovers and gains ground ends with the timer
    // at zero.
    if (car->driverState & CAR_DRIVER_GAINED) p->stallTimer[0] = p->stallTimer[1] = 0.0f;
    if (p->stallTimer[0] > 5.0f || (car->driverState & CAR_DRIVER_STALLED)) {
      p->overturnTimer = 0.0f;
      p->stallTimer[0] = p->stallTimer[1] = 0.0f;
      return 0;
    }
  }
  return 1;
}

int car_ResetOntoTrack(CAR_RACER* car, int32_t segment, float lateral, float longitudinal) {
  CAR_PHYSICS* p = car->sim.physics;
  PHY_BODY* b = &p->body;
  const WCOL_MAP* map = car->sim.map;
  if (!map || map->segmentCount == 0 || !b->matrix) {
    LOG_ERROR("car_ResetOntoTrack: no track segments to put the car on", nullptr, nullptr);
    return 0;
  }
  const int64_t n = map->segmentCount;
  // The % operator keeps the sign of its left side, hence the second step: with 100 segments, -1
  // gives -1, then 99, then 99.
  const int64_t i = ((static_cast<int64_t>(segment) % n) + n) % n;
  // The heading runs from neighbour j to segment i. With a positive gridOffset j is i + 1, so the
  // car faces toward lower segment numbers; otherwise it faces toward higher ones.
  const bool up = car->race && car->race->gridOffset > 0;
  int64_t j = up ? i + 1 : i - 1;
  float sign = 1.0f;
  if ((j < 0 || j >= n) && !(map->flags & WCOL_FLAG_CLOSED)) {
    // An open track has no neighbour past its ends: measure toward the
    // other neighbour and turn the result round.
    j = up ? i - 1 : i + 1;
    sign = -1.0f;
  }
  // Closes the ring on a closed track. On a map with one segment j becomes i, the difference is
  // zero and the fallback below supplies the heading.
  j = ((j % n) + n) % n;
  const WCOL_SEGMENT& si = map->segments[i];
  const WCOL_SEGMENT& sj = map->segments[j];

  // Heading in the ground plane: a unit vector in x/z, also on a slope.
  float dx = sign * (si.x - sj.x), dz = sign * (si.z - sj.z);
  float len = std::sqrt(dx * dx + dz * dz);
  if (!(len > 0.0f)) {
    // Coincident origins: along the track by the segment's line.
    dx = up ? -si.uz : si.uz;
    dz = up ? si.ux : -si.ux;
    len = std::sqrt(dx * dx + dz * dz);
    // No usable line either: face along +z, with len at 1 so that the division below stays valid.
    if (!(len > 0.0f)) {
      dx = 0.0f;
      dz = len = 1.0f;
    }
  }
  dx /= len;
  dz /= len;

  // Comes before the pose is written, so that the position and orientation set below are the ones
  // that remain.
  car_StateReset(p);
  GE_MATRIX* m = b->matrix;
  // The lateral offset follows the segment's own line and the longitudinal one the heading, so a
  // positive longitudinal value puts the car further ahead in the direction raced.
  m->position[0] = si.x + lateral * si.ux + longitudinal * dx;
  m->position[1] = si.y + 0.2f;
  m->position[2] = si.z + lateral * si.uz + longitudinal * dz;

  // A turn about the up axis that points the forward row along (dx, dz).
  const float s = dx * dx + dz * dz;
  float w, y;
  // Takes the larger of w and y from the square root so that the divisor never nears zero. Facing
  // +z (dz = 1) gives q = 2, w = 1, y = 0; facing -z (dz = -1) takes the other branch and gives y
  // = 1, w = 0.
  if (2.0f * dz + s >= 0.0f) {
    const float q = std::sqrt(2.0f * dz + s + 1.0f);
    w = q / 2.0f;
    y = dx / q;
  } else {
    const float q = std::sqrt(s - 2.0f * dz + 1.0f);
    y = q / 2.0f;
    w = dx / q;
  }
  const float ql = std::sqrt(w * w + y * y);
  b->orientation[0] = w / ql;
  b->orientation[1] = 0.0f;
  b->orientation[2] = y / ql;
  b->orientation[3] = 0.0f;
  car_MatrixFromOrientation(b);
  // The previous pose is made equal to the new one, after the matrix is rebuilt, so the jump does
  // not look like movement between two steps.
  std::memcpy(b->prevMatrix, m, sizeof b->prevMatrix);
  std::memcpy(b->prevPosition, m->position, sizeof b->prevPosition);

  // Moves a probe to the body's new position and looks its segment up there, since the old place
  // may be far away. A hitSurface of -1 means no ground until the next query.
  auto place = [&](WCOL_QUERY* q) {
    q->x = m->position[0];
    q->y = m->position[1];
    q->z = m->position[2];
    wcol_FindSegment(map, q);
    q->hitSurface = -1;
    q->surfaceLimit = WCOL_LIMIT_ALL;
  };
  for (PHY_WHEEL& wh : p->wheels) place(&wh.probe);
  for (WCOL_QUERY& q : b->pointProbes) place(&q);

  if (car->received) car->received->received = 0;
  const CAR_RACE_LINKS* r = car->race;
  // The callback runs last, when the car already has its final pose, and its result becomes the
  // result of the reset.
  if (r && r->lineInit) return r->lineInit(r->context, car->index);
  return 1;
}

int car_PointInHull(const CAR_PHYSICS* p, const float point[3]) {
  const PHY_BODY* b = &p->body;
  const GE_MATRIX* m = b->matrix;
  if (!m) return 0;
  const float d[3] = {point[0] - m->position[0], point[1] - m->position[1],
                      point[2] - m->position[2]};
  float l[3];
  const float* rows[3] = {m->right, m->up, m->forward};
  // Dot products with the matrix rows turn the world offset into body coordinates, the frame in
  // which the hull planes are kept.
  for (int k = 0; k < 3; ++k) l[k] = rows[k][0] * d[0] + rows[k][1] * d[1] + rows[k][2] * d[2];
  // The normals point outward, so one plane with the point on or beyond it settles the answer; the
  // point is inside when it lies behind each of the planes.
  for (uint32_t i = 0; i < CAR_HULL_PLANES; ++i) {
    const float* nrm = b->hullNormal[i];
    if (nrm[0] * l[0] + nrm[1] * l[1] + nrm[2] * l[2] - b->hullOffset[i] >= 0.0f) return 0;
  }
  return 1;
}

// The body matrix and car->area must be set, as both are read without a test.
void car_StatePack(CAR_STATE_PACKED* out, const CAR_RACER* car) {
  const CAR_PHYSICS* p = car->sim.physics;
  const PHY_BODY* b = &p->body;
  const CAR_COLLISION_AREA* area = car->area;
  const CAR_VISUAL* vis = &area->visual;
  std::memset(out, 0, sizeof *out);
  std::memcpy(out->position, b->matrix->position, sizeof out->position);
  std::memcpy(out->orientation, b->orientation, sizeof out->orientation);
  const float* v = b->velocity;
  const float speed = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  // A car at rest has no direction of its own, so the last one kept in the visual state is sent
  // and the division by zero is avoided.
  for (int k = 0; k < 3; ++k)
    out->direction[k] = toI8((speed > 0.0f ? v[k] / speed : vis->velocityDir[k]) * 127.0f);
  const float forward = b->localVelocity[2];
  // The sign is lost here and travels as CAR_MOTION_FORWARD: 12.7 m/s backwards is sent as 12 with
  // that bit clear.
  out->speed = toU8(std::fabs(forward));
  out->engineNote = toU8(vis->engineSpeedShown / 64.0f);
  out->boost = toU8(p->boost);
  for (uint32_t w = 0; w < CAR_WHEELS; ++w) {
    out->effectLevel[w] = toU8(area->contact[w].effectLevel * 255.0f);
    out->signedEffect[w] = toI8(area->contact[w].spinEffect * 127.0f);
    // Keeps the low byte, so "no surface", -1, becomes 255; car_StateUnpack reads it back as a
    // signed byte and gets -1 again.
    out->surface[w] = static_cast<uint8_t>(static_cast<uint32_t>(p->wheels[w].probe.hitSurface));
    out->suspExtension[w] = toU8(p->suspExtension[w] * 255.0f);
  }
  uint32_t motion = 0;
  if (p->throttle > 0.2f) motion |= CAR_MOTION_THROTTLE;
  if (p->brake > 0.2f) motion |= CAR_MOTION_BRAKE;
  if (forward >= 0.0f) motion |= CAR_MOTION_FORWARD;
  // Three bits are left for the gear above the five motion bits, hence the cap at 7. Gear 3 with
  // throttle, moving forward, packs as 3 * 32 + 1 + 4 = 101.
  const uint32_t gear = p->gear < 7 ? p->gear : 7u;
  out->gearMotion = static_cast<uint8_t>(gear * 32 + motion);
  // Steps up at each sixth of damage: 0.4 gives 2.4 and so level 2, and from 0.5 upward it stays
  // at 3, the most that two bits hold.
  uint32_t level = toU8(area->damage.drivetrain * 6.0f);
  if (level > 3) level = 3;
  out->damageVisual = static_cast<uint8_t>(level * 64 + (vis->visualFlags & 63u));
  out->steer = toI8(p->steerAngle[0] * 127.0f);
  out->brokenMask = static_cast<uint8_t>(area->brokenMask);
}

void car_StateUnpack(CAR_STATE* s, const CAR_STATE_PACKED* in) {
  std::memcpy(s->position, in->position, sizeof s->position);
  std::memcpy(s->orientation, in->orientation, sizeof s->orientation);
  for (int k = 0; k < 3; ++k) s->direction[k] = static_cast<float>(in->direction[k]) * kDirScale;
  s->speed = static_cast<float>(in->speed);
  s->engineNote = static_cast<float>(in->engineNote) * 64.0f;
  s->boost = static_cast<float>(in->boost);
  // One angle is sent, so both front wheels get that of wheel 0.
  s->steer[0] = s->steer[1] = static_cast<float>(in->steer) * kDirScale;
  for (int w = 0; w < CAR_WHEELS; ++w) {
    s->effectLevel[w] = static_cast<float>(in->effectLevel[w]) * kLevelScale;
    s->signedEffect[w] = static_cast<float>(in->signedEffect[w]) * kDirScale;
    s->suspExtension[w] = static_cast<float>(in->suspExtension[w]) * kLevelScale;
    s->surface[w] = static_cast<int8_t>(in->surface[w]);
  }
  // Undoes the packing: 101 gives gear 3 here and motion flags 5 below.
  s->gear = in->gearMotion / 32u;
  // Takes the whole byte, so the drivetrain level stays in the top two bits above the visual
  // flags.
  s->visualFlags = in->damageVisual;
  s->motionFlags = static_cast<uint8_t>(in->gearMotion % 32u);
  s->brokenMask = in->brokenMask;
}

// The round trip gives the car's own state the same rounding that a receiver of the packed bytes
// gets: an engine speed of 3000 is kept as 46 * 64 = 2944.
void car_StateRecord(CAR_RACER* car) {
  CAR_STATE_PACKED packed;
  car_StatePack(&packed, car);
  car_StateUnpack(&car->sim.physics->state, &packed);
}
