/*
 * Supplies the co-driver's vocabulary in two languages and makes sound samples, either speech or
 * plain tones. For speech, databuild_SpeakText runs espeak-ng, captures the WAV it writes to
 * standard output and has parseStream take out the samples and their rate. databuild_ToneSignal
 * needs no outside program: it computes pips whose number and pitch depend on an index. Both give
 * 16-bit mono samples and report the rate through a pointer.
 */
#include <cmath>
#include "tools/databuild/PaceWords.h"

#include <cstring>

#include "Host/Process/HostProcess.h"

namespace {

// Putting the value together byte by byte works at any alignment and on any host byte order.
uint32_t le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// The synthesiser writes its WAV to a pipe, so the RIFF and data sizes may
// be placeholders: the data runs to the end of what was written.
bool parseStream(const std::vector<uint8_t>& b, std::vector<int16_t>* pcm, uint32_t* rate) {
  // The size field at bytes 4 to 7 is not checked, since a piped stream may not have a true one.
  if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) != 0 || std::memcmp(b.data() + 8, "WAVE", 4) != 0)
    return false;
  size_t at = 12;
  bool format = false;
  while (at + 8 <= b.size()) {
    const uint32_t size = le32(&b[at + 4]);
    if (std::memcmp(&b[at], "fmt ", 4) == 0) {
      // The 16 bytes hold the tag at 0, channels at 2, rate at 4 and bits at 14; a longer chunk is
      // accepted and its extra bytes ignored.
      if (size < 16 || at + 8 + 16 > b.size()) return false;
      const uint8_t* f = &b[at + 8];
      const uint16_t tag = uint16_t(f[0] | f[1] << 8), channels = uint16_t(f[2] | f[3] << 8);
      const uint16_t bits = uint16_t(f[14] | f[15] << 8);
      // Tag 1 is uncompressed PCM. Stereo or another sample width is refused, because the loop
      // below reads two bytes as one mono sample.
      if (tag != 1 || channels != 1 || bits != 16) return false;
      *rate = le32(f + 4);
      format = true;
    } else if (std::memcmp(&b[at], "data", 4) == 0) {
      // Without a format chunk before the data, the rate would be unset and the sample layout
      // unknown.
      if (!format) return false;
      // A last odd byte is dropped: 7 bytes of data give 3 samples.
      const size_t start = at + 8, end = b.size() - (b.size() - start) % 2;
      pcm->resize((end - start) / 2);
      for (size_t i = 0; i < pcm->size(); ++i)
        (*pcm)[i] = int16_t(uint16_t(b[start + 2 * i] | b[start + 2 * i + 1] << 8));
      // Data with no whole sample counts as failure, so success always means at least one sample.
      return !pcm->empty();
    }
    at += 8 + size + (size & 1);
  }
  return false;
}

}  // namespace

// The list is built on the first call and lives until the program ends, so callers may keep the
// reference. Each row carries its own sample number; its position in the list is not that number.
const std::vector<PACE_WORD_TEXT>& databuild_PaceWords() {
  static const std::vector<PACE_WORD_TEXT> kWords = {
      {PACE_ONE, "one", "eins"},
      {PACE_TWO, "two", "zwei"},
      {PACE_THREE, "three", "drei"},
      {PACE_FOUR, "four", "vier"},
      {PACE_FIVE, "five", "fünf"},
      {PACE_SIX, "six", "sechs"},
      {PACE_LEFT, "left", "links"},
      {PACE_RIGHT, "right", "rechts"},
      {PACE_HAIRPIN, "hairpin", "Haarnadel"},
      {PACE_SQUARE, "square", "eckig"},
      {PACE_LONG, "long", "lang"},
      {PACE_VERY_LONG, "very long", "sehr lang"},
      {PACE_TIGHTENS, "tightens", "zieht zu"},
      {PACE_OPENS, "opens", "öffnet"},
      {PACE_CAUTION, "caution", "Vorsicht"},
      {PACE_CREST, "crest", "Kuppe"},
      {PACE_JUMP, "jump", "Sprung"},
      {PACE_OVER, "over", "über"},
      {PACE_INTO, "into", "in"},
      {PACE_DONT_CUT, "don't cut", "nicht schneiden"},
      {PACE_FINISH, "finish", "Ziel"},
      {PACE_FLAT, "flat", "voll"},
      {PACE_AND, "and", "und"},
      {PACE_FIFTY, "fifty", "fünfzig"},
      {PACE_HUNDRED, "one hundred", "hundert"},
      {PACE_ONE_FIFTY, "one fifty", "hundertfünfzig"},
      {PACE_TWO_HUNDRED, "two hundred", "zweihundert"},
      {PACE_BUMP, "bump", "Welle"},
      {PACE_NARROWS, "narrows", "wird eng"},
      {PACE_KEEP_LEFT, "keep left", "links halten"},
      {PACE_KEEP_RIGHT, "keep right", "rechts halten"},
      {PACE_STRAIGHT, "straight", "gerade"},
      {PACE_DOUBLE_CAUTION, "double caution", "doppelt Vorsicht"},
      {PACE_DIP, "dip", "Senke"},
      {PACE_CUT, "cut", "schneiden"},
      {PACE_LATE, "late", "spät"},
      {PACE_SHORT, "short", "kurz"},
      {PACE_PLUS, "plus", "plus"},
      {PACE_MINUS, "minus", "minus"},
      {PACE_BRAKE, "brake", "bremsen"},
      {PACE_GO, "go", "los"},
      {PACE_SLIPPERY, "slippery", "rutschig"},
      {PACE_WATER, "water", "Wasser"},
      {PACE_BRIDGE, "bridge", "Brücke"},
      {PACE_CHICANE, "chicane", "Schikane"},
      {PACE_THIRTY, "thirty", "dreißig"},
      {PACE_SEVENTY, "seventy", "siebzig"},
      {PACE_THREE_HUNDRED, "three hundred", "dreihundert"},
      {PACE_TUNNEL, "tunnel", "Tunnel"},
      {PACE_JUNCTION, "junction", "Kreuzung"},
      {PACE_MIDDLE, "stay middle", "Mitte bleiben"},
      {PACE_CARE, "care", "Achtung"},
      {PACE_EASY, "easy", "leicht"},
      {PACE_START, "start", "Start"},
  };
  return kWords;
}

