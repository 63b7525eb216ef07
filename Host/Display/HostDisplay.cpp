// DirectDraw 4 and Direct3D 3 over the software rasteriser (HostRaster.h)
// and the window layer's presentation (HostWindowPresent.h).
#include "Host/Display/HostDisplay.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <unordered_set>
#include <vector>

#include "Host/Display/HostDisplayTest.h"
#include "Host/Display/Raster/HostRaster.h"
#include "Host/Window/HostWindowPresent.h"

// Draw hands the caller's vertex array to the rasteriser through a plain pointer cast, so both
// structures need the same size and the same offsets.
static_assert(sizeof(D3DTLVERTEX) == sizeof(RASTER_VERTEX), "vertex layouts agree");
static_assert(offsetof(D3DTLVERTEX, color) == offsetof(RASTER_VERTEX, diffuse) &&
                  offsetof(D3DTLVERTEX, specular) == offsetof(RASTER_VERTEX, specular) &&
                  offsetof(D3DTLVERTEX, tu) == offsetof(RASTER_VERTEX, u),
              "vertex layouts agree");

const GUID GUID_NULL = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
// QueryInterface and FindDevice compare these whole. The two DirectDraw identifiers differ in
// their last byte alone.
const GUID IID_IDirectDraw = {0x4b76d001, 0x0d15, 0x4c01, {0x9a, 0x10, 0, 0, 0, 0, 0, 1}};
const GUID IID_IDirectDraw4 = {0x4b76d001, 0x0d15, 0x4c01, {0x9a, 0x10, 0, 0, 0, 0, 0, 4}};
const GUID IID_IDirectDrawSurface4 = {0x4b76d002, 0x0d15, 0x4c01, {0x9a, 0x10, 0, 0, 0, 0, 0, 4}};
const GUID IID_IDirect3D3 = {0x4b76d003, 0x0d15, 0x4c01, {0x9a, 0x10, 0, 0, 0, 0, 0, 3}};
const GUID IID_IDirect3DTexture2 = {0x4b76d004, 0x0d15, 0x4c01, {0x9a, 0x10, 0, 0, 0, 0, 0, 2}};
const GUID IID_IDirect3DDevice3 = {0x4b76d005, 0x0d15, 0x4c01, {0x9a, 0x10, 0, 0, 0, 0, 0, 3}};
const GUID IID_IDirect3DHALDevice = {0x4b76d006, 0x0d15, 0x4c01, {0x9a, 0x10, 0, 0, 0, 0, 0, 1}};

namespace {

// Largest side and largest pixel block of any surface; beyond them a
// creation fails as out of memory instead of asking the allocator.
constexpr uint64_t kMaxSide = 16384;
// 256 MiB, applied to each surface or mip level by itself, not to a whole chain. At 4 bytes a
// pixel, 8192x8192 just fits, while 16384x16384 has legal sides but is refused for its size.
constexpr uint64_t kMaxSurfaceBytes = 256ull << 20;
constexpr DWORD kMaxBackBuffers = 3;

// The reference count of an object of this layer: AddRef and Release of all
// the interfaces it implements land here, and the last Release deletes it.
template <typename... Interfaces>
class Counted : public Interfaces... {
 public:
  ULONG AddRef() override { return ++refs_; }
  // The new count is copied to n because refs_ is gone after the delete. The interfaces have
  // virtual destructors, so deleting from this base runs the derived class's destructor.
  ULONG Release() override {
    ULONG n = --refs_;
    if (n == 0) delete this;
    return n;
  }

 private:
  // Starts at one: that reference goes to whoever created the object, so the creation paths hand
  // out the pointer without calling AddRef.
  ULONG refs_ = 1;
};

class DirectDrawImpl;
class SurfaceImpl;
class PaletteImpl;
class DeviceImpl;
class ViewportImpl;

// What the layer keeps outside its COM objects: test overrides, the video-memory account, the
// registers of live objects and the last presented frame. The sets hold interface pointers exactly
// as callers hold them, so an incoming pointer can be looked up before it is cast or followed.
// Objects enter them in their constructors and leave in their destructors.
struct State {
  bool driversSet = false, modesSet = false, zSet = false, texSet = false;
  std::vector<HostDDDriverInfo> drivers;
  std::vector<HostDDModeInfo> modes;
  std::vector<DDPIXELFORMAT> zFormats;
  std::vector<DDPIXELFORMAT> texFormats;
  bool paletteTextures = false;
  // 32 MiB local out of 64 MiB in all. The non-local share is the difference, so it also starts at
  // 32 MiB.
  uint64_t budgetLocal = 32ull << 20;
  uint64_t budgetTotal = 64ull << 20;
  uint64_t usedLocal = 0;
  uint64_t usedNonLocal = 0;
  // Armed for one operation by hostdd_TestFailNext and used up by TakeFailure; each operation has
  // its own slot, so several can be pending at once.
  bool failSet[(int)HostDDOp::Count] = {};
  HRESULT failCode[(int)HostDDOp::Count] = {};
  int live = 0;
  std::unordered_set<const void*> surfaces;  // IDirectDrawSurface4* of live surfaces
  std::unordered_set<const void*> textures;  // IDirect3DTexture2* of live texture surfaces
  std::unordered_set<const void*> palettes;
  std::unordered_set<const void*> viewports;
  // Not owned. Implementation pointers rather than interfaces, since hostdd_MarkAllSurfacesLost
  // sets a flag in each.
  std::vector<SurfaceImpl*> allSurfaces;
  HostDDFrame lastFrame;
  bool keepFrames = false;
  uint64_t presentCount = 0;
  bool recording = false;
  std::vector<HostDDDrawRecord> records;
};

State& S() {
  static State s;
  return s;
}

// Takes a pending injected failure of op: true (and the code) once.
bool TakeFailure(HostDDOp op, HRESULT* code) {
  State& s = S();
  int i = (int)op;
  if (!s.failSet[i]) return false;
  s.failSet[i] = false;
  *code = s.failCode[i];
  return true;
}

[[maybe_unused]] DWORD CountBits(DWORD mask) {
  DWORD n = 0;
  // Each round drops the lowest set bit, so the loop runs once per set bit: five times for 0xF800.
  for (; mask; mask &= mask - 1) ++n;
  return n;
}

// The raster format of an RGB(A) or palette pixel format; false if none.
bool RasterFormatOf(const DDPIXELFORMAT& pf, RASTER_FORMAT* out) {
  // Tested before DDPF_RGB, because an 8-bit format as made by ModeFormat has both flags. A bit
  // count left at 0 is taken as 8.
  if (pf.dwFlags & DDPF_PALETTEINDEXED8) {
    if (pf.dwRGBBitCount != 8 && pf.dwRGBBitCount != 0) return false;
    *out = RASTER_FORMAT_PAL8;
    return true;
  }
  if (!(pf.dwFlags & DDPF_RGB)) return false;
  // The alpha mask counts only with its flag. Masks 0x7C00, 0x03E0 and 0x001F with 0x8000 left in
  // the alpha field but no flag give XRGB1555, not ARGB1555.
  DWORD a = (pf.dwFlags & DDPF_ALPHAPIXELS) ? pf.dwRGBAlphaBitMask : 0;
  DWORD r = pf.dwRBitMask, g = pf.dwGBitMask, b = pf.dwBBitMask;
  // Channel masks must match exactly; the same widths in another channel order are refused. On a
  // false return the caller's format is left as it was.
  if (pf.dwRGBBitCount == 16) {
    if (r == 0xF800 && g == 0x07E0 && b == 0x001F && a == 0) *out = RASTER_FORMAT_RGB565;
    else if (r == 0x7C00 && g == 0x03E0 && b == 0x001F && a == 0) *out = RASTER_FORMAT_XRGB1555;
    else if (r == 0x7C00 && g == 0x03E0 && b == 0x001F && a == 0x8000) *out = RASTER_FORMAT_ARGB1555;
    else if (r == 0x0F00 && g == 0x00F0 && b == 0x000F && a == 0xF000) *out = RASTER_FORMAT_ARGB4444;
    else return false;
    return true;
  }
  if (pf.dwRGBBitCount == 32 && r == 0xFF0000 && g == 0xFF00 && b == 0xFF) {
    if (a == 0) *out = RASTER_FORMAT_XRGB8888;
    else if (a == 0xFF000000u) *out = RASTER_FORMAT_ARGB8888;
    else return false;
    return true;
  }
  // A 24-bit format ends here: ModeFormat can describe one, but no raster format matches it.
  return false;
}

DDPIXELFORMAT ModeFormat(DWORD bpp) {
  switch (bpp) {
    case 8: {
      DDPIXELFORMAT pf{};
      pf.dwSize = sizeof(DDPIXELFORMAT);
      pf.dwFlags = DDPF_RGB | DDPF_PALETTEINDEXED8;
      pf.dwRGBBitCount = 8;
      return pf;
    }
    case 16: return hostdd_RgbFormat(16, 0xF800, 0x07E0, 0x001F, 0);
    case 24: return hostdd_RgbFormat(24, 0xFF0000, 0xFF00, 0xFF, 0);
    default: return hostdd_RgbFormat(bpp, 0xFF0000, 0xFF00, 0xFF, 0);
  }
}

// Needs a size of at least 1, as size - 1 would wrap round for 0. Longer text is cut, and the
// result still ends in a zero.
void CopyText(char* dst, size_t size, const std::string& src) {
  size_t n = std::min(size - 1, src.size());
  std::memcpy(dst, src.data(), n);
  dst[n] = 0;
}

// A rectangle inside a w×h surface (null = whole); false when it reaches
// outside or is inverted.
bool ResolveRect(const RECT* r, DWORD w, DWORD h, RECT* out) {
  if (!r) {
    *out = RECT{0, 0, (LONG)w, (LONG)h};
    return true;
  }
  // Empty rectangles (left == right, say) pass, and the caller decides what they mean. The upper
  // bounds are compared in 64 bits so that a large unsigned size cannot turn negative.
  if (r->left < 0 || r->top < 0 || r->left > r->right || r->top > r->bottom ||
      (int64_t)r->right > (int64_t)w || (int64_t)r->bottom > (int64_t)h)
    return false;
  *out = *r;
  return true;
}

bool GuidIsNull(const GUID& g) { return IsEqualGUID(g, GUID_NULL); }

// ---------------------------------------------------------------------------

class PaletteImpl final : public Counted<IDirectDrawPalette> {
 public:
  // The same colours in two forms: argb is what a surface's raster view points to, entries is what
  // GetEntries returns. SetEntries must keep both in step.
  uint32_t argb[256] = {};
  PALETTEENTRY entries[256] = {};

  PaletteImpl() {
    ++S().live;
    S().palettes.insert(static_cast<IDirectDrawPalette*>(this));
  }
  ~PaletteImpl() override {
    // Queued draws may still read argb through a raster view, so they are finished before the
    // memory goes.
    raster_Flush();
    S().palettes.erase(static_cast<IDirectDrawPalette*>(this));
    --S().live;
  }
  HRESULT QueryInterface(REFIID, void** out) override {
    if (out) *out = nullptr;
    return E_NOINTERFACE;
  }
  HRESULT GetEntries(DWORD, DWORD base, DWORD count, PALETTEENTRY* out) override {
    // The count is held against the room left instead of testing base + count, which could wrap.
    // Base 250 allows at most 6 entries.
    if (!out || base > 256 || count > 256 - base) return DDERR_INVALIDPARAMS;
    std::memcpy(out, entries + base, count * sizeof(PALETTEENTRY));
    return DD_OK;
  }
  HRESULT SetEntries(DWORD, DWORD base, DWORD count, const PALETTEENTRY* in) override {
    if (!in || base > 256 || count > 256 - base) return DDERR_INVALIDPARAMS;
    // Draws queued before this call must still be drawn with the old colours.
    raster_Flush();
    for (DWORD i = 0; i < count; ++i) {
      const PALETTEENTRY& e = in[i];
      entries[base + i] = e;
      // Alpha is forced to opaque and the entry's flags are not looked at: red 0x12, green 0x34
      // and blue 0x56 give 0xFF123456.
      argb[base + i] = 0xFF000000u | ((uint32_t)e.peRed << 16) | ((uint32_t)e.peGreen << 8) | e.peBlue;
    }
    return DD_OK;
  }
};

// ---------------------------------------------------------------------------

enum class Kind { Primary, BackBuffer, ZBuffer, Texture, Plain };

// One surface of any kind, from the front buffer down to a single mip level. Colour surfaces fill
// pixels and depth buffers fill depth. A surface holds references to its DirectDraw object, its
// palette and the surfaces hanging from it, so releasing the top of a chain releases the rest,
// except for parts the caller holds as well.
class SurfaceImpl final : public Counted<IDirectDrawSurface4, IDirect3DTexture2> {
 public:
  Kind kind;
  DWORD width, height;
  DDPIXELFORMAT pf;
  // A depth buffer keeps this default, so a check on rf alone would take it for RGB565; test the
  // kind as well.
  RASTER_FORMAT rf = RASTER_FORMAT_RGB565;
  DWORD bytesPerPixel = 0;
  DDSCAPS2 caps{};
  DWORD mipCount = 0;  // levels from this one down (0 = no chain)
  std::vector<uint8_t> pixels;
  std::vector<float> depth;
  bool locked = false;
  bool lost = false;
  // What this surface took from each pool, handed back by its destructor. Both stay zero for a
  // surface that was never charged.
  uint64_t chargedLocal = 0, chargedNonLocal = 0;
  // An owned reference; a replaced palette is released by SetPalette, the last one by the
  // destructor.
  PaletteImpl* palette = nullptr;
  SurfaceImpl* zbuffer = nullptr;            // owned reference
  std::vector<SurfaceImpl*> backs;           // owned references (primary)
  SurfaceImpl* nextLevel = nullptr;          // owned reference (mip chain)
  // Holds bare pointers to the levels' pixel blocks and to the palette's colours, so it must be
  // rebuilt when the palette changes.
  RASTER_TEXTURE rtex{};                     // levels of this chain, for drawing
  // The queue mark of the last queued item that reads or writes this
  // texture level (kNoUse: none since it was last found drawn).
  static constexpr uint64_t kNoUse = UINT64_MAX;
  uint64_t queuedUse = kNoUse;
  // An owned reference, so the DirectDraw object outlives its surfaces.
  DirectDrawImpl* owner;

