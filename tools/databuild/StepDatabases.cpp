// Build step "databases": "Data\Car\Cars.Bin", "Data\Location\Tracks.Bin"
// and "Data\Drivers\Drivers.Bin".
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "Source/g_Log.h"
#include "Source/g_car_surface.h"
#include "Source/g_gamelogic.h"
#include "tools/databuild/DataBuild.h"
#include "tools/databuild/DemoDatabases.h"
#include "tools/databuild/TrackGen.h"
#include "tools/databuild/TrackGenMeasure.h"

namespace {

struct CAR_SHEET {
  const char* name;
  const char* colours[CAR_MAX_COLOURS];
  float mass;       // kg
  float power;      // peak drive torque value
  float engine;     // engine note base
  int gears;        // forward gears
  float ratios[CAR_MAX_GEAR_RATIOS];  // reverse, then the forward gears
  float finalDrive;
  uint32_t layout;  // drive layout 0, 1 or 2
  float boost;      // 0: no turbo
  float length, width, height, wheelbase, track;
  float dampers[2], antiRoll[2];  // front, rear
  uint8_t rating;            // simulated stage times: percent of the base time, lower for the quicker cars
  uint32_t tyreBase;         // 100..199: the smaller wheels
};

const CAR_SHEET kCars[] = {
    {"Varg GT", {"Varg GT Red", "Varg GT White", "Varg GT Black", "Varg GT Green"},
     1230, 245, 6800, 6, {-3.15f, 3.36f, 2.19f, 1.63f, 1.29f, 1.05f, 0.88f}, 4.21f, 1, 0,
     4.25f, 1.78f, 1.32f, 2.55f, 1.52f, {3600, 3300}, {5200, 3900}, 94, 210},
    {"Lodjur RS", {"Lodjur RS Blue", "Lodjur RS Yellow", nullptr, nullptr},
     1190, 290, 7200, 6, {-3.3f, 3.58f, 2.38f, 1.76f, 1.38f, 1.11f, 0.92f}, 4.44f, 2, 1.0f,
     4.05f, 1.77f, 1.40f, 2.50f, 1.50f, {3900, 3700}, {6000, 4800}, 90, 220},
    {"Orre 4x4", {"Orre 4x4 Silver", "Orre 4x4 Orange", "Orre 4x4 Blue", nullptr},
     1280, 270, 6500, 5, {-3.4f, 3.6f, 2.3f, 1.65f, 1.25f, 1.0f}, 4.5f, 2, 1.0f,
     4.30f, 1.80f, 1.42f, 2.60f, 1.54f, {3300, 3100}, {4600, 3600}, 93, 230},
    {"Tjader Turbo", {"Tjader Turbo Red", "Tjader Turbo Grey", nullptr, nullptr},
     1340, 310, 6000, 5, {-3.55f, 3.45f, 2.12f, 1.49f, 1.15f, 0.94f}, 4.1f, 1, 1.0f,
     4.45f, 1.76f, 1.38f, 2.65f, 1.50f, {3200, 3500}, {4200, 4400}, 91, 240},
    {"Falk S", {"Falk S White", "Falk S Purple", "Falk S Black", nullptr},
     980, 175, 7800, 5, {-3.25f, 3.82f, 2.36f, 1.69f, 1.31f, 1.07f}, 4.6f, 0, 0,
     3.85f, 1.68f, 1.36f, 2.43f, 1.45f, {3000, 2700}, {3800, 2600}, 97, 150},
    {"Uggla Rally", {"Uggla Rally Green", nullptr, nullptr, nullptr},
     1060, 205, 7400, 6, {-3.0f, 3.7f, 2.5f, 1.85f, 1.45f, 1.17f, 0.97f}, 4.8f, 0, 0,
     3.95f, 1.70f, 1.38f, 2.47f, 1.47f, {3300, 2900}, {4100, 3000}, 96, 160},
    {"Ren Sport", {"Ren Sport Blue", "Ren Sport Red", "Ren Sport Gold", "Ren Sport White"},
     1150, 230, 7000, 6, {-3.2f, 3.5f, 2.28f, 1.7f, 1.34f, 1.09f, 0.9f}, 4.35f, 1, 0,
     4.15f, 1.75f, 1.34f, 2.52f, 1.51f, {3500, 3200}, {5000, 3800}, 94, 250},
    {"Skata Classic", {"Skata Classic Cream", "Skata Classic Black", nullptr, nullptr},
     1020, 160, 5600, 4, {-3.6f, 3.7f, 2.1f, 1.4f, 1.0f}, 4.0f, 1, 0,
     4.00f, 1.62f, 1.40f, 2.40f, 1.38f, {2800, 2600}, {3200, 2400}, 100, 170},
};

constexpr float kGravity = 12.0f;    // m/s^2, as the physics pulls
constexpr float kTravel = 0.28f;     // m of suspension travel
constexpr float kRestSag = 0.24f;    // spring compression at rest, share of the travel
constexpr float kRideHeight = 0.1f;  // m from the body origin down to the wheel centres at rest

void setPoint(float* p, float x, float y, float z) {
  p[0] = x;
  p[1] = y;
  p[2] = z;
}

CAR_DATA makeCar(uint32_t id, const CAR_SHEET& s) {
  CAR_DATA d;
  std::memset(&d, 0, sizeof d);
  d.gearCount = s.gears;
  d.driveLayout = s.layout;
  d.driveFactor = s.boost;
  d.driveValue = s.boost != 0 ? 2.5f : 2.0f;
  d.carId = id;
  for (uint32_t v = 0; v < CAR_MAX_COLOURS && s.colours[v]; ++v) {
    std::snprintf(d.colourName[v], CAR_NAME_SIZE, "%s", s.colours[v]);
    d.colourCount = v + 1;
    for (uint32_t t = 0; t < TYRE_TYPE_COUNT; ++t) d.tyreModel[v][t] = s.tyreBase + t;
  }
  d.mass = s.mass;
  d.power = s.power;
  d.engineValue = s.engine;
  for (int g = 0; g <= s.gears; ++g) d.gearRatio[g] = s.ratios[g];
  d.transmissionDivisor = s.finalDrive;

  // Wheels 0 and 3 on the left (x < 0), 1 and 2 on the right; front at +z.
  const float hx = s.track / 2, front = s.wheelbase * 0.48f, rear = -s.wheelbase * 0.52f;
  // Suspension: kTravel of travel on every wheel, and springs that carry
  // the car at rest compressed by kRestSag of it (extension 0.76, well
  // clear of the bottoming out below 0.5, which then takes more than twice
  // the car's weight on an axle). The mounts sit so that at rest each
  // wheel's centre is kRideHeight below the body origin.
  const float weight = kGravity * s.mass;
  const float frontShare = 2.0f * -rear / (front - rear);  // of the weight on each front wheel x 4
  const float wheelLoad[2] = {frontShare / 4.0f * weight, (2.0f - frontShare) / 4.0f * weight};
  float springs[2];
  for (int a = 0; a < 2; ++a) {
    d.axleValue[a] = kTravel;
    springs[a] = wheelLoad[a] / ((1.0f + kRestSag / 2.0f) * kRestSag * kTravel);
  }
  const float mountY[2] = {d.axleValue[0] * (1.0f - kRestSag) - kRideHeight,
                           d.axleValue[1] * (1.0f - kRestSag) - kRideHeight};
  setPoint(d.wheelPoint[0], -hx, mountY[0], front);
  setPoint(d.wheelPoint[1], hx, mountY[0], front);
  setPoint(d.wheelPoint[2], hx, mountY[1], rear);
  setPoint(d.wheelPoint[3], -hx, mountY[1], rear);
  d.inertiaFactor[0] = 1.45f + s.length * 0.02f;
  d.inertiaFactor[1] = 1.6f + s.length * 0.03f;
  d.inertiaFactor[2] = 0.45f + s.width * 0.03f;

  // Body: lower corners 0..3, lower middles 4..7, upper corners 8..11.
  const float bx = s.width / 2, bf = s.length * 0.5f, br = -s.length * 0.48f;
  const float low = -0.25f, top = s.height - 0.6f;
  setPoint(d.bodyPoint[0], -bx, low, bf);
  setPoint(d.bodyPoint[1], bx, low, bf);
  setPoint(d.bodyPoint[2], bx, low, br);
  setPoint(d.bodyPoint[3], -bx, low, br);
  setPoint(d.bodyPoint[4], 0, low, bf + 0.05f);
  setPoint(d.bodyPoint[5], bx + 0.02f, low, 0);
  setPoint(d.bodyPoint[6], 0, low, br - 0.05f);
  setPoint(d.bodyPoint[7], -bx - 0.02f, low, 0);
  setPoint(d.bodyPoint[8], -bx + 0.1f, top, bf * 0.55f);
  setPoint(d.bodyPoint[9], bx - 0.1f, top, bf * 0.55f);
  setPoint(d.bodyPoint[10], bx - 0.1f, top, br * 0.8f);
  setPoint(d.bodyPoint[11], -bx + 0.1f, top, br * 0.8f);
  d.performanceRating = s.rating;

  // Hull: a box with bevelled roof edges; each plane's offset is stored as
  // the bits of a float.
  const float planes[10][4] = {{1, 0, 0, bx + 0.05f},        {-1, 0, 0, bx + 0.05f},
                               {0, 1, 0, top + 0.02f},       {0, -1, 0, -low + 0.05f},
                               {0, 0, 1, bf + 0.1f},         {0, 0, -1, -br + 0.1f},
                               {0.7071f, 0.7071f, 0, 1.1f},  {-0.7071f, 0.7071f, 0, 1.1f},
                               {0, 0.7071f, 0.7071f, 1.85f}, {0, 0.7071f, -0.7071f, 1.8f}};
  for (int i = 0; i < 10; ++i) {
    for (int k = 0; k < 3; ++k) d.plane[i].value[k] = planes[i][k];
    std::memcpy(&d.plane[i].word, &planes[i][3], sizeof(float));
  }
  // Bounding box: the hull's.
  setPoint(d.boxMin, -bx - 0.05f, low - 0.05f, br - 0.1f);
  setPoint(d.boxMax, bx + 0.05f, top + 0.02f, bf + 0.1f);
  // Effect attachment points: front and rear valance.
  setPoint(d.attachA, 0, low + 0.1f, bf);
  setPoint(d.attachB, 0, low + 0.1f, br);
  // Lamps in the order of the lower corners: headlights front left and
  // right, rear lights right and left. Each has a second point a little
  // along its beam, and a unit beam vector (headlights dipped by 3 degrees
  // and toed out by 2, rear lights straight back).
  const float headX = bx - 0.2f, headY = low + 0.42f, tailX = bx - 0.16f, tailY = low + 0.5f;
  const float lampX[CAR_LAMPS] = {-headX, headX, tailX, -tailX};
  const float dip = 0.0523f, toe = 0.0349f;
  for (uint32_t i = 0; i < CAR_LAMPS; ++i) {
    const bool head = i < 2;
    const float side = lampX[i] < 0 ? -1.0f : 1.0f;
    const float z = head ? bf - 0.04f : br + 0.03f;
    setPoint(d.lampPoint[i], lampX[i], head ? headY : tailY, z);
    float dir[3] = {head ? side * toe : 0.0f, head ? -dip : 0.0f, head ? 1.0f : -1.0f};
    const float len = std::sqrt(dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2]);
    for (float& c : dir) c /= len;
    std::memcpy(d.lampDir[i], dir, sizeof dir);
    const float reach = head ? 0.1f : 0.06f;
    for (int k = 0; k < 3; ++k) d.lampPoint2[i][k] = d.lampPoint[i][k] + reach * dir[k];
  }
  // Further attachment points: dust and spray behind each wheel (rear
  // left, rear right, front left, front right), at the sill.
  for (uint32_t i = 0; i < 4; ++i) {
    const float x = (i % 2 == 0 ? -1.0f : 1.0f) * (bx - 0.12f);
    const float z = (i < 2 ? rear : front) - 0.45f;
    setPoint(d.attachPoint[i], x, low, z);
  }
  // Eye points: bumper and driver; the bonnet eye and the steering wheel.
  setPoint(d.viewPoint[0], 0, 0.15f, bf - 0.05f);
  setPoint(d.viewPoint[1], -0.35f, top - 0.1f, -0.1f);
  setPoint(d.cameraPointA, 0, top - 0.15f, bf * 0.6f);
  setPoint(d.cameraPointB, -0.35f, top - 0.3f, 0.35f);
  // The shadow's outline: the footprint with its corners rounded off.
  const float outline[8][2] = {{-bx, bf - 0.3f},      {-bx + 0.25f, bf},  {bx - 0.25f, bf},
                               {bx, bf - 0.3f},       {bx, br + 0.25f},   {bx - 0.2f, br},
                               {-bx + 0.2f, br},      {-bx, br + 0.25f}};
  d.hullPointCount = 8;
  for (uint32_t i = 0; i < d.hullPointCount; ++i)
    setPoint(d.hullPoint[i], outline[i][0], low, outline[i][1]);
  d.ratioNumerator = 1.0f;
  d.ratioDenominator = -1.0f;
  d.setupScaled[0] = springs[0];
  d.setupScaled[1] = springs[1];
  d.setupScaled[2] = s.dampers[0];
  d.setupScaled[3] = s.dampers[1];
  d.copied4B4[0] = s.antiRoll[0];
  d.copied4B4[1] = s.antiRoll[1];
  return d;
}

