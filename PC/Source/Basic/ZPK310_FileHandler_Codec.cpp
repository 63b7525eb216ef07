// The "CKX1" container: LZSS coding with binary match trees, TEA blocks,
// and wrapping/unwrapping of the data a file object stores and loads.
#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <cstring>
#include <memory>
#include <new>
#include <thread>
#include <vector>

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

// The index's links: after the ring's positions the end of every chain,
// whose "previous" is a spare slot, then one slot per chain whose "next" is
// the chain's first, so that linking and unlinking need no tests.
constexpr uint16_t kChainEnd = LZSS_RING;
constexpr uint32_t kChainHeads = LZSS_RING + 1;
static_assert(LZSS_HASH_BYTES == (kChainHeads + LZSS_HASH_HEADS + LZSS_RING + 1) * 2, "next, then prev");
constexpr uint32_t kNone = LZSS_NONE;
constexpr uint32_t kRoots = LZSS_RING + 1;  // the tree of first byte c hangs right of node kRoots + c
constexpr int kTogether = 4;                 // insertions walked side by side at most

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

// Eight bytes as a number whose order is the bytes' order as text.
inline uint64_t lzssTextWord(const uint8_t* s) {
  uint64_t w;
  std::memcpy(&w, s, 8);
  if constexpr (std::endian::native == std::endian::little) w = __builtin_bswap64(w);
  return w;
}

// A string's bytes 1 to 17 (byte 0 is shared through the tree's root) as
// two text-ordered words and a byte: comparing them in that order orders the
// strings as comparing bytes 1 to 17 one by one does.
struct LZSS_KEY {
  uint64_t high, low;  // bytes 1 to 8 and 9 to 16
  uint32_t last;       // byte 17

  LZSS_KEY() = default;
  LZSS_KEY(uint64_t h, uint64_t l, uint32_t b) : high(h), low(l), last(b) {}
  explicit LZSS_KEY(const uint8_t* s) : high(lzssTextWord(s + 1)), low(lzssTextWord(s + 9)), last(s[17]) {}
};
static_assert(LZSS_MAX_MATCH == 18, "two words and a byte cover bytes 1 to 17");

// Whether key sorts at or after node (key >= node on bytes 1 to 17): the side
// of node that the search for key goes on. No branch: which way a search
// turns is a coin toss the branch predictor would lose half the time. It is
// the borrow of subtracting node from key as one number of three digits:
// byte 17, bytes 9 to 16, bytes 1 to 8.
inline uint32_t lzssRightOf(const LZSS_KEY& key, const LZSS_KEY& node) {
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
  unsigned long long rest;
  unsigned char borrow = __builtin_ia32_sbb_u64(0, key.last, node.last, &rest);
  borrow = __builtin_ia32_sbb_u64(borrow, key.low, node.low, &rest);
  borrow = __builtin_ia32_sbb_u64(borrow, key.high, node.high, &rest);
  return uint32_t(borrow ^ 1);
#else
  __extension__ typedef unsigned __int128 Wide;
  const Wide k = Wide(key.high) << 64 | key.low, n = Wide(node.high) << 64 | node.low;
  return uint32_t(k > n) | (uint32_t(k == n) & uint32_t(key.last >= node.last));
#endif
}

// How many leading bytes of node agree with key, byte 0 counted
// (LZSS_MAX_MATCH when all do).
inline int32_t lzssCommon(const LZSS_KEY& key, const LZSS_KEY& node) {
  // Bytes agreeing in each word (8 when all do); a word counts only when
  // all the words before it agree. No branch: the length changes at random.
  const int32_t inHigh = std::countl_zero(key.high ^ node.high) >> 3;
  const int32_t inLow = std::countl_zero(key.low ^ node.low) >> 3;
  const int32_t highWhole = inHigh >> 3, lowWhole = inLow >> 3;
  return 1 + inHigh + highWhole * (inLow + lowWhole * int32_t(key.last == node.last));
}

// A match (length, position) as one word.
inline uint32_t lzssPackMatch(int32_t length, int32_t position) {
  return uint32_t(length) << 16 | uint32_t(position);
}

