// The texture manager of the render device.
#include "PC/Source/3DEngine/DRender/DRenderTexture.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <unordered_map>
#include <vector>

#include "Host/Display/HostDisplay.h"
#include "PC/Source/3DEngine/DRender/DRender.h"
#include "PC/Source/3DEngine/DRender/DRenderEnum.h"
#include "PC/Source/3DEngine/DRender/DRenderError.h"
#include "PC/Source/3DEngine/DRender/DRenderInternal.h"
#include "PC/Source/Draw/Image.h"
#include "Source/g_Log.h"

namespace {

// One texture as two surfaces: the system-memory one keeps the pixels, and the video one is what
// gets bound, filled from the first by Load. A registered node sits in both the linked list and
// the handle map, and the two must change together.
struct DRENDER_TEXTURE {
  uint32_t serial;  // live textures when this one was made
  uint32_t width, height;
  uint32_t bytesPerPixel;
  uint32_t mipLevels;  // 0: no chain
  uint32_t group;
  char name[256];
  IDirectDrawSurface4* systemSurface;
  IDirectDrawSurface4* videoSurface;
  IDirect3DTexture2* systemTexture;
  IDirect3DTexture2* videoTexture;
  TEXTURE_HANDLE handle;
  bool dead;              // lost with its system copy: binds nothing
  bool unownedHolder;     // made or found while no owner was set
  // Nonzero ids, each held once. This is a set of holders, not a count: an owner that asks for the
  // texture twice still lets go of it with one release.
  std::vector<uint32_t> owners;
  DRENDER_TEXTURE* prev;
  DRENDER_TEXTURE* next;
};

// The list keeps creation order and serves name searches and sweeps; the map serves look-ups by
// handle. Group applies to one creation, while owner and maxMipLevels stay until set again.
struct Manager {
  DRENDER_TEXTURE* head = nullptr;
  DRENDER_TEXTURE* tail = nullptr;
  uint32_t count = 0;
  std::unordered_map<TEXTURE_HANDLE, DRENDER_TEXTURE*> byHandle;  // O(1) binds
  // Starts at 1 because 0 means no texture. Handles count up and are not recycled on release, so
  // an old handle misses instead of reaching a newer texture.
  TEXTURE_HANDLE nextHandle = 1;
  uint32_t maxMipLevels = 12;
  uint32_t group = 0;
  uint32_t hint = 0;
  uint32_t owner = 0;
  bool exitHookSet = false;
  bool staleReported = false;
};
Manager m;

// The nine channel values each image format needs, as in the device list.
constexpr DRENDER_PIXELFORMAT kRows[14] = {
    {},
    {8, 0, 0, 0, 0, 0, 0, 0, 0},
    {24, 8, 8, 8, 0, 16, 8, 0, 0},
    {16, 5, 6, 5, 0, 11, 5, 0, 0},
    {16, 5, 5, 5, 0, 10, 5, 0, 0},
    {16, 5, 5, 5, 1, 10, 5, 0, 15},
    {16, 4, 4, 4, 4, 8, 4, 0, 12},
    {24, 8, 8, 8, 0, 0, 8, 16, 0},
    {32, 8, 8, 8, 8, 24, 16, 8, 0},
    {32, 8, 8, 8, 0, 16, 8, 0, 0},
    {32, 8, 8, 8, 8, 16, 8, 0, 24},
    {32, 8, 8, 8, 0, 0, 8, 16, 0},
    {32, 8, 8, 8, 0, 24, 16, 8, 0},
    {32, 8, 8, 8, 0, 8, 16, 24, 0},
};

bool sameFormat(const DRENDER_PIXELFORMAT& a, const DRENDER_PIXELFORMAT& b) {
  return a.bitsPerPixel == b.bitsPerPixel && a.redBits == b.redBits && a.greenBits == b.greenBits &&
         a.blueBits == b.blueBits && a.alphaBits == b.alphaBits && a.redShift == b.redShift &&
         a.greenShift == b.greenShift && a.blueShift == b.blueShift && a.alphaShift == b.alphaShift;
}

// Returns a pointer into the current device's own record, not a copy. The capability queries below
// turn its null into 0.
const D3DDEVICEDESC* deviceDesc(const char* caller) {
  DRENDER_D3DDEVICE* device = drender_CurrentD3DDevice();
  if (!drender_DeviceInitiated() || !device) {
    LOG_WARNING(caller, ": DRender not initiated", nullptr);
    return nullptr;
  }
  return &device->desc;
}

DRENDER_TEXTURE* find(TEXTURE_HANDLE handle) {
  if (!handle) return nullptr;
  auto it = m.byHandle.find(handle);
  return it == m.byHandle.end() ? nullptr : it->second;
}

DRENDER_TEXTURE* findName(const char* name) {
  // Unnamed textures are never shared: a null or empty name finds nothing, so
  // drender_CreateTexture makes a new texture for it.
  if (!name || !name[0]) return nullptr;
  for (DRENDER_TEXTURE* t = m.head; t; t = t->next)
    if (t->name[0] && std::strcmp(t->name, name) == 0) return t;
  return nullptr;
}

void holdFor(DRENDER_TEXTURE* t, uint32_t owner) {
  if (!owner) {
    // Nothing clears this mark again, so such a texture outlives drender_ReleaseTexturesOfOwner
    // and goes only by handle or with the release of all.
    t->unownedHolder = true;
    return;
  }
  if (std::find(t->owners.begin(), t->owners.end(), owner) == t->owners.end())
    t->owners.push_back(owner);
}

template <typename T>
void release(T** object) {
  if (*object) (*object)->Release();
  *object = nullptr;
}

// Video texture, system texture, video surface, system surface.
void releaseInterfaces(DRENDER_TEXTURE* t) {
  release(&t->videoTexture);
  release(&t->systemTexture);
  release(&t->videoSurface);
  release(&t->systemSurface);
}

// Takes a registered node only. At either end of the list the missing neighbour means that head or
// tail moves instead. The handle is erased while the node can still be read, before the delete.
void destroy(DRENDER_TEXTURE* t) {
  if (t->prev) t->prev->next = t->next; else m.head = t->next;
  if (t->next) t->next->prev = t->prev; else m.tail = t->prev;
  m.byHandle.erase(t->handle);
  releaseInterfaces(t);
  delete t;
  if (m.count) --m.count;
}

void releaseAllOnExit() { drender_ReleaseAllTextures(); }

// Levels are the base-2 logarithm of the shorter side minus one, at least 1 and at most the set
// maximum. A 256 x 64 image gives 6 - 1 = 5 levels, the smallest being 16 x 4.
uint32_t mipLevelsFor(uint32_t width, uint32_t height) {
  if (m.maxMipLevels <= 1) return 0;
  uint32_t side = std::min(width, height), log2 = 0;
  while (side > 1) side >>= 1, ++log2;
  // Signed arithmetic matters here: a side of 1 gives -1, which the next line raises to 1, where
  // an unsigned value would wrap to a huge count.
  int64_t levels = int64_t(log2) - 1;
  if (levels < 1) levels = 1;
  if (levels > m.maxMipLevels) levels = m.maxMipLevels;
  return uint32_t(levels);
}

// Copies an image into a locked level row by row (the pitches may differ).
bool fillLevel(IDirectDrawSurface4* surface, const Image& image, uint32_t bytesPerPixel) {
  DDSURFACEDESC2 locked{};
  // DirectDraw checks the structure's size field, so it must be set before Lock.
  locked.dwSize = sizeof locked;
  if (surface->Lock(nullptr, &locked, DDLOCK_WAIT | DDLOCK_WRITEONLY, nullptr) != DD_OK) return false;
  // The shortest of the pixel row and the two pitches, so the copy stays inside a row on both
  // sides. A 64-pixel row of 2 bytes copies 128 bytes even into a pitch of 256. A negative surface
  // pitch gives a length of 0.
  const size_t row = std::min<size_t>({size_t(image.ulWidth) * bytesPerPixel, image.pitch,
                                       size_t(locked.lPitch > 0 ? locked.lPitch : 0)});
  // A surface that reports no height falls back to the image's.
  const uint32_t rows = std::min(image.ulHeight, locked.dwHeight ? locked.dwHeight : image.ulHeight);
  for (uint32_t y = 0; y < rows; ++y)
    std::memcpy(static_cast<uint8_t*>(locked.lpSurface) + size_t(y) * size_t(locked.lPitch),
                image.pixels + size_t(y) * image.pitch, row);
  surface->Unlock(nullptr);
  return true;
}

// The lower levels of a chain from halvings of a working copy.
void fillMipChain(IDirectDrawSurface4* top, const Image* image, uint32_t levels, uint32_t bytesPerPixel) {
  if (levels < 2) return;
  // image_Halve changes the image it is given, so the halving runs on a copy and the caller's
  // pixels stay as they were.
  Image work{};
  if (!image_Copy(&work, image)) return;
  IDirectDrawSurface4* level = top;
  // Starts at 2 because the caller has already filled the top level. Each round steps one surface
  // down and halves the image once, which keeps the two the same size.
  for (uint32_t k = 2; k <= levels; ++k) {
    DDSCAPS2 caps{};
    caps.dwCaps = DDSCAPS_TEXTURE | DDSCAPS_MIPMAP;
    IDirectDrawSurface4* next = nullptr;
    // A missing level ends the loop early without failing the creation; the working copy is still
    // freed below.
    if (level->GetAttachedSurface(&caps, &next) != DD_OK || !next) break;
    next->Release();  // the chain keeps the level alive
    level = next;
    if (!image_Halve(&work)) break;
    fillLevel(level, work, bytesPerPixel);
  }
  image_FreeData(&work);
}

void logCount(const char* message, uint64_t value) {
  // The largest 64-bit value has 20 digits, so 24 bytes hold it with its terminator.
  char text[24];
  std::snprintf(text, sizeof text, "%llu", static_cast<unsigned long long>(value));
  LOG_ERROR(message, text, nullptr);
}

void logFreeMemory(uint32_t (*query)(uint32_t*), const char* message) {
  uint32_t bytes = 0;
  // The query logs its own failure.
  if (query(&bytes)) logCount(message, bytes);
}

// Logs the failure with the texture total and the free memory figures, then sets the exit message.
// The caller therefore passes no message of its own to failCreate.
void videoMemoryReport(HRESULT hr) {
  LOG_ERROR("drender_CreateTexture: Couldn't Create Texture Surface", drender_DDErrorString(hr), nullptr);
  logCount("drender_CreateTexture: TotalTheoreticalTextureSize:  ", drender_GetTotalTextureSize());
  logFreeMemory(drender_AvailableLocalTextureMemory, "drender_CreateTexture: AvailableLocalTextureMemory:  ");
  logFreeMemory(drender_AvailableTextureMemory, "drender_CreateTexture: AvailableTextureMemory:  ");
  logFreeMemory(drender_AvailableLocalVideoMemory, "drender_CreateTexture: AvailableLocalVideoMemory:  ");
  drender_SetExitMessage(DRENDER_EXIT_OUT_OF_VIDEOMEMORY);
}

// For a node not yet registered, hence the plain delete. Calling destroy would take its empty
// links for those of a sole entry and set head and tail to null, losing the whole list. Returns 0
// so that callers can return its result directly.
uint32_t failCreate(DRENDER_TEXTURE* t, IDirectDrawPalette* palette, const char* message, const char* text) {
  if (palette) palette->Release();
  if (t) {
    releaseInterfaces(t);
    delete t;
  }
  if (message) LOG_ERROR(message, text, nullptr);
  return 0;
}

}  // namespace

