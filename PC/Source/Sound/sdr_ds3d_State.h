// The module state of the DirectSound 3D, EAX and A3D 1.2 drivers, shared
// by their operations (sdr_ds3d.cpp, sdr_eax.cpp, sdr_a12.cpp) and their
// frame (sdr_ds3d_Update.cpp).
#pragma once

#include "Host/Audio/HostA3D.h"
#include "Host/Audio/HostDSound3D.h"
#include "PC/Source/Sound/sdr_ds3d.h"
#include "PC/Source/Sound/sdr_ds_State.h"

struct SDR_3D_STATE {
  SDR_DS_STATE ds;  // the device, the primary buffer, the previous listener frame, the bed, the duck factor
  IDirectSound3DListener* listener = nullptr;
  IKsPropertySet* eax = nullptr;  // the EAX driver's property set
  float lastStep = 0.0f;          // the step value last applied to the reverb
  DSCAPS caps{};
  IA3d* a3d = nullptr;  // the A3D 1.2 driver's A3D interface
  SDR_A3D_SPLASH splash;
};

// Sets the voice manager to automatic mode through the property set of a
// stereo 3D test buffer: null, or the message of the step refused.
const char* sdr_SetVoiceManager(IDirectSound* device);

// A DS3D setting's result as the frame and the set-up read it.
inline bool sdr_Ok(HRESULT result) { return result == DS_OK; }
