/*
 * Offers Winsock-style UDP, TCP and name lookup calls on top of POSIX sockets. A socket handle is
 * the file descriptor plus one, so 0 can mean no socket; Descriptor undoes this before a system
 * call. When a system call fails, the function returns -1 or 0, depending on its kind, and leaves
 * a translated code that the same thread reads with host_WSAGetLastError. UDP sockets are
 * non-blocking, with host_WaitReadable to wait for data, while TCP sockets block. Addresses, and
 * ports inside HOST_SOCKADDR_IN, are in network byte order; ports passed as plain numbers are in
 * host order.
 */
#include "Host/Net/HostSockets.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <string>

namespace {

// Only host_WSACleanup looks at this count; the socket calls work without a start-up.
std::atomic<int32_t> g_startups{0};
// One per thread, so a failure in one thread does not hide another's. Success does not clear it.
thread_local int32_t t_lastError = 0;

int32_t SetError(int32_t code) {
  t_lastError = code;
  return -1;
}

int32_t ErrnoToWsa(int err) {
  switch (err) {
    case EAGAIN:
#if EWOULDBLOCK != EAGAIN
    // Where both names have one value, as on Linux, a second case label would not compile.
    case EWOULDBLOCK:
#endif
      return HOST_WSAEWOULDBLOCK;
    case EBADF:
    case ENOTSOCK:
      return HOST_WSAEBADF;
    case EINVAL:
      return HOST_WSAEINVAL;
    case EMSGSIZE:
      return HOST_WSAEMSGSIZE;
    case EADDRINUSE:
      return HOST_WSAEADDRINUSE;
    case ENETUNREACH:
      return HOST_WSAENETUNREACH;
    case ECONNREFUSED:
      return HOST_WSAECONNREFUSED;
    default:
      return HOST_WSAEOTHER;
  }
}

// Handle 1 is descriptor 0. Handle 0 becomes -1, which the system refuses with EBADF.
int Descriptor(HOST_SOCKET socket) { return socket == 0 ? -1 : static_cast<int>(socket) - 1; }

sockaddr_in ToPosix(const HOST_SOCKADDR_IN& a) {
  sockaddr_in s{};
  s.sin_family = AF_INET;
  s.sin_port = a.port;
  s.sin_addr.s_addr = a.address;
  return s;
}

HOST_SOCKADDR_IN FromPosix(const sockaddr_in& s) {
  HOST_SOCKADDR_IN a{};
  a.family = HOST_AF_INET;
  a.port = s.sin_port;
  a.address = s.sin_addr.s_addr;
  return a;
}

}  // namespace

int32_t host_WSAStartup() {
  g_startups.fetch_add(1);
  return 0;
}

int32_t host_WSACleanup() {
  int32_t n = g_startups.load();
  // Lowers the count only while it is above zero, even with threads racing: a failed exchange
  // reloads n and tries again. Afterwards n is the value before the decrement, so 0 means there
  // was no start-up to undo.
  while (n > 0 && !g_startups.compare_exchange_weak(n, n - 1)) {
  }
  if (n <= 0) return SetError(HOST_WSANOTINITIALISED);
  return 0;
}

int32_t host_WSAGetLastError() { return t_lastError; }

namespace {

// Shared by the three UDP calls below. On a failure the error is recorded before close, which may
// change errno.
HOST_SOCKET UdpSocket(uint32_t localAddress, uint16_t localPort, bool sharePort, const HOST_SOCKADDR_IN* peer) {
  int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_UDP);
  if (fd < 0) {
    SetError(ErrnoToWsa(errno));
    return 0;
  }
  const int on = 1;
  // Has to come before bind, and every socket on the port has to set it, or the later bind fails
  // with EADDRINUSE.
  if (sharePort && ::setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &on, sizeof on) != 0) {
    SetError(ErrnoToWsa(errno));
    ::close(fd);
    return 0;
  }
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_port = htons(localPort);
  local.sin_addr.s_addr = localAddress;
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
    SetError(ErrnoToWsa(errno));
    ::close(fd);
    return 0;
  }
  // Connecting a UDP socket sends nothing; it makes the system deliver only datagrams from this
  // peer here.
  if (peer) {
    sockaddr_in to = ToPosix(*peer);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) {
      SetError(ErrnoToWsa(errno));
      ::close(fd);
      return 0;
    }
  }
  return static_cast<HOST_SOCKET>(fd) + 1;
}

}  // namespace

HOST_SOCKET host_UdpSocket(uint32_t localAddress, uint16_t localPort) {
  return UdpSocket(localAddress, localPort, false, nullptr);
}

HOST_SOCKET host_UdpListener(uint32_t localAddress, uint16_t localPort) {
  return UdpSocket(localAddress, localPort, true, nullptr);
}

HOST_SOCKET host_UdpSocketForPeer(uint32_t localAddress, uint16_t localPort, const HOST_SOCKADDR_IN* peer) {
  return peer ? UdpSocket(localAddress, localPort, true, peer) : 0;
}

