/*
 * Carries messages to and from one UDP peer: aprot_Send packs them into numbered packets in send
 * slots, aprot_Flush transmits what is due, and aprot_Receive reads datagrams and hands back one
 * message per call. A reliable packet keeps its slot, and is sent again when overdue, until the
 * peer echoes its header word; an unreliable packet is sent once. Acknowledgements are queued
 * while receiving and travel inside unreliable packets, so they leave only with a later flush, and
 * a caller has to keep calling both. The functions work on the PROTOCOL that g_p selects, without
 * any lock.
 */
#include "PC/Source/Multi/aprot.h"

#include <cstring>

#include "PC/Source/Basic/Timer.h"
#include "PC/Source/Multi/aprot_Compress.h"
#include "PC/Source/Multi/udp.h"
#include "Source/g_Memory.h"

namespace {

// A control packet is 1 lead byte, the 2-byte word, a 2-byte length and a 4-byte tail, hence 9; a
// reply has no tail, hence 5. The scratch buffer needs room for the header plus the largest
// compressed payload.
enum : uint32_t {
  HEADER_SIZE = 3,
  SEQUENCE_COUNT = 1024,
  CONTROL_SIZE = 9,
  REPLY_SIZE = 5,
  DISCONNECT_REPEATS = 4,
  SCRATCH_SIZE = HEADER_SIZE + APROT_COMPRESSED_MAX,
  // Datagrams one receive call reads before it gives the caller its turn
  // back, so a flooding sender cannot hold the game in the read loop.
  RECEIVE_READS_MAX = 256
};

constexpr double PING_INTERVAL = 2.0;
// The lower bound of the resend wait. The measured round trip is 0 until the first pong arrives,
// and without this floor each flush would repeat all the unacknowledged packets.
constexpr double RESEND_MIN = 0.1;
constexpr double CLOSE_LINGER = 0.1;

// One packet in its uncompressed form, for either direction. Setting used to 0 is all it takes to
// free a slot; the buffer stays allocated for the next packet.
struct SLOT {
  uint32_t used;          // bytes written, header included; 0 = free
  uint32_t readPosition;  // receive slots: the next message to deliver
  uint32_t creation;      // send slots: the order packets were opened in
  double lastSend;        // 0.0 = not sent yet; receive slots: arrival time
  uint8_t* buffer;        // APROT_PACKET_SIZE bytes, allocated under the slot array
};

// One packet in the statistics rings. Size 0 marks an entry that was never written, since a
// recorded packet has at least its header.
struct HISTORY_ENTRY {
  uint16_t word;
  uint32_t size;
  double time;
};

// Zero bytes are the valid starting state: Open and aprot_ConnectionCreate clear the whole struct
// with memset, so a new field must accept that too.
struct PROTOCOL {
  uint32_t connected;
  uint8_t connectionId;
  uint32_t slotCount;
  double timeout;
  double lastPing;
  double roundTrip;
  double lastHeard;
  UDP_SOCKET socket;
  HOST_SOCKADDR_IN peer;
  // A cursor into receiveBuffer, not a copy; size 0 means no packet is being delivered. The next
  // datagram overwrites the buffer, so the packet must be used up before another read.
  uint32_t unreliableSize, unreliableRead;  // the unreliable packet being delivered
  uint8_t* receiveBuffer;
  uint32_t nextCreation;
  // The creation number whose turn it is to be sent first. It moves by one per first sending, so a
  // packet freed before it was sent would stall the ones opened after it.
  uint32_t nextToSend;
  uint32_t unreliableSendSequence;
  uint32_t reliableSendSequence;
  uint32_t newestUnreliable;
  // The reliable packet that delivery waits for. Later ones are held in receiveSlots until this
  // number arrives, which keeps reliable messages in order.
  uint32_t expectedReliable;
  SLOT* sendSlots;
  SLOT* receiveSlots;
  HISTORY_ENTRY sendHistory[APROT_HISTORY];
  HISTORY_ENTRY receiveHistory[APROT_HISTORY];
  uint32_t sendHistoryAt, receiveHistoryAt;
  uint8_t scratch[SCRATCH_SIZE];
  // Reliable messages are joined here, and the caller gets a pointer into it that holds only until
  // the next reliable message is assembled.
  uint8_t messages[APROT_MESSAGE_MAX];
  TIMER timer;
  uint32_t dropped;
  uint32_t startedSockets;
};

// The program's own connection, and the one the calls work on (a program
// that speaks with several peers selects each in turn).
PROTOCOL g_own;
PROTOCOL* g_p = &g_own;

// Fields are little-endian and read byte by byte, because the header word sits at the odd offset
// 1.
uint16_t Read16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
void Write16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
uint16_t Word(const uint8_t* packet) { return Read16(packet + 1); }
uint32_t Kind(uint16_t word) { return word & 0xF; }
uint32_t Sequence(uint16_t word) { return word >> APROT_SEQUENCE_SHIFT; }
bool Reliable(uint16_t word) { return (word & APROT_WORD_RELIABLE) != 0; }
uint32_t NextSequence(uint32_t s) { return (s + 1) % SEQUENCE_COUNT; }

double Now() { return timer_Update(&g_p->timer); }

bool SameAddress(const HOST_SOCKADDR_IN& a, const HOST_SOCKADDR_IN& b) {
  return a.port == b.port && a.address == b.address;
}

// The peer is set again before each send because a receive leaves the sender's address in the
// socket's peer field.
int32_t SendRaw(const uint8_t* data, uint32_t size) {
  udp_SetPeer(&g_p->socket, &g_p->peer);
  return udp_Send(&g_p->socket, data, size);
}

// Control packets bypass the slots, so they have no sequence number, acknowledgement or resend.
// The length written is the packet size less 2: 7 for 9 bytes, 3 for 5. A reply never reads tail4,
// which may then be null.
int32_t SendControl(uint16_t kind, const uint8_t* tail4) {
  uint8_t packet[CONTROL_SIZE];
  packet[0] = static_cast<uint8_t>((g_p->connectionId & 0x7F) | 0x80);
  Write16(packet + 1, kind);
  if (kind == APROT_KIND_REPLY) {
    Write16(packet + 3, 3);
    return SendRaw(packet, REPLY_SIZE);
  }
  Write16(packet + 3, 7);
  std::memcpy(packet + 5, tail4, 4);
  return SendRaw(packet, CONTROL_SIZE);
}

// Nothing acknowledges a disconnect, so it is repeated to survive the loss of single datagrams.
void SendDisconnects(uint32_t reason) {
  uint8_t tail[4];
  std::memcpy(tail, &reason, 4);
  for (uint32_t i = 0; i < DISCONNECT_REPEATS; ++i) SendControl(APROT_KIND_DISCONNECT, tail);
}

// The packet buffers were allocated with their slot array as parent and are released with it. The
// null pointers matter: queueing and filing test them to see that the connection is over.
void FreeSlotArrays() {
  if (g_p->sendSlots) mem_Free(g_p->sendSlots);
  if (g_p->receiveSlots) mem_Free(g_p->receiveSlots);
  g_p->sendSlots = nullptr;
  g_p->receiveSlots = nullptr;
}

// Time-out, close, disconnect or protocol error: the socket and the receive
// buffer stay until aprot_Close.
void EndConnection() {
  g_p->connected = 0;
  g_p->unreliableSize = 0;
  FreeSlotArrays();
}

// Returns a complete array or null: when one buffer cannot be had, the array and the buffers
// already under it are given up.
SLOT* AllocSlots(uint32_t count) {
  SLOT* slots = static_cast<SLOT*>(mem_Alloc(nullptr, count * static_cast<uint32_t>(sizeof(SLOT)), 8));
  if (!slots) return nullptr;
  std::memset(slots, 0, count * sizeof(SLOT));
  for (uint32_t i = 0; i < count; ++i) {
    slots[i].buffer = static_cast<uint8_t*>(mem_Alloc(slots, APROT_PACKET_SIZE, 4));
    if (!slots[i].buffer) {
      mem_Free(slots);
      return nullptr;
    }
  }
  return slots;
}

// ---- Queueing.

SLOT* OpenSendSlot(uint32_t sequence, bool reliable) {
  // First look for a packet still being filled. One that was already sent is excluded by lastSend,
  // since the peer may have the earlier contents and would take a changed copy for a duplicate.
  for (uint32_t i = 0; i < g_p->slotCount; ++i) {
    SLOT& s = g_p->sendSlots[i];
    if (s.used && Reliable(Word(s.buffer)) == reliable && Sequence(Word(s.buffer)) == sequence &&
        s.lastSend == 0.0)
      return &s;
  }
  for (uint32_t i = 0; i < g_p->slotCount; ++i) {
    SLOT& s = g_p->sendSlots[i];
    if (s.used) continue;
    s.used = HEADER_SIZE;
    s.readPosition = HEADER_SIZE;
    s.lastSend = 0.0;
    // Packets are first sent in the order they were opened, whatever slots they occupy and whether
    // or not they are reliable.
    s.creation = g_p->nextCreation++;
    s.buffer[0] = static_cast<uint8_t>((g_p->connectionId & 0x7F) | 0x80);
    Write16(s.buffer + 1, sequence << APROT_SEQUENCE_SHIFT | (reliable ? APROT_WORD_RELIABLE : 0) |
                              APROT_KIND_DATA);
    return &s;
  }
  return nullptr;
}

// Length 0 queues an acknowledgement of the 2-byte header word at data.
// 1 queued, 0 not.
int32_t QueueMessage(const uint8_t* data, uint32_t length, uint32_t flags) {
  if (!data || !g_p->sendSlots) return 0;
  const bool ack = length == 0;
  const uint32_t bytes = ack ? 2 : length;
  if (!(flags & APROT_SEND_RELIABLE)) {
    if (bytes > APROT_UNRELIABLE_MAX) return 0;
    // An unreliable message is never split. When the open packet lacks room, its number is left
    // behind, the packet stays queued for the flush, and the next pass opens a fresh one.
    for (uint32_t tries = 0; tries <= g_p->slotCount; ++tries) {
      SLOT* s = OpenSendSlot(g_p->unreliableSendSequence, false);
      if (!s) return 0;
      if (APROT_PACKET_SIZE - s->used < bytes + 2) {
        g_p->unreliableSendSequence = NextSequence(g_p->unreliableSendSequence);
        continue;
      }
      // A length field counts its own two bytes, so 5 message bytes are stored as 7. The value 0
      // marks an acknowledgement, which is always followed by the 2-byte word.
      Write16(s->buffer + s->used, ack ? 0 : bytes + 2);
      std::memcpy(s->buffer + s->used + 2, data, bytes);
      s->used += bytes + 2;
      return 1;
    }
    return 0;
  }
  // Reliable: split over as many packets as it takes. Before anything is
  // written, make sure the free slots can take the whole message, so a
  // message is never left half queued.
  uint32_t free = 0, room = 0;
  // Counts the free slots and the message bytes that still fit in the open reliable packet, after
  // the length field they would need.
  for (uint32_t i = 0; i < g_p->slotCount; ++i) {
    const SLOT& s = g_p->sendSlots[i];
    if (!s.used)
      ++free;
    else if (s.lastSend == 0.0 && Reliable(Word(s.buffer)) &&
             Sequence(Word(s.buffer)) == g_p->reliableSendSequence && APROT_PACKET_SIZE - s.used > 2)
      room = APROT_PACKET_SIZE - s.used - 2;
  }
  const uint32_t partMax = uint32_t{APROT_PACKET_SIZE} - HEADER_SIZE - 2;  // message bytes a fresh packet carries
  // The division rounds up. If partMax were 1000, a 2500-byte message with 300 bytes of room would
  // leave 2200, and (2200 + 999) / 1000 gives 3 packets, so 3 free slots are required.
  if (bytes > room && (bytes - room + partMax - 1) / partMax > free) return 0;
  uint32_t done = 0;
  while (done < bytes) {
    SLOT* s = OpenSendSlot(g_p->reliableSendSequence, true);
    if (!s) return 0;
    const uint32_t rest = bytes - done;
    const uint32_t freeBytes = APROT_PACKET_SIZE - s->used;
    if (rest + 2 <= freeBytes) {
      Write16(s->buffer + s->used, rest + 2);
      std::memcpy(s->buffer + s->used + 2, data + done, rest);
      s->used += rest + 2;
      return 1;
    }
    // The field states everything that remains, not just this part; a length reaching past the
    // packet's end tells the receiver that the message goes on. With 10 bytes free and 20 to send,
    // this packet gets the field 22 and 8 bytes, the next one 14 and 12 bytes.
    if (freeBytes > 2) {
      const uint32_t part = APROT_PACKET_SIZE - 2 - s->used;
      Write16(s->buffer + s->used, rest + 2);
      std::memcpy(s->buffer + s->used + 2, data + done, part);
      s->used = APROT_PACKET_SIZE;
      done += part;
    }
    g_p->reliableSendSequence = NextSequence(g_p->reliableSendSequence);
  }
  return 1;
}

// ---- Sending.

// The next packet due, or null.
const uint8_t* NextPacket(uint32_t* size, uint16_t* word, double now) {
  SLOT* pick = nullptr;
  bool resend = false;
  // The first slot that qualifies wins: a new packet whose turn has come, or a reliable one whose
  // last sending is longer ago than both waits. With a round trip of 0.25 s that means after 0.25
  // s, with 0.03 s after 0.1 s.
  for (uint32_t i = 0; i < g_p->slotCount && !pick; ++i) {
    SLOT& s = g_p->sendSlots[i];
    if (!s.used) continue;
    const bool reliable = Reliable(Word(s.buffer));
    if (reliable && s.lastSend == 0.0 && s.creation == g_p->nextToSend) {
      pick = &s;
    } else if (reliable && s.lastSend != 0.0 && s.lastSend + RESEND_MIN < now &&
               s.lastSend + g_p->roundTrip < now) {
      pick = &s;
      resend = true;
    } else if (!reliable && s.creation == g_p->nextToSend) {
      pick = &s;
    }
  }
  if (!pick) return nullptr;
  const uint16_t plainWord = Word(pick->buffer);
  const uint8_t* out = pick->buffer;
  *size = pick->used;
  std::memcpy(g_p->scratch, pick->buffer, HEADER_SIZE);
  uint32_t packed = aprot_Compress(g_p->scratch + HEADER_SIZE, pick->buffer + HEADER_SIZE,
                                   pick->used - HEADER_SIZE);
  // The compressed form is used only when it is strictly smaller; a result of 0 counts as not
  // compressible.
  if (packed != 0 && packed < pick->used - HEADER_SIZE) {
    // Only the outgoing copy gets the compressed bit. The slot keeps the plain word, because the
    // peer clears the bit before it echoes the word in an acknowledgement.
    Write16(g_p->scratch + 1, plainWord | APROT_WORD_COMPRESSED);
    out = g_p->scratch;
    *size = packed + HEADER_SIZE;
  }
  *word = Word(out);
  const uint32_t sequence = Sequence(plainWord);
  if (!Reliable(plainWord)) {
    // The packet leaves before anything else is queued, so its buffer can
    // be freed now: the scratch copy or the slot's bytes are sent at once.
    if (out != g_p->scratch) {
      std::memcpy(g_p->scratch, pick->buffer, pick->used);
      out = g_p->scratch;
    }
    pick->used = 0;
    // A packet that has left must not be reopened. If its number is still the current one, move
    // on, or the next message would start a second packet under the same number.
    if (sequence == g_p->unreliableSendSequence)
      g_p->unreliableSendSequence = NextSequence(g_p->unreliableSendSequence);
  } else {
    pick->lastSend = now > 0.0 ? now : 1e-9;  // 0.0 means "never sent"
    if (sequence == g_p->reliableSendSequence)
      g_p->reliableSendSequence = NextSequence(g_p->reliableSendSequence);
  }
  // A resend has already had its turn, so counting it again would skip a packet that was never
  // sent.
  if (!resend) ++g_p->nextToSend;
  return out;
}

// ---- Receiving.

void RecordReceived(uint16_t word, uint32_t size, double now) {
  g_p->receiveHistory[g_p->receiveHistoryAt] = {word, size, now};
  g_p->receiveHistoryAt = (g_p->receiveHistoryAt + 1) % APROT_HISTORY;
}

// A reliable packet's messages must each end inside it, except a last one
// that runs on into the next packet.
bool ReliableWellFormed(const uint8_t* packet, uint32_t size) {
  uint32_t at = HEADER_SIZE;
  if (size <= HEADER_SIZE) return false;
  while (at < size) {
    if (at + 2 > size) return false;
    const uint32_t length = Read16(packet + at);
    if (length < 2) return false;  // acknowledgements travel only unreliably
    if (at + length > size) return true;
    at += length;
  }
  return true;
}

// Files a received data packet. 1 filed (or dropped as the rules say),
// 0 a protocol error.
int32_t StorePacket(const uint8_t* packet, uint32_t size, double now) {
  // Data that arrives after the connection ended has nowhere to go and is ignored without an
  // error.
  if (!packet || !g_p->receiveSlots) return 1;
  const uint16_t word = Word(packet);
  const uint32_t sequence = Sequence(word);
  if (Reliable(word)) {
    uint8_t ack[2];
    Write16(ack, word);
    // Already delivered, so the peer evidently missed the acknowledgement. It is sent again, or
    // the peer would go on resending.
    if (aprot_SequenceOlder(sequence, g_p->expectedReliable)) {
      QueueMessage(ack, 0, 0);
      return 1;
    }
    for (uint32_t i = 0; i < g_p->slotCount; ++i) {
      const SLOT& s = g_p->receiveSlots[i];
      if (s.used && Word(s.buffer) == word) {
        QueueMessage(ack, 0, 0);
        return 1;
      }
    }
    // Checked before acknowledging, so later reads can rely on each length field being whole and
    // at least 2.
    if (!ReliableWellFormed(packet, size)) return 0;
    SLOT* slot = nullptr;
    for (uint32_t i = 0; i < g_p->slotCount && !slot; ++i)
      if (!g_p->receiveSlots[i].used) slot = &g_p->receiveSlots[i];
    // Running out of receive slots counts as a protocol error, and the caller ends the connection.
    if (!slot) return 0;
    if (!QueueMessage(ack, 0, 0)) return 1;  // unacknowledged: the peer resends it
    std::memcpy(slot->buffer, packet, size);
    slot->used = size;
    slot->readPosition = HEADER_SIZE;
    slot->lastSend = now;
    return 1;
  }
  // An equal number is let through. The newest number starts at 0, and so does the peer's first
  // packet, which would otherwise be lost.
  if (aprot_SequenceOlder(sequence, g_p->newestUnreliable)) return 1;
  // Nothing is copied: the cursor assumes that the packet is the one lying in receiveBuffer.
  g_p->unreliableSize = size;
  g_p->unreliableRead = HEADER_SIZE;
  g_p->newestUnreliable = sequence;
  return 1;
}

// The next entry of the current unreliable packet: 1 a message, 2 an
// acknowledgement (handled here), 0 none left.
int32_t NextReceivedMessage(const uint8_t** message, uint32_t* length) {
  while (g_p->unreliableSize != 0) {
    const uint32_t at = g_p->unreliableRead;
    const uint32_t size = g_p->unreliableSize;
    if (at >= size) {
      g_p->unreliableSize = 0;
      return 0;
    }
    // A damaged entry discards the rest of the packet, while messages already delivered from it
    // stand.
    if (at + 2 > size) {
      ++g_p->dropped;
      g_p->unreliableSize = 0;
      return 0;
    }
    const uint32_t field = Read16(g_p->receiveBuffer + at);
    if (field == 0) {
      if (at + 4 > size) {
        ++g_p->dropped;
        g_p->unreliableSize = 0;
        return 0;
      }
      const uint16_t acked = Read16(g_p->receiveBuffer + at + 2);
      g_p->unreliableRead = at + 4;
      for (uint32_t i = 0; g_p->sendSlots && i < g_p->slotCount; ++i) {
        SLOT& s = g_p->sendSlots[i];
        // The whole word is compared, flags included, and the packet must have been sent, so an
        // acknowledgement cannot free one that is still being filled.
        if (s.used && Reliable(Word(s.buffer)) && s.lastSend != 0.0 && Word(s.buffer) == acked) {
          s.used = 0;
          break;
        }
      }
      continue;
    }
    if (field < 2 || at + field > size) {
      ++g_p->dropped;
      g_p->unreliableSize = 0;
      return 0;
    }
    *message = g_p->receiveBuffer + at + 2;
    *length = field - 2;
    g_p->unreliableRead = at + field;
    return 1;
  }
  return 0;
}

SLOT* HeldReliable(uint32_t sequence) {
  for (uint32_t i = 0; g_p->receiveSlots && i < g_p->slotCount; ++i) {
    SLOT& s = g_p->receiveSlots[i];
    if (s.used && Sequence(Word(s.buffer)) == sequence) return &s;
  }
  return nullptr;
}

// The message part at the read position of the held packet of sequence.
bool GetReliablePart(uint32_t sequence, const uint8_t** part, uint32_t* total, uint32_t* partLength) {
  // Total is the length left of the message from this packet on, partLength the share that lies in
  // this packet; they differ when the message runs on.
  SLOT* s = HeldReliable(sequence);
  if (!s || s->readPosition + 2 > s->used) return false;
  const uint32_t field = Read16(s->buffer + s->readPosition);
  *total = field - 2;
  const uint32_t inPacket = s->used - s->readPosition - 2;
  *partLength = *total < inPacket ? *total : inPacket;
  *part = s->buffer + s->readPosition + 2;
  return true;
}

void AdvanceReliable(uint32_t sequence) {
  SLOT* s = HeldReliable(sequence);
  if (!s) return;
  // For a message that runs on, the field leads past the packet's end, which frees the slot: at
  // position 40 of 50, a field of 22 gives 62. Otherwise the packet stays held for its next
  // message.
  s->readPosition += Read16(s->buffer + s->readPosition);
  if (s->readPosition >= s->used) {
    s->used = 0;
    g_p->expectedReliable = NextSequence(g_p->expectedReliable);
  }
}

// 1 a message, 0 none, -1 a protocol error (a message longer than the
// message buffer).
int32_t NextMessage(const uint8_t** message, uint32_t* length) {
  int32_t r;
  // The unreliable packet goes first, acknowledgements included, because its buffer is needed for
  // the next datagram; reliable packets have slots of their own.
  while ((r = NextReceivedMessage(message, length)) != 0)
    if (r == 1) return 1;
  const uint8_t* part;
  uint32_t total, partLength;
  if (!GetReliablePart(g_p->expectedReliable, &part, &total, &partLength)) return 0;
  if (total > APROT_MESSAGE_MAX) return -1;
  std::memcpy(g_p->messages, part, partLength);
  if (total <= partLength) {
    AdvanceReliable(g_p->expectedReliable);
    *message = g_p->messages;
    *length = total;
    return 1;
  }
  uint32_t joined = partLength;
  uint32_t sequence = g_p->expectedReliable;
  uint32_t last = sequence;
  // No read position moves while joining. If a part is still missing, the next call starts again
  // from the first packet.
  for (uint32_t packets = 1; joined < total; ++packets) {
    if (packets >= g_p->slotCount) return -1;  // could never be held at once
    sequence = NextSequence(sequence);
    uint32_t nextTotal, nextLength;
    if (!GetReliablePart(sequence, &part, &nextTotal, &nextLength)) return 0;  // not all here yet
    // The last packet may hold further messages behind this one, so only the bytes still needed
    // are taken; this also keeps the copy within the message buffer.
    uint32_t take = nextLength < total - joined ? nextLength : total - joined;
    std::memcpy(g_p->messages + joined, part, take);
    joined += take;
    last = sequence;
  }
  // Advancing also moves expectedReliable, so the loop counts with its own copy. The last packet
  // is freed only if nothing follows the message in it.
  for (uint32_t s = g_p->expectedReliable;; s = NextSequence(s)) {
    AdvanceReliable(s);
    if (s == last) break;
  }
  *message = g_p->messages;
  *length = total;
  return 1;
}

}  // namespace

