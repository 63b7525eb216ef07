// The effects textures of the demo data: every particle and skid-mark
// texture loads back through the game's TGA reader with a real alpha.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "PC/Source/Basic/ZPK310_PakFileHandler.h"
#include "PC/Source/Draw/Image.h"
#include "PC/Source/Draw/_tga.h"
#include "PC/Source/Main/main_Files.h"
#include "tools/databuild/DataBuild.h"

namespace fs = std::filesystem;

namespace {

TEST(StepEffects, TexturesLoadWithAlpha) {
  // The process id in the folder name keeps test runs going on at the same time apart, and
  // clearing the folder first drops leftovers of an earlier process that had the same id.
  const fs::path root = fs::temp_directory_path() / ("kt_fx_" + std::to_string(::getpid()));
  fs::remove_all(root);
  // The list of steps ends with a null pointer, so only the effects step runs here.
  const char* const steps[] = {"effects", nullptr};
  ASSERT_EQ(databuild_Run(root.c_str(), steps), 1);
  std::snprintf(main_DataRoot, sizeof main_DataRoot, "%s/", root.c_str());
  ZPK310_PakFileHandler pack;
  ASSERT_EQ(pack_OpenWithRoot(&pack, MAIN_PACKAGE_NAME), 1);
  main_Files.mainPack = &pack;
  struct Row {
    const char* name;
    uint32_t w, h;
  } rows[] = {{"Data\\Fx\\asphalt_smoke.tga", 64, 64}, {"data\\fx\\ind_mud2.tga", 32, 32},
              {"data\\fx\\swe_snowchunky.tga", 32, 32}, {"data\\fx\\sparks.tga", 32, 32},
              {"data\\fx\\backfire.tga", 64, 64},       {"data\\fx\\skid_asphalt.tga", 32, 64},
              {"data\\fx\\skid_gravel.tga", 32, 64},    {"data\\fx\\skid_snow.tga", 32, 64},
              {"data\\fx\\LensFlare_Ring.tga", 64, 64},  {"data\\fx\\LensFlare_Front.tga", 64, 64},
              {"data\\fx\\BackFireLight.tga", 32, 32},   {"data\\fx\\Snow.tga", 16, 16},
              {"data\\fx\\Map_Dirt.tga", 64, 64}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Image* im = tga_Load(nullptr, r.name, nullptr);
    ASSERT_NE(im, nullptr);
    EXPECT_EQ(im->ulWidth, r.w);
    EXPECT_EQ(im->ulHeight, r.h);
    Image bgra{};
    bgra.format = IMAGE_BGRA32;
    // Converting to 32 bits per pixel first lets the loop below read alpha at one fixed place,
    // whatever layout the loader returned.
    ASSERT_EQ(image_ConvertCopy(&bgra, im), 1);
    // Partly see-through: the alpha spans a wide range.
    uint32_t lowest = 255, highest = 0;
    for (uint32_t y = 0; y < bgra.ulHeight; ++y)
      for (uint32_t x = 0; x < bgra.ulWidth; ++x) {
        // Rows are stepped by pitch, in bytes, and alpha is the fourth byte of a pixel: with a
        // pitch of 256, pixel x 2 of row 1 has its alpha at byte 256 + 8 + 3 = 267.
        const uint32_t a = bgra.pixels[y * bgra.pitch + x * 4 + 3];
        lowest = std::min(lowest, a);
        highest = std::max(highest, a);
      }
    // A texture of one even alpha fails one of these two bounds: fully opaque gives a lowest of
    // 255, fully clear a highest of 0.
    EXPECT_LT(lowest, 40u);
    EXPECT_GT(highest, 150u);
    image_FreeData(&bgra);
    image_Free(im);
  }
  // The global points at a local of this test, so it is cleared before the pack goes out of scope.
  main_Files.mainPack = nullptr;
  main_DataRoot[0] = '\0';
  fs::remove_all(root);
}

}  // namespace
