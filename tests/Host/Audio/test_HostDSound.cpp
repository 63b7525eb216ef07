// DirectSound over the host mixer, checked on the mixed samples the null
// output hands back.
#include "Host/Audio/HostDSound.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "Host/Audio/HostAudioMixer.h"
#include "Host/Audio/HostAudioNull.h"

namespace {

// Plays known samples through DirectSound buffers and pulls the mix by hand, so expected values
// come from plain arithmetic on frame numbers. A test opens a device, fills a buffer through Lock,
// starts it, then calls render, which moves every playing voice and the music queue forward.
// Nothing advances between renders, so positions and status are exact. The null device setting,
// the music queue and the bus gains are shared by the whole process, so tests set or restore what
// they depend on.
constexpr uint32_t kRate = 44100;

// Owns the one DirectSound device that may exist at a time; a second create is refused while it
// lives. The null output has to be switched on before the create, and a cooperative level set
// before buffers are made.
struct Device {
  IDirectSound* ds = nullptr;
  Device() {
    hostaudio_NullSetDevice(true, kRate);
    EXPECT_EQ(DirectSoundCreate(nullptr, &ds, nullptr), DS_OK);
    EXPECT_EQ(ds->SetCooperativeLevel(nullptr, DSSCL_EXCLUSIVE), DS_OK);
  }
  ~Device() {
    if (ds) ds->Release();
  }
  // A static buffer of 16-bit (or 8-bit) samples with every control.
  IDirectSoundBuffer* buffer(const std::vector<int16_t>& samples, uint16_t channels, uint32_t rate) {
    WAVEFORMATEX f{WAVE_FORMAT_PCM, channels, rate, rate * channels * 2, uint16_t(channels * 2), 16, 0};
    DSBUFFERDESC d{sizeof(DSBUFFERDESC), 0xE2, uint32_t(samples.size() * 2), 0, &f};
    IDirectSoundBuffer* b = nullptr;
    EXPECT_EQ(ds->CreateSoundBuffer(&d, &b, nullptr), DS_OK);
    void* p = nullptr;
    DWORD n = 0;
    // Locking the whole buffer from offset 0 cannot wrap, so the second pointer and length are not
    // needed. The caller owns the returned buffer and must release it.
    EXPECT_EQ(b->Lock(0, d.dwBufferBytes, &p, &n, nullptr, nullptr, 0), DS_OK);
    EXPECT_EQ(n, d.dwBufferBytes);
    std::memcpy(p, samples.data(), n);
    b->Unlock(p, n, nullptr, 0);
    return b;
  }
};

// Returns interleaved stereo: frame i has its left sample at 2 * i and its right one at 2 * i + 1.
// Successive calls continue where the last one stopped.
std::vector<float> render(uint32_t frames) {
  std::vector<float> out(frames * 2);
  hostaudio_Render(out.data(), frames);
  return out;
}

TEST(HostDSound, VolumeAndPanFollowTheDecibelLaw) {
  Device dev;
  IDirectSoundBuffer* b = dev.buffer(std::vector<int16_t>(400, 16384), 1, kRate);  // 0.5
  struct Case {
    LONG volume, pan;
    float left, right;
  };
  const Case cases[] = {
      {0, 0, 0.5f, 0.5f},
      {-2000, 0, 0.05f, 0.05f},           // -20 dB
      {-600, 0, 0.5f * 0.501187f, 0.5f * 0.501187f},
      {0, 2000, 0.05f, 0.5f},             // right: the left side 20 dB down
      {0, -1000, 0.5f, 0.5f * 0.316228f},
      {0, 10000, 0.0f, 0.5f},
      {0, -10000, 0.5f, 0.0f},
      {-10000, 0, 0.0f, 0.0f},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(b->SetVolume(c.volume), DS_OK);
    ASSERT_EQ(b->SetPan(c.pan), DS_OK);
    ASSERT_EQ(b->SetCurrentPosition(0), DS_OK);
    ASSERT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    // Samples 20 and 21 are the left and right of frame 10.
    std::vector<float> out = render(64);
    EXPECT_NEAR(out[20], c.left, 1e-4) << c.volume << " " << c.pan;
    EXPECT_NEAR(out[21], c.right, 1e-4) << c.volume << " " << c.pan;
    b->Stop();
  }
  // Volume can only attenuate, so anything above 0 is refused, as is a pan past 10000. Both limits
  // are probed one step outside.
  EXPECT_EQ(b->SetVolume(1), DSERR_INVALIDPARAM);
  EXPECT_EQ(b->SetPan(10001), DSERR_INVALIDPARAM);
  b->Release();
}

TEST(HostDSound, FrequencyResamplesAndOneShotsEnd) {
  Device dev;
  std::vector<int16_t> ramp(100);
  for (int i = 0; i < 100; ++i) ramp[i] = int16_t(i * 256);
  IDirectSoundBuffer* b = dev.buffer(ramp, 1, 22050);
  ASSERT_EQ(b->Play(0, 0, 0), DS_OK);
  std::vector<float> out = render(80);
  // Half steps between the samples: ... 20, 20.5, 21 ... in units of 256
  // (away from the ends, where the ramp starts from and falls to silence).
  for (int i = 40; i < 80; ++i) EXPECT_NEAR(out[i * 2], i * 0.5f * 256 / 32768.0f, 1e-4) << i;

  // The first render used only 40 of the 100 samples, so the buffer is still playing and needs no
  // new Play. At two samples per output frame, frame 20 reads sample 40 and the data runs out at
  // frame 50.
  ASSERT_EQ(b->SetFrequency(88200), DS_OK);  // twice the output rate
  ASSERT_EQ(b->SetCurrentPosition(0), DS_OK);
  out = render(60);
  EXPECT_NEAR(out[2 * 20], 40 * 256 / 32768.0f, 1e-4);
  EXPECT_EQ(out[2 * 50], 0.0f);  // ended after 50 frames
  // Starting from 99 shows that the calls really write their results. A one-shot that has ended
  // reports no status bits and a position back at 0.
  DWORD status = 99, play = 99;
  EXPECT_EQ(b->GetStatus(&status), DS_OK);
  EXPECT_EQ(status, 0u);
  EXPECT_EQ(b->GetCurrentPosition(&play, nullptr), DS_OK);
  EXPECT_EQ(play, 0u);

  EXPECT_EQ(b->SetFrequency(99), DSERR_INVALIDPARAM);
  EXPECT_EQ(b->SetFrequency(100001), DSERR_INVALIDPARAM);
  DWORD freq = 0;
  // This constant is accepted although it is no rate within the limits: it restores the rate of
  // the buffer's own format.
  ASSERT_EQ(b->SetFrequency(DSBFREQUENCY_ORIGINAL), DS_OK);
  b->GetFrequency(&freq);
  EXPECT_EQ(freq, 22050u);
  b->Release();
}

TEST(HostDSound, LoopingWrapsAndReportsItsStatus) {
  Device dev;
  std::vector<int16_t> ramp(100);
  for (int i = 0; i < 100; ++i) ramp[i] = int16_t(i * 100);
  IDirectSoundBuffer* b = dev.buffer(ramp, 1, kRate);
  ASSERT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  // 150 frames over 100 samples wrap once: frame 120 reads sample 20, and the cursor stops at
  // frame 50, which is byte 100 in 16-bit mono.
  std::vector<float> out = render(150);
  EXPECT_NEAR(out[2 * 120], 20 * 100 / 32768.0f, 1e-6);
  DWORD status = 0, play = 0;
  b->GetStatus(&status);
  EXPECT_EQ(status, DWORD(DSBSTATUS_PLAYING | DSBSTATUS_LOOPING));
  b->GetCurrentPosition(&play, nullptr);
  EXPECT_EQ(play, 50u * 2);  // bytes
  b->Stop();
  b->GetStatus(&status);
  EXPECT_EQ(status, 0u);
  b->Release();
}

TEST(HostDSound, DuplicatesShareTheSampleAndOutliveTheOriginal) {
  Device dev;
  IDirectSoundBuffer* a = dev.buffer(std::vector<int16_t>(64, 8192), 1, kRate);
  a->SetVolume(-2000);
  IDirectSoundBuffer* b = nullptr;
  // The duplicate takes over the volume as it is now; later changes are separate. With a at -20 dB
  // and b at full level, the mix is 0.025 + 0.25 = 0.275.
  ASSERT_EQ(dev.ds->DuplicateSoundBuffer(a, &b), DS_OK);
  LONG volume = 0;
  b->GetVolume(&volume);
  EXPECT_EQ(volume, -2000);
  a->Play(0, 0, DSBPLAY_LOOPING);
  b->SetVolume(0);
  b->Play(0, 0, DSBPLAY_LOOPING);
  std::vector<float> out = render(4);
  EXPECT_NEAR(out[0], 0.25f * 1.1f, 1e-4);  // both voices on one data
  a->Release();
  out = render(4);
  EXPECT_NEAR(out[0], 0.25f, 1e-4);  // the copy still plays the data
  b->Release();
  out = render(4);
  EXPECT_EQ(out[0], 0.0f);
}

TEST(HostDSound, EightBitStereoKeepsItsSides) {
  Device dev;
  WAVEFORMATEX f{WAVE_FORMAT_PCM, 2, kRate, kRate * 2, 2, 8, 0};
  DSBUFFERDESC d{sizeof(DSBUFFERDESC), 0xE2, 16, 0, &f};
  IDirectSoundBuffer* b = nullptr;
  ASSERT_EQ(dev.ds->CreateSoundBuffer(&d, &b, nullptr), DS_OK);
  void* p = nullptr;
  DWORD n = 0;
  // With the entire-buffer flag the length of 0 is ignored and n comes back as the full size.
  ASSERT_EQ(b->Lock(0, 0, &p, &n, nullptr, nullptr, DSBLOCK_ENTIREBUFFER), DS_OK);
  for (DWORD i = 0; i < n; i += 2) {
    // 8-bit samples are unsigned around 128, so 192 is (192 - 128) / 128 = 0.5.
    static_cast<uint8_t*>(p)[i] = 192;    // +0.5 left
    static_cast<uint8_t*>(p)[i + 1] = 64;  // -0.5 right (below the output's limiter)
  }
  b->Unlock(p, n, nullptr, 0);
  b->Play(0, 0, DSBPLAY_LOOPING);
  std::vector<float> out = render(4);
  EXPECT_NEAR(out[2], 0.5f, 1e-6);
  EXPECT_NEAR(out[3], -0.5f, 1e-6);
  b->Release();
}

// Device is not used here because it sets the exclusive level at once, and this test needs the
// steps before it. Raising the level later also counts for a primary buffer that already exists.
TEST(HostDSound, PrimaryBufferKeepsItsFormatUnderTheRightLevel) {
  hostaudio_NullSetDevice(true, kRate);
  IDirectSound* ds = nullptr;
  ASSERT_EQ(DirectSoundCreate(nullptr, &ds, nullptr), DS_OK);
  IDirectSound* second = nullptr;
  EXPECT_EQ(DirectSoundCreate(nullptr, &second, nullptr), DSERR_ALLOCATED);
  DSBUFFERDESC d{sizeof(DSBUFFERDESC), DSBCAPS_PRIMARYBUFFER, 0, 0, nullptr};
  IDirectSoundBuffer* primary = nullptr;
  EXPECT_EQ(ds->CreateSoundBuffer(&d, &primary, nullptr), DSERR_INVALIDCALL);  // no level yet
  ASSERT_EQ(ds->SetCooperativeLevel(nullptr, DSSCL_NORMAL), DS_OK);
  ASSERT_EQ(ds->CreateSoundBuffer(&d, &primary, nullptr), DS_OK);
  WAVEFORMATEX f{WAVE_FORMAT_PCM, 2, 22050, 88200, 4, 16, 0};
  EXPECT_EQ(primary->SetFormat(&f), DSERR_PRIOLEVELNEEDED);
  ASSERT_EQ(ds->SetCooperativeLevel(nullptr, DSSCL_EXCLUSIVE), DS_OK);
  WAVEFORMATEX bad = f;
  // Two channels of 16 bits need a block of 4 bytes, so 0 contradicts the other fields.
  bad.nBlockAlign = 0;
  EXPECT_EQ(primary->SetFormat(&bad), DSERR_BADFORMAT);
  f.nSamplesPerSec = 11025;
  f.nAvgBytesPerSec = 44100;
  ASSERT_EQ(primary->SetFormat(&f), DS_OK);
  WAVEFORMATEX got{};
  primary->GetFormat(&got, sizeof got, nullptr);
  EXPECT_EQ(got.nSamplesPerSec, 11025u);
  EXPECT_EQ(primary->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  DSCAPS caps{};
  caps.dwSize = sizeof caps;
  EXPECT_EQ(ds->GetCaps(&caps), DS_OK);
  primary->Release();
  ds->Release();
}

TEST(HostDSound, BadBuffersAndAMissingDeviceAreRefused) {
  hostaudio_NullSetDevice(false, kRate);
  IDirectSound* ds = nullptr;
  EXPECT_EQ(DirectSoundCreate(nullptr, &ds, nullptr), DSERR_NODRIVER);
  EXPECT_EQ(ds, nullptr);

  Device dev;
  WAVEFORMATEX f{WAVE_FORMAT_PCM, 3, kRate, kRate * 6, 6, 16, 0};
  // 60 bytes are whole frames for the formats tried here, so the first two refusals come from the
  // format and not from the size.
  DSBUFFERDESC d{sizeof(DSBUFFERDESC), 0xE2, 60, 0, &f};
  IDirectSoundBuffer* b = nullptr;
  EXPECT_EQ(dev.ds->CreateSoundBuffer(&d, &b, nullptr), DSERR_BADFORMAT);
  f = {2, 1, kRate, kRate * 2, 2, 16, 0};  // not PCM
  EXPECT_EQ(dev.ds->CreateSoundBuffer(&d, &b, nullptr), DSERR_BADFORMAT);
  f = {WAVE_FORMAT_PCM, 1, kRate, kRate * 2, 2, 16, 0};
  d.dwBufferBytes = 3;  // not whole frames
  EXPECT_EQ(dev.ds->CreateSoundBuffer(&d, &b, nullptr), DSERR_INVALIDPARAM);
  EXPECT_EQ(b, nullptr);
}

TEST(HostDSound, ReleasingTheDeviceEndsItsBuffers) {
  IDirectSoundBuffer* b = nullptr;
  {
    Device dev;
    b = dev.buffer(std::vector<int16_t>(32, 1000), 1, kRate);
    // The device goes away while b is still referenced and looping. The buffer object stays
    // callable and answers with a lost-buffer error until its own last Release.
    b->Play(0, 0, DSBPLAY_LOOPING);
  }
  DWORD status = 0;
  EXPECT_EQ(b->GetStatus(&status), DSERR_BUFFERLOST);
  EXPECT_EQ(b->Play(0, 0, 0), DSERR_BUFFERLOST);
  std::vector<float> out = render(4);
  EXPECT_EQ(out[0], 0.0f);
  EXPECT_EQ(b->Release(), 0u);
}

TEST(HostDSound, MusicBusIsResampledAndScaledByItsLine) {
  Device dev;
  // The music queue outlives a device, so leftovers from elsewhere are dropped before frames are
  // counted.
  hostaudio_MusicFlush();
  std::vector<float> music(200);
  for (int i = 0; i < 100; ++i) {
    music[i * 2] = 0.01f * i;
    music[i * 2 + 1] = -0.01f * i;
  }
  EXPECT_EQ(hostaudio_MusicWrite(music.data(), 100, kRate / 2), 100u);
  EXPECT_EQ(hostaudio_MusicQueued(), 100u);
  // The second gain is the music's. At half speed, output frame 21 is at input frame 10.5, less
  // the one-frame delay 9.5, so the left is 0.5 * 0.095 = 0.0475.
  hostaudio_SetBusGains(1.0f, 0.5f);
  std::vector<float> out = render(100);
  // One frame behind (interpolated from the previous frame), half speed.
  EXPECT_NEAR(out[2 * 21], 0.5f * 0.01f * 9.5f, 1e-5);
  EXPECT_NEAR(out[2 * 21 + 1], -0.5f * 0.01f * 9.5f, 1e-5);
  EXPECT_EQ(hostaudio_MusicQueued(), 50u);
  hostaudio_MusicPause(true);
  // A paused bus consumes nothing, so the 50 frames left by the first 100 output frames stay
  // queued.
  render(100);
  EXPECT_EQ(hostaudio_MusicQueued(), 50u);
  hostaudio_MusicPause(false);
  hostaudio_MusicFlush();
  EXPECT_EQ(hostaudio_MusicQueued(), 0u);
  out = render(10);
  EXPECT_EQ(out[0], 0.0f);
  // Gains persist between tests and must be put back.
  hostaudio_SetBusGains(1.0f, 1.0f);
}

}  // namespace

namespace {

// Two loud buffers whose sum would pass full scale: the output stays under
// -1 dBFS, and a quiet sound after them plays at its own level again.
TEST(HostDSound, TheOutputLimiterKeepsTheSumFromClipping) {
  Device dev;
  IDirectSoundBuffer* a = dev.buffer(std::vector<int16_t>(4410, 24576), 1, kRate);  // 0.75
  IDirectSoundBuffer* b = dev.buffer(std::vector<int16_t>(4410, -24576), 1, kRate);
  IDirectSoundBuffer* quiet = dev.buffer(std::vector<int16_t>(400, 8192), 1, kRate);  // 0.25
  // With the quiet sound on both sides, the left sums to 0.75 + 0.25 = 1.0 and the right to -0.5,
  // so the left alone is over the limit of about 0.891.
  for (IDirectSoundBuffer* x : {a, b}) x->SetPan(x == a ? DSBPAN_LEFT : DSBPAN_RIGHT);
  a->Play(0, 0, DSBPLAY_LOOPING);
  b->Play(0, 0, DSBPLAY_LOOPING);
  quiet->Play(0, 0, DSBPLAY_LOOPING);
  std::vector<float> out = render(4410);
  // The peak covers the very first frames too, so the limiter may not let the onset overshoot.
  float peak = 0.0f;
  for (float v : out) peak = std::fmax(peak, std::fabs(v));
  EXPECT_LE(peak, 0.8911f);
  EXPECT_GT(peak, 0.85f);  // limited, not silenced
  a->Stop();
  b->Stop();
  // A full second is rendered and thrown away while only the quiet loop plays, since the gain
  // recovers gradually; measuring at once could still find it lowered.
  render(kRate);  // the gain comes back
  out = render(64);
  EXPECT_NEAR(out[0], out[1], 1e-6);
  EXPECT_NEAR(out[0], 0.25f, 1e-3) << "the quiet sound at its own level";
  for (IDirectSoundBuffer* x : {a, b, quiet}) x->Release();
}

}  // namespace
