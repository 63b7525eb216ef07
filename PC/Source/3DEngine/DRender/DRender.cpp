/*
 * Brings up a full-screen DirectDraw and Direct3D display in two stages and keeps all of it in one
 * file-wide record. drender_Init creates the DirectDraw objects for a chosen device;
 * drender_InitDisplayMode then switches the screen and builds the flip chain, z-buffer, 3D device
 * and viewport on top of them. Drawing code fetches the device or back buffer, clears and draws,
 * then calls drender_Flip to show the result. A stage that fails returns 0 and may leave partly
 * built objects in the record, which the next attempt at that stage releases first. drender_Exit
 * undoes both stages.
 */
#include "PC/Source/3DEngine/DRender/DRender.h"

#include <algorithm>
#include <cstdio>

#include "PC/Source/3DEngine/DRender/DRenderEnum.h"
#include "PC/Source/3DEngine/DRender/DRenderError.h"
#include "PC/Source/3DEngine/DRender/DRenderInternal.h"
#include "Source/g_Log.h"

// These texts go to the exit-message hook, chosen by the step of drender_InitDisplayMode that
// failed; the log gets the technical error separately.
const char* const DRENDER_EXIT_OUT_OF_VIDEOMEMORY = "Out of VideoMemory. Try a lower resolution.";
const char* const DRENDER_EXIT_ZBUFFER = "Couldn't create Z-Buffer. Try a lower resolution.";
const char* const DRENDER_EXIT_DEFAULT_SETTINGS =
    "ERROR. Try to set 'default-settings' in the Device-Setup.";
const char* const DRENDER_EXIT_DISPLAY_MODE =
    "Couldn't set the display mode. Try to set 'default-settings' in the Device-Setup.";

