// Remote cars.
#include "Source/g_car_remote.h"

#include <cmath>
#include <cstring>

#include "Source/g_car_body.h"
#include "Source/g_car_surface.h"
#include "Source/g_car_visual.h"

namespace {

inline float dot3(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
inline void cross3(const float* a, const float* b, float* out) {
  const float x = a[1] * b[2] - a[2] * b[1];
  const float y = a[2] * b[0] - a[0] * b[2];
  const float z = a[0] * b[1] - a[1] * b[0];
  out[0] = x;
  out[1] = y;
  out[2] = z;
}
void toWorld(const GE_MATRIX* m, const float* b, float* out) {
  float r[3];
  for (int k = 0; k < 3; ++k) r[k] = b[0] * m->right[k] + b[1] * m->up[k] + b[2] * m->forward[k];
  std::memcpy(out, r, sizeof r);
}
void toBody(const GE_MATRIX* m, const float* w, float* out) {
  const float x = dot3(m->right, w), y = dot3(m->up, w), z = dot3(m->forward, w);
  out[0] = x;
  out[1] = y;
  out[2] = z;
}

bool finite(const float* v, int n) {
  for (int i = 0; i < n; ++i)
    if (!std::isfinite(v[i])) return false;
  return true;
}

void bodyPointWorld(const PHY_BODY* b, uint32_t i, WCOL_QUERY* q) {
  float w[3];
  toWorld(b->matrix, b->points[i], w);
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
  if (!(ql > 0.0f) || !std::isfinite(ql)) return 0;

  CAR_PHYSICS* p = car->sim.physics;
  PHY_BODY* b = &p->body;
  GE_MATRIX* m = b->matrix;
  if (!m) return 0;
  CAR_COLLISION_AREA* area = car->area;
  CAR_VISUAL* v = &area->visual;

  const float signedSpeed = (s->motionFlags & 4u) ? s->speed : -s->speed;
  v->gearShown = s->gear;
  v->visualFlags = s->visualFlags & 63u;
  area->damage.drivetrain = static_cast<float>(s->visualFlags >> 6) / 6.0f;
  v->throttleShown = (s->motionFlags & 1u) ? 1.0f : 0.0f;
  v->brakeShown = (s->motionFlags & 2u) ? 1.0f : 0.0f;
  std::memcpy(v->velocityDir, s->direction, sizeof v->velocityDir);
  v->forwardSpeed = signedSpeed;
  v->engineSpeedShown = s->engineNote;
  v->engineNote = p->engineNoteScale * s->engineNote;
  v->boostShown = s->boost;

  p->flags &= ~(0xFu * CAR_FLAG_WHEEL0_GROUND);
  for (uint32_t w = 0; w < CAR_WHEELS; ++w) {
    WHEEL_CONTACT* c = &area->contact[w];
    c->effectLevel = s->effectLevel[w];
    c->spinEffect = s->signedEffect[w];
    c->surfaceId = static_cast<uint16_t>(static_cast<uint32_t>(s->surface[w]) & 0xFFFF);
    if (s->surface[w] != -1) p->flags |= CAR_FLAG_WHEEL0_GROUND << w;
  }
  area->brokenMask = s->brokenMask;
  area->impact.impactStrength = 0.0f;
  area->impact.scrapeStrength = 0.0f;

  for (int k = 0; k < 3; ++k) b->velocity[k] = s->direction[k] * s->speed;
  std::memcpy(b->prevPosition, m->position, sizeof b->prevPosition);
  std::memcpy(m->position, s->position, sizeof m->position);
  for (int k = 0; k < 4; ++k) b->orientation[k] = q[k] / ql;
  car_MatrixFromOrientation(b);
  toBody(m, b->velocity, b->localVelocity);
  p->steerAngle[0] = s->steer[0];
  p->steerAngle[1] = s->steer[1];

  for (uint32_t w = 0; w < CAR_WHEELS; ++w) {
    PHY_WHEEL* wh = &p->wheels[w];
    wh->omega = p->wheelRadius != 0.0f ? signedSpeed / p->wheelRadius : 0.0f;
    p->suspExtension[w] = s->suspExtension[w];
    const float low[3] = {wh->mount[0], wh->mount[1] - wh->suspLength, wh->mount[2]};
    float world[3];
    toWorld(m, low, world);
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
  GE_MATRIX* m = b->matrix;
  im->stepStrength = 0.0f;
  im->stepScrape = 0.0f;
  if (im->consumed & IMPACT_CONSUMED_IMPACT) {
    im->consumed &= ~IMPACT_CONSUMED_IMPACT;
    im->impactStrength = 0.0f;
  }
  if (im->consumed & IMPACT_CONSUMED_SCRAPE) {
    im->consumed &= ~IMPACT_CONSUMED_SCRAPE;
    im->scrapeStrength = 0.0f;
  }
  b->contactTimer += dt;

  // Water: drag and a splash, as for every car.
  if (b->flags & BODY_FLAG_SPLASH_SURFACE) {
    const float speed = std::sqrt(dot3(b->velocity, b->velocity));
    for (int k = 0; k < 3; ++k) b->velocity[k] += -0.001f * speed * b->velocity[k];
    const float s = 10.0f * speed + 200.0f;
    im->scrapeStrength = s;
    if (s > im->impactStrength) {
      im->impactStrength = s;
      b->flags |= BODY_FLAG_SPLASH_IMPACT;
    }
    im->impactSurface = SURFACE_SPLASH;
    const float y0 = b->points[0][1];
    im->impactLocal[0] = 0.0f;
    im->impactLocal[1] = y0;
    im->impactLocal[2] = 0.0f;
    for (int k = 0; k < 3; ++k) im->impactWorld[k] = m->position[k] + y0 * m->up[k];
  } else {
    b->flags &= ~BODY_FLAG_SPLASH_IMPACT;
  }
  if (!(b->flags & BODY_FLAG_CONTACT)) return;

  const uint32_t surf = b->contactSurface < SURFACE_COUNT ? b->contactSurface : SURFACE_COUNT - 1;
  const SURFACE_ENTRY& S = car_SurfaceTable[surf];
  const float* c = b->contactPoint;
  float nrm[3] = {b->contactNormal[0], b->contactNormal[1], b->contactNormal[2]};
  const bool wall = surf >= SURFACE_WALL_FIRST;
  if (wall && nrm[1] > 0.0f) nrm[1] = 0.0f;

  // The normal impulse the body velocity would need; nothing is applied.
  const float vn = std::fmin(dot3(b->velocity, nrm), 0.0f);
  float nb[3], cn[3], cnc[3];
  toBody(m, nrm, nb);
  cross3(c, nb, cn);
  for (int k = 0; k < 3; ++k) cn[k] *= b->invInertia[k];
  cross3(cn, c, cnc);
  const float K = std::fabs(dot3(nb, cnc)) + b->invMass;
  float j = (K != 0.0f) ? -S.impactScale * vn / K : 0.0f;
  if (j < 0.0f) j = 0.0f;
  std::memcpy(b->prevMatrix, m, sizeof b->prevMatrix);

  float I = j;
  if (wall && surf < SURFACE_NO_WHEEL_FIRST) I = 8.0f * j;
  else if (!wall && !(b->flags & BODY_FLAG_LOWER_POINTS)) I = 4.0f * j;
  if (j > im->impactStrength && j > 100.0f) {
    im->impactKind = wall ? IMPACT_KIND_WALL
                          : ((b->flags & BODY_FLAG_LOWER_POINTS) ? IMPACT_KIND_LOWER
                                                                 : IMPACT_KIND_UPPER);
    im->impactStrength = I - 100.0f;
    im->impactSurface = surf;
    std::memcpy(im->impactLocal, c, sizeof im->impactLocal);
    float cw[3];
    toWorld(m, c, cw);
    for (int k = 0; k < 3; ++k) im->impactWorld[k] = cw[k] + m->position[k];
  }
  if (I > im->stepStrength && I > 100.0f) {
    std::memcpy(im->stepPoint, c, sizeof im->stepPoint);
    im->stepStrength = I - 100.0f;
  }
}