  SurfaceImpl(DirectDrawImpl* dd, Kind k, DWORD w, DWORD h, const DDPIXELFORMAT& format);
  ~SurfaceImpl() override;

  IDirectDrawSurface4* Surf() { return static_cast<IDirectDrawSurface4*>(this); }
  IDirect3DTexture2* Tex() { return static_cast<IDirect3DTexture2*>(this); }

  // Allocates the pixel block; false when it is too large or memory is out.
  bool Allocate() {
    // Depth takes 4 bytes a pixel whatever bit depth was asked for, because the values are stored
    // as floats.
    uint64_t bytes = (uint64_t)width * height * (kind == Kind::ZBuffer ? 4 : bytesPerPixel);
    if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide || bytes > kMaxSurfaceBytes)
      return false;
    try {
      // Depth starts at 1.0, the upper end of the range that Clear2 accepts.
      if (kind == Kind::ZBuffer) depth.assign((size_t)width * height, 1.0f);
      else pixels.assign((size_t)bytes, 0);
    } catch (const std::bad_alloc&) {
      return false;
    }
    return true;
  }
  // Rows have no padding: 640 pixels of 16 bits make 1280 bytes. The result is 0 for a depth
  // buffer, which is why FillDesc works that case out itself.
  DWORD Pitch() const { return width * bytesPerPixel; }
  // A view, not a copy. It points into the current pixel block, so a view taken before a Flip
  // shows that block in its new place in the chain; take a new one for each use.
  RASTER_SURFACE Raster() {
    RASTER_SURFACE r{};
    r.pixels = pixels.data();
    r.width = (int32_t)width;
    r.height = (int32_t)height;
    r.pitch = (int32_t)Pitch();
    r.format = rf;
    r.palette = palette ? palette->argb : nullptr;
    return r;
  }
  RASTER_DEPTH RasterDepth() {
    return RASTER_DEPTH{depth.data(), (int32_t)width, (int32_t)height, (int32_t)width};
  }
  // Rebuilds the drawing view of this mip chain (levels and palette).
  void BuildTextureView() {
    rtex = RASTER_TEXTURE{};
    SurfaceImpl* level = this;
    // Levels past the rasteriser's maximum are left out. Each level gets the palette of the
    // surface the view belongs to, not one set on the lower level itself.
    while (level && rtex.levelCount < RASTER_MAX_LEVELS) {
      rtex.levels[rtex.levelCount] = level->Raster();
      rtex.levels[rtex.levelCount].palette = palette ? palette->argb : nullptr;
      ++rtex.levelCount;
      level = level->nextLevel;
    }
  }
  // Whether a queued item may still read or write this surface. Textures
  // are followed, so that making, filling and freeing them between a
  // frame's draws does not wait for the draws queued so far; any other
  // surface counts as used.
  bool InQueuedUse() {
    if (kind != Kind::Texture) return true;
    if (queuedUse == kNoUse) return false;
    if (!raster_Drawn(queuedUse)) return true;
    // Forgetting a mark that has been passed makes the next check a plain compare, without asking
    // the rasteriser again.
    queuedUse = kNoUse;
    return false;
  }
  // Finishes the queued work when an item still uses a level of this chain,
  // before the processor reads, writes or frees its pixels.
  void FinishQueuedUse() {
    for (SurfaceImpl* level = this; level; level = level->nextLevel)
      if (level->InQueuedUse()) {
        // One flush finishes everything in the queue, so the levels below need no check of their
        // own.
        raster_Flush();
        return;
      }
  }
  // A draw can sample any level of the chain, so all levels from this one down get the mark.
  void MarkQueuedUse(uint64_t mark) {
    for (SurfaceImpl* level = this; level; level = level->nextLevel) level->queuedUse = mark;
  }
  // Looks at this surface and its back buffers, the set that Flip is about to rotate; mip levels
  // and the depth buffer play no part in a flip.
  bool ChainLocked() const {
    if (locked) return true;
    for (SurfaceImpl* b : backs)
      if (b->locked) return true;
    return false;
  }
  bool ChainLost() const {
    if (lost) return true;
    for (SurfaceImpl* b : backs)
      if (b->lost) return true;
    return false;
  }
  // Follows every owned surface, the attached depth buffer included, so one call on the primary
  // loses the whole set.
  void MarkLost() {
    lost = true;
    for (SurfaceImpl* b : backs) b->MarkLost();
    if (nextLevel) nextLevel->MarkLost();
    if (zbuffer) zbuffer->MarkLost();
  }
  // Unlike MarkLost this leaves the attached depth buffer lost: that surface is restored by a
  // Restore call of its own.
  void ClearLost() {
    lost = false;
    for (SurfaceImpl* b : backs) b->ClearLost();
    if (nextLevel) nextLevel->ClearLost();
  }
  void FillDesc(DDSURFACEDESC2* d) {
    // The caller's dwSize is saved over the clearing and handed back unchanged; everything else
    // not set below reads as zero.
    DWORD size = d->dwSize;
    std::memset(d, 0, sizeof(*d));
    d->dwSize = size;
    d->dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT | DDSD_PITCH;
    d->dwWidth = width;
    d->dwHeight = height;
    d->lPitch = (LONG)(kind == Kind::ZBuffer ? width * 4 : Pitch());
    d->ddpfPixelFormat = pf;
    d->ddsCaps = caps;
    if (kind == Kind::Primary) {
      d->dwFlags |= DDSD_BACKBUFFERCOUNT;
      d->dwBackBufferCount = (DWORD)backs.size();
    }
    if (mipCount) {
      d->dwFlags |= DDSD_MIPMAPCOUNT;
      d->dwMipMapCount = mipCount;
    }
  }

  // IUnknown
  HRESULT QueryInterface(REFIID riid, void** out) override {
    if (!out) return DDERR_INVALIDPARAMS;
    *out = nullptr;
    // The two interfaces are separate base classes at different addresses within the object, so
    // the pointer must come from the matching cast. The texture interface is given for textures
    // only, the same surfaces that S().textures lists.
    if (IsEqualGUID(riid, IID_IDirectDrawSurface4)) {
      *out = Surf();
    } else if (IsEqualGUID(riid, IID_IDirect3DTexture2) && kind == Kind::Texture) {
      *out = Tex();
    } else {
      return E_NOINTERFACE;
    }
    AddRef();
    return DD_OK;
  }

  // IDirectDrawSurface4
  HRESULT AddAttachedSurface(IDirectDrawSurface4* surface) override;
  HRESULT Blt(RECT* dest, IDirectDrawSurface4* source, RECT* sourceRect, DWORD flags,
              DDBLTFX* fx) override;
  HRESULT Flip(IDirectDrawSurface4* target, DWORD flags) override;
  HRESULT GetAttachedSurface(DDSCAPS2* caps, IDirectDrawSurface4** out) override;
  HRESULT GetSurfaceDesc(DDSURFACEDESC2* out) override {
    if (!out) return DDERR_INVALIDPARAMS;
    FillDesc(out);
    return DD_OK;
  }
  HRESULT IsLost() override { return lost ? DDERR_SURFACELOST : DD_OK; }
  HRESULT Lock(RECT* rect, DDSURFACEDESC2* out, DWORD flags, HANDLE event) override;
  HRESULT Restore() override {
    HRESULT code;
    if (TakeFailure(HostDDOp::Restore, &code)) return code;
    // Only the lost flags change. The pixel blocks were never freed, so their contents are still
    // there afterwards.
    ClearLost();
    return DD_OK;
  }
  HRESULT SetPalette(IDirectDrawPalette* p) override {
    // Looked up among the live palettes before the cast. Null is allowed and takes the palette
    // away.
    if (p && !S().palettes.count(p)) return DDERR_INVALIDOBJECT;
    if (p && rf != RASTER_FORMAT_PAL8) return DDERR_NOTPALETTIZED;
    // Queued draws may still use the old palette, which the Release below can delete.
    raster_Flush();
    PaletteImpl* impl = static_cast<PaletteImpl*>(p);
    // Taken before the old reference is dropped, so that setting the same palette again cannot
    // delete it in between.
    if (impl) impl->AddRef();
    if (palette) palette->Release();
    palette = impl;
    // The drawing view stores the palette's address, so it has to be made again or it would keep
    // pointing at the old colours.
    if (kind == Kind::Texture) BuildTextureView();
    return DD_OK;
  }
  HRESULT Unlock(RECT*) override {
    HRESULT code;
    if (TakeFailure(HostDDOp::Unlock, &code)) return code;
    if (!locked) return DDERR_NOTLOCKED;
    // The lock ends even if the surface was lost while it was held; the error after it only
    // reports the loss.
    locked = false;
    if (lost) return DDERR_SURFACELOST;
    return DD_OK;
  }

  // IDirect3DTexture2
  HRESULT Load(IDirect3DTexture2* source) override;
};

// ---------------------------------------------------------------------------

class ViewportImpl final : public Counted<IDirect3DViewport3> {
 public:
  D3DVIEWPORT2 data{};
  // False until the first good SetViewport2. Until then GetViewport2, Clear2 and the device's
  // SetCurrentViewport refuse the viewport.
  bool set = false;
  ViewportImpl() {
    ++S().live;
    S().viewports.insert(static_cast<IDirect3DViewport3*>(this));
  }
  ~ViewportImpl() override {
    S().viewports.erase(static_cast<IDirect3DViewport3*>(this));
    --S().live;
  }
  HRESULT QueryInterface(REFIID, void** out) override {
    if (out) *out = nullptr;
    return E_NOINTERFACE;
  }
  HRESULT SetViewport2(D3DVIEWPORT2* v) override {
    // The limits keep position plus size at 32768 or less, well inside the signed 32-bit
    // coordinates handed to the rasteriser.
    if (!v || v->dwWidth == 0 || v->dwHeight == 0 || v->dwWidth > kMaxSide ||
        v->dwHeight > kMaxSide || v->dwX > kMaxSide || v->dwY > kMaxSide)
      return DDERR_INVALIDPARAMS;
    data = *v;
    set = true;
    return D3D_OK;
  }
  HRESULT GetViewport2(D3DVIEWPORT2* out) override {
    if (!out) return DDERR_INVALIDPARAMS;
    if (!set) return D3DERR_VIEWPORTDATANOTSET;
    *out = data;
    return D3D_OK;
  }
  HRESULT Clear2(DWORD count, D3DRECT* rects, DWORD flags, D3DCOLOR colour, D3DVALUE z,
                 DWORD stencil) override;

  DeviceImpl* device = nullptr;  // the device it was added to, not owned
};

// ---------------------------------------------------------------------------

