/*
 * Turns a catalogue record and three set-up bytes into the physics record of one car, and returns
 * that record to its starting state. car_Init does the full job: it checks the outside data,
 * copies and derives the constants, applies the set-up, resets the state and loads the tuning
 * values. car_SetupApply repeats just the part that depends on the set-up, and car_StateReset just
 * the moving state. The order inside car_Init matters, since gear ratios need the gear count,
 * shift speeds need the ratios and the scaled tuning values need the inertia. The tuning values
 * are global, so setting up any car rewrites them for all.
 */
#include "Source/g_car.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "PC/Source/Main/main_Databases.h"
#include "Source/g_Log.h"

const int16_t car_TorqueCurve[CAR_TORQUE_POINTS] = {
    3319, 3365, 3383, 3380, 3367, 3352, 3344, 3353, 3387, 3456, 3568, 3734, 3961, 4259, 4622, 
    5045, 5520, 6041, 6601, 7193, 7811, 8447, 9096, 9751, 10404, 11085, 12068, 13171, 14094, 
    14602, 14967, 15267, 15510, 15702, 15852, 15967, 16053, 16119, 16175, 16226, 16270, 
    16309, 16343, 16371, 16393, 16410, 16422, 16428, 16430, 16426, 16416, 16402, 16383, 
    16359, 16329, 16295, 16257, 16213, 16165, 16115, 16066, 16017, 15966, 15915, 15861, 
    15806, 15747, 15685, 15620, 15550, 15475, 15395, 15308, 15216, 15116, 15009, 14894, 
    14771, 14639, 14497, 14345, 14182, 14009, 13824, 13626, 13413, 13185, 12940, 12676, 
    12393, 12089, 11763, 11414, 11040, 10642, 10216, 9762, 9279, 8766, 8220, 7376, 6158, 
    4765, 3397, 2250,
    2000, 2000, 2000, 2000, 2000, 2000, 2000, 2000, 2000, 2000,
    2000, 2000, 2000, 2000, 2000, 2000, 2000, 2000, 2000};

// A larger factor raises every ratio and so lowers the shift speeds: choice 0 gives the shortest
// gears, choice 2 the longest.
const float car_GearingFactor[CAR_SETUP_CHOICES] = {1.1f, 1.025f, 0.95f};
const float car_SpringFactor[CAR_SETUP_CHOICES] = {0.9f, 1.0f, 1.1f};
const uint8_t car_SetupDefault[CAR_SETUP_CHOICES] = {1, 1, 1};
// In wheel order, fronts first, because DriveSetup copies the array as a block into
// brakeTorqueMax.
const float car_BrakeTorqueFull[CAR_WHEELS] = {3000.0f, 3000.0f, 4000.0f, 4000.0f};

PHY_TWEAKS phy_Tweaks;
// Holds products with one car's yaw inertia, so the values change with each car that is set up.
PHY_TWEAKS_SCALED phy_TweaksScaled;

// Builds the text name and the member pointer from one token, so they cannot disagree. A name must
// fit PHY_TWEAK_NAME_SIZE with its terminator.
#define TW(name, value) {#name, &PHY_TWEAKS::name, 0, value}
// The two entries with a null member pointer carry a non-zero carField, which must be tested
// before the pointer is used.
const TWEAK_ENTRY phy_TweakTable[PHY_TWEAK_COUNT] = {
    TW(WheelScale, 0.450569f),
    TW(Dummy3, 10060.088f),
    TW(WheelInertia, 0.050027f),
    TW(ExpK, 17.272602f),
    {"AirKZY", nullptr, 1, 0.5f},
    {"AirKZZ", nullptr, 2, 2.0f},
    TW(RollK, 1.005957f),
    TW(EngineF, 781.95105f),
    TW(vDummy1x, 1543.5314f),
    TW(vDummy1y, 1790.7637f),
    TW(vDummy1z, 628.37585f),
    TW(Dummy4, 50000.0f),
    TW(Dummy5, 38000.0f),
    TW(Dummy6, 4194.1973f),
    TW(Dummy7, 3600.0f),
    TW(MomentXDist, 0.060145f),
    TW(MomentZDist, 0.080006f),
    TW(TWStaSteer, 2.2428f),
    TW(TWKinSteer, 1.7045f),
    TW(TWStaMY, 0.418f),
    TW(TWMaxMom, 5.7039f),
    TW(TWMomLimStart, 1.1242f),
    TW(TWMomLimScale, 1.5147f),
    TW(StaticSlipAngF, 0.05172f),
    TW(StaticSlipAngR, 0.050163f),
    TW(Dummy1, 0.805644f),
    TW(Dummy2, 0.811027f),
    TW(NSteps, 5.443859f),
    TW(SteerTweak, 0.1f),
    TW(TireRelaxK, 1.607226f),
    TW(AlignMomScale, 0.126552f),
    TW(LatPosK, 5.002381f),
    TW(LongPosK, 5.39649f),
    TW(LatNegK, 0.053606f),
    TW(LongNegK, 0.176533f),
};
#undef TW

