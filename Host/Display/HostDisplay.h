// DirectDraw 4 and Direct3D 3, as far as the engine uses them, over the
// software rasteriser and the window layer's presentation.
//
// One display with one driver (the primary, null GUID) and one Direct3D
// device that draws pre-transformed, pre-lit vertices. Surfaces live in
// ordinary memory; "video memory" is a byte budget that video-memory texture
// surfaces take from and give back on release. A flip chain rotates its
// buffers and shows the new front buffer through the window layer; with no
// window (null HWND) or no display everything works the same and the front
// buffer can be locked and read.
//
// Objects are reference counted: Release frees an object when its count
// reaches zero. A surface keeps its palette and its attached surfaces (back
// buffers, z-buffer, lower mip levels) alive; GetAttachedSurface and
// QueryInterface hand out references of their own.
//
// Not thread-safe: all calls come from the game's main thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Host/Common/HostWinTypes.h"
#include "Host/Display/HostDisplayCodes.h"

typedef float D3DVALUE;
typedef DWORD D3DCOLOR;

// --- Interface identifiers ------------------------------------------------

extern const GUID IID_IDirectDraw;
extern const GUID IID_IDirectDraw4;
extern const GUID IID_IDirectDrawSurface4;
extern const GUID IID_IDirect3D3;
extern const GUID IID_IDirect3DTexture2;
extern const GUID IID_IDirect3DDevice3;
// The GUID of the one Direct3D device; CreateDevice and EnumZBufferFormats
// also accept the all-zero GUID for it.
extern const GUID IID_IDirect3DHALDevice;
extern const GUID GUID_NULL;

// --- Flags ----------------------------------------------------------------

// DDSURFACEDESC2::dwFlags: which fields are valid.
constexpr DWORD DDSD_CAPS = 0x00000001;
constexpr DWORD DDSD_HEIGHT = 0x00000002;
constexpr DWORD DDSD_WIDTH = 0x00000004;
constexpr DWORD DDSD_PITCH = 0x00000008;
constexpr DWORD DDSD_BACKBUFFERCOUNT = 0x00000020;
constexpr DWORD DDSD_ZBUFFERBITDEPTH = 0x00000040;
constexpr DWORD DDSD_LPSURFACE = 0x00000800;
constexpr DWORD DDSD_PIXELFORMAT = 0x00001000;
constexpr DWORD DDSD_MIPMAPCOUNT = 0x00020000;
constexpr DWORD DDSD_REFRESHRATE = 0x00040000;
constexpr DWORD DDSD_TEXTURESTAGE = 0x00100000;

// DDSCAPS2::dwCaps.
constexpr DWORD DDSCAPS_ALPHA = 0x00000002;
constexpr DWORD DDSCAPS_BACKBUFFER = 0x00000004;
constexpr DWORD DDSCAPS_COMPLEX = 0x00000008;
constexpr DWORD DDSCAPS_FLIP = 0x00000010;
constexpr DWORD DDSCAPS_FRONTBUFFER = 0x00000020;
constexpr DWORD DDSCAPS_OFFSCREENPLAIN = 0x00000040;
constexpr DWORD DDSCAPS_PALETTE = 0x00000100;
constexpr DWORD DDSCAPS_PRIMARYSURFACE = 0x00000200;
constexpr DWORD DDSCAPS_SYSTEMMEMORY = 0x00000800;
constexpr DWORD DDSCAPS_TEXTURE = 0x00001000;
constexpr DWORD DDSCAPS_3DDEVICE = 0x00002000;
constexpr DWORD DDSCAPS_VIDEOMEMORY = 0x00004000;
constexpr DWORD DDSCAPS_ZBUFFER = 0x00020000;
constexpr DWORD DDSCAPS_MIPMAP = 0x00400000;
constexpr DWORD DDSCAPS_ALLOCONLOAD = 0x04000000;
constexpr DWORD DDSCAPS_LOCALVIDMEM = 0x10000000;
constexpr DWORD DDSCAPS_NONLOCALVIDMEM = 0x20000000;

