// Texture tests: the engine started, the test display with replaceable
// device capabilities and video budget, in-memory images and the pixels of
// a texture's mip levels read back.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "Host/Display/HostDisplayTest.h"
#include "PC/Source/3DEngine/DRender/DRender.h"
#include "PC/Source/3DEngine/DRender/DRenderTexture.h"
#include "PC/Source/Draw/Image.h"
#include "tests/support/EngineScene.h"

class TextureTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    hostdd_TestReset();
    drender_Exit();
    drender_ReleaseAllTextures();
    drender_SetMaxMipLevels(12);
    drender_SetTextureOwner(0);
  }
  void TearDown() override {
    drender_ReleaseAllTextures();
    drender_Exit();
    hostdd_TestReset();
    drender_SetMaxMipLevels(12);
    drender_SetTextureOwner(0);
    EngineTest::TearDown();
  }
  // Changes the one hardware device's description and the driver's second
  // caps word before the display opens.
  template <typename Edit>
  static void EditDevice(Edit edit) {
    std::vector<HostDDDriverInfo> drivers = hostdd_DefaultDrivers();
    edit(drivers.at(0).devices.at(0).hardware, drivers.at(0).caps);
    hostdd_TestSetDrivers(drivers);
  }
  // Opens a 640 x 480 16-bit display mode.
  static void OpenDisplay() {
    ASSERT_EQ(drender_Init(nullptr, 0), 1u);
    ASSERT_EQ(drender_InitDisplayMode(640, 480, 0x15), 1u);
  }

  // An image of its own pixels: every pixel holds value (little-endian,
  // bytes per pixel of the mode), or index for mode 1 with a palette of
  // entries colours.
  struct OwnedImage {
    Image image{};
    std::vector<uint8_t> pixels, palette;
  };
  static OwnedImage MakeImage(uint32_t mode, uint32_t w, uint32_t h, uint32_t value = 0, uint32_t entries = 0) {
    OwnedImage o;
    const uint32_t bpp = image_BytesPerPixel(mode);
    o.image.format = mode;
    o.image.ulWidth = w;
    o.image.ulHeight = h;
    o.image.pitch = w * bpp;
    o.pixels.resize(size_t(o.image.pitch) * h + 1);
    for (size_t i = 0; i < size_t(w) * h; ++i) std::memcpy(&o.pixels[i * bpp], &value, bpp);
    o.image.pixels = o.pixels.data();
    if (mode == IMAGE_INDEXED8 && entries) {
      o.palette.assign(size_t(entries) * 3, 0);
      o.image.palette = o.palette.data();
      o.image.entries = entries;
    }
    return o;
  }

  // The first pixel of each level of a texture's device copy.
  static std::vector<uint32_t> LevelTexels(TEXTURE_HANDLE handle, uint32_t bytesPerPixel) {
    std::vector<uint32_t> texels;
    IDirect3DTexture2* texture = drender_GetTexture(handle);
    if (!texture) return texels;
    IDirectDrawSurface4* level = nullptr;
    if (texture->QueryInterface(IID_IDirectDrawSurface4, reinterpret_cast<void**>(&level)) != DD_OK) return texels;
    while (level) {
      DDSURFACEDESC2 d{};
      d.dwSize = sizeof d;
      if (level->Lock(nullptr, &d, DDLOCK_WAIT | DDLOCK_READONLY, nullptr) == DD_OK) {
        uint32_t v = 0;
        std::memcpy(&v, d.lpSurface, bytesPerPixel);
        texels.push_back(v);
        level->Unlock(nullptr);
      }
      DDSCAPS2 caps{};
      caps.dwCaps = DDSCAPS_TEXTURE | DDSCAPS_MIPMAP;
      IDirectDrawSurface4* next = nullptr;
      if (level->GetAttachedSurface(&caps, &next) != DD_OK) next = nullptr;
      level->Release();
      level = next;
    }
    return texels;
  }
  // The pixels of a texture's top level as rows of bytesPerPixel values.
  static std::vector<uint32_t> TopPixels(TEXTURE_HANDLE handle, uint32_t bytesPerPixel) {
    std::vector<uint32_t> out;
    IDirect3DTexture2* texture = drender_GetTexture(handle);
    IDirectDrawSurface4* surface = nullptr;
    if (!texture || texture->QueryInterface(IID_IDirectDrawSurface4, reinterpret_cast<void**>(&surface)) != DD_OK)
      return out;
    DDSURFACEDESC2 d{};
    d.dwSize = sizeof d;
    if (surface->Lock(nullptr, &d, DDLOCK_WAIT | DDLOCK_READONLY, nullptr) == DD_OK) {
      for (uint32_t y = 0; y < d.dwHeight; ++y)
        for (uint32_t x = 0; x < d.dwWidth; ++x) {
          uint32_t v = 0;
          std::memcpy(&v, static_cast<uint8_t*>(d.lpSurface) + size_t(y) * d.lPitch + x * bytesPerPixel,
                      bytesPerPixel);
          out.push_back(v);
        }
      surface->Unlock(nullptr);
    }
    surface->Release();
    return out;
  }
};