namespace {

// Each interface pointer here owns one COM reference and is null while the object does not exist,
// which is what the functions below test. The window is only remembered, and mode points into the
// enumeration lists.
struct RenderState {
  // Becomes 1 as the last act of drender_Init, so a start that broke off halfway never counts as
  // done.
  uint32_t initiated = 0;
  // Becomes 1 only when every step of drender_InitDisplayMode has succeeded; surfaces may already
  // exist while it is still 0.
  uint32_t modeActive = 0;
  HWND window = nullptr;
  DRENDER_MODE* mode = nullptr;
  // The mode's description, kept apart from the enumeration node so that it
  // never outlives the lists.
  DRENDER_SCREEN screen{};
  // Guards drender_GetScreen. It is set before the surfaces are made, so it does not imply
  // modeActive.
  bool hasScreen = false;
  uint32_t width = 0;
  uint32_t height = 0;
  // The flags in effect, after a request of 0 has been replaced by defaultFlags.
  uint32_t flags = 0;
  uint32_t defaultFlags = DRENDER_DEFAULT_FLAGS;
  IDirectDraw* dd = nullptr;
  IDirectDraw4* dd4 = nullptr;
  IDirect3D3* d3d = nullptr;
  IDirectDrawSurface4* primary = nullptr;
  IDirectDrawSurface4* backBuffer = nullptr;
  IDirectDrawSurface4* zBuffer = nullptr;
  IDirect3DDevice3* device = nullptr;
  IDirect3DViewport3* viewport = nullptr;
  // The viewport covering the whole screen. drender_SetViewRect cuts its rectangles from this copy
  // and never changes it.
  D3DVIEWPORT2 viewportDesc{};
  // Free bytes measured once at the end of the mode set-up; later allocations do not lower it.
  uint32_t textureMemory = 0;
  // Remembers an open front buffer lock so that releaseDisplayObjects can end it before the
  // surface goes.
  bool frontLocked = false;
};
RenderState g;

void (*g_exitMessageHook)(const char*) = nullptr;
void (*g_exitHook)() = nullptr;

// A null text is ignored, which lets DRENDER_FAIL be used for failures that have no message for
// the player.
void setExitMessage(const char* text) {
  if (text && g_exitMessageHook) g_exitMessageHook(text);
}

template <typename T>
void release(T** object) {
  // The pointer is cleared after the release, so releasing the same field twice does nothing the
  // second time.
  if (*object) (*object)->Release();
  *object = nullptr;
}

// Viewport, device, z-buffer and the flip chain, in that order.
void releaseDisplayObjects() {
  if (g.frontLocked && g.primary) g.primary->Unlock(nullptr);
  g.frontLocked = false;
  // The viewport and device go before the surfaces they draw into.
  release(&g.viewport);
  release(&g.device);
  release(&g.zBuffer);
  // GetAttachedSurface handed out a reference of its own.
  release(&g.backBuffer);
  // The primary goes last because it is the head of the flip chain that holds the back buffer.
  release(&g.primary);
}

// Releases in reverse order of creation: the Direct3D interface came from dd4, and dd4 came from
// dd.
void releaseDirectDraw() {
  release(&g.d3d);
  release(&g.dd4);
  release(&g.dd);
}

// The z-buffer format for the display flags from the device's list (in
// enumeration order), or null. Only DDPF_ZBUFFER formats take part.
const DDPIXELFORMAT* chooseZBufferFormat(const DRENDER_D3DDEVICE* device, uint32_t flags) {
  const bool deep = (flags & DRENDER_FLAG_DEEP_ZBUFFER) != 0;
  const bool stencil = (flags & DRENDER_FLAG_STENCIL) != 0;
  const DDPIXELFORMAT* best = nullptr;
  // A null device gives an empty loop and so a null result, the same as a device with no suitable
  // format.
  for (const DRENDER_ZBUFFERFORMAT* f = device ? device->zBufferFormats : nullptr; f; f = f->next) {
    const DDPIXELFORMAT& pf = f->pixelFormat;
    if (!(pf.dwFlags & DDPF_ZBUFFER)) continue;
    const uint32_t depth = pf.dwZBufferBitDepth;
    const bool hasStencil = (pf.dwFlags & DDPF_STENCILBUFFER) && pf.dwStencilBitDepth > 0;
    if (deep && stencil) {
      // With both flags the first match in the list wins, with no search for a smaller one.
      if (hasStencil && depth > 16) return &pf;
      continue;
    }
    bool qualifies;
    if (deep)
      qualifies = depth > 16;
    else if (stencil)
      qualifies = hasStencil && depth >= 16;
    else
      qualifies = depth >= 16;
    // Otherwise the shallowest qualifying format wins, and the earlier one on a tie. From depths
    // 32, 16 and 24 without stencil, the deep flag alone picks 24, because 16 does not qualify;
    // with neither flag the result is 16.
    if (qualifies && (!best || depth < best->dwZBufferBitDepth)) best = &pf;
  }
  return best;
}

// The mode of the current driver for the request, or null.
DRENDER_MODE* findMode(uint32_t width, uint32_t height, uint32_t flags) {
  DRENDER_DDDEVICE* driver = drender_CurrentDDDevice();
  if (!driver) return nullptr;
  // A zero in either dimension asks for the driver's default mode, and the depth flags are then
  // not looked at.
  if (width == 0 || height == 0) return driver->defaultMode;
  for (DRENDER_MODE* m = driver->modes; m; m = m->next) {
    if (m->screen.width != width || m->screen.height != height) continue;
    // The 16-bit flag is tested first and wins if both depth flags are set. With neither flag no
    // mode matches, whatever its size, and the result is null.
    if (flags & DRENDER_FLAG_16BIT) {
      if (m->screen.bitsPerPixel == 16) return m;
    } else if (flags & DRENDER_FLAG_TRUECOLOUR) {
      // Takes the first listed mode of at least 24 bits, so the list order decides between 24 and
      // 32.
      if (m->screen.bitsPerPixel >= 24) return m;
    }
  }
  return nullptr;
}

// Start-up would otherwise fail without a word when the set-up asks for a
// mode the device does not list.
void reportNoMode(uint32_t width, uint32_t height, uint32_t flags) {
  char request[96];
  // Makes the same test as findMode, so the log tells a missing default mode from a size or depth
  // that is not listed.
  if (width == 0 || height == 0) {
    std::snprintf(request, sizeof request, "the device has no default mode");
  } else {
    const char* depth = (flags & DRENDER_FLAG_16BIT)        ? "16 bits"
                        : (flags & DRENDER_FLAG_TRUECOLOUR) ? "24 or more bits"
                                                            : "no depth flag";
    std::snprintf(request, sizeof request, "%ux%u, %s", width, height, depth);
  }
  LOG_ERROR("drender_InitDisplayMode: No matching display mode", request, nullptr);
  setExitMessage(DRENDER_EXIT_DISPLAY_MODE);
}

// Reports a failure from the caller's line, hands on its exit message (none
// for null) and gives the failure result.
#define DRENDER_FAIL(message, errorText, exitMessage) \
  (LOG_ERROR((message), (errorText), nullptr), setExitMessage(exitMessage), 0u)

// Asks DirectDraw how much memory of the kind given by caps is free. The total is fetched but not
// passed on. out may be null, and it is left untouched on failure.
uint32_t availableVidMem(DWORD caps, uint32_t* out, const char* name, const char* message) {
  if (!g.dd4) {
    char text[64];
    std::snprintf(text, sizeof text, "%s: DRender not initiated", name);
    LOG_ERROR(text, nullptr, nullptr);
    return 0;
  }
  DDSCAPS2 query{};
  query.dwCaps = caps;
  DWORD total = 0;
  DWORD free = 0;
  const HRESULT hr = g.dd4->GetAvailableVidMem(&query, &total, &free);
  if (FAILED(hr)) {
    LOG_ERROR(message, drender_DDErrorString(hr), nullptr);
    return 0;
  }
  if (out) *out = free;
  return 1;
}

// Fills by a colour blit; a null rect means the whole surface. The colour is a raw pixel value in
// the surface's own format, so full red on a 5-6-5 surface is 31 << 11 = 0xF800, not 0xFF0000.
uint32_t clear(IDirectDrawSurface4* surface, RECT* rect, uint32_t colour, const char* name,
               const char* failMessage) {
  if (!surface) {
    char message[64];
    std::snprintf(message, sizeof message, "%s: DRender not initiated", name);
    LOG_ERROR(message, nullptr, nullptr);
    return 0;
  }
  DDBLTFX fx{};
  fx.dwSize = sizeof fx;
  fx.dwFillColor = colour;
  // DDBLT_WAIT makes the call wait while the blitter is busy instead of failing. A lost surface is
  // not restored here but reported as a failure.
  const HRESULT hr = surface->Blt(rect, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx);
  if (FAILED(hr)) {
    LOG_ERROR(failMessage, drender_DDErrorString(hr), nullptr);
    return 0;
  }
  return 1;
}

}  // namespace

