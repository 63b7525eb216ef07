// Engine objects for the game: wrappers, worlds, cameras, fog, and cars.
#include "PC/Source/Draw/gfx_Objects.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "PC/Source/3DEngine/DRender/DRenderTexture.h"
#include "PC/Source/3DEngine/GeoEngine/GE_Textures.h"
#include "PC/Source/3DEngine/GeoEngine/GeoEngine.h"
#include "PC/Source/3DEngine/GeoEngine/PI_Package.h"
#include "PC/Source/Basic/ZPK310_PakFileHandler.h"
#include "PC/Source/Draw/fx.h"
#include "PC/Source/Draw/gfx_Track.h"
#include "PC/Source/Main/main_Databases.h"
#include "PC/Source/Main/main_Files.h"
#include "Source/g_Log.h"
#include "Source/g_Memory.h"
#include "Source/g_gamelogic.h"
#include "Source/g_main.h"
#include "Source/g_script.h"

GFX_CLEAR_COLOUR gfx_ClearColour;

namespace {

// Set while the object loaded last is a sky (numbers 941..946).
bool g_skyLoaded = false;

const char* const kTyreSets[GFX_TYRE_SETS] = {"tarmac", "intermediate", "gravel", "snow", "snowheavy"};

int Ok(uint32_t engineResult) { return engineResult ? 1 : 0; }

int CalledBy() {
  LOG_CALLED_BY();
  return 0;
}

GE_HANDLE Exterior(CAR_HANDLE_PC** car) { return car && *car ? (*car)->exterior : 0; }

// Holds a channel to a byte value.
uint32_t ColourByte(float v) {
  if (!(v > 0.0f)) return 0;  // negatives and NaN
  if (v >= 255.0f) return 255;
  return static_cast<uint32_t>(v);
}

// A package opened for the length of a load.
struct OPEN_PACKAGE {
  ZPK310_PakFileHandler pack;
  bool open = false;
  explicit OPEN_PACKAGE(const char* name) { open = pack_OpenWithRoot(&pack, name) != 0; }
};

// The damage points of level L from the exterior's package, and the
// model's own points copied beside them. 0 ends the load.
int LoadLevelPoints(CAR_HANDLE_PC* car, ZPK310_PakFileHandler* pack, uint32_t carId, uint32_t level) {
  char name[64];
  std::snprintf(name, sizeof name, "vertices\\Car%02u_%u_vertex.bin", carId, level);
  uint32_t size = 0;
  void* file = pack->GetFileSize(name, &size, 1) == ZPK_OK ? pack->LoadFile(name, &size) : nullptr;
  if (!file) {
    LOG_NOTE("Don't care about this error, it will work anyway", name, nullptr);
    return 1;
  }
  int result = 0;
  float* modelPoints = nullptr;
  uint32_t modelCount = 0;
  if (size == 0 || size % 12 != 0) {
    LOG_ERROR("Number of points in carmodel and demolished carmodel is NOT the same.", name, nullptr);
  } else if (!(car->deformed[level] = static_cast<float*>(mem_Alloc(car, size, 4)))) {
    LOG_ERROR("Couldn't allocate memory for car vertice demolition data!", nullptr, nullptr);
  } else if (mem_Copy(car->deformed[level], file, size),
             !(car->undamaged[level] = static_cast<float*>(mem_Alloc(car, size, 4)))) {
    LOG_ERROR("Couldn't allocate memory for original car vertice data!", nullptr, nullptr);
  } else if (!ge_ObjectGetLODVertices(&modelPoints, &modelCount, car->exterior, level) || !modelPoints) {
    LOG_ERROR("Couldn't extract the car vertices from the cardata.", nullptr, nullptr);
  } else if (modelCount != size / 12) {
    LOG_ERROR("Number of points in carmodel and demolished carmodel is NOT the same.", name, nullptr);
  } else {
    mem_Copy(car->undamaged[level], modelPoints, size);
    result = 1;
  }
  pack->FreeFile(file);
  return result;
}

// Wheel object "<set>_t0<w>_<level>.xo" of the wheel package.
int LoadWheelObject(ZPK310_PakFileHandler* pack, const char* set, uint32_t model, uint32_t level, GE_HANDLE* out) {
  char name[64];
  std::snprintf(name, sizeof name, "%s_t0%03u_%u.xo", set, model, level);
  if (!ge_ObjectLoadPackage(pack, out, name)) {
    LOG_ERROR("Error loading object : ", name, nullptr);
    return 0;
  }
  if (!ge_ObjectLoadTextures(pack, *out, "textures")) {
    LOG_ERROR("Error loading textures for object : ", name, nullptr);
    ge_ObjectDelete(out);
    return 0;
  }
  return 1;
}

// Texture owners of the cars: 1 up to below the track's owner (0 is the
// holder without an owner). One per load, so two loads of the same car
// free apart.
uint32_t g_lastCarOwner = 0;
uint32_t NextCarOwner() {
  g_lastCarOwner = g_lastCarOwner + 1 < GFX_TRACK_TEXTURE_OWNER ? g_lastCarOwner + 1 : 1;
  return g_lastCarOwner;
}

// Records the car's owner with the textures made or found while it lives;
// back to no owner at the end of the load, whichever way it ends.
struct TEXTURE_OWNER_SCOPE {
  explicit TEXTURE_OWNER_SCOPE(uint32_t owner) { drender_SetTextureOwner(owner); }
  ~TEXTURE_OWNER_SCOPE() { drender_SetTextureOwner(0); }
  TEXTURE_OWNER_SCOPE(const TEXTURE_OWNER_SCOPE&) = delete;
  TEXTURE_OWNER_SCOPE& operator=(const TEXTURE_OWNER_SCOPE&) = delete;
};

}  // namespace