// The encoder's binary match trees over the ring, one per first byte, and
// the index of the strings they hold by all their 18 bytes. Every string is
// in its tree once: a string that is already there replaces the node that
// holds it. The search for a string that is not there walks down its tree
// to the free place where the string goes; the walk meets the longest match
// and, among matches of that length, the first met is the one the stream
// records.
struct LzssTrees {
  const uint8_t* text;  // the ring, its first 17 bytes mirrored behind its end
  uint16_t* kids;       // left and right child of each node
  uint16_t* dad;
  uint16_t* next;       // the index: the next and the previous
  uint16_t* prev;       // position in its chain (see kChainEnd)
  int32_t matchLength = 0;
  int32_t matchPosition = 0;

  uint16_t& child(uint32_t p, uint32_t right) { return kids[2 * p + right]; }

  // Puts the node at r in the place of the node at p (the same string), in
  // the trees and in the index.
  void replace(uint32_t p, uint32_t r) {
    const uint32_t up = dad[p], left = child(p, 0), right = child(p, 1);
    dad[r] = uint16_t(up);
    child(r, 0) = uint16_t(left);
    child(r, 1) = uint16_t(right);
    dad[left] = uint16_t(r);
    dad[right] = uint16_t(r);
    child(up, child(up, 1) == p) = uint16_t(r);
    dad[p] = kNone;
    next[r] = next[p];
    prev[r] = prev[p];
    prev[next[p]] = uint16_t(r);
    next[prev[p]] = uint16_t(r);
  }

  // The index's part of inserting the string at r: true when the string is
  // there already and r has taken its node (a full-length match), else the
  // chain where r goes once its walk has put it in the tree.
  bool replaced(uint32_t r, uint32_t* chain) {
    const uint8_t* const s = text + r;
    *chain = lzssHash(s);
    for (uint16_t q = next[kChainHeads + *chain]; q != kChainEnd; q = next[q])
      if (lzssSame(text + q, s)) {
        matchLength = int32_t(LZSS_MAX_MATCH);
        matchPosition = q;
        replace(q, r);
        return true;
      }
    return false;
  }

  void chainIn(uint32_t r, uint32_t chain) {
    const uint32_t head = kChainHeads + chain, first = next[head];
    next[r] = uint16_t(first);
    prev[r] = uint16_t(head);
    prev[first] = uint16_t(r);
    next[head] = uint16_t(r);
  }

  // The walk of a string not yet in its tree down to its free place, a step
  // at a time, so that walks down different trees can run side by side and
  // overlap their loads. With kMatch it also keeps the longest match met
  // and, among matches of that length, the first.
  template <bool kMatch>
  struct Walk {
    LZSS_KEY key;
    uint32_t r, chain, p, right = 1;
    int32_t bestLength = 0, bestPosition;
    uint32_t* result = nullptr;  // with kMatch, also gets the match packed

    Walk() = default;
    Walk(LzssTrees& t, uint32_t at, uint32_t chainOf)
        : key(t.text + at), r(at), chain(chainOf), p(kRoots + t.text[at]), bestPosition(t.matchPosition) {
      t.child(r, 0) = t.child(r, 1) = kNone;
    }

    // One node further down; true once the string is in the tree.
    bool step(LzssTrees& t) {
      uint16_t& link = t.child(p, right);
      if (link == kNone) {
        settle(t, link);
        return true;
      }
      down(t, link);
      return false;
    }

    // On to the node below, which is not none.
    void down(const LzssTrees& t, uint32_t below) {
      p = below;
      const LZSS_KEY node(t.text + p);
      right = lzssRightOf(key, node);
      if (kMatch) {
        const int32_t length = lzssCommon(key, node);
        bestPosition = length > bestLength ? int32_t(p) : bestPosition;
        bestLength = length > bestLength ? length : bestLength;
      }
    }

    // At the free place under p. (The walk never meets the string itself:
    // the index holds every string of the trees, and a string found there
    // takes its node without a walk.)
    void settle(LzssTrees& t, uint16_t& link) {
      link = uint16_t(r);
      t.dad[r] = uint16_t(p);
      t.chainIn(r, chain);
      if (kMatch) {
        t.matchLength = bestLength;
        t.matchPosition = bestPosition;
        if (result) *result = lzssPackMatch(bestLength, bestPosition);
      }
    }
  };

