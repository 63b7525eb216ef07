// The display layer: flip chain, surfaces, budget, enumeration tables,
// lost surfaces, scenes, reference counts and drawing through the
// rasteriser, all headless.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "Host/Display/HostDisplay.h"
#include "Host/Display/HostDisplayTest.h"
#include "Host/Display/Raster/HostRaster.h"
#include "Host/Window/HostWindow.h"
#include "Host/Window/HostWindowPresent.h"
#include "Host/Window/HostWindowTest.h"

namespace {

// Drives the DirectDraw and Direct3D facade headless through its COM-style interfaces and checks
// return codes, raw pixels and the number of live objects. The fixture holds the usual set of
// objects: Open builds the device, flip chain and optional z-buffer, a test draws into the back
// buffer and flips or locks to see the result, and Close releases everything. Hooks with the
// hostdd_Test prefix replace the mode and driver tables, inject a failure into the next call of
// one kind, or expose presented frames and draw records. That state is global, so it is reset
// before and after a test. Objects a test makes itself must be released by it, or the live count
// at the end will not match.
class HostDisplay : public ::testing::Test {
 protected:
  // The video driver is chosen before anything can open a window. The live count is taken after
  // the reset, so it is the baseline for this test alone. The mode list includes 64x32, which
  // keeps the flip-chain tests small enough to reason about single pixels.
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    hostdd_TestReset();
    liveAtStart = hostdd_TestLiveObjects();
    hostdd_TestSetModes({{640, 480, 16}, {640, 480, 32}, {320, 200, 16}, {64, 32, 32}, {64, 32, 16}});
  }
  // Objects are released before the count is compared, and the tables are reset last so that the
  // next test does not inherit them.
  void TearDown() override {
    Close();
    EXPECT_EQ(hostdd_TestLiveObjects(), liveAtStart) << "objects left alive";
    hostdd_TestReset();
  }

  // Accepts null and clears the pointer after the release, so Close can run after a partial Open,
  // or a second time after a test has called it itself.
  template <class T>
  static void Rel(T*& p) {
    if (p) p->Release();
    p = nullptr;
  }

  // Opens the device the way the engine does: mode, flip chain, z-buffer,
  // Direct3D device on the primary, viewport, back buffer as target.
  void Open(DWORD w, DWORD h, DWORD bpp, DWORD backs, bool zbuf = true) {
    ASSERT_EQ(DirectDrawCreate(nullptr, &dd, nullptr), DD_OK);
    ASSERT_EQ(dd->QueryInterface(IID_IDirectDraw4, (void**)&dd4), DD_OK);
    // No window is given: the mode, the flip chain and drawing work without one in these tests.
    ASSERT_EQ(dd4->SetCooperativeLevel(nullptr, 0x813), DD_OK);
    ASSERT_EQ(dd4->QueryInterface(IID_IDirect3D3, (void**)&d3d), DD_OK);
    // The mode comes before the primary surface, whose description below gives no size or pixel
    // format: both follow from the mode.
    ASSERT_EQ(dd->SetDisplayMode(w, h, bpp), DD_OK);
    DDSURFACEDESC2 d{};
    d.dwSize = sizeof(d);
    d.dwFlags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
    d.ddsCaps.dwCaps = 0x6218;
    d.dwBackBufferCount = backs;
    ASSERT_EQ(dd4->CreateSurface(&d, &primary, nullptr), DD_OK);
    DDSCAPS2 bc{DDSCAPS_BACKBUFFER, 0, 0, 0};
    // GetAttachedSurface hands out a reference of its own, which Close gives back separately from
    // the primary's.
    ASSERT_EQ(primary->GetAttachedSurface(&bc, &back), DD_OK);
    if (zbuf) {
      DDSURFACEDESC2 z{};
      z.dwSize = sizeof(z);
      z.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
      z.dwWidth = w;
      z.dwHeight = h;
      z.ddsCaps.dwCaps = DDSCAPS_ZBUFFER | DDSCAPS_VIDEOMEMORY;
      z.ddpfPixelFormat = hostdd_ZFormat(16, 0);
      ASSERT_EQ(dd4->CreateSurface(&z, &zbuffer, nullptr), DD_OK);
      // The z-buffer hangs on the back buffer, which becomes the render target at the end. Without
      // this step the depth tests would have nothing to compare with.
      ASSERT_EQ(back->AddAttachedSurface(zbuffer), DD_OK);
    }
    ASSERT_EQ(d3d->CreateDevice(IID_IDirect3DHALDevice, primary, &dev, nullptr), D3D_OK);
    ASSERT_EQ(d3d->CreateViewport(&vp, nullptr), D3D_OK);
    ASSERT_EQ(dev->AddViewport(vp), D3D_OK);
    // Position and size in pixels come first, then the clip volume, then the depth range 0 to 1.
    D3DVIEWPORT2 v{sizeof(D3DVIEWPORT2), 0, 0, w, h, 0.0f, 0.0f, (float)w, (float)h, 0.0f, 1.0f};
    ASSERT_EQ(vp->SetViewport2(&v), D3D_OK);
    ASSERT_EQ(dev->SetCurrentViewport(vp), D3D_OK);
    // The device was created on the primary, so drawing has to be redirected to the back buffer
    // before the first scene.
    ASSERT_EQ(dev->SetRenderTarget(back, 0), D3D_OK);
  }

  // Releases the viewport and device first, then the surfaces they use, then the interfaces
  // everything was created from.
  void Close() {
    Rel(vp);
    Rel(dev);
    Rel(zbuffer);
    Rel(back);
    Rel(primary);
    Rel(d3d);
    Rel(dd4);
    Rel(dd);
  }

  // The colour is a raw value in the surface's own format: 0xF800 is red on a 16-bit 565 surface.
  // A null rectangle fills the whole surface.
  HRESULT Fill(IDirectDrawSurface4* s, DWORD colour, RECT* r = nullptr) {
    DDBLTFX fx{};
    fx.dwSize = sizeof(fx);
    fx.dwFillColor = colour;
    return s->Blt(r, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx);
  }

  // Reads pixel (x, y) of a surface as its raw value.
  static DWORD Pixel(IDirectDrawSurface4* s, int x, int y) {
    DDSURFACEDESC2 d{};
    d.dwSize = sizeof(d);
    EXPECT_EQ(s->Lock(nullptr, &d, DDLOCK_WAIT, nullptr), DD_OK);
    // The failed EXPECT above does not stop the function, so a refused lock must leave here before
    // the null pointer is read. The marker value makes the caller's comparison fail visibly.
    if (!d.lpSurface) return 0xDEADBEEF;
    // Rows are stepped by the pitch in bytes, not by width times pixel size.
    const uint8_t* row = (const uint8_t*)d.lpSurface + (size_t)y * d.lPitch;
    DWORD v = 0;
    // A 16-bit pixel is zero-extended; any other depth is read as four bytes, so 8-bit surfaces
    // must not be passed in.
    if (d.ddpfPixelFormat.dwRGBBitCount == 16) {
      uint16_t p;
      std::memcpy(&p, row + x * 2, 2);
      v = p;
    } else {
      std::memcpy(&v, row + x * 4, 4);
    }
    EXPECT_EQ(s->Unlock(nullptr), DD_OK);
    return v;
  }

  // A texture surface (video or system memory) with an optional mip chain.
  IDirectDrawSurface4* Texture(DWORD w, DWORD h, const DDPIXELFORMAT& pf, bool video, DWORD levels,
                               HRESULT expect = DD_OK, DWORD extraCaps = 0) {
    // Zero levels means a plain texture without the mip flags; a non-zero count asks for a complex
    // mip chain. The caller owns the returned surface. When a failure code is expected the result
    // stays null, which the refusal tests check.
    DDSURFACEDESC2 d{};
    d.dwSize = sizeof(d);
    d.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT | (levels ? DDSD_MIPMAPCOUNT : 0);
    d.dwWidth = w;
    d.dwHeight = h;
    d.dwMipMapCount = levels;
    d.ddpfPixelFormat = pf;
    d.ddsCaps.dwCaps = DDSCAPS_TEXTURE | extraCaps |
                       (video ? DDSCAPS_VIDEOMEMORY | DDSCAPS_ALLOCONLOAD : DDSCAPS_SYSTEMMEMORY) |
                       (levels ? DDSCAPS_MIPMAP | DDSCAPS_COMPLEX : 0);
    IDirectDrawSurface4* s = nullptr;
    EXPECT_EQ(dd4->CreateSurface(&d, &s, nullptr), expect);
    return s;
  }

  // Returns the free bytes of the memory the caps select. Asking for local video memory gives the
  // local part, and leaving that flag out gives the total.
  DWORD FreeVid(DWORD caps) {
    DDSCAPS2 c{caps, 0, 0, 0};
    DWORD total = 0, free = 0;
    EXPECT_EQ(dd4->GetAvailableVidMem(&c, &total, &free), DD_OK);
    return free;
  }

  // Number of live facade objects when the test began. TearDown expects the same number once Close
  // has run.
  int liveAtStart = 0;
  IDirectDraw* dd = nullptr;
  IDirectDraw4* dd4 = nullptr;
  IDirect3D3* d3d = nullptr;
  IDirectDrawSurface4* primary = nullptr;
  IDirectDrawSurface4* back = nullptr;
  IDirectDrawSurface4* zbuffer = nullptr;
  IDirect3DDevice3* dev = nullptr;
  IDirect3DViewport3* vp = nullptr;
};

const DDPIXELFORMAT kA8888 = hostdd_RgbFormat(32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000u);
const DDPIXELFORMAT kRgb565 = hostdd_RgbFormat(16, 0xF800, 0x07E0, 0x001F, 0);

// ---- flip chain -------------------------------------------------------------

struct ChainCase {
  DWORD bpp;
  // Back buffers behind the front one, so the chain has backs + 1 pixel blocks.
  DWORD backs;
  DWORD colours[3];  // raw pixel values drawn before successive flips
};

// Runs the same flip test over both colour depths with one and with two back buffers.
class HostDisplayChain : public HostDisplay, public ::testing::WithParamInterface<ChainCase> {};

TEST_P(HostDisplayChain, FillLockFlipAndReadFront) {
  const ChainCase& c = GetParam();
  Open(64, 32, c.bpp, c.backs);
  // Without this the presented frame's pixels need not be kept, and their size is checked in the
  // loop.
  hostdd_TestSetKeepFrames(true);

  DDSURFACEDESC2 d{};
  d.dwSize = sizeof(d);
  ASSERT_EQ(back->Lock(nullptr, &d, DDLOCK_WAIT, nullptr), DD_OK);
  EXPECT_EQ(d.dwWidth, 64u);
  EXPECT_EQ(d.dwHeight, 32u);
  // Rows are packed without padding: 64 pixels take 128 bytes at 16 bits and 256 at 32.
  EXPECT_EQ(d.lPitch, (LONG)(64 * c.bpp / 8));
  EXPECT_EQ(d.ddpfPixelFormat.dwRGBBitCount, c.bpp);
  EXPECT_EQ(d.ddpfPixelFormat.dwRBitMask, c.bpp == 16 ? 0xF800u : 0xFF0000u);
  ASSERT_EQ(back->Unlock(nullptr), DD_OK);

  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(Fill(back, c.colours[i]), DD_OK);
    // Right and bottom are exclusive: the rectangle covers x 5 to 8 and y 6 to 7. So (5, 6) shows
    // 0x1234 below while (9, 6) keeps the base colour.
    RECT r{5, 6, 9, 8};
    ASSERT_EQ(Fill(back, 0x1234, &r), DD_OK);
    EXPECT_EQ(Pixel(back, 0, 0), c.colours[i]);
    ASSERT_EQ(primary->Flip(nullptr, DDFLIP_WAIT), DD_OK);
    // The front buffer holds the picture just presented, partial fill included.
    EXPECT_EQ(Pixel(primary, 63, 31), c.colours[i]);
    EXPECT_EQ(Pixel(primary, 5, 6), 0x1234u);
    EXPECT_EQ(Pixel(primary, 9, 6), c.colours[i]);
    // Fetched again after each flip, so the checks are about the frame just presented.
    const HostDDFrame& f = hostdd_TestLastPresented();
    EXPECT_EQ(f.width, 64u);
    EXPECT_EQ(f.bitsPerPixel, c.bpp);
    ASSERT_EQ(f.pixels.size(), (size_t)64 * 32 * c.bpp / 8);
  }
  EXPECT_EQ(hostdd_TestPresentCount(), 3u);
  // The buffers rotate: after backs + 1 flips the back buffer holds the
  // picture drawn before the first flip again (0 for the never-drawn front).
  DWORD expectBack = c.backs == 1 ? c.colours[1] : c.colours[0];
  // With one back buffer, blocks A (front) and B (back) alternate: B gets colour 0, A colour 1, B
  // colour 2, and the last flip leaves A with colour 1 at the back. With two, the third draw lands
  // in the original front block, and the last flip brings round the block that holds colour 0.
  EXPECT_EQ(Pixel(back, 0, 0), expectBack);
}

