// Menu backgrounds on device profiles (one padded texture or a grid of
// tiles), the background numbers, and pictures by identifier loaded from
// the main package.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "Host/Display/HostDisplayTest.h"
#include "PC/Source/3DEngine/DRender/DRender.h"
#include "PC/Source/3DEngine/DRender/DRenderTexture.h"
#include "PC/Source/Basic/ZPK310_PakFileHandler.h"
#include "PC/Source/Draw/Image.h"
#include "PC/Source/Draw/_tga.h"
#include "PC/Source/Draw/gfx.h"
#include "PC/Source/Draw/gfx_Menu.h"
#include "PC/Source/Main/main_Files.h"
#include "Source/g_Memory.h"
#include "Source/g_main.h"
#include "tests/support/LogCapture.h"
#include "tests/support/MemoryBudget.h"
#include "tests/support/TempFolder.h"

namespace {

// Encodes a plain picture as a TGA file in memory. The pixel buffer has four bytes a pixel, enough
// for the 24 bit mode too, and every byte is 0x80, so a 32 bit picture has an alpha of 128
// throughout.
std::vector<uint8_t> tgaFile(uint32_t w, uint32_t h, uint32_t mode) {
  std::vector<uint8_t> px(size_t(w) * h * 4, 0x80);
  Image im{mode, w, w * image_BytesPerPixel(mode), h, px.data(), nullptr, 0};
  void* data = nullptr;
  uint32_t size = 0;
  EXPECT_EQ(tga_Encode(&im, nullptr, &data, &size), 1);
  // The encoder's block belongs to the caller: the bytes are copied out before mem_Free gives it
  // back.
  std::vector<uint8_t> out(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
  mem_Free(data);
  return out;
}

// Writes a small package into a temporary folder and makes it the main package, so the loaders run
// their real path from name to texture. The 2D layer isn't started here, because each test first
// chooses its device limits through start().
class MenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    folder = test_MakeTempFolder("kt_menu_");
    ASSERT_EQ(pack.Init((folder / "Test.DTA").string().c_str(), 1, 0, 64), 0u);
    const std::vector<uint8_t> back = tgaFile(640, 480, IMAGE_BGR24);
    const std::vector<uint8_t> bar = tgaFile(640, 64, IMAGE_BGR24);
    const std::vector<uint8_t> cup = tgaFile(100, 30, IMAGE_BGRA32);
    ASSERT_EQ(pack.WriteFileEx("Data\\Menu\\Backgrounds\\general.tga", back.data(), uint32_t(back.size()), 0, 0), 0u);
    ASSERT_EQ(pack.WriteFileEx("Data\\Menu\\titlebar.tga", bar.data(), uint32_t(bar.size()), 0, 0), 0u);
    ASSERT_EQ(pack.WriteFileEx("Data\\Menu\\pokal.tga", cup.data(), uint32_t(cup.size()), 0, 0), 0u);
    // An indexed picture whose palette entry 0 is the key colour.
    std::vector<uint8_t> index(16 * 16, 1), palette(256 * 3, 90);
    // Steps of 17 in a 16 wide picture move one row down and one column right, so the diagonal
    // uses entry 0 and all other pixels use entry 1.
    for (int i = 0; i < 16; ++i) index[i * 17] = 0;
    palette[0] = 252, palette[1] = 3, palette[2] = 255;
    Image keyed{IMAGE_INDEXED8, 16, 16, 16, index.data(), palette.data(), 256};
    void* data = nullptr;
    uint32_t size = 0;
    ASSERT_EQ(tga_Encode(&keyed, nullptr, &data, &size), 1);
    ASSERT_EQ(pack.WriteFileEx("Data\\Menu\\padlock_locked.tga", data, size, 0, 0), 0u);
    mem_Free(data);
    main_Files.mainPack = &pack;
    hostdd_TestReset();
    drender_Exit();
    ASSERT_EQ(drender_Init(nullptr, 0), 1u);
    ASSERT_EQ(drender_InitDisplayMode(640, 480, 0x19), 1u);
    game_Globals.systemScreenWidth = 640;
    game_Globals.systemScreenHeight = 480;
  }
  void TearDown() override {
    // The menu picture and the 2D layer let go of their textures first; the count then has to be
    // zero before the renderer is closed.
    menu_PictureFreePlatform();
    gfx_ExitPlatform();
    EXPECT_EQ(drender_TextureCount(), 0u);
    drender_Exit();
    hostdd_TestReset();
    // The package is a member of this fixture, so the global pointer must not outlive it.
    main_Files.mainPack = nullptr;
    std::filesystem::remove_all(folder);
  }
  // Limits are set before the 2D layer starts. A test that wants a second device has to call
  // gfx_ExitPlatform before calling this again.
  void start(GFX_TEXTURE_LIMITS limits) {
    gfx_SetTextureLimits(&limits);
    ASSERT_EQ(gfx_InitPlatform(), 1);
  }
  std::filesystem::path folder;
  ZPK310_PakFileHandler pack;
  LogCapture log;
};

