// The geometry pipeline: frame set-up and visibility, object drawing, the
// vertex transforms, lighting, near clipping, the triangle emitters and the
// object layers. Everything runs on the main thread, allocates nothing and
// leaves its results in the render buckets (GP_Buckets.h).
//
// Split screen: a frame with several views runs, per view, ge_SetViewRect
// with the view's rectangle, ge_CameraSelect with the view's camera,
// ge_FrameSetup, the view's queued polygons and the drawing of the buckets;
// every value below belongs to the view being set up.
#pragma once

#include <cstdint>

#include "PC/Source/3DEngine/GeoEngine/GeoEngine.h"
#include "PC/Source/3DEngine/GeoPipeline/GP_Buckets.h"

// One transformed vertex.
struct GP_VSLOT {
  uint32_t outcode;
  float x, y, z;             // camera space, or the screen position after projection
  float rhw;
  float depth;               // camera z / far
  uint8_t fog;               // 255 = no fog
  uint8_t pad[7];
};
static_assert(sizeof(GP_VSLOT) == 32, "a vertex slot is 32 bytes");

constexpr uint32_t GP_OUT_NEAR = 1u, GP_OUT_DEPTH = 2u, GP_OUT_LEFT = 4u, GP_OUT_RIGHT = 8u,
                   GP_OUT_TOP = 0x10u, GP_OUT_BOTTOM = 0x20u, GP_OUT_SCREEN = 0x3Eu;

// What the engine reads of the race and the sound: the car light slots and
// the sound's environment level. Unset hooks give white light and level 0.
struct GE_NEIGHBOURS {
  uint32_t (*camera_LightSlotSet)(uint32_t slot);
  const float* (*camera_LightAtPoint)(float x, float z);
  const float* audio_EnvironmentLevel;
};
extern GE_NEIGHBOURS ge_Neighbours;

// Per-frame state of the view being drawn, and the values the object and
// cell drawing leave for the emitters.
struct GP_FRAME {
  float ambient[3];
  float sunColour[3];
  float sunDirection[3];
  GE_LIGHT* reservedList;
  GE_LIGHT* lightList;
  GE_MATRIX view;            // world to camera
  // Object being drawn.
  uint32_t viewBound;
  float viewBoundColour[3];
  float objectSun[3];
  GE_MATRIX objectToCamera;
  uint32_t fadeFlag, fadeAlpha;
  uint32_t fogFlag, fogAlpha;
  float childTint[3];
  uint32_t shadowTexture;    // texture of the queued polygons
};
extern GP_FRAME gp_Frame;

inline GP_VSLOT* gp_Slots() { return static_cast<GP_VSLOT*>(ge_State.vertexSlots); }

// --- Frame set-up and visibility ---------------------------------------------
GP_BUCKETS* ge_FrameSetup();
uint32_t gp_SetCamera(GE_CAMERA* camera);
uint32_t gp_CameraBuildFrustum(GE_CAMERA* camera);
uint32_t gp_SetVisibleCells(const GE_GRID* grid);
uint32_t gp_CollectLights(GE_LIGHT* first, GE_LIGHT* second, const GE_GRID* grid);
uint32_t gp_DrawSky(GE_OBJECT* sky);
uint32_t gp_DrawGrid(const GE_GRID* grid);
uint32_t gp_DrawCellGeometry(GE_OBJECT* segment);
uint32_t gp_ObjectVisible(GE_OBJECT* object, const GE_MATRIX* frame);
uint32_t gp_DrawObject(GE_OBJECT* object);

// --- Transforms ---------------------------------------------------------------
void gp_TransformRotate(GP_VSLOT* slots, const float* positions, const GE_MATRIX* m, uint32_t n);
void gp_TransformCamera(GP_VSLOT* slots, uint32_t fog, const float* positions, const GE_MATRIX* m,
                        uint32_t n);
void gp_TransformCameraNoFog(GP_VSLOT* slots, const float* positions, const GE_MATRIX* m,
                             uint32_t n);
void gp_TransformProject(GP_VSLOT* slots, uint32_t outcodes, uint32_t fog, const float* positions,
                         const GE_MATRIX* m, uint32_t n);
void gp_TransformProjectFront(GP_VSLOT* slots, const float* positions, const GE_MATRIX* m,
                              uint32_t n);
// Wholly inside the view and unfogged: projection without outcodes.
void gp_TransformProjectInside(GP_VSLOT* slots, const float* positions, const GE_MATRIX* m,
                               uint32_t n);
// Fog factor of a depth fraction: 255 none .. 0 fog colour only.
uint8_t gp_FogFactor(float depth);

// --- Near clipping and queued polygons -----------------------------------------
void gp_ClipEdgeNear(TL_VERTEX* out, const TL_VERTEX* a, const TL_VERTEX* b, uint32_t flags);
void gp_ClipTriangleNear(GP_TRIANGLE** chain, const GP_TRIANGLE* source, uint32_t mask);
void gp_FileLayerTriangle(GP_TRIANGLE** chain, uint32_t mask);
// Projects a camera-space vertex (the screen position holds its x, y, z).
void gp_ProjectVertex(TL_VERTEX* v);
uint32_t gp_DrawQueuedPolygon(const float* points, uint32_t n);

// --- Lighting ---------------------------------------------------------------------
uint32_t gp_LightPrepareForObject(GE_LIGHT* light, const GE_OBJECT* object, const GE_MATRIX* m);
uint32_t gp_LightPrepareForCell(GE_LIGHT* light, const GE_OBJECT* segment, const GE_MATRIX* m);
constexpr uint32_t GP_LIGHT_FORCE = 1u, GP_LIGHT_CACHE = 2u;
void gp_LightObjectTriangle(uint32_t mode, const GE_TRIANGLE* t, const float* positions,
                            const float* normals, const float scale[3], const uint32_t* alpha,
                            uint32_t specular);
uint32_t gp_LightWorldTriangle(const GE_TRIANGLE* t, const float* positions, const float* normals,
                               const float depth[3], uint32_t fog, uint32_t fade);
// Sprite colour (RGBA bytes) lit by the accepted lights at p, as ARGB.
uint32_t gp_LightSprite(const uint8_t colour[4], const float* p);
void gp_LightEnvAlpha(const GE_TRIANGLE* t, float factor, uint32_t specular);
// Marks the level's normals as not lit in the lit-colour cache.
void gp_ResetLitCache(const GE_OBJECT_DATA* level);

// --- Emitters ------------------------------------------------------------------------
void gp_EmitNear(GE_OBJECT* object, const GE_OBJECT_DATA* level, const GE_MATRIX* m);
void gp_EmitProjected(GE_OBJECT* object, const GE_OBJECT_DATA* level, const GE_MATRIX* m);
void gp_EmitSprites(GE_OBJECT* object, const GE_OBJECT_DATA* level, const GE_MATRIX* m);
void gp_EmitLayersNear(GE_OBJECT* object, const GE_OBJECT_DATA* level, const GE_MATRIX* m);
void gp_EmitLayersProjected(GE_OBJECT* object, const GE_OBJECT_DATA* level, const GE_MATRIX* m);
void gp_EmitEnvironment(GE_OBJECT* object, const GE_OBJECT_DATA* level, const GE_MATRIX* m,
                        uint32_t texture, float opacity);
// Camera position in the geometry's frame (the camera's own with no matrix).
void gp_EyePosition(float eye[3], const GE_MATRIX* m);