class DeviceImpl final : public Counted<IDirect3DDevice3> {
 public:
  SurfaceImpl* target = nullptr;  // owned reference
  std::vector<ViewportImpl*> viewports;  // owned references
  // Holds no reference of its own. It stays valid because viewports does, and nothing is taken out
  // of that list before the destructor.
  ViewportImpl* current = nullptr;  // one of viewports
  SurfaceImpl* bound[HOSTDD_TEXTURE_STAGES] = {};  // owned references
  // Indexed by the state's own number. Entry 0 is never set, since SetRenderState refuses it.
  DWORD rs[HOSTDD_RENDERSTATE_COUNT] = {};
  DWORD ts[HOSTDD_TEXTURE_STAGES][HOSTDD_STAGESTATE_COUNT] = {};
  bool inScene = false;

  explicit DeviceImpl(SurfaceImpl* t) {
    ++S().live;
    target = t;
    target->AddRef();
    // States not named here start at 0, so alpha test, blending and fog are off and the depth bias
    // is 0.
    rs[D3DRENDERSTATE_TEXTUREADDRESS] = D3DTADDRESS_WRAP;
    rs[D3DRENDERSTATE_TEXTUREPERSPECTIVE] = TRUE;
    rs[D3DRENDERSTATE_ZENABLE] = D3DZB_TRUE;
    rs[D3DRENDERSTATE_FILLMODE] = D3DFILL_SOLID;
    rs[D3DRENDERSTATE_SHADEMODE] = D3DSHADE_GOURAUD;
    rs[D3DRENDERSTATE_ZWRITEENABLE] = TRUE;
    rs[D3DRENDERSTATE_SRCBLEND] = D3DBLEND_ONE;
    rs[D3DRENDERSTATE_DESTBLEND] = D3DBLEND_ZERO;
    rs[D3DRENDERSTATE_CULLMODE] = D3DCULL_CCW;
    rs[D3DRENDERSTATE_ZFUNC] = D3DCMP_LESSEQUAL;
    rs[D3DRENDERSTATE_ALPHAFUNC] = D3DCMP_ALWAYS;
    rs[D3DRENDERSTATE_DITHERENABLE] = TRUE;
    for (DWORD s = 0; s < HOSTDD_TEXTURE_STAGES; ++s) {
      // Stage 0 starts by multiplying texture and diffuse colour and taking alpha from the texture
      // alone; the later stages start disabled.
      ts[s][D3DTSS_COLOROP] = s == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
      ts[s][D3DTSS_COLORARG1] = D3DTA_TEXTURE;
      ts[s][D3DTSS_COLORARG2] = s == 0 ? D3DTA_DIFFUSE : D3DTA_CURRENT;
      ts[s][D3DTSS_ALPHAOP] = s == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
      ts[s][D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
      ts[s][D3DTSS_ALPHAARG2] = s == 0 ? D3DTA_DIFFUSE : D3DTA_CURRENT;
      ts[s][D3DTSS_TEXCOORDINDEX] = s;
      ts[s][D3DTSS_ADDRESS] = D3DTADDRESS_WRAP;
      ts[s][D3DTSS_ADDRESSU] = D3DTADDRESS_WRAP;
      ts[s][D3DTSS_ADDRESSV] = D3DTADDRESS_WRAP;
      ts[s][D3DTSS_MAGFILTER] = D3DTFG_POINT;
      ts[s][D3DTSS_MINFILTER] = D3DTFN_POINT;
      ts[s][D3DTSS_MIPFILTER] = D3DTFP_NONE;
    }
  }
  ~DeviceImpl() override {
    // The queue may still use the target and the bound textures, whose last references can go in
    // the lines below.
    raster_Flush();
    for (SurfaceImpl*& t : bound)
      if (t) t->Release();
    for (ViewportImpl* v : viewports) {
      // The caller may keep the viewport longer than the device. With the pointer cleared, Clear2
      // reports a missing device instead of following a dead one.
      v->device = nullptr;
      v->Release();
    }
    target->Release();
    --S().live;
  }
  HRESULT QueryInterface(REFIID riid, void** out) override {
    if (!out) return DDERR_INVALIDPARAMS;
    *out = nullptr;
    if (!IsEqualGUID(riid, IID_IDirect3DDevice3)) return E_NOINTERFACE;
    *out = static_cast<IDirect3DDevice3*>(this);
    AddRef();
    return D3D_OK;
  }

  HRESULT AddViewport(IDirect3DViewport3* v) override {
    if (!v || !S().viewports.count(v)) return DDERR_INVALIDPARAMS;
    ViewportImpl* impl = static_cast<ViewportImpl*>(v);
    if (std::find(viewports.begin(), viewports.end(), impl) != viewports.end())
      return DDERR_INVALIDPARAMS;
    // A viewport has a single device pointer, which Clear2 draws through, so it can belong to one
    // device at a time.
    if (impl->device) return DDERR_INVALIDPARAMS;
    impl->AddRef();
    impl->device = this;
    viewports.push_back(impl);
    return D3D_OK;
  }
  HRESULT EnumTextureFormats(LPD3DENUMPIXELFORMATSCALLBACK cb, LPVOID ctx) override {
    if (!cb) return DDERR_INVALIDPARAMS;
    // The callback gets a copy of each format, so writing to it changes neither the override list
    // nor later rounds.
    std::vector<DDPIXELFORMAT> list = S().texSet ? S().texFormats : hostdd_DefaultTextureFormats();
    if (S().paletteTextures) list.push_back(ModeFormat(8));
    for (DDPIXELFORMAT pf : list)
      if (cb(&pf, ctx) == D3DENUMRET_CANCEL) break;
    return D3D_OK;
  }
  HRESULT BeginScene() override {
    HRESULT code;
    if (TakeFailure(HostDDOp::BeginScene, &code)) return code;
    if (inScene) return D3DERR_SCENE_IN_SCENE;
    inScene = true;
    return D3D_OK;
  }
  HRESULT EndScene() override {
    HRESULT code;
    if (TakeFailure(HostDDOp::EndScene, &code)) return code;
    if (!inScene) return D3DERR_SCENE_NOT_IN_SCENE;
    inScene = false;
    return D3D_OK;
  }
  HRESULT SetCurrentViewport(IDirect3DViewport3* v) override {
    if (!v || !S().viewports.count(v)) return DDERR_INVALIDPARAMS;
    ViewportImpl* impl = static_cast<ViewportImpl*>(v);
    if (std::find(viewports.begin(), viewports.end(), impl) == viewports.end())
      return D3DERR_INVALIDCURRENTVIEWPORT;
    // Together with the check above this lets Draw read current->data without further tests.
    if (!impl->set) return D3DERR_VIEWPORTDATANOTSET;
    current = impl;
    return D3D_OK;
  }
  HRESULT SetRenderTarget(IDirectDrawSurface4* t, DWORD) override {
    if (!t || !S().surfaces.count(t)) return DDERR_INVALIDPARAMS;
    SurfaceImpl* impl = static_cast<SurfaceImpl*>(t);
    // The device can only draw into colour surfaces with direct pixels; CreateDevice applies the
    // same rule.
    if (impl->kind == Kind::ZBuffer || impl->rf == RASTER_FORMAT_PAL8) return DDERR_INVALIDSURFACETYPE;
    raster_Flush();
    // Taken before the old target is released, so that setting the current target again does not
    // delete it.
    impl->AddRef();
    target->Release();
    target = impl;
    return D3D_OK;
  }
  HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override {
    if ((DWORD)state == 0 || (DWORD)state >= HOSTDD_RENDERSTATE_COUNT) return DDERR_INVALIDPARAMS;
    rs[state] = value;
    // This state and the address states of stage 0 mirror each other. Setting it writes all three
    // of them, and SetTextureStageState writes it back, so a getter on either side gives the
    // latest value.
    if (state == D3DRENDERSTATE_TEXTUREADDRESS) {
      ts[0][D3DTSS_ADDRESS] = ts[0][D3DTSS_ADDRESSU] = ts[0][D3DTSS_ADDRESSV] = value;
    }
    return D3D_OK;
  }
  HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* out) override {
    if (!out || (DWORD)state == 0 || (DWORD)state >= HOSTDD_RENDERSTATE_COUNT)
      return DDERR_INVALIDPARAMS;
    *out = rs[state];
    return D3D_OK;
  }
  HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE state, DWORD value) override {
    if (stage >= HOSTDD_TEXTURE_STAGES || (DWORD)state == 0 || (DWORD)state >= HOSTDD_STAGESTATE_COUNT)
      return DDERR_INVALIDPARAMS;
    ts[stage][state] = value;
    // ADDRESS stands for both axes. Setting ADDRESSU or ADDRESSV alone changes that axis only and
    // leaves ADDRESS and the render state as they were.
    if (state == D3DTSS_ADDRESS) {
      ts[stage][D3DTSS_ADDRESSU] = ts[stage][D3DTSS_ADDRESSV] = value;
      if (stage == 0) rs[D3DRENDERSTATE_TEXTUREADDRESS] = value;
    }
    return D3D_OK;
  }
  HRESULT GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE state, DWORD* out) override {
    if (!out || stage >= HOSTDD_TEXTURE_STAGES || (DWORD)state == 0 ||
        (DWORD)state >= HOSTDD_STAGESTATE_COUNT)
      return DDERR_INVALIDPARAMS;
    *out = ts[stage][state];
    return D3D_OK;
  }
  HRESULT SetTexture(DWORD stage, IDirect3DTexture2* t) override {
    if (stage >= HOSTDD_TEXTURE_STAGES) return DDERR_INVALIDPARAMS;
    if (t && !S().textures.count(t)) return DDERR_INVALIDPARAMS;
    // Null stays null through the cast and empties the stage.
    SurfaceImpl* impl = static_cast<SurfaceImpl*>(t);
    if (impl == bound[stage]) return D3D_OK;
    // No flush: queued draws read the texels they were queued with, and every
    // path that writes or frees a texture (lock, blit, load, palette, release)
    // finishes the queue first.
    if (impl) impl->AddRef();
    if (bound[stage]) bound[stage]->Release();
    bound[stage] = impl;
    return D3D_OK;
  }
  HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, DWORD fvf, LPVOID vertices, DWORD count,
                        DWORD flags) override {
    return Draw(type, fvf, vertices, count, false, nullptr, 0, flags);
  }
  HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, DWORD fvf, LPVOID vertices, DWORD count,
                               WORD* indices, DWORD indexCount, DWORD flags) override {
    // An index count without indices is refused here, because Draw itself checks only the
    // vertices.
    if (!indices && indexCount) return DDERR_INVALIDPARAMS;
    return Draw(type, fvf, vertices, count, true, indices, indexCount, flags);
  }

 private:
  HRESULT Draw(D3DPRIMITIVETYPE type, DWORD fvf, LPVOID vertices, DWORD count, bool indexed,
               const WORD* indices, DWORD indexCount, DWORD flags);
  RASTER_STATE Translate(bool haveDepth) const;
};

// Values outside the list count as ALWAYS, so an unknown comparison rejects nothing.
RASTER_CMP MapCmp(DWORD v) {
  switch (v) {
    case D3DCMP_NEVER: return RASTER_CMP_NEVER;
    case D3DCMP_LESS: return RASTER_CMP_LESS;
    case D3DCMP_EQUAL: return RASTER_CMP_EQUAL;
    case D3DCMP_LESSEQUAL: return RASTER_CMP_LESSEQUAL;
    case D3DCMP_GREATER: return RASTER_CMP_GREATER;
    case D3DCMP_NOTEQUAL: return RASTER_CMP_NOTEQUAL;
    case D3DCMP_GREATEREQUAL: return RASTER_CMP_GREATEREQUAL;
    default: return RASTER_CMP_ALWAYS;
  }
}

// The fallback serves unlisted factors. Translate passes ONE for the source and ZERO for the
// destination, which together simply replace the old pixel.
RASTER_BLEND MapBlend(DWORD v, RASTER_BLEND fallback) {
  switch (v) {
    case D3DBLEND_ZERO: return RASTER_BLEND_ZERO;
    case D3DBLEND_ONE: return RASTER_BLEND_ONE;
    case D3DBLEND_SRCCOLOR: return RASTER_BLEND_SRCCOLOR;
    case D3DBLEND_INVSRCCOLOR: return RASTER_BLEND_INVSRCCOLOR;
    case D3DBLEND_SRCALPHA: return RASTER_BLEND_SRCALPHA;
    case D3DBLEND_INVSRCALPHA: return RASTER_BLEND_INVSRCALPHA;
    case D3DBLEND_DESTALPHA: return RASTER_BLEND_DESTALPHA;
    case D3DBLEND_INVDESTALPHA: return RASTER_BLEND_INVDESTALPHA;
    case D3DBLEND_DESTCOLOR: return RASTER_BLEND_DESTCOLOR;
    case D3DBLEND_INVDESTCOLOR: return RASTER_BLEND_INVDESTCOLOR;
    default: return fallback;
  }
}