// Compares across the wrap at 1024 by lifting the smaller number when they are more than 511
// apart. For 1020 and 3, the 3 becomes 1027 and 1020 is older. Numbers exactly 512 apart are older
// in neither direction.
int32_t aprot_SequenceOlder(uint32_t a, uint32_t b) {
  a %= SEQUENCE_COUNT;
  b %= SEQUENCE_COUNT;
  if (a > b && a - b > 511) b += SEQUENCE_COUNT;
  if (b > a && b - a > 511) a += SEQUENCE_COUNT;
  return a < b ? 1 : 0;
}

namespace {

int32_t Open(const HOST_SOCKADDR_IN* peer, uint8_t connectionId, uint32_t slotCount, uint16_t localPort,
             bool sharedPort) {
  if (!peer || slotCount == 0 || slotCount > 4096) return APROT_NULL;
  // The old connection has to be closed before the memset, which would otherwise wipe the pointers
  // and the socket still to be released.
  aprot_Close();
  std::memset(g_p, 0, sizeof *g_p);
  host_WSAStartup();
  // Set before anything can fail, so the aprot_Close on the failure path balances the socket
  // start-up.
  g_p->startedSockets = 1;
  g_p->peer = *peer;
  g_p->connectionId = connectionId & 0x7F;
  g_p->slotCount = slotCount;
  g_p->receiveBuffer = static_cast<uint8_t*>(mem_Alloc(nullptr, APROT_PACKET_SIZE, 8));
  g_p->sendSlots = AllocSlots(slotCount);
  g_p->receiveSlots = AllocSlots(slotCount);
  const int32_t opened =
      sharedPort ? udp_OpenForPeer(&g_p->socket, localPort, peer) : udp_Open(&g_p->socket, localPort);
  if (!g_p->receiveBuffer || !g_p->sendSlots || !g_p->receiveSlots || !opened) {
    aprot_Close();
    return APROT_FAILED;
  }
  udp_SetPeer(&g_p->socket, &g_p->peer);
  timer_Reset(&g_p->timer);
  // Set last, so a failed opening sends no disconnects. There is no handshake: the connection
  // counts as open before the peer has been heard, and since lastHeard is 0 on the fresh timer, a
  // time-out runs from here.
  g_p->connected = 1;
  return APROT_OK;
}

}  // namespace

