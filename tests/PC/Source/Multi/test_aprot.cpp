/*
 * Drives the one connection of the aprot module over UDP sockets, with a wire peer at the far end
 * that sends raw packets and reads what arrives. The fixture puts g_now in place of the clock, so
 * resends and time-outs come when a test moves the time. aprot_Send queues, aprot_Flush puts
 * packets on the wire for peer.Drain, and incoming packets take effect in aprot_Receive. A packet
 * starts with the identifier byte and a 16-bit word, low byte first: the sequence from bit 6 up,
 * 0x10 for reliable, the kind in the low bits.
 */
#include "PC/Source/Multi/aprot.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "PC/Source/Basic/Timer.h"
#include "PC/Source/Multi/aprot_Compress.h"
#include "PC/Source/Multi/udp.h"
#include "tests/support/AprotWirePeer.h"
#include "tests/support/LogCapture.h"

namespace {

double g_now = 100.0;
double FakeClock() { return g_now; }



class Aprot : public ::testing::Test {
 protected:
  void SetUp() override {
    g_now = 100.0;
    timer_UseSource(FakeClock);
    ASSERT_EQ(aprot_Open(&peer.address(), 5, 16, 0), APROT_OK);
  }
  void TearDown() override {
    // A clock that stands still would never let that tenth pass, so the real one must be back
    // before the close.
    timer_UseSource(nullptr);  // the close lingers a tenth of a real second
    aprot_Close();
  }
  // Receives until a message comes or nothing is left.
  int32_t Receive(Bytes* out, double wait = 0.2) {
    const uint8_t* m = nullptr;
    uint32_t len = 0;
    int32_t r = aprot_Receive(&m, &len, wait);
    if (r == APROT_OK && out) out->assign(m, m + len);
    return r;
  }
  WirePeer peer;
};

TEST_F(Aprot, LongReliableMessageIsSplitAndJoinedWhole) {
  Bytes msg = Pattern(3000, 1);
  ASSERT_EQ(aprot_Send(msg.data(), 3000, APROT_SEND_RELIABLE), APROT_OK);
  ASSERT_EQ(aprot_Flush(), APROT_OK);
  std::vector<Bytes> sent = peer.Drain();
  ASSERT_EQ(sent.size(), 3u);
  // A piece's length field is what remains of the message plus its own two bytes: 3000 + 2 = 3002,
  // then 3002 - 1395 = 1607, then 1607 - 1395 = 212 for the last 210 bytes.
  const uint32_t fields[3] = {3002, 1607, 212}, bytes[3] = {1395, 1395, 210};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(Rd16(sent[i].data() + 1), (i << 6) | 0x10 | 15);
    EXPECT_EQ(Rd16(sent[i].data() + 3), fields[i]);
    EXPECT_EQ(sent[i].size(), 5 + bytes[i]);
  }

  // The same packets come back last first: nothing until all three are in.
  Bytes got;
  peer.Send(sent[2]);
  EXPECT_EQ(Receive(&got), APROT_NOTHING);
  peer.Send(sent[1]);
  EXPECT_EQ(Receive(&got), APROT_NOTHING);
  peer.Send(sent[0]);
  ASSERT_EQ(Receive(&got), APROT_OK);
  EXPECT_EQ(got, msg);
  EXPECT_EQ(Receive(&got, 0.0), APROT_NOTHING);

  // Each was acknowledged in an unreliable packet.
  aprot_Flush();
  // An acknowledgement is a zero length field and then the header word of the packet it confirms,
  // so entries are four bytes wide and start after the 3-byte header.
  int acks = 0;
  for (const Bytes& d : peer.Drain())
    for (size_t at = 3; KindOf(d) == 15 && at + 4 <= d.size(); at += 4)
      if (Rd16(d.data() + at) == 0) ++acks;
  EXPECT_EQ(acks, 3);
}

