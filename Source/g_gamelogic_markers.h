// Checkpoint flags: two flag objects at the road edges of every
// intermediate checkpoint, placed at the start of every race run and tipped
// over in the direction of travel by a car that runs into them; and the
// demo-race query.
//
// The flag objects belong to the 3D engine; this module reaches their
// matrices through RACE_MARKER_HOOKS (none set: the flags have no objects
// to move, and their state is still kept).
#pragma once

#include <cstdint>

#include "PC/Source/3DEngine/GeoEngine/GE_Types.h"
#include "PC/Source/Geo/WorldCollision.h"

enum {
  RACE_MARKER_CHECKPOINTS = 8,
  RACE_MARKERS = 2 * RACE_MARKER_CHECKPOINTS  // 2m right edge, 2m + 1 left edge
};

#define RACE_MARKER_TILT_NONE 255.0f   // no object
#define RACE_MARKER_TILT_MAX 85.0f     // lying flat: no longer tested
#define RACE_MARKER_REACH 5.0f         // |dx|, |dz| of a car body that may touch a flag
#define RACE_MARKER_TILT_PER_SPEED 2.9f  // degrees per tick per unit of speed
#define RACE_MARKER_TILT_STEP_MAX 2.0f   // degrees per tick at most
#define RACE_MARKER_STANDING_SPEED 0.4f  // speed of a car standing in a flag
#define RACE_MARKER_PROBE_DROP 8.0f      // the height probe starts this far below the road
#define RACE_MARKER_LIFT 0.6f

struct RACE_MARKER {
  uint32_t object;   // the flag object's handle, 0 none
  float position[3];
  float tilt;        // degrees: RACE_MARKER_TILT_NONE, 0 upright .. 85
};

struct RACE_MARKER_STATE {
  uint32_t checkpointCount;  // 0..8
  uint32_t checkpoints[RACE_MARKER_CHECKPOINTS];  // collision-map segments
  RACE_MARKER markers[RACE_MARKERS];
};

// Created with the track's objects (the race set-up fills the checkpoints
// and the object handles); placed and tipped here.
extern RACE_MARKER_STATE race_Markers;

// What the markers need from outside: the flag objects' matrices and the
// collision query under a flag (wcol_Query when none is set).
// The flag object is made by objectMake: loaded and put into the race's
// world, its handle in *object; the result is RACE_MARKER_MADE, or
// RACE_MARKER_NOT_FOUND when it does not load, RACE_MARKER_NOT_PUT when
// the world refuses it.
enum { RACE_MARKER_MADE = 0, RACE_MARKER_NOT_FOUND = 1, RACE_MARKER_NOT_PUT = 2 };
struct RACE_MARKER_HOOKS {
  void* context;
  void (*matrixSet)(void* context, uint32_t object, const GE_MATRIX* matrix);
  void (*query)(void* context, WCOL_MAP* map, WCOL_QUERY* query);
  int (*objectMake)(void* context, uint32_t* object);
};
extern RACE_MARKER_HOOKS race_MarkerHooks;

// The race's flags, made with the race's resources: the checkpoints of the
// current track and direction ("GameTrackMode") other than the two start
// segments, and a flag object for each road edge of each of them. A flag
// that cannot be made ends the making with a warning; the race goes on
// with the flags made so far. Returns 1.
int game_CheckpointFlagsCreate();
// Forgets the flags (their objects go with the race's world).
void game_CheckpointFlagsClear();

// Places every checkpoint's pair of flags for the race direction (the
// first car's progress record) on the current collision map
// (wcol_TrackMap): upright, on the ground at the road edges. Nothing
// without a map; checkpoints beyond the map's segments are skipped with a
// warning.
void race_MarkersPlace();
// Every race tick after the positions: cars of the player array whose body
// reaches into a standing flag tip it.
void race_MarkersCollide();

// Race option 0x20 of the event: the demo race.
uint32_t race_RavaFlagGet();
