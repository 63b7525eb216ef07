// Animated scenes (".KTS", layout in Source/g_scene_file.h): a root camera
// path and a list of objects and lights, each with a key track of position
// and heading/pitch/roll over time. scene_Init checks a whole file image
// against its size and decodes it into a scene of its own (the image may be
// released afterwards); the scene keeps its time and one object and one
// light iterator. Matrices are 12 floats: rows right, up, forward, then
// the position.
#pragma once

#include <cstdint>

#include "Source/g_anim.h"

enum : uint32_t {
  SCENE_HANDLE_NONE = 0xFFFFFFFFu,  // an object whose geometry did not load
  SCENE_OBJECT_CAR = 952,           // the cut scene's car
  SCENE_MAX_FLOATS = 16,            // floats per key the reader accepts (6 at least)
};

struct SCENE_OBJECT {
  float matrix[12];  // from the file; rewritten by each evaluation
  uint32_t number;   // geometry file number, 1 or more
  uint32_t handle;   // SCENE_HANDLE_NONE until bound
  int32_t parent;    // index of an earlier object, -1 none
  KEY_TRACK track;
};

struct SCENE_LIGHT {
  float matrix[12];
  float level;
  uint32_t type;  // 0 ambient, 1 sun
  uint32_t handle;
  KEY_TRACK track;
};

struct SCENE_ITERATOR {
  uint32_t visited;  // 0: not started
  uint32_t current;  // index of the current record
};

// One block of the memory tree (scene_Free releases it with what it holds).
struct SCENE_ANIM {
  uint32_t rootFlag;
  float length;
  float time;
  float farClip;
  float fogStart;
  float fogEnd;
  float fogColour[3];
  float clearColour[3];
  float base[12];  // identity
  float root[12];  // evaluated by scene_ObjectHandleFirst
  KEY_TRACK rootTrack;
  uint32_t objectCount;
  SCENE_OBJECT* objects;
  uint32_t lightCount;
  SCENE_LIGHT* lights;
  SCENE_ITERATOR objectWalk;
  SCENE_ITERATOR lightWalk;
};

// Checks the image of size bytes and decodes it; none after a report when
// the head text differs or any count, offset, size or value does not fit
// the file.
SCENE_ANIM* scene_Init(const void* image, uint32_t size);
void scene_Free(SCENE_ANIM* scene);

float scene_LengthGet(const SCENE_ANIM* scene);
float scene_FarClipGet(const SCENE_ANIM* scene);
float scene_FogStartGet(const SCENE_ANIM* scene);
float scene_FogEndGet(const SCENE_ANIM* scene);
void scene_FogColourGet(const SCENE_ANIM* scene, float* r, float* g, float* b);
void scene_ClearColourGet(const SCENE_ANIM* scene, float* r, float* g, float* b);

// Time in [0, length); a length of 0 or less holds time 0. 1.
int scene_TimeSet(SCENE_ANIM* scene, float seconds);
float scene_TimeGet(const SCENE_ANIM* scene);

// Walk by number (while binding): the number, 0 at the end.
uint32_t scene_ObjectIDFirst(SCENE_ANIM* scene);
uint32_t scene_ObjectIDNext(SCENE_ANIM* scene);
// Binds the current object; 0 is refused with a report.
int scene_ObjectHandleSet(SCENE_ANIM* scene, uint32_t handle);

// Walk by handle (per frame): the handle (SCENE_HANDLE_NONE for an object
// that is not bound), 0 at the end or when the root fails to evaluate.
// The first also evaluates the root matrix.
uint32_t scene_ObjectHandleFirst(SCENE_ANIM* scene);
uint32_t scene_ObjectHandleNext(SCENE_ANIM* scene);
// The current object's matrix at the scene time, or none on failure.
const float* scene_ObjectMatrixGet(SCENE_ANIM* scene);
// The current object's number, 0 when the walk has none.
uint32_t scene_ObjectNumberGet(const SCENE_ANIM* scene);

int scene_LightFirst(SCENE_ANIM* scene);
int scene_LightNext(SCENE_ANIM* scene);
int scene_LightHandleSet(SCENE_ANIM* scene, uint32_t handle);
uint32_t scene_LightTypeGet(const SCENE_ANIM* scene);
float scene_LightLevelGet(const SCENE_ANIM* scene);
const float* scene_LightMatrixGet(SCENE_ANIM* scene);

const float* scene_RootMatrixGet(const SCENE_ANIM* scene);

// 3x3 rows of m times v; v.x row 0 + v.y row 1 + v.z row 2; 12 floats.
void scene_MatrixMulVector(const float* m, const float* v, float* out);
void scene_MatrixTransposeMulVector(const float* m, const float* v, float* out);
void scene_MatrixCopy(float* out, const float* m);
// Evaluates track at time into out against parent in mode 0..4 (above 4:
// out unchanged). A track without keys leaves out unchanged. 1, or 0 (out
// unchanged) when the evaluation fails or its result is not finite.
int scene_KeyMatrixEvaluate(const KEY_TRACK* track, const float* parent, float time, float* out, uint32_t mode);
