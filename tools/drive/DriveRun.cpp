// Headless driving of one car.
#include "tools/drive/DriveRun.h"

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "Source/g_car_body.h"
#include "Source/g_car_engine.h"
#include "Source/g_car_step.h"
#include "Source/g_car_surface.h"
#include "Source/g_car_hash.h"
#include "tools/databuild/WcolWriter.h"

// Sets up one car, parses a control script, drives the car by it and builds the straight test
// road. drive_CarSetup binds the car to its map, so it must succeed before drive_CarPlace, which
// looks up the road segment there, and drive_Run comes last. In the run, drive_ScriptControls
// turns due events into held controls and one-step shift bits, and drive_Step advances the
// physics. The body placement and the script functions also serve the race of several cars.
int drive_CarSetup(DRIVE_CAR* car, const CAR_DATA* data, WCOL_MAP* map, uint32_t tyreType,
                   uint32_t transmission) {
  GE_MATRIX* m[5];
  for (int i = 0; i < 5; ++i) {
    ge_MatrixIdentity(&car->matrices[i]);
    m[i] = &car->matrices[i];
  }
  car->physics.transmission = transmission;
  if (!car_Init(&car->physics, data, m, tyreType, 0, nullptr)) return 0;
  car->area = CAR_COLLISION_AREA{};
  car->links = CAR_RACE_LINKS{};
  car_RacerBind(&car->racer, &car->physics, &car->area, map, &car->links, 0, CAR_HUMAN);
  return 1;
}

// The position and the rotation both have to be in the matrix before it is copied to the previous
// pose; otherwise the next step would see a jump from the old place. One segment search at the
// body's position serves all the point probes.
void drive_BodyPlace(PHY_BODY* b, const WCOL_MAP* map, const float position[3],
                     const float orientation[4]) {
  std::memcpy(b->orientation, orientation, sizeof b->orientation);
  std::memcpy(b->matrix->position, position, sizeof b->matrix->position);
  car_MatrixFromOrientation(b);
  std::memcpy(b->prevMatrix, b->matrix, sizeof b->prevMatrix);
  std::memcpy(b->prevPosition, b->matrix->position, sizeof b->prevPosition);
  if (!map) return;
  WCOL_QUERY q{};
  q.x = position[0];
  q.y = position[1];
  q.z = position[2];
  wcol_FindSegment(map, &q);
  for (WCOL_QUERY& pq : b->pointProbes) pq.segmentIndex = q.segmentIndex;
}

// Heading alone needs only the w and y parts: pi/2 gives about (0.707, 0, 0.707, 0), which faces
// +x.
void drive_CarPlace(DRIVE_CAR* car, float x, float y, float z, float heading) {
  const float position[3] = {x, y, z};
  const float orientation[4] = {std::cos(heading / 2.0f), 0.0f, std::sin(heading / 2.0f), 0.0f};
  drive_BodyPlace(&car->physics.body, car->sim.map, position, orientation);
  if (!car->sim.map) return;
  for (PHY_WHEEL& wh : car->physics.wheels)
    wh.probe.segmentIndex = car->physics.body.pointProbes[0].segmentIndex;
}

namespace {

// The whole string must be a number, so "1.5x" fails. The range test is written negated so that
// NaN, which fails every comparison, is refused along with infinity and values such as 1e39.
bool parseFloat(const std::string& s, float* out) {
  if (s.empty()) return false;
  char* end = nullptr;
  const double v = std::strtod(s.c_str(), &end);
  // Finite and within the range of a float.
  if (end != s.c_str() + s.size() || !(std::fabs(v) <= FLT_MAX)) return false;
  *out = static_cast<float>(v);
  return true;
}

}  // namespace

