// Computer drivers: the racing line that they follow and along which every
// car's progress is measured (a chain of segments every 5 m along a spline
// through the control points of "Track.cpu"), the tracking of a car along
// it, and the simulated stage times of computer drivers.
#pragma once

#include <cstdint>

struct CAR;  // the player record (Source/g_gamelogic.h)

// ---------------------------------------------------------------------------
// "Track.cpu" (little-endian; the reverse direction of a track reads the same
// layout from "Track.cpur"):
//   u32 n; n control points of f32 x, y, z in driving order;
//   optional (present when the file is longer than 4 + 12n bytes):
//   u32 m; m radius overrides of f32 x, y, z, value.
enum {
  CPU_FILE_COUNT_SIZE = 4,   // the u32 counts n and m
  CPU_FILE_POINT_SIZE = 12,  // one control point
  CPU_FILE_OVERRIDE_SIZE = 16,
  CPU_MIN_POINTS = 2,        // the spline needs two keys to run anywhere
  CPU_MIN_SEGMENTS = 3,      // radii need a segment before and after
  CPU_SURFACE_NONE = 2       // surface of a segment with no ground found
};

#define CPU_SEGMENT_SPACING 5.0f     // metres of line per segment
#define CPU_RADIUS_STRAIGHT 300.0f   // largest radius magnitude: straight
#define CPU_OVERRIDE_REACH_SQ 100000.0f  // an override's point must lie this close to a segment
#define CPU_NEAREST_BOX 200.0f       // cpu_SegmentNearest: |dx|, |dz| below this
#define CPU_NEAREST_REACH_SQ 10000.0f  // and a squared distance below this

enum {
  CPU_WINDOW_SEGMENTS = 17,  // segments searched around the target each step
  CPU_WINDOW_BEHIND = 8      // of them behind the target
};

// One segment of the line.
struct CPU_SEGMENT {
  float pos[3];            // point on the line
  float acrossX, acrossZ;  // horizontal unit vector across the line: (-dz, dx)/|(dx, dz)|
  uint32_t surface;        // surface under the point, CPU_SURFACE_NONE when none was found
  float radius;            // signed curve radius, |radius| <= 300 (300 straight); the sign is the turn direction
  float length;            // horizontal distance to the next segment (the last: to segment 0)
};

// The line of the loaded track. The race's platform layer allocates the
// segment array and stores it here; the track unload frees it and clears
// the count and pointer.
struct CPU_LINE {
  uint32_t segmentCount;
  CPU_SEGMENT* segments;
  int32_t direction;  // +1, or -1 when the race runs in reverse
  float totalLength;  // sum of the segment lengths
};

// The one line of the loaded track.
extern CPU_LINE cpu_Line;

// Driver flags (the computer driver sets them).
enum : uint32_t {
  CPU_FLAG_RECOVERY = 0x1,   // backing out
  CPU_FLAG_THROTTLE = 0x2,   // throttle request
  CPU_FLAG_BRAKE = 0x4,      // brake request
  CPU_FLAG_FOLLOWING = 0x8   // following the car ahead
};

// A computer car's step is prepared (its own move and ground contact) for
// every car before any is finished (its driving, which reads the other
// cars). Until a car is finished, the other drivers read it as it stood
// before the step, so the result is that of stepping the cars one by one.
// Kept beside the car's CPU_TRACK, which a reset onto the track clears.
struct CPU_STEP_HOLD {
  uint32_t held;         // 1 from the hold to the finish
  uint32_t segment;      // collision segment under the first wheel
  float position[3];
  float velocity[3];
  float pace;
  // Handed from the preparation to the finish: the weight along the up
  // row as the last step left it, and the wheels on the ground.
  float weight;
  uint32_t grounded;
};

// The computer-driver block of a car; its first fields track the car along
// the line (every car has one, humans and remote cars too).
struct CPU_TRACK {
  uint32_t driverFlags;  // CPU_FLAG_*
  uint32_t current;      // segment the car is at
  uint32_t target;       // current + direction, wrapped
  int32_t progress;      // segments passed, in race direction
  float distance;        // line distance travelled, in race direction
  float pace;            // pace factor; 1.0 when the car is placed
  float aimSpeed;        // velocity component towards the aim point, >= 0
  float stuckTime;       // seconds below 2 m/s
  float recoveryTime;    // seconds in the current recovery
  float aimPoint[3];     // x and z of the point aimed at (y stays 0)
  float aimDir[3];       // horizontal unit vector from the car to the aim point
  // How the car gets on along the track (race mode): the farthest line
  // distance reached while facing the aim; the seconds since that last
  // grew by a few metres, and since then or the end of the last recovery,
  // whichever came later; the seconds the car has faced away from the aim
  // without a break.
  float bestDistance;
  float stallTime;
  float graceTime;
  float wrongWayTime;
  // The least look-ahead distance of the segment the car was last tracked
  // at (it depends on the segment alone, and a car stays at one for many
  // steps): the segment + 1 (0 when none is kept) and the distance. The
  // placement on the line clears it.
  uint32_t floorSegment;
  float floorDistance;
};

