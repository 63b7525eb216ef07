// Frame drawing's module state: begin, end and flip of a frame, the
// render-state and bound-texture caches, the filter modes, the hidden mode
// and the debug overlay's states.
#include "PC/Source/3DEngine/DRender/DRender.h"
#include "PC/Source/3DEngine/GeoDraw/GD_Internal.h"
#include "Source/g_Log.h"

// Keeps the one shared state record and filters device calls through it, so a value the device
// already holds is not sent twice. A frame runs from gd_BeginDraw, which fetches the device, opens
// the scene and zeroes the counters, to gd_EndDraw; between them gd_PassOpen admits each pass.
// gd_Set, gd_SetFilter and gd_Bind compare with the record before sending, and the set-up and
// blend helpers are built on the same layer. Code that changes a cached state on the device
// directly must update or invalidate its entry, or a later gd_Set may wrongly skip the call.
GD_STATE gd = {
    nullptr, 0, 0, {}, {}, {}, {}, 3, 5, 3, {}, 0, 0,
};

namespace {

// Device state of each cached entry.
constexpr D3DRENDERSTATETYPE kStates[GD_RS_COUNT] = {
    D3DRENDERSTATE_CULLMODE,     D3DRENDERSTATE_SHADEMODE,        D3DRENDERSTATE_SUBPIXEL,
    D3DRENDERSTATE_DITHERENABLE, D3DRENDERSTATE_FOGENABLE,        D3DRENDERSTATE_FOGCOLOR,
    D3DRENDERSTATE_ALPHABLENDENABLE, D3DRENDERSTATE_SRCBLEND,     D3DRENDERSTATE_DESTBLEND,
    D3DRENDERSTATE_ALPHATESTENABLE, D3DRENDERSTATE_ALPHAFUNC,     D3DRENDERSTATE_ALPHAREF,
    D3DRENDERSTATE_ZENABLE,      D3DRENDERSTATE_ZWRITEENABLE,     D3DRENDERSTATE_ZFUNC,
    D3DRENDERSTATE_ZBIAS,        D3DRENDERSTATE_TEXTUREADDRESS,
};

// The position in kStates is also the GD_CACHED number, so the two lists must keep the same order.
// A state outside the table gives -1, and gd_Set then sends it every time.
int cacheIndex(D3DRENDERSTATETYPE state) {
  for (uint32_t i = 0; i < GD_RS_COUNT; ++i)
    if (kStates[i] == state) return static_cast<int>(i);
  return -1;
}

// The result is the offset within a stage's four cache entries; gd_DrawDebug relies on stage 0
// holding the first four.
int filterIndex(D3DTEXTURESTAGESTATETYPE state) {
  switch (state) {
    case D3DTSS_MINFILTER: return 0;
    case D3DTSS_MAGFILTER: return 1;
    case D3DTSS_MIPFILTER: return 2;
    case D3DTSS_MIPMAPLODBIAS: return 3;
    default: return -1;
  }
}

}  // namespace

// Clearing the valid bits is enough to force a resend; the old values may stay in the cache.
void gd_InvalidateCache() {
  for (bool& v : gd.valid) v = false;
  for (uint32_t& t : gd.bound) t = 0;
}

// On failure gd.device keeps its old pointer, so callers must go by the result. The setters use
// gd.device without a null check and need one successful fetch first.
uint32_t gd_FetchDevice() {
  IDirect3DDevice3* device = nullptr;
  if (!drender_Get3DDevice(&device) || !device) return 0;
  // A new device (after a display-mode change) holds none of the cached
  // states.
  if (device != gd.device) gd_InvalidateCache();
  gd.device = device;
  return 1;
}

// The scene is tested before the device, so a call outside a frame logs only the first message.
// The device is fetched again for every pass, which catches a change in mid-frame.
uint32_t gd_PassOpen(const char* notBegun, const char* noDevice) {
  if (!gd.inScene) {
    LOG_ERROR(notBegun, nullptr, nullptr);
    return 0;
  }
  if (!gd_FetchDevice()) {
    LOG_ERROR(noDevice, nullptr, nullptr);
    return 0;
  }
  return 1;
}

void gd_Set(D3DRENDERSTATETYPE state, uint32_t value) {
  const int i = cacheIndex(state);
  if (i >= 0) {
    // The valid bit is tested as well as the value: after a reset the cache may hold 0 by chance,
    // and a wanted 0 must still reach the device.
    if (gd.valid[i] && gd.cache[i] == value) return;
    gd.valid[i] = true;
    gd.cache[i] = value;
  }
  gd.device->SetRenderState(state, value);
}

void gd_SetFilter(uint32_t stage, D3DTEXTURESTAGESTATETYPE state, uint32_t value) {
  const int f = filterIndex(state);
  if (f >= 0 && stage < GD_STAGES) {
    // The filter entries follow the 17 render states: the mip filter of stage 1 is 17 + 1 x 4 + 2
    // = 23. A stage of 8 or more would run past the array, so it is sent uncached.
    const uint32_t i = GD_RS_COUNT + stage * GD_STAGE_ENTRIES + static_cast<uint32_t>(f);
    if (gd.valid[i] && gd.cache[i] == value) return;
    gd.valid[i] = true;
    gd.cache[i] = value;
  }
  gd.device->SetTextureStageState(stage, state, value);
}

