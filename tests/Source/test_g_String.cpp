/*
 * Pins the exact results of the string and number helpers, mostly through tables of input and
 * expected output. Several results differ from the standard library's, so the tables are the rule
 * to keep when a helper changes. A bar character ends the text for several of the helpers, and a
 * few groups of rows cover that. Copy tests fill the buffer with a marker first, so that a write
 * beyond the given size is seen.
 */
#include "Source/g_String.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>
#include <algorithm>

#include "tests/support/LogCapture.h"

namespace {

// The upper table maps the bar to 0, so a comparison through it sees the bar as the end of the
// string; the lower table keeps it. Bytes outside a to z and A to Z, including those above 127,
// have no other case.
TEST(StringCase, TablesMapLettersAndBarOnly) {
  for (int c = 0; c < 256; ++c) {
    int up = c, low = c;
    if (c >= 'a' && c <= 'z') up = c - 32;
    if (c >= 'A' && c <= 'Z') low = c + 32;
    if (c == '|') up = 0;
    EXPECT_EQ(string_UpperTable[c], up) << c;
    EXPECT_EQ(string_LowerTable[c], low) << c;
  }
}

TEST(StringCase, EqualNoCase) {
  // A bar equals the end of the other string, so "a|" matches "a". Where both strings have a bar
  // at the same place the comparison goes on, so "a|x" and "a|y" differ.
  struct Case {
    const char* a;
    const char* b;
    int equal;
  } cases[] = {
      {"Default", "DEFAULT", 1}, {"abc", "abd", 0}, {"", "", 1},   {"abc", "ab", 0},
      {"ab", "abc", 0},          {"a|", "a", 1},    {"a", "a|", 1}, {"a|x", "a|y", 0},
      {"a|x", "A|X", 1},         {"a|", "a|x", 0},  {"\xE5", "\xC5", 0},
      {"\xE5", "\xE5", 1},
  };
  for (const auto& c : cases) EXPECT_EQ(string_EqualNoCase(c.a, c.b), c.equal) << c.a << " / " << c.b;
}

TEST(StringCase, EqualNoCaseStopsAtBarWhereOtherEnds) {
  // The other string ends exactly at the bar; nothing past its terminator
  // may be read (ASan catches a read into the next byte).
  char* b = new char[2]{'a', '\0'};
  EXPECT_EQ(string_EqualNoCase("a|xyz", b), 1);
  delete[] b;
}

TEST(StringCase, CapitalizeWords) {
  char text[] = "hELLO wORLD-x 3rd \xE5Q";
  EXPECT_EQ(string_CapitalizeWords(text), 1);
  // Any byte that is not an ASCII letter starts a new word, so the r in "3rd" is raised and the Q
  // after \xE5 stays upper case.
  EXPECT_STREQ(text, "Hello World-X 3Rd \xE5Q");
}

TEST(StringCopy, MechanicalRoutines) {
  char buf[32] = "xx";
  EXPECT_EQ(string_Length(""), 0u);
  EXPECT_EQ(string_Length("abc"), 3u);
  EXPECT_EQ(string_Copy(buf, "abc"), 1);
  string_Append(buf, "de");
  EXPECT_STREQ(buf, "abcde");

  const uint16_t wide[] = {'h', 'i', 0x263A, 0};
  uint16_t out[8];
  // The count returned leaves out the terminator.
  EXPECT_EQ(string_CopyWide(out, wide), 3u);
  EXPECT_EQ(out[2], 0x263A);
  EXPECT_EQ(out[3], 0);
}

// At most size - 2 characters are kept, one fewer than would fit: size 6 cuts "abcde" to "abcd".
// Sizes 1 and 2 both give an empty string, and size 0 writes nothing at all.
TEST(StringCopy, CopyNKeepsSizeMinusTwo) {
  struct Case {
    uint32_t size;
    const char* src;
    const char* expected;
  } cases[] = {
      {1, "abc", ""},  {2, "abc", ""},         {4, "abcdefgh", "ab"},
      {6, "abcdefgh", "abcd"}, {6, "abc", "abc"}, {6, "abcde", "abcd"},
      {6, "abcd", "abcd"},
  };
  for (const auto& c : cases) {
    char buf[16];
    std::memset(buf, '#', sizeof buf);
    EXPECT_EQ(string_CopyN(buf, c.src, c.size), 1);
    EXPECT_STREQ(buf, c.expected) << c.size;
    for (uint32_t i = c.size; i < sizeof buf; ++i) EXPECT_EQ(buf[i], '#') << "wrote past size " << c.size;
  }
  char untouched = '#';
  string_CopyN(&untouched, "abc", 0);
  EXPECT_EQ(untouched, '#');
}

TEST(StringCopy, CopyNWideBounds) {
  const uint16_t src[] = {'a', 'b', 'c', 0};
  uint16_t buf[6];
  for (uint32_t size : {0u, 1u, 2u, 3u, 4u, 5u}) {
    for (auto& u : buf) u = 0xFFFF;
    string_CopyNWide(buf, src, size);
    // Unlike string_CopyN, the wide copy uses the whole buffer: size 3 keeps 'a' and 'b' and puts
    // the terminator at index 2. The source has 3 units, which caps the count for larger sizes.
    const uint32_t kept = size == 0 ? 0 : std::min(size - 1, 3u);
    for (uint32_t i = 0; i < kept; ++i) EXPECT_EQ(buf[i], src[i]);
    if (size) {
      EXPECT_EQ(buf[kept], 0) << size;
    }
    for (uint32_t i = size; i < 6; ++i) EXPECT_EQ(buf[i], 0xFFFF) << size;
  }
}

TEST(StringMath, MulDivAndFriends) {
  EXPECT_EQ(math_MulDiv(62500, 160, 10000), 1000);
  EXPECT_EQ(math_MulDiv(1000, 10000, 160), 62500);
  EXPECT_EQ(math_MulDiv(2000000000, 160, 10000), 32000000);  // product beyond 32 bits
  EXPECT_EQ(math_MulDiv(-7, 1, 2), -3);                       // toward zero
  EXPECT_EQ(math_MulDiv(7, -1, 2), -3);
  // Dividing by zero gives 0 instead of a fault.
  EXPECT_EQ(math_MulDiv(5, 5, 0), 0);
  EXPECT_EQ(math_FAbs(-2.5f), 2.5f);
  EXPECT_EQ(math_Sqrt(16.0f), 4.0f);
}

TEST(StringNumber, ToUInt) {
  LogCapture log;
  EXPECT_EQ(string_ToUInt("123"), 123u);
  EXPECT_EQ(string_ToUInt(""), 0u);
  EXPECT_EQ(string_ToUInt("4294967296"), 0u);  // modulo 2^32
  EXPECT_TRUE(log.all().empty());
  // Reading stops at the first character that is not a digit; the value so far is kept and one
  // warning is logged. The overflow above wraps without a warning.
  EXPECT_EQ(string_ToUInt("12a3"), 12u);
  ASSERT_EQ(log.all().size(), 1u);
  EXPECT_NE(log.all()[0].find("Warning!  Illegal char in string"), std::string::npos);
  EXPECT_NE(log.all()[0].find("Source\\g_String.cpp("), std::string::npos);
  log.clear();
  EXPECT_EQ(string_ToUInt("7\xE5"), 7u);
  EXPECT_EQ(log.all().size(), 1u);
}

TEST(StringNumber, ToFloat) {
  // Comma and point both mark decimals, and a second mark makes the whole value 0, even inside the
  // exponent: "1.5E.2" gives 0. With no earlier mark, the point in "1E.5" is skipped and the
  // exponent is 5. A plus sign is not accepted, so "+5" is 0 and "1E+3" stays 1. Other stray
  // characters end the number and keep what was read.
  struct Case {
    const char* text;
    double expected;
  } cases[] = {
      {"-1,5", -1.5},  {"2.5e-2", 0.025}, {"1.2.3", 0.0},  {"3e", 3.0},     {"+5", 0.0},
      {" 5", 0.0},     {"1E+3", 1.0},     {"1e3", 1000.0}, {"12|5", 12.0},  {"7x9", 7.0},
      {"1E.5", 1e5},   {"1.5E.2", 0.0},   {"2E-", 2.0},    {"-0,25", -0.25}, {"1e2e3", 100.0},
      {"", 0.0},
  };
  for (const auto& c : cases) EXPECT_NEAR(string_ToFloat(c.text), c.expected, 1e-12) << c.text;
}

TEST(StringNumber, ToFloatHugeExponentsSaturate) {
  const std::string longRun = "1e" + std::string(5000, '9');
  EXPECT_TRUE(std::isinf(string_ToFloat("1e999999999")));
  EXPECT_TRUE(std::isinf(string_ToFloat(longRun.c_str())));
  EXPECT_EQ(string_ToFloat("1e-999999999"), 0.0);
  // A zero mantissa must stay 0; multiplying it by infinity would give NaN.
  EXPECT_EQ(string_ToFloat("0e999999999"), 0.0);
}

TEST(StringNumber, ToFloatScalesAtMost400Steps) {
  // The exponent is the only input that sets how often the value is scaled;
  // it saturates at 400, so any larger one, however long its digits run,
  // scales exactly as 400 does. A mantissa of 1e-300 (or 1e300) shows the
  // step count: 400 steps give 1e100 (or 1e-100), more give inf (or 0).
  const std::string tiny = "0." + std::string(299, '0') + "1";
  const std::string huge = "1" + std::string(300, '0');
  const double up = string_ToFloat((tiny + "e400").c_str());
  const double down = string_ToFloat((huge + "e-400").c_str());
  // The tolerance allows for rounding that builds up over 400 scalings.
  EXPECT_NEAR(up, 1e100, 1e88);
  EXPECT_NEAR(down, 1e-100, 1e-112);
  for (const std::string& exponent : {std::string("401"), std::string("999999999"), std::string(5000, '9')}) {
    SCOPED_TRACE(exponent.substr(0, 12));
    // Compared exactly, because the same number of steps must give the same bits.
    EXPECT_EQ(string_ToFloat((tiny + "e" + exponent).c_str()), up);
    EXPECT_EQ(string_ToFloat((huge + "e-" + exponent).c_str()), down);
  }
}

TEST(StringNumber, FromFloat) {
  // Trailing zeros are dropped down to one decimal, so 3.0 with two decimals gives "3.0". A small
  // value gets more decimals than asked for and does not turn into zero: 0.001 with one decimal
  // gives "0.001". Rounding carries into the whole part, as 9.99 to "10.0".
  struct Case {
    float value;
    int32_t decimals;
    const char* expected;
  } cases[] = {
      {3.25f, 2, "3.25"}, {3.0f, 2, "3.0"},   {3.10f, 2, "3.1"},   {0.001f, 1, "0.001"},
      {0.5f, 0, "0.5"},   {0.0f, 1, "0.0"},   {0.0f, 0, "0"},      {-2.5f, 1, "-2.5"},
      {3.05f, 2, "3.05"}, {9.99f, 1, "10.0"}, {3.7f, 0, "4"},      {-0.04f, 1, "-0.04"},
      {123456.0f, 3, "123456.0"},
  };
  for (const auto& c : cases) {
    char buf[STRING_FLOAT_SIZE];
    EXPECT_EQ(string_FromFloat(buf, c.value, c.decimals), std::strlen(c.expected));
    EXPECT_STREQ(buf, c.expected) << c.value << "," << c.decimals;
  }
}

TEST(StringNumber, FromFloatExtremesStayInBuffer) {
  const float inf = std::numeric_limits<float>::infinity();
  // 1e12 has no exact float; the nearest is 999999995904, and those digits are printed. A negative
  // count of decimals acts as 0, and a huge one must still leave the text inside
  // STRING_FLOAT_SIZE.
  struct Case {
    float value;
    int32_t decimals;
    const char* expected;  // null: only checked for length and plausibility
  } cases[] = {
      {inf, 2, "inf"},
      {-inf, 2, "-inf"},
      {std::numeric_limits<float>::quiet_NaN(), 2, "nan"},
      {1e12f, 0, "999999995904"},
      {1e12f, 9, "999999995904.0"},
      {-3.4e38f, 64, nullptr},
      {std::numeric_limits<float>::denorm_min(), 3, nullptr},
      {1.0f, 1000000, nullptr},
      {2.0f, -5, "2"},
  };
  for (const auto& c : cases) {
    char buf[STRING_FLOAT_SIZE + 8];
    std::memset(buf, '#', sizeof buf);
    const uint32_t len = string_FromFloat(buf, c.value, c.decimals);
    ASSERT_LT(len, uint32_t{STRING_FLOAT_SIZE});
    EXPECT_EQ(std::strlen(buf), len);
    if (c.expected) {
      EXPECT_STREQ(buf, c.expected);
    }
  }
  char tiny[STRING_FLOAT_SIZE];
  string_FromFloat(tiny, std::numeric_limits<float>::denorm_min(), 3);
  EXPECT_EQ(std::string(tiny).substr(0, 4), "0.00");
  // The smallest float is about 1.4e-45, so its first nonzero digit, which ends the text, is 1.
  EXPECT_EQ(tiny[std::strlen(tiny) - 1], '1');
}

TEST(StringNumber, FromFloatNCutsToBuffer) {
  char buf[8];
  std::memset(buf, '#', sizeof buf);
  // Size 5 holds four characters and the terminator, so "-1234.5" is cut to "-123". The length
  // returned is that of the cut text.
  EXPECT_EQ(string_FromFloatN(buf, 5, -1234.5f, 1), 4u);
  EXPECT_STREQ(buf, "-123");
  EXPECT_EQ(buf[5], '#');
  EXPECT_EQ(string_FromFloatN(buf, 8, 2.5f, 1), 3u);
  EXPECT_STREQ(buf, "2.5");
  EXPECT_EQ(string_FromFloatN(buf, 0, 2.5f, 1), 0u);
}

TEST(StringNumber, NumberIncrement) {
  // Digits are raised from the right, and a carry passes over other characters: in "a1b9" the 9
  // becomes 0 and the 1 becomes 2. The result is 0 if there is no digit or the carry runs out on
  // the left, as "99" to "00". Digits after a bar are left alone.
  struct Case {
    const char* before;
    const char* after;
    int result;
  } cases[] = {
      {"Snap0009.tga", "Snap0010.tga", 1}, {"a1b9", "a2b0", 1}, {"99", "00", 0},
      {"frame.tga", "frame.tga", 0},       {"", "", 0},         {"x9|8", "x0|8", 0},
      {"7|x", "8|x", 1},
  };
  for (const auto& c : cases) {
    char buf[32];
    std::strcpy(buf, c.before);
    EXPECT_EQ(string_NumberIncrement(buf), c.result) << c.before;
    EXPECT_STREQ(buf, c.after);
  }
}

TEST(StringWords, CountAndGet) {
  // A blank at the start yields an empty first word, while blanks at the end add none. An empty
  // line counts as one empty word. A line end finishes the line even inside an open quote, so
  // "rest" is not seen.
  struct Case {
    const char* line;
    uint32_t count;
    std::vector<std::string> words;
  } cases[] = {
      {"a \"b c\" d", 3, {"a", "b c", "d"}},
      {"  lead x", 3, {"", "lead", "x"}},
      {"", 1, {""}},
      {"one  two   ", 2, {"one", "two"}},
      {"-setup -fps 50%\r\nignored", 3, {"-setup", "-fps", "50%"}},
      {"'open quote", 1, {"open quote"}},
      {"x 'q\nrest", 2, {"x", "q"}},
      {"a\tb", 2, {"a", "b"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(string_WordCount(c.line), c.count) << c.line;
    for (size_t i = 0; i < c.words.size(); ++i) EXPECT_EQ(string_WordGet(c.line, uint32_t(i)), c.words[i]) << c.line << " #" << i;
    // An index past the end gives an empty string, not null, so a caller can read the result
    // without a check.
    EXPECT_STREQ(string_WordGet(c.line, c.count), "") << "index past the last word";
    EXPECT_STREQ(string_WordGet(c.line, 1000000), "");
  }
}

TEST(StringWords, LongWordsAreCutAndCountStops) {
  const std::string longWord(2000, 'w');
  const std::string line = "a " + longWord;
  // The last byte of the word buffer is kept for the terminator.
  EXPECT_EQ(std::strlen(string_WordGet(line.c_str(), 1)), size_t{STRING_WORD_SIZE - 1});

  std::string many;
  for (int i = 0; i < 40000; ++i) many += "x ";
  // 40000 words exceed the limit, so the count stops at the maximum.
  EXPECT_EQ(string_WordCount(many.c_str()), uint32_t{STRING_WORD_COUNT_MAX});
}

}  // namespace
