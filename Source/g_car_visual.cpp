// Per-frame car visual state.
#include "Source/g_car_visual.h"

#include <cmath>
#include <cstring>

#include "PC/Source/Main/main_Databases.h"
#include "Source/g_car_vec.h"

namespace {

// Derives what is shown and heard of a car from its physics state, without changing the simulated
// motion. car_WheelVisualsUpdate advances the displayed steering and roll angles and builds the
// wheel matrices, so it depends on the values it stored the frame before. car_VisualStateUpdate
// fills the car's collision area with flags, engine values, wheel effect levels and a possible
// bottoming impact, and calls car_AttachFramesUpdate for the world-space points and axes.
const float kSteerDisplayRate = 4.0f;  // rad/s
const float kEngineNoteMax = 10000.0f;

// A car without its record shows every point at the body origin.
const CAR_DATA kNoCarData{};

// A catalogue point (translate) or vector of the body frame f, to the world.
void attachPoint(const GE_MATRIX& f, const float b[3], bool translate, float* out) {
  car_ToWorld(&f, b, out);
  if (translate)
    for (int k = 0; k < 3; ++k) out[k] += f.position[k];
}

// Wheel orientation: a turn about the up axis (cos c, sin s; flip turns it
// by a further half turn), then a turn about the wheel's own axle by b.
void wheelRows(GE_MATRIX* m, float c, float s, bool flip, float b) {
  const float f = flip ? -1.0f : 1.0f;
  // The half turn negates right and forward but leaves up alone, so the rows stay a proper
  // rotation and the model is not mirrored.
  const float right[3] = {f * c, 0.0f, -f * s};
  const float fwd[3] = {f * s, 0.0f, f * c};
  const float up[3] = {0.0f, 1.0f, 0.0f};
  const float cb = std::cos(b), sb = std::sin(b);
  for (int k = 0; k < 3; ++k) {
    m->right[k] = right[k];
    m->up[k] = cb * up[k] + sb * fwd[k];
    m->forward[k] = cb * fwd[k] - sb * up[k];
  }
}

}  // namespace

// The corrected roll speed stays local: wh->omega is only read, so the display cannot feed back
// into the physics.
void car_WheelVisualsUpdate(CAR_PHYSICS* p, float dt) {
  for (int i = 0; i < 2; ++i) {
    // The shown steering follows the physics angle by at most 4 * dt. At dt = 0.02 the step is
    // 0.08, so a jump of 0.1 shows 0.08 in the first frame and snaps to the target in the next.
    const float step = kSteerDisplayRate * dt;
    const float diff = p->steerAngle[i] - p->steerDisplay[i];
    if (diff > step) p->steerDisplay[i] += step;
    else if (diff < -step) p->steerDisplay[i] -= step;
    else p->steerDisplay[i] = p->steerAngle[i];
  }
  const float v = p->wheelRadius != 0.0f ? p->body.localVelocity[2] / p->wheelRadius : 0.0f;
  for (uint32_t w = 0; w < CAR_WHEELS; ++w) {
    PHY_WHEEL* wh = &p->wheels[w];
    float rho = wh->omega;
    if (!car_WheelDriven(p->driveLayout, w)) {
      // An undriven wheel on the ground is not shown turning faster than the car rolls: with v =
      // 50 an omega of 60 shows as 50, while 20 under braking stays 20. Off the ground it is held
      // within v in both directions. Driven wheels skip this, so their wheelspin shows.
      if (p->flags & (CAR_FLAG_WHEEL0_GROUND << w)) {
        if (v > 0.0f ? rho > v : rho < v) rho = v;
      } else {
        const float lim = std::fabs(v);
        rho = rho > lim ? lim : (rho < -lim ? -lim : rho);
      }
    }
    float angle = p->wheelAngle[w] + rho * dt;
    // One correction is not enough for a fast wheel over a long frame.
    if (angle >= CAR_WHEEL_ANGLE_WRAP || angle < -CAR_WHEEL_ANGLE_WRAP)
      angle = std::fmod(angle, CAR_WHEEL_ANGLE_WRAP);
    // The angle builds on its stored value, so a single non-finite result would otherwise stay for
    // good.
    if (!std::isfinite(angle)) angle = 0.0f;
    p->wheelAngle[w] = angle;

    GE_MATRIX* m = wh->matrix;
    // The roll angle is stored before this test, so it keeps advancing for a wheel that has no
    // matrix.
    if (!m) continue;
    ge_MatrixIdentity(m);
    const bool front = w < 2;
    m->position[0] = wh->mount[0] + (front ? wh->steerOffsetX : 0.0f);
    // More extension lowers the wheel: mount 0.2, extension 0.5, length 0.4 and radius 0.3 give
    // 0.2 - 0.2 + 0.3 = 0.3, in the body frame.
    m->position[1] = wh->mount[1] - p->suspExtension[w] * wh->suspLength + p->wheelRadius;
    m->position[2] = wh->mount[2] + (front ? wh->steerOffsetZ : 0.0f);
    switch (w) {
      case 0:
        // Wheels 0 and 3 are flipped, which reverses their axle, so their roll angle is negated to
        // make all four turn the same way.
        wheelRows(m, std::cos(p->steerDisplay[0]), std::sin(p->steerDisplay[0]), true, -angle);
        break;
      case 1:
        wheelRows(m, std::cos(p->steerDisplay[1]), std::sin(p->steerDisplay[1]), false, angle);
        break;
      case 2:
        wheelRows(m, 1.0f, 0.0f, false, angle);
        break;
      default:
        wheelRows(m, 1.0f, 0.0f, true, -angle);
        break;
    }
  }
}