int32_t aprot_Open(const HOST_SOCKADDR_IN* peer, uint8_t connectionId, uint32_t slotCount,
                   uint16_t localPort) {
  return Open(peer, connectionId, slotCount, localPort, false);
}

int32_t aprot_OpenShared(const HOST_SOCKADDR_IN* peer, uint8_t connectionId, uint32_t slotCount,
                         uint16_t sharedPort) {
  return Open(peer, connectionId, slotCount, sharedPort, true);
}

// The new connection is neither selected nor opened. The caller owns it until
// aprot_ConnectionDestroy.
APROT_CONNECTION* aprot_ConnectionCreate() {
  PROTOCOL* c = new PROTOCOL;
  std::memset(c, 0, sizeof *c);
  return reinterpret_cast<APROT_CONNECTION*>(c);
}

void aprot_ConnectionSelect(APROT_CONNECTION* connection) {
  g_p = connection ? reinterpret_cast<PROTOCOL*>(connection) : &g_own;
}

void aprot_ConnectionDestroy(APROT_CONNECTION* connection) {
  if (!connection) return;
  // Closing works on the selected connection, so the selection is switched for it and then
  // restored. If the destroyed one was selected, the program's own takes over and g_p never points
  // at freed memory.
  PROTOCOL* previous = g_p;
  g_p = reinterpret_cast<PROTOCOL*>(connection);
  aprot_Close();
  g_p = previous == reinterpret_cast<PROTOCOL*>(connection) ? &g_own : previous;
  delete reinterpret_cast<PROTOCOL*>(connection);
}

