// View masks, car lights and shadows of a frame.
#include "Source/g_gamelogic_visibility.h"

#include "PC/Source/Draw/gfx_Track.h"
#include "PC/Source/Game/game_Race.h"
#include "PC/Source/Geo/WorldCollision.h"
#include "Source/g_camera.h"
#include "Source/g_gamelogic.h"
#include "Source/g_main.h"
#include "Source/g_view.h"

// Works out for each frame which views show each car and its shadow, then hands the shadows to the
// drawing queue. game_ViewVisibility fills the view masks, asking game_ShadowDrawn for the shadow
// bit, and builds one polygon per car that the views share. game_ShadowsQueue only reads those
// masks and counts, so it must run later in the frame.
bool game_ShadowDrawn(uint32_t carFlags, bool watched, uint32_t effectiveMode, int32_t subMode) {
  if (carFlags & 0x7u) return false;
  if (!watched) return true;
  switch (effectiveMode) {
    case CAMERA_MODE_COCKPIT:
    case CAMERA_MODE_INSIDE:
    case CAMERA_MODE_HOOD:
    case CAMERA_MODE_REAR: return false;
    case CAMERA_MODE_SPECTATE: return !(subMode == 0 || subMode == 1 || subMode == 12);
    default: return true;
  }
}

int game_ViewVisibility() {
  CAR* cars = game_Globals.players;
  const uint32_t count = cars ? game_CarCount : 0u;
  const uint32_t views = game_Globals.viewCount < GAME_VIEW_COUNT ? game_Globals.viewCount : uint32_t(GAME_VIEW_COUNT);
  for (uint32_t i = 0; i < count; ++i) {
    CAR& car = cars[i];
    // Selected before the light update below, which works on this car's slot; game_ShadowsQueue
    // selects the same index.
    camera_LightSlotSet(i);
    car.viewsShowing = car.viewsWithShadow = 0;
    for (uint32_t v = 0; v < views; ++v) {
      const GAME_VIEW* view = game_Globals.views[v];
      if (!view) continue;
      car.viewsShowing |= static_cast<uint8_t>(1u << v);
      const CAMERA_STATE& s = view->camera;
      const bool watched = s.followed && s.followed->watchedCar == i;
      if (game_ShadowDrawn(car.flags, watched, s.effectiveMode, static_cast<int32_t>(s.subMode)))
        car.viewsWithShadow |= static_cast<uint8_t>(1u << v);
    }
    if (car.viewsShowing)
      camera_CarLightUpdate(gfx_Track.lightMap, wcol_TrackMap, car.physics.carData, &car.physics);
    // Cars past the last polygon slot keep their masks and light but get no shadow.
    if (i >= QUEUED_POLYGON_SLOTS) continue;
    // Cleared first, so a car without a shadow now does not queue the polygon of an earlier frame.
    game_PolygonCounts[i] = 0;
    if (car.viewsWithShadow && wcol_TrackMap && car.physics.carData && car.physics.body.matrix) {
      const int32_t n = camera_CarShadowBuild(wcol_TrackMap, car.physics.carData, &car.physics,
                                              game_PolygonSlots[i].point);
      if (n > 0) game_PolygonCounts[i] = static_cast<uint32_t>(n);
    }
  }
  return 1;
}

void game_ShadowsQueue(uint32_t v) {
  const CAR* cars = game_Globals.players;
  const uint32_t count = cars ? game_CarCount : 0u;
  for (uint32_t i = 0; i < count && i < QUEUED_POLYGON_SLOTS; ++i) {
    camera_LightSlotSet(i);
    // Bit v belongs to view v: a mask of 5 draws the shadow in views 0 and 2.
    if ((cars[i].viewsWithShadow >> v) & 1u && game_PolygonCounts[i] > 0)
      game_PolygonQueuePlatform(i, game_PolygonCounts[i]);
  }
}
