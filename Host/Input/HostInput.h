// DirectInput 5 as the game uses it: keyboards, mice and joysticks with
// their objects, properties and device states, force-feedback effects, and
// the keyboard-translation calls of the Win32 keyboard layer.
//
// The object model is one of our own over a small backend (HostInputBackend.h):
// the SDL2 backend (library host_input) reads SDL's keyboard, relative mouse,
// joysticks and haptics; the null backend (host_input_null) serves a scripted
// device list to tests (HostInputTest.h).  Both present the same devices:
//   keyboard   one, "Keyboard"; objects are the DirectInput key codes that
//              have a name, each a push button whose instance number and
//              state offset are its key code (256-byte state)
//   mouse      one, "Mouse"; relative axes X, Y, Wheel (instances 0..2,
//              offsets 0, 4, 8), buttons 0..3 (offsets 12..15)
//   joystick   each attached joystick, gamepad or wheel; absolute axes in
//              DIJOYSTATE2 order (at most 8), hats (at most 4), buttons (at
//              most 128)
// A device that goes away fails its reads with DIERR_INPUTLOST; devices that
// come later show in the next EnumDevices.
//
// Not thread-safe: all calls come from the main thread.
#pragma once

#include <cstdint>

#include "Host/Common/HostWinTypes.h"

typedef uint16_t WCHAR;
struct HINSTANCE__;

// ---- result codes ------------------------------------------------------
#define DI_OK S_OK
#define DI_NOEFFECT S_FALSE
#define DIERR_NOTIMPL E_NOTIMPL
#define DIERR_NOINTERFACE E_NOINTERFACE
#define DIERR_DEVICENOTREG ((HRESULT)0x80040154u)
#define DIERR_OBJECTNOTFOUND ((HRESULT)0x80070002u)
#define DIERR_OUTOFMEMORY E_OUTOFMEMORY
#define DIERR_NOTINITIALIZED ((HRESULT)0x80070015u)
#define DIERR_INVALIDPARAM E_INVALIDARG
#define DIERR_ACQUIRED ((HRESULT)0x800700AAu)
#define DIERR_OLDDIRECTINPUTVERSION ((HRESULT)0x8007047Eu)
#define DIERR_BETADIRECTINPUTVERSION ((HRESULT)0x80070481u)
#define DIERR_NOTACQUIRED ((HRESULT)0x8007000Cu)
#define DIERR_INPUTLOST ((HRESULT)0x8007001Eu)
#define DIERR_UNSUPPORTED E_NOTIMPL

#define DIRECTINPUT_VERSION_5 0x0500

// ---- devices -----------------------------------------------------------
#define DIDEVTYPE_DEVICE 1
#define DIDEVTYPE_MOUSE 2
#define DIDEVTYPE_KEYBOARD 3
#define DIDEVTYPE_JOYSTICK 4
#define GET_DIDEVICE_TYPE(t) ((BYTE)(t))

#define DIEDFL_ALLDEVICES 0x0
#define DIEDFL_ATTACHEDONLY 0x1
#define DIENUM_STOP 0
#define DIENUM_CONTINUE 1

struct DIDEVICEINSTANCEW {
  DWORD dwSize;
  GUID guidInstance;  // Data1 = the backend's device serial
  GUID guidProduct;
  DWORD dwDevType;
  WCHAR tszInstanceName[260];
  WCHAR tszProductName[260];
};
typedef BOOL (*LPDIENUMDEVICESCALLBACKW)(const DIDEVICEINSTANCEW* instance, LPVOID ref);

#define DIDC_ATTACHED 0x1
#define DIDC_FORCEFEEDBACK 0x100
struct DIDEVCAPS {
  DWORD dwSize;
  DWORD dwFlags;
  DWORD dwDevType;
  DWORD dwAxes;
  DWORD dwButtons;
  DWORD dwPOVs;
};

// ---- objects -----------------------------------------------------------
#define DIDFT_ALL 0x00000000u
#define DIDFT_RELAXIS 0x00000001u
#define DIDFT_ABSAXIS 0x00000002u
#define DIDFT_AXIS 0x00000003u
#define DIDFT_PSHBUTTON 0x00000004u
#define DIDFT_TGLBUTTON 0x00000008u
#define DIDFT_BUTTON 0x0000000Cu
#define DIDFT_POV 0x00000010u
#define DIDFT_FFACTUATOR 0x01000000u
#define DIDFT_MAKEINSTANCE(n) ((DWORD)(WORD)(n) << 8)
#define DIDFT_GETINSTANCE(t) ((WORD)((t) >> 8))

struct DIDEVICEOBJECTINSTANCEW {
  DWORD dwSize;
  GUID guidType;
  DWORD dwOfs;   // offset in the device state
  DWORD dwType;  // DIDFT_* | DIDFT_MAKEINSTANCE(n)
  DWORD dwFlags;
  WCHAR tszName[260];
  DWORD dwFFMaxForce;  // 0 unless the object is a force-feedback actuator
  DWORD dwFFForceResolution;
};
typedef BOOL (*LPDIENUMDEVICEOBJECTSCALLBACKW)(const DIDEVICEOBJECTINSTANCEW* object, LPVOID ref);

