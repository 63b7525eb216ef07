// The SDL2 input backend: SDL's keyboard state with its scancodes mapped to
// DirectInput key codes, the relative mouse, every attached joystick (game
// controllers through SDL's controller database, with its names and axes)
// and their haptic devices.
#include <SDL.h>

#include <cstdio>
#include <cstring>
#include <map>

#include "Host/Input/HostInputBackend.h"

namespace {

// Serves keyboard, mouse and joystick input and force feedback through SDL2. Listing the devices
// starts the joystick, event and haptic subsystems on first use, then opens new sticks and closes
// departed ones. Reads and haptic calls look a stick up by serial in the map that listing
// maintains, so a stick has to be listed before it can be used. Keyboard and mouse have fixed
// serials and are read straight from SDL, except for the wheel, which an event watch adds up
// between mouse reads.
constexpr uint32_t kKeyboardSerial = 1;
constexpr uint32_t kMouseSerial = 2;
// Keeps joystick serials clear of the two fixed ones: instance id 3 becomes 0x103, and Find
// subtracts the base again.
constexpr uint32_t kJoystickSerialBase = 0x100;  // + SDL's instance id, never reused

struct ScanRow {
  SDL_Scancode scan;
  uint8_t code;
};

// The codes on the right are the ones kKeys in HostInputKeys.cpp uses; a key missing here never
// reads as down. SDL scancodes name physical positions, so the user's keyboard layout does not
// change the mapping.
const ScanRow kScanToKey[] = {
    {SDL_SCANCODE_ESCAPE, 0x01},    {SDL_SCANCODE_1, 0x02},          {SDL_SCANCODE_2, 0x03},
    {SDL_SCANCODE_3, 0x04},         {SDL_SCANCODE_4, 0x05},          {SDL_SCANCODE_5, 0x06},
    {SDL_SCANCODE_6, 0x07},         {SDL_SCANCODE_7, 0x08},          {SDL_SCANCODE_8, 0x09},
    {SDL_SCANCODE_9, 0x0A},         {SDL_SCANCODE_0, 0x0B},          {SDL_SCANCODE_MINUS, 0x0C},
    {SDL_SCANCODE_EQUALS, 0x0D},    {SDL_SCANCODE_BACKSPACE, 0x0E},  {SDL_SCANCODE_TAB, 0x0F},
    {SDL_SCANCODE_Q, 0x10},         {SDL_SCANCODE_W, 0x11},          {SDL_SCANCODE_E, 0x12},
    {SDL_SCANCODE_R, 0x13},         {SDL_SCANCODE_T, 0x14},          {SDL_SCANCODE_Y, 0x15},
    {SDL_SCANCODE_U, 0x16},         {SDL_SCANCODE_I, 0x17},          {SDL_SCANCODE_O, 0x18},
    {SDL_SCANCODE_P, 0x19},         {SDL_SCANCODE_LEFTBRACKET, 0x1A}, {SDL_SCANCODE_RIGHTBRACKET, 0x1B},
    {SDL_SCANCODE_RETURN, 0x1C},    {SDL_SCANCODE_LCTRL, 0x1D},      {SDL_SCANCODE_A, 0x1E},
    {SDL_SCANCODE_S, 0x1F},         {SDL_SCANCODE_D, 0x20},          {SDL_SCANCODE_F, 0x21},
    {SDL_SCANCODE_G, 0x22},         {SDL_SCANCODE_H, 0x23},          {SDL_SCANCODE_J, 0x24},
    {SDL_SCANCODE_K, 0x25},         {SDL_SCANCODE_L, 0x26},          {SDL_SCANCODE_SEMICOLON, 0x27},
    {SDL_SCANCODE_APOSTROPHE, 0x28}, {SDL_SCANCODE_GRAVE, 0x29},     {SDL_SCANCODE_LSHIFT, 0x2A},
    {SDL_SCANCODE_BACKSLASH, 0x2B}, {SDL_SCANCODE_Z, 0x2C},          {SDL_SCANCODE_X, 0x2D},
    {SDL_SCANCODE_C, 0x2E},         {SDL_SCANCODE_V, 0x2F},          {SDL_SCANCODE_B, 0x30},
    {SDL_SCANCODE_N, 0x31},         {SDL_SCANCODE_M, 0x32},          {SDL_SCANCODE_COMMA, 0x33},
    {SDL_SCANCODE_PERIOD, 0x34},    {SDL_SCANCODE_SLASH, 0x35},      {SDL_SCANCODE_RSHIFT, 0x36},
    {SDL_SCANCODE_KP_MULTIPLY, 0x37}, {SDL_SCANCODE_LALT, 0x38},     {SDL_SCANCODE_SPACE, 0x39},
    {SDL_SCANCODE_CAPSLOCK, 0x3A},  {SDL_SCANCODE_F1, 0x3B},         {SDL_SCANCODE_F2, 0x3C},
    {SDL_SCANCODE_F3, 0x3D},        {SDL_SCANCODE_F4, 0x3E},         {SDL_SCANCODE_F5, 0x3F},
    {SDL_SCANCODE_F6, 0x40},        {SDL_SCANCODE_F7, 0x41},         {SDL_SCANCODE_F8, 0x42},
    {SDL_SCANCODE_F9, 0x43},        {SDL_SCANCODE_F10, 0x44},        {SDL_SCANCODE_NUMLOCKCLEAR, 0x45},
    {SDL_SCANCODE_SCROLLLOCK, 0x46}, {SDL_SCANCODE_KP_7, 0x47},      {SDL_SCANCODE_KP_8, 0x48},
    {SDL_SCANCODE_KP_9, 0x49},      {SDL_SCANCODE_KP_MINUS, 0x4A},   {SDL_SCANCODE_KP_4, 0x4B},
    {SDL_SCANCODE_KP_5, 0x4C},      {SDL_SCANCODE_KP_6, 0x4D},       {SDL_SCANCODE_KP_PLUS, 0x4E},
    {SDL_SCANCODE_KP_1, 0x4F},      {SDL_SCANCODE_KP_2, 0x50},       {SDL_SCANCODE_KP_3, 0x51},
    {SDL_SCANCODE_KP_0, 0x52},      {SDL_SCANCODE_KP_PERIOD, 0x53},  {SDL_SCANCODE_NONUSBACKSLASH, 0x56},
    {SDL_SCANCODE_F11, 0x57},       {SDL_SCANCODE_F12, 0x58},        {SDL_SCANCODE_KP_ENTER, 0x9C},
    {SDL_SCANCODE_RCTRL, 0x9D},     {SDL_SCANCODE_KP_DIVIDE, 0xB5},  {SDL_SCANCODE_PRINTSCREEN, 0xB7},
    {SDL_SCANCODE_RALT, 0xB8},      {SDL_SCANCODE_PAUSE, 0xC5},      {SDL_SCANCODE_HOME, 0xC7},
    {SDL_SCANCODE_UP, 0xC8},        {SDL_SCANCODE_PAGEUP, 0xC9},     {SDL_SCANCODE_LEFT, 0xCB},
    {SDL_SCANCODE_RIGHT, 0xCD},     {SDL_SCANCODE_END, 0xCF},        {SDL_SCANCODE_DOWN, 0xD0},
    {SDL_SCANCODE_PAGEDOWN, 0xD1},  {SDL_SCANCODE_INSERT, 0xD2},     {SDL_SCANCODE_DELETE, 0xD3},
    {SDL_SCANCODE_LGUI, 0xDB},      {SDL_SCANCODE_RGUI, 0xDC},       {SDL_SCANCODE_APPLICATION, 0xDD},
};

// The handles of one open stick. With a controller set, the joystick pointer is borrowed from it
// and must not be closed separately. There is no destructor, so copying is harmless and Close has
// to be called before an entry is erased.
struct Stick {
  SDL_Joystick* joystick = nullptr;
  SDL_GameController* controller = nullptr;
  SDL_Haptic* haptic = nullptr;
  HOSTIN_DEVICE_INFO info{};
};

// Keyed by instance id, which stays with a stick while it is connected, unlike the device index,
// which shifts as others come and go.
std::map<SDL_JoystickID, Stick> g_sticks;
// Kept apart from g_ok so that a failed start is remembered and not tried again on every listing.
bool g_started = false;
bool g_ok = false;
int g_wheel = 0;  // wheel steps since the last mouse read

// SDL keeps no wheel state: the steps are counted as their events pass.
int CountWheel(void*, SDL_Event* e) {
  // With a flipped wheel SDL reports the opposite sign, so negating it gives the same direction on
  // every system.
  if (e->type == SDL_MOUSEWHEEL) g_wheel += e->wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e->wheel.y : e->wheel.y;
  // SDL ignores the result of an event watch; the event stays in the queue for the rest of the
  // program.
  return 1;
}

bool Start() {
  if (!g_started) {
    g_started = true;
    // Without this hint SDL holds back joystick input while the program's window lacks focus. It
    // is set before the subsystem starts.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    g_ok = SDL_InitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER | SDL_INIT_EVENTS) == 0;
    if (g_ok) SDL_InitSubSystem(SDL_INIT_HAPTIC);  // optional: no haptics, no effects
    // Reached at most once thanks to g_started; a second watch would count every wheel step twice.
    if (g_ok) SDL_AddEventWatch(CountWheel, nullptr);
  }
  return g_ok;
}

// Translates SDL's capability bits to the three kinds this backend can build; anything else the
// device offers is left out.
uint32_t HapticEffects(SDL_Haptic* haptic) {
  if (!haptic) return 0;
  const unsigned int q = SDL_HapticQuery(haptic);
  uint32_t e = 0;
  if (q & SDL_HAPTIC_CONSTANT) e |= HOSTIN_EFFECT_CONSTANT;
  if (q & SDL_HAPTIC_SINE) e |= HOSTIN_EFFECT_SINE;
  if (q & SDL_HAPTIC_SPRING) e |= HOSTIN_EFFECT_SPRING;
  return e;
}

// Takes SDL's current device index, which is good only until the list changes, and files the stick
// under its lasting instance id.
void Open(int index) {
  const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(index);
  // A negative id means the index is no longer valid. Refresh calls this for every index each
  // time, so sticks already open must be skipped or their handles would be opened again and the
  // entry overwritten.
  if (id < 0 || g_sticks.count(id)) return;
  Stick s;
  if (SDL_IsGameController(index)) s.controller = SDL_GameControllerOpen(index);
  // Opening as a controller already opens the joystick beneath it, so that handle is reused. If
  // the controller fails to open, s.joystick is null and the stick is skipped.
  s.joystick = s.controller ? SDL_GameControllerGetJoystick(s.controller) : SDL_JoystickOpen(index);
  if (!s.joystick) return;
  // The comparison with 1 matters: SDL returns -1 on error, which a plain truth test would take as
  // yes.
  if (SDL_JoystickIsHaptic(s.joystick) == 1) s.haptic = SDL_HapticOpenFromJoystick(s.joystick);
  s.info.serial = kJoystickSerialBase + static_cast<uint32_t>(id);
  s.info.kind = HOSTIN_JOYSTICK;
  const char* name = s.controller ? SDL_GameControllerName(s.controller) : SDL_JoystickName(s.joystick);
  std::snprintf(s.info.name, sizeof s.info.name, "%s", name ? name : "Joystick");
  if (s.controller) {
    s.info.axes = SDL_CONTROLLER_AXIS_MAX;  // 6: sticks and triggers
    s.info.buttons = SDL_CONTROLLER_BUTTON_MAX;
    s.info.hats = 0;  // the pad's hat is its four d-pad buttons
  } else {
    // Capped to the array sizes in HOSTIN_STATE; the read loops use these counts as their bounds.
    s.info.axes = SDL_min(SDL_JoystickNumAxes(s.joystick), HOSTIN_MAX_AXES);
    s.info.buttons = SDL_min(SDL_JoystickNumButtons(s.joystick), HOSTIN_MAX_BUTTONS);
    s.info.hats = SDL_min(SDL_JoystickNumHats(s.joystick), HOSTIN_MAX_HATS);
  }
  s.info.effects = HapticEffects(s.haptic);
  g_sticks[id] = s;
}

// Closes the haptic device before the joystick it was opened from. Closing a controller also
// releases its joystick, hence the else.
void Close(Stick& s) {
  if (s.haptic) SDL_HapticClose(s.haptic);
  if (s.controller) SDL_GameControllerClose(s.controller);
  else if (s.joystick) SDL_JoystickClose(s.joystick);
}

// Opens new joysticks and closes the ones that went away.
void Refresh() {
  // Lets SDL notice arrivals and departures before the devices are counted.
  SDL_JoystickUpdate();
  const int n = SDL_NumJoysticks();
  for (int i = 0; i < n; ++i) Open(i);
  for (auto it = g_sticks.begin(); it != g_sticks.end();) {
    if (SDL_JoystickGetAttached(it->second.joystick)) {
      ++it;
    } else {
      Close(it->second);
      // erase returns the next entry, so the loop must not advance again here.
      it = g_sticks.erase(it);
    }
  }
}

// Keyboard and mouse serials lie below the base and give null, so haptic calls on them fail like
// calls on an unknown stick. The pointer is good until Refresh erases the entry.
Stick* Find(uint32_t serial) {
  if (serial < kJoystickSerialBase) return nullptr;
  auto it = g_sticks.find(static_cast<SDL_JoystickID>(serial - kJoystickSerialBase));
  return it == g_sticks.end() ? nullptr : &it->second;
}

// Clockwise from up in steps of 4500, which is 45 degrees. Centred and any impossible combination
// give -1.
int32_t HatDegrees(Uint8 hat) {
  switch (hat) {
    case SDL_HAT_UP: return 0;
    case SDL_HAT_RIGHTUP: return 4500;
    case SDL_HAT_RIGHT: return 9000;
    case SDL_HAT_RIGHTDOWN: return 13500;
    case SDL_HAT_DOWN: return 18000;
    case SDL_HAT_LEFTDOWN: return 22500;
    case SDL_HAT_LEFT: return 27000;
    case SDL_HAT_LEFTUP: return 31500;
    default: return -1;
  }
}

// Clamping comes first, so the product peaks at 327,670,000 and fits 32 bits. 5000 gives 16383 and
// -10000 gives -32767.
Sint16 Level(int32_t v) {  // 0..10000 of DirectInput → 0..32767
  if (v < -10000) v = -10000;
  if (v > 10000) v = 10000;
  return static_cast<Sint16>(v * 32767 / 10000);
}

// The largest product, 655,350,000, fits 32 bits only because of the clamp. 5000 gives 32767.
Uint16 Unsigned(uint32_t v) {  // 0..10000 → 0..65535
  if (v > 10000) v = 10000;
  return static_cast<Uint16>(v * 65535u / 10000u);
}

// Converts DirectInput units to SDL's: microseconds to milliseconds, and the 10000 scale to 16-bit
// ranges.
SDL_HapticEffect ToSdl(const HOSTIN_EFFECT& e) {
  SDL_HapticEffect h;
  // The effect is a union of structures; zeroing all of it leaves delay, envelope and trigger
  // button off, as well as the axes not set below.
  SDL_memset(&h, 0, sizeof h);
  // Infinity has to be tested before dividing, or 0xFFFFFFFF would become a finite 4,294,967 ms.
  // An ordinary 500,000 µs becomes 500.
  const Uint32 length =
      e.durationUs == 0xFFFFFFFFu ? SDL_HAPTIC_INFINITY : static_cast<Uint32>(e.durationUs / 1000u);
  SDL_HapticDirection dir;
  SDL_memset(&dir, 0, sizeof dir);
  dir.type = SDL_HAPTIC_CARTESIAN;
  dir.dir[0] = e.direction[0];
  // With one axis the second component is not used, whatever the caller left in it.
  dir.dir[1] = e.axes > 1 ? e.direction[1] : 0;
  switch (e.kind) {
    case HOSTIN_EFFECT_CONSTANT:
      h.type = SDL_HAPTIC_CONSTANT;
      h.constant.direction = dir;
      h.constant.length = length;
      h.constant.level = Level(e.magnitude);
      break;
    case HOSTIN_EFFECT_SINE:
      h.type = SDL_HAPTIC_SINE;
      h.periodic.direction = dir;
      h.periodic.length = length;
      // SDL's period is 16 bits wide, so longer ones are held at 65535 ms instead of wrapping;
      // 20,000 µs gives 20.
      h.periodic.period = static_cast<Uint16>(SDL_min(e.periodUs / 1000u, 65535u));
      h.periodic.magnitude = Level(e.magnitude);
      h.periodic.offset = Level(e.offset);
      break;
    case HOSTIN_EFFECT_SPRING:
      h.type = SDL_HAPTIC_SPRING;
      h.condition.length = length;
      // The positive side goes to SDL's right and the negative to its left. Only the first axis is
      // filled, so the spring acts on that one alone.
      h.condition.right_coeff[0] = Level(e.coefficient[0]);
      h.condition.left_coeff[0] = Level(e.coefficient[1]);
      h.condition.right_sat[0] = Unsigned(e.saturation[0]);
      h.condition.left_sat[0] = Unsigned(e.saturation[1]);
      // A negative dead band is raised to 0 before the cast; as unsigned, -1 would be huge and
      // clamp to the full range.
      h.condition.deadband[0] = Unsigned(static_cast<uint32_t>(e.deadBand < 0 ? 0 : e.deadBand));
      // For a spring the offset is the resting point, not a shift of the wave as in the sine case.
      h.condition.center[0] = Level(e.offset);
      break;
  }
  return h;
}

}  // namespace

