// The arithmetic of the race display's elements, apart from their drawing:
// the start lights' phase, the times panel's rows and height, the driver
// names' fading, the map aid's racing-line window, the pace-note arrow
// ring, the camera icon's fading, the damage ramp, the progress bar's
// positions, the in-race menu panel's values, the replay results panel's
// geometry, its control bar and the order of its rows.
#pragma once

#include <cstdint>

#include "PC/Source/Draw/gfx.h"

struct PACE_NOTE_RING;

// ---- the start lights -----------------------------------------------------------
// t = race tick - 480. Shown for whole seconds s = (t + 1600) / 160 of 8..14.
struct DRAW_COUNTDOWN {
  bool shown;
  uint32_t image;  // texture id: count_0 (250) .. count_4 (254)
  float shift;     // virtual units to the left (sliding in at s 8, out at s 14)
};
DRAW_COUNTDOWN draw_CountdownAt(int32_t t);

// ---- the times panel ----------------------------------------------------------------
enum : uint32_t {
  DRAW_ROW_FIELD = 0x01,
  DRAW_ROW_CHECKPOINTS = 0x02,
  DRAW_ROW_LAP_REFERENCE = 0x08,
  DRAW_ROW_CHECKPOINT_LAP = 0x10,
  DRAW_ROW_LAP_TIME = 0x20,
  DRAW_ROW_RACE_SPLIT = 0x40,
  DRAW_ROW_RACE_REFERENCE = 0x80,
  DRAW_ROW_RACE_TIME = 0x100,
  DRAW_ROW_CHECKPOINT_TIME = 0x200
};
struct DRAW_TIMES_STATE {
  uint32_t lap;                 // from 1
  int32_t displayedCheckpoint;  // -1 none, 0 the line
  bool finished, stage, twoLane;
  bool lapReference, raceReference;  // found (a race reference of 240000 counts as none for 0x40)
  uint32_t raceReferenceTime;        // 1/100 s
  bool checkpointTimes;              // the race option that lists every driver's checkpoint time
  uint32_t drivers;                  // the event's drivers
  uint32_t racing;                   // cars racing
};
struct DRAW_TIMES_ROWS {
  uint32_t flags;   // DRAW_ROW_*
  uint32_t rows;    // n: the one-row entries
  float height;     // target height in virtual units
};
// maxHeight > 0 limits the rows to what fits that height (a field of many
// cars must not run out of the frame).
DRAW_TIMES_ROWS draw_TimesPanelRows(const DRAW_TIMES_STATE& s, float maxHeight);
// One frame of the panel's height towards the target: 0.1 s for a change.
struct DRAW_PANEL_HEIGHT {
  float shown = 0.0f;
  float speed = 0.0f;
  bool settled = true;
};
void draw_PanelHeightStep(DRAW_PANEL_HEIGHT* h, float target, float dt);

// ---- the driver names over the cars -------------------------------------------------
// Alpha 0..255 of a name at distance d (m) for a factor 0..1; range 40 m, or
// 1000 m in a playback. 0 at or beyond the range.
float draw_NameRange(bool playback);
uint32_t draw_NameAlpha(float distance, float factor, bool playback);
// The factor of the view's own car, ticks after its last target change:
// shown only while 0 < t < 160, fading after 80.
float draw_OwnNameFactor(int64_t ticksSinceChange);

// ---- the map aid -----------------------------------------------------------------------
// The first racing-line index of the 64 points: 16 behind the car's
// segment, clamped on a stage, wrapped on a circuit. -1: no line (no
// segments), nothing drawn.
enum { DRAW_MAP_POINTS = 64, DRAW_MAP_BEHIND = 16 };
int32_t draw_MapFirstSegment(int32_t current, uint32_t segmentCount, bool stage);
// Segment index of point i (wrapped or clamped like the first).
uint32_t draw_MapSegment(int32_t first, uint32_t i, uint32_t segmentCount, bool stage);
uint8_t draw_MapAlpha(uint32_t i);

