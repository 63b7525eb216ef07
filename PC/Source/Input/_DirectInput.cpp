// DirectInput devices, objects and input identifiers.
#include "PC/Source/Input/_DirectInput.h"

#include <vector>

#include "Host/Time/HostTime.h"
#include "Host/Window/HostWindow.h"
#include "Source/g_Log.h"
#include "Source/g_Memory.h"

// Opens keyboards, mice and joysticks through DirectInput, reads them on di_Update and answers
// questions about single inputs by identifier. di_Init enumerates the devices, and DeviceCallback
// opens one at a time and inserts it into one array ordered by class: keyboards, mice, joysticks.
// UpdateDevice turns raw state into object values, from which di_SetObjectValue derives the down
// and new-press flags, the typed character and the two queues. The query functions go from an
// identifier through the device's number map to its object. They share di_Handler, which is set
// once di_Init has succeeded.
INPUT_HANDLER* di_Handler = nullptr;

namespace {

// The retry loops start from hr = E_FAIL so that their first pass runs, and they leave at the
// first success.
constexpr int kTries = 10;
// The pause comes before each try but the first, so one window step waits at most 49 * 5 = 245 ms.
constexpr int kRaiseTries = 50;
constexpr DWORD kRaiseSleepMs = 5;
constexpr DWORD kAcquireSleepMs = 20;
constexpr int32_t kMouseCountLimit = 64;
constexpr uint32_t kKeyboardStateSize = 256;

const char kNoHandler[] = "No input handler activated";
const char kNullPointer[] = "NULL pointer passed to function";

// The invalid class is above INPUT_CLASS_JOYSTICK. The enumeration callbacks test for that before
// they shift by the class, so the shift by 0xFFFFFFFF is not evaluated.
uint32_t ClassOfType(DWORD type) {
  switch (GET_DIDEVICE_TYPE(type)) {
    case DIDEVTYPE_KEYBOARD: return INPUT_CLASS_KEYBOARD;
    case DIDEVTYPE_MOUSE: return INPUT_CLASS_MOUSE;
    case DIDEVTYPE_JOYSTICK: return INPUT_CLASS_JOYSTICK;
    default: return 0xFFFFFFFFu;
  }
}

// A class that is neither keyboard nor mouse lands on the joystick count, so callers must have
// ruled out invalid classes first.
uint32_t* ClassCount(INPUT_HANDLER* h, uint32_t cls) {
  return cls == INPUT_CLASS_KEYBOARD ? &h->keyboardCount
         : cls == INPUT_CLASS_MOUSE  ? &h->mouseCount
                                     : &h->joystickCount;
}

// The handler, or null after reporting that there is none.
INPUT_HANDLER* RequireHandler() {
  if (!di_Handler) LOG_ERROR(kNoHandler, nullptr, nullptr);
  return di_Handler;
}

uint32_t DeviceCount(const INPUT_HANDLER* h) {
  return h->keyboardCount + h->mouseCount + h->joystickCount;
}

void CopyName(uint16_t* out, const WCHAR* in) {
  uint32_t i = 0;
  for (; in[i] && i + 1 < INPUT_NAME_SIZE; ++i) out[i] = in[i];
  out[i] = 0;
}

// One slot stays empty so that read == write can only mean an empty ring; it therefore holds
// INPUT_RING_SIZE - 1 ids. When it is full the newest id is lost and the older ones stay.
void RingPush(INPUT_RING* ring, INPUT_ID id) {
  const uint32_t next = (ring->write + 1) % INPUT_RING_SIZE;
  if (next == ring->read) return;  // full: dropped
  ring->ids[ring->write] = id;
  ring->write = next;
}

int32_t RingPop(INPUT_RING* ring) {
  if (ring->read == ring->write) return -1;
  const INPUT_ID id = ring->ids[ring->read];
  ring->read = (ring->read + 1) % INPUT_RING_SIZE;
  return static_cast<int32_t>(id);
}

// Objects of the device being built, in their groups.
struct ObjectBuild {
  INPUT_DEVICE* device;
  INPUT_ID base;
  bool forceFeedback;
  std::vector<INPUT_OBJECT> axes, buttons, hats;
};

// Collects one object of the device into its ObjectBuild group. Objects of no known kind are
// passed over, and a failed axis property is only reported, so the axis is still added.
BOOL ObjectCallback(const DIDEVICEOBJECTINSTANCEW* inst, LPVOID ref) {
  auto* b = static_cast<ObjectBuild*>(ref);
  const DWORD t = inst->dwType;
  uint8_t kind = 0;
  if (t & DIDFT_ABSAXIS) kind = INPUT_KIND_ABS_AXIS;
  if (t & DIDFT_RELAXIS) kind = INPUT_KIND_REL_AXIS;
  if (t & DIDFT_PSHBUTTON) kind = INPUT_KIND_PUSH_BUTTON;
  if (t & DIDFT_TGLBUTTON) kind = INPUT_KIND_TOGGLE_BUTTON;
  if (t & DIDFT_POV) kind = INPUT_KIND_HAT;
  if (!kind) return DIENUM_CONTINUE;
  const uint32_t instance = DIDFT_GETINSTANCE(t);
  // Hats are numbered from 64 to keep them apart from the axes, which start at 0: hat 1 becomes
  // 65.
  const uint32_t number = kind == INPUT_KIND_HAT ? 64 + instance : instance;
  // StoreAxis and LearnRests compare readings with plus and minus INPUT_VALUE_FULL, so the device
  // is asked to report in just that range.
  if (kind == INPUT_KIND_ABS_AXIS) {
    DIPROPRANGE range{{sizeof range, sizeof(DIPROPHEADER), inst->dwOfs, DIPH_BYOFFSET},
                      -static_cast<LONG>(INPUT_VALUE_FULL), static_cast<LONG>(INPUT_VALUE_FULL)};
    HRESULT hr = E_FAIL;
    for (int i = 0; i < kTries && FAILED(hr); ++i)
      hr = b->device->device->SetProperty(DIPROP_RANGE, &range.diph);
    if (FAILED(hr)) {
      LOG_WARNING("Couldn't set range for axis device object", nullptr, nullptr);
      di_LogError(hr);
    }
    DIPROPDWORD dead{{sizeof dead, sizeof(DIPROPHEADER), inst->dwOfs, DIPH_BYOFFSET}, 0};
    hr = E_FAIL;
    for (int i = 0; i < kTries && FAILED(hr); ++i)
      hr = b->device->device->SetProperty(DIPROP_DEADZONE, &dead.diph);
    if (FAILED(hr)) {
      LOG_WARNING("Couldn't set deadzone for axis device object", nullptr, nullptr);
      di_LogError(hr);
    }
  }
  INPUT_OBJECT o{};
  CopyName(o.name, inst->tszName);
  o.kind = kind;
  // Numbers are kept whole in the low 12 bits until the map is built, which
  // drops the ones that do not fit.
  o.id = b->base | (number & 0xFFFu);
  o.offset = inst->dwOfs;
  if (b->forceFeedback && inst->dwFFMaxForce) o.flags |= INPUT_OBJ_ACTUATOR;
  // An axis becomes two objects that read the same offset, one for each direction. The second has
  // its number raised by 256: axis 2 gives objects 2 and 258. The negative flag is set after the
  // first copy is stored, so it marks the second alone.
  if (kind == INPUT_KIND_ABS_AXIS || kind == INPUT_KIND_REL_AXIS) {
    b->axes.push_back(o);
    o.flags |= INPUT_OBJ_NEGATIVE;
    o.id = b->base | ((number + 256) & 0xFFFu);
    b->axes.push_back(o);
  } else if (kind == INPUT_KIND_HAT) {
    b->hats.push_back(o);
  } else {
    b->buttons.push_back(o);
  }
  return DIENUM_CONTINUE;
}

bool Retry(const char* message, HRESULT (*step)(INPUT_DEVICE*, const void*), INPUT_DEVICE* d,
           const void* arg) {
  HRESULT hr = E_FAIL;
  for (int i = 0; i < kTries && FAILED(hr); ++i) hr = step(d, arg);
  if (SUCCEEDED(hr)) return true;
  LOG_ERROR(message, nullptr, nullptr);
  di_LogError(hr);
  return false;
}

const DIDATAFORMAT* FormatOfClass(uint32_t cls) {
  return cls == INPUT_CLASS_KEYBOARD ? &c_dfDIKeyboard
         : cls == INPUT_CLASS_MOUSE  ? &c_dfDIMouse
                                     : &c_dfDIJoystick2;
}

// GetDeviceState wants the exact size of the data format that was set, so both the format and this
// size come from FormatOfClass.
uint32_t StateSize(const INPUT_DEVICE* d) { return FormatOfClass(ClassOfType(d->type))->dwDataSize; }

void LearnRests(INPUT_DEVICE* d);

// Also used on a half-opened device, hence the null tests. It leaves the object array alone;
// callers that drop the device themselves free that separately.
void ReleaseDevice(INPUT_DEVICE* d) {
  if (d->device) d->device->Unacquire();
  if (d->device2) d->device2->Release();
  if (d->device) d->device->Release();
  d->device2 = nullptr;
  d->device = nullptr;
}

// Opens one device into d; false after its report.
bool OpenDevice(INPUT_HANDLER* h, const DIDEVICEINSTANCEW* inst, uint32_t cls, INPUT_DEVICE* d) {
  HRESULT hr = E_FAIL;
  for (int i = 0; i < kTries && FAILED(hr); ++i)
    hr = h->directInput->CreateDevice(inst->guidInstance, &d->device, nullptr);
  if (FAILED(hr)) {
    LOG_ERROR("Couldn't create device", nullptr, nullptr);
    di_LogError(hr);
    return false;
  }
  // The second interface is needed only for Poll, so a device without it is kept and read without
  // polling.
  hr = E_FAIL;
  for (int i = 0; i < kTries && FAILED(hr); ++i)
    hr = d->device->QueryInterface(IID_IDirectInputDevice2W, reinterpret_cast<void**>(&d->device2));
  if (FAILED(hr)) {
    d->device2 = nullptr;
    LOG_WARNING("Couldn't get newest direct input interface", nullptr, nullptr);
    di_LogError(hr);
  }
  if (!Retry("Couldn't set device data format",
             [](INPUT_DEVICE* dev, const void* f) {
               return dev->device->SetDataFormat(static_cast<const DIDATAFORMAT*>(f));
             },
             d, FormatOfClass(cls)))
    return false;
  if (cls == INPUT_CLASS_JOYSTICK) {
    DIDEVCAPS caps{};
    caps.dwSize = sizeof caps;
    if (SUCCEEDED(d->device->GetCapabilities(&caps)) && (caps.dwFlags & DIDC_FORCEFEEDBACK))
      d->flags |= INPUT_DEV_FORCE_FEEDBACK;
  }
  ObjectBuild build{d, h->enumBase, (d->flags & INPUT_DEV_FORCE_FEEDBACK) != 0, {}, {}, {}};
  hr = E_FAIL;
  // A failed try may already have delivered some objects, so the lists are emptied before each
  // one; otherwise those objects would appear twice.
  for (int i = 0; i < kTries && FAILED(hr); ++i) {
    build.axes.clear();
    build.buttons.clear();
    build.hats.clear();
    hr = d->device->EnumObjects(ObjectCallback, &build, DIDFT_ALL);
  }
  if (FAILED(hr)) {
    LOG_ERROR("Couldn't enumerate device objects", nullptr, nullptr);
    di_LogError(hr);
    return false;
  }
  // Buttons of a device with axes are renumbered from 128 in the order found, clear of the axis
  // numbers. A device without axes, such as a keyboard, keeps its numbers, which di_SetObjectValue
  // needs as scan codes. The 129th button would get 128 + 128 = 256, the negative half of axis 0,
  // and di_BuildObjectMap then drops the button because axes come first.
  if (!build.axes.empty())
    for (size_t k = 0; k < build.buttons.size(); ++k)
      build.buttons[k].id = h->enumBase | ((128 + k) & 0xFFFu);
  const size_t total = build.axes.size() + build.buttons.size() + build.hats.size();
  if (total) {
    d->objects = static_cast<INPUT_OBJECT*>(
        mem_Alloc(h, static_cast<uint32_t>(total * sizeof(INPUT_OBJECT)), alignof(INPUT_OBJECT)));
    if (!d->objects) {
      LOG_CALLED_BY();
      return false;
    }
    INPUT_OBJECT* o = d->objects;
    for (const auto* group : {&build.axes, &build.buttons, &build.hats})
      for (const INPUT_OBJECT& src : *group) *o++ = src;
  }
  d->axisCount = static_cast<uint32_t>(build.axes.size());
  d->buttonCount = static_cast<uint32_t>(build.buttons.size());
  d->hatCount = static_cast<uint32_t>(build.hats.size());
  // Keyboards are shared from the start. Other devices are asked for exclusively first and shared
  // within the same try if that is refused. Both levels are foreground ones, so a device is lost
  // when the window goes to the back, and UpdateDevice acquires it again.
  const DWORD levels[2] = {
      cls == INPUT_CLASS_KEYBOARD ? DWORD(DISCL_NONEXCLUSIVE | DISCL_FOREGROUND)
                                  : DWORD(DISCL_EXCLUSIVE | DISCL_FOREGROUND),
      DISCL_NONEXCLUSIVE | DISCL_FOREGROUND};
  hr = E_FAIL;
  for (int i = 0; i < kTries && FAILED(hr); ++i) {
    hr = d->device->SetCooperativeLevel(h->window, levels[0]);
    if (FAILED(hr) && levels[0] != levels[1]) hr = d->device->SetCooperativeLevel(h->window, levels[1]);
  }
  if (FAILED(hr)) {
    LOG_ERROR("Couldn't set device cooperative level", nullptr, nullptr);
    di_LogError(hr);
    return false;
  }
  hr = E_FAIL;
  for (int i = 0; i < kTries && FAILED(hr); ++i) {
    // Acquiring can fail until the window is really in the foreground, so the tries are spread
    // over up to 9 * 20 = 180 ms.
    if (i) Sleep(kAcquireSleepMs);
    hr = d->device->Acquire();
  }
  if (FAILED(hr)) {
    LOG_ERROR("Couldn't aquire device", nullptr, nullptr);
    di_LogError(hr);
    return false;
  }
  // The map comes first because it compacts the objects and corrects axisCount, which LearnRests
  // then walks. LearnRests also reads the device state, so both have to follow Acquire.
  di_BuildObjectMap(d);
  LearnRests(d);
  CopyName(d->name, inst->tszInstanceName);
  d->instance = inst->guidInstance;
  return true;
}

// Serves as the enumeration callback and is also called directly by KeepingDevice for a new
// device. A failure stops the enumeration, but that does not make EnumDevices fail, so the devices
// opened before it are kept.
BOOL DeviceCallback(const DIDEVICEINSTANCEW* inst, LPVOID ref) {
  auto* h = static_cast<INPUT_HANDLER*>(ref);
  const uint32_t cls = ClassOfType(inst->dwDevType);
  if (cls > INPUT_CLASS_JOYSTICK || !(h->classMask & (1u << cls))) return DIENUM_CONTINUE;
  uint32_t* count = ClassCount(h, cls);
  h->enumBase = INPUT_ID_MAKE(cls, *count, 0);
  // The new device goes to the end of its class. With one keyboard and one mouse, a second
  // keyboard gets index 1 and the mouse moves to 2. The mouse's ids stay good because they count
  // within the class.
  h->enumIndex = h->keyboardCount + (cls >= INPUT_CLASS_MOUSE ? h->mouseCount : 0) +
                 (cls >= INPUT_CLASS_JOYSTICK ? h->joystickCount : 0);
  INPUT_DEVICE d{};
  d.type = inst->dwDevType;
  if (!OpenDevice(h, inst, cls, &d)) {
    ReleaseDevice(&d);
    if (d.objects) mem_Free(d.objects);
    return DIENUM_STOP;
  }
  const uint32_t n = DeviceCount(h);
  auto* grown = static_cast<INPUT_DEVICE*>(
      mem_Alloc(h, (n + 1) * static_cast<uint32_t>(sizeof(INPUT_DEVICE)), alignof(INPUT_DEVICE)));
  if (!grown) {
    LOG_CALLED_BY();
    ReleaseDevice(&d);
    return DIENUM_STOP;
  }
  // The structures are copied with their interface pointers, so ownership moves to the new array
  // and nothing is released here. Pointers into the old device array are invalid from here on.
  for (uint32_t i = 0, j = 0; i <= n; ++i) grown[i] = i == h->enumIndex ? d : h->devices[j++];
  if (h->devices) mem_Free(h->devices);
  h->devices = grown;
  ++*count;
  return DIENUM_CONTINUE;
}

// Brings the window forward so that the foreground-level devices can be acquired. A step that
// keeps failing is only a warning.
void RaiseWindow(HWND window) {
  struct Step {
    const char* failure;
    bool (*call)(HWND);
  };
  // SetFocus and SetCapture return the previous holder. On a window that did not have it yet, the
  // first call therefore counts as a failure and the next one, which finds the window itself as
  // the holder, confirms it.
  const Step steps[] = {
      {"BringWindowToTop failed", [](HWND w) { return BringWindowToTop(w) != FALSE; }},
      {"SetActiveWindow failed", [](HWND w) { return SetForegroundWindow(w) != FALSE; }},
      {"SetFocus failed", [](HWND w) { return SetFocus(w) == w; }},
      {"SetCapture failed", [](HWND w) { return SetCapture(w) == w; }},
  };
  for (const Step& s : steps) {
    bool ok = false;
    for (int i = 0; i < kRaiseTries && !ok; ++i) {
      if (i) Sleep(kRaiseSleepMs);
      ok = s.call(window);
    }
    if (!ok) LOG_WARNING(s.failure, nullptr, nullptr);
  }
}

// Turns one signed reading into the unsigned value of one half of an axis. The two objects of an
// axis pass through here separately, and for a centred axis at most one of them is above zero.
void StoreAxis(INPUT_OBJECT* o, const uint8_t* state) {
  int32_t r;
  mem_Copy(&r, state + o->offset, sizeof r);
  // Clamped first: a reading outside the range (INT32_MIN included) must
  // not overflow when the negative half is negated.
  const int32_t full = static_cast<int32_t>(INPUT_VALUE_FULL);
  if (r > full) r = full;
  if (r < -full) r = -full;
  if (o->flags & (INPUT_OBJ_REST_LOW | INPUT_OBJ_REST_HIGH)) {
    // Resting at one end (a separate pedal): the half pointing away from
    // the resting end reads the whole travel from it, the other half 0, so
    // an untouched pedal reads nothing and a floored one full.
    const bool low = (o->flags & INPUT_OBJ_REST_LOW) != 0;
    // Computed in 64 bits because the sum can reach twice the full value. For a pedal resting low,
    // a reading of -full gives 0, the middle gives full / 2 and +full gives full.
    const int64_t travel = low ? (int64_t(r) + full) / 2 : (int64_t(full) - r) / 2;
    // Resting low selects the positive half, resting high the negative one.
    r = low != ((o->flags & INPUT_OBJ_NEGATIVE) != 0) ? static_cast<int32_t>(travel) : 0;
  } else if (o->flags & INPUT_OBJ_NEGATIVE) {
    r = r > 0 ? 0 : -r;
  } else if (r < 0) {
    r = 0;
  }
  // Taken before the mouse scaling, so a relative axis hands out its plain count as the analog
  // value, beyond the limit of 64 too.
  const float f = static_cast<float>(r);
  // 64 counts in one read give the full value and 16 counts a quarter of it; faster movement is
  // held at full.
  if (o->kind == INPUT_KIND_REL_AXIS) {
    if (r > kMouseCountLimit) r = kMouseCountLimit;
    r = static_cast<int32_t>(static_cast<uint32_t>(r) * (INPUT_VALUE_FULL / kMouseCountLimit));
  }
  // Bit 0 marks the value as analog, so an untouched axis stores 1, not 0.
  di_SetObjectValue(o, static_cast<uint32_t>(r) | 1u, f, nullptr);
}

// The resting end of each absolute axis from the device's state when it is
// opened (nobody holds a pedal then): below -7/8 or above 7/8 of the range
// it is a pedal or lever that rests at that end.
void LearnRests(INPUT_DEVICE* d) {
  uint8_t state[sizeof(DIJOYSTATE2)];
  const uint32_t size = StateSize(d);
  if (ClassOfType(d->type) != INPUT_CLASS_JOYSTICK || size > sizeof state) return;
  if (d->device2) d->device2->Poll();
  if (FAILED(d->device->GetDeviceState(size, state))) return;
  // Dividing before multiplying keeps the product within 32 bits.
  const int32_t full = static_cast<int32_t>(INPUT_VALUE_FULL), end = (full / 8) * 7;
  for (uint32_t i = 0; i < d->axisCount; ++i) {
    INPUT_OBJECT* o = &d->objects[i];
    if (o->kind != INPUT_KIND_ABS_AXIS || o->offset + 4 > size) continue;
    int32_t r;
    mem_Copy(&r, state + o->offset, sizeof r);
    o->flags |= INPUT_OBJ_REST_SEEN;
    if (r < -end) o->flags |= INPUT_OBJ_REST_LOW;
    if (r > end) o->flags |= INPUT_OBJ_REST_HIGH;
  }
}

// Reads one device and stores its axes and buttons. The size and format come from the device's
// class, so they match what OpenDevice set.
void UpdateDevice(INPUT_DEVICE* d) {
  uint8_t state[sizeof(DIJOYSTATE2)];
  const uint32_t size = StateSize(d);
  uint8_t keyState[kKeyboardStateSize];
  const bool keyboard = ClassOfType(d->type) == INPUT_CLASS_KEYBOARD;
  // The key state is used only to turn keys into characters; when it cannot be had, the keys are
  // translated as if no shift key were held.
  if (keyboard && !GetKeyboardState(keyState)) mem_Set(keyState, 0, sizeof keyState);
  if (d->device2) d->device2->Poll();
  HRESULT hr = E_FAIL;
  // A foreground device loses its acquisition with the focus, so a failed read acquires it again
  // before the next try. There is no pause, because this runs in the regular update.
  for (int i = 0; i < kTries && FAILED(hr); ++i) {
    hr = d->device->GetDeviceState(size, state);
    if (FAILED(hr)) d->device->Acquire();
  }
  if (FAILED(hr)) {
    // A device that cannot be read (pulled out, or taken by another
    // program) reads as released: no car keeps its last throttle or lock.
    for (uint32_t i = 0; i < d->axisCount + d->buttonCount; ++i)
      di_SetObjectValue(&d->objects[i], i < d->axisCount ? 1u : 0u, 0.0f, nullptr);
    // KeepingDevice looks for this flag when it seeks the slot of a device that was plugged in
    // again.
    d->flags |= INPUT_DEV_LOST;
    return;
  }
  d->flags &= ~uint32_t(INPUT_DEV_LOST);
  for (uint32_t i = 0; i < d->axisCount + d->buttonCount; ++i) {
    INPUT_OBJECT* o = &d->objects[i];
    if (o->offset + 4 > size && i < d->axisCount) continue;  // host offsets are checked, not trusted
    if (o->offset >= size) continue;
    // A button byte has its high bit set while pressed, and 0x80 << 23 is 0x40000000. Bit 0 stays
    // clear, unlike for an axis. The key state goes along for keyboards only, so other buttons
    // produce no character.
    if (i < d->axisCount) StoreAxis(o, state);
    else di_SetObjectValue(o, static_cast<uint32_t>(state[o->offset] & 0x80) << 23, 0.0f,
                           keyboard ? keyState : nullptr);
  }
}

}  // namespace

