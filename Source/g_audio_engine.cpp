/*
 * Drives one car's engine slots for a frame. audio_CarEngineUpdate puts the car, its state and
 * then the slot in turn into audio_Current, and the short accessors and slot handlers read them
 * from there, so a handler works only once those are set. runSlot picks a handler by the node's
 * soundType; it starts, keeps or fades the sound and sets its gain. Slots that are playing
 * afterwards go through audio_InstanceModulate, which turns gain, curves and fades into the real
 * volume and pitch. Surface sounds and the damage crunch follow at the same car level.
 */
#include "Source/g_audio_engine.h"

#include <cmath>

#include "PC/Source/Sound/audio.h"
#include "Source/g_audio_surface.h"

float audio_CarLevel = 1.0f;

namespace {

// The bits live in the instance's state and mean something different to each handler: kPending is
// a shift in progress for hardThrottle, a running delay for turbo, and a chosen flutter for whine.
enum : uint8_t { kPending = 0x1, kGate = 0x2, kWhinePhase = 0x10 };

SOUND_INSTANCE* cur() { return audio_Current.instance; }
AUDIO_NODE* node() { return audio_Current.instance->node; }
// Reads the stored flag, which stays set after a sample has run out until audio_InstanceStopIfDone
// asks the platform.
bool playing() { return node()->flags & AUDIO_NODE_PLAYING; }
bool watched() { return audio_Current.car->viewMode != AUDIO_VIEW_UNWATCHED; }
bool inside() { return audio_Current.car->viewMode == AUDIO_VIEW_INSIDE; }
float thr() { return audio_Current.car->throttle; }
float prev() { return audio_Current.car->previousThrottle; }
uint8_t flags() { return audio_Current.state->engineFlags; }
float rpm() { return audio_Current.state->rpm; }
// Five possible steps, from -0.02 to 0.02, added to the pitch after the curves.
void jitter() { cur()->pitchOffset = float(audio_RandRange(-2, 2)) * 0.01f; }
void stop() { audio_SoundStop(node()); }
// Starts at once, without the fade-in.
void playNow() {
  // A successful play sets the fade-in flag, and audio_InstanceModulate would ramp the volume from
  // it; a failed play leaves nothing to clear.
  if (audio_InstancePlay(cur())) node()->flags &= ~uint32_t(AUDIO_NODE_FADING_IN);
}

// Types 4 (loop false) and 5 (loop true) use the same timer in opposite ways: the first sounds for
// the second after the throttle opens and then fades, the second waits out that second and then
// comes in.
void hardThrottle(bool loop, float dt) {
  SOUND_INSTANCE* i = cur();
  if (flags() & CAR_SOUND_SHIFT_UP) {
    i->state |= kPending;
  } else if (i->state & kPending) {
    // The end of an upshift turns into one pending retrigger, taken below on the first frame with
    // throttle.
    i->state = uint8_t((i->state & ~kPending) | kGate);
  }
  if (thr() == 0.0f || (i->state & kPending)) {
    audio_InstanceFade();
    return;
  }
  if (prev() == 0.0f || (i->state & kGate)) {
    const bool afterShift = (i->state & kGate) && prev() != 0.0f;
    if (!loop) stop();
    // After a shift, an envelope whose third value is 0 gives -0.1: the one-shot then stays silent
    // and the loop starts without its wait. With no envelope the value is 0.5, so the full second
    // applies.
    i->timer = afterShift && audio_EnvelopeParamGet(i, 3) == 0.0f ? -0.1f : 1.0f;
    i->gain = 0.5f + 0.5f * thr();
    i->state &= uint8_t(~kGate);
  }
  if (!loop) {
    if (i->timer >= 0.0f) audio_InstanceUpdate();
    if (playing()) {
      jitter();
      // Set again here because starting a sound resets its gain to 1. Throttle 0.6 gives 0.8.
      i->gain = 0.5f + 0.5f * thr();
      if (i->timer >= 0.0f) i->timer -= dt;
      else audio_InstanceFade();
    }
  } else {
    if (i->timer > 0.0f) i->timer -= dt;
    else audio_InstanceUpdate();
    if (playing()) {
      jitter();
      i->gain = 0.5f + 0.5f * thr();
    }
  }
}

// Sounds once after the throttle closes, following a random delay; opening the throttle fades it
// and drops a delay still running.
void turbo(float dt) {
  SOUND_INSTANCE* i = cur();
  if (thr() != 0.0f) {
    audio_InstanceFade();
    i->state &= uint8_t(~kPending);
    return;
  }
  if (playing()) {
    audio_InstanceStopIfDone();
    i->state &= uint8_t(~kPending);
    return;
  }
  // The rev window counts just on the frame the throttle closes; from then on kPending keeps the
  // gate open, even if the revs leave the window.
  const bool gate = (rpm() > 3000.0f && rpm() < 10000.0f && prev() != 0.0f) || (i->state & kPending);
  if (!gate) return;
  if (!(i->state & kPending)) {
    // A delay of 0.80 to 1.60 seconds.
    i->timer = float(audio_RandRange(80, 160)) * 0.01f;
    i->state |= kPending;
    return;
  }
  i->timer -= dt;
  if (i->timer < 0.0f) {
    i->state &= uint8_t(~kPending);
    audio_InstanceUpdate();
    // Must follow the update, since a start sets the gain to 1; the result is 0.85 to 1.00.
    i->gain = float(audio_RandRange(0, 15) + 85) * 0.01f;
  }
}

void boom(float dt) {
  SOUND_INSTANCE* i = cur();
  if (thr() != 0.0f) {
    audio_InstanceFade();
    i->state &= uint8_t(~kPending);
    return;
  }
  if (flags() & CAR_SOUND_IDLE) {
    stop();
    return;
  }
  audio_Current.state->backfireBits |= 0x2;
  // Arms the delay of 0.15 to 0.25 seconds once per lift-off; while kPending is set it is not
  // drawn again.
  if (prev() != 0.0f || (i->state & kPending)) {
    i->state &= uint8_t(~kGate);
    if (!(i->state & kPending)) {
      i->timer = float(audio_RandRange(15, 25)) * 0.01f;
      i->state |= kPending | kGate;
    }
  }
  // The timer keeps falling below zero after the delay, so while the throttle stays closed and the
  // engine is not idling, a boom that has ended is followed by another variant without a new wait.
  i->timer -= dt;
  if (playing()) audio_InstanceStopIfDone();
  const bool closed = i->timer >= 0.0f || playing();
  if (!closed) {
    audio_InstanceNewVariant(i);
    audio_InstanceUpdate();
    i->state &= uint8_t(~kPending);
  } else {
    audio_InstanceStopIfDone();
  }
}

// Follows the throttle, and on an upshift may flutter between silence and a louder level for at
// least 0.4 seconds.
void whine(float dt) {
  SOUND_INSTANCE* i = cur();
  const float base = 0.5f + 0.5f * thr();
  if (thr() == 0.0f) {
    audio_InstanceFade();
    i->gain = base;
  } else {
    audio_InstanceUpdate();
  }
  if (!playing()) return;
  // The timer keeps the flutter going after a short shift flag has dropped; a longer shift keeps
  // it going by the flag.
  if ((flags() & CAR_SOUND_SHIFT_UP) || i->timer > 0.0f) {
    if (!(i->state & kGate)) {
      i->state |= kGate | kWhinePhase;
      const int r = audio_RandRange(0, 9);
      // Above gear 2 the flutter is chosen for draws 3 to 9, seven in ten; otherwise for 0 to 2,
      // three in ten. kGate stops a second draw during the same shift.
      if (audio_Current.state->gear > 2 ? r > 2 : r < 3) i->state |= kPending;
      i->timer = 0.4f;
      // A negative value makes the first flip happen on this very frame.
      i->secondTimer = -0.1f;
    }
    if (i->state & kPending) {
      if (i->secondTimer < 0.0f) {
        i->secondTimer = float(audio_RandRange(4, 8)) * 0.01f;
        // The phase bit starts set, so the flutter opens with silence, then 1.3 times the base,
        // changing over after 0.04 to 0.08 seconds.
        i->gain = (i->state & kWhinePhase) ? 0.0f : base * 1.3f;
        i->state ^= kWhinePhase;
      }
      i->secondTimer -= dt;
    }
    i->timer -= dt;
  } else {
    i->state &= uint8_t(~(kPending | kGate));
    i->gain = base;
  }
}

// Starts on the one frame where the throttle closes; later frames leave it to play out. The speed
// test ignores direction.
void chatter() {
  if (thr() != 0.0f) {
    audio_InstanceFade();
    return;
  }
  if (prev() != 0.0f && rpm() > 1500.0f && std::fabs(audio_Current.state->roadSpeed) > 18.0f) audio_InstanceUpdate();
}

void bigBoom(float dt) {
  SOUND_INSTANCE* i = cur();
  if (rpm() < 1700.0f || thr() != 0.0f) {
    if (rpm() < 1700.0f) audio_InstanceStopIfDone();
    i->state &= uint8_t(~kPending);
    return;
  }
  if (!(i->state & kPending)) {
    i->state |= kPending;
    // Revs must stay at 1700 or more with the throttle closed for 0.2 seconds before the first
    // draw.
    i->timer = 0.2f;
  }
  i->timer -= dt;
  if (i->timer > 0.0f) return;
  audio_InstanceStopIfDone();
  // The envelope's third value is a percentage here: 30 beats the draws 0 to 29, so 30 in 100. A
  // lost draw, or a boom still sounding, waits another 0.2 seconds.
  if (!playing() && audio_EnvelopeParamGet(i, 3) > float(audio_RandRange(0, 99))) {
    audio_InstanceNewVariant(i);
    audio_Current.state->backfireBits |= 0x1;
    playNow();
  } else {
    i->timer = 0.2f;
  }
}

void runSlot(float dt) {
  SOUND_INSTANCE* i = cur();
  const uint8_t f = flags();
  // Types 1 and 2 need opposite throttle states, so one fades while the other comes in. The types
  // guarded by watched() are not driven for an unwatched car.
  switch (node()->soundType) {
    case 1:
      if (!(f & CAR_SOUND_SHIFT_UP) && thr() != 0.0f) audio_InstanceUpdate();
      else audio_InstanceFade();
      if (playing()) jitter();
      break;
    case 2:
      if (thr() == 0.0f && !(f & CAR_SOUND_IDLE)) audio_InstanceUpdate();
      else audio_InstanceFade();
      break;
    case 3:
      if (f & CAR_SOUND_IDLE) audio_InstanceUpdate();
      else audio_InstanceFade();
      break;
    case 4: hardThrottle(false, dt); break;
    case 5: hardThrottle(true, dt); break;
    case 6: if (watched()) turbo(dt); break;
    case 7: if (watched()) boom(dt); break;
    case 8: whine(dt); break;
    case 9: chatter(); break;
    case 10: bigBoom(dt); break;
    case 11: if (watched()) audio_EngineGearBoomsUpdate(dt); break;
    case 12: if (watched()) audio_EngineGearChangeUpdate(dt); break;
    case 13: if (watched()) audio_EngineHandbrakeUpdate(dt); break;
    default: break;
  }
  (void)i;
}

}  // namespace

