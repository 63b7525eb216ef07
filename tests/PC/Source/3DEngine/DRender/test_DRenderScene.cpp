// Frames drawn through the render device's Direct3D device, presented by
// drender_Flip and read back through drender_LockFrontBuffer, checked
// against colours worked out by hand.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "Host/Display/HostDisplayTest.h"
#include "PC/Source/3DEngine/DRender/DRender.h"
#include "PC/Source/3DEngine/DRender/DRenderEnum.h"
#include "tests/support/LogCapture.h"

namespace {

struct Rgb {
  int r, g, b;
};

D3DTLVERTEX vertex(float x, float y, float z, D3DCOLOR colour, D3DCOLOR specular = 0xFF000000u,
                   float u = 0, float v = 0, float rhw = 1) {
  return D3DTLVERTEX{x, y, z, rhw, colour, specular, u, v};
}

class DRenderSceneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    hostdd_TestReset();
    drender_Exit();
    ASSERT_EQ(drender_Init(nullptr, 0), 1u);
    // 32 bits per pixel, one back buffer, a z-buffer.
    ASSERT_EQ(drender_InitDisplayMode(640, 480, 0x19), 1u);
    ASSERT_EQ(drender_Get3DDevice(&device), 1u);
    state(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
    state(D3DRENDERSTATE_DITHERENABLE, FALSE);
    untextured();
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    // Colour and depth cleared together: a far quad drawn with every test
    // passing.
    state(D3DRENDERSTATE_ZFUNC, D3DCMP_ALWAYS);
    quad(0, 0, 640, 480, 1.0f, 0xFF000000u);
    state(D3DRENDERSTATE_ZFUNC, D3DCMP_LESSEQUAL);
  }
  void TearDown() override {
    for (IDirect3DTexture2* t : textures) t->Release();
    for (IDirectDrawSurface4* s : surfaces) s->Release();
    drender_Exit();
    hostdd_TestReset();
    EXPECT_EQ(hostdd_TestLiveObjects(), 0);
  }

