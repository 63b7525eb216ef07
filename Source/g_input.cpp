// Per-player input and controls.
#include "Source/g_input.h"

#include <cstring>

#include "PC/Source/Input/_DirectInput.h"
#include "PC/Source/Input/_Input.h"
#include "PC/Source/Input/forcefeedback.h"
#include "Source/g_Log.h"
#include "Source/g_gamelogic.h"
#include "Source/g_main.h"
#include "Source/g_script.h"

// Turns device readings into action values, button masks and car controls for each player.
// input_ReadAll is the entry for a frame: it refreshes the devices, then reads the menu record or
// the human cars through input_ReadDevice. There RaceInput fits race values and handles recording
// or playback, and Masks then derives the held, pressed and repeating buttons. The control, force
// feedback and button functions use what that read left behind, so they belong after it.
uint32_t input_StandingsShown = 0;
uint32_t input_ChatStarted = 0;

namespace {

// Keeps the upper 16 bits of a value and bit 0, which marks it as analog.
constexpr uint32_t kRaceInputMask = 0xFFFF0001u;
constexpr uint32_t kHeldButtons = 0xFFFFFFE0u;  // bits 5..31
constexpr double kRepeatDelay = 0.3, kRepeatInterval = 0.1;
constexpr uint32_t kRaceFlagPaused = 0x10;
constexpr uint8_t kFullTravel = 128;

INPUT_GAME_HOOKS g_hooks = {};

bool On(uint32_t v) { return v > INPUT_ACTION_ON; }
float F(uint32_t v) { return static_cast<float>(v) * (1.0f / 1073741824.0f); }
bool Analog(uint32_t v) { return (v & 1u) != 0; }

int SnapshotKey(INPUT_STATE* s) {
  if (g_hooks.snapshotKey) return g_hooks.snapshotKey(s);
  ctrl_Evaluate(s);  // a record without a layout keeps its values
  return 1;
}

CAR* Cars() { return game_Globals.players; }
// Zero without a player array, so the loops over the cars need no null check of their own.
uint32_t CarCount() { return game_Globals.players ? game_CarCount : 0; }

bool Finished(const CAR* car) { return (car->progress.flags & PROGRESS_FLAG_FINISHED) != 0; }

void ActionFlags(const INPUT_STATE* s) {
  if (On(s->value[INPUT_ACTION_STANDINGS])) input_StandingsShown = 1;
  if (!(game_Globals.flags & GAME_FLAG_REPLAY_ORDERED) && !input_ChatStarted &&
      On(s->value[INPUT_ACTION_CHAT])) {
    input_FlushCharsPlatform();
    input_ChatStarted = 1;
  }
}

// Fits race input to the replay's input stream.
void RaceInput(INPUT_STATE* s) {
  for (int i = 0; i < 4; ++i) {
    s->value[i] &= kRaceInputMask;
    // A value without magnitude takes bit 0 of the last one, so a released analog axis stays
    // marked as analog.
    if (s->value[i] < 2) s->value[i] = s->previous[i] & 1u;
  }
  for (int pair = 0; pair < 4; pair += 2) {
    const int a = pair, b = pair + 1;
    // Only one value of a pair may change in a frame. When both do, the one that was smaller last
    // frame changes and the other keeps its old value; on a tie the first changes.
    if (s->value[a] != s->previous[a] && s->value[b] != s->previous[b]) {
      if (s->previous[b] >= s->previous[a]) s->value[b] = s->previous[b];
      else s->value[a] = s->previous[a];
    }
  }
  for (int i = 4; i <= 14; ++i) s->value[i] = On(s->value[i]) ? uint32_t(INPUT_ACTION_FULL) : 0u;
  // Of actions 5 to 14 only the lowest-numbered one that is on survives; action 4 is not part of
  // this.
  bool seen = false;
  for (int i = 5; i <= 14; ++i) {
    if (seen) s->value[i] = 0;
    else if (s->value[i]) seen = true;
  }
  // Playback and recording come before the curve, so both deal in uncurved values and a played
  // race goes through the calibration step as a live one does. previous is also stored uncurved,
  // because the next frame compares it with uncurved values.
  if (s->mode & INPUT_MODE_PLAYED) {
    if (g_hooks.playInput) g_hooks.playInput(s);
    std::memcpy(s->previous, s->value, sizeof s->previous);
  }
  if ((s->mode & INPUT_MODE_LIVE) && g_hooks.recordInput) g_hooks.recordInput(s);
  std::memcpy(s->previous, s->value, sizeof s->previous);
  const uint8_t* c = s->calibration;
  s->value[0] = input_AxisCurve(s->value[0], c[0], c[1], c[2], c[3]);
  s->value[1] = input_AxisCurve(s->value[1], c[0], c[1], c[2], c[3]);
  s->value[2] = input_AxisCurve(s->value[2], c[4], c[5], c[6], c[7]);
  s->value[3] = input_AxisCurve(s->value[3], c[8], c[9], c[10], c[11]);
}

void Masks(INPUT_STATE* s) {
  uint32_t held = 0;
  for (uint32_t n = 5; n < INPUT_ACTIONS; ++n)
    if (On(s->value[n])) held |= 1u << n;
  s->held = held & kHeldButtons;
  s->pressed = s->held & ~s->previousHeld;
  s->previousHeld = s->held;
  s->repeat = 0;
  // A press repeats at once, again after about 0.3 s and then about every 0.1 s.
  if (s->pressed) {
    s->repeatSet = s->pressed;
    s->repeat = s->pressed;
    s->repeatTimer = kRepeatDelay;
  }
  if (s->repeatTimer > 0.0) {
    s->repeatTimer -= game_Globals.frameStep;
  } else {
    s->repeatTimer = kRepeatInterval;
    s->repeat = s->repeatSet;
  }
  // A change of the held set ends the timed repeat: pressing a second button while one is down
  // leaves neither repeating.
  if (s->held != s->repeatSet) s->repeatSet = 0;
}

uint32_t AnyBit(uint32_t button, CAR** out, bool pressed) {
  if (out) *out = nullptr;
  const uint32_t bit = 1u << (button % 32);
  auto mask = [&](const INPUT_STATE* s) { return pressed ? s->pressed : s->held; };
  if (game_Globals.menuInput) return (mask(game_Globals.menuInput) & bit) ? 1 : 0;
  // With no humans, the select button reads as pressed and held, and the others as off.
  if (event_State.humans == 0) return button == INPUT_ACTION_SELECT ? 1 : 0;
  for (uint32_t i = 0; i < CarCount(); ++i) {
    CAR* car = &Cars()[i];
    if (car->controller == CAR_HUMAN && (mask(&car->input) & bit)) {
      if (out) *out = car;
      return 1;
    }
  }
  return 0;
}

}  // namespace

