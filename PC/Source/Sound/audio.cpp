/*
 * Passes the game's sound calls to the driver in pSounder and owns the audio files loaded for the
 * track, the cars and the scripts. Driver results above zero become 1 and everything else 0, as
 * does a missing driver in most calls. A driver must be in pSounder before audio_InitPlatform,
 * which may replace it with the silent one. Loaded images stay in fixed slots until they are freed
 * or the slot is loaded again.
 */
#include "PC/Source/Sound/audio.h"

#include <cmath>
#include <cstdio>
#include <new>

#include "PC/Source/3DEngine/GeoEngine/GE_Types.h"
#include "PC/Source/Main/main_Files.h"
#include "PC/Source/Sound/sdr.h"
#include "PC/Source/Sound/sdr_Mixer.h"
#include "Source/g_Log.h"
#include "Source/g_main.h"

namespace {

constexpr uint32_t kRaceMode = 0x2;
enum { kCarSlots = 8, kScripts = 3 };

// One file image with its size. There is no destructor, so the memory goes back only through
// release.
struct Loaded {
  void* image = nullptr;
  uint32_t size = 0;
  void release() {
    file_Free(image);
    image = nullptr;
    size = 0;
  }
};

bool gMixerSaved = false;
AUDIO_PLATFORM_HOOKS gHooks{};
Loaded gTrack, gCars[kCarSlots], gScripts[kScripts];

// Callers test this before touching pSounder; the && in the one-line wrappers below keeps a null
// driver from being called.
bool haveDriver() {
  if (pSounder) return true;
  LOG_ERROR("pSounder == NULL", nullptr, nullptr);
  return false;
}

void* load(Loaded* slot, const char* name) {
  // The old image goes first, so pointers from an earlier load of this slot are dead even when the
  // new load fails.
  slot->release();
  slot->image = file_Load(name, &slot->size);
  if (!slot->image) slot->size = 0;
  return slot->image;
}

// The listener: the first view's camera in a race, else the identity.
GE_MATRIX listenerFrame(bool race) {
  GE_MATRIX frame;
  ge_MatrixIdentity(&frame);
  // A hook that returns false may have written part of the frame, so the identity is set again.
  if (race && gHooks.viewCamera && !gHooks.viewCamera(&frame)) ge_MatrixIdentity(&frame);
  return frame;
}

}  // namespace

// The hooks are copied, so the caller's structure need not outlive the call. Null clears them all,
// and each is tested before use.
void audio_SetPlatformHooks(const AUDIO_PLATFORM_HOOKS* hooks) { gHooks = hooks ? *hooks : AUDIO_PLATFORM_HOOKS{}; }

int audio_SampleLoadPlatform(AUDIO_NODE* node, uint32_t count, float minDistance, float maxDistance) {
  if (!haveDriver()) return 0;
  // Without the limit, a count of 256 would wrap to 0 voices in the cast.
  const uint8_t voices = static_cast<uint8_t>(count > 255 ? 255 : count);
  return pSounder->SampleLoad(node, voices, minDistance, maxDistance) > 0 ? 1 : 0;
}
int audio_SampleUnloadPlatform(AUDIO_NODE* node) { return haveDriver() && pSounder->SampleUnload(node) > 0 ? 1 : 0; }
int audio_PlayPlatform(AUDIO_NODE* node, const float* position) {
  return haveDriver() && pSounder->Play(node, position) > 0 ? 1 : 0;
}
int audio_StopPlatform(AUDIO_NODE* node) { return haveDriver() && pSounder->Stop(node) > 0 ? 1 : 0; }
int audio_IsPlayingPlatform(AUDIO_NODE* node) { return haveDriver() && pSounder->IsPlaying(node) > 0 ? 1 : 0; }
int audio_SetPitchPlatform(AUDIO_NODE* node, float pitch) {
  return haveDriver() && pSounder->SetPitch(node, pitch) > 0 ? 1 : 0;
}
int audio_SetVolumePlatform(AUDIO_NODE* node, float gain) {
  return haveDriver() && pSounder->SetVolume(node, gain) > 0 ? 1 : 0;
}

int audio_InitPlatform() {
  sdr_MixerVolumesSave();
  // Set before the driver check, so audio_ExitPlatform restores the volumes even when this
  // function returns 0.
  gMixerSaved = true;
  if (!haveDriver()) return 0;
  if (pSounder->SoundInit(gHooks.mainWindow ? gHooks.mainWindow() : nullptr) > 0) return 1;
  // The driver has reported why it cannot start and closed itself: the game
  // goes on without sound rather than not at all.
  LOG_WARNING("The sound device could not start; playing without sound.", nullptr, nullptr);
  sdr_DeleteSounder();
  pSounder = new (std::nothrow) SOUNDER_NONE();
  // Null here means the silent driver could not be allocated, the only way a failed device start
  // ends in 0.
  return pSounder ? 1 : 0;
}

