// The container codecs in memory: TEA, LZSS, wrapping and hostile input.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "PC/Source/Basic/ZPK310_FileHandler.h"
#include "Source/g_Memory.h"
#include "tests/support/GameText.h"
#include "tests/support/LogCapture.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Opens the wrapping helpers to the tests.
class Codec : public ZPK310_FileHandler {
 public:
  using ZPK310_FileHandler::ContainerUnwrap;
  using ZPK310_FileHandler::ContainerWrap;
  using ZPK310_FileHandler::LzssEncodeOn;

  // What a write would store for data with flags.
  Bytes wrap(const Bytes& data, uint16_t flags, uint16_t* headerFlags = nullptr) {
    const void* stored = nullptr;
    uint32_t storedSize = 0;
    void* work = nullptr;
    uint16_t cf = 0;
    EXPECT_EQ(1u, ContainerWrap(data.data(), uint32_t(data.size()), flags, &stored, &storedSize,
                                &work, &cf));
    const uint8_t* p = static_cast<const uint8_t*>(stored);
    Bytes out(p, p + storedSize);
    mem_Free(work);
    if (headerFlags) *headerFlags = cf;
    return out;
  }
  // What a load returns for the stored bytes; false when it refuses them.
  bool unwrap(const Bytes& stored, Bytes* out) {
    void* read = mem_Alloc(pool, uint32_t(stored.size()), 1);
    if (!stored.empty()) std::memcpy(read, stored.data(), stored.size());
    uint32_t size = 0;
    void* result = ContainerUnwrap(read, uint32_t(stored.size()), &size, pool);
    if (!result) return false;
    const uint8_t* p = static_cast<const uint8_t*>(result);
    out->assign(p, p + size);
    mem_Free(result);
    return true;
  }
};

Bytes header(uint32_t original, uint16_t flags) {
  Bytes h = {'C', 'K', 'X', '1', uint8_t(original), uint8_t(original >> 8), uint8_t(original >> 16),
             uint8_t(original >> 24), 0, 0, uint8_t(flags), uint8_t(flags >> 8)};
  return h;
}

Bytes concat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

uint32_t word(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }

struct KeyGuard {
  ~KeyGuard() { ZPK310_FileHandler::ResetContainerKey(); }
};

TEST(ContainerTea, PublishedVectorWithZeroKey) {
  KeyGuard guard;
  const char zeroKey[16] = {};
  ASSERT_EQ(1u, ZPK310_FileHandler::SetContainerKey(zeroKey, 16));
  uint8_t block[8] = {};
  ZPK310_FileHandler::TeaEncrypt(block, block, 8);
  EXPECT_EQ(0x41EA3A0Au, word(block));
  EXPECT_EQ(0x94BAA940u, word(block + 4));
  ZPK310_FileHandler::TeaDecrypt(block, block, 8);
  EXPECT_EQ(0u, word(block));
  EXPECT_EQ(0u, word(block + 4));
}

// Reference rounds with the key words written out by hand: characters 1-4
// form word 0, little-endian, and so on.
void referenceTea(uint32_t v[2], const uint32_t k[4]) {
  uint32_t sum = 0;
  for (int i = 0; i < 32; ++i) {
    sum += 0x9E3779B9u;
    v[0] += ((v[1] << 4) + k[0]) ^ (v[1] + sum) ^ ((v[1] >> 5) + k[1]);
    v[1] += ((v[0] << 4) + k[2]) ^ (v[0] + sum) ^ ((v[0] >> 5) + k[3]);
  }
}

