// Cameras of the race views: the track-side camera views of "Track.cam"
// (or views made up when a track has none), the choice of the view that
// covers the watched car and the camera placed from it, the projection
// rule every camera mode applies, the thirteen camera modes that follow a
// car and their cycling, the car lighting from the track's light map and
// the car shadow polygon.
#pragma once

#include <cstdint>

#include "PC/Source/Geo/WorldCollision.h"
#include "Source/g_camera_file.h"
#include "Source/g_light_file.h"

struct CAR;
struct CAR_DATA;
struct CAR_PHYSICS;
struct CAMERA_STATE;
struct GE_MATRIX;

// ---------------------------------------------------------------------------
// Where the cameras go: the view camera's projection and matrix. The race
// sets these to the 2D layer's camera calls; by default they drive the 3D
// engine's cameras directly. Tests install a recorder.
struct CAMERA_OUTPUT {
  void (*setFieldOfView)(uint32_t camera, float degrees);
  void (*setNearClip)(uint32_t camera, float distance);
  void (*setFarClip)(uint32_t camera, float distance);
  void (*setMatrix)(uint32_t camera, const float matrix[12]);  // right, up, forward, position
  int (*getMatrix)(uint32_t camera, float matrix[12]);         // 0 when there is none
};
extern CAMERA_OUTPUT camera_Output;
void camera_OutputDefault(CAMERA_OUTPUT* out);

// ---------------------------------------------------------------------------
// Camera views. The current track's views, decoded from "Track.cam" into
// native records (the file image is never written); count 0 = none.
struct CAMERA_VIEWS {
  uint32_t count;
  CAMERA_VIEW* views;  // a block of the allocator, freed by camera_ViewsFree
};
extern CAMERA_VIEWS camera_Views;

// Checks and repairs the views of a "Track.cam" image against the current
// collision map (wcol_TrackMap), or builds default views every 20 segments
// when image is none. 1, or 0 after a report with no views kept. Views
// already there are freed first.
int camera_ViewsInit(const void* image, uint32_t size);
// Frees the current views (at the track unload).
void camera_ViewsFree();
// The view's path length along the segment origins of the map.
void camera_ViewPathLength(CAMERA_VIEW* view, const WCOL_MAP* map);
// Fills the placement fields of a view with its type's defaults.
void camera_ViewDefaults(CAMERA_VIEW* view, const WCOL_MAP* map);
// The view covering segment s, starting from *index (clamped to the
// count); both walks take at most count steps. Returns the view's type
// and stores its index; 6 when there are no views.
uint32_t camera_SpectateViewFindSegment(const CAMERA_VIEWS* views, uint16_t* index, uint32_t segment);
// The same for the watched car of a camera state.
uint32_t camera_SpectateViewFind(CAMERA_STATE* state);
// Progress 0..1 of a point (x, z) in segment c through the view.
float camera_ViewProgressAt(const CAMERA_VIEW* view, const WCOL_MAP* map, uint32_t c, float x, float z);
float camera_ViewProgress(const CAMERA_VIEW* view, CAMERA_STATE* state);

// ---------------------------------------------------------------------------
// Projection and frames.
// The projection for field of view f (degrees): near 5.4454546 -
// 0.089090906 f in [0.1, 5]; far = the track's view distance x 5 x
// "GfxViewdistance" x the view-count factor x sqrt(80 / f) in [1, 3].
void camera_FOVSet(CAMERA_STATE* state, float degrees);
float camera_NearClip(float degrees);
float camera_FarClip(float degrees, uint32_t trackViewDistance, float viewDistancePref, uint32_t viewCount);
// The rows of a look-at frame from eye to target (the camera never rolls).
// When the direction cannot be normalised, or points straight up or down,
// the rows in m are kept where they cannot be computed. 1 when the frame
// was computed whole.
int camera_LookAt(float m[12], const float eye[3], const float target[3]);
// Places the camera of a state from a view at progress t for a car with
// body matrix body (types 8, 9, 10; other types leave the camera).
void camera_ViewPlace(CAMERA_STATE* state, const CAMERA_VIEW* view, const GE_MATRIX* body, float t);

