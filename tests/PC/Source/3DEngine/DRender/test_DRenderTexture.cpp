// The texture manager: device capabilities and creation options, mip
// chains, the name cache, never-reused handles, refusals, the video-memory
// report, per-owner release and restoring lost textures.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/LogCapture.h"
#include "tests/support/TextureScene.h"

namespace {

using DRenderTextures = TextureTest;

// Holds the pointer handed to the hook, not a copy, so the text has to outlive the call that
// reported it. It is global because the hook is a plain function pointer with no context argument.
const char* g_exitMessage = nullptr;
void KeepExitMessage(const char* text) { g_exitMessage = text; }

// Before init the capability queries answer 0 and log their own name, while the option setters
// already succeed. After init the answers come from the device description edited below.
TEST_F(DRenderTextures, CapabilitiesBeforeAndAfterInit) {
  {
    LogCapture log;
    EXPECT_EQ(drender_TextureMaxWidth(), 0u);
    EXPECT_EQ(drender_TexturePowerOfTwoOnly(), 0u);
    EXPECT_EQ(drender_TextureMinHeight(), 0u);
    EXPECT_EQ(drender_WideSurfaces(), 0u);
    EXPECT_TRUE(log.contains("drender_TextureMaxWidth: DRender not initiated"));
    EXPECT_TRUE(log.contains("drender_WideSurfaces: DRender not initiated"));
    // The options work before the device does.
    EXPECT_EQ(drender_SetMaxMipLevels(3), 1u);
    EXPECT_EQ(drender_SetTextureGroup(0), 1u);
    EXPECT_EQ(drender_SetTextureHint(0), 1u);
  }
  // The limits are deliberately out of range: a maximum height of 100000 must come back as 65535
  // and a minimum width of 0 as 1, while 2048 passes through unchanged.
  EditDevice([](D3DDEVICEDESC& d, DDCAPS& caps) {
    d.dwMaxTextureWidth = 2048;
    d.dwMaxTextureHeight = 100000;
    d.dwMinTextureWidth = 0;
    d.dpcTriCaps.dwTextureCaps |= D3DPTEXTURECAPS_SQUAREONLY;
    caps.dwCaps2 = DDCAPS2_WIDESURFACES;
  });
  // Initiated without a display mode is enough for the queries.
  ASSERT_EQ(drender_Init(nullptr, 0), 1u);
  EXPECT_EQ(drender_TextureMaxWidth(), 2048u);
  EXPECT_EQ(drender_TextureMaxHeight(), 65535u);
  EXPECT_EQ(drender_TextureMinWidth(), 1u);
  // This query and the wide-surface one return the raw capability bit, not 1, so callers should
  // test for non-zero instead of comparing with 1.
  EXPECT_EQ(drender_TextureSquareOnly(), 0x20u);
  EXPECT_EQ(drender_WideSurfaces(), 0x1000u);
  EXPECT_EQ(drender_TexturePowerOfTwoOnly(), 1u);
}

TEST_F(DRenderTextures, MipChains) {
  OpenDisplay();
  struct Row {
    uint32_t maxLevels, w, h, levels;
  };
  // The smaller side decides the chain, which stops when that side reaches 4: 256x64 gives 64, 32,
  // 16, 8, 4, so 5 levels. The maximum then caps it: 1024x1024 would have 9 but gets 8. A maximum
  // of 0 or 1 means no chain and is reported as 0 levels, not 1.
  const Row rows[] = {{12, 256, 256, 7}, {12, 256, 64, 5}, {12, 64, 32, 4}, {12, 4, 4, 1}, {12, 2, 8, 1},
                      {12, 1, 1, 1},     {8, 1024, 1024, 8}, {1, 256, 256, 0}, {0, 256, 256, 0}, {100, 512, 512, 8}};
  for (const Row& r : rows) {
    drender_SetMaxMipLevels(r.maxLevels);
    auto im = MakeImage(IMAGE_RGB565, r.w, r.h, 0xF800);
    TEXTURE_HANDLE t = 0;
    ASSERT_EQ(drender_CreateTexture(&t, &im.image, nullptr), 1u) << r.w << "x" << r.h;
    // 99 is a value no row expects, so a query that leaves levels unwritten is caught.
    uint32_t w = 0, h = 0, levels = 99;
    drender_GetTextureInfo(t, &w, &h, &levels);
    EXPECT_EQ(levels, r.levels) << r.maxLevels << " " << r.w << "x" << r.h;
    // A texture reporting 0 levels still has its top surface, so one texel is expected there.
    EXPECT_EQ(LevelTexels(t, 2).size(), std::max(r.levels, 1u)) << r.w << "x" << r.h;
    drender_ReleaseTexture(t);
  }
  // Every texture made in the loop was released, so the running total must be back at zero before
  // the next size is measured.
  EXPECT_EQ(drender_GetTotalTextureSize(), 0u);
  drender_SetMaxMipLevels(12);
  auto im = MakeImage(IMAGE_RGB565, 256, 256);
  TEXTURE_HANDLE t = 0;
  ASSERT_EQ(drender_CreateTexture(&t, &im.image, nullptr), 1u);
  // All seven levels count, at 2 bytes a pixel: 65536 + 16384 + 4096 + 1024 + 256 + 64 + 16 =
  // 87376 pixels, or 174752 bytes.
  EXPECT_EQ(drender_GetTotalTextureSize(), 174752u);
}

TEST_F(DRenderTextures, EveryLevelHoldsItsHalvedImage) {
  OpenDisplay();
  // One red texel in a blue image: its share of the top-left texel falls by
  // four with every level.
  auto im = MakeImage(IMAGE_BGRX32, 16, 16, 0x0000FFu);
  const uint32_t red = 0xFF0000u;
  std::memcpy(im.pixels.data(), &red, 4);
  drender_SetMaxMipLevels(12);
  TEXTURE_HANDLE t = 0;
  ASSERT_EQ(drender_CreateTexture(&t, &im.image, nullptr), 1u);
  const std::vector<uint32_t> texels = LevelTexels(t, 4);
  ASSERT_EQ(texels.size(), 3u);  // 16, 8 and 4 pixels wide
  // Each level averages blocks of 2x2 pixels: 255 / 4 is about 64, and 64 / 4 is 16. Blue takes up
  // the rest, and the tolerance of 1 leaves room for rounding.
  const int expectedRed[3] = {255, 64, 16};
  for (size_t k = 0; k < texels.size(); ++k) {
    EXPECT_NEAR(int((texels[k] >> 16) & 0xFF), expectedRed[k], 1) << "level " << k;
    EXPECT_NEAR(int(texels[k] & 0xFF), 255 - expectedRed[k], 1) << "level " << k;
  }
  const std::vector<uint32_t> top = TopPixels(t, 4);
  ASSERT_EQ(top.size(), 256u);
  // The neighbour of the red texel is still pure blue, so building the smaller levels has not
  // blurred the top one.
  EXPECT_EQ(top[1] & 0xFFFFFF, 0x0000FFu);
}

TEST_F(DRenderTextures, NameCacheAndHandles) {
  OpenDisplay();
  auto im = MakeImage(IMAGE_RGB565, 16, 16);
  TEXTURE_HANDLE a = 0, b = 0, c = 0;
  ASSERT_EQ(drender_CreateTexture(&a, &im.image, "road.tga"), 1u);
  // The count is kept so that the hit below can be shown to add no entry.
  const uint32_t count = drender_TextureCount();
  // A hit returns the first texture whatever the image.
  EXPECT_EQ(drender_CreateTexture(&b, nullptr, "road.tga"), 1u);
  EXPECT_EQ(b, a);
  EXPECT_EQ(drender_TextureCount(), count);
  EXPECT_EQ(drender_FindTexture("road.tga"), a);
  // Names are compared with case, so a different spelling is a miss and would create a second
  // texture.
  EXPECT_EQ(drender_FindTexture("ROAD.TGA"), 0u);
  EXPECT_EQ(drender_FindTexture(nullptr), 0u);
  // Nameless and empty-named textures never hit.
  ASSERT_EQ(drender_CreateTexture(&b, &im.image, nullptr), 1u);
  ASSERT_EQ(drender_CreateTexture(&c, &im.image, nullptr), 1u);
  EXPECT_NE(b, c);
  ASSERT_EQ(drender_CreateTexture(&b, &im.image, ""), 1u);
  ASSERT_EQ(drender_CreateTexture(&c, &im.image, ""), 1u);
  EXPECT_NE(b, c);
  EXPECT_EQ(drender_FindTexture(""), 0u);
  // Long names are kept as 255 characters.
  const std::string longName(300, 'n');
  ASSERT_EQ(drender_CreateTexture(&b, &im.image, longName.c_str()), 1u);
  // The stored name has 255 characters and the lookup compares all 300 of the one it is given, so
  // they differ. For the same reason a second creation under the long name makes a new texture
  // instead of hitting the cache.
  EXPECT_EQ(drender_FindTexture(longName.c_str()), 0u);
  EXPECT_EQ(drender_FindTexture(longName.substr(0, 255).c_str()), b);
  ASSERT_EQ(drender_CreateTexture(&c, &im.image, longName.c_str()), 1u);
  EXPECT_NE(b, c);
  // A released handle is never handed out again and names nothing.
  drender_SetTextureGroup(1);
  ASSERT_EQ(drender_CreateTexture(&b, &im.image, "keyed.tga"), 1u);
  EXPECT_EQ(drender_GetTextureGroup(b), 1u);
  drender_ReleaseTexture(b);
  // Releasing a handle twice, or releasing 0, must do nothing. Owners can therefore release
  // without first checking that the texture still exists.
  drender_ReleaseTexture(b);
  drender_ReleaseTexture(0);
  EXPECT_EQ(drender_GetTextureGroup(b), 0u);
  EXPECT_EQ(drender_GetTexture(b), nullptr);
  // The name is free again after the release, so this is a fresh creation under a new handle, not
  // a cache hit.
  ASSERT_EQ(drender_CreateTexture(&c, &im.image, "keyed.tga"), 1u);
  EXPECT_NE(c, b);
  // The tag was for one creation only.
  EXPECT_EQ(drender_GetTextureGroup(c), 0u);
  // Several textures are still held at this point, so the returned 0 is not the number released.
  EXPECT_EQ(drender_ReleaseAllTextures(), 0u);
  EXPECT_EQ(drender_TextureCount(), 0u);
  EXPECT_EQ(drender_GetTexture(a), nullptr);
}

TEST_F(DRenderTextures, Refusals) {
  auto good = MakeImage(IMAGE_RGB565, 16, 16);
  // 77 stands in for a stale handle: a refused creation must overwrite it with 0, so the caller is
  // not left holding an old value.
  TEXTURE_HANDLE t = 77;
  {
    LogCapture log;
    EXPECT_EQ(drender_CreateTexture(&t, &good.image, nullptr), 0u);
    EXPECT_EQ(t, 0u);
    EXPECT_TRUE(log.contains("drender_CreateTexture: DRender not initiated"));
  }
  // With a palette format on offer, the indexed image without a palette is refused for the missing
  // palette, and the complete one at the end of the test can succeed.
  hostdd_TestEnablePaletteTextures(true);
  EditDevice([](D3DDEVICEDESC& d, DDCAPS&) { d.dwMaxTextureWidth = 256; });
  OpenDisplay();
  auto noPixels = MakeImage(IMAGE_RGB565, 16, 16);
  noPixels.image.pixels = nullptr;
  auto wide = MakeImage(IMAGE_RGB565, 512, 16);
  auto odd = MakeImage(IMAGE_RGB565, 100, 64);
  auto format14 = MakeImage(IMAGE_RGB565, 16, 16);
  format14.image.format = 14;
  auto noPalette = MakeImage(IMAGE_INDEXED8, 16, 16);
  auto rgb24 = MakeImage(IMAGE_RGB24, 16, 16);  // not in the device's list
  struct Row {
    const Image* image;
    const char* message;  // none: refused silently
  };
  // Each image breaks one rule. 512 is a power of two but exceeds the limit of 256 set above,
  // while 100 fits the limit but is not a power of two, so each message can be tied to one check.
  const Row rows[] = {{nullptr, "NULL pointer passed to function"},
                      {&noPixels.image, "drender_CreateTexture: Image doesn't contain a bitmap"},
                      {&wide.image, "drender_CreateTexture: Image::ulWidth > MaxTextureWidth"},
                      {&odd.image, "drender_CreateTexture: Not a Power of 2 Image"},
                      {&format14.image, nullptr},
                      {&noPalette.image, "drender_CreateTexture: Image doesn't contain a palette"},
                      {&rgb24.image, "drender_CreateTexture: Couldn't find a matching textureformat"}};
  for (const Row& r : rows) {
    LogCapture log;
    t = 77;
    EXPECT_EQ(drender_CreateTexture(&t, r.image, nullptr), 0u) << (r.message ? r.message : "silent");
    EXPECT_EQ(t, 0u);
    if (r.message) EXPECT_TRUE(log.contains(r.message)) << r.message;
    else EXPECT_TRUE(log.all().empty());
  }
  // Without a place to store the handle the creation is refused too, even though the image is
  // good. The count below shows that no refusal left an entry behind.
  EXPECT_EQ(drender_CreateTexture(nullptr, &good.image, nullptr), 0u);
  EXPECT_EQ(drender_TextureCount(), 0u);
  // A palettised image with a palette is made on a device that lists one.
  auto indexed = MakeImage(IMAGE_INDEXED8, 16, 16, 0, 16);
  EXPECT_EQ(drender_CreateTexture(&t, &indexed.image, nullptr), 1u);
}

TEST_F(DRenderTextures, SquareOnlyDeviceRefusesSilently) {
  EditDevice([](D3DDEVICEDESC& d, DDCAPS&) { d.dpcTriCaps.dwTextureCaps |= D3DPTEXTURECAPS_SQUAREONLY; });
  OpenDisplay();
  // Both sides are powers of two, so only the unequal shape can cause the refusal. Nothing is
  // logged, which leaves the return value as the caller's only sign.
  auto im = MakeImage(IMAGE_RGB565, 128, 64);
  LogCapture log;
  TEXTURE_HANDLE t = 0;
  EXPECT_EQ(drender_CreateTexture(&t, &im.image, nullptr), 0u);
  EXPECT_TRUE(log.all().empty());
}

TEST_F(DRenderTextures, OutOfVideoMemoryReport) {
  drender_SetExitMessageHook(KeepExitMessage);
  // The pointer survives from one test to the next, so it is cleared to prove that the message
  // comes from this test.
  g_exitMessage = nullptr;
  OpenDisplay();
  hostdd_TestFailNext(HostDDOp::CreateSurface, DDERR_OUTOFVIDEOMEMORY);
  auto im = MakeImage(IMAGE_RGB565, 16, 16);
  TEXTURE_HANDLE t = 0;
  // One failure: the second texture stage is tried and succeeds.
  EXPECT_EQ(drender_CreateTexture(&t, &im.image, nullptr), 1u);
  // The capture starts after the first creation, so the messages checked below belong to the
  // second one.
  LogCapture log;
  // No budget left: the retry fails as well.
  hostdd_TestSetVideoBudget(0, 0);
  auto big = MakeImage(IMAGE_RGB565, 256, 256);
  EXPECT_EQ(drender_CreateTexture(&t, &big.image, nullptr), 0u);
  EXPECT_EQ(t, 0u);
  EXPECT_TRUE(log.contains("drender_CreateTexture: Couldn't Create Texture Surface"));
  EXPECT_TRUE(log.contains("drender_CreateTexture: TotalTheoreticalTextureSize:  "));
  EXPECT_TRUE(log.contains("drender_CreateTexture: AvailableTextureMemory:  "));
  ASSERT_NE(g_exitMessage, nullptr);
  EXPECT_STREQ(g_exitMessage, "Out of VideoMemory. Try a lower resolution.");
  // Only the first texture remains; the failed creation added nothing to the table.
  EXPECT_EQ(drender_TextureCount(), 1u);
  // The hook is removed so that later tests do not report into this one's variable.
  drender_SetExitMessageHook(nullptr);
}

// The current owner is a setting that applies to the creations after it, including those answered
// from the name cache. A texture goes only when the last owner that asked for it is released.
TEST_F(DRenderTextures, ReleaseByOwner) {
  OpenDisplay();
  auto im = MakeImage(IMAGE_RGB565, 8, 8);
  TEXTURE_HANDLE car5 = 0, shared = 0, track = 0, again = 0;
  drender_SetTextureOwner(0);
  ASSERT_EQ(drender_CreateTexture(&track, &im.image, "track.tga"), 1u);
  drender_SetTextureOwner(5);
  ASSERT_EQ(drender_CreateTexture(&car5, &im.image, "car5.tga"), 1u);
  ASSERT_EQ(drender_CreateTexture(&shared, &im.image, "wheel.tga"), 1u);
  ASSERT_EQ(drender_CreateTexture(&again, nullptr, "track.tga"), 1u);  // the track's, found by name
  drender_SetTextureOwner(6);
  // The wheel now belongs to both 5 and 6, so releasing 5 frees car5 alone, for a count of 1, and
  // the wheel goes with 6.
  ASSERT_EQ(drender_CreateTexture(&again, nullptr, "wheel.tga"), 1u);
  drender_SetTextureOwner(0);
  EXPECT_EQ(drender_ReleaseTexturesOfOwner(5), 1u);
  EXPECT_EQ(drender_GetTexture(car5), nullptr);
  EXPECT_NE(drender_GetTexture(shared), nullptr);
  EXPECT_NE(drender_GetTexture(track), nullptr);
  EXPECT_EQ(drender_ReleaseTexturesOfOwner(6), 1u);
  EXPECT_EQ(drender_GetTexture(shared), nullptr);
  // Owner 0 cannot be released this way: the call returns 0 and the track texture stays, as the
  // count below confirms.
  EXPECT_EQ(drender_ReleaseTexturesOfOwner(0), 0u);
  EXPECT_EQ(drender_TextureCount(), 1u);
}

TEST_F(DRenderTextures, ExitReleasesEveryTexture) {
  OpenDisplay();
  auto im = MakeImage(IMAGE_RGB565, 64, 64);
  TEXTURE_HANDLE t = 0;
  ASSERT_EQ(drender_CreateTexture(&t, &im.image, "kept.tga"), 1u);
  drender_Exit();
  EXPECT_EQ(drender_TextureCount(), 0u);
  EXPECT_EQ(drender_FindTexture("kept.tga"), 0u);
  // No texture was released by hand, so zero live objects means that exit freed the surfaces as
  // well as the table entries.
  EXPECT_EQ(hostdd_TestLiveObjects(), 0);
}

TEST_F(DRenderTextures, Restore) {
  {
    LogCapture log;
    EXPECT_EQ(drender_RestoreTextures(), 0u);
    EXPECT_TRUE(log.contains("drender_RestoreTextures: DRender not initiated"));
  }
  OpenDisplay();
  auto im = MakeImage(IMAGE_RGB565, 8, 8, 0x07E0);
  TEXTURE_HANDLE a = 0, b = 0;
  // Without mip levels each texture has a single surface on the device, so marking that one lost
  // covers the whole texture.
  drender_SetMaxMipLevels(0);
  ASSERT_EQ(drender_CreateTexture(&a, &im.image, nullptr), 1u);
  ASSERT_EQ(drender_CreateTexture(&b, &im.image, nullptr), 1u);
  EXPECT_EQ(drender_RestoreTextures(), 1u);  // nothing lost
  IDirectDrawSurface4* video = nullptr;
  ASSERT_EQ(drender_GetTexture(a)->QueryInterface(IID_IDirectDrawSurface4, reinterpret_cast<void**>(&video)), DD_OK);
  hostdd_TestMarkLost(video);
  // QueryInterface added a reference, which is given back here once the surface is marked.
  video->Release();
  EXPECT_EQ(drender_RestoreTextures(), 1u);
  // Restoring a surface does not bring back its contents, so reading the green again shows that
  // the pixels were loaded anew.
  EXPECT_EQ(TopPixels(a, 2).at(0), 0x07E0u);
  // Focus lost: every device copy comes back from its system copy.
  hostdd_MarkAllSurfacesLost();
  EXPECT_EQ(drender_RestoreTextures(), 1u);
  // Index 63 is the last pixel of the 8x8 image, so the reload is checked at its far end too.
  EXPECT_EQ(TopPixels(b, 2).at(63), 0x07E0u);
  // A failed restore is logged and the next texture still comes back.
  hostdd_MarkAllSurfacesLost();
  hostdd_TestFailNext(HostDDOp::Restore, DDERR_GENERIC);
  LogCapture log;
  // The call still returns 1 although one texture failed, so the log is the only sign of it. The
  // injected failure is used up by one Restore, and b is then expected to come back intact.
  EXPECT_EQ(drender_RestoreTextures(), 1u);
  EXPECT_TRUE(log.contains("drender_RestoreTexture: Couldn't Restore Surface for texture."));
  EXPECT_EQ(TopPixels(b, 2).at(0), 0x07E0u);
}

}  // namespace