void gd_Bind(uint32_t stage, uint32_t handle) {
  // A stage beyond the table is ignored, not sent uncached as in gd_SetFilter. Only real changes
  // reach the counter below.
  if (stage >= GD_STAGES || gd.bound[stage] == handle) return;
  gd.bound[stage] = handle;
  gd.device->SetTexture(stage, handle ? drender_GetTexture(handle) : nullptr);
  ++gd.counters[GD_COUNT_TC];
}

// Nothing records what a stage holds, so a class that needs other operations than the last one
// must set them itself, usually through gd_Setup.
void gd_Stage(uint32_t stage, DWORD colourOp, DWORD colourArg1, DWORD colourArg2, DWORD alphaOp,
              DWORD alphaArg1, DWORD alphaArg2) {
  IDirect3DDevice3* d = gd.device;
  d->SetTextureStageState(stage, D3DTSS_COLOROP, colourOp);
  d->SetTextureStageState(stage, D3DTSS_COLORARG1, colourArg1);
  d->SetTextureStageState(stage, D3DTSS_COLORARG2, colourArg2);
  d->SetTextureStageState(stage, D3DTSS_ALPHAOP, alphaOp);
  d->SetTextureStageState(stage, D3DTSS_ALPHAARG1, alphaArg1);
  d->SetTextureStageState(stage, D3DTSS_ALPHAARG2, alphaArg2);
}

// Disabling stage 1 ends the texture cascade there, so stage 0 alone decides the pixel.
void gd_Stage1Off() {
  gd_Stage(1, D3DTOP_DISABLE, D3DTA_DIFFUSE, D3DTA_DIFFUSE, D3DTOP_DISABLE, D3DTA_DIFFUSE,
           D3DTA_DIFFUSE);
}

void gd_Setup(GD_SETUP setup) {
  const DWORD T = D3DTA_TEXTURE, D = D3DTA_DIFFUSE;
  switch (setup) {
    case GD_UNTEXTURED: gd_Stage(0, D3DTOP_SELECTARG1, D, D, D3DTOP_DISABLE, D, D); break;
    case GD_UNTEXTURED_ALPHA: gd_Stage(0, D3DTOP_SELECTARG1, D, D, D3DTOP_SELECTARG1, D, D); break;
    case GD_TEXTURED: gd_Stage(0, D3DTOP_MODULATE, T, D, D3DTOP_DISABLE, D, D); break;
    case GD_TEXTURED_ALPHA: gd_Stage(0, D3DTOP_MODULATE, T, D, D3DTOP_MODULATE, T, D); break;
    // The texture shapes only the alpha; the colour is the vertex's own, so the texture's colours
    // never show.
    case GD_SHADOW: gd_Stage(0, D3DTOP_SELECTARG1, D, D, D3DTOP_MODULATE, T, D); break;
  }
  gd_Stage1Off();
}

// The mode splits into two parts: 3 and up means linear sampling, and the remainder by 3 picks the
// mip filter. Mode 4 gives linear with mip POINT, mode 2 point sampling with mip LINEAR, and mode
// 9 is treated as 3, linear without mip maps.
void gd_FilterStates(uint32_t mode, uint32_t out[3]) {
  if (mode > 5) mode = 3;
  const bool linear = mode >= 3;
  static constexpr uint32_t kMip[3] = {D3DTFP_NONE, D3DTFP_POINT, D3DTFP_LINEAR};
  out[0] = linear ? D3DTFN_LINEAR : D3DTFN_POINT;
  out[1] = linear ? D3DTFG_LINEAR : D3DTFG_POINT;
  out[2] = kMip[mode % 3];
}

void gd_Filter(uint32_t mode) {
  uint32_t f[3];
  gd_FilterStates(mode, f);
  gd_SetFilter(0, D3DTSS_MINFILTER, f[0]);
  gd_SetFilter(0, D3DTSS_MAGFILTER, f[1]);
  gd_SetFilter(0, D3DTSS_MIPFILTER, f[2]);
  gd_SetFilter(0, D3DTSS_MIPMAPLODBIAS, 1);
}

void gd_BlendAlpha() {
  gd_Set(D3DRENDERSTATE_ALPHABLENDENABLE, TRUE);
  gd_Set(D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA);
  // A source alpha of 51 gives 51 / 255, a fifth of the new colour over four fifths of the old.
  gd_Set(D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA);
}

// Source alpha has no weight here: colours add up and saturate at white, and black leaves the
// screen as it is.
void gd_BlendAdd() {
  gd_Set(D3DRENDERSTATE_ALPHABLENDENABLE, TRUE);
  gd_Set(D3DRENDERSTATE_SRCBLEND, D3DBLEND_ONE);
  gd_Set(D3DRENDERSTATE_DESTBLEND, D3DBLEND_ONE);
}

