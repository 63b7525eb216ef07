// The "CKX1" container: LZSS coding with binary match trees, TEA blocks,
// and wrapping/unwrapping of the data a file object stores and loads.
#include <algorithm>
#include <bit>
#include <cstring>

#include "PC/Source/Basic/ZPK310_FileHandler.h"
#include "Source/g_Log.h"
#include "Source/g_Memory.h"

#ifndef KT_CONTAINER_KEY_DEFAULT
#error "KT_CONTAINER_KEY_DEFAULT (the default container key) must be defined by the build"
#endif
static_assert(sizeof(KT_CONTAINER_KEY_DEFAULT) == 17, "the container key has 16 characters");

namespace {

const char kMagic[4] = {'C', 'K', 'X', '1'};
const char kOverrun[] = "Fatal! buffer overrun possible due to corrupt data";
constexpr uint32_t kDelta = 0x9E3779B9u;
constexpr int32_t kRingMask = LZSS_RING - 1;
constexpr int32_t kWriteStart = LZSS_RING - LZSS_MAX_MATCH;  // 4078

uint32_t load32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint32_t defaultKeyWord(int i) {
  return load32(reinterpret_cast<const uint8_t*>(KT_CONTAINER_KEY_DEFAULT) + 4 * i);
}

// The default from the start, so that threads coding at once only read it.
uint32_t g_key[4] = {defaultKeyWord(0), defaultKeyWord(1), defaultKeyWord(2), defaultKeyWord(3)};
void store32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v >> 16);
  p[3] = uint8_t(v >> 24);
}

void setKeyBytes(const uint8_t* key) {
  for (int i = 0; i < 4; ++i) g_key[i] = load32(key + 4 * i);
}

const uint32_t* key() { return g_key; }

}  // namespace

uint32_t ZPK310_FileHandler::SetContainerKey(const char* text, uint32_t length) {
  if (!text || length != 16) return 0;
  setKeyBytes(reinterpret_cast<const uint8_t*>(text));
  return 1;
}

void ZPK310_FileHandler::ResetContainerKey() {
  setKeyBytes(reinterpret_cast<const uint8_t*>(KT_CONTAINER_KEY_DEFAULT));
}

// Each block is read into locals before its result is written, so the
// destination may equal the source or lie before it in the same buffer.
void ZPK310_FileHandler::TeaEncrypt(const void* source, void* destination, uint32_t length) {
  const uint32_t* k = key();
  const uint8_t* s = static_cast<const uint8_t*>(source);
  uint8_t* d = static_cast<uint8_t*>(destination);
  uint32_t blocks = length / 8;
  for (uint32_t b = 0; b < blocks; ++b) {
    uint32_t v0 = load32(s + 8 * b), v1 = load32(s + 8 * b + 4), sum = 0;
    for (int round = 0; round < 32; ++round) {
      sum += kDelta;
      v0 += ((v1 << 4) + k[0]) ^ (v1 + sum) ^ ((v1 >> 5) + k[1]);
      v1 += ((v0 << 4) + k[2]) ^ (v0 + sum) ^ ((v0 >> 5) + k[3]);
    }
    store32(d + 8 * b, v0);
    store32(d + 8 * b + 4, v1);
  }
  std::memmove(d + 8 * blocks, s + 8 * blocks, length % 8);
}

void ZPK310_FileHandler::TeaDecrypt(const void* source, void* destination, uint32_t length) {
  const uint32_t* k = key();
  const uint8_t* s = static_cast<const uint8_t*>(source);
  uint8_t* d = static_cast<uint8_t*>(destination);
  uint32_t blocks = length / 8;
  for (uint32_t b = 0; b < blocks; ++b) {
    uint32_t v0 = load32(s + 8 * b), v1 = load32(s + 8 * b + 4), sum = kDelta * 32u;
    for (int round = 0; round < 32; ++round) {
      v1 -= ((v0 << 4) + k[2]) ^ (v0 + sum) ^ ((v0 >> 5) + k[3]);
      v0 -= ((v1 << 4) + k[0]) ^ (v1 + sum) ^ ((v1 >> 5) + k[1]);
      sum -= kDelta;
    }
    store32(d + 8 * b, v0);
    store32(d + 8 * b + 4, v1);
  }
  std::memmove(d + 8 * blocks, s + 8 * blocks, length % 8);
}