struct LOCATION_TRAITS {
  uint8_t tyre;
  uint32_t fog[LIGHT_VARIANT_COUNT];
  uint8_t weather;  // weather level of the wet variant
};

const LOCATION_TRAITS kLocations[LOCATION_COUNT] = {
    {TYRE_GRAVEL, {0xA0B4C8, 0x808890, 0xB08070, 0x101828}, 9},  // England
    {TYRE_GRAVEL, {0xC8C0A0, 0x909078, 0xC09060, 0x141820}, 11},  // Indonesia
    {TYRE_TARMAC, {0xC0D0E0, 0x8C9098, 0xD0A080, 0x10141C}, 6},  // Italy
    {TYRE_GRAVEL, {0xE0D0B0, 0xA09C90, 0xE0A070, 0x181420}, 4},  // Usa
    {TYRE_SNOW, {0xD8E0F0, 0xB0B8C8, 0xC0B0C0, 0x0C1020}, 12},  // Sweden
    {TYRE_TARMAC, {0xB8D0E8, 0x98A0A8, 0xE0B090, 0x101424}, 3},  // GranCanaria
};

// Raced length in metres by track number: the short, medium and long
// circuits (a lap), the two-lane track, st1..st6, extra1..extra5 (extras
// 1, 3 and 5 are circuits).
// Stages run 8 to 20 km, most of them over 10 km.
const uint32_t kTrackLength[TRACK_NUMBER_COUNT] = {2600,  3900,  5800,  1450, 8200,  10800, 12600, 15400,
                                                   9300,  17800, 3500,  11500, 4100, 19600, 6200};