  // Inserts the string at r. With kMatch, also leaves in matchLength and
  // matchPosition the match the stream records for it (the encoder needs it
  // only where a token starts).
  template <bool kMatch>
  void insert(uint32_t r) {
    uint32_t chain;
    if (replaced(r, &chain)) return;
    Walk<kMatch> walk(*this, r, chain);
    while (!walk.step(*this)) {
    }
  }

  // Walks strings of different trees side by side until each is in its
  // tree; the walks commute, and running them together overlaps their
  // loads. Each round first reads every walk's next node; when one of them
  // has come to its free place the round stops there, that walk settles and
  // the others go on with one fewer. Each walk is a local of its own, so
  // that its state stays in registers.
  template <bool kMatch, typename... Walks>
  void walkTogether(Walks&... walks) {
    uint32_t next[sizeof...(Walks)];
    for (;;) {
      int i = 0;
      bool free = false;
      ((next[i] = child(walks.p, walks.right), free |= next[i++] == kNone), ...);
      if (free) break;
      i = 0;
      (walks.down(*this, next[i++]), ...);
    }
    Walk<kMatch>* going[sizeof...(Walks)];
    int left = 0, i = 0;
    ((next[i++] == kNone ? void(walks.step(*this)) : void(going[left++] = &walks)), ...);
    switch (left) {
      case 3: {
        Walk<kMatch> a = *going[0], b = *going[1], c = *going[2];
        return walkTogether<kMatch>(a, b, c);
      }
      case 2: {
        Walk<kMatch> a = *going[0], b = *going[1];
        return walkTogether<kMatch>(a, b);
      }
      case 1: {
        Walk<kMatch> a = *going[0];
        while (!a.step(*this)) {
        }
        return;
      }
      default:
        return;
    }
  }

  // Inserts the strings at positions[0..n), which lie in n different
  // trees, so the insertions commute. With kMatch, the match of the string
  // at positions[i] goes to results[i], packed.
  template <bool kMatch>
  void insertTogether(const uint32_t* positions, int n, uint32_t* results = nullptr) {
    Walk<kMatch> walks[kTogether];
    int walking = 0;
    for (int i = 0; i < n; ++i) {
      uint32_t chain;
      if (replaced(positions[i], &chain)) {
        if (kMatch) results[i] = lzssPackMatch(matchLength, matchPosition);
        continue;
      }
      walks[walking] = Walk<kMatch>(*this, positions[i], chain);
      if (kMatch) walks[walking].result = results + i;
      ++walking;
    }
    switch (walking) {
      case 4: {
        Walk<kMatch> a = walks[0], b = walks[1], c = walks[2], d = walks[3];
        return walkTogether<kMatch>(a, b, c, d);
      }
      case 3: {
        Walk<kMatch> a = walks[0], b = walks[1], c = walks[2];
        return walkTogether<kMatch>(a, b, c);
      }
      case 2: {
        Walk<kMatch> a = walks[0], b = walks[1];
        return walkTogether<kMatch>(a, b);
      }
      case 1:
        while (!walks[0].step(*this)) {
        }
        return;
      default:
        return;
    }
  }

  // Takes the string at p out of its tree and the index (nothing when a
  // newer copy of it has taken its node).
  void remove(uint32_t p) {
    if (dad[p] == kNone) return;
    next[prev[p]] = next[p];
    prev[next[p]] = prev[p];
    uint32_t q;
    if (child(p, 1) == kNone) {
      q = child(p, 0);
    } else if (child(p, 0) == kNone) {
      q = child(p, 1);
    } else {
      // The rightmost node of the left subtree takes p's place.
      q = child(p, 0);
      if (child(q, 1) != kNone) {
        do {
          q = child(q, 1);
        } while (child(q, 1) != kNone);
        child(dad[q], 1) = child(q, 0);
        dad[child(q, 0)] = dad[q];
        child(q, 0) = child(p, 0);
        dad[child(p, 0)] = uint16_t(q);
      }
      child(q, 1) = child(p, 1);
      dad[child(p, 1)] = uint16_t(q);
    }
    const uint32_t up = dad[p];
    dad[q] = uint16_t(up);
    child(up, child(up, 1) == p) = uint16_t(q);
    dad[p] = kNone;
  }
};

