// Textures of the render device (first form: one level per image).
#include "PC/Source/3DEngine/DRender/DRenderTexture.h"

#include <cstring>
#include <unordered_map>

#include "Host/Display/HostDisplay.h"
#include "PC/Source/3DEngine/DRender/DRender.h"
#include "PC/Source/3DEngine/DRender/DRenderEnum.h"
#include "PC/Source/Draw/Image.h"
#include "Source/g_Log.h"

namespace {

struct TEXTURE_ENTRY {
  IDirectDrawSurface4* surface;
  IDirect3DTexture2* texture;
};

std::unordered_map<uint32_t, TEXTURE_ENTRY> g_textures;
uint32_t g_nextHandle = 1;
uint32_t g_maxMipLevels = 0;

const D3DDEVICEDESC* deviceDesc(const char* caller) {
  DRENDER_D3DDEVICE* device = drender_CurrentD3DDevice();
  if (!device || !drender_Initiated()) {
    LOG_WARNING(caller, ": DRender not initiated", nullptr);
    return nullptr;
  }
  return &device->desc;
}

// The device's surface format with exactly the channel layout of mode.
const DDPIXELFORMAT* offeredFormat(uint32_t mode) {
  DRENDER_D3DDEVICE* device = drender_CurrentD3DDevice();
  if (!device) return nullptr;
  uint32_t indexed = 0, bits = 0, r = 0, g = 0, b = 0, a = 0;
  image_GetFormat(mode, &indexed, &bits, &r, &g, &b, &a);
  if (bits == 0 || indexed) return nullptr;
  for (DRENDER_TEXTUREFORMAT* f = device->textureFormats; f; f = f->next) {
    const DDPIXELFORMAT& p = f->pixelFormat;
    const uint32_t alpha = (p.dwFlags & DDPF_ALPHAPIXELS) ? p.dwRGBAlphaBitMask : 0;
    if ((p.dwFlags & DDPF_RGB) && p.dwRGBBitCount == bits && p.dwRBitMask == r && p.dwGBitMask == g &&
        p.dwBBitMask == b && alpha == a)
      return &p;
  }
  return nullptr;
}

IDirectDrawSurface4* newSurface(IDirectDraw4* dd, const Image* image, const DDPIXELFORMAT& format,
                                DWORD memory) {
  DDSURFACEDESC2 desc{};
  desc.dwSize = sizeof desc;
  desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
  desc.dwWidth = image->ulWidth;
  desc.dwHeight = image->ulHeight;
  desc.ddpfPixelFormat = format;
  desc.ddsCaps.dwCaps = DDSCAPS_TEXTURE | memory;
  IDirectDrawSurface4* surface = nullptr;
  if (dd->CreateSurface(&desc, &surface, nullptr) != DD_OK) return nullptr;
  return surface;
}

}  // namespace

uint32_t drender_TexturePowerOfTwoOnly() {
  const D3DDEVICEDESC* d = deviceDesc("drender_TexturePowerOfTwoOnly");
  return d && (d->dpcTriCaps.dwTextureCaps & D3DPTEXTURECAPS_POW2) ? 1 : 0;
}

uint32_t drender_TextureSquareOnly() {
  const D3DDEVICEDESC* d = deviceDesc("drender_TextureSquareOnly");
  return d && (d->dpcTriCaps.dwTextureCaps & D3DPTEXTURECAPS_SQUAREONLY) ? 1 : 0;
}

uint32_t drender_TextureMaxWidth() {
  const D3DDEVICEDESC* d = deviceDesc("drender_TextureMaxWidth");
  return d ? (d->dwMaxTextureWidth > 65535 ? 65535 : d->dwMaxTextureWidth) : 0;
}

uint32_t drender_TextureMaxHeight() {
  const D3DDEVICEDESC* d = deviceDesc("drender_TextureMaxHeight");
  return d ? (d->dwMaxTextureHeight > 65535 ? 65535 : d->dwMaxTextureHeight) : 0;
}

uint32_t drender_WideSurfaces() {
  DRENDER_DDDEVICE* driver = drender_CurrentDDDevice();
  return driver && (driver->driverCaps.dwCaps2 & DDCAPS2_WIDESURFACES) ? 1 : 0;
}

void drender_SetMaxMipLevels(uint32_t levels) { g_maxMipLevels = levels; }

uint32_t drender_CreateTexture(uint32_t* out, const Image* image, const char*) {
  if (!out || !image || !image->pixels || image->ulWidth == 0 || image->ulHeight == 0) {
    LOG_ERROR("drender_CreateTexture: NULL pointer passed to function", nullptr, nullptr);
    return 0;
  }
  *out = 0;
  IDirectDraw4* dd = nullptr;
  if (!drender_Initiated() || !drender_GetDirectDraw(&dd)) {
    LOG_ERROR("drender_CreateTexture: DRender not initiated", nullptr, nullptr);
    return 0;
  }
  const DDPIXELFORMAT* format = offeredFormat(image->format);
  if (!format) {
    LOG_ERROR("drender_CreateTexture: the device offers no texture format of this image", nullptr, nullptr);
    return 0;
  }
  IDirectDrawSurface4* system = newSurface(dd, image, *format, DDSCAPS_SYSTEMMEMORY);
  IDirectDrawSurface4* video = system ? newSurface(dd, image, *format, DDSCAPS_VIDEOMEMORY | DDSCAPS_ALLOCONLOAD) : nullptr;
  IDirect3DTexture2* source = nullptr;
  IDirect3DTexture2* target = nullptr;
  bool ok = video != nullptr;
  if (ok) {
    DDSURFACEDESC2 locked{};
    locked.dwSize = sizeof locked;
    ok = system->Lock(nullptr, &locked, DDLOCK_WAIT, nullptr) == DD_OK;
    if (ok) {
      const uint32_t rowBytes = image->ulWidth * image_BytesPerPixel(image->format);
      for (uint32_t y = 0; y < image->ulHeight; ++y)
        std::memcpy(static_cast<uint8_t*>(locked.lpSurface) + size_t(y) * locked.lPitch,
                    image->pixels + size_t(y) * image->pitch, rowBytes);
      system->Unlock(nullptr);
    }
  }
  ok = ok && system->QueryInterface(IID_IDirect3DTexture2, reinterpret_cast<void**>(&source)) == DD_OK &&
       video->QueryInterface(IID_IDirect3DTexture2, reinterpret_cast<void**>(&target)) == DD_OK &&
       target->Load(source) == D3D_OK;
  if (source) source->Release();
  if (system) system->Release();
  if (!ok) {
    if (target) target->Release();
    if (video) video->Release();
    LOG_ERROR("drender_CreateTexture: Couldn't create the texture", nullptr, nullptr);
    return 0;
  }
  const uint32_t handle = g_nextHandle++;
  g_textures[handle] = TEXTURE_ENTRY{video, target};
  *out = handle;
  return 1;
}

void drender_ReleaseTexture(uint32_t handle) {
  auto it = g_textures.find(handle);
  if (it == g_textures.end()) return;
  it->second.texture->Release();
  it->second.surface->Release();
  g_textures.erase(it);
}

IDirect3DTexture2* drender_GetTexture(uint32_t handle) {
  auto it = g_textures.find(handle);
  return it == g_textures.end() ? nullptr : it->second.texture;
}

uint32_t drender_TextureCount() { return static_cast<uint32_t>(g_textures.size()); }
