// What the render device and the enumeration share inside DRender.
#pragma once

#include <cstdint>

#include "Host/Display/HostDisplay.h"
#include "PC/Source/3DEngine/DRender/DRender.h"
#include "PC/Source/3DEngine/DRender/DRenderEnum.h"

// Set bits of a mask, and the index of its lowest set bit (0 for none).
uint32_t drender_MaskBits(uint32_t mask);
uint32_t drender_MaskShift(uint32_t mask);
// Size, pitch, depth, bit counts and shifts of a surface description.
void drender_ScreenFromDesc(const DDSURFACEDESC2& desc, DRENDER_SCREEN* out);

// 1 while a display mode is active (the render device's flag).
uint32_t drender_DisplayModeActive();
// 1 once drender_Init succeeded, whether or not a display mode is active.
uint32_t drender_DeviceInitiated();
// Hands a message for the error box to the exit-message hook, if any.
void drender_SetExitMessage(const char* text);
// Display flags of the mode set (0 before the first mode).
uint32_t drender_DisplayFlags();
uint32_t drender_Enumerated();

void drender_FreeTexturePixelFormats();
void drender_FreeDisplayModeList();
void drender_FreeDeviceNameList();
// Frees a device's texture-format nodes (they are filled per display mode).
void drender_FreeTextureFormatList(DRENDER_D3DDEVICE* device);
void drender_ClearCurrentDevices();
