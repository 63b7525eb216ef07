// The 3D engine's scene model: start-up and shut-down, the four handle
// pools (cameras, lights, objects, worlds), the render settings and the
// projection values, cameras, objects with levels of detail and children,
// worlds with their lights.
//
// Functions return 1 on success and 0 on failure unless stated. Handles are
// never reused while the program runs: a deleted item's handle stays
// invalid even when its slot is taken again.
#pragma once

#include <cstdint>

#include "PC/Source/3DEngine/GeoEngine/GE_Scene.h"

enum {
  GE_MAX_CAMERAS = 10,
  GE_MAX_LIGHTS = 100,
  GE_MAX_OBJECTS = 300,
  GE_MAX_WORLDS = 10,
  GE_WORLD_TEXTURES = 250,
  GE_OBJECT_TEXTURES = 150
};

// --- Render settings ---------------------------------------------------------

struct GE_SETTINGS {
  uint32_t lodEnable;        // 0: always the first level of detail
  uint32_t fadeEnable;
  uint32_t renderFlag2;      // alpha testing of alpha textures
  uint32_t fogMode;
  uint32_t scaleLayer;       // object layer switches, always 1
  uint32_t colourLayer;
  uint32_t paletted;
  float worldTextureScale;
  float objectTextureScale;
  uint32_t fogColour;
  float fogStart;            // fractions of the far distance
  float fogEnd;
  float fadeStart;
  uint32_t highDetail;
  uint32_t skyFlash;
  float fogScale;            // fogEnd * 255 / (1 - fogStart)
  float fadeScale;           // 255 / (1 - fadeStart)
};
extern GE_SETTINGS ge_Settings;

// Screen and projection values of the view being drawn. A view is a
// rectangle of the screen: the projection is centred on it and its edges
// are the outcode limits, so a split-screen frame sets each view's
// rectangle before its frame set-up.
struct GE_PROJECTION {
  float halfWidth;
  float xScale, yScale;
  float centreX, centreY;
  float left, top;           // view rectangle, pixels
  float right, bottom;
  float nearDist, invNear;
  float farDist, invFar;
  float aspect;
  uint32_t screenWidth, screenHeight;
  uint8_t depth;
};
extern GE_PROJECTION ge_Proj;

void ge_SetLODEnable(uint32_t on);
void ge_SetFadeEnable(uint32_t on);
void ge_SetRenderFlag2(uint32_t on);
void ge_SetFogMode(uint32_t mode);
void ge_SetSkyFlash(uint32_t on);
uint32_t ge_SetPalettedTextures(uint32_t on);
uint32_t ge_SetHighDetailTextures(uint32_t on);
uint32_t ge_SetObjectTextureScale(float scale);
uint32_t ge_SetWorldTextureScale(float scale);
void ge_SetFogColour(uint32_t r, uint32_t g, uint32_t b);
void ge_SetFogStart(float start);
void ge_SetFogEnd(float end);
void ge_SetFadeStart(float start);
uint32_t ge_GetRenderFlag2();
uint32_t ge_GetFogColour();
uint32_t ge_GetFogParams(uint32_t* mode, float* start, float* end, float* scale, uint32_t* colour);
uint32_t ge_GetViewParams(float view[12], float* xScale, float* yScale, float* centreX,
                          float* centreY, float* nearDist, float* farDist);
uint32_t ge_GetSunDirection(float direction[3]);
// Whole screen: also makes the whole screen the view.
uint32_t ge_SetScreenSize(uint32_t width, uint32_t height, float aspect, uint8_t depth);
// One view of a split screen: the rectangle (x, y, width, height) in pixels.
uint32_t ge_SetViewRect(float x, float y, float width, float height);
uint32_t gp_AreaOverlap(const GE_AREA* a, const GE_AREA* b);

// --- Engine state -------------------------------------------------------------

struct GE_TEXTURE_TABLE {
  uint32_t count;            // next free slot; starts at 1
  uint32_t* handles;         // capacity entries; entry 0 is 0
  uint32_t capacity;
};

struct GE_STATE {
  uint32_t initialised;
  GE_CAMERA** cameras;       // GE_MAX_CAMERAS + 1 entries, slot 0 unused
  GE_LIGHT** lights;
  GE_OBJECT** objects;
  GE_WORLD** worlds;
  uint32_t* cameraIds;       // handle of each occupied slot
  uint32_t* lightIds;
  uint32_t* objectIds;
  uint32_t* worldIds;
  uint32_t cameraCount, lightCount, objectCount, worldCount;
  GE_CAMERA* camera;         // current
  GE_WORLD* world;           // current
  void* workTriangles;       // 25,000 x 128 bytes
  void* vertexSlots;         // 2,000 x 32 bytes
  uint32_t* litCache;        // 2,000 entries, 0x00FF00FF unlit
  GE_AREA viewArea;
  GE_TEXTURE_TABLE worldTextures;
  GE_TEXTURE_TABLE objectTextures;
};
extern GE_STATE ge_State;