// Operations without a case of their own are drawn as MODULATE, the colour operation a new device
// starts with.
RASTER_TEXOP MapOp(DWORD v) {
  switch (v) {
    case D3DTOP_DISABLE: return RASTER_TEXOP_DISABLE;
    case D3DTOP_SELECTARG1: return RASTER_TEXOP_SELECTARG1;
    case D3DTOP_SELECTARG2: return RASTER_TEXOP_SELECTARG2;
    default: return RASTER_TEXOP_MODULATE;
  }
}

RASTER_TEXARG MapArg(DWORD v) {
  // Modifier flags above the low four bits are dropped before the choice, and an unlisted source
  // counts as diffuse.
  switch (v & 0xF) {
    case D3DTA_TEXTURE: return RASTER_TEXARG_TEXTURE;
    case D3DTA_CURRENT: return RASTER_TEXARG_CURRENT;
    default: return RASTER_TEXARG_DIFFUSE;
  }
}

RASTER_ADDRESS MapAddress(DWORD v) {
  // Border addressing is drawn as clamping; the remaining modes, mirroring among them, as
  // wrapping.
  return (v == D3DTADDRESS_CLAMP || v == D3DTADDRESS_BORDER) ? RASTER_ADDRESS_CLAMP
                                                             : RASTER_ADDRESS_WRAP;
}

// Turns the stored Direct3D states into one rasteriser state, made anew for each draw so that no
// cached copy has to follow the setters. Only stage 0 is read, which agrees with the single blend
// stage hostdd_DefaultDrivers reports; values for other stages are stored and can be read back.
RASTER_STATE DeviceImpl::Translate(bool haveDepth) const {
  RASTER_STATE st = raster_StateDefault();
  st.shade = rs[D3DRENDERSTATE_SHADEMODE] == D3DSHADE_FLAT ? RASTER_SHADE_FLAT : RASTER_SHADE_GOURAUD;
  // Without an attached depth buffer the depth test is off, whatever the render state says.
  st.zEnable = haveDepth && rs[D3DRENDERSTATE_ZENABLE] != 0;
  st.zWrite = rs[D3DRENDERSTATE_ZWRITEENABLE] != 0;
  st.zFunc = MapCmp(rs[D3DRENDERSTATE_ZFUNC]);
  // Capped at 16 as an unsigned number: 3 stays 3, 40 becomes 16, and so does 0xFFFFFFFF.
  st.zBias = (int32_t)std::min<DWORD>(rs[D3DRENDERSTATE_ZBIAS], 16);
  st.alphaTestEnable = rs[D3DRENDERSTATE_ALPHATESTENABLE] != 0;
  st.alphaFunc = MapCmp(rs[D3DRENDERSTATE_ALPHAFUNC]);
  st.alphaRef = rs[D3DRENDERSTATE_ALPHAREF] & 0xFF;
  st.blendEnable = rs[D3DRENDERSTATE_ALPHABLENDENABLE] != 0;
  st.srcBlend = MapBlend(rs[D3DRENDERSTATE_SRCBLEND], RASTER_BLEND_ONE);
  st.destBlend = MapBlend(rs[D3DRENDERSTATE_DESTBLEND], RASTER_BLEND_ZERO);
  st.fogEnable = rs[D3DRENDERSTATE_FOGENABLE] != 0;
  st.fogColour = rs[D3DRENDERSTATE_FOGCOLOR] & 0xFFFFFF;
  st.dither = rs[D3DRENDERSTATE_DITHERENABLE] != 0;
  st.addressU = MapAddress(ts[0][D3DTSS_ADDRESSU]);
  st.addressV = MapAddress(ts[0][D3DTSS_ADDRESSV]);
  st.colourOp = MapOp(ts[0][D3DTSS_COLOROP]);
  st.colourArg1 = MapArg(ts[0][D3DTSS_COLORARG1]);
  st.colourArg2 = MapArg(ts[0][D3DTSS_COLORARG2]);
  st.alphaOp = MapOp(ts[0][D3DTSS_ALPHAOP]);
  st.alphaArg1 = MapArg(ts[0][D3DTSS_ALPHAARG1]);
  st.alphaArg2 = MapArg(ts[0][D3DTSS_ALPHAARG2]);
  // Any filter value other than LINEAR is drawn as point sampling, here and for magnification.
  st.minFilter = ts[0][D3DTSS_MINFILTER] == D3DTFN_LINEAR ? RASTER_FILTER_LINEAR : RASTER_FILTER_POINT;
  st.magFilter = ts[0][D3DTSS_MAGFILTER] == D3DTFG_LINEAR ? RASTER_FILTER_LINEAR : RASTER_FILTER_POINT;
  switch (ts[0][D3DTSS_MIPFILTER]) {
    case D3DTFP_POINT: st.mipFilter = RASTER_MIPFILTER_POINT; break;
    case D3DTFP_LINEAR: st.mipFilter = RASTER_MIPFILTER_LINEAR; break;
    default: st.mipFilter = RASTER_MIPFILTER_NONE; break;
  }
  // Points at the view inside the bound surface, which the device's reference keeps alive. Null
  // when no texture is bound.
  st.texture = bound[0] ? &bound[0]->rtex : nullptr;
  return st;
}

// The path behind both draw calls: check, translate the states, record for the tests, queue in the
// rasteriser, mark the surfaces in use. A call refused by the checks leaves no record.
HRESULT DeviceImpl::Draw(D3DPRIMITIVETYPE type, DWORD fvf, LPVOID vertices, DWORD count,
                         bool indexed, const WORD* indices, DWORD indexCount, DWORD flags) {
  if (!inScene) return D3DERR_SCENE_NOT_IN_SCENE;
  // The only accepted format is transformed and lit vertices, since no transform step stands
  // between the caller's data and the rasteriser.
  if (fvf != D3DFVF_TLVERTEX) return D3DERR_INVALIDVERTEXTYPE;
  RASTER_PRIMITIVE prim;
  switch (type) {
    case D3DPT_TRIANGLELIST: prim = RASTER_PRIMITIVE_TRIANGLELIST; break;
    case D3DPT_TRIANGLESTRIP: prim = RASTER_PRIMITIVE_TRIANGLESTRIP; break;
    case D3DPT_TRIANGLEFAN: prim = RASTER_PRIMITIVE_TRIANGLEFAN; break;
    case D3DPT_LINELIST: prim = RASTER_PRIMITIVE_LINELIST; break;
    case D3DPT_LINESTRIP: prim = RASTER_PRIMITIVE_LINESTRIP; break;
    default: return D3DERR_INVALIDPRIMITIVETYPE;
  }
  if (!vertices && count) return DDERR_INVALIDPARAMS;
  if (!current) return D3DERR_NOCURRENTVIEWPORT;
  if (target->lost) return DDERR_SURFACELOST;
  if (target->locked) return DDERR_SURFACEBUSY;

  SurfaceImpl* z = target->zbuffer;
  RASTER_STATE st = Translate(z != nullptr);
  const uint32_t rflags = (flags & D3DDP_DONOTCLIP) ? RASTER_DRAW_NOCLIP : 0;
  // Done before the early return for empty draws, so those are recorded as well, with the states
  // they would have used.
  if (S().recording) {
    HostDDDrawRecord rec{};
    rec.type = type;
    rec.vertexCount = count;
    rec.indexCount = indexed ? indexCount : 0;
    rec.flags = flags;
    std::memcpy(rec.renderStates, rs, sizeof(rs));
    std::memcpy(rec.stageStates, ts, sizeof(rec.stageStates));
    rec.textures[0] = bound[0] ? bound[0]->Tex() : nullptr;
    rec.textures[1] = bound[1] ? bound[1]->Tex() : nullptr;
    rec.raster = st;
    rec.rasterFlags = rflags;
    S().records.push_back(rec);
  }
  // Nothing to draw is a success, and it leaves the surfaces' queue marks unchanged.
  if (count == 0 || (indexed && indexCount == 0)) return D3D_OK;

  RASTER_SURFACE rt = target->Raster();
  RASTER_DEPTH rd{};
  if (z) rd = z->RasterDepth();
  const D3DVIEWPORT2& v = current->data;
  RASTER_VIEWPORT vp{(int32_t)v.dwX, (int32_t)v.dwY, (int32_t)v.dwWidth, (int32_t)v.dwHeight,
                     v.dvMinZ, v.dvMaxZ};
  int32_t r = raster_Draw(&rt, z ? &rd : nullptr, &vp, &st, prim,
                          static_cast<const RASTER_VERTEX*>(vertices), count,
                          indexed ? indices : nullptr, indexed ? indexCount : 0, rflags);
  if (r < 0) return DDERR_INVALIDPARAMS;
  // Taken after the draw is queued, so that the mark covers it. A later lock, load or release of a
  // bound texture then waits for this draw only while it is still pending.
  const uint64_t mark = raster_Mark();
  target->queuedUse = mark;
  for (SurfaceImpl* t : bound)
    if (t) t->MarkQueuedUse(mark);
  return D3D_OK;
}

// Fills and depth clears are queued in order with the draws, so a clear
// needs no flush.
HRESULT ViewportImpl::Clear2(DWORD count, D3DRECT* rects, DWORD flags, D3DCOLOR colour, D3DVALUE z,
                             DWORD) {
  if (!device) return D3DERR_VIEWPORTHASNODEVICE;
  if (!set) return D3DERR_VIEWPORTDATANOTSET;
  // Rectangles are required as soon as the count is not 0, and unknown flags are refused. The
  // stencil flag is allowed through, but only colour and depth are cleared below.
  if ((count && !rects) || (flags & ~(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)))
    return DDERR_INVALIDPARAMS;
  SurfaceImpl* target = device->target;
  SurfaceImpl* zb = target->zbuffer;
  if ((flags & D3DCLEAR_ZBUFFER) && !zb) return D3DERR_ZBUFFER_NOTPRESENT;
  if (target->lost) return DDERR_SURFACELOST;
  if (target->locked) return DDERR_SURFACEBUSY;
  // Written as a negated range test so that NaN is refused too, as comparisons with it are false.
  // The value is checked even when only colour is cleared.
  if (!(z >= 0.0f && z <= 1.0f)) return DDERR_INVALIDPARAMS;
  const RASTER_SURFACE rt = target->Raster();
  RASTER_DEPTH rd{};
  if (zb) rd = zb->RasterDepth();
  // Packed once into the target's own pixel format and used for each rectangle.
  const uint32_t raw = raster_PackColour(rt.format, colour);
  const int64_t vx0 = data.dwX, vy0 = data.dwY;
  const int64_t vx1 = vx0 + data.dwWidth, vy1 = vy0 + data.dwHeight;
  // Each rectangle is cut to the viewport: with a viewport from 100 to 300, a rectangle from 50 to
  // 250 clears 100 to 250. A count of 0 clears nothing.
  for (DWORD i = 0; i < count; ++i) {
    const D3DRECT& q = rects[i];
    const RASTER_RECT r{(int32_t)std::max<int64_t>(q.x1, vx0), (int32_t)std::max<int64_t>(q.y1, vy0),
                        (int32_t)std::min<int64_t>(q.x2, vx1), (int32_t)std::min<int64_t>(q.y2, vy1)};
    if (r.left >= r.right || r.top >= r.bottom) continue;
    if ((flags & D3DCLEAR_TARGET) && raster_Fill(&rt, &r, raw) != RASTER_OK) return DDERR_GENERIC;
    if ((flags & D3DCLEAR_ZBUFFER) && raster_ClearDepth(&rd, &r, z) != RASTER_OK) return DDERR_GENERIC;
    // Marked inside the loop, so that rectangles already queued stay covered if a later one fails.
    target->queuedUse = raster_Mark();
  }
  return D3D_OK;
}

// ---------------------------------------------------------------------------

class DirectDrawImpl final : public Counted<IDirectDraw, IDirectDraw4, IDirect3D3> {
 public:
  // A copy, so replacing the test drivers later does not change an object already made.
  HostDDDriverInfo driver;
  DWORD modeW = 0, modeH = 0, modeBpp = 0;  // 0: no mode set
  HWND window = nullptr;
  bool exclusive = false;
  bool fullscreen = false;
  SurfaceImpl* primary = nullptr;  // not owned; cleared when it goes

