/*
 * Checks that settings are read from the store with defaults for missing or impossible values, and
 * are saved back in their stored form. Reading a group marks it in main_SettingsLoaded, and saving
 * writes the marked groups only, then clears the marks. The fixture therefore starts each test
 * with an empty store, reset globals and no marks.
 */
#include "PC/Source/Main/main_Settings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "Host/Registry/HostRegistry.h"
#include "PC/Source/Main/Config.h"
#include "Source/g_main.h"
#include "tests/support/TempFolder.h"

namespace fs = std::filesystem;

namespace {

class Settings : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = test_MakeTempFolder("kt-settings-");
    setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
    // The new folder is set first, then the store is forgotten and opened, so that config_Open
    // works on the empty folder.
    host_RegistryForget();
    ASSERT_EQ(config_Open(), 1);
    game_GlobalsReset();
    main_SettingsLoaded = 0;
  }
  void TearDown() override {
    config_Close();
    host_RegistryForget();
    unsetenv("XDG_CONFIG_HOME");
    fs::remove_all(dir);
  }
  fs::path dir;
};

TEST_F(Settings, DisplayGroupDefaultsAndRoundTrip) {
  main_ReadDisplaySettings();
  const PREFS& p = game_Globals.prefs;
  EXPECT_EQ(p.gfxFlags, 0x53FFu);
  EXPECT_EQ(p.displayWidth, 640);
  EXPECT_EQ(p.displayHeight, 480);
  EXPECT_EQ(p.renderDepth, 0u);
  EXPECT_FLOAT_EQ(p.textureScaleWorld, 1.0f);
  EXPECT_EQ(main_SettingsLoaded, MAIN_GROUP_DISPLAY);
  game_Globals.prefs.textureScaleObject = 0.1f;
  game_Globals.prefs.renderDepth = 1;
  EXPECT_EQ(main_SaveSettings(), 1);
  EXPECT_EQ(main_SettingsLoaded, 0u);
  EXPECT_EQ(config_GetInt("GfxTextureScaleObject", 0), 10);
  EXPECT_STREQ(config_GetString("GfxRenderDepth", ""), "TrueColour");
  // The game group was never read, so nothing of it was written.
  EXPECT_EQ(config_GetInt("GameNLaps", -7), -7);
}

TEST_F(Settings, OutOfRangeDisplaySizesFallBackToTheDefaults) {
  // Cut to 16 bits, 70000 would become 4464 and pass for a real width, so the range must be
  // checked on the full value.
  config_SetInt("GfxDisplayWidth", 70000);
  config_SetInt("GfxDisplayHeight", -1);
  main_ReadDisplaySettings();
  EXPECT_EQ(game_Globals.prefs.displayWidth, 640);
  EXPECT_EQ(game_Globals.prefs.displayHeight, 480);
}

TEST(SettingsPercent, ConversionsKeepEveryWholePercent) {
  EXPECT_FLOAT_EQ(main_FromPercent(-50), -0.5f);
  // The nearest float to 0.29 lies just below it, so multiplying by 100 in double precision and
  // dropping the fraction would give 28. The conversion has to round.
  for (int32_t v : {0, 7, 10, 28, 29, 56, 57, 69, 70, 100})
    EXPECT_EQ(main_ToPercent(main_FromPercent(v)), v) << v;
}

}  // namespace