// This is the only place where sticks are opened or closed, so a newly plugged one stays unknown
// to the other calls until the next listing.
int hostin_BackendDevices(HOSTIN_DEVICE_INFO* devices, int capacity) {
  int n = 0;
  auto add = [&](const HOSTIN_DEVICE_INFO& d) {
    if (n < capacity) devices[n++] = d;
  };
  HOSTIN_DEVICE_INFO keyboard{};
  keyboard.serial = kKeyboardSerial;
  keyboard.kind = HOSTIN_KEYBOARD;
  std::strcpy(keyboard.name, "Keyboard");
  add(keyboard);
  HOSTIN_DEVICE_INFO mouse{};
  mouse.serial = kMouseSerial;
  mouse.kind = HOSTIN_MOUSE;
  mouse.buttons = 3;
  std::strcpy(mouse.name, "Mouse");
  add(mouse);
  // Keyboard and mouse are already added by now, so they are listed even if SDL's joystick support
  // fails to start.
  if (!Start()) return n;
  Refresh();
  for (const auto& [id, stick] : g_sticks) add(stick.info);
  return n;
}

bool hostin_BackendRead(uint32_t serial, HOSTIN_STATE* state) {
  // The state is made neutral before the serial is looked at, so a failed read still leaves
  // everything released and the hats centred.
  std::memset(state, 0, sizeof *state);
  for (int32_t& h : state->hats) h = -1;
  if (serial == kKeyboardSerial) {
    int count = 0;
    // The array belongs to SDL and changes as events are pumped. This read pumps none, so the
    // program's event loop has to keep running for keys to change.
    const Uint8* keys = SDL_GetKeyboardState(&count);
    for (const ScanRow& r : kScanToKey)
      if (r.scan < count && keys[r.scan]) state->keys[r.code] = 0x80;
    return true;
  }
  if (serial == kMouseSerial) {
    int x = 0, y = 0;
    // SDL resets its movement counts on this call, so each movement is handed out once. The wheel
    // count is cleared below for the same reason.
    const Uint32 buttons = SDL_GetRelativeMouseState(&x, &y);
    state->mouse[0] = x;
    state->mouse[1] = y;
    state->mouse[2] = g_wheel;
    g_wheel = 0;
    // The order sets the button numbers: left 0, right 1, middle 2, first extra button 3. SDL's
    // own numbering puts middle second.
    const Uint32 masks[4] = {SDL_BUTTON_LMASK, SDL_BUTTON_RMASK, SDL_BUTTON_MMASK, SDL_BUTTON_X1MASK};
    for (int b = 0; b < 4; ++b) state->buttons[b] = (buttons & masks[b]) ? 0x80 : 0;
    return true;
  }
  Stick* s = Find(serial);
  // An unplugged stick stays in the map until the next listing, so finding it is not enough.
  if (!s || !SDL_JoystickGetAttached(s->joystick)) return false;
  SDL_JoystickUpdate();
  if (s->controller) {
    // Controller axes and buttons follow SDL's enum order, so their numbers mean the same on every
    // pad. Plain joysticks below keep the device's own numbering.
    for (int a = 0; a < SDL_CONTROLLER_AXIS_MAX; ++a)
      state->axes[a] = SDL_GameControllerGetAxis(s->controller, static_cast<SDL_GameControllerAxis>(a));
    for (int b = 0; b < SDL_CONTROLLER_BUTTON_MAX; ++b)
      state->buttons[b] =
          SDL_GameControllerGetButton(s->controller, static_cast<SDL_GameControllerButton>(b)) ? 0x80 : 0;
  } else {
    for (int a = 0; a < s->info.axes; ++a) state->axes[a] = SDL_JoystickGetAxis(s->joystick, a);
    for (int b = 0; b < s->info.buttons; ++b)
      state->buttons[b] = SDL_JoystickGetButton(s->joystick, b) ? 0x80 : 0;
    for (int h = 0; h < s->info.hats; ++h) state->hats[h] = HatDegrees(SDL_JoystickGetHat(s->joystick, h));
  }
  return true;
}