uint32_t drender_DisplayModeActive() { return g.modeActive; }

// There is one hook of each kind; setting another replaces it and null removes it. drender_Exit
// leaves both in place.
void drender_SetExitMessageHook(void (*hook)(const char* message)) { g_exitMessageHook = hook; }
void drender_SetExitHook(void (*hook)()) { g_exitHook = hook; }

// Needs both stages, while drender_DeviceInitiated is already 1 after drender_Init alone.
uint32_t drender_Initiated() { return g.initiated && g.modeActive ? 1 : 0; }
uint32_t drender_DeviceInitiated() { return g.initiated; }
void drender_SetExitMessage(const char* text) { setExitMessage(text); }
uint32_t drender_DisplayFlags() { return g.flags; }

// First stage, required before drender_InitDisplayMode. Its failures are only logged: they pass no
// text to the exit-message hook.
uint32_t drender_Init(HWND window, uint32_t deviceIndex, uint32_t /*unused*/) {
  if (g.initiated) {
    LOG_ERROR("drender_Init: DRender already initiated", nullptr, nullptr);
    return 0;
  }
  // What a failed attempt created goes before the new one starts.
  releaseDirectDraw();
  g.window = window;
  // The device lists must exist before an index into them can be chosen.
  if (!drender_Enumerated()) drender_Enum(nullptr);
  // Makes the indexed entry current; drender_CurrentDDDevice below and the mode search of the
  // second stage read that choice.
  if (!drender_SetDevicePointers(deviceIndex)) {
    LOG_CALLED_BY();
    return 0;
  }
  HRESULT hr = DirectDrawCreate(drender_CurrentDDDevice()->guidPointer, &g.dd, nullptr);
  if (FAILED(hr))
    return DRENDER_FAIL("drender_Init: DirectDrawCreate failed.", drender_DDErrorString(hr),
                        nullptr);
  hr = g.dd->QueryInterface(IID_IDirectDraw4, reinterpret_cast<void**>(&g.dd4));
  if (FAILED(hr)) {
    // Cleared so that a later release never touches whatever a failed call left in the pointer.
    // The other creation failures do the same.
    g.dd4 = nullptr;
    return DRENDER_FAIL("drender_Init: QueryInterface DirectDraw4 failed.",
                        drender_DDErrorString(hr), nullptr);
  }
  // Exclusive full-screen access has to be granted before the display mode can be changed and a
  // flipping primary surface created.
  hr = g.dd4->SetCooperativeLevel(
      window, DDSCL_FULLSCREEN | DDSCL_ALLOWREBOOT | DDSCL_EXCLUSIVE | DDSCL_FPUSETUP);
  if (FAILED(hr))
    return DRENDER_FAIL("drender_Init: SetCooperativeLevel failed.", drender_DDErrorString(hr),
                        nullptr);
  hr = g.dd4->QueryInterface(IID_IDirect3D3, reinterpret_cast<void**>(&g.d3d));
  if (FAILED(hr)) {
    g.d3d = nullptr;
    return DRENDER_FAIL("drender_Init: QueryInterface D3D failed.", drender_DDErrorString(hr),
                        nullptr);
  }
  g.initiated = 1;
  return 1;
}

