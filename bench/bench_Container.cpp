// Container codec throughput on 1 MiB of game-like text, beside zlib on the
// same text as the yardstick: LZSS decoding against inflate (each from its
// own stream of the text), LZSS encoding against deflate; TEA deciphering
// alone, as zlib has no cipher. After the runs each figure is printed with
// what it measures: MB/s (median of the repetitions) and the ratio of our
// time to zlib's for the same job.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "PC/Source/Basic/ZPK310_FileHandler.h"
#include "bench/support/RatioReporter.h"
#include "tests/support/GameText.h"

namespace {

using Bytes = std::vector<uint8_t>;

const Bytes& plainText() { return test_GameText(); }

const Bytes& lzssStream() {
  static const Bytes stream = [] {
    ZPK310_FileHandler fh;
    Bytes out(plainText().size());
    uint32_t room = uint32_t(out.size());
    if (!fh.LzssEncode(plainText().data(), uint32_t(plainText().size()), out.data(), &room)) room = 0;
    out.resize(room);
    return out;
  }();
  return stream;
}

const Bytes& deflated() {
  static const Bytes stream = [] {
    uLongf room = compressBound(uLong(plainText().size()));
    Bytes out(room);
    compress2(out.data(), &room, plainText().data(), uLong(plainText().size()), 6);
    out.resize(room);
    return out;
  }();
  return stream;
}

void setBytes(benchmark::State& state) {
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(plainText().size()));
}

// Decoding: each side turns its own stream of the same text back into the
// 1 MiB of text.
void BM_LzssDecode(benchmark::State& state) {
  ZPK310_FileHandler fh;
  Bytes out(plainText().size());
  for (auto _ : state) {
    if (!fh.LzssDecode(lzssStream().data(), uint32_t(lzssStream().size()), out.data(),
                       uint32_t(out.size())))
      state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(out.data());
  }
  setBytes(state);
}
BENCHMARK(BM_LzssDecode)->Unit(benchmark::kMillisecond);

void BM_Inflate(benchmark::State& state) {
  Bytes out(plainText().size());
  for (auto _ : state) {
    uLongf size = uLongf(out.size());
    if (uncompress(out.data(), &size, deflated().data(), uLong(deflated().size())) != Z_OK)
      state.SkipWithError("inflate failed");
    benchmark::DoNotOptimize(out.data());
  }
  setBytes(state);
}
BENCHMARK(BM_Inflate)->Unit(benchmark::kMillisecond);

// Encoding: each side compresses the same 1 MiB of text. Our encoder runs
// on the machine's threads (as many as LzssEncode takes) and, like with
// like against zlib's single thread, on one.
void encode(benchmark::State& state, uint32_t threads) {
  ZPK310_FileHandler fh;
  fh.SetEncoderThreads(threads);
  Bytes out(plainText().size());
  for (auto _ : state) {
    uint32_t room = uint32_t(out.size());
    if (!fh.LzssEncode(plainText().data(), uint32_t(plainText().size()), out.data(), &room))
      state.SkipWithError("encode failed");
    benchmark::DoNotOptimize(out.data());
  }
  setBytes(state);
}
void BM_LzssEncode(benchmark::State& state) { encode(state, 0); }
void BM_LzssEncodeOneThread(benchmark::State& state) { encode(state, 1); }
BENCHMARK(BM_LzssEncode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LzssEncodeOneThread)->Unit(benchmark::kMillisecond);

void BM_Deflate(benchmark::State& state) {
  Bytes out(compressBound(uLong(plainText().size())));
  for (auto _ : state) {
    uLongf room = uLongf(out.size());
    if (compress2(out.data(), &room, plainText().data(), uLong(plainText().size()), 6) != Z_OK)
      state.SkipWithError("deflate failed");
    benchmark::DoNotOptimize(out.data());
  }
  setBytes(state);
}
BENCHMARK(BM_Deflate)->Unit(benchmark::kMillisecond);

// Deciphering the 1 MiB in place. zlib has no cipher, so this one has no
// yardstick and is printed alone.
void BM_TeaDecrypt(benchmark::State& state) {
  Bytes buffer = plainText();
  for (auto _ : state) {
    ZPK310_FileHandler::TeaDecrypt(buffer.data(), buffer.data(), uint32_t(buffer.size()));
    benchmark::DoNotOptimize(buffer.data());
  }
  setBytes(state);
}
BENCHMARK(BM_TeaDecrypt)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  RatioReporter reporter;
  if (!reporter.RunAll(&argc, argv)) return 1;

  const double megabytes = double(plainText().size()) / 1e6;
  const double text = double(plainText().size());
  std::printf("\nContainer codecs on 1 MiB (%.2f MB) of game-like text; medians of %d runs each\n",
              megabytes, reporter.repetitions("BM_LzssDecode"));
  std::printf("  streams of that text: LZSS %zu bytes (%.1f %%), deflate level 6 %zu bytes (%.1f %%)\n",
              lzssStream().size(), 100.0 * double(lzssStream().size()) / text, deflated().size(),
              100.0 * double(deflated().size()) / text);
  std::printf("  ratio = our time / zlib's time for the same job (below 1: ours is faster)\n");
  struct Pair {
    const char* job;
    const char* ours;
    const char* oursLabel;
    const char* theirs;
    const char* theirsLabel;
  };
  const std::string threaded =
      "LZSS encode (" + std::to_string(ZPK310_FileHandler().EncoderThreads()) + " threads)";
  const Pair pairs[] = {
      {"decode, MB/s of text out", "BM_LzssDecode", "LZSS decode", "BM_Inflate", "zlib inflate"},
      {"encode, MB/s of text in", "BM_LzssEncode", threaded.c_str(), "BM_Deflate", "zlib deflate level 6"},
      {"encode, MB/s of text in", "BM_LzssEncodeOneThread", "LZSS encode (one thread)", "BM_Deflate",
       "zlib deflate level 6"},
  };
  for (const Pair& p : pairs) {
    const double ours = reporter.ns(p.ours), theirs = reporter.ns(p.theirs);
    if (ours <= 0 || theirs <= 0) continue;
    std::printf("  %-26s %-26s %8.1f MB/s   %-21s %8.1f MB/s   ratio %.2f\n", p.job, p.oursLabel,
                megabytes / (ours * 1e-9), p.theirsLabel, megabytes / (theirs * 1e-9), ours / theirs);
  }
  std::printf("  (zlib's deflate runs on one thread; every time is wall time)\n");
  if (const double tea = reporter.ns("BM_TeaDecrypt"); tea > 0)
    std::printf("  %-26s %-26s %8.1f MB/s   (no zlib counterpart)\n", "decipher, MB/s", "TEA",
                megabytes / (tea * 1e-9));
  return 0;
}