// ---- data formats and states -------------------------------------------
struct DIDATAFORMAT {
  DWORD dwSize;
  DWORD dwDataSize;  // size of the device state
};
extern const DIDATAFORMAT c_dfDIKeyboard;   // 256 bytes, one per key code
extern const DIDATAFORMAT c_dfDIMouse;      // DIMOUSESTATE
extern const DIDATAFORMAT c_dfDIJoystick2;  // DIJOYSTATE2

struct DIMOUSESTATE {
  LONG lX, lY, lZ;  // counts since the previous read
  BYTE rgbButtons[4];
};
static_assert(sizeof(DIMOUSESTATE) == 16);

struct DIJOYSTATE2 {
  LONG lX, lY, lZ, lRx, lRy, lRz;
  LONG rglSlider[2];
  DWORD rgdwPOV[4];  // hundredths of degrees clockwise from north, 0xFFFFFFFF centred
  BYTE rgbButtons[128];
  LONG lVX, lVY, lVZ, lVRx, lVRy, lVRz;
  LONG rglVSlider[2];
  LONG lAX, lAY, lAZ, lARx, lARy, lARz;
  LONG rglASlider[2];
  LONG lFX, lFY, lFZ, lFRx, lFRy, lFRz;
  LONG rglFSlider[2];
};
static_assert(sizeof(DIJOYSTATE2) == 272);

// ---- properties ----------------------------------------------------------
#define DIPROP_RANGE ((const GUID*)4)
#define DIPROP_DEADZONE ((const GUID*)5)
#define DIPROP_FFGAIN ((const GUID*)7)
#define DIPROP_AUTOCENTER ((const GUID*)9)
#define DIPH_DEVICE 0
#define DIPH_BYOFFSET 1
#define DIPROPAUTOCENTER_OFF 0
#define DIPROPAUTOCENTER_ON 1

struct DIPROPHEADER {
  DWORD dwSize;
  DWORD dwHeaderSize;
  DWORD dwObj;  // DIPH_BYOFFSET: the object's state offset
  DWORD dwHow;
};
struct DIPROPDWORD {
  DIPROPHEADER diph;
  DWORD dwData;
};
struct DIPROPRANGE {
  DIPROPHEADER diph;
  LONG lMin;
  LONG lMax;
};

// ---- cooperative levels --------------------------------------------------
#define DISCL_EXCLUSIVE 0x1
#define DISCL_NONEXCLUSIVE 0x2
#define DISCL_FOREGROUND 0x4
#define DISCL_BACKGROUND 0x8

// ---- force feedback -------------------------------------------------------
#define DIEFT_CONSTANTFORCE 0x01
#define DIEFT_RAMPFORCE 0x02
#define DIEFT_PERIODIC 0x03
#define DIEFT_CONDITION 0x04
#define DIEFT_GETTYPE(t) ((BYTE)(t))

#define DI_FFNOMINALMAX 10000
#define DI_SECONDS 1000000
#define INFINITE 0xFFFFFFFFu

#define DIEFF_OBJECTOFFSETS 0x02
#define DIEFF_CARTESIAN 0x10

#define DIEP_DURATION 0x001
#define DIEP_SAMPLEPERIOD 0x002
#define DIEP_GAIN 0x004
#define DIEP_TRIGGERBUTTON 0x008
#define DIEP_TRIGGERREPEATINTERVAL 0x010
#define DIEP_AXES 0x020
#define DIEP_DIRECTION 0x040
#define DIEP_ENVELOPE 0x080
#define DIEP_TYPESPECIFICPARAMS 0x100
#define DIEP_ALLPARAMS 0x1FF
#define DIEP_START 0x20000000
#define DIEB_NOTRIGGER 0xFFFFFFFFu

#define DIEGES_PLAYING 0x1
#define DIEGES_EMULATED 0x2

#define DIGFFS_ACTUATORSOFF 0x20
#define DIGFFS_ACTUATORSON 0x10
#define DISFFC_RESET 0x1
#define DISFFC_STOPALL 0x2
#define DISFFC_SETACTUATORSON 0x10
#define DISFFC_SETACTUATORSOFF 0x20

#define DIJOFS_X 0
#define DIJOFS_Y 4

struct DIENVELOPE;
struct DICONSTANTFORCE {
  LONG lMagnitude;
};
struct DIPERIODIC {
  DWORD dwMagnitude;
  LONG lOffset;
  DWORD dwPhase;
  DWORD dwPeriod;  // microseconds
};
struct DICONDITION {
  LONG lOffset;
  LONG lPositiveCoefficient;
  LONG lNegativeCoefficient;
  DWORD dwPositiveSaturation;
  DWORD dwNegativeSaturation;
  LONG lDeadBand;
};
static_assert(sizeof(DICONDITION) == 24);