// SDL's relative mode hides the cursor and keeps reporting movement where it would otherwise stop
// at an edge.
void hostin_BackendMouseExclusive(bool on) { SDL_SetRelativeMouseMode(on ? SDL_TRUE : SDL_FALSE); }

int hostin_BackendEffectCreate(uint32_t serial, const HOSTIN_EFFECT* effect) {
  Stick* s = Find(serial);
  if (!s || !s->haptic) return -1;
  SDL_HapticEffect h = ToSdl(*effect);
  // SDL's effect id serves as the slot, and its failure value is -1 too, so the result passes
  // through unchanged.
  return SDL_HapticNewEffect(s->haptic, &h);
}

// SDL can change an effect's parameters but not its type, so the kind must be the one the slot was
// created with.
bool hostin_BackendEffectUpdate(uint32_t serial, int slot, const HOSTIN_EFFECT* effect) {
  Stick* s = Find(serial);
  if (!s || !s->haptic) return false;
  SDL_HapticEffect h = ToSdl(*effect);
  return SDL_HapticUpdateEffect(s->haptic, slot, &h) == 0;
}

bool hostin_BackendEffectRun(uint32_t serial, int slot) {
  Stick* s = Find(serial);
  // The 1 is the number of repeats; how long the effect plays comes from its own length, which may
  // be infinite.
  return s && s->haptic && SDL_HapticRunEffect(s->haptic, slot, 1) == 0;
}