int32_t aprot_LocalAddress(HOST_SOCKADDR_IN* out) {
  if (!out || g_p->socket.socket == 0) return 0;
  return host_SocketName(g_p->socket.socket, out);
}

int32_t aprot_IsConnected() { return g_p->connected ? 1 : 0; }

// Only queues a copy, so the caller may reuse its buffer at once. Failure means that the message
// is too long for an unreliable packet or that the slots are full.
uint32_t aprot_Send(const void* data, uint32_t length, uint32_t flags) {
  if (!g_p->connected) return APROT_NOT_CONNECTED;
  if (!data) return APROT_NULL;
  if (length == 0) return APROT_EMPTY;
  return QueueMessage(static_cast<const uint8_t*>(data), length, flags) ? APROT_OK : APROT_FAILED;
}

uint32_t aprot_Flush() {
  if (!g_p->connected) return APROT_NOT_CONNECTED;
  // One time serves the whole flush: a packet stamped with it is not overdue against it, so no
  // packet goes out twice in one call.
  const double now = Now();
  udp_SetPeer(&g_p->socket, &g_p->peer);
  for (uint32_t i = 0; i < g_p->slotCount; ++i) {
    uint32_t size = 0;
    uint16_t word = 0;
    const uint8_t* packet = NextPacket(&size, &word, now);
    if (!packet) return APROT_OK;
    // The packet was already marked when it was picked, so after a failed send a reliable one
    // waits for its resend and an unreliable one is gone.
    if (!SendRaw(packet, size)) return APROT_FAILED;
    g_p->sendHistory[g_p->sendHistoryAt] = {word, size, now};
    g_p->sendHistoryAt = (g_p->sendHistoryAt + 1) % APROT_HISTORY;
  }
  return APROT_OK;
}

