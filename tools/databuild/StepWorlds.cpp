// Build step "worlds": for every demo track its world package
// "Data\Objects\Track%02ld_%s.PKT" (location number, track folder) beside
// the main package: the world file "01.XW" of the "Day" light and the
// RLE8 deltas "02.XW" to "04.XW" of "Weather", "Special" and "Night",
// stored compressed, with the location's textures in "Textures" (the wet
// road of "Weather" in "Textures\02"). The road
// surface of every world must lie on the collision map's road.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>

#include "PC/Source/Basic/ZPK310_PakFileHandler.h"
#include "PC/Source/Draw/Image.h"
#include "PC/Source/Draw/_tga.h"
#include "Source/g_Log.h"
#include "Source/g_gamelogic.h"
#include "Source/g_Memory.h"
#include "tools/databuild/DataBuild.h"
#include "tools/databuild/DemoDatabases.h"
#include "tools/databuild/PackageFile.h"
#include "tools/databuild/PropDressing.h"
#include "tools/databuild/WorldGen.h"

namespace {

// Hash noise in 0..1 on a lattice, smoothed between lattice points.
float Lattice(uint32_t x, uint32_t y, uint32_t seed) {
  uint32_t h = x * 374761393u + y * 668265263u + seed * 2246822519u;
  h = (h ^ (h >> 13)) * 1274126177u;
  return float((h ^ (h >> 16)) & 0xFFFF) / 65535.0f;
}

float Noise(float x, float y, uint32_t seed, uint32_t period) {
  const uint32_t x0 = uint32_t(x), y0 = uint32_t(y);
  const float fx = x - float(x0), fy = y - float(y0);
  auto at = [&](uint32_t a, uint32_t b) { return Lattice(a % period, b % period, seed); };
  const float top = at(x0, y0) + (at(x0 + 1, y0) - at(x0, y0)) * fx;
  const float bottom = at(x0, y0 + 1) + (at(x0 + 1, y0 + 1) - at(x0, y0 + 1)) * fx;
  return top + (bottom - top) * fy;
}

struct SURFACE_LOOK {
  const char* name;
  uint8_t base[3];
  float roughness;   // strength of the fine grain
  float speckle;     // share of bright or dark stones
};

const SURFACE_LOOK kLooks[] = {
    {"tarmac.tga", {78, 78, 82}, 0.25f, 0.04f},   {"gravel.tga", {150, 128, 98}, 0.45f, 0.20f},
    {"snow.tga", {228, 232, 240}, 0.10f, 0.02f},  {"grass.tga", {70, 112, 46}, 0.35f, 0.05f},
    {"meadow.tga", {88, 124, 58}, 0.40f, 0.03f},  {"snowbank.tga", {214, 220, 232}, 0.15f, 0.01f},
    {"pines.tga", {42, 66, 44}, 0.50f, 0.06f},    {"redearth.tga", {150, 70, 40}, 0.35f, 0.08f},
    {"jungle.tga", {40, 92, 38}, 0.55f, 0.04f},   {"sand.tga", {204, 176, 122}, 0.20f, 0.05f},
    {"desert.tga", {186, 142, 96}, 0.35f, 0.10f}, {"lava.tga", {56, 48, 46}, 0.45f, 0.12f},
    {"volcanic.tga", {72, 58, 52}, 0.50f, 0.10f}, {"olives.tga", {110, 116, 62}, 0.45f, 0.06f},
};

// The road surfaces in the wet: darker, with the stones standing out; the
// snow fresh and brighter.
const SURFACE_LOOK kWetLooks[] = {
    {"tarmac.tga", {50, 52, 56}, 0.32f, 0.08f},
    {"gravel.tga", {104, 88, 68}, 0.55f, 0.28f},
    {"snow.tga", {240, 244, 250}, 0.06f, 0.01f},
};

// A 256 x 256 tiling texture of a surface: large patches, fine grain and
// scattered stones; the road textures darken toward their centre line
// where the wheels run.
std::vector<uint8_t> MakeTexture(const SURFACE_LOOK& look, uint32_t seed) {
  const uint32_t size = 256;
  std::vector<uint8_t> pixels(size * size * 3);
  for (uint32_t y = 0; y < size; ++y)
    for (uint32_t x = 0; x < size; ++x) {
      const float patch = Noise(x / 32.0f, y / 32.0f, seed, 8) - 0.5f;
      const float grain = Noise(x / 2.0f, y / 2.0f, seed + 1, 128) - 0.5f;
      const float stone = Lattice(x, y, seed + 2);
      float k = 1.0f + 0.25f * patch + look.roughness * grain;
      if (stone < look.speckle * 0.5f) k *= 0.7f;
      else if (stone > 1.0f - look.speckle * 0.5f) k *= 1.25f;
      uint8_t* p = &pixels[(size_t(y) * size + x) * 3];
      for (int c = 0; c < 3; ++c) {
        const float v = float(look.base[2 - c]) * k;  // B, G, R
        p[c] = static_cast<uint8_t>(v < 0.0f ? 0.0f : (v > 255.0f ? 255.0f : v));
      }
    }
  Image image{IMAGE_BGR24, size, size * 3, size, pixels.data(), nullptr, 0};
  void* file = nullptr;
  uint32_t bytes = 0;
  std::vector<uint8_t> out;
  if (!tga_Encode(&image, nullptr, &file, &bytes)) return out;
  out.assign(static_cast<uint8_t*>(file), static_cast<uint8_t*>(file) + bytes);
  mem_Free(file);
  return out;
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
  Image image{IMAGE_BGRA32, w, w * 4, h, pixels.data(), nullptr, 0};
  void* file = nullptr;
  uint32_t bytes = 0;
  std::vector<uint8_t> out;
  if (!tga_Encode(&image, nullptr, &file, &bytes)) return out;
  out.assign(static_cast<uint8_t*>(file), static_cast<uint8_t*>(file) + bytes);
  mem_Free(file);
  return out;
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
  for (uint32_t v = 0; v < WORLDGEN_VARIANTS; ++v) {
    const GEO_WORLD world = worldgen_World(job.road, job.location, v, &job.marks);
    if (v == 0 && !WorldAgrees(job.road, job.location, job.marks, job.path)) return 0;
    const std::vector<uint8_t> file = geo_WriteWorldFile(world);
    char name[16];
    std::snprintf(name, sizeof name, "%02u.XW", v + 1);
    if (v == 0) day = file;
    entries.push_back({name, v == 0 ? file : geo_RLE8Encode(day, file), ZPK_WRITE_COMPRESS});
    if (entries.back().data.empty()) return 0;
  }
  for (const std::string& texture : worldgen_TextureNames(job.location)) {
    const auto it = textures.find(texture);
    if (it == textures.end() || it->second.empty()) return 0;
    entries.push_back({"Textures\\" + texture, it->second, ZPK_WRITE_COMPRESS});
  }
  // The "Weather" light's road is wet (or fresh snow): its own texture in
  // the variant's folder, found there before the shared one.
  const std::string road = worldgen_TextureNames(job.location).front();
  const auto wet = textures.find("02\\" + road);
  if (wet == textures.end() || wet->second.empty()) return 0;
  entries.push_back({"Textures\\02\\" + road, wet->second, ZPK_WRITE_COMPRESS});
  return databuild_WritePackage(job.path, entries, fileTime);
}

}  // namespace