// --- Capabilities -------------------------------------------------------------

uint32_t drender_TexturePowerOfTwoOnly() { return deviceDesc("drender_TexturePowerOfTwoOnly") ? 1 : 0; }

uint32_t drender_TextureSquareOnly() {
  const D3DDEVICEDESC* d = deviceDesc("drender_TextureSquareOnly");
  // The result is the masked flag itself, so test it for nonzero, not for 1.
  return d ? (d->dpcTriCaps.dwTextureCaps & D3DPTEXTURECAPS_SQUAREONLY) : 0;
}

uint32_t drender_TextureMinWidth() {
  const D3DDEVICEDESC* d = deviceDesc("drender_TextureMinWidth");
  // A reported minimum of 0 becomes 1, which leaves 0 to mean that there is no device.
  return d ? std::max<uint32_t>(d->dwMinTextureWidth, 1) : 0;
}

uint32_t drender_TextureMinHeight() {
  const D3DDEVICEDESC* d = deviceDesc("drender_TextureMinHeight");
  return d ? std::max<uint32_t>(d->dwMinTextureHeight, 1) : 0;
}

uint32_t drender_TextureMaxWidth() {
  const D3DDEVICEDESC* d = deviceDesc("drender_TextureMaxWidth");
  // The cap applies to this answer only; drender_CreateTexture compares images with the device's
  // own figure.
  return d ? std::min<uint32_t>(d->dwMaxTextureWidth, 65535) : 0;
}

