// Co-driver comment choice and the scene's object sounds.
#include "Source/g_gamelogic_comments.h"

#include "Source/g_gamelogic.h"
#include "Source/g_main.h"

// Sample offsets from RACE_COMMENT_SAMPLE_BASE (284).
const RACE_COMMENT race_CommentTable[RACE_COMMENT_KINDS] = {
    {0, {0, 0, 0}},
    {64, {13, 17, 15}},   // 297, 301, 299
    {64, {16, 18, 14}},   // 300, 302, 298
    {32, {21, 20, 19}},   // 305, 304, 303
    {256, {10, 11, 12}},  // 294, 295, 296
    {256, {7, 8, 9}},     // 291, 292, 293
    {256, {1, 2, 4}},     // 285, 286, 288
    {64, {22, 23, 24}},   // 306, 307, 308
};

// One sequence serves every car and kind, so a roll's outcome depends on how many rolls came
// before it. The refusals in race_CommentRoll come before the draw and leave the sequence
// untouched.
uint32_t race_CommentRandom = RACE_COMMENT_SEED;
RACE_SOUND_HOOKS race_SoundHooks;

uint32_t race_CommentRandomNext() {
  race_CommentRandom = race_CommentRandom * 214013u + 2531011u;
  return race_CommentRandom;
}

void race_CommentRoll(CAR* car, uint32_t kind) {
  if (!car || car->controller != CAR_HUMAN || kind >= RACE_COMMENT_KINDS) return;
  if (car->physics.commentKind != RACE_COMMENT_NONE) return;
  if (kind == RACE_COMMENT_STUCK && (car->progress.flags & PROGRESS_FLAG_FINISHED)) return;
  // Bits 16 to 23 give 0 to 255, as the lowest bits of such a generator repeat quickly.
  // Probability 64 passes for 0 to 63, one roll in four; 256 passes every time and 0 never.
  const uint32_t r = (race_CommentRandomNext() >> 16) & 0xFFu;
  if (r < race_CommentTable[kind].probability) car->physics.commentKind = kind;
}

void race_CommentRollLink(void*, uint32_t carIndex, uint32_t kind) {
  if (!game_Globals.players || carIndex >= game_CarCount) return;
  race_CommentRoll(&game_Globals.players[carIndex], kind);
}

// The limit is tested by subtraction so that a huge n cannot wrap; the largest accepted n is 65535
// - 500 = 65035.
void race_ObjectSoundPlay(uint32_t n, uint32_t object) {
  // Effect numbers are 16 bits; the game audio plays those of its remap
  // table (objects 17, 21, 955 and 956 among them) and ignores the rest.
  if (n > RACE_OBJECT_SAMPLE_ID_MAX - RACE_OBJECT_SAMPLE_BASE) return;
  if (!race_SoundHooks.sfxPlay) return;
  float m[12];
  const float* position = nullptr;
  // Elements 9 to 11 hold the position. The pointer refers to the local array, so sfxPlay may use
  // it only during the call.
  if (object && race_SoundHooks.objectMatrix &&
      race_SoundHooks.objectMatrix(race_SoundHooks.context, object, m))
    position = &m[9];
  race_SoundHooks.sfxPlay(race_SoundHooks.context, RACE_OBJECT_SAMPLE_BASE + n,
                          game_Globals.prefs.volumeEnv, 1.0f, position);
}

void race_ObjectSoundUnload(uint32_t n) {
  if (n > RACE_OBJECT_SAMPLE_ID_MAX - RACE_OBJECT_SAMPLE_BASE || !race_SoundHooks.sampleUnload) return;
  race_SoundHooks.sampleUnload(race_SoundHooks.context, RACE_OBJECT_SAMPLE_BASE + n);
}
