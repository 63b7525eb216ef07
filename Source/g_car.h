// The car physics record that every car of a race carries, the car set-up
// from its catalogue record and the set-up choices, the state and body
// resets, and the table of named tuning values that all cars share.
//
// Units: metres, seconds, kilograms, radians, newtons; y up. Body frame: x
// right, y up, z forward. Wheels 0 and 1 are the front wheels, 0 and 3 on
// one side. These records live in memory only and are never stored as bytes.
#pragma once

#include <cstdint>

#include "PC/Source/3DEngine/GeoEngine/GE_Types.h"
#include "PC/Source/Geo/WorldCollision.h"

struct CAR_DATA;     // the "Cars.Bin" record
struct DRIVER_INFO;  // the "Drivers.Bin" record

enum {
  CAR_WHEELS = 4,
  CAR_BODY_POINTS = 12,
  CAR_HULL_PLANES = 10,
  CAR_GEAR_SLOTS = 8,   // gearRatio: reverse and up to seven forward gears
  CAR_MAX_GEARS = 7,    // forward gears a catalogue record may have
  CAR_SETUP_CHOICES = 3,
  CAR_TORQUE_POINTS = 124
};

// Control bits of CAR_CONTROLS::bits.
enum {
  CAR_CONTROL_FLAG0 = 1u << 0,      // copied into CAR_PHYSICS::flags bit 0
  CAR_CONTROL_SHIFT_UP = 1u << 1,
  CAR_CONTROL_SHIFT_DOWN = 1u << 2,
  CAR_CONTROL_CLUTCH = 1u << 4      // disengages the drivetrain
};

// Bits of CAR_PHYSICS::flags.
enum {
  CAR_FLAG_CONTROL0 = 1u << 0,
  CAR_FLAG_UPSIDE_DOWN = 1u << 2,
  CAR_FLAG_DISENGAGED = 1u << 3,
  CAR_FLAG_HELD = 1u << 4,          // held at the start: all wheels braked
  CAR_FLAG_IDLING = 1u << 5,
  CAR_FLAG_STUCK = 1u << 6,
  CAR_FLAG_WHEEL0_GROUND = 1u << 16  // wheel w on the ground: bit 16 + w
};

// Set-up choice bytes: 0 gearing, 1 front suspension, 2 rear suspension.
enum { CAR_SETUP_GEARING = 0, CAR_SETUP_FRONT = 1, CAR_SETUP_REAR = 2 };

// The control input of one car, written every tick before the physics step.
struct CAR_CONTROLS {
  uint32_t bits;    // CAR_CONTROL_*
  float throttle;   // pedal 0..1
  float brake;      // pedal 0..1
  float handbrake;  // 0..1
  float steer;      // -1..1
};
static_assert(sizeof(CAR_CONTROLS) == 20, "the control record is five words");

// One wheel: suspension, spin and its ground probe.
struct PHY_WHEEL {
  float omega;         // angular velocity, rad/s; positive rolls the car forward
  float driveTorque;   // from the drivetrain
  float brakeTorque;   // magnitude, from the drivetrain
  float loadShare;     // static load, negative downwards
  float suspForce;     // >= 0
  float suspLength;    // travel, per axle from the catalogue
  float steerOffsetX;  // sideways shift of the contact point from steering
  float steerOffsetZ;  // forward shift of the contact point from steering
  float suspVelocity;  // compression velocity
  float slipTan;       // relaxed tangent of the slip angle
  float slipRatio;     // longitudinal slip ratio
  float mount[3];      // mount point, body frame, already lowered by the wheel radius
  GE_MATRIX* matrix;   // the wheel's display matrix
  float groundNormal[3];  // world normal of the ground under the wheel
  WCOL_QUERY probe;    // the wheel's ray into the collision map
};

// The rigid body of a car.
struct PHY_BODY {
  uint32_t flags;         // contact flags
  uint32_t pointCount;    // CAR_BODY_POINTS
  float mass;
  float invMass;
  float boundingRadius;   // largest distance of a body point from the origin
  float contactTimer;
  float contactDepth;
  float contactShare;
  uint32_t contactSurface;
  float contactNormal[3];
  float prevContactNormal[3];
  float contactPoint[3];
  float prevContactPoint[3];
  float prevMatrix[12];   // the matrix at the last step: right, up, forward, position
  float prevPosition[3];
  float inertia[3];       // principal moments: catalogue factors x mass
  float invInertia[3];
  float velocity[3];      // world
  float localVelocity[3]; // body frame; z is the forward speed
  float angularVelocity[3];  // body frame
  float angularMomentum[3];  // body frame
  float externalForce[3];    // world: gravity, drag, downforce
  float totalForce[3];
  float bodyForce[3];
  float heightMoment[3];
  uint32_t reserved0;     // no reader
  GE_MATRIX* matrix;      // the car model's display matrix
  float points[CAR_BODY_POINTS][3];      // body frame
  float hullNormal[CAR_HULL_PLANES][3];  // body frame
  float hullOffset[CAR_HULL_PLANES];     // p outside when hullNormal . p - hullOffset >= 0
  WCOL_QUERY pointProbes[CAR_BODY_POINTS];
  uint32_t reserved1;     // cleared by phy_Init
  float orientation[4];   // unit quaternion w, x, y, z
};