// The start block of one direction of a road of n segments. Rows stand
// behind the start line, two segments apart, against the driving
// direction; three checkpoints split the lap or the stage into quarters,
// listed in driving order (none is segment 0). Circuits start 8 segments
// into the start and finish straight; stages start and finish at the
// edges of the road's run-off zones. The two-lane track starts its
// second side half a lap on; that start is also a checkpoint of side 0, so
// side 1 reads the list from there.
RACE_START_BLOCK startBlock(uint32_t n, bool circuit, bool twoLane, bool reverse) {
  RACE_START_BLOCK b;
  std::memset(&b, 0, sizeof b);
  const int32_t dir = reverse ? -1 : 1;
  const auto wrap = [n](int64_t s) { return static_cast<uint16_t>(((s % n) + n) % n); };
  b.gridOffset = static_cast<int16_t>(-dir);
  b.rowSpacing = static_cast<int16_t>(-2 * dir);
  if (circuit) {
    const int64_t start = TRACKGEN_CIRCUIT_START;
    b.start[0] = b.finish[0] = wrap(start);
    b.start[1] = b.finish[1] = twoLane ? wrap(start + dir * int64_t{n / 2}) : wrap(start);
    for (int k = 1; k <= 3; ++k) b.checkpoints[k - 1] = wrap(start + dir * int64_t{n} * k / 4);
  } else {
    const int64_t first = TRACKGEN_RUNOFF_POINTS, last = n - 1 - TRACKGEN_RUNOFF_POINTS;
    const int64_t start = reverse ? last : first, finish = reverse ? first : last;
    b.start[0] = b.start[1] = wrap(start);
    b.finish[0] = b.finish[1] = wrap(finish);
    for (int k = 1; k <= 3; ++k) b.checkpoints[k - 1] = wrap(start + (finish - start) * k / 4);
  }
  // One fraction per checkpoint of the race progress: the start, the
  // three checkpoints and, on a stage, the finish.
  for (int k = 0; k <= (circuit ? 3 : 4); ++k) b.fractions[k] = static_cast<float>(k) / 4.0f;
  return b;
}

