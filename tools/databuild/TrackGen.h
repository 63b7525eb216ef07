// Procedural demo tracks: one road description per track, from which
// everything that follows the road is made (the collision map here, the
// racing line in CpuLineGen). Stages wind through hairpins, tight and
// medium bends, sweepers, chicanes and straights in the character of their
// location, circuits round the distinct corners of a polygon from a start
// and finish straight; both climb and fall with crests and dips, bank into
// their bends and never come close to themselves; a stage climbs through
// its location's height range (a mountain stage up hairpin ladders). A road
// surface by location with ditches, verges and banks beside it, walls,
// parapets and barriers, and a few posts and trees. Everything follows from
// the track record, so the same record always gives the same track.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "PC/Source/Main/main_Databases.h"

// Surface numbers the generator uses (the physics' surface table).
enum {
  TRACKGEN_VERGE = 0,
  TRACKGEN_TARMAC = 1,
  TRACKGEN_GRAVEL = 2,
  TRACKGEN_DIRT = 4,
  TRACKGEN_COBBLES = 6,
  TRACKGEN_SNOW = 7,
  TRACKGEN_ICE = 8,
  TRACKGEN_GRASS = 10,
  TRACKGEN_ROUGH_GRASS = 11,
  TRACKGEN_ROUGH_GROUND = 12,
  TRACKGEN_KERB = 13,
  TRACKGEN_BANK = 14,
  TRACKGEN_ROUGH_TERRAIN = 19,
  TRACKGEN_SAND = 22,
  TRACKGEN_BARRIER = 24,
  TRACKGEN_TREE = 25,
  TRACKGEN_POST = 26,
  TRACKGEN_WALL = 29
};

// One side piece of the cross-section, outward from the road edge. A slope
// that falls outward is a ditch beside the road; banks rise outward; a wall
// is vertical and ends the side.
struct TRACKGEN_PIECE {
  float start;    // lateral distance from the centre line where it begins
  float slope;    // rise per metre outward; ignored for walls
  bool wall;
  uint32_t surface;
};

struct TRACKGEN_POST_SPEC {
  float lateral;  // signed distance along the across vector
  float radius;
  uint32_t surface;
};

// One sample of the centre line, one collision-map segment.
struct TRACKGEN_POINT {
  double pos[3];
  double forward[3];  // unit, along the road including its grade
  double ux, uz;      // unit across vector in x/z: (-forward z, forward x)
  double bank;        // radians, positive lifts the +across edge
  double curvature;   // signed, 1/m
  float halfWidth;
  uint32_t roadSurface;
  std::vector<TRACKGEN_PIECE> sides[2];  // [0] towards +across, [1] towards -across
  std::vector<TRACKGEN_POST_SPEC> posts;
};

struct TRACKGEN_ROAD {
  bool closed = false;
  double length = 0.0;  // along the centre line, metres
  std::vector<TRACKGEN_POINT> points;
  std::string error;    // why the generator refused the road (then no points)
};

enum {
  TRACKGEN_SPACING_CM = 400,  // segment spacing, 4 m
  // An open road (a stage) runs this many points of straight road before
  // its start and after its finish, in both directions: the start area
  // and the run-off where finished cars stop.
  TRACKGEN_RUNOFF_POINTS = 60,
  // A circuit starts and finishes this many points after its first one.
  TRACKGEN_CIRCUIT_START = 8,
  // The start and finish gantries: their legs stand this far beyond the
  // road's edges, a metre ahead of their point's line, as the posts do.
  TRACKGEN_GANTRY_ROOM_CM = 150
};
// The legs of a gantry as thick as the map has them.
const float TRACKGEN_GANTRY_LEG_RADIUS = 0.36f;

// The road frame at a point: N the road's upward normal, A the across
// vector in the banked road plane (both unit, perpendicular to forward).
void trackgen_Frame(const TRACKGEN_POINT& point, double N[3], double A[3]);
// Height of the ground above the road plane (along N) at a signed lateral
// distance along A: 0 on the road, rising over the side pieces; walls end it.
double trackgen_GroundHeight(const TRACKGEN_POINT& point, double lateral);

// The ground of one stretch of road, from point i's line across the road to
// the next point's line: the collision map's solid and the world's drawn
// ground are both these triangles, so they agree and the stretches share
// their vertices. A cross-section has eight columns on its point's line,
// from the -across wall through the road edges to the +across wall; strip
// j runs between columns j and j + 1 (strip 3 is the road).
enum { TRACKGEN_COLUMNS = 8, TRACKGEN_STRIPS = 7, TRACKGEN_ROAD_STRIP = 3 };
struct TRACKGEN_FACE {
  double v[3][3];     // world coordinates, wound so that the normal faces up
  uint32_t surface;
  int strip;
};
struct TRACKGEN_STRETCH {
  double section[2][TRACKGEN_COLUMNS][3];  // [0] on point i's line, [1] on the next one
  double lateral[2][TRACKGEN_COLUMNS];     // signed distance of each column along the across vector
  uint32_t stripSurface[TRACKGEN_STRIPS];
  uint32_t wallSurface[2];                 // [0] the -across wall, [1] the +across wall
  std::vector<TRACKGEN_FACE> faces;
  uint32_t folds;  // faces that came out wound the wrong way round (the strip folds over)
};
// The stretch after point i (an open road's last point gets one of its own
// straight ahead).
void trackgen_Stretch(const TRACKGEN_ROAD& road, size_t i, TRACKGEN_STRETCH* out);
// The point of the stretch's ground (a face) at fraction f of the way from
// point i's line to the next and at a lateral distance, interpolated over
// the columns; false when no face lies under it.
bool trackgen_SurfacePoint(const TRACKGEN_ROAD& road, size_t i, double f, double lateral, double out[3]);

// The road of a track record, made from its identifier, circuit flag,
// tyre type and length. A road that breaks its kind's and location's
// ranges (trackgen_Check) is refused: no points, and the track and the
// reason in error.
TRACKGEN_ROAD trackgen_Road(const TRACK_INFO& track);
// Its number of points, the segment count of its collision map (follows
// from the record's length and circuit flag alone). A stage's record
// length runs from its start to its finish, inside the run-off zones.
size_t trackgen_PointCount(const TRACK_INFO& track);
// Metres of road of each of the seven surface shares of the track record
// (tarmac, gravel, dirt, snow, ice, cobbles, sand), over the raced part.
void trackgen_SurfaceMetres(const TRACKGEN_ROAD& road, double metres[7]);
// Its "Track.WC" collision map image; empty, with the reason in error, when
// the road needs more nodes or circles than the format's 16-bit indices
// name (a road too long for its cross-sections).
std::vector<uint8_t> trackgen_CollisionMap(const TRACKGEN_ROAD& road, std::string* error = nullptr);
