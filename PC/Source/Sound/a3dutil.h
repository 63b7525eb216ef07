// The A3D utility routines the A3D drivers start with: the A3D 1.2 device
// and the check of the runtime's maker.
#pragma once

#include "Host/Audio/HostDSound.h"

// Creates the A3D class as a DirectSound device: 1 when it is A3D 1.2 or
// later (version 12 is registered with it), 2 when it is older or has no
// A3D 2 interface; without the A3D class the result of DirectSoundCreate
// (0 for an ordinary device).  The device, when one was made, is in
// *device either way.
int a3dutil_CreateDevice(const GUID* guid, IDirectSound** device, void* outer);
// The maker of "A3D.DLL": 1 for Aureal's names or the "SM Emulation"
// product, 0 when its version strings cannot be read or name another
// maker, -1 when it has neither a company nor a product name.
int a3dutil_DetectHardware();