// Sets up the trees over ring (LZSS_RING_BYTES), children, parents and
// chains (LZSS_HASH_BYTES) for a new input and fills the look-ahead.
// The whole ring is set before the first search, which compares up to 17
// bytes past the input of a short file: the blanks, the look-ahead zeroed,
// and behind the end the mirror of the first 17 positions. So the stream
// depends on the input alone, never on what the ring held before. Returns
// the look-ahead's length.
int32_t lzssStart(LzssTrees& trees, uint8_t* ring, uint16_t* children, uint16_t* parents,
                  uint16_t* chains, const uint8_t* source, uint32_t sourceLength) {
  trees.text = ring;
  trees.kids = children;
  trees.dad = parents;
  trees.next = chains;
  trees.prev = chains + kChainHeads + LZSS_HASH_HEADS;
  trees.matchLength = trees.matchPosition = 0;
  for (uint32_t i = kRoots; i < LZSS_NODE_COUNT; ++i) trees.child(i, 1) = kNone;
  for (uint32_t i = 0; i < LZSS_RING; ++i) parents[i] = kNone;
  std::fill(trees.next + kChainHeads, trees.next + kChainHeads + LZSS_HASH_HEADS, kChainEnd);
  std::memset(ring, ' ', kWriteStart);
  std::memset(ring + kWriteStart, 0, LZSS_RING - kWriteStart);
  std::memcpy(ring + LZSS_RING, ring, LZSS_MAX_MATCH - 1);
  const uint32_t len = std::min<uint32_t>(sourceLength, LZSS_MAX_MATCH);
  std::memcpy(ring + kWriteStart, source, len);
  return int32_t(len);
}

// The stream as it is written: groups of a flag byte and up to eight items
// (a literal byte, or a reference of two bytes), each group stored once it
// is full.
struct LzssStream {
  uint8_t* destination;
  uint32_t room;
  uint32_t out = 0;
  uint8_t code[17];
  uint32_t codeLength = 1;
  uint8_t mask = 1;

  LzssStream(uint8_t* to, uint32_t roomThere) : destination(to), room(roomThere) { code[0] = 0; }

  // The item at a token start: a reference for a match of (length,
  // position) cut to the look-ahead, a literal c when that is too short.
  // Returns how many bytes the item covers, 0 when its group does not fit.
  int32_t put(int32_t length, int32_t position, int32_t lookAhead, uint8_t c) {
    length = std::min(length, lookAhead);
    if (length <= int32_t(LZSS_THRESHOLD)) {
      length = 1;
      code[0] |= mask;
      code[codeLength++] = c;
    } else {
      code[codeLength++] = uint8_t(position);
      code[codeLength++] = uint8_t(((position >> 4) & 0xF0) | (length - int32_t(LZSS_THRESHOLD + 1)));
    }
    mask = uint8_t(mask << 1);
    if (mask == 0 && !store()) return 0;
    return length;
  }

  // Stores the group; false when it does not fit.
  bool store() {
    if (codeLength > room - out) return false;
    std::memcpy(destination + out, code, codeLength);
    out += codeLength;
    code[0] = 0;
    codeLength = 1;
    mask = 1;
    return true;
  }

  // Stores the last group, when it holds any item.
  bool finish() { return codeLength == 1 || store(); }
};