int32_t aprot_Receive(const uint8_t** message, uint32_t* length, double waitSeconds) {
  if (!message || !length) return APROT_NULL;
  double now = Now();
  if (g_p->lastPing + PING_INTERVAL < now) {
    // The peer returns these four bytes unchanged in its pong, so the round trip is measured on
    // this clock alone.
    float time = static_cast<float>(now);
    uint8_t tail[4];
    std::memcpy(tail, &time, 4);
    if (!SendControl(APROT_KIND_PING, tail)) return APROT_FAILED;
    g_p->lastPing = now;
  }
  if (g_p->connected && g_p->timeout != 0.0 && g_p->lastHeard + g_p->timeout < now) {
    SendDisconnects(APROT_DISCONNECTED);
    EndConnection();
    return APROT_TIMED_OUT;
  }
  if (waitSeconds > 0.0) udp_Wait(&g_p->socket, 1, waitSeconds);
  // Messages at hand are delivered before each read, since a read overwrites the unreliable packet
  // they may lie in. The pointer handed out is therefore good only until the next call.
  for (uint32_t reads = 0;; ++reads) {
    if (g_p->connected) {
      int32_t r = NextMessage(message, length);
      if (r == 1) return APROT_OK;
      if (r < 0) {
        SendDisconnects(APROT_PROTOCOL_ERROR);
        EndConnection();
        return APROT_PROTOCOL_ERROR;
      }
    }
    if (reads >= RECEIVE_READS_MAX || !g_p->receiveBuffer) return APROT_NOTHING;
    uint32_t size = APROT_PACKET_SIZE;
    if (!udp_Receive(&g_p->socket, g_p->receiveBuffer, &size)) {
      if (host_WSAGetLastError() == HOST_WSAEMSGSIZE) {  // longer than any packet: dropped
        ++g_p->dropped;
        continue;
      }
      return APROT_NOTHING;
    }
    now = Now();
    // A datagram from another address is skipped, and the peer address that the receive replaced
    // is put back.
    if (!SameAddress(g_p->socket.peer, g_p->peer)) {
      udp_SetPeer(&g_p->socket, &g_p->peer);
      continue;
    }
    g_p->unreliableSize = 0;
    uint8_t* packet = g_p->receiveBuffer;
    if (size < HEADER_SIZE) {
      ++g_p->dropped;
      continue;
    }
    if (!(packet[0] & 0x80)) continue;
    uint16_t word = Word(packet);
    switch (Kind(word)) {
      case APROT_KIND_CLOSE:
        if (g_p->connected) {
          SendDisconnects(APROT_CLOSED);
          EndConnection();
          return APROT_CLOSED;
        }
        break;
      case APROT_KIND_REQUEST:
        SendControl(APROT_KIND_REPLY, nullptr);
        g_p->lastHeard = now;
        break;
      case APROT_KIND_PING:
        if (size < CONTROL_SIZE) {
          ++g_p->dropped;
          break;
        }
        if (g_p->connected) SendControl(APROT_KIND_PONG, packet + 5);
        g_p->lastHeard = now;
        break;
      case APROT_KIND_PONG: {
        if (size < CONTROL_SIZE) {
          ++g_p->dropped;
          break;
        }
        if (g_p->connected) {
          float sent;
          std::memcpy(&sent, packet + 5, 4);
          double rtt = now - static_cast<double>(sent);
          g_p->roundTrip = rtt > 0.0 ? rtt : 0.0;  // a time ahead of ours (and NaN) gives 0
        }
        g_p->lastHeard = now;
        break;
      }
      case APROT_KIND_DISCONNECT:
        if (size < CONTROL_SIZE) {
          ++g_p->dropped;
          break;
        }
        if (g_p->connected) {
          // The peer's reason becomes the return value, so the caller sees why the other side
          // ended the connection.
          uint32_t reason;
          std::memcpy(&reason, packet + 5, 4);
          SendDisconnects(APROT_DISCONNECTED);
          EndConnection();
          return static_cast<int32_t>(reason);
        }
        break;
      case APROT_KIND_DATA: {
        if (word & APROT_WORD_COMPRESSED) {
          // Unpacked beside the receive buffer, because the compressed input occupies the place
          // where the plain bytes go.
          uint8_t plain[APROT_PAYLOAD_MAX];
          uint32_t n = aprot_Decompress(plain, sizeof plain, packet + HEADER_SIZE, size - HEADER_SIZE);
          if (n == 0) {
            ++g_p->dropped;
            break;
          }
          // With the bit cleared the word equals the one in the sender's slot, which
          // acknowledgements and the duplicate check depend on.
          word = static_cast<uint16_t>(word & ~APROT_WORD_COMPRESSED);
          Write16(packet + 1, word);
          std::memcpy(packet + HEADER_SIZE, plain, n);
          size = n + HEADER_SIZE;
        }
        if (size <= HEADER_SIZE) {
          ++g_p->dropped;
          break;
        }
        if (!StorePacket(packet, size, now)) {
          if (g_p->connected) SendDisconnects(APROT_PROTOCOL_ERROR);
          EndConnection();
          return APROT_PROTOCOL_ERROR;
        }
        g_p->lastHeard = now;
        // Duplicates are recorded too, as the statistics need them. The size here is the unpacked
        // one, while the send history holds sizes as transmitted; control packets enter neither.
        RecordReceived(word, size, now);
        break;
      }
      default:
        break;
    }
  }
}

