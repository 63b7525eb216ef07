// Build step "audiotweaks": the audio tweak files (materials, one per car,
// one per track) and the car sounds they name: per car the engine under
// load, off the throttle and at idle, the turbo blow-off and the overrun
// pop; and the shared gear-change, handbrake and body-crunch samples.
// Engines are built from firing pulses: each cylinder firing rings the
// exhaust's resonances, so every car's note follows its cylinder count,
// firing order jitter and exhaust.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/databuild/AudioTweaks.h"
#include "tools/databuild/DataBuild.h"
#include "tools/databuild/DemoDatabases.h"
#include "tools/databuild/PaceNotes.h"
#include "tools/databuild/TrackGen.h"
#include "tools/databuild/WaveWrite.h"

namespace {

constexpr float kPi = 3.14159265f;
constexpr uint32_t kRate = 22050;

// What makes one car's engine its own.
struct ENGINE_VOICE {
  int cylinders;
  float formant1, formant2;  // exhaust resonances, Hz
  float ring;                // ring time of one firing, s
  float rough;               // firing-to-firing level spread
};
const ENGINE_VOICE kVoices[8] = {
    {6, 180, 720, 0.012f, 0.06f}, {4, 260, 1100, 0.008f, 0.10f}, {4, 150, 560, 0.014f, 0.14f},
    {4, 210, 900, 0.010f, 0.08f}, {4, 300, 1300, 0.007f, 0.09f}, {5, 170, 820, 0.011f, 0.12f},
    {6, 230, 980, 0.009f, 0.05f}, {4, 140, 480, 0.016f, 0.18f},
};

std::vector<int16_t> toPcm(const std::vector<float>& s, float peak) {
  float top = 1e-6f;
  for (float v : s) top = std::fmax(top, std::fabs(v));
  std::vector<int16_t> out(s.size());
  for (size_t i = 0; i < s.size(); ++i) out[i] = int16_t(std::lrint(s[i] / top * peak * 32767));
  return out;
}

int addWave(DATABUILD_CONTEXT* ctx, const std::string& name, const std::vector<float>& s, float peak) {
  const std::vector<int16_t> p = toPcm(s, peak);
  return databuild_AddFile(ctx, name.c_str(), databuild_WaveFile(p.data(), uint32_t(p.size()), 1, kRate));
}

// A loop of one second at the given revs: every firing adds a ringing
// burst; tails wrap round so that the loop repeats without a seam.  load
// 0..1 brightens and strengthens the firings.
std::vector<float> engineLoop(const ENGINE_VOICE& v, float rpm, float load, DATABUILD_RANDOM* r) {
  const size_t length = kRate;
  std::vector<float> out(length, 0.0f);
  const int firings = int(std::lrint(rpm / 60.0f * float(v.cylinders) / 2.0f));  // per second
  const size_t ringSamples = size_t(v.ring * 6 * kRate);
  for (int j = 0; j < firings; ++j) {
    const float start = float(j) * float(length) / float(firings);
    // Cylinders differ a little, and each firing a little more.
    const float cylinder = 1.0f + 0.15f * std::sin(float(j % v.cylinders) * 2.1f);
    const float level = cylinder * (1.0f - v.rough + 2.0f * v.rough * r->Range(0, 1)) * (0.5f + 0.5f * load);
    const float f2 = v.formant2 * (0.8f + 0.4f * load);
    for (size_t n = 0; n < ringSamples; ++n) {
      const float t = float(n) / kRate;
      const float decay = std::exp(-t / v.ring);
      const float s = std::sin(2 * kPi * v.formant1 * t) + (0.3f + 0.5f * load) * std::sin(2 * kPi * f2 * t) +
                      0.25f * load * r->Range(-1, 1);
      out[(size_t(start) + n) % length] += level * decay * s;
    }
  }
  // The crankshaft's own rumble at half the firing rate.
  for (size_t i = 0; i < length; ++i)
    out[i] += 0.15f * std::sin(2 * kPi * float(firings) / 2.0f * float(i) / kRate);
  return out;
}

std::vector<float> turboBlowOff(DATABUILD_RANDOM* r) {
  std::vector<float> out(size_t(0.8f * kRate));
  float phase = 0, y = 0;
  for (size_t i = 0; i < out.size(); ++i) {
    const float t = float(i) / kRate;
    phase += 2 * kPi * (4200.0f - 2500.0f * t) / kRate;  // whistle falling away
    y += 0.3f * (r->Range(-1, 1) - y);                     // the hiss of the valve
    const float e = std::exp(-t * 4.0f) * std::fmin(1.0f, t * 200);
    out[i] = e * (0.35f * std::sin(phase) + 1.2f * y);
  }
  return out;
}

std::vector<float> thump(float seconds, float hz, float noise, float decay, DATABUILD_RANDOM* r) {
  std::vector<float> out(size_t(seconds * kRate));
  float y = 0;
  for (size_t i = 0; i < out.size(); ++i) {
    const float t = float(i) / kRate;
    y += 0.5f * (r->Range(-1, 1) - y);
    out[i] = std::exp(-t / decay) * (std::sin(2 * kPi * hz * t * (1.0f - t)) + noise * y);
  }
  return out;
}

// Handbrake: a run of ratchet clicks.
std::vector<float> ratchet(DATABUILD_RANDOM* r) {
  std::vector<float> out(size_t(0.35f * kRate), 0.0f);
  for (int k = 0; k < 6; ++k) {
    const size_t at = size_t((0.02f + 0.045f * float(k)) * kRate);
    for (size_t n = 0; n < 300 && at + n < out.size(); ++n) {
      const float t = float(n) / kRate;
      out[at + n] += std::exp(-t / 0.002f) * (std::sin(2 * kPi * 2400 * t) + 0.5f * r->Range(-1, 1));
    }
  }
  return out;
}

int carSounds(DATABUILD_CONTEXT* ctx, uint32_t model) {
  DATABUILD_RANDOM* r = &ctx->random;
  const ENGINE_VOICE& v = kVoices[model % 8];
  char folder[32];
  std::snprintf(folder, sizeof folder, "data\\car\\car%02u\\", model + 1);
  const std::string f = folder;
  return addWave(ctx, f + "1.wav", engineLoop(v, kAudioEngineRecordedRpm, 1.0f, r), 0.8f) &&
         addWave(ctx, f + "2.wav", engineLoop(v, kAudioEngineRecordedRpm, 0.2f, r), 0.6f) &&
         addWave(ctx, f + "3.wav", engineLoop(v, kAudioIdleRecordedRpm, 0.3f, r), 0.6f) &&
         addWave(ctx, f + "4.wav", turboBlowOff(r), 0.6f) &&
         addWave(ctx, f + "5.wav", thump(0.25f, 90, 2.5f, 0.03f, r), 0.9f);
}

}  // namespace

