// Effect textures: the size rule, and particle and skid types given
// textures from the demo data's effects step.
#include <gtest/gtest.h>


#include <cmath>
#include <string>

#include "PC/Source/3DEngine/DRender/DRenderTexture.h"
#include "PC/Source/3DEngine/pfx/pfx_Internal.h"
#include "PC/Source/3DEngine/skid/skid_Internal.h"
#include "PC/Source/Main/main_Files.h"
#include "tests/support/LogCapture.h"
#include "tests/support/DemoPackage.h"


namespace {

TEST(TextureSize, Table) {
  const PFX_TEXTURE_CAPS squarePow2{1, 1, 256, 256, 1, 1};
  const PFX_TEXTURE_CAPS free{0, 0, 2048, 2048, 1, 1};
  const PFX_TEXTURE_CAPS pow2{0, 1, 2048, 2048, 8, 8};
  struct Row {
    const PFX_TEXTURE_CAPS* caps;
    uint32_t screen, w, h;
    float scale;
    uint32_t wantW, wantH;
  } rows[] = {
      {&squarePow2, 0, 300, 100, 1.0f, 64, 64},
      {&squarePow2, 0, 1024, 1024, 1.0f, 256, 256},
      {&free, 0, 128, 64, 1.0f, 128, 64},
      {&free, 0, 128, 64, 0.5f, 64, 32},
      {&free, 0, 128, 64, -1.0f, 1, 1},   // negative scale: the smallest texture
      {&free, 0, 128, 64, NAN, 1, 1},
      {&free, 0, 128, 64, 3.0f, 384, 192},     // a scale above 1 enlarges
      {&free, 0, 128, 64, INFINITY, 2048, 2048},  // up to the device's maximum
      {&pow2, 0, 1024, 1024, 0.001f, 8, 8},    // and never below its minimum
      {&pow2, 640, 1024, 256, 1.0f, 512, 256},
      {&pow2, 0, 3, 3, 1.0f, 8, 8},
  };
  for (const Row& r : rows) {
    uint32_t w = 0, h = 0;
    pfx_TextureSize(*r.caps, r.screen, r.w, r.h, r.scale, &w, &h);
    EXPECT_EQ(w, r.wantW) << r.w << "x" << r.h << " at " << r.scale;
    EXPECT_EQ(h, r.wantH) << r.w << "x" << r.h << " at " << r.scale;
  }
}

// The demo data's effects textures in a main package of a temporary root.
// Each test opens the display itself, some after choosing its formats.
struct EffectTexturesData {
  static constexpr const char* kStep = "effects";
  static constexpr bool kDisplay = false;
};
class EffectTextures : public DemoPackageTest<EffectTexturesData> {
 protected:
  void TearDown() override {
    skidmark_Shutdown();
    DemoPackageTest::TearDown();
  }
};

TEST_F(EffectTextures, ParticleTexture) {
  OpenDisplay();
  ASSERT_EQ(pfx_Init(), 1u);
  LogCapture log;
  uint32_t type = 0;
  ASSERT_EQ(pfx_ParticleCreate(&type), 1u);
  const uint32_t before = drender_TextureCount();
  ASSERT_EQ(pfx_ParticleSetTexture(type, "data\\fx\\asphalt_smoke.tga", 1.0f), 1u);
  EXPECT_NE(pfx_ParticleFromHandle(type)->texture, 0u);
  EXPECT_EQ(drender_TextureCount(), before + 1);
  // A second type of the same file shares the texture found by name.
  uint32_t second = 0;
  ASSERT_EQ(pfx_ParticleCreate(&second), 1u);
  ASSERT_EQ(pfx_ParticleSetTexture(second, "data\\fx\\asphalt_smoke.tga", 1.0f), 1u);
  EXPECT_EQ(pfx_ParticleFromHandle(second)->texture, pfx_ParticleFromHandle(type)->texture);
  EXPECT_EQ(drender_TextureCount(), before + 1);

  EXPECT_EQ(pfx_ParticleSetTexture(type, nullptr, 1.0f), 0u);
  EXPECT_TRUE(log.contains("pfx_ParticleSetTexture: No FileName"));
  EXPECT_EQ(pfx_ParticleSetTexture(99, "data\\fx\\asphalt_smoke.tga", 1.0f), 0u);
  EXPECT_TRUE(log.contains("pfx_ParticleSetTexture: Invalid Handle"));
  const TEXTURE_HANDLE kept = pfx_ParticleFromHandle(type)->texture;
  EXPECT_EQ(pfx_ParticleSetTexture(type, "data\\fx\\nothing.tga", 1.0f), 0u);
  EXPECT_TRUE(log.contains("pfx_ParticleSetTexture: Couldn't load texture"));
  EXPECT_EQ(pfx_ParticleFromHandle(type)->texture, kept);
  // The texture belongs to the texture manager, not to the type.
  drender_ReleaseTexture(kept);
}

TEST_F(EffectTextures, NoFormatWithAlpha) {
  hostdd_TestSetTextureFormats({hostdd_RgbFormat(16, 0xF800, 0x07E0, 0x001F, 0)});
  OpenDisplay();
  ASSERT_EQ(pfx_Init(), 1u);
  LogCapture log;
  uint32_t type = 0;
  ASSERT_EQ(pfx_ParticleCreate(&type), 1u);
  EXPECT_EQ(pfx_ParticleSetTexture(type, "data\\fx\\sparks.tga", 1.0f), 0u);
  EXPECT_TRUE(log.contains("pfx_ParticleSetTexture: Couldn't find a suitable texture pixelformat"));
  EXPECT_EQ(pfx_ParticleFromHandle(type)->texture, 0u);
}

TEST_F(EffectTextures, SkidTexture) {
  uint32_t type = 0;
  EXPECT_EQ(skidmark_TypeSetTexture(1, "data\\fx\\skid_asphalt.tga", 1.0f), 0u);  // not started
  OpenDisplay();
  ASSERT_EQ(skidmark_Init(), 1u);
  ASSERT_EQ(skidmark_TypeCreate(&type), 1u);
  LogCapture log;
  EXPECT_EQ(skidmark_TypeSetTexture(type, nullptr, 1.0f), 0u);
  EXPECT_TRUE(log.contains("skidmark_TypeSetTexture: No FileName"));
  EXPECT_EQ(skidmark_TypeSetTexture(type + 1, "data\\fx\\skid_asphalt.tga", 1.0f), 0u);
  EXPECT_TRUE(log.contains("skidmark_TypeSetTexture: Invalid Handle"));
  ASSERT_EQ(skidmark_TypeSetTexture(type, "data\\fx\\skid_asphalt.tga", 1.0f), 1u);
  EXPECT_NE(skidmark_TypeFromHandle(type)->texture, 0u);
  drender_ReleaseTexture(skidmark_TypeFromHandle(type)->texture);
}

}  // namespace