namespace {

// The string being inserted: its bytes 1 to 16 as two little-endian words
// beside the pointer to its 18 bytes in the ring.
struct LZSS_KEY {
  const uint8_t* bytes;
  uint64_t low, high;  // bytes 1 to 8 and 9 to 16
};

// How many leading bytes of the string at b agree with the key (byte 0,
// shared through the tree's root, counts; LZSS_MAX_MATCH when all do), and
// in *cmp the key's byte minus b's where they first differ (0 when none):
// what comparing bytes 1 to 17 one by one gives, without a branch. Both
// strings lie whole in the ring, its first 17 bytes mirrored behind its end.
static_assert(std::endian::native == std::endian::little, "the first differing byte is the lowest one");
static_assert(LZSS_MAX_MATCH == 18, "two words and a byte cover bytes 1 to 17");
inline int32_t lzssCompare(const LZSS_KEY& key, const uint8_t* b, int32_t* cmp) {
  uint64_t low, high;
  std::memcpy(&low, b + 1, 8);
  std::memcpy(&high, b + 9, 8);
  // A word that agrees gives 64 trailing zeros: 8 bytes on.
  const int32_t inLow = std::countr_zero(key.low ^ low) >> 3;
  const int32_t inHigh = std::countr_zero(key.high ^ high) >> 3;
  const int32_t at = inLow < 8 ? 1 + inLow : 9 + inHigh;  // 1 to 17
  *cmp = int32_t(key.bytes[at]) - int32_t(b[at]);
  return at + (*cmp == 0);
}

constexpr uint16_t kChainEnd = 0xFFFF;

// The chain of the index that holds the string of 18 bytes at s.
inline uint32_t lzssHash(const uint8_t* s) {
  uint64_t a, b;
  uint16_t c;
  std::memcpy(&a, s, 8);
  std::memcpy(&b, s + 8, 8);
  std::memcpy(&c, s + 16, 2);
  const uint64_t h = (a * 0x9E3779B97F4A7C15ull) ^ ((b ^ c) * 0xC2B2AE3D27D4EB4Full) ^ (uint64_t(c) << 29);
  return uint32_t((h ^ (h >> 31)) * 0x165667B19E3779F9ull >> (64 - LZSS_HASH_BITS));
}

inline bool lzssSame(const uint8_t* a, const uint8_t* b) { return std::memcmp(a, b, LZSS_MAX_MATCH) == 0; }

}  // namespace

// The trees hold each string once: a string that is already there replaces
// the node that holds it, and the search for it would end at that node with
// a full-length match whatever path it took. The index finds that node
// directly; only a string that is not there yet takes the walk down its
// tree, which gives the longest match and the first node of that length
// met on the way (the match the stream records).
void ZPK310_FileHandler::LzssInsertNode(int32_t r) {
  uint32_t* const lson = leftChildren;
  uint32_t* const rson = rightChildren;
  uint32_t* const dad = parents;
  uint16_t* const heads = hashChains;
  uint16_t* const next = hashChains + LZSS_HASH_HEADS;
  uint16_t* const prev = next + LZSS_RING;
  const uint8_t* const text = ring;
  LZSS_KEY key;
  key.bytes = &text[r];
  const uint32_t chain = lzssHash(key.bytes);
  for (uint16_t q = heads[chain]; q != kChainEnd; q = next[q])
    if (lzssSame(text + q, key.bytes)) {
      matchLength = int32_t(LZSS_MAX_MATCH);
      matchPosition = q;
      LzssReplaceNode(q, uint32_t(r));
      return;
    }
  std::memcpy(&key.low, key.bytes + 1, 8);
  std::memcpy(&key.high, key.bytes + 9, 8);
  int32_t cmp = 1;
  uint32_t p = LZSS_RING + 1 + key.bytes[0];
  rson[r] = lson[r] = LZSS_NONE;
  int32_t bestLength = 0, bestPosition = matchPosition;
  for (;;) {
    uint32_t* const link = cmp >= 0 ? &rson[p] : &lson[p];
    if (*link == LZSS_NONE) {
      *link = uint32_t(r);
      dad[r] = p;
      break;
    }
    p = *link;
    const int32_t i = lzssCompare(key, text + p, &cmp);
    if (i > bestLength) {
      bestPosition = int32_t(p);
      if ((bestLength = i) >= int32_t(LZSS_MAX_MATCH)) {
        // In the trees but not in the index: cannot happen while the two
        // agree; should it, the trees decide as they always did.
        matchLength = bestLength;
        matchPosition = bestPosition;
        LzssReplaceNode(p, uint32_t(r));
        return;
      }
    }
  }
  matchLength = bestLength;
  matchPosition = bestPosition;
  next[r] = heads[chain];
  prev[r] = kChainEnd;
  if (heads[chain] != kChainEnd) prev[heads[chain]] = uint16_t(r);
  heads[chain] = uint16_t(r);
}

