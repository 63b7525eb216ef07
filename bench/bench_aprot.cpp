// The datagram protocol's hot paths: compressing a full payload, and one
// receive-and-flush turn of a connection with ten packets queued (the lobby
// loop's work per pass), with the heap allocations of that turn counted.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

#include "PC/Source/Multi/aprot.h"
#include "PC/Source/Multi/aprot_Compress.h"
#include "PC/Source/Multi/udp.h"
#include "bench/support/AllocationCount.h"
#include "bench/support/RatioReporter.h"

namespace {

// Times compression on a synthetic payload, and a connection's turn over loopback against a plain
// UDP socket that the benchmark owns and empties itself. Main installs the counting allocator
// first, runs both, then sets their times against fixed targets. The allocation total reaches it
// through a global, since the reporter is asked only for times.
std::vector<uint8_t> Payload() {
  // Lobby-like data: names and zero-filled records, numbers that change.
  std::vector<uint8_t> p(APROT_PAYLOAD_MAX, 0);
  // Records of 84 bytes: letters at offsets 0 to 11, zeros to 60, then changing bytes to 83. The
  // values follow i itself, so records differ: the first starts with A, the second with G (84 % 26
  // is 6).
  for (size_t i = 0; i < p.size(); ++i)
    if (i % 84 < 12) p[i] = static_cast<uint8_t>('A' + i % 26);
    else if (i % 84 > 60) p[i] = static_cast<uint8_t>(i * 7);
  return p;
}

void BM_Compress(benchmark::State& state) {
  std::vector<uint8_t> in = Payload(), out(APROT_COMPRESSED_MAX);
  for (auto _ : state) {
    // The call passes no size for out, so the buffer must be large enough for the largest result.
    uint32_t n = aprot_Compress(out.data(), in.data(), static_cast<uint32_t>(in.size()));
    benchmark::DoNotOptimize(n);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.size()));
}
BENCHMARK(BM_Compress);

// Overwritten by each call of the benchmark, so main prints the count of the last call, not a sum.
uint64_t g_turnAllocations = 0;

void BM_ReceiveAndFlush10(benchmark::State& state) {
  UDP_SOCKET peer{};
  // Port 0 lets the system choose a free port, which is then read back from the socket.
  udp_Open(&peer, 0);
  HOST_SOCKADDR_IN peerAddress{};
  host_SocketName(peer.socket, &peerAddress);
  // Swaps the port's two bytes, 0x8813 to 0x1388, because a socket name carries it in network
  // order.
  peerAddress = host_LoopbackAddress(__builtin_bswap16(peerAddress.port));
  if (aprot_Open(&peerAddress, 1, 64, 0) != APROT_OK) {
    state.SkipWithError("no socket");
    return;
  }
  std::vector<uint8_t> msg(1200, 0x42);
  uint64_t allocations = 0;
  uint8_t sink[2048];
  for (auto _ : state) {
    state.PauseTiming();
    // Queued with the clock stopped and before the count is read, so neither result includes the
    // sends.
    for (int i = 0; i < 10; ++i) aprot_Send(msg.data(), static_cast<uint32_t>(msg.size()), 0);
    state.ResumeTiming();
    const uint64_t before = g_allocations.load();
    const uint8_t* m;
    uint32_t len;
    // The peer never sends anything, so this is the cost of a poll that finds no message.
    aprot_Receive(&m, &len, 0.0);
    aprot_Flush();
    allocations += g_allocations.load() - before;
    state.PauseTiming();
    // n is the buffer's size going in and must be set again before each receive. Emptying the peer
    // every turn keeps its socket buffer from filling up over the run.
    uint32_t n = sizeof sink;
    while (udp_Receive(&peer, sink, &n)) n = sizeof sink;
    state.ResumeTiming();
  }
  g_turnAllocations = allocations;
  state.counters["allocations"] = double(allocations);
  aprot_Close();
  udp_Close(&peer);
}
BENCHMARK(BM_ReceiveAndFlush10)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  // Must come before the runs, or the protocol's allocations would not be counted.
  mem_SetSystem(&kCounted);
  RatioReporter reporter;
  if (!reporter.RunAll(&argc, argv)) return 1;
  const double compress = reporter.ns("BM_Compress");
  const double turn = reporter.ns("BM_ReceiveAndFlush10");
  std::printf("\nTargets (medians):\n");
  // Bytes over seconds: 1397 bytes in 3.49 us is 400 MB/s, a ratio of 1. Here higher is better,
  // while for the turn below lower is better.
  const double payload = double(APROT_PAYLOAD_MAX);
  if (compress > 0)
    std::printf("  compression of a 1397-byte payload: %.0f MB/s, ratio to the 400 MB/s target %.2f (>= 1 meets it)\n",
                payload / (compress * 1e-9) / 1e6, payload / (compress * 1e-9) / 1e6 / 400.0);
  if (turn > 0)
    std::printf("  receive and flush with 10 queued packets: %.1f us, ratio to the 20 us target %.2f (<= 1 meets it); "
                "heap allocations in those turns: %llu\n",
                turn / 1000.0, turn / 1000.0 / 20.0, static_cast<unsigned long long>(g_turnAllocations));
  // Missed targets do not change the exit status; only a failed run returns 1.
  return 0;
}
