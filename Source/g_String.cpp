/*
 * Copies, compares, converts and splits zero-terminated text, and adds a few small arithmetic
 * helpers. Nothing here allocates: results go into the caller's buffer, except a fetched word,
 * which lands in one static buffer shared by every call. Comparison and number scanning read bytes
 * through the upper-case table, where '|' becomes 0, so a '|' can end a text just as its
 * terminator does. Counting and fetching words share one line walker, so their indices agree, and
 * both float writers share one formatter that works in a local buffer first.
 */
#include "Source/g_String.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "Source/g_Log.h"

namespace {

struct CaseTables {
  uint8_t upper[256];
  uint8_t lower[256];
};

// Both tables start as the identity and then only the ASCII letters are changed, so bytes above
// 127 keep their value in either direction.
constexpr CaseTables makeTables() {
  CaseTables t{};
  for (int i = 0; i < 256; ++i) {
    t.upper[i] = static_cast<uint8_t>(i);
    t.lower[i] = static_cast<uint8_t>(i);
  }
  for (int c = 'a'; c <= 'z'; ++c) t.upper[c] = static_cast<uint8_t>(c - 'a' + 'A');
  for (int c = 'A'; c <= 'Z'; ++c) t.lower[c] = static_cast<uint8_t>(c - 'A' + 'a');
  // Only the upper table drops '|'; lowering a text leaves it in place.
  t.upper[static_cast<int>('|')] = 0;
  return t;
}

constexpr CaseTables kTables = makeTables();

// The cast matters where char is signed: a byte above 127 would otherwise index before the table.
inline uint8_t upperOf(char c) { return kTables.upper[static_cast<uint8_t>(c)]; }
inline bool isDigit(uint8_t c) { return c >= '0' && c <= '9'; }
inline bool isLetter(uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Words: a line ends at the terminator, LF or CR; a blank is 1..32.
inline bool isLineEnd(uint8_t c) { return c == 0 || c == '\n' || c == '\r'; }
inline bool isBlank(uint8_t c) { return c <= 32 && !isLineEnd(c); }
inline bool isQuote(uint8_t c) { return c == '"' || c == '\''; }

// Bounds the scaling loop of string_ToFloat. The digit check lets the exponent reach at most 400 *
// 10 + 9 = 4009 before it stops growing, so the int can't overflow.
constexpr int kExponentLimit = 400;
constexpr int kDecimalsLimit = 64;

// Holds the last word fetched; the next string_WordGet overwrites it, so a caller that needs the
// word longer must copy it.
char g_wordBuffer[STRING_WORD_SIZE];

// Walks the words of a line. Calls onWord(position) for the start of every
// word after word 0 until it returns false; returns the number of words seen
// (at most STRING_WORD_COUNT_MAX).
template <typename OnWord>
uint32_t walkWords(const uint8_t* p, OnWord onWord) {
  // Word 0 starts at the first byte whatever it is, so an empty line counts as one word and
  // leading blanks make word 0 empty: "  a b" has three words.
  uint32_t count = 1;
  uint8_t quote = 0;
  size_t i = 0;
  while (!isLineEnd(p[i])) {
    const uint8_t c = p[i];
    // Blanks inside quotes don't split, and only the same kind of quote closes. An unclosed quote
    // runs to the line end.
    if (quote) {
      if (c == quote) quote = 0;
      ++i;
    } else if (isQuote(c)) {
      quote = c;
      ++i;
    } else if (isBlank(c)) {
      while (isBlank(p[i])) ++i;
      // Trailing blanks start no further word.
      if (isLineEnd(p[i])) break;
      ++count;
      if (!onWord(i, count - 1) || count >= STRING_WORD_COUNT_MAX) break;
    } else {
      ++i;
    }
  }
  return count;
}

// Formats into out (STRING_FLOAT_SIZE bytes); returns the length.
uint32_t formatFloat(char* out, float value, int32_t decimals) {
  if (std::isnan(value)) {
    std::memcpy(out, "nan", 4);
    return 3;
  }
  uint32_t len = 0;
  double v = value;
  // The sign is taken off first, so halves round away from zero on both sides.
  if (v < 0) {
    out[len++] = '-';
    v = -v;
  }
  if (std::isinf(v)) {
    std::memcpy(out + len, "inf", 4);
    return len + 3;
  }
  if (decimals < 0) decimals = 0;
  if (decimals > kDecimalsLimit) decimals = kDecimalsLimit;

  double scale = 1.0;
  for (int32_t i = 0; i < decimals; ++i) scale *= 10.0;
  // Show the first significant digit of a small value. A float is at least
  // about 1.4e-45, so this adds fewer than 50 decimals.
  if (v != 0.0) {
    // For 0.004 with 2 decimals, 0.004 * 100 is below 1, so scale becomes 1000 and decimals 3,
    // giving "0.004" instead of "0.0".
    while (v * scale < 1.0) {
      scale *= 10.0;
      ++decimals;
    }
  }
  const double rounded = v * scale + 0.5;
  // Below this limit the value fits a uint64_t, which the cast further down depends on.
  if (rounded >= 1e18) {
    // Too large for the integer digits below: let the C library print it,
    // then drop trailing zeros of the fraction as the integer path does.
    int n = std::snprintf(out + len, STRING_FLOAT_SIZE - len, "%.*f", static_cast<int>(decimals), v);
    if (n < 0) n = 0;
    uint32_t end = len + static_cast<uint32_t>(n);
    if (end > STRING_FLOAT_SIZE - 1) end = STRING_FLOAT_SIZE - 1;
    if (decimals > 0) {
      while (end > len + 2 && out[end - 1] == '0' && out[end - 2] != '.') --end;
    }
    out[end] = '\0';
    return end;
  }

  uint64_t n = static_cast<uint64_t>(rounded);
  char reversed[STRING_FLOAT_SIZE];
  uint32_t r = 0;
  if (decimals > 0) {
    char digits[STRING_FLOAT_SIZE];
    // Digits come out lowest first, so trailing zeros are at the front and easily skipped. 2.5
    // with 2 decimals gives 250: the 0 is dropped and "2.5" remains, while 2.0 keeps one zero as
    // "2.0".
    for (int32_t i = 0; i < decimals; ++i) {
      digits[i] = static_cast<char>('0' + n % 10);
      n /= 10;
    }
    int32_t first = 0;  // lowest digit that is kept
    while (first < decimals && digits[first] == '0') ++first;
    if (first == decimals) {
      reversed[r++] = '0';
    } else {
      for (int32_t i = first; i < decimals; ++i) reversed[r++] = digits[i];
    }
    reversed[r++] = '.';
  }
  // Runs at least once, so a value below 1 still gets its leading 0.
  do {
    reversed[r++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n);
  while (r) out[len++] = reversed[--r];
  out[len] = '\0';
  return len;
}

}  // namespace

const uint8_t (&string_UpperTable)[256] = kTables.upper;
const uint8_t (&string_LowerTable)[256] = kTables.lower;

uint32_t string_Length(const char* text) { return static_cast<uint32_t>(std::strlen(text)); }

int string_Copy(char* dest, const char* src) {
  std::memmove(dest, src, std::strlen(src) + 1);
  return 1;
}

void string_Append(char* dest, const char* src) {
  // The length is measured before anything moves and memmove allows overlap, so a text can be
  // appended to itself. dest needs room for both texts and the terminator.
  std::memmove(dest + std::strlen(dest), src, std::strlen(src) + 1);
}

uint32_t string_CopyWide(uint16_t* dest, const uint16_t* src) {
  uint32_t n = 0;
  while ((dest[n] = src[n]) != 0) ++n;
  return n;
}

// size counts 16-bit units, terminator included; a longer source is cut to size - 1 units.
void string_CopyNWide(uint16_t* dest, const uint16_t* src, uint32_t size) {
  if (size == 0) return;
  uint32_t n = 0;
  while (n < size - 1 && src[n]) {
    dest[n] = src[n];
    ++n;
  }
  dest[n] = 0;
}

float math_FAbs(float x) { return std::fabs(x); }

float math_Sqrt(float x) { return std::sqrt(x); }

int32_t math_MulDiv(int32_t a, int32_t b, int32_t c) {
  if (c == 0) return 0;
  // The 64-bit product keeps 100000 * 100000 / 50000 = 200000 exact, though the product exceeds 32
  // bits. Division truncates toward zero.
  return static_cast<int32_t>(static_cast<int64_t>(a) * b / c);
}

// "ab|x" equals "AB", since '|' and the terminator both map to 0.
int string_EqualNoCase(const char* a, const char* b) {
  for (size_t i = 0;; ++i) {
    if (upperOf(a[i]) != upperOf(b[i])) return 0;
    // A '|' maps to 0 like a terminator, so the walk goes on past a '|' that
    // both strings have, but never past the end of either string.
    if (a[i] == '\0' || b[i] == '\0') return 1;
  }
}

// A word is a run of ASCII letters, so any other byte starts a new one: "HELLO 2nd" becomes "Hello
// 2Nd".
int string_CapitalizeWords(char* text) {
  bool afterLetter = false;
  for (size_t i = 0; text[i]; ++i) {
    const uint8_t c = static_cast<uint8_t>(text[i]);
    const bool letter = isLetter(c);
    if (letter && !afterLetter) {
      text[i] = static_cast<char>(c >= 'a' ? c - 'a' + 'A' : c);
    } else {
      text[i] = static_cast<char>(kTables.lower[c]);
    }
    afterLetter = letter;
  }
  return 1;
}

int string_CopyN(char* dest, const char* src, uint32_t size) {
  if (size == 0) return 1;
  if (size == 1) {
    dest[0] = '\0';
    return 1;
  }
  for (uint32_t i = 0; i < size - 1; ++i) {
    dest[i] = src[i];
    if (src[i] == '\0') return 1;
  }
  dest[size - 2] = '\0';
  return 1;
}

// Stops at the first non-digit with a warning and keeps what it has: "12a" gives 12. An empty text
// gives 0 silently, and large values wrap modulo 2^32.
uint32_t string_ToUInt(const char* text) {
  uint32_t value = 0;
  for (const uint8_t* p = reinterpret_cast<const uint8_t*>(text); *p; ++p) {
    if (!isDigit(*p)) {
      LOG_WARNING("Illegal char in string", nullptr, nullptr);
      return value;
    }
    value = value * 10u + static_cast<uint32_t>(*p - '0');
  }
  return value;
}

double string_ToFloat(const char* text) {
  double sign = 1.0;
  double value = 0.0;
  double factor = 1.0;
  bool separator = false;
  bool inExponent = false;
  bool exponentNegative = false;
  int exponent = 0;

  size_t i = 0;
  if (upperOf(text[0]) == '-') {
    sign = -1.0;
    i = 1;
  }
  for (;; ++i) {
    const uint8_t c = upperOf(text[i]);
    if (isDigit(c)) {
      const int digit = c - '0';
      if (inExponent) {
        // Saturate: anything past the limit gives the same result.
        if (exponent <= kExponentLimit) exponent = exponent * 10 + digit;
      } else if (separator) {
        // The factor shrinks per digit: "1.25" adds 2 * 0.1, then 5 * 0.01.
        factor *= 0.1;
        value += digit * factor;
      } else {
        value = value * 10.0 + digit;
      }
    } else if (c == '.' || c == ',') {
      if (separator) return 0.0;
      separator = true;
    } else if (c == 'E' && !inExponent) {
      const uint8_t next = upperOf(text[i + 1]);
      // An E with no exponent after it ends the number, so "3em" gives 3.
      if (!(isDigit(next) || next == '+' || next == '-' || next == '.' || next == ',')) break;
      inExponent = true;
      if (next == '-') {
        exponentNegative = true;
        // Steps over the minus, which would otherwise end the scan: "2.5e-1" gives 0.25.
        ++i;
      }
    } else {
      break;
    }
  }
  if (exponent > kExponentLimit) exponent = kExponentLimit;
  double result = sign * value;
  const double step = exponentNegative ? 0.1 : 10.0;
  for (int e = 0; e < exponent; ++e) result *= step;
  return result;
}

uint32_t string_FromFloat(char* dest, float value, int32_t decimals) {
  char out[STRING_FLOAT_SIZE];
  const uint32_t len = formatFloat(out, value, decimals);
  std::memcpy(dest, out, len + 1);
  return len;
}

// Cuts the text to size - 1 characters and returns the length written, not the full length.
uint32_t string_FromFloatN(char* dest, uint32_t size, float value, int32_t decimals) {
  if (size == 0) return 0;
  char out[STRING_FLOAT_SIZE];
  uint32_t len = formatFloat(out, value, decimals);
  if (len > size - 1) len = size - 1;
  std::memcpy(dest, out, len);
  dest[len] = '\0';
  return len;
}

// Adds one in place, carrying leftwards past non-digits: "lap 199" becomes "lap 200". The text
// can't grow, so "999" turns into "000" and returns 0.
int string_NumberIncrement(char* text) {
  size_t end = 0;
  while (upperOf(text[end]) != 0) ++end;
  for (size_t i = end; i-- > 0;) {
    char& c = text[i];
    if (c >= '0' && c <= '8') {
      ++c;
      return 1;
    }
    if (c == '9') c = '0';
  }
  return 0;
}

uint32_t string_WordCount(const char* line) {
  return walkWords(reinterpret_cast<const uint8_t*>(line), [](size_t, uint32_t) { return true; });
}

char* string_WordGet(const char* line, uint32_t index) {
  const uint8_t* p = reinterpret_cast<const uint8_t*>(line);
  g_wordBuffer[0] = '\0';
  size_t start = 0;
  if (index > 0) {
    bool found = false;
    walkWords(p, [&](size_t position, uint32_t word) {
      if (word != index) return true;
      start = position;
      found = true;
      return false;
    });
    // An index past the last word gives an empty string, not null.
    if (!found) return g_wordBuffer;
  }
  size_t i = start;
  uint8_t quote = 0;
  // The opening quote is skipped and the closing one ends the copy, so neither reaches the buffer.
  if (isQuote(p[i])) quote = p[i++];
  size_t n = 0;
  while (!isLineEnd(p[i]) && n < STRING_WORD_SIZE - 1) {
    if (quote ? p[i] == quote : isBlank(p[i])) break;
    g_wordBuffer[n++] = static_cast<char>(p[i++]);
  }
  g_wordBuffer[n] = '\0';
  return g_wordBuffer;
}
