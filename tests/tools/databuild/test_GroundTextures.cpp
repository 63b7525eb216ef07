// The worlds' ground textures and skies: every surface of a track's
// collision map drawn with its own texture where it lies, the textures
// seamless and rich in shades, and skies with clouds and the sun where the
// world's light comes from.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "PC/Source/3DEngine/GeoEngine/PI_Package.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TextureScene.h"
#include "tools/databuild/DataBuild.h"
#include "tools/databuild/DemoDatabases.h"
#include "tools/databuild/GroundTextures.h"
#include "tools/databuild/PropTextures.h"
#include "tools/databuild/SkyPaint.h"
#include "tools/databuild/TrackGen.h"
#include "tools/databuild/WorldGen.h"

namespace {

const std::set<std::string> kSprites = {"pine.tga", "oak.tga", "palm.tga", "cypress.tga", "cactus.tga", "post.tga"};

// Drawn triangles by their middles, on a grid of 2 cm: the texture of the
// one whose middle lies within 5 mm of a point.
class DRAWN {
 public:
  void Add(const double m[3], const std::string& name) { cells_[Key(m, 0, 0, 0)].push_back({{m[0], m[1], m[2]}, name}); }
  const std::string* Find(const double m[3]) const {
    for (int dx = -1; dx <= 1; ++dx)
      for (int dy = -1; dy <= 1; ++dy)
        for (int dz = -1; dz <= 1; ++dz) {
          const auto it = cells_.find(Key(m, dx, dy, dz));
          if (it == cells_.end()) continue;
          for (const auto& [at, name] : it->second)
            if (std::fabs(at[0] - m[0]) < 0.005 && std::fabs(at[1] - m[1]) < 0.005 && std::fabs(at[2] - m[2]) < 0.005)
              return &name;
        }
    return nullptr;
  }