TEST(ContainerTea, KeyTextFormsLittleEndianWords) {
  KeyGuard guard;
  ASSERT_EQ(1u, ZPK310_FileHandler::SetContainerKey("BRASSLANTERNWOLF", 16));
  const uint32_t k[4] = {0x53415242u /*BRAS*/, 0x4E414C53u /*SLAN*/, 0x4E524554u /*TERN*/,
                         0x464C4F57u /*WOLF*/};
  uint8_t block[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  uint32_t v[2] = {word(block), word(block + 4)};
  referenceTea(v, k);
  ZPK310_FileHandler::TeaEncrypt(block, block, 8);
  EXPECT_EQ(v[0], word(block));
  EXPECT_EQ(v[1], word(block + 4));
  EXPECT_EQ(0u, ZPK310_FileHandler::SetContainerKey("SHORT", 5));
  EXPECT_EQ(0u, ZPK310_FileHandler::SetContainerKey(nullptr, 16));
}

TEST(ContainerTea, TailStaysClearAndOverlappingDecryptMatches) {
  Bytes plain(45);
  for (size_t i = 0; i < plain.size(); ++i) plain[i] = uint8_t(i * 7 + 3);
  Bytes cipher(plain.size());
  ZPK310_FileHandler::TeaEncrypt(plain.data(), cipher.data(), uint32_t(plain.size()));
  // 45 = 5 blocks + 5 clear bytes.
  EXPECT_TRUE(std::equal(plain.end() - 5, plain.end(), cipher.end() - 5));
  EXPECT_NE(0, std::memcmp(plain.data(), cipher.data(), 40));

  // Decrypting to 12 bytes before the ciphertext in one buffer, as the
  // reader does for compressed and encrypted payloads.
  Bytes buffer(12 + cipher.size());
  std::memcpy(buffer.data() + 12, cipher.data(), cipher.size());
  ZPK310_FileHandler::TeaDecrypt(buffer.data() + 12, buffer.data(), uint32_t(cipher.size()));
  EXPECT_TRUE(std::equal(plain.begin(), plain.end(), buffer.begin()));
}

TEST(ContainerLzss, HandAssembledStreamWithOverlappingCopies) {
  Codec codec;
  // One flag byte: a literal, then seven references (pos | len-3 packed).
  const Bytes stream = {0x01, 'A',
                        0xEE, 0xFF,   // 4078, 18: copies the 'A' it is writing (overlap)
                        0x64, 0x02,   // 100, 5: the blanks the ring starts with
                        0xEE, 0xF0,   // 4078, 3
                        0x00, 0x01,   // 0, 4: wrapped copy of the run, then blanks
                        0x05, 0x01,   // 5, 4
                        0xFA, 0xF0,   // 4090, 3
                        0x23, 0x10};  // 0x123, 3
  const std::string expected = std::string(19, 'A') + "     " + "AAA" + "A   " + " AAA" + "AAA" + "   ";
  std::vector<uint8_t> out(expected.size());
  ASSERT_EQ(1u, codec.LzssDecode(stream.data(), uint32_t(stream.size()), out.data(),
                                 uint32_t(out.size())));
  EXPECT_EQ(expected, std::string(out.begin(), out.end()));

  LogCapture log;
  EXPECT_EQ(0u, codec.LzssDecode(stream.data(), uint32_t(stream.size()), out.data(),
                                 uint32_t(out.size() - 1)));  // one byte short of room
  EXPECT_TRUE(log.contains("Fatal! buffer overrun possible due to corrupt data"));
  log.clear();
  EXPECT_EQ(0u, codec.LzssDecode(stream.data(), uint32_t(stream.size() - 1), out.data(),
                                 uint32_t(out.size())));  // ends after a reference's first byte
  EXPECT_TRUE(log.contains("Fatal! buffer overrun possible due to corrupt data"));
}

TEST(ContainerLzss, EncoderUsesTheBlankRingAndRunReferences) {
  Codec codec;
  Bytes out(64);
  uint32_t room = uint32_t(out.size());
  const Bytes blanks(40, ' ');
  ASSERT_EQ(1u, codec.LzssEncode(blanks.data(), uint32_t(blanks.size()), out.data(), &room));
  EXPECT_EQ(0x00, out[0] & 0x01) << "the first item is already a reference";

  room = uint32_t(out.size());
  const Bytes run(40, 'A');
  ASSERT_EQ(1u, codec.LzssEncode(run.data(), uint32_t(run.size()), out.data(), &room));
  EXPECT_EQ(0x01, out[0] & 0x03) << "one literal, then a reference";
  EXPECT_EQ(0xEE, out[2]);  // to 4078, just behind the write position
  EXPECT_EQ(0xF0, out[3] & 0xF0);
  Bytes back(run.size());
  ASSERT_EQ(1u, codec.LzssDecode(out.data(), room, back.data(), uint32_t(back.size())));
  EXPECT_EQ(run, back);

  LogCapture log;
  room = uint32_t(out.size());
  EXPECT_EQ(0u, codec.LzssEncode(run.data(), 0, out.data(), &room));
  EXPECT_TRUE(log.contains("no inputdata"));
  log.clear();
  room = 4;  // output that does not fit fails without a report
  EXPECT_EQ(0u, codec.LzssEncode(run.data(), uint32_t(run.size()), out.data(), &room));
  EXPECT_TRUE(log.all().empty());
}

// The match search on a short input, against a stream worked out by hand.
// "ABCDABCEABC": four literals; "ABC" at 4082 matches the 4078 string for 3
// bytes (E against D, so the search goes right of it); the E; and the last
// "ABC" (3 bytes left) matches both strings for 3 bytes: the search meets the
// older one first and keeps it, since only a longer match replaces a found
// one. Which way the search turns after those 3 bytes depends on the ring
// behind the input, which starts cleared: an encoder that leaves it as a
// previous file left it, or picks the nearest match, gives another stream.
TEST(ContainerLzss, EncoderFollowsTheMatchSearchWhateverTheRingHeld) {
  const std::string input = "ABCDABCEABC";
  const Bytes expected = {0x2F,        // literal x4, reference, literal, reference
                          'A', 'B', 'C', 'D',
                          0xEE, 0xF0,  // 4078, 3
                          'E',
                          0xEE, 0xF0}; // 4078, 3
  Codec fresh;
  Codec used;
  // A long run leaves 'E's all over the ring of the second object.
  const Bytes es(10000, 'E');
  Bytes scratch(2000);
  uint32_t room = uint32_t(scratch.size());
  ASSERT_EQ(1u, used.LzssEncode(es.data(), uint32_t(es.size()), scratch.data(), &room));
  for (Codec* codec : {&fresh, &used}) {
    Bytes out(input.size());
    room = uint32_t(out.size());
    ASSERT_EQ(1u, codec->LzssEncode(reinterpret_cast<const uint8_t*>(input.data()),
                                    uint32_t(input.size()), out.data(), &room));
    out.resize(room);
    EXPECT_EQ(expected, out) << (codec == &fresh ? "fresh" : "after another file");
  }
  Bytes back(input.size());
  ASSERT_EQ(1u, fresh.LzssDecode(expected.data(), uint32_t(expected.size()), back.data(),
                                 uint32_t(back.size())));
  EXPECT_EQ(input, std::string(back.begin(), back.end()));
}

// The encoder's streams of inputs of every kind, fixed by their hashes: the
// stream is part of the stored format (the same matches with the same
// tie-breaks), so a faster match search must give these same bytes. Each
// stream also decodes back to its input. Both coders give them: the one on
// the calling thread, and the workers (with counts that deal the first
// bytes differently) on inputs of every length.
uint64_t Fnv(const Bytes& bytes) {
  uint64_t h = 1469598103934665603ull;
  for (uint8_t b : bytes) h = (h ^ b) * 1099511628211ull;
  return h;
}

std::vector<std::pair<std::string, Bytes>> EncoderInputs() {
  std::vector<std::pair<std::string, Bytes>> inputs;
  std::mt19937 random(12345);  // raw outputs: the same on every library
  // Game-like text: lines of a few words with numbers, much repetition.
  const char* const words[] = {"Track", "Surface", "gravel", "tarmac", "Light", "Weather", "car", "=",
                               "speed", "0.25", "Night", "corner", "LEFT", "RIGHT", "\n", "\t"};
  Bytes text;
  while (text.size() < 200000) {
    const std::string w = words[random() % 16];
    text.insert(text.end(), w.begin(), w.end());
    text.push_back(random() % 5 == 0 ? '\n' : ' ');
    if (random() % 7 == 0) {
      const std::string n = std::to_string(random() % 1000);
      text.insert(text.end(), n.begin(), n.end());
    }
  }
  inputs.push_back({"text", text});
  Bytes noise(65536);
  for (uint8_t& b : noise) b = uint8_t(random() >> 24);
  inputs.push_back({"noise", noise});
  Bytes runs(50000, 'E');
  runs.insert(runs.end(), 30000, ' ');
  runs.insert(runs.end(), 20000, 0);
  inputs.push_back({"runs", runs});
  Bytes ramp;
  for (uint32_t i = 0; i < 40000; ++i) {
    ramp.push_back(uint8_t(i / 3));
    ramp.push_back(uint8_t(i >> 8));
  }
  inputs.push_back({"ramp", ramp});
  // Short inputs of every length about the look-ahead's: periods 1 to 4.
  Bytes shorts;
  for (uint32_t n = 1; n <= 40; ++n)
    for (uint32_t period = 1; period <= 4; ++period) {
      Bytes one;
      for (uint32_t i = 0; i < n; ++i) one.push_back(uint8_t('a' + i % period));
      inputs.push_back({"short " + std::to_string(n) + "/" + std::to_string(period), one});
    }
  inputs.push_back({"game text", test_GameText()});
  // Few letters: deep trees with long shared prefixes and many equal-length
  // matches, where the tie-break decides.
  for (uint32_t letters : {2u, 3u, 5u}) {
    Bytes few(120000);
    for (uint8_t& b : few) b = uint8_t('a' + (random() >> 8) % letters);
    inputs.push_back({"letters " + std::to_string(letters), few});
  }
  // Random blocks repeated with a period about the ring's size: each string
  // comes back just inside or just outside the window.
  for (uint32_t period : {7u, 300u, 4077u, 4078u, 4095u, 4096u, 4097u, 4114u}) {
    Bytes block(period);
    for (uint8_t& b : block) b = uint8_t('0' + (random() >> 8) % 12);
    Bytes periodic;
    while (periodic.size() < 30000) periodic.insert(periodic.end(), block.begin(), block.end());
    inputs.push_back({"period " + std::to_string(period), periodic});
  }
  // Lengths about the ring's and the first window's end (4078 + 18), in
  // the game text and in blanks, which the ring starts with.
  for (uint32_t n = 4070; n <= 4120; ++n) {
    inputs.push_back({"length " + std::to_string(n),
                      Bytes(test_GameText().begin(), test_GameText().begin() + n)});
    inputs.push_back({"blanks " + std::to_string(n), Bytes(n, ' ')});
  }
  return inputs;
}

TEST(ContainerLzss, EncoderStreamsStayTheSame) {
  const std::map<std::string, std::pair<size_t, uint64_t>> expected = {
      {"text", {57801, 0x9f362cae59a8c18eull}},
      {"noise", {73709, 0xb87f786c75fa7393ull}},
      {"runs", {11811, 0xeb069ae6f80ee939ull}},
      {"ramp", {43452, 0xf31c541405382536ull}},
      {"game text", {150802, 0xf22a1923c9218d0aull}},
      {"letters 2", {20857, 0xa0de7f5ae512a512ull}},
      {"letters 3", {33780, 0x583764fd9031a916ull}},
      {"letters 5", {51086, 0x3e33965e621f4dd6ull}},
      {"period 7", {3551, 0x9e237a74066ab8f8ull}},
      {"period 300", {3826, 0xcc2a404df9a2bd8cull}},
      {"period 4077", {6516, 0x0360f7c945c8ba84ull}},
      {"period 4078", {6522, 0x9f60ff3ee7920b34ull}},
      {"period 4095", {22602, 0xe5d5bcfc697ba721ull}},
      {"period 4096", {22515, 0x56fb47e0ac9b72a9ull}},
      {"period 4097", {22524, 0x64dbc8fafe7fff8cull}},
      {"period 4114", {22593, 0x091edb7cc8954bc2ull}},
  };
  Codec codec;
  const auto inputs = EncoderInputs();
  for (const uint32_t threads : {1u, 3u, 8u}) {
    SCOPED_TRACE(testing::Message() << threads << " threads");
    uint64_t shortHashes = 1469598103934665603ull, boundaryHashes = shortHashes;
    for (const auto& [name, input] : inputs) {
      SCOPED_TRACE(name);
      Bytes out(input.size() + input.size() / 8 + 64);
      uint32_t room = uint32_t(out.size());
      ASSERT_EQ(1u, codec.LzssEncodeOn(threads, input.data(), uint32_t(input.size()), out.data(), &room));
      out.resize(room);
      if (threads == 1) {
        Bytes back(input.size());
        ASSERT_EQ(1u, codec.LzssDecode(out.data(), uint32_t(out.size()), back.data(), uint32_t(back.size())));
        EXPECT_EQ(input, back);
      }
      const auto it = expected.find(name);
      if (it == expected.end()) {
        uint64_t& hashes = name.rfind("short", 0) == 0 ? shortHashes : boundaryHashes;
        hashes = (hashes ^ Fnv(out)) * 1099511628211ull;
        continue;
      }
      EXPECT_EQ(out.size(), it->second.first);
      EXPECT_EQ(Fnv(out), it->second.second);
    }
    EXPECT_EQ(shortHashes, 0x69c0c1b0ca6285c6ull);
    EXPECT_EQ(boundaryHashes, 0xfaadd7f6e3863131ull);
  }
  // The public call, long input and short, on the machine's threads.
  for (const char* name : {"game text", "length 4100"}) {
    const Bytes& input =
        std::find_if(inputs.begin(), inputs.end(), [&](const auto& i) { return i.first == name; })->second;
    Bytes out(input.size() + input.size() / 8 + 64);
    uint32_t room = uint32_t(out.size());
    ASSERT_EQ(1u, codec.LzssEncode(input.data(), uint32_t(input.size()), out.data(), &room));
    out.resize(room);
    Bytes alone(out.size() + 64);
    room = uint32_t(alone.size());
    ASSERT_EQ(1u, codec.LzssEncodeOn(1, input.data(), uint32_t(input.size()), alone.data(), &room));
    alone.resize(room);
    EXPECT_EQ(alone, out) << name;
  }
}

// A stream that gives exactly the original size but has bytes left over is
// refused: the whole input must be consumed.
TEST(ContainerLzss, DecoderRefusesBytesLeftOver) {
  Codec codec;
  const Bytes seven = {0x7F, 'k', 'v', 'o', 'l', 'l', 't', 'r'};  // 7 literals; the 8th item is a reference
  const Bytes eight = {0xFF, 'k', 'v', 'o', 'l', 'l', 't', 'r', 'e'};
  struct Case {
    const char* what;
    Bytes stream;
    uint32_t original;
  };
  const Case cases[] = {
      {"one byte of a reference after the last item", concat(seven, {0xEE}), 7},
      {"a flag byte and one byte after a full group", concat(eight, {0x00, 0xEE}), 8},
  };
  Bytes out(8);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes whole(c.stream.begin(), c.stream.end() - (c.original == 7 ? 1 : 2));
    ASSERT_EQ(1u, codec.LzssDecode(whole.data(), uint32_t(whole.size()), out.data(), c.original));
    LogCapture log;
    EXPECT_EQ(0u, codec.LzssDecode(c.stream.data(), uint32_t(c.stream.size()), out.data(), c.original));
    EXPECT_TRUE(log.contains("Fatal! buffer overrun possible due to corrupt data"));
    Bytes loaded;
    EXPECT_FALSE(codec.unwrap(concat(header(c.original, CKX1_FLAG_LZSS), c.stream), &loaded));
  }
}