// Resets the script, then fills it line by line. A bad line stops the parse at once, so after a
// return of 0 the script may hold the events read before it.
int drive_ScriptParse(const std::string& text, DRIVE_SCRIPT* script, std::string* error) {
  *script = DRIVE_SCRIPT{};
  std::istringstream in(text);
  std::string line;
  int lineNo = 0;
  double last = 0.0;
  auto fail = [&](const std::string& what) {
    *error = "line " + std::to_string(lineNo) + ": " + what;
    return 0;
  };
  while (std::getline(in, line)) {
    ++lineNo;
    // Cutting the comment before splitting into words lets '#' follow a value directly. A line
    // left blank is skipped but still counted for messages.
    const size_t hash = line.find('#');
    if (hash != std::string::npos) line.resize(hash);
    std::istringstream words(line);
    std::string cmd;
    if (!(words >> cmd)) continue;
    // The gearbox command carries no time, so it is handled before the time is read.
    if (cmd == "gearbox") {
      std::string kind;
      words >> kind;
      if (kind == "automatic") script->transmission = 0;
      else if (kind == "manual") script->transmission = 1;
      else return fail("gearbox must be automatic or manual");
      continue;
    }
    std::string timeWord;
    float t = 0.0f;
    if (!(words >> timeWord) || !parseFloat(timeWord, &t) || t < 0.0f || t > 3600.0f)
      return fail("expected a time in seconds (0..3600)");
    if (cmd == "end") {
      script->endTime = t;
      continue;
    }
    if (cmd != "at") return fail("unknown command '" + cmd + "'");
    // drive_ScriptControls stops at the first event that is not yet due, so the list must be in
    // time order. Equal times are allowed and apply in file order.
    if (t < last) return fail("times must not go back");
    last = t;
    DRIVE_EVENT e;
    e.time = t;
    std::string kv;
    while (words >> kv) {
      const size_t eq = kv.find('=');
      if (eq == std::string::npos) return fail("expected key=value, got '" + kv + "'");
      const std::string key = kv.substr(0, eq), value = kv.substr(eq + 1);
      float v = 0.0f;
      // Shift takes a word, so it is dealt with before the value is parsed as a number. Steer
      // follows because it alone may be negative.
      if (key == "shift") {
        if (value == "up") e.shift = 1;
        else if (value == "down") e.shift = -1;
        else return fail("shift must be up or down");
        continue;
      }
      if (!parseFloat(value, &v)) return fail("bad number in '" + kv + "'");
      if (key == "steer") {
        if (v < -1.0f || v > 1.0f) return fail("steer must be within -1..1");
        e.hasSteer = 1;
        e.steer = v;
        continue;
      }
      if (v < 0.0f || v > 1.0f) return fail("'" + key + "' must be within 0..1");
      if (key == "throttle") { e.hasThrottle = 1; e.throttle = v; }
      else if (key == "brake") { e.hasBrake = 1; e.brake = v; }
      else if (key == "handbrake") { e.hasHandbrake = 1; e.handbrake = v; }
      else if (key == "clutch") { e.hasClutch = 1; e.clutch = v >= 0.5f ? 1u : 0u; }
      else return fail("unknown key '" + key + "'");
    }
    script->events.push_back(e);
  }
  // Without a positive end time the run lasts one second past the last event: a last event at 4 s
  // ends it at 5 s. With no events either, the end time stays 0 and no race steps run.
  if (script->endTime <= 0.0 && !script->events.empty()) script->endTime = last + 1.0;
  return 1;
}

// Applies every event that is due, so several may land in one step, with later ones overriding
// earlier ones. An event at 1.5 s first acts on step 240. The caller keeps *next between calls,
// which makes each event apply once.
uint32_t drive_ScriptControls(const DRIVE_SCRIPT& script, size_t* next, double now,
                              CAR_CONTROLS* held) {
  uint32_t shift = 0;
  while (*next < script.events.size() && script.events[*next].time <= now) {
    const DRIVE_EVENT& e = script.events[(*next)++];
    if (e.hasThrottle) held->throttle = e.throttle;
    if (e.hasBrake) held->brake = e.brake;
    if (e.hasSteer) held->steer = e.steer;
    if (e.hasHandbrake) held->handbrake = e.handbrake;
    // Assigning the whole word is fine because the clutch is the only bit kept in held; shifts are
    // returned separately.
    if (e.hasClutch) held->bits = e.clutch ? uint32_t{CAR_CONTROL_CLUTCH} : 0u;
    if (e.shift > 0) shift |= CAR_CONTROL_SHIFT_UP;
    if (e.shift < 0) shift |= CAR_CONTROL_SHIFT_DOWN;
  }
  return shift;
}

void drive_Step(DRIVE_CAR* car, uint32_t mode) {
  CAR_RACER* racer = &car->racer;
  car_CarsStep(&racer, 1, mode, DRIVE_STEP, nullptr);
  car_CarsVisuals(&racer, 1, DRIVE_STEP);
}

