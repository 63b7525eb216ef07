// The race's platform services.
#include "PC/Source/Game/game_Race.h"

#include <cstdio>
#include <cstring>

#include "PC/Source/3DEngine/GeoDraw/GeoDraw.h"
#include "PC/Source/3DEngine/GeoDraw/GeoDraw2D.h"
#include "PC/Source/3DEngine/GeoEngine/GeoEngine.h"
#include "PC/Source/Game/game.h"
#include "PC/Source/Game/game_CarModels.h"
#include "PC/Source/Input/_DirectInput.h"
#include "PC/Source/Input/_Input.h"
#include "PC/Source/Draw/Font.h"
#include "PC/Source/Draw/SnapShot.h"
#include "PC/Source/Draw/gfx.h"
#include "PC/Source/Draw/gfx_Objects.h"
#include "PC/Source/Main/main_Databases.h"
#include "PC/Source/Main/ControlLayout.h"
#include "PC/Source/Main/Config.h"
#include "PC/Source/Main/main_Files.h"
#include "PC/Source/Basic/Timer.h"
#include "Source/g_Log.h"
#include "Source/g_Memory.h"
#include "Source/g_String.h"
#include "Source/g_cpu.h"
#include "Source/g_gamelogic.h"
#include "Source/g_gamelogic_markers.h"
#include "Source/g_main.h"
#include "Source/g_script.h"
#include "Source/g_view.h"

// Supplies the race loop with snapshots, scene and script loading, checkpoint flags, the frame
// end, the clock and the free camera. Most functions return 1 or 0 and log on failure, so callers
// can pass an error up. The snapshot functions share one name buffer, filled from the settings on
// demand and advanced after a written file. The free camera works in two steps:
// game_LookKeysPlatform sets game_LookSpeed, then game_LookApplyPlatform moves the camera by it.
// The frame end shows the picture drawn by the call before and then draws the next one.
float game_LookSpeed[3];

namespace {

uint32_t g_platformFlag;

const INPUT_ID kShiftLeft = 42;  // keyboard class, first device, scan code 42
const INPUT_ID kShiftRight = 54;
const INPUT_ID kMouseButton0 = 0x10000080u, kMouseButton1 = 0x10000081u;

// The snapshot name, read from the settings at its first use; a stored
// name longer than the buffer is cut.
char g_snapshotName[GAME_SNAPSHOT_NAME_SIZE];
// Kept apart from the text, so that an empty stored name also counts as read.
bool g_snapshotNameRead = false;

}  // namespace

const char* game_SnapshotName() {
  if (!g_snapshotNameRead) {
    const char* stored = config_GetString("SnapshotTo", "KT_Shot00001.TGA");
    std::snprintf(g_snapshotName, sizeof g_snapshotName, "%s", stored ? stored : "KT_Shot00001.TGA");
    g_snapshotNameRead = true;
  }
  return g_snapshotName;
}

// Pointers handed out by game_SnapshotName stay valid but read as empty until the name is fetched
// again.
void game_SnapshotNameReset() {
  g_snapshotNameRead = false;
  g_snapshotName[0] = '\0';
}

int game_SnapshotTake() {
  // Called only to fill g_snapshotName, which the save below reads directly.
  game_SnapshotName();
  if (!snapshot_Save(g_snapshotName, game_RunSettings.watermark)) return 0;
  // The next snapshot takes the next number, also after a restart.
  string_NumberIncrement(g_snapshotName);
  config_SetString("SnapshotTo", g_snapshotName);
  // The time spent saving is not game time.
  double seconds = 0.0;
  uint32_t ticks = 0;
  time_FrameStepGet(&seconds, &ticks);
  return 1;
}

// The layout is evaluated here because the action's value is read from the record straight after.
// A snapshot that cannot be written does not fail the input: the result is still 1.
int game_SnapshotKeyPlatform(INPUT_STATE* state) {
  if (!state || !state->layout) return 1;
  if (!ctrl_Evaluate(state)) {
    LOG_CALLED_BY();
    return 0;
  }
  if (state->value[INPUT_ACTION_SCREENSHOT] > INPUT_ACTION_ON) game_SnapshotTake();
  return 1;
}

// The number is padded to three digits: 7 gives Data\Scenes\007.KTS. Even a ten-digit number makes
// 26 characters, which fits the buffer.
void* game_SceneLoadPlatform(uint32_t n, uint32_t* size) {
  char name[32];
  std::snprintf(name, sizeof name, "Data\\Scenes\\%03lu.KTS", static_cast<unsigned long>(n));
  void* image = file_Load(name, size);
  if (!image) LOG_CALLED_BY();
  return image;
}