// Links object numbers to array positions and drops objects whose number is too high or already
// taken; the first one wins. The array is compacted in place, which works because the write
// position is never ahead of the read position.
void di_BuildObjectMap(INPUT_DEVICE* d) {
  for (uint16_t& m : d->map) m = INPUT_NO_OBJECT;
  const uint32_t total = d->axisCount + d->buttonCount + d->hatCount;
  uint32_t kept = 0;
  uint32_t groupKept[3] = {0, 0, 0};
  for (uint32_t i = 0; i < total; ++i) {
    INPUT_OBJECT o = d->objects[i];
    const uint32_t group = i < d->axisCount ? 0 : i < d->axisCount + d->buttonCount ? 1 : 2;
    const uint32_t number = o.id & 0xFFFu;
    if (number >= INPUT_OBJECT_MAP_SIZE || d->map[number] != INPUT_NO_OBJECT) {
      LOG_WARNING("Skipped input object (number out of range or taken)", nullptr, nullptr);
      continue;
    }
    d->map[number] = static_cast<uint16_t>(kept);
    d->objects[kept++] = o;
    ++groupKept[group];
  }
  // Set after the loop, since the loop tells the groups apart by the old counts. With 6 axis
  // halves, 10 buttons and 1 hat, dropping one button leaves 6, 9 and 1.
  d->axisCount = groupKept[0];
  d->buttonCount = groupKept[1];
  d->hatCount = groupKept[2];
}