namespace {

// a / b, or 0 for a zero divisor (the physics convention).
float SafeDiv(float a, float b) { return b != 0.0f ? a / b : 0.0f; }

// The log macro takes text, so the number is formatted first; 24 characters hold any 64-bit long
// with its sign.
void RejectCatalogue(const char* what, long value) {
  char number[24];
  std::snprintf(number, sizeof number, "%ld", value);
  LOG_ERROR(what, number, nullptr);
}

// Gear ratios, brakes, boost and torque from the catalogue and choice byte 0.
void DriveSetup(CAR_PHYSICS* p, const CAR_DATA* cd) {
  // Needs p->gearCount, which car_Init sets beforehand.
  car_GearRatiosApply(p, cd);
  std::memcpy(p->brakeTorqueMax, car_BrakeTorqueFull, sizeof p->brakeTorqueMax);
  car_TorqueScaleApply(p, cd);
}

}  // namespace

// The factor is stored first because the choice of multiplier reads it. A power of 100 gives 384
// without a turbo and 192 with one.
void car_TorqueScaleApply(CAR_PHYSICS* p, const CAR_DATA* cd) {
  p->boostFactor = cd->driveFactor;
  p->torqueScale = cd->power * (p->boostFactor == 0.0f ? 3.84f : 1.92f);
}

// Slot 0 is reverse, so a car with 5 forward gears fills slots 0 to 5 and zeroes 6 and 7. The cap
// at CAR_MAX_GEARS keeps the count within the table.
void car_GearRatiosApply(CAR_PHYSICS* p, const CAR_DATA* cd) {
  float gearing = car_GearingFactor[car_SetupByte(p, CAR_SETUP_GEARING)];
  uint32_t gears = std::min<uint32_t>(p->gearCount, CAR_MAX_GEARS);
  for (uint32_t i = 0; i < CAR_GEAR_SLOTS; ++i)
    p->gearRatio[i] = i <= gears ? gearing * cd->gearRatio[i] : 0.0f;
}

// A missing choice pointer means the defaults, an unknown k gives the middle choice 1, and a byte
// above 2 reads as 2, so the result can index the three-entry factor tables directly.
uint32_t car_SetupByte(const CAR_PHYSICS* physics, uint32_t k) {
  const uint8_t* bytes = physics->setupChoice ? physics->setupChoice : car_SetupDefault;
  if (k >= CAR_SETUP_CHOICES) return 1;
  return bytes[k] <= 2 ? bytes[k] : 2;
}

// setupScaled holds front spring, rear spring, front damper, rear damper. One choice scales both
// rates of an axle, so front choice 2 makes the front springs and dampers 10% stiffer together.
void car_SpringsApply(CAR_PHYSICS* physics, const CAR_DATA* carData) {
  float front = car_SpringFactor[car_SetupByte(physics, CAR_SETUP_FRONT)];
  float rear = car_SpringFactor[car_SetupByte(physics, CAR_SETUP_REAR)];
  physics->springRate[0] = physics->springRate[1] = front * carData->setupScaled[0];
  physics->springRate[2] = physics->springRate[3] = rear * carData->setupScaled[1];
  physics->damperRate[0] = physics->damperRate[1] = front * carData->setupScaled[2];
  physics->damperRate[2] = physics->damperRate[3] = rear * carData->setupScaled[3];
}