// DDPIXELFORMAT::dwFlags.
constexpr DWORD DDPF_ALPHAPIXELS = 0x00000001;
constexpr DWORD DDPF_ALPHA = 0x00000002;
constexpr DWORD DDPF_FOURCC = 0x00000004;
constexpr DWORD DDPF_PALETTEINDEXED8 = 0x00000020;
constexpr DWORD DDPF_RGB = 0x00000040;
constexpr DWORD DDPF_ZBUFFER = 0x00000400;
constexpr DWORD DDPF_LUMINANCE = 0x00020000;
constexpr DWORD DDPF_BUMPDUDV = 0x00080000;
constexpr DWORD DDPF_STENCILBUFFER = 0x00004000;

// Lock flags.
constexpr DWORD DDLOCK_WAIT = 0x00000001;
constexpr DWORD DDLOCK_READONLY = 0x00000010;
constexpr DWORD DDLOCK_WRITEONLY = 0x00000020;
constexpr DWORD DDLOCK_SURFACEMEMORYPTR = 0x00000000;

// Blt flags.
constexpr DWORD DDBLT_COLORFILL = 0x00000400;
constexpr DWORD DDBLT_DDFX = 0x00000800;
constexpr DWORD DDBLT_WAIT = 0x01000000;

// Flip flags.
constexpr DWORD DDFLIP_WAIT = 0x00000001;

// SetCooperativeLevel flags (accepted; they have no meaning here).
constexpr DWORD DDSCL_FULLSCREEN = 0x00000001;
constexpr DWORD DDSCL_ALLOWREBOOT = 0x00000002;
constexpr DWORD DDSCL_NORMAL = 0x00000008;
constexpr DWORD DDSCL_EXCLUSIVE = 0x00000010;
constexpr DWORD DDSCL_FPUSETUP = 0x00000800;

// CreatePalette flags.
constexpr DWORD DDPCAPS_8BIT = 0x00000004;
constexpr DWORD DDPCAPS_ALLOW256 = 0x00000040;

// DDCAPS::dwCaps2.
constexpr DWORD DDCAPS2_WIDESURFACES = 0x00001000;

// GetDeviceIdentifier flags.
constexpr DWORD DDGDI_GETHOSTIDENTIFIER = 0x00000001;

// Enumeration callbacks return one of these.
constexpr HRESULT DDENUMRET_CANCEL = 0;
constexpr HRESULT DDENUMRET_OK = 1;
constexpr HRESULT D3DENUMRET_CANCEL = 0;
constexpr HRESULT D3DENUMRET_OK = 1;

// DrawPrimitive flags. DONOTCLIP skips viewport clipping; pixels are still
// kept inside the render target. DONOTLIGHT and DONOTUPDATEEXTENTS are
// accepted and ignored.
constexpr DWORD D3DDP_WAIT = 0x00000001;
constexpr DWORD D3DDP_DONOTCLIP = 0x00000004;
constexpr DWORD D3DDP_DONOTUPDATEEXTENTS = 0x00000008;
constexpr DWORD D3DDP_DONOTLIGHT = 0x00000010;

// Flexible vertex format bits; only D3DFVF_TLVERTEX (0x1C4) is drawn.
constexpr DWORD D3DFVF_XYZRHW = 0x004;
constexpr DWORD D3DFVF_DIFFUSE = 0x040;
constexpr DWORD D3DFVF_SPECULAR = 0x080;
constexpr DWORD D3DFVF_TEX1 = 0x100;
constexpr DWORD D3DFVF_TLVERTEX = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX1;

// D3DDEVICEDESC::dwFlags (which fields are valid).
constexpr DWORD D3DDD_COLORMODEL = 0x001;
constexpr DWORD D3DDD_DEVCAPS = 0x002;
constexpr DWORD D3DDD_LINECAPS = 0x010;
constexpr DWORD D3DDD_TRICAPS = 0x020;
constexpr DWORD D3DDD_DEVICERENDERBITDEPTH = 0x080;
constexpr DWORD D3DDD_DEVICEZBUFFERBITDEPTH = 0x100;

// D3DPRIMCAPS::dwTextureCaps.
constexpr DWORD D3DPTEXTURECAPS_PERSPECTIVE = 0x01;
constexpr DWORD D3DPTEXTURECAPS_POW2 = 0x02;
constexpr DWORD D3DPTEXTURECAPS_ALPHA = 0x04;
constexpr DWORD D3DPTEXTURECAPS_TRANSPARENCY = 0x08;
constexpr DWORD D3DPTEXTURECAPS_SQUAREONLY = 0x20;