int game_ScriptLoadPlatform(const char* name, void** buffer, uint32_t* size) {
  char path[256];
  // The name comes from a script file: a name that does not fit is refused.
  const int n = std::snprintf(path, sizeof path, "Data\\Scripts\\%s", name ? name : "");
  // snprintf returns the length the whole path needs, so a cut path shows up here and no wrong
  // file is opened. On refusal or a failed load *buffer is left untouched.
  if (!name || n < 0 || static_cast<size_t>(n) >= sizeof path - 1) {
    LOG_ERROR("Script name too long: ", name ? name : "", nullptr);
    return 0;
  }
  void* image = file_Load(path, size);
  if (!image) {
    LOG_CALLED_BY();
    return 0;
  }
  *buffer = image;
  return 1;
}

// Clearing the caller's pointer makes a second call return 0 instead of freeing twice.
int game_ScriptFreePlatform(void** buffer) {
  if (!*buffer) return 0;
  file_Free(*buffer);
  *buffer = nullptr;
  return 1;
}

int game_ArrayAllocPlatform(uint32_t** array, uint32_t n) {
  const uint32_t size = n * 4u;
  // A count of 0 still takes 4 bytes, so a null result can only mean that the allocation failed.
  auto* a = static_cast<uint32_t*>(mem_Alloc(nullptr, size ? size : 4u, 4));
  if (!a) {
    LOG_CALLED_BY();
    return 0;
  }
  mem_Set(a, 0, size ? size : 4u);
  *array = a;
  return 1;
}

int game_ArrayFreePlatform(uint32_t* array) {
  if (array) mem_Free(array);
  return 1;
}

void game_DisplayCodeApply(uint32_t code, uint32_t exterior, uint32_t interior) {
  // What each code does to (exterior, interior): 0 hide, 1 show, 2 show
  // with flag 2; codes 4 and above 6 change nothing.
  static const int8_t kActions[7][2] = {{0, 0}, {0, 1}, {1, 0}, {0, 0}, {-1, -1}, {0, 2}, {2, 0}};
  // Only the exterior entry is tested for -1, so an entry that changes nothing must have -1 there.
  // Code 5 reads {0, 2}: the exterior is hidden, the interior shown with flag 2.
  if (code > 6 || kActions[code][0] < 0) return;
  const uint32_t objects[2] = {exterior, interior};
  for (int k = 0; k < 2; ++k) {
    if (!objects[k]) continue;
    const int8_t action = kActions[code][k];
    if (action) ge_ObjectShow(objects[k]);
    else ge_ObjectHide(objects[k]);
    if (action == 2) ge_ObjectSetFlag2(objects[k]);
    else ge_ObjectClearFlag2(objects[k]);
  }
}

namespace {

// The checkpoint flag object, one load per flag, in the race's world.
int FlagMake(void*, uint32_t* object) {
  GE_HANDLE h = 0;
  if (!gfx_ObjectLoadPlatform(&h, GAME_FLAG_OBJECT) || !h) return RACE_MARKER_NOT_FOUND;
  if (!gfx_ObjectPutWorldPlatform(&h)) {
    // The object is already loaded but in no world, so it is deleted here; *object is written only
    // on success.
    ge_ObjectDelete(&h);
    return RACE_MARKER_NOT_PUT;
  }
  *object = h;
  return RACE_MARKER_MADE;
}

void FlagMatrixSet(void*, uint32_t object, const GE_MATRIX* m) { ge_ObjectSetMatrix(object, &m->right[0]); }

}  // namespace

// The hooks are set before the flags are created, since creating them needs objectMake.
int game_CheckpointFlagsPlatform() {
  race_MarkerHooks.context = nullptr;
  race_MarkerHooks.objectMake = FlagMake;
  race_MarkerHooks.matrixSet = FlagMatrixSet;
  return game_CheckpointFlagsCreate();
}

void game_CheckpointFlagsFreePlatform() {
  game_CheckpointFlagsClear();
  race_MarkerHooks.objectMake = nullptr;
  race_MarkerHooks.matrixSet = nullptr;
}