// With sides up to 1024 allowed, the 640 x 480 background fits into one 1024 x 512 texture. The
// quad ends at 640 / 1024 = 0.625 across and 480 / 512 = 0.9375 down, so the padding stays out of
// sight.
TEST_F(MenuTest, OnePaddedTextureOnAWideDevice) {
  start({1, 0, 1024, 1024, 1});
  ASSERT_EQ(menu_BackgroundLoadPlatform(0), 1);
  ASSERT_EQ(menu_DrawBackgroundPlatform(), 1);
  const TL_VERTEX* quad = nullptr;
  uint32_t texture = 0;
  EXPECT_EQ(*menu_PictureGetPlatform(&quad, &texture), 1u);
  EXPECT_NE(texture, 0u);
  EXPECT_FLOAT_EQ(quad[2].x, 640.0f);
  EXPECT_FLOAT_EQ(quad[2].u, 0.625f);
  EXPECT_FLOAT_EQ(quad[2].v, 0.9375f);
  // A depth just below 1 puts the background behind whatever is drawn nearer.
  EXPECT_FLOAT_EQ(quad[0].z, 0.9999f);
  EXPECT_FLOAT_EQ(quad[0].rhw, 0.001f);
}

TEST_F(MenuTest, TilesOnASmallTextureDevice) {
  // With sides of 256, a width of 640 needs 3 columns and a height of 480 needs 2 rows, so 6
  // tiles. Tiles keep their full size: the last one runs from 512 to 768 across and down to 512.
  start({1, 0, 256, 256, 1});
  ASSERT_EQ(menu_BackgroundLoadPlatform(1), 1);
  ASSERT_EQ(menu_DrawBackgroundPlatform(), 1);
  const MENU_TILE_QUAD* quads = nullptr;
  uint32_t count = 0;
  EXPECT_EQ(*menu_BackgroundGetPlatform(&quads, &count), 1u);
  ASSERT_EQ(count, 6u);
  EXPECT_FLOAT_EQ(quads[5].vertex[0].x, 512.0f);  // last column and row reach past the screen
  EXPECT_FLOAT_EQ(quads[5].vertex[2].x, 768.0f);
  EXPECT_FLOAT_EQ(quads[5].vertex[2].y, 512.0f);
  // A named picture shown while the background is loaded replaces it; after
  // it nothing is loaded.
  EXPECT_EQ(menu_PictureDisplayPlatform("general"), 1);
  EXPECT_EQ(*menu_BackgroundGetPlatform(&quads, &count), 0u);
  // Both output pointers may be null when only the loaded flag is wanted.
  EXPECT_EQ(*menu_PictureGetPlatform(nullptr, nullptr), 0u);
  EXPECT_EQ(drender_TextureCount(), 0u);
  EXPECT_EQ(menu_PictureDisplayPlatform(std::string(80, 'x').c_str()), 0);
  // Either side at 256 or less tiles: 3 columns of 1024 high tiles.
  gfx_ExitPlatform();
  start({1, 0, 256, 1024, 1});
  ASSERT_EQ(menu_BackgroundLoadPlatform(0), 1);
  ASSERT_EQ(menu_DrawBackgroundPlatform(), 1);
  EXPECT_EQ(*menu_BackgroundGetPlatform(&quads, &count), 1u);
  // The height of 480 fits into one tile of up to 1024, so there is one row of 3 columns.
  EXPECT_EQ(count, 3u);
}