void ZPK310_FileHandler::LzssReplaceNode(uint32_t p, uint32_t r) {
  uint32_t* const lson = leftChildren;
  uint32_t* const rson = rightChildren;
  uint32_t* const dad = parents;
  dad[r] = dad[p];
  lson[r] = lson[p];
  rson[r] = rson[p];
  dad[lson[p]] = r;
  dad[rson[p]] = r;
  if (rson[dad[p]] == p)
    rson[dad[p]] = r;
  else
    lson[dad[p]] = r;
  dad[p] = LZSS_NONE;
  // r takes p's place in p's chain.
  uint16_t* const heads = hashChains;
  uint16_t* const next = hashChains + LZSS_HASH_HEADS;
  uint16_t* const prev = next + LZSS_RING;
  next[r] = next[p];
  prev[r] = prev[p];
  if (next[p] != kChainEnd) prev[next[p]] = uint16_t(r);
  if (prev[p] != kChainEnd)
    next[prev[p]] = uint16_t(r);
  else
    heads[lzssHash(ring + p)] = uint16_t(r);
}

void ZPK310_FileHandler::LzssDeleteNode(int32_t p) {
  uint32_t* lson = leftChildren;
  uint32_t* rson = rightChildren;
  uint32_t* dad = parents;
  if (dad[p] == LZSS_NONE) return;
  {
    uint16_t* const next = hashChains + LZSS_HASH_HEADS;
    uint16_t* const prev = next + LZSS_RING;
    if (next[p] != kChainEnd) prev[next[p]] = prev[p];
    if (prev[p] != kChainEnd)
      next[prev[p]] = next[p];
    else
      hashChains[lzssHash(ring + p)] = next[p];
  }
  uint32_t q;
  if (rson[p] == LZSS_NONE) {
    q = lson[p];
  } else if (lson[p] == LZSS_NONE) {
    q = rson[p];
  } else {
    q = lson[p];
    if (rson[q] != LZSS_NONE) {
      do {
        q = rson[q];
      } while (rson[q] != LZSS_NONE);
      rson[dad[q]] = lson[q];
      dad[lson[q]] = dad[q];
      lson[q] = lson[p];
      dad[lson[p]] = q;
    }
    rson[q] = rson[p];
    dad[rson[p]] = q;
  }
  dad[q] = dad[p];
  if (rson[dad[p]] == uint32_t(p))
    rson[dad[p]] = q;
  else
    lson[dad[p]] = q;
  dad[p] = LZSS_NONE;
}

uint32_t ZPK310_FileHandler::LzssEncode(const uint8_t* source, uint32_t sourceLength,
                                        uint8_t* destination, uint32_t* capacity) {
  if (!ring || !hashChains || !capacity || !destination) {
    LOG_ERROR("Fileobject is not properly initialized !", nullptr, nullptr);
    return 0;
  }
  if (!source || sourceLength == 0) {
    LOG_ERROR("no inputdata", nullptr, nullptr);
    return 0;
  }
  const uint32_t room = *capacity;
  uint32_t out = 0, in = 0;

  for (uint32_t i = LZSS_RING + 1; i < LZSS_RIGHT_COUNT; ++i) rightChildren[i] = LZSS_NONE;
  for (uint32_t i = 0; i < LZSS_RING; ++i) parents[i] = LZSS_NONE;
  std::fill(hashChains, hashChains + LZSS_HASH_HEADS, kChainEnd);
  // The whole ring is set before the first search, which compares up to 17
  // bytes past the input of a short file: the blanks, the look-ahead zeroed,
  // and behind the end the mirror of the first 17 positions. So the stream
  // depends on the input alone, never on what the ring held before.
  std::memset(ring, ' ', kWriteStart);
  std::memset(ring + kWriteStart, 0, LZSS_RING - kWriteStart);
  std::memcpy(ring + LZSS_RING, ring, LZSS_MAX_MATCH - 1);

  uint8_t code[17];
  code[0] = 0;
  uint32_t codeLength = 1;
  uint8_t mask = 1;
  int32_t s = 0, r = kWriteStart;
  int32_t len = 0;
  while (len < int32_t(LZSS_MAX_MATCH) && in < sourceLength) ring[r + len++] = source[in++];
  for (int32_t i = 1; i <= int32_t(LZSS_MAX_MATCH); ++i) LzssInsertNode(r - i);
  LzssInsertNode(r);
  do {
    if (matchLength > len) matchLength = len;
    if (matchLength <= int32_t(LZSS_THRESHOLD)) {
      matchLength = 1;
      code[0] |= mask;
      code[codeLength++] = ring[r];
    } else {
      code[codeLength++] = uint8_t(matchPosition);
      code[codeLength++] =
          uint8_t(((matchPosition >> 4) & 0xF0) | (matchLength - int32_t(LZSS_THRESHOLD + 1)));
    }
    mask = uint8_t(mask << 1);
    if (mask == 0) {
      if (codeLength > room - out) return 0;  // does not fit: the caller stores plain
      std::memcpy(destination + out, code, codeLength);
      out += codeLength;
      code[0] = 0;
      codeLength = 1;
      mask = 1;
    }
    int32_t last = matchLength, i = 0;
    for (; i < last && in < sourceLength; ++i) {
      uint8_t c = source[in++];
      LzssDeleteNode(s);
      ring[s] = c;
      if (s < int32_t(LZSS_MAX_MATCH) - 1) ring[s + LZSS_RING] = c;
      s = (s + 1) & kRingMask;
      r = (r + 1) & kRingMask;
      LzssInsertNode(r);
    }
    while (i++ < last) {
      LzssDeleteNode(s);
      s = (s + 1) & kRingMask;
      r = (r + 1) & kRingMask;
      if (--len) LzssInsertNode(r);
    }
  } while (len > 0);
  if (codeLength > 1) {
    if (codeLength > room - out) return 0;
    std::memcpy(destination + out, code, codeLength);
    out += codeLength;
  }
  *capacity = out;
  return 1;
}