// The body matrix and the collision area must be set, as both are used without a test; only the
// car data may be null.
void car_AttachFramesUpdate(CAR_RACER* car) {
  const CAR_PHYSICS* p = car->sim.physics;
  const GE_MATRIX* m = p->body.matrix;
  CAR_VISUAL* v = &car->area->visual;
  const CAR_DATA& d = p->carData ? *p->carData : kNoCarData;
  // A copy of the body frame, so that writing each point does not have its
  // rows read again.
  const GE_MATRIX f = *m;
  attachPoint(f, d.attachA, true, v->attachA);
  attachPoint(f, d.attachB, true, v->attachB);
  for (uint32_t i = 0; i < CAR_LAMPS; ++i) {
    attachPoint(f, d.lampPoint[i], true, v->lampPoint[i]);
    attachPoint(f, d.lampPoint2[i], true, v->lampPoint2[i]);
    attachPoint(f, d.lampDir[i], false, v->lampDir[i]);
  }
  attachPoint(f, d.attachPoint[0], true, v->attachC);
  attachPoint(f, d.attachPoint[1], true, v->attachD);
  attachPoint(f, d.attachPoint[2], true, v->attachE);
  attachPoint(f, d.attachPoint[3], true, v->attachF);
  // These axes use the physics steering angle of wheel 0, not the rate-limited one the wheel
  // matrices show.
  const float c = std::cos(p->steerAngle[0]), s = std::sin(p->steerAngle[0]);
  for (int k = 0; k < 3; ++k) {
    v->forwardAxis[k] = f.forward[k];
    v->rightAxis[k] = f.right[k];
    v->upAxis[k] = f.up[k];
    v->steeredForward[k] = c * f.forward[k] + s * f.right[k];
    v->steeredRight[k] = c * f.right[k] - s * f.forward[k];
  }
}

