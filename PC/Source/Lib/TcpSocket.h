// A TCP client socket of the network class library, with a read time-out
// that every read of its SocketReader waits.
#pragma once

#include <cstdint>

#include "Host/Net/HostSockets.h"
#include "PC/Source/Lib/NetAddress.h"

struct TCP_TIMEOUT {
  uint32_t seconds;
  uint32_t microseconds;
};

class TcpSocket {
 public:
  TcpSocket() = default;
  ~TcpSocket();
  TcpSocket(const TcpSocket&) = delete;
  TcpSocket& operator=(const TcpSocket&) = delete;

  // 1 connected, 0 failed (an empty address fails without a socket). An
  // open socket is closed first.
  int32_t Connect(const InetAddress& address, uint16_t port);
  int32_t Connect(const char* host, uint16_t port);
  // 1 when nothing was open or the close succeeded.
  int32_t Close();
  int32_t IsOpen() const { return socket_ != 0 ? 1 : 0; }
  // SO_SNDBUF, or 0 without a socket or when the query fails.
  uint32_t GetSendBufferSize() const;
  void SetTimeout(uint32_t seconds, uint32_t microseconds) { timeout_ = {seconds, microseconds}; }
  TCP_TIMEOUT GetTimeout() const { return timeout_; }
  HOST_SOCKET Handle() const { return socket_; }
  const InetAddress& Peer() const { return peer_; }

 private:
  HOST_SOCKET socket_ = 0;
  InetAddress peer_;
  TCP_TIMEOUT timeout_{0, 0};
};