// Zero, negative and NaN values switch the time-out off. Opening clears the setting, so it has to
// be made afterwards.
int32_t aprot_SetTimeout(double seconds) {
  g_p->timeout = seconds > 0.0 ? seconds : 0.0;
  return 0;
}

int32_t aprot_GetStats(APROT_STATS* out) {
  if (!out) return APROT_NULL;
  const double now = Now();
  APROT_STATS st{};
  st.roundTripMs = static_cast<uint32_t>(g_p->roundTrip * 1000.0);
  for (uint32_t i = 0; i < APROT_HISTORY; ++i) {
    // Sums the last second. Unused entries pass the test while the clock is below 1 s but add size
    // 0.
    if (!(g_p->sendHistory[i].time < now - 1.0)) st.bytesSent += g_p->sendHistory[i].size;
    if (!(g_p->receiveHistory[i].time < now - 1.0)) st.bytesReceived += g_p->receiveHistory[i].size;
  }
  auto prev = [](uint32_t i) { return i == 0 ? APROT_HISTORY - 1 : i - 1; };
  for (int pass = 0; pass < 2; ++pass) {
    const bool reliable = pass == 1;
    auto ofKind = [&](const HISTORY_ENTRY& e) {
      // A zeroed entry looks like an unreliable packet, so its size is tested as well; it can
      // never look reliable.
      return reliable ? Reliable(e.word) : (e.size != 0 && !Reliable(e.word));
    };
    uint32_t at = prev(g_p->receiveHistoryAt);
    bool found = false;
    for (uint32_t k = 0; k < APROT_HISTORY; ++k, at = prev(at))
      if (ofKind(g_p->receiveHistory[at])) {
        found = true;
        break;
      }
    if (!found) continue;
    uint32_t expected = Sequence(g_p->receiveHistory[at].word);
    at = prev(at);
    // Walks from the newest packet back, expecting each number to be one lower. After 7, an entry
    // 4 is compared with 6, 5 and 4 in turn, which counts two lost. A number that is not older
    // than expected counts as out of order. The step limit covers repeated comparisons too.
    for (uint32_t step = 0; step < APROT_HISTORY - 1; ++step) {
      const HISTORY_ENTRY& e = g_p->receiveHistory[at];
      if (!ofKind(e)) {
        at = prev(at);
        continue;
      }
      expected = (expected + SEQUENCE_COUNT - 1) % SEQUENCE_COUNT;
      const uint32_t seq = Sequence(e.word);
      if (expected == seq) {
        at = prev(at);
      } else if (aprot_SequenceOlder(seq, expected)) {
        ++st.lost;  // the same entry is compared again
      } else {
        ++st.outOfOrder;
        at = prev(at);
      }
    }
  }
  // Each copy counts its partners, so two packets with the same word add 2 and three add 6.
  for (uint32_t i = 0; i < APROT_HISTORY; ++i) {
    const HISTORY_ENTRY& a = g_p->receiveHistory[i];
    if (a.size == 0) continue;
    for (uint32_t j = 0; j < APROT_HISTORY; ++j)
      if (j != i && g_p->receiveHistory[j].size != 0 && g_p->receiveHistory[j].word == a.word) ++st.duplicates;
  }
  *out = st;
  return 0;
}

int32_t aprot_Close() {
  // The flush comes before the disconnects, because the peer stops taking data once it has read
  // one.
  if (g_p->connected) {
    aprot_Flush();
    SendDisconnects(APROT_DISCONNECTED);
    timer_Reset(&g_p->timer);
    // Linger a moment so the disconnects leave; bounded even when the time
    // source stands still.
    for (int i = 0; i < 3 && timer_Update(&g_p->timer) < CLOSE_LINGER; ++i) udp_Wait(&g_p->socket, 1, 0.1);
  }
  g_p->connected = 0;
  if (g_p->receiveBuffer) mem_Free(g_p->receiveBuffer);
  g_p->receiveBuffer = nullptr;
  FreeSlotArrays();
  udp_Close(&g_p->socket);
  // The flag makes a second close harmless to the socket library's start-up count, as the nulled
  // pointers do for the memory.
  if (g_p->startedSockets) udp_Cleanup();
  g_p->startedSockets = 0;
  g_p->unreliableSize = 0;
  return 0;
}

// The count outlives a close and starts again at 0 with the next opening.
uint32_t aprot_DroppedCount() { return g_p->dropped; }