  explicit DirectDrawImpl(const HostDDDriverInfo& d) : driver(d) { ++S().live; }
  ~DirectDrawImpl() override {
    // Runs only when all surfaces are gone, since each holds a reference to this object. The
    // window leaves full screen and the focus hook is taken off.
    if (fullscreen) hostwin_SetFullscreen(window, (int)modeW, (int)modeH, false);
    if (exclusive) hostwin_SetFocusHook(nullptr);
    --S().live;
  }

  // The object has three interface bases, each at its own address. These casts pick the one a
  // caller expects.
  IDirectDraw* DD1() { return static_cast<IDirectDraw*>(this); }
  IDirectDraw4* DD4() { return static_cast<IDirectDraw4*>(this); }
  IDirect3D3* D3D() { return static_cast<IDirect3D3*>(this); }

  HRESULT QueryInterface(REFIID riid, void** out) override {
    if (!out) return DDERR_INVALIDPARAMS;
    *out = nullptr;
    if (IsEqualGUID(riid, IID_IDirectDraw)) *out = DD1();
    else if (IsEqualGUID(riid, IID_IDirectDraw4)) *out = DD4();
    else if (IsEqualGUID(riid, IID_IDirect3D3)) *out = D3D();
    else return E_NOINTERFACE;
    AddRef();
    return DD_OK;
  }

  std::vector<HostDDModeInfo> Modes() const {
    return S().modesSet ? S().modes : hostdd_DefaultModes();
  }

  // IDirectDraw
  HRESULT SetDisplayMode(DWORD w, DWORD h, DWORD bpp) override {
    HRESULT code;
    if (TakeFailure(HostDDOp::SetDisplayMode, &code)) return code;
    bool listed = false;
    for (const HostDDModeInfo& m : Modes())
      if (m.width == w && m.height == h && m.bitsPerPixel == bpp) listed = true;
    if (!listed) return DDERR_INVALIDMODE;
    // A mode that is listed can still be refused here: a test may list 8-bit or 24-bit modes, but
    // only 16 and 32 bits can be set.
    if (bpp != 16 && bpp != 32) return DDERR_UNSUPPORTEDMODE;
    // The primary's pixel blocks have the old mode's size, so it must be released before the mode
    // can change.
    if (primary) return DDERR_LOCKEDSURFACES;
    modeW = w;
    modeH = h;
    modeBpp = bpp;
    // Without exclusive level or a window the size is only remembered, and the next primary
    // surface is made with it.
    if (exclusive && window) {
      fullscreen = true;
      hostwin_SetFullscreen(window, (int)w, (int)h, true);
    }
    return DD_OK;
  }

  // IDirectDraw4
  HRESULT CreatePalette(DWORD flags, PALETTEENTRY* entries, IDirectDrawPalette** out,
                        IUnknown*) override {
    if (!out) return DDERR_INVALIDPARAMS;
    *out = nullptr;
    if (!(flags & DDPCAPS_8BIT)) return DDERR_UNSUPPORTED;
    PaletteImpl* p = new (std::nothrow) PaletteImpl();
    if (!p) return DDERR_OUTOFMEMORY;
    // Reads all 256 entries, so the caller's array must hold that many. With null, the colours
    // stay zero until SetEntries.
    if (entries) p->SetEntries(0, 0, 256, entries);
    *out = p;
    return DD_OK;
  }
  HRESULT CreateSurface(DDSURFACEDESC2* desc, IDirectDrawSurface4** out, IUnknown*) override;
  HRESULT EnumDisplayModes(DWORD, DDSURFACEDESC2* filter, LPVOID ctx,
                           LPDDENUMMODESCALLBACK2 cb) override {
    if (!cb) return DDERR_INVALIDPARAMS;
    for (const HostDDModeInfo& m : Modes()) {
      // A filter field counts only when its flag is set. Of the pixel format only the bit count is
      // compared, not the masks.
      if (filter) {
        if ((filter->dwFlags & DDSD_WIDTH) && filter->dwWidth != m.width) continue;
        if ((filter->dwFlags & DDSD_HEIGHT) && filter->dwHeight != m.height) continue;
        if ((filter->dwFlags & DDSD_PIXELFORMAT) &&
            filter->ddpfPixelFormat.dwRGBBitCount != m.bitsPerPixel)
          continue;
      }
      DDSURFACEDESC2 d{};
      d.dwSize = sizeof(d);
      d.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PITCH | DDSD_PIXELFORMAT | DDSD_REFRESHRATE;
      d.dwWidth = m.width;
      d.dwHeight = m.height;
      // Bits are rounded up to whole bytes: 640 pixels at 16 bits give 1280.
      d.lPitch = (LONG)(m.width * ((m.bitsPerPixel + 7) / 8));
      d.dwMipMapCount = 60;  // the refresh rate shares this field
      d.ddpfPixelFormat = ModeFormat(m.bitsPerPixel);
      d.ddsCaps.dwCaps = DDSCAPS_VIDEOMEMORY | DDSCAPS_PRIMARYSURFACE | DDSCAPS_LOCALVIDMEM;
      if (cb(&d, ctx) == DDENUMRET_CANCEL) break;
    }
    return DD_OK;
  }
  HRESULT GetCaps(DDCAPS* drv, DDCAPS* hel) override {
    if (!drv && !hel) return DDERR_INVALIDPARAMS;
    State& s = S();
    DWORD total = (DWORD)std::min<uint64_t>(s.budgetTotal, 0xFFFFFFFFu);
    uint64_t used = s.usedLocal + s.usedNonLocal;
    // A test can lower the budget below what is in use; the guard then gives 0 instead of wrapping
    // round. Values too large for a DWORD are capped.
    DWORD free = (DWORD)std::min<uint64_t>(s.budgetTotal > used ? s.budgetTotal - used : 0, 0xFFFFFFFFu);
    if (drv) {
      DWORD size = drv->dwSize;
      *drv = driver.caps;
      drv->dwSize = size;
      drv->dwVidMemTotal = total;
      drv->dwVidMemFree = free;
    }
    // The emulation side is reported with no capabilities at all, only the caller's own size
    // field.
    if (hel) {
      DWORD size = hel->dwSize;
      *hel = DDCAPS{};
      hel->dwSize = size;
    }
    return DD_OK;
  }
  HRESULT RestoreDisplayMode() override {
    // Needs the mode's size, so it comes before the size is cleared.
    if (fullscreen) hostwin_SetFullscreen(window, (int)modeW, (int)modeH, false);
    fullscreen = false;
    // Zero means no mode, so a primary made after this takes the desktop's size at 32 bits.
    modeW = modeH = modeBpp = 0;
    return DD_OK;
  }
  HRESULT SetCooperativeLevel(HWND w, DWORD flags) override {
    window = w;
    // Both flags are needed; exclusive without full screen counts as a normal window.
    bool ex = (flags & DDSCL_EXCLUSIVE) && (flags & DDSCL_FULLSCREEN);
    // The hook changes only when the level does. Losing the focus marks the surfaces lost, as
    // full-screen DirectDraw does, so the caller has to restore them before drawing again.
    if (ex && !exclusive) hostwin_SetFocusHook([](bool active) {
      if (!active) hostdd_MarkAllSurfacesLost();
    });
    if (!ex && exclusive) hostwin_SetFocusHook(nullptr);
    exclusive = ex;
    return DD_OK;
  }
  HRESULT GetAvailableVidMem(DDSCAPS2* caps, DWORD* total, DWORD* free) override {
    HRESULT code;
    if (TakeFailure(HostDDOp::GetAvailableVidMem, &code)) return code;
    if (!caps || (!total && !free)) return DDERR_INVALIDPARAMS;
    if (caps->dwCaps & DDSCAPS_SYSTEMMEMORY) return DDERR_INVALIDCAPS;
    State& s = S();
    uint64_t t, f;
    // Answers for the local pool, the non-local pool or, with neither flag, both together. With
    // the default budget and 10 MiB of local memory in use, the local answer is 32 total and 22
    // free, the combined one 64 and 54.
    if (caps->dwCaps & DDSCAPS_LOCALVIDMEM) {
      t = s.budgetLocal;
      f = s.budgetLocal > s.usedLocal ? s.budgetLocal - s.usedLocal : 0;
    } else if (caps->dwCaps & DDSCAPS_NONLOCALVIDMEM) {
      t = s.budgetTotal > s.budgetLocal ? s.budgetTotal - s.budgetLocal : 0;
      f = t > s.usedNonLocal ? t - s.usedNonLocal : 0;
    } else {
      t = s.budgetTotal;
      uint64_t used = s.usedLocal + s.usedNonLocal;
      f = s.budgetTotal > used ? s.budgetTotal - used : 0;
    }
    if (total) *total = (DWORD)std::min<uint64_t>(t, 0xFFFFFFFFu);
    if (free) *free = (DWORD)std::min<uint64_t>(f, 0xFFFFFFFFu);
    return DD_OK;
  }
  HRESULT GetDeviceIdentifier(DDDEVICEIDENTIFIER* out, DWORD flags) override {
    if (!out || (flags & ~DDGDI_GETHOSTIDENTIFIER)) return DDERR_INVALIDPARAMS;
    std::memset(out, 0, sizeof(*out));
    CopyText(out->szDriver, sizeof(out->szDriver), "hostdisplay");
    CopyText(out->szDescription, sizeof(out->szDescription), driver.identifier);
    out->guidDeviceIdentifier = IID_IDirect3DHALDevice;
    return DD_OK;
  }

  // IDirect3D3
  const HostDDDeviceInfo* FindDevice(REFCLSID id) const {
    // An exact match comes first, so the null identifier falls back to the first device only if no
    // device is listed under it.
    for (const HostDDDeviceInfo& d : driver.devices)
      if (IsEqualGUID(d.guid, id)) return &d;
    if (GuidIsNull(id) && !driver.devices.empty()) return &driver.devices[0];
    return nullptr;
  }
  HRESULT CreateDevice(REFCLSID id, IDirectDrawSurface4* target, IDirect3DDevice3** out,
                       IUnknown*) override {
    if (!out) return DDERR_INVALIDPARAMS;
    *out = nullptr;
    HRESULT code;
    if (TakeFailure(HostDDOp::CreateDevice, &code)) return code;
    if (!FindDevice(id)) return D3DERR_INVALID_DEVICE;
    if (!target || !S().surfaces.count(target)) return DDERR_INVALIDPARAMS;
    SurfaceImpl* t = static_cast<SurfaceImpl*>(target);
    // Checked on the surface passed in. Back buffers share the primary's format, so the result
    // also holds when the device moves to one below.
    if (t->kind == Kind::ZBuffer || t->rf == RASTER_FORMAT_PAL8) return DDERR_INVALIDSURFACETYPE;
    // On a flip chain the device draws into the back buffer.
    if (t->kind == Kind::Primary && !t->backs.empty()) t = t->backs[0];
    DeviceImpl* d = new (std::nothrow) DeviceImpl(t);
    if (!d) return DDERR_OUTOFMEMORY;
    *out = d;
    return D3D_OK;
  }
  HRESULT CreateViewport(IDirect3DViewport3** out, IUnknown*) override {
    if (!out) return DDERR_INVALIDPARAMS;
    ViewportImpl* v = new (std::nothrow) ViewportImpl();
    *out = v;
    return v ? D3D_OK : DDERR_OUTOFMEMORY;
  }
  HRESULT EnumDevices(LPD3DENUMDEVICESCALLBACK cb, LPVOID ctx) override {
    if (!cb) return DDERR_INVALIDPARAMS;
    for (const HostDDDeviceInfo& d : driver.devices) {
      GUID g = d.guid;
      D3DDEVICEDESC hw = d.hardware, hel = d.emulation;
      // The callback takes writable text, so it gets private copies with an ending zero, and
      // copies of both descriptions.
      std::vector<char> desc(d.description.begin(), d.description.end());
      std::vector<char> name(d.name.begin(), d.name.end());
      desc.push_back(0);
      name.push_back(0);
      if (cb(&g, desc.data(), name.data(), &hw, &hel, ctx) == D3DENUMRET_CANCEL) break;
    }
    return D3D_OK;
  }
  HRESULT EnumZBufferFormats(REFCLSID id, LPD3DENUMPIXELFORMATSCALLBACK cb, LPVOID ctx) override {
    if (!cb) return DDERR_INVALIDPARAMS;
    // The identifier must name a known device, although the list itself is the same for each.
    if (!FindDevice(id)) return D3DERR_INVALID_DEVICE;
    std::vector<DDPIXELFORMAT> list = S().zSet ? S().zFormats : hostdd_DefaultZFormats();
    for (DDPIXELFORMAT pf : list)
      if (cb(&pf, ctx) == D3DENUMRET_CANCEL) break;
    return D3D_OK;
  }

};