const char* gfx_TyreSetName(uint32_t tyreType) { return tyreType < GFX_TYRE_SETS ? kTyreSets[tyreType] : nullptr; }

// --- Wrappers ----------------------------------------------------------------

int gfx_CarGetObjectPlatform(CAR_HANDLE_PC** car, uint32_t which, GE_HANDLE* out) {
  if (!car || !*car || !out || which > 1) return 0;
  *out = which == 0 ? (*car)->exterior : (*car)->interior;
  return 1;
}

int gfx_CarSetMatrixPlatform(CAR_HANDLE_PC** car, const float m[12]) { return Ok(ge_ObjectSetMatrix(Exterior(car), m)); }

int gfx_CarPutWorldPlatform(GE_HANDLE* world, CAR_HANDLE_PC** car) {
  if (!world || !car || !*car) return 0;
  const uint32_t inside = ge_ObjectPutWorld((*car)->interior, *world);
  if (inside) ge_ObjectHide((*car)->interior);
  const uint32_t outside = ge_ObjectPutWorld((*car)->exterior, *world);
  return inside && outside ? 1 : 0;
}

int gfx_CarRemoveWorldPlatform(GE_HANDLE* world, CAR_HANDLE_PC** car) {
  if (!world || !car || !*car) return 0;
  const uint32_t inside = ge_ObjectRemoveWorld((*car)->interior, *world);
  const uint32_t outside = ge_ObjectRemoveWorld((*car)->exterior, *world);
  return inside && outside ? 1 : 0;
}

int gfx_CarSetPriorityPlatform(uint32_t player, uint32_t priority) {
  CAR_HANDLE_PC** cars = game_Globals.carHandles;
  if (!cars || player >= game_CarCount || !cars[player]) return 0;
  return Ok(ge_ObjectSetPriority(cars[player]->exterior, priority));
}

int gfx_ObjectGetMatrixPlatform(GE_HANDLE* object, GE_MATRIX** out) {
  if (!object || !out) return 0;
  *out = ge_ObjectGetMatrix(*object);
  return *out ? 1 : 0;
}
int gfx_ObjectSetMatrixPlatform(GE_HANDLE* object, const float m[12]) {
  return object ? Ok(ge_ObjectSetMatrix(*object, m)) : 0;
}
int gfx_ObjectGetFirstChildPlatform(GE_HANDLE* object, GE_HANDLE* child) {
  return object ? Ok(ge_ObjectGetFirstChild(child, *object)) : 0;
}
int gfx_ObjectGetNextSiblingPlatform(GE_HANDLE* object, GE_HANDLE* sibling) {
  return object ? Ok(ge_ObjectGetNextSibling(sibling, *object)) : 0;
}
int gfx_ObjectHidePlatform(GE_HANDLE* object) { return object ? Ok(ge_ObjectHide(*object)) : 0; }
int gfx_ObjectShowPlatform(GE_HANDLE* object) { return object ? Ok(ge_ObjectShow(*object)) : 0; }
int gfx_ObjectSetFlag2Platform(GE_HANDLE* object) { return object ? Ok(ge_ObjectSetFlag2(*object)) : 0; }
int gfx_ObjectClearFlag2Platform(GE_HANDLE* object) { return object ? Ok(ge_ObjectClearFlag2(*object)) : 0; }

