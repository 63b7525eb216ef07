// kt_view: draws a demo track through the game's engine: the track's world
// in one light variant with its sky and fog, and the eight cars of a race
// on the grid, seen by cameras that fly along the road at a steady speed
// from the start (frame N shows the view N frames along). With --views 2
// or 4 the screen is split, each view with its own camera further along.
//
//   kt_view [--track N] [--light V] [--views 1|2|4] [--particles | --skid]
//           [--frames N --out frame.tga] [--window] [--width W --height H]
//           [--depth 16|32] [--data DIR] [--list [--car C [--colour K]]]
//           [--record FILE] [--verbose]
//
// N: the demo track, 1 to the number of tracks; V: 1 to 4 or "Day",
// "Weather", "Special", "Night". Full screen (or a window) until Escape;
// with --out it writes frame N (default 2) as a TGA and ends, needing no
// display (SDL_VIDEODRIVER=dummy). --particles shows a fountain and a
// car's dust trail, --skid a car driven by its physics from a control
// script, laying skid marks. --list only prints what the world holds, and
// with --car a demo car in colour K (0 = "A") with its cockpit and wheels.
// DIR: the folder that holds "Data" (default: found from the program).
// FILE: the rasteriser calls of the last frame drawn (frame N headless, the
// first frame in a window) go to this frame recording (ViewRecord.h).
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "PC/Source/3DEngine/DRender/DRender.h"
#include "PC/Source/3DEngine/GeoDraw/GeoDraw.h"
#include "PC/Source/3DEngine/GeoDraw/GeoDraw2D.h"
#include "PC/Source/3DEngine/GeoEngine/GeoEngine.h"
#include "PC/Source/Basic/ZPK310_PakFileHandler.h"
#include "PC/Source/Main/main_Files.h"
#include "Source/g_Log.h"
#include "tools/common/ToolFrames.h"
#include "tools/view/ViewCamera.h"
#include "tools/view/ViewCarList.h"
#include "tools/view/ViewDisplay.h"
#include "tools/view/ViewEffects.h"
#include "tools/view/ViewOptions.h"
#include "tools/view/ViewRecord.h"
#include "tools/view/ViewTrack.h"

