// Rigid body, world collision and integration.
#include "Source/g_car_body.h"

#include <cassert>
#include <cmath>
#include <cstring>

#include "Source/g_car_surface.h"
#include "Source/g_car_vec.h"
#include "Source/g_car_wheel.h"

// Body points: rays from the last position through each tested point.
void car_BodyPointProbe(CAR_SIM* car, uint32_t wheelHits) {
  // The body rows turn point coordinates into world space. When every wheel hit, just the first
  // eight points are tested; otherwise the count goes up to pointCount, capped at CAR_BODY_POINTS
  // so the local arrays are not overrun.
  PHY_BODY* b = &car->physics->body;
  const GE_MATRIX* m = b->matrix;
  uint32_t tested = 8;
  if (wheelHits == CAR_WHEELS) {
    b->flags &= ~BODY_FLAG_ALL_POINTS;
  } else {
    tested = b->pointCount < CAR_BODY_POINTS ? b->pointCount : uint32_t{CAR_BODY_POINTS};
    b->flags |= BODY_FLAG_ALL_POINTS;
    // These points are skipped while the car stands on its wheels, so their own segment index may
    // be old; they start from the one point 0 holds.
    for (uint32_t i = 8; i < CAR_BODY_POINTS; ++i)
      b->pointProbes[i].segmentIndex = b->pointProbes[0].segmentIndex;
  }
  // Without a contact this function leaves contactNormal, contactPoint, contactDepth and
  // contactSurface at their old values, so readers must check BODY_FLAG_CONTACT first.
  b->flags &= ~(BODY_FLAG_CONTACT | BODY_FLAG_WALL | BODY_FLAG_SPLASH_SURFACE);

  uint32_t lowest = 63, counted = 0, lower = 0, upper = 0;
  float normalSum[3] = {0.0f, 0.0f, 0.0f};
  float distSum = 0.0f;
  uint32_t index[4];
  float dist[4];
  // The frame is copied once: the probes written below share the body
  // record, so the compiler would otherwise reload it for every point.
  const GE_MATRIX frame = *m;
  float from[3];
  std::memcpy(from, b->prevPosition, sizeof from);
  // Every ray is set up before the first query, four points at a time:
  // the rays do not depend on one another, so their square roots and
  // divisions share instructions. The last group's lanes past the tested
  // points read points of the array that are not used.
  static_assert(CAR_BODY_POINTS % 4 == 0, "body points come in groups of four");
  bool moved[CAR_BODY_POINTS];
  const ge_F4 right[3] = {ge_Splat4(frame.right[0]), ge_Splat4(frame.right[1]),
                           ge_Splat4(frame.right[2])};
  const ge_F4 up[3] = {ge_Splat4(frame.up[0]), ge_Splat4(frame.up[1]), ge_Splat4(frame.up[2])};
  const ge_F4 fwd[3] = {ge_Splat4(frame.forward[0]), ge_Splat4(frame.forward[1]),
                         ge_Splat4(frame.forward[2])};
  for (uint32_t g = 0; g < tested; g += 4) {
    const ge_F4 bx = car_Gather4(b->points + g, 0), by = car_Gather4(b->points + g, 1),
                 bz = car_Gather4(b->points + g, 2);
    ge_F4 pw[3], d[3];
    for (int k = 0; k < 3; ++k) {
      pw[k] = (bx * right[k] + by * up[k] + bz * fwd[k]) + ge_Splat4(frame.position[k]);
      d[k] = pw[k] - ge_Splat4(from[k]);
    }
    const ge_F4 dl = ge_Sqrt4(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    const ge_F4 ux = d[0] / dl, uy = d[1] / dl, uz = d[2] / dl;
    for (uint32_t l = 0; l < 4 && g + l < tested; ++l) {
      const uint32_t i = g + l;
      // A point lying exactly on the start position has no ray direction. Its lane was divided by
      // zero above, and this flag keeps that result out of the query.
      moved[i] = dl[l] > 0.0f;
      if (!moved[i]) continue;
      WCOL_QUERY* q = &b->pointProbes[i];
      q->x = pw[0][l];
      q->y = pw[1][l];
      q->z = pw[2][l];
      q->dx = ux[l];
      q->dy = uy[l];
      q->dz = uz[l];
      q->surfaceLimit = WCOL_LIMIT_ALL;
      q->hitSurface = -1;
    }
  }
  for (uint32_t i = 0; i < tested; ++i) {
    if (!moved[i]) continue;
    WCOL_QUERY* q = &b->pointProbes[i];
    if (car->map) wcol_Query(car->map, q);
    if (q->hitSurface < 0 || q->hitSurface >= SURFACE_COUNT) continue;
    // A negative sideValue means the point is behind the surface, and 0.01 of slack lets a point
    // just in front count too. The negated test also drops NaN. Four points fill index and dist;
    // later ones are still queried but change neither sums nor flags.
    if (!(q->sideValue < 0.01f) || counted >= 4) continue;
    const uint32_t s = static_cast<uint32_t>(q->hitSurface);
    if (s == SURFACE_SPLASH) {
      b->flags |= BODY_FLAG_SPLASH_SURFACE;
      continue;
    }
    if (s >= SURFACE_WALL_FIRST) b->flags |= BODY_FLAG_WALL;
    // The lowest surface number wins, so touching ground and wall together reports the ground
    // surface, while BODY_FLAG_WALL still tells that a wall was involved.
    if (s < lowest) lowest = s;
    // Deeper points weigh more in the normal: side values of -0.3 and -0.1 weigh their normals 0.3
    // and 0.1.
    for (int k = 0; k < 3; ++k) normalSum[k] += -q->sideValue * q->hitNormal[k];
    distSum += -q->sideValue;
    index[counted] = i;
    dist[counted] = q->sideValue;
    ++counted;
    if (i < 4) ++lower; else ++upper;
  }

  const float nl = std::sqrt(car_Dot3(normalSum, normalSum));
  // Normals that cancel out, as between two facing surfaces, leave no direction to push in and
  // count as no contact. This also keeps the division below from dividing by zero.
  if (counted == 0 || !(nl > 0.0f)) return;  // no contact
  b->flags |= BODY_FLAG_CONTACT;
  for (int k = 0; k < 3; ++k) b->contactNormal[k] = normalSum[k] / nl;
  float meanDist = 0.0f;
  float point[3] = {0.0f, 0.0f, 0.0f};
  for (uint32_t c = 0; c < counted; ++c) {
    meanDist += dist[c];
    // The contact point is a depth-weighted mean in body coordinates. With side values -0.3 and
    // -0.1 the weights are 0.75 and 0.25, while contactDepth is the plain mean, -0.2; it stays
    // negative for a body inside the surface.
    const float w = (distSum != 0.0f) ? -dist[c] / distSum : 0.0f;
    for (int k = 0; k < 3; ++k) point[k] += w * b->points[index[c]][k];
  }
  b->contactDepth = meanDist / static_cast<float>(counted);
  std::memcpy(b->contactPoint, point, sizeof point);
  b->contactSurface = lowest;
  if (lower > upper) b->flags |= BODY_FLAG_LOWER_POINTS;
  else b->flags &= ~BODY_FLAG_LOWER_POINTS;
}

void car_MatrixFromOrientation(PHY_BODY* b) {
  // The quaternion is stored w first and must have unit length, since nothing here normalises it.
  // The rows are the body axes in world space: w = y = 0.7071, a quarter turn about the vertical,
  // gives right (0, 0, -1) and forward (1, 0, 0). The position is left alone.
  const float w = b->orientation[0], x = b->orientation[1], y = b->orientation[2],
              z = b->orientation[3];
  GE_MATRIX* m = b->matrix;
  m->right[0] = 1.0f - 2.0f * (y * y + z * z);
  m->right[1] = 2.0f * (x * y + w * z);
  m->right[2] = 2.0f * (x * z - w * y);
  m->up[0] = 2.0f * (x * y - w * z);
  m->up[1] = 1.0f - 2.0f * (x * x + z * z);
  m->up[2] = 2.0f * (y * z + w * x);
  m->forward[0] = 2.0f * (x * z + w * y);
  m->forward[1] = 2.0f * (y * z - w * x);
  m->forward[2] = 1.0f - 2.0f * (x * x + y * y);
}

int car_BodyFinite(const PHY_BODY* b) {
  const float* groups[] = {b->velocity, b->angularVelocity, b->angularMomentum,
                           b->orientation, b->matrix ? b->matrix->position : b->prevPosition};
  for (const float* g : groups)
    for (int k = 0; k < 3; ++k)
      if (!std::isfinite(g[k])) return 0;
  // The loop covers three numbers per group, so the fourth quaternion component needs its own
  // test.
  return std::isfinite(b->orientation[3]) ? 1 : 0;
}

uint32_t car_ContactProbe(CAR_SIM* car) {
  // The wheels go first because their hit count decides how many body points are tested.
  const uint32_t hits = car_WheelProbe(car);
  car_BodyPointProbe(car, hits);
  return hits;
}

void car_ImpactStepBegin(PHY_BODY* b, IMPACT_RECORD* im, float dt) {
  const GE_MATRIX* m = b->matrix;
  im->stepStrength = 0.0f;
  im->stepScrape = 0.0f;
  // A strength stays in the record over several steps until its consumed bit is set, so a peak is
  // not lost when steps run more often than the record is read.
  if (im->consumed & IMPACT_CONSUMED_IMPACT) {
    im->consumed &= ~IMPACT_CONSUMED_IMPACT;
    im->impactStrength = 0.0f;
  }
  if (im->consumed & IMPACT_CONSUMED_SCRAPE) {
    im->consumed &= ~IMPACT_CONSUMED_SCRAPE;
    im->scrapeStrength = 0.0f;
  }
  b->contactTimer += dt;

  // Water: drag and a splash, but no contact.
  if (b->flags & BODY_FLAG_SPLASH_SURFACE) {
    const float speed = std::sqrt(car_Dot3(b->velocity, b->velocity));
    // The drag grows with the square of the speed and is taken per call, not scaled by dt: at
    // speed 20 one step removes 2 percent of the velocity.
    for (int k = 0; k < 3; ++k) b->velocity[k] += -0.001f * speed * b->velocity[k];
    const float s = 10.0f * speed + 200.0f;
    im->scrapeStrength = s;
    if (s > im->impactStrength) {
      im->impactStrength = s;
      b->flags |= BODY_FLAG_SPLASH_IMPACT;
    }
    im->impactSurface = SURFACE_SPLASH;
    // The splash is placed straight below or above the body's origin along its up axis, at the
    // height of point 0.
    const float y0 = b->points[0][1];
    im->impactLocal[0] = 0.0f;
    im->impactLocal[1] = y0;
    im->impactLocal[2] = 0.0f;
    for (int k = 0; k < 3; ++k) im->impactWorld[k] = m->position[k] + y0 * m->up[k];
  } else {
    b->flags &= ~BODY_FLAG_SPLASH_IMPACT;
  }
}

float car_ContactMass(const PHY_BODY* b, const float* nrm) {
  const float* c = b->contactPoint;
  float nb[3];
  // The inverse inertia is one number per body axis, so the normal is turned into the body frame
  // before the cross products. A normal passing through the centre gives no rotational part and
  // the result is just invMass; an off-centre hit gives a larger value and so a smaller impulse.
  car_ToBody(b->matrix, nrm, nb);
  float cn[3];
  car_Cross3(c, nb, cn);
  for (int k = 0; k < 3; ++k) cn[k] *= b->invInertia[k];
  float cnc[3];
  car_Cross3(cn, c, cnc);
  return std::fabs(car_Dot3(nb, cnc)) + b->invMass;
}

void car_ImpactRecord(const PHY_BODY* b, IMPACT_RECORD* im, uint32_t surf, float j, float g) {
  const GE_MATRIX* m = b->matrix;
  const float* c = b->contactPoint;
  const bool wall = surf >= SURFACE_WALL_FIRST;
  float I = j;
  if (wall && surf < SURFACE_NO_WHEEL_FIRST) I = 8.0f * j;
  else if (!wall && !(b->flags & BODY_FLAG_LOWER_POINTS)) I = 4.0f * j;
  auto recordAt = [&]() {
    im->impactSurface = surf;
    std::memcpy(im->impactLocal, c, sizeof im->impactLocal);
    float cw[3];
    car_ToWorld(m, c, cw);
    for (int k = 0; k < 3; ++k) im->impactWorld[k] = cw[k] + m->position[k];
  };
  // The raw j is compared with the stored weighted strength. A wall hit of j = 300 stores 2400 -
  // 100 = 2300, so another 300 does not replace it.
  const bool impact = j > im->impactStrength && j > 100.0f;
  if (impact) {
    im->impactKind = wall ? IMPACT_KIND_WALL
                          : ((b->flags & BODY_FLAG_LOWER_POINTS) ? IMPACT_KIND_LOWER
                                                                 : IMPACT_KIND_UPPER);
    im->impactStrength = I - 100.0f;
    recordAt();
    if (g > im->scrapeStrength && g > 100.0f) im->scrapeStrength = g - 100.0f;
  } else if (g > im->scrapeStrength && g > 100.0f) {
    // A scrape without a new impact moves the recorded place and surface but leaves impactKind and
    // impactStrength as they were.
    im->scrapeStrength = g - 100.0f;
    recordAt();
  }
  const bool stepImpact = I > im->stepStrength && I > 100.0f;
  // An impact takes precedence over a scrape for the step's strength, and both are stored less the
  // threshold of 100.
  if (stepImpact || g > 100.0f) {
    std::memcpy(im->stepPoint, c, sizeof im->stepPoint);
    im->stepStrength = (stepImpact ? I : g) - 100.0f;
  }
}

uint32_t car_ContactResponse(PHY_BODY* b, IMPACT_RECORD* im, float dt) {
  GE_MATRIX* m = b->matrix;
  // This runs before the contact test so that the timer advances and consumed strengths are
  // cleared in the air as well.
  car_ImpactStepBegin(b, im, dt);
  if (!(b->flags & BODY_FLAG_CONTACT)) return 0;

  const uint32_t surf = b->contactSurface < SURFACE_COUNT ? b->contactSurface : SURFACE_COUNT - 1;
  const SURFACE_ENTRY& S = car_SurfaceTable[surf];
  const float* c = b->contactPoint;
  float nrm[3] = {b->contactNormal[0], b->contactNormal[1], b->contactNormal[2]};
  // Angular velocity and contact point are both in the body frame, so their cross product is
  // turned to world space before the linear velocity is added.
  float wc[3], wcw[3];
  car_Cross3(b->angularVelocity, c, wc);
  car_ToWorld(m, wc, wcw);
  float vc[3] = {b->velocity[0] + wcw[0], b->velocity[1] + wcw[1], b->velocity[2] + wcw[2]};
  const bool wall = surf >= SURFACE_WALL_FIRST;
  if (wall && nrm[1] > 0.0f) nrm[1] = 0.0f;  // walls never push upwards

  // Push out of the ground beyond the sink depth.
  const float p = -b->contactDepth;
  // r scales the impulse by how far the body has sunk in. With a sink depth of 0.2, a depth of 0.1
  // gives r = 0.5 and no push; a depth of 0.8 gives r = 1 and a push of 0.5, the limit per step.
  float r;
  if (p < S.sinkDepth) {
    r = (S.sinkDepth != 0.0f) ? p / S.sinkDepth : 0.0f;
  } else {
    const float push = std::fmin(p - S.sinkDepth, 0.5f);
    for (int k = 0; k < 3; ++k) m->position[k] += nrm[k] * push;
    r = 1.0f;
  }

  // Normal impulse.
  const float vn = std::fmin(car_Dot3(vc, nrm), 0.0f);
  const float K = car_ContactMass(b, nrm);
  // Dividing by the inverse mass turns a speed into an impulse: vn = -5, K = 0.001, r = 1 and a
  // scale of 1 give 5000. A separating contact has vn = 0 and gets none. A point within the
  // probe's slack can make r negative; j is then raised to zero below.
  float j = (K != 0.0f) ? -S.impactScale * vn * r / K : 0.0f;

  // Anchored friction: pull the contact back to where it was anchored.
  float J[3] = {0.0f, 0.0f, 0.0f};
  float g = 0.0f;
  // The anchor holds if the last one is under 0.2 seconds old and the two normals are within about
  // 37 degrees of each other.
  if (b->contactTimer < 0.2f && car_Dot3(nrm, b->prevContactNormal) > 0.8f) {
    float pm[3];
    // One body point, midway between the old and new contact, is placed with the previous frame
    // and the current one. The gap over the elapsed time, less the present contact velocity, gives
    // the direction of the pull. prevMatrix holds three rows and then the position at index 9.
    for (int k = 0; k < 3; ++k) pm[k] = (c[k] + b->prevContactPoint[k]) / 2.0f;
    const float* pr = b->prevMatrix;
    float before[3], now[3];
    car_RowsToWorld(pr, pr + 3, pr + 6, pm, before);
    car_ToWorld(m, pm, now);
    float wv[3];
    for (int k = 0; k < 3; ++k) {
      const float delta = (before[k] + pr[9 + k]) - (now[k] + m->position[k]);
      wv[k] = delta / b->contactTimer - vc[k];
    }
    float u[3];
    car_ToWorld(m, pm, u);
    const float ul = std::sqrt(car_Dot3(u, u));
    const float wl = std::sqrt(car_Dot3(wv, wv));
    if (ul > 0.0f) {
      for (int k = 0; k < 3; ++k) u[k] /= ul;
      const float nu = car_Dot3(nrm, u);
      // The contact has to lie clearly on the side of the body that faces the surface, otherwise
      // no friction is applied.
      if (nu < -0.4f && wl > 0.0f) {
        for (int k = 0; k < 3; ++k) wv[k] /= wl;
        const float ne = std::fmax(-car_Dot3(nrm, b->externalForce) * b->contactShare, 0.0f);
        // q tells how squarely the touching side of the car faces the surface; the sign flip makes
        // left and right alike, and a contact facing the other way gives zero.
        float q = -car_Dot3(m->right, nrm);
        if (c[0] < 0.0f) q = -q;
        if (q < 0.0f) q = 0.0f;
        // This part vanishes on level ground, where nrm[1] is 1, and is full on an upright wall.
        // Below a forward speed of 16 it fades in line with the speed, so at 4 it is a quarter.
        float R = (1.0f - std::fabs(nrm[1])) * 26.64065f * q * q * b->mass;
        const float fwdSpeed = std::fabs(b->localVelocity[2]);
        if (fwdSpeed < 16.0f) R *= fwdSpeed / 16.0f;
        const float G = (R + ne) * -nu;
        g = G / 32.0f;
        // Force times elapsed time makes this an impulse. The timer restarts only after it has
        // been used here. The turning part is applied below at once, the linear part together with
        // the normal impulse at the end.
        for (int k = 0; k < 3; ++k) J[k] = G * S.impactFriction * b->contactTimer * wv[k];
        b->contactTimer = 0.0f;
        if (surf >= SURFACE_NO_WHEEL_FIRST && J[1] > 0.0f) J[1] = 0.0f;
        float pmw[3], tq[3], tqb[3];
        car_ToWorld(m, pm, pmw);
        car_Cross3(pmw, J, tq);
        car_ToBody(m, tq, tqb);
        for (int k = 0; k < 3; ++k) b->angularMomentum[k] += tqb[k];
      }
    }
  } else if (b->contactTimer >= 0.2f) {
    b->contactTimer = 0.0f;
  }
  // The anchor is saved after the push out of the ground, so the next step does not mistake that
  // push for sliding.
  std::memcpy(b->prevContactNormal, nrm, sizeof nrm);
  std::memcpy(b->prevContactPoint, c, sizeof b->prevContactPoint);
  std::memcpy(b->prevMatrix, m, sizeof b->prevMatrix);

  // Impact strengths for damage and sound.
  if (j < 0.0f) j = 0.0f;
  // The record takes j before the caps below, so damage and sound see the full strength of a hard
  // hit.
  car_ImpactRecord(b, im, surf, j, g);

  if (j > 10000.0f) j = 10000.0f;
  float Jn[3] = {j * nrm[0], j * nrm[1], j * nrm[2]};
  // A body already rising gets less lift from a wall contact: at an upward speed of 1 half the
  // vertical impulse remains, from 2 on none. When it is not rising, the vertical part is capped
  // at 8000.
  if (b->velocity[1] > 0.0f && Jn[1] > 0.0f) {
    if (b->flags & BODY_FLAG_WALL) {
      Jn[1] *= car_Clamp((2.0f - b->velocity[1]) / 2.0f, 0.0f, 1.0f);
      if (Jn[1] > 500.0f) Jn[1] = 500.0f;
    }
  } else if (Jn[1] > 8000.0f) {
    Jn[1] = 8000.0f;
  }
  float jb[3], cj[3];
  car_ToBody(m, Jn, jb);
  car_Cross3(c, jb, cj);
  for (int k = 0; k < 3; ++k) {
    b->angularMomentum[k] += cj[k];
    b->velocity[k] += b->invMass * (Jn[k] + J[k]);
  }
  return 1;
}

// q += h q (0, w), normalised; the rows follow from it.
void car_OrientationStep(PHY_BODY* b, float dt) {
  // Half of dt, because a quaternion carries half the turning angle. From identity, a yaw rate of
  // 2 over 0.01 seconds adds 0.01 to y, a turn of about 0.02 radians. The rates are in body axes,
  // hence the multiplication from the right.
  const float h = dt / 2.0f;
  const float* om = b->angularVelocity;
  float* q = b->orientation;
  const float w = q[0], x = q[1], y = q[2], z = q[3];
  const float dw = -h * (om[0] * x + om[1] * y + om[2] * z);
  const float dx = h * (om[0] * w + om[2] * y - om[1] * z);
  const float dy = h * (om[1] * w + om[0] * z - om[2] * x);
  const float dz = h * (om[2] * w + om[1] * x - om[0] * y);
  q[0] = w + dw;
  q[1] = x + dx;
  q[2] = y + dy;
  q[3] = z + dz;
  // The linear step lengthens the quaternion a little, and the matrix needs unit length. A zero
  // quaternion falls back to identity.
  const float len = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
  if (len > 0.0f) {
    for (int k = 0; k < 4; ++k) q[k] /= len;
  } else {
    q[0] = 1.0f;
    q[1] = q[2] = q[3] = 0.0f;
  }
  car_MatrixFromOrientation(b);
}

void car_DynamicsStep(CAR_SIM* car, float dt) {
  CAR_PHYSICS* p = car->physics;
  PHY_BODY* b = &p->body;
  GE_MATRIX* m = b->matrix;

  // The body-point rays start from this position, so it must be saved before the body moves.
  std::memcpy(b->prevPosition, m->position, sizeof b->prevPosition);
  const float mdt = b->invMass * dt;
  // f is 0 up to 25 km/h and reaches 1 at 75 km/h; it tightens the yaw limits below as speed
  // rises.
  const float f = car_Clamp((p->speedKmh - 25.0f) * 0.02f, 0.0f, 1.0f);
  for (int k = 0; k < 3; ++k) m->position[k] += dt * b->velocity[k];

  car_OrientationStep(b, dt);

  car_ToBody(m, b->velocity, b->localVelocity);
  const float vz = b->localVelocity[2];
  // The slip angle is taken from the velocity in the new body frame: 1 sideways and 10 forward
  // give about -0.1 radians. Without forward speed it is 0.
  const float beta = (vz != 0.0f) ? std::atan(-b->localVelocity[0] / vz) : 0.0f;

  // The old grip states are kept for the wheel pass before their low 16 bits are cleared.
  const uint32_t states = p->gripStates;
  p->gripStates &= ~0xFFFFu;

  car_ContactProbe(car);
  const uint32_t n = car_SuspensionForce(p, dt);
  car_WheelLoads(n, p);

  float F[3] = {0.0f, 0.0f, 0.0f};
  float T[3] = {0.0f, 0.0f, 0.0f};
  b->heightMoment[0] = b->heightMoment[1] = b->heightMoment[2] = 0.0f;
  car_WheelPass(car, states, beta, dt, F, T);

  std::memcpy(b->bodyForce, F, sizeof F);
  // The response changes position, velocity and angular momentum directly, so it has to come
  // before the yaw limit and the integration below.
  if (car->impact) car_ContactResponse(b, car->impact, dt);

  if (n > 1) {
    const PHY_TWEAKS_SCALED& ts = phy_TweaksScaled;
    const float ab = std::fabs(beta);
    // With at least two wheels down, the yaw torque and yaw momentum are bounded. Driving
    // straight, the torque factor falls from 2.75 at low speed to 1.75 at 75 km/h and above. Slip
    // lowers this limit further but adds to the momentum limit.
    const float lt = (2.75f - f - ab) * ts.TWMaxMom;
    if (T[1] > lt) T[1] = lt;
    if (T[1] < -lt) T[1] = -lt;
    const float lm = ab * ts.TWMomLimScale + (2.0f - f) * ts.TWMomLimStart;
    b->angularMomentum[1] = car_Clamp(b->angularMomentum[1], -lm, lm);
  }

  float Fw[3];
  // Wheel forces are summed in the body frame, while externalForce is already in world space and
  // is added after the turn.
  car_ToWorld(m, F, Fw);
  for (int k = 0; k < 3; ++k) {
    Fw[k] += b->externalForce[k];
    b->totalForce[k] = Fw[k];
    b->velocity[k] += Fw[k] * mdt;
  }
  for (int k = 0; k < 3; ++k) {
    // The angular velocity is taken before this step's torque is added, so that torque affects the
    // turning one step later, while contact impulses already count here.
    b->angularVelocity[k] = b->invInertia[k] * b->angularMomentum[k];
    b->angularMomentum[k] += T[k] * dt;
  }

  // Rest: a car standing on its wheels without drive does not creep or
  // turn. Only the horizontal velocity is stopped: one step of gravity is
  // below the threshold, so stopping the vertical one too would freeze the
  // body at whatever height it had instead of letting it settle on its
  // springs.
  if (car_Dot3(b->velocity, b->velocity) < 0.01f &&
      car_Dot3(b->angularVelocity, b->angularVelocity) < 0.01f &&
      std::fabs(p->wheels[0].driveTorque) < 50.0f && std::fabs(p->wheels[2].driveTorque) < 50.0f &&
      n > 2) {
    b->velocity[0] = b->velocity[2] = 0.0f;
    b->angularMomentum[1] = 0.0f;
  }
  if (car->bodySlip) *car->bodySlip = beta;
  assert(car_BodyFinite(b));
}