TEST_F(Aprot, UnreliableLimitsAndSendResults) {
  // 1395 bytes plus 5 of header and length field fill a 1400-byte packet. An unreliable message is
  // not split, so one byte more is refused.
  Bytes fits = Pattern(1395, 2), over = Pattern(1396, 3);
  EXPECT_EQ(aprot_Send(fits.data(), 1395, 0), APROT_OK);
  EXPECT_EQ(aprot_Send(over.data(), 1396, 0), APROT_FAILED);
  EXPECT_EQ(aprot_Send(nullptr, 4, 0), APROT_NULL);
  EXPECT_EQ(aprot_Send(fits.data(), 0, 0), APROT_EMPTY);
  ASSERT_EQ(aprot_Flush(), APROT_OK);
  std::vector<Bytes> sent = peer.Drain();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].size(), 1400u);
  EXPECT_EQ(sent[0][0], 0x85);  // connection identifier with bit 7
}

TEST_F(Aprot, DuplicateIsStoredOnceAndAcknowledgedTwice) {
  Bytes p = DataPacket(0, true, {{1, 2, 3}});
  peer.Send(p);
  peer.Send(p);
  Bytes got;
  ASSERT_EQ(Receive(&got), APROT_OK);
  EXPECT_EQ(got, (Bytes{1, 2, 3}));
  EXPECT_EQ(Receive(&got, 0.05), APROT_NOTHING);
  aprot_Flush();
  // The second copy is not delivered but still acknowledged, because a sender that repeats a
  // packet may have missed the first acknowledgement.
  int acks = 0;
  for (const Bytes& d : peer.Drain())
    for (size_t at = 3; at + 4 <= d.size(); at += 4)
      if (Rd16(d.data() + at) == 0 && Rd16(d.data() + at + 2) == (0x10 | 15)) ++acks;
  EXPECT_EQ(acks, 2);
  APROT_STATS st{};
  ASSERT_EQ(aprot_GetStats(&st), 0);
  EXPECT_EQ(st.duplicates, 2u);
}

// Sequences have 10 bits and wrap at 1024, so age goes by the shorter way round: from 1000 to 5 is
// 29 steps forward, which makes 1000 the older, while from 5 to 1000 is 995.
TEST(AprotSequence, WindowRule) {
  EXPECT_TRUE(aprot_SequenceOlder(1000, 5));
  EXPECT_FALSE(aprot_SequenceOlder(5, 1000));
  EXPECT_TRUE(aprot_SequenceOlder(3, 4));
  EXPECT_FALSE(aprot_SequenceOlder(7, 7));
}

TEST_F(Aprot, ResendWaitsForTheLongerOfTenthAndRoundTrip) {
  const double rtts[] = {0.05, 0.3};
  // The carried time counts from the 100.0 of the opening: 0 - 0.05 = -0.05 in the first round
  // and, with the clock at 101.11, 1.11 - 0.3 = 0.81 in the second.
  for (double rtt : rtts) {
    // A pong sets the round-trip time to now minus the time it carries.
    float sent = static_cast<float>(g_now - 100.0 - rtt);
    uint32_t bits;
    std::memcpy(&bits, &sent, 4);
    peer.Send(Control(APROT_KIND_PONG, bits));
    Receive(nullptr);
    APROT_STATS st{};
    aprot_GetStats(&st);
    EXPECT_NEAR(st.roundTripMs, rtt * 1000, 2);

    Bytes msg = {9, 9, 9};
    ASSERT_EQ(aprot_Send(msg.data(), 3, APROT_SEND_RELIABLE), APROT_OK);
    aprot_Flush();
    ASSERT_EQ(peer.Drain().size(), 1u);
    // The first round waits 0.1 s and the second 0.3 s. The clock stops 0.01 s short of that,
    // where nothing may go out, then 0.01 s past it.
    const double wait = rtt > 0.1 ? rtt : 0.1;
    g_now += wait - 0.01;
    aprot_Flush();
    EXPECT_TRUE(peer.Drain(0.05).empty()) << rtt;
    g_now += 0.02;
    aprot_Flush();
    std::vector<Bytes> again = peer.Drain();
    ASSERT_EQ(again.size(), 1u) << rtt;
    // Acknowledging it frees the slot: no more resends.
    Bytes ack = {0x85};
    Put16(ack, 0 << 6 | 15);
    Put16(ack, 0);
    ack.push_back(again[0][1]);
    ack.push_back(again[0][2]);
    peer.Send(ack);
    Receive(nullptr);
    g_now += 1.0;
    aprot_Flush();
    EXPECT_TRUE(peer.Drain(0.05).empty());
  }
}

