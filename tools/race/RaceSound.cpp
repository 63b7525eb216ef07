#include "tools/race/RaceSound.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "Host/Audio/HostAudioMixer.h"
#include "Host/Audio/HostAudioNull.h"
#include "PC/Source/Basic/ZPK310_PakFileHandler.h"
#include "PC/Source/Game/game_RaceSound.h"
#include "PC/Source/Main/main_Files.h"
#include "PC/Source/Sound/audio.h"
#include "PC/Source/Sound/sdr.h"
#include "PC/Source/Sound/sdr_ds.h"
#include "Source/g_Log.h"
#include "Source/g_String.h"
#include "Source/g_audio_instance.h"
#include "Source/g_audio_update.h"
#include "Source/g_gamelogic.h"
#include "Source/g_draw_volume.h"
#include "Source/g_gamelogic_run.h"
#include "Source/g_gamelogic_sound.h"
#include "Source/g_main.h"
#include "Source/g_prefs.h"
#include "Source/g_view.h"
#include "PC/Source/Main/main_Databases.h"
#include "tools/databuild/BuildFile.h"
#include "tools/databuild/WaveWrite.h"
#include "tools/pack/PackTool.h"

namespace {

constexpr uint32_t kRate = 32000, kTicksPerFrame = 4;  // 160 ticks/s: 25 ms frames
constexpr uint32_t kFrameSamples = kRate * kTicksPerFrame / 160;

// The sound driver named by its list name or short name, created into
// pSounder; false with a message.
bool createDriver(const std::string& name, std::string* error) {
  static const char* const kShort[][2] = {{"ds", "Direct Sound"},       {"ds3d", "Direct Sound 3D"},
                                          {"a12", "Aureal 3D 1.2"},     {"a20", "Aureal 3D 2.0"},
                                          {"eax", "Creative Labs EAX"}, {"none", "No sound"}};
  std::string wanted = name.empty() ? "Direct Sound" : name;
  for (const auto& alias : kShort)
    if (string_EqualNoCase(wanted.c_str(), alias[0])) wanted = alias[1];
  char* list = nullptr;
  sdr_EnumDrivers(&list);
  int index = 0;
  std::string present;
  for (const char* at = list; *at; at += std::strlen(at) + 1, ++index) {
    if (string_EqualNoCase(at, wanted.c_str())) return sdr_CreateSounder(index) == 1;
    present += std::string(present.empty() ? "" : ", ") + at;
  }
  *error = "no sound driver \"" + wanted + "\" on this machine (present: " + present + ")";
  return false;
}

// What the race run's sound hooks work with: the race's frames are heard
// from the countdown on, as the game hears them.
struct RENDER {
  const RACERUN_SETUP* race;
  uint32_t cars = 0;
  bool started = false;
  std::vector<float> mix;
  std::vector<int16_t> pcm;
  uint64_t rendered = 0;  // sample frames
  bool live = false;      // the output device pulls the mix itself
};
RENDER* gRender = nullptr;

// The game's race sound set-up of the track and the cars, once the race
// run has its cars (the headless run's loader loads no sound).
void start(RENDER* r) {
  r->started = true;
  r->cars = game_CarCount < AUDIO_MAX_CARS ? uint32_t(game_CarCount) : uint32_t(AUDIO_MAX_CARS);
  const TRACK_INFO* track = main_TrackGet(r->race->track);
  game_RaceSoundTrackInit(track ? track->trackId : 0, r->cars);
  for (uint32_t i = 0; i < r->cars; ++i) {
    const CAR_DATA* data = game_Globals.players[i].physics.carData;
    game_RaceSoundCarInit(data ? data->carId : 0, i);
  }
}

// The game's audio frame of the race, then, for a recording, the mix of
// the ticks run since the last frame.
void audioFrame(double dt) {
  RENDER* r = gRender;
  if (!r->started) start(r);
  game_RaceSoundFrame(dt);
  const uint64_t due = uint64_t(game_Globals.tickCounter) * kRate / 160;
  while (!r->live && r->rendered < due) {
    const uint32_t n = uint32_t(std::min<uint64_t>(due - r->rendered, kFrameSamples));
    hostaudio_Render(r->mix.data(), n);
    for (uint32_t k = 0; k < 2 * n; ++k)
      r->pcm.push_back(int16_t(std::lrint(std::fmax(-1.0f, std::fmin(1.0f, r->mix[k])) * 32767)));
    r->rendered += n;
  }
}

// The countdown calls and the start signal, at the speech level.
void sfxPlay(uint32_t sample) { audio_SfxPlay(0, uint16_t(sample), audio_Levels.speechTarget, 1.0f, nullptr); }

// The co-driver's words, comments and countdown come from the language
// pack beside the data: <data root>/Languages/English.KTLanguage.
bool openLanguage(const std::string& package, ZPK310_PakFileHandler* language) {
  const std::filesystem::path languagePath =
      std::filesystem::path(package).parent_path().parent_path() / "Languages" / "English.KTLanguage";
  if (pack_Open(language, languagePath.c_str(), true, nullptr) == PACK_OK) return true;
  LOG_WARNING("kt_race: no language pack, the race is heard without the co-driver: ", languagePath.c_str(),
              nullptr);
  return false;
}

// The windowed race's sound.
struct LIVE {
  ZPK310_PakFileHandler pack, language;
  MAIN_FILE_OBJECTS saved;
  RACERUN_SETUP race;
  RENDER render;
};
LIVE* gLive = nullptr;

}  // namespace