void input_SetGameHooks(const INPUT_GAME_HOOKS* hooks) { g_hooks = hooks ? *hooks : INPUT_GAME_HOOKS{}; }
const INPUT_GAME_HOOKS& input_GameHooks() { return g_hooks; }

// Maps an analog value to 0..0x800000 over the low to high travel, then mixes it with an S curve
// that is flat at both ends: weight 128 is linear, 0 fully curved. With travel 0 to 128, weight 0
// and gain 128, 0x10000001 gives x = 0x200000, S = 0x100000 and the result 0x08000001. A digital
// value passes unchanged.
uint32_t input_AxisCurve(uint32_t v, uint8_t low, uint8_t high, uint8_t weight, uint8_t gain) {
  if (!(v & 1u)) return v;
  // Calibration bytes come from layout files and replays: a range that
  // would divide by zero or run backwards counts as the whole travel, and
  // the weight is at most 128.
  if (high <= low || high > kFullTravel) low = 0, high = kFullTravel;
  if (weight > kFullTravel) weight = kFullTravel;
  const int32_t full = 0x800000;
  int32_t x = (static_cast<int32_t>(v) - static_cast<int32_t>(low) * (1 << 23)) / (high - low);
  if (x < 0) x = 0;
  if (x > full) x = full;
  const int32_t s = 2 * x - full;
  // The shift by 8 keeps a at 32768 or below, so a * a fits in 32 bits.
  const int32_t a = (full - (s < 0 ? -s : s)) >> 8;
  const int32_t q = (a * a) >> 7;
  int32_t c = full - q;
  if (s < 0) c = -c;
  const int32_t S = (c >> 1) + 0x400000;
  const uint32_t r = static_cast<uint32_t>(x * weight + S * (kFullTravel - weight)) >> 7;
  return (r * gain) | 1u;
}

