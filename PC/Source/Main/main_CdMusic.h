// The game music on the CD, under the shell's conditions: no music with
// "No sound" chosen (main_SoundOff), none while the game's data comes from
// the CD itself (GAME_FLAG_DATA_FROM_CD: the drive is busy reading data),
// and none without a CD device (the "CD music" sound flag, set when the
// device opened).  Game track n is CD track n + 2 (track 1 holds data).
//
// GAME_FLAG_DATA_FROM_CD must be set only when the package was really
// opened from a CD root; a data root in the working folder is no reason to
// silence the music.
#pragma once

#include <cstdint>

// Plays game track n looping; 1 when nothing needed doing, 0 with the data
// on the CD or when the play failed.
int main_PlayCdMusic(int32_t track);
// Forgets the current track and stops the CD.
int main_StopCdMusic();
// Sets the CD line to volume (clamped to 0..1) and remembers it in percent.
int main_SetCdMusicVolume(float volume);
// The game track playing, 0xFFFF for none, 0 with the sound off.
uint32_t main_GetCdMusicStatus();

// The current game track (-1: none) and the remembered music volume in
// percent.
int32_t main_CdMusicTrack();
uint32_t main_CdMusicVolume();