int racesound_LiveBegin(const RACERUN_SETUP& race, const std::string& package, int32_t listener,
                        GAME_RACE_HOOKS* hooks, std::string* error) {
  racesound_LiveEnd();
  LIVE* live = new LIVE;
  if (pack_Open(&live->pack, package.c_str(), true, stderr) != PACK_OK) {
    *error = "can't open the data package " + package;
    delete live;
    return 0;
  }
  const bool haveLanguage = openLanguage(package, &live->language);
  live->saved = main_Files;
  main_Files.mainPack = &live->pack;
  main_Files.languagePack = haveLanguage ? &live->language : nullptr;
  live->race = race;
  live->render.race = &live->race;
  live->render.live = true;
  gLive = live;
  gRender = &live->render;
  pSounder = sdr_CreateDS();
  game_RaceSoundInstall(true);
  game_RaceSoundListenerCarSet(listener);
  if (!pSounder || !audio_Init()) {
    *error = "the game audio did not start";
    racesound_LiveEnd();
    return 0;
  }
  hooks->soundFrame = game_SoundFrame;
  hooks->sfxPlay = sfxPlay;
  const GAME_SOUND_HOOKS sound{nullptr, nullptr, audioFrame};
  game_SoundHooksSet(&sound);
  // The player's volumes, as the game starts with them (the defaults when
  // no settings were read).
  const PREFS& p = game_Globals.prefs;
  if (p.volumeMusic == 0.0f && p.volumeCars == 0.0f && p.volumeEnv == 0.0f && p.volumeSpeech == 0.0f)
    prefs_VolumeDefaults();
  draw_VolumeTargetsSet();
  return 1;
}

void racesound_LiveEnd() {
  LIVE* live = gLive;
  if (!live) return;
  gLive = nullptr;
  gRender = nullptr;
  game_Globals.audioMode = 0;
  audio_Exit();
  game_RaceSoundInstall(false);
  game_RaceSoundListenerCarSet(-1);
  sdr_DeleteSounder();
  main_Files = live->saved;
  delete live;
}

int racesound_Render(const RACERUN_SETUP& race, const RACESOUND_SETUP& sound, std::string* error) {
  ZPK310_PakFileHandler pack;
  if (pack_Open(&pack, sound.package.c_str(), true, stderr) != PACK_OK) {
    *error = "can't open the data package " + sound.package;
    return 0;
  }
  ZPK310_PakFileHandler language;
  const bool haveLanguage = openLanguage(sound.package, &language);
  const MAIN_FILE_OBJECTS saved = main_Files;
  main_Files.mainPack = &pack;
  main_Files.languagePack = haveLanguage ? &language : nullptr;
  hostaudio_NullSetDevice(true, kRate);
  if (!createDriver(sound.driver, error)) {
    main_Files = saved;
    return 0;
  }
  const bool silent = dynamic_cast<SOUNDER_NONE*>(pSounder) != nullptr;
  game_RaceSoundInstall(true);
  game_RaceSoundListenerCarSet(sound.listener);
  audio_RandSeed(1);  // the same race sounds the same every time
  RENDER render;
  render.race = &race;
  render.mix.resize(size_t(kFrameSamples) * 2);
  gRender = &render;
  RACERUN_SESSION* session = nullptr;
  // The recording is heard at full level without music: it is the measure
  // of what the race sounds like.
  const PREFS savedPrefs = game_Globals.prefs;
  PREFS& prefs = game_Globals.prefs;
  prefs.volumeMusic = 0.0f;
  prefs.volumeCars = prefs.volumeEnv = prefs.volumeSpeech = 1.0f;
  draw_VolumeTargetsSet();
  const GAME_SOUND_HOOKS soundHooks{nullptr, nullptr, audioFrame};
  game_SoundHooksSet(&soundHooks);
  auto finish = [&](int ok) {
    if (session) racerun_End(session, nullptr);
    game_Globals.prefs = savedPrefs;
    gRender = nullptr;
    game_Globals.audioMode = 0;
    audio_Exit();
    game_RaceSoundInstall(false);
    game_RaceSoundListenerCarSet(-1);
    sdr_DeleteSounder();
    main_Files = saved;
    return ok;
  };
  if (!pSounder || !audio_Init()) {
    *error = "the game audio did not start";
    return finish(0);
  }
  if (!silent && dynamic_cast<SOUNDER_NONE*>(pSounder)) {
    *error = "the sound driver did not start";
    return finish(0);
  }
  GAME_RACE_HOOKS hooks = race.hooks ? *race.hooks : GAME_RACE_HOOKS{};
  hooks.soundFrame = game_SoundFrame;
  hooks.sfxPlay = sfxPlay;
  RACERUN_SETUP heard = race;
  heard.hooks = &hooks;
  session = racerun_Begin(heard, error, 0);
  if (!session) return finish(0);
  const uint32_t end = RACE_COUNTDOWN_TICKS + uint32_t(sound.seconds * 160.0f);
  while (game_Globals.tickCounter < end)
    if (racerun_Ticks(session, std::min(kTicksPerFrame, end - game_Globals.tickCounter)) == 0) break;
  const std::vector<uint8_t> wav = databuild_WaveFile(render.pcm.data(), uint32_t(render.pcm.size() / 2), 2, kRate);
  if (!databuild_WriteFile(sound.wavPath, wav.data(), wav.size())) {
    *error = "can't write " + sound.wavPath;
    return finish(0);
  }
  return finish(1);
}
