// Container codec throughput on 1 MB of game-like text, beside zlib on the
// same bytes as the yardstick: LZSS decoding and TEA deciphering against
// inflate, LZSS encoding against deflate. After the runs, MB/s and the
// ratio (ours / zlib time per operation; below 1 means ours is faster) are
// printed per pair.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "PC/Source/Basic/ZPK310_FileHandler.h"
#include "bench/support/RatioReporter.h"

namespace {

using Bytes = std::vector<uint8_t>;

const Bytes& plainText() {
  static const Bytes text = [] {
    static const char* words[] = {"begin\t", "race\t", "gravel ", "tarmac ", "Sweden ", "st1 ",
                                  "menu\tmain\r\n", "12.50 ", "extra3 ", "snow\r\n"};
    std::mt19937 rng(4078);
    Bytes b;
    while (b.size() < (1u << 20)) {
      const char* w = words[rng() % 10];
      b.insert(b.end(), w, w + std::strlen(w));
    }
    b.resize(1u << 20);
    return b;
  }();
  return text;
}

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

void BM_LzssDecode_Inflate(benchmark::State& state) {
  Bytes out(plainText().size());
  for (auto _ : state) {
    uLongf size = uLongf(out.size());
    if (uncompress(out.data(), &size, deflated().data(), uLong(deflated().size())) != Z_OK)
      state.SkipWithError("inflate failed");
    benchmark::DoNotOptimize(out.data());
  }
  setBytes(state);
}
BENCHMARK(BM_LzssDecode_Inflate)->Unit(benchmark::kMillisecond);

void BM_TeaDecrypt(benchmark::State& state) {
  Bytes buffer = plainText();
  for (auto _ : state) {
    ZPK310_FileHandler::TeaDecrypt(buffer.data(), buffer.data(), uint32_t(buffer.size()));
    benchmark::DoNotOptimize(buffer.data());
  }
  setBytes(state);
}
BENCHMARK(BM_TeaDecrypt)->Unit(benchmark::kMillisecond);

void BM_TeaDecrypt_Inflate(benchmark::State& state) { BM_LzssDecode_Inflate(state); }
BENCHMARK(BM_TeaDecrypt_Inflate)->Unit(benchmark::kMillisecond);

void BM_LzssEncode(benchmark::State& state) {
  ZPK310_FileHandler fh;
  Bytes out(plainText().size());
  for (auto _ : state) {
    uint32_t room = uint32_t(out.size());
    if (!fh.LzssEncode(plainText().data(), uint32_t(plainText().size()), out.data(), &room))
      state.SkipWithError("encode failed");
    benchmark::DoNotOptimize(out.data());
  }
  setBytes(state);
}
BENCHMARK(BM_LzssEncode)->Unit(benchmark::kMillisecond);

void BM_LzssEncode_Deflate(benchmark::State& state) {
  Bytes out(compressBound(uLong(plainText().size())));
  for (auto _ : state) {
    uLongf room = uLongf(out.size());
    compress2(out.data(), &room, plainText().data(), uLong(plainText().size()), 6);
    benchmark::DoNotOptimize(out.data());
  }
  setBytes(state);
}
BENCHMARK(BM_LzssEncode_Deflate)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  RatioReporter reporter;
  if (!reporter.RunAll(&argc, argv)) return 1;

  const double megabytes = double(plainText().size()) / 1e6;
  std::printf("\nThroughput on %.1f MB (LZSS stream %zu bytes, deflate %zu bytes), ratio to zlib:\n",
              megabytes, lzssStream().size(), deflated().size());
  for (const char* name : {"BM_LzssDecode", "BM_TeaDecrypt", "BM_LzssEncode"}) {
    const double ours = reporter.ns(name);
    if (ours <= 0) continue;
    for (const char* yardstick : {"_Inflate", "_Deflate"}) {
      const double theirs = reporter.ns(std::string(name) + yardstick);
      if (theirs <= 0) continue;
      std::printf("  %-14s %8.1f MB/s   zlib %-8s %8.1f MB/s   ratio %.2f\n", name + 3,
                  megabytes / (ours * 1e-9), yardstick + 1, megabytes / (theirs * 1e-9), ours / theirs);
    }
  }
  return 0;
}
