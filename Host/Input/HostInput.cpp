// The DirectInput object model over the device backend: the DirectInput
// object lists the backend's devices, a device describes its objects and
// turns the backend's raw state into the state layout of its data format,
// and an effect carries DirectInput's effect parameters to the backend.
#include "Host/Input/HostInput.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "Host/Input/HostInputBackend.h"

// These records carry nothing but sizes. SetDataFormat tells formats apart by dwDataSize (256, 16
// or 272 bytes), and GetDeviceState then insists on that same size.
const DIDATAFORMAT c_dfDIKeyboard = {sizeof(DIDATAFORMAT), 256};
const DIDATAFORMAT c_dfDIMouse = {sizeof(DIDATAFORMAT), sizeof(DIMOUSESTATE)};
const DIDATAFORMAT c_dfDIJoystick2 = {sizeof(DIDATAFORMAT), sizeof(DIJOYSTATE2)};
const GUID IID_IDirectInputDevice2W = {0x5944E682, 0xC92E, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0, 0}};

namespace {

// These offsets must follow the state structs, because EnumObjects reports them while
// GetDeviceState writes through the structs. In DIJOYSTATE2 eight 4-byte axes end at 32 and four
// 4-byte hats end at 48; in DIMOUSESTATE three axes end at 12.
constexpr DWORD kJoyPovOffset = 32;
constexpr DWORD kJoyButtonOffset = 48;
constexpr DWORD kMouseButtonOffset = 12;
const char* const kAxisNames[HOSTIN_MAX_AXES] = {"X Axis",     "Y Axis",     "Z Axis",  "X Rotation",
                                                 "Y Rotation", "Z Rotation", "Slider", "Slider 2"};
const char* const kMouseAxisNames[3] = {"X Axis", "Y Axis", "Wheel"};

// Widens byte by byte without decoding UTF-8. The cast through uint8_t keeps bytes above 0x7F from
// sign-extending. Null text gives an empty string and long text is cut to capacity - 1 units;
// capacity must be at least 1, since the terminator is written regardless.
void Widen(WCHAR* out, size_t capacity, const char* text) {
  size_t i = 0;
  for (; text && text[i] && i + 1 < capacity; ++i) out[i] = static_cast<uint8_t>(text[i]);
  out[i] = 0;
}

// Asks the backend for a fresh list each time, so false means the serial is not attached now. In
// that case out is left untouched.
bool FindDevice(uint32_t serial, HOSTIN_DEVICE_INFO* out) {
  HOSTIN_DEVICE_INFO devices[HOSTIN_MAX_DEVICES];
  const int n = hostin_BackendDevices(devices, HOSTIN_MAX_DEVICES);
  for (int i = 0; i < n; ++i)
    if (devices[i].serial == serial) {
      *out = devices[i];
      return true;
    }
  return false;
}

// The shared description behind both GetCapabilities, which counts these, and EnumObjects, which
// reports them, so the two agree.
struct ObjectDesc {
  DWORD type;
  DWORD offset;
  char name[32];
  DWORD maxForce;
};

// The objects of a device in DirectInput's order: axes, buttons, hats.
std::vector<ObjectDesc> Objects(const HOSTIN_DEVICE_INFO& info) {
  std::vector<ObjectDesc> out;
  auto add = [&](DWORD kind, int instance, DWORD offset, const char* name, DWORD force) {
    ObjectDesc d{};
    // Packs kind, instance and actuator flag into one word: button 3 gives 0x4 | 3 << 8 = 0x304,
    // and absolute axis 1 with force gives 0x01000102.
    d.type = kind | DIDFT_MAKEINSTANCE(instance) | (force ? DIDFT_FFACTUATOR : 0);
    d.offset = offset;
    std::snprintf(d.name, sizeof d.name, "%s", name);
    d.maxForce = force;
    out.push_back(d);
  };
  char name[32];
  switch (info.kind) {
    case HOSTIN_KEYBOARD:
      for (int code = 1; code < 256; ++code)
        if (const char* n = hostin_KeyName(code)) add(DIDFT_PSHBUTTON, code, code, n, 0);
      break;
    case HOSTIN_MOUSE:
      for (int a = 0; a < 3; ++a) add(DIDFT_RELAXIS, a, 4 * a, kMouseAxisNames[a], 0);
      // Four is the size of DIMOUSESTATE's rgbButtons; a higher button would be given an offset
      // past the end of the state.
      for (int b = 0; b < info.buttons && b < 4; ++b) {
        std::snprintf(name, sizeof name, "Button %d", b);
        add(DIDFT_PSHBUTTON, b, kMouseButtonOffset + b, name, 0);
      }
      break;
    case HOSTIN_JOYSTICK:
      // Only the first two axes can be actuators, which matches the two direction components an
      // effect carries.
      for (int a = 0; a < info.axes && a < HOSTIN_MAX_AXES; ++a)
        add(DIDFT_ABSAXIS, a, 4 * a, kAxisNames[a], (info.effects && a < 2) ? DI_FFNOMINALMAX : 0);
      for (int b = 0; b < info.buttons && b < HOSTIN_MAX_BUTTONS; ++b) {
        std::snprintf(name, sizeof name, "Button %d", b);
        add(DIDFT_PSHBUTTON, b, kJoyButtonOffset + b, name, 0);
      }
      // Instances restart at 0 for each kind, so hat 0 and button 0 differ only in their type
      // bits. Hat 2 lies at offset 32 + 4 * 2 = 40.
      for (int h = 0; h < info.hats && h < HOSTIN_MAX_HATS; ++h) {
        std::snprintf(name, sizeof name, "Hat Switch %d", h);
        add(DIDFT_POV, h, kJoyPovOffset + 4 * h, name, 0);
      }
      break;
  }
  return out;
}

// Copies the parameters that flags name from DirectInput's record.
bool Translate(const DIEFFECT* in, DWORD flags, HOSTIN_EFFECT* out) {
  if (!in) return false;
  // A parameter whose flag is missing keeps the value already in out. SetParameters relies on this
  // to change, say, the magnitude alone while the rest of its stored record stands.
  if (flags & DIEP_DURATION) out->durationUs = in->dwDuration;
  if (flags & DIEP_AXES) out->axes = in->cAxes >= 2 ? 2 : 1;
  if ((flags & DIEP_DIRECTION) && in->rglDirection) {
    const DWORD n = in->cAxes > 2 ? 2 : in->cAxes;
    // Both components are cleared first, so an effect given one axis does not keep a stale second
    // component from an earlier call.
    out->direction[0] = out->direction[1] = 0;
    for (DWORD i = 0; i < n; ++i) out->direction[i] = in->rglDirection[i];
  }
  if ((flags & DIEP_TYPESPECIFICPARAMS) && in->lpvTypeSpecificParams) {
    // The type-specific block is untyped, and out->kind alone decides how it is read, so the
    // caller must set kind before calling. A block larger than the expected struct passes; a
    // smaller one is refused before it is read.
    switch (out->kind) {
      case HOSTIN_EFFECT_CONSTANT:
        if (in->cbTypeSpecificParams < sizeof(DICONSTANTFORCE)) return false;
        out->magnitude = static_cast<const DICONSTANTFORCE*>(in->lpvTypeSpecificParams)->lMagnitude;
        break;
      case HOSTIN_EFFECT_SINE: {
        if (in->cbTypeSpecificParams < sizeof(DIPERIODIC)) return false;
        const auto* p = static_cast<const DIPERIODIC*>(in->lpvTypeSpecificParams);
        out->magnitude = static_cast<int32_t>(p->dwMagnitude);
        out->offset = p->lOffset;
        out->periodUs = p->dwPeriod;
        break;
      }
      case HOSTIN_EFFECT_SPRING: {
        if (in->cbTypeSpecificParams < sizeof(DICONDITION)) return false;
        const auto* c = static_cast<const DICONDITION*>(in->lpvTypeSpecificParams);
        out->offset = c->lOffset;
        out->coefficient[0] = c->lPositiveCoefficient;
        out->coefficient[1] = c->lNegativeCoefficient;
        out->saturation[0] = c->dwPositiveSaturation;
        out->saturation[1] = c->dwNegativeSaturation;
        out->deadBand = c->lDeadBand;
        break;
      }
    }
  }
  return true;
}

// One effect living in a backend slot. CreateEffect makes the slot first and hands it over; from
// then on this object owns it, and Release gives it back. It addresses the device by serial, not
// by pointer.
class Effect final : public IDirectInputEffect {
 public:
  Effect(uint32_t serial, const HOSTIN_EFFECT& params, int slot)
      : serial_(serial), params_(params), slot_(slot) {}
  // Merges the flagged fields into the stored record and sends the backend the whole record.
  // Without DIEP_START the start time is left alone, so a playing effect's new duration still
  // counts from its original start.
  HRESULT SetParameters(const DIEFFECT* effect, DWORD flags) override {
    if (!Translate(effect, flags, &params_)) return DIERR_INVALIDPARAM;
    if (!hostin_BackendEffectUpdate(serial_, slot_, &params_)) return DIERR_INPUTLOST;
    if (flags & DIEP_START) {
      if (!hostin_BackendEffectRun(serial_, slot_)) return DIERR_INPUTLOST;
      Started();
    }
    return DI_OK;
  }
  HRESULT Start(DWORD, DWORD) override {
    if (!hostin_BackendEffectRun(serial_, slot_)) return DIERR_INPUTLOST;
    Started();
    return DI_OK;
  }
  HRESULT Stop() override {
    // Cleared before the backend answers, so the effect counts as stopped here even when the
    // device is already gone.
    playing_ = false;
    return hostin_BackendEffectStop(serial_, slot_) ? DI_OK : DIERR_INPUTLOST;
  }
  // A device that cannot tell whether its effect plays (most cannot) gets
  // the effect's own state: playing from its start for its duration, or
  // until stopped when it has none, so that an update does not restart it.
  HRESULT GetEffectStatus(DWORD* status) override {
    // A negative answer means the backend cannot tell.
    if (!status) return DIERR_INVALIDPARAM;
    int s = hostin_BackendEffectStatus(serial_, slot_);
    if (s < 0) s = Playing() ? 1 : 0;
    *status = s ? DIEGES_PLAYING : 0;
    return DI_OK;
  }
  // There is no reference count: a single Release frees the slot and the object, and the pointer
  // is dead afterwards.
  ULONG Release() override {
    hostin_BackendEffectDestroy(serial_, slot_);
    delete this;
    return 0;
  }