// The number is written in decimal without padding, so sample 7 gives 7.wav in that folder.
std::string databuild_PaceWordFile(uint8_t sample) {
  return "audio\\directions\\" + std::to_string(sample) + ".wav";
}

// Returns 1 with samples and rate filled in, PACE_SPEECH_MISSING when the program is not found,
// and 0 for other failures. Use the samples and rate only after a 1, since a failed parse may
// already have changed them.
int databuild_SpeakText(const char* voice, const char* text, std::vector<int16_t>* pcm, uint32_t* rate,
                        std::string* error) {
  // The text goes in as one argument after "--": never read as an option,
  // never through a shell.
  const std::vector<std::string> argv = {"espeak-ng", "-v", voice, "-s", "165", "-a", "160", "--stdout", "--", text};
  std::vector<uint8_t> out;
  const HOST_PROCESS_RESULT r = host_RunCapture(argv, &out, error);
  // This case has its own result so that a caller can tell a missing program from a text that
  // failed.
  if (r == HOST_PROCESS_NOT_FOUND) {
    *error = "the speech synthesiser \"espeak-ng\" is not installed (Debian package espeak-ng)";
    return PACE_SPEECH_MISSING;
  }
  if (r != HOST_PROCESS_OK) return 0;
  if (!parseStream(out, pcm, rate)) {
    *error = std::string("espeak-ng gave no 16-bit mono speech for \"") + text + "\"";
    return 0;
  }
  return 1;
}

// The index picks one of 36 signals, three pip counts at twelve pitches, and then they repeat.
// Index 7 gives 1 + 7 % 3 = 2 pips at step 7 / 3 = 2, about 741 Hz.
std::vector<int16_t> databuild_ToneSignal(uint32_t index, uint32_t* rate) {
  *rate = 22050;
  const uint32_t pips = 1 + index % 3;
  // Twelve pitches a semitone apart from 660 Hz; pips of 90 ms, 50 ms apart.
  const double hz = 660.0 * std::pow(2.0, double((index / 3) % 12) / 12.0);
  // Whole-number division rounds down: 1984 samples for a pip and 1102 for a gap, so two pips take
  // 5070 samples.
  const uint32_t pip = *rate * 90 / 1000, gap = *rate * 50 / 1000;
  std::vector<int16_t> out;
  for (uint32_t p = 0; p < pips; ++p) {
    for (uint32_t i = 0; i < pip; ++i) {
      // A raised-cosine envelope keeps each pip free of clicks.
      const double envelope = 0.5 - 0.5 * std::cos(2.0 * M_PI * double(i) / double(pip));
      const double t = double(i) / double(*rate);
      // The peak of 20000 stays below the 32767 limit of a 16-bit sample, so the cast cannot
      // overflow.
      out.push_back(int16_t(std::lrint(20000.0 * envelope * std::sin(2.0 * M_PI * hz * t))));
    }
    // Silence goes only between pips; the signal ends with its last pip.
    if (p + 1 < pips) out.insert(out.end(), gap, 0);
  }
  return out;
}
