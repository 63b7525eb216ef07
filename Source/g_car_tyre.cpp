// Tyre force model.
#include "Source/g_car_tyre.h"

#include <cmath>

#include "Source/g_car.h"

// Turns a wheel's slip and load into tyre forces. car_TyreForce first has car_TyreCoefficients
// interpolate the load table into this shared set, then folds both slips into one normalised slip,
// evaluates a longitudinal and a lateral curve there and blends them by slip direction. The set
// therefore holds the values of the last load evaluated.
TYRE_COEFF car_TyreCoeff = {0.0f, 0.0f, 0.0f, 0.0f};

void car_TyreCoefficients(float load) {
  if (load >= 9500.0f) {
    car_TyreCoeff = car_TyreCoeffTable[TYRE_COEFF_ROWS - 1];
    return;
  }
  float t = (load > 0.0f) ? load * 0.002f : 0.0f;  // NaN and negative loads count as 0
  int32_t i = static_cast<int32_t>(t);
  // Rows are 500 apart: a load of 1250 gives t = 2.5, halfway between rows 2 and 3. The cap keeps
  // i + 1 inside the table if a load just below 9500 rounds to t = 19.
  if (i > TYRE_COEFF_ROWS - 2) i = TYRE_COEFF_ROWS - 2;
  float f = t - static_cast<float>(i);
  const TYRE_COEFF& a = car_TyreCoeffTable[i];
  const TYRE_COEFF& b = car_TyreCoeffTable[i + 1];
  car_TyreCoeff.c0 = a.c0 + (b.c0 - a.c0) * f;
  car_TyreCoeff.c1 = a.c1 + (b.c1 - a.c1) * f;
  car_TyreCoeff.c2 = a.c2 + (b.c2 - a.c2) * f;
  car_TyreCoeff.c3 = a.c3 + (b.c3 - a.c3) * f;
}

namespace {
inline float safeDiv(float a, float b) { return (b != 0.0f) ? a / b : 0.0f; }
}  // namespace

void car_TyreForce(float slipRatio, float slipTan, float load, float maxFriction,
                   TYRE_RESULT* out) {
  // Everything below works on the slip magnitude, so sx is never positive; the sign returns at the
  // end by mirroring fx and kappa.
  const bool negative = slipRatio < 0.0f;
  const float k = std::fabs(slipRatio);
  const float sx = -k / (1.0f + k);
  const float sy = slipTan / (1.0f + k);

  car_TyreCoefficients(load);
  const TYRE_COEFF c = car_TyreCoeff;

  const float a = safeDiv(-c.c1, 1.0f + c.c1);
  const float b = safeDiv(c.c0, 1.0f + c.c1);
  const float nx = safeDiv(sx, a);
  const float ny = safeDiv(sy, b);
  float sigma = std::sqrt(sx * sx + sy * sy);
  float rho = std::sqrt(nx * nx + ny * ny);

  float s = rho * a;
  if (sx <= 0.0f) s = -s;
  float kappa = (1.0f + s != 0.0f) ? s / (1.0f + s) : -100.0f;
  float alpha = std::atan(rho * b);
  if (sy <= 0.0f) alpha = -alpha;

  float fy0 = 0.0f, fx0 = 0.0f;
  if (load > 0.0f) {
    const float absA = std::fabs(alpha);
    const float absK = std::fabs(kappa);
    float kLat = 1.75f * phy_Tweaks.LatPosK - 0.0001f * load * phy_Tweaks.LatPosK + 5.0f;
    if (kLat < 1.0f) kLat = 1.0f;
    fy0 = c.c2 * (1.0f - std::exp(-kLat * absA) - phy_Tweaks.LatNegK * absA) * maxFriction;
    float kLong = 1.75f * phy_Tweaks.LongPosK - 0.0001f * load * phy_Tweaks.LongPosK + 5.0f;
    if (kLong < 1.0f) kLong = 1.0f;
    float lx = c.c3 * (1.0f - std::exp(-kLong * absK) - phy_Tweaks.LongNegK * absK);
    // Past the peak the linear LongNegK term can outweigh the rest; the floor stops the force from
    // reversing.
    if (lx < 0.0f) lx = 0.0f;
    fx0 = lx * maxFriction;
    if (kappa <= 0.0f) fx0 = -fx0;
  }

  const float m = (rho < 1.0f) ? rho : 1.0f;
  if (sigma == 0.0f) sigma = 0.0001f;
  if (rho == 0.0f) rho = 0.0001f;
  const float rx = nx / rho;
  const float ry = ny / rho;

  // At rho of 1 or more both lines give rx * rx * fx0 + ry * ry * fy0, one common magnitude that
  // the slip direction then splits into fx and fy. Smaller slips keep more of each separate curve.
  float fx = fx0 - m * ry * ry * (fx0 - fy0);
  float fy = fy0 - m * rx * rx * (fy0 - fx0);
  fx = (-sx / sigma) * fx;
  fy = (sy / sigma) * fy;
  if (negative) {
    fx = -fx;
    kappa = -kappa;
  }
  out->longForce = fx;
  out->latForce = fy;
  out->alignMoment = -0.5f * phy_Tweaks.AlignMomScale * rho * alpha * std::fabs(alpha) *
                     std::fabs(fy) / sigma;
  out->slipRatio = kappa;
  out->slipAngle = alpha;
}
