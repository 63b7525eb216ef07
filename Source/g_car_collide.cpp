// Car-to-car collisions.
#include "Source/g_car_collide.h"

#include <cmath>
#include <cstring>

#include "Source/g_car_vec.h"

namespace {

const float kMarker = 1.5f;  // prevContactNormal[0]: the normal is in the other car
const float kRestitution = 0.8f;
const float kImpulseMax = 30000.0f;

// Velocity of the body at r (world orientation, relative to its position).
void pointVelocity(const PHY_BODY* b, const float* r, float* out) {
  float rb[3], wr[3], ww[3];
  car_ToBody(b->matrix, r, rb);
  car_Cross3(b->angularVelocity, rb, wr);
  car_ToWorld(b->matrix, wr, ww);
  for (int k = 0; k < 3; ++k) out[k] = b->velocity[k] + ww[k];
}

// n . ((w o (r x n)) x r), with w the inverse inertia turned into world
// orientation as a vector.
float rotationalTerm(const PHY_BODY* b, const float* r, const float* n) {
  float w[3], rn[3], t[3];
  car_ToWorld(b->matrix, b->invInertia, w);
  car_Cross3(r, n, rn);
  for (int k = 0; k < 3; ++k) rn[k] *= w[k];
  car_Cross3(rn, r, t);
  return car_Dot3(n, t);
}

void recordImpact(CAR_RACER* car, float j, const float* r) {
  IMPACT_RECORD* im = car->sim.impact;
  if (!im) return;
  const GE_MATRIX* m = car->sim.physics->body.matrix;
  float local[3];
  car_ToBody(m, r, local);
  if (j > im->impactStrength) {
    im->impactStrength = j;
    im->scrapeStrength = 0.0f;
    im->impactSurface = SURFACE_CAR;
    im->impactKind = IMPACT_KIND_WALL;
    for (int k = 0; k < 3; ++k) im->impactWorld[k] = r[k] + m->position[k];
    std::memcpy(im->impactLocal, local, sizeof local);
  }
  if (j > im->stepStrength) {
    im->stepStrength = j;
    im->stepScrape = 0.0f;
    std::memcpy(im->stepPoint, local, sizeof local);
  }
}

void applyImpulse(PHY_BODY* b, const float* J, const float* r) {
  float jb[3], rb[3], t[3];
  car_ToBody(b->matrix, J, jb);
  car_ToBody(b->matrix, r, rb);
  jb[1] *= 0.25f;  // the vertical part turns the body a quarter as much
  car_Cross3(rb, jb, t);
  for (int k = 0; k < 3; ++k) {
    b->angularMomentum[k] += t[k];
    b->velocity[k] += b->invMass * J[k];
  }
}

}  // namespace

void car_CarPenetration(CAR_PENETRATION* out, const PHY_BODY* p, PHY_BODY* q) {
  const GE_MATRIX* mp = p->matrix;
  const GE_MATRIX* mq = q->matrix;
  out->depth = CAR_PENETRATION_NONE;
  out->exitPlane = 0;
  float sum[3] = {0.0f, 0.0f, 0.0f};
  uint32_t inside = 0;
  const uint32_t points = p->pointCount < CAR_BODY_POINTS ? p->pointCount : uint32_t{CAR_BODY_POINTS};
  // Four points at a time: each in q's body frame, and inside when no hull
  // plane has it on its outer side. The points are then taken in order up
  // to the fourth inside one. The last group's lanes past the points read
  // points of the array that are not used.
  static_assert(CAR_BODY_POINTS % 4 == 0, "body points come in groups of four");
  ge_F4 hull[CAR_HULL_PLANES][4];
  for (uint32_t h = 0; h < CAR_HULL_PLANES; ++h) {
    for (int k = 0; k < 3; ++k) hull[h][k] = ge_Splat4(q->hullNormal[h][k]);
    hull[h][3] = ge_Splat4(q->hullOffset[h]);
  }
  for (uint32_t g = 0; g < points && inside < 4; g += 4) {
    const ge_F4 bx = car_Gather4(p->points + g, 0), by = car_Gather4(p->points + g, 1),
                 bz = car_Gather4(p->points + g, 2);
    ge_F4 rel[3], l[3];
    for (int k = 0; k < 3; ++k)
      rel[k] = (bx * ge_Splat4(mp->right[k]) + by * ge_Splat4(mp->up[k]) +
                bz * ge_Splat4(mp->forward[k]) + ge_Splat4(mp->position[k])) -
               ge_Splat4(mq->position[k]);
    const float* rows[3] = {mq->right, mq->up, mq->forward};
    for (int k = 0; k < 3; ++k)
      l[k] = ge_Splat4(rows[k][0]) * rel[0] + ge_Splat4(rows[k][1]) * rel[1] +
             ge_Splat4(rows[k][2]) * rel[2];
    ge_I4 in = ge_I4{-1, -1, -1, -1};
    for (uint32_t h = 0; h < CAR_HULL_PLANES; ++h)
      in &= (hull[h][0] * l[0] + hull[h][1] * l[1] + hull[h][2] * l[2]) - hull[h][3] <=
            ge_Splat4(0.0f);
    const uint32_t bits = ge_LaneBits(in);
    for (uint32_t c = 0; c < 4 && g + c < points && inside < 4; ++c) {
      if (!(bits >> c & 1)) continue;
      for (int k = 0; k < 3; ++k) sum[k] += l[k][c];
      ++inside;
    }
  }
  if (inside == 0) return;
  float centre[3], rel[3];
  for (int k = 0; k < 3; ++k) {
    out->meanPoint[k] = sum[k] / static_cast<float>(inside);
    rel[k] = mp->position[k] - mq->position[k];
  }
  car_ToBody(mq, rel, centre);
  float dir[3];
  for (int k = 0; k < 3; ++k) dir[k] = out->meanPoint[k] - centre[k];
  const float len = std::sqrt(car_Dot3(dir, dir));
  if (!(len > 0.0f)) return;  // no way to push out: treated as no contact
  for (int k = 0; k < 3; ++k) out->direction[k] = dir[k] / len;

  float best = 0.0f;
  bool found = false;
  for (uint32_t h = 0; h < CAR_HULL_PLANES; ++h) {
    const float nd = car_Dot3(q->hullNormal[h], out->direction);
    const float side = car_Dot3(q->hullNormal[h], out->meanPoint) - q->hullOffset[h];
    if (!(nd < 0.0f) || !(side <= 0.0f)) continue;
    const float t = side / nd;
    if (!found || t < best) {
      best = t;
      out->exitPlane = h;
      found = true;
    }
  }
  if (!found) return;
  out->depth = best;
  car_ToWorld(mq, q->hullNormal[out->exitPlane], q->prevContactNormal);
}

