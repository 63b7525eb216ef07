// The null input backend: the devices and states a test scripts, and a log
// of every force-feedback call.
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Host/Input/HostInputBackend.h"
#include "Host/Input/HostInputTest.h"

namespace {

// Plays the part of input hardware from memory: the test functions set which devices exist and
// what they report, and the backend functions answer from that. Being attached means being in the
// device list, and reads and most effect calls fail for a serial that is not. Effect calls drive
// nothing and only add lines to a log that a test can inspect. All of this is file-level state, so
// it carries over from one test to the next unless reset.
std::vector<HOSTIN_DEVICE_INFO> g_devices;
std::map<uint32_t, HOSTIN_STATE> g_states;
std::vector<std::string> g_effectLog;
bool g_mouseExclusive = false;
// Shared by all devices and never reset, so slot ids are unique for the whole run and a test's
// first slot depends on what ran before it.
int g_nextSlot = 1;

const char* KindName(HOSTIN_EFFECT_KIND kind) {
  return kind == HOSTIN_EFFECT_CONSTANT ? "constant" : kind == HOSTIN_EFFECT_SINE ? "sine" : "spring";
}

bool Attached(uint32_t serial) {
  for (const HOSTIN_DEVICE_INFO& d : g_devices)
    if (d.serial == serial) return true;
  return false;
}

// Writes every field whatever the effect kind, so log lines all have one layout. Tests that
// compare log text depend on this exact format.
std::string Describe(const HOSTIN_EFFECT& e) {
  char line[200];
  std::snprintf(line, sizeof line,
                "%s dur=%u axes=%d dir=%d,%d mag=%d period=%u off=%d coef=%d,%d sat=%u,%u db=%d",
                KindName(e.kind), e.durationUs, e.axes, e.direction[0], e.direction[1], e.magnitude,
                e.periodUs, e.offset, e.coefficient[0], e.coefficient[1], e.saturation[0],
                e.saturation[1], e.deadBand);
  return line;
}

HOSTIN_STATE Neutral() {
  HOSTIN_STATE s{};
  // Hats need -1 because 0 is a real direction, straight up.
  for (int32_t& h : s.hats) h = -1;
  return s;
}

}  // namespace

void hostin_TestSetDevices(const std::vector<HOSTIN_DEVICE_INFO>& devices) {
  // The new list has to be in place before the loop, since Attached searches it. States of serials
  // that left are dropped, so a device attached again later starts neutral.
  g_devices = devices;
  for (auto it = g_states.begin(); it != g_states.end();)
    it = Attached(it->first) ? std::next(it) : g_states.erase(it);
}

void hostin_TestSetState(uint32_t serial, const HOSTIN_STATE& state) { g_states[serial] = state; }

// Creates a neutral state on first use. The pointer refers to the stored state, so edits show up
// in the next read; it stays valid until hostin_TestSetDevices drops that serial.
HOSTIN_STATE* hostin_TestState(uint32_t serial) {
  auto it = g_states.find(serial);
  if (it == g_states.end()) it = g_states.emplace(serial, Neutral()).first;
  return &it->second;
}

// Returned by reference, so a test can clear the log between steps.
std::vector<std::string>& hostin_TestEffectLog() { return g_effectLog; }
bool hostin_TestMouseExclusive() { return g_mouseExclusive; }

HOSTIN_DEVICE_INFO hostin_TestKeyboard() {
  HOSTIN_DEVICE_INFO d{};
  d.serial = 1;
  d.kind = HOSTIN_KEYBOARD;
  std::strcpy(d.name, "Keyboard");
  return d;
}

HOSTIN_DEVICE_INFO hostin_TestMouse() {
  HOSTIN_DEVICE_INFO d{};
  d.serial = 2;
  d.kind = HOSTIN_MOUSE;
  d.buttons = 3;
  std::strcpy(d.name, "Mouse");
  return d;
}

HOSTIN_DEVICE_INFO hostin_TestJoystick(uint32_t serial, const char* name, int axes, int buttons,
                                       int hats, uint32_t effects) {
  HOSTIN_DEVICE_INFO d{};
  d.serial = serial;
  d.kind = HOSTIN_JOYSTICK;
  // A name longer than 63 characters is cut to fit and stays terminated.
  std::snprintf(d.name, sizeof d.name, "%s", name);
  d.axes = axes;
  d.buttons = buttons;
  d.hats = hats;
  d.effects = effects;
  return d;
}

// Keeps the order the test scripted, without sorting by kind, and silently drops devices beyond
// capacity.
int hostin_BackendDevices(HOSTIN_DEVICE_INFO* devices, int capacity) {
  int n = 0;
  for (const HOSTIN_DEVICE_INFO& d : g_devices)
    if (n < capacity) devices[n++] = d;
  return n;
}

bool hostin_BackendRead(uint32_t serial, HOSTIN_STATE* state) {
  if (!Attached(serial)) return false;
  HOSTIN_STATE* s = hostin_TestState(serial);
  *state = *s;
  // Clears the stored state, not the caller's copy: a scripted movement of 5 reads as 5 once and
  // then as 0, while keys, axes and buttons persist.
  std::memset(s->mouse, 0, sizeof s->mouse);  // counts are handed out once
  return true;
}

void hostin_BackendMouseExclusive(bool on) { g_mouseExclusive = on; }

int hostin_BackendEffectCreate(uint32_t serial, const HOSTIN_EFFECT* effect) {
  // A refused create uses up no slot and leaves no log line.
  if (!Attached(serial)) return -1;
  const int slot = g_nextSlot++;
  g_effectLog.push_back("create " + std::to_string(slot) + " " + Describe(*effect));
  return slot;
}

bool hostin_BackendEffectUpdate(uint32_t serial, int slot, const HOSTIN_EFFECT* effect) {
  if (!Attached(serial)) return false;
  g_effectLog.push_back("update " + std::to_string(slot) + " " + Describe(*effect));
  return true;
}

bool hostin_BackendEffectRun(uint32_t serial, int slot) {
  if (!Attached(serial)) return false;
  g_effectLog.push_back("run " + std::to_string(slot));
  return true;
}

bool hostin_BackendEffectStop(uint32_t serial, int slot) {
  if (!Attached(serial)) return false;
  g_effectLog.push_back("stop " + std::to_string(slot));
  return true;
}

namespace {
// Lets a test play a device that cannot report status; otherwise effects always read as not
// playing, even after a run.
bool g_statusUnknown = false;
}
void hostin_TestSetEffectStatusUnknown(bool unknown) { g_statusUnknown = unknown; }
int hostin_BackendEffectStatus(uint32_t, int) { return g_statusUnknown ? -1 : 0; }

// Logged even when the device has gone, so a test can see that slots are released after a detach.
void hostin_BackendEffectDestroy(uint32_t, int slot) {
  g_effectLog.push_back("destroy " + std::to_string(slot));
}

bool hostin_BackendSetGain(uint32_t serial, int gainPercent) {
  // Logged before the attachment check, so a call that returns false still appears, unlike create,
  // update, run and stop.
  g_effectLog.push_back("gain " + std::to_string(gainPercent));
  return Attached(serial);
}

bool hostin_BackendSetAutocentre(uint32_t serial, int percent) {
  g_effectLog.push_back("autocentre " + std::to_string(percent));
  return Attached(serial);
}