INSTANTIATE_TEST_SUITE_P(Depths, HostDisplayChain,
                         ::testing::Values(ChainCase{16, 1, {0xF800, 0x07E0, 0x001F}},
                                           ChainCase{16, 2, {0xF800, 0x07E0, 0x001F}},
                                           ChainCase{32, 1, {0xFF0000, 0x00FF00, 0x0000FF}},
                                           ChainCase{32, 2, {0xFF0000, 0x00FF00, 0x0000FF}}));

TEST_F(HostDisplay, PrimaryWithoutBackBuffersCannotFlip) {
  ASSERT_EQ(DirectDrawCreate(nullptr, &dd, nullptr), DD_OK);
  ASSERT_EQ(dd->QueryInterface(IID_IDirectDraw4, (void**)&dd4), DD_OK);
  ASSERT_EQ(dd->SetDisplayMode(640, 480, 16), DD_OK);
  DDSURFACEDESC2 d{};
  // The count field is marked valid and set to zero, which asks for a primary with nothing to flip
  // to.
  d.dwFlags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
  d.ddsCaps.dwCaps = 0x6218;
  d.dwBackBufferCount = 0;
  ASSERT_EQ(dd4->CreateSurface(&d, &primary, nullptr), DD_OK);
  DDSCAPS2 bc{DDSCAPS_BACKBUFFER, 0, 0, 0};
  EXPECT_EQ(primary->GetAttachedSurface(&bc, &back), DDERR_NOTFOUND);
  // A failed lookup must leave the pointer null, since Close will release whatever it holds.
  EXPECT_EQ(back, nullptr);
  EXPECT_EQ(primary->Flip(nullptr, DDFLIP_WAIT), DDERR_NOTFLIPPABLE);
  // One primary per DirectDraw object.
  IDirectDrawSurface4* second = nullptr;
  // Refused while the first primary is still held. Nothing is written to second, so there is
  // nothing to release.
  EXPECT_EQ(dd4->CreateSurface(&d, &second, nullptr), DDERR_PRIMARYSURFACEALREADYEXISTS);
}

TEST_F(HostDisplay, SetDisplayModeAcceptsListedModesOnly) {
  ASSERT_EQ(DirectDrawCreate(nullptr, &dd, nullptr), DD_OK);
  EXPECT_EQ(dd->SetDisplayMode(640, 480, 16), DD_OK);
  // 640x480 is listed, but at 16 and 32 bits, so the depth counts as part of the match.
  EXPECT_EQ(dd->SetDisplayMode(640, 480, 24), DDERR_INVALIDMODE);
  EXPECT_EQ(dd->SetDisplayMode(1000, 480, 16), DDERR_INVALIDMODE);
  // The injected failure is used up by one call: valid arguments fail once, then the same call
  // succeeds.
  hostdd_TestFailNext(HostDDOp::SetDisplayMode, DDERR_GENERIC);
  EXPECT_EQ(dd->SetDisplayMode(640, 480, 16), DDERR_GENERIC);
  EXPECT_EQ(dd->SetDisplayMode(640, 480, 16), DD_OK);
}

// ---- blits and locks -----------------------------------------------------------

TEST_F(HostDisplay, BltRectanglesOutsideTheSurfaceAreRefused) {
  Open(64, 32, 16, 1);
  // Edges may touch the surface's size (64, 32) but not pass it. A rectangle with equal edges is
  // accepted and draws nothing, while swapped edges, as in 8 to 4, are an error.
  struct {
    RECT r;
    HRESULT expect;
  } cases[] = {
      {{0, 0, 64, 32}, DD_OK},       {{10, 10, 10, 20}, DD_OK},     // empty: nothing
      {{-1, 0, 5, 5}, DDERR_INVALIDRECT}, {{0, 0, 65, 5}, DDERR_INVALIDRECT},
      {{0, 0, 5, 33}, DDERR_INVALIDRECT}, {{8, 0, 4, 5}, DDERR_INVALIDRECT},
      {{0, 9, 5, 3}, DDERR_INVALIDRECT},
  };
  for (auto& c : cases) {
    RECT r = c.r;
    EXPECT_EQ(Fill(back, 0x1111, &r), c.expect) << r.left << "," << r.top << "," << r.right << "," << r.bottom;
  }
  DDBLTFX fx{};
  // A colour fill needs the effects structure that carries the colour. The next call has the
  // structure but neither the fill flag nor a source surface, so it asks for no operation.
  EXPECT_EQ(back->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL, nullptr), DDERR_INVALIDPARAMS);
  EXPECT_EQ(back->Blt(nullptr, nullptr, nullptr, DDBLT_WAIT, &fx), DDERR_INVALIDPARAMS);
  RECT bad{60, 0, 70, 4};
  DDSURFACEDESC2 d{};
  // Starts inside the surface but ends at x = 70, past the 64-pixel width. Lock applies the same
  // bounds rule as Blt.
  EXPECT_EQ(back->Lock(&bad, &d, DDLOCK_WAIT, nullptr), DDERR_INVALIDRECT);
}

TEST_F(HostDisplay, BltCopiesAndStretchesPlainSurfaces) {
  Open(64, 32, 16, 1);
  DDSURFACEDESC2 d{};
  d.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
  d.dwWidth = 4;
  d.dwHeight = 2;
  d.ddpfPixelFormat = kRgb565;
  d.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
  IDirectDrawSurface4* src = nullptr;
  ASSERT_EQ(dd4->CreateSurface(&d, &src, nullptr), DD_OK);
  // The 4x2 source becomes two columns of 0xAAAA followed by two of 0x5555, so the position of the
  // seam shows how coordinates were mapped.
  RECT left{0, 0, 2, 2}, right{2, 0, 4, 2};
  ASSERT_EQ(Fill(src, 0xAAAA, &left), DD_OK);
  ASSERT_EQ(Fill(src, 0x5555, &right), DD_OK);

  // Same size as the source, so it is copied unscaled: target x 11 reads source column 1 and x 12
  // column 2. Pixel 14 lies just outside and stays zero.
  RECT same{10, 10, 14, 12};
  ASSERT_EQ(back->Blt(&same, src, nullptr, DDBLT_WAIT, nullptr), DD_OK);
  EXPECT_EQ(Pixel(back, 11, 11), 0xAAAAu);
  EXPECT_EQ(Pixel(back, 12, 10), 0x5555u);
  EXPECT_EQ(Pixel(back, 14, 10), 0u);
  // Doubled in both directions: each source pixel covers 2×2.
  RECT big{20, 4, 28, 8};
  // Target x 23 maps to source column (23 - 20) / 2 = 1 and x 24 to column 2, so the seam falls
  // exactly between them.
  ASSERT_EQ(back->Blt(&big, src, nullptr, DDBLT_WAIT, nullptr), DD_OK);
  EXPECT_EQ(Pixel(back, 23, 7), 0xAAAAu);
  EXPECT_EQ(Pixel(back, 24, 4), 0x5555u);
  EXPECT_EQ(Pixel(back, 28, 4), 0u);

  // Five columns are asked of a four-column source. Source rectangles are checked as target ones
  // are.
  RECT outside{0, 0, 5, 2};
  EXPECT_EQ(back->Blt(&same, src, &outside, DDBLT_WAIT, nullptr), DDERR_INVALIDRECT);
  // The same description is reused with a 32-bit format: Blt does not convert between pixel
  // formats, it refuses.
  d.ddpfPixelFormat = kA8888;
  IDirectDrawSurface4* other = nullptr;
  ASSERT_EQ(dd4->CreateSurface(&d, &other, nullptr), DD_OK);
  EXPECT_EQ(back->Blt(&same, other, nullptr, DDBLT_WAIT, nullptr), DDERR_INVALIDPIXELFORMAT);
  other->Release();
  src->Release();
}

TEST_F(HostDisplay, LockPairing) {
  Open(64, 32, 32, 1);
  EXPECT_EQ(primary->Unlock(nullptr), DDERR_NOTLOCKED);
  DDSURFACEDESC2 d{};
  ASSERT_EQ(primary->Lock(nullptr, &d, DDLOCK_WAIT, nullptr), DD_OK);
  DDSURFACEDESC2 d2{};
  // A second lock is refused with a description of its own, so the first lock's data is left
  // alone.
  EXPECT_EQ(primary->Lock(nullptr, &d2, DDLOCK_WAIT, nullptr), DDERR_SURFACEBUSY);
  // A flip while the front buffer is locked (a screenshot) is refused, and
  // works again once it is unlocked.
  EXPECT_EQ(primary->Flip(nullptr, DDFLIP_WAIT), DDERR_SURFACEBUSY);
  // A fill is a write to the surface and is refused for the same reason as the flip.
  EXPECT_EQ(Fill(primary, 0), DDERR_SURFACEBUSY);
  EXPECT_EQ(primary->Unlock(nullptr), DD_OK);
  EXPECT_EQ(primary->Unlock(nullptr), DDERR_NOTLOCKED);
  EXPECT_EQ(primary->Flip(nullptr, DDFLIP_WAIT), DD_OK);
  // A lock that fails must not count as held, which the unlock answering NOTLOCKED proves.
  hostdd_TestFailNext(HostDDOp::Lock, DDERR_WASSTILLDRAWING);
  EXPECT_EQ(primary->Lock(nullptr, &d, DDLOCK_WAIT, nullptr), DDERR_WASSTILLDRAWING);
  EXPECT_EQ(primary->Unlock(nullptr), DDERR_NOTLOCKED);
}

TEST_F(HostDisplay, AbsurdSizesAndFormatsAreRefused) {
  Open(64, 32, 16, 1);
  // At two bytes a pixel this is 8 MiB, well within the default budget of 64 MiB, so the refusal
  // comes from the side length and not from the memory left.
  IDirectDrawSurface4* s = Texture(1u << 20, 4, kRgb565, true, 0, DDERR_OUTOFVIDEOMEMORY);
  EXPECT_EQ(s, nullptr);
  // In 32-bit arithmetic these sides multiply to 1, and the byte size to 4, so a wrapped product
  // would look like a tiny surface. The request has to be refused, not allocated small.
  EXPECT_EQ(Texture(0xFFFFFFFFu, 0xFFFFFFFFu, kA8888, false, 0, DDERR_OUTOFMEMORY), nullptr);
  EXPECT_EQ(Texture(16384, 16384, kA8888, false, 0, DDERR_OUTOFMEMORY), nullptr);  // 1 GiB
  EXPECT_EQ(Texture(8, 8, kRgb565, true, 5, DDERR_INVALIDPARAMS), nullptr);  // 8,4,2,1: 4 levels
  EXPECT_EQ(Texture(0, 8, kRgb565, true, 0, DDERR_INVALIDPARAMS), nullptr);
  // A bump-map format has a plausible bit count but is not a colour format, so the flags must be
  // examined too.
  DDPIXELFORMAT bump{};
  bump.dwSize = sizeof(bump);
  bump.dwFlags = DDPF_BUMPDUDV;
  bump.dwRGBBitCount = 16;
  EXPECT_EQ(Texture(8, 8, bump, true, 0, DDERR_INVALIDPIXELFORMAT), nullptr);
  EXPECT_EQ(Texture(8, 8, hostdd_RgbFormat(24, 0xFF0000, 0xFF00, 0xFF, 0), true, 0,
                    DDERR_INVALIDPIXELFORMAT),
            nullptr);
  // The same 8x8 request fails once by injection and then succeeds, which shows that the failure
  // left nothing behind to block it.
  hostdd_TestFailNext(HostDDOp::CreateSurface, DDERR_OUTOFVIDEOMEMORY);
  EXPECT_EQ(Texture(8, 8, kRgb565, true, 0, DDERR_OUTOFVIDEOMEMORY), nullptr);
  s = Texture(8, 8, kRgb565, true, 0);
  ASSERT_NE(s, nullptr);
  s->Release();
}

// ---- video budget -------------------------------------------------------------

