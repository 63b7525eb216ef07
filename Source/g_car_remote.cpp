// Remote cars.
#include "Source/g_car_remote.h"

#include <cmath>
#include <cstring>

#include "Source/g_car_body.h"
#include "Source/g_car_surface.h"
#include "Source/g_car_vec.h"
#include "Source/g_car_visual.h"

namespace {

// Places a car from a received state instead of simulating it. car_RemoteStateApply checks the
// state, then writes the display values, motion, matrix and wheel probes. car_RemoteWorldCollide
// tests the body points at that new pose, and car_RemoteImpacts turns a contact into an impact
// record. They share the body's matrix, flags and contact fields, so they must run in that order.
bool finite(const float* v, int n) {
  for (int i = 0; i < n; ++i)
    if (!std::isfinite(v[i])) return false;
  return true;
}

void bodyPointWorld(const PHY_BODY* b, uint32_t i, WCOL_QUERY* q) {
  float w[3];
  car_ToWorld(b->matrix, b->points[i], w);
  q->x = w[0] + b->matrix->position[0];
  q->y = w[1] + b->matrix->position[1];
  q->z = w[2] + b->matrix->position[2];
}

}  // namespace

int car_RemoteStateApply(CAR_RACER* car, const CAR_STATE* s) {
  if (!finite(s->position, 3) || !finite(s->orientation, 4) || !finite(s->direction, 3) ||
      !finite(&s->speed, 1) || !finite(&s->engineNote, 1) || !finite(&s->boost, 1) ||
      !finite(s->steer, 2) || !finite(s->effectLevel, 4) || !finite(s->signedEffect, 4) ||
      !finite(s->suspExtension, 4))
    return 0;
  const float* q = s->orientation;
  const float ql = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
  // Finite components can still overflow when squared, so the length is checked too; a zero length
  // would be a division by zero further down.
  if (!(ql > 0.0f) || !std::isfinite(ql)) return 0;

  CAR_PHYSICS* p = car->sim.physics;
  PHY_BODY* b = &p->body;
  GE_MATRIX* m = b->matrix;
  if (!m) return 0;
  CAR_COLLISION_AREA* area = car->area;
  CAR_VISUAL* v = &area->visual;

  // Without bit 2 the speed is negated: a speed of 10 shows as -10 and turns the wheels backwards.
  // The body velocity uses the speed as sent, along the direction.
  const float signedSpeed = (s->motionFlags & 4u) ? s->speed : -s->speed;
  v->gearShown = s->gear;
  v->visualFlags = s->visualFlags & 63u;
  // The bits above the six display flags hold drivetrain damage in sixths: 0x83 gives flags 3 and
  // damage 2 / 6, about 0.33.
  area->damage.drivetrain = static_cast<float>(s->visualFlags >> 6) / 6.0f;
  v->throttleShown = (s->motionFlags & 1u) ? 1.0f : 0.0f;
  v->brakeShown = (s->motionFlags & 2u) ? 1.0f : 0.0f;
  std::memcpy(v->velocityDir, s->direction, sizeof v->velocityDir);
  v->forwardSpeed = signedSpeed;
  v->engineSpeedShown = s->engineNote;
  v->engineNote = p->engineNoteScale * s->engineNote;
  v->boostShown = s->boost;

  // Clears all four wheels' ground bits at once; the loop sets them again only for wheels with a
  // surface.
  p->flags &= ~(0xFu * CAR_FLAG_WHEEL0_GROUND);
  for (uint32_t w = 0; w < CAR_WHEELS; ++w) {
    WHEEL_CONTACT* c = &area->contact[w];
    c->effectLevel = s->effectLevel[w];
    c->spinEffect = s->signedEffect[w];
    // A wheel without a surface (-1) is stored as 65535.
    c->surfaceId = static_cast<uint16_t>(static_cast<uint32_t>(s->surface[w]) & 0xFFFF);
    if (s->surface[w] != -1) p->flags |= CAR_FLAG_WHEEL0_GROUND << w;
  }
  area->brokenMask = s->brokenMask;
  area->impact.impactStrength = 0.0f;
  area->impact.scrapeStrength = 0.0f;

  for (int k = 0; k < 3; ++k) b->velocity[k] = s->direction[k] * s->speed;
  // Must come before the new position is copied in, or the previous one is lost.
  std::memcpy(b->prevPosition, m->position, sizeof b->prevPosition);
  std::memcpy(m->position, s->position, sizeof m->position);
  for (int k = 0; k < 4; ++k) b->orientation[k] = q[k] / ql;
  car_MatrixFromOrientation(b);
  // Needs the matrix just rebuilt; the old one would turn the velocity into the previous pose's
  // axes.
  car_ToBody(m, b->velocity, b->localVelocity);
  p->steerAngle[0] = s->steer[0];
  p->steerAngle[1] = s->steer[1];

  for (uint32_t w = 0; w < CAR_WHEELS; ++w) {
    PHY_WHEEL* wh = &p->wheels[w];
    // Rolling without slip: a speed of 20 over a radius of 0.4 gives 50.
    wh->omega = p->wheelRadius != 0.0f ? signedSpeed / p->wheelRadius : 0.0f;
    p->suspExtension[w] = s->suspExtension[w];
    const float low[3] = {wh->mount[0], wh->mount[1] - wh->suspLength, wh->mount[2]};
    float world[3];
    car_ToWorld(m, low, world);
    for (int k = 0; k < 3; ++k) world[k] += m->position[k];
    std::memcpy(area->contact[w].contactPos, world, sizeof world);
    wh->probe.x = world[0];
    wh->probe.y = world[1];
    wh->probe.z = world[2];
  }
  car_AttachFramesUpdate(car);

  WCOL_MAP* map = car->sim.map;
  if (map) {
    // A far jump: every wheel's segment is searched afresh.
    if (!wcol_InRange(map, &p->wheels[0].probe))
      for (PHY_WHEEL& wh : p->wheels) wcol_FindSegment(map, &wh.probe);
    for (PHY_WHEEL& wh : p->wheels) wcol_SegmentTrack(map, &wh.probe);
  }
  return 1;
}