// ---------------------------------------------------------------------------

SurfaceImpl::SurfaceImpl(DirectDrawImpl* dd, Kind k, DWORD w, DWORD h, const DDPIXELFORMAT& format)
    : kind(k), width(w), height(h), pf(format), owner(dd) {
  // Callers have already settled that the format has a raster equivalent. A depth buffer has none,
  // so its bytesPerPixel stays 0.
  if (k != Kind::ZBuffer) {
    RasterFormatOf(pf, &rf);
    bytesPerPixel = (DWORD)raster_BytesPerPixel(rf);
  }
  owner->AddRef();
  State& s = S();
  ++s.live;
  s.surfaces.insert(Surf());
  // Only textures are entered here, which makes this set the test for pointers given to SetTexture
  // and Load.
  if (k == Kind::Texture) s.textures.insert(Tex());
  s.allSurfaces.push_back(this);
}

SurfaceImpl::~SurfaceImpl() {
  // A surface that is not a texture counts as in use, so freeing it waits for the queue; a texture
  // waits only if a queued item still needs it.
  if (InQueuedUse()) raster_Flush();
  State& s = S();
  // Gives back what Charge took, so the memory is available again as soon as the last reference
  // goes.
  s.usedLocal -= chargedLocal;
  s.usedNonLocal -= chargedNonLocal;
  if (palette) palette->Release();
  if (zbuffer) zbuffer->Release();
  for (SurfaceImpl* b : backs) b->Release();
  if (nextLevel) nextLevel->Release();
  // Allows a new primary to be made and the display mode to be changed again. The test matters
  // when a half-built primary is dropped, as it was never entered there.
  if (owner->primary == this) owner->primary = nullptr;
  s.surfaces.erase(Surf());
  // Does nothing for a surface that was never a texture, so no check of the kind is needed.
  s.textures.erase(Tex());
  s.allSurfaces.erase(std::find(s.allSurfaces.begin(), s.allSurfaces.end(), this));
  --s.live;
  // Must come last: it can delete the DirectDraw object, which the lines above still use.
  owner->Release();
}

HRESULT SurfaceImpl::AddAttachedSurface(IDirectDrawSurface4* surface) {
  if (!surface || !S().surfaces.count(surface)) return DDERR_INVALIDPARAMS;
  SurfaceImpl* z = static_cast<SurfaceImpl*>(surface);
  // Only a depth buffer can be attached, and just one. Back buffers and mip levels are linked by
  // CreateSurface when a chain is made.
  if (z->kind != Kind::ZBuffer || kind == Kind::ZBuffer) return DDERR_CANNOTATTACHSURFACE;
  if (zbuffer) return DDERR_SURFACEALREADYATTACHED;
  raster_Flush();
  z->AddRef();
  zbuffer = z;
  return DD_OK;
}

HRESULT SurfaceImpl::GetAttachedSurface(DDSCAPS2* c, IDirectDrawSurface4** out) {
  if (!c || !out) return DDERR_INVALIDPARAMS;
  *out = nullptr;
  SurfaceImpl* found = nullptr;
  // The flags are tried in this order and the first one present decides, even if nothing of that
  // sort is attached. Of several back buffers the first is given. The caller receives a reference
  // of its own to release.
  if (c->dwCaps & DDSCAPS_BACKBUFFER) {
    if (!backs.empty()) found = backs[0];
  } else if (c->dwCaps & DDSCAPS_ZBUFFER) {
    found = zbuffer;
  } else if (c->dwCaps & DDSCAPS_MIPMAP) {
    found = nextLevel;
  }
  if (!found) return DDERR_NOTFOUND;
  found->AddRef();
  *out = found->Surf();
  return DD_OK;
}

HRESULT SurfaceImpl::Lock(RECT* rect, DDSURFACEDESC2* out, DWORD, HANDLE) {
  if (!out) return DDERR_INVALIDPARAMS;
  HRESULT code;
  if (TakeFailure(HostDDOp::Lock, &code)) return code;
  if (lost) return DDERR_SURFACELOST;
  if (locked) return DDERR_SURFACEBUSY;
  // Depth is kept as floats in a separate vector, so pixels is empty for this kind and there is
  // nothing to point to.
  if (kind == Kind::ZBuffer) return DDERR_UNSUPPORTED;
  RECT r;
  if (!ResolveRect(rect, width, height, &r)) return DDERR_INVALIDRECT;
  // The caller reads and writes the memory directly, so queued work on it has to be finished
  // first.
  if (InQueuedUse()) raster_Flush();
  FillDesc(out);
  out->dwFlags |= DDSD_LPSURFACE;
  // Points to the rectangle's top left corner, while the pitch still spans the whole surface. On
  // 640 pixels of 16 bits, left 10 and top 2 give 2 * 1280 + 20 = 2580 bytes.
  out->lpSurface = pixels.data() + (size_t)r.top * Pitch() + (size_t)r.left * bytesPerPixel;
  locked = true;
  return DD_OK;
}

HRESULT SurfaceImpl::Blt(RECT* dest, IDirectDrawSurface4* source, RECT* sourceRect, DWORD flags,
                         DDBLTFX* fx) {
  HRESULT code;
  if (TakeFailure(HostDDOp::Blt, &code)) return code;
  if (lost) return DDERR_SURFACELOST;
  if (locked) return DDERR_SURFACEBUSY;
  if (kind == Kind::ZBuffer) return DDERR_UNSUPPORTED;
  RECT d;
  if (!ResolveRect(dest, width, height, &d)) return DDERR_INVALIDRECT;
  if (flags & DDBLT_COLORFILL) {
    if (!fx) return DDERR_INVALIDPARAMS;
    if (d.left == d.right || d.top == d.bottom) return DD_OK;
    RASTER_SURFACE rs = Raster();
    RASTER_RECT rr{d.left, d.top, d.right, d.bottom};
    raster_Flush();
    // The fill colour is already a raw pixel in this surface's format, so it is not packed as
    // Clear2's colour is.
    if (raster_Fill(&rs, &rr, fx->dwFillColor) != RASTER_OK) return DDERR_GENERIC;
    // The fill is queued like a draw, so a texture needs the mark for a later lock or copy to wait
    // for it.
    queuedUse = raster_Mark();
    return DD_OK;
  }
  if (!source || !S().surfaces.count(source)) return DDERR_INVALIDPARAMS;
  SurfaceImpl* src = static_cast<SurfaceImpl*>(source);
  if (src->lost) return DDERR_SURFACELOST;
  if (src->locked) return DDERR_SURFACEBUSY;
  // Nothing is converted, so both formats must be equal. The kind is tested too, because a depth
  // buffer still carries the default RGB565.
  if (src->kind == Kind::ZBuffer || src->rf != rf) return DDERR_INVALIDPIXELFORMAT;
  RECT sr;
  if (!ResolveRect(sourceRect, src->width, src->height, &sr)) return DDERR_INVALIDRECT;
  int64_t dw = d.right - d.left, dh = d.bottom - d.top;
  int64_t sw = sr.right - sr.left, sh = sr.bottom - sr.top;
  // An empty destination succeeds with nothing copied. An empty source has no pixel to stretch
  // over a real destination and is refused.
  if (dw == 0 || dh == 0) return DD_OK;
  if (sw == 0 || sh == 0) return DDERR_INVALIDRECT;
  // The copy below runs on the processor, so queued work on either side is finished first.
  if (InQueuedUse() || src->InQueuedUse()) raster_Flush();
  const DWORD bpp = bytesPerPixel;
  // A copy within one surface reads from a snapshot of the source rows.
  std::vector<uint8_t> snapshot;
  const uint8_t* sbase = src->pixels.data();
  DWORD spitch = src->Pitch();
  // Without the snapshot, overlapping rectangles would read rows the loop has already overwritten.
  // The whole block is copied, so the source offsets stay the same.
  if (src == this) {
    snapshot = pixels;
    sbase = snapshot.data();
  }
  for (int64_t y = 0; y < dh; ++y) {
    // Picks the nearest source row, rounding down: 4 rows stretched to 8 are read as 0, 0, 1, 1,
    // 2, 2, 3, 3. The columns are scaled the same way.
    int64_t sy = sr.top + (y * sh) / dh;
    uint8_t* drow = pixels.data() + (size_t)(d.top + y) * Pitch() + (size_t)d.left * bpp;
    const uint8_t* srow = sbase + (size_t)sy * spitch + (size_t)sr.left * bpp;
    // Equal widths allow whole rows to be copied, even when the height is scaled.
    if (sw == dw) {
      std::memcpy(drow, srow, (size_t)dw * bpp);
    } else {
      for (int64_t x = 0; x < dw; ++x)
        std::memcpy(drow + x * bpp, srow + ((x * sw) / dw) * bpp, bpp);
    }
  }
  return DD_OK;
}

HRESULT SurfaceImpl::Flip(IDirectDrawSurface4* target, DWORD) {
  HRESULT code;
  if (TakeFailure(HostDDOp::Flip, &code)) return code;
  // Only the plain rotation through the chain is offered; the caller cannot name the surface to
  // flip to.
  if (target) return DDERR_INVALIDPARAMS;
  if (kind != Kind::Primary || backs.empty()) return DDERR_NOTFLIPPABLE;
  if (ChainLost()) return DDERR_SURFACELOST;
  if (ChainLocked()) return DDERR_SURFACEBUSY;
  State& s = S();
  // Everything but RGB565 is named as 32-bit here; the size test below keeps out a primary whose
  // pixels do not fit that.
  const HOSTWIN_FORMAT format = rf == RASTER_FORMAT_RGB565 ? HOSTWIN_RGB565 : HOSTWIN_XRGB8888;
  // The frame is presented by the drawing threads: each strip of the back
  // buffer is copied into what the window shows as soon as the strip is
  // drawn. Without a window nothing waits for the frame: the caller goes on
  // with the next one while the threads finish this one (whatever reads its
  // pixels later, a lock, a blit or a test's frame, finishes it first).
  HOSTWIN_PRESENT_TARGET to;
  // (A palette primary has no window format: hostwin_Present refuses it.)
  HOSTWIN_PRESENT_KIND kind = bytesPerPixel != (format == HOSTWIN_RGB565 ? 2u : 4u)
                                  ? HOSTWIN_PRESENT_COPY
                                  : hostwin_PresentBegin(owner->window, (int)width, (int)height, format, &to);
  if (kind == HOSTWIN_PRESENT_TARGET_GIVEN) {
    const RASTER_SURFACE frame = backs[0]->Raster();
    // If the strip copy cannot be queued, the begun presentation is ended without being shown and
    // the finished picture goes out as one whole copy further down.
    if (raster_CopyOut(&frame, to.pixels, to.pitch, to.width, to.height, to.table) != RASTER_OK) {
      hostwin_PresentEnd(owner->window, false);
      kind = HOSTWIN_PRESENT_COPY;
    }
  }
  // Submit passes the queue on without waiting, flush waits until it is drawn. The wait is needed
  // when the window takes the picture or a test keeps it.
  if (kind == HOSTWIN_PRESENT_NOTHING && !s.keepFrames)
    raster_Submit();
  else
    raster_Flush();
  // The first back buffer's picture becomes the front; each later back
  // buffer moves one place forward and the old front goes last. The
  // vectors keep their blocks, so draws still queued go on into them.
  std::vector<uint8_t> oldFront = std::move(pixels);
  pixels = std::move(backs[0]->pixels);
  // With front F and back buffers A and B, the result is front A and back buffers B and F. For a
  // single back buffer the loop does not run and the two blocks just change places.
  for (size_t i = 0; i + 1 < backs.size(); ++i) backs[i]->pixels = std::move(backs[i + 1]->pixels);
  backs.back()->pixels = std::move(oldFront);

  s.lastFrame.width = width;
  s.lastFrame.height = height;
  s.lastFrame.bitsPerPixel = bytesPerPixel * 8;
  s.lastFrame.pitch = Pitch();
  // The copy costs a frame's bytes per flip, so it is made only for a test
  // that asked for it.
  if (s.keepFrames) s.lastFrame.pixels = pixels;
  // Counted before the outcome is known, so a flip whose presentation fails below is included.
  ++s.presentCount;
  // With no window to show it in, the frame counts as shown and the flip succeeds.
  bool shown = kind == HOSTWIN_PRESENT_NOTHING;
  if (kind == HOSTWIN_PRESENT_TARGET_GIVEN) shown = hostwin_PresentEnd(owner->window, true);
  // After the rotation pixels is the picture that was in the first back buffer, and the flush
  // above has finished it.
  if (kind == HOSTWIN_PRESENT_COPY)
    shown = hostwin_Present(owner->window, pixels.data(), (int)width, (int)height, (int)Pitch(), format);
  return shown ? DD_OK : DDERR_GENERIC;
}