TEST_F(HostDisplay, VideoTexturesTakeFromTheBudgetAndReleaseGivesBack) {
  Open(64, 32, 16, 1);
  // The two cap sets differ in the local flag alone: the first measures local memory, the second
  // local and non-local together.
  const DWORD local = DDSCAPS_TEXTURE | DDSCAPS_VIDEOMEMORY | DDSCAPS_LOCALVIDMEM;
  const DWORD all = DDSCAPS_TEXTURE | DDSCAPS_VIDEOMEMORY;
  EXPECT_EQ(FreeVid(local), 32u << 20);
  EXPECT_EQ(FreeVid(all), 64u << 20);
  EXPECT_EQ(FreeVid(DDSCAPS_VIDEOMEMORY | DDSCAPS_LOCALVIDMEM), 32u << 20);

  // 256×256 16-bit with 7 levels (256 down to 4) uses 174752 bytes.
  IDirectDrawSurface4* t = Texture(256, 256, kRgb565, true, 7, DD_OK, DDSCAPS_LOCALVIDMEM);
  // The seven levels hold 65536 + 16384 + 4096 + 1024 + 256 + 64 + 16 = 87376 texels, at two bytes
  // each.
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(FreeVid(local), (32u << 20) - 174752u);
  EXPECT_EQ(FreeVid(all), (64u << 20) - 174752u);
  // The same chain in system memory must leave the video figures untouched.
  IDirectDrawSurface4* sys = Texture(256, 256, kRgb565, false, 7);
  EXPECT_EQ(FreeVid(all), (64u << 20) - 174752u);  // system memory is free
  t->Release();
  sys->Release();
  EXPECT_EQ(FreeVid(local), 32u << 20);

  // A small budget: local runs out first; a texture allowed into non-local
  // memory still fits until everything is used.
  hostdd_TestSetVideoBudget(3 * 2048, 5 * 2048);  // 32×32 16-bit = 2048 bytes
  // Local memory holds three textures of 2048 bytes and the total five. The three local ones use
  // up local memory, so a fourth is refused although 4096 bytes remain elsewhere. The two made
  // without the local flag take those, and the sixth finds nothing left.
  std::vector<IDirectDrawSurface4*> made;
  for (int i = 0; i < 3; ++i) made.push_back(Texture(32, 32, kRgb565, true, 0, DD_OK, DDSCAPS_LOCALVIDMEM));
  EXPECT_EQ(Texture(32, 32, kRgb565, true, 0, DDERR_OUTOFVIDEOMEMORY, DDSCAPS_LOCALVIDMEM), nullptr);
  made.push_back(Texture(32, 32, kRgb565, true, 0));
  made.push_back(Texture(32, 32, kRgb565, true, 0));
  EXPECT_EQ(Texture(32, 32, kRgb565, true, 0, DDERR_OUTOFVIDEOMEMORY), nullptr);
  EXPECT_EQ(FreeVid(all), 0u);
  for (IDirectDrawSurface4* s : made) {
    ASSERT_NE(s, nullptr);
    s->Release();
  }
  // Both counters return to their full size, so a release credits the pool the memory came from.
  EXPECT_EQ(FreeVid(all), 5u * 2048);
  EXPECT_EQ(FreeVid(local), 3u * 2048);

  DDSCAPS2 sysCaps{DDSCAPS_SYSTEMMEMORY, 0, 0, 0};
  DWORD free = 0;
  // System memory has no video budget to report, so the query is refused instead of answering
  // zero.
  EXPECT_EQ(dd4->GetAvailableVidMem(&sysCaps, nullptr, &free), DDERR_INVALIDCAPS);
  hostdd_TestFailNext(HostDDOp::GetAvailableVidMem, DDERR_GENERIC);
  DDSCAPS2 c{local, 0, 0, 0};
  EXPECT_EQ(dd4->GetAvailableVidMem(&c, nullptr, &free), DDERR_GENERIC);
}

// ---- enumeration ---------------------------------------------------------------

struct Driver {
  // Tells the default driver, which is enumerated with a null GUID, from a named one.
  bool hasGuid;
  std::string description, name;
};
// Copies the strings into the list given as context. The return value is true after the first
// entry and false after the second, so an enumeration over three drivers shows two.
BOOL CollectDriver(GUID* guid, char* description, char* name, LPVOID ctx) {
  auto* out = static_cast<std::vector<Driver>*>(ctx);
  out->push_back({guid != nullptr, description, name});
  return out->size() < 2;  // stop after two
}
HRESULT CollectMode(DDSURFACEDESC2* d, LPVOID ctx) {
  static_cast<std::vector<HostDDModeInfo>*>(ctx)->push_back(
      {d->dwWidth, d->dwHeight, d->ddpfPixelFormat.dwRGBBitCount});
  return DDENUMRET_OK;
}
HRESULT CollectFormat(DDPIXELFORMAT* pf, LPVOID ctx) {
  static_cast<std::vector<DDPIXELFORMAT>*>(ctx)->push_back(*pf);
  return D3DENUMRET_OK;
}
// Keeps the hardware description and leaves the second one empty. The GUID is copied too, as the
// tests pass it on to the z-buffer enumeration afterwards.
HRESULT CollectDevice(GUID* guid, char* description, char* name, D3DDEVICEDESC* hw, D3DDEVICEDESC*,
                      LPVOID ctx) {
  auto* out = static_cast<std::vector<HostDDDeviceInfo>*>(ctx);
  out->push_back({*guid, description, name, *hw, {}});
  return D3DENUMRET_OK;
}

TEST_F(HostDisplay, DefaultEnumeration) {
  // Undoes the short mode list from SetUp, because this test looks at the defaults.
  hostdd_TestReset();  // the default mode table too
  std::vector<Driver> drivers;
  ASSERT_EQ(DirectDrawEnumerateA(CollectDriver, &drivers), DD_OK);
  ASSERT_EQ(drivers.size(), 1u);
  EXPECT_FALSE(drivers[0].hasGuid);

  ASSERT_EQ(DirectDrawCreate(nullptr, &dd, nullptr), DD_OK);
  ASSERT_EQ(dd->QueryInterface(IID_IDirectDraw4, (void**)&dd4), DD_OK);
  DDDEVICEIDENTIFIER id;
  ASSERT_EQ(dd4->GetDeviceIdentifier(&id, DDGDI_GETHOSTIDENTIFIER), DD_OK);
  EXPECT_STREQ(id.szDescription, "software rasterizer");
  DDCAPS caps{}, hel{};
  // Both structures declare their size before the call, the usual DirectDraw way of telling the
  // callee which layout it is given.
  caps.dwSize = hel.dwSize = sizeof(DDCAPS);
  ASSERT_EQ(dd4->GetCaps(&caps, &hel), DD_OK);
  EXPECT_EQ(caps.dwCaps2 & DDCAPS2_WIDESURFACES, DDCAPS2_WIDESURFACES);

  std::vector<HostDDModeInfo> modes;
  DDSURFACEDESC2 filter{};
  filter.dwFlags = DDSD_CAPS;
  filter.ddsCaps.dwCaps = DDSCAPS_VIDEOMEMORY | DDSCAPS_PRIMARYSURFACE;
  ASSERT_EQ(dd4->EnumDisplayModes(0, &filter, &modes, CollectMode), DD_OK);
  // A lower bound and not an exact count, since the desktop size and the wide modes may follow the
  // six fixed ones.
  ASSERT_GE(modes.size(), 6u);
  const DWORD expect[6][3] = {{640, 480, 16}, {640, 480, 32}, {800, 600, 16},
                              {800, 600, 32}, {1024, 768, 16}, {1024, 768, 32}};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(modes[i].width, expect[i][0]);
    EXPECT_EQ(modes[i].height, expect[i][1]);
    EXPECT_EQ(modes[i].bitsPerPixel, expect[i][2]);
  }
  int dw = 0, dh = 0;
  // Runs where a desktop size can be read; that size has to appear in the list at one depth at
  // least.
  if (hostwin_DesktopSize(&dw, &dh)) {
    bool found = false;
    for (auto& m : modes) found |= (int)m.width == dw && (int)m.height == dh;
    EXPECT_TRUE(found) << "desktop size listed";
  }
  // Without a screen (the dummy driver here) the fixed list reaches the wide
  // sizes, so a headless run can pick them.
  if (!hostwin_HasScreen()) {
    // Counts the entries of that size, so a depth that is missing or listed twice is noticed.
    int wide = 0;
    for (auto& m : modes) wide += m.width == 1920 && m.height == 1080;
    EXPECT_EQ(wide, 2) << "1920x1080 at 16 and 32 bits";
    EXPECT_EQ(dd->SetDisplayMode(1920, 1080, 16), DD_OK);
  }

  ASSERT_EQ(dd4->QueryInterface(IID_IDirect3D3, (void**)&d3d), DD_OK);
  std::vector<HostDDDeviceInfo> devices;
  ASSERT_EQ(d3d->EnumDevices(CollectDevice, &devices), D3D_OK);
  ASSERT_EQ(devices.size(), 1u);
  EXPECT_NE(devices[0].hardware.dwFlags, 0u);
  // This bit must be clear, because non-square textures are in use: another test loads an 8x4
  // chain.
  EXPECT_EQ(devices[0].hardware.dpcTriCaps.dwTextureCaps & D3DPTEXTURECAPS_SQUAREONLY, 0u);
  EXPECT_EQ(devices[0].hardware.dwMinTextureWidth, 1u);
  EXPECT_EQ(devices[0].hardware.dwMaxTextureWidth, 2048u);
  EXPECT_EQ(devices[0].hardware.dwMaxTextureHeight, 2048u);

  std::vector<DDPIXELFORMAT> z;
  ASSERT_EQ(d3d->EnumZBufferFormats(devices[0].guid, CollectFormat, &z), D3D_OK);
  ASSERT_EQ(z.size(), 4u);
  // The last two formats share a depth figure of 32, and the stencil bits tell them apart. The
  // stencil field is read when its flag is set, and counts as zero otherwise.
  const DWORD depth[4] = {16, 24, 32, 32}, stencil[4] = {0, 0, 0, 8};
  for (int i = 0; i < 4; ++i) {
    EXPECT_TRUE(z[i].dwFlags & DDPF_ZBUFFER);
    EXPECT_EQ(z[i].dwZBufferBitDepth, depth[i]);
    EXPECT_EQ((z[i].dwFlags & DDPF_STENCILBUFFER) ? z[i].dwStencilBitDepth : 0u, stencil[i]);
  }
}

TEST_F(HostDisplay, TextureFormatsAreRgbOnlyUnlessPalettesAreOn) {
  Open(64, 32, 16, 1);
  std::vector<DDPIXELFORMAT> formats;
  ASSERT_EQ(dev->EnumTextureFormats(CollectFormat, &formats), D3D_OK);
  ASSERT_EQ(formats.size(), 6u);
  // (bits, r, g, b, a) of image formats 3, 4, 5, 6, 9 and 10.
  const DWORD expect[6][5] = {{16, 0xF800, 0x07E0, 0x1F, 0},      {16, 0x7C00, 0x03E0, 0x1F, 0},
                              {16, 0x7C00, 0x03E0, 0x1F, 0x8000}, {16, 0xF00, 0xF0, 0xF, 0xF000},
                              {32, 0xFF0000, 0xFF00, 0xFF, 0},    {32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000u}};
  for (int i = 0; i < 6; ++i) {
    EXPECT_TRUE(formats[i].dwFlags & DDPF_RGB);
    // The alpha flag must agree with the alpha mask: formats with a zero mask must not claim
    // alpha.
    EXPECT_EQ((formats[i].dwFlags & DDPF_ALPHAPIXELS) != 0, expect[i][4] != 0);
    EXPECT_EQ(formats[i].dwRGBBitCount, expect[i][0]);
    EXPECT_EQ(formats[i].dwRBitMask, expect[i][1]);
    EXPECT_EQ(formats[i].dwGBitMask, expect[i][2]);
    EXPECT_EQ(formats[i].dwBBitMask, expect[i][3]);
    EXPECT_EQ(formats[i].dwRGBAlphaBitMask, expect[i][4]);
  }
  // The switch adds the palette format as a seventh entry after the RGB ones, so their positions
  // do not move. The list is cleared first because the callback appends.
  hostdd_TestEnablePaletteTextures(true);
  formats.clear();
  ASSERT_EQ(dev->EnumTextureFormats(CollectFormat, &formats), D3D_OK);
  ASSERT_EQ(formats.size(), 7u);
  EXPECT_TRUE(formats[6].dwFlags & DDPF_PALETTEINDEXED8);
}