// Bit depths of D3DDEVICEDESC::dwDeviceRenderBitDepth / ZBufferBitDepth.
constexpr DWORD DDBD_8 = 0x800;
constexpr DWORD DDBD_16 = 0x400;
constexpr DWORD DDBD_24 = 0x200;
constexpr DWORD DDBD_32 = 0x100;

// --- Direct3D enumerations ---------------------------------------------------

enum D3DPRIMITIVETYPE : DWORD {
  D3DPT_POINTLIST = 1,
  D3DPT_LINELIST = 2,
  D3DPT_LINESTRIP = 3,
  D3DPT_TRIANGLELIST = 4,
  D3DPT_TRIANGLESTRIP = 5,
  D3DPT_TRIANGLEFAN = 6,
};

enum D3DRENDERSTATETYPE : DWORD {
  D3DRENDERSTATE_TEXTUREPERSPECTIVE = 4,
  D3DRENDERSTATE_ZENABLE = 7,
  D3DRENDERSTATE_FILLMODE = 8,
  D3DRENDERSTATE_SHADEMODE = 9,
  D3DRENDERSTATE_ZWRITEENABLE = 14,
  D3DRENDERSTATE_ALPHATESTENABLE = 15,
  D3DRENDERSTATE_SRCBLEND = 19,
  D3DRENDERSTATE_DESTBLEND = 20,
  D3DRENDERSTATE_CULLMODE = 22,
  D3DRENDERSTATE_ZFUNC = 23,
  D3DRENDERSTATE_ALPHAREF = 24,
  D3DRENDERSTATE_ALPHAFUNC = 25,
  D3DRENDERSTATE_DITHERENABLE = 26,
  D3DRENDERSTATE_ALPHABLENDENABLE = 27,
  D3DRENDERSTATE_FOGENABLE = 28,
  D3DRENDERSTATE_SPECULARENABLE = 29,
  D3DRENDERSTATE_SUBPIXEL = 31,
  D3DRENDERSTATE_FOGCOLOR = 34,
  D3DRENDERSTATE_FOGTABLEMODE = 35,
  D3DRENDERSTATE_COLORKEYENABLE = 41,
  D3DRENDERSTATE_TEXTUREADDRESS = 3,
  D3DRENDERSTATE_ZBIAS = 47,
};
// Render states are kept in a table of this many entries, indexed by value.
constexpr DWORD HOSTDD_RENDERSTATE_COUNT = 64;

enum D3DTEXTURESTAGESTATETYPE : DWORD {
  D3DTSS_COLOROP = 1,
  D3DTSS_COLORARG1 = 2,
  D3DTSS_COLORARG2 = 3,
  D3DTSS_ALPHAOP = 4,
  D3DTSS_ALPHAARG1 = 5,
  D3DTSS_ALPHAARG2 = 6,
  D3DTSS_TEXCOORDINDEX = 11,
  D3DTSS_ADDRESS = 12,
  D3DTSS_ADDRESSU = 13,
  D3DTSS_ADDRESSV = 14,
  D3DTSS_MAGFILTER = 16,
  D3DTSS_MINFILTER = 17,
  D3DTSS_MIPFILTER = 18,
  D3DTSS_MIPMAPLODBIAS = 19,
};
constexpr DWORD HOSTDD_STAGESTATE_COUNT = 32;
constexpr DWORD HOSTDD_TEXTURE_STAGES = 8;

enum D3DCULL : DWORD { D3DCULL_NONE = 1, D3DCULL_CW = 2, D3DCULL_CCW = 3 };
enum D3DSHADEMODE : DWORD { D3DSHADE_FLAT = 1, D3DSHADE_GOURAUD = 2, D3DSHADE_PHONG = 3 };
enum D3DFILLMODE : DWORD { D3DFILL_POINT = 1, D3DFILL_WIREFRAME = 2, D3DFILL_SOLID = 3 };
enum D3DZBUFFERTYPE : DWORD { D3DZB_FALSE = 0, D3DZB_TRUE = 1 };
enum D3DFOGMODE : DWORD { D3DFOG_NONE = 0, D3DFOG_EXP = 1, D3DFOG_EXP2 = 2, D3DFOG_LINEAR = 3 };