// The broadcast state of a car in unpacked form (the quantised state of its
// last step, or the received state of a remote car).
struct CAR_STATE {
  uint32_t received;       // not written by the unpacking; non-zero once received
  float position[3];
  float direction[3];
  float orientation[4];
  float speed;
  float engineNote;
  float boost;
  float steer[2];
  float effectLevel[CAR_WHEELS];
  float signedEffect[CAR_WHEELS];
  float suspExtension[CAR_WHEELS];
  int32_t surface[CAR_WHEELS];
  uint32_t gear;
  uint8_t visualFlags;     // damage and visual flags
  uint8_t motionFlags;
  uint8_t brokenMask;
};

// The physics part of a car's player record.
struct CAR_PHYSICS {
  float speedKmh;          // |forward body velocity| x 3.6
  float rpm;
  float boost;             // 0.1..100
  float resetOne;          // 1.0 after the state reset; no reader
  float steerAngle[2];     // front-left, front-right
  float throttle;          // effective, 0..1
  float brake;             // effective, 0..1
  float gripModifier;      // precipitation copied every step
  float rollFactor;        // multiplier of the rolling-speed term; 0 after reset
  uint32_t gear;           // 0 reverse, 1 first .. gearCount
  float torqueScale;       // peak torque: catalogue x 3.84 (x 1.92 with boost)
  float boostFactor;       // 0: no turbo
  float gearRatio[CAR_GEAR_SLOTS];  // reverse first, times the gearing factor
  float springRate[CAR_WHEELS];
  float damperRate[CAR_WHEELS];
  float brakeTorqueMax[CAR_WHEELS];  // 3000, 3000, 4000, 4000
  uint32_t driveLayout;    // 0 front-biased, 1 rear-biased, 2 centre differential
  float shiftSpeed[CAR_MAX_GEARS];  // up-shift speed in km/h of gears 1..7
  float axleRatio;
  float wheelRadius;       // 0.34, or 0.306 for small wheel models
  float fixedPointTwo;     // 0.2 from car_Init; no reader
  float wheelCircumference;
  float AirKZY;            // downforce coefficient (tweak entry 4)
  float AirKZZ;            // air drag coefficient (tweak entry 5)
  float frontLoadFactor;   // 2 |rear-right mount z| / (front-left z - rear-right z)
  float mountHeight;       // front-left mount height (lowered) + 0.2
  float antiRollFront;
  float antiRollRear;
  float catalogueRatio;    // catalogue 0x49C / -catalogue 0x4A0
  float boostSpoolDivisor; // catalogue value x 40
  float engineNoteScale;
  uint32_t gearCount;      // forward gears, 1..7
  uint32_t transmission;   // 0 automatic, else manual; set before car_Init
  uint32_t tyreType;       // 0 tarmac, 1 intermediate, 2 gravel, 3 snow, 4 heavy snow
  const int16_t* torqueCurve;   // CAR_TORQUE_POINTS values / 16384
  const uint8_t* setupChoice;   // three choice bytes; read through car_SetupByte
  uint32_t flags;          // CAR_FLAG_*
  uint32_t gripStates;     // four 4-bit tyre states; 0x1111 after reset
  uint32_t shiftState;     // 0 in gear, 1 shifting up, 2 shifting down
  float overturnTimer;
  float stallTimer[2];
  float uprightTimer;
  float slowTimer;
  float shiftTimer;        // seconds left of the current shift
  float throttleTime;      // seconds the throttle has been above 0.1
  float engineCutTimer;    // while positive the engine gives no torque
  float afterCutTimer;     // 0 after reset; no reader
  float suspExtension[CAR_WHEELS];  // 1.0 = fully extended
  float wheelAngle[CAR_WHEELS];     // displayed wheel rotation
  float steerDisplay[2];            // displayed front steering
  PHY_BODY body;
  PHY_WHEEL wheels[CAR_WHEELS];     // front left, front right, rear left, rear right
  const CAR_DATA* carData;          // the car's own catalogue record
  // Race fields.
  float gripSource;        // the race value copied into gripModifier every step
  float settleTime;        // seconds counted in the countdown mode
  float trackDistance;     // tie-break of the positions sort
  uint32_t drivingAid;     // 1 for humans with the driving aid on
  CAR_CONTROLS controls;
  const DRIVER_INFO* driverInfo;  // computer cars: the driver's record
  // Co-driver comments.
  uint32_t commentKind;    // humans: pending comment kind; computers: simulated time
  float commentPause;      // seconds before the next comment may be spoken
  char networkInitials[2];
  CAR_STATE state;
};