// Second stage. A width or height of 0 selects the default mode and flags of 0 the default flags.
// Only one mode can be active: call drender_ExitDisplayMode before setting another.
uint32_t drender_InitDisplayMode(uint32_t width, uint32_t height, uint32_t flags) {
  if (!g.initiated) return 0;
  if (g.modeActive) {
    LOG_ERROR("drender_InitDisplayMode: A display mode is already set", nullptr, nullptr);
    return 0;
  }
  // Leftovers of a failed attempt; the desktop mode stays as the new mode
  // replaces it.
  releaseDisplayObjects();
  drender_FreeTexturePixelFormats();
  // Done before the mode search, since the flags also decide the colour depth.
  if (flags == 0) flags = g.defaultFlags;

  DRENDER_MODE* mode = findMode(width, height, flags);
  if (!mode) {
    reportNoMode(width, height, flags);
    return 0;
  }
  // Takes the size from the mode found, because the request may have been 0 x 0; the z-buffer and
  // viewport below need the real size.
  width = mode->screen.width;
  height = mode->screen.height;

  g.mode = mode;
  g.screen = mode->screen;
  // This record describes a mode and not locked memory, so it carries no address.
  // drender_LockFrontBuffer supplies one.
  g.screen.pixels = nullptr;
  g.hasScreen = true;
  HRESULT hr = g.dd->SetDisplayMode(width, height, mode->screen.bitsPerPixel);
  if (FAILED(hr)) {
    g.mode = nullptr;
    g.hasScreen = false;
    return DRENDER_FAIL("drender_InitDisplayMode: SetDisplayMode failed.",
                        drender_DDErrorString(hr), DRENDER_EXIT_DISPLAY_MODE);
  }
  g.width = width;
  g.height = height;
  g.flags = flags;

  DDSURFACEDESC2 primaryDesc{};
  primaryDesc.dwSize = sizeof primaryDesc;
  primaryDesc.dwFlags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
  primaryDesc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX |
                               DDSCAPS_3DDEVICE | DDSCAPS_VIDEOMEMORY;
  // Two back buffers win if both flags are set; with the primary that makes a chain of three
  // surfaces.
  primaryDesc.dwBackBufferCount = (flags & DRENDER_FLAG_TWO_BACKBUFFERS)  ? 2
                                  : (flags & DRENDER_FLAG_ONE_BACKBUFFER) ? 1
                                                                          : 0;
  hr = g.dd4->CreateSurface(&primaryDesc, &g.primary, nullptr);
  if (FAILED(hr)) {
    g.primary = nullptr;
    return DRENDER_FAIL("drender_InitDisplayMode: CreateSurface Primary failed.",
                        drender_DDErrorString(hr), DRENDER_EXIT_OUT_OF_VIDEOMEMORY);
  }
  DDSCAPS2 backCaps{};
  backCaps.dwCaps = DDSCAPS_BACKBUFFER;
  // Fetches the back buffer that was created together with the primary, as the target for clearing
  // and drawing.
  hr = g.primary->GetAttachedSurface(&backCaps, &g.backBuffer);
  if (FAILED(hr)) {
    g.backBuffer = nullptr;
    return DRENDER_FAIL("drender_InitDisplayMode: GetAttachedSurface failed.",
                        drender_DDErrorString(hr), nullptr);
  }
  // Every buffer of the chain starts black.
  for (int i = 0; i < 3; ++i) {
    // Each flip brings the next buffer to the back, so three rounds cover the longest chain, a
    // primary and two back buffers. The results are ignored: a failed clear or flip is logged but
    // does not stop the set-up.
    drender_ClearBackBuffer(nullptr, 0);
    drender_Flip();
  }

  if (!(flags & DRENDER_FLAG_ZBUFFER)) {
    // Requiring a z-buffer without asking for one is refused, with neither a log entry nor an exit
    // message.
    if (flags & DRENDER_FLAG_REQUIRE_ZBUFFER) return 0;
  } else {
    const DDPIXELFORMAT* zFormat = chooseZBufferFormat(drender_CurrentD3DDevice(), flags);
    if (!zFormat)
      return DRENDER_FAIL("drender_InitDisplayMode: Couldn't find a suitable z-bufferformat.",
                          nullptr, nullptr);
    DDSURFACEDESC2 zDesc{};
    zDesc.dwSize = sizeof zDesc;
    zDesc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
    // The z-buffer has the size of the back buffer it is attached to.
    zDesc.dwWidth = width;
    zDesc.dwHeight = height;
    zDesc.ddsCaps.dwCaps = DDSCAPS_ZBUFFER | DDSCAPS_VIDEOMEMORY;
    zDesc.ddpfPixelFormat = *zFormat;
    hr = g.dd4->CreateSurface(&zDesc, &g.zBuffer, nullptr);
    if (FAILED(hr)) {
      g.zBuffer = nullptr;
      return DRENDER_FAIL("drender_InitDisplayMode: CreateSurface Z Buffer failed.",
                          drender_DDErrorString(hr), DRENDER_EXIT_ZBUFFER);
    }
    // Attached before the 3D device is created, since Direct3D finds its depth buffer through the
    // render target's attachments.
    hr = g.backBuffer->AddAttachedSurface(g.zBuffer);
    if (FAILED(hr))
      return DRENDER_FAIL("drender_InitDisplayMode: Attach Z Buffer failed.",
                          drender_DDErrorString(hr), DRENDER_EXIT_ZBUFFER);
  }

  DRENDER_D3DDEVICE* d3dDevice = drender_CurrentD3DDevice();
  // A device entry without a GUID of its own is requested as GUID_NULL.
  const GUID& deviceGuid =
      d3dDevice && d3dDevice->guidPointer ? *d3dDevice->guidPointer : GUID_NULL;
  hr = g.d3d->CreateDevice(deviceGuid, g.primary, &g.device, nullptr);
  if (FAILED(hr)) {
    g.device = nullptr;
    return DRENDER_FAIL("drender_InitDisplayMode: D3D CreateDevice failed.",
                        drender_D3DErrorString(hr), DRENDER_EXIT_DEFAULT_SETTINGS);
  }
  hr = g.d3d->CreateViewport(&g.viewport, nullptr);
  if (FAILED(hr)) {
    g.viewport = nullptr;
    return DRENDER_FAIL("drender_InitDisplayMode: CreateViewport failed.",
                        drender_D3DErrorString(hr), DRENDER_EXIT_DEFAULT_SETTINGS);
  }
  // The viewport must belong to the device before its area can be set and before it can be made
  // current.
  hr = g.device->AddViewport(g.viewport);
  if (FAILED(hr))
    return DRENDER_FAIL("drender_InitDisplayMode: AddViewport failed.", drender_D3DErrorString(hr),
                        DRENDER_EXIT_DEFAULT_SETTINGS);

  // Covers the whole screen: at 640 x 480 both the pixel area and the clip area run from 0 to 640
  // and 0 to 480, with depth from 0 to 1.
  g.viewportDesc = D3DVIEWPORT2{};
  g.viewportDesc.dwSize = sizeof(D3DVIEWPORT2);
  g.viewportDesc.dwX = 0;
  g.viewportDesc.dwY = 0;
  g.viewportDesc.dwWidth = width;
  g.viewportDesc.dwHeight = height;
  g.viewportDesc.dvClipX = 0.0f;
  g.viewportDesc.dvClipY = 0.0f;
  g.viewportDesc.dvClipWidth = static_cast<float>(width);
  g.viewportDesc.dvClipHeight = static_cast<float>(height);
  g.viewportDesc.dvMinZ = 0.0f;
  g.viewportDesc.dvMaxZ = 1.0f;
  hr = g.viewport->SetViewport2(&g.viewportDesc);
  if (FAILED(hr))
    return DRENDER_FAIL("drender_InitDisplayMode: SetViewport failed.", drender_D3DErrorString(hr),
                        nullptr);
  hr = g.device->SetCurrentViewport(g.viewport);
  if (FAILED(hr))
    return DRENDER_FAIL("drender_InitDisplayMode: SetCurrentViewport failed.",
                        drender_D3DErrorString(hr), nullptr);
  // The device was created on the primary; from here it draws into the back buffer, which stays
  // unseen until drender_Flip.
  hr = g.device->SetRenderTarget(g.backBuffer, 0);
  if (FAILED(hr))
    return DRENDER_FAIL("drender_InitDisplayMode: SetRenderTarget failed.",
                        drender_D3DErrorString(hr), DRENDER_EXIT_DEFAULT_SETTINGS);

  // The list is filled per display mode; an earlier mode's formats go first
  // so a second mode on the device does not list them twice.
  drender_FreeTextureFormatList(d3dDevice);
  hr = g.device->EnumTextureFormats(TextureFormatEnumCallback,
                                    d3dDevice ? &d3dDevice->textureFormats : nullptr);
  if (FAILED(hr))
    return DRENDER_FAIL("drender_InitDisplayMode: Enumerate TextureFormats failed.",
                        drender_D3DErrorString(hr), nullptr);

  // Measured after the flip chain and z-buffer have taken their share, so the figure is what
  // remains for textures. Both amounts are queried whatever the flags say, and a failure of either
  // fails the set-up.
  uint32_t local = 0;
  uint32_t all = 0;
  if (!drender_AvailableLocalTextureMemory(&local)) return 0;
  if (!drender_AvailableTextureMemory(&all)) return 0;
  g.textureMemory = (flags & DRENDER_FLAG_NONLOCAL_TEXTURES) ? all : local;

  g.modeActive = 1;
  return 1;
}

