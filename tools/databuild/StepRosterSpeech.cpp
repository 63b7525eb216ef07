// Build step "rosterspeech": the spoken name of every roster driver that
// the driver roster lists (ids 11 to 20 of the demo roster), the speech
// files "audio\drivers\<id>.ktspeech" at 11025 Hz that the driver profile
// plays. Spoken by the synthesiser; tone signals stand in without it.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Source/g_Log.h"
#include "tools/databuild/DataBuild.h"
#include "tools/databuild/DemoDatabases.h"
#include "tools/databuild/PaceWords.h"
#include "tools/databuild/SpeechEncode.h"

namespace {

constexpr uint32_t kSpeechRate = 11025;

// Linear resampling to the speech files' rate, trimmed of silence at both
// ends and brought to 70 % of full scale.
std::vector<int16_t> toSpeech(const std::vector<int16_t>& pcm, uint32_t rate) {
  std::vector<int16_t> out;
  if (pcm.empty() || rate == 0) return out;
  const double step = double(rate) / kSpeechRate;
  for (double t = 0; t + 1 < double(pcm.size()); t += step) {
    const size_t i = size_t(t);
    const double f = t - double(i);
    out.push_back(int16_t(std::lrint(pcm[i] * (1.0 - f) + pcm[i + 1] * f)));
  }
  size_t first = 0, last = out.size();
  while (first < last && std::abs(out[first]) < 300) ++first;
  while (last > first && std::abs(out[last - 1]) < 300) --last;
  const size_t margin = kSpeechRate / 50;
  first = first > margin ? first - margin : 0;
  last = std::min(out.size(), last + margin);
  int peak = 1;
  for (size_t i = first; i < last; ++i) peak = std::max(peak, std::abs(int(out[i])));
  std::vector<int16_t> trimmed;
  for (size_t i = first; i < last; ++i) trimmed.push_back(int16_t(std::lrint(out[i] * 0.7 * 32767.0 / peak)));
  return trimmed;
}

}  // namespace

int databuild_StepRosterSpeech(DATABUILD_CONTEXT* ctx) {
  bool tones = false;
  uint32_t index = 0;
  for (const DRIVER_INFO& d : databuild_DemoDrivers()) {
    if (d.driverId < 11 || d.driverId > 99) continue;
    std::string name(d.name, strnlen(d.name, sizeof d.name));
    std::vector<int16_t> pcm;
    uint32_t rate = 0;
    std::string why;
    const int spoken = tones ? PACE_SPEECH_MISSING : databuild_SpeakText("en", name.c_str(), &pcm, &rate, &why);
    if (spoken == PACE_SPEECH_MISSING && !tones) {
      LOG_WARNING("databuild: ", (why + ": the drivers' names are tone signals").c_str(), nullptr);
      tones = true;
    }
    if (spoken == 0) {
      LOG_ERROR("databuild: couldn't speak a driver's name: ", why.c_str(), nullptr);
      return 0;
    }
    if (tones) pcm = databuild_ToneSignal(index, &rate);
    ++index;
    const std::vector<int16_t> speech = toSpeech(pcm, rate);
    char file[64];
    std::snprintf(file, sizeof file, "audio\\drivers\\%03u.ktspeech", unsigned(d.driverId));
    if (!databuild_AddFile(ctx, file, databuild_SpeechEncode(speech.data(), uint32_t(speech.size())))) return 0;
  }
  return 1;
}