int gfx_CameraDestroyPlatform(GE_HANDLE* camera) { return Ok(ge_CameraDelete(camera)); }
int gfx_CameraSetFOVPlatform(GE_HANDLE* camera, float degrees) {
  return camera ? Ok(ge_CameraSetFOV(*camera, degrees)) : 0;
}
int gfx_CameraSetNearClipPlatform(GE_HANDLE* camera, float distance) {
  return camera ? Ok(ge_CameraSetNearPlane(*camera, distance)) : 0;
}
int gfx_CameraSetFarClipPlatform(GE_HANDLE* camera, float distance) {
  if (!camera) return 0;
  if (distance >= 1000.0f) {
    const uint32_t bits = 0x4479FFF0u;  // 999.999
    std::memcpy(&distance, &bits, sizeof distance);
  }
  return Ok(ge_CameraSetFarPlane(*camera, distance));
}
int gfx_CameraGetMatrixPlatform(GE_HANDLE* camera, GE_MATRIX** out) {
  if (!camera || !out) return 0;
  *out = ge_CameraGetMatrix(*camera);
  return *out ? 1 : 0;
}
int gfx_CameraReadMatrixPlatform(GE_HANDLE* camera, float out[12]) {
  return camera ? Ok(ge_CameraCopyMatrix(*camera, out)) : 0;
}
int gfx_CameraSetMatrixPlatform(GE_HANDLE* camera, const float m[12]) {
  return camera ? Ok(ge_CameraSetMatrix(*camera, m)) : 0;
}

int gfx_CameraCreatePlatform(GE_HANDLE* camera) {
  if (!camera || !ge_CameraCreate(camera)) return 0;
  ge_CameraSelect(*camera);
  const PREFS& prefs = game_Globals.prefs;
  ge_CameraSetFOV(*camera, prefs.fieldOfView);
  ge_CameraSetNearPlane(*camera, 0.1f);
  // The track's view distance for the race's light variant; without a
  // track (or with a variant out of range) the engine keeps its default.
  const TRACK_INFO* track = main_TrackGet(prefs.trackIndex);
  const uint32_t light = event_State.light;
  if (track && light < LIGHT_VARIANT_COUNT)
    ge_CameraSetFarPlane(*camera, float(track->viewDistance[light]) * prefs.viewDistance * 5.0f);
  return 1;
}

int gfx_FogSetStartPlatform(float fraction) {
  ge_SetFogStart(fraction);
  return 1;
}
int gfx_FogSetEndPlatform(float fraction) {
  ge_SetFogMode(fraction != 0.0f ? 1 : 0);
  ge_SetFogEnd(fraction);
  return 1;
}
int gfx_FogSetColourPlatform(float r, float g, float b) {
  ge_SetFogColour(ColourByte(r), ColourByte(g), ColourByte(b));
  return 1;
}
int gfx_SetClearColourPlatform(float r, float g, float b) {
  gfx_ClearColour = GFX_CLEAR_COLOUR{r, g, b};
  return 1;
}

int gfx_WorldSetLightPlatform(uint32_t light, float r, float g, float b) {
  if (light == 0) return Ok(ge_SetAmbient(r, g, b));
  if (light == 1) return Ok(ge_SetSunColour(r, g, b));
  return 1;
}
int gfx_WorldSetSunDirPlatform(uint32_t light, const GE_MATRIX* m) {
  if (light != 1) return 1;
  if (!m) return 0;
  const float d[3] = {-m->forward[0], -m->forward[1], -m->forward[2]};
  return Ok(ge_SetSunDirection(d));
}

int gfx_WorldCreatePlatform(GE_HANDLE* world) {
  if (!world || !ge_WorldCreate(world)) return CalledBy();
  if (!ge_WorldSelect(*world)) {
    ge_WorldDelete(world);
    return 0;
  }
  ge_SetFogMode(0);
  ge_SetFadeEnable(0);
  return 1;
}
int gfx_WorldDestroyPlatform(GE_HANDLE* world) {
  ge_ObjectDeleteAll();
  const int deleted = Ok(ge_WorldDelete(world));
  // The world's textures go with it.
  ge_TexturesFree();
  return deleted;
}

int gfx_ObjectLoadPlatform(GE_HANDLE* object, uint32_t number) {
  char name[48];
  std::snprintf(name, sizeof name, "Data\\Objects\\%03u.PKO", number);
  g_skyLoaded = number >= 941 && number <= 946;
  if (!pi_LoadObject(name, nullptr, object)) return CalledBy();
  return 1;
}
int gfx_ObjectPutWorldPlatform(GE_HANDLE* object) {
  if (!object) return 0;
  return g_skyLoaded ? Ok(ge_SetSkyObject(*object)) : Ok(ge_ObjectPutCurrentWorld(*object));
}

int gfx_DummyPlatform() { return 1; }

// --- Cars --------------------------------------------------------------------

