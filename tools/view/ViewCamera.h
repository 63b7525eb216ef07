// kt_view's cameras: each flies along the road's centre line at a steady
// speed, a little above it, looking down the road ahead.
#pragma once

#include <cstdint>
#include <vector>

#include "PC/Source/3DEngine/GeoEngine/GE_Types.h"

struct WCOL_MAP;

constexpr float VIEW_CAMERA_SPEED = 25.0f;   // metres per second (90 km/h)
constexpr float VIEW_FRAME_SECONDS = 1.0f / 60.0f;
constexpr float VIEW_CAMERA_HEIGHT = 3.0f;   // metres above the road

// An engine camera with the viewer's field of view (degrees), near plane
// and the track's far plane; false when the engine has no camera left.
bool view_CameraCreate(float fov, float farPlane, GE_HANDLE* out);

// The road's centre line as the track's collision map holds it: each
// segment's origin, its direction across the road and half width, and its
// distance along the line.
struct VIEW_ROAD_POINT {
  float pos[3];
  float ux, uz;      // unit, across the road
  float halfWidth;
  double s;          // metres from the first point
};
struct VIEW_ROAD {
  std::vector<VIEW_ROAD_POINT> points;
  bool closed = false;  // a circuit: the last point joins the first
  double length = 0;    // metres, with the closing span on a circuit
};
// The centre line of map (a circuit when the map is closed); false when it
// has fewer than two segments.
bool view_RoadFromMap(const WCOL_MAP* map, VIEW_ROAD* out);
// The centre-line point nearest before distance s (wrapping as below).
const VIEW_ROAD_POINT& view_RoadPointNear(const VIEW_ROAD& road, double s);

// The point of the road at distance s (metres along the centre line from
// the first point; wraps on a circuit, stops at the ends of a stage).
void view_RoadPoint(const VIEW_ROAD& road, double s, float position[3], float forward[3]);
// Distance along the road of the point nearest to (x, z).
double view_RoadDistance(const VIEW_ROAD& road, float x, float z);
// The camera matrix at distance s: height metres above the road, looking
// at the road ahead.
GE_MATRIX view_CameraAt(const VIEW_ROAD& road, double s, float height);