Bytes randomBytes(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes b(n);
  for (auto& c : b) c = uint8_t(rng());
  return b;
}

Bytes text(size_t n) {
  static const char* words[] = {"car ", "track ", "gravel ", "snow ", "stage\r\n", "Sweden ", "12 "};
  Bytes b;
  std::mt19937 rng(7);
  while (b.size() < n) {
    const char* w = words[rng() % 7];
    b.insert(b.end(), w, w + std::strlen(w));
  }
  b.resize(n);
  return b;
}

TEST(ContainerWrapping, StoredFormsOfEachFlagCombination) {
  Codec codec;
  LogCapture log;
  uint16_t hf = 0;
  const Bytes noise = randomBytes(4096, 1);
  // Incompressible with compress alone: stored plain, without a header.
  EXPECT_EQ(noise, codec.wrap(noise, ZPK_WRITE_COMPRESS, &hf));
  // With compress and encrypt: a container with the cipher flag only and a
  // payload as long as the data.
  Bytes both = codec.wrap(noise, ZPK_WRITE_COMPRESS | ZPK_WRITE_ENCRYPT, &hf);
  EXPECT_EQ(CKX1_FLAG_TEA, hf);
  EXPECT_EQ(header(4096, CKX1_FLAG_TEA), Bytes(both.begin(), both.begin() + 12));
  EXPECT_EQ(noise.size() + 12, both.size());
  // 13 bytes encrypted: the last 5 stay as they were.
  const Bytes thirteen = text(13);
  Bytes enc = codec.wrap(thirteen, ZPK_WRITE_ENCRYPT, &hf);
  ASSERT_EQ(25u, enc.size());
  EXPECT_TRUE(std::equal(thirteen.end() - 5, thirteen.end(), enc.end() - 5));
  // Compressible text shrinks and says so.
  const Bytes words = text(5000);
  Bytes packed = codec.wrap(words, ZPK_WRITE_COMPRESS2, &hf);
  EXPECT_EQ(CKX1_FLAG_LZSS, hf);
  EXPECT_LT(packed.size(), words.size() / 2);
  // Nothing to write: empty and silent, whatever was asked.
  EXPECT_TRUE(codec.wrap({}, ZPK_WRITE_COMPRESS | ZPK_WRITE_ENCRYPT).empty());
  EXPECT_TRUE(log.all().empty());
}

