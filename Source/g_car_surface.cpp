// Built-in surface, grip and tyre tables of the car physics.
#include "Source/g_car_surface.h"

#include "Source/g_Log.h"

#define S_ROW(f, sink, scale, bump, bumpy) {f, sink, scale, bump, (bumpy) ? 1u : 0u}
#define S_NONE S_ROW(0.01f, 0.0f, 1.0f, 0.0f, 0)

const SURFACE_ENTRY car_SurfaceTable[SURFACE_COUNT] = {
    S_ROW(0.45f, 0.02f, 0.35f, 0.035f, 1),   // 0
    S_ROW(0.9f, 0.0f, 1.0f, 0.0f, 0),        // 1
    S_ROW(0.8f, 0.005f, 0.5f, 0.025f, 0),    // 2
    S_ROW(0.6f, 0.04f, 0.2f, 0.005f, 0),     // 3
    S_ROW(0.7f, 0.02f, 0.45f, 0.015f, 0),    // 4
    S_ROW(0.7f, 0.0f, 0.45f, 0.01f, 0),      // 5
    S_ROW(0.8f, 0.0f, 0.4f, 0.05f, 1),       // 6
    S_ROW(0.6f, 0.02f, 0.3f, 0.005f, 0),     // 7
    S_ROW(0.6f, 0.02f, 0.3f, 0.01f, 0),      // 8
    S_ROW(0.6f, 0.04f, 0.2f, 0.015f, 1),     // 9
    S_ROW(0.6f, 0.02f, 0.25f, 0.01f, 0),     // 10
    S_ROW(0.6f, 0.04f, 0.3f, 0.02f, 1),      // 11
    S_ROW(0.8f, 0.04f, 0.4f, 0.02f, 1),      // 12
    S_ROW(0.9f, 0.0f, 1.0f, 0.04f, 1),       // 13
    S_ROW(0.45f, 0.02f, 0.35f, 0.02f, 1),    // 14
    S_ROW(0.6f, 0.01f, 0.4f, 0.015f, 0),     // 15
    S_ROW(0.55f, 0.02f, 0.4f, 0.017f, 0),    // 16
    S_ROW(0.55f, 0.02f, 0.35f, 0.017f, 0),   // 17
    S_ROW(0.45f, 0.04f, 0.4f, 0.02f, 1),     // 18
    S_ROW(0.7f, 0.04f, 0.55f, 0.01f, 1),     // 19
    S_ROW(0.7f, 0.0f, 0.5f, 0.01f, 0),       // 20
    S_ROW(0.7f, 0.02f, 0.45f, 0.01f, 0),     // 21
    S_ROW(0.7f, 0.04f, 0.25f, 0.01f, 1),     // 22
    S_ROW(0.01f, 0.0f, 1.0f, 0.0f, 0),       // 23
    S_ROW(0.3f, 0.02f, 0.15f, 0.025f, 1),    // 24
    S_ROW(0.35f, 0.02f, 0.151f, 0.018f, 1),  // 25
    S_ROW(0.35f, 0.02f, 0.15f, 0.018f, 1),   // 26
    S_ROW(0.3f, 0.02f, 0.161f, 0.018f, 1),   // 27
    S_ROW(0.35f, 0.02f, 0.15f, 0.018f, 1),   // 28
    S_ROW(0.55f, 0.01f, 0.207f, 0.0f, 0),    // 29
    S_NONE,                                  // 30
    S_NONE,                                  // 31
    S_ROW(0.5f, 0.1f, 0.5f, 0.0f, 0),        // 32
    S_ROW(0.3f, 0.0f, 1.0f, 0.0f, 0),        // 33
    S_ROW(0.8f, 0.0f, 1.0f, 0.0f, 0),        // 34
    S_ROW(0.3f, 0.04f, 0.6f, 0.0f, 0),       // 35
    S_ROW(0.6f, 0.0f, 1.2f, 0.0f, 0),        // 36
    S_ROW(0.9f, 0.0f, 1.2f, 0.0f, 0),        // 37
    S_ROW(0.9f, 0.0f, 1.2f, 0.0f, 0),        // 38
    S_ROW(0.9f, 0.04f, 0.4f, 0.0f, 0),       // 39
    S_ROW(0.8f, 0.04f, 0.8f, 0.0f, 0),       // 40
    S_ROW(0.7f, 0.08f, 0.7f, 0.0f, 0),       // 41
    S_ROW(1.2f, 0.0f, 0.9f, 0.0f, 0),        // 42
    S_ROW(1.3f, 0.0f, 1.1f, 0.0f, 0),        // 43
    S_ROW(1.3f, 0.0f, 1.1f, 0.0f, 0),        // 44
    S_ROW(1.1f, 0.08f, 0.7f, 0.0f, 0),       // 45
    S_ROW(0.6f, 0.03f, 0.6f, 0.0f, 0),       // 46
    S_NONE, S_NONE, S_NONE, S_NONE, S_NONE,  // 47..51
    S_NONE, S_NONE, S_NONE, S_NONE, S_NONE,  // 52..56
    S_NONE, S_NONE, S_NONE, S_NONE, S_NONE,  // 57..61
    S_ROW(0.4f, 0.0f, 0.2f, 0.0f, 0),        // 62
};