// Writes the full catalogue values over the current rates, ratios, brakes and torque, so any
// reduction made to them since is undone. Without a catalogue record nothing changes.
void car_SetupApply(CAR_PHYSICS* physics) {
  if (!physics->carData) return;
  car_SpringsApply(physics, physics->carData);
  DriveSetup(physics, physics->carData);
}

// Clears motion, contacts and forces but keeps mass, inertia, points and hull, which come from the
// catalogue and must survive a reset.
void phy_BodyReset(PHY_BODY* body) {
  body->flags = 0;
  body->contactTimer = body->contactDepth = body->contactShare = 0.0f;
  body->contactSurface = 0;
  for (int k = 0; k < 3; ++k) {
    body->contactNormal[k] = body->prevContactNormal[k] = 0.0f;
    body->contactPoint[k] = body->prevContactPoint[k] = 0.0f;
    body->prevPosition[k] = body->velocity[k] = body->localVelocity[k] = 0.0f;
    body->angularVelocity[k] = body->angularMomentum[k] = body->externalForce[k] = 0.0f;
    body->totalForce[k] = body->bodyForce[k] = body->heightMoment[k] = 0.0f;
  }
  GE_MATRIX identity;
  ge_MatrixIdentity(&identity);
  // The previous matrix starts equal to the current one, so the first step sees no movement since
  // the last.
  std::memcpy(body->prevMatrix, &identity, sizeof body->prevMatrix);
  // The matrix may still be null here: car_Init resets the state before phy_Init gets to refuse
  // such a body.
  if (body->matrix) *body->matrix = identity;
  body->orientation[0] = 1.0f;
  body->orientation[1] = body->orientation[2] = body->orientation[3] = 0.0f;
}

// Compares squared distances and takes one root at the end; a farthest point at (3, 0, 4) gives a
// radius of 5.
int phy_Init(PHY_BODY* body) {
  if (!body->matrix) return 0;
  float largest = 0.0f;
  uint32_t count = std::min<uint32_t>(body->pointCount, CAR_BODY_POINTS);
  for (uint32_t i = 0; i < count; ++i) {
    const float* p = body->points[i];
    float d = p[0] * p[0] + p[1] * p[1] + p[2] * p[2];
    if (d > largest) largest = d;
  }
  body->boundingRadius = std::sqrt(largest);
  body->reserved1 = 0;
  phy_BodyReset(body);
  return 1;
}

// Touches only what changes while driving; ratios, rates, masses and the choice pointer stay, so a
// car can be reset without another car_Init.
void car_StateReset(CAR_PHYSICS* physics) {
  CAR_PHYSICS* p = physics;
  p->shiftState = 0;
  p->rpm = 1000.0f;
  // The lowest value of the boost range, not 0.
  p->boost = 0.1f;
  p->resetOne = 1.0f;
  // First gear; 0 would be reverse.
  p->gear = 1;
  p->speedKmh = p->throttle = p->brake = p->gripModifier = p->rollFactor = 0.0f;
  p->steerAngle[0] = p->steerAngle[1] = 0.0f;
  p->overturnTimer = p->stallTimer[0] = p->stallTimer[1] = 0.0f;
  p->uprightTimer = p->slowTimer = 0.0f;
  p->throttleTime = p->engineCutTimer = p->shiftTimer = p->afterCutTimer = 0.0f;
  p->steerDisplay[0] = p->steerDisplay[1] = 0.0f;
  p->settleTime = 0.0f;
  p->flags = 0;
  // One 4-bit state per wheel, each set to 1.
  p->gripStates = 0x1111;
  for (int w = 0; w < CAR_WHEELS; ++w) {
    PHY_WHEEL* wh = &p->wheels[w];
    p->suspExtension[w] = 1.0f;
    p->wheelAngle[w] = 0.0f;
    wh->omega = wh->driveTorque = wh->brakeTorque = wh->loadShare = wh->suspForce = 0.0f;
    wh->steerOffsetX = wh->steerOffsetZ = wh->suspVelocity = 0.0f;
    wh->slipTan = wh->slipRatio = 0.0f;
  }
  phy_BodyReset(&p->body);
}