int game_FrameEndPlatform() {
  const uint32_t models = GAME_CAR_MODELS;
  // Without players no car is touched; otherwise the count is capped at the size of
  // game_CarModels, so 10 cars with 8 models would give 8.
  const uint32_t cars = game_Globals.players ? (game_CarCount < models ? game_CarCount : models) : 0;
  // Only view 0's code is applied, whatever the other views show; the
  // cockpit (the interior model) comes from the race's car handle.
  CAR_HANDLE_PC* const* handles = game_Globals.carHandles;
  for (uint32_t i = 0; i < cars; ++i) {
    // A missing handle gives 0, which game_DisplayCodeApply skips.
    const uint32_t interior = handles && handles[i] ? handles[i]->interior : 0u;
    game_DisplayCodeApply(game_Globals.players[i].displayPerView[0], game_CarModels[i].exterior, interior);
  }
  for (uint32_t i = 0; i < cars; ++i)
    if (game_CarModels[i].exterior) ge_ObjectSetViewport(game_CarModels[i].exterior, i);
  // The projection is in display pixels (the 2D layer scales SystemScreen
  // coordinates to them itself).
  uint32_t displayW, displayH;
  view_DisplaySizePlatform(&displayW, &displayH);
  ge_SetScreenSize(displayW, displayH, 1.0f, 16);
  // A failed flip ends the call before any saving or drawing, yet still returns 1.
  if (!gd_Flip()) return 1;
  if (game_Globals.frameSaveName[0]) {
    // Level of detail goes off while frames are saved, even when Shift pauses the saving, and this
    // function does not turn it on again.
    game_LODEnablePlatform(0);
    // Either Shift held pauses the frame saving.
    if (!di_IsDown(kShiftLeft) && !di_IsDown(kShiftRight))
      snapshot_FrameAfterFlip(game_Globals.frameSaveName, game_Globals.frameScale,
                              game_Globals.frameMixCount, game_RunSettings.watermark);
  }
  if (gd_BeginDraw()) {
    gd_Draw3D();
    gd_Draw2D();
    gd_DrawDebug();
    gd_EndDraw();
  }
  return 1;
}

int game_RestartPlatform() {
  font_ExitPlatform();
  gfx_ExitPlatform();
  if (!gfx_InitPlatform()) {
    LOG_CALLED_BY();
    return 0;
  }
  return 1;
}

int game_FlagOffPlatform() {
  g_platformFlag = 0;
  return 1;
}

int game_FlagOnPlatform() {
  g_platformFlag = 1;
  return 1;
}

// The clock reading becomes units of 1/10000 with the fraction cut: 2.5 gives 25000.
int game_GetTimePlatform(uint32_t* out) {
  input_FrameTickPlatform();
  *out = static_cast<uint32_t>(input_GetTimePlatform() * 10000.0);
  return 1;
}

int game_LODEnablePlatform(uint32_t on) {
  ge_SetLODEnable(on ? 1u : 0u);
  return 1;
}

int game_LookKeysPlatform() {
  // Speeds start from zero at each call, so releasing a button stops the camera. With both buttons
  // down the second test wins and the speed is positive.
  game_LookSpeed[0] = game_LookSpeed[1] = game_LookSpeed[2] = 0.0f;
  const float step = di_IsDown(kShiftLeft) ? 5.0f : 30.0f;
  if (di_IsDown(kMouseButton0)) game_LookSpeed[2] = -step;
  if (di_IsDown(kMouseButton1)) game_LookSpeed[2] = step;
  return 1;
}

void game_LookApplyPlatform(CAMERA_STATE* state) {
  const uint32_t camera = state->camera;
  // The factor is a tenth of a degree in radians: a difference of 10 between the two readings
  // gives about 0.01745, one degree. The turns are not scaled by the frame step, unlike the moves
  // below.
  ge_CameraYaw(camera, (di_GetAnalogValue(0x10000000u) - di_GetAnalogValue(0x10000100u)) * 0.001745329f);
  ge_CameraPitch(camera, (di_GetAnalogValue(0x10000001u) - di_GetAnalogValue(0x10000101u)) * 0.001745329f);
  // Speed times frame step gives the distance: 30 over a step of 0.02 moves 0.6, so the pace does
  // not depend on the frame rate.
  const float dt = static_cast<float>(game_Globals.frameStep);
  ge_CameraMoveRight(camera, dt * game_LookSpeed[0]);
  ge_CameraMoveUp(camera, dt * game_LookSpeed[1]);
  ge_CameraMoveForward(camera, dt * game_LookSpeed[2]);
}
