// Feeds arbitrary bytes to the text parser: it must not read or write outside
// the text, must hand over well-formed words, and must leave the text as it
// was whatever the result.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Source/g_Log.h"
#include "Source/g_ParseText.h"

namespace {

struct State {
  uint32_t calls = 0;
  uint32_t stopAt = 0;  // 0: never stop
  int stopResult = 1;
  uint32_t lastLine = 0;
  size_t textSize = 0;
};

int onLine(void* user, uint32_t line, uint32_t argc, char** argv) {
  auto* s = static_cast<State*>(user);
  if (argc == 0 || argc > TEXT_WORDS_MAX || argv[argc] != nullptr || line <= s->lastLine) std::abort();
  s->lastLine = line;
  // Reading each word up to its terminator lets the sanitizer catch a word
  // that is not terminated inside its buffer; the words are disjoint pieces
  // of the text, so together they are never longer than it.
  size_t total = 0;
  for (uint32_t i = 0; i < argc; ++i) total += std::strlen(argv[i]);
  if (total > s->textSize) std::abort();
  ++s->calls;
  return s->calls == s->stopAt ? s->stopResult : 1;
}

int quietHook(const char*) { return 1; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const int installed = log_SetHook(quietHook);
  (void)installed;
  if (size < 1) return 0;
  State s;
  s.stopAt = data[0] & 7;
  s.stopResult = (data[0] & 8) ? 2 : 0;
  std::vector<char> text(data + 1, data + size);
  s.textSize = text.size();
  const std::vector<char> before = text;
  char empty = 0;
  const int result = text_Parse(text.empty() ? &empty : text.data(), uint32_t(text.size()), onLine, &s);
  if (result < 0 || result > 3 || text != before) std::abort();
  return 0;
}