// Undoes the second stage only: the DirectDraw objects and the initiated flag stay.
uint32_t drender_ExitDisplayMode() {
  drender_FreeTexturePixelFormats();
  drender_FreeDisplayModeList();
  releaseDisplayObjects();
  // Without DirectDraw there is no mode to restore and the call still succeeds, so drender_Exit
  // can run even if drender_Init never did.
  if (g.dd4) {
    const HRESULT hr = g.dd4->RestoreDisplayMode();
    if (FAILED(hr)) {
      LOG_ERROR("drender_ExitDisplayMode: RestoreDisplayMode failed.", drender_DDErrorString(hr),
                nullptr);
      return 0;
    }
  }
  g.modeActive = 0;
  return 1;
}

// Undoes both stages and always returns 1. It works from any state, including after a failed
// set-up.
uint32_t drender_Exit() {
  drender_FreeTexturePixelFormats();
  drender_FreeDisplayModeList();
  drender_FreeDeviceNameList();
  drender_ClearCurrentDevices();
  // The node it pointed to belongs to the mode lists released above.
  g.mode = nullptr;
  g.hasScreen = false;
  if (drender_Enumerated()) drender_EnumFree();
  // Must come before releaseDirectDraw, because restoring the desktop mode needs dd4. Its result
  // is ignored so that the rest of the shutdown always runs.
  drender_ExitDisplayMode();
  // Textures and the debug font hold device objects of their own.
  if (g_exitHook) g_exitHook();
  // Comes after the exit hook, so that objects released there still find DirectDraw alive.
  releaseDirectDraw();
  // Repeated here because drender_ExitDisplayMode returns before clearing it when the restore
  // fails.
  g.modeActive = 0;
  g.initiated = 0;
  g.window = nullptr;
  g.width = 0;
  g.height = 0;
  g.flags = 0;
  g.textureMemory = 0;
  return 1;
}

