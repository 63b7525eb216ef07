// Feeds arbitrary datagrams to the datagram protocol from its peer's
// address: each input is a run of datagrams, each a length byte pair and
// its bytes. Every received message must lie inside the protocol's buffers,
// and nothing may crash, hang or read past a datagram.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "PC/Source/Multi/aprot.h"
#include "PC/Source/Multi/udp.h"

namespace {

UDP_SOCKET g_peer{};
HOST_SOCKADDR_IN g_peerAddress{};

void Setup() {
  if (g_peer.socket) return;
  udp_Open(&g_peer, 0);
  host_SocketName(g_peer.socket, &g_peerAddress);
  g_peerAddress = host_LoopbackAddress(__builtin_bswap16(g_peerAddress.port));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Setup();
  // One connection serves input after input (closing one lingers a tenth of
  // a second); it is opened again once an input has ended it.
  if (!aprot_IsConnected() && aprot_Open(&g_peerAddress, 1, 8, 0) != APROT_OK) return 0;
  HOST_SOCKADDR_IN local{};
  aprot_LocalAddress(&local);
  HOST_SOCKADDR_IN to = host_LoopbackAddress(__builtin_bswap16(local.port));
  udp_SetPeer(&g_peer, &to);
  size_t at = 0;
  int sent = 0;
  while (at + 2 <= size && sent < 32) {
    size_t n = data[at] | data[at + 1] << 8;
    at += 2;
    if (n > size - at) n = size - at;
    n %= 1500;
    udp_Send(&g_peer, data + at, static_cast<uint32_t>(n));
    at += n;
    ++sent;
  }
  const uint8_t* message = nullptr;
  uint32_t length = 0;
  for (int i = 0; i < 64; ++i) {
    int32_t r = aprot_Receive(&message, &length, 0.0);
    if (r != APROT_OK) break;
    if (length > APROT_MESSAGE_MAX) std::abort();
    volatile uint8_t sum = 0;
    for (uint32_t k = 0; k < length; ++k) sum = static_cast<uint8_t>(sum + message[k]);
  }
  aprot_Flush();
  // Drain what the protocol answered, so the peer's socket never fills.
  uint8_t buf[2048];
  uint32_t len = sizeof buf;
  while (udp_Receive(&g_peer, buf, &len)) len = sizeof buf;
  return 0;
}