  void state(D3DRENDERSTATETYPE s, DWORD v) { ASSERT_EQ(device->SetRenderState(s, v), D3D_OK); }
  void stage(D3DTEXTURESTAGESTATETYPE s, DWORD v) {
    ASSERT_EQ(device->SetTextureStageState(0, s, v), D3D_OK);
  }
  void untextured() {
    device->SetTexture(0, nullptr);
    stage(D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    stage(D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    stage(D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    stage(D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
  }
  void draw(D3DPRIMITIVETYPE type, std::vector<D3DTLVERTEX> v) {
    ASSERT_EQ(
        device->DrawPrimitive(type, D3DFVF_TLVERTEX, v.data(), static_cast<DWORD>(v.size()), 0),
        D3D_OK);
  }
  // Two triangles over [x0, x1) x [y0, y1); per-corner colours left/right.
  void quad(float x0, float y0, float x1, float y1, float z, D3DCOLOR colour,
            D3DCOLOR specular = 0xFF000000u, D3DCOLOR rightColour = 0, float zRight = -1) {
    if (!rightColour) rightColour = colour;
    if (zRight < 0) zRight = z;
    draw(D3DPT_TRIANGLELIST, {vertex(x0, y0, z, colour, specular, 0, 0),
                              vertex(x1, y0, zRight, rightColour, specular, 1, 0),
                              vertex(x1, y1, zRight, rightColour, specular, 1, 1),
                              vertex(x0, y0, z, colour, specular, 0, 0),
                              vertex(x1, y1, zRight, rightColour, specular, 1, 1),
                              vertex(x0, y1, z, colour, specular, 0, 1)});
  }
  // Ends the scene, presents it and reads the front buffer.
  void present() {
    ASSERT_EQ(device->EndScene(), D3D_OK);
    ASSERT_EQ(drender_Flip(), 1u);
    DRENDER_SCREEN screen{};
    ASSERT_EQ(drender_LockFrontBuffer(&screen), 1u);
    ASSERT_EQ(screen.bitsPerPixel, 32u);
    width = screen.width;
    pixels.resize(size_t(screen.width) * screen.height);
    for (uint32_t y = 0; y < screen.height; ++y)
      std::memcpy(&pixels[size_t(y) * screen.width], screen.pixels + size_t(y) * screen.pitch,
                  size_t(screen.width) * 4);
    redShift = screen.redShift;
    greenShift = screen.greenShift;
    blueShift = screen.blueShift;
    ASSERT_EQ(drender_UnlockFrontBuffer(), 1u);
  }
  Rgb at(int x, int y) const {
    const uint32_t p = pixels[size_t(y) * width + x];
    return {int((p >> redShift) & 0xFF), int((p >> greenShift) & 0xFF),
            int((p >> blueShift) & 0xFF)};
  }
  void expectPixel(int x, int y, Rgb want, int tolerance = 0) const {
    const Rgb got = at(x, y);
    EXPECT_NEAR(got.r, want.r, tolerance) << "red at " << x << "," << y;
    EXPECT_NEAR(got.g, want.g, tolerance) << "green at " << x << "," << y;
    EXPECT_NEAR(got.b, want.b, tolerance) << "blue at " << x << "," << y;
  }
  // A texture of w x h texels (0xAARRGGBB, top row first) created as the
  // texture manager will: a system-memory surface loaded into video memory.
  IDirect3DTexture2* texture(int w, int h, const std::vector<uint32_t>& texels) {
    IDirectDraw4* dd = nullptr;
    EXPECT_EQ(drender_GetDirectDraw(&dd), 1u);
    DDSURFACEDESC2 desc{};
    desc.dwSize = sizeof desc;
    desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
    desc.dwWidth = static_cast<DWORD>(w);
    desc.dwHeight = static_cast<DWORD>(h);
    desc.ddpfPixelFormat = hostdd_RgbFormat(32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000u);
    desc.ddsCaps.dwCaps = DDSCAPS_TEXTURE | DDSCAPS_SYSTEMMEMORY;
    IDirectDrawSurface4* system = nullptr;
    EXPECT_EQ(dd->CreateSurface(&desc, &system, nullptr), DD_OK);
    desc.ddsCaps.dwCaps = DDSCAPS_TEXTURE | DDSCAPS_VIDEOMEMORY | DDSCAPS_ALLOCONLOAD;
    IDirectDrawSurface4* video = nullptr;
    EXPECT_EQ(dd->CreateSurface(&desc, &video, nullptr), DD_OK);
    surfaces.push_back(system);
    surfaces.push_back(video);
    DDSURFACEDESC2 locked{};
    locked.dwSize = sizeof locked;
    EXPECT_EQ(system->Lock(nullptr, &locked, DDLOCK_WAIT, nullptr), DD_OK);
    for (int y = 0; y < h; ++y)
      std::memcpy(static_cast<uint8_t*>(locked.lpSurface) + y * locked.lPitch,
                  &texels[size_t(y) * w], size_t(w) * 4);
    system->Unlock(nullptr);
    IDirect3DTexture2* source = nullptr;
    IDirect3DTexture2* target = nullptr;
    EXPECT_EQ(system->QueryInterface(IID_IDirect3DTexture2, reinterpret_cast<void**>(&source)),
              DD_OK);
    EXPECT_EQ(video->QueryInterface(IID_IDirect3DTexture2, reinterpret_cast<void**>(&target)),
              DD_OK);
    EXPECT_EQ(target->Load(source), D3D_OK);
    textures.push_back(source);
    textures.push_back(target);
    return target;
  }

  LogCapture log;
  IDirect3DDevice3* device = nullptr;
  std::vector<IDirect3DTexture2*> textures;
  std::vector<IDirectDrawSurface4*> surfaces;
  std::vector<uint32_t> pixels;
  uint32_t width = 0;
  uint32_t redShift = 0, greenShift = 0, blueShift = 0;
};

TEST_F(DRenderSceneTest, CoverageAndGouraud) {
  draw(D3DPT_TRIANGLELIST,
       {vertex(100, 100, 0.5f, 0xFFFF0000u), vertex(300, 100, 0.5f, 0xFFFF0000u),
        vertex(100, 300, 0.5f, 0xFFFF0000u)});
  // Black on the left edge to white on the right, across 256 pixels.
  quad(0, 400, 256, 420, 0.5f, 0xFF000000u, 0xFF000000u, 0xFFFFFFFFu);
  present();
  expectPixel(100, 100, {255, 0, 0});  // the first pixel centre inside
  expectPixel(120, 120, {255, 0, 0});
  expectPixel(240, 150, {255, 0, 0});  // 240 + 150 < 400: inside the hypotenuse
  expectPixel(99, 150, {0, 0, 0});
  expectPixel(150, 99, {0, 0, 0});
  expectPixel(260, 150, {0, 0, 0});  // beyond the hypotenuse
  expectPixel(150, 300, {0, 0, 0});
  // Pixel centre 128.5 of 256: 127.99.
  expectPixel(128, 410, {128, 128, 128}, 2);
  expectPixel(0, 410, {0, 0, 0}, 2);
  expectPixel(255, 410, {254, 254, 254}, 2);
  expectPixel(256, 410, {0, 0, 0});
}

TEST_F(DRenderSceneTest, NearerSurfaceWinsInEitherOrderAndIntersections) {
  quad(100, 50, 200, 100, 0.3f, 0xFF0000FFu);  // near, blue
  quad(150, 50, 250, 100, 0.6f, 0xFF00FF00u);  // far, green, drawn later
  quad(350, 50, 450, 100, 0.6f, 0xFF00FF00u);  // far first
  quad(300, 50, 400, 100, 0.3f, 0xFF0000FFu);  // near later
  // A quad whose depth runs 0.2 .. 0.8 from x 100 to 300 crosses a flat one
  // at depth 0.5 at x = 200.
  quad(100, 200, 300, 250, 0.5f, 0xFFFF0000u);
  quad(100, 200, 300, 250, 0.2f, 0xFFFFFF00u, 0xFF000000u, 0xFFFFFF00u, 0.8f);
  present();
  expectPixel(175, 75, {0, 0, 255});
  expectPixel(225, 75, {0, 255, 0});
  expectPixel(375, 75, {0, 0, 255});
  expectPixel(425, 75, {0, 255, 0});
  expectPixel(150, 225, {255, 255, 0});
  expectPixel(190, 225, {255, 255, 0});
  expectPixel(210, 225, {255, 0, 0});
  expectPixel(290, 225, {255, 0, 0});
}

TEST_F(DRenderSceneTest, BlendModes) {
  quad(0, 0, 200, 100, 0.9f, 0xFFFF0000u);  // red ground
  state(D3DRENDERSTATE_ALPHABLENDENABLE, TRUE);
  state(D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA);
  state(D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA);
  quad(0, 0, 100, 100, 0.5f, 0x8000FF00u);  // green, alpha 128
  state(D3DRENDERSTATE_SRCBLEND, D3DBLEND_ONE);
  state(D3DRENDERSTATE_DESTBLEND, D3DBLEND_ONE);
  quad(100, 0, 200, 100, 0.5f, 0xFF0000FFu);  // blue added
  // Alpha test: alpha 20 fails "greater than 30", 40 passes.
  state(D3DRENDERSTATE_ALPHABLENDENABLE, FALSE);
  state(D3DRENDERSTATE_ALPHATESTENABLE, TRUE);
  state(D3DRENDERSTATE_ALPHAFUNC, D3DCMP_GREATER);
  state(D3DRENDERSTATE_ALPHAREF, 30);
  quad(0, 200, 100, 300, 0.5f, 0x14FFFFFFu);
  quad(100, 200, 200, 300, 0.5f, 0x28FFFFFFu);
  present();
  // 255 * (1 - 128/255) and 255 * 128/255.
  expectPixel(50, 50, {127, 128, 0}, 1);
  expectPixel(150, 50, {255, 0, 255});
  expectPixel(50, 250, {0, 0, 0});
  expectPixel(150, 250, {255, 255, 255});
}

TEST_F(DRenderSceneTest, FogFromSpecularAlpha) {
  state(D3DRENDERSTATE_FOGENABLE, TRUE);
  state(D3DRENDERSTATE_FOGCOLOR, 0x0000FF);
  quad(0, 0, 100, 100, 0.5f, 0xFFFFFFFFu, 0xFF000000u);    // alpha 255: no fog
  quad(100, 0, 200, 100, 0.5f, 0xFFFFFFFFu, 0x40000000u);  // 64/255 of the colour
  quad(200, 0, 300, 100, 0.5f, 0xFFFF0000u, 0x00000000u);  // all fog
  present();
  expectPixel(50, 50, {255, 255, 255}, 1);
  expectPixel(150, 50, {64, 64, 255}, 1);
  expectPixel(250, 50, {0, 0, 255}, 1);
}

TEST_F(DRenderSceneTest, TextureLookupsPointFilteredAndPerspective) {
  IDirect3DTexture2* checker = texture(2, 2, {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu});
  ASSERT_EQ(device->SetTexture(0, checker), D3D_OK);
  stage(D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  stage(D3DTSS_COLORARG1, D3DTA_TEXTURE);
  quad(200, 200, 264, 264, 0.5f, 0xFFFFFFFFu);
  // Modulated by a grey diffuse colour.
  stage(D3DTSS_COLOROP, D3DTOP_MODULATE);
  stage(D3DTSS_COLORARG2, D3DTA_DIFFUSE);
  quad(300, 200, 364, 264, 0.5f, 0xFF808080u);
  // Across 256 pixels u runs 0 .. 1 while rhw runs 1 .. 0.25: at a screen
  // fraction t, u = 0.25 t / (1 - 0.75 t), so t = 0.6 still reads texel
  // column 0 (u = 0.27), where an affine lookup would give column 1.
  stage(D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  draw(D3DPT_TRIANGLELIST, {vertex(0, 400, 0.5f, 0xFFFFFFFFu, 0xFF000000u, 0, 0, 1.0f),
                            vertex(256, 400, 0.5f, 0xFFFFFFFFu, 0xFF000000u, 1, 0, 0.25f),
                            vertex(256, 440, 0.5f, 0xFFFFFFFFu, 0xFF000000u, 1, 1, 0.25f),
                            vertex(0, 400, 0.5f, 0xFFFFFFFFu, 0xFF000000u, 0, 0, 1.0f),
                            vertex(256, 440, 0.5f, 0xFFFFFFFFu, 0xFF000000u, 1, 1, 0.25f),
                            vertex(0, 440, 0.5f, 0xFFFFFFFFu, 0xFF000000u, 0, 1, 1.0f)});
  present();
  expectPixel(216, 216, {255, 0, 0});
  expectPixel(248, 216, {0, 255, 0});
  expectPixel(216, 248, {0, 0, 255});
  expectPixel(248, 248, {255, 255, 255});
  expectPixel(348, 248, {128, 128, 128}, 1);
  expectPixel(316, 216, {128, 0, 0}, 1);
  // Row 405: v stays in the top texel row. Screen x 153 is t = 0.6.
  expectPixel(153, 405, {255, 0, 0});
  expectPixel(240, 405, {0, 255, 0});  // t = 0.94: u = 0.79
}

TEST_F(DRenderSceneTest, LineStripAndClipping) {
  // A line strip along row 100 and down column 150, through pixel centres
  // (integer positions).
  draw(D3DPT_LINESTRIP,
       {vertex(50, 100, 0.5f, 0xFFFFFFFFu), vertex(150, 100, 0.5f, 0xFFFFFFFFu),
        vertex(150, 200, 0.5f, 0xFFFFFFFFu)});
  // A triangle reaching far outside the screen is cut at its edges.
  draw(D3DPT_TRIANGLELIST,
       {vertex(600, 400, 0.5f, 0xFF00FF00u), vertex(5000, 400, 0.5f, 0xFF00FF00u),
        vertex(600, 5000, 0.5f, 0xFF00FF00u)});
  present();
  expectPixel(100, 100, {255, 255, 255});
  expectPixel(100, 102, {0, 0, 0});
  expectPixel(150, 150, {255, 255, 255});
  expectPixel(639, 479, {0, 255, 0});
  expectPixel(599, 479, {0, 0, 0});
  EXPECT_TRUE(log.all().empty());
}

}  // namespace