// modeOut must have room for three values: width, height and flags. Only the first stage is
// required, so before any mode has been set all three are 0.
uint32_t drender_GetCurrentDisplayMode(uint32_t* modeOut) {
  if (!g.initiated) {
    LOG_WARNING("drender_GetCurrentDisplayMode: DRender not initiated", nullptr, nullptr);
    return 0;
  }
  if (!modeOut) return 0;
  modeOut[0] = g.width;
  modeOut[1] = g.height;
  modeOut[2] = g.flags;
  return 1;
}

// Gives a copy whose pixels pointer is null; it tells the size and format of the mode, not where
// the screen memory is.
uint32_t drender_GetScreen(DRENDER_SCREEN* out) {
  if (!out || !g.hasScreen) return 0;
  *out = g.screen;
  return 1;
}

// Lends the pointer without adding a reference: the caller must not release it unless it adds one,
// and must drop it before the display mode ends. drender_GetBackBuffer works the same way.
uint32_t drender_Get3DDevice(IDirect3DDevice3** out) {
  if (!out || !g.device) return 0;
  *out = g.device;
  return 1;
}

// Also lent without a reference, but valid until drender_Exit or a new drender_Init.
uint32_t drender_GetDirectDraw(IDirectDraw4** out) {
  if (!out || !g.dd4) return 0;
  *out = g.dd4;
  return 1;
}