HRESULT SurfaceImpl::Load(IDirect3DTexture2* source) {
  HRESULT code;
  if (TakeFailure(HostDDOp::Load, &code)) return code;
  if (!source || !S().textures.count(source)) return DDERR_INVALIDPARAMS;
  SurfaceImpl* src = static_cast<SurfaceImpl*>(source);
  // Loading a texture from itself succeeds without touching a pixel.
  if (src == this) return D3D_OK;
  // The chains must agree in size, format and number of levels, as the copy neither scales nor
  // converts.
  if (src->width != width || src->height != height || src->rf != rf || src->mipCount != mipCount)
    return D3DERR_TEXTURE_LOAD_FAILED;
  // Both sides are finished: the copy overwrites one chain and reads the other.
  FinishQueuedUse();
  src->FinishQueuedUse();
  SurfaceImpl* d = this;
  SurfaceImpl* s = src;
  for (; d && s; d = d->nextLevel, s = s->nextLevel) {
    // Checked level by level, so an error from a lower level comes after the upper ones have been
    // copied.
    if (d->lost || s->lost) return DDERR_SURFACELOST;
    if (d->locked || s->locked) return DDERR_SURFACEBUSY;
    if (d->pixels.size() != s->pixels.size()) return D3DERR_TEXTURE_LOAD_FAILED;
    std::memcpy(d->pixels.data(), s->pixels.data(), s->pixels.size());
  }
  return D3D_OK;
}

// Charges a video-memory texture against the budget.
bool Charge(SurfaceImpl* surf, uint64_t bytes) {
  // A surface that names a pool must fit into that pool. One that names neither tries local memory
  // first, then non-local, and is never split over both. With 30 of 32 MiB local in use, a 4 MiB
  // texture goes to non-local memory, but is refused if it asked for local.
  State& s = S();
  DWORD c = surf->caps.dwCaps;
  uint64_t localFree = s.budgetLocal > s.usedLocal ? s.budgetLocal - s.usedLocal : 0;
  uint64_t nonLocalTotal = s.budgetTotal > s.budgetLocal ? s.budgetTotal - s.budgetLocal : 0;
  uint64_t nonLocalFree = nonLocalTotal > s.usedNonLocal ? nonLocalTotal - s.usedNonLocal : 0;
  if (c & DDSCAPS_LOCALVIDMEM) {
    if (bytes > localFree) return false;
    surf->chargedLocal = bytes;
  } else if (c & DDSCAPS_NONLOCALVIDMEM) {
    if (bytes > nonLocalFree) return false;
    surf->chargedNonLocal = bytes;
  } else if (bytes <= localFree) {
    surf->chargedLocal = bytes;
  } else if (bytes <= nonLocalFree) {
    surf->chargedNonLocal = bytes;
  } else {
    return false;
  }
  // Only one of the two amounts is set, the other still being 0, so both can be added without
  // asking which pool was chosen.
  s.usedLocal += surf->chargedLocal;
  s.usedNonLocal += surf->chargedNonLocal;
  return true;
}

// Chooses the kind from the caps in the order primary, depth buffer, texture, plain. The first
// reference of a new surface goes to the caller or to the surface above it in a chain. Chains are
// linked as they grow, so after a failure releasing the top one frees everything made so far; the
// caller's pointer stays null.
HRESULT DirectDrawImpl::CreateSurface(DDSURFACEDESC2* desc, IDirectDrawSurface4** out, IUnknown*) {
  if (!out) return DDERR_INVALIDPARAMS;
  *out = nullptr;
  if (!desc) return DDERR_INVALIDPARAMS;
  HRESULT code;
  if (TakeFailure(HostDDOp::CreateSurface, &code)) return code;
  if (!(desc->dwFlags & DDSD_CAPS)) return DDERR_INVALIDCAPS;
  const DWORD caps = desc->ddsCaps.dwCaps;
  const bool sized = (desc->dwFlags & (DDSD_WIDTH | DDSD_HEIGHT)) == (DDSD_WIDTH | DDSD_HEIGHT);

  if (caps & DDSCAPS_PRIMARYSURFACE) {
    if (primary) return DDERR_PRIMARYSURFACEALREADYEXISTS;
    // Size and format come from the display mode, so a description that names them is refused.
    if (desc->dwFlags & (DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT)) return DDERR_INVALIDPARAMS;
    DWORD count = (desc->dwFlags & DDSD_BACKBUFFERCOUNT) ? desc->dwBackBufferCount : 0;
    if (count > kMaxBackBuffers) return DDERR_INVALIDPARAMS;
    if (count > 0 && !(caps & DDSCAPS_FLIP)) return DDERR_INVALIDCAPS;
    DWORD w = modeW, h = modeH, bpp = modeBpp;
    // With no mode set the primary takes the desktop's size, or 640x480 when that is unknown, at
    // 32 bits.
    if (!w) {
      int dw = 0, dh = 0;
      if (hostwin_DesktopSize(&dw, &dh) && dw > 0 && dh > 0) {
        w = (DWORD)dw;
        h = (DWORD)dh;
      } else {
        w = 640;
        h = 480;
      }
      bpp = 32;
    }
    DDPIXELFORMAT pf = ModeFormat(bpp);
    SurfaceImpl* p = new (std::nothrow) SurfaceImpl(this, Kind::Primary, w, h, pf);
    if (!p) return DDERR_OUTOFMEMORY;
    p->caps.dwCaps = caps | DDSCAPS_FRONTBUFFER | DDSCAPS_VIDEOMEMORY | DDSCAPS_LOCALVIDMEM;
    if (!p->Allocate()) {
      p->Release();
      return DDERR_OUTOFVIDEOMEMORY;
    }
    for (DWORD i = 0; i < count; ++i) {
      SurfaceImpl* b = new (std::nothrow) SurfaceImpl(this, Kind::BackBuffer, w, h, pf);
      if (!b) {
        p->Release();
        return DDERR_OUTOFMEMORY;
      }
      // The first back buffer alone carries the back buffer flag; it is also the one
      // GetAttachedSurface returns.
      b->caps.dwCaps = (caps & ~(DDSCAPS_PRIMARYSURFACE | DDSCAPS_FRONTBUFFER)) |
                       (i == 0 ? DDSCAPS_BACKBUFFER : 0) | DDSCAPS_VIDEOMEMORY | DDSCAPS_LOCALVIDMEM;
      // Linked before its pixels are allocated, so that releasing the primary on failure frees
      // this one as well.
      p->backs.push_back(b);
      if (!b->Allocate()) {
        p->Release();
        return DDERR_OUTOFVIDEOMEMORY;
      }
    }
    // Entered only when the whole chain exists, so a failed attempt does not block the next one.
    primary = p;
    *out = p->Surf();
    return DD_OK;
  }

  if (!sized) return DDERR_INVALIDPARAMS;
  const DWORD w = desc->dwWidth, h = desc->dwHeight;
  if (w == 0 || h == 0) return DDERR_INVALIDPARAMS;
  const bool video = (caps & DDSCAPS_VIDEOMEMORY) != 0;
  // Running out is reported by the kind of memory the caller asked for, for oversized sides and
  // failed allocations alike.
  const HRESULT tooBig = video ? DDERR_OUTOFVIDEOMEMORY : DDERR_OUTOFMEMORY;
  if (w > kMaxSide || h > kMaxSide) return tooBig;

  if (caps & DDSCAPS_ZBUFFER) {
    if (!(desc->dwFlags & DDSD_PIXELFORMAT)) return DDERR_INVALIDPIXELFORMAT;
    const DDPIXELFORMAT& pf = desc->ddpfPixelFormat;
    DWORD depthBits = pf.dwZBufferBitDepth;
    // The bit depth is checked and kept for the description, but the stored values are floats in
    // each case.
    if (!(pf.dwFlags & DDPF_ZBUFFER) || (depthBits != 16 && depthBits != 24 && depthBits != 32))
      return DDERR_INVALIDPIXELFORMAT;
    SurfaceImpl* z = new (std::nothrow) SurfaceImpl(this, Kind::ZBuffer, w, h, pf);
    if (!z) return DDERR_OUTOFMEMORY;
    z->caps.dwCaps = caps | DDSCAPS_VIDEOMEMORY | DDSCAPS_LOCALVIDMEM;
    if (!z->Allocate()) {
      z->Release();
      return tooBig;
    }
    *out = z->Surf();
    return DD_OK;
  }

  // Without a pixel format the surface follows the display mode, or 16-bit RGB565 when no mode is
  // set.
  DDPIXELFORMAT pf = (desc->dwFlags & DDSD_PIXELFORMAT) ? desc->ddpfPixelFormat
                                                        : ModeFormat(modeBpp ? modeBpp : 16);
  RASTER_FORMAT rf;
  if (!RasterFormatOf(pf, &rf)) return DDERR_INVALIDPIXELFORMAT;

  if (caps & DDSCAPS_TEXTURE) {
    DWORD levels = 0;
    if (caps & DDSCAPS_MIPMAP) {
      DWORD possible = 1;
      // Counts the levels down to 1x1, halving each side but not below 1: 256x64 gives 9, ending
      // with 4x1, 2x1 and 1x1.
      for (DWORD a = w, b = h; a > 1 || b > 1; a = std::max<DWORD>(a / 2, 1), b = std::max<DWORD>(b / 2, 1))
        ++possible;
      levels = (desc->dwFlags & DDSD_MIPMAPCOUNT) ? desc->dwMipMapCount : possible;
      // A chain must have at least one level and no more than the size allows or the rasteriser
      // can hold, so BuildTextureView never has to cut it short.
      if (levels == 0 || levels > possible || levels > RASTER_MAX_LEVELS) return DDERR_INVALIDPARAMS;
      if (!(caps & DDSCAPS_COMPLEX) && levels > 1) return DDERR_INVALIDCAPS;
    }
    SurfaceImpl* top = nullptr;
    SurfaceImpl* prev = nullptr;
    DWORD lw = w, lh = h;
    // Zero levels means that no chain was asked for, and one surface is still made.
    for (DWORD i = 0; i < std::max<DWORD>(levels, 1); ++i) {
      SurfaceImpl* t = new (std::nothrow) SurfaceImpl(this, Kind::Texture, lw, lh, pf);
      if (!t) {
        if (top) top->Release();
        return DDERR_OUTOFMEMORY;
      }
      t->caps.dwCaps = caps;
      // Counts from this level to the end: three levels hold 3, 2 and 1. A texture without a chain
      // holds 0, which keeps the count out of its description.
      t->mipCount = levels ? levels - i : 0;
      if (prev) prev->nextLevel = t;
      else top = t;
      prev = t;
      // The new level is linked by now, so releasing the top frees it too and returns what the
      // earlier levels were charged. Textures outside video memory are not charged.
      if (!t->Allocate() || (video && !Charge(t, (uint64_t)lw * lh * t->bytesPerPixel))) {
        top->Release();
        return tooBig;
      }
      lw = std::max<DWORD>(lw / 2, 1);
      lh = std::max<DWORD>(lh / 2, 1);
    }
    // Done after the loop, because the view of an upper level points to the pixel blocks of all
    // those below it.
    for (SurfaceImpl* level = top; level; level = level->nextLevel) level->BuildTextureView();
    *out = top->Surf();
    return DD_OK;
  }

  SurfaceImpl* p = new (std::nothrow) SurfaceImpl(this, Kind::Plain, w, h, pf);
  if (!p) return DDERR_OUTOFMEMORY;
  // A surface that names neither kind of memory is described as video memory.
  p->caps.dwCaps = caps | ((caps & (DDSCAPS_SYSTEMMEMORY | DDSCAPS_VIDEOMEMORY)) ? 0 : DDSCAPS_VIDEOMEMORY);
  if (!p->Allocate()) {
    p->Release();
    return tooBig;
  }
  *out = p->Surf();
  return DD_OK;
}

// The defaults are built again on each call, so a returned reference is good only until the next
// one. DirectDrawEnumerateA copies the list for that reason: its callback may call
// DirectDrawCreate, which comes through here.
const std::vector<HostDDDriverInfo>& Drivers() {
  static std::vector<HostDDDriverInfo> defaults;
  if (S().driversSet) return S().drivers;
  defaults = hostdd_DefaultDrivers();
  return defaults;
}

}  // namespace