// The encoder on the calling thread, with the object's trees and ring.
bool lzssEncodeAlone(uint8_t* ring, uint16_t* children, uint16_t* parents, uint16_t* chains,
                     const uint8_t* source, uint32_t sourceLength, LzssStream& stream) {
  LzssTrees trees;
  int32_t len = lzssStart(trees, ring, children, parents, chains, source, sourceLength);
  uint32_t in = uint32_t(len);
  int32_t s = 0, r = kWriteStart;
  for (int32_t i = 1; i <= int32_t(LZSS_MAX_MATCH); ++i) trees.insert<false>(uint32_t(r - i));
  trees.insert<true>(uint32_t(r));
  do {
    const int32_t last = stream.put(trees.matchLength, trees.matchPosition, len, ring[r]);
    if (last == 0) return false;  // does not fit: the caller stores plain
    // The strings inside the match go into the trees; only the one where
    // the next token starts (the last inserted) needs its match. Each step
    // deletes the oldest string, takes the next input byte into its place
    // (while there is input) and inserts the string at r. Up to kTogether
    // steps without a match run their insertions side by side, after all
    // their deletions, when that changes the order of no two operations on
    // one tree: the insertions go into different trees, and no deletion
    // is from the tree of an insertion it used to follow.
    int32_t step = 0;
    // One step's deletion, byte and move; false when no string is left to
    // insert at the new r (only ever after the token's last step).
    auto advance = [&]() {
      trees.remove(uint32_t(s));
      if (in < sourceLength) {
        const uint8_t c = source[in++];
        ring[s] = c;
        if (s < int32_t(LZSS_MAX_MATCH) - 1) ring[s + LZSS_RING] = c;
      } else {
        --len;
      }
      s = (s + 1) & kRingMask;
      r = (r + 1) & kRingMask;
      return len > 0;
    };
    while (step < last) {
      if (!advance()) break;  // the input is used up and so is the look-ahead
      if (step + 1 == last) {
        trees.insert<true>(uint32_t(r));
        break;
      }
      uint32_t positions[kTogether];
      // The trees of the insertions so far, a byte each; the bytes not yet
      // used repeat the first.
      static_assert(kTogether == 4, "four trees in a word");
      uint32_t treesTaken = ring[r] * 0x01010101u;
      int n = 0;
      positions[n++] = uint32_t(r);
      while (n < kTogether && step + n + 1 < last) {
        const uint32_t insertion = ring[(r + 1) & kRingMask], deletion = ring[s];
        // A zero byte in either word: a tree taken.
        const uint32_t a = treesTaken ^ (insertion * 0x01010101u), b = treesTaken ^ (deletion * 0x01010101u);
        if (((a - 0x01010101u) & ~a) & 0x80808080u || ((b - 0x01010101u) & ~b) & 0x80808080u) break;
        advance();  // not the token's last step, so a string is left
        treesTaken = (treesTaken & ~(0xFFu << 8 * n)) | insertion << 8 * n;
        positions[n++] = uint32_t(r);
      }
      if (n == 1)
        trees.insert<false>(positions[0]);
      else
        trees.insertTogether<false>(positions, n);
      step += n;
    }
  } while (len > 0);
  return stream.finish();
}

// The threaded encoder. The steps do not depend on the tokens: after the
// start, step k deletes the oldest string, takes input byte k + 17 into its
// place and inserts the string of input byte k; the tokens only decide at
// which positions a match is read. The trees (one per first byte) and the
// index (a string it finds has all 18 bytes equal, the first among them, so
// it lies in the same tree) are independent per first byte. So each worker runs every step over a ring of
// its own, but only the insertions and deletions of the first bytes dealt
// to it, on trees and an index of its own, and keeps the match of each of
// its insertions. Each tree sees exactly its operations in the same order
// as on one thread: the same shapes, the same ties, the same matches. One
// pass then makes the tokens, reading the match where each starts.
struct alignas(64) LzssWorker {
  uint8_t ring[LZSS_RING_BYTES];
  uint16_t children[2 * LZSS_NODE_COUNT];
  uint16_t parents[LZSS_NODE_COUNT];
  uint16_t chains[LZSS_HASH_BYTES / 2];
  uint32_t due[8192];  // see lzssWorkerRun
};
constexpr uint32_t kDueMask = 8191;  // at most 18 + 4096 strings in the trees

// A cache line of matches, so that no two workers write to one line.
struct alignas(64) LzssMatchLine {
  uint32_t match[16];
};
constexpr uint32_t kLineMatches = 16;

// Which strings of a block of 64 input bytes are a worker's (bit i: the
// string of byte i), and how many of its strings come before the block: so
// the match of byte k is found without counting every string before it.
constexpr uint32_t kBlockBytes = 64;
struct LzssBlock {
  uint64_t mine;
  uint32_t before;
};
struct alignas(64) LzssBlockLine {
  LzssBlock block[4];
};
constexpr uint32_t kLineBlocks = 4;

