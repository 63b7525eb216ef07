/*
 * Creates the sound device through the A3D class where it is registered, else through plain
 * DirectSound, and tells whose A3D runtime is installed.
 */
#include "PC/Source/Sound/a3dutil.h"

#include "Host/Audio/HostA3D.h"
#include "Source/g_String.h"

int a3dutil_CreateDevice(const GUID* guid, IDirectSound** device, void* outer) {
  *device = nullptr;
  CoInitialize(nullptr);
  if (CoCreateInstance(CLSID_A3d, outer, CLSCTX_INPROC_SERVER, IID_IDirectSound, reinterpret_cast<void**>(device)) !=
      S_OK) {
    *device = nullptr;
    // DirectSoundCreate's own result is passed on, so a failure shows up as its error code.
    return DirectSoundCreate(guid, device, outer);
  }
  IA3d* a3d2 = nullptr;
  if (IDirectSound_QueryInterface(*device, IID_IA3d2, reinterpret_cast<void**>(&a3d2)) != S_OK) return 2;
  DWORD version = 0;
  const bool current = a3d2->GetSoftwareVersion(&version) == S_OK && version >= 12;
  a3d2->RegisterVersion(12);
  // Drops only the interface queried here; the caller still holds *device and must release it.
  a3d2->Release();
  return current ? 1 : 2;
}

int a3dutil_DetectHardware() {
  char company[128], product[128];
  if (!hosta3d_RuntimeStrings(company, sizeof company, product, sizeof product)) return 0;
  if (!company[0] && !product[0]) return -1;
  if (string_EqualNoCase(company, "Aureal Semiconductor") || string_EqualNoCase(company, "Aureal Semiconductor Inc.") ||
      string_EqualNoCase(product, "SM Emulation"))
    return 1;
  return 0;
}
