#include "Source/g_ParseText.h"

#include <cstdio>
#include <cstring>

#include "Source/g_Log.h"
#include "Source/g_Memory.h"

namespace {

// The parser's token lists, tried in this order, are unrolled below: line
// ends LF, CR; blanks " ", "\t"; comment markers "//", ";"; quotes "'", "\"".
// Every token is one byte except "//".
inline bool isLineEndByte(char c) { return c == '\n' || c == '\r'; }
inline bool isBlankByte(char c) { return c == ' ' || c == '\t'; }

// A word of the current line: [start, end) in the text. A word that runs to
// the end of the text has no byte of its own to terminate it and is copied.
struct Word {
  uint32_t start;
  uint32_t end;
};

constexpr uint32_t kLocalCopy = 512;

struct Parser {
  char* text;
  uint32_t length;
  TEXT_LINE_CALLBACK callback;
  void* user;
  uint32_t pos = 0;
  uint32_t line = 1;
  uint32_t count = 0;
  Word words[TEXT_WORDS_MAX] = {};

  // Hands the current line's words to the callback and puts the cut bytes
  // back. Returns the parser's result for a stop (0, 2, 3) or 1 to go on.
  int flush() {
    char* argv[TEXT_WORDS_MAX + 1];
    char saved[TEXT_WORDS_MAX];
    char local[kLocalCopy];
    char* copy = nullptr;
    for (uint32_t i = 0; i < count; ++i) {
      const Word& w = words[i];
      if (w.end < length) {
        saved[i] = text[w.end];
        text[w.end] = '\0';
        argv[i] = text + w.start;
      } else {
        const uint32_t n = w.end - w.start;
        copy = local;
        if (n >= kLocalCopy) {
          copy = static_cast<char*>(mem_Alloc(nullptr, n + 1, 1));
          if (!copy) {
            restore(i, saved);
            LOG_CALLED_BY();
            return 0;
          }
        }
        std::memcpy(copy, text + w.start, n);
        copy[n] = '\0';
        argv[i] = copy;
      }
    }
    argv[count] = nullptr;
    const int result = callback(user, line, count, argv);
    restore(count, saved);
    if (copy && copy != local) mem_Free(copy);
    count = 0;
    if (result == 2) {
      LOG_CALLED_BY();
      return 2;
    }
    if (result == 0) return 3;
    return 1;
  }

  void restore(uint32_t n, const char* saved) {
    for (uint32_t i = n; i-- > 0;)
      if (words[i].end < length) text[words[i].end] = saved[i];
  }

  void warnUnclosedQuote() const {
    char number[16];
    std::snprintf(number, sizeof number, "%u", static_cast<unsigned>(line));
    LOG_WARNING("Quote not closed, rest of text ignored from line ", number, nullptr);
  }

  uint32_t commentAt(uint32_t at) const {
    if (text[at] == ';') return 1;
    return text[at] == '/' && at + 1 < length && text[at + 1] == '/' ? 2 : 0;
  }
  uint32_t lineEndAt(uint32_t at) const { return text_LineEndLength(text + at, length - at); }

  int run() {
    while (pos < length) {
      bool stepped = false;
      if (const uint32_t n = lineEndAt(pos)) {
        pos += n;
        if (count) {
          const int r = flush();
          if (r != 1) return r;
        }
        ++line;
        stepped = true;
      }
      while (pos < length && isBlankByte(text[pos])) {
        ++pos;
        stepped = true;
      }
      if (pos < length && commentAt(pos)) {
        while (pos < length && !isLineEndByte(text[pos])) ++pos;
        stepped = true;
      }
      if (stepped) continue;

      // A word begins.
      if (count == TEXT_WORDS_MAX) {
        LOG_ERROR("Line has too many arguments", nullptr, nullptr);
        return 0;
      }
      const char c = text[pos];
      if (c == '\'' || c == '"') {
        // Only the quote that opened the word closes it.
        ++pos;
        const uint32_t start = pos;
        const void* closing = std::memchr(text + pos, c, length - pos);
        if (!closing) {
          pos = length;
          warnUnclosedQuote();
          break;
        }
        pos = uint32_t(static_cast<const char*>(closing) - text);
        words[count++] = {start, pos};
        ++pos;
      } else {
        const uint32_t start = pos;
        while (pos < length && !isBlankByte(text[pos]) && !isLineEndByte(text[pos]) && !commentAt(pos)) ++pos;
        words[count++] = {start, pos};
      }
    }
    if (count) return flush();
    return 1;
  }
};

}  // namespace

uint32_t text_TokenMatch(const char* const* tokens, const char* text, uint32_t maxLength) {
  for (; *tokens; ++tokens) {
    const uint32_t n = static_cast<uint32_t>(std::strlen(*tokens));
    if (n && n <= maxLength && std::memcmp(text, *tokens, n) == 0) return n;
  }
  return 0;
}

uint32_t text_LineEndLength(const char* text, uint32_t length) {
  if (length == 0 || !isLineEndByte(text[0])) return 0;
  // The run goes on while each line-end token differs from its first one.
  uint32_t end = 1;
  while (end < length && isLineEndByte(text[end]) && text[end] != text[0]) ++end;
  return end;
}

int text_Parse(char* text, uint32_t length, TEXT_LINE_CALLBACK callback, void* user) {
  if (!text || !callback) {
    LOG_ERROR("NULL pointer passed to function", nullptr, nullptr);
    return 0;
  }
  if (length == 0) return 1;
  Parser parser{text, length, callback, user};
  return parser.run();
}