int audio_ExitPlatform() {
  if (gMixerSaved) {
    sdr_MixerVolumesRestore();
    // Cleared so that a second exit does not restore the saved volumes over later changes.
    gMixerSaved = false;
  }
  if (!pSounder) {
    LOG_WARNING("Sound system not initiated", nullptr, nullptr);
    return 1;
  }
  return pSounder->SoundClose() > 0 ? 1 : 0;
}

int audio_UpdatePlatform(const float* carPosition, float frameTime, float stepValue, float engineSpeed) {
  if (!haveDriver()) return 0;
  // Outside a race the camera is not asked, and the driver gets the identity frame.
  const GE_MATRIX frame = listenerFrame((game_Globals.audioMode & kRaceMode) != 0);
  return pSounder->SoundUpdate(&frame, frameTime, stepValue, engineSpeed, carPosition) > 0 ? 1 : 0;
}

float audio_ListenerDistanceGet(const float* position) {
  if (!position) return 0.0f;
  // Asks for the race camera whatever the audio mode is; without one, the distance is measured
  // from the identity frame's position.
  const GE_MATRIX frame = listenerFrame(true);
  const float dx = position[0] - frame.position[0], dy = position[1] - frame.position[1],
              dz = position[2] - frame.position[2];
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

bool audio_TrackFilePath(uint32_t trackId, char* path, uint32_t size) {
  static const char* const kLocations[] = {"england", "indonesia", "italy", "usa", "sweden", "grancanaria"};
  static const char* const kTracks[] = {"short", "medium", "long",   "sbs",    "st1",    "st2",    "st3",   "st4",
                                        "st5",   "st6",    "extra1", "extra2", "extra3", "extra4", "extra5"};
  // The location is in the high 16 bits and counts from 1, the track is in the low 16 and counts
  // from 0: 0x00030004 is italy and st1, giving data\location\italy\st1\track.aut.
  const uint32_t location = trackId >> 16, track = trackId & 0xFFFF;
  if (location < 1 || location > 6) {
    LOG_ERROR("audio_LoadTrackPlatform-> Unknown location.", nullptr, nullptr);
    return false;
  }
  if (track > 14) {
    LOG_ERROR("audio_LoadTrackPlatform-> Unknown track.", nullptr, nullptr);
    return false;
  }
  std::snprintf(path, size, "data\\location\\%s\\%s\\track.aut", kLocations[location - 1], kTracks[track]);
  return true;
}

void* audio_LoadTrackPlatform(uint32_t trackId) {
  char path[128];
  if (!audio_TrackFilePath(trackId, path, sizeof path)) return nullptr;
  return load(&gTrack, path);
}

int audio_FreeTrackPlatform() {
  gTrack.release();
  return 1;
}

void* audio_LoadCarPlatform(uint32_t car, uint32_t slot) {
  // The car number only picks the file, with 7 giving car07, while the slot picks the storage. The
  // same car in two slots is therefore loaded twice.
  if (car > 99 || slot >= kCarSlots) {
    LOG_ERROR("audio_LoadCarPlatform-> Car or slot out of range.", nullptr, nullptr);
    return nullptr;
  }
  char path[64];
  std::snprintf(path, sizeof path, "data\\car\\car%02u\\car.aut", car);
  return load(&gCars[slot], path);
}

int audio_FreeCarPlatform(uint32_t, uint32_t slot) {
  // The slot alone decides what is freed; one out of range is ignored and still gives 1.
  if (slot < kCarSlots) gCars[slot].release();
  return 1;
}

void* audio_LoadScriptPlatform(uint32_t script) {
  static const char* const kScriptNames[kScripts] = {"", "data\\audio\\materials\\materials.aut",
                                                     "data\\audio\\audioscripts.bin"};
  if (script >= kScripts) {
    LOG_ERROR("audio_LoadScriptPlatform-> Script out of range.", nullptr, nullptr);
    return nullptr;
  }
  if (!kScriptNames[script][0]) return nullptr;
  return load(&gScripts[script], kScriptNames[script]);
}

int audio_FreeScriptPlatform(uint32_t script) {
  if (script < kScripts) gScripts[script].release();
  return 1;
}

uint32_t audio_ImageSize(const void* image) {
  if (!image) return 0;
  // Images are matched by their start address, so a pointer into the middle of one, or to a freed
  // one, finds no size and gives 0.
  if (image == gTrack.image) return gTrack.size;
  for (const Loaded& l : gCars)
    if (image == l.image) return l.size;
  for (const Loaded& l : gScripts)
    if (image == l.image) return l.size;
  return 0;
}