TRACK_INFO makeTrack(uint32_t location, uint32_t number, DATABUILD_RANDOM* random) {
  const LOCATION_TRAITS& l = kLocations[location - 1];
  TRACK_INFO t;
  std::memset(&t, 0, sizeof t);
  // Weather only in the wet variant; fade and fog allowed in every variant.
  t.flags = uint32_t(l.weather) << (6 + 4 * LIGHT_WEATHER) | 0xFu << 24 | 0xFu << 28;
  t.trackId = location << 16 | number;
  // The short, medium and long tracks and every other extra are circuits
  // with laps; the two-lane track is a closed loop raced from both sides.
  const bool circuit = number <= TRACK_SBS || number == TRACK_EXTRA1 || number == TRACK_EXTRA1 + 2 ||
                       number == TRACK_EXTRA1 + 4;
  t.length = kTrackLength[number] + static_cast<uint32_t>(random->Between(0, 40)) * 10;
  t.tyreType = l.tyre;
  t.circuitFlags = circuit ? 1 : 0;
  // Times and surface shares follow from the road.
  const TRACKGEN_ROAD road = trackgen_Road(t);
  for (uint32_t d = 0; d < 2; ++d) {
    // Hundredths of a second: a good time and the computer drivers' base.
    const double seconds = trackgen_DriveSeconds(road, d != 0);
    t.referenceTime[d][0] = static_cast<uint32_t>(seconds * 100.0);
    t.referenceTime[d][1] = static_cast<uint32_t>(seconds * 104.0);
  }
  double metres[7], total = 0.0;
  trackgen_SurfaceMetres(road, metres);
  for (double m : metres) total += m;
  for (int k = 0; k < 7; ++k)
    t.surfaceShare[k] = static_cast<uint8_t>(total > 0 ? std::lround(100.0 * metres[k] / total) : 0);
  const uint8_t viewDistance[LIGHT_VARIANT_COUNT] = {220, 130, 170, 110};
  const uint8_t fogEnd[LIGHT_VARIANT_COUNT] = {100, 80, 95, 70};
  const int8_t fogStart[LIGHT_VARIANT_COUNT] = {45, 10, 35, 5};
  const uint8_t density[LIGHT_VARIANT_COUNT] = {30, 75, 40, 55};
  for (uint32_t v = 0; v < LIGHT_VARIANT_COUNT; ++v) {
    t.fogColour[v] = l.fog[v];
    t.viewDistance[v] = viewDistance[v];
    t.fogEnd[v] = fogEnd[v];
    t.fogStart[v] = fogStart[v];
    t.fogDensity[v] = density[v];
  }
  // Start blocks of both directions over the road's collision map.
  const uint32_t n = static_cast<uint32_t>(trackgen_PointCount(t));
  for (uint32_t d = 0; d < 2; ++d) {
    RACE_START_BLOCK block = startBlock(n, circuit, number == TRACK_SBS, d != 0);
    std::memcpy(reinterpret_cast<uint8_t*>(&t) + RACE_START_BLOCK_OFFSET + sizeof block * d, &block,
                sizeof block);
  }
  return t;
}

