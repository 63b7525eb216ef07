// Build step "pacewords": the co-driver's words, comments and the
// countdown calls, spoken by the speech synthesiser "espeak-ng" in English
// and German and stored as WAV files ("audio\directions\<n>.wav",
// "audio\comments\<n>.wav", "audio\countdown\<n>.wav") in the language
// packs written by the "languages" step, and the introductions of the
// drivers that have one (ids 1..10: "audio\drivers\001.ktspeech" ..., the
// game's raw speech files at 11025 Hz). A pack is extended in a copy that
// replaces it only when every text is in. Without the synthesiser the step
// says so and stores tone signals in place of the words.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "PC/Source/Basic/ZPK310_PakFileHandler.h"
#include "Source/g_Log.h"
#include "tools/databuild/CoDriverCalls.h"
#include "PC/Source/Sound/adpcm.h"
#include "tools/databuild/BuildFile.h"
#include "tools/databuild/DataBuild.h"
#include "tools/databuild/DemoDatabases.h"
#include "tools/databuild/SpeechEncode.h"
#include "tools/databuild/PaceWords.h"
#include "tools/databuild/WaveWrite.h"
#include "tools/pack/PackTool.h"

namespace {

// Trims the synthesiser's leading and trailing silence down to 20 ms and
// brings the peak to about -3 dB, so that every word sounds alike loud.
std::vector<int16_t> tidy(const std::vector<int16_t>& pcm, uint32_t rate) {
  const int16_t kQuiet = 300;
  size_t first = 0, last = pcm.size();
  while (first < last && std::abs(pcm[first]) < kQuiet) ++first;
  while (last > first && std::abs(pcm[last - 1]) < kQuiet) --last;
  const size_t margin = rate / 50;
  first = first > margin ? first - margin : 0;
  last = std::min(pcm.size(), last + margin);
  int peak = 1;
  for (size_t i = first; i < last; ++i) peak = std::max(peak, std::abs(int(pcm[i])));
  const double gain = 0.7 * 32767.0 / double(peak);
  std::vector<int16_t> out;
  for (size_t i = first; i < last; ++i) out.push_back(int16_t(std::lrint(double(pcm[i]) * gain)));
  return out;
}

// Resamples speech to the game's speech rate through a windowed-sinc
// low-pass at 0.45 of the lower rate, so nothing folds back.
std::vector<int16_t> toSpeechRate(const std::vector<int16_t>& in, uint32_t rate) {
  if (rate == ADPCM_RATE) return in;
  const double ratio = double(rate) / double(ADPCM_RATE);  // input frames per output frame
  const double cutoff = 0.45 * std::min(1.0, 1.0 / ratio);  // of the input rate
  const int half = int(std::ceil(16 / (2 * cutoff)));
  std::vector<int16_t> out(size_t(double(in.size()) / ratio));
  for (size_t i = 0; i < out.size(); ++i) {
    const double at = double(i) * ratio;
    const long centre = long(at);
    double sum = 0;
    for (long j = centre - half + 1; j <= centre + half; ++j) {
      if (j < 0 || j >= long(in.size())) continue;
      const double x = double(j) - at, r = x / half;
      const double sinc = x == 0 ? 1.0 : std::sin(2 * M_PI * cutoff * x) / (M_PI * x * 2 * cutoff);
      const double window = 0.42 + 0.5 * std::cos(M_PI * r) + 0.08 * std::cos(2 * M_PI * r);  // Blackman
      sum += double(in[size_t(j)]) * 2 * cutoff * sinc * (std::fabs(r) < 1 ? window : 0.0);
    }
    out[i] = int16_t(std::lrint(std::clamp(sum, -32767.0, 32767.0)));
  }
  return out;
}

// The introductions the driver profile plays: one for each roster driver
// with an id from 1 to 10 (speech identifiers 330..339).
const std::vector<SPOKEN_TEXT>& driverIntroductions() {
  static const std::vector<SPOKEN_TEXT> texts = [] {
    static const char* const kNumbers[2][10] = {
        {"one", "two", "three", "four", "five", "six", "seven", "eight", "nine", "ten"},
        {"eins", "zwei", "drei", "vier", "fünf", "sechs", "sieben", "acht", "neun", "zehn"}};
    static std::vector<std::string> words;  // the texts the records point to
    std::vector<std::pair<size_t, size_t>> at;
    for (const DRIVER_INFO& d : databuild_DemoDrivers()) {
      if (d.driverId < 1 || d.driverId > 10) continue;
      const std::string name(d.name);
      const char* number[2] = {kNumbers[0][d.driverId - 1], kNumbers[1][d.driverId - 1]};
      words.push_back("This is " + name + ". Driver number " + number[0] + ", ready for the stage.");
      words.push_back("Das ist " + name + ". Fahrer Nummer " + number[1] + ", bereit für die Prüfung.");
      at.push_back({d.driverId, words.size() - 2});
    }
    std::vector<SPOKEN_TEXT> list;
    for (const auto& [id, k] : at) {
      char file[48];
      std::snprintf(file, sizeof file, "audio\\drivers\\%03zu.ktspeech", id);
      list.push_back({file, words[k].c_str(), words[k + 1].c_str()});
    }
    return list;
  }();
  return texts;
}

bool isSpeechFile(const std::string& file) {
  return file.size() > 9 && file.compare(file.size() - 9, 9, ".ktspeech") == 0;
}

// Everything the language packs speak, in file order.
std::vector<SPOKEN_TEXT> spokenTexts() {
  std::vector<SPOKEN_TEXT> all;
  for (const PACE_WORD_TEXT& w : databuild_PaceWords())
    all.push_back({databuild_PaceWordFile(w.sample), w.english, w.german});
  for (const auto* list : {&databuild_CommentTexts(), &databuild_CountdownTexts(), &driverIntroductions()})
    all.insert(all.end(), list->begin(), list->end());
  return all;
}

int addWords(DATABUILD_CONTEXT* ctx, const char* file, bool german) {
  const std::filesystem::path path = std::filesystem::path(ctx->dataRoot) / "Languages" / file;
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) {
    LOG_ERROR("databuild: no language pack to add the co-driver's words to: ", path.c_str(), nullptr);
    return 0;
  }
  const std::vector<SPOKEN_TEXT> texts = spokenTexts();
  struct SPOKEN {
    int result = 0;
    std::string why;
    std::vector<int16_t> pcm;
    uint32_t rate = 0;
  };
  // The synthesiser speaks every text side by side.
  std::vector<SPOKEN> spoken(texts.size());
  databuild_ForEachParallel(texts.size(), [&](size_t i) {
    SPOKEN& s = spoken[i];
    s.result = databuild_SpeakText(german ? "de" : "en", german ? texts[i].german : texts[i].english, &s.pcm, &s.rate,
                                   &s.why);
  });
  // In text order: from the first text the synthesiser is missing for, the
  // words are tone signals.
  std::vector<uint8_t> tone(texts.size(), 0);
  bool tones = false;
  for (size_t i = 0; i < texts.size(); ++i) {
    if (!tones && spoken[i].result == PACE_SPEECH_MISSING) {
      const std::string note = spoken[i].why + ": the co-driver's words are tone signals in ";
      LOG_WARNING("databuild: ", note.c_str(), file);
      tones = true;
    }
    if (!tones && spoken[i].result == 0) {
      LOG_ERROR("databuild: couldn't speak the co-driver's words: ", spoken[i].why.c_str(), nullptr);
      return 0;
    }
    tone[i] = tones;
  }
  std::vector<std::vector<uint8_t>> waves(texts.size());
  databuild_ForEachParallel(texts.size(), [&](size_t i) {
    uint32_t rate = spoken[i].rate;
    const std::vector<int16_t> word = tone[i] ? databuild_ToneSignal(uint32_t(i), &rate) : tidy(spoken[i].pcm, rate);
    if (isSpeechFile(texts[i].file)) {
      const std::vector<int16_t> speech = toSpeechRate(word, rate);
      waves[i] = databuild_SpeechEncode(speech.data(), uint32_t(speech.size()));
    } else {
      waves[i] = databuild_WaveFile(word.data(), uint32_t(word.size()), 1, rate);
    }
  });
  std::vector<PACK_ITEM> items;
  for (size_t i = 0; i < texts.size(); ++i)
    items.push_back({texts[i].file.c_str(), waves[i].data(), uint32_t(waves[i].size()), 0, ctx->fileTime});
  // The words go into a copy of the pack, which then replaces it.
  const bool ok = databuild_ReplaceFile(path.string(), [&](const char* temporary) {
    std::error_code copied;
    std::filesystem::copy_file(path, temporary, copied);
    ZPK310_PakFileHandler pack;
    return !copied && pack_Open(&pack, temporary, false, stderr) == PACK_OK &&
           pack_AddItems(&pack, items.data(), uint32_t(items.size()), stderr) == PACK_OK;
  });
  if (!ok) {
    LOG_ERROR("databuild: couldn't write the co-driver's words into ", path.c_str(), nullptr);
    return 0;
  }
  return 1;
}

}  // namespace

int databuild_StepPaceWords(DATABUILD_CONTEXT* ctx) {
  return addWords(ctx, "English.KTLanguage", false) && addWords(ctx, "Deutsch.KTLanguage", true);
}
