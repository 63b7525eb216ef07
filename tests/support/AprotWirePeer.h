// The far side of a datagram-protocol connection, on the wire: raw
// datagrams in and out, with the helpers that build the packets the
// protocol understands.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

#include "PC/Source/Multi/aprot.h"
#include "PC/Source/Multi/aprot_Compress.h"
#include "PC/Source/Multi/udp.h"

using Bytes = std::vector<uint8_t>;

// Reads low byte first: the bytes 34 12 give 0x1234.
inline uint16_t Rd16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
inline void Put16(Bytes& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}

// The far side of the connection, on the wire: raw datagrams in and out.
class WirePeer {
 public:
  WirePeer() {
    udp_Open(&sock_, 0);
    host_SocketName(sock_.socket, &addr_);
    // Only the port is kept from the socket's name, byte-swapped for host_LoopbackAddress.
    addr_ = host_LoopbackAddress(__builtin_bswap16(addr_.port));
  }
  ~WirePeer() { udp_Close(&sock_); }
  const HOST_SOCKADDR_IN& address() const { return addr_; }

  // Runs before every Send, so the peer follows the protocol if its local port changes between
  // datagrams.
  void AimAtProtocol() {
    HOST_SOCKADDR_IN local{};
    aprot_LocalAddress(&local);
    HOST_SOCKADDR_IN to = host_LoopbackAddress(__builtin_bswap16(local.port));
    udp_SetPeer(&sock_, &to);
  }
  void Send(const Bytes& datagram) {
    AimAtProtocol();
    udp_Send(&sock_, datagram.data(), static_cast<uint32_t>(datagram.size()));
  }
  // Every datagram waiting, decompressed, with the compressed bit cleared.
  std::vector<Bytes> Drain(double wait = 0.2) {
    std::vector<Bytes> got;
    // The full wait applies only until the first datagram; after that, a gap of 0.02 ends the
    // loop.
    while (udp_Wait(&sock_, 1, got.empty() ? wait : 0.02) > 0) {
      uint8_t buf[2000];
      uint32_t len = sizeof buf;
      if (!udp_Receive(&sock_, buf, &len)) break;
      Bytes d(buf, buf + len);
      // Only the bytes after the three-byte header are compressed, so the header is copied as
      // received and the payload expanded behind it.
      if (len >= 3 && (Rd16(buf + 1) & APROT_WORD_COMPRESSED)) {
        uint8_t plain[APROT_PAYLOAD_MAX];
        uint32_t n = aprot_Decompress(plain, sizeof plain, buf + 3, len - 3);
        d.assign(buf, buf + 3);
        d.insert(d.end(), plain, plain + n);
        uint16_t w = static_cast<uint16_t>(Rd16(buf + 1) & ~APROT_WORD_COMPRESSED);
        d[1] = static_cast<uint8_t>(w);
        d[2] = static_cast<uint8_t>(w >> 8);
      }
      got.push_back(d);
    }
    return got;
  }

 private:
  UDP_SOCKET sock_{};
  HOST_SOCKADDR_IN addr_{};
};

// Put16 keeps 16 bits, so with the sequence starting at bit 6 it wraps at 1024. Sequence 3,
// reliable, gives the word 0x00DF. Each length counts its own two bytes: a five-byte message is
// prefixed with 7.
inline Bytes DataPacket(uint32_t seq, bool reliable, const std::vector<Bytes>& messages) {
  Bytes p = {0x85};
  Put16(p, seq << 6 | (reliable ? 0x10 : 0) | 15);
  for (const Bytes& m : messages) {
    Put16(p, static_cast<uint32_t>(m.size()) + 2);
    p.insert(p.end(), m.begin(), m.end());
  }
  return p;
}

// The tail goes out low byte first, making nine bytes in all.
inline Bytes Control(uint16_t kind, uint32_t tail) {
  Bytes p = {0x85};
  Put16(p, kind);
  Put16(p, 7);
  for (int i = 0; i < 4; ++i) p.push_back(static_cast<uint8_t>(tail >> (8 * i)));
  return p;
}

// The same n and seed reproduce the same bytes.
inline Bytes Pattern(uint32_t n, uint32_t seed) {
  Bytes b(n);
  std::mt19937 rng(seed);
  for (auto& x : b) x = static_cast<uint8_t>(rng());
  return b;
}

// Needs at least three bytes; a DataPacket gives 15 whatever its sequence.
inline uint32_t KindOf(const Bytes& d) { return Rd16(d.data() + 1) & 0xF; }