// How far a worker has come (see lzssWorkerRun), on a line of its own.
struct alignas(64) LzssProgress {
  std::atomic<uint32_t> done{0};
};

// Whether one of the four bytes of word is c.
inline bool lzssHasByte(uint32_t word, uint32_t c) {
  const uint32_t a = word ^ (c * 0x01010101u);
  return ((a - 0x01010101u) & ~a & 0x80808080u) != 0;
}

// The steps of worker me: those of the strings whose first byte owner
// gives to it. Input byte k's string is inserted at step k (at ring
// position 4078 + k) and deleted at step k + 4079. The worker goes from one
// of its strings to the next: it deletes its strings whose step has come,
// takes the input into its ring as far as the steps up to this one have
// taken it, and inserts. (Deleting another worker's string would do
// nothing.) Up to kTogether insertions are walked side by side, under the
// rule of the encoder on one thread: they go into different trees, and no
// deletion among them is from the tree of an insertion it used to follow.
// The matches of its insertions go to matches in input order, and where
// they lie to blocks. After each stretch of input it stores in done (with
// release) the input position before which all its matches are there.
void lzssWorkerRun(LzssWorker& worker, const uint8_t* owner, uint8_t me, const uint8_t* source,
                   uint32_t sourceLength, uint32_t* matches, LzssBlock* blocks, std::atomic<uint32_t>* done) {
  LzssTrees trees;
  uint8_t* const ring = worker.ring;
  uint32_t filled = uint32_t(
      lzssStart(trees, ring, worker.children, worker.parents, worker.chains, source, sourceLength));
  // The deletion steps of this worker's strings in the trees, oldest first
  // (the string at ring position q goes at step q + 1).
  uint32_t* const due = worker.due;
  uint32_t oldest = 0, newest = 0;
  constexpr uint32_t kFirst = kWriteStart - LZSS_MAX_MATCH;
  if (owner[' '] == me) {
    for (uint32_t q = kWriteStart - 1; q >= kFirst; --q) trees.insert<false>(q);
    for (uint32_t q = kFirst; q < kWriteStart; ++q) due[newest++] = q + 1;
  }
  // The tree of the string that the deletion at step d takes out.
  auto treeOf = [&](uint32_t d) { return d > kWriteStart ? source[d - kWriteStart - 1] : uint8_t(' '); };
  // The insertions gathered to walk side by side, from input byte
  // groupFirst to input byte last; their trees a byte each (the bytes not
  // yet used repeat the first).
  uint32_t group[kTogether], groupFirst = 0, last = 0, groupTrees = 0;
  int grouped = 0;
  auto walkGroup = [&]() {
    // The input as far as the group's last step has taken it: byte i at
    // ring position 4078 + i, the first 17 positions mirrored.
    const uint32_t upTo = std::min(sourceLength, last + LZSS_MAX_MATCH);
    while (filled < upTo) {
      const uint32_t at = (filled + kWriteStart) & kRingMask;
      const uint32_t piece = std::min(upTo - filled, LZSS_RING - at);
      std::memcpy(ring + at, source + filled, piece);
      if (at < LZSS_MAX_MATCH - 1)
        std::memcpy(ring + LZSS_RING + at, source + filled, std::min(piece, LZSS_MAX_MATCH - 1 - at));
      filled += piece;
    }
    trees.insertTogether<true>(group, grouped, matches);
    matches += grouped;
    grouped = 0;
  };
  constexpr uint32_t kScan = 4 * kBlockBytes;
  uint32_t mine[kScan], before = 0;
  for (uint32_t from = 0; from < sourceLength; from += kScan) {
    const uint32_t to = std::min(sourceLength, from + kScan);
    uint32_t count = 0;
    for (uint32_t block = from; block < to; block += kBlockBytes, ++blocks) {
      uint64_t bits = 0;
      for (uint32_t k = block; k < std::min(to, block + kBlockBytes); ++k) {
        const uint32_t owned = owner[source[k]] == me;
        mine[count] = k;
        count += owned;
        bits |= uint64_t(owned) << (k - block);
      }
      blocks->mine = bits;
      blocks->before = before;
      before += uint32_t(std::popcount(bits));
    }
    for (uint32_t i = 0; i < count; ++i) {
      const uint32_t k = mine[i], tree = source[k];
      bool joins = grouped > 0 && grouped < kTogether && !lzssHasByte(groupTrees, tree);
      for (uint32_t d = oldest; joins && d != newest && due[d & kDueMask] <= k; ++d)
        joins = !lzssHasByte(groupTrees, treeOf(due[d & kDueMask]));
      if (!joins && grouped > 0) walkGroup();
      for (; oldest != newest && due[oldest & kDueMask] <= k; ++oldest)
        trees.remove((due[oldest & kDueMask] - 1) & kRingMask);
      groupTrees = grouped == 0 ? tree * 0x01010101u
                                : (groupTrees & ~(0xFFu << 8 * grouped)) | tree << 8 * grouped;
      if (grouped == 0) groupFirst = k;
      group[grouped++] = (k + kWriteStart) & kRingMask;
      last = k;
      due[newest++ & kDueMask] = k + kWriteStart + 1;
    }
    // Every string before the group still to walk has its match.
    done->store(grouped > 0 ? groupFirst : to, std::memory_order_release);
  }
  if (grouped > 0) walkGroup();
  done->store(sourceLength, std::memory_order_release);
}