namespace {

bool g_verbose = false;

int PrintLogLine(const char* line) {
  if (g_verbose && line[0]) std::fprintf(stderr, "%s\n", line);
  return 1;
}

// Distance between the split-screen views' cameras along the road.
constexpr double kViewSpacing = 120.0;

struct Viewer {
  VIEW_OPTIONS options;
  VIEW_TRACK track;
  GE_HANDLE cameras[GD_MAX_VIEWS] = {};
  double start = 0;  // road distance of the first camera at frame 0
};

int Fail(const std::string& what) {
  std::fprintf(stderr, "kt_view: %s\n", what.c_str());
  return 1;
}

// The cameras and the views of the screen.
bool SetUpViews(Viewer* v) {
  const uint32_t n = uint32_t(v->options.views);
  for (uint32_t i = 0; i < n; ++i) {
    if (!view_CameraCreate(n == 2 ? 85.0f : 70.0f, v->track.farPlane, &v->cameras[i])) return false;
  }
  ge_CameraSelect(v->cameras[0]);
  if (n == 1) return gd_SetViews(0, nullptr) == 1;
  GD_VIEW views[GD_MAX_VIEWS];
  return gd_LayoutViews(views, n, uint32_t(v->options.width), uint32_t(v->options.height), v->cameras) &&
         gd_SetViews(n, views);
}

bool DrawFrame(Viewer* v, uint32_t frame) {
  GE_MATRIX chase{};
  const bool effects = v->options.particles || v->options.skid;
  view_EffectsStep(frame, effects ? &chase : nullptr);
  for (uint32_t i = 0; i < uint32_t(v->options.views); ++i) {
    const double s = v->start + kViewSpacing * i + VIEW_CAMERA_SPEED * VIEW_FRAME_SECONDS * frame;
    GE_MATRIX m = view_CameraAt(v->track.road, s, VIEW_CAMERA_HEIGHT);
    if (effects && i == 0) m = chase;
    ge_CameraSetMatrix(v->cameras[i], &m.right[0]);
  }
  // The effect quads are written for the first camera, which the scenes
  // follow.
  ge_CameraSelect(v->cameras[0]);
  view_EffectsDraw();
  // The recorded frame: its drawing, from the first clear to the flip.
  const bool record = !v->options.record.empty() &&
                      (v->options.frames > 0 ? frame == uint32_t(v->options.frames) : frame == 1);
  if (record) viewrec_Begin();
  if (!gd_BeginDraw()) return false;
  gd_Draw3D();
  gd_Draw2D();
  gd_EndDraw();
  gd_Flip();
  return !record || viewrec_End(v->options.record);
}

int Run(Viewer* v) {
  const VIEW_OPTIONS& o = v->options;
  std::string error;
  // The display comes first: loading a world makes its textures on it.
  if (!view_DisplayOpen(o, &error)) return Fail(error);
  // The track loader counts tracks and light variants from 1.
  if (!view_TrackLoad(uint32_t(o.track) + 1, o.light + 1, &v->track, &error)) {
    view_TrackFree(&v->track);
    view_DisplayClose();
    return Fail(error);
  }
  if (o.list) {
    view_TrackList(v->track);
    int listed = 0;
    if (o.car >= 0 && !(listed = view_CarList(uint32_t(o.car), uint32_t(o.colour), v->track.info.tyreType)))
      std::fprintf(stderr, "kt_view: car %ld colour %ld did not load\n", o.car, o.colour);
    view_TrackFree(&v->track);
    view_DisplayClose();
    return o.car >= 0 && !listed ? 1 : 0;
  }
  ge_SetScreenSize(uint32_t(o.width), uint32_t(o.height), 1.0f, uint8_t(o.depth));
  gd_SetFilterMode(5);
  int status = 0;
  const VIEW_EFFECTS kind = o.particles ? VIEW_EFFECTS_PARTICLES : (o.skid ? VIEW_EFFECTS_SKID : VIEW_EFFECTS_NONE);
  if (!view_TrackPlaceGrid(&v->track, &error)) status = Fail("grid: " + error);
  if (!status && !SetUpViews(v)) status = Fail("cannot set up the cameras and views");
  if (!status && !view_EffectsStart(kind, &v->track, &error)) status = Fail(error);
  v->start = view_TrackStartDistance(v->track);
  const bool headless = o.frames > 0;
  for (uint32_t frame = 1; !status && (!headless || frame <= uint32_t(o.frames)); ++frame) {
    if (!view_DisplayPump()) break;
    if (!DrawFrame(v, frame)) status = Fail("the frame could not be drawn");
    if (!headless) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (!status && !o.out.empty()) {
    if (view_WriteFrontBuffer(o.out)) {
      std::printf("kt_view: wrote %s (track %ld, light %u %s, %ld view%s, %u cars of which %u models, frame %ld)\n",
                  o.out.c_str(), o.track, o.light, view_LightName(o.light), o.views, o.views > 1 ? "s" : "",
                  v->track.carCount, v->track.carModels, o.frames);
    } else {
      status = Fail("cannot write " + o.out);
    }
  }
  if (kind != VIEW_EFFECTS_NONE && !status) std::printf("kt_view: %s\n", view_EffectsSummary().c_str());
  view_EffectsStop();
  view_TrackFree(&v->track);
  view_DisplayClose();
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  Viewer v;
  if (const int code = view_ParseOptions(argc, argv, &v.options)) return code == 1 ? 0 : code;
  if ((v.options.particles || v.options.skid) && v.options.views != 1)
    return Fail("--particles and --skid show one view");
  g_verbose = v.options.verbose;
  log_SetHook(PrintLogLine);
  const std::string root = tool_FindDataRoot(v.options.data, argv[0]);
  std::snprintf(main_DataRoot, MAIN_DATA_ROOT_SIZE, "%s/", root.c_str());
  // The main package holds the effect textures.
  ZPK310_PakFileHandler pack;
  if (!pack_OpenWithRoot(&pack, MAIN_PACKAGE_NAME))
    return Fail(std::string("cannot open ") + MAIN_PACKAGE_NAME + " under " + root + " (build the demo data first)");
  main_Files.mainPack = &pack;
  if (!ge_Init()) return Fail("the engine did not start");
  const int status = Run(&v);
  ge_Shutdown();
  main_Files.mainPack = nullptr;
  log_SetHook(nullptr);
  return status;
}