// ---- the pace-note arrows ----------------------------------------------------------------
enum : uint32_t {
  DRAW_ARROW_LIFE = 55000,
  DRAW_ARROW_GROW = 3000,
  DRAW_ARROW_SPACING = 5000,
  DRAW_ARROW_TYPES = 16
};
constexpr float DRAW_ARROW_SPEED = 336.0f, DRAW_ARROW_STACK = 21.0f, DRAW_ARROW_LOWEST = 68.0f;
void draw_ArrowRingClear(PACE_NOTE_RING* ring);
// Adds an arrow of type 1..16 at time now; other types are ignored (0).
int draw_ArrowRingAdd(PACE_NOTE_RING* ring, int32_t type, uint32_t now);
// One frame of the ring: the arrows still alive move down (dt seconds),
// oldest first. Each drawn arrow is handed out with its texture id, its
// mirror flag, size and offset; expired slots are freed.
struct DRAW_ARROW {
  uint32_t image;
  bool mirrored;
  float size;
  float offset;
  uint8_t alpha;
};
uint32_t draw_ArrowRingStep(PACE_NOTE_RING* ring, uint32_t now, float dt, DRAW_ARROW out[3]);

// ---- the camera-mode icon --------------------------------------------------------------------
// Texture id of a camera mode's icon, 0 for none.
uint32_t draw_CameraIconImage(uint32_t mode);
// Alpha at e 0.1 ms after the change; -1 outside the 2 s window.
int32_t draw_CameraIconAlpha(int64_t e);

// ---- the damage panel ----------------------------------------------------------------------
GFX_COLOUR draw_DamageColour(float percent);  // NaN counts as 0, negatives as 0
struct DRAW_DAMAGE_PART {
  uint32_t image;
  float percent;
  uint32_t layer;
};
enum { DRAW_DAMAGE_PARTS = 7 };
// From the twelve damage values d0..d11 (steering 2, suspension 4, brakes
// 4, drivetrain, gearbox).
void draw_DamageParts(const float d[12], DRAW_DAMAGE_PART out[DRAW_DAMAGE_PARTS]);

// ---- the progress bar -----------------------------------------------------------------------
// x of segment k's cumulative length c on a bar from x0 of width W (pixels)
// for a lap or stage length L.
int32_t draw_ProgressX(int32_t x0, int32_t w, float cumulative, float length);
// The segment a car's marker stands at.
uint32_t draw_ProgressSegment(int32_t covered, uint32_t segmentCount, bool lastLap);
// Whether the car watched by a view is highlighted (view 1 not in the two-view layout).
bool draw_ProgressHighlighted(uint32_t carIndex, const int32_t watched[4], uint32_t viewCount);

// ---- the in-race menu panel -------------------------------------------------------------------
enum { DRAW_PANEL_WIDTH = 200 };
inline int32_t draw_PanelHeight(uint32_t items) { return 12 * int32_t(items) + 28; }
// The digits of a range value (at least 0), least significant first; the count.
uint32_t draw_PanelDigits(int32_t value, uint8_t digits[10]);
// The choice's string id for a value, clamped to the choices there are.
uint32_t draw_PanelChoice(const uint32_t rest[4], int32_t kind, int32_t value);

// ---- the replay overlay ---------------------------------------------------------------------------
struct DRAW_RESULTS_GEOMETRY {
  int32_t rowHeight;
  int32_t height;
  int32_t top;  // virtual units below the frame top
};
DRAW_RESULTS_GEOMETRY draw_ResultsGeometry(uint32_t drivers, int32_t frameHeight, bool network);
// The control bar's icons (texture ids), 6 or 7; the count.
uint32_t draw_ControlBarIcons(uint32_t cars, double speed, uint32_t out[7]);
// Indices 0..n-1 in ascending order of times (unsigned; equal times keep
// their order), n at most 16.
void draw_SortByTime(const uint32_t* times, uint32_t n, uint8_t* order);
