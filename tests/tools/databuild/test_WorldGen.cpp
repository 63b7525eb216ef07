// Track worlds from the road description: the road lies on the collision
// map's, the four light variants load through their deltas, and every
// segment fits the engine's limits.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <filesystem>

#include "PC/Source/3DEngine/GeoEngine/PI_Package.h"
#include "PC/Source/Basic/ZPK310_PakFileHandler.h"
#include "PC/Source/Draw/_tga.h"
#include "Source/g_Memory.h"
#include "tests/support/TextureScene.h"
#include "tests/support/TempFolder.h"
#include "tools/databuild/DataBuild.h"
#include "tools/databuild/DemoDatabases.h"
#include "tools/databuild/PropTextures.h"
#include "tools/databuild/WorldGen.h"
#include "tools/pack/PackTool.h"

namespace {

using WorldGen = TextureTest;

// Textured world triangles whose coordinates, as loaded, leave the one
// repeat that the clamped world recipe draws.
uint32_t ClampedOutside(const GE_WORLD* w) {
  uint32_t outside = 0;
  for (uint32_t c = 0; c < w->grid->cellsX * w->grid->cellsZ; ++c)
    for (const GE_OBJECT* o = w->grid->cells[c].geometry; o; o = o->next)
      for (uint32_t i = 0; i < o->lods->triangleCount; ++i) {
        const GE_TRIANGLE& t = o->lods->triangles[i];
        if (!t.textureNumber) continue;
        bool inside = true;
        for (float x : t.uv) inside = inside && x >= 0.0f && x <= 1.0f;
        outside += !inside;
      }
  return outside;
}

TEST_F(WorldGen, FirstTrackInFourLights) {
  const TRACK_INFO track = databuild_DemoTrack(0);
  const TRACKGEN_ROAD road = trackgen_Road(track);
  ASSERT_TRUE(road.error.empty()) << road.error;
  const uint32_t location = track_Location(&track);
  std::vector<GEO_WORLD> worlds;
  for (uint32_t v = 0; v < WORLDGEN_VARIANTS; ++v) worlds.push_back(worldgen_World(road, location, v));

  // The world against the collision map: nothing found on the track; a
  // map whose road has a wall moved out and a stretch lifted is caught.
  const std::vector<uint8_t> image = trackgen_CollisionMap(road);
  WCOL_MAP* map = wcol_Init(image.data(), uint32_t(image.size()));
  ASSERT_NE(map, nullptr);
  const WORLDGEN_FAULTS none = worldgen_Check(road, location, map);
  EXPECT_EQ(none.folds, 0u);
  EXPECT_EQ(none.cracks, 0u);
  EXPECT_EQ(none.mapMismatches, 0u);
  EXPECT_EQ(none.undrawnWalls, 0u);
  EXPECT_EQ(none.groundOverRoad, 0u);
  EXPECT_EQ(none.backdropOverRoad, 0u);
  wcol_Free(map);
  TRACKGEN_ROAD moved = road;
  for (size_t i = 100; i < 110; ++i) {
    moved.points[i].sides[0].back().start += 1.5f;
    moved.points[i].pos[1] += 0.2;
  }
  const std::vector<uint8_t> other = trackgen_CollisionMap(moved);
  map = wcol_Init(other.data(), uint32_t(other.size()));
  ASSERT_NE(map, nullptr);
  const WORLDGEN_FAULTS found = worldgen_Check(road, location, map);
  EXPECT_GT(found.undrawnWalls, 0u);
  EXPECT_GT(found.mapMismatches, 0u);
  wcol_Free(map);

  const std::filesystem::path folder = test_MakeTempFolder("kt_worldgen_");
  const std::string path = (folder / "Track.PKT").string();
  ASSERT_EQ(pack_Create(path.c_str(), 64, stderr), PACK_OK);
  {
    ZPK310_PakFileHandler pack;
    ASSERT_EQ(pack_Open(&pack, path.c_str(), false, stderr), PACK_OK);
    const std::vector<uint8_t> day = geo_WriteWorldFile(worlds[0]);
    pack.WriteFileEx("01.XW", day.data(), uint32_t(day.size()), 0x21, 0);
    for (uint32_t v = 1; v < WORLDGEN_VARIANTS; ++v) {
      const std::vector<uint8_t> delta = geo_RLE8Encode(day, geo_WriteWorldFile(worlds[v]));
      ASSERT_FALSE(delta.empty());
      EXPECT_LT(delta.size(), day.size() / 4);
      const std::string name = "0" + std::to_string(v + 1) + ".XW";
      pack.WriteFileEx(name.c_str(), delta.data(), uint32_t(delta.size()), 0x20, 0);
    }
    // The world's textures, as small plain images.
    auto image = MakeImage(IMAGE_BGR24, 8, 8, 0x808080);
    void* tga = nullptr;
    uint32_t tgaSize = 0;
    ASSERT_EQ(tga_Encode(&image.image, nullptr, &tga, &tgaSize), 1);
    for (const std::string& name : worlds[0].textureNames)
      pack.WriteFileEx(("Textures\\" + name).c_str(), tga, tgaSize, 0x21, 0);
    mem_Free(tga);
  }
  OpenDisplay();
  float sun[WORLDGEN_VARIANTS] = {};
  for (uint32_t light = 1; light <= WORLDGEN_VARIANTS; ++light) {
    GE_HANDLE h = 0;
    ASSERT_EQ(pi_LoadWorld(path.c_str(), light, &h), 1u) << light;
    const GE_WORLD* w = ge_WorldFromHandle(h);
    uint32_t segments = 0;
    for (uint32_t c = 0; c < w->grid->cellsX * w->grid->cellsZ; ++c)
      for (const GE_OBJECT* o = w->grid->cells[c].geometry; o; o = o->next) {
        ++segments;
        EXPECT_LE(o->lods->vertexCount, uint32_t(GE_MAX_LOD_VERTICES));
      }
    EXPECT_EQ(segments, worlds[0].segments.size());
    sun[light - 1] = w->sunColour[0] + w->sunColour[1] + w->sunColour[2];
    ge_WorldDelete(&h);
  }
  // Day is brighter than weather, weather than night; dusk lies between.
  EXPECT_GT(sun[0], sun[1]);
  EXPECT_GT(sun[1], sun[3]);
  EXPECT_GT(sun[2], sun[3]);
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
}

// The first demo track of every location in all four lights, each light as
// the game gets it (the day file patched by the light's delta), through the
// world loader. (The data build itself checks every track's road against
// its collision map.)
TEST_F(WorldGen, EveryLocationInEveryLight) {
  uint32_t seen = 0;
  for (const TRACK_INFO& track : databuild_DemoTracks()) {
    const uint32_t bit = 1u << track_Location(&track);
    if (!databuild_TrackFolder(track_Number(&track)) || (seen & bit)) continue;
    seen |= bit;
    const TRACKGEN_ROAD road = trackgen_Road(track);
    ASSERT_TRUE(road.error.empty()) << road.error;
    const std::vector<uint8_t> day = geo_WriteWorldFile(worldgen_World(road, track_Location(&track), 0));
    for (uint32_t v = 0; v < WORLDGEN_VARIANTS; ++v) {
      const GEO_WORLD world = worldgen_World(road, track_Location(&track), v);
      std::vector<uint8_t> image = day;
      if (v) {
        const std::vector<uint8_t> delta = geo_RLE8Encode(day, geo_WriteWorldFile(world));
        ASSERT_EQ(ge_RLE8Decode(image.data(), uint32_t(image.size()), delta.data(), uint32_t(delta.size())),
                  image.size());
      }
      GE_HANDLE h = 0;
      ASSERT_EQ(ge_WorldCreate(&h), 1u);
      EXPECT_EQ(ge_WorldLoad(ge_WorldFromHandle(h), image.data(), uint32_t(image.size())), 1u)
          << track.trackId << " light " << v + 1;
      if (v == 0) {
        EXPECT_EQ(ClampedOutside(ge_WorldFromHandle(h)), 0u) << track.trackId;
      }
      ge_WorldDelete(&h);
    }
  }
  EXPECT_EQ(seen, 0x7Eu);  // locations 1 to 6
}

// The sun of a demo world, as the engine lights an object by it: a roof
// takes the sun, its underside only the ambient light.
TEST_F(WorldGen, NoonSunLightsTheRoofNotTheUnderside) {
  const TRACK_INFO track = databuild_DemoTracks().at(0);
  const TRACKGEN_ROAD road = trackgen_Road(track);
  ASSERT_TRUE(road.error.empty()) << road.error;
  const std::vector<uint8_t> image = geo_WriteWorldFile(worldgen_World(road, track_Location(&track), 0));
  GE_HANDLE world = MakeWorld();
  ASSERT_EQ(ge_WorldLoad(ge_WorldFromHandle(world), image.data(), uint32_t(image.size())), 1u);
  MakeCamera();
  ASSERT_NE(Frame(), nullptr);
  // An object in the world's axes: its sun is the world's.
  std::memcpy(gp_Frame.objectSun, gp_Frame.sunDirection, sizeof gp_Frame.objectSun);
  gp_LightsAccepted.count = 0;
  const float v[9] = {0, 0, 0, 1, 0, 0, 0, 0, 1};
  const float scale[3] = {255.0f, 255.0f, 255.0f};
  uint32_t lit[2] = {};
  for (int side = 0; side < 2; ++side) {
    GE_OBJECT_DATA* level = MakeTriangleLevel(v, GE_TRI_OPAQUE);
    level->normals[0] = level->normals[2] = 0.0f;
    level->normals[1] = side ? -1.0f : 1.0f;
    gp_LightObjectTriangle(GP_LIGHT_FORCE, &level->triangles[0], level->vertices, level->normals, scale,
                           nullptr, 0);
    const uint32_t c = gp_Work.cursor->v[0].diffuse;
    lit[side] = ((c >> 16) & 0xFF) + ((c >> 8) & 0xFF) + (c & 0xFF);
    ge_ObjectDataFree(level);
  }
  EXPECT_GT(gp_Frame.sunDirection[1], 0.5f);
  EXPECT_GT(lit[0], lit[1] + 150) << "roof " << lit[0] << ", underside " << lit[1];
  ge_WorldDelete(&world);
}

TEST_F(WorldGen, SkiesLoadForEveryLocationAndLight) {
  OpenDisplay();  // the skies' textures
  const std::filesystem::path root = test_MakeTempFolder("kt_skies_");
  const char* const steps[] = {"skies", nullptr};
  ASSERT_EQ(databuild_Run(root.c_str(), steps), 1);
  for (uint32_t location = 1; location <= 6; ++location)
    for (uint32_t light = 1; light <= 4; ++light) {
      char name[64];
      std::snprintf(name, sizeof name, "Data/Objects/Track%02u_Sky%02u.PKO", location, light);
      GE_HANDLE sky = 0;
      ASSERT_EQ(pi_LoadObject((root / name).c_str(), nullptr, &sky), 1u) << name;
      const GE_OBJECT* o = ge_ObjectValid(sky);
      ASSERT_NE(o, nullptr);
      EXPECT_GT(o->lods->triangleCount, 300u);
      EXPECT_GT(o->radius, 800.0f);
      ge_ObjectDelete(&sky);
    }
  // The day skies as the scene objects 941 to 946.
  for (uint32_t n = 941; n <= 946; ++n) {
    GE_HANDLE sky = 0;
    EXPECT_EQ(pi_LoadObject((root / ("Data/Objects/" + std::to_string(n) + ".PKO")).c_str(), nullptr, &sky), 1u) << n;
    ge_ObjectDelete(&sky);
  }
  std::error_code ec;
  std::filesystem::remove_all(root, ec);
}

// The ground faces up, every location has its props beside the road (none
// on it), and a stage has a gantry at its start and one at its finish.
TEST_F(WorldGen, PropsStandBesideTheRoadByLocation) {
  uint32_t seen = 0;
  for (const TRACK_INFO& track : databuild_DemoTracks()) {
    const uint32_t location = track_Location(&track), bit = 1u << location;
    if (track_Number(&track) != TRACK_ST1 || (seen & bit)) continue;
    seen |= bit;
    const TRACKGEN_ROAD road = trackgen_Road(track);
    ASSERT_TRUE(road.error.empty()) << road.error;
    const PROPGEN_MARKS marks = {100, 200};
    const GEO_WORLD world = worldgen_World(road, location, 0, &marks);
    uint32_t props = 0, overRoad = 0, ground = 0, groundDown = 0;
    for (const GEO_LEVEL& s : world.segments)
      for (GEO_TRIANGLE t : s.triangles) {
        geo_TrianglePlane(s.vertices, &t);
        if (t.texture == 1) {
          EXPECT_GT(t.plane[1], 0.5f) << "road facing down, location " << location;
        }
        const bool propTexture =
            t.texture && std::find(proptex_Names().begin(), proptex_Names().end(),
                                   world.textureNames[t.texture - 1]) != proptex_Names().end();
        if (t.texture && !propTexture) {
          // The terrain's outer edge folds over on the inside of the
          // tightest bends, nowhere else.
          ground += 1;
          groundDown += t.plane[1] < 0.0f;
          continue;
        }
        ++props;
        // Taller than 4 m over the road's middle: only the gantries' banners.
        const float* v = &s.vertices[3 * t.vertex[0]];
        for (size_t i = 0; i < road.points.size(); ++i) {
          const TRACKGEN_POINT& p = road.points[i];
          const double dx = v[0] - p.pos[0], dz = v[2] - p.pos[2];
          if (dx * dx + dz * dz < 1.0 && v[1] > p.pos[1] + 4.0) ++overRoad;
        }
      }
    EXPECT_LT(groundDown, ground / 50) << location;
    EXPECT_GT(props, 20u * world.segments.size()) << location;
    EXPECT_GT(overRoad, 0u) << location;
  }
  EXPECT_EQ(seen, 0x7Eu);
}

// The props' textures: every one a power-of-two image within the device's
// limits, only the leaf card with alpha; in every location's world its
// trees wear bark and leaves, its rocks rock and its houses walls and roofs
// from the world's own texture list (the cut scenes' props stay untextured,
// their objects carry no textures).
TEST_F(WorldGen, PropsWearTheirTextures) {
  OpenDisplay();
  for (int k = 0; k < PROPTEX_COUNT; ++k) {
    const std::string& name = proptex_Names()[size_t(k)];
    const std::vector<uint8_t> file = proptex_Texture(PROPTEX(k));
    Image* image = tga_Decode(nullptr, file.data(), uint32_t(file.size()));
    ASSERT_NE(image, nullptr) << name;
    for (uint32_t side : {image->ulWidth, image->ulHeight}) {
      EXPECT_EQ(side & (side - 1), 0u) << name;
      EXPECT_GE(side, drender_TextureMinWidth()) << name;
      EXPECT_LE(side, std::min(drender_TextureMaxWidth(), drender_TextureMaxHeight())) << name;
    }
    uint32_t clear = 0;
    // A 32-bit file decodes with its alpha first.
    if (image->format == IMAGE_ABGR32)
      for (uint32_t i = 0; i < image->ulWidth * image->ulHeight; ++i) clear += image->pixels[4 * i] == 0;
    EXPECT_EQ(clear > 0, k == PROPTEX_LEAFCARD) << name;
    image_Free(image);
  }
  uint32_t seen = 0;
  for (const TRACK_INFO& track : databuild_DemoTracks()) {
    const uint32_t location = track_Location(&track), bit = 1u << location;
    if (track_Number(&track) != TRACK_ST1 || (seen & bit)) continue;
    seen |= bit;
    const TRACKGEN_ROAD road = trackgen_Road(track);
    ASSERT_TRUE(road.error.empty()) << road.error;
    const GEO_WORLD world = worldgen_World(road, location, 0);
    std::vector<uint32_t> uses(PROPTEX_COUNT, 0);
    for (const GEO_LEVEL& s : world.segments)
      for (const GEO_TRIANGLE& t : s.triangles) {
        ASSERT_LE(t.texture, world.textureNames.size()) << location;
        if (!t.texture) continue;
        const auto it = std::find(proptex_Names().begin(), proptex_Names().end(), world.textureNames[t.texture - 1]);
        if (it != proptex_Names().end()) ++uses[size_t(it - proptex_Names().begin())];
      }
    SCOPED_TRACE(location);
    // Sweden's pines and USA's cacti have no broad leaves; USA's cacti no bark.
    if (location != 4) {
      EXPECT_GT(uses[PROPTEX_BARK], 0u);
      EXPECT_GT(uses[PROPTEX_FOLIAGE], 0u);
    }
    if (location == 1 || location == 3) {
      EXPECT_GT(uses[PROPTEX_LEAFCARD], 0u);
    }
    EXPECT_GT(uses[PROPTEX_ROCK], 0u);
    EXPECT_GT(uses[PROPTEX_FACADE] + uses[PROPTEX_WALL], 0u);
    EXPECT_GT(uses[PROPTEX_ROOF] + uses[PROPTEX_PLASTER], 0u);
    const GEO_LEVEL scene = propgen_SceneProps(location, 7, 10.0f, 60.0f, 4.0f, 40);
    for (const GEO_TRIANGLE& t : scene.triangles) EXPECT_EQ(t.texture, 0u);
  }
  EXPECT_EQ(seen, 0x7Eu);
}

TEST_F(WorldGen, CheckpointFlagLoads) {
  const std::filesystem::path root = test_MakeTempFolder("kt_flags_");
  const char* const steps[] = {"flags", nullptr};
  ASSERT_EQ(databuild_Run(root.c_str(), steps), 1);
  GE_HANDLE flag = 0;
  ASSERT_EQ(pi_LoadObject((root / "Data/Objects/990.PKO").c_str(), nullptr, &flag), 1u);
  const GE_OBJECT_DATA* d = ge_ObjectValid(flag)->lods;
  float lowest = 1e9f, highest = -1e9f;
  for (uint32_t i = 0; i < d->vertexCount; ++i) {
    lowest = std::fmin(lowest, d->vertices[3 * i + 1]);
    highest = std::fmax(highest, d->vertices[3 * i + 1]);
  }
  // The markers stand 0.6 above the ground.
  EXPECT_FLOAT_EQ(lowest, -0.6f);
  EXPECT_GT(highest, 1.0f);
  ge_ObjectDelete(&flag);
  std::error_code ec;
  std::filesystem::remove_all(root, ec);
}

}  // namespace
