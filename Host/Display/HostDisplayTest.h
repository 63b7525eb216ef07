// Test controls of the display layer: replaceable capability and
// enumeration tables, the video budget, failure injection and a record of
// the effective state at every draw.
//
// The tables are read when an object is created or an enumeration runs, so
// a test sets them before DirectDrawCreate / DirectDrawEnumerateA.
#pragma once

#include <string>
#include <vector>

#include "Host/Display/HostDisplay.h"
#include "Host/Display/Raster/HostRaster.h"

// One Direct3D device of a driver.
struct HostDDDeviceInfo {
  GUID guid;
  std::string description;
  std::string name;
  D3DDEVICEDESC hardware;   // dwFlags 0 makes it a software-only device
  D3DDEVICEDESC emulation;
};

// One DirectDraw driver. hasGuid false = the primary display driver (null GUID).
struct HostDDDriverInfo {
  bool hasGuid;
  GUID guid;
  std::string description;
  std::string name;
  std::string identifier;   // GetDeviceIdentifier's description
  DDCAPS caps;
  std::vector<HostDDDeviceInfo> devices;
};

// A display mode in report order. Masks follow from the depth: 16 = 5-6-5,
// 24 = 8-8-8, 32 = X8-8-8-8, 8 = palette.
struct HostDDModeInfo {
  DWORD width;
  DWORD height;
  DWORD bitsPerPixel;
};

// The default tables, as the layer reports them without a test's change.
std::vector<HostDDDriverInfo> hostdd_DefaultDrivers();
// Modes: 640x480, 800x600 and 1024x768, the desktop size, and the screen's
// own modes from 640x480 up; without a screen (headless, dummy driver) a
// fixed list up to 1920x1080 instead of the screen's. Each size at 16 and 32
// bits, smallest first.
std::vector<HostDDModeInfo> hostdd_DefaultModes();
std::vector<DDPIXELFORMAT> hostdd_DefaultZFormats();       // 16, 24, 32, 24+8 stencil
std::vector<DDPIXELFORMAT> hostdd_DefaultTextureFormats(); // RGB(A) formats only
// A DDPIXELFORMAT for an RGB(A) layout (alpha mask 0 = none).
DDPIXELFORMAT hostdd_RgbFormat(DWORD bits, DWORD r, DWORD g, DWORD b, DWORD a);
DDPIXELFORMAT hostdd_ZFormat(DWORD depth, DWORD stencil);

// Replace a table; an empty vector is an empty table.
void hostdd_TestSetDrivers(const std::vector<HostDDDriverInfo>& drivers);
void hostdd_TestSetModes(const std::vector<HostDDModeInfo>& modes);
void hostdd_TestSetZFormats(const std::vector<DDPIXELFORMAT>& formats);
void hostdd_TestSetTextureFormats(const std::vector<DDPIXELFORMAT>& formats);
// Adds the 8-bit palette texture format to EnumTextureFormats (off by default).
void hostdd_TestEnablePaletteTextures(bool on);
// Video budget in bytes: local and total (total includes local).
void hostdd_TestSetVideoBudget(uint64_t localBytes, uint64_t totalBytes);

// Operations whose next call can be made to fail.
enum class HostDDOp {
  CreateSurface,
  Lock,
  Unlock,
  Flip,
  Blt,
  Restore,
  BeginScene,
  EndScene,
  SetDisplayMode,
  CreateDevice,
  GetAvailableVidMem,
  Load,
  Count
};
// The next call of op fails with code (once), before doing anything.
void hostdd_TestFailNext(HostDDOp op, HRESULT code);
// Marks one surface lost (its whole flip chain or mip chain with it).
void hostdd_TestMarkLost(IDirectDrawSurface4* surface);

// Back to the default tables and budget, no pending failures, recording off.
// Objects still alive keep working.
void hostdd_TestReset();

// Number of live layer objects (DirectDraw, surfaces, palettes, devices,
// viewports); 0 once everything was released.
int hostdd_TestLiveObjects();

// The frame last shown by a flip (the front buffer's pixels as presented):
// empty before the first flip. Its pixels are kept only after
// hostdd_TestSetKeepFrames(true); the reset turns keeping off again.
struct HostDDFrame {
  DWORD width = 0;
  DWORD height = 0;
  DWORD bitsPerPixel = 0;
  DWORD pitch = 0;
  std::vector<uint8_t> pixels;
};
const HostDDFrame& hostdd_TestLastPresented();
// Number of flips shown since the last reset.
uint64_t hostdd_TestPresentCount();
void hostdd_TestSetKeepFrames(bool on);

// Draw recording: with recording on, every DrawPrimitive and
// DrawIndexedPrimitive appends the effective state it drew with.
struct HostDDDrawRecord {
  D3DPRIMITIVETYPE type;
  DWORD vertexCount;
  DWORD indexCount;
  DWORD flags;
  DWORD renderStates[HOSTDD_RENDERSTATE_COUNT];
  DWORD stageStates[2][HOSTDD_STAGESTATE_COUNT];
  IDirect3DTexture2* textures[2];
  RASTER_STATE raster;   // what the rasteriser was handed (texture pointer included)
  uint32_t rasterFlags;  // RASTER_DRAW_ flags
};
void hostdd_TestSetRecording(bool on);
const std::vector<HostDDDrawRecord>& hostdd_TestDrawRecords();
void hostdd_TestClearDrawRecords();