uint32_t input_ReadDevice(INPUT_STATE* s) {
  if (!SnapshotKey(s)) {
    LOG_CALLED_BY();
    return 0;
  }
  // Both flags must be set before the replay's calibration replaces the current one.
  const uint32_t played = GAME_FLAG_REPLAY | GAME_FLAG_REPLAY_ORDERED;
  if ((game_Globals.flags & played) == played)
    std::memcpy(s->calibration, s->replayCalibration, sizeof s->calibration);
  if (s->mode & (INPUT_MODE_LIVE | INPUT_MODE_PLAYED)) RaceInput(s);
  Masks(s);
  return 1;
}

uint32_t input_ReadAll(uint32_t flags) {
  input_StandingsShown = 0;
  // Outside a race a pad or wheel plugged in or pulled out is picked up.
  // During a race, once a frame, a device plugged in is opened without
  // renumbering the others (the players' layouts keep their devices); a
  // pulled one reads as released.
  if (!game_Globals.players) di_Rescan();
  else if (!(flags & INPUT_READ_REFRESH)) di_RescanKeeping();
  if (!input_UpdatePlatform((flags & INPUT_READ_REFRESH) ? 0 : 1)) {
    // A failed device update also asks the game to quit; the failures below only return 0.
    game_Globals.flags |= GAME_FLAG_QUIT;
    LOG_CALLED_BY();
    return 0;
  }
  if (g_hooks.flagOn && !g_hooks.flagOn()) {
    LOG_CALLED_BY();
    return 0;
  }
  if (INPUT_STATE* menu = game_Globals.menuInput) {
    // Mode 0 keeps menu input out of RaceInput, so it is neither recorded nor replaced by
    // playback.
    menu->mode = 0;
    if (!input_ReadDevice(menu)) {
      LOG_CALLED_BY();
      return 0;
    }
    if (game_Globals.flags & GAME_FLAG_LOBBY_OPTION1) ActionFlags(menu);
  } else {
    uint32_t mode = 0;
    if (flags & INPUT_READ_RACE) mode = (game_Globals.flags & GAME_FLAG_REPLAY) ? INPUT_MODE_PLAYED : INPUT_MODE_LIVE;
    bool human = false;
    for (uint32_t i = 0; i < CarCount(); ++i) {
      CAR* car = &Cars()[i];
      if (car->controller == CAR_HUMAN) {
        human = true;
        car->input.mode = mode;
        if (!input_ReadDevice(&car->input)) {
          LOG_CALLED_BY();
          return 0;
        }
      }
      ActionFlags(&car->input);
    }
    if (!human && game_Globals.menuInputRecord && !input_ReadDevice(game_Globals.menuInputRecord)) {
      LOG_CALLED_BY();
      return 0;
    }
  }
  if (g_hooks.lookKeys && !g_hooks.lookKeys()) {
    LOG_CALLED_BY();
    return 0;
  }
  return 1;
}

