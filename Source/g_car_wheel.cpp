// Wheel contact, suspension and tyre forces.
#include "Source/g_car_wheel.h"

#include <cmath>
#include <cstdint>

#include "Source/g_car_surface.h"
#include "Source/g_car_vec.h"

namespace {

// fmod(c, cell) for a finite c > 0 and cell > 0 with c / cell below 2^29,
// exactly: the remainder is a float, and with a whole quotient n below 2^29
// both n * cell and c - n * cell (and a step of one cell more or less, when
// the rounded quotient is one off) are exact in double.
float remainderInCell(float c, float cell) {
  const double cd = c, ld = cell;
  const double n = static_cast<double>(static_cast<int64_t>(cd / ld));
  double r = cd - n * ld;
  // If the division rounds up to the next whole number, n is one too large and r comes out
  // negative; adding one cell restores it. The other branch handles the opposite case.
  if (r < 0.0) r += ld;
  else if (r >= ld) r -= ld;
  return static_cast<float>(r);
}

// One bump cell: the coordinate's place in its cell, 0 <= u < cell.
float cellPlace(float c, float cell) {
  if (c > 0.0f && c < cell * 536870912.0f) return remainderInCell(c, cell);
  // Catches zero and coordinates too large for the fast path.
  if (c >= 0.0f) return std::fmod(c, cell);
  // Negative coordinates continue the same grid instead of mirroring it at zero: -0.3 with a cell
  // of 0.2 gives n = 1, u = -0.1 and then 0.1. An exact multiple stays at 0, since adding a cell
  // would leave the range.
  const float n = std::trunc(-c / cell);
  float u = c + cell * n;
  if (u != 0.0f) u += cell;
  return u;
}

// One bump centred in a 0.2 cell: 0.64 at the middle, falling to about 0.002 at the edges because
// cos(1.2) is close to 0.36, so the height hardly jumps where the bump ends. bumpCoarse is the
// same shape four times as wide.
float bumpFine(float u) {
  return (u > 0.025f && u < 0.175f) ? std::cos(16.0f * (u - 0.1f)) - 0.36f : 0.0f;
}
float bumpCoarse(float u) {
  return (u > 0.1f && u < 0.7f) ? std::cos(4.0f * (u - 0.4f)) - 0.36f : 0.0f;
}

bool onGround(const CAR_PHYSICS* p, uint32_t w) {
  return (p->flags & (CAR_FLAG_WHEEL0_GROUND << w)) != 0;
}

}  // namespace

// Every ray is as long as wheel 0's suspension travel, also for wheels with
// a different travel: their extension is still measured against their own.
uint32_t car_WheelProbe(CAR_SIM* car) {
  CAR_PHYSICS* p = car->physics;
  const GE_MATRIX* m = p->body.matrix;
  const float len = p->wheels[0].suspLength;
  // The ray runs down the body's own up axis, not straight down in the world, so it tilts with the
  // car.
  const float d[3] = {-len * m->up[0], -len * m->up[1], -len * m->up[2]};
  const float dl = std::sqrt(car_Dot3(d, d));
  // Kept when the travel is zero and there is no length to divide by.
  float dir[3] = {0.0f, -1.0f, 0.0f};
  if (dl > 0.0f) {
    dir[0] = d[0] / dl;
    dir[1] = d[1] / dl;
    dir[2] = d[2] / dl;
  }
  // All four rays are set up before the first query, which the compiler
  // must otherwise assume changes the frame.
  for (int w = 0; w < CAR_WHEELS; ++w) {
    PHY_WHEEL* wh = &p->wheels[w];
    float start[3];
    car_ToWorld(m, wh->mount, start);
    WCOL_QUERY* q = &wh->probe;
    // The query point is the far end of the ray, the wheel's place at full extension, not the
    // mount. car_SuspensionForce relies on this when it turns sideValue into an extension.
    q->x = start[0] + m->position[0] + d[0];
    q->y = start[1] + m->position[1] + d[1];
    q->z = start[2] + m->position[2] + d[2];
    q->dx = dir[0];
    q->dy = dir[1];
    q->dz = dir[2];
    q->surfaceLimit = WCOL_LIMIT_ALL;
    // Clears the last result, so a wheel whose query finds nothing, or a car without a map, counts
    // as off the ground.
    q->hitSurface = -1;
  }
  uint32_t hits = 0;
  for (int w = 0; w < CAR_WHEELS; ++w) {
    PHY_WHEEL* wh = &p->wheels[w];
    WCOL_QUERY* q = &wh->probe;
    if (car->map) wcol_Query(car->map, q);
    // Surfaces from this number on do not carry wheels, so a hit on one is treated as a miss.
    if (q->hitSurface >= SURFACE_NO_WHEEL_FIRST) q->hitSurface = -1;
    // On a miss the wheel keeps the normal of its last contact.
    if (q->hitSurface >= 0) {
      wh->groundNormal[0] = q->hitNormal[0];
      wh->groundNormal[1] = q->hitNormal[1];
      wh->groundNormal[2] = q->hitNormal[2];
      ++hits;
    }
  }
  return hits;
}

