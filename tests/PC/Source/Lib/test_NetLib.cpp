/*
 * Exercises the network helpers on the loopback address from a single thread: String, InetAddress,
 * then a TcpSocket with its reader and writer. Listener stands for the remote side; the system
 * completes a connection from its listen queue, so Connect can return before Accept is called and
 * no second thread is needed. The last test takes one connection through a time-out, an exchange
 * in both directions and the peer's close.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "PC/Source/Lib/NetAddress.h"
#include "PC/Source/Lib/NetStreams.h"
#include "PC/Source/Lib/NetString.h"
#include "PC/Source/Lib/TcpSocket.h"

namespace {

// A listening TCP socket on the loopback address.
struct Listener {
  int fd = -1;
  uint16_t port = 0;
  Listener() {
    fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(fd, 4);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
  }
  // The caller owns the returned descriptor; the destructor closes just the listening one.
  int Accept() { return ::accept(fd, nullptr, nullptr); }
  ~Listener() { ::close(fd); }
};

TEST(NetString, CopiesAndCompares) {
  String part("abcdef", 3);
  EXPECT_STREQ(part.c_str(), "abc");
  String whole("abcdef");
  // The operator gives an int: 0 for equal text, 1 for different.
  EXPECT_EQ(whole != "abcdef", 0);
  EXPECT_EQ(whole != "abc", 1);
  String none(nullptr);
  EXPECT_STREQ(none.c_str(), "");
  none = whole;
  EXPECT_STREQ(none.c_str(), "abcdef");
  none.Format("%s:%i", "host", 54345);
  EXPECT_STREQ(none.c_str(), "host:54345");
}

TEST(InetAddress, ResolvesAndCopiesTheEntry) {
  InetAddress local("localhost");
  ASSERT_NE(local.GetHostEnt(), nullptr);
  EXPECT_EQ(local.GetAddress(), 0x7F000001u);
  EXPECT_STREQ(local.GetDottedName().c_str(), "127.0.0.1");
  InetAddress copy;
  copy = local;
  EXPECT_STREQ(copy.GetDottedName().c_str(), "127.0.0.1");
  InetAddress empty("");
  EXPECT_EQ(empty.GetHostEnt(), nullptr);
  EXPECT_EQ(empty.GetAddress(), 0u);
  EXPECT_STREQ(empty.GetDottedName().c_str(), "");
  copy = empty;  // an empty source changes nothing
  EXPECT_STREQ(copy.GetDottedName().c_str(), "127.0.0.1");
  TcpSocket s;
  EXPECT_EQ(s.Connect(empty, 80), 0);
  EXPECT_FALSE(s.IsOpen());
}

TEST(TcpSocket, ReadsWithTheTimeOutAndClosesWhenThePeerDoes) {
  Listener server;
  TcpSocket s;
  ASSERT_EQ(s.Connect("localhost", server.port), 1);
  ASSERT_TRUE(s.IsOpen());
  EXPECT_GT(s.GetSendBufferSize(), 0u);
  int peer = server.Accept();
  ASSERT_GE(peer, 0);

  s.SetTimeout(0, 20000);
  SocketReader reader(&s);
  char buf[16];
  // Read gives 0 both for a time-out and for a closed peer, so IsOpen must tell them apart.
  EXPECT_EQ(reader.Read(buf, sizeof buf), 0);  // time-out: still open
  EXPECT_TRUE(s.IsOpen());

  SocketWriter writer(&s);
  EXPECT_EQ(writer.Write("ping", 4), 4u);
  char got[4];
  ASSERT_EQ(::recv(peer, got, 4, MSG_WAITALL), 4);
  ::send(peer, "pong", 4, 0);
  s.SetTimeout(1, 0);
  EXPECT_EQ(reader.Read(buf, sizeof buf), 4);
  EXPECT_EQ(std::memcmp(buf, "pong", 4), 0);

  ::close(peer);
  EXPECT_EQ(reader.Read(buf, sizeof buf), 0);  // the peer closed
  EXPECT_FALSE(s.IsOpen());
  EXPECT_EQ(writer.Write("x", 1), 0u);
  // Closing an already closed socket still succeeds.
  EXPECT_EQ(s.Close(), 1);
}

}  // namespace
