// Build step "worlds": for every demo track its world package
// "Data\Objects\Track%02ld_%s.PKT" (location number, track folder) beside
// the main package: the world file "01.XW" of the "Day" light and the
// RLE8 deltas "02.XW" to "04.XW" of "Weather", "Special" and "Night",
// stored compressed, with the world's textures in "Textures" (the wet
// roads of "Weather" in "Textures\02"). The road
// surface of every world must lie on the collision map's road.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>

#include "PC/Source/Basic/ZPK310_PakFileHandler.h"
#include "Source/g_Log.h"
#include "Source/g_gamelogic.h"
#include "tools/databuild/DataBuild.h"
#include "tools/databuild/DemoDatabases.h"
#include "tools/databuild/GroundTextures.h"
#include "tools/databuild/PackageFile.h"
#include "tools/databuild/PropDressing.h"
#include "tools/databuild/PropTextures.h"
#include "tools/databuild/TexturePaint.h"
#include "tools/databuild/WorldGen.h"

namespace {

// Hash noise in 0..1 on a lattice.
float Lattice(uint32_t x, uint32_t y, uint32_t seed) {
  uint32_t h = x * 374761393u + y * 668265263u + seed * 2246822519u;
  h = (h ^ (h >> 13)) * 1274126177u;
  return float((h ^ (h >> 16)) & 0xFFFF) / 65535.0f;
}


// A 64 x 128 sprite with alpha of a tree of the location's kind or a
// roadside post; x across -1..1, y up 0..1.
std::vector<uint8_t> MakeSprite(const std::string& kind, uint32_t seed) {
  const uint32_t w = 64, h = 128;
  std::vector<uint8_t> pixels(w * h * 4, 0);
  for (uint32_t row = 0; row < h; ++row)
    for (uint32_t col = 0; col < w; ++col) {
      const float x = (float(col) + 0.5f) / float(w) * 2.0f - 1.0f, y = 1.0f - (float(row) + 0.5f) / float(h);
      const float grain = 0.8f + 0.4f * Lattice(col / 2, row / 2, seed);
      float r = 0, g = 0, b = 0;
      bool solid = false;
      auto trunk = [&](float width, float top) {
        if (std::fabs(x) < width && y < top) { r = 90; g = 64; b = 40; solid = true; }
      };
      auto leaves = [&](bool inside, float lr, float lg, float lb) {
        if (inside) { r = lr; g = lg; b = lb; solid = true; }
      };
      if (kind == "pine.tga") {
        trunk(0.08f, 0.2f);
        const float band = std::fmod(y * 5.0f, 1.0f);
        leaves(y > 0.1f && std::fabs(x) < (1.0f - y) * (0.75f + 0.25f * band), 30, 70, 40);
      } else if (kind == "oak.tga") {
        trunk(0.12f, 0.45f);
        leaves(x * x + (y - 0.66f) * (y - 0.66f) * 2.2f < 0.62f * (0.9f + 0.2f * Lattice(col / 8, row / 8, seed)), 60, 105, 40);
      } else if (kind == "palm.tga") {
        trunk(0.07f, 0.82f);
        const float dy = y - 0.84f, angle = std::atan2(dy, x);
        const float frond = 0.45f + 0.4f * std::fabs(std::cos(angle * 3.0f));
        leaves(std::hypot(x, dy * 3.0f) < frond && dy > -0.12f, 60, 130, 50);
      } else if (kind == "cypress.tga") {
        trunk(0.06f, 0.1f);
        leaves(y > 0.06f && x * x / 0.09f + (y - 0.52f) * (y - 0.52f) / 0.23f < 1.0f, 28, 60, 32);
      } else if (kind == "cactus.tga") {
        const bool column = std::fabs(x) < 0.16f && y < 0.85f;
        const bool arms = (std::fabs(x + 0.45f) < 0.1f && y > 0.35f && y < 0.65f) ||
                          (std::fabs(x - 0.45f) < 0.1f && y > 0.45f && y < 0.72f) ||
                          (std::fabs(y - 0.36f) < 0.05f && x > -0.45f && x < 0.0f) ||
                          (std::fabs(y - 0.46f) < 0.05f && x < 0.45f && x > 0.0f);
        leaves(column || arms, 70, 120, 60);
      } else {  // post: white with a black band and a red reflector
        if (std::fabs(x) < 0.9f) {
          solid = true;
          r = g = b = 235;
          if (y > 0.72f && y < 0.86f) r = g = b = 20;
          if (y > 0.76f && y < 0.82f && std::fabs(x) < 0.4f) { r = 220; g = 30; b = 20; }
        }
      }
      uint8_t* px = &pixels[(size_t(row) * w + col) * 4];
      px[0] = uint8_t(std::fmin(255.0f, b * grain));
      px[1] = uint8_t(std::fmin(255.0f, g * grain));
      px[2] = uint8_t(std::fmin(255.0f, r * grain));
      px[3] = solid ? 255 : 0;
    }
  return texpaint::EncodeTga(pixels.data(), w, h, true);
}

// Each texture is made once and shared by the worlds of every location.
typedef std::map<std::string, std::vector<uint8_t>> TEXTURE_FILES;

// The world and the collision map from the same road description must
// agree: the ground drawn where the map is solid and nowhere above its open
// space, every wall drawn, the stretches joined, no fold, no hills over the
// road, and the roadside dressing out of a car's reach unless the map holds
// it.
bool WorldAgrees(const TRACKGEN_ROAD& road, uint32_t location, const PROPGEN_MARKS& marks, const std::string& path) {
  const std::vector<uint8_t> image = trackgen_CollisionMap(road);
  WCOL_MAP* map = image.empty() ? nullptr : wcol_Init(image.data(), uint32_t(image.size()));
  if (!map) {
    LOG_ERROR("databuild: no collision map for ", path.c_str(), nullptr);
    return false;
  }
  const WORLDGEN_FAULTS f = worldgen_Check(road, location, map);
  const PROPDRESSING_FAULTS d = propdressing_Check(propdressing_Plan(road, location, marks), road, map);
  wcol_Free(map);
  const uint32_t counts[8] = {f.folds, f.cracks, f.mapMismatches, f.undrawnWalls, f.groundOverRoad, f.backdropOverRoad,
                              d.solidsInReach, d.peopleInReach};
  static const char* const kWhat[8] = {"folded ground faces", "cracks between stretches",
                                       "faces the collision map lacks", "undrawn walls",
                                       "ground above the road", "road points under the hills",
                                       "solid props in reach outside the map", "spectators in reach"};
  bool ok = true;
  for (int k = 0; k < 8; ++k)
    if (counts[k]) {
      char text[96];
      std::snprintf(text, sizeof text, "%u %s", counts[k], kWhat[k]);
      LOG_ERROR("databuild: world and collision map differ: ", path.c_str(), text);
      ok = false;
    }
  return ok;
}

struct WORLD_JOB {
  std::string path;
  TRACKGEN_ROAD road;
  uint32_t location;
  PROPGEN_MARKS marks;
};

int WritePackage(const WORLD_JOB& job, const TEXTURE_FILES& textures, uint32_t fileTime) {
  std::vector<DATABUILD_PACKAGE_ENTRY> entries;
  std::vector<uint8_t> day;
  std::vector<std::string> names;
  for (uint32_t v = 0; v < WORLDGEN_VARIANTS; ++v) {
    const GEO_WORLD world = worldgen_World(job.road, job.location, v, &job.marks);
    if (v == 0 && !WorldAgrees(job.road, job.location, job.marks, job.path)) return 0;
    const std::vector<uint8_t> file = geo_WriteWorldFile(world);
    char name[16];
    std::snprintf(name, sizeof name, "%02u.XW", v + 1);
    if (v == 0) {
      day = file;
      names = world.textureNames;
    }
    entries.push_back({name, v == 0 ? file : geo_RLE8Encode(day, file), ZPK_WRITE_COMPRESS});
    if (entries.back().data.empty()) return 0;
  }
  // Every texture the world names; in the "Weather" light the roads are
  // wet (or freshly snowed): their own textures in the variant's folder,
  // found there before the shared ones.
  for (const std::string& texture : names) {
    const auto it = textures.find(texture);
    if (it == textures.end() || it->second.empty()) {
      LOG_ERROR("databuild: no texture for the world ", job.path.c_str(), texture.c_str());
      return 0;
    }
    entries.push_back({"Textures\\" + texture, it->second, ZPK_WRITE_COMPRESS});
  }
  for (const std::string& texture : names) {
    if (!groundtex_HasWetLook(texture)) continue;
    const auto wet = textures.find("02\\" + texture);
    if (wet == textures.end() || wet->second.empty()) return 0;
    entries.push_back({"Textures\\02\\" + texture, wet->second, ZPK_WRITE_COMPRESS});
  }
  return databuild_WritePackage(job.path, entries, fileTime);
}

}  // namespace

