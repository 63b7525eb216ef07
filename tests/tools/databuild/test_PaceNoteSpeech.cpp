// The co-driver heard end to end: the demo data's track.aut pace notes and
// the language pack's words, played by the game audio through the
// DirectSound driver over the null output while a car's race progress
// passes the notes' triggers. Speech sounds right after each trigger and
// not before the first. KT_PACENOTE_WAV=<file> keeps the mix for listening.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "Host/Audio/HostAudioMixer.h"
#include "Host/Audio/HostAudioNull.h"
#include "PC/Source/3DEngine/GeoEngine/GE_Types.h"
#include "PC/Source/Basic/ZPK310_PakFileHandler.h"
#include "PC/Source/Main/main_Files.h"
#include "PC/Source/Sound/audio.h"
#include "PC/Source/Sound/sdr.h"
#include "PC/Source/Sound/sdr_ds.h"
#include "Source/g_audio.h"
#include "Source/g_audio_update.h"
#include "Source/g_main.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempFolder.h"
#include "tools/databuild/DataBuild.h"
#include "tools/databuild/DemoDatabases.h"
#include "tools/databuild/PaceNotes.h"
#include "tools/databuild/TrackGen.h"
#include "tools/databuild/WaveWrite.h"
#include "tools/pack/PackTool.h"

namespace {

namespace fs = std::filesystem;
constexpr uint32_t kRate = 32000, kFrame = 800;  // 25 ms frames

int camera(GE_MATRIX* m) {
  *m = GE_MATRIX{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}};
  return 1;
}

double rms(const std::vector<float>& mix, size_t from, size_t to) {
  double e = 0;
  to = std::min(to, mix.size() / 2);
  for (size_t i = from; i < to; ++i) e += double(mix[2 * i]) * mix[2 * i];
  return to > from ? std::sqrt(e / double(to - from)) : 0.0;
}

TEST(PaceNoteSpeech, TheCoDriverSpeaksAtEachTrigger) {
  LogCapture log;
  const fs::path root = test_MakeTempFolder("kt_pacenotespeech_");
  const char* const steps[] = {"audiotweaks", "languages", "pacewords", nullptr};
  ASSERT_EQ(databuild_Run(root.c_str(), steps), 1);
  ZPK310_PakFileHandler pack, language;
  ASSERT_EQ(pack_Open(&pack, (root / "Data" / "KvollTrenbok.DTA").c_str(), true, stderr), PACK_OK);
  ASSERT_EQ(pack_Open(&language, (root / "Languages" / "English.KTLanguage").c_str(), true, stderr), PACK_OK);
  const MAIN_FILE_OBJECTS saved = main_Files;
  main_Files.mainPack = &pack;
  main_Files.languagePack = &language;
  hostaudio_NullSetDevice(true, kRate);
  pSounder = sdr_CreateDS();
  const AUDIO_PLATFORM_HOOKS hooks{nullptr, camera};
  audio_SetPlatformHooks(&hooks);
  ASSERT_EQ(audio_Init(), 1);
  const TRACK_INFO track = databuild_DemoTrack(1);
  const std::vector<PACE_NOTE> notes = databuild_PaceNotes(trackgen_Road(track), false);
  ASSERT_GE(notes.size(), 4u);
  ASSERT_EQ(audio_CarInit(databuild_DemoCars()[0].carId, 0), 1);
  ASSERT_EQ(audio_TrackInit(track.trackId, 0, 0), 1);
  game_Globals.audioMode = AUDIO_MODE_RACE;
  // Only the co-driver: cars and surroundings silent.
  audio_Levels = AUDIO_LEVELS{0, 0, 0, 1, 0, 0, 1};

  // The car covers a segment every 4 frames (40 m/s) up to past the fourth note.
  CAR_SOUND_STATE states[1] = {};
  for (CAR_SOUND_WHEEL& w : states[0].wheels) w.material = -1;
  std::vector<float> mix, frame(2 * kFrame);
  const uint32_t frames = (notes[3].trigger + 40u) * 4u;
  int32_t previous = -1;
  for (uint32_t f = 0; f < frames; ++f) {
    const int32_t progress = int32_t(f / 4);
    AUDIO_VIEW_INPUT view{{0, 0, 0}, 0, progress, 1000, 2, 0, previous};
    audio_Update(f * 250, 0.025f, &view, 1, states, nullptr);
    previous = progress;
    hostaudio_Render(frame.data(), kFrame);
    mix.insert(mix.end(), frame.begin(), frame.end());
  }
  // A driver's introduction, as the driver profile plays it: from the
  // language pack, spoken for a second or more.
  ASSERT_EQ(audio_SampleLoadById(330), 1);
  ASSERT_NE(audio_SfxPlay(0, 330, 1.0f, 1.0f, nullptr), nullptr);
  std::vector<float> intro;
  for (uint32_t f = 0; f < 6 * kRate / kFrame; ++f) {
    AUDIO_VIEW_INPUT view{{0, 0, 0}, 0, previous, 1000, 2, 0, previous};
    audio_Update((frames + f) * 250, 0.025f, &view, 1, states, nullptr);
    hostaudio_Render(frame.data(), kFrame);
    intro.insert(intro.end(), frame.begin(), frame.end());
  }
  audio_SampleUnloadById(330);
  EXPECT_GT(rms(intro, 0, kRate), 0.03) << "the introduction's first second";
  game_Globals.audioMode = 0;
  audio_TrackFree();
  audio_Exit();
  audio_SetPlatformHooks(nullptr);
  sdr_DeleteSounder();
  main_Files = saved;

  // Sample of the moment the car reaches segment s.
  auto at = [](uint32_t s) { return size_t(s) * 4 * kFrame; };
  EXPECT_LT(rms(mix, 0, at(notes[0].trigger)), 0.001) << "sound before the first note";
  for (size_t k = 0; k < 4; ++k) {
    const double spoken = rms(mix, at(notes[k].trigger), at(notes[k].trigger) + kRate * 6 / 10);
    EXPECT_GT(spoken, 0.03) << "note " << k << " at segment " << notes[k].trigger;
  }
  if (const char* keep = std::getenv("KT_PACENOTE_WAV")) {
    std::vector<int16_t> pcm;
    for (float v : mix) pcm.push_back(int16_t(std::lrint(std::fmax(-1.0f, std::fmin(1.0f, v)) * 32767)));
    const std::vector<uint8_t> wav = databuild_WaveFile(pcm.data(), uint32_t(pcm.size() / 2), 2, kRate);
    FILE* out = std::fopen(keep, "wb");
    ASSERT_NE(out, nullptr);
    std::fwrite(wav.data(), 1, wav.size(), out);
    std::fclose(out);
  }
  std::error_code ec;
  fs::remove_all(root, ec);
}

}  // namespace