// Builds a complete handler or returns null. The global is set last, so a failed start does not
// leave it pointing at a freed handler.
INPUT_HANDLER* di_Init(void* parent, void* instance, HWND window, uint32_t classMask) {
  auto* h = static_cast<INPUT_HANDLER*>(mem_Alloc(parent, sizeof(INPUT_HANDLER), alignof(INPUT_HANDLER)));
  if (!h) {
    LOG_CALLED_BY();
    return nullptr;
  }
  // Zeroed before the first step that can fail, so that di_Shutdown can take down a handler at any
  // stage.
  mem_Set(h, 0, sizeof *h);
  h->instance = instance;
  h->window = window;
  h->classMask = classMask;
  HRESULT hr = E_FAIL;
  for (int i = 0; i < kTries && FAILED(hr); ++i)
    hr = DirectInputCreateW(static_cast<HINSTANCE__*>(instance), DIRECTINPUT_VERSION_5, &h->directInput,
                            nullptr);
  if (FAILED(hr)) {
    LOG_ERROR("Couldn't create directinput", nullptr, nullptr);
    di_LogError(hr);
    di_Shutdown(h);
    return nullptr;
  }
  LOG_INFO("Direct Input opened", nullptr, nullptr);
  // Has to come before the enumeration, which acquires each device as it opens it.
  if (window) RaiseWindow(window);
  struct Pass {
    DWORD type;
    const char* failure;
  };
  const Pass passes[] = {
      {DIDEVTYPE_KEYBOARD, "Couldn't enumerate directinput keyboard devices"},
      {DIDEVTYPE_MOUSE, "Couldn't enumerate directinput mouse devices"},
      {DIDEVTYPE_JOYSTICK, "Couldn't enumerate directinput joystick devices"},
      {DIDEVTYPE_DEVICE, "Couldn't enumerate directinput devices"},
  };
  for (const Pass& p : passes) {
    hr = E_FAIL;
    for (int i = 0; i < kTries && FAILED(hr); ++i)
      hr = h->directInput->EnumDevices(p.type, DeviceCallback, h, DIEDFL_ATTACHEDONLY);
    if (FAILED(hr)) {
      LOG_ERROR(p.failure, nullptr, nullptr);
      di_LogError(hr);
      di_Shutdown(h);
      return nullptr;
    }
  }
  di_Handler = h;
  return h;
}

