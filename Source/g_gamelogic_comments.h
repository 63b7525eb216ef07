// Co-driver comments: the physics reports an event of a kind for a car, and
// a roll of the comment generator decides whether a comment of that kind
// becomes the human car's pending comment (the race's sound frame speaks
// it). Also the sounds that the track's scene asks objects to play.
#pragma once

#include <cstdint>

struct CAR;

enum {
  RACE_COMMENT_NONE = 0,
  RACE_COMMENT_SLOW = 1,         // slow with the wheels on the ground
  RACE_COMMENT_UPSIDE_DOWN = 2,
  RACE_COMMENT_DAMAGE = 3,
  RACE_COMMENT_STUCK = 7,        // stuck for 20 s
  RACE_COMMENT_KINDS = 8,
  RACE_COMMENT_SAMPLES = 3,
  RACE_COMMENT_SAMPLE_BASE = 284  // a comment's sample is the base + its offset
};

struct RACE_COMMENT {
  uint16_t probability;  // out of 256
  uint16_t sampleOffset[RACE_COMMENT_SAMPLES];
};
extern const RACE_COMMENT race_CommentTable[RACE_COMMENT_KINDS];

// The comment generator (shared with the sound frame that speaks the
// comments): state x 214013 + 2531011, started once per run.
enum : uint32_t { RACE_COMMENT_SEED = 0x24324u };
extern uint32_t race_CommentRandom;
// Advances the generator and returns the new state.
uint32_t race_CommentRandomNext();

// A comment event of a kind for a car: only a human car without a pending
// comment rolls; a finished car gets no stuck comment.
void race_CommentRoll(CAR* car, uint32_t kind);
// The same for car index carIndex of the player array, in the form of the
// race links' comment callback (context unused).
void race_CommentRollLink(void* context, uint32_t carIndex, uint32_t kind);

// Sound services of the race (the sound subsystem fills them; none set:
// nothing is played). position is null for a sound without a place.
struct RACE_SOUND_HOOKS {
  void* context;
  void (*sfxPlay)(void* context, uint32_t sample, float volume, float pitch,
                  const float* position);
  // The object's matrix; 0 when the object has none.
  int (*objectMatrix)(void* context, uint32_t object, float matrix[12]);
  // Releases a sample the race no longer plays.
  void (*sampleUnload)(void* context, uint32_t sample);
};
extern RACE_SOUND_HOOKS race_SoundHooks;

enum { RACE_OBJECT_SAMPLE_BASE = 500, RACE_OBJECT_SAMPLE_ID_MAX = 0xFFFF };

// Plays sample 500 + n at the environment volume and pitch 1.0, at the
// object's position, or without position when object is 0 or has no
// matrix. Numbers past the 16-bit effect identifiers are not played (the
// game audio maps effects of 500 and up through its remap table).
void race_ObjectSoundPlay(uint32_t n, uint32_t object);
// Releases object n's sample 500 + n (none past the 16-bit identifiers).
void race_ObjectSoundUnload(uint32_t n);