// Loads the defaults through the table's member pointers, then derives the steering values from
// this car's yaw inertia, which must be filled in already. Values changed in phy_Tweaks since the
// last set-up are lost.
int phy_InitTweak(CAR_PHYSICS* physics) {
  for (const TWEAK_ENTRY& e : phy_TweakTable) {
    if (e.carField == 1)
      physics->AirKZY = e.defaultValue;
    else if (e.carField == 2)
      physics->AirKZZ = e.defaultValue;
    else
      phy_Tweaks.*e.value = e.defaultValue;
  }
  // Index 1 is the y axis, the yaw moment. At 2000, TWStaSteer becomes 2.2428 x 2000 = 4485.6.
  float iy = physics->body.inertia[1];
  phy_TweaksScaled.TWStaSteer = phy_Tweaks.TWStaSteer * iy;
  phy_TweaksScaled.TWKinSteer = phy_Tweaks.TWKinSteer * iy;
  phy_TweaksScaled.TWStaMY = phy_Tweaks.TWStaMY * iy;
  phy_TweaksScaled.TWMaxMom = phy_Tweaks.TWMaxMom * iy;
  phy_TweaksScaled.TWMomLimStart = phy_Tweaks.TWMomLimStart * iy;
  phy_TweaksScaled.TWMomLimScale = phy_Tweaks.TWMomLimScale * iy;
  return 1;
}

