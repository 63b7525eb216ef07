// Result codes of the display layer's DirectDraw and Direct3D interfaces.
//
// The values are this layer's own. The general failures share the common
// result codes (DDERR_GENERIC is E_FAIL, DDERR_INVALIDPARAMS E_INVALIDARG,
// DDERR_OUTOFMEMORY E_OUTOFMEMORY, DDERR_UNSUPPORTED E_NOTIMPL); every other
// DirectDraw code lies in 0x8D76xxxx and every Direct3D code in 0x8D77xxxx,
// so no code is in both lists.
//
// Each list is an X-macro of (name, value), so a table of names can be built
// by expanding it:
//   #define ROW(name, value) {value, #name},
//   HOSTDD_DDRAW_CODES(ROW)
#pragma once

#include "Host/Common/HostWinTypes.h"

// Turns two lists of result codes into typed compile-time constants. Each list takes a macro as
// its parameter and applies it to every (name, value) pair, so the list is written once and the
// macro passed in decides what comes out. The two helpers below build most of the values by
// setting a small number in the low half of a fixed base. At the end both lists are expanded into
// HRESULT constants in one shared scope. The lists and helpers stay defined, so an includer can
// expand them again.
#define HOSTDD_DD_CODE(n) ((HRESULT)(0x8D760000u | (n)))
// The number must stay below 0x10000, since OR merges bits and does not report an overlap. Here
// 0x10001 would give 0x8D770001, the same as number 1, and in the DirectDraw helper it would also
// give 0x8D770001, a Direct3D code. The bases have the top bit set, which is what marks an HRESULT
// as a failure.
#define HOSTDD_D3D_CODE(n) ((HRESULT)(0x8D770000u | (n)))

// Numbers are written out rather than taken from the row's position, so rows can be moved without
// changing a value. The highest in use is 35, giving 0x8D760023. DDERR_NOINTERFACE takes the
// common E_NOINTERFACE instead of a number. Each row but the last must end in its backslash, and a
// // comment inside the list would swallow the rows after it.
#define HOSTDD_DDRAW_CODES(X)                                   \
  X(DD_OK, ((HRESULT)0))                                        \
  X(DDERR_GENERIC, E_FAIL)                                      \
  X(DDERR_INVALIDPARAMS, E_INVALIDARG)                          \
  X(DDERR_OUTOFMEMORY, E_OUTOFMEMORY)                           \
  X(DDERR_UNSUPPORTED, E_NOTIMPL)                               \
  X(DDERR_NOTINITIALIZED, HOSTDD_DD_CODE(1))                    \
  X(DDERR_ALREADYINITIALIZED, HOSTDD_DD_CODE(2))                \
  X(DDERR_OUTOFVIDEOMEMORY, HOSTDD_DD_CODE(3))                  \
  X(DDERR_SURFACELOST, HOSTDD_DD_CODE(4))                       \
  X(DDERR_NOTLOCKED, HOSTDD_DD_CODE(5))                         \
  X(DDERR_SURFACEBUSY, HOSTDD_DD_CODE(6))                       \
  X(DDERR_WASSTILLDRAWING, HOSTDD_DD_CODE(7))                   \
  X(DDERR_NOZBUFFERHW, HOSTDD_DD_CODE(8))                       \
  X(DDERR_INVALIDRECT, HOSTDD_DD_CODE(9))                       \
  X(DDERR_INVALIDCAPS, HOSTDD_DD_CODE(10))                      \
  X(DDERR_INVALIDPIXELFORMAT, HOSTDD_DD_CODE(11))               \
  X(DDERR_INVALIDOBJECT, HOSTDD_DD_CODE(12))                    \
  X(DDERR_INVALIDMODE, HOSTDD_DD_CODE(13))                      \
  X(DDERR_INVALIDDIRECTDRAWGUID, HOSTDD_DD_CODE(14))            \
  X(DDERR_INVALIDSURFACETYPE, HOSTDD_DD_CODE(15))               \
  X(DDERR_UNSUPPORTEDMODE, HOSTDD_DD_CODE(16))                  \
  X(DDERR_UNSUPPORTEDFORMAT, HOSTDD_DD_CODE(17))                \
  X(DDERR_NOTFOUND, HOSTDD_DD_CODE(18))                         \
  X(DDERR_NOTFLIPPABLE, HOSTDD_DD_CODE(19))                     \
  X(DDERR_NOFLIPHW, HOSTDD_DD_CODE(20))                         \
  X(DDERR_NOMIPMAPHW, HOSTDD_DD_CODE(21))                       \
  X(DDERR_NOTEXTUREHW, HOSTDD_DD_CODE(22))                      \
  X(DDERR_NOBLTHW, HOSTDD_DD_CODE(23))                          \
  X(DDERR_NOPALETTEATTACHED, HOSTDD_DD_CODE(24))                \
  X(DDERR_NOTPALETTIZED, HOSTDD_DD_CODE(25))                    \
  X(DDERR_SURFACEALREADYATTACHED, HOSTDD_DD_CODE(26))           \
  X(DDERR_CANNOTATTACHSURFACE, HOSTDD_DD_CODE(27))              \
  X(DDERR_SURFACENOTATTACHED, HOSTDD_DD_CODE(28))               \
  X(DDERR_PRIMARYSURFACEALREADYEXISTS, HOSTDD_DD_CODE(29))      \
  X(DDERR_NOEXCLUSIVEMODE, HOSTDD_DD_CODE(30))                  \
  X(DDERR_NOCOOPERATIVELEVELSET, HOSTDD_DD_CODE(31))            \
  X(DDERR_LOCKEDSURFACES, HOSTDD_DD_CODE(32))                   \
  X(DDERR_WRONGMODE, HOSTDD_DD_CODE(33))                        \
  X(DDERR_NODIRECTDRAWHW, HOSTDD_DD_CODE(34))                   \
  X(DDERR_NOSTENCILHW, HOSTDD_DD_CODE(35))                      \
  X(DDERR_NOINTERFACE, E_NOINTERFACE)