// ---------------------------------------------------------------------------
// Camera modes.
enum : uint32_t {
  CAMERA_MODE_COCKPIT = 0,
  CAMERA_MODE_INSIDE = 1,
  CAMERA_MODE_NEAR = 2,
  CAMERA_MODE_FAR = 3,
  CAMERA_MODE_FOLLOW = 4,
  CAMERA_MODE_FREE = 5,
  CAMERA_MODE_SPECTATE = 6,
  CAMERA_MODE_HOOD = 7,
  CAMERA_MODE_ACTION = 8,
  CAMERA_MODE_INTRODUCTION = 9,
  CAMERA_MODE_COUNTDOWN = 10,
  CAMERA_MODE_REAR = 11,
  CAMERA_MODE_GOAL = 12,
  CAMERA_MODES = 13
};
// The name of a mode ("Cockpit" .. "Goal"), none above 12.
const char* camera_ModeName(uint32_t mode);

// Places view v's camera for its effective mode; time in 0.1 ms, frame step
// in seconds. Always 1.
int camera_Update(uint32_t view, uint32_t effectiveMode, uint32_t time, float frameStep);
// The same on a camera state with the watched car's record given (none
// when the view follows no car) and the number of race views.
int camera_UpdateState(CAMERA_STATE* state, CAR* watched, uint32_t view, uint32_t viewCount,
                       uint32_t time, float frameStep);

// Chase constants.
struct CAMERA_CHASE {
  float nearOffset[3];
  float farOffset[3];
  float lookOffset[3];
};
// The chase speed blend for a forward body speed vz, in [0, 1].
float camera_ChaseBlend(float vz);
void camera_ModeChase(CAMERA_STATE* state, const GE_MATRIX* body, const float velocity[3],
                      const CAMERA_CHASE* chase);
void camera_ModeFollow(CAMERA_STATE* state, const GE_MATRIX* body, float frameStep);
void camera_ModeAction(CAMERA_STATE* state, const GE_MATRIX* body, float frameStep);
// The introduction's fade level at u units along the loop.
float camera_IntroductionFade(float u);

// The mode mask: in replay playback 0xCF, else "GameCameras" & 0xCF, 4
// when that is 0. Never 0.
uint32_t camera_ModeMask();
uint32_t camera_ModeValidateMask(uint32_t mode, uint32_t mask, bool demo);
uint32_t camera_ModeNextMask(uint32_t mode, uint32_t mask);
uint32_t camera_ModePreviousMask(uint32_t mode, uint32_t mask);
uint32_t camera_ModeValidate(uint32_t mode);
uint32_t camera_ModeNext(uint32_t mode);
uint32_t camera_ModePrevious(uint32_t mode);

// ---------------------------------------------------------------------------
// Car lighting from the light map.
enum { CAMERA_LIGHT_SLOTS = 8 };

// Decodes a light-map image for a map of segmentCount segments into a
// block of the allocator (values clamped to [0, 4], NaN as 1); none with
// the warning "Light map and collision map doesn't match" when the record
// count differs.
LIGHT_RECORD* camera_LightMapLoad(const void* image, uint32_t size, uint32_t segmentCount);
void camera_LightMapFree(LIGHT_RECORD* records);

// Selects the slot read by camera_LightAtPoint; returns the previous one.
// A slot of 8 or more selects nothing and lookups give white.
uint32_t camera_LightSlotSet(uint32_t slot);
// Fills the current slot from the four wheels' ground points (white
// without a light map or without a physics part).
void camera_CarLightUpdate(const LIGHT_RECORD* lights, const WCOL_MAP* map, const CAR_DATA* data,
                           const CAR_PHYSICS* physics);
// The light at a point of the car (car axes x, z) from the current slot;
// the shared result vector, overwritten by the next call.
const float* camera_LightAtPoint(float x, float z);
// Distance in x/z from P to the line through A and B (0 when A = B: the
// distance to A).
float camera_PointLineDistance(const float a[2], const float b[2], const float p[2]);
// The corner light at a world point (x, z) in segment c.
void camera_CornerLight(const LIGHT_RECORD* lights, const WCOL_MAP* map, uint32_t c, float x, float z,
                        float out[3]);

// ---------------------------------------------------------------------------
// Car shadow polygon: the hull of the car's hull points seen from above
// as a fan laid on the road. Writes vertex 0 (centre), 1..m, m + 1 = 1 into
// polygon (64 vertices) and returns m + 1, or -1 for no shadow.
int32_t camera_CarShadowBuild(WCOL_MAP* map, const CAR_DATA* data, const CAR_PHYSICS* physics,
                              float polygon[64][3]);
