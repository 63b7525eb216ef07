// Build step "pacewords": the co-driver's words, comments and the
// countdown calls, spoken by the speech synthesiser "espeak-ng" in English
// and German and stored as WAV files ("audio\directions\<n>.wav",
// "audio\comments\<n>.wav", "audio\countdown\<n>.wav") in the language
// packs written by the "languages" step. A pack is extended in a copy that
// replaces it only when every text is in. Without the synthesiser the step
// says so and stores tone signals in place of the words.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "PC/Source/Basic/ZPK310_PakFileHandler.h"
#include "Source/g_Log.h"
#include "tools/databuild/CoDriverCalls.h"
#include "tools/databuild/DataBuild.h"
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

// Everything the language packs speak, in file order.
std::vector<SPOKEN_TEXT> spokenTexts() {
  std::vector<SPOKEN_TEXT> all;
  for (const PACE_WORD_TEXT& w : databuild_PaceWords())
    all.push_back({databuild_PaceWordFile(w.sample), w.english, w.german});
  for (const auto* list : {&databuild_CommentTexts(), &databuild_CountdownTexts()})
    all.insert(all.end(), list->begin(), list->end());
  return all;
}

int addWords(DATABUILD_CONTEXT* ctx, const char* file, bool german) {
  const std::filesystem::path path = std::filesystem::path(ctx->dataRoot) / "Languages" / file;
  const std::string temporary = path.string() + ".words";
  std::error_code error;
  std::filesystem::copy_file(path, temporary, std::filesystem::copy_options::overwrite_existing, error);
  if (error) {
    LOG_ERROR("databuild: no language pack to add the co-driver's words to: ", path.c_str(), nullptr);
    return 0;
  }
  std::vector<std::string> names;
  std::vector<std::vector<uint8_t>> waves;
  bool tones = false;
  uint32_t index = 0;
  for (const SPOKEN_TEXT& w : spokenTexts()) {
    std::vector<int16_t> pcm;
    uint32_t rate = 0;
    std::string why;
    const int spoken =
        tones ? PACE_SPEECH_MISSING
              : databuild_SpeakText(german ? "de" : "en", german ? w.german : w.english, &pcm, &rate, &why);
    if (spoken == PACE_SPEECH_MISSING && !tones) {
      const std::string note = why + ": the co-driver's words are tone signals in ";
      LOG_WARNING("databuild: ", note.c_str(), file);
      tones = true;
    }
    if (spoken == 0) {
      LOG_ERROR("databuild: couldn't speak the co-driver's words: ", why.c_str(), nullptr);
      std::filesystem::remove(temporary, error);
      return 0;
    }
    const std::vector<int16_t> word = tones ? databuild_ToneSignal(index, &rate) : tidy(pcm, rate);
    ++index;
    names.push_back(w.file);
    waves.push_back(databuild_WaveFile(word.data(), uint32_t(word.size()), 1, rate));
  }
  std::vector<PACK_ITEM> items;
  for (size_t i = 0; i < names.size(); ++i)
    items.push_back({names[i].c_str(), waves[i].data(), uint32_t(waves[i].size()), 0, ctx->fileTime});
  int ok;
  {
    ZPK310_PakFileHandler pack;
    ok = pack_Open(&pack, temporary.c_str(), false, stderr);
    if (ok == PACK_OK) ok = pack_AddItems(&pack, items.data(), uint32_t(items.size()), stderr);
  }
  if (ok == PACK_OK) std::filesystem::rename(temporary, path, error);
  if (ok != PACK_OK || error) {
    std::filesystem::remove(temporary, error);
    LOG_ERROR("databuild: couldn't write the co-driver's words into ", path.c_str(), nullptr);
    return 0;
  }
  return 1;
}

}  // namespace

int databuild_StepPaceWords(DATABUILD_CONTEXT* ctx) {
  return addWords(ctx, "English.KTLanguage", false) && addWords(ctx, "Deutsch.KTLanguage", true);
}
