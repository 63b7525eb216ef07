// Device enumeration: every DirectDraw driver with its capabilities and
// display modes, and under each driver its Direct3D devices with their
// z-buffer and (once a display mode is set on them) texture formats.
//
// Built once on first need and kept until drender_Exit. The lists are doubly
// linked and stand in the order the drivers reported them, except the
// texture formats, whose last reported format stands first. Every node is a
// top-level mem_Alloc block (byte alignment), zeroed before it is filled and
// before it is freed. Names and descriptions longer than their fields are
// cut to 255 characters.
#pragma once

#include <cstdint>

#include "Host/Display/HostDisplay.h"
#include "PC/Source/3DEngine/DRender/DRender.h"

enum { DRENDER_NAME_SIZE = 256 };

// A texture format as the rest of the system sees it.
struct DRENDER_PIXELFORMAT {
  uint32_t bitsPerPixel;
  uint32_t redBits;
  uint32_t greenBits;
  uint32_t blueBits;
  uint32_t alphaBits;
  uint32_t redShift;
  uint32_t greenShift;
  uint32_t blueShift;
  uint32_t alphaShift;
};
static_assert(sizeof(DRENDER_PIXELFORMAT) == 36, "nine u32 fields");

struct DRENDER_MODE {
  DRENDER_SCREEN screen;  // pixels null
  DDSURFACEDESC2 desc;    // as reported
  DRENDER_MODE* prev;
  DRENDER_MODE* next;
};

struct DRENDER_TEXTUREFORMAT {
  DRENDER_PIXELFORMAT format;
  DDPIXELFORMAT pixelFormat;  // as reported
  DRENDER_TEXTUREFORMAT* prev;
  DRENDER_TEXTUREFORMAT* next;
};

struct DRENDER_ZBUFFERFORMAT {
  DDPIXELFORMAT pixelFormat;  // as reported
  DRENDER_ZBUFFERFORMAT* prev;
  DRENDER_ZBUFFERFORMAT* next;
};

struct DRENDER_D3DDEVICE {
  char name[DRENDER_NAME_SIZE];
  char description[DRENDER_NAME_SIZE];
  GUID* guidPointer;  // to guid, or null when the device has none
  GUID guid;
  uint32_t hardware;   // 1 when the hardware description's flags are non-zero
  D3DDEVICEDESC desc;  // hardware description when hardware, else emulation
  DRENDER_TEXTUREFORMAT* textureFormats;
  DRENDER_ZBUFFERFORMAT* zBufferFormats;
  DRENDER_D3DDEVICE* prev;
  DRENDER_D3DDEVICE* next;
};

struct DRENDER_DDDEVICE {
  char name[DRENDER_NAME_SIZE];
  char description[DRENDER_NAME_SIZE];  // the adapter's description for the primary driver
  GUID* guidPointer;                    // to guid, or null for the primary display driver
  GUID guid;
  DDCAPS driverCaps;
  DDCAPS emulationCaps;
  DRENDER_MODE* modes;
  DRENDER_MODE* defaultMode;  // or null
  DRENDER_D3DDEVICE* d3dDevices;
  DRENDER_DDDEVICE* prev;
  DRENDER_DDDEVICE* next;
};

// Builds the lists (freeing earlier ones first). out, when given, receives
// the list head and is cleared again by drender_EnumFree. On failure nothing
// stays built and the layer counts as not enumerated.
uint32_t drender_Enum(DRENDER_DDDEVICE** out = nullptr);
// Frees every list; 0 when not enumerated.
uint32_t drender_EnumFree();
// Makes the hardware Direct3D device of that index (counted over all drivers
// in list order) and its driver current; 0 when there is none.
uint32_t drender_SetDevicePointers(uint32_t deviceIndex);
// NUL-separated "description name" entries, one per hardware device in index
// order, closed by an extra NUL. Valid until the next call or drender_Exit.
uint32_t drender_GetDevices(char** out);
// (u16 width, u16 height) pairs of the device's modes, closed by a u16 0:
// flag 0x8 takes the modes of 24 or more bits per pixel, otherwise those of
// 16. The device becomes current. Valid until the next call,
// drender_ExitDisplayMode or drender_Exit.
uint32_t drender_GetDisplayModes(uint16_t** out, uint32_t deviceIndex, uint32_t flags);
// The current device's texture formats as an array; the result is the count,
// 0 without an active display mode or when the device has none. Valid until
// drender_ExitDisplayMode or drender_Exit.
uint32_t drender_GetTexturePixelFormats(DRENDER_PIXELFORMAT** out);

// The current driver and device (null when none), shared with the render
// device.
DRENDER_DDDEVICE* drender_CurrentDDDevice();
DRENDER_D3DDEVICE* drender_CurrentD3DDevice();

// Enumeration callbacks; the context is the head of the list to extend.
// They return 1 to go on and 0 to stop. Only RGB and 8-bit palette formats
// enter the texture-format list.
BOOL DDrawDeviceEnumCallback(GUID* guid, char* description, char* name, LPVOID context);
HRESULT DisplayModeEnumCallback(DDSURFACEDESC2* desc, LPVOID context);
HRESULT D3DDeviceEnumCallback(GUID* guid, char* description, char* name, D3DDEVICEDESC* hardware,
                              D3DDEVICEDESC* emulation, LPVOID context);
HRESULT ZBufferFormatEnumCallback(DDPIXELFORMAT* format, LPVOID context);
HRESULT TextureFormatEnumCallback(DDPIXELFORMAT* format, LPVOID context);
