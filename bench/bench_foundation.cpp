// Foundation benchmarks, each beside a standard-library yardstick; after the
// runs a ratio line per pair is printed (ours / yardstick time per operation;
// below 1 means ours is faster).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "Source/g_Log.h"
#include "Source/g_Memory.h"
#include "Source/g_ParseText.h"
#include "bench/support/RatioReporter.h"

namespace {

// ---- log_Report formatting against snprintf of the same line.

size_t g_lineBytes = 0;
// Both log benchmarks end in this function, so each pays for the same strlen and the ratio
// compares the formatting.
int countingHook(const char* line) {
  g_lineBytes += std::strlen(line);
  return 1;
}

void BM_LogReport(benchmark::State& state) {
  log_SetHook(countingHook);
  int line = 130;
  for (auto _ : state) {
    log_Report("Error!!", "Can't open file : ", "Data\\Car\\Cars.Bin", nullptr, line, "PC/Source/Basic/ZPK310_FileHandler.cpp");
    // Alternates between 130 and 131, so the number varies but keeps its three digits and the line
    // its length.
    line ^= 1;
  }
  log_SetHook(nullptr);
  benchmark::DoNotOptimize(g_lineBytes);
}
BENCHMARK(BM_LogReport);

void BM_LogReport_Snprintf(benchmark::State& state) {
  char out[512];
  int line = 130;
  for (auto _ : state) {
    // The same layout: path with '\', position padded to 70, severity to 10.
    char path[128];
    const char* src = "PC/Source/Basic/ZPK310_FileHandler.cpp";
    size_t i = 0;
    // The copy has no bounds check; the 38 characters of this name fit path easily, but a much
    // longer one would need a larger array.
    for (; src[i]; ++i) path[i] = src[i] == '/' ? '\\' : src[i];
    path[i] = 0;
    char position[160];
    std::snprintf(position, sizeof position, "%s(%d) : ", path, line);
    // The position is 46 characters here, so 24 blanks follow it. Padding never cuts, so a longer
    // position would push the rest to the right. The whole line is 115 characters.
    std::snprintf(out, sizeof out, "%-70s%-10s%s%s", position, "Error!!", "Can't open file : ", "Data\\Car\\Cars.Bin");
    countingHook(out);
    line ^= 1;
  }
  benchmark::DoNotOptimize(g_lineBytes);
}
BENCHMARK(BM_LogReport_Snprintf);

// ---- mem_Alloc / mem_Free against malloc / free.

void BM_MemAllocFree(benchmark::State& state) {
  const uint32_t size = uint32_t(state.range(0));
  // An empty block with no parent serves as the pool. It is made and freed outside the loop, so
  // only the block inside it is timed.
  void* pool = mem_Alloc(nullptr, 0, 1);
  for (auto _ : state) {
    void* p = mem_Alloc(pool, size, 1);
    benchmark::DoNotOptimize(p);
    mem_Free(p);
  }
  mem_Free(pool);
}
BENCHMARK(BM_MemAllocFree)->Arg(64)->Arg(4096);

void BM_MemAllocFree_Malloc(benchmark::State& state) {
  const size_t size = size_t(state.range(0));
  for (auto _ : state) {
    void* p = std::malloc(size);
    benchmark::DoNotOptimize(p);
    std::free(p);
  }
}
BENCHMARK(BM_MemAllocFree_Malloc)->Arg(64)->Arg(4096);

// A pool of many blocks dropped at once against freeing each.
void BM_MemPoolOf1000(benchmark::State& state) {
  for (auto _ : state) {
    // Here the pool's own creation is part of the time, as each iteration needs a new one; the
    // single mem_Free below releases it with its 1000 blocks.
    void* pool = mem_Alloc(nullptr, 0, 1);
    for (int i = 0; i < 1000; ++i) benchmark::DoNotOptimize(mem_Alloc(pool, 48, 1));
    mem_Free(pool);
  }
}
BENCHMARK(BM_MemPoolOf1000);

void BM_MemPoolOf1000_Malloc(benchmark::State& state) {
  // Allocated once before the loop, so the yardstick pays only for its 1000 blocks and not for the
  // list of them.
  std::vector<void*> blocks(1000);
  for (auto _ : state) {
    for (auto& b : blocks) benchmark::DoNotOptimize(b = std::malloc(48));
    for (auto* b : blocks) std::free(b);
  }
}
BENCHMARK(BM_MemPoolOf1000_Malloc);

// ---- text_Parse throughput against a plain std::string split.

const std::string& scriptText() {
  static const std::string text = [] {
    std::string t;
    // Each round adds 116 bytes, so the loop ends after 9040 rounds with 1048640 bytes, and the
    // text always ends on a complete group. Tabs, quotes, comments and a blank line are all in the
    // mix.
    while (t.size() < (1u << 20)) {
      t += "begin\tdefault ; start\r\n";
      t += "race 'Gran Canaria' st3 laps 3 // comment\r\n";
      t += "  menu\tmain\r\n\r\n";
      t += "text \"Hello there, driver\" 12 3.5\r\n";
    }
    return t;
  }();
  return text;
}

int countWords(void* user, uint32_t, uint32_t argc, char** argv) {
  size_t& n = *static_cast<size_t*>(user);
  // Counts only words that are not empty, and reads the first byte of each so that the parser's
  // result is really used.
  for (uint32_t i = 0; i < argc; ++i) n += argv[i][0] != 0;
  return 1;
}

void BM_TextParse(benchmark::State& state) {
  // text_Parse takes a writable buffer and the shared text is const, so it gets a copy, made
  // outside the timing.
  std::vector<char> text(scriptText().begin(), scriptText().end());
  size_t words = 0;
  for (auto _ : state) {
    if (text_Parse(text.data(), uint32_t(text.size()), countWords, &words) != 1) state.SkipWithError("parse failed");
  }
  benchmark::DoNotOptimize(words);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_TextParse)->Unit(benchmark::kMillisecond);

// Knows only blanks and line ends, not quotes or comments: the race line gives eight words here,
// with 'Gran Canaria' split in two and the comment counted. It is a measure of speed, not of equal
// results.
void BM_TextParse_StringSplit(benchmark::State& state) {
  const std::string& text = scriptText();
  size_t words = 0;
  std::vector<std::string> line;
  for (auto _ : state) {
    size_t pos = 0;
    while (pos < text.size()) {
      size_t end = text.find_first_of("\r\n", pos);
      if (end == std::string::npos) end = text.size();
      // Keeps the vector's capacity from line to line, so the cost left is that of building the
      // strings.
      line.clear();
      size_t w = pos;
      while (w < end) {
        const size_t start = text.find_first_not_of(" \t", w);
        // The search runs over the whole text, so on trailing blanks or an empty line it finds a
        // word of a later line; start >= end catches that.
        if (start == std::string::npos || start >= end) break;
        size_t stop = text.find_first_of(" \t", start);
        // The last word of a line has no blank before the line end, so the search runs into the
        // next line and has to be cut back.
        if (stop == std::string::npos || stop > end) stop = end;
        line.emplace_back(text, start, stop - start);
        w = stop;
      }
      words += line.size();
      // Steps over one character, so the \n of each \r\n is taken as an empty line, which adds no
      // words.
      pos = end + 1;
    }
  }
  benchmark::DoNotOptimize(words);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_TextParse_StringSplit)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  RatioReporter reporter;
  if (!reporter.RunAll(&argc, argv)) return 1;

