// The platform sound front end: forwarding, the listener frame, and the
// audio-file loaders.
#include "PC/Source/Sound/audio.h"

#include <gtest/gtest.h>

#include <cstring>

#include "PC/Source/3DEngine/GeoEngine/GE_Types.h"
#include "PC/Source/Sound/sdr.h"
#include "Source/g_audio_node.h"
#include "Source/g_main.h"
#include "tests/support/LogCapture.h"
#include "tests/support/SoundPack.h"

namespace {

// Records what the front end hands over.
class Recorder final : public SOUNDER {
 public:
  GE_MATRIX frame{};
  float frameTime = -1;
  // Holds the caller's pointer, not a copy, so a test can check that the same address came
  // through.
  const float* car = nullptr;
  // Wider than the uint8_t it is filled from; the value has already been narrowed by the time it
  // arrives here.
  uint32_t count = 0;
  // What the methods return. A test sets it to play a driver that fails (0) or one that answers
  // with a value other than 1.
  int result = 1;
  int SoundInit(HWND) override { return result; }
  int SoundClose() override { return result; }
  int SoundUpdate(const GE_MATRIX* f, float dt, float, float, const float* c) override {
    frame = *f;
    frameTime = dt;
    car = c;
    return result;
  }
  int Load(VOICE*) override { return result; }
  int Duplicate(VOICE*, VOICE*) override { return result; }
  int SampleLoad(AUDIO_NODE*, uint8_t n, float, float) override {
    count = n;
    return result;
  }
  int SampleUnload(AUDIO_NODE*) override { return result; }
  int Play(AUDIO_NODE*, const float*) override { return result; }
  int Stop(AUDIO_NODE*) override { return result; }
  int IsPlaying(AUDIO_NODE*) override { return result; }
  int SetVolume(AUDIO_NODE*, float) override { return result; }
  int SetPitch(AUDIO_NODE*, float) override { return result; }
  int SetPan(AUDIO_NODE*, float) override { return result; }
};

TEST(SoundFrontEnd, WithoutADriverEveryCallReportsAndFails) {
  LogCapture log;
  // The driver pointer is shared by the whole process, so this holds only if earlier tests deleted
  // the driver they made.
  ASSERT_EQ(pSounder, nullptr);
  AUDIO_NODE node{};
  EXPECT_EQ(audio_PlayPlatform(&node, nullptr), 0);
  EXPECT_TRUE(log.contains("Error!!") && log.contains("pSounder == NULL"));
  EXPECT_EQ(audio_SampleLoadPlatform(&node, 1, 0, 0), 0);
  EXPECT_EQ(audio_UpdatePlatform(nullptr, 0.1f, 0, 0), 0);
  EXPECT_EQ(audio_InitPlatform(), 0);
  log.clear();
  // Leaving without a driver counts as success and gives a warning, where the calls above return
  // 0.
  EXPECT_EQ(audio_ExitPlatform(), 1);
  EXPECT_TRUE(log.contains("Warning!") && log.contains("Sound system not initiated"));
}

// A camera hook: it puts the listener at (3, 4, 0) with the z of its forward axis at -1, values
// that an identity matrix does not have.
int cameraAt(GE_MATRIX* m) {
  ge_MatrixIdentity(m);
  m->position[0] = 3;
  m->position[1] = 4;
  m->forward[2] = -1;
  return 1;
}

TEST(SoundFrontEnd, ForwardsAndBuildsTheListener) {
  // Made with new because it is handed to pSounder and goes away with sdr_DeleteSounder at the
  // end; r must not be used after that.
  Recorder* r = new Recorder();
  pSounder = r;
  AUDIO_NODE node{};
  EXPECT_EQ(audio_SampleLoadPlatform(&node, 258, 0, 0), 1);
  EXPECT_EQ(r->count, 255u);  // held to 255 instead of wrapping to 2
  EXPECT_EQ(audio_SampleLoadPlatform(&node, 7, 0, 0), 1);
  EXPECT_EQ(r->count, 7u);
  r->result = 0;
  EXPECT_EQ(audio_StopPlatform(&node), 0);
  // The front end turns a driver's non-zero answer into 1, so 2 does not reach the caller.
  r->result = 2;
  EXPECT_EQ(audio_IsPlayingPlatform(&node), 1);

  AUDIO_PLATFORM_HOOKS hooks{nullptr, cameraAt};
  audio_SetPlatformHooks(&hooks);
  const float car[3] = {1, 2, 3};
  // In mode 2 the listener frame comes from the camera hook. In mode 1 below it is the identity,
  // although the hook is still set.
  game_Globals.audioMode = 2;
  ASSERT_EQ(audio_UpdatePlatform(car, 0.04f, 0.5f, 3000), 1);
  EXPECT_EQ(r->frame.position[0], 3.0f);
  EXPECT_EQ(r->frame.forward[2], -1.0f);
  EXPECT_EQ(r->car, car);
  EXPECT_EQ(r->frameTime, 0.04f);
  game_Globals.audioMode = 1;
  ASSERT_EQ(audio_UpdatePlatform(nullptr, 0.04f, 0, 0), 1);
  GE_MATRIX identity;
  ge_MatrixIdentity(&identity);
  EXPECT_EQ(std::memcmp(&r->frame, &identity, sizeof identity), 0);
  // Distances are taken from the hook's camera at (3, 4, 0), even though the last frame handed to
  // the driver was the identity. Measured from the origin these points would give 5 and 13 instead
  // of 0 and 12.
  const float camera[3] = {3, 4, 0}, away[3] = {3, 4, 12};
  EXPECT_EQ(audio_ListenerDistanceGet(camera), 0.0f);
  EXPECT_EQ(audio_ListenerDistanceGet(away), 12.0f);
  EXPECT_EQ(audio_ListenerDistanceGet(nullptr), 0.0f);
  // Hooks and mode outlive the test, so both are put back before the next one runs.
  audio_SetPlatformHooks(nullptr);
  game_Globals.audioMode = 0;
  sdr_DeleteSounder();
}

TEST(SoundFrontEnd, TrackPaths) {
  LogCapture log;
  struct Case {
    uint32_t location, track;
    const char* path;
  };
  const Case cases[] = {
      {5, 4, "data\\location\\sweden\\st1\\track.aut"},
      {1, 3, "data\\location\\england\\sbs\\track.aut"},
      {2, 13, "data\\location\\indonesia\\extra4\\track.aut"},
      {6, 0, "data\\location\\grancanaria\\short\\track.aut"},
  };
  char path[128];
  for (const Case& c : cases) {
    // The identifier holds the location in its upper 16 bits and the track in the lower: location
    // 5, track 4 is 0x50004. A failed call ends the test here, before path is compared.
    ASSERT_TRUE(audio_TrackFilePath(c.location << 16 | c.track, path, sizeof path));
    EXPECT_STREQ(path, c.path);
  }
  // Locations 0 and 7 are refused with a track number that is fine; then tracks 15 and 16 are
  // refused for location 1, which is known from the table above.
  EXPECT_FALSE(audio_TrackFilePath(7 << 16 | 1, path, sizeof path));
  EXPECT_TRUE(log.contains("audio_LoadTrackPlatform-> Unknown location."));
  EXPECT_FALSE(audio_TrackFilePath(0 << 16 | 1, path, sizeof path));
  EXPECT_FALSE(audio_TrackFilePath(1 << 16 | 15, path, sizeof path));
  EXPECT_FALSE(audio_TrackFilePath(1 << 16 | 16, path, sizeof path));
  EXPECT_TRUE(log.contains("audio_LoadTrackPlatform-> Unknown track."));
}

TEST(SoundFrontEnd, LoadersFillAndFreeTheirSlots) {
  LogCapture log;
  // The file lengths matter: 5, 4 and 6 bytes are the image sizes expected below.
  SoundPack pack({{"data\\car\\car07\\car.aut", {'A', 'U', 'T', '3', 1}},
                  {"data\\location\\sweden\\st1\\track.aut", {'A', 'U', 'T', '3'}},
                  {"data\\audio\\materials\\materials.aut", {'A', 'U', 'T', '3', 9, 9}}},
                 {});
  void* car = audio_LoadCarPlatform(7, 3);
  ASSERT_NE(car, nullptr);
  EXPECT_EQ(audio_ImageSize(car), 5u);
  // Loading into the same slot replaces the image, so the pointer in car is stale from here on.
  EXPECT_NE(audio_LoadCarPlatform(7, 3), nullptr);  // the old image is freed first
  // Car 7 has its file, so it is the slot number 8 that is refused here; the next line refuses the
  // car number.
  EXPECT_EQ(audio_LoadCarPlatform(7, 8), nullptr);
  EXPECT_EQ(audio_LoadCarPlatform(100, 0), nullptr);
  EXPECT_EQ(audio_LoadCarPlatform(8, 0), nullptr);  // no such file
  EXPECT_EQ(audio_FreeCarPlatform(7, 3), 1);
  // Freeing is more lenient than loading: slot 9 gives 1 although slot 8 cannot be loaded.
  EXPECT_EQ(audio_FreeCarPlatform(7, 9), 1);

  void* track = audio_LoadTrackPlatform(5 << 16 | 4);
  ASSERT_NE(track, nullptr);
  EXPECT_EQ(audio_ImageSize(track), 4u);
  EXPECT_EQ(audio_FreeTrackPlatform(), 1);

  EXPECT_EQ(audio_LoadScriptPlatform(0), nullptr);
  EXPECT_EQ(audio_LoadScriptPlatform(3), nullptr);
  void* materials = audio_LoadScriptPlatform(1);
  ASSERT_NE(materials, nullptr);
  EXPECT_EQ(audio_ImageSize(materials), 6u);
  EXPECT_EQ(audio_FreeScriptPlatform(1), 1);
  // The address was freed on the line before, and its size must now read as 0 instead of the old
  // 6.
  EXPECT_EQ(audio_ImageSize(materials), 0u);
}

}  // namespace