// Plain data that begins with the magic goes inside the format as an LZSS
// container, even a longer one, so any reader of the format loads it; the
// flags-0 form that earlier builds wrote still loads.
TEST(ContainerWrapping, PlainDataStartingWithTheMagicIsStoredInsideTheFormat) {
  Codec codec;
  LogCapture log;
  const Bytes small = concat(header(99, CKX1_FLAG_LZSS), randomBytes(20, 3));  // incompressible
  const Bytes large = concat(header(7, CKX1_FLAG_TEA), randomBytes(100000, 4));
  for (const Bytes* looks : {&small, &large}) {
    for (uint16_t flags : {uint16_t(0), uint16_t(ZPK_WRITE_COMPRESS)}) {
      SCOPED_TRACE(testing::Message() << looks->size() << " bytes, flags " << flags);
      uint16_t hf = 0xFF;
      const Bytes stored = codec.wrap(*looks, flags, &hf);
      EXPECT_EQ(CKX1_FLAG_LZSS, hf);
      EXPECT_EQ(header(uint32_t(looks->size()), CKX1_FLAG_LZSS), Bytes(stored.begin(), stored.begin() + 12));
      EXPECT_GT(stored.size(), looks->size() + 12);
      // The payload is a plain LZSS stream of the data.
      Bytes decoded(looks->size());
      ASSERT_EQ(1u, codec.LzssDecode(stored.data() + 12, uint32_t(stored.size() - 12), decoded.data(),
                                     uint32_t(decoded.size())));
      EXPECT_EQ(*looks, decoded);
      Bytes back;
      ASSERT_TRUE(codec.unwrap(stored, &back));
      EXPECT_EQ(*looks, back);
    }
    uint16_t hf = 0;
    Bytes sealed = codec.wrap(*looks, ZPK_WRITE_ENCRYPT, &hf);
    EXPECT_EQ(CKX1_FLAG_TEA, hf & CKX1_FLAG_TEA);
    Bytes back;
    ASSERT_TRUE(codec.unwrap(sealed, &back));
    EXPECT_EQ(*looks, back);
  }
  const Bytes earlier = concat(header(uint32_t(small.size()), 0), small);
  Bytes back;
  ASSERT_TRUE(codec.unwrap(earlier, &back));
  EXPECT_EQ(small, back);
  // 12 bytes or fewer always load as they are, so they need no wrapping.
  Bytes shortOne = header(5, 1);
  EXPECT_EQ(shortOne, codec.wrap(shortOne, 0));
  ASSERT_TRUE(codec.unwrap(shortOne, &back));
  EXPECT_EQ(shortOne, back);
  EXPECT_TRUE(log.all().empty());
}