enum D3DBLEND : DWORD {
  D3DBLEND_ZERO = 1,
  D3DBLEND_ONE = 2,
  D3DBLEND_SRCCOLOR = 3,
  D3DBLEND_INVSRCCOLOR = 4,
  D3DBLEND_SRCALPHA = 5,
  D3DBLEND_INVSRCALPHA = 6,
  D3DBLEND_DESTALPHA = 7,
  D3DBLEND_INVDESTALPHA = 8,
  D3DBLEND_DESTCOLOR = 9,
  D3DBLEND_INVDESTCOLOR = 10,
};

enum D3DCMPFUNC : DWORD {
  D3DCMP_NEVER = 1,
  D3DCMP_LESS = 2,
  D3DCMP_EQUAL = 3,
  D3DCMP_LESSEQUAL = 4,
  D3DCMP_GREATER = 5,
  D3DCMP_NOTEQUAL = 6,
  D3DCMP_GREATEREQUAL = 7,
  D3DCMP_ALWAYS = 8,
};

enum D3DTEXTUREADDRESS : DWORD {
  D3DTADDRESS_WRAP = 1,
  D3DTADDRESS_MIRROR = 2,
  D3DTADDRESS_CLAMP = 3,
  D3DTADDRESS_BORDER = 4,
};

enum D3DTEXTUREOP : DWORD {
  D3DTOP_DISABLE = 1,
  D3DTOP_SELECTARG1 = 2,
  D3DTOP_SELECTARG2 = 3,
  D3DTOP_MODULATE = 4,
  D3DTOP_MODULATE2X = 5,
  D3DTOP_ADD = 7,
};

// Texture argument sources.
constexpr DWORD D3DTA_DIFFUSE = 0x00000000;
constexpr DWORD D3DTA_CURRENT = 0x00000001;
constexpr DWORD D3DTA_TEXTURE = 0x00000002;
constexpr DWORD D3DTA_TFACTOR = 0x00000003;
constexpr DWORD D3DTA_SPECULAR = 0x00000004;
constexpr DWORD D3DTA_COMPLEMENT = 0x00000010;
constexpr DWORD D3DTA_ALPHAREPLICATE = 0x00000020;

enum D3DTEXTUREMAGFILTER : DWORD { D3DTFG_POINT = 1, D3DTFG_LINEAR = 2 };
enum D3DTEXTUREMINFILTER : DWORD { D3DTFN_POINT = 1, D3DTFN_LINEAR = 2 };
enum D3DTEXTUREMIPFILTER : DWORD { D3DTFP_NONE = 1, D3DTFP_POINT = 2, D3DTFP_LINEAR = 3 };

// --- Records -------------------------------------------------------------------

struct DDPIXELFORMAT {
  DWORD dwSize;
  DWORD dwFlags;
  DWORD dwFourCC;
  union {
    DWORD dwRGBBitCount;
    DWORD dwZBufferBitDepth;
  };
  union {
    DWORD dwRBitMask;
    DWORD dwStencilBitDepth;
  };
  union {
    DWORD dwGBitMask;
    DWORD dwZBitMask;
  };
  union {
    DWORD dwBBitMask;
    DWORD dwStencilBitMask;
  };
  union {
    DWORD dwRGBAlphaBitMask;
    DWORD dwRGBZBitMask;
  };
};
static_assert(sizeof(DDPIXELFORMAT) == 32, "DDPIXELFORMAT is 32 bytes");

struct DDSCAPS2 {
  DWORD dwCaps;
  DWORD dwCaps2;
  DWORD dwCaps3;
  DWORD dwCaps4;
};

struct DDCOLORKEY {
  DWORD dwColorSpaceLowValue;
  DWORD dwColorSpaceHighValue;
};

// On this 64-bit build the record is larger than its 124 bytes on the
// original platform (lpSurface is a pointer); dwSize is not checked.
struct DDSURFACEDESC2 {
  DWORD dwSize;
  DWORD dwFlags;
  DWORD dwHeight;
  DWORD dwWidth;
  LONG lPitch;
  DWORD dwBackBufferCount;
  DWORD dwMipMapCount;
  DWORD dwAlphaBitDepth;
  DWORD dwReserved;
  LPVOID lpSurface;
  DDCOLORKEY ddckCKDestOverlay;
  DDCOLORKEY ddckCKDestBlt;
  DDCOLORKEY ddckCKSrcOverlay;
  DDCOLORKEY ddckCKSrcBlt;
  DDPIXELFORMAT ddpfPixelFormat;
  DDSCAPS2 ddsCaps;
  DWORD dwTextureStage;
};