uint32_t ge_Init();
uint32_t ge_Shutdown();

// Record of a handle of a kind, or null; objects warn on an empty slot.
GE_CAMERA* ge_CameraFromHandle(GE_HANDLE h);
GE_LIGHT* ge_LightFromHandle(GE_HANDLE h);
GE_OBJECT* ge_ObjectValid(GE_HANDLE h);
GE_WORLD* ge_WorldFromHandle(GE_HANDLE h);
// Handle of a pooled object record, 0 when it is not in the pool.
GE_HANDLE ge_ObjectHandleOf(const GE_OBJECT* object);

// --- Cameras -------------------------------------------------------------------

uint32_t ge_CameraCreate(GE_HANDLE* out);
uint32_t ge_CameraDelete(GE_HANDLE* handle);
uint32_t ge_CameraDeleteAll();
uint32_t ge_CameraSelect(GE_HANDLE h);
uint32_t ge_CameraSetFOV(GE_HANDLE h, float degrees);
uint32_t ge_CameraSetNearPlane(GE_HANDLE h, float distance);
uint32_t ge_CameraSetFarPlane(GE_HANDLE h, float distance);
uint32_t ge_CameraGetPosition(float out[3]);
uint32_t ge_CameraMoveRight(GE_HANDLE h, float distance);
uint32_t ge_CameraMoveUp(GE_HANDLE h, float distance);
uint32_t ge_CameraMoveForward(GE_HANDLE h, float distance);
GE_MATRIX* ge_CameraGetMatrix(GE_HANDLE h);
GE_MATRIX* ge_CameraGetMatrixPointer(GE_HANDLE h);
uint32_t ge_CameraSetMatrix(GE_HANDLE h, const float m[12]);
uint32_t ge_CameraCopyMatrix(GE_HANDLE h, float out[12]);
uint32_t ge_CameraYaw(GE_HANDLE h, float radians);
uint32_t ge_CameraPitch(GE_HANDLE h, float radians);

// --- Objects --------------------------------------------------------------------

uint32_t ge_ObjectCreate(GE_HANDLE* out);
uint32_t ge_ObjectDelete(GE_HANDLE* handle);
uint32_t ge_ObjectDeleteAll();
uint32_t ge_ObjectAddLODObject(GE_HANDLE h, GE_HANDLE* second, float distance);
uint32_t ge_ObjectAddLOD(GE_OBJECT* object, const GE_OBJECT_DATA* data, float distance);
uint32_t ge_ObjectAttach(GE_HANDLE parent, GE_HANDLE child);
uint32_t ge_ObjectGetFirstChild(GE_HANDLE* out, GE_HANDLE h);
uint32_t ge_ObjectGetNextSibling(GE_HANDLE* out, GE_HANDLE h);
uint32_t ge_ObjectPutWorld(GE_HANDLE a, GE_HANDLE b);
uint32_t ge_ObjectPutCurrentWorld(GE_HANDLE h);
uint32_t ge_ObjectRemoveWorld(GE_HANDLE a, GE_HANDLE b);
GE_MATRIX* ge_ObjectGetMatrix(GE_HANDLE h);
uint32_t ge_ObjectSetMatrix(GE_HANDLE h, const float m[12]);
uint32_t ge_ObjectSetFrame(GE_HANDLE h, float forward[3], float up[3], const float position[3]);
uint32_t ge_ObjectGetLODVertices(float** vertices, uint32_t* count, GE_HANDLE h, uint32_t index);
uint32_t ge_ObjectCalcPlanes(GE_HANDLE h);
uint32_t ge_ObjectPrepareEnvMap(GE_HANDLE h);
uint32_t ge_ObjectCalcEnvMap(GE_HANDLE h);