void input_ControlsFromInput(CAR* car) {
  CAR_CONTROLS& k = car->physics.controls;
  const INPUT_STATE& s = car->input;
  const float dt = static_cast<float>(game_Globals.frameStep);
  // A finished car is stopped without its player: a forward speed of 20 gives brake 0.67, below 15
  // the handbrake works alone, and a backward speed of 6 gives throttle 0.2. Steering keeps its
  // last value.
  if (Finished(car)) {
    k.bits = 0;
    k.throttle = k.brake = k.handbrake = 0.0f;
    const float u = car->physics.body.localVelocity[2];
    if (u >= 0.0f) {
      float w = (u < 30.0f ? u : 30.0f) / 30.0f;
      if (w < 0.5f) w = 0.0f;
      k.brake = w;
    } else {
      float w = -u;
      if (w > 14.0f) w = 30.0f;
      else if (w < 0.5f) w = 0.0f;
      k.throttle = w / 30.0f;
    }
    k.handbrake = 1.0f;
    return;
  }
  // The last controls are kept because digital brake, handbrake and steering ramp up from them.
  const CAR_CONTROLS old = k;
  k = CAR_CONTROLS{};
  auto clamp1 = [](float v) { return v > 1.0f ? 1.0f : v; };
  const uint32_t throttle = s.value[INPUT_ACTION_THROTTLE];
  k.throttle = clamp1(Analog(throttle) ? F(throttle) : On(throttle) ? 1.0f : 0.0f);
  const uint32_t brake = s.value[INPUT_ACTION_BRAKE];
  // A digital brake starts at 0.2 and grows by 1.5 per second, reaching 1 after about 0.53 s.
  k.brake = clamp1(Analog(brake) ? F(brake) : On(brake) ? (old.brake > 0.19f ? old.brake + 1.5f * dt : 0.2f) : 0.0f);
  const uint32_t hand = s.value[INPUT_ACTION_HANDBRAKE];
  k.handbrake = clamp1(Analog(hand) ? F(hand) : On(hand) ? (old.handbrake > 0.49f ? old.handbrake + dt : 0.5f) : 0.0f);
  const uint32_t left = s.value[INPUT_ACTION_LEFT], right = s.value[INPUT_ACTION_RIGHT];
  const bool leftLeads = left > right;
  const uint32_t lead = leftLeads ? left : right;
  float previous = old.steer;
  // Steering left over from the other side counts as zero, so a digital turn the other way starts
  // again from 0.2.
  if (leftLeads ? previous > 0.0f : previous < 0.0f) previous = 0.0f;
  const float magnitude = previous < 0.0f ? -previous : previous;
  float steer;
  if (Analog(lead)) {
    const float f = F(lead);
    // The first 2 percent are a dead zone and the rest is stretched back to 0..1: 0.51 gives 0.5.
    steer = f < 0.02f ? 0.0f : (f - 0.02f) * 1.0204082f;
  } else if (On(lead)) {
    steer = magnitude > 0.19f ? magnitude + 1.5f * dt : 0.2f;
  } else {
    steer = 0.0f;
  }
  steer = clamp1(steer);
  k.steer = leftLeads ? -steer : steer;
  if (On(s.value[INPUT_ACTION_SHIFT_UP])) k.bits = CAR_CONTROL_SHIFT_UP;
  else if (On(s.value[INPUT_ACTION_SHIFT_DOWN])) k.bits = CAR_CONTROL_SHIFT_DOWN;
}

void input_ApplyControls() {
  for (uint32_t i = 0; i < CarCount(); ++i)
    if (Cars()[i].controller == CAR_HUMAN) input_ControlsFromInput(&Cars()[i]);
}

void input_ForceFeedbackFrame(float frameStep) {
  for (uint32_t i = 0; i < CarCount(); ++i) {
    CAR* car = &Cars()[i];
    // The live bit comes from the last input_ReadAll, so a car driven by a replay is passed over.
    if (car->controller != CAR_HUMAN || !car->input.layout ||
        !(car->input.layout->options & CONTROL_OPT_FORCE_FEEDBACK) || !(car->input.mode & INPUT_MODE_LIVE))
      continue;
    if ((event_State.raceFlags & kRaceFlagPaused) || Finished(car)) ff_Stop(car);
    else ff_Update(car, frameStep);
  }
}

uint32_t input_ButtonPressed(const INPUT_STATE* s, uint32_t n) { return (s->pressed >> (n % 32)) & 1u; }
uint32_t input_ButtonHeld(const INPUT_STATE* s, uint32_t n) { return (s->held >> (n % 32)) & 1u; }
uint32_t input_AnyPressed(uint32_t n, CAR** car) { return AnyBit(n, car, true); }
uint32_t input_AnyHeld(uint32_t n, CAR** car) { return AnyBit(n, car, false); }

// The held and previousHeld masks stay, so a button still down after the clear does not count as a
// new press. Zeroed controls make the digital ramps of the human cars start afresh.
void input_ClearAll() {
  for (uint32_t i = 0; i < CarCount(); ++i) {
    CAR* car = &Cars()[i];
    std::memset(car->input.value, 0, sizeof car->input.value);
    std::memset(car->input.previous, 0, sizeof car->input.previous);
    if (car->controller == CAR_HUMAN) {
      car->physics.controls.bits = 0;
      car->physics.controls.throttle = car->physics.controls.brake = 0.0f;
      car->physics.controls.handbrake = car->physics.controls.steer = 0.0f;
    }
  }
}