// ---------------------------------------------------------------------------
// Grip. One row per surface 0..30: the dry grip of the five tyre types
// (tarmac, intermediate, gravel, snow, heavy snow), the precipitation
// variation of the tarmac tyre, and the rolling resistance factor.
//
// Our choices, so that every surface drives credibly:
// - Tarmac (1) grips most for road tyres; gravel tyres lose a little there.
//   Gravel (2) gives road tyres about 70 % of their tarmac grip and slides
//   (sliding grip 80 % of static). Snow (7) and ice (8) leave road tyres
//   with 0.25..0.35, while snow tyres keep about 1.35..1.55.
// - Loose or soft ground (3 deep gravel, 4 dirt, 9 mud, 0/10/11 grass and
//   verges) grips less than gravel for road tyres and is kinder to gravel
//   and snow tyres; packed ground and cobbles (5, 6) sit below tarmac.
// - Surfaces 12..29 are terrain, kerbs and barriers beside the road and
//   grip the same for every tyre type: rumble strips (13) near tarmac,
//   rough terrain around 1.0, bushes and soft sand lower, barriers (24..29)
//   low so that a car scrubs along them.
// - Precipitation lowers grip: the other tyre types vary by 85 %, 70 %, 50 %
//   and 40 % of the tarmac tyre's variation (winter tyres care least); the
//   terrain rows vary the same for all tyres.
// - Sliding grip is 80 % of static grip everywhere except road and
//   intermediate tyres on tarmac (85.6 % and 84 %).
// - Rolling resistance factor: 1.0 on hard surfaces, up to 5 in mud. The
//   speed term (rollSpeed times the car's rollFactor) is 0 in every row:
//   no car sets a rollFactor, so it would have no effect anyway.
// Every location uses the same rows, except that Italy's (location 3)
// gravel tyres slide a little less on tarmac (0.825).
namespace {

struct GRIP_ROW {
  float grip[GRIP_TYRE_TYPES];
  float variation;  // tarmac tyre; the others scale it unless `sameAll`
  float roll;
  bool sameAll;     // terrain: identical entries for every tyre type
};

const GRIP_ROW kGripRows[GRIP_SURFACES] = {
    {{0.808f, 1.203f, 1.502f, 1.35f, 1.449f}, -0.137f, 3.0f, false},  // 0 verge, grass (bumpy)
    {{2.151f, 2.025f, 1.9f, 1.7f, 1.6f}, -0.366f, 1.0f, false},       // 1 tarmac
    {{1.55f, 1.71f, 1.775f, 1.35f, 1.305f}, -0.264f, 2.0f, false},    // 2 gravel
    {{1.25f, 1.4f, 1.6f, 1.3f, 1.25f}, -0.2f, 3.5f, false},           // 3 deep gravel
    {{1.35f, 1.5f, 1.65f, 1.3f, 1.25f}, -0.3f, 2.5f, false},          // 4 dirt
    {{1.9f, 1.85f, 1.75f, 1.6f, 1.5f}, -0.3f, 1.2f, false},           // 5 packed ground
    {{1.7f, 1.7f, 1.65f, 1.5f, 1.45f}, -0.35f, 1.2f, false},          // 6 cobbles (bumpy)
    {{0.35f, 0.45f, 0.45f, 1.35f, 1.45f}, -0.06f, 3.0f, false},       // 7 snow
    {{0.25f, 0.35f, 0.35f, 1.35f, 1.55f}, -0.043f, 1.0f, false},      // 8 ice
    {{0.9f, 1.1f, 1.3f, 1.2f, 1.25f}, -0.15f, 5.0f, false},           // 9 mud (bumpy)
    {{0.9f, 1.05f, 1.2f, 1.2f, 1.25f}, -0.2f, 3.5f, false},           // 10 grass
    {{0.85f, 1.0f, 1.2f, 1.15f, 1.2f}, -0.15f, 3.5f, false},          // 11 rough grass (bumpy)
    {{1.1f, 1.1f, 1.1f, 1.1f, 1.1f}, -0.15f, 3.0f, true},             // 12 rough ground
    {{1.8f, 1.8f, 1.8f, 1.8f, 1.8f}, -0.3f, 1.2f, true},              // 13 rumble strip
    {{0.8f, 0.8f, 0.8f, 0.8f, 0.8f}, -0.12f, 3.0f, true},             // 14 rough verge
    {{1.0f, 1.0f, 1.0f, 1.0f, 1.0f}, -0.15f, 3.0f, true},             // 15 terrain
    {{1.0f, 1.0f, 1.0f, 1.0f, 1.0f}, -0.15f, 3.0f, true},             // 16 terrain
    {{1.0f, 1.0f, 1.0f, 1.0f, 1.0f}, -0.15f, 3.0f, true},             // 17 terrain
    {{0.7f, 0.7f, 0.7f, 0.7f, 0.7f}, -0.1f, 4.0f, true},              // 18 bushes
    {{1.0f, 1.0f, 1.0f, 1.0f, 1.0f}, -0.15f, 3.0f, true},             // 19 rough terrain
    {{1.2f, 1.2f, 1.2f, 1.2f, 1.2f}, -0.2f, 1.5f, true},              // 20 hard terrain
    {{1.1f, 1.1f, 1.1f, 1.1f, 1.1f}, -0.15f, 2.5f, true},             // 21 terrain
    {{0.9f, 0.9f, 0.9f, 0.9f, 0.9f}, -0.15f, 4.0f, true},             // 22 soft sand
    {{1.0f, 1.0f, 1.0f, 1.0f, 1.0f}, -0.17f, 1.0f, true},             // 23 neutral
    {{0.6f, 0.6f, 0.6f, 0.6f, 0.6f}, 0.0f, 1.0f, true},               // 24 barrier
    {{0.6f, 0.6f, 0.6f, 0.6f, 0.6f}, 0.0f, 1.0f, true},               // 25 barrier
    {{0.6f, 0.6f, 0.6f, 0.6f, 0.6f}, 0.0f, 1.0f, true},               // 26 barrier
    {{0.6f, 0.6f, 0.6f, 0.6f, 0.6f}, 0.0f, 1.0f, true},               // 27 barrier
    {{0.6f, 0.6f, 0.6f, 0.6f, 0.6f}, 0.0f, 1.0f, true},               // 28 barrier
    {{0.8f, 0.8f, 0.8f, 0.8f, 0.8f}, 0.0f, 1.0f, true},               // 29 wall
    {{1.0f, 1.0f, 1.0f, 1.0f, 1.0f}, 0.0f, 1.0f, true},               // 30 neutral
};

const float kVariationScale[GRIP_TYRE_TYPES] = {1.0f, 0.85f, 0.7f, 0.5f, 0.4f};

GRIP_BLOCK g_gripBlocks[GRIP_LOCATIONS];
bool g_gripBuilt = false;
uint32_t g_gripLocation = 1;

void gripBuild() {
  if (g_gripBuilt) return;
  for (uint32_t loc = 0; loc < GRIP_LOCATIONS; ++loc) {
    GRIP_BLOCK& b = g_gripBlocks[loc];
    for (uint32_t m = 0; m < GRIP_SURFACES; ++m) {
      const GRIP_ROW& row = kGripRows[m];
      for (uint32_t t = 0; t < GRIP_TYRE_TYPES; ++t) {
        GRIP_ENTRY& e = b.entry[5 * m + t];
        e.grip = row.grip[t];
        e.gripVariation = row.sameAll ? row.variation : row.variation * kVariationScale[t];
        e.slideRatio = 0.8f;
        e.rollBase = row.roll;
        e.rollSpeed = 0.0f;
      }
    }
    b.entry[5 * 1 + 0].slideRatio = 0.856f;
    b.entry[5 * 1 + 1].slideRatio = 0.84f;
    b.entry[5 * 1 + 2].slideRatio = (loc + 1 == 3) ? 0.825f : 0.8f;
    b.trailing = 0.0f;
  }
  g_gripBuilt = true;
}

}  // namespace

