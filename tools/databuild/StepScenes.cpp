// Build step "scenes": the animated track scene "Track.KTS" of every demo
// track (a banner waving beside the start, two spectators cheering across
// the road from it, a helicopter circling above the start area) and its
// objects "Data\Objects\101.PKO" to "103.PKO" beside the main package;
// and the podium cut scene "Data\Scenes\001.KTS" (the winner's car on the
// podium, two champagne bottles spraying, cheering fans, the camera
// swinging round its front), with its podium "910.PKO", bottle "912.PKO",
// crowd "955.PKO" and cork "956.PKO", whose sounds are the cheering and
// the champagne; and the turntable "911.PKO" that the menus show the
// chosen car on.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "PC/Source/Basic/ZPK310_FileHandler.h"
#include "Source/g_Log.h"
#include "Source/g_anim.h"
#include "Source/g_gamelogic.h"
#include "Source/g_scene_file.h"
#include "tools/databuild/DataBuild.h"
#include "tools/databuild/DemoDatabases.h"
#include "tools/databuild/MeshBuild.h"
#include "tools/databuild/PackageFile.h"
#include "tools/databuild/TrackGen.h"

namespace {

using meshbuild::MESH;
using meshbuild::RGB;

// 955 and 956 have sounds of their own (environment samples 1 and 2).
enum : uint32_t {
  kBanner = 101, kSpectator = 102, kHelicopter = 103, kPodium = 910, kPlinth = 911, kBottle = 912, kCar = 952,
  kCrowd = 955, kCork = 956
};
const float kPodiumLength = 16.0f;  // seconds of the podium scene
const float kLength = 20.0f;  // seconds of the scene
const double kDegrees = 57.29577951308232;

// A pole with a banner hanging from its arm along +x.
GEO_LEVEL Banner() {
  MESH m;
  const float foot[3] = {0, 0, 0}, top[3] = {0, 5.0f, 0}, arm[3] = {2.2f, 5.0f, 0};
  m.Bar(foot, top, 0.05f, {200, 200, 205});
  m.Bar(top, arm, 0.03f, {200, 200, 205});
  const RGB stripes[3] = {{230, 40, 30}, {245, 245, 240}, {30, 60, 200}};
  for (int s = 0; s < 3; ++s) {
    const float y1 = 4.95f - 0.9f * float(s), y0 = y1 - 0.9f;
    for (float z : {-0.01f, 0.01f}) {
      const float a[3] = {0.1f, y0, z}, b[3] = {2.1f, y0, z}, c[3] = {2.1f, y1, z}, d[3] = {0.1f, y1, z};
      const float out[3] = {0, 0, z};
      m.Quad(a, b, c, d, out, stripes[s]);
    }
  }
  return m.Finish();
}

// A standing figure facing +z at (ox, 0, oz), arms raised.
void Figure(MESH& m, float ox, float oz, RGB shirt) {
  auto at = [&](float x, float y, float z, float out[3]) { out[0] = x + ox, out[1] = y, out[2] = z + oz; };
  float a[3], b[3];
  at(-0.22f, 0, -0.1f, a), at(-0.04f, 0.85f, 0.1f, b);
  m.Box(a, b, {40, 45, 70});
  at(0.04f, 0, -0.1f, a), at(0.22f, 0.85f, 0.1f, b);
  m.Box(a, b, {40, 45, 70});
  at(-0.25f, 0.85f, -0.13f, a), at(0.25f, 1.5f, 0.13f, b);
  m.Box(a, b, shirt);
  at(-0.11f, 1.52f, -0.11f, a), at(0.11f, 1.76f, 0.11f, b);
  m.Box(a, b, {225, 180, 150});
  at(-0.3f, 1.45f, 0, a), at(-0.45f, 2.0f, 0.05f, b);
  m.Bar(a, b, 0.05f, shirt);
  at(0.3f, 1.45f, 0, a), at(0.45f, 2.0f, 0.05f, b);
  m.Bar(a, b, 0.05f, shirt);
}

GEO_LEVEL Spectator() {
  MESH m;
  Figure(m, 0, 0, {210, 60, 40});
  return m.Finish();
}

// The fans at the podium: two groups of figures left and right behind it in
// shirts of different colours (its sound is the crowd's cheering).
GEO_LEVEL Crowd() {
  MESH m;
  const RGB shirts[4] = {{210, 60, 40}, {40, 90, 200}, {240, 200, 40}, {60, 160, 70}};
  int k = 0;
  for (float side : {-1.0f, 1.0f})
    for (int row = 0; row < 2; ++row)
      for (int i = 0; i < 4; ++i, ++k)
        Figure(m, side * (4.6f + 0.7f * float(i) + 0.3f * float(row)), -0.8f * float(row) + 0.2f * float(i % 2),
               shirts[k % 4]);
  return m.Finish();
}

// The cork of the winner's bottle, held up by it (its sound is the pop and
// the spray of the champagne).
GEO_LEVEL Cork() {
  MESH m;
  const float a[3] = {0, 0, 0}, b[3] = {0, 0.035f, 0};
  m.Bar(a, b, 0.012f, {190, 150, 100});
  return m.Finish();
}

// A small helicopter facing +z: cabin, tail boom, skids and rotor blades.
GEO_LEVEL Helicopter() {
  MESH m;
  const RGB body{220, 200, 40}, dark{40, 40, 45};
  const float cabin[2][3] = {{-0.8f, 0.5f, -1.2f}, {0.8f, 2.0f, 1.5f}};
  m.Box(cabin[0], cabin[1], body);
  const float glass[2][3] = {{-0.7f, 1.1f, 1.5f}, {0.7f, 1.9f, 1.8f}};
  m.Box(glass[0], glass[1], {90, 130, 160});
  const float tail0[3] = {0, 1.5f, -1.2f}, tail1[3] = {0, 1.8f, -6.0f};
  m.Bar(tail0, tail1, 0.18f, body);
  const float fin[2][3] = {{-0.05f, 1.6f, -6.3f}, {0.05f, 2.7f, -5.6f}};
  m.Box(fin[0], fin[1], body);
  for (float x : {-0.9f, 0.9f}) {
    const float a[3] = {x, 0, -1.3f}, b[3] = {x, 0, 1.6f};
    m.Bar(a, b, 0.05f, dark);
  }
  const float mast0[3] = {0, 2.0f, 0}, mast1[3] = {0, 2.4f, 0};
  m.Bar(mast0, mast1, 0.08f, dark);
  const float b0[3] = {-5.0f, 2.45f, 0.1f}, b1[3] = {5.0f, 2.45f, -0.1f};
  const float b2[3] = {0.1f, 2.45f, -5.0f}, b3[3] = {-0.1f, 2.45f, 5.0f};
  m.Bar(b0, b1, 0.08f, dark);
  m.Bar(b2, b3, 0.08f, dark);
  return m.Finish();
}

// The podium: the winner's step in the middle, second and third beside it.
GEO_LEVEL Podium() {
  MESH m;
  const float first[2][3] = {{-1.6f, 0, -1.4f}, {1.6f, 1.0f, 1.4f}};
  const float second[2][3] = {{-4.4f, 0, -1.2f}, {-1.6f, 0.65f, 1.2f}};
  const float third[2][3] = {{1.6f, 0, -1.2f}, {4.4f, 0.4f, 1.2f}};
  m.Box(first[0], first[1], {235, 235, 240});
  m.Box(second[0], second[1], {200, 205, 215});
  m.Box(third[0], third[1], {190, 150, 90});
  const float stage[2][3] = {{-6.0f, -0.05f, -3.0f}, {6.0f, 0.0f, 3.0f}};
  m.Box(stage[0], stage[1], {150, 30, 35});
  return m.Finish();
}

// The menus' turntable: a dark base ring, a brushed-metal drum and a dark
// top with a light ring round its edge; the top at 0.3 m, 2.7 m across the
// drum's radius, so that a car of 4.5 m stands on it with room to turn.
GEO_LEVEL Plinth() {
  MESH m;
  const int sides = 48;
  auto Ring = [&](float r0, float r1, float y0, float y1, RGB colour) {
    for (int i = 0; i < sides; ++i) {
      const float a0 = 2.0f * meshbuild::kPi * float(i) / float(sides);
      const float a1 = 2.0f * meshbuild::kPi * float(i + 1) / float(sides);
      const float p[4][3] = {{r0 * std::cos(a0), y0, r0 * std::sin(a0)},
                             {r0 * std::cos(a1), y0, r0 * std::sin(a1)},
                             {r1 * std::cos(a1), y1, r1 * std::sin(a1)},
                             {r1 * std::cos(a0), y1, r1 * std::sin(a0)}};
      // Outward: away from the axis for a side, up for a flat ring.
      const float am = 0.5f * (a0 + a1);
      const float out[3] = {y0 == y1 ? 0.0f : std::cos(am), y0 == y1 ? 1.0f : 0.0f, y0 == y1 ? 0.0f : std::sin(am)};
      m.Quad(p[0], p[1], p[2], p[3], out, colour);
    }
  };
  Ring(3.0f, 3.0f, 0.0f, 0.12f, {55, 57, 62});     // the base's side
  Ring(2.7f, 3.0f, 0.12f, 0.12f, {70, 72, 78});    // the base's top
  Ring(2.7f, 2.7f, 0.12f, 0.3f, {160, 163, 170});  // the drum
  Ring(2.45f, 2.7f, 0.3f, 0.3f, {215, 215, 220});  // the light ring
  const float centre[3] = {0, 0.3f, 0}, u[3] = {1, 0, 0}, v[3] = {0, 0, 1}, up[3] = {0, 1, 0};
  m.Disc(centre, u, v, 2.45f, sides, up, {78, 80, 88});
  return m.Finish();
}

// A champagne bottle standing up: green body, neck and a gold foil.
GEO_LEVEL Bottle() {
  MESH m;
  const float body[2][3] = {{-0.05f, 0, -0.05f}, {0.05f, 0.22f, 0.05f}};
  m.Box(body[0], body[1], {30, 80, 40});
  const float neck0[3] = {0, 0.22f, 0}, neck1[3] = {0, 0.32f, 0};
  m.Bar(neck0, neck1, 0.02f, {200, 170, 60});
  return m.Finish();
}

int WriteObject(DATABUILD_CONTEXT* ctx, uint32_t number, const GEO_LEVEL& level) {
  const std::filesystem::path folder = std::filesystem::path(ctx->dataRoot) / "Data" / "Objects";
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  char name[16];
  std::snprintf(name, sizeof name, "%03u.PKO", number);
  const std::vector<DATABUILD_PACKAGE_ENTRY> entries = {
      {"index.toc", geo_WriteTable({geo_TableNamed(PTOC_SINGLE, "scene.xo")}), 0},
      {"scene.xo", geo_WriteObjectFile(level, {}), ZPK_WRITE_COMPRESS}};
  return databuild_WritePackage((folder / name).string(), entries, ctx->fileTime);
}

// A looping track over the scene's length: keys at times 0 .. kLength in n
// steps, the pose of each from pose(t).
template <typename POSE>
SCENEFILE_TRACK Track(uint32_t n, POSE pose) {
  SCENEFILE_TRACK t;
  t.flags = KEY_TRACK_TIMED | KEY_TRACK_WRAP;
  t.keyCount = n + 1;
  t.endTime = kLength;
  for (uint32_t k = 0; k <= n; ++k) {
    const float time = kLength * float(k) / float(n);
    const std::array<float, 6> p = pose(time);
    t.keys.push_back(time);
    t.keys.insert(t.keys.end(), p.begin(), p.end());
  }
  return t;
}

SCENEFILE_SCENE Scene(const TRACKGEN_ROAD& road, uint32_t start) {
  const TRACKGEN_POINT& p = road.points[start];
  const double heading = std::atan2(p.forward[0], p.forward[2]) * kDegrees;
  // A point beside the road at a lateral distance (positive along across),
  // on the ground there, and a few metres along the road.
  auto Beside = [&](double lateral, double along, float out[3]) {
    double N[3], A[3];
    trackgen_Frame(p, N, A);
    const double up = trackgen_GroundHeight(p, lateral);
    for (int c = 0; c < 3; ++c) out[c] = float(p.pos[c] + A[c] * lateral + N[c] * up + p.forward[c] * along);
  };
  SCENEFILE_SCENE s;
  s.length = kLength;

  SCENEFILE_OBJECT banner;
  banner.number = kBanner;
  float b[3];
  Beside(p.halfWidth + 2.5, 8.0, b);
  banner.track = Track(16, [&](float t) {
    const float w = 2.0f * 3.14159265f * t / 2.5f;  // 8 swings a scene
    return std::array<float, 6>{b[0], b[1], b[2], float(heading + 90.0 + 12.0 * std::sin(w)), 0.0f,
                                float(3.0 * std::sin(w * 2.0f))};
  });
  s.objects.push_back(banner);

  for (int i = 0; i < 2; ++i) {
    SCENEFILE_OBJECT fan;
    fan.number = kSpectator;
    float f[3];
    Beside(-(p.halfWidth + 3.0 + 0.8 * i), 4.0 + 1.1 * i, f);
    const float phase = float(i) * 0.35f;
    fan.track = Track(40, [&](float t) {
      // Hops of 15 cm, twice a second, facing the road.
      const float hop = 0.15f * std::fabs(std::sin(3.14159265f * 2.0f * (t + phase)));
      return std::array<float, 6>{f[0], f[1] + hop, f[2], float(heading - 90.0), 0.0f, 0.0f};
    });
    s.objects.push_back(fan);
  }

  SCENEFILE_OBJECT heli;
  heli.number = kHelicopter;
  float c[3];
  Beside(0.0, 30.0, c);
  heli.track = Track(24, [&](float t) {
    // One circle of 60 m a scene, 45 m up, nose along the circle, banked in.
    const float a = 2.0f * 3.14159265f * t / kLength;
    const float x = c[0] + 60.0f * std::sin(a), z = c[2] + 60.0f * std::cos(a);
    const float along = a * float(kDegrees) + 90.0f;
    return std::array<float, 6>{x, c[1] + 45.0f + 3.0f * std::sin(2.0f * a), z, along, 4.0f, -15.0f};
  });
  s.objects.push_back(heli);
  return s;
}

SCENEFILE_OBJECT Still(uint32_t number, float x, float y, float z) {
  SCENEFILE_OBJECT o;
  o.number = number;
  o.matrix[9] = x, o.matrix[10] = y, o.matrix[11] = z;
  return o;
}

// The podium scene: the car on the winner's step, the bottles held up
// beside it, fans on the lower steps, the camera swinging round the
// podium's front at 11 m and 2.6 m up, looking at it.
SCENEFILE_SCENE PodiumScene() {
  SCENEFILE_SCENE s;
  s.length = kPodiumLength;
  s.farClip = 400.0f;
  s.fogStart = 0.6f;
  s.fogEnd = 1.0f;
  const float sky[3] = {0.45f, 0.6f, 0.85f};
  for (int k = 0; k < 3; ++k) s.fogColour[k] = s.clearColour[k] = sky[k];
  s.root.flags = KEY_TRACK_TIMED | KEY_TRACK_WRAP;
  s.root.keyCount = 33;
  s.root.endTime = kPodiumLength;
  for (uint32_t k = 0; k <= 32; ++k) {
    const float t = kPodiumLength * float(k) / 32.0f;
    // Swinging from one side of the podium's front to the other and back.
    const float a = 1.0f * std::sin(2.0f * 3.14159265f * t / kPodiumLength);
    // Facing the podium: the heading of the direction to its centre.
    const float heading = a * float(kDegrees) + 180.0f;
    const float key[7] = {t, 11.0f * std::sin(a), 2.6f, 11.0f * std::cos(a), heading, 0.0f, 0.0f};
    s.root.keys.insert(s.root.keys.end(), key, key + 7);
  }
  s.objects.push_back(Still(kPodium, 0, 0, 0));
  s.objects.push_back(Still(kCar, 0, 1.0f + 0.35f, 0));
  s.objects.push_back(Still(kBottle, -1.3f, 1.9f, 0.9f));
  s.objects.push_back(Still(kBottle, 1.3f, 1.9f, 0.9f));
  s.objects.push_back(Still(kSpectator, -3.0f, 0.65f, -0.4f));
  s.objects.push_back(Still(kSpectator, 3.0f, 0.4f, -0.4f));
  s.objects.push_back(Still(kCrowd, 0, 0, -2.5f));
  s.objects.push_back(Still(kCork, -1.3f, 2.3f, 0.9f));
  SCENEFILE_LIGHT ambient;
  ambient.level = 0.4f;
  SCENEFILE_LIGHT sun;
  sun.type = 1;
  sun.level = 0.85f;
  sun.track.flags = KEY_TRACK_TIMED;
  sun.track.keyCount = 1;
  sun.track.keys = {0, 0, 0, 0, 30.0f, -50.0f, 0};
  s.lights = {ambient, sun};
  return s;
}

}  // namespace

