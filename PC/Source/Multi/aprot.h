// The datagram protocol of network play: one connection to one peer over
// UDP, with a reliable stream (acknowledged, resent, split over packets,
// delivered once and in order) and an unreliable one (sent once), pings
// every 2 s with the round-trip time, a silence time-out, disconnect and
// close packets, and short send and receive histories for statistics.
//
// Every buffer is made when the connection opens, so nothing is allocated
// while it is up. Main thread only. A message handed out by aprot_Receive
// stays valid until the next call.
#pragma once

#include <cstdint>

#include "Host/Net/HostSockets.h"

enum : uint32_t {
  APROT_PACKET_SIZE = 1400,
  APROT_UNRELIABLE_MAX = 1395,  // an unreliable message is never split
  APROT_MESSAGE_MAX = 8192,     // longest reliable message delivered
  APROT_HISTORY = 100
};

// Results of the protocol calls.
enum : int32_t {
  APROT_OK = 0,
  APROT_NULL = 3,
  APROT_NOT_CONNECTED = 11,
  APROT_EMPTY = 12,
  APROT_FAILED = 13,
  APROT_TIMED_OUT = 15,
  APROT_DISCONNECTED = 21,   // also the reason "closed by its side or timed out"
  APROT_CLOSED = 22,         // also the reason "received a close packet"
  APROT_PROTOCOL_ERROR = 23, // also the reason "met a protocol error"
  APROT_NOTHING = 25
};

// Packet kinds (bits 0-3 of the header word).
enum : uint16_t {
  APROT_KIND_CLOSE = 0,
  APROT_KIND_REQUEST = 2,
  APROT_KIND_REPLY = 4,
  APROT_KIND_PING = 5,
  APROT_KIND_PONG = 6,
  APROT_KIND_DISCONNECT = 7,
  APROT_KIND_DATA = 15,
  APROT_WORD_RELIABLE = 0x10,
  APROT_WORD_COMPRESSED = 0x20,
  APROT_SEQUENCE_SHIFT = 6
};

enum : uint32_t { APROT_SEND_RELIABLE = 0x1 };

struct APROT_STATS {
  uint32_t bytesSent;      // within the last second
  uint32_t bytesReceived;  // within the last second
  uint32_t roundTripMs;
  uint32_t lost;
  uint32_t outOfOrder;
  uint32_t duplicates;
};
static_assert(sizeof(APROT_STATS) == 24);

// Opens the connection: a non-blocking UDP socket on localPort (0 = any),
// the peer, the connection identifier (bits 0-6) and slotCount send and
// receive slots of one packet each. 0, or APROT_NULL / APROT_FAILED. An open
// connection is closed first.
int32_t aprot_Open(const HOST_SOCKADDR_IN* peer, uint8_t connectionId, uint32_t slotCount,
                   uint16_t localPort);
// A server's side of a connection: its socket shares the local port with
// the server's other connections and its listener (udp_OpenListener) and
// takes only this peer's datagrams.
int32_t aprot_OpenShared(const HOST_SOCKADDR_IN* peer, uint8_t connectionId, uint32_t slotCount,
                         uint16_t sharedPort);
// A program that speaks with several peers (the lobby server) keeps one
// connection object per peer and selects it before the calls; null selects
// the program's own connection. Destroying closes it first.
struct APROT_CONNECTION;
APROT_CONNECTION* aprot_ConnectionCreate();
void aprot_ConnectionSelect(APROT_CONNECTION* connection);
void aprot_ConnectionDestroy(APROT_CONNECTION* connection);

// The local address of the protocol's socket (its port after opening on 0).
int32_t aprot_LocalAddress(HOST_SOCKADDR_IN* out);
int32_t aprot_IsConnected();

uint32_t aprot_Send(const void* data, uint32_t length, uint32_t flags);
uint32_t aprot_Flush();
int32_t aprot_Receive(const uint8_t** message, uint32_t* length, double waitSeconds);
int32_t aprot_SetTimeout(double seconds);
int32_t aprot_GetStats(APROT_STATS* out);
int32_t aprot_Close();

// Datagrams dropped because they were malformed (too short, a length field
// past the end, a payload that does not decompress) or because one receive
// call met more than its share of them.
uint32_t aprot_DroppedCount();

// Sequence numbers (10 bits, wrapping) compared by the window rule: 1 when a
// is older than b.
int32_t aprot_SequenceOlder(uint32_t a, uint32_t b);