// Devices are released before the DirectInput object that created them. Their arrays were
// allocated with the handler as parent and get no mem_Free of their own here.
int di_Shutdown(INPUT_HANDLER* h) {
  if (!h) {
    LOG_ERROR(kNullPointer, nullptr, nullptr);
    return 0;
  }
  const uint32_t n = DeviceCount(h);
  for (uint32_t i = 0; i < n; ++i) ReleaseDevice(&h->devices[i]);
  if (h->directInput) h->directInput->Release();
  if (di_Handler == h) di_Handler = nullptr;
  mem_Free(h);
  return 1;
}

// An ignored device is not read, so its objects keep the values and flags of their last store.
int di_Update() {
  INPUT_HANDLER* h = RequireHandler();
  if (!h) return 0;
  const uint32_t n = DeviceCount(h);
  for (uint32_t i = 0; i < n; ++i)
    if (!(h->devices[i].flags & INPUT_DEV_IGNORED)) UpdateDevice(&h->devices[i]);
  return 1;
}

namespace {

struct Attached {
  const INPUT_HANDLER* handler;
  uint32_t count;  // devices of the asked classes seen so far
  bool same;
};

// Compares by position: the n-th attached device of the wanted classes must be the n-th in the
// array. It therefore relies on the caller asking for keyboards, mice and joysticks in that order,
// and a mere change of order counts as a change.
BOOL CompareDevice(const DIDEVICEINSTANCEW* inst, LPVOID ref) {
  auto* a = static_cast<Attached*>(ref);
  const uint32_t cls = ClassOfType(inst->dwDevType);
  if (cls > INPUT_CLASS_JOYSTICK || !(a->handler->classMask & (1u << cls))) return DIENUM_CONTINUE;
  const uint32_t index = a->count++;
  if (index >= DeviceCount(a->handler) || !IsEqualGUID(a->handler->devices[index].instance, inst->guidInstance))
    a->same = false;
  return a->same ? DIENUM_CONTINUE : DIENUM_STOP;
}

}  // namespace

