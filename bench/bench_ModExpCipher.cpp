// The best-times cipher on the whole 56,328-byte best-times image, against
// its target of 5 ms.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

#include "PC/Source/Lib/ModExpCipher.h"
#include "bench/support/RatioReporter.h"

namespace {

void BM_EncryptBestTimes(benchmark::State& state) {
  std::vector<uint8_t> image(56328);
  // A fixed formula fills the image, so every run encrypts the same bytes; at i = 128, 16768 + 1 =
  // 16769 is stored as 129.
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 131 + (i >> 7));
  ModExpCipher c;
  c.SetModulus(119);
  c.SetExponent(5);
  for (auto _ : state) {
    uint32_t n = 0;
    uint8_t* out = c.Encrypt(image.data(), static_cast<uint32_t>(image.size()), &n);
    benchmark::DoNotOptimize(out);
    // Encrypt hands its buffer to the caller, so it is released here on each pass, and the timing
    // includes this delete[].
    delete[] out;
  }
}
BENCHMARK(BM_EncryptBestTimes)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  RatioReporter reporter;
  if (!reporter.RunAll(&argc, argv)) return 1;
  const double ns = reporter.ns("BM_EncryptBestTimes");
  // A figure of 4,000,000 ns would print as 4.00 ms and a ratio of 0.80.
  if (ns > 0)
    std::printf("\nCipher on the 56,328-byte best-times image: %.2f ms (median), ratio to the 5 ms target %.2f "
                "(<= 1 meets it)\n",
                ns / 1e6, ns / 1e6 / 5.0);
  return 0;
}
