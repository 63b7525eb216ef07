// Checkpoint flags at the road edges, and the demo-race query.
#include "Source/g_gamelogic_markers.h"

#include <cmath>

#include "PC/Source/Main/main_Databases.h"
#include "Source/g_Log.h"
#include "Source/g_car_vec.h"
#include "Source/g_car_watch.h"
#include "Source/g_gamelogic.h"
#include "Source/g_main.h"
#include "Source/g_script.h"

// Keeps the flag pairs in race_Markers through three stages: creation picks the checkpoints and
// obtains the objects, placement stands them at the road edges, and the collision step tips those
// that cars run into. The stages depend on this order: placement works from the recorded
// checkpoints, and until it runs the tilts hold the no-object value that bars a flag from
// collision. An object handle of 0 keeps a flag barred after placement too, so objectMake must be
// hooked before creation for flags to tip.
RACE_MARKER_STATE race_Markers;
RACE_MARKER_HOOKS race_MarkerHooks;

namespace {

constexpr float kDegToRad = 0.017453292f;
constexpr float kProbeMiss = -8.0f;   // the side value taken when the probe hits nothing
constexpr float kSinkAllowance = 0.05f;

// The matrix is a local of the calling function, so a hook that needs it after returning must copy
// it.
void MatrixSet(uint32_t object, const GE_MATRIX& m) {
  if (race_MarkerHooks.matrixSet) race_MarkerHooks.matrixSet(race_MarkerHooks.context, object, &m);
}

void Query(WCOL_MAP* map, WCOL_QUERY* q) {
  if (race_MarkerHooks.query) race_MarkerHooks.query(race_MarkerHooks.context, map, q);
  else wcol_Query(map, q);
}

// Placement needs the direction even when the player array is empty, hence the fallback to the
// event's option. With cars present, game_GridInit sets their reverse flag before it calls
// race_MarkersPlace.
bool RaceReversed() {
  if (game_Globals.players && game_CarCount > 0)
    return (game_Globals.players[0].progress.flags & PROGRESS_FLAG_REVERSE) != 0;
  return (event_State.raceOptions & RACE_OPTION_REVERSE) != 0;
}

// Height of a flag at (x, z) under a segment point at height py: the
// ground found by a probe downwards from 8 below the road. The probe's
// side value is the (negative) depth of its start point in the ground.
float GroundHeight(WCOL_MAP* map, uint32_t segment, float x, float py, float z) {
  WCOL_QUERY q{};
  q.x = x;
  q.y = py - RACE_MARKER_PROBE_DROP;
  q.z = z;
  q.dx = 0.0f;
  q.dy = -1.0f;
  q.dz = 0.0f;
  q.surfaceLimit = WCOL_LIMIT_ALL;
  q.segmentIndex = segment;
  // Preset to a miss, so a query that reports no surface leads to the fallback depth below.
  q.hitSurface = -1;
  Query(map, &q);
  // A side value of -7.5 gives py - 8 + 7.55 + 0.6 = py + 0.15. A miss takes -8 and gives py +
  // 0.65, so the flag stays close to road height.
  const float d = q.hitSurface >= 0 ? q.sideValue : kProbeMiss;
  return (py - RACE_MARKER_PROBE_DROP) - (d - kSinkAllowance) + RACE_MARKER_LIFT;
}

}  // namespace

int game_CheckpointFlagsCreate() {
  game_CheckpointFlagsClear();
  const TRACK_INFO* track = main_TrackGet(game_Globals.prefs.trackIndex);
  if (!track) return 1;
  RACE_START_BLOCK block;
  game_StartBlockRead(track, game_Globals.prefs.trackMode, &block);
  uint32_t count = 0;
  for (uint32_t k = 0; k < 4 && block.checkpoints[k] != 0 && count < RACE_MARKER_CHECKPOINTS; ++k) {
    const uint16_t s = block.checkpoints[k];
    // The start segments get no flags, and the kept entries close up, so marker pairs follow the
    // position in race_Markers.checkpoints, not that in the block.
    if (s == block.start[0] || s == block.start[1]) continue;
    race_Markers.checkpoints[count++] = s;
  }
  race_Markers.checkpointCount = count;
  if (!race_MarkerHooks.objectMake) return 1;
  // Objects are made in marker order, two per checkpoint: 3 checkpoints fill markers 0 to 5. If
  // the fourth fails, markers 3 to 5 keep handle 0 and placement leaves them out of collision.
  for (uint32_t j = 0; j < 2 * count; ++j) {
    uint32_t object = 0;
    const int made = race_MarkerHooks.objectMake(race_MarkerHooks.context, &object);
    if (made == RACE_MARKER_NOT_FOUND) {
      LOG_WARNING("CPFlagObject not found", nullptr, nullptr);
      return 1;
    }
    if (made != RACE_MARKER_MADE) {
      LOG_WARNING("CPFlagObject could not be initiated", nullptr, nullptr);
      return 1;
    }
    race_Markers.markers[j].object = object;
  }
  return 1;
}