// Stored as given and sent to the device only by the next gd_Filter call; gd_FilterStates deals
// with values out of range.
void gd_SetFilterMode(uint32_t mode) { gd.filter3D = mode; }
uint32_t gd_Get2DFilterMode() { return gd.filter2D; }
uint32_t gd_Get3DFilterMode() { return gd.filter3D; }
uint32_t gd_GetFxFilterMode() { return gd.filterFx; }
void gd_SetHiddenMode(uint32_t flag) { gd.hidden = flag; }
// Points at the live counters, which the next gd_BeginDraw zeroes.
const uint32_t* gd_GetFrameCounters() { return gd.counters; }
// Callers may write through this pointer. The first gd_ResetRenderStates sets every switch to 1,
// so a change made before it is lost.
uint32_t* gd_PassSwitches() { return gd.switches; }

void gd_ResetRenderStates() {
  gd_InvalidateCache();
  // The switches are set only once; later resets keep what callers have chosen since.
  if (!gd.cacheInitialised) {
    for (uint32_t& s : gd.switches) s = 1;
    gd.cacheInitialised = 1;
  }
}

// Talks to the device directly, so gd.device must be set, and fills in the cache entry by hand so
// that the next gd_Set of the same cull mode is skipped.
void gd_PassReset() {
  gd_InvalidateCache();
  gd.device->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
  gd.cache[GD_RS_CULL] = D3DCULL_NONE;
  gd.valid[GD_RS_CULL] = true;
}

uint32_t gd_BeginDraw() {
  if (!gd_FetchDevice()) {
    LOG_ERROR("gd_BeginDraw: Couldn't get 3D DevicePointer", nullptr, nullptr);
    return 0;
  }
  if (FAILED(gd.device->BeginScene())) {
    LOG_ERROR("gd_BeginDraw: BeginScene failed", nullptr, nullptr);
    return 0;
  }
  if (!gd.cacheInitialised) gd_ResetRenderStates();
  for (uint32_t& c : gd.counters) c = 0;
  // Set only once BeginScene has succeeded, so that after a failed begin gd_PassOpen turns the
  // passes away.
  gd.inScene = 1;
  return 1;
}

uint32_t gd_EndDraw() {
  // Uses a local pointer, not gd_FetchDevice, which would overwrite gd.device and hide the change
  // tested for below.
  IDirect3DDevice3* device = nullptr;
  if (!drender_Get3DDevice(&device) || !device) {
    LOG_ERROR("gd_EndDraw: Couldn't get 3D DevicePointer", nullptr, nullptr);
    return 0;
  }
  if (device != gd.device) {
    // The scene's device went with a display-mode change: its scene ended
    // with it. Say so instead of reporting a scene ended.
    LOG_ERROR("gd_EndDraw: the 3D device changed during the scene", nullptr, nullptr);
    gd.inScene = 0;
    return 0;
  }
  if (FAILED(device->EndScene())) {
    LOG_ERROR("gd_EndDraw: EndScene failed", nullptr, nullptr);
    return 0;
  }
  gd.inScene = 0;
  return 1;
}

uint32_t gd_Flip() { return drender_Flip(); }

// Needs only a device: unlike the passes it does not ask whether a scene is open.
uint32_t gd_DrawDebug() {
  if (!gd_FetchDevice()) {
    LOG_ERROR("gd_DrawDebug: Couldn't get 3D DevicePointer", nullptr, nullptr);
    return 0;
  }
  gd_Set(D3DRENDERSTATE_ZENABLE, FALSE);
  gd_Set(D3DRENDERSTATE_ZWRITEENABLE, FALSE);
  gd_Set(D3DRENDERSTATE_ZFUNC, D3DCMP_ALWAYS);
  gd_Set(D3DRENDERSTATE_ZBIAS, 0);
  gd_Set(D3DRENDERSTATE_TEXTUREADDRESS, D3DTADDRESS_CLAMP);
  gd_Set(D3DRENDERSTATE_ALPHATESTENABLE, TRUE);
  gd_Set(D3DRENDERSTATE_ALPHAFUNC, D3DCMP_GREATER);
  gd_Set(D3DRENDERSTATE_ALPHAREF, 0);
  gd_BlendAlpha();
  gd_Stage(0, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_MODULATE, D3DTA_TEXTURE,
           D3DTA_DIFFUSE);
  // The debug text sets the alpha test off on the device itself, outside
  // the cache.
  gd.device->SetRenderState(D3DRENDERSTATE_ALPHATESTENABLE, FALSE);
  gfx_DebugTextFlushPlatform();
  // The flush sets states on the device directly: what the cache held for
  // them is no longer known.
  gd.valid[GD_RS_ALPHATEST] = false;
  gd.valid[GD_RS_BLEND] = false;
  gd.valid[GD_RS_SRCBLEND] = false;
  gd.valid[GD_RS_DESTBLEND] = false;
  gd.valid[GD_RS_ZFUNC] = false;
  gd.valid[GD_RS_SHADE] = false;
  // Only the four filter entries of stage 0 are forgotten; those of the other stages stay valid.
  for (uint32_t f = 0; f < GD_STAGE_ENTRIES; ++f) gd.valid[GD_RS_COUNT + f] = false;
  return 1;
}