int car_CarContact(PHY_BODY* a, PHY_BODY* b) {
  CAR_PENETRATION pen[2];
  car_CarPenetration(&pen[0], a, b);
  car_CarPenetration(&pen[1], b, a);
  const int k = pen[1].depth < pen[0].depth ? 1 : 0;
  const CAR_PENETRATION& r = pen[k];
  if (r.depth >= static_cast<float>(CAR_PENETRATION_NONE)) return 0;
  PHY_BODY* P = k == 0 ? a : b;
  PHY_BODY* Q = k == 0 ? b : a;
  GE_MATRIX* mp = P->matrix;
  GE_MATRIX* mq = Q->matrix;

  float t[3], s[3];
  for (int c = 0; c < 3; ++c) t[c] = -r.depth * r.direction[c];
  car_ToWorld(mq, t, s);
  for (int c = 0; c < 3; ++c) s[c] *= 0.5f;
  mq->position[0] -= s[0];
  mq->position[2] -= s[2];
  mp->position[0] += s[0];
  mp->position[2] += s[2];
  // Vertically only one car moves, and only down.
  if (s[1] <= 0.0f) mp->position[1] += s[1];
  else mq->position[1] -= s[1];

  float exitPoint[3];
  for (int c = 0; c < 3; ++c) exitPoint[c] = r.meanPoint[c] + t[c];
  car_ToWorld(mq, exitPoint, Q->prevContactPoint);
  P->prevContactNormal[0] = kMarker;
  for (int c = 0; c < 3; ++c)
    P->prevContactPoint[c] = Q->prevContactPoint[c] + mq->position[c] - mp->position[c];
  a->contactTimer = 0.2f;
  b->contactTimer = 0.2f;
  return 1;
}

void car_CarCollide(CAR_RACER* ca, CAR_RACER* cb) {
  const uint32_t skip = CAR_RACE_FLAG_HIDDEN | CAR_RACE_FLAG_SHOWN_ALT;
  if ((ca->raceFlags & skip) || (cb->raceFlags & skip)) return;
  PHY_BODY* a = &ca->sim.physics->body;
  PHY_BODY* b = &cb->sim.physics->body;
  if (!a->matrix || !b->matrix) return;
  float d[3];
  for (int k = 0; k < 3; ++k) d[k] = a->matrix->position[k] - b->matrix->position[k];
  const float radii = a->boundingRadius + b->boundingRadius;
  if (car_Dot3(d, d) - radii * radii > 0.0f) return;
  if (!car_CarContact(a, b)) return;

  // n is the outward normal of the car that was penetrated. Turned to
  // point from B toward A, so that approaching cars give a positive impulse
  // whichever car's points went in.
  const bool normalInB = a->prevContactNormal[0] == kMarker;
  float n[3];
  std::memcpy(n, normalInB ? b->prevContactNormal : a->prevContactNormal, sizeof n);
  if (!normalInB)
    for (float& c : n) c = -c;
  const float* ra = a->prevContactPoint;
  const float* rb = b->prevContactPoint;

  float va[3], vb[3], rel[3];
  pointVelocity(a, ra, va);
  pointVelocity(b, rb, vb);
  for (int k = 0; k < 3; ++k) rel[k] = va[k] - vb[k];
  const float K =
      std::fabs(rotationalTerm(a, ra, n) + rotationalTerm(b, rb, n)) + a->invMass + b->invMass;
  float j = (K != 0.0f) ? -kRestitution * car_Dot3(rel, n) / K : 0.0f;
  if (!(j > 0.0f)) j = 0.0f;
  if (j > kImpulseMax) j = kImpulseMax;

  recordImpact(ca, j, ra);
  recordImpact(cb, j, rb);
  if (j == 0.0f) return;
  float Ja[3], Jb[3];
  for (int k = 0; k < 3; ++k) {
    Ja[k] = j * n[k];
    Jb[k] = -j * n[k];
  }
  applyImpulse(a, Ja, ra);
  applyImpulse(b, Jb, rb);
}

void car_CarCollideAll(CAR_RACER* const* cars, uint32_t count) {
  for (uint32_t i = 0; i + 1 < count; ++i)
    for (uint32_t j = i + 1; j < count; ++j) car_CarCollide(cars[i], cars[j]);
}
