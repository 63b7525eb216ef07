// The race drawn as the game shows it: the race's track in a light variant
// with its sky and fog, the cars' models moved by their physics, lit from
// the track's light map and with their shadows on the road, and one, two
// or four views each following one of the first cars through the camera
// modes. The simulation keeps its fixed tick: each frame runs the ticks
// the time that has come owes, then draws.
//
// A race session (racerun_Begin) comes first, with the display mode open
// (the world's textures are made on it) and the engine running; the
// viewer is ended after the session (racerun_End), as the track unload
// frees the track's files too. A caller that runs the race's ticks itself
// (the windowed race, with the humans' input) begins the viewer once the
// player array is there, without a session, and each frame updates the
// scene and draws its 3D pass under its own 2D layer.
#pragma once

#include <cstdint>
#include <string>

struct CAR;
struct RACERUN_SESSION;

struct RACEVIEW_OPTIONS {
  uint32_t light = 0;        // light variant 0..3
  uint32_t views = 1;        // 1, 2 or 4: views of cars 0.. of the field
  uint32_t width = 640, height = 480;
  uint32_t cameraMode = 2;   // the mode the views start in (CAMERA_MODE_NEAR)
  // The race's visual effects (particles, skid marks, weather, light
  // sprites); off only for comparison in tests.
  bool effects = true;
};

struct RACEVIEW;

// The track of the session's race (its catalogue index) loaded for
// display, the cars' models put on it, the cameras and the views (view k
// following car k). None with a message when the track cannot be shown.
// race may be none: the caller runs the ticks.
RACEVIEW* raceview_Begin(RACERUN_SESSION* race, uint32_t track, const RACEVIEW_OPTIONS& options,
                         std::string* error);
// Advances the race by seconds (in whole 1/160 s ticks, the rest carried
// to the next frame), then places the cars, cameras, lights and shadows
// and draws and presents one frame. 0 when the frame could not be drawn.
int raceview_Frame(RACEVIEW* view, double seconds);
// View v follows owner: the owner's watched car is shown (a change of the
// watched car, as in a playback, restarts the camera).
void raceview_Follow(RACEVIEW* view, uint32_t v, CAR* owner);
// The mode view v shows from the next update on.
void raceview_SetMode(RACEVIEW* view, uint32_t v, uint32_t mode);
// The scene of a frame from the race as it stands: the cars' objects from
// their physics, each view's camera in its mode after seconds (clock in
// 0.1 ms for the timed modes), the cars' lights and shadows.
void raceview_Update(RACEVIEW* view, float seconds, uint32_t clock);
// The 3D pass of the views, between gd_BeginDraw and the 2D lists; 0
// when it failed.
int raceview_Draw3D(RACEVIEW* view);
// The engine camera of view v (0 for none), for the race's view that
// drives it.
uint32_t raceview_CameraHandle(const RACEVIEW* view, uint32_t v);
// The next of the thirteen camera modes, for every view; view 0's mode.
uint32_t raceview_CycleCamera(RACEVIEW* view);
uint32_t raceview_CameraMode(const RACEVIEW* view);
// The mode after mode, through all thirteen and round.
uint32_t raceview_NextMode(uint32_t mode);
// Cars shown, and of them those with the car's own model (the rest stand-in bodies).
uint32_t raceview_Cars(const RACEVIEW* view);
uint32_t raceview_CarModels(const RACEVIEW* view);
// Race ticks run so far by the viewer.
uint32_t raceview_Ticks(const RACEVIEW* view);
void raceview_End(RACEVIEW* view);