// ---------------------------------------------------------------------------

DDPIXELFORMAT hostdd_RgbFormat(DWORD bits, DWORD r, DWORD g, DWORD b, DWORD a) {
  DDPIXELFORMAT pf{};
  pf.dwSize = sizeof(pf);
  // A nonzero alpha mask is what turns the alpha flag on, so callers pass 0 for formats without
  // alpha.
  pf.dwFlags = DDPF_RGB | (a ? DDPF_ALPHAPIXELS : 0);
  pf.dwRGBBitCount = bits;
  pf.dwRBitMask = r;
  pf.dwGBitMask = g;
  pf.dwBBitMask = b;
  pf.dwRGBAlphaBitMask = a;
  return pf;
}

DDPIXELFORMAT hostdd_ZFormat(DWORD depth, DWORD stencil) {
  DDPIXELFORMAT pf{};
  pf.dwSize = sizeof(pf);
  pf.dwFlags = DDPF_ZBUFFER | (stencil ? DDPF_STENCILBUFFER : 0);
  pf.dwZBufferBitDepth = depth;
  pf.dwStencilBitDepth = stencil;
  // The depth includes the stencil bits: 32 with 8 of stencil leaves 24 for depth and gives the
  // masks 0x00FFFFFF and 0xFF000000. A full 32 bits is a case of its own, because shifting a
  // 32-bit number by 32 is undefined.
  DWORD zbits = depth - stencil;
  pf.dwZBitMask = zbits >= 32 ? 0xFFFFFFFFu : ((1u << zbits) - 1);
  pf.dwStencilBitMask = stencil ? (((1u << stencil) - 1) << zbits) : 0;
  return pf;
}

std::vector<HostDDDriverInfo> hostdd_DefaultDrivers() {
  HostDDDeviceInfo dev{};
  dev.guid = IID_IDirect3DHALDevice;
  dev.description = "software rasterizer device";
  dev.name = "hardware";
  D3DDEVICEDESC& hw = dev.hardware;
  hw.dwSize = sizeof(D3DDEVICEDESC);
  hw.dwFlags = D3DDD_COLORMODEL | D3DDD_DEVCAPS | D3DDD_LINECAPS | D3DDD_TRICAPS |
               D3DDD_DEVICERENDERBITDEPTH | D3DDD_DEVICEZBUFFERBITDEPTH;
  hw.dpcTriCaps.dwSize = sizeof(D3DPRIMCAPS);
  hw.dpcTriCaps.dwTextureCaps = D3DPTEXTURECAPS_PERSPECTIVE | D3DPTEXTURECAPS_POW2 | D3DPTEXTURECAPS_ALPHA;
  hw.dpcLineCaps = hw.dpcTriCaps;
  hw.dwDeviceRenderBitDepth = DDBD_16 | DDBD_32;
  hw.dwDeviceZBufferBitDepth = DDBD_16 | DDBD_24 | DDBD_32;
  hw.dwMinTextureWidth = 1;
  hw.dwMinTextureHeight = 1;
  hw.dwMaxTextureWidth = 2048;
  hw.dwMaxTextureHeight = 2048;
  // One stage and one texture, matching Translate, which reads stage 0 only.
  hw.wMaxTextureBlendStages = 1;
  hw.wMaxSimultaneousTextures = 1;
  dev.emulation.dwSize = sizeof(D3DDEVICEDESC);

  HostDDDriverInfo drv{};
  // Having no identifier makes this the driver DirectDrawCreate picks for a null GUID.
  drv.hasGuid = false;
  drv.description = "Primary Display Driver";
  drv.name = "display";
  drv.identifier = "software rasterizer";
  drv.caps.dwSize = sizeof(DDCAPS);
  drv.caps.dwCaps2 = DDCAPS2_WIDESURFACES;
  drv.devices.push_back(dev);
  return {drv};
}

std::vector<HostDDModeInfo> hostdd_DefaultModes() {
  // On a screen: the three sizes every screen can show (frames are scaled to
  // the window) and the screen's own modes. Headless, or with a driver
  // without a screen, a fixed list that reaches the common wide sizes.
  std::vector<std::pair<DWORD, DWORD>> sizes = {{640, 480}, {800, 600}, {1024, 768}};
  auto add = [&sizes](int w, int h) {
    // Negative and small sizes are dropped before the casts to unsigned, where they would turn
    // into huge ones.
    if (w < 640 || h < 480 || (uint64_t)w > kMaxSide || (uint64_t)h > kMaxSide) return;
    std::pair<DWORD, DWORD> size{(DWORD)w, (DWORD)h};
    if (std::find(sizes.begin(), sizes.end(), size) == sizes.end()) sizes.push_back(size);
  };
  if (hostwin_HasScreen()) {
    // The first call asks for the number, with a negative answer taken as none; the second fills
    // the list. The loop stops at the smaller of the two, in case the number changed in between.
    std::vector<HOSTWIN_MODE> screen((size_t)std::max(hostwin_DisplayModes(nullptr, 0), 0));
    const int n = hostwin_DisplayModes(screen.data(), (int)screen.size());
    for (int i = 0; i < n && i < (int)screen.size(); ++i) add(screen[(size_t)i].width, screen[(size_t)i].height);
  } else {
    for (const auto& [w, h] : {std::pair{1280, 720}, std::pair{1280, 1024}, std::pair{1600, 1200},
                               std::pair{1920, 1080}})
      add(w, h);
  }
  int dw = 0, dh = 0;
  if (hostwin_DesktopSize(&dw, &dh)) add(dw, dh);
  // Pairs sort by width, then height, so 1280x720 comes before 1280x1024.
  std::sort(sizes.begin(), sizes.end());
  std::vector<HostDDModeInfo> modes;
  for (const auto& s : sizes) {
    // Each size is offered in the two depths that SetDisplayMode accepts.
    modes.push_back({s.first, s.second, 16});
    modes.push_back({s.first, s.second, 32});
  }
  return modes;
}

std::vector<DDPIXELFORMAT> hostdd_DefaultZFormats() {
  // Total depths of 16, 24 and 32 bits, all of which pass the check in CreateSurface; the last one
  // gives 8 of its 32 bits to stencil.
  return {hostdd_ZFormat(16, 0), hostdd_ZFormat(24, 0), hostdd_ZFormat(32, 0), hostdd_ZFormat(32, 8)};
}

std::vector<DDPIXELFORMAT> hostdd_DefaultTextureFormats() {
  // RasterFormatOf knows each of these, so a texture can be made in any format listed. The 8-bit
  // palette format is added by EnumTextureFormats when it is switched on.
  return {
      hostdd_RgbFormat(16, 0xF800, 0x07E0, 0x001F, 0),
      hostdd_RgbFormat(16, 0x7C00, 0x03E0, 0x001F, 0),
      hostdd_RgbFormat(16, 0x7C00, 0x03E0, 0x001F, 0x8000),
      hostdd_RgbFormat(16, 0x0F00, 0x00F0, 0x000F, 0xF000),
      hostdd_RgbFormat(32, 0xFF0000, 0xFF00, 0xFF, 0),
      hostdd_RgbFormat(32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000u),
  };
}

HRESULT DirectDrawCreate(GUID* guid, IDirectDraw** out, IUnknown*) {
  if (!out) return DDERR_INVALIDPARAMS;
  *out = nullptr;
  const HostDDDriverInfo* found = nullptr;
  for (const HostDDDriverInfo& d : Drivers()) {
    // A missing or null identifier picks the first driver that has none; any other must match a
    // driver's own.
    bool match = (!guid || GuidIsNull(*guid)) ? !d.hasGuid : (d.hasGuid && IsEqualGUID(d.guid, *guid));
    if (match) {
      found = &d;
      break;
    }
  }
  if (!found) return DDERR_INVALIDDIRECTDRAWGUID;
  // The driver's description is copied into the object, so the list it came from may change
  // afterwards.
  DirectDrawImpl* dd = new (std::nothrow) DirectDrawImpl(*found);
  if (!dd) return DDERR_OUTOFMEMORY;
  *out = dd->DD1();
  return DD_OK;
}

HRESULT DirectDrawEnumerateA(LPDDENUMCALLBACKA cb, LPVOID ctx) {
  if (!cb) return DDERR_INVALIDPARAMS;
  std::vector<HostDDDriverInfo> drivers = Drivers();
  for (const HostDDDriverInfo& d : drivers) {
    GUID g = d.guid;
    std::vector<char> desc(d.description.begin(), d.description.end());
    std::vector<char> name(d.name.begin(), d.name.end());
    desc.push_back(0);
    name.push_back(0);
    // Here a callback result of 0 stops the listing, unlike the other enumerations, which compare
    // with a cancel code.
    if (!cb(d.hasGuid ? &g : nullptr, desc.data(), name.data(), ctx)) break;
  }
  return DD_OK;
}

void hostdd_MarkAllSurfacesLost() {
  // Covers the surfaces of all DirectDraw objects. Back buffers, mip levels and depth buffers are
  // in the list themselves, so no chain is followed. Surfaces in system memory keep their state.
  for (SurfaceImpl* s : S().allSurfaces)
    if (!(s->caps.dwCaps & DDSCAPS_SYSTEMMEMORY)) s->lost = true;
}

// ---- test controls ----------------------------------------------------------

void hostdd_TestSetDrivers(const std::vector<HostDDDriverInfo>& drivers) {
  S().drivers = drivers;
  // A flag apart from the list, so that an empty list is an override too: a machine without
  // drivers.
  S().driversSet = true;
}
void hostdd_TestSetModes(const std::vector<HostDDModeInfo>& modes) {
  S().modes = modes;
  S().modesSet = true;
}
void hostdd_TestSetZFormats(const std::vector<DDPIXELFORMAT>& formats) {
  S().zFormats = formats;
  S().zSet = true;
}
void hostdd_TestSetTextureFormats(const std::vector<DDPIXELFORMAT>& formats) {
  S().texFormats = formats;
  S().texSet = true;
}
void hostdd_TestEnablePaletteTextures(bool on) { S().paletteTextures = on; }
void hostdd_TestSetVideoBudget(uint64_t localBytes, uint64_t totalBytes) {
  S().budgetLocal = localBytes;
  // The total is raised to the local size if needed, so that the non-local share cannot fall below
  // 0: 48 MiB local with 32 MiB total gives a total of 48.
  S().budgetTotal = std::max(totalBytes, localBytes);
}
void hostdd_TestFailNext(HostDDOp op, HRESULT code) {
  // Count is the size of the arrays, not an operation, and would write past their ends.
  if (op >= HostDDOp::Count) return;
  S().failSet[(int)op] = true;
  S().failCode[(int)op] = code;
}
void hostdd_TestMarkLost(IDirectDrawSurface4* surface) {
  // The pointer is looked up before the cast, so one already released is ignored. The loss spreads
  // to everything the surface owns.
  if (surface && S().surfaces.count(surface)) static_cast<SurfaceImpl*>(surface)->MarkLost();
}
void hostdd_TestReset() {
  // Live objects, their sets and the memory in use are left alone: they describe surfaces that
  // still exist, whose destructors will undo them.
  State& s = S();
  s.driversSet = s.modesSet = s.zSet = s.texSet = false;
  s.drivers.clear();
  s.modes.clear();
  s.zFormats.clear();
  s.texFormats.clear();
  s.paletteTextures = false;
  // The same figures as State's initial values; change both together.
  s.budgetLocal = 32ull << 20;
  s.budgetTotal = 64ull << 20;
  for (int i = 0; i < (int)HostDDOp::Count; ++i) s.failSet[i] = false;
  s.lastFrame = HostDDFrame{};
  s.keepFrames = false;
  s.presentCount = 0;
  s.recording = false;
  s.records.clear();
}
// Counts DirectDraw objects, surfaces, palettes, viewports and devices. A chain adds one for each
// of its surfaces.
int hostdd_TestLiveObjects() { return S().live; }
// The size follows each flip, but the pixels are filled only while hostdd_TestSetKeepFrames is on.
const HostDDFrame& hostdd_TestLastPresented() { return S().lastFrame; }
uint64_t hostdd_TestPresentCount() { return S().presentCount; }
void hostdd_TestSetKeepFrames(bool on) { S().keepFrames = on; }
void hostdd_TestSetRecording(bool on) { S().recording = on; }
// Gives the live list, not a copy: further recorded draws are added to it, and clearing empties
// it.
const std::vector<HostDDDrawRecord>& hostdd_TestDrawRecords() { return S().records; }
void hostdd_TestClearDrawRecords() { S().records.clear(); }