void drive_Run(DRIVE_CAR* car, const DRIVE_SCRIPT& script, std::vector<DRIVE_SAMPLE>* samples) {
  CAR_SIM* sim = &car->sim;
  CAR_PHYSICS* p = &car->physics;
  // Seeding before the settling steps makes any random numbers they draw repeat from run to run as
  // well.
  car_RandomSeed(CAR_RANDOM_SEED);
  sim->raceTime = 0;
  p->controls = CAR_CONTROLS{};
  for (int i = 0; i < DRIVE_SETTLE_STEPS; ++i) drive_Step(car, CAR_MODE_SETTLE);

  const uint64_t ticks = static_cast<uint64_t>(script.endTime * 160.0 + 0.5);
  size_t next = 0;
  CAR_CONTROLS held{};
  for (uint64_t tick = 0; tick < ticks; ++tick) {
    // Time is worked out from the step number instead of being summed, so rounding errors do not
    // build up over a long run.
    const double now = static_cast<double>(tick) / 160.0;
    const uint32_t shift = drive_ScriptControls(script, &next, now, &held);
    p->controls = held;
    p->controls.bits |= shift;
    sim->raceTime = static_cast<uint32_t>(tick * 10000 / 160);
    drive_Step(car, CAR_MODE_RACE);
    // Sampled after the step, so step 159 yields the entry for 1.0 s. A part second at the end
    // gets none: 2.5 s gives two entries.
    if (samples && (tick + 1) % 160 == 0) {
      const GE_MATRIX* m = p->body.matrix;
      samples->push_back(DRIVE_SAMPLE{static_cast<double>(tick + 1) / 160.0, p->speedKmh, p->gear,
                                      p->rpm, {m->position[0], m->position[1], m->position[2]}});
    }
  }
}

uint64_t drive_StateHash(const DRIVE_CAR* car) {
  CAR_HASH h;
  h.h = car_PhysicsHash(h.h, car->physics);
  h.f(&car->impact.impactStrength, 1);
  h.f(&car->impact.scrapeStrength, 1);
  h.u(car_RandomState());
  return h.h;
}

std::vector<uint8_t> drive_ProvingGround(const std::vector<uint32_t>& surfaces, float length,
                                         float wallZ) {
  const float start = -50.0f, step = 5.0f, halfWidth = 6.0f;
  float end = static_cast<float>(surfaces.size()) * length + 1000.0f;
  // Extends the road so that it runs at least 100 m past the wall.
  if (wallZ > 0.0f && wallZ + 100.0f > end) end = wallZ + 100.0f;
  WCOLW_MAP map;
  map.closed = false;
  for (float z = start; z <= end; z += step) {
    WCOLW_SEGMENT s;
    s.origin[0] = 0.0f;
    s.origin[1] = 0.0f;
    s.origin[2] = z;
    s.ux = -1.0f;  // forward +z
    s.uz = 0.0f;
    s.halfWidth = halfWidth;
    uint32_t surface = surfaces.empty() ? uint32_t{SURFACE_TARMAC} : surfaces.front();
    if (z >= 0.0f && length > 0.0f) {
      // With 400 m stretches, z = 395 gives index 0 and z = 400 gives 1; past the list the last
      // surface carries on. Before z = 0, or with a length of 0, the first surface is used.
      size_t k = static_cast<size_t>(z / length);
      surface = k < surfaces.size() ? surfaces[k] : surfaces.back();
    }
    s.nodes.push_back(wcolw_Plane(0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, surface));
    s.nodes.push_back(wcolw_Plane(1.0f, 0.0f, 0.0f, -halfWidth, 0.0f, 0.0f, 24));
    s.nodes.push_back(wcolw_Plane(-1.0f, 0.0f, 0.0f, halfWidth, 0.0f, 0.0f, 24));
    // Plane points are relative to the segment's origin, hence wallZ - z: for a wall at 100, the
    // segment at 70 places it 30 ahead and the one at 105 places it 5 behind. Starting 30 m early
    // lets a car meet the wall before reaching its segment.
    if (wallZ > 0.0f && z >= wallZ - 30.0f)
      s.nodes.push_back(wcolw_Plane(0.0f, 0.0f, -1.0f, 0.0f, 0.0f, wallZ - z, 24));
    if (z <= start)
      s.nodes.push_back(wcolw_Plane(0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 24));
    // Runs after the optional walls are added, so that it covers the complete node list.
    wcolw_Chain(&s.nodes);
    map.segments.push_back(s);
  }
  return wcolw_Write(map);
}