// Returns 1 or 0, not 0 or -1. After binding to port 0 this tells the port the system chose.
int32_t host_SocketName(HOST_SOCKET socket, HOST_SOCKADDR_IN* out) {
  if (!out) return 0;
  sockaddr_in s{};
  socklen_t len = sizeof s;
  if (::getsockname(Descriptor(socket), reinterpret_cast<sockaddr*>(&s), &len) != 0) {
    SetError(ErrnoToWsa(errno));
    return 0;
  }
  *out = FromPosix(s);
  return 1;
}

int32_t host_SendTo(HOST_SOCKET socket, const void* data, int32_t length, const HOST_SOCKADDR_IN* to) {
  if (!to || length < 0 || (!data && length > 0)) return SetError(HOST_WSAEINVAL);
  sockaddr_in s = ToPosix(*to);
  ssize_t n = ::sendto(Descriptor(socket), data, static_cast<size_t>(length), MSG_NOSIGNAL,
                       reinterpret_cast<const sockaddr*>(&s), sizeof s);
  if (n < 0) return SetError(ErrnoToWsa(errno));
  return static_cast<int32_t>(n);
}

// recvmsg is used because its flags tell when a datagram was cut. A 600-byte datagram read into
// 512 bytes reports HOST_WSAEMSGSIZE, its rest is lost and from stays unset. A result of 0 is an
// empty datagram, not an end.
int32_t host_RecvFrom(HOST_SOCKET socket, void* buffer, int32_t length, HOST_SOCKADDR_IN* from) {
  if (length < 0 || (!buffer && length > 0)) return SetError(HOST_WSAEINVAL);
  sockaddr_in s{};
  iovec io{buffer, static_cast<size_t>(length)};
  msghdr msg{};
  msg.msg_name = &s;
  msg.msg_namelen = sizeof s;
  msg.msg_iov = &io;
  msg.msg_iovlen = 1;
  ssize_t n = ::recvmsg(Descriptor(socket), &msg, 0);
  if (n < 0) return SetError(ErrnoToWsa(errno));
  if (msg.msg_flags & MSG_TRUNC) return SetError(HOST_WSAEMSGSIZE);
  if (from) *from = FromPosix(s);
  return static_cast<int32_t>(n);
}

// Returns how many sockets are ready, not which; 0 means the time ran out. Zero handles are
// skipped, and at most 64 others are watched. With none to watch it simply sleeps for the given
// time.
int32_t host_WaitReadable(const HOST_SOCKET* sockets, uint32_t count, int64_t seconds,
                          int64_t microseconds) {
  enum { MAX_WAIT = 64 };
  pollfd fds[MAX_WAIT];
  nfds_t used = 0;
  for (uint32_t i = 0; sockets && i < count && used < MAX_WAIT; ++i) {
    if (sockets[i] == 0) continue;
    fds[used].fd = Descriptor(sockets[i]);
    fds[used].events = POLLIN;
    fds[used].revents = 0;
    ++used;
  }
  if (seconds < 0) seconds = 0;
  if (microseconds < 0) microseconds = 0;
  timespec wait{};
  // Whole seconds move over, since ppoll refuses 1000000000 nanoseconds or more: 1 s and 2500000
  // µs become 3 s and 500000000 ns.
  wait.tv_sec = static_cast<time_t>(seconds + microseconds / 1000000);
  wait.tv_nsec = static_cast<long>((microseconds % 1000000) * 1000);
  int n;
  do {
    n = ::ppoll(fds, used, &wait, nullptr);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return SetError(ErrnoToWsa(errno));
  return n;
}

int32_t host_CloseSocket(HOST_SOCKET socket) {
  if (socket == 0) return SetError(HOST_WSAEBADF);
  if (::close(Descriptor(socket)) != 0) return SetError(ErrnoToWsa(errno));
  return 0;
}

int32_t host_ResolveIPv4(const char* name, uint16_t defaultPort, HOST_SOCKADDR_IN* out) {
  if (!name || !out || !*name) {
    t_lastError = HOST_WSAHOST_NOT_FOUND;
    return 0;
  }
  std::string host(name);
  uint16_t port = defaultPort;
  // An optional port follows the last colon: host:6112 overrides defaultPort, while an empty port,
  // trailing text or a number outside 1 to 65535 fails the whole lookup.
  size_t colon = host.rfind(':');
  if (colon != std::string::npos) {
    const char* text = host.c_str() + colon + 1;
    char* end = nullptr;
    long value = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || value < 1 || value > 65535) {
      t_lastError = HOST_WSAHOST_NOT_FOUND;
      return 0;
    }
    port = static_cast<uint16_t>(value);
    host.resize(colon);
  }
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* found = nullptr;
  if (::getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found) {
    t_lastError = HOST_WSAHOST_NOT_FOUND;
    return 0;
  }
  sockaddr_in s{};
  std::memcpy(&s, found->ai_addr, sizeof s);
  ::freeaddrinfo(found);
  s.sin_port = htons(port);
  *out = FromPosix(s);
  return 1;
}