void car_VisualStateUpdate(CAR_RACER* car) {
  CAR_PHYSICS* p = car->sim.physics;
  const PHY_BODY* b = &p->body;
  CAR_COLLISION_AREA* area = car->area;
  CAR_VISUAL* v = &area->visual;
  const bool human = car->controller == CAR_HUMAN;

  uint32_t flags = CAR_VISUAL_ALWAYS;
  if (p->shiftState == 1) flags |= CAR_VISUAL_SHIFT_UP;
  if (p->shiftState == 2) flags |= CAR_VISUAL_SHIFT_DOWN;
  if (p->controls.handbrake > 0.1f) flags |= CAR_VISUAL_HANDBRAKE;
  if (p->flags & CAR_FLAG_IDLING) flags |= CAR_VISUAL_IDLING;
  v->visualFlags = flags;
  v->gearShown = p->gear;
  v->forwardSpeed = b->localVelocity[2];
  const float speed = std::sqrt(car_Dot3(b->velocity, b->velocity));
  // At a standstill the previous direction is kept, which also avoids dividing by zero.
  if (speed > 0.0f)
    for (int k = 0; k < 3; ++k) v->velocityDir[k] = b->velocity[k] / speed;
  v->boostShown = p->boost;
  v->throttleShown = p->throttle;
  v->brakeShown = p->brake;
  v->engineSpeedShown = p->rpm;
  // Only the displayed speed is raised: at 1200 rpm it reads 3000, while the engine note below
  // still follows the real 1200.
  if (p->gear < 2 && p->throttle > 0.2f && p->rpm < 3000.0f) v->engineSpeedShown = 3000.0f;
  const float note = p->engineNoteScale * p->rpm;
  v->engineNote = note < kEngineNoteMax ? note : kEngineNoteMax;

  car_AttachFramesUpdate(car);

  const float f = v->forwardSpeed;
  const float absSlip = std::fabs(v->bodySlip);
  for (uint32_t w = 0; w < CAR_WHEELS; ++w) {
    WHEEL_CONTACT* c = &area->contact[w];
    const PHY_WHEEL* wh = &p->wheels[w];
    // Each wheel has four bits, wheel 0 lowest: 0x0321 gives states 1, 2, 3 and 0.
    c->gripState = static_cast<uint16_t>((p->gripStates >> (4 * w)) & 0xF);
    c->surfaceId = static_cast<uint16_t>(static_cast<uint32_t>(wh->probe.hitSurface) & 0xFFFF);
    c->rimSpeed = wh->omega * p->wheelRadius;

    float L;
    if (human) L = std::fabs(std::atan(wh->slipTan)) * 1.5f;
    else L = std::fabs(v->bodySlip + (w < 2 ? p->steerAngle[w] : 0.0f));
    const float a = std::fabs(c->latVelocity);
    // The two branches meet at a = 4, so the level does not jump. With L = 0.2, a = 2 gives 0.1
    // and a = 6 gives 0.7.
    if (a < 4.0f) L = a * 0.25f * L;
    else L = L + (a - 4.0f) * 0.25f;
    // Below a body slip of 1/16 the level fades out linearly, reaching zero when the car points
    // where it travels.
    if (absSlip < 0.0625f) L = L * absSlip * 16.0f;
    c->effectLevel = L < 1.0f ? L : 1.0f;

    // For cars that are not human, spinEffect is both input and output, so it needs a fresh value
    // before each call; a second call would take the dead zone off again.
    float x = human ? wh->slipRatio : c->spinEffect;
    if ((x > 0.0f && f > -0.2f) || (x < 0.0f && f < 0.2f)) {
      if (!car_WheelDriven(p->driveLayout, w)) {
        c->spinEffect = 0.0f;
      } else {
        // Slow wheels are damped in proportion to omega: omega 5 with x = 0.4 gives 0.2, and the
        // 0.1 dead zone leaves 0.1.
        if (std::fabs(wh->omega) < 10.0f) x = std::fabs(wh->omega * 0.1f * x);
        c->spinEffect = x > 0.1f ? (x - 0.1f < 1.0f ? x - 0.1f : 1.0f) : 0.0f;
      }
    } else {
      // Slip against the direction of travel is doubled and stored as a negative value, so the
      // sign tells it from wheelspin: x = -0.3 at forward speed gives -0.6, then -0.5 after the
      // dead zone.
      const float y = -std::fabs(2.0f * x);
      c->spinEffect = y < -0.1f ? (y + 0.1f > -1.0f ? y + 0.1f : -1.0f) : 0.0f;
    }
  }

  // Bottoming out: a sound impact when nothing else was recorded.
  IMPACT_RECORD* im = &area->impact;
  const float* e = p->suspExtension;
  // Both wheels of one axle must be below half extension. A recorded impact or scrape is not
  // overwritten, and the strength set here blocks a repeat until the record is cleared.
  if (im->impactStrength == 0.0f && im->scrapeStrength == 0.0f &&
      ((e[0] < 0.5f && e[1] < 0.5f) || (e[2] < 0.5f && e[3] < 0.5f))) {
    const GE_MATRIX* m = b->matrix;
    const float h = p->wheels[0].mount[1];
    im->impactStrength = 1000.0f;
    im->impactSurface = SURFACE_BOTTOMING;
    im->impactKind = IMPACT_KIND_WALL;
    im->impactLocal[0] = 0.0f;
    im->impactLocal[1] = h;
    im->impactLocal[2] = 0.0f;
    // The local point lies on the body's up axis, so the up row alone carries it to the world.
    for (int k = 0; k < 3; ++k) im->impactWorld[k] = m->position[k] + h * m->up[k];
  }
}