uint32_t ge_ObjectShow(GE_HANDLE h);
uint32_t ge_ObjectHide(GE_HANDLE h);
uint32_t ge_ObjectSetFlag2(GE_HANDLE h);
uint32_t ge_ObjectClearFlag2(GE_HANDLE h);
uint32_t ge_ObjectGetFlag2(GE_HANDLE h);  // 2 or 0
uint32_t ge_ObjectSetFrontLayer(GE_HANDLE h);
uint32_t ge_ObjectSetPriority(GE_HANDLE h, uint32_t priority);
uint32_t ge_ObjectSetViewport(GE_HANDLE h, uint32_t slot);
uint32_t ge_ObjectSetAlpha(GE_HANDLE h, float alpha);
uint32_t ge_ObjectSetColour(GE_HANDLE h, float r, float g, float b);
uint32_t ge_ObjectSetScale(GE_HANDLE h, float scale);
uint32_t ge_ObjectSetEnvMapTexture(GE_HANDLE h, uint32_t texture);
uint32_t ge_ObjectSetWindowTexture(GE_HANDLE h, uint32_t texture);
uint32_t ge_ObjectSetCrashedWindowTexture(GE_HANDLE h, uint32_t texture);
uint32_t ge_ObjectSetDamageMask(GE_HANDLE h, uint32_t mask);
uint32_t ge_ObjectSetDirtTexture(GE_HANDLE h, uint32_t texture);
uint32_t ge_ObjectScrollU(GE_HANDLE h, float delta);
uint32_t ge_ObjectScrollV(GE_HANDLE h, float delta);
uint32_t ge_ObjectAttachLight(GE_HANDLE h, GE_HANDLE light);
uint32_t ge_ObjectDetachLight(GE_HANDLE h);

// Level records: a zeroed level with count + 1 zeroed entries per array
// (null when an allocation fails), and freeing a level with its arrays.
GE_OBJECT_DATA* ge_ObjectDataAlloc(uint32_t vertices, uint32_t normals, uint32_t triangles,
                                   uint32_t sprites);
void ge_ObjectDataFree(GE_OBJECT_DATA* data);

// --- Geometry files --------------------------------------------------------------

// One level of detail of an object (freshly made by ge_ObjectCreate) from an
// object file image of size bytes; the image is only read. A refused file
// (logged with its fault) leaves the object unchanged.
uint32_t ge_ObjectLoad(GE_OBJECT* object, const void* image, uint32_t size);
// A world's lighting, grid and segment objects from a world file image of
// size bytes; the image is only read. A refused file leaves the world as it
// was.
uint32_t ge_WorldLoad(GE_WORLD* world, const void* image, uint32_t size);

// --- Worlds and lights ----------------------------------------------------------

uint32_t ge_WorldCreate(GE_HANDLE* out);
uint32_t ge_WorldDelete(GE_HANDLE* handle);
uint32_t ge_WorldDeleteAll();
uint32_t ge_WorldSelect(GE_HANDLE h);
uint32_t ge_WorldGetPointer(GE_WORLD** out, GE_HANDLE h);
uint32_t ge_WorldSetAmbient(GE_HANDLE h, float r, float g, float b);
uint32_t ge_SetAmbient(float r, float g, float b);
uint32_t ge_WorldSetSunColour(GE_HANDLE h, float r, float g, float b);
uint32_t ge_SetSunColour(float r, float g, float b);
uint32_t ge_WorldSetSunDirection(GE_HANDLE h, float x, float y, float z);
uint32_t ge_SetSunDirection(const float direction[3]);
uint32_t ge_WorldSetSkyObject(GE_HANDLE world, GE_HANDLE object);
uint32_t ge_SetSkyObject(GE_HANDLE object);
uint32_t ge_WorldUnlinkObject(GE_WORLD* world, GE_OBJECT* object);
// A grid of cellsX x cellsZ empty cells owned by the world (replacing any
// grid it had); the world loader fills the cells.
GE_GRID* ge_WorldCreateGrid(GE_WORLD* world, uint32_t cellsX, uint32_t cellsZ, float sizeX,
                            float sizeZ, const float origin[3]);
// A segment object of the grid cell (x, z) holding the level, which the
// world then owns; null when the cell or level is refused.
GE_OBJECT* ge_WorldAddSegment(GE_WORLD* world, uint32_t x, uint32_t z, GE_OBJECT_DATA* level,
                              float radius, const float centre[3]);

uint32_t ge_LightCreate(GE_HANDLE* out, uint32_t type);
uint32_t ge_LightCreateSpot(GE_HANDLE* out);
uint32_t ge_LightDelete(GE_HANDLE* handle);
uint32_t ge_LightDeleteAll();
uint32_t ge_LightOn(GE_HANDLE h);
uint32_t ge_LightOff(GE_HANDLE h);
uint32_t ge_LightSetColour(GE_HANDLE h, float r, float g, float b);
uint32_t ge_LightSetRange(GE_HANDLE h, float range);
uint32_t ge_LightSetPosition(GE_HANDLE h, float x, float y, float z);
uint32_t ge_LightMove(GE_HANDLE h, float dx, float dy, float dz);
uint32_t ge_LightSetDirection(GE_HANDLE h, float x, float y, float z);
uint32_t ge_LightResetMatrix(GE_HANDLE h);
uint32_t ge_LightPutCurrentWorld(GE_HANDLE h);
// Marks every light's footprint for recomputation (a world switch changes
// the grid the footprints are counted in).
void ge_LightsMarkDirty();
