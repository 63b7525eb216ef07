// Demo data: the two publisher packs the launcher looks for beside the data,
// "Data\Publishers\Primary.KTPublisher" (a logo and its web address) and
// "Secondary.KTPublisher" (a logo only), each a package of the game's own
// format with a 32-bit "Logo.TGA" that the launcher blends into its picture.
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "PC/Source/Basic/ZPK310_PakFileHandler.h"
#include "PC/Source/Draw/Image.h"
#include "PC/Source/Draw/_tga.h"
#include "Source/g_Memory.h"
#include "tools/databuild/BuildFile.h"
#include "tools/databuild/DataBuild.h"
#include "tools/pack/PackTool.h"

namespace {

constexpr uint32_t kNodes = 64;

uint8_t Byte(float v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }

// A soft-edged oval emblem with a diagonal stripe; bytes A, B, G, R.
std::vector<uint8_t> Emblem(uint32_t w, uint32_t h, const float body[3], const float stripe[3]) {
  std::vector<uint8_t> px(size_t(w) * h * 4);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      const float u = (x + 0.5f) / w * 2 - 1, v = (y + 0.5f) / h * 2 - 1;
      const float d = std::sqrt(u * u + v * v);
      const float alpha = d < 0.9f ? 1.0f : d > 1.0f ? 0.0f : (1.0f - d) / 0.1f;
      const bool band = std::fabs(u - v * 0.6f) < 0.18f;
      const float* c = band ? stripe : body;
      const float shade = 1.0f - 0.25f * (v + 1) * 0.5f;
      uint8_t* p = &px[(size_t(y) * w + x) * 4];
      p[0] = Byte(alpha * 255);
      p[1] = Byte(c[2] * shade);
      p[2] = Byte(c[1] * shade);
      p[3] = Byte(c[0] * shade);
    }
  return px;
}

bool WritePack(const std::string& path, std::vector<uint8_t> logo, uint32_t w, uint32_t h,
               const char* address, uint32_t fileTime) {
  Image im{};
  im.format = IMAGE_ABGR32;
  im.ulWidth = w;
  im.ulHeight = h;
  im.pitch = w * 4;
  im.pixels = logo.data();
  void* tga = nullptr;
  uint32_t size = 0;
  if (!tga_Encode(&im, nullptr, &tga, &size)) return false;
  std::vector<PACK_ITEM> items = {{"Logo.TGA", tga, size, 0, fileTime}};
  if (address) items.push_back({"URL.TXT", address, static_cast<uint32_t>(std::string(address).size()), 0, fileTime});
  const bool ok = databuild_ReplaceFile(path, [&](const char* fresh) {
    ZPK310_PakFileHandler pack;
    return pack_Create(fresh, kNodes, stderr) == PACK_OK && pack_Open(&pack, fresh, false, stderr) == PACK_OK &&
           pack_AddItems(&pack, items.data(), static_cast<uint32_t>(items.size()), stderr) == PACK_OK;
  });
  mem_Free(tga);
  return ok;
}

}  // namespace

int databuild_StepPublishers(DATABUILD_CONTEXT* ctx) {
  const std::string folder = ctx->dataRoot + "/Data/Publishers";
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) return 0;
  const float green[3] = {40, 130, 70}, gold[3] = {235, 190, 60};
  const float grey[3] = {70, 76, 90}, white[3] = {235, 235, 235};
  return WritePack(folder + "/Primary.KTPublisher", Emblem(60, 30, green, gold), 60, 30,
                   "https://primary-publisher.example/\r\n", ctx->fileTime) &&
         WritePack(folder + "/Secondary.KTPublisher", Emblem(40, 20, grey, white), 40, 20, nullptr, ctx->fileTime);
}