// D3D_OK is 0 just as DD_OK is, so a name table built from both lists holds two names for 0. The
// highest number here is 30, giving 0x8D77001E.
#define HOSTDD_D3D_CODES(X)                                     \
  X(D3D_OK, ((HRESULT)0))                                       \
  X(D3DERR_BADMAJORVERSION, HOSTDD_D3D_CODE(1))                 \
  X(D3DERR_BADMINORVERSION, HOSTDD_D3D_CODE(2))                 \
  X(D3DERR_INVALID_DEVICE, HOSTDD_D3D_CODE(3))                  \
  X(D3DERR_INITFAILED, HOSTDD_D3D_CODE(4))                      \
  X(D3DERR_DEVICEAGGREGATED, HOSTDD_D3D_CODE(5))                \
  X(D3DERR_SCENE_IN_SCENE, HOSTDD_D3D_CODE(6))                  \
  X(D3DERR_SCENE_NOT_IN_SCENE, HOSTDD_D3D_CODE(7))              \
  X(D3DERR_SCENE_BEGIN_FAILED, HOSTDD_D3D_CODE(8))              \
  X(D3DERR_SCENE_END_FAILED, HOSTDD_D3D_CODE(9))                \
  X(D3DERR_INVALIDPRIMITIVETYPE, HOSTDD_D3D_CODE(10))           \
  X(D3DERR_INVALIDVERTEXTYPE, HOSTDD_D3D_CODE(11))              \
  X(D3DERR_TEXTURE_NO_SUPPORT, HOSTDD_D3D_CODE(12))             \
  X(D3DERR_TEXTURE_CREATE_FAILED, HOSTDD_D3D_CODE(13))          \
  X(D3DERR_TEXTURE_LOAD_FAILED, HOSTDD_D3D_CODE(14))            \
  X(D3DERR_TEXTURE_BADSIZE, HOSTDD_D3D_CODE(15))                \
  X(D3DERR_INVALIDPALETTE, HOSTDD_D3D_CODE(16))                 \
  X(D3DERR_VIEWPORTDATANOTSET, HOSTDD_D3D_CODE(17))             \
  X(D3DERR_VIEWPORTHASNODEVICE, HOSTDD_D3D_CODE(18))            \
  X(D3DERR_SETVIEWPORTDATA_FAILED, HOSTDD_D3D_CODE(19))         \
  X(D3DERR_NOVIEWPORTS, HOSTDD_D3D_CODE(20))                    \
  X(D3DERR_INVALIDCURRENTVIEWPORT, HOSTDD_D3D_CODE(21))         \
  X(D3DERR_NOCURRENTVIEWPORT, HOSTDD_D3D_CODE(22))              \
  X(D3DERR_ZBUFF_NEEDS_SYSTEMMEMORY, HOSTDD_D3D_CODE(23))       \
  X(D3DERR_ZBUFF_NEEDS_VIDEOMEMORY, HOSTDD_D3D_CODE(24))        \
  X(D3DERR_ZBUFFER_NOTPRESENT, HOSTDD_D3D_CODE(25))             \
  X(D3DERR_COLORKEYATTACHED, HOSTDD_D3D_CODE(26))               \
  X(D3DERR_INVALIDSTATETYPE, HOSTDD_D3D_CODE(27))               \
  X(D3DERR_INVALIDVERTEXFORMAT, HOSTDD_D3D_CODE(28))            \
  X(D3DERR_INVALIDRAMPTEXTURE, HOSTDD_D3D_CODE(29))             \
  X(D3DERR_NOTINBEGIN, HOSTDD_D3D_CODE(30))

// The semicolon belongs to the macro because the lists put no separator between rows. A
// namespace-scope constexpr has internal linkage, so several source files can include the header
// without clashing definitions.
#define HOSTDD_DEFINE_CODE(name, value) constexpr HRESULT name = value;
// For example, the DDERR_SURFACELOST row becomes a constant equal to 0x8D760004. A name used
// twice, even once in each list, fails to compile here, while a repeated value passes unnoticed.
HOSTDD_DDRAW_CODES(HOSTDD_DEFINE_CODE)
HOSTDD_D3D_CODES(HOSTDD_DEFINE_CODE)
#undef HOSTDD_DEFINE_CODE