float car_SurfaceRoughness(const CAR_PHYSICS* p, uint32_t w) {
  const WCOL_QUERY& q = p->wheels[w].probe;
  // Guards the table index below; no ground and unknown surface numbers both give a depth of 0.
  if (q.hitSurface < 0 || q.hitSurface >= SURFACE_COUNT) return 0.0f;
  const SURFACE_ENTRY& s = car_SurfaceTable[q.hitSurface];
  float cell, amp;
  float (*bump)(float);
  if (s.flags & SURFACE_BUMPY) {
    cell = 0.2f;
    amp = s.bumpAmplitude;
    bump = bumpFine;
  } else if (p->body.flags & BODY_FLAG_SPLASH_SURFACE) {
    cell = 0.8f;
    amp = 0.1f;
    bump = bumpCoarse;
  } else {
    return s.sinkDepth;
  }
  // The bumps flatten out with speed: at 256 km/h half the amplitude is left.
  const float a = (1.0f - p->speedKmh / 512.0f) * amp;
  const float bx = bump(cellPlace(q.x, cell));
  const float bz = bump(cellPlace(q.z, cell));
  // A depth, so a bump reduces it: where both coordinates are at a bump's middle the bracket is 0,
  // and between bumps it is 0.64. The wheel thus sinks deepest between the bumps.
  return s.sinkDepth + a * (0.64f - 0.5f * (bx + bz));
}

uint32_t car_SuspensionForce(CAR_PHYSICS* p, float dt) {
  uint32_t count = 0;
  for (uint32_t w = 0; w < CAR_WHEELS; ++w) {
    PHY_WHEEL* wh = &p->wheels[w];
    const WCOL_QUERY& q = wh->probe;
    const float span = q.normalDotDir * wh->suspLength;
    // dt is tested here too because the velocity step below divides by it.
    if (q.hitSurface < 0 || span == 0.0f || dt <= 0.0f) {
      // No ground (a degenerate ray counts as none).
      p->flags &= ~(CAR_FLAG_WHEEL0_GROUND << w);
      wh->suspVelocity = 0.0f;
      wh->suspForce = 0.0f;
      // Full extension doubles as the mark of a wheel off the ground; the landing test below reads
      // it on the next step.
      p->suspExtension[w] = 1.0f;
      continue;
    }
    ++count;
    p->flags |= CAR_FLAG_WHEEL0_GROUND << w;
    const float r = car_SurfaceRoughness(p, w);
    // 1 is fully extended, 0 fully compressed. With suspLength 0.3 and the ray square to the
    // ground, span is -0.3; sideValue -0.12 and roughness 0.03 give 1 - 0.3 = 0.7. Roughness
    // therefore lets the wheel drop further.
    float x = car_Clamp(1.0f - (r + q.sideValue) / span, 0.0f, 1.0f);
    // A wheel that lands starts from its measured compression.
    const float xPrev = (p->suspExtension[w] == 1.0f) ? x : p->suspExtension[w];
    p->suspExtension[w] = x;
    // The mean compression over the step, which smooths the force between the two positions.
    const float s = 1.0f - (x + xPrev) / 2.0f;
    // The spring stiffens as it is compressed: the factor is 1.25 at half compression and 1.5 at
    // full.
    const float fs = (1.0f + s / 2.0f) * p->springRate[w] * s * wh->suspLength;
    const float dx = car_Clamp((xPrev - x) * wh->suspLength, -0.5f, 0.5f);
    const float vOld = wh->suspVelocity;
    // Works out as 2 * dx / dt - vOld, so the mean of old and new velocity used by the damper is
    // exactly dx / dt. With dx = 0.01, dt = 0.01 and vOld = 0.5, vNew is 1.5 and the mean is 1.
    const float vNew = vOld + 2.0f * (dx - dt * vOld) / dt;
    wh->suspVelocity = vNew;
    float fd = (1.0f + s) * p->damperRate[w] * (vOld + vNew) / 2.0f;
    if (fd > 60000.0f) fd = 60000.0f;
    float f = fs + fd;
    const float sep = car_Dot3(p->body.velocity, wh->groundNormal);
    // A body already leaving the ground at more than 2 m/s gets less push, so the suspension does
    // not throw it higher: the cap is just under 22000 past that speed and reaches 0 at 6.4 m/s.
    if (sep > 2.0f) {
      float cap = 32000.0f - 5000.0f * sep;
      if (cap < 0.0f) cap = 0.0f;
      if (f > cap) f = cap;
    }
    // The ground can push a wheel but not pull it down, so a strong rebound ends at zero.
    if (f < 0.0f) f = 0.0f;
    wh->suspForce = f;
  }
  return count;
}