// The 52-byte effect description of DirectInput 5 (pointer fields are
// 8 bytes on this build, so it is larger here; it is never stored).
struct DIEFFECT {
  DWORD dwSize;
  DWORD dwFlags;
  DWORD dwDuration;  // microseconds or INFINITE
  DWORD dwSamplePeriod;
  DWORD dwGain;
  DWORD dwTriggerButton;
  DWORD dwTriggerRepeatInterval;
  DWORD cAxes;
  DWORD* rgdwAxes;     // object offsets
  LONG* rglDirection;  // Cartesian
  DIENVELOPE* lpEnvelope;
  DWORD cbTypeSpecificParams;
  LPVOID lpvTypeSpecificParams;
};

struct DIEFFECTINFOW {
  DWORD dwSize;
  GUID guid;  // Data1: the effect kind (HOSTIN_EFFECT_*)
  DWORD dwEffType;
  DWORD dwStaticParams;
  DWORD dwDynamicParams;
  WCHAR tszName[260];
};
typedef BOOL (*LPDIENUMEFFECTSCALLBACKW)(const DIEFFECTINFOW* info, LPVOID ref);

class IDirectInputEffect {
 public:
  virtual HRESULT SetParameters(const DIEFFECT* effect, DWORD flags) = 0;
  virtual HRESULT Start(DWORD iterations, DWORD flags) = 0;
  virtual HRESULT Stop() = 0;
  virtual HRESULT GetEffectStatus(DWORD* status) = 0;
  virtual ULONG Release() = 0;

 protected:
  virtual ~IDirectInputEffect() = default;
};

// ---- interfaces ------------------------------------------------------------
extern const GUID IID_IDirectInputDevice2W;

class IDirectInputDeviceW {
 public:
  virtual HRESULT QueryInterface(REFIID iid, void** out) = 0;
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;
  virtual HRESULT GetCapabilities(DIDEVCAPS* caps) = 0;
  virtual HRESULT EnumObjects(LPDIENUMDEVICEOBJECTSCALLBACKW callback, LPVOID ref,
                              DWORD flags) = 0;
  virtual HRESULT GetProperty(const GUID* property, DIPROPHEADER* header) = 0;
  virtual HRESULT SetProperty(const GUID* property, const DIPROPHEADER* header) = 0;
  virtual HRESULT Acquire() = 0;
  virtual HRESULT Unacquire() = 0;
  // Fails with DIERR_NOTACQUIRED before Acquire, DIERR_INPUTLOST once the
  // device is gone, DIERR_INVALIDPARAM for a size other than the format's.
  virtual HRESULT GetDeviceState(DWORD size, LPVOID state) = 0;
  virtual HRESULT SetDataFormat(const DIDATAFORMAT* format) = 0;
  virtual HRESULT SetCooperativeLevel(HWND window, DWORD flags) = 0;

 protected:
  virtual ~IDirectInputDeviceW() = default;
};

class IDirectInputDevice2W : public IDirectInputDeviceW {
 public:
  virtual HRESULT CreateEffect(REFGUID effect, const DIEFFECT* params, IDirectInputEffect** out,
                               LPVOID outer) = 0;
  virtual HRESULT EnumEffects(LPDIENUMEFFECTSCALLBACKW callback, LPVOID ref, DWORD type) = 0;
  virtual HRESULT GetForceFeedbackState(DWORD* state) = 0;
  virtual HRESULT SendForceFeedbackCommand(DWORD command) = 0;
  virtual HRESULT Poll() = 0;
};

class IDirectInputW {
 public:
  virtual ULONG Release() = 0;
  virtual HRESULT EnumDevices(DWORD devType, LPDIENUMDEVICESCALLBACKW callback, LPVOID ref,
                              DWORD flags) = 0;
  virtual HRESULT CreateDevice(REFGUID instance, IDirectInputDeviceW** out, LPVOID outer) = 0;

 protected:
  virtual ~IDirectInputW() = default;
};

HRESULT DirectInputCreateW(HINSTANCE__* instance, DWORD version, IDirectInputW** out,
                           LPVOID outer);

// ---- keyboard translation (Win32) ---------------------------------------
// Virtual keys of the layout tables; GetKeyboardState fills a 256-byte
// array indexed by them (bit 7 down, bit 0 toggled for Caps Lock).
#define MAPVK_VSC_TO_VK 1
#define VKEY_SHIFT 0x10
#define VKEY_CONTROL 0x11
#define VKEY_MENU 0x12
#define VKEY_CAPITAL 0x14
BOOL GetKeyboardState(BYTE* state);
// Scan code (= DirectInput key code) → virtual key, 0 when none.
UINT MapVirtualKeyA(UINT code, UINT mapType);
// The character a key types under the state (US layout, Shift and Caps
// Lock); returns the count written (0 or 1).
int ToUnicode(UINT virtualKey, UINT scanCode, const BYTE* keyState, WCHAR* out, int capacity,
              UINT flags);
int ToAscii(UINT virtualKey, UINT scanCode, const BYTE* keyState, WORD* out, UINT flags);

// The name of a DirectInput key code ("Esc", "Left Arrow"), or null.
const char* hostin_KeyName(uint32_t keyCode);
