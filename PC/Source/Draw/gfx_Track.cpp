// Track loading and unloading.
#include "PC/Source/Draw/gfx_Track.h"

#include <cstdio>
#include <cstring>

#include "PC/Source/3DEngine/DRender/DRender.h"
#include "PC/Source/3DEngine/DRender/DRenderTexture.h"
#include "PC/Source/3DEngine/GeoDraw/GeoDraw.h"
#include "PC/Source/3DEngine/GeoEngine/GE_Textures.h"
#include "PC/Source/3DEngine/GeoEngine/GeoEngine.h"
#include "PC/Source/3DEngine/GeoEngine/PI_Package.h"
#include "PC/Source/Geo/WorldCollision.h"
#include "PC/Source/Main/main_Databases.h"
#include "PC/Source/Main/main_Files.h"
#include "Source/g_Log.h"
#include "Source/g_Memory.h"
#include "Source/g_camera.h"
#include "Source/g_cpu.h"
#include "Source/g_gamelogic_comments.h"
#include "Source/g_main.h"
#include "Source/g_prefs.h"
#include "Source/g_scene.h"
#include "Source/g_script.h"

GFX_TRACK gfx_Track;

namespace {

int CalledBy() {
  LOG_CALLED_BY();
  return 0;
}

// One frame of the loading bar; nothing without a display.
void Bar(float fraction) {
  if (!drender_Initiated()) return;
  gd_BeginDraw();
  gd_DrawLoadingIndicator(fraction);
  gd_EndDraw();
  gd_Flip();
}

void LightMapFree() {
  camera_LightMapFree(gfx_Track.lightMap);
  gfx_Track.lightMap = nullptr;
  gfx_Track.lightCount = 0;
}

// The textures of the world and its sky (those of the slot tables, and
// those only the track holds, such as its coarser levels'), and the car
// shadows' texture the world made.
void ReleaseTextures() {
  ge_TexturesFree();
  ge_TexturesFreeOwner(GFX_TRACK_TEXTURE_OWNER);
  ge_ShadowTextureRelease();
}

void CollisionMapFree() {
  wcol_Free(wcol_TrackMap);
  wcol_TrackMap = nullptr;
}

// A file of the track's folder, or none (and no report) when the package
// does not hold it.
void* FolderFile(const char* folder, const char* file, char* name, uint32_t nameSize, uint32_t* size) {
  *size = 0;
  std::snprintf(name, nameSize, "%s%s", folder, file);
  if (!file_Exists(name, nullptr, 1)) return nullptr;
  return file_Load(name, size);
}

// The validated inputs of a load.
struct TRACK_NAMES {
  const TRACK_INFO* record;
  uint32_t light;     // 0..3
  uint32_t location;  // 1..6
  uint32_t number;    // 0..14
  char folder[96];
};

int Names(uint32_t index, TRACK_NAMES* n) {
  n->record = main_TrackGet(index);
  if (!n->record) {
    LOG_ERROR("gfx_TrackLoadPlatform: no such track record", nullptr, nullptr);
    return 0;
  }
  n->light = event_State.light;
  if (n->light >= LIGHT_VARIANT_COUNT) {
    LOG_ERROR("gfx_TrackLoadPlatform: no such light variant", nullptr, nullptr);
    return 0;
  }
  return gfx_TrackFolder(n->record, n->folder, sizeof n->folder, &n->location, &n->number);
}

// Steps 1-3: the light map of the variant and the collision map, the light
// map dropped (camera_LightMapLoad warns) when it does not match the map's
// segments. 0 when the collision map cannot be had.
int LoadMaps(const TRACK_NAMES& n, bool bar) {
  char name[160], file[32];
  uint32_t size = 0;
  if (bar) Bar(0.1f);
  std::snprintf(file, sizeof file, "Track%02u.Light", n.light + 1);
  void* light = FolderFile(n.folder, file, name, sizeof name, &size);
  const uint32_t lightSize = size;
  if (!light) LOG_WARNING("Lightmap '", name, "' couldn't be loaded");

  if (bar) Bar(0.2f);
  void* image = FolderFile(n.folder, "Track.WC", name, sizeof name, &size);
  WCOL_MAP* map = image ? wcol_Init(image, size) : nullptr;
  file_Free(image);
  if (!map) {
    file_Free(light);
    if (!image) LOG_ERROR("Couldn't load the collision map ", name, nullptr);
    return CalledBy();
  }
  wcol_TrackMap = map;

  if (bar) Bar(0.3f);
  if (light) {
    gfx_Track.lightMap = camera_LightMapLoad(light, lightSize, map->segmentCount);
    gfx_Track.lightCount = gfx_Track.lightMap ? map->segmentCount : 0;
    file_Free(light);
  }
  return 1;
}

// Steps 7-8: the camera views of "Track.cam", checked and completed by the
// camera module (made up there when the track has none, or the file has a
// wrong size); when it refuses them the track has no views.
void LoadViews(const TRACK_NAMES& n, bool bar) {
  char name[160];
  uint32_t size = 0;
  if (bar) Bar(0.7f);
  void* views = FolderFile(n.folder, "Track.cam", name, sizeof name, &size);
  if (views && !camfile_SizeValid(size)) {
    LOG_WARNING("Wrong size of '", name, "'");
    file_Free(views);
    views = nullptr;
  }
  if (bar) Bar(0.8f);
  camera_ViewsInit(views, views ? size : 0);
  file_Free(views);
}

// Step 9: the track scene of "Track.KTS" (with "GfxFlags" bit 6), each of
// its objects loaded into the world, bound (SCENE_HANDLE_NONE when its
// package does not load) and its sound started. A refused file leaves the
// track without a scene.
void LoadScene(const TRACK_NAMES& n, GE_HANDLE world) {
  if (!(game_Globals.prefs.gfxFlags & GFX_FLAG_SCENE)) return;
  char name[160];
  uint32_t size = 0;
  void* image = FolderFile(n.folder, "Track.KTS", name, sizeof name, &size);
  if (!image) return;
  SCENE_ANIM* scene = scene_Init(image, size);
  file_Free(image);
  if (!scene) {
    LOG_WARNING("Scene init failed. Incompatible scene data?", nullptr, nullptr);
    return;
  }
  drender_SetTextureOwner(GFX_TRACK_TEXTURE_OWNER);
  for (uint32_t number = scene_ObjectIDFirst(scene); number; number = scene_ObjectIDNext(scene)) {
    char object[48];
    std::snprintf(object, sizeof object, "Data\\Objects\\%03u.PKO", number);
    GE_HANDLE h = 0;
    if (!pi_LoadObject(object, nullptr, &h) || !h || !ge_ObjectPutWorld(world, h)) {
      if (h) ge_ObjectDelete(&h);
      h = SCENE_HANDLE_NONE;
    }
    scene_ObjectHandleSet(scene, h);
    race_ObjectSoundPlay(number, h == SCENE_HANDLE_NONE ? 0 : h);
  }
  drender_SetTextureOwner(0);
  gfx_Track.scene = scene;
}

// The scene's sounds, then its objects, then the scene.
void SceneFree() {
  SCENE_ANIM* scene = gfx_Track.scene;
  if (!scene) return;
  for (uint32_t n = scene_ObjectIDFirst(scene); n; n = scene_ObjectIDNext(scene)) race_ObjectSoundUnload(n);
  for (uint32_t h = scene_ObjectHandleFirst(scene); h; h = scene_ObjectHandleNext(scene))
    if (h != SCENE_HANDLE_NONE) ge_ObjectDelete(&h);
  scene_Free(scene);
  gfx_Track.scene = nullptr;
}

// Bit 31 alone: an empty lit world without fade or fog.
int LoadSpecial(GE_HANDLE* out, uint32_t index) {
  if (index != GFX_TRACK_SPECIAL) {
    LOG_ERROR("Invalid 'special' track specified", nullptr, nullptr);
    return 0;
  }
  GE_HANDLE world = 0;
  if (!ge_WorldCreate(&world)) return CalledBy();
  ge_WorldSetAmbient(world, 0.5f, 0.5f, 0.5f);
  ge_WorldSetSunColour(world, 1.0f, 1.0f, 1.0f);
  ge_WorldSetSunDirection(world, 1.0f, 1.0f, 3.0f);
  ge_WorldSelect(world);
  ge_SetFadeEnable(0);
  ge_SetFogMode(0);
  gfx_Track.world = world;
  game_Globals.trackWorld = world;
  *out = world;
  return 1;
}

}  // namespace