// Capabilities of a driver; only dwCaps2 carries anything here.
struct DDCAPS {
  DWORD dwSize;
  DWORD dwCaps;
  DWORD dwCaps2;
  DWORD dwVidMemTotal;
  DWORD dwVidMemFree;
};

struct DDBLTFX {
  DWORD dwSize;
  DWORD dwDDFX;
  DWORD dwROP;
  DWORD dwFillColor;
};

struct DDDEVICEIDENTIFIER {
  char szDriver[512];
  char szDescription[512];
  LARGE_INTEGER liDriverVersion;
  DWORD dwVendorId;
  DWORD dwDeviceId;
  DWORD dwSubSysId;
  DWORD dwRevision;
  GUID guidDeviceIdentifier;
};

struct PALETTEENTRY {
  BYTE peRed;
  BYTE peGreen;
  BYTE peBlue;
  BYTE peFlags;
};

struct D3DPRIMCAPS {
  DWORD dwSize;
  DWORD dwMiscCaps;
  DWORD dwRasterCaps;
  DWORD dwZCmpCaps;
  DWORD dwSrcBlendCaps;
  DWORD dwDestBlendCaps;
  DWORD dwAlphaCmpCaps;
  DWORD dwShadeCaps;
  DWORD dwTextureCaps;
  DWORD dwTextureFilterCaps;
  DWORD dwTextureBlendCaps;
  DWORD dwTextureAddressCaps;
  DWORD dwStippleWidth;
  DWORD dwStippleHeight;
};

struct D3DDEVICEDESC {
  DWORD dwSize;
  DWORD dwFlags;
  DWORD dwDevCaps;
  D3DPRIMCAPS dpcLineCaps;
  D3DPRIMCAPS dpcTriCaps;
  DWORD dwDeviceRenderBitDepth;
  DWORD dwDeviceZBufferBitDepth;
  DWORD dwMaxBufferSize;
  DWORD dwMaxVertexCount;
  DWORD dwMinTextureWidth;
  DWORD dwMinTextureHeight;
  DWORD dwMaxTextureWidth;
  DWORD dwMaxTextureHeight;
  WORD wMaxTextureBlendStages;
  WORD wMaxSimultaneousTextures;
};

struct D3DRECT {
  LONG x1;
  LONG y1;
  LONG x2;
  LONG y2;
};

// Clear2 flags.
constexpr DWORD D3DCLEAR_TARGET = 0x1;
constexpr DWORD D3DCLEAR_ZBUFFER = 0x2;
constexpr DWORD D3DCLEAR_STENCIL = 0x4;

struct D3DVIEWPORT2 {
  DWORD dwSize;
  DWORD dwX;
  DWORD dwY;
  DWORD dwWidth;
  DWORD dwHeight;
  D3DVALUE dvClipX;
  D3DVALUE dvClipY;
  D3DVALUE dvClipWidth;
  D3DVALUE dvClipHeight;
  D3DVALUE dvMinZ;
  D3DVALUE dvMaxZ;
};
static_assert(sizeof(D3DVIEWPORT2) == 44, "D3DVIEWPORT2 is 44 bytes");

// The pre-transformed, pre-lit vertex (D3DFVF_TLVERTEX): screen x, y in
// pixels, z in 0..1, reciprocal w, diffuse and specular ARGB, u, v.
struct D3DTLVERTEX {
  D3DVALUE sx;
  D3DVALUE sy;
  D3DVALUE sz;
  D3DVALUE rhw;
  D3DCOLOR color;
  D3DCOLOR specular;
  D3DVALUE tu;
  D3DVALUE tv;
};
static_assert(sizeof(D3DTLVERTEX) == 32, "D3DTLVERTEX is 32 bytes");

// --- Interfaces ------------------------------------------------------------------

class IDirectDrawSurface4;
class IDirectDrawPalette;
class IDirect3DDevice3;
class IDirect3DViewport3;
class IDirect3DTexture2;

class IUnknown {
 public:
  virtual HRESULT QueryInterface(REFIID riid, void** out) = 0;
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;

 protected:
  virtual ~IUnknown() = default;
};