// The built-in engine torque curve (fractions x 16384, one entry per 78.125 rpm).
extern const int16_t car_TorqueCurve[CAR_TORQUE_POINTS];
// Set-up factors indexed by a choice byte.
extern const float car_GearingFactor[CAR_SETUP_CHOICES];  // 1.1, 1.025, 0.95
extern const float car_SpringFactor[CAR_SETUP_CHOICES];   // 0.9, 1.0, 1.1
// The choices of a car given none: {1, 1, 1}.
extern const uint8_t car_SetupDefault[CAR_SETUP_CHOICES];

// Choice byte k of the car's set-up, clamped to 0..2 (the bytes come from
// preferences and replay files).
uint32_t car_SetupByte(const CAR_PHYSICS* physics, uint32_t k);

// Whether a drive layout drives wheel w: 0 the front pair, 1 the rear pair,
// 2 all four; other layouts drive none.
inline bool car_WheelDriven(uint32_t layout, uint32_t w) {
  return layout == 2 || (layout == 0 && w < 2) || (layout == 1 && w >= 2);
}

// Full brake torque of each wheel, before any brake damage.
extern const float car_BrakeTorqueFull[CAR_WHEELS];  // 3000, 3000, 4000, 4000

// Boost factor and peak torque from the catalogue, before any drivetrain
// damage.
void car_TorqueScaleApply(CAR_PHYSICS* physics, const CAR_DATA* carData);

// Gear ratios from the catalogue scaled by the gearing choice; the slots
// past the gear count are 0.
void car_GearRatiosApply(CAR_PHYSICS* physics, const CAR_DATA* carData);

// Sets a car up from its catalogue record. matrices: the five display
// matrices of the loaded model, body first, then wheels 0..3. tyreType 0..4;
// colour below the record's colour count (and 4); setupChoice three bytes or
// none for {1, 1, 1}. A record with a gear count outside 1..7, a non-positive
// mass or moment of inertia, or an out-of-range colour or tyre type is
// refused: 0 after a report.
int car_Init(CAR_PHYSICS* physics, const CAR_DATA* carData, GE_MATRIX* const matrices[5],
             uint32_t tyreType, uint32_t colour, const uint8_t* setupChoice);
// Per race: the springs, gear ratios, brakes and boost from the catalogue
// record and the set-up choices again. Clearing the car's collision and
// damage area and copying the driver's damage block into it is left to the
// race start, which owns that area (CAR_COLLISION_AREA).
void car_SetupApply(CAR_PHYSICS* physics);
// Spring and damper rates from the catalogue and choice bytes 1 and 2.
void car_SpringsApply(CAR_PHYSICS* physics, const CAR_DATA* carData);
// Resets the dynamic state and the body (first gear, 1000 rpm).
void car_StateReset(CAR_PHYSICS* physics);
// Resets a body: at rest, identity orientation, display matrix at the origin.
void phy_BodyReset(PHY_BODY* body);
// Bounding radius and reset; 0 when the body has no display matrix.
int phy_Init(PHY_BODY* body);
// Sets every tuning value to its default and the inertia-scaled copies from
// this car. Always 1.
int phy_InitTweak(CAR_PHYSICS* physics);

// The tuning values shared by all cars.
struct PHY_TWEAKS {
  float WheelScale, Dummy3, WheelInertia, ExpK, RollK, EngineF;
  float vDummy1x, vDummy1y, vDummy1z, Dummy4, Dummy5, Dummy6, Dummy7;
  float MomentXDist, MomentZDist;
  float TWStaSteer, TWKinSteer, TWStaMY, TWMaxMom, TWMomLimStart, TWMomLimScale;
  float StaticSlipAngF, StaticSlipAngR, Dummy1, Dummy2, NSteps, SteerTweak;
  float TireRelaxK, AlignMomScale, LatPosK, LongPosK, LatNegK, LongNegK;
};
// The TW* values times the yaw moment of inertia of the car set up last.
// Every car reads these, the computer cars too: with cars of different yaw
// inertia in one race all of them use the last car's.
struct PHY_TWEAKS_SCALED {
  float TWStaSteer, TWKinSteer, TWStaMY, TWMaxMom, TWMomLimStart, TWMomLimScale;
};
extern PHY_TWEAKS phy_Tweaks;
extern PHY_TWEAKS_SCALED phy_TweaksScaled;

// One named tuning value. Entries 4 and 5 set fields of the car being set
// up (carField 1 AirKZY, 2 AirKZZ) instead of a shared value.
enum { PHY_TWEAK_COUNT = 35, PHY_TWEAK_NAME_SIZE = 16 };
struct TWEAK_ENTRY {
  char name[PHY_TWEAK_NAME_SIZE];
  float PHY_TWEAKS::*value;  // null for the car fields
  uint32_t carField;         // 0 shared, 1 AirKZY, 2 AirKZZ
  float defaultValue;
};
extern const TWEAK_ENTRY phy_TweakTable[PHY_TWEAK_COUNT];