HOST_SOCKADDR_IN host_LoopbackAddress(uint16_t port) {
  HOST_SOCKADDR_IN a{};
  a.family = HOST_AF_INET;
  a.port = htons(port);
  a.address = htonl(INADDR_LOOPBACK);
  return a;
}

HOST_SOCKET host_TcpConnect(uint32_t address, uint16_t port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
  if (fd < 0) {
    SetError(ErrnoToWsa(errno));
    return 0;
  }
  sockaddr_in local{};
  local.sin_family = AF_INET;
  // Port 0 and the zero address leave the choice of both to the system.
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
    SetError(ErrnoToWsa(errno));
    ::close(fd);
    return 0;
  }
  sockaddr_in remote{};
  remote.sin_family = AF_INET;
  remote.sin_port = htons(port);
  remote.sin_addr.s_addr = address;
  int r;
  do {
    r = ::connect(fd, reinterpret_cast<const sockaddr*>(&remote), sizeof remote);
  } while (r != 0 && errno == EINTR);
  if (r != 0) {
    SetError(ErrnoToWsa(errno));
    ::close(fd);
    return 0;
  }
  return static_cast<HOST_SOCKET>(fd) + 1;
}

// MSG_NOSIGNAL turns a write to a closed connection into an error instead of SIGPIPE, which by
// default ends the process. The result may be less than length.
int32_t host_Send(HOST_SOCKET socket, const void* data, int32_t length) {
  if (length < 0 || (!data && length > 0)) return SetError(HOST_WSAEINVAL);
  ssize_t n;
  do {
    n = ::send(Descriptor(socket), data, static_cast<size_t>(length), MSG_NOSIGNAL);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return SetError(ErrnoToWsa(errno));
  return static_cast<int32_t>(n);
}

// For a length above 0, a result of 0 means the peer has closed its side.
int32_t host_Recv(HOST_SOCKET socket, void* buffer, int32_t length) {
  if (length < 0 || (!buffer && length > 0)) return SetError(HOST_WSAEINVAL);
  ssize_t n;
  do {
    n = ::recv(Descriptor(socket), buffer, static_cast<size_t>(length), 0);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return SetError(ErrnoToWsa(errno));
  return static_cast<int32_t>(n);
}

int32_t host_SendBufferSize(HOST_SOCKET socket) {
  int size = 0;
  socklen_t len = sizeof size;
  if (::getsockopt(Descriptor(socket), SOL_SOCKET, SO_SNDBUF, &size, &len) != 0)
    return SetError(ErrnoToWsa(errno));
  return size;
}

int32_t host_GetHostByName(const char* name, HOST_HOSTENT* out) {
  if (!name || !*name || !out) {
    t_lastError = HOST_WSAHOST_NOT_FOUND;
    return 0;
  }
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_CANONNAME;
  addrinfo* found = nullptr;
  if (::getaddrinfo(name, nullptr, &hints, &found) != 0 || !found) {
    t_lastError = HOST_WSAHOST_NOT_FOUND;
    return 0;
  }
  HOST_HOSTENT e;
  e.name = found->ai_canonname ? found->ai_canonname : name;
  for (addrinfo* a = found; a; a = a->ai_next) {
    if (a->ai_family != AF_INET) continue;
    sockaddr_in s{};
    std::memcpy(&s, a->ai_addr, sizeof s);
    std::array<uint8_t, 4> bytes;
    std::memcpy(bytes.data(), &s.sin_addr.s_addr, 4);
    bool seen = false;
    // The resolver may list an address more than once; each is kept once, in the order found.
    for (const auto& b : e.addresses) seen = seen || b == bytes;
    if (!seen) e.addresses.push_back(bytes);
  }
  ::freeaddrinfo(found);
  if (e.addresses.empty()) {
    t_lastError = HOST_WSAHOST_NOT_FOUND;
    return 0;
  }
  *out = std::move(e);
  return 1;
}

int32_t host_GetHostByAddr(const uint8_t address[4], HOST_HOSTENT* out) {
  if (!address || !out) return 0;
  sockaddr_in s{};
  s.sin_family = AF_INET;
  std::memcpy(&s.sin_addr.s_addr, address, 4);
  char host[NI_MAXHOST];
  // NI_NAMEREQD makes an address without a name fail; otherwise its digits would come back as the
  // name.
  if (::getnameinfo(reinterpret_cast<const sockaddr*>(&s), sizeof s, host, sizeof host, nullptr, 0,
                    NI_NAMEREQD) != 0) {
    t_lastError = HOST_WSAHOST_NOT_FOUND;
    return 0;
  }
  HOST_HOSTENT e;
  e.name = host;
  std::array<uint8_t, 4> bytes;
  std::memcpy(bytes.data(), address, 4);
  e.addresses.push_back(bytes);
  *out = std::move(e);
  return 1;
}

int32_t host_GetHostName(char* buffer, int32_t size) {
  if (!buffer || size <= 0) return SetError(HOST_WSAEINVAL);
  if (::gethostname(buffer, static_cast<size_t>(size)) != 0) return SetError(ErrnoToWsa(errno));
  // POSIX leaves open whether a name cut to fit is terminated.
  buffer[size - 1] = '\0';
  return 0;
}