uint32_t drender_TextureMaxHeight() {
  const D3DDEVICEDESC* d = deviceDesc("drender_TextureMaxHeight");
  return d ? std::min<uint32_t>(d->dwMaxTextureHeight, 65535) : 0;
}

uint32_t drender_WideSurfaces() {
  DRENDER_DDDEVICE* driver = drender_CurrentDDDevice();
  if (!drender_DeviceInitiated() || !driver) {
    LOG_WARNING("drender_WideSurfaces: DRender not initiated", nullptr, nullptr);
    return 0;
  }
  // This flag comes from the DirectDraw driver's caps, not from the 3D device description used by
  // the queries above.
  return driver->driverCaps.dwCaps2 & DDCAPS2_WIDESURFACES;
}

// --- Options ---------------------------------------------------------------------

uint32_t drender_SetMaxMipLevels(uint32_t levels) {
  // Takes effect at the next creation; textures already made keep their chains. A value of 0 or 1
  // turns chains off.
  m.maxMipLevels = levels;
  return 1;
}
uint32_t drender_SetTextureGroup(uint32_t tag) {
  m.group = tag;
  return 1;
}
uint32_t drender_SetTextureHint(uint32_t hint) {
  m.hint = hint;
  return 1;
}
uint32_t drender_SetTextureOwner(uint32_t owner) {
  // Stays in force for later creations until changed; 0 means no owner.
  m.owner = owner;
  return 1;
}