TEST_F(HostDisplay, ReplacedTables) {
  GUID second = {0x12345678, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
  // Builds three drivers from the default one: itself, a copy with its own GUID and names, and a
  // plain copy at the end that the collecting callback should not reach.
  std::vector<HostDDDriverInfo> drivers = hostdd_DefaultDrivers();
  drivers.push_back(drivers[0]);
  drivers[1].hasGuid = true;
  drivers[1].guid = second;
  drivers[1].description = "second";
  drivers[1].identifier = "second card";
  drivers[1].devices[0].hardware.dwFlags = 0;  // software only
  drivers.push_back(drivers[0]);
  hostdd_TestSetDrivers(drivers);
  // Deliberately unsorted, so the checks below show that modes are listed in table order: 1024
  // first and 800 last.
  hostdd_TestSetModes({{1024, 768, 16}, {640, 480, 16}, {800, 600, 16}});
  hostdd_TestSetZFormats({});

  std::vector<Driver> seen;
  ASSERT_EQ(DirectDrawEnumerateA(CollectDriver, &seen), DD_OK);
  ASSERT_EQ(seen.size(), 2u);  // the callback stopped the third
  EXPECT_TRUE(seen[1].hasGuid);
  EXPECT_EQ(seen[1].description, "second");

  // Opening by GUID must select the second entry, and its identifier and devices must follow.
  ASSERT_EQ(DirectDrawCreate(&second, &dd, nullptr), DD_OK);
  ASSERT_EQ(dd->QueryInterface(IID_IDirectDraw4, (void**)&dd4), DD_OK);
  DDDEVICEIDENTIFIER id;
  ASSERT_EQ(dd4->GetDeviceIdentifier(&id, DDGDI_GETHOSTIDENTIFIER), DD_OK);
  EXPECT_STREQ(id.szDescription, "second card");
  std::vector<HostDDModeInfo> modes;
  ASSERT_EQ(dd4->EnumDisplayModes(0, nullptr, &modes, CollectMode), DD_OK);
  ASSERT_EQ(modes.size(), 3u);
  EXPECT_EQ(modes[0].width, 1024u);
  EXPECT_EQ(modes[2].width, 800u);
  ASSERT_EQ(dd4->QueryInterface(IID_IDirect3D3, (void**)&d3d), DD_OK);
  std::vector<HostDDDeviceInfo> devices;
  ASSERT_EQ(d3d->EnumDevices(CollectDevice, &devices), D3D_OK);
  ASSERT_EQ(devices.size(), 1u);
  EXPECT_EQ(devices[0].hardware.dwFlags, 0u);
  std::vector<DDPIXELFORMAT> z;
  ASSERT_EQ(d3d->EnumZBufferFormats(devices[0].guid, CollectFormat, &z), D3D_OK);
  // An emptied format table is a successful enumeration that calls back zero times, not an error.
  EXPECT_TRUE(z.empty());

  // A GUID absent from the table gives an error and a null pointer. With an empty table even the
  // default driver cannot be opened.
  GUID unknown = {9, 9, 9, {9}};
  IDirectDraw* none = nullptr;
  EXPECT_EQ(DirectDrawCreate(&unknown, &none, nullptr), DDERR_INVALIDDIRECTDRAWGUID);
  EXPECT_EQ(none, nullptr);
  hostdd_TestSetDrivers({});
  EXPECT_EQ(DirectDrawCreate(nullptr, &none, nullptr), DDERR_INVALIDDIRECTDRAWGUID);
}

// ---- lost surfaces --------------------------------------------------------------

TEST_F(HostDisplay, InjectedLostFlipIsMendedByRestore) {
  Open(64, 32, 16, 2);
  hostdd_TestFailNext(HostDDOp::Flip, DDERR_SURFACELOST);
  EXPECT_EQ(primary->Flip(nullptr, DDFLIP_WAIT), DDERR_SURFACELOST);
  EXPECT_EQ(primary->Restore(), DD_OK);
  EXPECT_EQ(primary->Flip(nullptr, DDFLIP_WAIT), DD_OK);
  // The refused flip presented nothing, so the count covers the second one alone.
  EXPECT_EQ(hostdd_TestPresentCount(), 1u);
}

TEST_F(HostDisplay, FocusLossMarksVideoSurfacesLostUntilRestored) {
  Open(64, 32, 16, 1);
  // One texture in video memory and one in system memory: a focus loss takes the first and spares
  // the second.
  IDirectDrawSurface4* video = Texture(8, 8, kRgb565, true, 0);
  IDirectDrawSurface4* sys = Texture(8, 8, kRgb565, false, 0);
  hostdd_MarkAllSurfacesLost();

  DDSURFACEDESC2 d{};
  EXPECT_EQ(primary->IsLost(), DDERR_SURFACELOST);
  EXPECT_EQ(back->IsLost(), DDERR_SURFACELOST);
  EXPECT_EQ(video->IsLost(), DDERR_SURFACELOST);
  EXPECT_EQ(sys->IsLost(), DD_OK);
  EXPECT_EQ(primary->Lock(nullptr, &d, DDLOCK_WAIT, nullptr), DDERR_SURFACELOST);
  // A refused lock must not leave a pointer in the description, as callers may test that instead
  // of the return code.
  EXPECT_EQ(d.lpSurface, nullptr);
  EXPECT_EQ(Fill(back, 0), DDERR_SURFACELOST);
  EXPECT_EQ(primary->Flip(nullptr, DDFLIP_WAIT), DDERR_SURFACELOST);

  // A failed restore leaves the surface lost, so a caller can simply try again.
  hostdd_TestFailNext(HostDDOp::Restore, DDERR_GENERIC);
  EXPECT_EQ(primary->Restore(), DDERR_GENERIC);
  EXPECT_EQ(primary->IsLost(), DDERR_SURFACELOST);
  EXPECT_EQ(primary->Restore(), DD_OK);  // the whole flip chain comes back
  EXPECT_EQ(back->IsLost(), DD_OK);
  EXPECT_EQ(Fill(back, 0x42), DD_OK);
  EXPECT_EQ(primary->Flip(nullptr, DDFLIP_WAIT), DD_OK);
  // Restoring the primary brings back its own flip chain and no more. The texture has to be
  // restored by itself.
  EXPECT_EQ(video->IsLost(), DDERR_SURFACELOST);
  EXPECT_EQ(video->Restore(), DD_OK);
  EXPECT_EQ(video->IsLost(), DD_OK);
  // Textures come back as the texture manager restores them: the top level
  // is restored, then the whole chain is loaded again from system memory.
  IDirectDrawSurface4* videoChain = Texture(8, 8, kRgb565, true, 3);
  IDirectDrawSurface4* sysChain = Texture(8, 8, kRgb565, false, 3);
  IDirect3DTexture2 *videoTex = nullptr, *sysTex = nullptr;
  ASSERT_EQ(videoChain->QueryInterface(IID_IDirect3DTexture2, (void**)&videoTex), DD_OK);
  ASSERT_EQ(sysChain->QueryInterface(IID_IDirect3DTexture2, (void**)&sysTex), DD_OK);
  hostdd_MarkAllSurfacesLost();
  // Loading into a lost texture is refused even though the source is in system memory and intact.
  // One restore on the top level then makes the whole chain loadable.
  EXPECT_EQ(videoTex->Load(sysTex), DDERR_SURFACELOST);
  EXPECT_EQ(videoChain->Restore(), DD_OK);
  EXPECT_EQ(videoTex->Load(sysTex), D3D_OK);
  videoTex->Release();
  sysTex->Release();
  videoChain->Release();
  sysChain->Release();
  // The second mass loss took the flip chain as well, so it is restored before the lock below.
  EXPECT_EQ(primary->Restore(), DD_OK);

  // A surface that goes lost while locked unlocks with SURFACELOST.
  ASSERT_EQ(back->Lock(nullptr, &d, DDLOCK_WAIT, nullptr), DD_OK);
  // The primary is marked while its back buffer is locked, and the loss reaches the whole chain.
  // Unlock reports the loss but still ends the lock, as the second unlock shows.
  hostdd_TestMarkLost(primary);
  EXPECT_EQ(back->Unlock(nullptr), DDERR_SURFACELOST);
  EXPECT_EQ(back->Unlock(nullptr), DDERR_NOTLOCKED);
  video->Release();
  sys->Release();
}

LRESULT CALLBACK TestProc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProcA(w, m, wp, lp); }

TEST_F(HostDisplay, WindowFocusLossLosesTheFlipChainAndFramesArePresented) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = TestProc;
  wc.lpszClassName = "HostDisplayTest";
  ASSERT_NE(RegisterClassA(&wc), 0);
  HWND w = CreateWindowExA(0, "HostDisplayTest", "t", WS_POPUP | WS_VISIBLE, 0, 0, 64, 32, nullptr,
                           nullptr, nullptr, nullptr);
  ASSERT_NE(w, nullptr);
  ASSERT_EQ(DirectDrawCreate(nullptr, &dd, nullptr), DD_OK);
  ASSERT_EQ(dd->QueryInterface(IID_IDirectDraw4, (void**)&dd4), DD_OK);
  // A real window is passed here, unlike in Open, so that its focus events can reach the flip
  // chain.
  ASSERT_EQ(dd4->SetCooperativeLevel(w, DDSCL_FULLSCREEN | DDSCL_ALLOWREBOOT | DDSCL_EXCLUSIVE | DDSCL_FPUSETUP),
            DD_OK);
  ASSERT_EQ(dd->SetDisplayMode(64, 32, 32), DD_OK);
  DDSURFACEDESC2 d{};
  d.dwFlags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
  d.ddsCaps.dwCaps = 0x6218;
  d.dwBackBufferCount = 1;
  ASSERT_EQ(dd4->CreateSurface(&d, &primary, nullptr), DD_OK);
  EXPECT_EQ(primary->Flip(nullptr, DDFLIP_WAIT), DD_OK);

  MSG msg;
  // Focus is gained first, so that there is something to lose. An event takes effect once the
  // message loop has run, which is why the queue is emptied after each push.
  HOSTWIN_TEST_EVENT gained{HOSTWIN_TEST_FOCUS_GAINED, w, nullptr, 0, 0, 0, 0};
  HOSTWIN_TEST_EVENT lost{HOSTWIN_TEST_FOCUS_LOST, w, nullptr, 0, 0, 0, 0};
  ASSERT_TRUE(hostwin_TestPushEvent(gained));
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
  EXPECT_EQ(primary->IsLost(), DD_OK);
  ASSERT_TRUE(hostwin_TestPushEvent(lost));
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
  EXPECT_EQ(primary->IsLost(), DDERR_SURFACELOST);
  EXPECT_EQ(primary->Restore(), DD_OK);
  EXPECT_EQ(primary->Flip(nullptr, DDFLIP_WAIT), DD_OK);
  // The DirectDraw objects go before the window they were tied to. TearDown calls Close again,
  // which then finds null pointers.
  Close();
  DestroyWindow(w);
  UnregisterClassA("HostDisplayTest", nullptr);
}

// ---- scenes and drawing --------------------------------------------------------------

TEST_F(HostDisplay, SceneBrackets) {
  Open(64, 32, 16, 1);
  // Zeroed vertices are enough, because the draws in this test are expected to be refused.
  D3DTLVERTEX v[3] = {};
  EXPECT_EQ(dev->EndScene(), D3DERR_SCENE_NOT_IN_SCENE);
  EXPECT_EQ(dev->DrawPrimitive(D3DPT_TRIANGLELIST, D3DFVF_TLVERTEX, v, 3, 0), D3DERR_SCENE_NOT_IN_SCENE);
  ASSERT_EQ(dev->BeginScene(), D3D_OK);
  EXPECT_EQ(dev->BeginScene(), D3DERR_SCENE_IN_SCENE);
  EXPECT_EQ(dev->DrawPrimitive(D3DPT_TRIANGLELIST, 0x144, v, 3, 0), D3DERR_INVALIDVERTEXTYPE);
  EXPECT_EQ(dev->DrawPrimitive(D3DPT_POINTLIST, D3DFVF_TLVERTEX, v, 3, 0), D3DERR_INVALIDPRIMITIVETYPE);
  // Index 7 points past the three vertices. The whole call has to be refused before any vertex is
  // fetched.
  WORD bad[3] = {0, 1, 7};
  EXPECT_EQ(dev->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, D3DFVF_TLVERTEX, v, 3, bad, 3, 0),
            DDERR_INVALIDPARAMS);
  EXPECT_EQ(dev->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, D3DFVF_TLVERTEX, v, 3, nullptr, 3, 0),
            DDERR_INVALIDPARAMS);
  ASSERT_EQ(dev->EndScene(), D3D_OK);
  // A begin that fails leaves no scene open, so the next begin succeeds.
  hostdd_TestFailNext(HostDDOp::BeginScene, D3DERR_SCENE_BEGIN_FAILED);
  EXPECT_EQ(dev->BeginScene(), D3DERR_SCENE_BEGIN_FAILED);
  ASSERT_EQ(dev->BeginScene(), D3D_OK);
  // An end that fails leaves the scene open, so it can be ended again.
  hostdd_TestFailNext(HostDDOp::EndScene, D3DERR_SCENE_END_FAILED);
  EXPECT_EQ(dev->EndScene(), D3DERR_SCENE_END_FAILED);
  EXPECT_EQ(dev->EndScene(), D3D_OK);
}

// With the reciprocal w fixed at 1, texture coordinates vary linearly across the screen. The
// specular alpha of 0xFF means no fog.
D3DTLVERTEX V(float x, float y, float z, DWORD colour, float u, float v) {
  return D3DTLVERTEX{x, y, z, 1.0f, colour, 0xFF000000u, u, v};
}