namespace {

// The stored name may have been cut by CopyName. If all INPUT_NAME_SIZE - 1 characters match, the
// rest of the longer name is not compared.
bool SameName(const uint16_t* a, const WCHAR* b) {
  uint32_t i = 0;
  for (; a[i] && i + 1 < INPUT_NAME_SIZE; ++i)
    if (a[i] != b[i]) return false;
  return i + 1 >= INPUT_NAME_SIZE || b[i] == 0;
}

struct Keeping {
  INPUT_HANDLER* handler;
  bool opened;
};

// Handles one attached device without disturbing the others. A known instance is skipped; a new
// one takes the slot of a lost device of the same class and name, or else is added at the end of
// its class.
BOOL KeepingDevice(const DIDEVICEINSTANCEW* inst, LPVOID ref) {
  auto* k = static_cast<Keeping*>(ref);
  INPUT_HANDLER* h = k->handler;
  const uint32_t cls = ClassOfType(inst->dwDevType);
  if (cls > INPUT_CLASS_JOYSTICK || !(h->classMask & (1u << cls))) return DIENUM_CONTINUE;
  const uint32_t n = DeviceCount(h);
  for (uint32_t i = 0; i < n; ++i)
    if (IsEqualGUID(h->devices[i].instance, inst->guidInstance)) return DIENUM_CONTINUE;  // known
  const uint32_t first = cls == INPUT_CLASS_KEYBOARD ? 0u
                         : cls == INPUT_CLASS_MOUSE  ? h->keyboardCount
                                                     : h->keyboardCount + h->mouseCount;
  const uint32_t count = *ClassCount(h, cls);
  for (uint32_t i = first; i < first + count; ++i) {
    INPUT_DEVICE* old = &h->devices[i];
    if (!(old->flags & INPUT_DEV_LOST) || !SameName(old->name, inst->tszInstanceName)) continue;
    INPUT_DEVICE d{};
    d.type = inst->dwDevType;
    // The old slot number goes into the new ids, so existing bindings still find the device. With
    // one keyboard and one mouse, array index 3 is joystick 3 - 2 = 1.
    h->enumBase = INPUT_ID_MAKE(cls, i - first, 0);
    if (!OpenDevice(h, inst, cls, &d)) {
      ReleaseDevice(&d);
      if (d.objects) mem_Free(d.objects);
      return DIENUM_CONTINUE;
    }
    // The ignored state carries over, but the lost flag does not, since the new device has just
    // been opened.
    d.flags |= old->flags & INPUT_DEV_IGNORED;
    ReleaseDevice(old);
    if (old->objects) mem_Free(old->objects);
    *old = d;
    LOG_INFO("Input device plugged in again", nullptr, nullptr);
    k->opened = true;
    return DIENUM_CONTINUE;
  }
  // The callback's result is not used, so success shows in the count, which grows only when the
  // device was stored.
  const uint32_t before = DeviceCount(h);
  DeviceCallback(inst, h);
  if (DeviceCount(h) > before) {
    LOG_INFO("Input device plugged in", nullptr, nullptr);
    k->opened = true;
  }
  return DIENUM_CONTINUE;
}

}  // namespace

