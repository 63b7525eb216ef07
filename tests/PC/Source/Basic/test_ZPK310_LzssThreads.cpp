// The container encoder on worker threads against the encoder on the
// calling thread: the same stream byte for byte on inputs made to stress
// how the workers share the work and how the input ends.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "PC/Source/Basic/ZPK310_FileHandler.h"
#include "tests/support/LogCapture.h"

namespace {

using Bytes = std::vector<uint8_t>;

class Encoder : public ZPK310_FileHandler {
 public:
  using ZPK310_FileHandler::LzssEncodeOn;

  // The stream on that many threads; empty when it does not fit in room.
  Bytes encode(uint32_t threads, const Bytes& input, uint32_t room) {
    Bytes out(room);
    if (!LzssEncodeOn(threads, input.data(), uint32_t(input.size()), out.data(), &room)) return {};
    out.resize(room);
    return out;
  }
};

uint32_t roomFor(const Bytes& input) { return uint32_t(input.size() + input.size() / 8 + 64); }

std::vector<std::pair<std::string, Bytes>> StressInputs() {
  std::vector<std::pair<std::string, Bytes>> inputs;
  std::mt19937 random(4096);
  auto noise = [&](size_t n, uint32_t letters) {
    Bytes b(n);
    for (uint8_t& c : b) c = uint8_t((random() >> 8) % letters);
    return b;
  };
  // One first byte dominates: one worker holds nearly every string.
  Bytes mostlyX(60000, 'x');
  for (size_t i = 0; i < mostlyX.size(); i += 1 + random() % 12) mostlyX[i] = uint8_t('a' + random() % 6);
  inputs.push_back({"mostly x", mostlyX});
  // Every byte value, so every worker has many trees.
  inputs.push_back({"random bytes", noise(90000, 256)});
  // Fewer first bytes than workers.
  inputs.push_back({"two letters", noise(40000, 2)});
  // One-byte runs of every length up to past a match's.
  Bytes runs;
  for (uint32_t n = 1; runs.size() < 50000; n = n % 40 + 1) runs.insert(runs.end(), n, uint8_t('a' + n % 3));
  inputs.push_back({"runs", runs});
  inputs.push_back({"one byte", Bytes(30000, 'q')});
  // Shorter than the ring, and about its first window's end.
  for (uint32_t n : {1u, 2u, 17u, 18u, 19u, 100u, 4077u, 4078u, 4095u, 4096u, 4097u})
    inputs.push_back({"short noise " + std::to_string(n), noise(n, 5)});
  // A block of a ring's length and then its start again: past the end of
  // the input the look-ahead reads what the ring held one ring earlier,
  // which is what the text would have gone on with.
  const Bytes block = noise(4096, 7);
  for (uint32_t extra : {0u, 1u, 17u, 18u, 500u, 4078u, 4095u, 4096u, 8192u}) {
    Bytes b = block;
    for (uint32_t i = 0; i < extra; ++i) b.push_back(block[i % block.size()]);
    inputs.push_back({"ring block + " + std::to_string(extra), b});
  }
  return inputs;
}

TEST(ContainerLzssThreads, WorkersGiveTheStreamOfOneThread) {
  Encoder encoder;
  for (const auto& [name, input] : StressInputs()) {
    SCOPED_TRACE(name);
    const Bytes alone = encoder.encode(1, input, roomFor(input));
    ASSERT_FALSE(alone.empty());
    for (const uint32_t threads : {2u, 5u, 8u}) EXPECT_EQ(alone, encoder.encode(threads, input, roomFor(input))) << threads;
  }
}

// A stream one byte longer than the room fails on the workers as on one
// thread (silently: the caller stores the data plain), and fits exactly.
TEST(ContainerLzssThreads, RoomIsCheckedAsOnOneThread) {
  Encoder encoder;
  LogCapture log;
  for (const auto& [name, input] : StressInputs()) {
    if (name != "mostly x" && name != "random bytes" && name != "ring block + 4096") continue;
    SCOPED_TRACE(name);
    const Bytes alone = encoder.encode(1, input, roomFor(input));
    const uint32_t size = uint32_t(alone.size());
    EXPECT_EQ(alone, encoder.encode(4, input, size));
    EXPECT_TRUE(encoder.encode(4, input, size - 1).empty());
    EXPECT_TRUE(encoder.encode(1, input, size - 1).empty());
  }
  EXPECT_TRUE(log.all().empty());
}

}  // namespace