 private:
  typedef std::array<int64_t, 3> KEY;
  static KEY Key(const double m[3], int dx, int dy, int dz) {
    return {int64_t(std::floor(m[0] / 0.02)) + dx, int64_t(std::floor(m[1] / 0.02)) + dy,
            int64_t(std::floor(m[2] / 0.02)) + dz};
  }
  std::map<KEY, std::vector<std::pair<std::array<double, 3>, std::string>>> cells_;
};

// Every face of the collision map's ground, as trackgen makes it, is drawn
// in the world with the texture of its surface; the stage of each location
// and the circuits of England and Italy (kerbs, cobbles).
TEST(GroundTextures, EverySurfaceOfTheMapIsDrawnWithItsTexture) {
  std::map<uint32_t, std::set<std::string>> byLocation;
  for (size_t index : {0u, 4u, 19u, 30u, 34u, 49u, 64u, 79u}) {
    const TRACK_INFO track = databuild_DemoTrack(index);
    const uint32_t location = track_Location(&track);
    const TRACKGEN_ROAD road = trackgen_Road(track);
    ASSERT_TRUE(road.error.empty()) << road.error;
    const GEO_WORLD world = worldgen_World(road, location, 0);
    DRAWN drawn;
    for (const GEO_LEVEL& s : world.segments)
      for (const GEO_TRIANGLE& t : s.triangles) {
        if (!t.texture) continue;
        ASSERT_LE(t.texture, world.textureNames.size());
        double m[3] = {0, 0, 0};
        for (int k = 0; k < 3; ++k)
          for (int j = 0; j < 3; ++j) m[j] += s.vertices[3 * t.vertex[k] + uint32_t(j)] / 3.0;
        drawn.Add(m, world.textureNames[t.texture - 1]);
        byLocation[location].insert(world.textureNames[t.texture - 1]);
      }
    uint32_t undrawn = 0, wrong = 0, gravelRoad = 0;
    TRACKGEN_STRETCH st;
    const size_t last = road.closed ? road.points.size() : road.points.size() - 1;
    for (size_t i = 0; i < last; ++i) {
      trackgen_Stretch(road, i, &st);
      for (const TRACKGEN_FACE& f : st.faces) {
        double m[3] = {0, 0, 0};
        for (int k = 0; k < 3; ++k)
          for (int j = 0; j < 3; ++j) m[j] += f.v[k][j] / 3.0;
        const bool onRoad = f.strip == TRACKGEN_ROAD_STRIP;
        const std::string* name = drawn.Find(m);
        if (!name) {
          ++undrawn;
          continue;
        }
        wrong += *name != groundtex_SurfaceTexture(location, f.surface, onRoad);
        gravelRoad += onRoad && f.surface == TRACKGEN_GRAVEL && *name == "gravel.tga";
      }
    }
    EXPECT_EQ(undrawn, 0u) << "track " << index;
    EXPECT_EQ(wrong, 0u) << "track " << index;
    // England's stages are gravel roads, drawn as gravel.
    if (index == 4) {
      EXPECT_GT(gravelRoad, 1000u);
    }
    // Every name the world lists is painted (or is one of the sprites or
    // the props' textures).
    for (const std::string& name : world.textureNames) {
      const bool prop = std::find(proptex_Names().begin(), proptex_Names().end(), name) != proptex_Names().end();
      EXPECT_TRUE(kSprites.count(name) || prop || !groundtex_Pixels(name, false).empty()) << name;
    }
  }
  // At least six ground textures drawn in each location.
  for (const auto& [location, names] : byLocation) EXPECT_GE(names.size(), 6u) << "location " << location;
}

// The surfaces a road can have look different from each other, and each has
// its wet look for the "Weather" light; what lies beside the road is drawn
// with textures of its own.
TEST(GroundTextures, RoadSurfacesHaveTexturesOfTheirOwn) {
  const uint32_t road[] = {TRACKGEN_TARMAC, TRACKGEN_GRAVEL, TRACKGEN_DIRT, TRACKGEN_COBBLES,
                           TRACKGEN_SNOW,   TRACKGEN_ICE,    TRACKGEN_SAND};
  for (uint32_t location = 1; location <= 6; ++location) {
    std::set<std::string> names;
    for (uint32_t s : road) {
      const std::string name = groundtex_SurfaceTexture(location, s, true);
      names.insert(name);
      EXPECT_TRUE(groundtex_HasWetLook(name)) << name;
      EXPECT_NE(groundtex_Pixels(name, true), groundtex_Pixels(name, false)) << name;
    }
    EXPECT_EQ(names.size(), std::size(road));
    EXPECT_STRNE(groundtex_SurfaceTexture(location, TRACKGEN_VERGE, false), groundtex_SurfaceTexture(location, TRACKGEN_TARMAC, true));
    // Steep ground is rock, whatever lies around it.
    EXPECT_STRNE(groundtex_TerrainTexture(location, 10.0, 10.0, 0.5), groundtex_TerrainTexture(location, 10.0, 10.0, 1.0));
  }
}

// Every ground texture repeats without a seam (its opposite edges are as
// alike as neighbouring texels, which the ground's mirrored cells need),
// and is rich in shades, so that a 16-bit texture shows no bands.
TEST(GroundTextures, TexturesRepeatSeamlesslyInManyShades) {
  std::set<std::string> names;
  for (uint32_t location = 1; location <= 6; ++location) {
    for (uint32_t s = 0; s < 30; ++s)
      for (bool road : {false, true}) names.insert(groundtex_SurfaceTexture(location, s, road));
    for (double x = 0.0; x < 2000.0; x += 7.0)
      for (double up : {1.0, 0.5}) names.insert(groundtex_TerrainTexture(location, x, 0.37 * x, up));
  }
  EXPECT_GE(names.size(), 20u);
  const int n = GROUNDTEX_SIZE;
  for (const std::string& name : names) {
    const std::vector<uint8_t> px = groundtex_Pixels(name, false);
    ASSERT_EQ(px.size(), size_t(n) * n * 3) << name;
    auto at = [&](int x, int y, int c) { return int(px[(size_t(y) * n + size_t(x)) * 3 + size_t(c)]); };
    // Along (rows) for every texture; across (columns) for those that are
    // not a road's, which spans the road once.
    const bool across = !groundtex_HasWetLook(name) && name != "kerb.tga";
    double seam[2] = {0, 0}, inside[2] = {0, 0};
    std::set<int> shades;
    for (int a = 0; a < n; ++a)
      for (int c = 0; c < 3; ++c) {
        seam[0] += std::abs(at(a, 0, c) - at(a, n - 1, c));
        inside[0] += std::abs(at(a, n / 2, c) - at(a, n / 2 - 1, c));
        seam[1] += std::abs(at(0, a, c) - at(n - 1, a, c));
        inside[1] += std::abs(at(n / 2, a, c) - at(n / 2 - 1, a, c));
      }
    for (int y = 0; y < n; ++y)
      for (int x = 0; x < n; ++x) shades.insert(at(x, y, 0) * 3 + at(x, y, 1) * 6 + at(x, y, 2));
    EXPECT_LE(seam[0], 2.0 * inside[0] + 3.0 * n) << name << " along";
    if (across) {
      EXPECT_LE(seam[1], 2.0 * inside[1] + 3.0 * n) << name << " across";
    }
    EXPECT_GE(shades.size(), 120u) << name;
  }
}

// The mean luminance of the sky texture's 5 x 5 texels round uv.
float Luminance(const std::vector<uint8_t>& px, const float uv[2]) {
  const int n = SKYPAINT_SIZE;
  float sum = 0.0f;
  for (int dy = -2; dy <= 2; ++dy)
    for (int dx = -2; dx <= 2; ++dx) {
      const int x = std::clamp(int(uv[0] * float(n)) + dx, 0, n - 1), y = std::clamp(int(uv[1] * float(n)) + dy, 0, n - 1);
      const uint8_t* p = &px[(size_t(y) * n + size_t(x)) * 3];
      sum += 0.11f * p[0] + 0.59f * p[1] + 0.3f * p[2];
    }
  return sum / 25.0f;
}

// The sun of each light where the world's sun direction points, brighter
// than the sky round it at its height (a bright patch in the overcast), and
// none at night; the day sky has clouds over part of it, not all.
TEST(SkyPaint, SunWhereTheWorldHasItAndClouds) {
  struct CASE {
    uint32_t variant;
    float sunAtLeast, overRing, sunAtMost;  // luminance at the sun, and over the ring's mean
  };
  const CASE cases[] = {{0, 250, 30, 256}, {1, 0, 10, 256}, {2, 250, 30, 256}, {3, 0, -1000, 60}};
  for (uint32_t location = 1; location <= 6; ++location)
    for (const CASE& c : cases) {
      float sun[3];
      worldgen_SunDirection(c.variant, sun);
      const float l = std::sqrt(sun[0] * sun[0] + sun[1] * sun[1] + sun[2] * sun[2]);
      for (float& s : sun) s /= l;
      const std::vector<uint8_t> px = skypaint_Pixels(location, c.variant, sun);
      float at[2];
      skypaint_UV(sun, at);
      const float lum = Luminance(px, at);
      float ring = 0.0f;
      const float flat = std::hypot(sun[0], sun[2]);
      for (int k = 0; k < 36; ++k) {
        const float a = 6.2831853f * float(k) / 36.0f;
        const float d[3] = {flat * std::cos(a), sun[1], flat * std::sin(a)};
        float uv[2];
        skypaint_UV(d, uv);
        ring += Luminance(px, uv) / 36.0f;
      }
      EXPECT_GE(lum, c.sunAtLeast) << location << " light " << c.variant;
      EXPECT_LE(lum, c.sunAtMost) << location << " light " << c.variant;
      EXPECT_GT(lum, ring + c.overRing) << location << " light " << c.variant;
      if (c.variant != 0) continue;
      // Clouds: white texels among the blue above 30 degrees.
      uint32_t sky = 0, cloud = 0;
      for (float e = 0.55f; e < 1.5f; e += 0.05f)
        for (float a = 0.0f; a < 6.28f; a += 0.02f) {
          const float d[3] = {std::cos(e) * std::cos(a), std::sin(e), std::cos(e) * std::sin(a)};
          float uv[2];
          skypaint_UV(d, uv);
          const int x = int(uv[0] * float(SKYPAINT_SIZE)), y = int(uv[1] * float(SKYPAINT_SIZE));
          const uint8_t* p = &px[(size_t(y) * SKYPAINT_SIZE + size_t(x)) * 3];
          ++sky;
          cloud += int(p[0]) - int(p[2]) < 40;  // blue barely above red
        }
      EXPECT_GT(cloud, sky / 14) << location;
      EXPECT_LT(cloud, sky * 7 / 10) << location;
    }
}

// The sky as the engine draws it: a camera looking towards the world's sun
// has the sun's place of the sky texture in the middle of the screen.
using SkyInTheEngine = TextureTest;
TEST_F(SkyInTheEngine, TheSunIsWhereTheWorldLightsFrom) {
  OpenDisplay();
  const std::filesystem::path root = test_MakeTempFolder("kt_sky_sun_");
  const char* const steps[] = {"skies", nullptr};
  ASSERT_EQ(databuild_Run(root.c_str(), steps), 1);
  for (uint32_t variant : {0u, 2u}) {
    char name[64];
    std::snprintf(name, sizeof name, "Data/Objects/Track03_Sky%02u.PKO", variant + 1);
    GE_HANDLE sky = 0;
    ASSERT_EQ(pi_LoadObject((root / name).c_str(), nullptr, &sky), 1u) << name;
    GE_HANDLE world = MakeWorld();
    ASSERT_EQ(ge_WorldSetSkyObject(world, sky), 1u);
    float f[3];
    worldgen_SunDirection(variant, f);
    const float l = std::sqrt(f[0] * f[0] + f[1] * f[1] + f[2] * f[2]);
    for (float& x : f) x /= l;
    GE_HANDLE camera = MakeCamera();
    GE_MATRIX* m = ge_CameraGetMatrix(camera);
    const float rl = std::hypot(f[0], f[2]);
    const float r[3] = {f[2] / rl, 0.0f, -f[0] / rl};
    const float u[3] = {f[1] * r[2] - f[2] * r[1], f[2] * r[0] - f[0] * r[2], f[0] * r[1] - f[1] * r[0]};
    for (int k = 0; k < 3; ++k) m->right[k] = r[k], m->up[k] = u[k], m->forward[k] = f[k];
    GP_BUCKETS* b = Frame();
    ASSERT_NE(b, nullptr);
    // The sky triangle under the screen's middle, and its texture
    // coordinates there.
    bool found = false;
    float at[2] = {0, 0};
    for (const GP_TRIANGLE* t = b->sky; t && !found; t = t->next) {
      const TL_VERTEX* v = t->v;
      const float px = 320.0f, py = 240.0f;
      const float d = (v[1].y - v[2].y) * (v[0].x - v[2].x) + (v[2].x - v[1].x) * (v[0].y - v[2].y);
      if (std::fabs(d) < 1e-6f) continue;
      const float a = ((v[1].y - v[2].y) * (px - v[2].x) + (v[2].x - v[1].x) * (py - v[2].y)) / d;
      const float c = ((v[2].y - v[0].y) * (px - v[2].x) + (v[0].x - v[2].x) * (py - v[2].y)) / d;
      if (a < 0 || c < 0 || a + c > 1) continue;
      found = true;
      at[0] = a * v[0].u + c * v[1].u + (1 - a - c) * v[2].u;
      at[1] = a * v[0].v + c * v[1].v + (1 - a - c) * v[2].v;
    }
    ASSERT_TRUE(found) << variant;
    float want[2];
    skypaint_UV(f, want);
    EXPECT_NEAR(at[0], want[0], 0.01f) << variant;
    EXPECT_NEAR(at[1], want[1], 0.01f) << variant;
    ge_CameraDelete(&camera);
    ge_WorldDelete(&world);
    ge_ObjectDelete(&sky);
  }
  std::error_code ec;
  std::filesystem::remove_all(root, ec);
}

}  // namespace
