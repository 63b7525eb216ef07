// The A3D 1.2 and 2.0 interfaces the A3D sound drivers call, emulated over
// OpenAL Soft (HostAL.cpp) with head-related (HRTF) rendering requested for
// both; the user's OpenAL Soft configuration can refuse it.
//
// A3D 1.2: the A3D class created as an IDirectSound is the 3D DirectSound
// device of HostDSound3D.h; IDirectSound_QueryInterface gives its A3D
// interface (resource-manager mode) and its A3D 2 interface (the runtime's
// version).  A3D 2.0: the A3D 2.0 class gives the A3D object with its
// listener and sources.  Its axes are OpenAL's (z towards the listener's
// back): callers hand positions with the game's z negated.  Between the
// object's Clear and Flush every listener and source change is gathered and
// handed to OpenAL at Flush.  Gains are linear; a pitch factor is held to
// 1/64..64; a value that is not finite is ignored (the last good value
// stays).  Distances: inverse distance clamped between minimum and maximum.
//
// COM is emulated only as far as these classes need.  Main thread only.
#pragma once

#include "Host/Audio/HostDSound.h"

#define CLSCTX_INPROC_SERVER 1
#define REGDB_E_CLASSNOTREG ((HRESULT)0x80040154u)
#define A3D_OK 0

extern const CLSID CLSID_A3d;     // A3D 1.2, as IID_IDirectSound
extern const IID IID_IA3d;        // resource-manager mode
extern const IID IID_IA3d2;       // version query
extern const CLSID CLSID_A3dApi;  // A3D 2.0
extern const IID IID_IA3d4;       // the A3D 2.0 object
extern const IID IID_IA3dListener;
extern const IID IID_IDirectSound;

class IA3d {
 public:
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;
  virtual HRESULT SetResourceManagerMode(DWORD mode) = 0;
  // The runtime's software version (12 for A3D 1.2); RegisterVersion tells
  // it which version the caller was written for.
  virtual HRESULT GetSoftwareVersion(DWORD* version) = 0;
  virtual HRESULT RegisterVersion(DWORD version) = 0;

 protected:
  virtual ~IA3d() = default;
};

class IA3dListener {
 public:
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;
  virtual HRESULT SetOrientation6f(float frontX, float frontY, float frontZ, float topX, float topY, float topZ) = 0;
  virtual HRESULT SetPosition3f(float x, float y, float z) = 0;
  virtual HRESULT SetVelocity3f(float x, float y, float z) = 0;

 protected:
  virtual ~IA3dListener() = default;
};

class IA3dSource {
 public:
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;
  virtual HRESULT SetWaveFormat(const void* format) = 0;  // WAVEFORMATEX
  virtual HRESULT AllocateWaveData(int bytes) = 0;
  virtual HRESULT FreeWaveData() = 0;
  virtual HRESULT Lock(DWORD offset, DWORD bytes, void** part1, DWORD* bytes1, void** part2, DWORD* bytes2,
                       DWORD flags) = 0;
  virtual HRESULT Unlock(void* part1, DWORD bytes1, void* part2, DWORD bytes2) = 0;
  virtual HRESULT Play(int loop) = 0;
  virtual HRESULT Stop() = 0;
  virtual HRESULT SetWavePosition(DWORD offset) = 0;
  virtual HRESULT SetPosition3f(float x, float y, float z) = 0;
  virtual HRESULT SetVelocity3f(float x, float y, float z) = 0;
  virtual HRESULT SetMinMaxDistance(float minimum, float maximum, DWORD mode) = 0;
  virtual HRESULT SetGain(float gain) = 0;
  virtual HRESULT SetPitch(float pitch) = 0;
  virtual HRESULT GetStatus(DWORD* status) = 0;  // bit 0 playing

 protected:
  virtual ~IA3dSource() = default;
};

class IA3d4 {
 public:
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;
  virtual HRESULT QueryInterface(REFIID iid, void** out) = 0;
  virtual HRESULT Init(const GUID* device, DWORD features, DWORD reserved) = 0;
  virtual HRESULT SetCooperativeLevel(HWND window, DWORD level) = 0;
  virtual HRESULT SetResourceManagerMode(DWORD mode) = 0;
  virtual HRESULT NewSource(DWORD flags, IA3dSource** source) = 0;
  virtual HRESULT DuplicateSource(IA3dSource* original, IA3dSource** duplicate) = 0;
  virtual HRESULT Clear() = 0;
  virtual HRESULT Flush() = 0;

 protected:
  virtual ~IA3d4() = default;
};

HRESULT CoInitialize(void* reserved);
void CoUninitialize();
HRESULT CoCreateInstance(REFCLSID clsid, void* outer, DWORD context, REFIID iid, void** out);
// The A3D interfaces of a DirectSound device made from CLSID_A3d.
HRESULT IDirectSound_QueryInterface(IDirectSound* device, REFIID iid, void** out);

// The version strings of the runtime's "A3D.DLL": false when the file or
// its version information cannot be read.  The emulation's file has
// neither a company nor a product name.
bool hosta3d_RuntimeStrings(char* company, uint32_t companySize, char* product, uint32_t productSize);