int databuild_StepWorlds(DATABUILD_CONTEXT* ctx) {
  const std::filesystem::path folder = std::filesystem::path(ctx->dataRoot) / "Data" / "Objects";
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  TEXTURE_FILES textures;
  for (const SURFACE_LOOK& look : kLooks) textures[look.name] = MakeTexture(look, uint32_t(&look - kLooks) + 11);
  for (const SURFACE_LOOK& look : kWetLooks) textures[std::string("02\\") + look.name] = MakeTexture(look, 41);
  for (const char* sprite : {"pine.tga", "oak.tga", "palm.tga", "cypress.tga", "cactus.tga", "post.tga"})
    textures[sprite] = MakeSprite(sprite, 5);
  std::vector<WORLD_JOB> jobs;
  for (const TRACK_INFO& track : databuild_DemoTracks()) {
    const uint32_t location = track_Location(&track);
    const char* trackFolder = databuild_TrackFolder(track_Number(&track));
    if (!databuild_LocationFolder(location) || !trackFolder) continue;
    char name[64];
    std::snprintf(name, sizeof name, "Track%02u_%s.PKT", location, trackFolder);
    // The gantries stand at the start and the finish of the first direction.
    RACE_START_BLOCK block;
    std::memcpy(&block, track.startBlock[0], sizeof block);
    jobs.push_back(WORLD_JOB{(folder / name).string(), trackgen_Road(track), location, {block.start[0], block.finish[0]}});
    if (!jobs.back().road.error.empty()) {
      LOG_ERROR("databuild: road refused, ", jobs.back().road.error.c_str(), nullptr);
      return 0;
    }
  }
  // Every package is a file of its own made from its own job: they are
  // written side by side, each the same bytes as written alone.
  std::vector<uint8_t> written(jobs.size(), 0);
  databuild_ForEachParallel(jobs.size(), [&](size_t i) {
    written[i] = uint8_t(WritePackage(jobs[i], textures, ctx->fileTime));
  });
  for (size_t i = 0; i < jobs.size(); ++i)
    if (!written[i]) {
      LOG_ERROR("databuild: couldn't write the world package ", jobs[i].path.c_str(), nullptr);
      return 0;
    }
  return 1;
}