TEST_F(MenuTest, BackgroundNumbersAndFailures) {
  start({1, 0, 1024, 1024, 1});
  EXPECT_EQ(menu_BackgroundLoadPlatform(16), 1);  // the title bar
  EXPECT_EQ(menu_BackgroundLoadPlatform(17), 0);
  EXPECT_TRUE(log.contains("menu_BackgroundLoadPlatform: Invalid ID"));
  // Counting starts here, so the check after the failed load sees whether that load left any
  // memory behind.
  MemoryBudget blocks;
  EXPECT_EQ(menu_BackgroundLoadPlatform(8), 0);  // not in the package
  EXPECT_TRUE(log.contains("menu_BackgroundLoadPlatform: Couldn't load texture"));
  EXPECT_EQ(blocks.Live(), 0);
  log.clear();
  // The title bar loaded earlier is gone by now: a failed load leaves no background, not the
  // previous one. Both draws return 0, but the warning is written only once, so a menu that draws
  // each frame doesn't flood the log.
  EXPECT_EQ(menu_DrawBackgroundPlatform(), 0);
  EXPECT_EQ(menu_DrawBackgroundPlatform(), 0);
  int warnings = 0;
  for (const std::string& line : log.all()) warnings += line.find("No background loaded!") != std::string::npos;
  EXPECT_EQ(warnings, 1);
}

// The 100 x 30 picture gets a 128 x 32 texture, hence the padding of 28 and 2.
TEST_F(MenuTest, PictureByIdentifierIsPaddedCachedAndFreed) {
  start({1, 0, 2048, 2048, 1});
  GFX_HANDLE_PC* cup = nullptr;
  ASSERT_EQ(gfx_TextureLoadIDPlatform(&cup, 175), 1);
  EXPECT_EQ(cup->width, 100);
  EXPECT_EQ(cup->padX, 28);
  EXPECT_EQ(cup->padY, 2);
  EXPECT_EQ(cup->flags & 1, 1u);  // alpha picture
  GFX_HANDLE_PC* again = nullptr;
  ASSERT_EQ(gfx_TextureLoadIDPlatform(&again, 175), 1);
  // A second load of the same identifier gives the same handle and no second texture.
  EXPECT_EQ(again, cup);
  EXPECT_EQ(drender_TextureCount(), 1u);
  // One free releases the texture although it was loaded twice: loads aren't counted, so the other
  // pointer must not be used after this.
  gfx_TextureFreePlatform(&cup);
  EXPECT_EQ(cup, nullptr);
  EXPECT_EQ(drender_TextureCount(), 0u);
  GFX_HANDLE_PC* padlock = nullptr;
  ASSERT_EQ(gfx_TextureLoadIDPlatform(&padlock, 176), 1);
  // The source has no alpha channel; the key colour in its palette is enough to set the alpha
  // flag. This handle is left for gfx_ExitPlatform, and the texture count in TearDown shows that
  // it gets released.
  EXPECT_EQ(padlock->flags & 1, 1u);  // colour-keyed
  EXPECT_TRUE(padlock->image->format == 5 || padlock->image->format == 6 || padlock->image->format == 10 ||
              padlock->image->format == 8 || padlock->image->format == 4);
}

}  // namespace
