// The UDP socket layer of network play: one record per socket with the
// address datagrams go to, and plain send, receive, wait and close calls.
// Nothing here logs: failures show only in the results.
#pragma once

#include <cstdint>

#include "Host/Net/HostSockets.h"

struct UDP_SOCKET {
  HOST_SOCKET socket;     // 0 = none
  HOST_SOCKADDR_IN peer;  // where datagrams go; after a receive, the last sender
};

// Opens a non-blocking UDP socket bound to the local port (0 = any) on every
// local address. 1, or 0 with the record's socket left 0.
int32_t udp_Open(UDP_SOCKET* record, uint16_t localPort);
// 1 when sendto to the record's peer did not fail, else 0.
// A server's sockets on one shared port: the listener, and a socket per peer
// connected to it. 1 or 0.
int32_t udp_OpenListener(UDP_SOCKET* record, uint16_t localPort);
int32_t udp_OpenForPeer(UDP_SOCKET* record, uint16_t localPort, const HOST_SOCKADDR_IN* peer);
int32_t udp_Send(UDP_SOCKET* record, const void* data, uint32_t length);
// Reads one datagram of at most *length bytes: 1 with *length the bytes read
// (0 for an empty datagram) and the peer set to the sender; 0 with *length 0
// when nothing is waiting, the datagram was longer than the buffer, or the
// read failed.
int32_t udp_Receive(UDP_SOCKET* record, void* buffer, uint32_t* length);
void udp_SetPeer(UDP_SOCKET* record, const HOST_SOCKADDR_IN* address);
// Waits until a socket of the first count records is readable or the time is
// up: the number of readable sockets, 0 when the time ran out, -1 on failure.
int32_t udp_Wait(const UDP_SOCKET* records, uint32_t count, double seconds);
// The wait time as whole seconds and microseconds, both truncated.
void udp_WaitTime(double seconds, int64_t* wholeSeconds, int64_t* microseconds);
void udp_Close(UDP_SOCKET* record);
int32_t udp_Cleanup();