int gfx_TrackFolder(const TRACK_INFO* track, char* buffer, uint32_t size, uint32_t* location,
                    uint32_t* number) {
  const uint32_t l = track ? track_Location(track) : 0;
  const uint32_t t = track ? track_Number(track) : 0;
  const char* locationName = l >= 1 && l <= LOCATION_COUNT ? main_ListName(prefs_LocationNames, int32_t(l - 1)) : nullptr;
  const char* trackName = t < TRACK_NUMBER_COUNT ? main_ListName(prefs_TrackNames, int32_t(t)) : nullptr;
  if (!locationName || !trackName) {
    LOG_ERROR("The track record names no known location and track", nullptr, nullptr);
    return 0;
  }
  const int n = std::snprintf(buffer, size, "Data\\Location\\%s\\%s\\", locationName, trackName);
  if (n < 0 || uint32_t(n) >= size) return 0;
  *location = l;
  *number = t;
  return 1;
}

int gfx_TrackDataLoadPlatform(uint32_t index) {
  // What an earlier failed load kept.
  LightMapFree();
  TRACK_NAMES n{};
  if (!Names(index, &n)) return 0;
  if (!LoadMaps(n, false)) {
    LightMapFree();
    return 0;
  }
  LoadViews(n, false);
  return 1;
}