TEST_F(Aprot, PongFromTheFutureGivesZeroRoundTrip) {
  // The pong claims 50 s while the connection's time is 0, and the difference of -50 must come out
  // as zero.
  float ahead = static_cast<float>(50.0);
  uint32_t bits;
  std::memcpy(&bits, &ahead, 4);
  peer.Send(Control(APROT_KIND_PONG, bits));
  Receive(nullptr);
  APROT_STATS st{};
  aprot_GetStats(&st);
  EXPECT_EQ(st.roundTripMs, 0u);
}

TEST_F(Aprot, TimeOutEndsTheConnectionWithFourDisconnects) {
  g_now += 1000.0;  // with the time-out off, silence never ends it
  EXPECT_EQ(Receive(nullptr, 0.0), APROT_NOTHING);
  EXPECT_TRUE(aprot_IsConnected());
  peer.Drain(0.05);  // the ping

  // The ping renews the last contact, so the silence measured below is 6 s and not the 1000 s
  // before it.
  peer.Send(Control(APROT_KIND_PING, 0));
  EXPECT_EQ(Receive(nullptr), APROT_NOTHING);  // heard now
  aprot_SetTimeout(5.0);
  g_now += 6.0;
  EXPECT_EQ(Receive(nullptr, 0.0), APROT_TIMED_OUT);
  EXPECT_FALSE(aprot_IsConnected());
  int disconnects = 0;
  for (const Bytes& d : peer.Drain())
    if (KindOf(d) == APROT_KIND_DISCONNECT && d.size() == 9 && d[5] == 21) ++disconnects;
  EXPECT_EQ(disconnects, 4);
  Bytes msg = {1};
  EXPECT_EQ(aprot_Send(msg.data(), 1, 0), APROT_NOT_CONNECTED);
}

TEST_F(Aprot, PeerDisconnectAndCloseEndTheConnection) {
  peer.Send(Control(APROT_KIND_DISCONNECT, 40));
  EXPECT_EQ(Receive(nullptr), 40);
  EXPECT_FALSE(aprot_IsConnected());
  peer.Drain(0.05);
  ASSERT_EQ(aprot_Open(&peer.address(), 5, 16, 0), APROT_OK);
  Bytes close = {0x85, 0, 0};
  peer.Send(close);
  EXPECT_EQ(Receive(nullptr), APROT_CLOSED);
  int reason22 = 0;
  for (const Bytes& d : peer.Drain())
    if (KindOf(d) == APROT_KIND_DISCONNECT && d[5] == 22) ++reason22;
  EXPECT_EQ(reason22, 4);
}

TEST_F(Aprot, LossAndOrderInTheStatistics) {
  for (uint32_t seq : {10u, 11u, 13u}) peer.Send(DataPacket(seq, true, {{static_cast<uint8_t>(seq)}}));
  EXPECT_EQ(Receive(nullptr), APROT_NOTHING);  // held: sequence 0 is expected first
  APROT_STATS st{};
  ASSERT_EQ(aprot_GetStats(&st), 0);
  // Sequence 12 is the one missing between 11 and 13; starting at 10 is not counted as loss.
  EXPECT_EQ(st.lost, 1u);
  EXPECT_EQ(st.outOfOrder, 0u);
  EXPECT_EQ(st.bytesReceived, 3u * 6u);
}

