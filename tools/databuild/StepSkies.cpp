// Build step "skies": a sky dome per location and light variant,
// "Data\Objects\Track%02ld_Sky%02ld.PKO" (location number, variant 1..4),
// a single-object package: its table, one object file of a dome and its
// sky texture (SkyPaint.h) in the light of the variant ("Day", "Weather",
// "Special", "Night"), with clouds and the sun where the variant's world
// has it, tinted by place;
// the day skies also as the objects "Data\Objects\941.PKO" to "946.PKO".
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "PC/Source/Basic/ZPK310_FileHandler.h"
#include "tools/databuild/DataBuild.h"
#include "tools/databuild/GeoFileWriter.h"
#include "tools/databuild/PackageFile.h"
#include "tools/databuild/SkyPaint.h"
#include "tools/databuild/TexturePaint.h"
#include "tools/databuild/WorldGen.h"

namespace {

const int kRings = 12;      // from the horizon (ring 0) up; the zenith apart
const int kSectors = 48;
const float kRadius = 900.0f;
const float kBelow = -60.0f; // the lowest ring hangs below the horizon

// The dome, its triangles textured with the sky texture (texture 1) at the
// directions of their corners.
GEO_LEVEL Dome() {
  GEO_LEVEL l;
  std::vector<float> uv;
  for (int r = 0; r < kRings; ++r) {
    const float elevation = r == 0 ? std::asin(kBelow / kRadius) : 1.5708f * float(r) / float(kRings);
    for (int s = 0; s < kSectors; ++s) {
      const float a = 6.2831853f * float(s) / float(kSectors);
      const float d[3] = {std::cos(elevation) * std::cos(a), std::sin(elevation), std::cos(elevation) * std::sin(a)};
      l.vertices.insert(l.vertices.end(), {kRadius * d[0], kRadius * d[1], kRadius * d[2]});
      l.normals.insert(l.normals.end(), {-d[0], -d[1], -d[2]});
      float t[2];
      skypaint_UV(d, t);
      uv.insert(uv.end(), {t[0], t[1]});
    }
  }
  l.vertices.insert(l.vertices.end(), {0.0f, kRadius, 0.0f});
  l.normals.insert(l.normals.end(), {0.0f, -1.0f, 0.0f});
  uv.insert(uv.end(), {0.5f, 0.5f});
  const uint32_t top = uint32_t(kRings * kSectors);
  auto tri = [&](uint32_t a, uint32_t b, uint32_t c) {
    GEO_TRIANGLE t{};
    const uint32_t idx[3] = {a, b, c};
    for (int k = 0; k < 3; ++k) {
      t.vertex[k] = t.normal[k] = idx[k];
      t.uv[2 * k] = uv[2 * idx[k]];
      t.uv[2 * k + 1] = uv[2 * idx[k] + 1];
      for (int ch = 0; ch < 4; ++ch) t.colour[k][ch] = 255;
    }
    t.texture = 1;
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

std::vector<uint8_t> SkyTexture(uint32_t location, uint32_t variant) {
  float sun[3];
  worldgen_SunDirection(variant, sun);
  std::vector<uint8_t> pixels = skypaint_Pixels(location, variant, sun);
  return texpaint::EncodeTga(pixels.data(), SKYPAINT_SIZE, SKYPAINT_SIZE, false);
}

}  // namespace

int databuild_StepSkies(DATABUILD_CONTEXT* ctx) {
  const std::filesystem::path folder = std::filesystem::path(ctx->dataRoot) / "Data" / "Objects";
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  // Each location and light is a job of its own, painted and written side
  // by side with the others.
  const GEO_LEVEL dome = Dome();
  std::vector<uint8_t> written(24, 0);
  databuild_ForEachParallel(written.size(), [&](size_t i) {
    const uint32_t location = uint32_t(i / 4 + 1), variant = uint32_t(i % 4 + 1);
    const std::vector<uint8_t> texture = SkyTexture(location, variant - 1);
    if (texture.empty()) return;
    // Each sky's texture has a name of its own: the engine shares
    // textures of one name between objects.
    char textureName[32];
    std::snprintf(textureName, sizeof textureName, "sky%u%u.tga", location, variant);
    std::vector<DATABUILD_PACKAGE_ENTRY> entries = {
        {"index.toc", geo_WriteTable({geo_TableNamed(PTOC_SINGLE, "sky.xo")}), 0},
        {"sky.xo", geo_WriteObjectFile(dome, {textureName}), ZPK_WRITE_COMPRESS},
        {std::string("textures\\") + textureName, texture, ZPK_WRITE_COMPRESS}};
    char name[64];
    std::snprintf(name, sizeof name, "Track%02u_Sky%02u.PKO", location, variant);
    if (!databuild_WritePackage((folder / name).string(), entries, ctx->fileTime)) return;
    // The day sky of each location is also object 940 + location, the
    // sky a track scene can name.
    if (variant == 1) {
      std::snprintf(name, sizeof name, "%03u.PKO", 940 + location);
      if (!databuild_WritePackage((folder / name).string(), entries, ctx->fileTime)) return;
    }
    written[i] = 1;
  });
  for (const uint8_t ok : written)
    if (!ok) return 0;
  return 1;
}