void gfx_TrackDataFreePlatform() {
  camera_ViewsFree();
  mem_Free(cpu_Line.segments);
  cpu_Line.segments = nullptr;
  cpu_Line.segmentCount = 0;
  CollisionMapFree();
  LightMapFree();
}

int gfx_TrackLoadPlatform(GE_HANDLE* out, uint32_t index) {
  if (!out) return 0;
  if (index & GFX_TRACK_SPECIAL) return LoadSpecial(out, index);
  // A failed load keeps its light map; the next load must not lose it (nor
  // a scene a load without an unload left).
  LightMapFree();
  SceneFree();
  TRACK_NAMES n{};
  if (!Names(index, &n)) return 0;
  if (!LoadMaps(n, true)) return 0;
  // The world's and the sky's textures start from empty tables; the two
  // failures below release what they made.
  ge_TexturesReset();

  // The world of the variant and its sky.
  char name[96];
  Bar(0.4f);
  std::snprintf(name, sizeof name, "Data\\Objects\\Track%02u_%s.PKT", n.location,
                main_ListName(prefs_TrackNames, int32_t(n.number)));
  GE_HANDLE world = 0;
  drender_SetTextureOwner(GFX_TRACK_TEXTURE_OWNER);
  if (!pi_LoadWorld(name, n.light + 1, &world) || !world) {
    drender_SetTextureOwner(0);
    ge_WorldDelete(&world);
    ReleaseTextures();
    CollisionMapFree();
    return CalledBy();
  }
  Bar(0.6f);
  std::snprintf(name, sizeof name, "Data\\Objects\\Track%02u_Sky%02u.PKO", n.location, n.light + 1);
  GE_HANDLE sky = 0;
  const bool skyMade = pi_LoadObject(name, nullptr, &sky) && sky && ge_WorldSetSkyObject(world, sky);
  drender_SetTextureOwner(0);
  if (!skyMade) {
    ge_ObjectDelete(&sky);
    ge_WorldDelete(&world);
    ReleaseTextures();
    CollisionMapFree();
    return CalledBy();
  }
  gfx_Track.world = world;
  gfx_Track.sky = sky;

  LoadViews(n, true);
  LoadScene(n, world);

  // Distance fade and fog of the variant: each needs the player's switch
  // and the track's permission for the variant.
  Bar(0.9f);
  ge_WorldSelect(world);
  const TRACK_GFX_SWITCHES on = main_TrackGfxSwitches(game_Globals.prefs.gfxFlags, n.record->flags, n.light);
  ge_SetFadeEnable(on.fadeEnable ? 1 : 0);
  if (on.fadeEnable) ge_SetFadeStart(float(n.record->fogDensity[n.light]) * 0.01f);
  ge_SetFogMode(on.fogMode ? 1 : 0);
  ge_SetFogStart(float(n.record->fogStart[n.light]) * 0.01f);
  ge_SetFogEnd(float(n.record->fogEnd[n.light]) * 0.01f);
  const uint32_t c = n.record->fogColour[n.light];
  ge_SetFogColour((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF);

  Bar(1.0f);
  game_Globals.trackWorld = world;
  *out = world;
  return 1;
}

int gfx_TrackFreePlatform(GE_HANDLE* world) {
  SceneFree();
  gfx_TrackDataFreePlatform();
  if (gfx_Track.sky) ge_ObjectDelete(&gfx_Track.sky);
  gfx_Track.sky = 0;
  ge_ObjectDeleteAll();
  GE_HANDLE w = world && *world ? *world : gfx_Track.world;
  if (w) ge_WorldDelete(&w);
  if (world) *world = 0;
  gfx_Track.world = 0;
  ReleaseTextures();
  game_Globals.trackWorld = 0;
  return 1;
}

int gfx_SceneAnimatePlatform() {
  SCENE_ANIM* scene = gfx_Track.scene;
  if (!scene) return 1;
  scene_TimeSet(scene, float(double(game_Globals.raceClock) * 0.0001));
  for (uint32_t h = scene_ObjectHandleFirst(scene); h; h = scene_ObjectHandleNext(scene)) {
    const float* m = scene_ObjectMatrixGet(scene);
    if (h != SCENE_HANDLE_NONE && m) ge_ObjectSetMatrix(h, m);
  }
  return 1;
}