// --- Creation ----------------------------------------------------------------------

uint32_t drender_CreateTexture(TEXTURE_HANDLE* out, const Image* image, const char* name) {
  // The order is: device, name look-up, image checks, video surface, system surface, palette,
  // pixels, Load, registration. Up to registration the new node belongs to this function alone, so
  // failures after its allocation go through failCreate.
  IDirectDraw4* dd = nullptr;
  IDirect3DDevice3* device3 = nullptr;
  DRENDER_D3DDEVICE* device = drender_CurrentD3DDevice();
  if (!drender_Initiated() || !drender_GetDirectDraw(&dd) || !drender_Get3DDevice(&device3) || !device) {
    if (out) *out = 0;
    LOG_ERROR("drender_CreateTexture: DRender not initiated", nullptr, nullptr);
    return 0;
  }
  if (!out) {
    LOG_ERROR("NULL pointer passed to function", nullptr, nullptr);
    return 0;
  }
  *out = 0;
  // Taken before the name look-up, so the tag is used up even if an existing texture is returned
  // or the image is refused. Otherwise it would land on some later, unrelated texture.
  const uint32_t group = m.group;
  m.group = 0;  // one creation's tag only
  // A known name is answered before the image is looked at, so the image may be null in that case.
  // The existing texture keeps its pixels and group and only gains the current owner.
  if (DRENDER_TEXTURE* hit = findName(name)) {
    holdFor(hit, m.owner);
    *out = hit->handle;
    return 1;
  }
  if (!image) {
    LOG_ERROR("NULL pointer passed to function", nullptr, nullptr);
    return 0;
  }
  if (!image->pixels) {
    LOG_ERROR("drender_CreateTexture: Image doesn't contain a bitmap", nullptr, nullptr);
    return 0;
  }
  if (image->ulWidth > device->desc.dwMaxTextureWidth) {
    LOG_ERROR("drender_CreateTexture: Image::ulWidth > MaxTextureWidth", nullptr, nullptr);
    return 0;
  }
  if (image->ulHeight > device->desc.dwMaxTextureHeight) {
    LOG_ERROR("drender_CreateTexture: Image::ulHeight > MaxTextureHeight", nullptr, nullptr);
    return 0;
  }
  if ((device->desc.dpcTriCaps.dwTextureCaps & D3DPTEXTURECAPS_SQUAREONLY) && image->ulWidth != image->ulHeight)
    return 0;
  if (image->ulWidth == 0 || image->ulHeight == 0 || !image_IsPowerOfTwo(image)) {
    LOG_WARNING("drender_CreateTexture: Not a Power of 2 Image", nullptr, nullptr);
    return 0;
  }
  // The format indexes kRows, whose row 0 is blank and whose last row is 13.
  if (image->format < 1 || image->format > 13) return 0;
  if (image->format == IMAGE_INDEXED8 && (!image->palette || image->entries == 0)) {
    LOG_WARNING("drender_CreateTexture: Image doesn't contain a palette", nullptr, nullptr);
    return 0;
  }
  // The match must be exact because fillLevel copies raw bytes and converts nothing. The first
  // fitting format in the device's list is taken.
  const DRENDER_TEXTUREFORMAT* match = nullptr;
  for (const DRENDER_TEXTUREFORMAT* f = device->textureFormats; f && !match; f = f->next)
    if (sameFormat(f->format, kRows[image->format])) match = f;
  if (!match) {
    LOG_WARNING("drender_CreateTexture: Couldn't find a matching textureformat", nullptr, nullptr);
    return 0;
  }

  // The braces zero the interface pointers, which lets failCreate release whatever has been made
  // so far and skip the rest.
  auto* t = new (std::nothrow) DRENDER_TEXTURE{};
  if (!t) {
    LOG_ERROR("drender_CreateTexture: Couldn't allocate memory", nullptr, nullptr);
    return 0;
  }
  const uint32_t levels = mipLevelsFor(image->ulWidth, image->ulHeight);
  m.hint = 0;
  const uint32_t bytesPerPixel = match->format.bitsPerPixel / 8;

  DDSURFACEDESC2 desc{};
  desc.dwSize = sizeof desc;
  desc.dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT | DDSD_TEXTURESTAGE |
                 (levels ? DDSD_MIPMAPCOUNT : 0);
  desc.dwWidth = image->ulWidth;
  desc.dwHeight = image->ulHeight;
  desc.ddpfPixelFormat = match->pixelFormat;
  desc.dwMipMapCount = levels;
  // ALLOCONLOAD puts off the video memory until Load, so the pixels go in through the system
  // surface and not by a lock here. Local video memory is demanded unless the display flags allow
  // non-local textures.
  desc.ddsCaps.dwCaps = DDSCAPS_TEXTURE | DDSCAPS_VIDEOMEMORY | DDSCAPS_ALLOCONLOAD |
                        (levels ? DDSCAPS_MIPMAP | DDSCAPS_COMPLEX : 0) |
                        ((drender_DisplayFlags() & DRENDER_FLAG_NONLOCAL_TEXTURES) ? 0 : DDSCAPS_LOCALVIDMEM);
  HRESULT hr = dd->CreateSurface(&desc, &t->videoSurface, nullptr);
  if (hr != DD_OK) {
    t->videoSurface = nullptr;
    // A refused surface gets one more try, assigned to texture stage 1 instead of 0.
    desc.dwTextureStage = 1;
    hr = dd->CreateSurface(&desc, &t->videoSurface, nullptr);
  }
  if (hr != DD_OK) {
    t->videoSurface = nullptr;
    videoMemoryReport(hr);
    return failCreate(t, nullptr, nullptr, nullptr);
  }
  // The system copy reuses the size, format and level count so that Load can copy level for level;
  // only the stage and the memory type differ.
  desc.dwFlags &= ~DDSD_TEXTURESTAGE;
  desc.dwTextureStage = 0;
  desc.ddsCaps.dwCaps = DDSCAPS_TEXTURE | DDSCAPS_SYSTEMMEMORY | (levels ? DDSCAPS_MIPMAP | DDSCAPS_COMPLEX : 0);
  hr = dd->CreateSurface(&desc, &t->systemSurface, nullptr);
  if (hr != DD_OK) {
    t->systemSurface = nullptr;
    return failCreate(t, nullptr, "drender_CreateTexture: Couldn't Create Texture Surface System Mem",
                      drender_DDErrorString(hr));
  }
  if (image->format == IMAGE_INDEXED8) {
    PALETTEENTRY entries[256] = {};
    // The image's palette holds three bytes per entry, so entry 2 starts at byte 6. More than 256
    // entries are cut; missing ones stay black.
    const uint32_t n = std::min<uint32_t>(image->entries, 256);
    for (uint32_t i = 0; i < n; ++i)
      entries[i] = PALETTEENTRY{image->palette[i * 3], image->palette[i * 3 + 1], image->palette[i * 3 + 2], 0};
    IDirectDrawPalette* palette = nullptr;
    hr = dd->CreatePalette(DDPCAPS_8BIT | DDPCAPS_ALLOW256, entries, &palette, nullptr);
    if (hr != DD_OK)
      return failCreate(t, nullptr, "drender_CreateTexture: Couldn't Create Palette", drender_DDErrorString(hr));
    // Both surfaces get the same palette. From here to the Release below this function holds a
    // reference, which is why a failure hands the palette to failCreate.
    hr = t->videoSurface->SetPalette(palette);
    if (hr == DD_OK) hr = t->systemSurface->SetPalette(palette);
    if (hr != DD_OK)
      return failCreate(t, palette, "drender_CreateTexture: Couldn't Set Palette", drender_DDErrorString(hr));
    palette->Release();  // the surfaces keep it
  }
  // Only the top level is required; fillMipChain reports nothing back.
  if (!fillLevel(t->systemSurface, *image, bytesPerPixel))
    return failCreate(t, nullptr, "drender_CreateTexture: Couldn't lock Texture System Surface", nullptr);
  fillMipChain(t->systemSurface, image, levels, bytesPerPixel);
  t->mipLevels = levels;
  hr = t->systemSurface->QueryInterface(IID_IDirect3DTexture2, reinterpret_cast<void**>(&t->systemTexture));
  if (hr == DD_OK)
    hr = t->videoSurface->QueryInterface(IID_IDirect3DTexture2, reinterpret_cast<void**>(&t->videoTexture));
  if (hr != DD_OK)
    return failCreate(t, nullptr, "drender_CreateTexture: Couldn't Create Texture Interface",
                      drender_DDErrorString(hr));
  // Copies the system surface's pixels into the video surface, which has no contents of its own
  // before this.
  hr = t->videoTexture->Load(t->systemTexture);
  if (hr != D3D_OK)
    return failCreate(t, nullptr, "drender_CreateTexture: Couldn't '->Load()' texture'", drender_D3DErrorString(hr));

  if (name) {
    std::strncpy(t->name, name, sizeof t->name - 1);
    // strncpy writes no terminator when the name fills the space, so names of 255 characters or
    // more need this one.
    t->name[sizeof t->name - 1] = 0;
  }
  // No step from here on has a failure return, so list, map and count stay in step.
  t->serial = m.count++;
  t->group = group;
  t->width = image->ulWidth;
  t->height = image->ulHeight;
  t->bytesPerPixel = bytesPerPixel;
  t->handle = m.nextHandle++;
  holdFor(t, m.owner);
  t->prev = m.tail;
  if (m.tail) m.tail->next = t; else m.head = t;
  m.tail = t;
  m.byHandle[t->handle] = t;
  if (!m.exitHookSet) {
    // Textures hold device objects: they go before DirectDraw does.
    m.exitHookSet = true;
    drender_SetExitHook(releaseAllOnExit);
  }
  *out = t->handle;
  return 1;
}

