// The chosen car on its turntable in the menus.
#include "PC/Source/Game/game_MenuCar.h"

#include <cmath>

#include "PC/Source/3DEngine/GeoEngine/GeoEngine.h"
#include "PC/Source/Draw/gfx_Objects.h"
#include "PC/Source/Main/main_Databases.h"
#include "Source/g_CutScenes.h"
#include "Source/g_Log.h"
#include "Source/g_camera.h"
#include "Source/g_main.h"
#include "Source/g_menu.h"
#include "Source/g_menu_screens.h"
#include "Source/g_script.h"

namespace {

struct SHOWROOM {
  GE_HANDLE world = 0, camera = 0, plinth = 0;
  CAR_HANDLE_PC* car = nullptr;
  uint32_t carIndex = 0, colour = 0;
  bool loaded = false;
  float angle = 0.0f;
  float height = 0.0f;  // the car's origin above the floor: its wheels stand on the turntable
  // The choice that failed to load, reported once and not tried again
  // until the choice changes.
  bool failed = false;
  uint32_t failedIndex = 0, failedColour = 0;
};
SHOWROOM g;

const float kPlinthTop = 0.3f;
const float kWheelRadius = 0.34f;  // the larger of the demo's two wheel sizes
// The camera: in front of the car and to its right, above it, looking at a
// point a little above the turntable's centre so that the car sits in the
// lower middle of the screen, clear of the title bar.
const float kEye[3] = {5.2f, 2.9f, 7.4f};
const float kTarget[3] = {0.0f, 1.15f, 0.0f};
const float kFieldOfView = 42.0f;

// A turn about the vertical axis at a height.
void Turned(float angle, float height, float m[12]) {
  const float c = std::cos(angle), s = std::sin(angle);
  const float rows[12] = {c, 0.0f, -s, 0.0f, 1.0f, 0.0f, s, 0.0f, c, 0.0f, height, 0.0f};
  for (int k = 0; k < 12; ++k) m[k] = rows[k];
}

// The showroom's lights: a soft ambient and a sun from above the camera's
// side, so that the car's top and the side towards the viewer are lit.
void Lights() {
  gfx_WorldSetLightPlatform(0, 0.42f, 0.42f, 0.46f);
  gfx_WorldSetLightPlatform(1, 0.95f, 0.93f, 0.88f);
  GE_MATRIX sun;
  ge_MatrixIdentity(&sun);
  // The light travels along the negated forward row: forward points up
  // towards the sun.
  const float d[3] = {0.45f, 0.8f, 0.4f};
  const float len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  for (int k = 0; k < 3; ++k) sun.forward[k] = d[k] / len;
  gfx_WorldSetSunDirPlatform(1, &sun);
}

bool Load(uint32_t carIndex, uint32_t colour) {
  g.carIndex = carIndex;
  g.colour = colour;
  g.loaded = true;
  g.angle = 0.0f;
  if (!gfx_WorldCreatePlatform(&g.world)) return false;
  Lights();
  // The turntable is dressing: without it the car still turns.
  if (!gfx_ObjectLoadPlatform(&g.plinth, MENU_CAR_PLINTH_OBJECT) || !gfx_ObjectPutWorldPlatform(&g.plinth)) {
    LOG_WARNING("Menu car: the turntable object is missing", nullptr, nullptr);
    if (g.plinth) ge_ObjectDelete(&g.plinth);
    g.plinth = 0;
  }
  const CAR_DATA* data = main_CarGet(carIndex);
  if (!data || !gfx_CarLoadPlatform(&g.car, carIndex, colour, 0) || !g.car ||
      !cutscene_CarWheelsPlace(&g.car, data) || !gfx_CarPutWorldPlatform(&g.world, &g.car))
    return false;
  // Lit from light slot 0 as the race's cars are from theirs.
  ge_ObjectSetViewport(g.car->exterior, 0);
  // The lowest wheel's tyre on the turntable's top.
  float lowest = 0.0f;
  for (uint32_t w = 0; w < 4; ++w) {
    const float bottom = data->wheelPoint[w][1] - 0.8f * data->axleValue[w < 2 ? 0 : 1] - kWheelRadius;
    if (w == 0 || bottom < lowest) lowest = bottom;
  }
  g.height = kPlinthTop - (std::isfinite(lowest) ? lowest : -0.35f);
  if (!gfx_CameraCreatePlatform(&g.camera)) return false;
  gfx_CameraSetFOVPlatform(&g.camera, kFieldOfView);
  gfx_CameraSetNearClipPlatform(&g.camera, 0.5f);
  gfx_CameraSetFarClipPlatform(&g.camera, 60.0f);
  float m[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  camera_LookAt(m, kEye, kTarget);
  gfx_CameraSetMatrixPlatform(&g.camera, m);
  return true;
}

void Place() {
  float m[12];
  Turned(g.angle, g.height, m);
  gfx_CarSetMatrixPlatform(&g.car, m);
  if (g.plinth) {
    Turned(g.angle, 0.0f, m);
    gfx_ObjectSetMatrixPlatform(&g.plinth, m);
  }
}

}  // namespace

bool menu_CarShownOn(const MENU_SCREEN* screen) {
  return screen && (screen == menu_ScreenTable[MENU_SCREEN_CAR] || screen == menu_ScreenTable[MENU_SCREEN_SETUP] ||
                    screen == &menu_CarCopy || screen == &menu_SetupCopy);
}

int menu_CarChoice(uint32_t* car, uint32_t* colour) {
  uint32_t index = game_Globals.prefs.carIndex[0], variant = game_Globals.prefs.carColour[0];
  for (const EVENT_DRIVER* d : event_State.slots)
    if (d && !d->computer && d->driverId == EVENT_DRIVER_HUMAN) {
      index = d->car;
      variant = d->colour;
      break;
    }
  const CAR_DATA* data = main_CarGet(index);
  if (!data) return 0;
  // A variant beyond the record's count shows the first one.
  *car = index;
  *colour = variant < data->colourCount ? variant : 0;
  return 1;
}

int menu_CarFramePlatform(const MENU_SCREEN* screen, double step) {
  uint32_t car = 0, colour = 0;
  if (!menu_CarShownOn(screen) || !menu_CarChoice(&car, &colour)) {
    menu_CarFreePlatform();
    return 0;
  }
  if (g.loaded && (g.carIndex != car || g.colour != colour)) menu_CarFreePlatform();
  if (!g.loaded) {
    if (g.failed && g.failedIndex == car && g.failedColour == colour) return 0;
    if (!Load(car, colour)) {
      LOG_ERROR("Menu car: the chosen car could not be shown", nullptr, nullptr);
      menu_CarFreePlatform();
      g.failed = true;
      g.failedIndex = car;
      g.failedColour = colour;
      return 0;
    }
    g.failed = false;
  }
  // The menus release their car slots through menu_Shutdown.
  menu_Globals.cars[0] = 1;
  if (step > 0.0 && step < 1.0) g.angle = std::fmod(g.angle + float(step) * MENU_CAR_TURN_RATE, 6.2831853f);
  Place();
  ge_WorldSelect(g.world);
  ge_CameraSelect(g.camera);
  return 1;
}

void menu_CarFreePlatform() {
  if (g.car) {
    gfx_CarRemoveWorldPlatform(&g.world, &g.car);
    gfx_CarFreePlatform(&g.car);
  }
  if (g.plinth) {
    if (g.world) ge_ObjectRemoveWorld(g.plinth, g.world);
    ge_ObjectDelete(&g.plinth);
  }
  if (g.camera) gfx_CameraDestroyPlatform(&g.camera);
  if (g.world) ge_WorldDelete(&g.world);
  const bool failed = g.failed;
  const uint32_t failedIndex = g.failedIndex, failedColour = g.failedColour;
  g = SHOWROOM{};
  g.failed = failed;
  g.failedIndex = failedIndex;
  g.failedColour = failedColour;
  menu_Globals.cars[0] = 0;
}

float menu_CarAngle() { return g.angle; }
