// Build step "cars": for every demo car, beside the main package under
// "Data\Objects":
//   "Car%02ld%c.PKO" per colour variant (A, B, ...): the body in four levels
//     of detail ("body_0.xo" .. "body_3.xo" under a composite table), its
//     livery "textures\Car%02ld%c.tga" and the window glass
//     "textures\glass.tga", and the dented shape of each level,
//     "vertices\Car%02ld_%d_vertex.bin" (x, y, z per vertex of that level,
//     in the level's vertex order);
//   "inside%02ld.PKO": the cockpit, its steering wheel a child part;
//   "%s_t0%03d.pko" per tyre set and wheel model the car's record names:
//     "%s_t0%03d_%d.xo", the wheel in three levels of detail, and its texture
//     "textures\wheel_%s_%03d.tga".
// Objects are stored compressed.
#include <cstdio>
#include <filesystem>
#include <set>
#include <utility>

#include "PC/Source/Basic/ZPK310_FileHandler.h"
#include "Source/g_Log.h"
#include "tools/databuild/CarGen.h"
#include "tools/databuild/DataBuild.h"
#include "tools/databuild/DemoDatabases.h"
#include "tools/databuild/PackageFile.h"

namespace {

std::vector<uint8_t> Floats(const std::vector<float>& v) {
  const auto* p = reinterpret_cast<const uint8_t*>(v.data());
  return std::vector<uint8_t>(p, p + v.size() * sizeof(float));
}

std::vector<DATABUILD_PACKAGE_ENTRY> Exterior(const CAR_DATA& car, uint32_t colour) {
  std::vector<DATABUILD_PACKAGE_ENTRY> entries;
  char name[64];
  std::snprintf(name, sizeof name, "Car%02u%c", car.carId, char('A' + colour));
  std::vector<PTOC_ENTRY> table = {geo_TableNamed(PTOC_COMPOSITE, name)};
  const std::vector<std::string> textures = cargen_BodyTextureNames(car, colour);
  for (uint32_t level = 0; level < CARGEN_BODY_LEVELS; ++level) {
    const GEO_LEVEL body = cargen_Body(car, colour, level);
    std::snprintf(name, sizeof name, "body_%u.xo", level);
    table.push_back(geo_TableNamed(PTOC_OBJECT, name, cargen_BodyDistance[level]));
    entries.push_back({name, geo_WriteObjectFile(body, textures), ZPK_WRITE_COMPRESS});
    std::snprintf(name, sizeof name, "vertices\\Car%02u_%u_vertex.bin", car.carId, level);
    entries.push_back({name, Floats(cargen_Dented(car, body)), ZPK_WRITE_COMPRESS});
  }
  for (size_t k = 0; k < textures.size(); ++k)
    entries.push_back({"textures\\" + textures[k], cargen_BodyTexture(car, colour, uint32_t(k + 1)), ZPK_WRITE_COMPRESS});
  entries.insert(entries.begin(), {"index.toc", geo_WriteTable(table), 0});
  return entries;
}

std::vector<DATABUILD_PACKAGE_ENTRY> Interior(const CAR_DATA& car) {
  float position[3], forward[3], up[3];
  cargen_SteeringFrame(car, position, forward, up);
  char name[32];
  std::snprintf(name, sizeof name, "inside%02u", car.carId);
  const std::vector<PTOC_ENTRY> table = {geo_TableNamed(PTOC_COMPOSITE, name), geo_TableNamed(PTOC_OBJECT, "cockpit.xo"),
                                         geo_TableFrame(position, forward, up),
                                         geo_TableNamed(PTOC_OBJECT, "steering.xo")};
  return {{"index.toc", geo_WriteTable(table), 0},
          {"cockpit.xo", geo_WriteObjectFile(cargen_Cockpit(car), {}), ZPK_WRITE_COMPRESS},
          {"steering.xo", geo_WriteObjectFile(cargen_SteeringWheel(), {}), ZPK_WRITE_COMPRESS}};
}

std::vector<DATABUILD_PACKAGE_ENTRY> Wheel(uint32_t tyreType, uint32_t model) {
  std::vector<DATABUILD_PACKAGE_ENTRY> entries;
  const std::string texture = cargen_WheelTextureName(tyreType, model);
  for (uint32_t level = 0; level < CARGEN_WHEEL_LEVELS; ++level) {
    char name[64];
    std::snprintf(name, sizeof name, "%s_t0%03u_%u.xo", cargen_TyreSetName(tyreType), model, level);
    entries.push_back({name, geo_WriteObjectFile(cargen_Wheel(tyreType, model, level), {texture}), ZPK_WRITE_COMPRESS});
  }
  entries.push_back({"textures\\" + texture, cargen_WheelTexture(tyreType, model), ZPK_WRITE_COMPRESS});
  return entries;
}

}  // namespace

int databuild_StepCars(DATABUILD_CONTEXT* ctx) {
  const std::filesystem::path folder = std::filesystem::path(ctx->dataRoot) / "Data" / "Objects";
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  auto write = [&](const char* name, const std::vector<DATABUILD_PACKAGE_ENTRY>& entries) {
    for (const DATABUILD_PACKAGE_ENTRY& e : entries)
      if (e.data.empty()) {
        LOG_ERROR("databuild: empty car file ", e.name.c_str(), name);
        return false;
      }
    return databuild_WritePackage((folder / name).string(), entries, ctx->fileTime) != 0;
  };
  std::set<std::pair<uint32_t, uint32_t>> wheels;
  for (const CAR_DATA& car : databuild_DemoCars()) {
    char name[64];
    for (uint32_t colour = 0; colour < car.colourCount; ++colour) {
      std::snprintf(name, sizeof name, "Car%02u%c.PKO", car.carId, char('A' + colour));
      if (!write(name, Exterior(car, colour))) return 0;
      for (uint32_t t = 0; t < TYRE_TYPE_COUNT; ++t) wheels.insert({t, car.tyreModel[colour][t]});
    }
    std::snprintf(name, sizeof name, "inside%02u.PKO", car.carId);
    if (!write(name, Interior(car))) return 0;
  }
  for (const auto& [tyreType, model] : wheels) {
    char name[64];
    std::snprintf(name, sizeof name, "%s_t0%03u.pko", cargen_TyreSetName(tyreType), model);
    if (!write(name, Wheel(tyreType, model))) return 0;
  }
  return 1;
}