void car_WheelLoads(uint32_t n, CAR_PHYSICS* p) {
  PHY_BODY* b = &p->body;
  const GE_MATRIX* m = b->matrix;
  // The part of the external force along the body's up axis. It is negative when the force presses
  // the car down, so the shares are negative as well and car_WheelPass turns the sign.
  const float g = car_Dot3(m->up, b->externalForce);
  // A body touching something carries load too, in proportion to how far the contact normal points
  // up; it enters the divisor below like a further wheel.
  const float c = (b->flags & BODY_FLAG_CONTACT) ? b->contactNormal[1] : 0.0f;
  float X = phy_Tweaks.MomentXDist * b->heightMoment[0];
  float Z = phy_Tweaks.MomentZDist * b->heightMoment[2];
  float k = 1.0f;
  float load[CAR_WHEELS] = {0.0f, 0.0f, 0.0f, 0.0f};
  const float fl = p->frontLoadFactor;

  if (n >= 2 && n <= 4) {
    // With four wheels down and c = 1, k is 0.2: the body takes a fifth of the load and the wheels
    // the rest. frontLoadFactor moves load between the axles without changing the sum, as A + B
    // stays 2 * k * g.
    k = (c + 4.0f != 0.0f) ? 1.0f / (c + 4.0f) : 0.0f;
    const float A = fl * k * g;
    const float B = (2.0f - fl) * k * g;
    // X moves load between the side of wheels 0 and 3 and the side of wheels 1 and 2, Z between
    // front and rear. Both cancel over the four wheels.
    if (n == 4) {
      load[0] = A - X + Z;
      load[1] = A + X + Z;
      load[2] = B + X - Z;
      load[3] = B - X - Z;
    } else if (n == 3) {
      // The wheel left alone on its side takes a doubled X, and the one left alone on its axle a
      // doubled Z, so that both shifts still cancel over three wheels.
      if (!onGround(p, 2)) {
        load[0] = A - X + Z;
        load[1] = A + 2 * X + Z;
        load[3] = B - X - 2 * Z;
      } else if (!onGround(p, 3)) {
        load[0] = A - 2 * X + Z;
        load[1] = A + X + Z;
        load[2] = B + X - 2 * Z;
      } else if (!onGround(p, 1)) {
        load[0] = A - X + 2 * Z;
        load[2] = B + 2 * X - Z;
        load[3] = B - X - Z;
      } else {
        load[1] = A + X + 2 * Z;
        load[2] = B + X - Z;
        load[3] = B - 2 * X - Z;
      }
    } else {
      const float base = k * g;
      // Two wheels do the work of four, so both shifts are doubled; the front load factor is not
      // used here.
      X *= 2.0f;
      Z *= 2.0f;
      load[0] = base - X + Z;
      load[1] = base + X + Z;
      load[2] = base + X - Z;
      load[3] = base - X - Z;
    }
  } else if (n == 1) {
    k = (c + 1.0f != 0.0f) ? 1.0f / (c + 1.0f) : 0.0f;
    for (uint32_t w = 0; w < CAR_WHEELS; ++w) {
      if (!onGround(p, w)) continue;
      float u[3];
      car_ToWorld(m, p->wheels[w].mount, u);
      const float ul = std::sqrt(car_Dot3(u, u));
      // A wheel straight below the body's origin takes the whole k * g; the more its mount points
      // sideways, the less it carries. One above the origin gets the opposite sign, which
      // car_WheelPass cuts to zero.
      load[w] = (ul > 0.0f) ? -(u[1] / ul) * k * g : 0.0f;
    }
  }
  // Wheels off the ground keep their last share.
  for (uint32_t w = 0; w < CAR_WHEELS; ++w)
    if (n > 0 && onGround(p, w)) p->wheels[w].loadShare = load[w];
  b->contactShare = k * c;
}

