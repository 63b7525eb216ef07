// The DirectSound 3D calls of the 3D sound drivers, over OpenAL Soft
// (HostAL.cpp): a second DirectSound device whose buffers are OpenAL
// sources, with the 3D buffers, the 3D listener of the primary buffer and
// the property sets (voice manager, EAX 1.0 reverb).
//
//   DirectSound3DCreate    the device (one at a time: DSERR_ALLOCATED for a
//                          second; DSERR_NODRIVER when OpenAL cannot start)
//   CreateSoundBuffer      primary (flags 0x11 gives the 3D listener) or a
//                          static secondary buffer of 8/16-bit mono/stereo
//                          PCM; DSBCAPS_CTRL3D makes it a 3D source (a
//                          stereo 3D buffer is folded to mono and placed)
//   3D settings            DS3D_DEFERRED settings wait for the listener's
//                          CommitDeferredSettings, which hands all of them to
//                          OpenAL at once; DS3D_IMMEDIATE ones act at once.
//                          Distances: inverse distance clamped between the
//                          minimum and maximum distance, rolloff 1, Doppler
//                          from the velocities with the speed of sound 340
//                          units per second over the distance factor.  A
//                          position, velocity, orientation, distance or
//                          factor that is not finite is ignored: the last
//                          good value stays.  The game's axes (x right, y
//                          up, z forward) are turned into OpenAL's by
//                          negating z.
//   property sets          DSPROPSETID_VoiceManager (accepted, no effect);
//                          DSPROPSETID_EAX_ReverbProperties: 0 all (the
//                          four values below), 1 environment (0..25, the EAX
//                          1.0 environments), 2 reverb volume 0..1, 3 decay
//                          time (0.1..20 s), 4 damping (0..2): an EFX reverb
//                          that every source sends to, silent until the
//                          first reverb setting;
//                          DSPROPSETID_EAXBUFFER_ReverbProperties: support
//                          only (get and set when OpenAL has EFX).
//
// Volume, pan, frequency and play calls act at once as in HostDSound.h.
// The device's mix is summed into the host mixer's output.  Main thread only.
#pragma once

#include "Host/Audio/HostDSound.h"

#define DS3D_IMMEDIATE 0
#define DS3D_DEFERRED 1
#define DS3DMODE_NORMAL 0
#define DS3DMODE_HEADRELATIVE 1
#define DS3DMODE_DISABLE 2
#define KSPROPERTY_SUPPORT_GET 1
#define KSPROPERTY_SUPPORT_SET 2

extern const IID IID_IDirectSound3DListener;
extern const IID IID_IDirectSound3DBuffer;
extern const IID IID_IKsPropertySet;
extern const GUID DSPROPSETID_VoiceManager;
extern const GUID DSPROPSETID_EAX_ReverbProperties;
extern const GUID DSPROPSETID_EAXBUFFER_ReverbProperties;

enum {
  DSPROPERTY_EAX_ALL = 0,
  DSPROPERTY_EAX_ENVIRONMENT = 1,
  DSPROPERTY_EAX_VOLUME = 2,
  DSPROPERTY_EAX_DECAYTIME = 3,
  DSPROPERTY_EAX_DAMPING = 4,
  EAX_ENVIRONMENT_COUNT = 26,
};

struct EAX_REVERBPROPERTIES {
  DWORD environment;
  float volume;
  float decayTime;
  float damping;
};

class IDirectSound3DListener {
 public:
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;
  virtual HRESULT SetDopplerFactor(float factor, DWORD apply) = 0;
  virtual HRESULT SetDistanceFactor(float factor, DWORD apply) = 0;
  virtual HRESULT SetRolloffFactor(float factor, DWORD apply) = 0;
  virtual HRESULT SetOrientation(float frontX, float frontY, float frontZ, float topX, float topY, float topZ,
                                 DWORD apply) = 0;
  virtual HRESULT SetPosition(float x, float y, float z, DWORD apply) = 0;
  virtual HRESULT SetVelocity(float x, float y, float z, DWORD apply) = 0;
  virtual HRESULT CommitDeferredSettings() = 0;

 protected:
  virtual ~IDirectSound3DListener() = default;
};

class IDirectSound3DBuffer {
 public:
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;
  virtual HRESULT SetPosition(float x, float y, float z, DWORD apply) = 0;
  virtual HRESULT SetVelocity(float x, float y, float z, DWORD apply) = 0;
  virtual HRESULT SetMode(DWORD mode, DWORD apply) = 0;
  virtual HRESULT SetMinDistance(float distance, DWORD apply) = 0;
  virtual HRESULT SetMaxDistance(float distance, DWORD apply) = 0;

 protected:
  virtual ~IDirectSound3DBuffer() = default;
};

class IKsPropertySet {
 public:
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;
  virtual HRESULT Get(REFGUID set, ULONG id, void* instance, ULONG instanceSize, void* data, ULONG dataSize,
                      ULONG* returned) = 0;
  virtual HRESULT Set(REFGUID set, ULONG id, void* instance, ULONG instanceSize, void* data, ULONG dataSize) = 0;
  virtual HRESULT QuerySupport(REFGUID set, ULONG id, ULONG* support) = 0;

 protected:
  virtual ~IKsPropertySet() = default;
};

// The 3D device on the default output (guid null; outer null).
HRESULT DirectSound3DCreate(const GUID* guid, IDirectSound** device, void* outer);
// The interfaces of a buffer of that device: the 3D listener (primary
// buffer made with DSBCAPS_CTRL3D), the 3D buffer (secondary with
// DSBCAPS_CTRL3D), the property set (any buffer).  E_NOINTERFACE else, and
// for buffers of the mixer's own device.  Each interface holds the buffer.
HRESULT IDirectSoundBuffer_QueryInterface(IDirectSoundBuffer* buffer, REFIID iid, void** out);
