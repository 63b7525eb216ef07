// The game music's conditions over the real CD layer and emulation,
// counting the plays the device receives.
#include "PC/Source/Main/main_CdMusic.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "Host/Audio/HostAudioNull.h"
#include "Host/Cd/HostCd.h"
#include "Host/Cd/HostCdTest.h"
#include "Host/Cd/HostCdWrite.h"
#include "PC/Source/Main/main_Files.h"
#include "PC/Source/Sound/_cd.h"
#include "Source/g_main.h"
#include "Source/g_prefs.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempFolder.h"

namespace {

namespace fs = std::filesystem;

// The folder and the log capture are member initialisers, so both exist before SetUp writes the
// tracks.
struct CdMusic : ::testing::Test {
  fs::path folder = test_MakeTempFolder("kt_cdmusic_");
  LogCapture log;
  void SetUp() override {
    hostaudio_NullSetDevice(true, 8000);
    std::vector<float> t(4000, 0.1f);
    ASSERT_TRUE(hostcd_WriteTrack((folder / "Track02.flac").c_str(), t.data(), 2000, 1000, nullptr));
    ASSERT_TRUE(hostcd_WriteTrack((folder / "Track03.flac").c_str(), t.data(), 2000, 1000, nullptr));
    // The disc folder is set, with its tracks already written, before cd_Open opens the device.
    hostcd_SetDiscFolder(folder.c_str());
    ASSERT_EQ(cd_Open(), 1);
    main_SoundOff = 0;
    game_Globals.flags &= ~uint32_t(GAME_FLAG_DATA_FROM_CD);
    game_Globals.prefs.soundFlags |= PREFS_SOUND_CD_MUSIC;
    main_SetCdMusicVolume(0.5f);
    // The music module keeps its current track between tests; without this stop, a play of the
    // same track could count as already running.
    main_StopCdMusic();
  }
  void TearDown() override {
    cd_Close();
    main_SoundOff = 0;
    game_Globals.flags &= ~uint32_t(GAME_FLAG_DATA_FROM_CD);
    fs::remove_all(folder);
  }
};

TEST_F(CdMusic, GameTrackZeroIsCdTrackTwoAndStartsOnce) {
  // The device's counter is compared with a starting value, so plays from earlier tests do not
  // matter.
  const uint32_t plays = hostcd_TestPlayCount();
  EXPECT_EQ(main_PlayCdMusic(0), 1);
  EXPECT_EQ(main_GetCdMusicStatus(), 0u);
  EXPECT_EQ(cd_GetPlayingTrack(), 2u);
  EXPECT_EQ(main_PlayCdMusic(0), 1);
  EXPECT_EQ(hostcd_TestPlayCount(), plays + 1);
  EXPECT_EQ(main_PlayCdMusic(1), 1);
  EXPECT_EQ(main_GetCdMusicStatus(), 1u);
  EXPECT_EQ(main_StopCdMusic(), 1);
  EXPECT_EQ(main_CdMusicTrack(), -1);
  EXPECT_EQ(main_GetCdMusicStatus(), 0xFFFFu);
  EXPECT_EQ(main_PlayCdMusic(1), 1);
  // Three plays in all: track 0, track 1, and track 1 again after the stop. The repeated request
  // for track 0 sent none.
  EXPECT_EQ(hostcd_TestPlayCount(), plays + 3);
  EXPECT_EQ(main_CdMusicVolume(), 50u);
}

TEST_F(CdMusic, ConditionTable) {
  struct Case {
    const char* name;
    uint32_t soundOff, dataFromCd, cdMusic;
    float volume;
    int play, stop, setVolume;
    uint32_t status;
    int32_t trackAfterPlay;
    uint32_t playsSent;
  };
  // Return values alone do not tell whether music plays: with sound off or volume 0 the calls
  // return 1 but no track is kept. With the music preference off the track is remembered as 1
  // although the device gets nothing. Only data from CD makes the calls return 0.
  const Case cases[] = {
      {"sound off", 1, 0, 1, 0.5f, 1, 1, 1, 0, -1, 0},
      {"data from CD", 0, 1, 1, 0.5f, 0, 0, 0, 0xFFFF, -1, 0},
      {"volume 0", 0, 0, 1, 0.0f, 1, 1, 1, 0xFFFF, -1, 0},
      {"no CD", 0, 0, 0, 0.5f, 1, 1, 1, 0xFFFF, 1, 0},
      {"all there", 0, 0, 1, 0.5f, 1, 1, 1, 1, 1, 1},
  };
  for (const Case& c : cases) {
    // Stop and volume come before the row's conditions are applied, because with data from CD both
    // calls are refused.
    main_StopCdMusic();
    main_SetCdMusicVolume(c.volume);
    main_SoundOff = c.soundOff;
    game_Globals.flags = c.dataFromCd ? (game_Globals.flags | GAME_FLAG_DATA_FROM_CD)
                                      : (game_Globals.flags & ~uint32_t(GAME_FLAG_DATA_FROM_CD));
    game_Globals.prefs.soundFlags = c.cdMusic ? uint32_t(PREFS_SOUND_CD_MUSIC) : 0u;
    const uint32_t plays = hostcd_TestPlayCount();
    EXPECT_EQ(main_PlayCdMusic(1), c.play) << c.name;
    EXPECT_EQ(main_CdMusicTrack(), c.trackAfterPlay) << c.name;
    EXPECT_EQ(main_GetCdMusicStatus(), c.status) << c.name;
    EXPECT_EQ(main_SetCdMusicVolume(0.25f), c.setVolume) << c.name;
    // Read after the volume change, so it also shows that setting a volume starts no further play.
    EXPECT_EQ(hostcd_TestPlayCount(), plays + c.playsSent) << c.name;
    EXPECT_EQ(main_StopCdMusic(), c.stop) << c.name;
    // Back to normal conditions, so that the stop at the top of the next row takes effect.
    main_SoundOff = 0;
    game_Globals.flags &= ~uint32_t(GAME_FLAG_DATA_FROM_CD);
    game_Globals.prefs.soundFlags = PREFS_SOUND_CD_MUSIC;
  }
}

}  // namespace