void car_WheelSpinIntegrate(CAR_PHYSICS* p, uint32_t w, float dt) {
  PHY_WHEEL* wh = &p->wheels[w];
  const float k = phy_Tweaks.WheelInertia;
  const float brake = wh->brakeTorque * k * dt;
  // Braking can bring the wheel to a stop but not turn it the other way, so the result is cut at
  // zero on either side.
  if (wh->omega > 0.0f) {
    wh->omega -= brake;
    if (wh->omega < 0.0f) wh->omega = 0.0f;
  } else if (wh->omega < 0.0f) {
    wh->omega += brake;
    if (wh->omega > 0.0f) wh->omega = 0.0f;
  } else {
    // A wheel at rest takes the brake step against the body's travel, opposing the spin that the
    // ground would give it later in car_WheelPass.
    wh->omega += (p->body.localVelocity[2] > 0.0f) ? -brake : brake;
  }
  // Extra drive torque for pulling away in the two lowest gears. For layouts 0 and 1 the factor is
  // 4 at rest and fades to 1 at 3 rad/s in front and 15 rad/s at the rear; for layout 2 it starts
  // at 5 and fades out at 20 rad/s.
  if (p->gear < 2 && p->throttle > 0.1f) {
    const float a = std::fabs(wh->omega);
    float g;
    if (p->driveLayout == 0 || p->driveLayout == 1)
      g = (w < 2) ? 4.0f - a : (20.0f - a) * 0.2f;
    else if (p->driveLayout == 2)
      g = (25.0f - a) * 0.2f;
    else
      g = 1.0f;
    if (g < 1.0f) g = 1.0f;
    wh->omega += k * g * wh->driveTorque * dt;
  } else {
    wh->omega += wh->driveTorque * k * dt;
  }
}