 private:
  void Started() {
    playing_ = true;
    started_ = std::chrono::steady_clock::now();
  }
  // Compares the time since Started with the duration: with 500000 us, an effect started 0.4 s ago
  // plays and one started 0.5 s ago does not. 0xFFFFFFFF is INFINITE and lasts until Stop. The
  // steady clock keeps changes of the system time out of this.
  bool Playing() const {
    if (!playing_) return false;
    if (params_.durationUs == 0xFFFFFFFFu) return true;
    const auto elapsed = std::chrono::steady_clock::now() - started_;
    return std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count() < int64_t(params_.durationUs);
  }
  uint32_t serial_;
  HOSTIN_EFFECT params_;
  int slot_;
  bool playing_ = false;
  std::chrono::steady_clock::time_point started_{};
};

// A reference-counted device that moves between unacquired and acquired. SetDataFormat must come
// before Acquire, and both it and SetCooperativeLevel are refused while acquired, so format_ and
// exclusive_ cannot change under a running acquisition. A failed read drops back to unacquired,
// and the caller must Acquire again.
class Device final : public IDirectInputDevice2W {
 public:
  explicit Device(const HOSTIN_DEVICE_INFO& info) : info_(info) {
    // Every slot gets a range, even for axes the device lacks, so Scale never works on unset
    // limits.
    for (int a = 0; a < HOSTIN_MAX_AXES; ++a) {
      min_[a] = 0;
      max_[a] = 65535;
    }
  }
  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (!out) return DIERR_INVALIDPARAM;
    // Just the one interface is answered, with the same object and one more reference that the
    // caller must release.
    if (!IsEqualGUID(iid, IID_IDirectInputDevice2W)) return DIERR_NOINTERFACE;
    ++refs_;
    *out = static_cast<IDirectInputDevice2W*>(this);
    return DI_OK;
  }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    const ULONG left = --refs_;
    if (left == 0) {
      // A last Release without Unacquire must still hand the mouse back, or the backend would stay
      // in exclusive mode with no owner.
      if (exclusive_ && acquired_) hostin_BackendMouseExclusive(false);
      delete this;
    }
    return left;
  }
  HRESULT GetCapabilities(DIDEVCAPS* caps) override {
    if (!caps) return DIERR_INVALIDPARAM;
    const std::vector<ObjectDesc> objects = Objects(info_);
    caps->dwFlags = DIDC_ATTACHED | (info_.effects ? DIDC_FORCEFEEDBACK : 0);
    caps->dwDevType = info_.kind;
    caps->dwAxes = caps->dwButtons = caps->dwPOVs = 0;
    for (const ObjectDesc& o : objects) {
      // DIDFT_AXIS is a mask of both axis bits, so a mouse's relative and a joystick's absolute
      // axes count alike.
      if (o.type & DIDFT_AXIS) ++caps->dwAxes;
      else if (o.type & DIDFT_BUTTON) ++caps->dwButtons;
      else if (o.type & DIDFT_POV) ++caps->dwPOVs;
    }
    return DI_OK;
  }
  HRESULT EnumObjects(LPDIENUMDEVICEOBJECTSCALLBACKW callback, LPVOID ref, DWORD flags) override {
    if (!callback) return DIERR_INVALIDPARAM;
    for (const ObjectDesc& o : Objects(info_)) {
      // The low byte of the type holds the kind; the mask keeps instance numbers in the higher
      // bits from matching. DIDFT_AXIS (3) lets through relative (1) and absolute (2) axes.
      if (flags != DIDFT_ALL && !(o.type & flags & 0xFF)) continue;
      DIDEVICEOBJECTINSTANCEW inst{};
      inst.dwSize = sizeof inst;
      inst.dwOfs = o.offset;
      inst.dwType = o.type;
      inst.dwFFMaxForce = o.maxForce;
      Widen(inst.tszName, 260, o.name);
      if (callback(&inst, ref) == DIENUM_STOP) break;
    }
    return DI_OK;
  }
  HRESULT GetProperty(const GUID* property, DIPROPHEADER* header) override {
    if (!header) return DIERR_INVALIDPARAM;
    // The DIPROP_ values are small numbers cast to GUID pointers, so they are compared as
    // addresses and must never be dereferenced. For these two properties the header must be the
    // start of a DIPROPDWORD.
    if (property == DIPROP_AUTOCENTER) {
      reinterpret_cast<DIPROPDWORD*>(header)->dwData = autocentre_;
      return DI_OK;
    }
    if (property == DIPROP_FFGAIN) {
      reinterpret_cast<DIPROPDWORD*>(header)->dwData = gain_;
      return DI_OK;
    }
    return DIERR_UNSUPPORTED;
  }
  HRESULT SetProperty(const GUID* property, const DIPROPHEADER* header) override {
    if (!header) return DIERR_INVALIDPARAM;
    if (property == DIPROP_RANGE || property == DIPROP_DEADZONE) {
      if (info_.kind != HOSTIN_JOYSTICK || header->dwHow != DIPH_BYOFFSET) return DIERR_UNSUPPORTED;
      // Joystick axes sit 4 bytes apart from offset 0, so offset 8 is axis 2, while 10 falls
      // between axes and is refused.
      const DWORD axis = header->dwObj / 4;
      if (header->dwObj % 4 || axis >= static_cast<DWORD>(info_.axes)) return DIERR_OBJECTNOTFOUND;
      if (property == DIPROP_RANGE) {
        const auto* r = reinterpret_cast<const DIPROPRANGE*>(header);
        // An empty or reversed range is refused and the previous one stays in force.
        if (r->lMin >= r->lMax) return DIERR_INVALIDPARAM;
        min_[axis] = r->lMin;
        max_[axis] = r->lMax;
      }
      return DI_OK;
    }
    if (property == DIPROP_FFGAIN || property == DIPROP_AUTOCENTER) {
      if (!info_.effects) return DIERR_UNSUPPORTED;
      const DWORD v = reinterpret_cast<const DIPROPDWORD*>(header)->dwData;
      if (property == DIPROP_FFGAIN) {
        // The gain is capped at 10000 and the backend takes whole percents: 7550 is sent as 75,
        // while GetProperty still returns 7550.
        gain_ = v > DI_FFNOMINALMAX ? DI_FFNOMINALMAX : v;
        hostin_BackendSetGain(info_.serial, static_cast<int>(gain_ / 100));
      } else {
        autocentre_ = v ? 1 : 0;
        hostin_BackendSetAutocentre(info_.serial, autocentre_ ? 100 : 0);
      }
      return DI_OK;
    }
    return DIERR_UNSUPPORTED;
  }
  HRESULT Acquire() override {
    if (!format_) return DIERR_INVALIDPARAM;
    HOSTIN_DEVICE_INFO now;
    // Checks that the device is still listed, so a caller retrying after DIERR_INPUTLOST keeps
    // failing until the same serial is there again.
    if (!FindDevice(info_.serial, &now)) return DIERR_INPUTLOST;
    // Taken only on the step from unacquired to acquired; repeating Acquire does not ask the
    // backend again. exclusive_ can be true for a mouse only.
    if (!acquired_ && exclusive_) hostin_BackendMouseExclusive(true);
    acquired_ = true;
    return DI_OK;
  }
  HRESULT Unacquire() override {
    if (!acquired_) return DI_NOEFFECT;
    if (exclusive_) hostin_BackendMouseExclusive(false);
    acquired_ = false;
    return DI_OK;
  }
  HRESULT GetDeviceState(DWORD size, LPVOID state) override {
    if (!state || !format_ || size != format_->dwDataSize) return DIERR_INVALIDPARAM;
    if (!acquired_) return DIERR_NOTACQUIRED;
    HOSTIN_STATE raw;
    if (!hostin_BackendRead(info_.serial, &raw)) {
      // Losing the device ends the acquisition: this read reports DIERR_INPUTLOST, later ones
      // DIERR_NOTACQUIRED until Acquire succeeds.
      acquired_ = false;
      return DIERR_INPUTLOST;
    }
    // Whatever the backend does not supply reads as zero, such as the velocity, acceleration and
    // force fields of DIJOYSTATE2 and the axes the device lacks.
    std::memset(state, 0, size);
    switch (info_.kind) {
      case HOSTIN_KEYBOARD:
        std::memcpy(state, raw.keys, 256);
        break;
      case HOSTIN_MOUSE: {
        auto* m = static_cast<DIMOUSESTATE*>(state);
        m->lX = raw.mouse[0];
        m->lY = raw.mouse[1];
        m->lZ = raw.mouse[2];
        for (int b = 0; b < 4; ++b) m->rgbButtons[b] = raw.buttons[b];
        break;
      }
      case HOSTIN_JOYSTICK: {
        auto* j = static_cast<DIJOYSTATE2*>(state);
        // Treats the eight LONGs from lX to rglSlider[1] as one array, so their order in
        // DIJOYSTATE2 must stay as it is and match kAxisNames.
        LONG* axes = &j->lX;
        for (int a = 0; a < info_.axes && a < HOSTIN_MAX_AXES; ++a) axes[a] = Scale(a, raw.axes[a]);
        // Covers all hat slots, not just info_.hats, so an absent hat reads as centred only if the
        // backend puts a negative value there.
        for (int h = 0; h < HOSTIN_MAX_HATS; ++h)
          j->rgdwPOV[h] = raw.hats[h] < 0 ? 0xFFFFFFFFu : static_cast<DWORD>(raw.hats[h]);
        std::memcpy(j->rgbButtons, raw.buttons, sizeof j->rgbButtons);
        break;
      }
    }
    return DI_OK;
  }
  HRESULT SetDataFormat(const DIDATAFORMAT* format) override {
    if (acquired_) return DIERR_ACQUIRED;
    const DIDATAFORMAT* wanted = info_.kind == HOSTIN_KEYBOARD ? &c_dfDIKeyboard
                                 : info_.kind == HOSTIN_MOUSE  ? &c_dfDIMouse
                                                               : &c_dfDIJoystick2;
    // The size alone identifies the format. The device keeps a pointer to its own constant, so the
    // caller's record need not outlive the call.
    if (!format || format->dwDataSize != wanted->dwDataSize) return DIERR_INVALIDPARAM;
    format_ = wanted;
    return DI_OK;
  }
  HRESULT SetCooperativeLevel(HWND, DWORD flags) override {
    if (acquired_) return DIERR_ACQUIRED;
    if (!(flags & (DISCL_EXCLUSIVE | DISCL_NONEXCLUSIVE))) return DIERR_INVALIDPARAM;
    // An exclusive keyboard would swallow the system keys; refused as on Windows.
    if (info_.kind == HOSTIN_KEYBOARD && (flags & DISCL_EXCLUSIVE)) return DIERR_UNSUPPORTED;
    // Only a mouse records exclusivity; a joystick's request succeeds without changing anything.
    // If both level flags are given, exclusive wins.
    exclusive_ = info_.kind == HOSTIN_MOUSE && (flags & DISCL_EXCLUSIVE);
    return DI_OK;
  }
  HRESULT CreateEffect(REFGUID effect, const DIEFFECT* params, IDirectInputEffect** out,
                       LPVOID) override {
    if (!out || !params) return DIERR_INVALIDPARAM;
    *out = nullptr;
    // The effect kind travels in Data1, just as EnumEffects hands it out.
    const uint32_t kind = effect.Data1;
    // info_.effects is a bit mask, so the first test alone would accept a value combining several
    // bits; the second admits only the single kinds that Translate can read.
    if (!(info_.effects & kind) || (kind != HOSTIN_EFFECT_CONSTANT && kind != HOSTIN_EFFECT_SINE &&
                                    kind != HOSTIN_EFFECT_SPRING))
      return DIERR_DEVICENOTREG;
    HOSTIN_EFFECT e{};
    // Must be set before Translate, which picks the type-specific struct by it.
    e.kind = static_cast<HOSTIN_EFFECT_KIND>(kind);
    e.axes = 1;
    if (!Translate(params, DIEP_ALLPARAMS, &e)) return DIERR_INVALIDPARAM;
    const int slot = hostin_BackendEffectCreate(info_.serial, &e);
    if (slot < 0) return DIERR_INPUTLOST;
    *out = new (std::nothrow) Effect(info_.serial, e, slot);
    if (!*out) {
      // No Effect exists to own the slot, so it has to be given back here.
      hostin_BackendEffectDestroy(info_.serial, slot);
      return DIERR_OUTOFMEMORY;
    }
    return DI_OK;
  }
  HRESULT EnumEffects(LPDIENUMEFFECTSCALLBACKW callback, LPVOID ref, DWORD) override {
    if (!callback) return DIERR_INVALIDPARAM;
    struct Offer {
      HOSTIN_EFFECT_KIND kind;
      DWORD type;
      const char* name;
    };
    const Offer offers[] = {{HOSTIN_EFFECT_CONSTANT, DIEFT_CONSTANTFORCE, "Constant Force"},
                            {HOSTIN_EFFECT_SINE, DIEFT_PERIODIC, "Sine Wave"},
                            {HOSTIN_EFFECT_SPRING, DIEFT_CONDITION, "Spring"}};
    for (const Offer& o : offers) {
      // Offers just the kinds in the device's mask; a device without force feedback has none, and
      // the call still succeeds.
      if (!(info_.effects & o.kind)) continue;
      DIEFFECTINFOW info{};
      info.dwSize = sizeof info;
      info.guid.Data1 = o.kind;
      info.dwEffType = o.type;
      Widen(info.tszName, 260, o.name);
      if (callback(&info, ref) == DIENUM_STOP) break;
    }
    return DI_OK;
  }
  HRESULT GetForceFeedbackState(DWORD* state) override {
    if (!state) return DIERR_INVALIDPARAM;
    if (!info_.effects) return DIERR_UNSUPPORTED;
    *state = actuatorsOn_ ? DIGFFS_ACTUATORSON : DIGFFS_ACTUATORSOFF;
    return DI_OK;
  }
  HRESULT SendForceFeedbackCommand(DWORD command) override {
    if (!info_.effects) return DIERR_UNSUPPORTED;
    if (command & DISFFC_SETACTUATORSON) actuatorsOn_ = true;
    if (command & DISFFC_SETACTUATORSOFF) actuatorsOn_ = false;
    return DI_OK;
  }
  // Nothing to do, since GetDeviceState reads the backend directly.
  HRESULT Poll() override { return DI_NOEFFECT; }

 private:
  // Maps -32768..32767 onto the axis range, the middle onto its middle.
  LONG Scale(int axis, int32_t raw) const {
    // Raising -32768 to -32767 makes both halves equally long, so the two ends lie equally far
    // from the middle.
    if (raw < -32767) raw = -32767;
    if (raw > 32767) raw = 32767;
    // 64 bits are needed because the span of two LONGs and its product with raw can overflow 32.
    // With the range -1000..1000, raw 0 gives 0, and raw 16384 gives -1000 + 1000 + 1000 * 16384 /
    // 32767 = 500.
    const int64_t lo = min_[axis], hi = max_[axis];
    return static_cast<LONG>(lo + (hi - lo) / 2 + (hi - lo) / 2 * raw / 32767);
  }

  // A snapshot from CreateDevice; it is not refreshed, and its serial is what later backend calls
  // use.
  HOSTIN_DEVICE_INFO info_;
  ULONG refs_ = 1;
  // Null until SetDataFormat succeeds, which is what makes Acquire and GetDeviceState refuse
  // earlier calls.
  const DIDATAFORMAT* format_ = nullptr;
  bool acquired_ = false;
  bool exclusive_ = false;
  bool actuatorsOn_ = true;
  DWORD gain_ = DI_FFNOMINALMAX;
  DWORD autocentre_ = DIPROPAUTOCENTER_ON;
  LONG min_[HOSTIN_MAX_AXES];
  LONG max_[HOSTIN_MAX_AXES];
};