typedef BOOL (*LPDDENUMCALLBACKA)(GUID* guid, char* description, char* name, LPVOID context);
typedef HRESULT (*LPDDENUMMODESCALLBACK2)(DDSURFACEDESC2* desc, LPVOID context);
typedef HRESULT (*LPD3DENUMDEVICESCALLBACK)(GUID* guid, char* description, char* name,
                                            D3DDEVICEDESC* hardware, D3DDEVICEDESC* emulation,
                                            LPVOID context);
typedef HRESULT (*LPD3DENUMPIXELFORMATSCALLBACK)(DDPIXELFORMAT* format, LPVOID context);

// The first interface of DirectDrawCreate; QueryInterface gives IDirectDraw4.
class IDirectDraw : public IUnknown {
 public:
  // Switches to a mode of the mode list (full screen through the window
  // layer when a window was given). DDERR_INVALIDMODE for a mode not listed.
  virtual HRESULT SetDisplayMode(DWORD width, DWORD height, DWORD bitsPerPixel) = 0;
};

class IDirectDraw4 : public IUnknown {
 public:
  virtual HRESULT CreatePalette(DWORD flags, PALETTEENTRY* entries, IDirectDrawPalette** out,
                                IUnknown* outer) = 0;
  // Primary flip chain (DDSCAPS_PRIMARYSURFACE, with DDSCAPS_FLIP|COMPLEX and
  // 0..2 back buffers at the display mode's size and format), z-buffer
  // (DDSCAPS_ZBUFFER with a DDPF_ZBUFFER format), textures (DDSCAPS_TEXTURE,
  // video or system memory, optional mip chain) and off-screen plain surfaces.
  virtual HRESULT CreateSurface(DDSURFACEDESC2* desc, IDirectDrawSurface4** out,
                                IUnknown* outer) = 0;
  virtual HRESULT EnumDisplayModes(DWORD flags, DDSURFACEDESC2* filter, LPVOID context,
                                   LPDDENUMMODESCALLBACK2 callback) = 0;
  virtual HRESULT GetCaps(DDCAPS* driver, DDCAPS* emulation) = 0;
  virtual HRESULT RestoreDisplayMode() = 0;
  virtual HRESULT SetCooperativeLevel(HWND window, DWORD flags) = 0;
  // Free and total bytes of the video budget: caps with DDSCAPS_LOCALVIDMEM
  // give the local part, DDSCAPS_VIDEOMEMORY alone all of it.
  virtual HRESULT GetAvailableVidMem(DDSCAPS2* caps, DWORD* total, DWORD* free) = 0;
  virtual HRESULT GetDeviceIdentifier(DDDEVICEIDENTIFIER* out, DWORD flags) = 0;
};

class IDirectDrawPalette : public IUnknown {
 public:
  virtual HRESULT GetEntries(DWORD flags, DWORD base, DWORD count, PALETTEENTRY* out) = 0;
  virtual HRESULT SetEntries(DWORD flags, DWORD base, DWORD count, const PALETTEENTRY* in) = 0;
};

class IDirectDrawSurface4 : public IUnknown {
 public:
  // Attaches a z-buffer to a surface; the surface keeps a reference.
  virtual HRESULT AddAttachedSurface(IDirectDrawSurface4* surface) = 0;
  // With DDBLT_COLORFILL: fills dest (or the whole surface) with the raw
  // pixel value fx->dwFillColor. Otherwise copies source (same format)
  // into this surface, scaling with nearest pixels when the sizes differ.
  // A rectangle reaching outside its surface is DDERR_INVALIDRECT.
  virtual HRESULT Blt(RECT* dest, IDirectDrawSurface4* source, RECT* sourceRect, DWORD flags,
                      DDBLTFX* fx) = 0;
  // Rotates the flip chain and shows the new front buffer. The target
  // override must be null.
  virtual HRESULT Flip(IDirectDrawSurface4* target, DWORD flags) = 0;
  // DDSCAPS_BACKBUFFER: the first back buffer of a primary; DDSCAPS_ZBUFFER:
  // the attached z-buffer; DDSCAPS_MIPMAP: the next lower mip level.
  virtual HRESULT GetAttachedSurface(DDSCAPS2* caps, IDirectDrawSurface4** out) = 0;
  virtual HRESULT GetSurfaceDesc(DDSURFACEDESC2* out) = 0;
  virtual HRESULT IsLost() = 0;
  // Locks the surface: lpSurface (the rectangle's first pixel, or the
  // surface's for a null rect), lPitch (width × bytes per pixel), size, caps
  // and pixel format. A rectangle outside the surface is DDERR_INVALIDRECT;
  // a z-buffer cannot be locked (DDERR_UNSUPPORTED). On the primary the
  // pixels are the front buffer: the frame last shown.
  virtual HRESULT Lock(RECT* rect, DDSURFACEDESC2* out, DWORD flags, HANDLE event) = 0;
  virtual HRESULT Restore() = 0;
  virtual HRESULT SetPalette(IDirectDrawPalette* palette) = 0;
  virtual HRESULT Unlock(RECT* rect) = 0;
};