const char* const kDrivers[][2] = {
    {"Sigrid Holm", "SH"},    {"Arvid Lund", "AL"},     {"Maja Strand", "MS"},   {"Nils Berg", "NB"},
    {"Elin Dahl", "ED"},      {"Oskar Viklund", "OV"},  {"Tove Nyberg", "TN"},   {"Hampus Ek", "HE"},
    {"Ingrid Sjoberg", "IS"}, {"Leif Mattsson", "LM"},  {"Astrid Falk", "AF"},   {"Gunnar Ros", "GR"},
    {"Karin Alm", "KA"},      {"Bertil Hedlund", "BH"}, {"Vera Lindqvist", "VL"}, {"Ture Backman", "TB"},
    {"Selma Ohlin", "SO"},    {"Edvin Kvist", "EK"},    {"Lova Brandt", "LB"},   {"Rune Sandell", "RS"},
};

}  // namespace

std::vector<CAR_DATA> databuild_DemoCars() {
  std::vector<CAR_DATA> cars;
  for (uint32_t i = 0; i < sizeof kCars / sizeof kCars[0]; ++i) cars.push_back(makeCar(i, kCars[i]));
  return cars;
}

size_t databuild_DemoTrackCount() { return size_t{LOCATION_COUNT} * TRACK_NUMBER_COUNT; }

namespace {

// The tracks' times (and the racing lines made from their roads) read the
// physics' grip table, which fills itself on its first use: filled once
// here, before any track is made, so that threads making tracks side by
// side only read it.
void gripTableReady() {
  static std::once_flag once;
  std::call_once(once, [] { car_GripBlockGet(1); });
}

}  // namespace