void game_CheckpointFlagsClear() {
  race_Markers = RACE_MARKER_STATE{};
  // Zeroed state would mean upright; 255 lies above the 85 limit, so the collision step passes
  // over unplaced flags.
  for (RACE_MARKER& mk : race_Markers.markers) mk.tilt = RACE_MARKER_TILT_NONE;
}

void race_MarkersPlace() {
  WCOL_MAP* map = wcol_TrackMap;
  if (!map || map->segmentCount == 0) return;
  const uint32_t n = map->segmentCount;
  const bool reverse = RaceReversed();
  uint32_t count = race_Markers.checkpointCount;
  if (count > RACE_MARKER_CHECKPOINTS) count = RACE_MARKER_CHECKPOINTS;
  for (uint32_t m = 0; m < count; ++m) {
    uint32_t s = race_Markers.checkpoints[m];
    if (s >= n) {
      LOG_WARNING("race_MarkersPlace: checkpoint segment outside the track", nullptr, nullptr);
      race_Markers.markers[2 * m].tilt = RACE_MARKER_TILT_NONE;
      race_Markers.markers[2 * m + 1].tilt = RACE_MARKER_TILT_NONE;
      continue;
    }
    // A reversed car crosses checkpoint c as it leaves segment c + 1, so the flags stand there. On
    // 100 segments, 40 becomes 41 and 99 wraps to 0.
    if (reverse && ++s >= n) s -= n;
    const WCOL_SEGMENT& seg = map->segments[s];
    // The segment's (ux, uz) runs across the road, so stepping halfWidth along it either way
    // reaches the two edges. Both flags of a pair share this orientation and differ in position
    // alone.
    const float lx = seg.ux, lz = seg.uz, h = seg.halfWidth;
    GE_MATRIX mat;
    mat.right[0] = lx;
    mat.right[1] = 0.0f;
    mat.right[2] = lz;
    mat.up[0] = 0.0f;
    mat.up[1] = 1.0f;
    mat.up[2] = 0.0f;
    mat.forward[0] = lz;
    mat.forward[1] = 0.0f;
    mat.forward[2] = -lx;
    for (uint32_t side = 0; side < 2; ++side) {
      RACE_MARKER& mk = race_Markers.markers[2 * m + side];
      const float sign = side == 0 ? 1.0f : -1.0f;
      const float x = seg.x + sign * h * lx;
      const float z = seg.z + sign * h * lz;
      mk.position[0] = x;
      mk.position[1] = GroundHeight(map, s, x, seg.y, z);
      mk.position[2] = z;
      // Each placement also stands tipped flags up again, but a flag gets tilt 0 only if it has an
      // object to move.
      mk.tilt = RACE_MARKER_TILT_NONE;
      if (mk.object) {
        mat.position[0] = mk.position[0];
        mat.position[1] = mk.position[1];
        mat.position[2] = mk.position[2];
        MatrixSet(mk.object, mat);
        mk.tilt = 0.0f;
      }
    }
  }
}