uint32_t ZPK310_FileHandler::LzssDecode(const uint8_t* source, uint32_t sourceLength,
                                        uint8_t* destination, uint32_t capacity) {
  if (!ring || (!destination && capacity) || (!source && sourceLength)) {
    LOG_ERROR("NULL pointer passed to function", nullptr, nullptr);
    return 0;
  }
  // Positions behind the blanks are cleared too, so a corrupt stream that
  // copies from them gives the same bytes every time.
  std::memset(ring, ' ', kWriteStart);
  std::memset(ring + kWriteStart, 0, LZSS_RING_BYTES - kWriteStart);
  uint32_t r = kWriteStart;
  uint32_t flags = 0, in = 0, out = 0;
  for (;;) {
    flags >>= 1;
    if ((flags & 0x100) == 0) {
      if (in >= sourceLength) break;
      flags = uint32_t(source[in++]) | 0xFF00;
    }
    if (flags & 1) {
      if (in >= sourceLength) break;
      if (out >= capacity) {
        LOG_ERROR(kOverrun, nullptr, nullptr);
        return 0;
      }
      uint8_t c = source[in++];
      destination[out++] = c;
      ring[r] = c;
      r = (r + 1) & kRingMask;
    } else {
      if (sourceLength - in < 2) break;
      uint32_t b0 = source[in++], b1 = source[in++];
      uint32_t position = b0 | (b1 & 0xF0) << 4;
      uint32_t length = (b1 & 0x0F) + LZSS_THRESHOLD + 1;
      if (length > capacity - out) {
        LOG_ERROR(kOverrun, nullptr, nullptr);
        return 0;
      }
      for (uint32_t k = 0; k < length; ++k) {
        uint8_t c = ring[(position + k) & kRingMask];
        destination[out++] = c;
        ring[r] = c;
        r = (r + 1) & kRingMask;
      }
    }
  }
  if (out != capacity || in != sourceLength) {
    LOG_ERROR(kOverrun, nullptr, nullptr);
    return 0;
  }
  return 1;
}