TRACK_INFO databuild_DemoTrack(size_t index) {
  gripTableReady();
  // Made once per track: the record's times follow from generating its
  // road, so a caller that needs one track generates only that one. Every
  // track draws one number from one generator, in index order. A caller
  // asking for a track being made waits for it.
  static std::vector<std::once_flag> once(databuild_DemoTrackCount());
  static std::vector<TRACK_INFO> made(databuild_DemoTrackCount());
  std::call_once(once.at(index), [index] {
    DATABUILD_RANDOM random;
    random.Seed(0x7AC5u);
    for (size_t i = 0; i < index; ++i) random.Next();
    const uint32_t location = static_cast<uint32_t>(index / TRACK_NUMBER_COUNT) + 1;
    const uint32_t number = static_cast<uint32_t>(index % TRACK_NUMBER_COUNT);
    made[index] = makeTrack(location, number, &random);
  });
  return made[index];
}

std::vector<TRACK_INFO> databuild_DemoTracks() {
  std::vector<TRACK_INFO> all(databuild_DemoTrackCount());
  databuild_ForEachParallel(all.size(), [&all](size_t i) { all[i] = databuild_DemoTrack(i); });
  return all;
}

int databuild_DemoTrackRoadsEach(const DATABUILD_TRACK_ROAD_FN& each) {
  struct ROAD_OF {
    TRACK_INFO track;
    const char* location;
    const char* folder;
    TRACKGEN_ROAD road;
  };
  std::vector<ROAD_OF> all;
  for (const TRACK_INFO& track : databuild_DemoTracks()) {
    const char* location = databuild_LocationFolder(track_Location(&track));
    const char* folder = databuild_TrackFolder(track_Number(&track));
    if (location && folder) all.push_back({track, location, folder, {}});
  }
  // The roads are made side by side, a few at a time (each holds its whole
  // road), and handed to each in track order.
  const size_t batch = 16;
  for (size_t first = 0; first < all.size(); first += batch) {
    const size_t count = std::min(batch, all.size() - first);
    databuild_ForEachParallel(count, [&](size_t k) { all[first + k].road = trackgen_Road(all[first + k].track); });
    for (size_t i = first; i < first + count; ++i) {
      const ROAD_OF& r = all[i];
      if (!r.road.error.empty()) {
        LOG_ERROR("databuild: road refused, ", r.road.error.c_str(), nullptr);
        return 0;
      }
      if (!each(r.track, r.location, r.folder, r.road)) return 0;
      all[i].road = TRACKGEN_ROAD{};
    }
  }
  return 1;
}

std::vector<DRIVER_INFO> databuild_DemoDrivers() {
  DATABUILD_RANDOM random;
  random.Seed(0xD217u);
  const uint32_t carCount = sizeof kCars / sizeof kCars[0];
  std::vector<DRIVER_INFO> drivers;
  for (uint32_t i = 0; i < sizeof kDrivers / sizeof kDrivers[0]; ++i) {
    DRIVER_INFO d;
    std::memset(&d, 0, sizeof d);
    std::snprintf(d.name, DRIVER_NAME_SIZE, "%s", kDrivers[i][0]);
    // The skill bands are shares of the reference time (lower is faster) and
    // fall from about 98 to 88 percent, so later drivers are the faster ones.
    // With the quickest car's rating the best band stays within what the
    // computer drivers can drive on the demo roads, so every driver can keep
    // to the times it is given.
    const uint32_t last = sizeof kDrivers / sizeof kDrivers[0] - 1;
    uint8_t upper = static_cast<uint8_t>(98 - (i * 10) / last + random.Between(0, 1));
    d.upperSkill = upper;
    d.lowerSkill = static_cast<uint8_t>(upper - random.Between(2, 4));
    uint32_t car = i % carCount;
    uint32_t colours = makeCar(car, kCars[car]).colourCount;
    d.defaultCar = car_CodeMake(car, (i / carCount) % colours);
    d.driverId = static_cast<uint8_t>(i + 1);
    d.initials[0] = kDrivers[i][1][0];
    d.initials[1] = kDrivers[i][1][1];
    drivers.push_back(d);
  }
  return drivers;
}

template <typename T>
int addDatabase(DATABUILD_CONTEXT* ctx, const char* name, const std::vector<T>& records) {
  return databuild_AddFile(ctx, name, records.data(), static_cast<uint32_t>(records.size() * sizeof(T)));
}

int databuild_StepDatabases(DATABUILD_CONTEXT* ctx) {
  return addDatabase(ctx, MAIN_CARS_FILE, databuild_DemoCars()) &&
         addDatabase(ctx, MAIN_TRACKS_FILE, databuild_DemoTracks()) &&
         addDatabase(ctx, MAIN_DRIVERS_FILE, databuild_DemoDrivers());
}
