// The SDL2 output on SDL's dummy audio driver: its own thread pulls the
// mix, so a one-shot buffer plays through and stops by itself, and the
// device can be started again.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <chrono>
#include <thread>

#include "Host/Audio/HostAudioMixer.h"
#include "Host/Audio/HostDSound.h"

namespace {

TEST(HostAudioSdl, TheOutputThreadPlaysABufferThrough) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  for (int run = 0; run < 2; ++run) {
    IDirectSound* ds = nullptr;
    ASSERT_EQ(DirectSoundCreate(nullptr, &ds, nullptr), DS_OK);
    EXPECT_GT(hostaudio_Rate(), 0u);
    ASSERT_EQ(ds->SetCooperativeLevel(nullptr, DSSCL_PRIORITY), DS_OK);
    WAVEFORMATEX f{WAVE_FORMAT_PCM, 1, 22050, 44100, 2, 16, 0};
    DSBUFFERDESC d{sizeof(DSBUFFERDESC), 0xE2, 4410, 0, &f};  // 0.1 s
    IDirectSoundBuffer* b = nullptr;
    ASSERT_EQ(ds->CreateSoundBuffer(&d, &b, nullptr), DS_OK);
    ASSERT_EQ(b->Play(0, 0, 0), DS_OK);
    DWORD status = DSBSTATUS_PLAYING;
    for (int i = 0; i < 300 && (status & DSBSTATUS_PLAYING); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      b->GetStatus(&status);
    }
    EXPECT_EQ(status & DSBSTATUS_PLAYING, 0u);
    b->Release();
    ds->Release();
  }
}

}  // namespace
