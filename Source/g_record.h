// Saved replays: copies of the temporary replay ("$Temp$.KC" in the
// recordings folder) under names of the player's choosing with the
// extension ".KCD", the list of them built at start-up (newest first),
// and the copy of a saved replay back to the temporary replay.
#pragma once

#include <cstdint>

#include "Source/g_replay.h"

class ZPK310_FileHandler;

enum { RECORD_NAME_SIZE = 24, RECORD_PATH_SIZE = 512, RECORD_SAVE_NAMES = 100 };

struct REPLAY_INFO {
  char name[RECORD_NAME_SIZE];
  char path[RECORD_PATH_SIZE];
  char driver[RECORD_NAME_SIZE];
  uint32_t saveTime;   // seconds since 1970
  uint32_t track;      // location << 16 | track number
  uint32_t raceTime;   // the first car's
  uint32_t bestLap;
  uint8_t light;
  uint8_t reverse;     // 4 when the race ran in reverse, else 0
  REPLAY_INFO* next;
};

// The first node of the replay list, none when empty.
extern REPLAY_INFO* record_List;

// The temporary replay's name in the game's form: "<PathRecordings>\$Temp$.KC",
// "$Temp$.KC" when the preference is empty (a static buffer).
const char* replay_TempNamePlatform();
// The file object the records use: the shell's disk object, else one of
// their own.
ZPK310_FileHandler* record_Files();

// Builds the list from the recordings folder (made when missing); the
// replay module then records into and plays from the temporary replay there.
void record_Init();
void record_FreeList();
// Saves the temporary replay under a name made from text. 1, or 0 after a report.
int record_SaveReplay(const char* text);
// Copies a saved replay to the temporary replay; a file that is no replay
// is refused before anything is written. 1, or 0 after a report.
int record_LoadAsTemporary(const char* name);
// The file name record_SaveReplay makes from text for suffix n (-1: none):
// letters and digits kept, blanks as '_', the rest dropped ("Replay" when
// nothing is left), then n and ".KCD".
void record_SaveName(const char* text, int32_t n, char* out, uint32_t size);
