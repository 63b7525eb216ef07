// Build step "skies": a sky dome per location and light variant,
// "Data\Objects\Track%02ld_Sky%02ld.PKO" (location number, variant 1..4),
// a single-object package: its table and one object file of an
// untextured dome shaded from the horizon to the zenith, in the light of
// the variant ("Day", "Weather", "Special", "Night") and tinted by place;
// the day skies also as the objects "Data\Objects\941.PKO" to "946.PKO".
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "PC/Source/Basic/ZPK310_FileHandler.h"
#include "tools/databuild/DataBuild.h"
#include "tools/databuild/GeoFileWriter.h"
#include "tools/databuild/PackageFile.h"

namespace {

const int kRings = 8;       // from the horizon (ring 0) up; the zenith apart
const int kSectors = 24;
const float kRadius = 900.0f;
const float kBelow = -60.0f; // the lowest ring hangs below the horizon

struct SKY_LIGHT {
  float horizon[3];
  float zenith[3];
};

const SKY_LIGHT kSkies[4] = {
    {{0.80f, 0.86f, 0.93f}, {0.24f, 0.45f, 0.80f}},  // day
    {{0.66f, 0.68f, 0.70f}, {0.42f, 0.44f, 0.48f}},  // overcast
    {{0.98f, 0.62f, 0.36f}, {0.22f, 0.26f, 0.52f}},  // dusk
    {{0.08f, 0.09f, 0.16f}, {0.01f, 0.01f, 0.04f}},  // night
};

// Locations 1..6: a slight tint of the day sky (hazy England, humid
// Indonesia, warm Italy, dusty USA, clear cold Sweden, Atlantic Gran
// Canaria).
const float kTint[7][3] = {{1, 1, 1},          {0.97f, 0.98f, 1.0f}, {1.0f, 1.02f, 0.96f}, {1.03f, 1.0f, 0.95f},
                           {1.05f, 1.0f, 0.92f}, {0.95f, 1.0f, 1.05f}, {0.96f, 1.0f, 1.04f}};

void SetColour(uint8_t out[4], const float c[3], const float tint[3]) {
  for (int k = 0; k < 3; ++k) out[k] = uint8_t(std::fmin(255.0f, 255.0f * c[k] * tint[k]));
  out[3] = 255;
}

GEO_LEVEL Dome(const SKY_LIGHT& light, const float tint[3]) {
  GEO_LEVEL l;
  std::vector<float> mix;  // 0 horizon .. 1 zenith, per vertex
  for (int r = 0; r < kRings; ++r) {
    const float elevation = r == 0 ? std::asin(kBelow / kRadius) : 1.5708f * float(r) / float(kRings);
    for (int s = 0; s < kSectors; ++s) {
      const float a = 6.2831853f * float(s) / float(kSectors);
      const float x = std::cos(elevation) * std::cos(a), y = std::sin(elevation), z = std::cos(elevation) * std::sin(a);
      l.vertices.insert(l.vertices.end(), {kRadius * x, kRadius * y, kRadius * z});
      l.normals.insert(l.normals.end(), {-x, -y, -z});
      mix.push_back(std::fmax(0.0f, y));
    }
  }
  l.vertices.insert(l.vertices.end(), {0.0f, kRadius, 0.0f});
  l.normals.insert(l.normals.end(), {0.0f, -1.0f, 0.0f});
  mix.push_back(1.0f);
  const uint32_t top = uint32_t(kRings * kSectors);
  auto tri = [&](uint32_t a, uint32_t b, uint32_t c) {
    GEO_TRIANGLE t{};
    const uint32_t idx[3] = {a, b, c};
    for (int k = 0; k < 3; ++k) {
      t.vertex[k] = t.normal[k] = idx[k];
      // Toward the zenith the colour deepens; the horizon glows.
      const float m = std::pow(mix[idx[k]], 0.6f);
      float c[3];
      for (int ch = 0; ch < 3; ++ch) c[ch] = light.horizon[ch] + (light.zenith[ch] - light.horizon[ch]) * m;
      SetColour(t.colour[k], c, tint);
    }
    t.flags = 1;
    l.triangles.push_back(t);
  };
  for (int r = 0; r + 1 < kRings; ++r)
    for (int s = 0; s < kSectors; ++s) {
      const uint32_t a = uint32_t(r * kSectors + s), b = uint32_t(r * kSectors + (s + 1) % kSectors);
      tri(a, b + kSectors, b);  // wound to face the inside
      tri(a, a + kSectors, b + kSectors);
    }
  for (int s = 0; s < kSectors; ++s)
    tri(uint32_t((kRings - 1) * kSectors + s), top, uint32_t((kRings - 1) * kSectors + (s + 1) % kSectors));
  geo_LevelBounds(&l);
  return l;
}

}  // namespace

int databuild_StepSkies(DATABUILD_CONTEXT* ctx) {
  const std::filesystem::path folder = std::filesystem::path(ctx->dataRoot) / "Data" / "Objects";
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  for (uint32_t location = 1; location <= 6; ++location)
    for (uint32_t variant = 1; variant <= 4; ++variant) {
      const GEO_LEVEL dome = Dome(kSkies[variant - 1], kTint[location]);
      std::vector<DATABUILD_PACKAGE_ENTRY> entries = {
          {"index.toc", geo_WriteTable({geo_TableNamed(PTOC_SINGLE, "sky.xo")}), 0},
          {"sky.xo", geo_WriteObjectFile(dome, {}), ZPK_WRITE_COMPRESS}};
      char name[64];
      std::snprintf(name, sizeof name, "Track%02u_Sky%02u.PKO", location, variant);
      if (!databuild_WritePackage((folder / name).string(), entries, ctx->fileTime)) return 0;
      // The day sky of each location is also object 940 + location, the
      // sky a track scene can name.
      if (variant == 1) {
        std::snprintf(name, sizeof name, "%03u.PKO", 940 + location);
        if (!databuild_WritePackage((folder / name).string(), entries, ctx->fileTime)) return 0;
      }
    }
  return 1;
}
