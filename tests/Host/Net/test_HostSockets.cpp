/*
 * Checks the UDP calls with two real sockets talking over the loopback address. One socket is told
 * its peer and sends; the other takes the sender of what it receives as its own peer and can
 * answer without being told. The remaining cases cover splitting a wait time, records without a
 * socket and reading addresses with an optional port.
 */
#include "Host/Net/HostSockets.h"

#include <gtest/gtest.h>

#include <vector>

#include "PC/Source/Multi/udp.h"

namespace {

// Two open sockets and the loopback addresses that reach them. Port 0 lets the system choose free
// ports, so the real ones are read back, and only the port of each name is kept. It is stored in
// network order and swapped before host_LoopbackAddress takes it.
struct Pair {
  UDP_SOCKET a{}, b{};
  HOST_SOCKADDR_IN aAddr{}, bAddr{};
  Pair() {
    EXPECT_EQ(udp_Open(&a, 0), 1);
    EXPECT_EQ(udp_Open(&b, 0), 1);
    host_SocketName(a.socket, &aAddr);
    host_SocketName(b.socket, &bAddr);
    aAddr = host_LoopbackAddress(__builtin_bswap16(aAddr.port));
    bAddr = host_LoopbackAddress(__builtin_bswap16(bAddr.port));
  }
  ~Pair() {
    udp_Close(&a);
    udp_Close(&b);
  }
};

TEST(UdpSocket, WaitTimeSplitsSecondsAndMicroseconds) {
  struct {
    // 2.5 splits into 2 s and 500000 µs, and a negative time becomes no wait at all.
    double in;
    int64_t s, us;
  } cases[] = {{0.25, 0, 250000}, {2.5, 2, 500000}, {0.0, 0, 0}, {-1.0, 0, 0}, {0.1, 0, 100000}};
  for (const auto& c : cases) {
    int64_t s = -1, us = -1;
    udp_WaitTime(c.in, &s, &us);
    EXPECT_EQ(s, c.s) << c.in;
    EXPECT_EQ(us, c.us) << c.in;
  }
}

TEST(UdpSocket, ReceiveAnswersTheSenderAndDetectsLongDatagrams) {
  Pair p;
  udp_SetPeer(&p.a, &p.bAddr);
  const char hello[] = "hello";
  ASSERT_EQ(udp_Send(&p.a, hello, 5), 1);
  ASSERT_EQ(udp_Wait(&p.b, 1, 1.0), 1);
  char buf[64];
  // Holds the room in the buffer on the way in and the size received on the way out, so it is set
  // again before each read.
  uint32_t len = sizeof buf;
  ASSERT_EQ(udp_Receive(&p.b, buf, &len), 1);
  EXPECT_EQ(len, 5u);
  EXPECT_EQ(p.b.peer.port, p.aAddr.port);  // the next send goes back to the sender
  EXPECT_EQ(p.b.peer.family, HOST_AF_INET);

  ASSERT_EQ(udp_Send(&p.b, "", 0), 1);  // an empty datagram reads as 1 and 0 bytes
  ASSERT_EQ(udp_Wait(&p.a, 1, 1.0), 1);
  len = sizeof buf;
  EXPECT_EQ(udp_Receive(&p.a, buf, &len), 1);
  EXPECT_EQ(len, 0u);

  std::vector<uint8_t> big(2000, 0xAB);
  // A datagram longer than the buffer is an error with length 0, not a shortened success. It is
  // also used up, as the next read finds nothing.
  ASSERT_EQ(udp_Send(&p.b, big.data(), 2000), 1);
  ASSERT_EQ(udp_Wait(&p.a, 1, 1.0), 1);
  std::vector<uint8_t> small(1400);
  len = 1400;
  EXPECT_EQ(udp_Receive(&p.a, small.data(), &len), 0);
  EXPECT_EQ(len, 0u);
  EXPECT_EQ(host_WSAGetLastError(), HOST_WSAEMSGSIZE);

  len = sizeof buf;  // nothing waiting: a non-blocking read fails at once
  EXPECT_EQ(udp_Receive(&p.a, buf, &len), 0);
  EXPECT_EQ(host_WSAGetLastError(), HOST_WSAEWOULDBLOCK);
  EXPECT_EQ(udp_Wait(&p.a, 1, 0.01), 0);
}

TEST(UdpSocket, CloseAndBadHandles) {
  UDP_SOCKET none{};
  udp_Close(&none);  // a record without a socket is left alone
  EXPECT_EQ(none.socket, 0u);
  EXPECT_EQ(udp_Wait(&none, 1, 0.0), 0);
  uint32_t len = 4;
  char buf[4];
  EXPECT_EQ(udp_Receive(&none, buf, &len), 0);
  EXPECT_EQ(udp_Send(&none, buf, 4), 0);
}

TEST(UdpSocket, ResolvesAddressesWithPorts) {
  HOST_SOCKADDR_IN a{};
  ASSERT_EQ(host_ResolveIPv4("127.0.0.1:4321", 99, &a), 1);
  EXPECT_EQ(a.port, __builtin_bswap16(4321));
  EXPECT_EQ(a.address, host_LoopbackAddress(0).address);
  // A port in the text wins over the default 99, which applies when the text has none.
  ASSERT_EQ(host_ResolveIPv4("127.0.0.1", 99, &a), 1);
  EXPECT_EQ(a.port, __builtin_bswap16(99));
  for (const char* bad : {"", "127.0.0.1:0", "127.0.0.1:70000", "127.0.0.1:x", "no such host.invalid"})
    EXPECT_EQ(host_ResolveIPv4(bad, 99, &a), 0) << bad;
}

}  // namespace
