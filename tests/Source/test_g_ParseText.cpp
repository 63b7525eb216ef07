/*
 * Feeds small texts to text_Parse and compares the callback calls, line number and words, with the
 * expected ones. A Recorder travels through the user pointer: record appends each call to it and
 * takes from it the value to return. The parser's result is 1 when the text is finished, 0 on an
 * error of its own, 3 when the callback stopped it and 2 when the callback reported an error. Most
 * tests go through parse, which also requires the text to hold its original bytes afterwards,
 * whatever the result.
 */
#include "Source/g_ParseText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/LogCapture.h"

namespace {

struct Call {
  uint32_t line;
  std::vector<std::string> words;
  bool operator==(const Call&) const = default;
};

// Lets the test library print a readable call when a comparison fails.
std::ostream& operator<<(std::ostream& os, const Call& c) {
  os << "{" << c.line << ":";
  for (const auto& w : c.words) os << " [" << w << "]";
  return os << "}";
}

struct Recorder {
  std::vector<Call> calls;
  // Counted from 0; the default of -1 matches no call, so the parse runs through.
  int stopOnCall = -1;  // index of the call that returns `stopResult`
  int stopResult = 1;
  const char* text = nullptr;
  uint32_t length = 0;
};

int record(void* user, uint32_t line, uint32_t argc, char** argv) {
  auto* r = static_cast<Recorder*>(user);
  Call c{line, {}};
  for (uint32_t i = 0; i < argc; ++i) c.words.emplace_back(argv[i]);
  // The word list ends with a null entry after the last word, so argv needs room for argc + 1
  // pointers.
  EXPECT_EQ(argv[argc], nullptr);
  r->calls.push_back(c);
  // The call is stored before this check, so the one that stops the parse is in the record as
  // well.
  if (int(r->calls.size()) - 1 == r->stopOnCall) return r->stopResult;
  return 1;
}

// Parses a copy of text that sits at the very end of its own allocation, so
// ASan catches any access past length; checks the bytes are unchanged.
int parse(const std::string& text, Recorder& r) {
  std::vector<char> buffer(text.begin(), text.end());
  // An empty vector may return a null pointer, which text_Parse refuses as an error. Any other
  // address will do, because nothing is read at length 0.
  char* data = buffer.empty() ? reinterpret_cast<char*>(&r) : buffer.data();
  const int result = text_Parse(data, uint32_t(buffer.size()), record, &r);
  EXPECT_EQ(std::string(buffer.begin(), buffer.end()), text) << "text changed, result " << result;
  return result;
}

// Quotes group words and are dropped, but a quote inside a word is an ordinary character, as in
// "a'b". A zero byte or form feed does not separate words: in the 8-byte row they sit inside the
// first word, which then reads as "a" because the string ends at the zero. That row passes its
// length explicitly, or the text would end there too.
TEST(ParseText, LinesAndWords) {
  using W = std::vector<std::string>;
  struct Case {
    std::string text;
    std::vector<Call> expected;
  } cases[] = {
      {"a b\n", {{1, W{"a", "b"}}}},
      {"a b", {{1, W{"a", "b"}}}},  // the last word is kept without a final line end
      {"x\r\n\r\ny\r\n", {{1, W{"x"}}, {3, W{"y"}}}},
      {"x\n\ny\n", {{1, W{"x"}}, {3, W{"y"}}}},
      {"x\n\ry\n", {{1, W{"x"}}, {2, W{"y"}}}},            // LF CR is one line end
      {"x\r\n\ny\n", {{1, W{"x"}}, {2, W{"y"}}}},          // CR LF LF is one line end
      {"   \t\n// note\n; note\nz\n", {{4, W{"z"}}}},
      {"say 'hello world' ;note\n", {{1, W{"say", "hello world"}}}},
      {"abc;def\n", {{1, W{"abc"}}}},
      {"a//b c\nd\n", {{1, W{"a"}}, {2, W{"d"}}}},
      {"'ab'cd\n", {{1, W{"ab", "cd"}}}},
      {"'' \"\"\n", {{1, W{"", ""}}}},
      {"\"it's\" 'say \"hi\"'\n", {{1, W{"it's", "say \"hi\""}}}},
      {"\"a\nb\" c\nd\n", {{1, W{"a\nb", "c"}}, {2, W{"d"}}}},  // quoted line end not counted
      {"a'b c\n", {{1, W{"a'b", "c"}}}},
      {std::string("a\0b\x0c" "c d\n", 8), {{1, W{std::string("a"), "d"}}}},
      {"\tbegin\tdefault\nloop\n\nend", {{1, W{"begin", "default"}}, {2, W{"loop"}}, {4, W{"end"}}}},
      {"x\n\n\n", {{1, W{"x"}}}},
      {"", {}},
      {";only a comment", {}},
  };
  for (const auto& c : cases) {
    Recorder r;
    EXPECT_EQ(parse(c.text, r), 1) << c.text;
    EXPECT_EQ(r.calls, c.expected) << c.text;
  }
}

TEST(ParseText, UnclosedQuoteWarnsAndKeepsEarlierWords) {
  struct Case {
    std::string text;
    std::vector<std::string> words;
  } cases[] = {
      {"a\nb 'open\nc\nd\n", {"b"}},
      {"a\nb '", {"b"}},
  };
  for (const auto& c : cases) {
    LogCapture log;
    Recorder r;
    EXPECT_EQ(parse(c.text, r), 1);
    ASSERT_EQ(r.calls.size(), 2u);
    EXPECT_EQ(r.calls[1], (Call{2, c.words}));
    ASSERT_EQ(log.all().size(), 1u);
    EXPECT_NE(log.all()[0].find("Warning!  Quote not closed, rest of text ignored from line 2"), std::string::npos)
        << log.all()[0];
  }
}

std::string wordsLine(int n) {
  std::string s;
  // Each word is followed by a space, so the last one is complete before the line or the text
  // ends.
  for (int i = 0; i < n; ++i) s += "w" + std::to_string(i) + " ";
  return s;
}

TEST(ParseText, SixtyFourWordsPassSixtyFiveFail) {
  {
    Recorder r;
    EXPECT_EQ(parse("first\n" + wordsLine(64) + "\n", r), 1);
    ASSERT_EQ(r.calls.size(), 2u);
    EXPECT_EQ(r.calls[1].words.size(), 64u);
    EXPECT_EQ(r.calls[1].words[63], "w63");
  }
  // The limit must hold whether the long line ends with a line end or with the text. The line
  // before it has already been passed on, hence one call.
  for (const char* tail : {"\nnext\n", ""}) {
    LogCapture log;
    Recorder r;
    EXPECT_EQ(parse("first\n" + wordsLine(65) + tail, r), 0);  // also checks the text is restored
    ASSERT_EQ(r.calls.size(), 1u);                                // the long line is not passed
    ASSERT_EQ(log.all().size(), 1u);
    EXPECT_NE(log.all()[0].find("Error!!   Line has too many arguments"), std::string::npos);
  }
}

// A callback returning 0 stops the parse quietly with result 3. Returning 2 gives result 2 and one
// "Called by" line in the log. Stopping at index 1 means two calls were made.
TEST(ParseText, CallbackStopAndError) {
  const std::string text = "l1\nl2 x\nl3\nl4\nl5";
  {
    Recorder r;
    r.stopOnCall = 1;
    r.stopResult = 0;
    EXPECT_EQ(parse(text, r), 3);
    EXPECT_EQ(r.calls.size(), 2u);
  }
  {
    LogCapture log;
    Recorder r;
    r.stopOnCall = 1;
    r.stopResult = 2;
    EXPECT_EQ(parse(text, r), 2);
    EXPECT_EQ(r.calls.size(), 2u);
    ASSERT_EQ(log.all().size(), 1u);
    EXPECT_NE(log.all()[0].find("Source\\g_ParseText.cpp("), std::string::npos);
    EXPECT_EQ(log.all()[0].substr(70), std::string(10, ' ') + "Called by module ->");
  }
  for (int result : {0, 2}) {  // stop on the last line, whose word runs to the end
    Recorder r;
    r.stopOnCall = 4;
    r.stopResult = result;
    EXPECT_EQ(parse(text, r), result == 0 ? 3 : 2);
    EXPECT_EQ(r.calls.back(), (Call{5, {"l5"}}));
  }
}

// No byte follows the word in the text, so its terminator cannot be written in place; the word
// must still arrive uncut.
TEST(ParseText, LongLastWordWithoutLineEnd) {
  const std::string word(3000, 'k');
  Recorder r;
  EXPECT_EQ(parse("a " + word, r), 1);
  ASSERT_EQ(r.calls.size(), 1u);
  EXPECT_EQ(r.calls[0].words, (std::vector<std::string>{"a", word}));
}

int nested(void* user, uint32_t, uint32_t argc, char** argv) {
  auto* seen = static_cast<std::vector<std::string>*>(user);
  for (uint32_t i = 0; i < argc; ++i) {
    seen->emplace_back(argv[i]);
    if (std::string(argv[i]) == "inner") {
      char inner[] = "p q\n";
      // Uses the same callback and user pointer for the second text, so its words land in the same
      // list. Length 4 leaves out the terminator.
      if (text_Parse(inner, 4, nested, user) != 1) return 2;
    }
  }
  return 1;
}

TEST(ParseText, CallbackMayParseAnotherText) {
  char text[] = "a inner b\nc\n";
  std::vector<std::string> seen;
  EXPECT_EQ(text_Parse(text, sizeof text - 1, nested, &seen), 1);
  // "b" comes after "p" and "q", so the outer word list has to survive the inner parse.
  EXPECT_EQ(seen, (std::vector<std::string>{"a", "inner", "p", "q", "b", "c"}));
}

TEST(ParseText, NullArguments) {
  LogCapture log;
  char text[] = "a\n";
  Recorder r;
  EXPECT_EQ(text_Parse(nullptr, 2, record, &r), 0);
  EXPECT_EQ(text_Parse(text, 2, nullptr, &r), 0);
  EXPECT_EQ(log.all().size(), 2u);
  EXPECT_TRUE(log.contains("Error!!   NULL pointer passed to function"));
  // Length 0 with a valid pointer is a success without calls, unlike a null pointer.
  EXPECT_EQ(text_Parse(text, 0, record, &r), 1);
  EXPECT_TRUE(r.calls.empty());
}

// The token match returns the length of the token found, or 0, and its list ends with a null. A
// line end is at most one CR LF LF, so "\r\n\r\n" counts 2 and leaves the second pair for the next
// line. Neither function may look past the given length: "\r\n" with length 1 gives 1.
TEST(ParseText, TokenMatchAndLineEnds) {
  const char* const comments[] = {"//", ";", nullptr};
  EXPECT_EQ(text_TokenMatch(comments, "//x", 3), 2u);
  EXPECT_EQ(text_TokenMatch(comments, "//x", 1), 0u);  // bounded by the length
  EXPECT_EQ(text_TokenMatch(comments, ";", 1), 1u);
  EXPECT_EQ(text_TokenMatch(comments, "x", 1), 0u);
  struct Case {
    const char* text;
    uint32_t length;
    uint32_t expected;
  } cases[] = {
      {"\r\n\r\n", 4, 2}, {"\n\n", 2, 1}, {"\n\r", 2, 2}, {"\r\n\n", 3, 3},
      {"\r\n", 1, 1},     {"x\n", 2, 0},  {"\n", 0, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(text_LineEndLength(c.text, c.length), c.expected) << c.length;
}

}  // namespace