const GRIP_BLOCK* car_GripBlockGet(uint32_t location) {
  if (location < 1 || location > GRIP_LOCATIONS) return nullptr;
  gripBuild();
  return &g_gripBlocks[location - 1];
}

const GRIP_BLOCK* car_GripBlockCurrent() {
  gripBuild();
  return &g_gripBlocks[g_gripLocation - 1];
}

int car_GripBlockSelect(uint32_t location) {
  gripBuild();
  if (location < 1 || location > GRIP_LOCATIONS) {
    LOG_WARNING("car_GripBlockSelect: unknown location, using location 1", nullptr, nullptr);
    g_gripLocation = 1;
    return 0;
  }
  g_gripLocation = location;
  return 1;
}

const GRIP_ENTRY* car_GripEntry(uint32_t surface, uint32_t tyreType) {
  if (surface >= GRIP_SURFACES || tyreType >= GRIP_TYRE_TYPES) return nullptr;
  return &car_GripBlockCurrent()->entry[5 * surface + tyreType];
}

float car_GripStatic(uint32_t surface, uint32_t tyreType, float gripModifier) {
  const GRIP_ENTRY* e = car_GripEntry(surface, tyreType);
  if (!e) return 1.0f;
  return e->grip + 0.7f * gripModifier * e->gripVariation;
}