// Returns 0 without a handler, 1 when nothing was opened and 2 when a device was added or
// replaced. Devices that are gone keep their slots.
int di_RescanKeeping() {
  INPUT_HANDLER* h = di_Handler;
  if (!h) return 0;
  Keeping k{h, false};
  for (DWORD type : {DIDEVTYPE_KEYBOARD, DIDEVTYPE_MOUSE, DIDEVTYPE_JOYSTICK})
    h->directInput->EnumDevices(type, KeepingDevice, &k, DIEDFL_ATTACHEDONLY);
  return k.opened ? 2 : 1;
}

// Returns 0 when there is no handler or reopening failed, 1 when the devices are unchanged and 2
// after a reopening. A failed enumeration also gives 1 and leaves the current handler in use.
int di_Rescan() {
  INPUT_HANDLER* h = di_Handler;
  if (!h) return 0;
  Attached a{h, 0, true};
  for (DWORD type : {DIDEVTYPE_KEYBOARD, DIDEVTYPE_MOUSE, DIDEVTYPE_JOYSTICK})
    if (a.same && FAILED(h->directInput->EnumDevices(type, CompareDevice, &a, DIEDFL_ATTACHEDONLY))) return 1;
  // The count catches a device missing at the end of the list: with 3 stored and 2 attached, both
  // compare equal but 2 is not 3.
  if (a.same && a.count == DeviceCount(h)) return 1;
  // Copied out first, because di_Shutdown frees the handler. Device numbers may differ afterwards,
  // and ignored flags and queued ids are gone.
  void* instance = h->instance;
  HWND window = h->window;
  const uint32_t mask = h->classMask;
  di_Shutdown(h);
  LOG_INFO("Input devices changed, opening them again", nullptr, nullptr);
  return di_Init(nullptr, instance, window, mask) ? 2 : 0;
}

