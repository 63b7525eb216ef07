/*
 * Remembers the current game track and the music volume, and passes requests on to the CD device
 * when the sound settings allow it. The volume starts at 0 and main_PlayCdMusic does nothing at 0,
 * so main_SetCdMusicVolume has to come first. A track asked for at volume 0 is not remembered and
 * must be asked for again.
 */
#include "PC/Source/Main/main_CdMusic.h"

#include "PC/Source/Main/main_Files.h"
#include "PC/Source/Sound/_cd.h"
#include "PC/Source/Sound/sdr_Mixer.h"
#include "Source/g_main.h"
#include "Source/g_prefs.h"

namespace {

int32_t gTrack = -1;
uint32_t gVolume = 0;

bool dataFromCd() { return (game_Globals.flags & GAME_FLAG_DATA_FROM_CD) != 0; }
bool cdAvailable() { return (game_Globals.prefs.soundFlags & PREFS_SOUND_CD_MUSIC) != 0; }

}  // namespace

int32_t main_CdMusicTrack() { return gTrack; }
uint32_t main_CdMusicVolume() { return gVolume; }

int main_PlayCdMusic(int32_t track) {
  if (main_SoundOff) return 1;
  if (dataFromCd()) return 0;
  if (track == gTrack) return 1;
  if (gVolume == 0) return 1;
  gTrack = track;
  if (!cdAvailable()) return 1;
  return cd_PlayTrack(static_cast<uint32_t>(track + 2), 1);
}

int main_StopCdMusic() {
  if (main_SoundOff) return 1;
  if (dataFromCd()) return 0;
  gTrack = -1;
  return cdAvailable() ? cd_Stop() : 1;
}

int main_SetCdMusicVolume(float volume) {
  if (main_SoundOff) return 1;
  if (dataFromCd()) return 0;
  // Written as a negated test so that NaN also becomes 0.
  if (!(volume > 0.0f)) volume = 0.0f;
  if (volume > 1.0f) volume = 1.0f;
  if (cdAvailable()) {
    sdr_CDVolumeSet(volume);
    // Truncated to whole percent: 0.5 gives 50, while 0.005 gives 0 and so blocks playing.
    gVolume = static_cast<uint32_t>(volume * 100.0f);
  }
  return 1;
}

uint32_t main_GetCdMusicStatus() {
  if (main_SoundOff) return 0;
  if (dataFromCd() || !cdAvailable()) return 0xFFFF;
  const uint32_t track = cd_GetPlayingTrack();
  return track == 0 ? 0xFFFF : track - 2;
}
