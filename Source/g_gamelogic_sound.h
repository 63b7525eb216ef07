// The race's sound frame: the volume targets from the sound preferences and
// the display slide, the co-driver's comments for the humans the views
// watch, and the game audio's frame.
#pragma once

#include <cstdint>

struct CAR;

enum : uint32_t { RACE_COMMENT_PLAY_FLAGS = 0x20 };

// Seconds: the pause a spoken comment sets, the pauses above which a
// pending comment is dropped (stuck and the other kinds), and how long the
// pace notes are held back for a comment.
constexpr float RACE_COMMENT_PAUSE = 300.0f;
constexpr float RACE_COMMENT_DROP_STUCK = 60.0f;
constexpr float RACE_COMMENT_DROP = 290.0f;
constexpr float RACE_COMMENT_SPEECH_HOLD = 1.5f;

// What the sound frame plays through. A null member uses the game audio
// (audio_SfxPlay without position at pitch 1.0, audio_SpeechPauseSet);
// update is the game audio's frame with the listeners and the cars' sound
// states, which the platform side builds (none: no audio frame).
struct GAME_SOUND_HOOKS {
  void (*sfxPlay)(uint32_t flags, uint32_t sample, float volume);
  void (*speechPause)(float seconds);
  void (*update)(double dt);
};
// Installs the hooks (copied); null clears them.
void game_SoundHooksSet(const GAME_SOUND_HOOKS* hooks);
// A sample of the race without position at pitch 1.0, through the hooks.
void game_SfxPlay(uint32_t flags, uint32_t sample, float volume);

// The four volume targets (music, cars, environment, speech) of this frame
// into out: the preferences scaled by g = 1 - the display slide target,
// music by 0.85 g + 0.15; speech 0 in a playback while the race display
// over the replay is hidden.
void game_SoundTargets(float out[4]);

// The comment of a car the views watch, one view's turn: the generator
// advanced, the pause reduced by dt, and a pending comment spoken or
// dropped. Returns the sample spoken, 0 for none.
uint32_t game_CommentFrame(CAR* car, double dt);

// Every frame: the targets into the event's volume targets and the game
// audio's, outside a playback the comments of each view whose watched car
// is human, then the audio frame.
void game_SoundFrame(double dt);
