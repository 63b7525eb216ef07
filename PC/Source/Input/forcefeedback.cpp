// Force feedback: the three effects per human player on a force-feedback
// device, created at race start, driven every frame, released at race end.
#include "PC/Source/Input/forcefeedback.h"

#include <cmath>
#include <cstring>

#include "PC/Source/Input/_DirectInput.h"
#include "Source/g_Log.h"
#include "Source/g_Memory.h"
#include "Source/g_gamelogic.h"
#include "Source/g_main.h"

namespace {

// Turns a car's motion and impacts into three DirectInput effects: a constant push, a periodic
// vibration and a condition on the axis. ff_Init gives a handler to each human-driven car whose
// layout binds an input of a force-feedback device, and describes the effects before the device
// creates them. ff_Update then reads the car through the installed reader, rewrites the
// descriptions in place and sends the changed parts. Handlers sit in a table indexed by car
// number. ff_Shutdown must come before another ff_Init, which clears a slot without freeing it.
constexpr DWORD kPushDuration = 150000;  // µs
constexpr float kPushThreshold = 500.0f;
constexpr LONG kFull = DI_FFNOMINALMAX;
// The vibration period shortens with speed; it stops at 10 ms, reached at
// 1400, instead of running negative above 1600.
constexpr double kMinPeriodUs = 10000.0;

FF_HANDLER* g_handlers[GAME_MAX_CARS] = {};
FF_CAR_READER g_reader = nullptr;

// Used when no reader is installed. With zero impact and road values the push never starts and the
// vibration's strength is clamped to 0.
void DefaultReader(const CAR* car, FF_CAR_INPUTS* out) {
  *out = FF_CAR_INPUTS{};
  std::memcpy(out->velocity, car->physics.body.velocity, sizeof out->velocity);
}

// Gives -1 for a car outside the player array or beyond the handler table, which makes ff_Stop and
// ff_Update do nothing.
int32_t CarIndex(const CAR* car) {
  if (!game_Globals.players || car < game_Globals.players) return -1;
  const ptrdiff_t i = car - game_Globals.players;
  return i < game_CarCount && i < GAME_MAX_CARS ? static_cast<int32_t>(i) : -1;
}

IDirectInputDevice2W* DeviceOf(INPUT_ID input) {
  INPUT_DEVICE* d = di_GetDevice(input);
  return d && (d->flags & INPUT_DEV_FORCE_FEEDBACK) ? d->device2 : nullptr;
}

// The description points at the axes, direction and parameters inside the same FF_EFFECT, so the
// record must stay at its address; a copy would still point into the old one.
void Describe(FF_EFFECT* e, DWORD type, DWORD duration, DWORD axes, uint32_t paramSize) {
  std::memset(e, 0, sizeof *e);
  e->wantedType = type;
  e->axes[0] = DIJOFS_X;
  e->axes[1] = DIJOFS_Y;
  DIEFFECT& d = e->description;
  d.dwSize = sizeof d;
  d.dwFlags = DIEFF_CARTESIAN | DIEFF_OBJECTOFFSETS;
  d.dwDuration = duration;
  d.dwGain = DI_FFNOMINALMAX;
  d.dwTriggerButton = DIEB_NOTRIGGER;
  d.cAxes = axes;
  d.rgdwAxes = e->axes;
  d.rglDirection = e->direction;
  d.cbTypeSpecificParams = paramSize;
  d.lpvTypeSpecificParams = e->parameters;
}

void FillEffects(FF_HANDLER* h) {
  FF_EFFECT* push = &h->effects[FF_EFFECT_PUSH];
  Describe(push, DIEFT_CONSTANTFORCE, kPushDuration, 2, sizeof(DICONSTANTFORCE));
  push->direction[1] = 100;
  reinterpret_cast<DICONSTANTFORCE*>(push->parameters)->lMagnitude = kFull;
  FF_EFFECT* road = &h->effects[FF_EFFECT_ROAD];
  Describe(road, DIEFT_PERIODIC, INFINITE, 1, sizeof(DIPERIODIC));
  auto* periodic = reinterpret_cast<DIPERIODIC*>(road->parameters);
  // A quarter of full strength at a period of 50 ms, or 20 Hz; these values stand until the first
  // update with a positive dt.
  periodic->dwMagnitude = 2500;
  periodic->dwPeriod = 50000;
  FF_EFFECT* spring = &h->effects[FF_EFFECT_SPRING];
  Describe(spring, DIEFT_CONDITION, INFINITE, 1, sizeof(DICONDITION));
  auto* condition = reinterpret_cast<DICONDITION*>(spring->parameters);
  condition->lPositiveCoefficient = condition->lNegativeCoefficient = 4000;
  condition->dwPositiveSaturation = condition->dwNegativeSaturation = 4000;
  condition->lDeadBand = 100;
}

// Looks through the first four actions only and takes the first match in layout order; an
// identifier of 0 counts as unbound.
INPUT_ID FindActuator(const CONTROL_LAYOUT* l) {
  for (int a = 0; a < 4; ++a)
    for (const CONTROL_COMBO& c : l->action[a].combo)
      for (INPUT_ID id : c.input)
        if (id && di_IsForceFeedbackInput(id)) return id;
  return 0;
}

struct CreateContext {
  IDirectInputDevice2W* device;
  FF_EFFECT* effects;
  uint32_t count;
};

BOOL OfferedEffect(const DIEFFECTINFOW* info, LPVOID ref) {
  auto* c = static_cast<CreateContext*>(ref);
  for (uint32_t i = 0; i < c->count; ++i) {
    FF_EFFECT* e = &c->effects[i];
    // An offered effect fills at most one record of its type. When creation fails the record stays
    // open for the next offered effect of that type.
    if (e->created || e->wantedType != DIEFT_GETTYPE(info->dwEffType)) continue;
    if (SUCCEEDED(c->device->CreateEffect(info->guid, &e->description, &e->effect, nullptr))) e->created = 1;
    break;
  }
  return DIENUM_CONTINUE;
}

float Length(const float* v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

}  // namespace

void ff_SetCarReader(FF_CAR_READER reader) { g_reader = reader; }

void ff_RaceCarReader(const CAR* car, FF_CAR_INPUTS* out) {
  *out = FF_CAR_INPUTS{};
  const CAR_PHYSICS& p = car->physics;
  const IMPACT_RECORD& im = car->area.impact;
  out->collisionStrength = im.stepStrength > 0.0f ? im.stepStrength : 0.0f;
  out->collisionSide = im.stepPoint[0];  // body frame: x is the right axis
  const float* e = p.suspExtension;
  // Turns radians into revolutions: a mean wheel speed of 62.8 gives about 10 turns, scaled by
  // 0.01 to 0.1.
  constexpr float kTurn = 0.15915494f;  // 1 / 2 pi
  out->roadA[0] = e[0] - e[1];
  out->roadA[1] = 0.5f * (e[0] + e[1]);
  out->roadA[2] = 0.5f * (p.wheels[0].omega + p.wheels[1].omega) * kTurn * 0.01f;
  out->roadB[0] = e[2] - e[3];
  out->roadB[1] = 0.5f * (e[2] + e[3]);
  out->roadB[2] = 0.5f * (p.wheels[2].omega + p.wheels[3].omega) * kTurn * 0.01f;
  std::memcpy(out->velocity, p.body.velocity, sizeof out->velocity);
}

FF_HANDLER* ff_GetHandler(uint32_t carIndex) {
  return carIndex < GAME_MAX_CARS ? g_handlers[carIndex] : nullptr;
}

uint32_t di_ResetFFDevice(INPUT_ID input) {
  IDirectInputDevice2W* d = DeviceOf(input);
  if (!d) return 0;
  DWORD state = 0;
  if (SUCCEEDED(d->GetForceFeedbackState(&state)) && (state & DIGFFS_ACTUATORSOFF))
    d->SendForceFeedbackCommand(DISFFC_SETACTUATORSON);
  DIPROPDWORD centre{{sizeof centre, sizeof(DIPROPHEADER), 0, DIPH_DEVICE}, 0};
  // The device's own centring force would add to the effects played here, so it is switched off.
  if (SUCCEEDED(d->GetProperty(DIPROP_AUTOCENTER, &centre.diph)) && centre.dwData != DIPROPAUTOCENTER_OFF) {
    centre.dwData = DIPROPAUTOCENTER_OFF;
    d->SetProperty(DIPROP_AUTOCENTER, &centre.diph);
  }
  DIPROPDWORD gain{{sizeof gain, sizeof(DIPROPHEADER), 0, DIPH_DEVICE}, DI_FFNOMINALMAX};
  d->SetProperty(DIPROP_FFGAIN, &gain.diph);
  return 1;
}

uint32_t di_CreateEffects(INPUT_ID input, FF_EFFECT* effects, uint32_t count) {
  IDirectInputDevice2W* d = DeviceOf(input);
  if (!d) return 0;
  // The callback skips records marked as created, so the marks must be cleared before the
  // enumeration.
  for (uint32_t i = 0; i < count; ++i) effects[i].created = 0;
  d->SendForceFeedbackCommand(DISFFC_RESET);
  CreateContext context{d, effects, count};
  if (FAILED(d->EnumEffects(OfferedEffect, &context, 0))) {
    LOG_ERROR("Couldn't enumerate force feedback effects.", nullptr, nullptr);
    return 0;
  }
  // Success means that the enumeration ran; an effect the device does not offer keeps created at 0
  // and is skipped later.
  return 1;
}

void di_StartEffect(FF_EFFECT* e, DWORD flags) {
  // The start flag is added only when the effect is not already running, since it would restart a
  // playing effect from its beginning on every update.
  DWORD status = 0;
  if (FAILED(e->effect->GetEffectStatus(&status)) || !(status & (DIEGES_PLAYING | DIEGES_EMULATED)))
    flags |= DIEP_START;
  e->effect->SetParameters(&e->description, flags);  // a failed update is ignored
}

uint32_t ff_Init() {
  for (uint32_t i = 0; i < game_CarCount && i < GAME_MAX_CARS && game_Globals.players; ++i) {
    CAR* car = &game_Globals.players[i];
    if (car->controller != CAR_HUMAN || !car->input.layout) continue;
    g_handlers[i] = nullptr;
    const INPUT_ID actuator = FindActuator(car->input.layout);
    if (!actuator) continue;
    auto* h = static_cast<FF_HANDLER*>(mem_Alloc(nullptr, sizeof(FF_HANDLER), alignof(FF_HANDLER)));
    if (!h) {
      LOG_ERROR("Couldn't allocate memory for ForceFeedback Handler.", nullptr, nullptr);
      return 0;
    }
    // Zeroing also sets the previous road values that the first update subtracts.
    std::memset(h, 0, sizeof *h);
    h->actuator = actuator;
    di_ResetFFDevice(actuator);
    FillEffects(h);
    // The result is not needed: the handler is kept either way, and updates touch only the effects
    // that were created.
    di_CreateEffects(actuator, h->effects, FF_EFFECTS);
    g_handlers[i] = h;
  }
  return 1;
}

void ff_Shutdown() {
  // Taking the slot by reference lets the loop clear it, so a second call finds nothing to
  // release.
  for (FF_HANDLER*& h : g_handlers) {
    if (!h) continue;
    for (FF_EFFECT& e : h->effects) {
      if (!e.created) continue;
      e.effect->Stop();
      e.effect->Release();
      e.effect = nullptr;
      e.created = 0;
    }
    mem_Free(h);
    h = nullptr;
  }
}

void ff_Stop(CAR* car) {
  const int32_t i = CarIndex(car);
  if (i < 0 || car->controller != CAR_HUMAN || !g_handlers[i]) return;
  // The effects stay created, so the next ff_Update can start them again.
  for (FF_EFFECT& e : g_handlers[i]->effects)
    if (e.created) e.effect->Stop();
}

void ff_Update(CAR* car, float dt) {
  const int32_t i = CarIndex(car);
  if (i < 0 || car->controller != CAR_HUMAN || !g_handlers[i]) return;
  FF_HANDLER* h = g_handlers[i];
  FF_CAR_INPUTS in;
  (g_reader ? g_reader : DefaultReader)(car, &in);

  FF_EFFECT* push = &h->effects[FF_EFFECT_PUSH];
  if (push->created && in.collisionStrength > kPushThreshold) {
    push->description.cAxes = 2;
    push->direction[0] = in.collisionSide > 0.0f ? 1000 : -1000;
    push->direction[1] = 0;
    // Strength starts at 0.3 just above the threshold and is full from 3650 on; an impact of 1400
    // gives 0.3 + 900 / 4500 = 0.5, a magnitude of 5000.
    float m = 0.3f + (in.collisionStrength - kPushThreshold) / 4500.0f;
    if (m > 1.0f) m = 1.0f;
    reinterpret_cast<DICONSTANTFORCE*>(push->parameters)->lMagnitude = static_cast<LONG>(m * kFull);
    di_StartEffect(push, DIEP_DIRECTION | DIEP_TYPESPECIFICPARAMS);
  }

  FF_EFFECT* road = &h->effects[FF_EFFECT_ROAD];
  float a[3], b[3];
  for (int k = 0; k < 3; ++k) {
    // The vibration follows the change since the last call, not the value itself. The previous
    // values advance even when dt is 0, so movement in such a frame is not counted later.
    a[k] = in.roadA[k] - h->previousRoadA[k];
    b[k] = in.roadB[k] - h->previousRoadB[k];
    h->previousRoadA[k] = in.roadA[k];
    h->previousRoadB[k] = in.roadB[k];
  }
  // A paused or first frame has no step to divide by: the vibration keeps
  // its last setting.
  if (road->created && dt > 0.0f) {
    // Dividing by dt makes this a rate that does not depend on the frame length. With dt 0.01 and
    // only a[1] = 0.05, the result is 6 * 0.05 - 0.025 = 0.275; the subtracted part silences small
    // movements.
    float m = (0.01f / dt) * std::sqrt((0.25f * a[0]) * (0.25f * a[0]) + (6.0f * a[1]) * (6.0f * a[1]) + a[2] * a[2]) +
              (0.0075f / dt) * Length(b) - 0.025f;
    const float v = Length(in.velocity);
    if (v < 2.0f) m *= 0.5f;
    m = m < 0.0f ? 0.0f : m > 1.0f ? 1.0f : m;
    // Standing still gives 80000 µs and a speed of 400 gives 60000 µs.
    double period = (0.08 - 0.00005 * static_cast<double>(v)) * 1000000.0;
    // The negated comparison also catches a period that is not a number, which would otherwise
    // reach the integer conversion.
    if (!(period >= kMinPeriodUs)) period = kMinPeriodUs;
    auto* p = reinterpret_cast<DIPERIODIC*>(road->parameters);
    p->dwPeriod = static_cast<DWORD>(period);
    p->dwMagnitude = static_cast<DWORD>(m * kFull);
    di_StartEffect(road, DIEP_TYPESPECIFICPARAMS);
  }

  FF_EFFECT* spring = &h->effects[FF_EFFECT_SPRING];
  if (spring->created) {
    auto* c = reinterpret_cast<DICONDITION*>(spring->parameters);
    c->lOffset = 0;
    // Replaces the 4000 set at creation with full strength from the first update on. Sending the
    // same values every frame also restarts the effect after ff_Stop.
    c->lPositiveCoefficient = c->lNegativeCoefficient = kFull;
    c->dwPositiveSaturation = c->dwNegativeSaturation = kFull;
    c->lDeadBand = 0;
    di_StartEffect(spring, DIEP_TYPESPECIFICPARAMS);
  }
}