// The held queue receives the id on each store that is down, the press queue only on the first one
// after a release. Both are skipped while there is no handler.
void di_SetObjectValue(INPUT_OBJECT* o, uint32_t value, float analog, const uint8_t* keyState) {
  o->value = value;
  o->analog = analog;
  if (value > INPUT_VALUE_DOWN) {
    // The new-press bit marks the store in which the input went down; a
    // later down store clears it, so an edge binding fires only once.
    const bool pressed = !(o->flags & INPUT_OBJ_WAS_DOWN);
    if (di_Handler) {
      RingPush(&di_Handler->heldRing, o->id);
      if (pressed) RingPush(&di_Handler->pressRing, o->id);
    }
    if (pressed) o->flags |= INPUT_OBJ_NEW_PRESS;
    else o->flags &= static_cast<uint8_t>(~INPUT_OBJ_NEW_PRESS);
    // The low eight bits of a key's id are its scan code. Results of 0 or below, such as for a
    // dead key, leave the previous character in place, and so does releasing the key.
    if (keyState) {
      const UINT code = o->id & 0xFFu;
      const UINT vk = MapVirtualKeyA(code, MAPVK_VSC_TO_VK);
      if (vk) {
        WCHAR wide = 0;
        WORD ascii = 0;
        if (ToUnicode(vk, code, keyState, &wide, 1, 0) > 0) o->character = wide;
        else if (ToAscii(vk, code, keyState, &ascii, 0) > 0) o->character = ascii & 0xFFu;
      }
    }
    o->flags |= INPUT_OBJ_DOWN | INPUT_OBJ_WAS_DOWN;
  } else {
    o->flags &= static_cast<uint8_t>(~(INPUT_OBJ_DOWN | INPUT_OBJ_WAS_DOWN | INPUT_OBJ_NEW_PRESS));
  }
}

// A callback that returns 0 ends the walk, and the result is then 0 as well, the same as for a
// missing handler.
int di_ForEachObject(DI_OBJECT_CALLBACK callback, void* context) {
  if (!callback) {
    LOG_ERROR(kNullPointer, nullptr, nullptr);
    return 0;
  }
  INPUT_HANDLER* h = RequireHandler();
  if (!h) return 0;
  const uint32_t n = DeviceCount(h);
  for (uint32_t i = 0; i < n; ++i) {
    INPUT_DEVICE* d = &h->devices[i];
    if (d->flags & INPUT_DEV_IGNORED) continue;
    const uint32_t total = d->axisCount + d->buttonCount + d->hatCount;
    for (uint32_t k = 0; k < total; ++k)
      if (!callback(context, &d->objects[k])) return 0;
  }
  return 1;
}

// Storing a down object's own value again clears its new-press flag, since it was already down, so
// a press is not acted on twice. It also puts the id into the held queue once more.
int di_ResetObjects() {
  return di_ForEachObject(
      [](void*, INPUT_OBJECT* o) {
        di_SetObjectValue(o, o->value, o->analog, nullptr);
        return 1;
      },
      nullptr);
}

static int SetIgnored(bool ignored) {
  INPUT_HANDLER* h = RequireHandler();
  if (!h) return 0;
  const uint32_t n = DeviceCount(h);
  for (uint32_t i = 0; i < n; ++i) {
    if (ignored) h->devices[i].flags |= INPUT_DEV_IGNORED;
    else h->devices[i].flags &= ~static_cast<uint32_t>(INPUT_DEV_IGNORED);
  }
  return 1;
}