int gfx_CarLoadPlatform(CAR_HANDLE_PC** out, uint32_t carIndex, uint32_t colour, uint32_t tyreType) {
  if (!out) return 0;
  *out = nullptr;
  const CAR_DATA* data = main_CarGet(carIndex);
  if (!data) {
    LOG_ERROR("gfx_CarLoadPlatform: no such car ", nullptr, nullptr);
    return 0;
  }
  if (colour >= data->colourCount || colour >= CAR_MAX_COLOURS || tyreType >= GFX_TYRE_SETS) {
    LOG_ERROR("gfx_CarLoadPlatform: no such colour variant or tyre set", nullptr, nullptr);
    return 0;
  }
  // 1. The handle, stored at once so that whatever a failure leaves is
  // the caller's to free.
  auto* car = static_cast<CAR_HANDLE_PC*>(mem_Alloc(nullptr, sizeof(CAR_HANDLE_PC), alignof(CAR_HANDLE_PC)));
  if (!car) {
    LOG_ERROR("Couldn't allocate memory for carhandle", nullptr, nullptr);
    return 0;
  }
  std::memset(car, 0, sizeof *car);
  *out = car;
  // The shared environment map belongs to no car: it outlives them all.
  const uint32_t envMap = fx_EnvMapTexture();
  car->textureOwner = NextCarOwner();
  const TEXTURE_OWNER_SCOPE owner(car->textureOwner);
  const uint32_t n = data->carId;
  char name[96];

  // 2. The interior, or the first car's when this car has none.
  std::snprintf(name, sizeof name, "Data\\Objects\\inside%02u.PKO", n);
  if (!pi_LoadObject(name, nullptr, &car->interior) || !car->interior) {
    ge_ObjectDelete(&car->interior);
    if (!pi_LoadObject("Data\\Objects\\inside01.PKO", nullptr, &car->interior) || !car->interior) return CalledBy();
  }
  ge_ObjectSetFrontLayer(car->interior);
  GE_HANDLE child = 0;
  if (ge_ObjectGetFirstChild(&child, car->interior)) ge_ObjectSetFrontLayer(child);

  // 3. The exterior of the colour variant.
  char exterior[64];
  std::snprintf(exterior, sizeof exterior, "Data\\Objects\\Car%02u%c.PKO", n, char('A' + colour));
  if (!pi_LoadObject(exterior, nullptr, &car->exterior) || !car->exterior) return CalledBy();
  ge_ObjectPrepareEnvMap(car->exterior);
  // Its paint glosses with the shared environment map wherever the car is
  // shown (the race's car maps set it once more).
  if (envMap) ge_ObjectSetEnvMapTexture(car->exterior, envMap);

  // 4-5. The damage points of every level from the exterior's package.
  {
    OPEN_PACKAGE pack(exterior);
    if (!pack.open) return CalledBy();
    for (uint32_t level = 0; level < GFX_CAR_LEVELS; ++level)
      if (!LoadLevelPoints(car, &pack.pack, n, level)) return 0;
  }

  // 6-7. Four wheels of the tyre set, each with two coarser levels.
  const char* set = kTyreSets[tyreType];
  const uint32_t model = data->tyreModel[colour][tyreType];
  std::snprintf(name, sizeof name, "Data\\Objects\\%s_t0%03u.pko", set, model);
  OPEN_PACKAGE wheels(name);
  if (!wheels.open) return CalledBy();
  for (uint32_t i = 0; i < GFX_CAR_WHEELS; ++i) {
    if (!LoadWheelObject(&wheels.pack, set, model, 0, &car->wheel[i])) return 0;
    if (!ge_ObjectAttach(car->exterior, car->wheel[i])) return CalledBy();
  }
  static const float kLevelDistance[3] = {0.0f, 15.0f, 30.0f};
  for (uint32_t level = 1; level <= 2; ++level)
    for (uint32_t i = 0; i < GFX_CAR_WHEELS; ++i) {
      GE_HANDLE coarser = 0;
      if (!LoadWheelObject(&wheels.pack, set, model, level, &coarser)) return 0;
      if (!ge_ObjectAddLODObject(car->wheel[i], &coarser, kLevelDistance[level])) {
        ge_ObjectDelete(&coarser);
        return CalledBy();
      }
    }
  return 1;
}

int gfx_CarFreePlatform(CAR_HANDLE_PC** handle) {
  if (!handle || !*handle) return 1;
  CAR_HANDLE_PC* car = *handle;
  for (uint32_t level = 0; level < GFX_CAR_LEVELS; ++level) {
    mem_Free(car->deformed[level]);
    mem_Free(car->undamaged[level]);
    car->deformed[level] = car->undamaged[level] = nullptr;
  }
  ge_ObjectDelete(&car->interior);
  // The wheels are the exterior's children and go with it; a wheel that
  // failed before it was attached is deleted on its own.
  for (GE_HANDLE& w : car->wheel)
    if (w && ge_ObjectValid(w) && !ge_ObjectValid(w)->parent) ge_ObjectDelete(&w);
  ge_ObjectDelete(&car->exterior);
  // Only the textures no one else holds: the track's and the other cars'
  // stay for the world that still draws them.
  if (car->textureOwner) ge_TexturesFreeOwner(car->textureOwner);
  mem_Free(car);
  *handle = nullptr;
  return 1;
}