TEST_F(HostDisplay, TexturedQuadAndDepthOrderThroughTheRasteriser) {
  Open(64, 32, 32, 1);
  IDirectDrawSurface4* sys = Texture(2, 2, kA8888, false, 0);
  IDirectDrawSurface4* vid = Texture(2, 2, kA8888, true, 0);
  ASSERT_TRUE(sys && vid);
  DDSURFACEDESC2 d{};
  ASSERT_EQ(sys->Lock(nullptr, &d, DDLOCK_WAIT | DDLOCK_WRITEONLY, nullptr), DD_OK);
  // Two texels of four bytes make a row, so the four values can be copied in one go without
  // stepping by the pitch.
  ASSERT_EQ(d.lPitch, 8);
  // Row order: red and green on top, blue and white below. Four distinct colours show a flip or a
  // swap of either axis.
  const uint32_t texels[4] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu};
  std::memcpy(d.lpSurface, texels, sizeof(texels));
  ASSERT_EQ(sys->Unlock(nullptr), DD_OK);
  IDirect3DTexture2 *sysTex = nullptr, *vidTex = nullptr;
  ASSERT_EQ(sys->QueryInterface(IID_IDirect3DTexture2, (void**)&sysTex), DD_OK);
  ASSERT_EQ(vid->QueryInterface(IID_IDirect3DTexture2, (void**)&vidTex), DD_OK);
  ASSERT_EQ(vidTex->Load(sysTex), D3D_OK);

  // Colour alone is filled. The z-buffer has just been created, and the quad at 0.5 must pass
  // against its initial contents.
  ASSERT_EQ(Fill(back, 0x00101010), DD_OK);
  ASSERT_EQ(dev->BeginScene(), D3D_OK);
  dev->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
  dev->SetTexture(0, vidTex);
  dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
  dev->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  dev->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
  // A textured quad over x 0..32, y 0..32 at depth 0.5 (indexed, two triangles).
  D3DTLVERTEX quad[4] = {V(0, 0, 0.5f, 0xFFFFFFFF, 0, 0), V(32, 0, 0.5f, 0xFFFFFFFF, 1, 0),
                         V(32, 32, 0.5f, 0xFFFFFFFF, 1, 1), V(0, 32, 0.5f, 0xFFFFFFFF, 0, 1)};
  WORD idx[6] = {0, 1, 2, 0, 2, 3};
  ASSERT_EQ(dev->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, D3DFVF_TLVERTEX, quad, 4, idx, 6,
                                      D3DDP_DONOTLIGHT | D3DDP_DONOTUPDATEEXTENTS),
            D3D_OK);
  // An untextured grey triangle behind it (z 0.9) fails the depth test where
  // they overlap, and shows beside it.
  dev->SetTexture(0, nullptr);
  dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
  // Covers the pixels above the line y = x / 2, in part behind the quad and in part to the right
  // of it.
  D3DTLVERTEX behind[3] = {V(0, 0, 0.9f, 0xFF808080, 0, 0), V(64, 0, 0.9f, 0xFF808080, 0, 0),
                           V(64, 32, 0.9f, 0xFF808080, 0, 0)};
  ASSERT_EQ(dev->DrawPrimitive(D3DPT_TRIANGLELIST, D3DFVF_TLVERTEX, behind, 3, D3DDP_DONOTCLIP), D3D_OK);
  ASSERT_EQ(dev->EndScene(), D3D_OK);

  EXPECT_EQ(Pixel(back, 8, 8) & 0xFFFFFF, 0xFF0000u);
  // Here u is about 0.75 and v about 0.25, which selects the top right texel. The pixel also lies
  // inside the grey triangle (8 is less than 24 / 2), so it shows that the depth test hid the
  // later draw.
  EXPECT_EQ(Pixel(back, 24, 8) & 0xFFFFFF, 0x00FF00u);
  EXPECT_EQ(Pixel(back, 8, 24) & 0xFFFFFF, 0x0000FFu);
  EXPECT_EQ(Pixel(back, 24, 24) & 0xFFFFFF, 0xFFFFFFu);
  EXPECT_EQ(Pixel(back, 48, 4) & 0xFFFFFF, 0x808080u);
  EXPECT_EQ(Pixel(back, 40, 30) & 0xFFFFFF, 0x101010u);  // below the grey triangle's diagonal
  ASSERT_EQ(primary->Flip(nullptr, DDFLIP_WAIT), DD_OK);
  EXPECT_EQ(Pixel(primary, 24, 8) & 0xFFFFFF, 0x00FF00u);

  vidTex->Release();
  sysTex->Release();
  vid->Release();
  sys->Release();
}

// Writes one colour into every texel of a 32-bit texture.
void FillTexels(IDirectDrawSurface4* tex, uint32_t argb) {
  // Texels are written through a lock with the pitch taken from the description. The surface must
  // be 32 bits deep, as four bytes are stored per texel.
  DDSURFACEDESC2 d{};
  d.dwSize = sizeof(d);
  ASSERT_EQ(tex->Lock(nullptr, &d, DDLOCK_WAIT | DDLOCK_WRITEONLY, nullptr), DD_OK);
  for (DWORD y = 0; y < d.dwHeight; ++y)
    for (DWORD x = 0; x < d.dwWidth; ++x)
      std::memcpy((uint8_t*)d.lpSurface + (size_t)y * d.lPitch + x * 4, &argb, 4);
  ASSERT_EQ(tex->Unlock(nullptr), DD_OK);
}

// The back buffer's pixels as bytes.
std::vector<uint8_t> Snapshot(IDirectDrawSurface4* s) {
  DDSURFACEDESC2 d{};
  d.dwSize = sizeof(d);
  EXPECT_EQ(s->Lock(nullptr, &d, DDLOCK_WAIT, nullptr), DD_OK);
  // A refused lock has already been reported, and an empty result then differs from any real
  // picture.
  if (!d.lpSurface) return {};
  const uint8_t* p = (const uint8_t*)d.lpSurface;
  // Copies whole rows by pitch, so two snapshots compare byte for byte when they come from
  // surfaces of the same layout.
  std::vector<uint8_t> out(p, p + (size_t)d.lPitch * d.dwHeight);
  EXPECT_EQ(s->Unlock(nullptr), DD_OK);
  return out;
}

// Binds need no flush: a frame that changes texture every ten triangles
// draws the same bytes on one thread, on many, and with the queue finished
// after every bind.
TEST_F(HostDisplay, ManyTextureChangesDrawTheSamePixelsOnAnyThreadCount) {
  Open(640, 480, 32, 1, false);  // no z: overlaps keep draw order, which bands must keep too
  IDirectDrawSurface4* surfaces[6] = {};
  IDirect3DTexture2* textures[6] = {};
  for (int i = 0; i < 6; ++i) {
    surfaces[i] = Texture(4, 4, kA8888, true, 0);
    ASSERT_NE(surfaces[i], nullptr);
    // Red rises from 20 to 220 and green falls from 250 to 100 over the six textures, so a draw
    // that used the wrong one changes the bytes.
    FillTexels(surfaces[i], 0xFF000000u | (uint32_t)(40 * i + 20) << 16 | (uint32_t)(250 - 30 * i) << 8 | 0x55);
    ASSERT_EQ(surfaces[i]->QueryInterface(IID_IDirect3DTexture2, (void**)&textures[i]), DD_OK);
  }
  std::vector<D3DTLVERTEX> tris;
  // A fixed seed gives the same triangles on each run. The generator drops the low eight bits,
  // which vary least in this kind of sequence.
  uint32_t seed = 7;
  auto next = [&] { return (seed = seed * 1664525u + 1013904223u) >> 8; };
  for (int i = 0; i < 600; ++i) {
    // Positions reach 599 and 439 before the offsets are added, so some triangles run off the
    // right and bottom edges and are clipped.
    const float x = (float)(next() % 600), y = (float)(next() % 440), z = (float)(next() % 1000) / 1000.0f;
    tris.push_back(V(x, y, z, 0xFFFFFFFF, 0, 0));
    tris.push_back(V(x + 40 + (float)(next() % 60), y + 5, z, 0xFFC0C0C0, 1, 0));
    tris.push_back(V(x + 10, y + 30 + (float)(next() % 40), z, 0xFF808080, 0, 1));
  }
  // Draws the whole scene and returns its bytes. It starts with a fill and does not flip, so
  // successive calls draw into the same buffer from the same state and can be compared.
  auto frame = [&](uint32_t threads, bool flushEachBind) {
    raster_SetThreadCount(threads);
    EXPECT_EQ(Fill(back, 0), DD_OK);
    EXPECT_EQ(dev->BeginScene(), D3D_OK);
    // Steps by ten triangles, that is thirty vertices, and takes the six textures in turn.
    for (size_t t = 0; t < tris.size() / 3; t += 10) {
      EXPECT_EQ(dev->SetTexture(0, textures[(t / 10) % 6]), D3D_OK);
      if (flushEachBind) raster_Flush();
      EXPECT_EQ(dev->DrawPrimitive(D3DPT_TRIANGLELIST, D3DFVF_TLVERTEX, &tris[t * 3], 30, 0), D3D_OK);
    }
    EXPECT_EQ(dev->EndScene(), D3D_OK);
    return Snapshot(back);
  };
  const std::vector<uint8_t> one = frame(1, false);
  EXPECT_EQ(frame(4, false), one);
  EXPECT_EQ(frame(4, true), one);
  EXPECT_EQ(frame(0, false), one);
  raster_SetThreadCount(0);
  // The device holds a reference to the bound texture, which has to go before the live objects are
  // counted.
  ASSERT_EQ(dev->SetTexture(0, nullptr), D3D_OK);
  for (int i = 0; i < 6; ++i) {
    textures[i]->Release();
    surfaces[i]->Release();
  }
}

