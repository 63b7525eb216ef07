// DirectInput devices, their objects and the 32-bit input identifiers the
// control layouts bind: every key, mouse axis or button and joystick axis,
// button or hat gets a value 0..0x40000000, a down state, a new-press state
// and, for keys, the character it types.
//
// INPUT_ID: bits 28..31 class (0 keyboard, 1 mouse, 2 joystick), bits 12..26
// the device number within its class, bits 0..8 the object number: an
// axis's positive half is its instance number, its negative half that + 256,
// hat k is 64 + k, button k of a device with axes 128 + k, a keyboard key its
// key code.
#pragma once

#include <cstdint>

#include "Host/Input/HostInput.h"

typedef uint32_t INPUT_ID;

enum { INPUT_CLASS_KEYBOARD = 0, INPUT_CLASS_MOUSE = 1, INPUT_CLASS_JOYSTICK = 2 };
enum {
  INPUT_NAME_SIZE = 32,
  INPUT_OBJECT_MAP_SIZE = 512,
  INPUT_RING_SIZE = 256,
  INPUT_NO_OBJECT = 0xFFFF
};
enum : uint32_t { INPUT_VALUE_FULL = 0x40000000u, INPUT_VALUE_DOWN = 0x3C000000u };

// INPUT_OBJECT::flags.
enum {
  INPUT_OBJ_DOWN = 0x01,
  INPUT_OBJ_WAS_DOWN = 0x02,
  INPUT_OBJ_NEW_PRESS = 0x04,
  // An absolute axis's resting end, read when the device is opened: a pedal
  // or lever that rests at one end of its travel (below -7/8 or above 7/8).
  INPUT_OBJ_REST_SEEN = 0x08,
  INPUT_OBJ_REST_LOW = 0x10,
  INPUT_OBJ_REST_HIGH = 0x20,
  INPUT_OBJ_ACTUATOR = 0x40,
  INPUT_OBJ_NEGATIVE = 0x80
};
// INPUT_OBJECT::kind.
enum {
  INPUT_KIND_ABS_AXIS = 1,
  INPUT_KIND_REL_AXIS = 2,
  INPUT_KIND_PUSH_BUTTON = 3,
  INPUT_KIND_TOGGLE_BUTTON = 4,
  INPUT_KIND_HAT = 5
};
// INPUT_DEVICE::flags.
enum { INPUT_DEV_FORCE_FEEDBACK = 0x1, INPUT_DEV_IGNORED = 0x2, INPUT_DEV_LOST = 0x4 };  // LOST: its last read failed
// The class mask of di_Init.
enum { INPUT_MASK_KEYBOARDS = 1, INPUT_MASK_MICE = 2, INPUT_MASK_JOYSTICKS = 4 };

#define INPUT_ID_MAKE(cls, device, object) \
  ((INPUT_ID)(((uint32_t)(cls) << 28) | ((uint32_t)(device) << 12) | ((uint32_t)(object))))
#define INPUT_ID_CLASS(id) ((uint32_t)(id) >> 28)
#define INPUT_ID_DEVICE(id) (((uint32_t)(id) >> 12) & 0x7FFFu)
#define INPUT_ID_OBJECT(id) ((uint32_t)(id) & 0x1FFu)

struct INPUT_OBJECT {
  uint16_t name[INPUT_NAME_SIZE];
  uint32_t value;   // 0..0x40000000; bit 0 marks an analog value
  float analog;     // raw axis reading, 0 for buttons
  INPUT_ID id;
  uint32_t offset;  // of the object's data in the device state
  uint16_t character;
  uint8_t flags;    // INPUT_OBJ_*
  uint8_t kind;     // INPUT_KIND_*
};

struct INPUT_DEVICE {
  uint16_t name[INPUT_NAME_SIZE];
  uint32_t type;  // low byte: 2 mouse, 3 keyboard, 4 joystick
  uint32_t axisCount;  // two per axis, one per half
  uint32_t buttonCount;
  uint32_t hatCount;
  INPUT_OBJECT* objects;  // axis halves, buttons, hats
  uint16_t map[INPUT_OBJECT_MAP_SIZE];  // object number → index, INPUT_NO_OBJECT
  uint32_t flags;  // INPUT_DEV_*
  IDirectInputDeviceW* device;
  IDirectInputDevice2W* device2;
  GUID instance;  // DirectInput's instance of the device, for the rescan
};

struct INPUT_RING {
  uint32_t read;
  uint32_t write;
  INPUT_ID ids[INPUT_RING_SIZE];
};

struct INPUT_HANDLER {
  uint32_t keyboardCount;
  uint32_t mouseCount;
  uint32_t joystickCount;
  INPUT_DEVICE* devices;  // keyboards, then mice, then joysticks
  uint32_t enumIndex;
  INPUT_ID enumBase;
  uint32_t classMask;
  INPUT_RING pressRing;
  INPUT_RING heldRing;
  void* instance;
  HWND window;
  IDirectInputW* directInput;
};

extern INPUT_HANDLER* di_Handler;

INPUT_HANDLER* di_Init(void* parent, void* instance, HWND window, uint32_t classMask);
int di_Shutdown(INPUT_HANDLER* handler);
int di_Update();
// Opens the devices again when the attached ones changed (a pad plugged in
// or pulled out): 2 after reopening (devices renumbered within their
// classes, all enabled), 1 when nothing changed, 0 without a handler or
// when reopening failed.  Object pointers and device numbers of before are
// stale after 2.
int di_Rescan();
// The rescan of a race, which keeps every device number and object: a
// device that came in takes the place of a lost one (INPUT_DEV_LOST, its
// reads failing) of its class and name, which is a pad pulled out and
// plugged in again, or else comes after the devices of its class. A pulled
// device stays in its place and reads as released. 2 when a device was
// opened, 1 when none was, 0 without a handler.
int di_RescanKeeping();
void di_SetObjectValue(INPUT_OBJECT* object, uint32_t value, float analog, const uint8_t* keyState);
typedef int (*DI_OBJECT_CALLBACK)(void* context, INPUT_OBJECT* object);
int di_ForEachObject(DI_OBJECT_CALLBACK callback, void* context);
int di_ResetObjects();
int di_DisableAllDevices();
int di_EnableAllDevices();
int di_EnableDeviceOfInput(INPUT_ID id);

INPUT_OBJECT* di_GetObject(INPUT_ID id);
int di_IsDown(INPUT_ID id);
int di_IsNewPress(INPUT_ID id);
uint32_t di_GetValue(INPUT_ID id);
float di_GetAnalogValue(INPUT_ID id);
int di_IsForceFeedbackInput(INPUT_ID id);
// The device of an identifier, or null.
INPUT_DEVICE* di_GetDevice(INPUT_ID id);
// "<device name> <object name>" in a static buffer; null for no object.
const uint16_t* di_GetInputName(INPUT_ID id);

void di_ResetPressQueue();
void di_ResetHeldQueue();
int32_t di_PopPressQueue();
int32_t di_PopHeldQueue();

void di_LogError(HRESULT result);

// Fills the device's map from its objects' numbers.  An object whose number
// does not fit the map (>= 512) or whose number is already taken is dropped
// from the array with a warning; the counts follow.
void di_BuildObjectMap(INPUT_DEVICE* device);