void race_MarkersCollide() {
  CAR* cars = game_Globals.players;
  if (!cars) return;
  // A flag's tilt only grows here, so one lying flat (or without an
  // object) when the step begins stays out of the tests for every car.
  uint32_t standing[RACE_MARKERS];
  uint32_t standingCount = 0;
  for (uint32_t j = 0; j < RACE_MARKERS; ++j)
    if (race_Markers.markers[j].tilt < RACE_MARKER_TILT_MAX) standing[standingCount++] = j;
  if (standingCount == 0) return;
  // The standing flags' x and z side by side, so that each car's reach test
  // takes four flags at once; a flag's tilt is tested only within reach.
  static_assert(RACE_MARKERS % 4 == 0, "flags come in groups of four");
  float flagX[RACE_MARKERS] = {}, flagZ[RACE_MARKERS] = {};
  for (uint32_t f = 0; f < standingCount; ++f) {
    flagX[f] = race_Markers.markers[standing[f]].position[0];
    flagZ[f] = race_Markers.markers[standing[f]].position[2];
  }
  // Clearing the sign bit of each float lane gives its absolute value.
  const ge_I4 magnitude = {0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF};
  const ge_F4 reach = ge_Splat4(RACE_MARKER_REACH);
  const uint32_t count = game_CarCount;
  for (uint32_t i = 0; i < count; ++i) {
    const CAR_PHYSICS& p = cars[i].physics;
    const GE_MATRIX* body = p.body.matrix;
    if (!body) continue;
    const ge_F4 bx = ge_Splat4(body->position[0]), bz = ge_Splat4(body->position[2]);
    for (uint32_t g = 0; g < standingCount; g += 4) {
      const ge_F4 fx = ge_Load4(flagX + g), fz = ge_Load4(flagZ + g);
      const ge_I4 ax = reinterpret_cast<ge_I4>(bx - fx) & magnitude;
      const ge_I4 az = reinterpret_cast<ge_I4>(bz - fz) & magnitude;
      const ge_I4 away =
          (reinterpret_cast<ge_F4>(ax) > reach) | (reinterpret_cast<ge_F4>(az) > reach);
      uint32_t near = ~ge_LaneBits(away) & 0xFu;
      // Unused lanes of the last group hold position 0 and could match a car near the origin. With
      // 6 standing flags, the group at 4 keeps the mask 3, its first two lanes.
      if (standingCount - g < 4) near &= (1u << (standingCount - g)) - 1;
      for (; near != 0; near &= near - 1) {
        RACE_MARKER& mk =
            race_Markers.markers[standing[g + static_cast<uint32_t>(__builtin_ctz(near))]];
        // An earlier car in this same step may have laid the flag flat since the standing list was
        // built.
        if (!(mk.tilt < RACE_MARKER_TILT_MAX)) continue;
        if (!mk.object || !car_PointInHull(&p, mk.position)) continue;
        const float vx = p.body.velocity[0], vz = p.body.velocity[2];
        float speed = std::sqrt(vx * vx + vz * vz);
        // A car without horizontal speed has no direction of travel; +z stands in for it and
        // avoids a division by zero.
        float ux = 0.0f, uz = 1.0f;
        if (speed > 0.0f) {
          ux = vx / speed;
          uz = vz / speed;
        } else {
          speed = RACE_MARKER_STANDING_SPEED;
        }
        // A standing car tips by 2.9 * 0.4 = 1.16 degrees; at speed 1 the 2.9 is cut to 2, so a
        // flag needs at least 43 such steps to reach 85. Several cars touching one flag each add
        // their own step.
        float step = RACE_MARKER_TILT_PER_SPEED * speed;
        if (step > RACE_MARKER_TILT_STEP_MAX) step = RACE_MARKER_TILT_STEP_MAX;
        // The matrix uses the tilt held before this step is added. Up leans towards the direction
        // of travel: at 30 degrees it is (0.5 ux, 0.87, 0.5 uz), while right stays level and
        // square to the travel.
        const float a = mk.tilt * kDegToRad;
        const float s = std::sin(a), c = std::cos(a);
        GE_MATRIX mat;
        mat.right[0] = uz;
        mat.right[1] = 0.0f;
        mat.right[2] = -ux;
        mat.up[0] = s * ux;
        mat.up[1] = c;
        mat.up[2] = s * uz;
        mat.forward[0] = c * ux;
        mat.forward[1] = -s;
        mat.forward[2] = c * uz;
        mat.position[0] = mk.position[0];
        mat.position[1] = mk.position[1];
        mat.position[2] = mk.position[2];
        MatrixSet(mk.object, mat);
        mk.tilt += step;
        if (mk.tilt > RACE_MARKER_TILT_MAX) mk.tilt = RACE_MARKER_TILT_MAX;
      }
    }
  }
}

// Returns the masked bit itself, so callers should test for non-zero, not for 1.
uint32_t race_RavaFlagGet() { return event_State.raceOptions & RACE_OPTION_DEMO; }