  // Pair each benchmark with its yardstick: "BM_X/arg" with "BM_X_<Base>/arg".
  std::printf("\nRatio to the standard-library yardstick (time per operation, ours / theirs):\n");
  for (const auto& [name, ns] : reporter.nsPerIteration) {
    // "BM_MemAllocFree/64" splits into "BM_MemAllocFree" and "/64", and its partner is
    // "BM_MemAllocFree_Malloc/64". Without a slash, npos makes base the whole name.
    const size_t slash = name.find('/');
    const std::string base = name.substr(0, slash);
    const std::string rest = slash == std::string::npos ? "" : name.substr(slash);
    // Starts past the underscore of "BM_". Any further underscore marks a yardstick, so a
    // benchmark named with one would get no ratio line.
    if (base.find('_', 3) != std::string::npos) continue;  // a yardstick itself
    for (const char* yardstick : {"_Snprintf", "_Malloc", "_StringSplit"}) {
      const std::string other = base + yardstick + rest;
      const double theirs = reporter.ns(other);
      // Skips suffixes that have no result for this benchmark, and keeps the division below from a
      // zero.
      if (theirs <= 0) continue;
      std::printf("  %-28s vs %-36s ratio %.2f\n", name.c_str(), other.c_str(), ns / theirs);
    }
  }
  // One iteration parses the whole text once, so 2 ms would print about 524 MB/s.
  const double parse = reporter.ns("BM_TextParse");
  if (parse > 0)
    std::printf("  text_Parse throughput: %.1f MB/s\n", double(scriptText().size()) / (parse * 1e-9) / 1e6);
  return 0;
}