int databuild_StepScenes(DATABUILD_CONTEXT* ctx) {
  if (!WriteObject(ctx, kBanner, Banner()) || !WriteObject(ctx, kSpectator, Spectator()) ||
      !WriteObject(ctx, kHelicopter, Helicopter()) || !WriteObject(ctx, kPodium, Podium()) ||
      !WriteObject(ctx, kBottle, Bottle()) || !WriteObject(ctx, kPlinth, Plinth()) ||
      !WriteObject(ctx, kCrowd, Crowd()) || !WriteObject(ctx, kCork, Cork()))
    return 0;
  if (!databuild_AddFile(ctx, "Data\\Scenes\\001.KTS", scenefile_Image(PodiumScene()), 0)) return 0;
  return databuild_DemoTrackRoadsEach([ctx](const TRACK_INFO& track, const char* location, const char* folder,
                                             const TRACKGEN_ROAD& road) {
    RACE_START_BLOCK block;
    std::memcpy(&block, track.startBlock[0], sizeof block);
    const uint32_t start = block.start[0] < road.points.size() ? block.start[0] : 0;
    char name[96];
    std::snprintf(name, sizeof name, "Data\\Location\\%s\\%s\\Track.KTS", location, folder);
    if (!databuild_AddFile(ctx, name, scenefile_Image(Scene(road, start)), 0)) return 0;
    return 1;
  });
}