int di_DisableAllDevices() { return SetIgnored(true); }
int di_EnableAllDevices() { return SetIgnored(false); }

// Device numbers count within a class, so the classes before it are added: with one keyboard and
// one mouse, joystick 0 is at index 2. The pointer holds until the array is rebuilt by a rescan or
// a shutdown.
INPUT_DEVICE* di_GetDevice(INPUT_ID id) {
  INPUT_HANDLER* h = di_Handler;
  if (!h) return nullptr;
  const uint32_t cls = INPUT_ID_CLASS(id), number = INPUT_ID_DEVICE(id);
  if (cls > INPUT_CLASS_JOYSTICK || number >= *ClassCount(h, cls)) return nullptr;
  uint32_t index = number;
  if (cls >= INPUT_CLASS_MOUSE) index += h->keyboardCount;
  if (cls >= INPUT_CLASS_JOYSTICK) index += h->mouseCount;
  return &h->devices[index];
}

int di_EnableDeviceOfInput(INPUT_ID id) {
  INPUT_DEVICE* d = di_GetDevice(id);
  if (!d) return 0;
  d->flags &= ~static_cast<uint32_t>(INPUT_DEV_IGNORED);
  return 1;
}

// Null for an unknown device or number; the query functions below turn that into 0.
INPUT_OBJECT* di_GetObject(INPUT_ID id) {
  INPUT_DEVICE* d = di_GetDevice(id);
  if (!d) return nullptr;
  const uint16_t index = d->map[INPUT_ID_OBJECT(id)];
  return index == INPUT_NO_OBJECT ? nullptr : &d->objects[index];
}

int di_IsDown(INPUT_ID id) {
  const INPUT_OBJECT* o = di_GetObject(id);
  return o && (o->flags & INPUT_OBJ_DOWN) ? 1 : 0;
}

// The flag stays until the object's next store, so asking twice between two updates gives 1 both
// times.
int di_IsNewPress(INPUT_ID id) {
  const INPUT_OBJECT* o = di_GetObject(id);
  return o && (o->flags & INPUT_OBJ_NEW_PRESS) ? 1 : 0;
}

uint32_t di_GetValue(INPUT_ID id) {
  const INPUT_OBJECT* o = di_GetObject(id);
  return o ? o->value : 0;
}

float di_GetAnalogValue(INPUT_ID id) {
  const INPUT_OBJECT* o = di_GetObject(id);
  return o ? o->analog : 0.0f;
}

int di_IsForceFeedbackInput(INPUT_ID id) {
  const INPUT_OBJECT* o = di_GetObject(id);
  return o && (o->flags & INPUT_OBJ_ACTUATOR) ? 1 : 0;
}

// The result lives in one static buffer that the next call overwrites. Two names of at most
// INPUT_NAME_SIZE - 1 characters, a space and the terminator take 2 * INPUT_NAME_SIZE entries, so
// they fit.
const uint16_t* di_GetInputName(INPUT_ID id) {
  static uint16_t name[2 * INPUT_NAME_SIZE + 1];
  const INPUT_DEVICE* d = di_GetDevice(id);
  const INPUT_OBJECT* o = di_GetObject(id);
  if (!d || !o) return nullptr;
  uint32_t n = 0;
  for (uint32_t i = 0; i < INPUT_NAME_SIZE - 1 && d->name[i]; ++i) name[n++] = d->name[i];
  name[n++] = ' ';
  for (uint32_t i = 0; i < INPUT_NAME_SIZE - 1 && o->name[i]; ++i) name[n++] = o->name[i];
  name[n] = 0;
  return name;
}

void di_ResetPressQueue() {
  if (di_Handler) di_Handler->pressRing.read = di_Handler->pressRing.write = 0;
}
void di_ResetHeldQueue() {
  if (di_Handler) di_Handler->heldRing.read = di_Handler->heldRing.write = 0;
}
int32_t di_PopPressQueue() { return di_Handler ? RingPop(&di_Handler->pressRing) : -1; }
int32_t di_PopHeldQueue() { return di_Handler ? RingPop(&di_Handler->heldRing) : -1; }

// Codes are compared unsigned because HRESULT is signed and failures are negative. A code that is
// not in the table logs nothing.
void di_LogError(HRESULT result) {
  struct Row {
    uint32_t code;
    const char* text;
  };
  static const Row kRows[] = {
      {0x80004001u, "The function called is not supported at this time. This value is equal to the E_NOTIMPL standard COM return value"},
      {0x80004002u, "The specified interface is not supported by the object."},
      {0x80040154u, "The device or device instance is not registered with DirectInput."},
      {0x80070002u, "The requested object does not exist"},
      {0x8007000Eu, "The DirectInput subsystem couldn't allocate sufficient memory to complete the call."},
      {0x80070015u, "This object has not been initialized."},
      {0x80070057u, "An invalid parameter was passed to the returning function."},
      {0x800700AAu, "The operation cannot be performed while the device is acquired."},
      {0x8007047Eu, "The application requires a newer version of DirectInput"},
      {0x80070481u, "The application was written for an unsupported prerelease version of DirectInput."},
  };
  for (const Row& r : kRows)
    if (r.code == static_cast<uint32_t>(result)) LOG_NOTE(r.text, nullptr, nullptr);
}