// A texture written or freed while a draw that uses it is queued: the draw
// still shows the texels it was made with (textures that no queued item
// uses are written and freed without waiting for the queue).
TEST_F(HostDisplay, TextureRelockedOrReleasedAfterADrawStillDrawsItsTexels) {
  Open(64, 32, 32, 1, false);
  IDirectDrawSurface4* kept = Texture(4, 4, kA8888, true, 0);
  IDirectDrawSurface4* dropped = Texture(4, 4, kA8888, true, 0);
  ASSERT_TRUE(kept && dropped);
  FillTexels(kept, 0xFFFF0000u);
  FillTexels(dropped, 0xFF00FF00u);
  IDirect3DTexture2 *keptTex = nullptr, *droppedTex = nullptr;
  ASSERT_EQ(kept->QueryInterface(IID_IDirect3DTexture2, (void**)&keptTex), DD_OK);
  ASSERT_EQ(dropped->QueryInterface(IID_IDirect3DTexture2, (void**)&droppedTex), DD_OK);
  // A 16x16 square with its left edge at x0, in the vertex order of a triangle fan.
  auto square = [&](float x0, D3DTLVERTEX* q) {
    q[0] = V(x0, 0, 0, 0xFFFFFFFF, 0, 0);
    q[1] = V(x0 + 16, 0, 0, 0xFFFFFFFF, 1, 0);
    q[2] = V(x0 + 16, 16, 0, 0xFFFFFFFF, 1, 1);
    q[3] = V(x0, 16, 0, 0xFFFFFFFF, 0, 1);
  };
  D3DTLVERTEX a[4], b[4], c[4];
  square(0, a);
  square(16, b);
  square(32, c);
  ASSERT_EQ(Fill(back, 0), DD_OK);
  ASSERT_EQ(dev->BeginScene(), D3D_OK);
  ASSERT_EQ(dev->SetTexture(0, keptTex), D3D_OK);
  ASSERT_EQ(dev->DrawPrimitive(D3DPT_TRIANGLEFAN, D3DFVF_TLVERTEX, a, 4, 0), D3D_OK);
  FillTexels(kept, 0xFF0000FFu);  // re-locked and rewritten right after the draw
  ASSERT_EQ(dev->DrawPrimitive(D3DPT_TRIANGLEFAN, D3DFVF_TLVERTEX, b, 4, 0), D3D_OK);
  ASSERT_EQ(dev->SetTexture(0, droppedTex), D3D_OK);
  ASSERT_EQ(dev->DrawPrimitive(D3DPT_TRIANGLEFAN, D3DFVF_TLVERTEX, c, 4, 0), D3D_OK);
  // Both of the test's references go while the texture is still bound, so the device's own is the
  // last one left.
  droppedTex->Release();
  dropped->Release();
  ASSERT_EQ(dev->SetTexture(0, nullptr), D3D_OK);  // the last reference: freed with the draw queued
  IDirectDrawSurface4* reused = Texture(4, 4, kA8888, true, 0);  // may take the freed block
  ASSERT_NE(reused, nullptr);
  // If the new texture took over the freed memory before the queued draw had run, the third square
  // would come out white instead of green.
  FillTexels(reused, 0xFFFFFFFFu);
  ASSERT_EQ(dev->EndScene(), D3D_OK);
  // One pixel from the middle of each square: red from before the rewrite, blue from after it, and
  // green from the texture that has been released.
  EXPECT_EQ(Pixel(back, 8, 8) & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(Pixel(back, 24, 8) & 0xFFFFFF, 0x0000FFu);
  EXPECT_EQ(Pixel(back, 40, 8) & 0xFFFFFF, 0x00FF00u);
  // A texture's fill is queued like a draw: a lock after it sees it done.
  ASSERT_EQ(Fill(reused, 0xFF00FFFFu), DD_OK);
  EXPECT_EQ(Pixel(reused, 1, 1), 0xFF00FFFFu);
  reused->Release();
  keptTex->Release();
  kept->Release();
}

// Pre-transformed vertices put pixel centres at integer positions, so the
// 2D layer's half-pixel offsets land where it means: a line from point (10, 5)
// to (20, 5), sent as (9.5, 4.5)-(19.5, 4.5), draws pixels 10..19 of row 5,
// and a bilinear quad of a 4x4 image at (8, 4), sent with its corners half a
// pixel up and left, shows each texel unblended on its own pixel.
TEST_F(HostDisplay, TwoDimensionalLinesAndBilinearQuadsLandOnTheirPixels) {
  Open(64, 32, 32, 1, false);
  IDirectDrawSurface4* image = Texture(4, 4, kA8888, true, 0);
  ASSERT_NE(image, nullptr);
  DDSURFACEDESC2 d{};
  d.dwSize = sizeof(d);
  ASSERT_EQ(image->Lock(nullptr, &d, DDLOCK_WAIT | DDLOCK_WRITEONLY, nullptr), DD_OK);
  // Texel (1, 2) gives red 70, green 140 and blue 150. Neighbours differ by 60 in red or green, so
  // even slight blending would show.
  auto texel = [](DWORD x, DWORD y) { return 0xFF000000u | (x * 60 + 10) << 16 | (y * 60 + 20) << 8 | ((x ^ y) * 50); };
  for (DWORD y = 0; y < 4; ++y)
    for (DWORD x = 0; x < 4; ++x) {
      const uint32_t t = texel(x, y);
      std::memcpy((uint8_t*)d.lpSurface + (size_t)y * d.lPitch + x * 4, &t, 4);
    }
  ASSERT_EQ(image->Unlock(nullptr), DD_OK);
  IDirect3DTexture2* tex = nullptr;
  ASSERT_EQ(image->QueryInterface(IID_IDirect3DTexture2, (void**)&tex), DD_OK);

  ASSERT_EQ(Fill(back, 0), DD_OK);
  ASSERT_EQ(dev->BeginScene(), D3D_OK);
  dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
  // The end point is exclusive: pixel 20 is left unlit, so lines joined end to end do not draw
  // their shared pixel twice.
  D3DTLVERTEX line[2] = {V(9.5f, 4.5f, 0, 0xFFFFFFFF, 0, 0), V(19.5f, 4.5f, 0, 0xFFFFFFFF, 0, 0)};
  ASSERT_EQ(dev->DrawPrimitive(D3DPT_LINELIST, D3DFVF_TLVERTEX, line, 2, 0), D3D_OK);
  ASSERT_EQ(dev->SetTexture(0, tex), D3D_OK);
  dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  dev->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  dev->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTFN_LINEAR);
  dev->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTFG_LINEAR);
  // Clamping keeps the border texels from blending with those on the opposite side, as wrapping
  // would.
  dev->SetTextureStageState(0, D3DTSS_ADDRESS, D3DTADDRESS_CLAMP);
  // The quad is four pixels wide for four texels. Pixel 8 lies 0.5 from the left edge at 7.5, so u
  // = 0.5 / 4 = 0.125, the exact centre of the first texel, where a bilinear filter has nothing to
  // mix. The same holds for y 10 and the top edge at 9.5.
  D3DTLVERTEX quad[4] = {V(7.5f, 9.5f, 0, 0xFFFFFFFF, 0, 0), V(11.5f, 9.5f, 0, 0xFFFFFFFF, 1, 0),
                         V(11.5f, 13.5f, 0, 0xFFFFFFFF, 1, 1), V(7.5f, 13.5f, 0, 0xFFFFFFFF, 0, 1)};
  ASSERT_EQ(dev->DrawPrimitive(D3DPT_TRIANGLEFAN, D3DFVF_TLVERTEX, quad, 4, 0), D3D_OK);
  ASSERT_EQ(dev->EndScene(), D3D_OK);

  // Looks at the rows above and below the line and at the columns beyond both ends, so a line
  // shifted by one pixel fails.
  for (int y = 3; y <= 6; ++y)
    for (int x = 8; x <= 21; ++x)
      EXPECT_EQ(Pixel(back, x, y) & 0xFFFFFF, (y == 5 && x >= 10 && x < 20) ? 0xFFFFFFu : 0u) << x << "," << y;
  // Includes a border of one pixel round the image, which must stay black.
  for (int y = 9; y <= 14; ++y)
    for (int x = 7; x <= 12; ++x) {
      const bool inside = x >= 8 && x < 12 && y >= 10 && y < 14;
      EXPECT_EQ(Pixel(back, x, y) & 0xFFFFFF, inside ? texel(x - 8, y - 10) & 0xFFFFFF : 0u) << x << "," << y;
    }
  ASSERT_EQ(dev->SetTexture(0, nullptr), D3D_OK);
  tex->Release();
  image->Release();
}

// Race frames never clear the z-buffer: it stays with the back buffer the
// device draws into while the pixel blocks rotate under it.
class HostDisplayDepthAcrossFlips : public HostDisplay, public ::testing::WithParamInterface<DWORD> {};

TEST_P(HostDisplayDepthAcrossFlips, NearPixelsOfTheLastFrameHideFarOnesOfTheNext) {
  Open(64, 32, 32, GetParam());
  auto square = [](float z, DWORD colour, D3DTLVERTEX* q) {
    q[0] = V(0, 0, z, colour, 0, 0);
    q[1] = V(16, 0, z, colour, 0, 0);
    q[2] = V(16, 16, z, colour, 0, 0);
    q[3] = V(0, 16, z, colour, 0, 0);
  };
  // Depth 0.2 goes into the first frame and 0.8 into the second, over the same pixels.
  D3DTLVERTEX nearSquare[4], farSquare[4];
  square(0.2f, 0xFFFF0000u, nearSquare);
  square(0.8f, 0xFF00FF00u, farSquare);
  dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
  ASSERT_EQ(dev->BeginScene(), D3D_OK);
  ASSERT_EQ(dev->DrawPrimitive(D3DPT_TRIANGLEFAN, D3DFVF_TLVERTEX, nearSquare, 4, 0), D3D_OK);
  ASSERT_EQ(dev->EndScene(), D3D_OK);
  ASSERT_EQ(primary->Flip(nullptr, DDFLIP_WAIT), DD_OK);
  // Fills the colour of the buffer that has rotated in and leaves the depth as it is.
  ASSERT_EQ(Fill(back, 0x123456), DD_OK);
  ASSERT_EQ(dev->BeginScene(), D3D_OK);
  ASSERT_EQ(dev->DrawPrimitive(D3DPT_TRIANGLEFAN, D3DFVF_TLVERTEX, farSquare, 4, 0), D3D_OK);
  ASSERT_EQ(dev->EndScene(), D3D_OK);
  ASSERT_EQ(primary->Flip(nullptr, DDFLIP_WAIT), DD_OK);
  // The fill colour survives because 0.8 fails against the 0.2 left by the previous frame. Green
  // would mean the depth had been lost or swapped along with the pixels.
  EXPECT_EQ(Pixel(primary, 8, 8) & 0xFFFFFF, 0x123456u);
}

// With two back buffers the second frame goes into a block that has not been drawn to before, so
// depth stored per pixel block would be found out.
INSTANTIATE_TEST_SUITE_P(BackBuffers, HostDisplayDepthAcrossFlips, ::testing::Values(1u, 2u));

TEST_F(HostDisplay, PaletteTexturesAreSampledThroughTheirCurrentPalette) {
  Open(64, 32, 32, 1, false);
  DDPIXELFORMAT p8{};
  p8.dwSize = sizeof(p8);
  p8.dwFlags = DDPF_RGB | DDPF_PALETTEINDEXED8;
  p8.dwRGBBitCount = 8;
  IDirectDrawSurface4* tex = Texture(2, 2, p8, true, 0);
  ASSERT_NE(tex, nullptr);
  // On an 8-bit surface the fill value is a palette index, so all texels refer to entry 5.
  ASSERT_EQ(Fill(tex, 5), DD_OK);
  PALETTEENTRY entries[256] = {};
  entries[5] = {10, 20, 30, 0};
  IDirectDrawPalette* pal = nullptr;
  ASSERT_EQ(dd4->CreatePalette(DDPCAPS_8BIT | DDPCAPS_ALLOW256, entries, &pal, nullptr), DD_OK);
  ASSERT_EQ(tex->SetPalette(pal), DD_OK);
  IDirect3DTexture2* t = nullptr;
  ASSERT_EQ(tex->QueryInterface(IID_IDirect3DTexture2, (void**)&t), DD_OK);
  D3DTLVERTEX quad[4] = {V(0, 0, 0, 0xFFFFFFFF, 0, 0), V(16, 0, 0, 0xFFFFFFFF, 1, 0),
                         V(16, 16, 0, 0xFFFFFFFF, 1, 1), V(0, 16, 0, 0xFFFFFFFF, 0, 1)};
  ASSERT_EQ(dev->BeginScene(), D3D_OK);
  ASSERT_EQ(dev->SetTexture(0, t), D3D_OK);
  ASSERT_EQ(dev->DrawPrimitive(D3DPT_TRIANGLEFAN, D3DFVF_TLVERTEX, quad, 4, 0), D3D_OK);
  // Locking the back buffer in mid-scene finishes the first draw, so this reads the old palette's
  // colour: 10, 20, 30 is 0x0A141E.
  EXPECT_EQ(Pixel(back, 8, 8) & 0xFFFFFF, 0x0A141Eu);
  PALETTEENTRY changed = {200, 100, 50, 0};
  // Changes one entry, starting at 5, without binding the texture again. The next draw must pick
  // up 200, 100, 50, which is 0xC86432.
  ASSERT_EQ(pal->SetEntries(0, 5, 1, &changed), DD_OK);
  ASSERT_EQ(dev->DrawPrimitive(D3DPT_TRIANGLEFAN, D3DFVF_TLVERTEX, quad, 4, 0), D3D_OK);
  EXPECT_EQ(Pixel(back, 8, 8) & 0xFFFFFF, 0xC86432u);
  ASSERT_EQ(dev->EndScene(), D3D_OK);
  t->Release();
  pal->Release();
  tex->Release();
}

TEST_F(HostDisplay, LoadCopiesEveryMipLevelAndChecksSizes) {
  Open(64, 32, 16, 1);
  IDirectDrawSurface4* sys = Texture(8, 4, kRgb565, false, 3);
  IDirectDrawSurface4* vid = Texture(8, 4, kRgb565, true, 3);
  IDirectDrawSurface4* other = Texture(4, 4, kRgb565, true, 0);
  IDirectDrawSurface4* level = sys;
  // The walk releases each level as it moves on, so it starts with a reference of its own and
  // leaves the one held in sys alone.
  level->AddRef();
  for (DWORD i = 0; i < 3; ++i) {
    ASSERT_NE(level, nullptr);
    // A different value per level shows later whether each level was copied from its own
    // counterpart.
    ASSERT_EQ(Fill(level, 0x100 + i), DD_OK);
    DDSCAPS2 c{DDSCAPS_TEXTURE | DDSCAPS_MIPMAP, 0, 0, 0};
    IDirectDrawSurface4* next = nullptr;
    HRESULT r = level->GetAttachedSurface(&c, &next);
    // The third level is the last: the lookup fails and next stays null, which ends the walk with
    // nothing to release.
    EXPECT_EQ(r, i < 2 ? DD_OK : DDERR_NOTFOUND);
    level->Release();
    level = next;
  }
  IDirect3DTexture2 *st, *vt, *ot;
  ASSERT_EQ(sys->QueryInterface(IID_IDirect3DTexture2, (void**)&st), DD_OK);
  ASSERT_EQ(vid->QueryInterface(IID_IDirect3DTexture2, (void**)&vt), DD_OK);
  ASSERT_EQ(other->QueryInterface(IID_IDirect3DTexture2, (void**)&ot), DD_OK);
  ASSERT_EQ(vt->Load(st), D3D_OK);
  // The target is 4x4 and the source 8x4. Load copies level to level and does not scale.
  EXPECT_EQ(ot->Load(st), D3DERR_TEXTURE_LOAD_FAILED);  // other size
  IDirectDrawSurface4* shorter = Texture(8, 4, kRgb565, true, 2);
  IDirect3DTexture2* sht = nullptr;
  ASSERT_EQ(shorter->QueryInterface(IID_IDirect3DTexture2, (void**)&sht), DD_OK);
  EXPECT_EQ(sht->Load(st), D3DERR_TEXTURE_LOAD_FAILED);  // other number of levels
  sht->Release();
  shorter->Release();
  level = vid;
  level->AddRef();
  for (DWORD i = 0; i < 3; ++i) {
    DDSURFACEDESC2 d{};
    ASSERT_EQ(level->GetSurfaceDesc(&d), DD_OK);
    // The levels are 8x4, 4x2 and 2x1, so each side halves at each step.
    EXPECT_EQ(d.dwWidth, 8u >> i);
    EXPECT_EQ(d.dwHeight, std::max(4u >> i, 1u));
    EXPECT_EQ(Pixel(level, 0, 0), 0x100u + i);
    DDSCAPS2 c{DDSCAPS_TEXTURE | DDSCAPS_MIPMAP, 0, 0, 0};
    IDirectDrawSurface4* next = nullptr;
    level->GetAttachedSurface(&c, &next);
    level->Release();
    level = next;
  }
  hostdd_TestFailNext(HostDDOp::Load, D3DERR_TEXTURE_LOAD_FAILED);
  EXPECT_EQ(vt->Load(st), D3DERR_TEXTURE_LOAD_FAILED);
  // Only texture surfaces have the texture interface.
  IDirect3DTexture2* none = nullptr;
  // The back buffer is a surface without the texture cap, so asking it for the texture interface
  // must fail.
  EXPECT_EQ(back->QueryInterface(IID_IDirect3DTexture2, (void**)&none), E_NOINTERFACE);
  st->Release();
  vt->Release();
  ot->Release();
  sys->Release();
  vid->Release();
  other->Release();
}