uint32_t ZPK310_FileHandler::ContainerWrap(const void* data, uint32_t size, uint16_t flags,
                                           const void** stored, uint32_t* storedSize, void** work,
                                           uint16_t* containerFlags) {
  *stored = data;
  *storedSize = size;
  *work = nullptr;
  *containerFlags = 0;
  const bool compress = (flags & (ZPK_WRITE_COMPRESS | ZPK_WRITE_COMPRESS2)) != 0;
  const bool encrypt = (flags & ZPK_WRITE_ENCRYPT) != 0;
  // Plain data longer than a header that begins with the magic would read
  // back as a container: it is stored inside one instead, LZSS-compressed
  // even where that makes it longer (a group of 8 literals takes 9 bytes).
  const bool looksWrapped =
      size > CKX1_HEADER_SIZE && std::memcmp(data, kMagic, sizeof kMagic) == 0;
  // An empty file stays empty whatever was asked (a header alone would load
  // back as 12 bytes of data).
  if (size == 0 || (!compress && !encrypt && !looksWrapped)) return 1;
  const uint64_t expanded = uint64_t(size) + size / 8 + 1;
  const uint64_t workSize =
      looksWrapped ? std::max(uint64_t(size) + CKX1_WORK_SLACK, CKX1_HEADER_SIZE + expanded)
                   : uint64_t(size) + CKX1_WORK_SLACK;
  if (workSize > UINT32_MAX) {
    LOG_ERROR("File too large for a container", nullptr, nullptr);
    return 0;
  }
  uint8_t* buffer = static_cast<uint8_t*>(mem_Alloc(pool, uint32_t(workSize), 4));
  if (!buffer) {
    LOG_CALLED_BY();
    return 0;
  }
  CKX1_HEADER header;
  std::memcpy(header.magic, kMagic, sizeof kMagic);
  header.originalSize = size;
  header.reserved = 0;
  header.flags = 0;
  uint8_t* payload = buffer + CKX1_HEADER_SIZE;
  uint32_t payloadLength = 0;
  bool compressed = false;
  if (compress) {
    uint32_t room = size;
    if (LzssEncode(static_cast<const uint8_t*>(data), size, payload, &room)) {
      compressed = true;
      payloadLength = room;
      header.flags |= CKX1_FLAG_LZSS;
    }
  }
  if (!compressed && !encrypt && looksWrapped) {
    uint32_t room = uint32_t(expanded);
    if (!LzssEncode(static_cast<const uint8_t*>(data), size, payload, &room)) {
      LOG_CALLED_BY();  // cannot happen: the room holds every stream of size bytes
      mem_Free(buffer);
      return 0;
    }
    compressed = true;
    payloadLength = room;
    header.flags |= CKX1_FLAG_LZSS;
  }
  if (encrypt) {
    if (compressed) {
      TeaEncrypt(payload, payload, payloadLength);
    } else {
      TeaEncrypt(data, payload, size);
      payloadLength = size;
    }
    header.flags |= CKX1_FLAG_TEA;
  }
  if (!compressed && !encrypt) {  // incompressible: stored plain, without a header
    mem_Free(buffer);
    return 1;
  }
  std::memcpy(buffer, &header, sizeof header);
  *stored = buffer;
  *storedSize = CKX1_HEADER_SIZE + payloadLength;
  *work = buffer;
  *containerFlags = header.flags;
  return 1;
}

void* ZPK310_FileHandler::ContainerUnwrap(void* read, uint32_t n, uint32_t* size, void* blockPool) {
  uint8_t* bytes = static_cast<uint8_t*>(read);
  if (n <= CKX1_HEADER_SIZE || std::memcmp(bytes, kMagic, sizeof kMagic) != 0) {
    *size = n;
    return read;
  }
  CKX1_HEADER header;
  std::memcpy(&header, bytes, sizeof header);
  const uint32_t payloadLength = n - CKX1_HEADER_SIZE;
  const uint32_t original = header.originalSize;
  const bool compressed = (header.flags & CKX1_FLAGS_LZSS) != 0;
  const bool encrypted = (header.flags & CKX1_FLAG_TEA) != 0;
  // The header's size is checked against what the payload can hold before
  // anything is allocated: a full group of 17 bytes yields at most 144.
  bool sane = compressed
                  ? uint64_t(original) <= (uint64_t(payloadLength) + 16) / 17 * 144
                  : original == payloadLength;
  if (!sane) {
    LOG_ERROR("Corrupt container: the original size does not fit the payload", nullptr, nullptr);
    mem_Free(read);
    return nullptr;
  }
  uint8_t* result = static_cast<uint8_t*>(mem_Alloc(blockPool, original, 1));
  if (!result) {
    LOG_CALLED_BY();
    mem_Free(read);
    return nullptr;
  }
  const uint8_t* payload = bytes + CKX1_HEADER_SIZE;
  if (encrypted) {
    if (compressed) {
      TeaDecrypt(payload, bytes, payloadLength);  // 12 bytes back, read before written
      payload = bytes;
    } else {
      TeaDecrypt(payload, result, payloadLength);
    }
  }
  if (compressed) {
    if (!LzssDecode(payload, payloadLength, result, original)) {
      LOG_CALLED_BY();
      mem_Free(result);
      mem_Free(read);
      return nullptr;
    }
  } else if (!encrypted) {
    // Flags 0: the payload as it is, the form earlier builds wrote for plain
    // data that began with the magic.
    std::memcpy(result, payload, payloadLength);
  }
  mem_Free(read);
  *size = original;
  return result;
}
