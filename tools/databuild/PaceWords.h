// The co-driver's vocabulary: the 54 words of the speech category (sample
// numbers 1..54, identifiers 231..284, files "audio\directions\<n>.wav" in
// each language pack), and their synthesis by the speech synthesiser
// "espeak-ng", run as a child process.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum PACE_WORD : uint8_t {
  PACE_ONE = 1, PACE_TWO, PACE_THREE, PACE_FOUR, PACE_FIVE, PACE_SIX,
  PACE_LEFT, PACE_RIGHT, PACE_HAIRPIN, PACE_SQUARE, PACE_LONG, PACE_VERY_LONG,
  PACE_TIGHTENS, PACE_OPENS, PACE_CAUTION, PACE_CREST, PACE_JUMP, PACE_OVER,
  PACE_INTO, PACE_DONT_CUT, PACE_FINISH, PACE_FLAT, PACE_AND, PACE_FIFTY,
  PACE_HUNDRED, PACE_ONE_FIFTY, PACE_TWO_HUNDRED, PACE_BUMP, PACE_NARROWS, PACE_KEEP_LEFT,
  PACE_KEEP_RIGHT, PACE_STRAIGHT, PACE_DOUBLE_CAUTION, PACE_DIP, PACE_CUT, PACE_LATE,
  PACE_SHORT, PACE_PLUS, PACE_MINUS, PACE_BRAKE, PACE_GO, PACE_SLIPPERY,
  PACE_WATER, PACE_BRIDGE, PACE_CHICANE, PACE_THIRTY, PACE_SEVENTY, PACE_THREE_HUNDRED,
  PACE_TUNNEL, PACE_JUNCTION, PACE_MIDDLE, PACE_CARE, PACE_EASY, PACE_START,
  PACE_WORD_COUNT = PACE_START
};

struct PACE_WORD_TEXT {
  uint8_t sample;       // 1..54
  const char* english;  // UTF-8, as spoken
  const char* german;
};
// The 54 words in sample order.
const std::vector<PACE_WORD_TEXT>& databuild_PaceWords();

// The language pack file name of a word: "audio\directions\<n>.wav".
std::string databuild_PaceWordFile(uint8_t sample);

// Speaks one text with the synthesiser's voice "en" or "de" into 16-bit
// mono PCM at *rate. 1 when spoken; 0 with a message when the synthesiser
// fails; PACE_SPEECH_MISSING with a message when it is not installed.
constexpr int PACE_SPEECH_MISSING = -1;
int databuild_SpeakText(const char* voice, const char* text, std::vector<int16_t>* pcm, uint32_t* rate,
                        std::string* error);

// The stand-in for a spoken text when no synthesiser is installed: a short
// signal of one to three tone pips whose pitch and count tell the texts
// apart (index = the text's place in file order), at *rate.
std::vector<int16_t> databuild_ToneSignal(uint32_t index, uint32_t* rate);
