// Build step "scenes": the animated track scene "Track.KTS" of every demo
// track (a banner waving beside the start, two spectators cheering across
// the road from it, a helicopter circling above the start area) and its
// objects "Data\Objects\101.PKO" to "103.PKO" beside the main package;
// and the cut scenes "Data\Scenes\001.KTS" to "013.KTS": at each location
// the arrival (the camera coming down to the car at the start) and the
// podium (the winner's car on the podium, two champagne bottles spraying,
// cheering fans, the camera swinging round its front), and the closing
// podiums that end a season; with the location's ground and road "921.PKO"
// to "926.PKO", its scenery "931.PKO" to "936.PKO" (its trees, rocks,
// houses, walls), the podium "910.PKO", bottle "912.PKO", crowd "955.PKO"
// and cork "956.PKO" (whose sounds are the cheering and the champagne);
// and the turntable "911.PKO" that the menus show the chosen car on.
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
#include "tools/databuild/PropGen.h"
#include "tools/databuild/SceneGen.h"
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
// Its mouth at the origin, where the spray comes out (along its up axis).
GEO_LEVEL Bottle() {
  MESH m;
  const float body[2][3] = {{-0.05f, -0.32f, -0.05f}, {0.05f, -0.1f, 0.05f}};
  m.Box(body[0], body[1], {30, 80, 40});
  const float neck0[3] = {0, -0.1f, 0}, neck1[3] = {0, 0.0f, 0};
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

// The look of a location in its cut scenes: the ground, the road, the
// day sky's horizon (the fog and the clear colour) and the light.
struct SCENE_LOOK {
  RGB ground, verge, road, line;
  bool lines;          // white edge lines on a tarmac road
  float sky[3];        // horizon colour, 0..1
  float fogStart;      // fraction of the far clip
  float ambient, sun;  // grey levels
  float sunHeading, sunPitch;  // degrees; the sun shines along its forward row, down
};

// Locations 1 England, Indonesia, Italy, USA, Sweden, 6 Gran Canaria.
// Entry 0 is the look of an unknown location.
const SCENE_LOOK kLooks[7] = {
    {{70, 120, 50}, {90, 128, 60}, {80, 80, 84}, {230, 230, 225}, true, {0.78f, 0.84f, 0.92f}, 0.5f, 0.4f, 0.85f, 30, 50},
    // Hazy, green England under a middling sun.
    {{62, 112, 48}, {96, 126, 66}, {78, 78, 82}, {228, 228, 222}, true, {0.76f, 0.82f, 0.88f}, 0.25f, 0.48f, 0.7f, 200, 35},
    // Indonesia: lush green, red-earth road, a high sun in humid air.
    {{44, 104, 36}, {70, 120, 44}, {150, 84, 52}, {0, 0, 0}, false, {0.78f, 0.84f, 0.86f}, 0.3f, 0.45f, 0.9f, 140, 70},
    // Italy: dry grass and a pale gravel road in warm light.
    {{122, 134, 72}, {140, 146, 84}, {196, 180, 146}, {0, 0, 0}, false, {0.86f, 0.86f, 0.82f}, 0.55f, 0.4f, 0.95f, 250, 55},
    // The USA: desert sand, a dusty road, a hard sun.
    {{204, 164, 112}, {190, 150, 100}, {170, 140, 110}, {0, 0, 0}, false, {0.88f, 0.86f, 0.80f}, 0.6f, 0.35f, 1.0f, 60, 60},
    // Sweden: snow on the ground and the road, a low sun.
    {{226, 232, 238}, {206, 214, 224}, {190, 192, 198}, {0, 0, 0}, false, {0.78f, 0.85f, 0.95f}, 0.35f, 0.5f, 0.7f, 160, 14},
    // Gran Canaria: black volcanic ground, dark tarmac, a strong sun.
    {{70, 62, 58}, {96, 84, 74}, {58, 58, 62}, {236, 236, 230}, true, {0.76f, 0.85f, 0.95f}, 0.55f, 0.38f, 0.95f, 300, 62},
};

const SCENE_LOOK& Look(uint32_t location) { return kLooks[location < 7 ? location : 0]; }

uint32_t GroundNumber(uint32_t location) { return 920 + location; }
uint32_t SceneryNumber(uint32_t location) { return 930 + location; }
uint32_t SkyNumber(uint32_t location) { return 940 + location; }

const float kHalfRoad = 4.0f;

// A location's ground: a wide flat disc with a verge ring round the middle,
// a straight road along z through it, its start gantry 6 m ahead of the
// origin.
GEO_LEVEL Ground(uint32_t location) {
  const SCENE_LOOK& look = Look(location);
  MESH m;
  const float up[3] = {0, 1, 0};
  const int sides = 32;
  auto ring = [&](float r0, float r1, RGB colour) {
    for (int i = 0; i < sides; ++i) {
      const float a0 = 2.0f * meshbuild::kPi * float(i) / float(sides);
      const float a1 = 2.0f * meshbuild::kPi * float(i + 1) / float(sides);
      const float p[4][3] = {{r0 * std::sin(a0), 0, r0 * std::cos(a0)}, {r0 * std::sin(a1), 0, r0 * std::cos(a1)},
                             {r1 * std::sin(a1), 0, r1 * std::cos(a1)}, {r1 * std::sin(a0), 0, r1 * std::cos(a0)}};
      if (r0 > 0.0f) m.Quad(p[0], p[1], p[2], p[3], up, colour);
      else m.Triangle(p[0], p[2], p[3], up, colour);
    }
  };
  // The trodden ground round the start a shade off the land's.
  const RGB verge{uint8_t((look.verge.r + 2 * look.ground.r) / 3), uint8_t((look.verge.g + 2 * look.ground.g) / 3),
                  uint8_t((look.verge.b + 2 * look.ground.b) / 3)};
  ring(0.0f, 30.0f, verge);
  ring(30.0f, 90.0f, look.ground);
  ring(90.0f, 600.0f, look.ground);
  // The road in pieces of 10 m, just above the ground.
  for (int k = -25; k < 25; ++k) {
    const float z0 = 10.0f * float(k), z1 = z0 + 10.0f, y = 0.03f;
    const float a[3] = {-kHalfRoad, y, z0}, b[3] = {kHalfRoad, y, z0}, c[3] = {kHalfRoad, y, z1}, d[3] = {-kHalfRoad, y, z1};
    m.Quad(a, b, c, d, up, look.road);
    if (look.lines)
      for (float x : {-kHalfRoad + 0.3f, kHalfRoad - 0.45f}) {
        const float la[3] = {x, 0.05f, z0}, lb[3] = {x + 0.15f, 0.05f, z0}, lc[3] = {x + 0.15f, 0.05f, z1},
                    ld[3] = {x, 0.05f, z1};
        m.Quad(la, lb, lc, ld, up, look.line);
      }
  }
  // The start line across the road.
  const float s0[3] = {-kHalfRoad, 0.05f, 5.8f}, s1[3] = {kHalfRoad, 0.05f, 5.8f}, s2[3] = {kHalfRoad, 0.05f, 6.3f},
              s3[3] = {-kHalfRoad, 0.05f, 6.3f};
  m.Quad(s0, s1, s2, s3, up, {236, 236, 232});
  GEO_LEVEL level = m.Finish();
  GEO_LEVEL gantry = propgen_Gantry(kHalfRoad + 1.5f, false);
  const uint32_t v0 = uint32_t(level.vertices.size() / 3), n0 = uint32_t(level.normals.size() / 3);
  for (size_t i = 0; i < gantry.vertices.size(); i += 3)
    level.vertices.insert(level.vertices.end(), {gantry.vertices[i], gantry.vertices[i + 1], gantry.vertices[i + 2] + 6.0f});
  level.normals.insert(level.normals.end(), gantry.normals.begin(), gantry.normals.end());
  for (GEO_TRIANGLE t : gantry.triangles) {
    for (int k = 0; k < 3; ++k) t.vertex[k] += v0, t.normal[k] += n0;
    level.triangles.push_back(t);
  }
  geo_LevelBounds(&level);
  return level;
}

GEO_LEVEL Scenery(uint32_t location) {
  return propgen_SceneProps(location, 7 * location + 3, 24.0f, 110.0f, kHalfRoad, 44);
}

// A camera key track over [0, length]: n + 1 keys, at each the position
// eye(u) looking at target(u), u = time / length.
template <typename EYE, typename TARGET>
SCENEFILE_TRACK CameraPath(float length, uint32_t n, EYE eye, TARGET target) {
  SCENEFILE_TRACK t;
  t.flags = KEY_TRACK_TIMED;
  t.keyCount = n + 1;
  t.endTime = length;
  double last = 0.0;
  for (uint32_t k = 0; k <= n; ++k) {
    const float u = float(k) / float(n);
    const std::array<float, 3> e = eye(u), q = target(u);
    const double dx = q[0] - e[0], dy = q[1] - e[1], dz = q[2] - e[2];
    double heading = std::atan2(dx, dz) * kDegrees;
    // Continuous through the turn, so the keys never spin the long way.
    while (k && heading - last > 180.0) heading -= 360.0;
    while (k && heading - last < -180.0) heading += 360.0;
    last = heading;
    // A positive pitch points the nose down.
    const double pitch = -std::atan2(dy, std::sqrt(dx * dx + dz * dz)) * kDegrees;
    const float key[7] = {length * u, e[0], e[1], e[2], float(heading), float(pitch), 0.0f};
    t.keys.insert(t.keys.end(), key, key + 7);
  }
  return t;
}

float Ease(float u) { return u * u * (3.0f - 2.0f * u); }

SCENEFILE_OBJECT StillAt(uint32_t number, float x, float y, float z, float heading) {
  SCENEFILE_OBJECT o = Still(number, x, y, z);
  const float a = heading / float(kDegrees), c = std::cos(a), s = std::sin(a);
  const float rows[9] = {c, 0, -s, 0, 1, 0, s, 0, c};
  std::memcpy(o.matrix, rows, sizeof rows);
  return o;
}

// An object hopping 15 cm twice a second with a cheering fan, turned by
// heading, pitch and roll.
SCENEFILE_OBJECT Hopping(uint32_t number, float x, float y, float z, float heading, float pitch, float roll,
                         float length, float phase) {
  SCENEFILE_OBJECT fan;
  fan.number = number;
  fan.track.flags = KEY_TRACK_TIMED | KEY_TRACK_WRAP;
  const uint32_t n = uint32_t(length * 4.0f);
  fan.track.keyCount = n + 1;
  fan.track.endTime = length;
  for (uint32_t k = 0; k <= n; ++k) {
    const float t = length * float(k) / float(n);
    const float hop = 0.15f * std::fabs(std::sin(3.14159265f * 2.0f * (t + phase)));
    const float key[7] = {t, x, y + hop, z, heading, pitch, roll};
    fan.track.keys.insert(fan.track.keys.end(), key, key + 7);
  }
  return fan;
}

// A figure cheering, facing heading.
SCENEFILE_OBJECT Fan(float x, float y, float z, float heading, float length, float phase) {
  return Hopping(kSpectator, x, y, z, heading, 0.0f, 0.0f, length, phase);
}

// The location's sky, ground and scenery, its fog and light.
void Setting(uint32_t location, SCENEFILE_SCENE* s, float groundX, float groundY) {
  const SCENE_LOOK& look = Look(location);
  s->farClip = 1000.0f;
  s->fogStart = look.fogStart;
  s->fogEnd = 1.0f;
  for (int k = 0; k < 3; ++k) s->fogColour[k] = s->clearColour[k] = look.sky[k];
  s->objects.push_back(Still(SkyNumber(location), 0, 0, 0));
  s->objects.push_back(Still(GroundNumber(location), groundX, groundY, 0));
  s->objects.push_back(Still(SceneryNumber(location), groundX, groundY, 0));
  SCENEFILE_LIGHT ambient;
  ambient.level = look.ambient;
  SCENEFILE_LIGHT sun;
  sun.type = 1;
  sun.level = look.sun;
  sun.track.flags = KEY_TRACK_TIMED;
  sun.track.keyCount = 1;
  sun.track.keys = {0, 0, 0, 0, look.sunHeading, look.sunPitch, 0};
  s->lights = {ambient, sun};
}

// The arrival at a location: the camera comes down from high behind the
// start to the car waiting at the start line, fans beside the road, the
// banner waving, the helicopter circling.
SCENEFILE_SCENE ArrivalScene(uint32_t location) {
  const float length = 10.0f;
  SCENEFILE_SCENE s;
  s.length = length;
  Setting(location, &s, 0.0f, 0.0f);
  s.objects.push_back(StillAt(kCar, 0, 0.38f, 0, 0));
  SCENEFILE_OBJECT banner;
  banner.number = kBanner;
  banner.track = Track(16, [&](float t) {
    const float w = 2.0f * 3.14159265f * t / 2.5f;
    return std::array<float, 6>{kHalfRoad + 2.0f, 0.0f, 9.0f, float(-90.0 + 12.0 * std::sin(w)), 0.0f,
                                float(3.0 * std::sin(w * 2.0f))};
  });
  s.objects.push_back(banner);
  for (int i = 0; i < 3; ++i) {
    s.objects.push_back(Fan(-(kHalfRoad + 2.5f + 0.9f * float(i)), 0.0f, 2.0f + 1.6f * float(i), 90.0f, length, 0.3f * float(i)));
    s.objects.push_back(Fan(kHalfRoad + 2.6f + 0.7f * float(i), 0.0f, -1.0f + 2.1f * float(i), -90.0f, length, 0.5f + 0.2f * float(i)));
  }
  SCENEFILE_OBJECT heli;
  heli.number = kHelicopter;
  heli.track = Track(24, [&](float t) {
    const float a = 2.0f * 3.14159265f * t / kLength + 1.0f;
    return std::array<float, 6>{50.0f * std::sin(a), 32.0f, 20.0f + 50.0f * std::cos(a), a * float(kDegrees) + 90.0f, 4.0f, -15.0f};
  });
  s.objects.push_back(heli);
  // From high behind the start, down past the fans and round to the
  // front of the car, under the gantry's banner: a cubic curve.
  const std::array<float, 3> eye[4] = {{{-20.0f, 30.0f, -55.0f}}, {{-30.0f, 6.0f, -10.0f}}, {{-6.0f, 1.5f, 14.0f}},
                                       {{2.2f, 1.3f, 8.5f}}};
  s.root = CameraPath(
      length, 40,
      [&](float u) {
        const float e = Ease(u), v = 1.0f - e;
        const float w[4] = {v * v * v, 3.0f * v * v * e, 3.0f * v * e * e, e * e * e};
        std::array<float, 3> p{0, 0, 0};
        for (int k = 0; k < 4; ++k)
          for (int c = 0; c < 3; ++c) p[size_t(c)] += w[k] * eye[k][size_t(c)];
        return p;
      },
      [](float u) {
        const float e = Ease(u);
        return std::array<float, 3>{0.0f, 0.6f, 14.0f * (1.0f - e)};
      });
  return s;
}

// The podium: the winner's car on the top step, the bottles held up beside
// it spraying, fans on the lower steps and round it, the camera swinging
// round its front; in the closing scenes the camera then rises over the
// whole place.
SCENEFILE_SCENE PodiumScene(uint32_t location, bool closing) {
  const float length = closing ? 22.0f : kPodiumLength;
  SCENEFILE_SCENE s;
  s.length = length;
  // The road passes behind the podium; the ground just below its stage.
  Setting(location, &s, -16.0f, -0.06f);
  s.objects.push_back(Still(kPodium, 0, 0, 0));
  s.objects.push_back(Still(kCar, 0, 1.0f + 0.35f, 0));
  // The second and the third on their steps, each with a bottle in the
  // raised hand nearer the car, leaning out and forward: the champagne
  // sprays along the bottle.
  s.objects.push_back(Fan(-3.0f, 0.65f, -0.4f, 0.0f, length, 0.0f));
  s.objects.push_back(Fan(3.0f, 0.4f, -0.4f, 0.0f, length, 0.25f));
  s.objects.push_back(Hopping(kBottle, -2.55f, 2.62f, -0.35f, 0.0f, 20.0f, 25.0f, length, 0.0f));
  s.objects.push_back(Hopping(kBottle, 2.55f, 2.37f, -0.35f, 0.0f, 20.0f, -25.0f, length, 0.25f));
  // The cork at the mouth of the second's bottle, and the cheering crowd
  // further back: they carry the scene's sounds.
  s.objects.push_back(Still(kCork, -2.55f, 2.62f, -0.35f));
  s.objects.push_back(Still(kCrowd, 0, 0, -6.5f));
  // The crowd behind the podium and round its sides, facing it.
  for (int i = 0; i < 7; ++i)
    s.objects.push_back(Fan(-4.8f + 1.6f * float(i), 0.0f, -3.6f - 0.7f * float(i % 2), 0.0f, length, 0.15f * float(i)));
  for (float side : {-1.0f, 1.0f})
    for (int i = 0; i < 2; ++i)
      s.objects.push_back(Fan(side * (6.2f + 0.8f * float(i)), 0.0f, -1.2f - 1.2f * float(i), -side * 90.0f, length,
                              0.4f + 0.1f * float(i)));
  s.root = CameraPath(
      length, closing ? 44 : 32,
      [=](float u) {
        const float t = u * length;
        const float a = std::sin(2.0f * 3.14159265f * std::min(t, kPodiumLength) / kPodiumLength);
        std::array<float, 3> e{11.0f * std::sin(a), 2.6f, 11.0f * std::cos(a)};
        if (closing && t > kPodiumLength) {
          const float k = Ease((t - kPodiumLength) / (length - kPodiumLength));
          e = {e[0], e[1] + 34.0f * k, e[2] + 40.0f * k};
        }
        return e;
      },
      [](float) { return std::array<float, 3>{0.0f, 1.6f, 0.0f}; });
  return s;
}

}  // namespace