int databuild_StepAudioTweaks(DATABUILD_CONTEXT* ctx) {
  if (!databuild_AddFile(ctx, "data\\audio\\materials\\materials.aut", databuild_MaterialsAut())) return 0;
  for (const CAR_DATA& car : databuild_DemoCars()) {
    char name[40];
    std::snprintf(name, sizeof name, "data\\car\\car%02u\\car.aut", car.carId);
    if (!databuild_AddFile(ctx, name, databuild_CarAut(car.carId, car.driveFactor != 0.0f)) ||
        !carSounds(ctx, car.carId))
      return 0;
  }
  DATABUILD_RANDOM* r = &ctx->random;
  // Shared car samples 160 (gear change), 161 (handbrake), 162 (crunch).
  if (!addWave(ctx, "data\\car\\car99\\7.wav", thump(0.2f, 70, 0.8f, 0.04f, r), 0.7f) ||
      !addWave(ctx, "data\\car\\car99\\18.wav", ratchet(r), 0.7f) ||
      !addWave(ctx, "data\\car\\car99\\6.wav", thump(0.4f, 60, 3.0f, 0.08f, r), 0.9f))
    return 0;
  for (const TRACK_INFO& t : databuild_DemoTracks()) {
    const uint32_t location = t.trackId >> 16, number = t.trackId & 0xFFFF;
    const char* l = databuild_LocationFolder(location);
    const char* n = databuild_TrackFolder(number);
    if (!l || !n) continue;
    const std::string name = std::string("data\\location\\") + l + "\\" + n + "\\track.aut";
    // The pace notes follow the track's own road in both directions.
    const TRACKGEN_ROAD road = trackgen_Road(t);
    const std::vector<PACE_NOTE> normal = databuild_PaceNotes(road, false), reverse = databuild_PaceNotes(road, true);
    if (!databuild_AddFile(ctx, name.c_str(), databuild_TrackAut(location, number, normal, reverse, databuild_AmbiencePlaces(road, 16)))) return 0;
  }
  return 1;
}