TEST_F(Aprot, MalformedDatagramsAreDroppedAndCounted) {
  LogCapture log;
  const uint32_t before = aprot_DroppedCount();
  Bytes runsPast = DataPacket(0, false, {{1, 2}});
  runsPast[3] = 200;  // a length field past the end
  Bytes lengthOne = DataPacket(1, false, {});
  // A message's length counts its own two bytes, so 1 is too small to be one.
  Put16(lengthOne, 1);
  Bytes badPacked = {0x85};
  // The bit 0x20 marks packed data, and the flag byte calls for data that does not follow.
  Put16(badPacked, 2 << 6 | 0x20 | 15);
  badPacked.push_back(0x01);  // a flag byte alone
  std::vector<Bytes> hostile = {{0x85}, {0x85, 0x0F}, runsPast, lengthOne, badPacked,
                                Control(APROT_KIND_PONG, 0), Bytes(2000, 0xEE)};
  hostile[5].resize(6);  // a short pong
  for (const Bytes& d : hostile) peer.Send(d);
  Bytes got;
  while (Receive(&got, 0.1) == APROT_OK) {
  }
  EXPECT_GE(aprot_DroppedCount() - before, 6u);
  EXPECT_TRUE(aprot_IsConnected());
  // A good packet still comes through afterwards.
  peer.Send(DataPacket(3, false, {{7, 7}}));
  ASSERT_EQ(Receive(&got), APROT_OK);
  EXPECT_EQ(got, (Bytes{7, 7}));
}

// Reliable data cannot be skipped without a hole in the ordered stream, so the fault ends the
// connection, where an unreliable packet is just dropped.
TEST_F(Aprot, MalformedReliableDataIsAProtocolError) {
  Bytes bad = DataPacket(0, true, {{1, 2, 3}});
  Put16(bad, 0);  // an acknowledgement inside a reliable packet
  Put16(bad, 0);
  peer.Send(bad);
  EXPECT_EQ(Receive(nullptr), APROT_PROTOCOL_ERROR);
  EXPECT_FALSE(aprot_IsConnected());
}

TEST_F(Aprot, DatagramsFromOthersAreIgnored) {
  WirePeer stranger;
  stranger.Send(DataPacket(0, false, {{1}}));
  EXPECT_EQ(Receive(nullptr), APROT_NOTHING);
  peer.Send(DataPacket(0, false, {{2}}));
  Bytes got;
  ASSERT_EQ(Receive(&got), APROT_OK);
  EXPECT_EQ(got, Bytes{2});
}

// Two protocol ends cannot live in one process (one connection per
// program), so the far end here is the wire peer replaying what it got:
// messages of every size through both streams arrive whole and in order.
TEST_F(Aprot, ManyMessagesArriveOnceAndInOrder) {
  ASSERT_EQ(aprot_Open(&peer.address(), 5, 64, 0), APROT_OK);
  std::vector<Bytes> sent;
  for (uint32_t i = 0; i < 12; ++i) {
    // Sizes grow from 1 to 11 * 397 + 1 = 4368 bytes, so the longest needs four packets.
    sent.push_back(Pattern(1 + i * 397 % 5000, i));
    ASSERT_EQ(aprot_Send(sent.back().data(), static_cast<uint32_t>(sent.back().size()), APROT_SEND_RELIABLE),
              APROT_OK);
    if (i % 4 == 3) {
      aprot_Flush();
      // Mirror the data packets back, the newest first.
      std::vector<Bytes> wire = peer.Drain();
      // The echo fits because both directions number reliable packets from 0. Sent backwards, a
      // batch is held until its first packet is in; the clock stands still, so no resends mix in.
      for (auto it = wire.rbegin(); it != wire.rend(); ++it)
        if (KindOf(*it) == 15 && ((*it)[1] & 0x10)) peer.Send(*it);
    }
  }
  std::vector<Bytes> got;
  Bytes m;
  while (Receive(&m, 0.1) == APROT_OK) got.push_back(m);
  EXPECT_EQ(got, sent);
}

}  // namespace
