// "Aureal 3D 1.2": the DirectSound 3D driver on the DirectSound device of
// the A3D runtime, with a listener that moves, positional voices narrowed
// by their pan, and the runtime's splash values switched off while it runs.
#include <new>

#include "Host/Registry/HostRegistry.h"
#include "PC/Source/Sound/a3dutil.h"
#include "PC/Source/Sound/sdr_ds3d.h"
#include "PC/Source/Sound/sdr_ds3d_State.h"
#include "Source/g_Log.h"

namespace {

const SDR_3D_KIND kA12{true, true, true, false, false};
const char* const kSplashKey = "Software\\Aureal\\A3D";
const char* const kSplashNames[2] = {"SplashScreen", "SplashAudio"};
// Where the "not current" message sends the player.
const char* const kA3dAddress = "www.a3d.example.com/drivers";

}  // namespace

// Notes the former state of each value before writing zero over it, so that sdr_A3dSplashRestore
// can put it back; the stored count keeps both calls to the same names. If the key cannot be
// opened, nothing is marked as saved and a later restore does nothing.
void sdr_A3dSplashOff(SDR_A3D_SPLASH* splash, bool withAudio) {
  if (splash->saved) return;  // a second start keeps the values first found
  HKEY key = nullptr;
  if (RegCreateKeyA(HKEY_LOCAL_MACHINE, kSplashKey, &key) != ERROR_SUCCESS) return;
  splash->count = withAudio ? 2 : 1;
  for (int i = 0; i < splash->count; ++i) {
    uint32_t type = 0, size = sizeof splash->value[i];
    uint32_t value = 0;
    // A value counts as present only when it reads as a four-byte REG_DWORD; otherwise zero is
    // noted beside a false mark.
    splash->present[i] = RegQueryValueExA(key, kSplashNames[i], nullptr, &type, reinterpret_cast<uint8_t*>(&value),
                                          &size) == ERROR_SUCCESS &&
                         type == REG_DWORD && size == 4;
    splash->value[i] = splash->present[i] ? value : 0;
    const uint32_t off = 0;
    RegSetValueExA(key, kSplashNames[i], 0, REG_DWORD, reinterpret_cast<const uint8_t*>(&off), sizeof off);
  }
  RegCloseKey(key);
  splash->saved = true;
}

// Writes back the values that were present and deletes the names that were not. The saved mark is
// cleared at the end, so a second call, as from SoundClose and then the destructor, changes
// nothing.
void sdr_A3dSplashRestore(SDR_A3D_SPLASH* splash) {
  if (!splash->saved) return;
  HKEY key = nullptr;
  if (RegCreateKeyA(HKEY_LOCAL_MACHINE, kSplashKey, &key) == ERROR_SUCCESS) {
    for (int i = 0; i < splash->count; ++i) {
      if (splash->present[i])
        RegSetValueExA(key, kSplashNames[i], 0, REG_DWORD, reinterpret_cast<const uint8_t*>(&splash->value[i]), 4);
      else
        RegDeleteValueA(key, kSplashNames[i]);
    }
    RegCloseKey(key);
  }
  splash->saved = false;
}

// Passes only for a creation result of 1 together with detected hardware. The device itself is not
// needed for the second check and is released first.
int sdr_ProbeA12() {
  IDirectSound* ds = nullptr;
  const int created = a3dutil_CreateDevice(nullptr, &ds, nullptr);
  if (ds) ds->Release();
  return created == 1 && a3dutil_DetectHardware() != 0 ? 1 : 0;
}

SOUNDER* sdr_CreateA12() { return new (std::nothrow) SOUNDER_A12(); }

SOUNDER_A12::SOUNDER_A12() : SOUNDER_DS3D_BASE(kA12) {}
// state_ belongs to the base, whose destructor deletes it after this body has run, so the splash
// record can still be read here.
SOUNDER_A12::~SOUNDER_A12() { sdr_A3dSplashRestore(&state_->splash); }

int SOUNDER_A12::SoundInit(HWND window) {
  SDR_3D_STATE& s = *state_;
  // CloseDevice leaves the splash record alone, so a repeated start still holds the values found
  // by the first one.
  CloseDevice();
  s.ds.previous = GE_MATRIX{};
  sdr_A3dSplashOff(&s.splash, true);
  // Every failure closes the driver, which puts the splash values back.
  const int created = a3dutil_CreateDevice(nullptr, &s.ds.device, nullptr);
  // The chain stops at the first failing step, and ok can turn true only in the last branch, where
  // the primary buffer, the listener and playback are set up in that order.
  bool ok = false;
  if (created == 2)
    LOG_ERROR("Your A3D drivers are not current. Please upgrade them at ", kA3dAddress, ".");
  else if (created != 1)
    LOG_ERROR("A3D Init failed.", nullptr, nullptr);
  else if (a3dutil_DetectHardware() == 0)
    LOG_ERROR("This is a non-Aureal-certified A3D card!", nullptr, nullptr);
  else if (IDirectSound_QueryInterface(s.ds.device, IID_IA3d, reinterpret_cast<void**>(&s.a3d)) != S_OK)
    LOG_ERROR("IDirectSound_QueryInterface failed.", nullptr, nullptr);
  else if (s.a3d->SetResourceManagerMode(3) != S_OK)
    LOG_ERROR("SetResourceManagerMode() failed.", nullptr, nullptr);
  else if (s.ds.device->SetCooperativeLevel(window, DSSCL_PRIORITY) != DS_OK)
    LOG_ERROR("DirectSound SetCooperativeLevel failed.", nullptr, nullptr);
  else
    ok = InitPrimary(nullptr) && InitListener() && InitPlay();
  if (!ok) {
    SoundClose();
    return 0;
  }
  InitBed();
  return 1;
}

int SOUNDER_A12::SoundClose() {
  CloseDevice();
  sdr_A3dSplashRestore(&state_->splash);
  return 1;
}
