// Volume targets, co-driver comments and the audio frame of the race.
#include "Source/g_gamelogic_sound.h"

#include "Source/g_audio.h"
#include "Source/g_audio_update.h"
#include "Source/g_draw_fade.h"
#include "Source/g_draw_volume.h"
#include "Source/g_gamelogic.h"
#include "Source/g_gamelogic_comments.h"
#include "Source/g_gamelogic_run.h"
#include "Source/g_main.h"
#include "Source/g_script.h"
#include "Source/g_view.h"

namespace {
// Sets the four volume targets of the frame and lets the co-driver speak for the human cars that
// the views watch. game_SoundFrame stores the targets in event_State and audio_Levels first,
// because game_CommentFrame then plays at the stored speech volume; the update hook runs last.
// Samples and speech pauses go through g_hooks, or straight to the audio code where a hook is
// null.
GAME_SOUND_HOOKS g_hooks{};

void SpeechPause(float seconds) {
  if (g_hooks.speechPause) g_hooks.speechPause(seconds);
  else audio_SpeechPauseSet(seconds);
}

// The car view v's player watches; none without a player or a car.
CAR* Watched(uint32_t v) {
  const GAME_VIEW* view = game_Globals.views[v];
  if (!view || !view->camera.followed || !game_Globals.players) return nullptr;
  const uint32_t i = view->camera.followed->watchedCar;
  return i < game_CarCount ? &game_Globals.players[i] : nullptr;
}
}  // namespace

void game_SoundHooksSet(const GAME_SOUND_HOOKS* hooks) { g_hooks = hooks ? *hooks : GAME_SOUND_HOOKS{}; }

void game_SfxPlay(uint32_t flags, uint32_t sample, float volume) {
  if (g_hooks.sfxPlay) g_hooks.sfxPlay(flags, sample, volume);
  else audio_SfxPlay(flags, static_cast<uint16_t>(sample), volume, 1.0f, nullptr);
}

void game_SoundTargets(float out[4]) {
  const PREFS& p = game_Globals.prefs;
  const float g = 1.0f - draw_Fades.slide.target;
  const bool replayHidden = game_RaceMode == RACE_MODE_PLAYBACK && draw_Fades.replayDisplay.level >= 1.0f;
  // Music keeps 15 percent when the slide silences the rest: a slide target of 0.5 gives g = 0.5
  // and a music factor of 0.575.
  out[EVENT_VOLUME_MUSIC] = p.volumeMusic * (0.85f * g + 0.15f);
  out[EVENT_VOLUME_CARS] = p.volumeCars * g;
  out[EVENT_VOLUME_ENVIRONMENT] = p.volumeEnv * g;
  out[EVENT_VOLUME_SPEECH] = replayHidden ? 0.0f : p.volumeSpeech * g;
}

uint32_t game_CommentFrame(CAR* car, double dt) {
  // Drawn on every call, even with no comment pending, so the random sequence depends on the
  // number of calls and not on what is spoken.
  const uint32_t state = race_CommentRandomNext();
  CAR_PHYSICS& p = car->physics;
  p.commentPause -= static_cast<float>(dt);
  const uint32_t kind = p.commentKind;
  if (kind == RACE_COMMENT_NONE) return 0;
  p.commentKind = RACE_COMMENT_NONE;
  // A comment that comes too soon after the last is dropped, not delayed.
  const float drop = kind == RACE_COMMENT_STUCK ? RACE_COMMENT_DROP_STUCK : RACE_COMMENT_DROP;
  // The pause starts at 300 after a comment, so an ordinary one is dropped for the next 10 seconds
  // and a stuck one for 240. The range check protects the table lookup below.
  if (kind >= RACE_COMMENT_KINDS || p.commentPause > drop) return 0;
  SpeechPause(RACE_COMMENT_SPEECH_HOLD);
  const uint32_t r = (state >> 16) & 0x7FFFu;
  const uint32_t sample = RACE_COMMENT_SAMPLE_BASE + race_CommentTable[kind].sampleOffset[r % RACE_COMMENT_SAMPLES];
  game_SfxPlay(RACE_COMMENT_PLAY_FLAGS, sample, event_State.volumeTargets[EVENT_VOLUME_SPEECH]);
  p.commentPause = RACE_COMMENT_PAUSE;
  return sample;
}

void game_SoundFrame(double dt) {
  float* t = event_State.volumeTargets;
  game_SoundTargets(t);
  audio_Levels.musicTarget = t[EVENT_VOLUME_MUSIC];
  audio_Levels.carTarget = t[EVENT_VOLUME_CARS];
  audio_Levels.environmentTarget = t[EVENT_VOLUME_ENVIRONMENT];
  audio_Levels.speechTarget = t[EVENT_VOLUME_SPEECH];
  if (game_RaceMode != RACE_MODE_PLAYBACK) {
    const uint32_t views = game_Globals.viewCount < GAME_VIEW_COUNT ? game_Globals.viewCount : uint32_t(GAME_VIEW_COUNT);
    // The turn is per view: two views on the same human car run its pause down twice as fast.
    for (uint32_t v = 0; v < views; ++v) {
      CAR* car = Watched(v);
      if (car && car->controller == CAR_HUMAN) game_CommentFrame(car, dt);
    }
  }
  if (g_hooks.update) g_hooks.update(dt);
}