// Deals the first bytes to at most `threads` workers by how many strings
// start with each, the most frequent first, each to the worker with the
// fewest strings so far. Fills owner and each worker's count; returns how
// many workers were given any (workers 0 to that less one).
uint32_t lzssDeal(const uint8_t* source, uint32_t sourceLength, uint32_t threads, uint8_t owner[256],
                  uint32_t* counts) {
  uint32_t seen[4][256] = {};
  uint32_t k = 0;
  for (; k + 4 <= sourceLength; k += 4) {
    ++seen[0][source[k]];
    ++seen[1][source[k + 1]];
    ++seen[2][source[k + 2]];
    ++seen[3][source[k + 3]];
  }
  for (; k < sourceLength; ++k) ++seen[0][source[k]];
  uint32_t count[256];
  uint8_t order[256];
  for (uint32_t c = 0; c < 256; ++c) {
    count[c] = seen[0][c] + seen[1][c] + seen[2][c] + seen[3][c];
    order[c] = uint8_t(c);
  }
  std::stable_sort(order, order + 256, [&](uint8_t a, uint8_t b) { return count[a] > count[b]; });
  std::fill(counts, counts + threads, 0u);
  uint32_t used = 0;
  for (const uint8_t c : order) {
    const uint32_t w = uint32_t(std::min_element(counts, counts + threads) - counts);
    owner[c] = uint8_t(w);
    counts[w] += count[c];
    if (count[c] != 0) used = std::max(used, w + 1);
  }
  return used;
}