// The scene numbers: each location's arrival 2L - 1 and podium 2L; 12 the
// closing podium at the season's end (Gran Canaria's), 13 when the season
// ends in Sweden.
SCENEFILE_SCENE databuild_CutScene(uint32_t n) {
  if (n == 13) return PodiumScene(5, true);
  if (n == 12) return PodiumScene(6, true);
  const uint32_t location = (n + 1) / 2;
  return n % 2 ? ArrivalScene(location) : PodiumScene(location, false);
}

namespace {
}  // namespace

int databuild_StepScenes(DATABUILD_CONTEXT* ctx) {
  if (!WriteObject(ctx, kBanner, Banner()) || !WriteObject(ctx, kSpectator, Spectator()) ||
      !WriteObject(ctx, kHelicopter, Helicopter()) || !WriteObject(ctx, kPodium, Podium()) ||
      !WriteObject(ctx, kBottle, Bottle()) || !WriteObject(ctx, kPlinth, Plinth()) ||
      !WriteObject(ctx, kCrowd, Crowd()) || !WriteObject(ctx, kCork, Cork()))
    return 0;
  for (uint32_t location = 1; location <= 6; ++location)
    if (!WriteObject(ctx, GroundNumber(location), Ground(location)) ||
        !WriteObject(ctx, SceneryNumber(location), Scenery(location)))
      return 0;
  for (uint32_t n = 1; n <= 13; ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "Data\\Scenes\\%03u.KTS", n);
    if (!databuild_AddFile(ctx, name, scenefile_Image(databuild_CutScene(n)), 0)) return 0;
  }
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