TEST_F(HostDisplay, RecordingKeepsTheEffectiveStateOfEachDraw) {
  Open(64, 32, 16, 1);
  hostdd_TestSetRecording(true);
  D3DTLVERTEX v[3] = {V(0, 0, 0, 0xFFFFFFFF, 0, 0), V(4, 0, 0, 0xFFFFFFFF, 0, 0), V(0, 4, 0, 0xFFFFFFFF, 0, 0)};
  ASSERT_EQ(dev->BeginScene(), D3D_OK);
  ASSERT_EQ(dev->DrawPrimitive(D3DPT_TRIANGLELIST, D3DFVF_TLVERTEX, v, 3, 0), D3D_OK);
  // The state changes between the two draws, so the first record is right only if the state was
  // copied when the draw was made.
  dev->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, TRUE);
  // This older render state sets the addressing of texture stage 0, and the check on ADDRESSU at
  // the end looks for it there.
  dev->SetRenderState(D3DRENDERSTATE_TEXTUREADDRESS, D3DTADDRESS_CLAMP);
  ASSERT_EQ(dev->DrawPrimitive(D3DPT_LINESTRIP, D3DFVF_TLVERTEX, v, 3, D3DDP_DONOTCLIP), D3D_OK);
  ASSERT_EQ(dev->EndScene(), D3D_OK);
  const auto& recs = hostdd_TestDrawRecords();
  ASSERT_EQ(recs.size(), 2u);
  // The first draw sees the initial device state.
  EXPECT_EQ(recs[0].renderStates[D3DRENDERSTATE_ZENABLE], (DWORD)D3DZB_TRUE);
  EXPECT_EQ(recs[0].renderStates[D3DRENDERSTATE_ZFUNC], (DWORD)D3DCMP_LESSEQUAL);
  EXPECT_EQ(recs[0].renderStates[D3DRENDERSTATE_SRCBLEND], (DWORD)D3DBLEND_ONE);
  EXPECT_EQ(recs[0].renderStates[D3DRENDERSTATE_DESTBLEND], (DWORD)D3DBLEND_ZERO);
  EXPECT_EQ(recs[0].renderStates[D3DRENDERSTATE_ALPHABLENDENABLE], 0u);
  EXPECT_EQ(recs[0].stageStates[0][D3DTSS_COLOROP], (DWORD)D3DTOP_MODULATE);
  EXPECT_EQ(recs[0].stageStates[0][D3DTSS_ALPHAOP], (DWORD)D3DTOP_SELECTARG1);
  // Stage 1 starts disabled, so a device whose state has not been touched uses a single texture
  // stage.
  EXPECT_EQ(recs[0].stageStates[1][D3DTSS_COLOROP], (DWORD)D3DTOP_DISABLE);
  EXPECT_EQ(recs[0].stageStates[0][D3DTSS_MIPFILTER], (DWORD)D3DTFP_NONE);
  EXPECT_EQ(recs[1].type, D3DPT_LINESTRIP);
  EXPECT_EQ(recs[1].flags, D3DDP_DONOTCLIP);
  EXPECT_EQ(recs[1].renderStates[D3DRENDERSTATE_ALPHABLENDENABLE], 1u);
  EXPECT_EQ(recs[1].stageStates[0][D3DTSS_ADDRESSU], (DWORD)D3DTADDRESS_CLAMP);
}

// ---- state translation at the facade ----------------------------------------

// What the facade hands the rasteriser for the filter, bias, shade and clip
// states the engine sends, values beyond the engine's included.
TEST_F(HostDisplay, FacadeTranslatesFiltersBiasShadeAndClipFlag) {
  Open(64, 32, 16, 1);
  hostdd_TestSetRecording(true);
  struct Case {
    // The values sent through the Direct3D calls. The remaining fields are what the rasteriser
    // should receive for them.
    DWORD minF, magF, mipF, zbias, shade, flags;
    RASTER_FILTER min, mag;
    RASTER_MIPFILTER mip;
    int32_t bias;
    RASTER_SHADE shadeOut;
    uint32_t rasterFlags;
  };
  // A bias above 16 is held at 16: both 17 and 0xFFFFFFFF arrive as 16, the latter being a large
  // unsigned number and not -1. Of the draw flags, the no-clip bit alone is passed on: 0x1C
  // contains it and 0x18 does not.
  const Case cases[] = {
      {D3DTFN_LINEAR, D3DTFG_POINT, D3DTFP_NONE, 0, D3DSHADE_FLAT, 0, RASTER_FILTER_LINEAR, RASTER_FILTER_POINT,
       RASTER_MIPFILTER_NONE, 0, RASTER_SHADE_FLAT, 0},
      {D3DTFN_POINT, D3DTFG_LINEAR, D3DTFP_POINT, 8, D3DSHADE_GOURAUD, D3DDP_DONOTCLIP, RASTER_FILTER_POINT,
       RASTER_FILTER_LINEAR, RASTER_MIPFILTER_POINT, 8, RASTER_SHADE_GOURAUD, RASTER_DRAW_NOCLIP},
      {D3DTFN_LINEAR, D3DTFG_LINEAR, D3DTFP_LINEAR, 9, D3DSHADE_FLAT, D3DDP_DONOTLIGHT, RASTER_FILTER_LINEAR,
       RASTER_FILTER_LINEAR, RASTER_MIPFILTER_LINEAR, 9, RASTER_SHADE_FLAT, 0},
      {D3DTFN_POINT, D3DTFG_POINT, D3DTFP_LINEAR, 16, D3DSHADE_GOURAUD, 0x1C, RASTER_FILTER_POINT,
       RASTER_FILTER_POINT, RASTER_MIPFILTER_LINEAR, 16, RASTER_SHADE_GOURAUD, RASTER_DRAW_NOCLIP},
      {D3DTFN_POINT, D3DTFG_POINT, D3DTFP_NONE, 17, D3DSHADE_GOURAUD, 0x18, RASTER_FILTER_POINT,
       RASTER_FILTER_POINT, RASTER_MIPFILTER_NONE, 16, RASTER_SHADE_GOURAUD, 0},
      {D3DTFN_POINT, D3DTFG_POINT, D3DTFP_NONE, 0xFFFFFFFFu, D3DSHADE_GOURAUD, 0, RASTER_FILTER_POINT,
       RASTER_FILTER_POINT, RASTER_MIPFILTER_NONE, 16, RASTER_SHADE_GOURAUD, 0},
  };
  D3DTLVERTEX v[3] = {V(0, 0, 0, 0xFFFFFFFF, 0, 0), V(4, 0, 0, 0xFFFFFFFF, 0, 0), V(0, 4, 0, 0xFFFFFFFF, 0, 0)};
  ASSERT_EQ(dev->BeginScene(), D3D_OK);
  for (const Case& c : cases) {
    // Device state persists from draw to draw, so each case sets all five values instead of
    // relying on the previous one.
    dev->SetTextureStageState(0, D3DTSS_MINFILTER, c.minF);
    dev->SetTextureStageState(0, D3DTSS_MAGFILTER, c.magF);
    dev->SetTextureStageState(0, D3DTSS_MIPFILTER, c.mipF);
    dev->SetRenderState(D3DRENDERSTATE_ZBIAS, c.zbias);
    dev->SetRenderState(D3DRENDERSTATE_SHADEMODE, c.shade);
    ASSERT_EQ(dev->DrawPrimitive(D3DPT_TRIANGLELIST, D3DFVF_TLVERTEX, v, 3, c.flags), D3D_OK);
  }
  ASSERT_EQ(dev->EndScene(), D3D_OK);
  const auto& recs = hostdd_TestDrawRecords();
  // Besides checking the count, this keeps the index into cases within bounds in the loop below.
  ASSERT_EQ(recs.size(), std::size(cases));
  for (size_t i = 0; i < recs.size(); ++i) {
    const Case& c = cases[i];
    const RASTER_STATE& r = recs[i].raster;
    EXPECT_EQ(r.minFilter, c.min) << i;
    EXPECT_EQ(r.magFilter, c.mag) << i;
    EXPECT_EQ(r.mipFilter, c.mip) << i;
    EXPECT_EQ(r.zBias, c.bias) << i;
    EXPECT_EQ(r.shade, c.shadeOut) << i;
    EXPECT_EQ(recs[i].rasterFlags, c.rasterFlags) << i;
  }
}

// The same states seen in pixels: a bias of 16 lifts a layer 12 steps behind
// its base over it (8 does not); the no-clip flag clamps a triangle before
// the near plane instead of dropping it; flat shading takes the first
// vertex's colour.
TEST_F(HostDisplay, BiasNoClipAndShadeModeShowInThePixels) {
  Open(64, 32, 32, 1);
  ASSERT_EQ(Fill(back, 0), DD_OK);
  ASSERT_EQ(dev->BeginScene(), D3D_OK);
  dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
  dev->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
  // Draws a 16x16 square at one depth as two separate triangles, so four of them fit side by side
  // across the 64-pixel target.
  auto quad = [&](float x0, float z, DWORD colour, DWORD flags) {
    D3DTLVERTEX q[6] = {V(x0, 0, z, colour, 0, 0),      V(x0 + 16, 0, z, colour, 0, 0),
                        V(x0 + 16, 16, z, colour, 0, 0), V(x0, 0, z, colour, 0, 0),
                        V(x0 + 16, 16, z, colour, 0, 0), V(x0, 16, z, colour, 0, 0)};
    EXPECT_EQ(dev->DrawPrimitive(D3DPT_TRIANGLELIST, D3DFVF_TLVERTEX, q, 6, flags), D3D_OK);
  };
  // One step of a 16-bit depth range, the unit in which the layer offsets below are given.
  const float step = 1.0f / 65536.0f;
  quad(0, 0.5f, 0xFF0000FF, 0);
  quad(16, 0.5f, 0xFF0000FF, 0);
  dev->SetRenderState(D3DRENDERSTATE_ZBIAS, 16);
  // The layer lies 12 steps behind and is pulled 16 forward, so it ends 4 in front and passes.
  // With a bias of 8 it is still 4 behind and fails.
  quad(0, 0.5f + 12 * step, 0xFFFF0000, 0);
  dev->SetRenderState(D3DRENDERSTATE_ZBIAS, 8);
  quad(16, 0.5f + 12 * step, 0xFFFF0000, 0);
  // Set back to zero so that the remaining draws are judged by their own depth.
  dev->SetRenderState(D3DRENDERSTATE_ZBIAS, 0);
  // A depth of -0.25 is in front of the near plane. With the flag it is clamped into range and
  // drawn; the next square, without it, is dropped and leaves black.
  quad(32, -0.25f, 0xFF00FF00, D3DDP_DONOTCLIP);
  quad(48, -0.25f, 0xFF00FF00, 0);
  // A flat triangle below: its first vertex is white, the others black.
  dev->SetRenderState(D3DRENDERSTATE_SHADEMODE, D3DSHADE_FLAT);
  D3DTLVERTEX flat[3] = {V(0, 16, 0.1f, 0xFFFFFFFF, 0, 0), V(64, 16, 0.1f, 0xFF000000, 0, 0),
                         V(0, 32, 0.1f, 0xFF000000, 0, 0)};
  EXPECT_EQ(dev->DrawPrimitive(D3DPT_TRIANGLELIST, D3DFVF_TLVERTEX, flat, 3, 0), D3D_OK);
  ASSERT_EQ(dev->EndScene(), D3D_OK);
  EXPECT_EQ(Pixel(back, 8, 8) & 0xFFFFFF, 0xFF0000u) << "bias 16";
  EXPECT_EQ(Pixel(back, 24, 8) & 0xFFFFFF, 0x0000FFu) << "bias 8";
  EXPECT_EQ(Pixel(back, 40, 8) & 0xFFFFFF, 0x00FF00u) << "no-clip";
  EXPECT_EQ(Pixel(back, 56, 8) & 0xFFFFFF, 0u) << "clipped";
  // At x = 20 the triangle reaches down to y = 32 - 20 / 4 = 27, so the pixel is inside.
  // Interpolated shading would give a grey here instead of pure white.
  EXPECT_EQ(Pixel(back, 20, 20) & 0xFFFFFF, 0xFFFFFFu) << "flat";
}