class IDirect3DViewport3 : public IUnknown {
 public:
  virtual HRESULT SetViewport2(D3DVIEWPORT2* viewport) = 0;
  virtual HRESULT GetViewport2(D3DVIEWPORT2* out) = 0;
  // Sets the rectangles (screen pixels, right and bottom exclusive; clipped
  // to the viewport) of the render target of the device the viewport was
  // added to to colour, and/or its z-buffer to z (0 nearest, 1 farthest).
  // There is no stencil buffer: D3DCLEAR_STENCIL is ignored.
  virtual HRESULT Clear2(DWORD count, D3DRECT* rects, DWORD flags, D3DCOLOR colour, D3DVALUE z,
                         DWORD stencil) = 0;
};

class IDirect3DTexture2 : public IUnknown {
 public:
  // Copies every mip level of source (same size and format) into this
  // texture.
  virtual HRESULT Load(IDirect3DTexture2* source) = 0;
};

class IDirect3DDevice3 : public IUnknown {
 public:
  virtual HRESULT AddViewport(IDirect3DViewport3* viewport) = 0;
  virtual HRESULT EnumTextureFormats(LPD3DENUMPIXELFORMATSCALLBACK callback,
                                     LPVOID context) = 0;
  virtual HRESULT BeginScene() = 0;
  virtual HRESULT EndScene() = 0;
  virtual HRESULT SetCurrentViewport(IDirect3DViewport3* viewport) = 0;
  virtual HRESULT SetRenderTarget(IDirectDrawSurface4* target, DWORD flags) = 0;
  virtual HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) = 0;
  virtual HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* out) = 0;
  virtual HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE state,
                                       DWORD value) = 0;
  virtual HRESULT GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE state,
                                       DWORD* out) = 0;
  virtual HRESULT SetTexture(DWORD stage, IDirect3DTexture2* texture) = 0;
  // Vertex type D3DFVF_TLVERTEX only; draws into the render target with its
  // attached z-buffer. Must be inside BeginScene/EndScene.
  virtual HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, DWORD vertexType, LPVOID vertices,
                                DWORD vertexCount, DWORD flags) = 0;
  virtual HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, DWORD vertexType,
                                       LPVOID vertices, DWORD vertexCount, WORD* indices,
                                       DWORD indexCount, DWORD flags) = 0;
};

class IDirect3D3 : public IUnknown {
 public:
  virtual HRESULT CreateDevice(REFCLSID device, IDirectDrawSurface4* target,
                               IDirect3DDevice3** out, IUnknown* outer) = 0;
  virtual HRESULT CreateViewport(IDirect3DViewport3** out, IUnknown* outer) = 0;
  virtual HRESULT EnumDevices(LPD3DENUMDEVICESCALLBACK callback, LPVOID context) = 0;
  virtual HRESULT EnumZBufferFormats(REFCLSID device, LPD3DENUMPIXELFORMATSCALLBACK callback,
                                     LPVOID context) = 0;
};

// --- Library entry points -----------------------------------------------------------

// guid null (or GUID_NULL) = the primary display driver.
HRESULT DirectDrawCreate(GUID* guid, IDirectDraw** out, IUnknown* outer);
// Calls back once per driver: GUID (null for the primary), description, name.
HRESULT DirectDrawEnumerateA(LPDDENUMCALLBACKA callback, LPVOID context);

// Marks every surface lost (focus loss): IsLost, Lock, Blt and Flip return
// DDERR_SURFACELOST until each surface's Restore. The window layer or the
// game shell calls it when the game window loses focus in full screen.
void hostdd_MarkAllSurfacesLost();