void car_RemoteWorldCollide(CAR_RACER* car) {
  PHY_BODY* b = &car->sim.physics->body;
  WCOL_MAP* map = car->sim.map;
  if (!b->matrix) return;
  if (map) {
    bodyPointWorld(b, 0, &b->pointProbes[0]);
    if (!wcol_InRange(map, &b->pointProbes[0])) {
      const uint32_t n = b->pointCount < CAR_BODY_POINTS ? b->pointCount : uint32_t{CAR_BODY_POINTS};
      for (uint32_t i = 0; i < n; ++i) {
        bodyPointWorld(b, i, &b->pointProbes[i]);
        wcol_FindSegment(map, &b->pointProbes[i]);
      }
    }
  }
  car_BodyPointProbe(&car->sim, 0);
}

void car_RemoteImpacts(PHY_BODY* b, IMPACT_RECORD* im, float dt) {
  car_ImpactStepBegin(b, im, dt);
  // car_StepBegin cleared the flags at the start of the step, so a contact seen here is from this
  // step.
  if (!(b->flags & BODY_FLAG_CONTACT)) return;

  const uint32_t surf = b->contactSurface < SURFACE_COUNT ? b->contactSurface : SURFACE_COUNT - 1;
  float nrm[3] = {b->contactNormal[0], b->contactNormal[1], b->contactNormal[2]};
  if (surf >= SURFACE_WALL_FIRST && nrm[1] > 0.0f) nrm[1] = 0.0f;

  // The normal impulse the body velocity would need; nothing is applied.
  const float vn = std::fmin(car_Dot3(b->velocity, nrm), 0.0f);
  const float K = car_ContactMass(b, nrm);
  // vn is never positive, so approaching at -5 with K 0.5 and a scale of 1 gives 10, while a
  // separating contact gives 0.
  float j = (K != 0.0f) ? -car_SurfaceTable[surf].impactScale * vn / K : 0.0f;
  if (j < 0.0f) j = 0.0f;
  std::memcpy(b->prevMatrix, b->matrix, sizeof b->prevMatrix);
  car_ImpactRecord(b, im, surf, j, 0.0f);
}
