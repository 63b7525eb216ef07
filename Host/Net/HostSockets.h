// Datagram sockets in the WinSock 1.1 manner over POSIX sockets (IPv4).
//
// A socket is a 32-bit handle; 0 is never a socket (the descriptor is kept
// plus one). Sockets are non-blocking: a read with nothing waiting fails with
// HOST_WSAEWOULDBLOCK. A datagram longer than the reader's buffer is not
// silently cut: the read fails with HOST_WSAEMSGSIZE and the datagram is gone,
// as WinSock reports it. Sends never raise SIGPIPE.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// The 16-byte IPv4 socket address: family, port and address in network byte
// order, 8 zero bytes. Its bytes are what the game stores and compares.
struct HOST_SOCKADDR_IN {
  uint16_t family;   // HOST_AF_INET
  uint16_t port;     // network byte order
  uint32_t address;  // network byte order
  uint8_t zero[8];
};
static_assert(sizeof(HOST_SOCKADDR_IN) == 16);

typedef uint32_t HOST_SOCKET;  // 0 = none

enum : uint16_t { HOST_AF_INET = 2 };

// Error codes with WinSock's numbers.
enum : int32_t {
  HOST_WSAEBADF = 10009,
  HOST_WSAEINVAL = 10022,
  HOST_WSAEWOULDBLOCK = 10035,
  HOST_WSAEMSGSIZE = 10040,
  HOST_WSAEADDRINUSE = 10048,
  HOST_WSAENETUNREACH = 10051,
  HOST_WSAECONNREFUSED = 10061,
  HOST_WSAHOST_NOT_FOUND = 11001,
  HOST_WSANOTINITIALISED = 10093,
  HOST_WSAEOTHER = 10000  // any other failure
};

// WSAStartup/WSACleanup: counted; the library needs no set-up on POSIX, but
// callers keep the pairing. Cleanup returns 0, or -1 when not started.
int32_t host_WSAStartup();
int32_t host_WSACleanup();
// The error of the calling thread's last failed socket call.
int32_t host_WSAGetLastError();

// A UDP socket in non-blocking mode bound to the local address and port
// (0 = any); 0 on failure.
HOST_SOCKET host_UdpSocket(uint32_t localAddress, uint16_t localPort);
// A server's sockets that share one local port (SO_REUSEPORT): the
// listener takes the datagrams of peers that have no socket of their own;
// a socket connected to a peer takes that peer's datagrams, and what it
// sends leaves from the shared port. 0 on failure.
HOST_SOCKET host_UdpListener(uint32_t localAddress, uint16_t localPort);
HOST_SOCKET host_UdpSocketForPeer(uint32_t localAddress, uint16_t localPort, const HOST_SOCKADDR_IN* peer);
// The address the socket is bound to (after binding to port 0). 1 or 0.
int32_t host_SocketName(HOST_SOCKET socket, HOST_SOCKADDR_IN* out);
// sendto: bytes sent, or -1.
int32_t host_SendTo(HOST_SOCKET socket, const void* data, int32_t length, const HOST_SOCKADDR_IN* to);
// recvfrom: the datagram's length (0 for an empty one), or -1 (nothing
// waiting, a datagram longer than length, or a failure). from may be null.
int32_t host_RecvFrom(HOST_SOCKET socket, void* buffer, int32_t length, HOST_SOCKADDR_IN* from);
// Waits until one of the sockets is readable or the time is up (ppoll, no
// descriptor limit). Sockets of 0 are skipped. Returns the number of
// readable sockets, 0 when the time ran out, -1 on failure.
int32_t host_WaitReadable(const HOST_SOCKET* sockets, uint32_t count, int64_t seconds,
                          int64_t microseconds);
// closesocket: 0, or -1 for a handle that is not open.
int32_t host_CloseSocket(HOST_SOCKET socket);

// Resolves "name" or "name:port" (a dotted address or a host name) to an
// IPv4 socket address; the port defaults to defaultPort. 1, or 0 with the
// error set to HOST_WSAHOST_NOT_FOUND.
int32_t host_ResolveIPv4(const char* name, uint16_t defaultPort, HOST_SOCKADDR_IN* out);
// The loopback address 127.0.0.1 with the given port.
HOST_SOCKADDR_IN host_LoopbackAddress(uint16_t port);

// ---- Stream sockets and host entries.

// A TCP socket bound to any local address and port 0 and connected to the
// IPv4 address (network byte order) and port; blocking, as WinSock's
// default. 0 on failure.
HOST_SOCKET host_TcpConnect(uint32_t address, uint16_t port);
// send with no SIGPIPE: bytes sent, or -1.
int32_t host_Send(HOST_SOCKET socket, const void* data, int32_t length);
// recv: bytes read, 0 when the peer closed, -1 on failure.
int32_t host_Recv(HOST_SOCKET socket, void* buffer, int32_t length);
// SO_SNDBUF of the socket, or -1.
int32_t host_SendBufferSize(HOST_SOCKET socket);

// A copied host entry: official name, aliases, address type and length,
// and the IPv4 addresses in network byte order.
struct HOST_HOSTENT {
  std::string name;
  std::vector<std::string> aliases;
  uint16_t addressType = HOST_AF_INET;
  uint16_t addressLength = 4;
  std::vector<std::array<uint8_t, 4>> addresses;
};
// gethostbyname: the name's IPv4 addresses and its canonical name. 1 or 0.
int32_t host_GetHostByName(const char* name, HOST_HOSTENT* out);
// gethostbyaddr: the name registered for the address (a failed reverse
// lookup fails). 1 or 0.
int32_t host_GetHostByAddr(const uint8_t address[4], HOST_HOSTENT* out);
// gethostname: 0, or -1 when the buffer is too small.
int32_t host_GetHostName(char* buffer, int32_t size);