// ---------------------------------------------------------------------------
// Racing line (g_cpu_line.cpp)

// Builds the line from a "Track.cpu" image of size bytes into line, whose
// segments array holds estimate records: segment lengths, radii, surfaces
// from the collision map and the file's radius overrides. direction comes
// from the race's reverse option. 1 on success; 0 with a report when the
// file is malformed, the line is too short or needs more than estimate
// segments, or an override is near no segment.
int cpu_TrackInit(const void* image, CPU_LINE* line, uint32_t estimate, uint32_t size);

// Samples the spline through the image's control points into segments
// (at most estimate) with their points and across vectors. keyBytes
// receives the offset where the override block would start (4 + 12n).
// Returns the segment count, 0 with a report on failure.
uint32_t cpu_SegmentsBuild(const void* image, uint32_t size, CPU_SEGMENT* segments,
                           uint32_t estimate, uint32_t* keyBytes);

// Signed curve radius at p1 from the horizontal (x, z) positions of three
// consecutive points: at most 300 in size, 300 when they are collinear;
// positive for one turn direction, negative for the other.
float cpu_CurveRadius(const float p0[3], const float p1[3], const float p2[3]);

// The radii of segments 1 to count - 2 averaged with those of their
// neighbours that turn the same way (the neighbours' values from before
// this smoothing), then the two end segments from the ends and segment 0,
// both positive. Nothing for fewer than CPU_MIN_SEGMENTS segments.
void cpu_RadiusSmooth(CPU_SEGMENT* segments, uint32_t count);

// Segment index (i + step) modulo n for a step of either sign; n > 0.
// The drivers call it for every segment they look at: a result already in
// range, nearly every one, is returned without the division.
inline uint32_t cpu_WrapIndex(int64_t i, int64_t step, uint32_t n) {
  int64_t r = i + step;
  if (r >= 0 && r < static_cast<int64_t>(n)) return static_cast<uint32_t>(r);
  r %= static_cast<int64_t>(n);
  if (r < 0) r += n;
  return static_cast<uint32_t>(r);
}

// A stored index brought into [0, n): i % n, without the division for one
// already in range; n > 0.
inline uint32_t cpu_IndexInRange(uint32_t i, uint32_t n) { return i < n ? i : i % n; }

// Index of the segment of cpu_Line nearest to position (within a 200 box in
// x and z and a squared distance below 10000); 0 when none is.
uint32_t cpu_SegmentNearest(const float position[3]);

// Moves the block along cpu_Line to the segment nearest position in a
// window around its target, counting progress and distance in race
// direction. Nothing without a line.
void cpu_SegmentUpdate(CPU_TRACK* block, const float position[3]);

// Puts a car's block on the line at its position: current, target, pace
// 1.0 and every other driver field cleared. Reports when there is no line.
void cpu_CarInit(CAR* car);

// The same for a block and a position (cpu_CarInit's work).
void cpu_TrackPlace(CPU_TRACK* block, const float position[3]);

// ---------------------------------------------------------------------------
// Simulated stage times in 1/100 s (g_cpu_times.cpp)

enum { CPU_LIGHT_VARIANTS = 4 };
extern const uint32_t cpu_LightFactor[CPU_LIGHT_VARIANTS];  // percent: 100, 106, 101, 103

// Seed of the simulated-times generator at program start.
enum : uint32_t { CPU_TIMES_SEED = 7606552u };
// "No time" (40 minutes in 1/100 s): the time of a driver whose data
// cannot be read, so that it finishes last.
enum : uint32_t { CPU_TIME_NONE = 240000u };

// The time of a computer driver that no human races against: 2 s inside
// both ends of the driver's range, its middle when the range is below 4 s.
// Draws once. Indexes out of range (track, driver, car, light variant) are
// reported and give CPU_TIME_NONE without a draw.
uint32_t cpu_OpponentTimeRandomA(uint32_t track, uint32_t driver, uint32_t car, uint32_t laps,
                                 uint32_t reverse, uint32_t levelFactor, uint32_t light);
// The schedule of a computer driver racing humans: spread over the whole
// range. Draws once.
uint32_t cpu_OpponentTimeRandomB(uint32_t track, uint32_t driver, uint32_t car, uint32_t laps,
                                 uint32_t reverse, uint32_t levelFactor, uint32_t light);
// The expected time of a car without driver spread; never 0 (the
// finishing comment divides by it). Draws nothing.
uint32_t cpu_ReferenceTime(uint32_t track, uint32_t car, uint32_t laps, uint32_t reverse,
                           uint32_t levelFactor, uint32_t light);

// The generator's state, and a way for tests to start it again.
uint32_t cpu_TimesRandomState();
void cpu_TimesRandomReset(uint32_t state = CPU_TIMES_SEED);