float car_GripSliding(uint32_t surface, uint32_t tyreType, float gripModifier) {
  const GRIP_ENTRY* e = car_GripEntry(surface, tyreType);
  if (!e) return 1.0f;
  return (e->grip + 0.7f * gripModifier * e->gripVariation) * e->slideRatio;
}

const TYRE_COEFF car_TyreCoeffTable[TYRE_COEFF_ROWS] = {
    {0.40334f, 0.304949f, 1.026187f, 1.070728f},  {0.409451f, 0.309424f, 1.026608f, 1.071902f},
    {0.415768f, 0.314047f, 1.027045f, 1.073118f}, {0.4223f, 0.318824f, 1.027496f, 1.074381f},
    {0.429059f, 0.323766f, 1.027964f, 1.075691f}, {0.436058f, 0.32888f, 1.02845f, 1.077052f},
    {0.44331f, 0.334176f, 1.028954f, 1.078468f},  {0.45083f, 0.339664f, 1.029477f, 1.079941f},
    {0.458633f, 0.345356f, 1.030022f, 1.081475f}, {0.466735f, 0.351263f, 1.030588f, 1.083074f},
    {0.475156f, 0.357399f, 1.031178f, 1.084744f}, {0.483915f, 0.363778f, 1.031793f, 1.086487f},
    {0.493033f, 0.370414f, 1.032434f, 1.08831f},  {0.502534f, 0.377325f, 1.033104f, 1.090219f},
    {0.512443f, 0.384528f, 1.033804f, 1.09222f},  {0.522788f, 0.392043f, 1.034537f, 1.094319f},
    {0.5336f, 0.399893f, 1.035305f, 1.096525f},   {0.544912f, 0.4081f, 1.036111f, 1.098845f},
    {0.55676f, 0.416691f, 1.036957f, 1.101291f},  {0.569186f, 0.425695f, 1.037847f, 1.103871f},
};