// Holds no state and is not referred to by the devices it creates, so they stay usable after its
// Release. A single Release deletes it.
class DirectInput final : public IDirectInputW {
 public:
  ULONG Release() override {
    delete this;
    return 0;
  }
  HRESULT EnumDevices(DWORD devType, LPDIENUMDEVICESCALLBACKW callback, LPVOID ref,
                      DWORD) override {
    if (!callback) return DIERR_INVALIDPARAM;
    if (devType == DIDEVTYPE_DEVICE) return DI_OK;  // there are no devices of other types
    HOSTIN_DEVICE_INFO devices[HOSTIN_MAX_DEVICES];
    const int n = hostin_BackendDevices(devices, HOSTIN_MAX_DEVICES);
    for (int i = 0; i < n; ++i) {
      // A devType of 0 lists every kind; other values are compared with the backend's kind number
      // directly.
      if (devType != 0 && devType != static_cast<DWORD>(devices[i].kind)) continue;
      DIDEVICEINSTANCEW inst{};
      inst.dwSize = sizeof inst;
      // The serial is the link between enumeration and creation: CreateDevice takes it back out of
      // Data1.
      inst.guidInstance.Data1 = devices[i].serial;
      inst.guidProduct.Data1 = devices[i].kind;
      inst.dwDevType = devices[i].kind;
      Widen(inst.tszInstanceName, 260, devices[i].name);
      Widen(inst.tszProductName, 260, devices[i].name);
      if (callback(&inst, ref) == DIENUM_STOP) break;
    }
    return DI_OK;
  }
  HRESULT CreateDevice(REFGUID instance, IDirectInputDeviceW** out, LPVOID) override {
    if (!out) return DIERR_INVALIDPARAM;
    *out = nullptr;
    HOSTIN_DEVICE_INFO info;
    // Looked up anew, so a device unplugged since it was enumerated gives DIERR_DEVICENOTREG.
    if (!FindDevice(instance.Data1, &info)) return DIERR_DEVICENOTREG;
    *out = new (std::nothrow) Device(info);
    return *out ? DI_OK : DIERR_OUTOFMEMORY;
  }
};

}  // namespace

HRESULT DirectInputCreateW(HINSTANCE__*, DWORD version, IDirectInputW** out, LPVOID) {
  if (!out) return DIERR_INVALIDPARAM;
  *out = nullptr;
  // Versions below 0x0500 are refused and later ones accepted; out is already null by then, so a
  // failed call leaves no stale pointer.
  if (version < DIRECTINPUT_VERSION_5) return DIERR_OLDDIRECTINPUTVERSION;
  *out = new (std::nothrow) DirectInput();
  return *out ? DI_OK : DIERR_OUTOFMEMORY;
}
