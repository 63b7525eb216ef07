/*
 * Thin wrappers that turn the host's socket calls into 1-or-0 results on a record the caller owns.
 * A record gets its socket from one of three open calls and its peer from udp_SetPeer,
 * udp_OpenForPeer or the last datagram received. Sends go to whatever peer is stored at that
 * moment, so a send straight after a receive answers that sender.
 */
#include "PC/Source/Multi/udp.h"

#include <cmath>
#include <cstring>

int32_t udp_Open(UDP_SOCKET* record, uint16_t localPort) {
  if (!record) return 0;
  record->socket = host_UdpSocket(0, localPort);
  return record->socket != 0 ? 1 : 0;
}

int32_t udp_OpenListener(UDP_SOCKET* record, uint16_t localPort) {
  if (!record) return 0;
  record->socket = host_UdpListener(0, localPort);
  return record->socket != 0 ? 1 : 0;
}

int32_t udp_OpenForPeer(UDP_SOCKET* record, uint16_t localPort, const HOST_SOCKADDR_IN* peer) {
  if (!record || !peer) return 0;
  record->socket = host_UdpSocketForPeer(0, localPort, peer);
  // The peer is stored only once the socket exists; a failed open leaves the old one.
  if (record->socket) udp_SetPeer(record, peer);
  return record->socket != 0 ? 1 : 0;
}

int32_t udp_Send(UDP_SOCKET* record, const void* data, uint32_t length) {
  // A length above 0x7FFFFFFF would turn negative in the cast below.
  if (!record || length > 0x7FFFFFFFu) return 0;
  return host_SendTo(record->socket, data, static_cast<int32_t>(length), &record->peer) >= 0 ? 1 : 0;
}

int32_t udp_Receive(UDP_SOCKET* record, void* buffer, uint32_t* length) {
  if (!record || !length) return 0;
  uint32_t room = *length > 0x7FFFFFFFu ? 0x7FFFFFFFu : *length;
  HOST_SOCKADDR_IN from{};
  int32_t n = host_RecvFrom(record->socket, buffer, static_cast<int32_t>(room), &from);
  if (n < 0) {
    *length = 0;
    return 0;
  }
  // Reached only after a successful read, so a failed one keeps the previous peer.
  std::memset(&record->peer, 0, sizeof record->peer);
  record->peer.family = HOST_AF_INET;
  record->peer.port = from.port;
  record->peer.address = from.address;
  *length = static_cast<uint32_t>(n);
  return 1;
}

void udp_SetPeer(UDP_SOCKET* record, const HOST_SOCKADDR_IN* address) {
  if (record && address) std::memcpy(&record->peer, address, sizeof record->peer);
}

void udp_WaitTime(double seconds, int64_t* wholeSeconds, int64_t* microseconds) {
  if (!(seconds > 0.0)) seconds = 0.0;          // negative and NaN wait nothing
  if (seconds > 86400.0) seconds = 86400.0;     // a day at most
  // For example, 2.25 seconds become 2 whole seconds and 250000 microseconds.
  double whole = std::floor(seconds);
  *wholeSeconds = static_cast<int64_t>(whole);
  *microseconds = static_cast<int64_t>((seconds - whole) * 1000000.0);
}

int32_t udp_Wait(const UDP_SOCKET* records, uint32_t count, double seconds) {
  enum { MAX_SOCKETS = 64 };
  HOST_SOCKET sockets[MAX_SOCKETS];
  uint32_t used = 0;
  // Closed records are skipped, so the result counts sockets without telling which records they
  // belong to.
  for (uint32_t i = 0; records && i < count && used < MAX_SOCKETS; ++i)
    if (records[i].socket != 0) sockets[used++] = records[i].socket;
  int64_t whole = 0, micro = 0;
  udp_WaitTime(seconds, &whole, &micro);
  return host_WaitReadable(sockets, used, whole, micro);
}

void udp_Close(UDP_SOCKET* record) {
  if (!record || record->socket == 0) return;
  host_CloseSocket(record->socket);
  // Zero marks the record closed, which makes a second close do nothing.
  record->socket = 0;
}

int32_t udp_Cleanup() { return host_WSACleanup(); }