// The checks come before the first write, so a record refused by them leaves the car as it was. A
// missing body matrix is noticed later, in phy_Init, when most fields are already filled. The
// catalogue record, the choice bytes and the matrices are kept as pointers and must outlive the
// car's use of them.
int car_Init(CAR_PHYSICS* physics, const CAR_DATA* carData, GE_MATRIX* const matrices[5],
             uint32_t tyreType, uint32_t colour, const uint8_t* setupChoice) {
  const CAR_DATA* cd = carData;
  // The catalogue, the colour (from replay headers) and the tyre type (from
  // the track record) are outside data: check them before any use as index.
  if (!physics || !cd) {
    LOG_ERROR("car_Init: no car data", nullptr, nullptr);
    return 0;
  }
  // Tested before the cast to unsigned further down, where a negative count would turn into a huge
  // one.
  if (cd->gearCount < 1 || cd->gearCount > CAR_MAX_GEARS) {
    RejectCatalogue("car_Init: gear count out of range", cd->gearCount);
    return 0;
  }
  // The record's own count is capped at the array size, because colour indexes tyreModel below.
  uint32_t colours = std::min<uint32_t>(cd->colourCount, CAR_MAX_COLOURS);
  if (colour >= colours) {
    RejectCatalogue("car_Init: colour variant out of range", static_cast<long>(colour));
    return 0;
  }
  if (tyreType >= TYRE_TYPE_COUNT) {
    RejectCatalogue("car_Init: tyre type out of range", static_cast<long>(tyreType));
    return 0;
  }
  // The negated comparison also refuses NaN; infinity needs the second test. The mass is a divisor
  // later on.
  if (!(cd->mass > 0.0f) || !std::isfinite(cd->mass)) {
    LOG_ERROR("car_Init: the car has no mass", nullptr, nullptr);
    return 0;
  }
  for (float f : cd->inertiaFactor) {
    if (!(f > 0.0f) || !std::isfinite(f)) {
      LOG_ERROR("car_Init: the car has no moment of inertia", nullptr, nullptr);
      return 0;
    }
  }

  CAR_PHYSICS* p = physics;
  p->carData = cd;
  p->setupChoice = setupChoice ? setupChoice : car_SetupDefault;
  // The divisor is negated, so a numerator and denominator of opposite sign give a positive ratio.
  p->catalogueRatio = SafeDiv(cd->ratioNumerator, -cd->ratioDenominator);
  p->torqueCurve = car_TorqueCurve;
  p->tyreType = tyreType;
  // The constant is 1 / 7000. An engineValue of 6500 gives exactly 1.0, and 7900 gives (1.2 - 1) x
  // 0.75 + 1 = 1.15.
  p->engineNoteScale = ((cd->engineValue + 500.0f) * 0.00014285714f - 1.0f) * 0.75f + 1.0f;
  p->rollFactor = 0.0f;

  uint32_t wheelModel = cd->tyreModel[colour][tyreType];
  // Integer division groups the models by hundreds: 100 to 199 get the smaller wheel.
  p->wheelRadius = wheelModel / 100 == 1 ? 0.306f : 0.34f;
  p->fixedPointTwo = 0.2f;

  p->gearCount = static_cast<uint32_t>(cd->gearCount);
  p->body.pointCount = CAR_BODY_POINTS;
  p->body.mass = cd->mass;
  p->body.invMass = 1.0f / cd->mass;

  for (int w = 0; w < CAR_WHEELS; ++w) {
    PHY_WHEEL* wh = &p->wheels[w];
    wh->suspLength = cd->axleValue[w < 2 ? 0 : 1];
    wh->mount[0] = cd->wheelPoint[w][0];
    // Uses the wheel radius, which therefore has to be chosen before this loop.
    wh->mount[1] = cd->wheelPoint[w][1] - p->wheelRadius;
    wh->mount[2] = cd->wheelPoint[w][2];
  }
  // Twice the rear axle's share of the wheelbase. With mounts at z 1.2 and -1.3 it is 2.6 / 2.5 =
  // 1.04, and a car with its weight centred gives 1.0.
  p->frontLoadFactor = SafeDiv(2.0f * std::fabs(p->wheels[3].mount[2]),
                               p->wheels[0].mount[2] - p->wheels[3].mount[2]);
  p->mountHeight = p->wheels[0].mount[1] + 0.2f;

  std::memcpy(p->body.points, cd->bodyPoint, sizeof p->body.points);
  for (int i = 0; i < CAR_HULL_PLANES; ++i) {
    for (int k = 0; k < 3; ++k) p->body.hullNormal[i][k] = cd->plane[i].value[k];
    // The fourth word of a hull entry is copied as it stands.
    std::memcpy(&p->body.hullOffset[i], &cd->plane[i].word, sizeof(float));
  }
  // Comes before phy_InitTweak, which scales the steering values by inertia[1].
  for (int k = 0; k < 3; ++k) {
    p->body.inertia[k] = cd->inertiaFactor[k] * cd->mass;
    p->body.invInertia[k] = SafeDiv(1.0f, p->body.inertia[k]);
  }
  p->wheelCircumference = p->wheelRadius * 6.2831855f;
  p->axleRatio = cd->transmissionDivisor;
  p->driveLayout = cd->driveLayout;
  p->boostSpoolDivisor = cd->driveValue * 40.0f;
  p->antiRollFront = cd->copied4B4[0];
  p->antiRollRear = cd->copied4B4[1];

  car_SpringsApply(p, cd);
  // Fills gearRatio and boostFactor, both of which the shift speeds below read.
  DriveSetup(p, cd);

  p->body.matrix = matrices ? matrices[0] : nullptr;
  // Entry 0 of the array is the body, so wheel w takes entry 1 + w.
  for (int w = 0; w < CAR_WHEELS; ++w) p->wheels[w].matrix = matrices ? matrices[1 + w] : nullptr;

  car_StateReset(p);
  if (!phy_Init(&p->body)) {
    LOG_ERROR("phy_Init failed!", nullptr, nullptr);
    return 0;
  }

  float revs = p->boostFactor == 0.0f ? 6500.0f : 6750.0f;
  // Road speed in km/h at the shift revs with a gear ratio of 1. Radius 0.34 and axle ratio 4 at
  // 6500 rpm give about 208, so a gear of ratio 2 shifts at about 104.
  float s = SafeDiv(p->wheelCircumference * 3.6f, p->axleRatio * 60.0f) * revs;
  // shiftSpeed starts at first gear while gearRatio starts at reverse, hence the i + 1. Gears the
  // car lacks get 0.
  for (uint32_t i = 0; i < CAR_MAX_GEARS; ++i)
    p->shiftSpeed[i] = i < p->gearCount ? SafeDiv(s, p->gearRatio[i + 1]) : 0.0f;

  if (!phy_InitTweak(p)) {
    LOG_ERROR("phy_InitTweak failed!", nullptr, nullptr);
    return 0;
  }
  return 1;
}
