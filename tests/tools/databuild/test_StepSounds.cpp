// The "sounds" step: every sample it writes is read by the game's own
// readers, and its music folder is a disc the CD emulation plays.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <vector>

#include "Host/Audio/HostAudioNull.h"
#include "Host/Cd/HostCd.h"
#include "PC/Source/Basic/ZPK310_PakFileHandler.h"
#include "PC/Source/Sound/sdr.h"
#include "PC/Source/Sound/sdr_Wave.h"
#include "tests/support/TempFolder.h"
#include "tools/databuild/DataBuild.h"
#include "tools/pack/PackTool.h"

int databuild_StepSounds(DATABUILD_CONTEXT* ctx);

namespace {

namespace fs = std::filesystem;

TEST(StepSounds, SamplesSpeechAndMusicReadBack) {
  const fs::path root = test_MakeTempFolder("kt_stepsounds_");
  const fs::path package = root / "sounds.DTA";
  ASSERT_EQ(pack_Create(package.c_str(), 1024, stderr), PACK_OK);
  {
    ZPK310_PakFileHandler pack;
    ASSERT_EQ(pack_Open(&pack, package.c_str(), false, stderr), PACK_OK);
    DATABUILD_CONTEXT ctx{};
    ctx.package = &pack;
    ctx.dataRoot = root.string();
    ctx.stepName = "sounds";
    ASSERT_EQ(databuild_StepSounds(&ctx), 1);
  }
  ZPK310_PakFileHandler pack;
  ASSERT_EQ(pack_Open(&pack, package.c_str(), true, stderr), PACK_OK);
  // Every WAV the sample table names in the demo's folders; the co-driver's
  // words, comments and countdown (231..316) live in the language packs.
  int waves = 0;
  for (uint32_t id = 136; id <= 316; ++id) {
    const char* path = sdr_SamplePath(id);
    if (!*path || (id >= 151 && id <= 174) || (id >= 231 && id <= 316)) continue;  // cars and speech: not in this step
    uint32_t size = 0;
    void* image = pack.LoadFile(path, &size);
    ASSERT_NE(image, nullptr) << path;
    SDR_WAVE wave{};
    EXPECT_TRUE(sdr_WaveParse(image, size, &wave)) << path;
    EXPECT_GT(wave.size, 2000u) << path;
    // Not silent, and not clipped.
    int16_t peak = 0;
    for (uint32_t i = 0; i + 1 < wave.size; i += 2) {
      const int16_t v = int16_t(wave.data[i] | wave.data[i + 1] << 8);
      peak = std::max<int16_t>(peak, int16_t(std::abs(v)));
    }
    EXPECT_GT(peak, 8000) << path;
    pack.FreeFile(image);
    ++waves;
  }
  EXPECT_EQ(waves, 15 + 20 + 2 + 14 + 12);
  uint32_t beep = 0;
  EXPECT_EQ(pack.LoadFile(sdr_SamplePath(311), &beep), nullptr);  // the countdown is spoken, not beeped here
  for (const char* side : {"data\\audio\\L.wav", "data\\audio\\R.wav"}) {
    uint32_t size = 0;
    void* image = pack.LoadFile(side, &size);
    ASSERT_NE(image, nullptr);
    pack.FreeFile(image);
  }
  uint32_t size = 0;
  EXPECT_EQ(pack.LoadFile(sdr_SamplePath(330), &size), nullptr);  // speech lives in the language packs
  hostaudio_NullSetDevice(true, 22050);
  hostcd_SetDiscFolder((root / "Music").c_str());
  MCI_OPEN_PARMSA open{};
  open.lpstrDeviceType = "cdaudio";
  ASSERT_EQ(mciSendCommandA(0, MCI_OPEN, MCI_OPEN_TYPE, DWORD_PTR(&open)), 0u);
  MCI_STATUS_PARMS tracks{0, 0, MCI_STATUS_NUMBER_OF_TRACKS, 0};
  ASSERT_EQ(mciSendCommandA(open.wDeviceID, MCI_STATUS, MCI_STATUS_ITEM, DWORD_PTR(&tracks)), 0u);
  EXPECT_EQ(tracks.dwReturn, 5u);  // the data track, then game tracks 0-3
  for (DWORD t = 2; t <= 5; ++t) {
    MCI_STATUS_PARMS length{0, 0, MCI_STATUS_LENGTH, t};
    ASSERT_EQ(mciSendCommandA(open.wDeviceID, MCI_STATUS, MCI_STATUS_ITEM | MCI_TRACK, DWORD_PTR(&length)), 0u);
    const DWORD seconds = MCI_MSF_MINUTE(length.dwReturn) * 60 + MCI_MSF_SECOND(length.dwReturn);
    EXPECT_GE(seconds, 60u);
    EXPECT_LE(seconds, 120u);
  }
  mciSendCommandA(open.wDeviceID, MCI_CLOSE, 0, 0);
  fs::remove_all(root);
}

}  // namespace