bool lzssEncodeThreaded(uint32_t threads, const uint8_t* source, uint32_t sourceLength,
                        LzssStream& stream) {
  uint8_t owner[256];
  uint32_t counts[LZSS_MAX_THREADS];
  const uint32_t workers = lzssDeal(source, sourceLength, threads, owner, counts);
  // Each worker's matches start on a line of their own.
  uint32_t first[LZSS_MAX_THREADS], lines = 0;
  for (uint32_t w = 0; w < workers; ++w) {
    first[w] = lines * kLineMatches;
    lines += (counts[w] + kLineMatches - 1) / kLineMatches;
  }
  const uint32_t blockLines = (sourceLength + kBlockBytes * kLineBlocks - 1) / (kBlockBytes * kLineBlocks);
  std::unique_ptr<LzssWorker[]> state(new LzssWorker[workers]);
  std::unique_ptr<LzssMatchLine[]> lineStore(new LzssMatchLine[std::max(lines, 1u)]);
  std::unique_ptr<LzssBlockLine[]> blockStore(new LzssBlockLine[workers * blockLines]);
  uint32_t* const matches = lineStore[0].match;
  std::unique_ptr<LzssProgress[]> progress(new LzssProgress[workers]);
  auto blocksOf = [&](uint32_t w) { return blockStore[w * blockLines].block; };
  auto run = [&](uint32_t w) {
    lzssWorkerRun(state[w], owner, uint8_t(w), source, sourceLength, matches + first[w], blocksOf(w),
                  &progress[w].done);
  };
  std::vector<std::thread> started;
  std::vector<uint32_t> here;  // the workers this thread runs
  started.reserve(workers);
  here.reserve(workers);
  for (uint32_t w = 0; w < workers; ++w) {
    try {
      started.emplace_back(run, w);
    } catch (...) {  // no thread to be had (or no memory for one): this one does it
      here.push_back(w);
    }
  }
  for (const uint32_t w : here) run(w);

  // The tokens, made while the workers go on: a token waits only until
  // every worker has gone past it, and the thread sleeps while it waits.
  auto tokens = [&]() {
    uint32_t ready = 0;  // every worker's matches are there before it
    for (uint32_t k = 0; k < sourceLength;) {
      while (ready <= k) {
        ready = sourceLength;
        for (uint32_t w = 0; w < workers; ++w)
          ready = std::min(ready, progress[w].done.load(std::memory_order_acquire));
        if (ready <= k) std::this_thread::sleep_for(std::chrono::microseconds(20));
      }
      const uint8_t c = source[k];
      const uint32_t w = owner[c];
      const LzssBlock& block = blocksOf(w)[k / kBlockBytes];
      const uint64_t earlier = block.mine & ((uint64_t(1) << (k % kBlockBytes)) - 1);
      const uint32_t match = matches[first[w] + block.before + uint32_t(std::popcount(earlier))];
      const int32_t lookAhead = int32_t(std::min<uint32_t>(sourceLength - k, LZSS_MAX_MATCH));
      const int32_t covered = stream.put(int32_t(match >> 16), int32_t(match & 0xFFFF), lookAhead, c);
      if (covered == 0) return false;
      k += uint32_t(covered);
    }
    return stream.finish();
  };
  const bool fits = tokens();
  for (std::thread& t : started) t.join();
  return fits;
}

std::atomic<uint32_t> g_programEncoderThreads{0};  // SetProgramEncoderThreads

}  // namespace

void ZPK310_FileHandler::SetProgramEncoderThreads(uint32_t threads) { g_programEncoderThreads = threads; }

uint32_t ZPK310_FileHandler::EncoderThreads() const {
  uint32_t threads = encoderThreads != 0 ? encoderThreads : g_programEncoderThreads.load();
  if (threads == 0) threads = std::thread::hardware_concurrency();
  return std::clamp<uint32_t>(threads, 1, LZSS_MAX_THREADS);
}

uint32_t ZPK310_FileHandler::LzssEncode(const uint8_t* source, uint32_t sourceLength,
                                        uint8_t* destination, uint32_t* capacity) {
  return LzssEncodeOn(sourceLength < LZSS_THREADED_LENGTH ? 1 : EncoderThreads(), source,
                      sourceLength, destination, capacity);
}

uint32_t ZPK310_FileHandler::LzssEncodeOn(uint32_t threads, const uint8_t* source,
                                          uint32_t sourceLength, uint8_t* destination,
                                          uint32_t* capacity) {
  if (!ring || !hashChains || !capacity || !destination) {
    LOG_ERROR("Fileobject is not properly initialized !", nullptr, nullptr);
    return 0;
  }
  if (!source || sourceLength == 0) {
    LOG_ERROR("no inputdata", nullptr, nullptr);
    return 0;
  }
  threads = std::clamp<uint32_t>(threads, 1, LZSS_MAX_THREADS);
  if (threads > 1) {
    LzssStream stream(destination, *capacity);
    try {
      if (!lzssEncodeThreaded(threads, source, sourceLength, stream)) return 0;
      *capacity = stream.out;
      return 1;
    } catch (const std::bad_alloc&) {
      // No memory for the workers: the object's own trees still code it.
    }
  }
  LzssStream stream(destination, *capacity);
  if (!lzssEncodeAlone(ring, children, parents, hashChains, source, sourceLength, stream)) return 0;
  *capacity = stream.out;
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