TEST(ContainerReading, HostileHeadersAndStreamsFailCleanly) {
  Codec codec;
  const Bytes words = text(3000);
  const Bytes packed = codec.wrap(words, ZPK_WRITE_COMPRESS);
  const Bytes sealed = codec.wrap(words, ZPK_WRITE_ENCRYPT);
  struct Case {
    const char* what;
    Bytes stored;
    const char* message;
  };
  Bytes wrongSize = packed;
  wrongSize[4] ^= 0x01;  // original size off by one
  const Case cases[] = {
      {"ends after a reference's first byte", concat(header(18, CKX1_FLAG_LZSS), {0x00, 0xEE}),
       "Fatal! buffer overrun"},
      {"original size 0xFFFFFFFF", concat(header(0xFFFFFFFFu, CKX1_FLAG_LZSS), Bytes(40, 0)),
       "Corrupt container"},
      {"original size off by one", wrongSize, "Fatal! buffer overrun"},
      {"cipher only, original larger", concat(header(3001, CKX1_FLAG_TEA), Bytes(sealed.begin() + 12, sealed.end())),
       "Corrupt container"},
      {"cipher only, original smaller", concat(header(2999, CKX1_FLAG_TEA), Bytes(sealed.begin() + 12, sealed.end())),
       "Corrupt container"},
      {"stored, original smaller", concat(header(3, 0), Bytes(8, 'x')), "Corrupt container"},
      {"13 bytes: a flag byte and nothing", concat(header(1, CKX1_FLAG_LZSS), {0xFF}),
       "Fatal! buffer overrun"},
      {"13 bytes compressed claiming 145", concat(header(145, CKX1_FLAG_LZSS), {0x00}),
       "Corrupt container"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LogCapture log;
    Bytes out;
    EXPECT_FALSE(codec.unwrap(c.stored, &out));
    EXPECT_TRUE(log.contains(c.message));
  }
  Bytes out;
  ASSERT_TRUE(codec.unwrap(packed, &out));
  EXPECT_EQ(words, out);
  ASSERT_TRUE(codec.unwrap(sealed, &out));
  EXPECT_EQ(words, out);
}

TEST(ContainerReading, FlippedByteEitherFailsOrKeepsTheLength) {
  Codec codec;
  LogCapture log;
  const Bytes words = text(2000);
  const Bytes both = codec.wrap(words, ZPK_WRITE_COMPRESS | ZPK_WRITE_ENCRYPT);
  for (size_t at = 12; at < both.size(); at += 37) {
    Bytes bad = both;
    bad[at] ^= 0x40;
    Bytes out;
    if (codec.unwrap(bad, &out)) {
      EXPECT_EQ(words.size(), out.size()) << at;
    }
  }
}

// A cheap stand-in for the fuzz target: random mutations of valid containers
// must never read or write out of bounds (run under the sanitizers).
TEST(ContainerReading, RandomMutationsStayInBounds) {
  Codec codec;
  LogCapture log;
  const Bytes words = text(300);
  const Bytes seeds[] = {codec.wrap(words, ZPK_WRITE_COMPRESS),
                         codec.wrap(words, ZPK_WRITE_COMPRESS | ZPK_WRITE_ENCRYPT),
                         codec.wrap(words, ZPK_WRITE_ENCRYPT)};
  std::mt19937 rng(12345);
  for (int i = 0; i < 100000; ++i) {
    Bytes b = seeds[i % 3];
    int edits = 1 + int(rng() % 4);
    for (int e = 0; e < edits; ++e) {
      switch (rng() % 3) {
        case 0: b[rng() % b.size()] = uint8_t(rng()); break;
        case 1: b.resize(1 + rng() % b.size()); break;
        default: b[4 + rng() % 8] = uint8_t(rng()); break;  // the header's fields
      }
    }
    // Whatever the edits, a load either refuses with a message, passes plain
    // bytes through unchanged, or gives exactly the size the header names.
    const bool container = b.size() > 12 && std::memcmp(b.data(), "CKX1", 4) == 0;
    const uint32_t named = container ? word(b.data() + 4) : 0;
    log.clear();
    Bytes out;
    if (!codec.unwrap(b, &out)) {
      ASSERT_TRUE(container) << "plain bytes refused at round " << i;
      ASSERT_FALSE(log.all().empty()) << "refused without a message at round " << i;
    } else if (container) {
      ASSERT_EQ(named, out.size()) << "round " << i;
    } else {
      ASSERT_EQ(b, out) << "round " << i;
    }
  }
}

}  // namespace