uint32_t drender_GetBackBuffer(IDirectDrawSurface4** out) {
  if (!out || !g.backBuffer) return 0;
  *out = g.backBuffer;
  return 1;
}

// Returns the figure stored at mode set-up. For the present amount call
// drender_AvailableTextureMemory or its local variant.
uint32_t drender_GetTextureMemory(uint32_t* out) {
  if (!out) return 0;
  if (!g.modeActive) {
    *out = 0;
    return 0;
  }
  *out = g.textureMemory;
  return 1;
}

// Gives direct access to the visible surface. The address in out holds only until
// drender_UnlockFrontBuffer, which must follow each successful lock.
uint32_t drender_LockFrontBuffer(DRENDER_SCREEN* out) {
  if (!out) return 0;
  if (!g.primary) {
    LOG_ERROR("drender_LockFrontBuffer: DRender not initiated", nullptr, nullptr);
    return 0;
  }
  DDSURFACEDESC2 desc{};
  desc.dwSize = sizeof desc;
  desc.ddpfPixelFormat.dwSize = sizeof(DDPIXELFORMAT);
  HRESULT hr = g.primary->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr);
  // A lost surface is restored and locked once more; a second failure is final.
  if (hr == DDERR_SURFACELOST) {
    hr = g.primary->Restore();
    if (FAILED(hr)) {
      LOG_ERROR("drender_LockFrontBuffer: Restore failed", drender_DDErrorString(hr), nullptr);
      return 0;
    }
    // Filled afresh because the failed lock may have changed the descriptor, and DirectDraw checks
    // the size fields.
    desc = DDSURFACEDESC2{};
    desc.dwSize = sizeof desc;
    desc.ddpfPixelFormat.dwSize = sizeof(DDPIXELFORMAT);
    hr = g.primary->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr);
  }
  if (FAILED(hr)) {
    LOG_ERROR("drender_LockFrontBuffer: Lock Frontbuffer failed", drender_DDErrorString(hr),
              nullptr);
    return 0;
  }
  g.frontLocked = true;
  drender_ScreenFromDesc(desc, out);
  // The address comes from the lock itself and is set after the format has been filled in.
  out->pixels = static_cast<uint8_t*>(desc.lpSurface);
  return 1;
}

uint32_t drender_UnlockFrontBuffer() {
  if (!g.primary) {
    LOG_ERROR("drender_UnlockFrontBuffer: DRender not initiated", nullptr, nullptr);
    return 0;
  }
  HRESULT hr = g.primary->Unlock(nullptr);
  // A surface that was not locked counts as success, so an extra unlock does no harm.
  if (hr == DD_OK || hr == DDERR_NOTLOCKED) {
    g.frontLocked = false;
    return 1;
  }
  // After a successful restore the lock is taken as gone, and Unlock is not called again.
  if (hr == DDERR_SURFACELOST) {
    hr = g.primary->Restore();
    if (FAILED(hr)) {
      LOG_ERROR("drender_UnlockFrontBuffer: Unlock Frontbuffer failed", drender_DDErrorString(hr),
                nullptr);
      return 0;
    }
    g.frontLocked = false;
    return 1;
  }
  LOG_ERROR("drender_UnlockFrontBuffer: ", drender_DDErrorString(hr), nullptr);
  return 0;
}

uint32_t drender_ClearFrontBuffer(RECT* rect, uint32_t colour) {
  return clear(g.primary, rect, colour, "drender_ClearFrontBuffer",
               "drender_ClearFrontBuffer: Blitt failed");
}

// The result is seen only after the next drender_Flip, unlike drender_ClearFrontBuffer, which
// changes the visible picture.
uint32_t drender_ClearBackBuffer(RECT* rect, uint32_t colour) {
  return clear(g.backBuffer, rect, colour, "drender_ClearBackBuffer",
               "drender_ClearBackBuffer: Blitt failed");
}

