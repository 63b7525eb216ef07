/*
 * Runs the DRender display layer on a host DirectDraw whose modes, formats, memory and next
 * failure a test can set, then checks return values (1 or 0), the captured log and the exit
 * messages. The layer and the host keep their state between calls, so the fixture resets both
 * around each test and finally counts live host objects, which makes a missed release fail the
 * test that caused it. Calls go in a fixed order: drender_Init, then drender_InitDisplayMode, then
 * the work on surfaces. A working mode has to be left with drender_ExitDisplayMode or drender_Exit
 * before another can be set.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Host/Display/HostDisplayTest.h"
#include "PC/Source/3DEngine/DRender/DRender.h"
#include "PC/Source/3DEngine/DRender/DRenderEnum.h"
#include "tests/support/LogCapture.h"

namespace {

// The exit message hook is a plain function pointer and can carry no state, so the texts are
// gathered in this static list. It outlives a single test, which is why SetUp clears it.
std::vector<std::string>& exitMessages() {
  static std::vector<std::string> kept;
  return kept;
}
// Copies the text, so a test doesn't depend on how long the pointer given to the hook stays valid.
void keepExitMessage(const char* text) { exitMessages().emplace_back(text); }

int g_exitHookCalls = 0;
void countExitHook() { ++g_exitHookCalls; }

class DRenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The last argument 0 keeps a driver that is already set in the environment; "dummy" is just
    // the default.
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    hostdd_TestReset();
    // Closes whatever may still be open; the result is ignored because there may be nothing to
    // close. The messages and the log are cleared after this call so that its own output can't
    // count as the test's.
    drender_Exit();
    exitMessages().clear();
    drender_SetExitMessageHook(keepExitMessage);
    log.clear();
  }
  // The layer is closed first and the objects are counted last, so a reference still held at that
  // point shows up as a failure here.
  void TearDown() override {
    drender_Exit();
    drender_SetExitMessageHook(nullptr);
    drender_SetExitHook(nullptr);
    hostdd_TestReset();
    EXPECT_EQ(hostdd_TestLiveObjects(), 0);
  }
  // Needs a closed layer, since drender_Init refuses a second call. A failed ASSERT returns from
  // this helper alone, so the calling test runs on and its own checks fail after it.
  void open(uint32_t width, uint32_t height, uint32_t flags) {
    ASSERT_EQ(drender_Init(nullptr, 0), 1u);
    ASSERT_EQ(drender_InitDisplayMode(width, height, flags), 1u) << log.all().size();
  }
  // The z-buffer attached to the back buffer, as depth and stencil bits;
  // {0, 0} without one.
  std::pair<uint32_t, uint32_t> zBufferFormat() {
    IDirectDrawSurface4* back = nullptr;
    if (!drender_GetBackBuffer(&back)) return {0, 0};
    DDSCAPS2 caps{};
    // The caps pick the attached surface by kind. Without a z-buffer in the chain the call fails,
    // which gives {0, 0}, as for the flags 0x05.
    caps.dwCaps = DDSCAPS_ZBUFFER;
    IDirectDrawSurface4* z = nullptr;
    if (FAILED(back->GetAttachedSurface(&caps, &z))) return {0, 0};
    DDSURFACEDESC2 desc{};
    // DirectDraw tells structure versions apart by dwSize, so it must be filled in before the
    // call.
    desc.dwSize = sizeof desc;
    z->GetSurfaceDesc(&desc);
    // GetAttachedSurface hands out a counted reference; without this release the live object count
    // in TearDown would not reach 0.
    z->Release();
    return {desc.ddpfPixelFormat.dwZBufferBitDepth, desc.ddpfPixelFormat.dwStencilBitDepth};
  }
  // First pixel of the back buffer as a little-endian word.
  uint32_t backPixel() {
    IDirectDrawSurface4* back = nullptr;
    // EXPECT is used because ASSERT returns without a value, which doesn't compile in a function
    // that has to return one.
    EXPECT_EQ(drender_GetBackBuffer(&back), 1u);
    DDSURFACEDESC2 desc{};
    desc.dwSize = sizeof desc;
    EXPECT_EQ(back->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr), DD_OK);
    uint32_t value = 0;
    // Copies 2 bytes at 16 bits and 4 at 32. The word starts as 0, so a 16-bit pixel leaves the
    // upper half clear and compares directly with a constant such as 0x1234.
    std::memcpy(&value, desc.lpSurface, desc.ddpfPixelFormat.dwRGBBitCount / 8);
    back->Unlock(nullptr);
    return value;
  }
  // Back buffers of the chain, seen through what a flip leaves behind: with
  // one the old front comes back, with two the older black buffer.
  int backBufferCount() {
    // With one back buffer the second flip brings the 0x1234 surface back, so the result is 1.
    // With two, three surfaces rotate: after the second flip the surface that was in front at the
    // start is next, and neither clear has touched it, so the result is 2. Both flips change what
    // is shown, so call this after other checks on the picture.
    drender_ClearBackBuffer(nullptr, 0x1234);
    drender_Flip();
    drender_ClearBackBuffer(nullptr, 0x5678);
    drender_Flip();
    return backPixel() == 0x1234 ? 1 : 2;
  }
  LogCapture log;
};

TEST_F(DRenderTest, ZBufferFormatChoice) {
  struct Case {
    std::vector<DDPIXELFORMAT> formats;
    uint32_t flags;
    uint32_t depth;
    uint32_t stencil;
  };
  const std::vector<DDPIXELFORMAT> plain = {hostdd_ZFormat(16, 0), hostdd_ZFormat(24, 0),
                                            hostdd_ZFormat(32, 0), hostdd_ZFormat(32, 8)};
  // Out of order, so "smallest" and "first" differ.
  const std::vector<DDPIXELFORMAT> mixed = {hostdd_ZFormat(24, 0), hostdd_ZFormat(32, 8),
                                            hostdd_ZFormat(16, 0), hostdd_ZFormat(24, 8),
                                            hostdd_ZFormat(16, 0)};
  // Bits 0x40 and 0x80 steer the choice. With neither, both lists give 16 bits; 0x40 gives 24 bits
  // without stencil. 0x80 asks for stencil and takes 24/8 from the mixed list although 32/8 stands
  // before it. With both bits the mixed list gives 32/8.
  const Case cases[] = {
      {plain, 0x15, 16, 0}, {plain, 0x55, 24, 0}, {plain, 0x95, 32, 8},
      {plain, 0xD5, 32, 8}, {mixed, 0x15, 16, 0}, {mixed, 0x55, 24, 0},
      {mixed, 0x95, 24, 8}, {mixed, 0xD5, 32, 8}, {plain, 0x05, 0, 0},  // no z-buffer asked for
  };
  for (const Case& c : cases) {
    hostdd_TestSetZFormats(c.formats);
    // drender_Exit frees the enumerated lists, so the open below reads the formats just set and
    // not those of the round before.
    drender_Exit();
    open(640, 480, c.flags);
    EXPECT_EQ(zBufferFormat(), std::make_pair(c.depth, c.stencil)) << "flags " << c.flags;
  }
}

TEST_F(DRenderTest, MissingZBufferFormatOrRequiredZBufferFails) {
  hostdd_TestSetZFormats({});
  ASSERT_EQ(drender_Init(nullptr, 0), 1u);
  EXPECT_EQ(drender_InitDisplayMode(640, 480, 0x15), 0u);
  EXPECT_TRUE(log.contains("drender_InitDisplayMode: Couldn't find a suitable z-bufferformat."));
  // This failure goes to the log alone, unlike a failed SetDisplayMode, CreateSurface or
  // CreateDevice, which also leave an exit message.
  EXPECT_TRUE(exitMessages().empty());

  // 0x20 without 0x10 fails silently once the flip chain stands.
  ASSERT_EQ(drender_ExitDisplayMode(), 1u);
  log.clear();
  EXPECT_EQ(drender_InitDisplayMode(640, 480, 0x25), 0u);
  EXPECT_TRUE(log.all().empty());
  IDirectDrawSurface4* back = nullptr;
  // The surfaces already exist when the check on 0x20 fails, so this getter answers 1 while
  // drender_Initiated answers 0. A back buffer is therefore no proof of a finished set-up.
  EXPECT_EQ(drender_GetBackBuffer(&back), 1u);
  EXPECT_EQ(drender_Initiated(), 0u);
}

TEST_F(DRenderTest, FlagsChooseDepthAndBackBuffers) {
  struct Case {
    uint32_t flags;
    uint32_t storedFlags;
    uint32_t bitsPerPixel;
    int backBuffers;
    uint32_t zDepth;
  };
  // The bits show in the results: 0x10 gives the z-buffer, 0x4 16 bits, 0x8 32 bits, 0x2 two back
  // buffers and 0x1 one. Flags of 0 are stored as 0x16, that is 0x10 + 0x4 + 0x2, hence 16 bits,
  // two back buffers and a z-buffer.
  const Case cases[] = {
      {0x00, 0x16, 16, 2, 16},  // the default flags
      {0x0D, 0x0D, 16, 1, 0},   // 0x4 is tested before 0x8
      {0x19, 0x19, 32, 1, 16},
      {0x1B, 0x1B, 32, 2, 16},  // 0x2 wins over 0x1
  };
  for (const Case& c : cases) {
    drender_Exit();
    open(800, 600, c.flags);
    // The three words are width, height and the stored flags; the third is not a pixel depth.
    uint32_t mode[3] = {};
    ASSERT_EQ(drender_GetCurrentDisplayMode(mode), 1u);
    EXPECT_EQ(mode[0], 800u);
    EXPECT_EQ(mode[1], 600u);
    EXPECT_EQ(mode[2], c.storedFlags);
    DRENDER_SCREEN screen{};
    ASSERT_EQ(drender_GetScreen(&screen), 1u);
    EXPECT_EQ(screen.bitsPerPixel, c.bitsPerPixel);
    // The pixel pointer is null while the front buffer is not locked; drender_LockFrontBuffer
    // supplies it.
    EXPECT_EQ(screen.pixels, nullptr);
    EXPECT_EQ(zBufferFormat().first, c.zDepth);
    // Comes after the other checks on the buffers because counting them clears and flips the
    // chain.
    EXPECT_EQ(backBufferCount(), c.backBuffers) << "flags " << c.flags;
    EXPECT_EQ(drender_Initiated(), 1u);
  }
}

TEST_F(DRenderTest, DefaultModeForSizeZero) {
  hostdd_TestSetModes({{1024, 768, 16}, {640, 480, 16}, {800, 600, 16}, {640, 480, 32}});
  // Size 0 by 0 asks for the default mode, here 640x480 at 16 bits. The flags contain 0x8 and a
  // 640x480 mode at 32 bits is offered too, so the result shows that the flag doesn't override the
  // default mode's depth.
  open(0, 0, 0x19);
  uint32_t mode[3] = {};
  ASSERT_EQ(drender_GetCurrentDisplayMode(mode), 1u);
  EXPECT_EQ(mode[0], 640u);
  EXPECT_EQ(mode[1], 480u);
  DRENDER_SCREEN screen{};
  ASSERT_EQ(drender_GetScreen(&screen), 1u);
  EXPECT_EQ(screen.bitsPerPixel, 16u);  // the default mode's own depth
}

TEST_F(DRenderTest, UnlistedModeIsReportedAndLeavesTheDesktop) {
  ASSERT_EQ(drender_Init(nullptr, 0), 1u);
  // One line more than 800x600, which is offered, so this shows that the size must match exactly
  // and isn't rounded to a neighbour.
  EXPECT_EQ(drender_InitDisplayMode(800, 601, 0x15), 0u);
  EXPECT_TRUE(log.contains("drender_InitDisplayMode: No matching display mode"));
  EXPECT_TRUE(log.contains("800x601, 16 bits"));
  ASSERT_EQ(exitMessages().size(), 1u);
  EXPECT_EQ(exitMessages()[0], DRENDER_EXIT_DISPLAY_MODE);
  DRENDER_SCREEN screen{};
  // The search fails before anything is built, so there is neither a screen description nor a back
  // buffer, in contrast to the failure on 0x20.
  EXPECT_EQ(drender_GetScreen(&screen), 0u);
  IDirectDrawSurface4* back = nullptr;
  EXPECT_EQ(drender_GetBackBuffer(&back), 0u);
  // 24-bit modes are not offered here; 0x8 takes the 32-bit one.
  EXPECT_EQ(drender_InitDisplayMode(640, 480, 0x10), 0u);
  // The flags 0x10 are not 0, so they aren't replaced by the default 0x16, and they hold neither
  // 0x4 nor 0x8. The log then names the absent flag in place of a bit count.
  EXPECT_TRUE(log.contains("640x480, no depth flag"));
}

TEST_F(DRenderTest, CallsBeforeInitAndBeforeAMode) {
  EXPECT_EQ(drender_InitDisplayMode(640, 480, 0x15), 0u);
  // Setting a mode before drender_Init is refused without a word, whereas the getter below logs a
  // warning.
  EXPECT_TRUE(log.all().empty());
  // The sevens make it visible that the later successful call really writes zeros into the three
  // words.
  uint32_t mode[3] = {7, 7, 7};
  EXPECT_EQ(drender_GetCurrentDisplayMode(mode), 0u);
  EXPECT_TRUE(log.contains("drender_GetCurrentDisplayMode: DRender not initiated"));
  EXPECT_TRUE(log.contains("Warning!"));

  ASSERT_EQ(drender_Init(nullptr, 0), 1u);
  EXPECT_EQ(drender_GetCurrentDisplayMode(mode), 1u);
  EXPECT_EQ(mode[0], 0u);
  EXPECT_EQ(mode[1], 0u);
  EXPECT_EQ(mode[2], 0u);
  uint32_t memory = 99;
  EXPECT_EQ(drender_GetTextureMemory(&memory), 0u);
  // The start value of 99 shows that a failed call still writes 0 to the result.
  EXPECT_EQ(memory, 0u);
  EXPECT_EQ(drender_GetTextureMemory(nullptr), 0u);
  // A marker address that is never dereferenced. It must come back unchanged, because
  // drender_Get3DDevice leaves the output alone on failure, unlike drender_GetTextureMemory above.
  IDirect3DDevice3* device = reinterpret_cast<IDirect3DDevice3*>(this);
  EXPECT_EQ(drender_Get3DDevice(&device), 0u);
  EXPECT_EQ(device, reinterpret_cast<IDirect3DDevice3*>(this));
  IDirectDraw4* dd = nullptr;
  EXPECT_EQ(drender_GetDirectDraw(&dd), 1u);
  EXPECT_NE(dd, nullptr);
  EXPECT_EQ(drender_GetDirectDraw(nullptr), 0u);
  DRENDER_SCREEN screen{};
  EXPECT_EQ(drender_GetScreen(&screen), 0u);
  EXPECT_EQ(drender_Initiated(), 0u);
}

TEST_F(DRenderTest, DeviceOperationsBeforeSetUpSayNotInitiated) {
  struct Case {
    const char* name;
    uint32_t (*call)();
  };
  // Both are static because a lambda converts to a plain function pointer only without captures,
  // and without captures it can use statics but not the address of a local.
  static uint32_t memory = 0;
  static DRENDER_SCREEN screen{};
  const Case cases[] = {
      {"drender_LockFrontBuffer", [] { return drender_LockFrontBuffer(&screen); }},
      {"drender_UnlockFrontBuffer", [] { return drender_UnlockFrontBuffer(); }},
      {"drender_ClearFrontBuffer", [] { return drender_ClearFrontBuffer(nullptr, 0); }},
      {"drender_ClearBackBuffer", [] { return drender_ClearBackBuffer(nullptr, 0); }},
      {"drender_Flip", [] { return drender_Flip(); }},
      {"drender_AvailableLocalTextureMemory",
       [] { return drender_AvailableLocalTextureMemory(&memory); }},
      {"drender_AvailableTextureMemory", [] { return drender_AvailableTextureMemory(&memory); }},
  };
  for (const Case& c : cases) {
    log.clear();
    EXPECT_EQ(c.call(), 0u) << c.name;
    EXPECT_TRUE(log.contains(std::string(c.name) + ": DRender not initiated")) << c.name;
  }
}

TEST_F(DRenderTest, InitAndInitDisplayModeTwiceAreRefused) {
  open(640, 480, 0x15);
  log.clear();
  EXPECT_EQ(drender_Init(nullptr, 0), 0u);
  EXPECT_TRUE(log.contains("drender_Init: DRender already initiated"));
  // Asks for another size than the first call, so that the 640 checked below would change if the
  // refusal came too late.
  EXPECT_EQ(drender_InitDisplayMode(800, 600, 0x15), 0u);
  EXPECT_TRUE(log.contains("drender_InitDisplayMode: A display mode is already set"));
  // The first mode is untouched.
  uint32_t mode[3] = {};
  ASSERT_EQ(drender_GetCurrentDisplayMode(mode), 1u);
  EXPECT_EQ(mode[0], 640u);
  EXPECT_EQ(drender_Initiated(), 1u);
}

TEST_F(DRenderTest, FailuresLogAndLeaveTheirExitMessage) {
  struct Case {
    HostDDOp op;
    HRESULT code;
    const char* message;
    const char* exitMessage;  // null: none
  };
  // In the last row the mode itself is fine but the texture memory query at the end of the set-up
  // fails. That fails the whole call, is logged under the name of the query function and leaves no
  // exit message.
  const Case cases[] = {
      {HostDDOp::SetDisplayMode, DDERR_UNSUPPORTEDMODE,
       "drender_InitDisplayMode: SetDisplayMode failed.", DRENDER_EXIT_DISPLAY_MODE},
      {HostDDOp::CreateSurface, DDERR_OUTOFVIDEOMEMORY,
       "drender_InitDisplayMode: CreateSurface Primary failed.", DRENDER_EXIT_OUT_OF_VIDEOMEMORY},
      {HostDDOp::CreateDevice, D3DERR_INITFAILED,
       "drender_InitDisplayMode: D3D CreateDevice failed.", DRENDER_EXIT_DEFAULT_SETTINGS},
      {HostDDOp::GetAvailableVidMem, DDERR_GENERIC, "drender_AvailableLocalTextureMemory: failed.",
       nullptr},
  };
  ASSERT_EQ(drender_Init(nullptr, 0), 1u);
  for (const Case& c : cases) {
    log.clear();
    exitMessages().clear();
    // Arms one failure for the next call of this operation. For CreateSurface that is the primary
    // surface, and the later retry then runs without a failure.
    hostdd_TestFailNext(c.op, c.code);
    EXPECT_EQ(drender_InitDisplayMode(640, 480, 0x15), 0u);
    EXPECT_TRUE(log.contains(c.message)) << c.message;
    if (c.exitMessage) {
      ASSERT_EQ(exitMessages().size(), 1u) << c.message;
      EXPECT_EQ(exitMessages()[0], c.exitMessage);
    } else {
      EXPECT_TRUE(exitMessages().empty()) << c.message;
    }
    EXPECT_EQ(drender_Initiated(), 0u);
    // A new attempt without drender_ExitDisplayMode releases the leftovers
    // (the layer refuses a mode change while a primary exists).
    ASSERT_EQ(drender_InitDisplayMode(640, 480, 0x15), 1u) << c.message;
    // Without leaving the mode, the next row would be refused as already set and would not reach
    // its armed failure.
    ASSERT_EQ(drender_ExitDisplayMode(), 1u);
  }
  // The error text of the result code rides along.
  hostdd_TestFailNext(HostDDOp::CreateDevice, D3DERR_INITFAILED);
  log.clear();
  drender_InitDisplayMode(640, 480, 0x15);
  EXPECT_TRUE(log.contains("D3DERR_INITFAILED"));
}

TEST_F(DRenderTest, StartUpRetryAfterAFailedAttempt) {
  // As start-up does it: the first attempt fails, the mode is left and the
  // same mode is asked for again with a deeper z-buffer.
  ASSERT_EQ(drender_Init(nullptr, 0), 1u);
  hostdd_TestFailNext(HostDDOp::CreateDevice, D3DERR_INITFAILED);
  EXPECT_EQ(drender_InitDisplayMode(640, 480, 0x115), 0u);
  // Answers 1 although the attempt failed, and keeps DRender initiated, so no second drender_Init
  // is needed. The flags of the retry differ by 0x40, which turns the z-buffer from 16 into 24
  // bits.
  ASSERT_EQ(drender_ExitDisplayMode(), 1u);
  ASSERT_EQ(drender_InitDisplayMode(640, 480, 0x155), 1u);
  EXPECT_EQ(zBufferFormat().first, 24u);
  EXPECT_EQ(drender_Initiated(), 1u);
}

TEST_F(DRenderTest, TextureMemoryFigureFollowsFlag0x100) {
  // The first budget is 8 << 20 = 8388608 bytes. Without 0x100 the figure equals the local query
  // and stays within it; with 0x100 it equals the wider query and must exceed it, which proves
  // that the second budget is counted in.
  hostdd_TestSetVideoBudget(8u << 20, 24u << 20);
  open(640, 480, 0x15);
  uint32_t figure = 0;
  ASSERT_EQ(drender_GetTextureMemory(&figure), 1u);
  uint32_t local = 0;
  ASSERT_EQ(drender_AvailableLocalTextureMemory(&local), 1u);
  EXPECT_EQ(figure, local);
  EXPECT_LE(figure, 8u << 20);
  ASSERT_EQ(drender_ExitDisplayMode(), 1u);
  ASSERT_EQ(drender_InitDisplayMode(640, 480, 0x115), 1u);
  ASSERT_EQ(drender_GetTextureMemory(&figure), 1u);
  uint32_t all = 0;
  ASSERT_EQ(drender_AvailableTextureMemory(&all), 1u);
  EXPECT_EQ(figure, all);
  EXPECT_GT(figure, 8u << 20);
}

TEST_F(DRenderTest, FlipRestoresALostPrimaryOnce) {
  open(640, 480, 0x15);
  // Later counts are compared with this one, so presents made during set-up don't matter.
  const uint64_t shown = hostdd_TestPresentCount();
  hostdd_TestFailNext(HostDDOp::Flip, DDERR_SURFACELOST);
  EXPECT_EQ(drender_Flip(), 1u);
  // Exactly one more: the lost flip shows nothing, then the restore and the repeated flip show one
  // picture.
  EXPECT_EQ(hostdd_TestPresentCount(), shown + 1);
  EXPECT_TRUE(log.all().empty());

  hostdd_TestFailNext(HostDDOp::Flip, DDERR_SURFACELOST);
  // Both failures wait at once, each for its own operation: the flip reports the loss, then the
  // restore that answers it fails and drender_Flip gives up.
  hostdd_TestFailNext(HostDDOp::Restore, DDERR_GENERIC);
  EXPECT_EQ(drender_Flip(), 0u);
  EXPECT_TRUE(log.contains("drender_Flip: Surface Lost, Restore failed"));

  log.clear();
  // Restore would succeed here, so the 0 below shows that an error other than a lost surface is
  // not retried.
  hostdd_TestFailNext(HostDDOp::Flip, DDERR_GENERIC);
  EXPECT_EQ(drender_Flip(), 0u);
  EXPECT_TRUE(log.contains("drender_Flip: "));
  EXPECT_TRUE(log.contains("DDERR_GENERIC"));

  // A whole lost chain (focus loss) is restored by the flip as well.
  hostdd_MarkAllSurfacesLost();
  EXPECT_EQ(drender_Flip(), 1u);
}

TEST_F(DRenderTest, FrontBufferLockClearAndUnlock) {
  open(640, 480, 0x15);
  // Right and bottom lie outside the box: it covers columns 10 to 29 and rows 20 to 39. Hence
  // pixel (29, 39) has the box colour and (30, 39) the background.
  RECT box{10, 20, 30, 40};
  ASSERT_EQ(drender_ClearBackBuffer(nullptr, 0x001F), 1u);
  ASSERT_EQ(drender_ClearBackBuffer(&box, 0xF800), 1u);
  ASSERT_EQ(drender_Flip(), 1u);

  // The first lock reports a lost surface; the call must restore it and lock again to return 1.
  hostdd_TestFailNext(HostDDOp::Lock, DDERR_SURFACELOST);
  DRENDER_SCREEN screen{};
  ASSERT_EQ(drender_LockFrontBuffer(&screen), 1u);
  ASSERT_NE(screen.pixels, nullptr);
  EXPECT_EQ(screen.width, 640u);
  EXPECT_EQ(screen.height, 480u);
  // 640 pixels of 2 bytes. The masks are 5-6-5, so blue starts at bit 0, green at 5 and red at 5 +
  // 6 = 11; 0xF800 is full red and 0x001F full blue.
  EXPECT_EQ(screen.pitch, 1280u);
  EXPECT_EQ(screen.bitsPerPixel, 16u);
  EXPECT_EQ(screen.redBits, 5u);
  EXPECT_EQ(screen.greenBits, 6u);
  EXPECT_EQ(screen.blueBits, 5u);
  EXPECT_EQ(screen.alphaBits, 0u);
  EXPECT_EQ(screen.redShift, 11u);
  EXPECT_EQ(screen.greenShift, 5u);
  EXPECT_EQ(screen.blueShift, 0u);
  // Offsets are in bytes: pixel (10, 20) lies at 20 * 1280 + 10 * 2 = 25620. It reads through
  // screen.pixels, so it may be used only while the buffer is locked.
  auto pixel = [&](int x, int y) {
    uint16_t v;
    std::memcpy(&v, screen.pixels + y * screen.pitch + x * 2, 2);
    return v;
  };
  EXPECT_EQ(pixel(10, 20), 0xF800);
  EXPECT_EQ(pixel(29, 39), 0xF800);
  EXPECT_EQ(pixel(30, 39), 0x001F);
  EXPECT_EQ(pixel(0, 0), 0x001F);
  EXPECT_EQ(drender_UnlockFrontBuffer(), 1u);

  // Unlocking what is not locked is no failure and no message.
  log.clear();
  EXPECT_EQ(drender_UnlockFrontBuffer(), 1u);
  EXPECT_TRUE(log.all().empty());

  // A real error from Unlock, unlike the unlocked case above, does count as a failure and is
  // logged.
  hostdd_TestFailNext(HostDDOp::Unlock, DDERR_GENERIC);
  EXPECT_EQ(drender_UnlockFrontBuffer(), 0u);
  EXPECT_TRUE(log.contains("drender_UnlockFrontBuffer: "));

  hostdd_TestFailNext(HostDDOp::Blt, DDERR_GENERIC);
  EXPECT_EQ(drender_ClearFrontBuffer(nullptr, 0), 0u);
  EXPECT_TRUE(log.contains("drender_ClearFrontBuffer: Blitt failed"));

  hostdd_TestFailNext(HostDDOp::Lock, DDERR_SURFACELOST);
  hostdd_TestFailNext(HostDDOp::Restore, DDERR_GENERIC);
  EXPECT_EQ(drender_LockFrontBuffer(&screen), 0u);
  EXPECT_TRUE(log.contains("drender_LockFrontBuffer: Restore failed"));
}

TEST_F(DRenderTest, ScreenDescriptionOutlivesANewEnumeration) {
  open(800, 600, 0x19);
  ASSERT_EQ(drender_Enum(), 1u);  // frees and rebuilds every list
  // The answer must come from the layer's own copy; a pointer into the mode list taken at set-up
  // would now lead to freed memory.
  DRENDER_SCREEN screen{};
  ASSERT_EQ(drender_GetScreen(&screen), 1u);
  EXPECT_EQ(screen.width, 800u);
  EXPECT_EQ(screen.bitsPerPixel, 32u);
}

TEST_F(DRenderTest, ExitReleasesEverythingAndRunsItsHook) {
  drender_SetExitHook(countExitHook);
  // The exit must run the hook exactly once, so the count starts from 0 here.
  g_exitHookCalls = 0;
  open(640, 480, 0x15);
  DRENDER_SCREEN screen{};
  ASSERT_EQ(drender_LockFrontBuffer(&screen), 1u);  // left locked on purpose
  EXPECT_EQ(drender_Exit(), 1u);
  EXPECT_EQ(g_exitHookCalls, 1);
  // Checked here as well as in TearDown, because the open further down creates new objects. The
  // front buffer was still locked, so the lock must not keep its surface alive.
  EXPECT_EQ(hostdd_TestLiveObjects(), 0);
  EXPECT_EQ(drender_Initiated(), 0u);
  // A result of 0 means that nothing was enumerated any more, so drender_Exit has already freed
  // the lists.
  EXPECT_EQ(drender_EnumFree(), 0u);
  // And the layer opens again.
  open(640, 480, 0x15);
  EXPECT_EQ(drender_Initiated(), 1u);
}

}  // namespace