// Runs after the probe, suspension and load functions, whose results it reads. Forces and moments
// are added to F and T in body axes, so the caller supplies the starting values. Grip states are
// read from stateWord, four bits a wheel, while the new ones go to gripStates.
void car_WheelPass(CAR_SIM* car, uint32_t stateWord, float beta, float dt, float F[3],
                   float T[3]) {
  CAR_PHYSICS* p = car->physics;
  PHY_BODY* b = &p->body;
  const GE_MATRIX* m = b->matrix;
  const PHY_TWEAKS& tw = phy_Tweaks;
  const PHY_TWEAKS_SCALED& ts = phy_TweaksScaled;
  // 0 up to 25 km/h and 1 from 75 km/h. It fades in the moments that act only at speed and doubles
  // the permitted slip ratio from 0.075 to 0.15.
  const float f = car_Clamp((p->speedKmh - 25.0f) * 0.02f, 0.0f, 1.0f);
  const float kappaMax = 0.075f * (1.0f + f);
  const float absBeta = std::fabs(beta);
  const bool forwardMoving = b->localVelocity[2] > 0.0f;
  float normalY[CAR_WHEELS] = {0.0f, 0.0f, 0.0f, 0.0f};
  bool tarmacSeen = false;
  uint32_t newStates = 0;

  for (uint32_t w = 0; w < CAR_WHEELS; ++w) {
    PHY_WHEEL* wh = &p->wheels[w];
    WHEEL_CONTACT* wc = car->wheelContact ? &car->wheelContact[w] : nullptr;
    const uint32_t state = (stateWord >> (4 * w)) & 0xFu;
    uint32_t next = state;
    const bool front = w < 2;

    car_WheelSpinIntegrate(p, w, dt);
    // A hard-braked wheel below about half a turn per second is locked outright, as small steps
    // around zero would make it shudder.
    if (std::fabs(wh->omega) < 3.14f && wh->brakeTorque > 1000.0f) wh->omega = 0.0f;

    float r[3] = {wh->mount[0], wh->mount[1], wh->mount[2]};
    float Fw[3] = {0.0f, 0.0f, 0.0f};
    float Fr = 0.0f, S = 0.0f, Fy = 0.0f;
    float vLong = 0.0f, vLat = 0.0f;
    float vp[3] = {0.0f, 0.0f, 0.0f};
    const bool ground = onGround(p, w);
    int32_t surface = wh->probe.hitSurface;

    if (ground) {
      // Contact point, shifted by the steering.
      r[1] -= wh->suspLength * p->suspExtension[w];
      const float delta = front ? p->steerAngle[w] : 0.0f;
      if (front) {
        const float k = (w == 1) ? -tw.SteerTweak : tw.SteerTweak;
        wh->steerOffsetX = (1.0f - std::cos(delta)) * k;
        wh->steerOffsetZ = std::sin(delta) * k;
        r[0] += wh->steerOffsetX;
        r[2] += wh->steerOffsetZ;
      }
      float wr[3];
      // Adds the speed due to the body's rotation, so each wheel slips according to its own place
      // on the car.
      car_Cross3(b->angularVelocity, r, wr);
      for (int k = 0; k < 3; ++k) vp[k] = b->localVelocity[k] + wr[k];

      float N = -wh->loadShare;
      if (N < 0.0f) N = 0.0f;
      float n[3];
      car_ToBody(m, wh->groundNormal, n);
      normalY[w] = n[1];
      // On ground tilted more than about 15 degrees from the body's up axis the load drops with
      // the square of n[1], but not below a quarter: 0.9 leaves 0.81, 0.4 leaves 0.25.
      if (n[1] < 0.9635f) N *= std::fmax(n[1] * n[1], 0.25f);

      // Lateral axis: a steered wheel points at the turn centre on the rear axle.
      float axis[3] = {1.0f, 0.0f, 0.0f};
      // A zero angle is left out because the turn centre would be infinitely far away and the
      // division by the sine would fail.
      if (front && delta != 0.0f) {
        const float dz = r[2] - p->wheels[3].mount[2];
        // Sideways distance from the wheel to the turn centre. With 2.6 m between the axles and an
        // angle of 0.1, it is about 25.9 m less the wheel's own offset r[0].
        const float t = (dz - wh->steerOffsetZ) * (std::cos(delta) / std::sin(delta)) - r[0];
        axis[0] = t;
        axis[1] = 0.0f;
        axis[2] = -dz;
        // Keeps the axis pointing to +x for turns either way, so that vLat and the lateral force
        // keep one sign convention.
        if (axis[0] < 0.0f) {
          axis[0] = -axis[0];
          axis[2] = -axis[2];
        }
      }
      // Takes out the part along the normal, so the lateral axis lies in the ground plane; the
      // forward axis is then square to both.
      const float an = car_Dot3(axis, n);
      float lat[3] = {axis[0] - an * n[0], axis[1] - an * n[1], axis[2] - an * n[2]};
      const float ll = std::sqrt(car_Dot3(lat, lat));
      if (ll > 0.0f) {
        lat[0] /= ll;
        lat[1] /= ll;
        lat[2] /= ll;
      } else {  // axis along the normal: keep the body's own lateral axis
        lat[0] = 1.0f;
        lat[1] = lat[2] = 0.0f;
      }
      float fwd[3];
      car_Cross3(lat, n, fwd);
      vLat = car_Dot3(lat, vp);
      vLong = car_Dot3(fwd, vp);
      const float aLong = std::fabs(vLong);

      // Above 3 m/s the slip builds up gradually toward -vLat / aLong, faster the faster the wheel
      // rolls. Below that it is set directly, and under 0.1 m/s without dividing by the speed. The
      // last case leaves a tiny value with a sign instead of zero.
      if (aLong > 3.0f)
        wh->slipTan += (-vLat - aLong * wh->slipTan) * tw.TireRelaxK * dt;
      else if (aLong > 0.1f)
        wh->slipTan = -vLat / aLong;
      else if (std::fabs(vLat) > 0.01f)
        wh->slipTan = -10.0f * vLat;
      else
        wh->slipTan = (vLat < 0.0f) ? 0.00001f : -0.00001f;
      const float alpha = std::atan(wh->slipTan);
      const float rim = p->wheelRadius * wh->omega;
      // Divides by the absolute speed, so a wheel turning more toward forward than the ground has
      // a positive ratio in reverse as well: rim 11 against 10 m/s gives 0.1. At a standstill a
      // fixed factor replaces the division.
      const float kappa = (vLong != 0.0f) ? (rim - vLong) / aLong : 100.0f * (rim - vLong);
      wh->slipRatio = kappa;

      // The static slip angle grows with the load: the limit is the tuning
      // angle times N / 2048.
      const float slipLimit = (front ? tw.StaticSlipAngF : tw.StaticSlipAngR) * N / 2048.0f;
      float Fx = 0.0f, mu = 0.0f, L = 0.0f;
      bool tyre = false;
      TYRE_RESULT tr{};
      const uint32_t s = surface < 0 ? 0u : static_cast<uint32_t>(surface);
      if (state == GRIP_SLIDING) {
        mu = car_GripSliding(car->finished ? uint32_t{SURFACE_TARMAC} : s, p->tyreType, p->gripModifier);
        L = mu * N;
        // Grip returns when both the sideways and the lengthwise slip are back within limits; one
        // of them over its limit is enough to lose it below.
        if ((std::fabs(alpha) < slipLimit || std::fabs(vLat) < 0.1f) &&
            (std::fabs(kappa) < kappaMax || aLong < 0.1f))
          next = GRIP_STICKING;
        car_TyreForce(kappa, wh->slipTan, N, L, &tr);
        float M = tr.alignMoment;
        if (front) {
          const float steerM = (absBeta + 0.25f) * ts.TWKinSteer * mu * delta;
          // The moment from steering swaps its sign when the car rolls backwards.
          M += forwardMoving ? steerM : -steerM;
        }
        T[1] += f * M;
        if (std::fabs(wh->omega) < 0.05f && std::fabs(vLat) < 0.05f) next = GRIP_STICKING;
        tyre = true;
      } else if (state == GRIP_STICKING) {
        mu = car_GripStatic(s, p->tyreType, p->gripModifier);
        L = mu * N;
        // A wheel almost at rest is not allowed to break away, since its slip values mean little
        // at such speeds.
        if (std::fabs(wh->omega) > 0.05f || std::fabs(vLat) > 0.05f) {
          if (std::fabs(alpha) > slipLimit) next = GRIP_SLIDING;
          if (std::fabs(kappa) > kappaMax) next = GRIP_SLIDING;
        }
        car_TyreForce(kappa, wh->slipTan, N, L, &tr);
        float M = mu * ts.TWStaMY;
        // Set against the present yaw, so it damps the body's turning.
        if (b->angularMomentum[1] >= 0.0f) M = -M;
        if (front) {
          const float steerM = delta * mu * ts.TWStaSteer;
          M += forwardMoving ? steerM : -steerM;
        }
        T[1] += f * M;
        tyre = true;
      }
      if (tyre) {
        Fx = tr.longForce;
        Fy = tr.latForce;
        // Near standstill both forces fade linearly to zero, reaching full size exactly at their
        // limits. Otherwise they would flip sign from step to step and a parked car would jitter.
        if (std::fabs(wh->omega) < 0.1f && aLong < 0.1f) Fx *= 10.0f * aLong;
        if (std::fabs(vLat) < 0.0625f) Fy *= 16.0f * std::fabs(vLat);
        // Taken before the wheelspin loss below, so the wheel still feels the full reaction while
        // the body gets less thrust.
        Fr = Fx;
        S = L - std::fabs(Fy);
        if (state == GRIP_SLIDING && f == 0.0f && std::fabs(kappa) > 0.15f &&
            ((kappa > 0.0f && wh->omega > 0.0f) || (kappa < 0.0f && wh->omega < 0.0f))) {
          // A spinning wheel at low speed pushes less: a ratio of 0.6 gives 0.15 / 0.6 + 0.25 =
          // 0.5. Just past 0.15 the factor is still 1, so the loss sets in smoothly. Low grip
          // limits it: with mu 0.8 at least 0.7 of the force stays.
          const float loss = std::fmin(0.15f / std::fabs(kappa) + 0.25f, 1.0f);
          Fx *= std::fmax(loss, std::fmax(1.5f - mu, 0.0f));
        }
      }
      for (int k = 0; k < 3; ++k) Fw[k] = n[k] * wh->suspForce + lat[k] * Fy + fwd[k] * Fx;
    }

    // Reaction of the ground on the wheel's spin.
    const float E = (std::fabs(wh->omega) > 1.0f) ? 0.5f * absBeta * Fr * f : 0.0f;
    // A locked wheel is left alone, or the ground would set it turning again on each step.
    if (!(wh->brakeTorque >= 1000.0f && std::fabs(wh->omega) < 3.14f))
      wh->omega -= (E + Fr) * p->wheelRadius * tw.WheelInertia * dt;
    F[2] += E;

    // Grip not used by the lateral force, up to 10000, is partly added across the body in the same
    // direction; the share grows with beta from a quarter to the whole. It goes into F alone and
    // so causes no turning moment.
    if (S != 0.0f && std::fabs(vLat) > 0.0625f) {
      const float spare = std::fmin(absBeta + 0.25f, 1.0f) * std::fmin(S, 10000.0f);
      F[0] += (Fy > 0.0f) ? spare : -spare;
    }
    F[0] += Fw[0];
    F[1] += Fw[1];
    F[2] += Fw[2];

    if (ground && surface == SURFACE_TARMAC) tarmacSeen = true;
    float Ft[3] = {Fw[0], Fw[1], Fw[2]};
    // Limits the braking force in the moments but not in F, so hard braking slows the car fully
    // without pitching it as much. tarmacSeen carries over between wheels, so wheel 1 is limited
    // when wheel 0 is on tarmac.
    if (front && tarmacSeen && Ft[2] < -8000.0f) Ft[2] = -8000.0f;
    float rt[3];
    car_Cross3(r, Ft, rt);
    T[0] += rt[0];
    T[1] += rt[1];
    T[2] += rt[2];
    // Sums force times height for car_WheelLoads, which turns them into the load shift between
    // sides and axles.
    b->heightMoment[0] += -r[1] * Ft[0];
    b->heightMoment[2] += -r[1] * Ft[2];

    newStates |= (next & 0xFu) << (4 * w);
    if (wc) {
      wc->longVelocity = vLong;
      wc->latVelocity = vLat;
      float pw[3];
      car_ToWorld(m, r, pw);
      for (int k = 0; k < 3; ++k) wc->contactPos[k] = pw[k] + m->position[k];
      // In the air the contact velocity and directions keep their last values, while the position
      // and the two speeds are still written.
      if (ground) {
        for (int k = 0; k < 3; ++k) wc->contactVel[k] = vp[k];
        float dw[3];
        car_ToWorld(m, vp, dw);
        const float dl = std::sqrt(car_Dot3(dw, dw));
        if (dl > 0.0f)
          for (int k = 0; k < 3; ++k) wc->contactDir[k] = dw[k] / dl;
        car_Cross3(wc->contactDir, wh->groundNormal, wc->contactCross);
      }
    }
  }
  // Replaces the four wheel states in the low 16 bits and leaves the upper bits as they were.
  p->gripStates = (p->gripStates & ~0xFFFFu) | newStates;

  // Anti-roll: the difference of the two extensions of an axle rolls the body.
  const PHY_WHEEL* wh = p->wheels;
  const float frontWidth = wh[1].mount[0] - wh[0].mount[0];
  const float rearWidth = wh[2].mount[0] - wh[3].mount[0];
  // The zero test protects the division by the axle width. With extensions 0.6 and 0.5, suspLength
  // 0.3, both normals at 1 and a width of 1.5, the moment is 0.1 * 0.3 * 2 * 2 / 1.5 = 0.08 times
  // the rate. A wheel in the air adds nothing to the normals, so an axle with both wheels up gives
  // no moment.
  if (frontWidth != 0.0f)
    T[2] += (p->suspExtension[0] - p->suspExtension[1]) * wh[0].suspLength * 2.0f *
            (normalY[0] + normalY[1]) / frontWidth * p->antiRollFront;
  // Wheel 3 comes first here because it is on the same side as wheel 0, which keeps the sign equal
  // on both axles.
  if (rearWidth != 0.0f)
    T[2] += (p->suspExtension[3] - p->suspExtension[2]) * wh[3].suspLength * 2.0f *
            (normalY[2] + normalY[3]) / rearWidth * p->antiRollRear;
}