// Limits drawing to a part of the screen; a width or height of 0 brings back the full screen.
uint32_t drender_SetViewRect(uint32_t x, uint32_t y, uint32_t width, uint32_t height) {
  if (!g.modeActive || !g.viewport) return 0;
  // Starts from the full-screen viewport each time, so successive rectangles do not nest.
  D3DVIEWPORT2 v = g.viewportDesc;
  if (width && height) {
    // Also keeps the unsigned subtractions below from wrapping round.
    if (x >= v.dwWidth || y >= v.dwHeight) return 0;
    v.dwX = x;
    v.dwY = y;
    // Cut at the screen edge: on a 640-pixel screen, x = 600 and width = 100 give min(100, 640 -
    // 600) = 40.
    v.dwWidth = std::min(width, v.dwWidth - x);
    v.dwHeight = std::min(height, v.dwHeight - y);
  }
  return SUCCEEDED(g.viewport->SetViewport2(&v)) ? 1 : 0;
}

// Clears just the area set by drender_SetViewRect, the colour, the depth or both.
uint32_t drender_ClearView(bool target, uint32_t colour, bool depth, float z) {
  if (!g.modeActive || !g.viewport) return 0;
  D3DVIEWPORT2 v{};
  if (FAILED(g.viewport->GetViewport2(&v))) return 0;
  // The rectangle takes corners and not sizes: x = 600 with width 40 becomes 600 to 640.
  D3DRECT r{(LONG)v.dwX, (LONG)v.dwY, (LONG)(v.dwX + v.dwWidth), (LONG)(v.dwY + v.dwHeight)};
  // A depth request is dropped when there is no z-buffer. If nothing is left to clear, the call
  // succeeds without doing anything.
  const DWORD flags = (target ? D3DCLEAR_TARGET : 0u) | (depth && g.zBuffer ? D3DCLEAR_ZBUFFER : 0u);
  if (!flags) return 1;
  // The colour is 0xRRGGBB whatever the surface format, and the top byte is forced to opaque:
  // 0x00FF0000 becomes 0xFFFF0000.
  return SUCCEEDED(g.viewport->Clear2(1, &r, flags, 0xFF000000u | colour, z, 0)) ? 1 : 0;
}

// Shows the back buffer and makes the next buffer of the chain the one to draw into.
uint32_t drender_Flip() {
  if (!g.primary) {
    LOG_ERROR("drender_Flip: DRender not initiated", nullptr, nullptr);
    return 0;
  }
  HRESULT hr = g.primary->Flip(nullptr, DDFLIP_WAIT);
  // Restore gives the memory back but not the picture, so the flip that follows may show undefined
  // contents until the next frame is drawn.
  if (hr == DDERR_SURFACELOST) {
    hr = g.primary->Restore();
    if (FAILED(hr)) {
      LOG_ERROR("drender_Flip: Surface Lost, Restore failed", drender_DDErrorString(hr), nullptr);
      return 0;
    }
    hr = g.primary->Flip(nullptr, DDFLIP_WAIT);
    if (FAILED(hr)) {
      LOG_ERROR("drender_Flip: Surface Lost, Restore succeeded, flip failed",
                drender_DDErrorString(hr), nullptr);
      return 0;
    }
    return 1;
  }
  if (FAILED(hr)) {
    LOG_ERROR("drender_Flip: ", drender_DDErrorString(hr), nullptr);
    return 0;
  }
  return 1;
}

// Counts texture memory on the graphics card only.
uint32_t drender_AvailableLocalTextureMemory(uint32_t* out) {
  return availableVidMem(DDSCAPS_TEXTURE | DDSCAPS_VIDEOMEMORY | DDSCAPS_LOCALVIDMEM, out,
                         "drender_AvailableLocalTextureMemory",
                         "drender_AvailableLocalTextureMemory: failed.");
}

// Leaves out the local flag, so memory outside the card that it can use for textures counts as
// well.
uint32_t drender_AvailableTextureMemory(uint32_t* out) {
  return availableVidMem(DDSCAPS_TEXTURE | DDSCAPS_VIDEOMEMORY, out, "drender_AvailableTextureMemory",
                         "drender_AvailableTextureMemory: failed.");
}

// Leaves out the texture flag, so it asks about card memory for surfaces in general.
uint32_t drender_AvailableLocalVideoMemory(uint32_t* out) {
  return availableVidMem(DDSCAPS_VIDEOMEMORY | DDSCAPS_LOCALVIDMEM, out, "drender_AvailableLocalVideoMemory",
                         "drender_AvailableLocalVideoMemory: failed.");
}