// --- Look-ups and release ---------------------------------------------------------

TEXTURE_HANDLE drender_FindTexture(const char* name) {
  // Adds no holder, unlike a creation that finds the name, so the texture can go when its recorded
  // owners release it.
  DRENDER_TEXTURE* t = findName(name);
  return t ? t->handle : 0;
}

uint32_t drender_GetTextureGroup(TEXTURE_HANDLE handle) {
  DRENDER_TEXTURE* t = find(handle);
  // 0 stands both for an unknown handle and for a texture made without a tag.
  return t ? t->group : 0;
}

void drender_ReleaseTexture(TEXTURE_HANDLE handle) {
  // Ignores the recorded owners: the texture goes even if others still hold it. An unknown or
  // already released handle does nothing.
  if (DRENDER_TEXTURE* t = find(handle)) destroy(t);
}

uint32_t drender_ReleaseAllTextures() {
  while (m.head) destroy(m.head);
  // nextHandle is left alone, so handles from before the sweep stay unknown to textures made
  // later.
  m.count = 0;
  m.tail = nullptr;
  return 0;
}

uint32_t drender_ReleaseTexturesOfOwner(uint32_t owner) {
  // 0 is the mark for no owner and is not stored in the owner lists.
  if (!owner) return 0;
  uint32_t released = 0;
  for (DRENDER_TEXTURE* t = m.head; t;) {
    // Read before destroy can delete the node.
    DRENDER_TEXTURE* next = t->next;
    auto it = std::find(t->owners.begin(), t->owners.end(), owner);
    if (it != t->owners.end()) {
      t->owners.erase(it);
      // With owners 3 and 5, releasing 3 only removes it and counts 0; releasing 5 then destroys
      // the texture and counts 1.
      if (t->owners.empty() && !t->unownedHolder) {
        destroy(t);
        ++released;
      }
    }
    t = next;
  }
  return released;
}