int databuild_StepWorlds(DATABUILD_CONTEXT* ctx) {
  const std::filesystem::path folder = std::filesystem::path(ctx->dataRoot) / "Data" / "Objects";
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  TEXTURE_FILES textures = groundtex_MakeAll(databuild_ForEachParallel);
  for (const char* sprite : {"pine.tga", "oak.tga", "palm.tga", "cypress.tga", "cactus.tga", "post.tga"})
    textures[sprite] = MakeSprite(sprite, 5);
  for (int t = 0; t < PROPTEX_COUNT; ++t) textures[proptex_Names()[size_t(t)]] = proptex_Texture(PROPTEX(t));
  std::vector<WORLD_JOB> jobs;
  std::vector<TRACK_INFO> tracks;  // of each job
  for (const TRACK_INFO& track : databuild_DemoTracks()) {
    const uint32_t location = track_Location(&track);
    const char* trackFolder = databuild_TrackFolder(track_Number(&track));
    if (!databuild_LocationFolder(location) || !trackFolder) continue;
    char name[64];
    std::snprintf(name, sizeof name, "Track%02u_%s.PKT", location, trackFolder);
    // The gantries stand at the start and the finish of the first direction.
    RACE_START_BLOCK block;
    std::memcpy(&block, track.startBlock[0], sizeof block);
    jobs.push_back(WORLD_JOB{(folder / name).string(), {}, location, {block.start[0], block.finish[0]}});
    tracks.push_back(track);
  }
  // The roads are made side by side, then the longest roads' packages
  // (the most work) are started first, so that no long one is left to run
  // alone at the end. Every package is a file of its own made from its own
  // job: each is the same bytes as written alone, in any order.
  databuild_ForEachParallel(jobs.size(), [&](size_t i) { jobs[i].road = trackgen_Road(tracks[i]); });
  for (const WORLD_JOB& job : jobs)
    if (!job.road.error.empty()) {
      LOG_ERROR("databuild: road refused, ", job.road.error.c_str(), nullptr);
      return 0;
    }
  std::vector<size_t> order(jobs.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    return jobs[a].road.points.size() > jobs[b].road.points.size();
  });
  std::vector<uint8_t> written(jobs.size(), 0);
  databuild_ForEachParallel(order.size(), [&](size_t k) {
    const size_t i = order[k];
    written[i] = uint8_t(WritePackage(jobs[i], textures, ctx->fileTime));
  });
  for (size_t i = 0; i < jobs.size(); ++i)
    if (!written[i]) {
      LOG_ERROR("databuild: couldn't write the world package ", jobs[i].path.c_str(), nullptr);
      return 0;
    }
  return 1;
}
