/*
 * Opens and closes one TCP connection through the host socket calls, where handle 0 stands for no
 * socket.
 */
#include "PC/Source/Lib/TcpSocket.h"

TcpSocket::~TcpSocket() { Close(); }

int32_t TcpSocket::Connect(const InetAddress& address, uint16_t port) {
  const HOST_HOSTENT* entry = address.GetHostEnt();
  // Tested before Close, so an empty address leaves an existing connection open.
  if (!entry || entry->addresses.empty()) return 0;
  Close();
  uint32_t networkOrder;
  static_assert(sizeof networkOrder == 4);
  // The bytes are copied unswapped and so stay in network order.
  __builtin_memcpy(&networkOrder, entry->addresses[0].data(), 4);
  HOST_SOCKET s = host_TcpConnect(networkOrder, port);
  if (s == 0) return 0;
  socket_ = s;
  peer_ = address;
  return 1;
}

int32_t TcpSocket::Connect(const char* host, uint16_t port) {
  InetAddress address(host);
  return Connect(address, port);
}

int32_t TcpSocket::Close() {
  if (socket_ == 0) return 1;
  // A failed close keeps the handle, so Close can be tried again.
  if (host_CloseSocket(socket_) != 0) return 0;
  socket_ = 0;
  return 1;
}

uint32_t TcpSocket::GetSendBufferSize() const {
  if (socket_ == 0) return 0;
  int32_t size = host_SendBufferSize(socket_);
  return size > 0 ? static_cast<uint32_t>(size) : 0;
}