void audio_EngineGearBoomsUpdate(float) {
  SOUND_INSTANCE* i = cur();
  if (!(flags() & (CAR_SOUND_SHIFT_UP | CAR_SOUND_SHIFT_DOWN)) || thr() == 0.0f) {
    audio_InstanceStopIfDone();
    return;
  }
  // The same 0 to 99 draw as in bigBoom, but taken again on each frame of the shift while nothing
  // plays, so longer shifts are likelier to bang.
  if (!playing() && audio_EnvelopeParamGet(i, 3) > float((audio_Rand() * 100) >> 15)) {
    audio_InstanceNewVariant(i);
    audio_Current.state->backfireBits |= 0x1;
    playNow();
  }
}

void audio_EngineGearChangeUpdate(float) {
  SOUND_INSTANCE* i = cur();
  const bool shifting = flags() & (CAR_SOUND_SHIFT_UP | CAR_SOUND_SHIFT_DOWN);
  // kPending latches the shift: one sound per shift however many frames it lasts, and the latch
  // opens once both shift flags are down.
  if (shifting && !(i->state & kPending)) {
    stop();
    node()->volume = inside() ? 0.55f : 0.45f;
    node()->pan = inside() ? 0.2f : 0.0f;
    playNow();
    i->state |= kPending;
  } else if (!shifting) {
    i->state &= uint8_t(~kPending);
    if (playing()) audio_InstanceStopIfDone();
  }
}