bool hostin_BackendEffectStop(uint32_t serial, int slot) {
  Stick* s = Find(serial);
  return s && s->haptic && SDL_HapticStopEffect(s->haptic, slot) == 0;
}

int hostin_BackendEffectStatus(uint32_t serial, int slot) {
  Stick* s = Find(serial);
  // Devices that cannot report status answer -1, so unknown is not mistaken for stopped.
  if (!s || !s->haptic || !(SDL_HapticQuery(s->haptic) & SDL_HAPTIC_STATUS)) return -1;
  return SDL_HapticGetEffectStatus(s->haptic, slot);
}

// Does nothing once the stick has been dropped, because Close has already released the haptic
// device and its effects.
void hostin_BackendEffectDestroy(uint32_t serial, int slot) {
  Stick* s = Find(serial);
  if (s && s->haptic) SDL_HapticDestroyEffect(s->haptic, slot);
}

bool hostin_BackendSetGain(uint32_t serial, int gainPercent) {
  Stick* s = Find(serial);
  // Gain is an optional capability, so a device without it reports false here before SDL is asked
  // to set it.
  if (!s || !s->haptic || !(SDL_HapticQuery(s->haptic) & SDL_HAPTIC_GAIN)) return false;
  return SDL_HapticSetGain(s->haptic, gainPercent) == 0;
}

bool hostin_BackendSetAutocentre(uint32_t serial, int percent) {
  Stick* s = Find(serial);
  if (!s || !s->haptic || !(SDL_HapticQuery(s->haptic) & SDL_HAPTIC_AUTOCENTER)) return false;
  // SDL takes 0 to 100, where 0 turns autocentring off.
  return SDL_HapticSetAutocenter(s->haptic, percent) == 0;
}