// MODULATE colour with alpha DISABLE on a bound texture: the colour is
// texel times diffuse, the alpha the diffuse one (not the texel's), as the
// alpha test and blend show.
TEST_F(HostDisplay, ModulateColourWithDisabledAlphaTakesTheDiffuseAlpha) {
  Open(64, 32, 32, 1);
  IDirectDrawSurface4* tex = Texture(2, 2, kA8888, true, 0);
  ASSERT_NE(tex, nullptr);
  // The texel alpha of 0x20 is below the test reference of 0x60, while the diffuse alpha of 0xFF
  // is above it. Taking the texel's alpha, or the product of both, would reject all pixels.
  FillTexels(tex, 0x20FF8040u);
  IDirect3DTexture2* t = nullptr;
  ASSERT_EQ(tex->QueryInterface(IID_IDirect3DTexture2, (void**)&t), DD_OK);
  ASSERT_EQ(Fill(back, 0), DD_OK);
  ASSERT_EQ(dev->BeginScene(), D3D_OK);
  dev->SetTexture(0, t);
  dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
  dev->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  dev->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
  dev->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
  dev->SetRenderState(D3DRENDERSTATE_ALPHATESTENABLE, TRUE);
  dev->SetRenderState(D3DRENDERSTATE_ALPHAFUNC, D3DCMP_GREATER);
  dev->SetRenderState(D3DRENDERSTATE_ALPHAREF, 0x60);
  dev->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, TRUE);
  dev->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA);
  dev->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA);
  D3DTLVERTEX q[3] = {V(0, 0, 0.5f, 0xFF808080, 0, 0), V(64, 0, 0.5f, 0xFF808080, 1, 0),
                      V(0, 32, 0.5f, 0xFF808080, 0, 1)};
  ASSERT_EQ(dev->DrawPrimitive(D3DPT_TRIANGLELIST, D3DFVF_TLVERTEX, q, 3, 0), D3D_OK);
  ASSERT_EQ(dev->EndScene(), D3D_OK);
  // Each channel is texel times diffuse over 255: 255 x 128 gives 0x80, 128 x 128 gives 0x40 and
  // 64 x 128 gives 0x20. The blend changes nothing, because a source alpha of 0xFF leaves no share
  // for the background.
  EXPECT_EQ(Pixel(back, 4, 4) & 0xFFFFFF, 0x804020u);
  dev->SetTexture(0, nullptr);
  t->Release();
  tex->Release();
}

// ---- reference counts -------------------------------------------------------------

TEST_F(HostDisplay, SurfacesKeepTheirPaletteAndMipLevelsAlive) {
  Open(64, 32, 16, 1);
  PALETTEENTRY entries[256] = {};
  entries[5] = {10, 20, 30, 0};
  IDirectDrawPalette* pal = nullptr;
  ASSERT_EQ(dd4->CreatePalette(DDPCAPS_8BIT | DDPCAPS_ALLOW256, entries, &pal, nullptr), DD_OK);
  DDPIXELFORMAT p8{};
  p8.dwSize = sizeof(p8);
  p8.dwFlags = DDPF_RGB | DDPF_PALETTEINDEXED8;
  p8.dwRGBBitCount = 8;
  IDirectDrawSurface4* tex = Texture(4, 4, p8, false, 0);
  ASSERT_NE(tex, nullptr);
  ASSERT_EQ(tex->SetPalette(pal), DD_OK);
  int before = hostdd_TestLiveObjects();
  // Release returns the count that remains, so 1 means SetPalette took a reference and the pointer
  // may still be used below.
  EXPECT_EQ(pal->Release(), 1u);  // the surface's reference remains
  EXPECT_EQ(hostdd_TestLiveObjects(), before);
  PALETTEENTRY got[1];
  EXPECT_EQ(pal->GetEntries(0, 5, 1, got), DD_OK);
  EXPECT_EQ(got[0].peGreen, 20);
  // A palette is refused on a 16-bit surface, and the failed call must not take a reference, or
  // the count below would be off.
  EXPECT_EQ(back->SetPalette(pal), DDERR_NOTPALETTIZED);
  tex->Release();  // frees the palette too
  // The texture and the palette it held last go together, hence two fewer.
  EXPECT_EQ(hostdd_TestLiveObjects(), before - 2);

  IDirectDrawSurface4* top = Texture(16, 16, kRgb565, true, 3);
  DDSCAPS2 c{DDSCAPS_TEXTURE | DDSCAPS_MIPMAP, 0, 0, 0};
  IDirectDrawSurface4* second = nullptr;
  ASSERT_EQ(top->GetAttachedSurface(&c, &second), DD_OK);
  // AddRef returns the new count, which is how the reference held by the chain itself becomes
  // visible.
  EXPECT_EQ(second->AddRef(), 3u);  // chain + GetAttachedSurface + this AddRef
  second->Release();
  // Releasing the top drops the chain's reference to the second level, leaving the one from
  // GetAttachedSurface.
  top->Release();
  // The level outlives its chain's top while it is held.
  DDSURFACEDESC2 d{};
  ASSERT_EQ(second->GetSurfaceDesc(&d), DD_OK);
  EXPECT_EQ(d.dwWidth, 8u);
  EXPECT_EQ(Fill(second, 7), DD_OK);
  // Zero proves that the test held the last reference and that nothing else still counted on this
  // level.
  EXPECT_EQ(second->Release(), 0u);
}

TEST_F(HostDisplay, StaleOrForeignPointersAreRefused) {
  Open(64, 32, 16, 1);
  IDirectDrawSurface4* tex = Texture(4, 4, kRgb565, true, 0);
  IDirect3DTexture2* t = nullptr;
  ASSERT_EQ(tex->QueryInterface(IID_IDirect3DTexture2, (void**)&t), DD_OK);
  t->Release();
  tex->Release();  // gone now
  // The pointers are passed on purpose after their object has gone, so the facade has to recognise
  // its live objects by address. Create nothing between the releases and these calls, or a new
  // object could take the same address.
  EXPECT_EQ(dev->SetTexture(0, t), DDERR_INVALIDPARAMS);
  EXPECT_EQ(back->AddAttachedSurface(tex), DDERR_INVALIDPARAMS);
  EXPECT_EQ(back->AddAttachedSurface(back), DDERR_CANNOTATTACHSURFACE);
  // Open has already attached this z-buffer, so a second attachment must be reported and not
  // counted twice.
  EXPECT_EQ(back->AddAttachedSurface(zbuffer), DDERR_SURFACEALREADYATTACHED);
  EXPECT_EQ(dev->SetRenderTarget(zbuffer, 0), DDERR_INVALIDSURFACETYPE);
}

TEST(HostDisplayCodes, DirectDrawAndDirect3DCodesAreDistinct) {
  // Two sets of values, one per code family, and one set of names across both.
  std::set<HRESULT> dd, d3d;
  std::set<std::string> names;
// Applied to each entry of the code list. The insertion reports false for a value already in the
// set, which catches two names sharing one code within the family.
#define ADD_DD(name, value) \
  {                         \
    EXPECT_TRUE(dd.insert(value).second) << #name; \
    names.insert(#name);    \
  }
#define ADD_D3D(name, value) \
  {                          \
    EXPECT_TRUE(d3d.insert(value).second) << #name; \
    names.insert(#name);     \
  }
  HOSTDD_DDRAW_CODES(ADD_DD)
  HOSTDD_D3D_CODES(ADD_D3D)
#undef ADD_DD
#undef ADD_D3D
  for (HRESULT c : dd)
    if (c != DD_OK) {
      EXPECT_TRUE(FAILED(c));
      // Success is the one value the families share, so it is skipped here. Any other overlap
      // would make a returned code ambiguous.
      EXPECT_EQ(d3d.count(c), 0u) << std::hex << c;
    }
  for (HRESULT c : d3d) {
    if (c != D3D_OK) {
      EXPECT_TRUE(FAILED(c));
    }
  }
  EXPECT_EQ(DDERR_GENERIC, E_FAIL);
  // The values were found distinct within each family, so the set sizes count the entries. Equal
  // totals mean that no name occurs twice, not even across the two lists.
  EXPECT_EQ(names.size(), dd.size() + d3d.size());
}

}  // namespace

// ---- viewport clear ---------------------------------------------------------

TEST_F(HostDisplay, ViewportClearFillsColourAndDepthInsideTheViewportOnly) {
  Open(64, 32, 16, 1);
  D3DRECT all{0, 0, 64, 32};
  ASSERT_EQ(dev->BeginScene(), D3D_OK);
  // Sets a known start over the whole target: black, at the farthest depth.
  ASSERT_EQ(vp->Clear2(1, &all, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0), D3D_OK);
  // A rectangle reaching past a smaller viewport is cut to it.
  D3DVIEWPORT2 part{sizeof(D3DVIEWPORT2), 8, 4, 16, 8, 0.0f, 0.0f, 16.0f, 8.0f, 0.0f, 1.0f};
  ASSERT_EQ(vp->SetViewport2(&part), D3D_OK);
  // The viewport covers x 8 to 23 and y 4 to 11. The rectangle still asks for the whole target, so
  // what gets cleared shows the cut. Depth 0.25 is nearer than the square drawn next.
  ASSERT_EQ(vp->Clear2(1, &all, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF336699u, 0.25f, 0), D3D_OK);
  D3DVIEWPORT2 whole{sizeof(D3DVIEWPORT2), 0, 0, 64, 32, 0.0f, 0.0f, 64.0f, 32.0f, 0.0f, 1.0f};
  // Widened again so that the small viewport does not confine the square.
  ASSERT_EQ(vp->SetViewport2(&whole), D3D_OK);
  // A square at depth 0.5 over everything shows only outside the cleared
  // rectangle, whose depth is nearer.
  D3DTLVERTEX q[4] = {V(0, 0, 0.5f, 0xFF00FF00u, 0, 0), V(64, 0, 0.5f, 0xFF00FF00u, 0, 0),
                      V(64, 32, 0.5f, 0xFF00FF00u, 0, 0), V(0, 32, 0.5f, 0xFF00FF00u, 0, 0)};
  dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
  ASSERT_EQ(dev->DrawPrimitive(D3DPT_TRIANGLEFAN, D3DFVF_TLVERTEX, q, 4, 0), D3D_OK);
  ASSERT_EQ(dev->EndScene(), D3D_OK);
  const DWORD cleared = raster_PackColour(RASTER_FORMAT_RGB565, 0xFF336699u);
  // The first two checks are opposite corners of the cleared area. The next three lie one pixel
  // outside its left, right and bottom edges and show the green square, because 0.5 passes against
  // the depth of 1.
  EXPECT_EQ(Pixel(back, 8, 4), cleared);
  EXPECT_EQ(Pixel(back, 23, 11), cleared);
  EXPECT_EQ(Pixel(back, 7, 4), 0x07E0u);
  EXPECT_EQ(Pixel(back, 24, 11), 0x07E0u);
  EXPECT_EQ(Pixel(back, 8, 12), 0x07E0u);
  // Refusals: no rectangles pointer, unknown flags, depth out of range.
  EXPECT_EQ(vp->Clear2(1, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0), DDERR_INVALIDPARAMS);
  EXPECT_EQ(vp->Clear2(1, &all, 0x100, 0, 1.0f, 0), DDERR_INVALIDPARAMS);
  // The allowed clear depth ends at 1, and 2 is refused instead of being clamped.
  EXPECT_EQ(vp->Clear2(1, &all, D3DCLEAR_ZBUFFER, 0, 2.0f, 0), DDERR_INVALIDPARAMS);
  // A viewport added to no device has nothing to clear.
  IDirect3DViewport3* loose = nullptr;
  ASSERT_EQ(d3d->CreateViewport(&loose, nullptr), D3D_OK);
  // Setting the viewport's values works without a device; clearing needs one to find the render
  // target.
  ASSERT_EQ(loose->SetViewport2(&whole), D3D_OK);
  EXPECT_EQ(loose->Clear2(1, &all, D3DCLEAR_TARGET, 0, 1.0f, 0), D3DERR_VIEWPORTHASNODEVICE);
  // This viewport is not a fixture member, so Close would not release it and the live count would
  // be off.
  Rel(loose);
}

TEST_F(HostDisplay, ViewportClearOfDepthWithoutAZBufferIsRefused) {
  Open(64, 32, 32, 1, false);
  D3DRECT all{0, 0, 64, 32};
  // Refused because the render target has no z-buffer attached. The colour clear that follows
  // succeeds, since a depth value is of no concern unless depth is asked for.
  EXPECT_EQ(vp->Clear2(1, &all, D3DCLEAR_ZBUFFER, 0, 1.0f, 0), D3DERR_ZBUFFER_NOTPRESENT);
  EXPECT_EQ(vp->Clear2(1, &all, D3DCLEAR_TARGET, 0xFF102030u, 1.0f, 0), D3D_OK);
  EXPECT_EQ(Pixel(back, 63, 31) & 0xFFFFFF, 0x102030u);
}