void audio_EngineHandbrakeUpdate(float dt) {
  SOUND_INSTANCE* i = cur();
  if (flags() & CAR_SOUND_HANDBRAKE) {
    // The timer serves as a latch here, 0 for released and 1 for pulled, so holding the handbrake
    // does not restart the sound.
    if (i->timer == 0.0f) {
      stop();
      node()->volume = inside() ? 0.6f : 0.3f;
      node()->pan = inside() ? 0.2f : 0.0f;
      playNow();
      i->envelopeTimer = 0.0f;
      i->timer = 1.0f;
    }
    return;
  }
  i->timer = 0.0f;
  if (!playing()) return;
  const float t = i->envelopeTimer;
  // A release ramp of 0.08 seconds: gain 1 at t = 0, 0.5 at 0.04, 0 at 0.08. envelopeTimer is free
  // to serve as its clock because playNow leaves no fade running.
  i->gain = (0.08f - t) * 12.5f;
  i->envelopeTimer = t + dt;
  if (i->envelopeTimer >= 0.08f) stop();
}

void audio_CarEngineUpdate(CAR_AUDIO* car, CAR_SOUND_STATE* state, bool far, float dt) {
  audio_Current.car = car;
  audio_Current.state = state;
  // Cleared first, since the handlers below add this frame's bits.
  state->backfireBits = 0;
  const float level = audio_CarLevel;
  // The global is lowered for an unwatched car and put back at the end; otherwise a second such
  // car would get 0.81 of the level.
  if (car->viewMode == AUDIO_VIEW_UNWATCHED) audio_CarLevel = level * 0.9f;
  for (uint8_t s = 0; s < car->engineSlotCount && s < AUDIO_ENGINE_SLOTS; ++s) {
    SOUND_INSTANCE* i = &car->engine[s];
    if (!i->node) continue;
    audio_Current.instance = i;
    if (far) audio_InstanceFade();
    else runSlot(dt);
    if (i->node->flags & AUDIO_NODE_PLAYING) {
      float v = audio_CarLevel;
      // Without an envelope the fifth value is 1, so the inside view then changes nothing.
      if (inside()) v *= audio_EnvelopeParamGet(i, 5);
      // The built-in slots keep the gain their handlers set.
      audio_InstanceModulate(i, v, dt);
    }
  }
  audio_CarSurfacesSound(car, car->viewMode != AUDIO_VIEW_UNWATCHED, audio_CarLevel, dt);
  if (state->damageBits != car->damageBitsSeen) {
    // Bits that differ either way count, and 0x5 wins over 0xA. Seen 0x1 and now 0x3 gives 0x2, so
    // sample 206.
    const uint32_t changed = state->damageBits ^ car->damageBitsSeen;
    const uint16_t sample = (changed & 0x5) ? 205 : (changed & 0xA) ? 206 : 207;
    // At the latest impact (the slot it filled last), else at the scrape.
    const uint32_t latest = car->impactSlotsUsed;
    const float* at = latest >= 1 && latest <= 2 ? car->impactPoints[latest - 1] : car->frictionPoint;
    audio_SfxPlay(0x10, sample, 0.85f * audio_CarLevel, 1.0f, at);
    car->damageBitsSeen = state->damageBits;
  }
  audio_CarLevel = level;
}