uint32_t drender_GetTotalTextureSize() {
  uint64_t total = 0;
  for (const DRENDER_TEXTURE* t = m.head; t; t = t->next) {
    // A texture without a chain still has its top level. For 64 x 64 at 2 bytes and 3 levels the
    // sum is 8192 + 2048 + 512 = 10752.
    const uint32_t levels = std::max<uint32_t>(t->mipLevels, 1);
    // The bound of 32 keeps the shift below the width of the type, beyond which it is undefined.
    for (uint32_t k = 0; k < levels && k < 32; ++k)
      total += uint64_t(t->bytesPerPixel) * (t->width >> k) * (t->height >> k);
  }
  // A total too large for 32 bits is held at the maximum instead of wrapping to a small number.
  return uint32_t(std::min<uint64_t>(total, 0xFFFFFFFFu));
}

uint32_t drender_RestoreTextures() {
  IDirectDraw4* dd = nullptr;
  if (!drender_DeviceInitiated() || !drender_GetDirectDraw(&dd)) {
    LOG_ERROR("drender_RestoreTextures: DRender not initiated", nullptr, nullptr);
    return 0;
  }
  // A failure on one texture is logged and the sweep goes on, so the result of 1 means that the
  // sweep ran, not that each texture came back.
  for (DRENDER_TEXTURE* t = m.head; t; t = t->next) {
    if (t->dead) continue;
    HRESULT hr = t->videoSurface->IsLost();
    if (hr == DD_OK) continue;
    if (hr != DDERR_SURFACELOST) {
      LOG_ERROR("drender_RestoreTexture:", drender_DDErrorString(hr), nullptr);
      continue;
    }
    // Restore brings back the memory but not the pixels; the Load at the end of the loop refills
    // them from the system copy.
    hr = t->videoSurface->Restore();
    if (hr != DD_OK) {
      LOG_ERROR("drender_RestoreTexture: Couldn't Restore Surface for texture.", drender_DDErrorString(hr), nullptr);
      continue;
    }
    // The system copy is the only source for that Load, so its loss has to be ruled out first.
    hr = t->systemSurface->IsLost();
    if (hr == DDERR_SURFACELOST) {
      LOG_ERROR("drender_RestoreTexture: System Surface lost.", nullptr, nullptr);
      t->systemSurface->Restore();
      // No image is kept: the pixels cannot come back, so the texture binds
      // nothing rather than whatever the restored memory holds.
      t->dead = true;
      continue;
    }
    // Any other error is only logged, and the Load is still tried.
    if (hr != DD_OK)
      LOG_ERROR("drender_RestoreTexture: Couldn't Restore Surface for texture.", drender_DDErrorString(hr), nullptr);
    hr = t->videoTexture->Load(t->systemTexture);
    if (hr != D3D_OK)
      LOG_ERROR("drender_RestoreTexture: Couldn't '->Load()' texture.", drender_D3DErrorString(hr), nullptr);
  }
  return 1;
}

IDirect3DTexture2* drender_GetTexture(TEXTURE_HANDLE handle) {
  if (!handle) return nullptr;
  DRENDER_TEXTURE* t = find(handle);
  // Reported once per run, so a stale handle bound every frame adds a single line to the log.
  if (!t && !m.staleReported) {
    m.staleReported = true;
    LOG_WARNING("drender_GetTexture: the texture of a handle no longer exists", nullptr, nullptr);
  }
  // No reference is added: the pointer is good only until the texture is released, and the caller
  // must not release it.
  return t && !t->dead ? t->videoTexture : nullptr;
}

uint32_t drender_TextureCount() { return m.count; }

uint32_t drender_GetTextureInfo(TEXTURE_HANDLE handle, uint32_t* width, uint32_t* height, uint32_t* mipLevels) {
  // The outputs are optional and are set to 0 for an unknown handle. A dead texture still reports
  // its size and returns 1, though drender_GetTexture gives null for it.
  const DRENDER_TEXTURE* t = find(handle);
  if (width) *width = t ? t->width : 0;
  if (height) *height = t ? t->height : 0;
  if (mipLevels) *mipLevels = t ? t->mipLevels : 0;
  return t ? 1 : 0;
}
