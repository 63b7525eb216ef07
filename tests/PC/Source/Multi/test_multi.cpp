/*
 * Runs the game's side of a network event at three levels: single calls on hand-made messages, a
 * join and lobby loop against a wire peer, and whole events against the kt_lobby server in a
 * process of its own. The multi functions work on globals, which the fixture prepares before a
 * test. In the larger tests the command line is parsed first, then multi_Update joins,
 * multi_LobbyLoop returns 1 when a race is set up and 0 at the end, and multi_Shutdown comes last.
 */
#include "PC/Source/Multi/multi.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <thread>
#include <string>
#include <vector>

#include "Host/Time/HostTime.h"
#include "PC/Source/Main/main_Databases.h"
#include "Source/g_draw_text.h"
#include "Source/g_main.h"
#include "Source/g_script.h"
#include "tests/support/AprotWirePeer.h"
#include "tests/support/LogCapture.h"

// The script interpreter's line entry, as the lobby hands it script lines:
// here it keeps the words it was given.
std::vector<std::string> g_scriptWords;
// The list must have a null after its argc words; without it an extra word is stored and the
// comparison in the test fails. Clearing first means that the last line alone is kept.
int script_LineExecute(void*, uint32_t, uint32_t argc, char** argv) {
  g_scriptWords.clear();
  for (uint32_t i = 0; i < argc; ++i) g_scriptWords.push_back(argv[i]);
  if (argv[argc] != nullptr) g_scriptWords.push_back("<unterminated list>");
  return 1;
}

namespace {

TRACK_INFO g_tracks[2];

class Multi : public ::testing::Test {
 protected:
  void SetUp() override {
    std::memset(&event_State, 0, sizeof event_State);
    std::memset(event_Drivers, 0, sizeof event_Drivers);
    for (uint32_t k = 0; k < EVENT_DRIVERS; ++k) event_State.slots[k] = &event_Drivers[k];
    std::memset(g_tracks, 0, sizeof g_tracks);
    // A track identifier has the location in the high half and the track in the low. Location 2
    // with track 4 is found at index 0, 5 with 1 at index 1, and other pairs are not found.
    g_tracks[0].trackId = 2 << 16 | 4;
    g_tracks[1].trackId = 5 << 16 | 1;
    main_Databases.tracks = g_tracks;
    main_Databases.trackCount = 2;
    game_Globals.flags = 0;
    // Of multi_State just these three fields are set; the others keep what an earlier test in the
    // same process left.
    multi_State.rate = 10;
    multi_State.serverMaxRate = 160;
    multi_State.predict = 2;
  }
  void TearDown() override {
    main_Databases.tracks = nullptr;
    main_Databases.trackCount = 0;
    game_Globals.argCount = 0;
    game_Globals.args = nullptr;
  }
  void Args(std::vector<std::string> words) {
    // words_ owns the characters and must be filled before their addresses are taken, since
    // changing it later could leave ptrs_ dangling. No null ends the list, so argCount is its
    // bound.
    words_ = std::move(words);
    ptrs_.clear();
    for (auto& w : words_) ptrs_.push_back(w.data());
    game_Globals.argCount = static_cast<int32_t>(ptrs_.size());
    game_Globals.args = ptrs_.data();
  }
  std::vector<std::string> words_;
  std::vector<char*> ptrs_;
};

TEST_F(Multi, Switches) {
  // An address of 255 characters is taken; one more is refused and leaves the network flag clear.
  // The upper-case switch shows that case is ignored.
  Args({"game", "-ADDRESS", std::string(255, 'a'), "-gamemasterid", "123", "-password", "pw"});
  EXPECT_EQ(multi_ParseCommandLine(), 1);
  EXPECT_EQ(std::strlen(multi_State.serverAddress), 255u);
  EXPECT_TRUE(game_Globals.flags & GAME_FLAG_NETWORK);
  EXPECT_EQ(multi_State.gameMasterId, 123u);
  EXPECT_STREQ(multi_State.password, "pw");

  game_Globals.flags = 0;
  // With no word after it, -gamemasterid gives 0 and does not keep the 123 from before. The result
  // is still 1; 0 comes from the program name alone.
  Args({"game", "-address", std::string(256, 'a'), "-gamemasterid"});
  EXPECT_EQ(multi_ParseCommandLine(), 1);
  EXPECT_FALSE(game_Globals.flags & GAME_FLAG_NETWORK);
  EXPECT_EQ(multi_State.gameMasterId, 0u);
  EXPECT_EQ(multi_State.rate, 10u);
  EXPECT_EQ(multi_State.predict, 2u);
  Args({"game"});
  EXPECT_EQ(multi_ParseCommandLine(), 0);
}

TEST_F(Multi, ChatCommands) {
  // This makes 160 a valid rate that the server does not allow, which has an answer of its own.
  multi_State.serverMaxRate = 80;
  struct Case {
    const char* text;
    int32_t command;
    const char* answer;
  } cases[] = {
      {"/RATE 20", 1, "Rate changed to: 20"},
      {"/rates 20", 0, nullptr},
      {"hello", 0, nullptr},
      {"/rate 15", 1, "Invalid rate! Valid values are: 1, 5, 10, 20, 40, 80, 160"},
      {"/rate 160", 1, "Invalid rate! Server maxrate: 80"},
      {"/rate", 1, "Current rate: 20"},
      {"/predict", 1, "Current predict value: 2 (default 2)"},
      {"/predict 6", 1, "Predict value changed to: 6 (default 2)"},
      {"/predict x", 1, "Invalid predict value! Valid range is: 1 - 6"},
      {"/predict 7", 1, "Invalid predict value! Valid range is: 1 - 6"},
  };
  // The cases share one state, so their order counts: "/rate" answers 20 because the first case
  // set it, and refused values change nothing. The newest message is in slot 0.
  for (const Case& c : cases) {
    EXPECT_EQ(multi_ChatCommand(c.text), c.command) << c.text;
    if (c.answer) {
      EXPECT_STREQ(draw_Messages[0].text, c.answer) << c.text;
    }
  }
  EXPECT_EQ(multi_State.rate, 20u);
  EXPECT_EQ(multi_State.predict, 6u);
}

std::vector<uint8_t> RaceSetup(uint8_t players, uint8_t maxRate, uint8_t location, uint8_t track) {
  // The ten head bytes are the type, option bits, local player's index, server's maximum rate,
  // player count, laps, location, track, light and number of humans. One record for each player
  // follows.
  std::vector<uint8_t> m = {LOBBY_MSG_RACE_SETUP, 0x04 | 0x80, 1, maxRate, players, 3, location, track, 2, 1};
  for (uint8_t i = 0; i < players; ++i) {
    uint8_t r[LOBBY_RACE_PLAYER_SIZE] = {};
    std::memset(r, 'A' + i, 20);  // no terminator inside the field: cut at 19
    r[20] = 0xFF;
    r[21] = static_cast<uint8_t>(10 + i);
    r[22] = 2;
    r[23] = 4;
    m.insert(m.end(), r, r + sizeof r);
  }
  return m;
}

TEST_F(Multi, RaceSetup) {
  LogCapture log;
  std::vector<uint8_t> m = RaceSetup(3, 5, 2, 4);
  ASSERT_EQ(multi_HandleRaceSetup(m.data(), uint32_t(m.size())), 1);
  EXPECT_EQ(multi_State.rate, 5u);  // lowered to the server's maximum
  EXPECT_EQ(event_State.raceCars, 3);
  EXPECT_EQ(event_State.laps, 3);
  EXPECT_EQ(event_State.light, 2);
  EXPECT_EQ(event_State.humans, 1);
  EXPECT_EQ(event_State.raceOptions, RACE_OPTION_REVERSE | RACE_OPTION_DAMAGE);
  EXPECT_EQ(game_Globals.prefs.trackIndex, 0u);
  EXPECT_EQ(event_Drivers[1].computer, 0u);  // the local player
  EXPECT_EQ(event_Drivers[0].computer, 1u);
  EXPECT_EQ(event_Drivers[2].driverId, EVENT_DRIVER_HUMAN + 2);
  EXPECT_EQ(event_Drivers[2].car, 12);
  EXPECT_EQ(event_Drivers[2].flags, 1u);
  EXPECT_EQ(std::strlen(multi_PlayerName(1)), 19u);
  EXPECT_EQ(event_State.savedSlots[2], &event_Drivers[2]);

  // Nine players: only the option bits and the local index change.
  event_State.laps = 77;
  m = RaceSetup(9, 160, 2, 4);
  m[1] = 0;
  m[2] = 4;
  EXPECT_EQ(multi_HandleRaceSetup(m.data(), uint32_t(m.size())), 0);
  EXPECT_TRUE(log.contains("Number of race players too high !!!"));
  // The message carries 3 laps, so the 77 still standing proves that the refusal came before the
  // race data was stored.
  EXPECT_EQ(event_State.laps, 77);
  EXPECT_EQ(event_State.raceOptions, 0u);
  EXPECT_EQ(multi_State.localIndex, 4u);

  m = RaceSetup(2, 160, 3, 3);
  EXPECT_EQ(multi_HandleRaceSetup(m.data(), uint32_t(m.size())), 0);
  EXPECT_TRUE(log.contains("Server track not found!"));
  m = RaceSetup(2, 160, 2, 4);
  m.resize(30);  // shorter than its players
  EXPECT_EQ(multi_HandleRaceSetup(m.data(), uint32_t(m.size())), 0);
}

TEST_F(Multi, QueuedMessagesFillTheEventState) {
  const uint8_t select[] = {LOBBY_MSG_SELECT_TRACK, 5, 1};
  multi_ApplyMessage(select, sizeof select);
  EXPECT_EQ(event_State.location, 5);
  EXPECT_EQ(game_Globals.prefs.trackIndex, 1u);
  uint8_t cars[LOBBY_CAR_LIST_SIZE] = {LOBBY_MSG_CAR_LIST, 3, 7, 8, 9};
  multi_ApplyMessage(cars, sizeof cars);
  EXPECT_EQ(event_State.carPoolCount, 3);
  EXPECT_EQ(event_State.carPool[2], 9);

  // The driver count is in byte 2 and the split level in byte 4; the records begin at byte 6.
  std::vector<uint8_t> list = {LOBBY_MSG_PLAYER_LIST, 0, 2, 0, 1, 0};
  for (int i = 0; i < 2; ++i) {
    uint8_t r[LOBBY_PLAYER_RECORD_SIZE] = {};
    std::snprintf(reinterpret_cast<char*>(r), 20, "Driver%d", i);
    r[20] = 40;  // score
    r[28] = 0x10;  // last time 16
    r[36] = 0x21;  // first stage time 33
    list.insert(list.end(), r, r + sizeof r);
  }
  multi_ApplyMessage(list.data(), uint32_t(list.size()));
  EXPECT_EQ(event_State.drivers, 2);
  EXPECT_EQ(event_State.splitLevel, 1);
  EXPECT_EQ(event_Drivers[1].score, 40);
  EXPECT_EQ(event_Drivers[1].lastTime, 16u);
  EXPECT_EQ(event_Drivers[1].stageTimes[0], 33u);
  EXPECT_EQ(event_Drivers[0].computer, 0u);
  EXPECT_STREQ(game_Globals.prefs.playerName[1], "Driver1");

  // A list that claims more drivers than it carries takes what it has.
  list[2] = 16;
  multi_ApplyMessage(list.data(), uint32_t(list.size()));
  EXPECT_EQ(event_State.drivers, 2);

  // A script line of words runs through the script interpreter.
  const uint8_t line[] = {LOBBY_MSG_SCRIPT_LINE, 'l', 'a', 'p', 's', 0, '4', 0, 0};
  // A zero ends each word and an empty word ends the line.
  multi_ApplyMessage(line, sizeof line);
  EXPECT_EQ(g_scriptWords, (std::vector<std::string>{"laps", "4"}));
  // The array stops at the last letter, so the reader has to go by the given size and end the word
  // itself.
  const uint8_t unterminated[] = {LOBBY_MSG_SCRIPT_LINE, 'l', 'a', 'p', 's'};
  multi_ApplyMessage(unterminated, sizeof unterminated);  // read inside its bytes
  EXPECT_EQ(g_scriptWords, (std::vector<std::string>{"laps"}));

  uint8_t info[LOBBY_PLAYER_INFO_SIZE];
  std::snprintf(multi_State.lobbyName, sizeof multi_State.lobbyName, "Racer");
  multi_State.gameMasterId = 0x01020304;
  event_State.raceOptions = RACE_OPTION_WEATHER;
  multi_BuildPlayerInfo(info);
  EXPECT_EQ(info[0], LOBBY_MSG_PLAYER_INFO);
  EXPECT_EQ(info[1], 0x08);
  // The identifier lies low byte first in bytes 14 to 17, so 0x01020304 starts with 0x04, and the
  // name follows at 18.
  EXPECT_EQ(info[14], 0x04);
  EXPECT_STREQ(reinterpret_cast<char*>(info + 18), "Racer");
}

// The game's side against a server on the wire: the join, then the lobby
// loop's queue, commit and race set-up.
TEST_F(Multi, JoinAndLobbyLoopAgainstAServer) {
  WirePeer server;
  char address[64];
  std::snprintf(address, sizeof address, "127.0.0.1:%u", unsigned(__builtin_bswap16(server.address().port)));
  Args({"game", "-address", address, "-gamemasterid", "7", "-password", "letmein"});
  multi_ParseCommandLine();
  ASSERT_TRUE(game_Globals.flags & GAME_FLAG_NETWORK);

  // The server's answers, once the join has arrived.
  uint32_t serverReliable = 0;
  // Packets are numbered from 0 without a gap, since the game holds a reliable packet until those
  // before it have come. The thread below uses the counter first and this one only after the join,
  // so they never touch it together.
  auto reliable = [&](const Bytes& message) {
    server.Send(DataPacket(serverReliable++, true, {message}));
  };
  // multi_Update does not report the join until it is answered, so the answer must come from
  // another thread.
  std::thread answer([&] {
    for (int tries = 0; tries < 50; ++tries) {
      for (const Bytes& d : server.Drain(0.1)) {
        // Passes over pings and acknowledgements to find the join, which is reliable data. Its
        // type is at byte 5, after header and length field, and the password five bytes further
        // on.
        if (KindOf(d) != 15 || !(d[1] & 0x10) || d.size() < 5 + LOBBY_JOIN_SIZE) continue;
        EXPECT_EQ(d[5], LOBBY_MSG_JOIN);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(d.data() + 10)), "letmein");
        Bytes joined(LOBBY_JOINED_SIZE, 0);
        joined[0] = LOBBY_MSG_JOINED;
        joined[1] = 1;
        std::memcpy(joined.data() + 2, "TheDriver", 9);
        reliable(joined);
        return;
      }
    }
  });
  ASSERT_EQ(multi_Update(), 1u);
  answer.join();
  EXPECT_STREQ(multi_State.lobbyName, "TheDriver");

  // The three messages go out before the loop starts and are taken in order: the track, the
  // commit, and the race set-up, which makes the loop return 1.
  reliable({LOBBY_MSG_SELECT_TRACK, 5, 1});
  reliable({LOBBY_MSG_COMMIT});
  Bytes setup = RaceSetup(2, 160, 5, 1);
  reliable(setup);
  EXPECT_EQ(multi_LobbyLoop(), 1);
  EXPECT_EQ(event_State.location, 5);
  EXPECT_EQ(event_State.raceCars, 2);
  // The commit was answered with the player information.
  bool info = false;
  // A packet may hold several messages, so the walk starts after the 3-byte header and steps by
  // the length field, which counts its own two bytes. The type is at + 2 and the name 18 bytes
  // after it.
  for (const Bytes& d : server.Drain(0.1))
    for (size_t at = 3; KindOf(d) == 15 && (d[1] & 0x10) && at + 2 < d.size(); at += Rd16(d.data() + at))
      if (d[at + 2] == LOBBY_MSG_PLAYER_INFO) info = std::string(reinterpret_cast<const char*>(d.data() + at + 2 + 18)) == "TheDriver";
  EXPECT_TRUE(info);

  // The server disconnecting ends the lobby and the game.
  server.Send(Control(APROT_KIND_DISCONNECT, APROT_DISCONNECTED));
  EXPECT_EQ(multi_LobbyLoop(), 0);
  EXPECT_TRUE(game_Globals.flags & GAME_FLAG_QUIT);
  EXPECT_EQ(multi_Shutdown(), 1);
  EXPECT_STREQ(game_Globals.prefs.playerName[0], "TheDriver");
}

}  // namespace

namespace {

// The game's side of a whole lobby event against kt_lobby: join, event
// set-up, and for each race the set-up, a race that keeps the connection
// alive, and the way back into the lobby; the server ends it by
// disconnecting. Returns the races run, or -1.
int PlayLobbyEvent(const char* address, int chatPerFrame = 0, APROT_STATS* stats = nullptr) {
  char addressArg[64];
  std::snprintf(addressArg, sizeof addressArg, "%s", address);
  char* args[] = {const_cast<char*>("game"), const_cast<char*>("-address"), addressArg,
                  const_cast<char*>("-password"), const_cast<char*>("open sesame"), nullptr};
  game_Globals.argCount = 5;
  game_Globals.args = args;
  // Cleared so that the quit flag tested at the end can come from this event alone.
  game_Globals.flags = 0;
  multi_ParseCommandLine();
  if (multi_Update() != 1) return -1;
  int races = 0;
  while (multi_LobbyLoop() == 1) {
    ++races;
    multi_SendChat("good luck");
    // The race: the connection is kept alive, what the server sends waits.
    for (int frame = 0; frame < 30; ++frame) {
      // A result of 0 means that the connection still stands. Thirty frames of 10 ms make a race
      // of about 0.3 s.
      if (multi_Update() != 0) return -1;
      for (int k = 0; k < chatPerFrame; ++k) {
        static int said = 0;
        char line[32];
        std::snprintf(line, sizeof line, "line %d", ++said);
        multi_SendChat(line);
      }
      Sleep(10);
    }
  }
  if (stats) aprot_GetStats(stats);
  multi_Shutdown();
  // The argument array is local, so the global must not keep its address.
  game_Globals.args = nullptr;
  game_Globals.argCount = 0;
  return (game_Globals.flags & GAME_FLAG_QUIT) ? races : -1;
}

std::string LobbyPath() {
  char self[4096];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return "kt_lobby";
  self[n] = '\0';
  std::string path(self);
  // Keeps the directory with its slash, so the server used is the one beside this test program.
  return path.substr(0, path.rfind('/') + 1) + "kt_lobby";
}

uint16_t FreePort() {
  // Port 0 lets the system pick a free port; the socket is closed again so that the server can
  // bind it.
  UDP_SOCKET s{};
  udp_Open(&s, 0);
  HOST_SOCKADDR_IN a{};
  host_SocketName(s.socket, &a);
  udp_Close(&s);
  return __builtin_bswap16(a.port);
}

TEST_F(Multi, TwoGamesGoThroughAWholeLobbyEventWithTheServer) {
  const uint16_t port = FreePort();
  char portText[16], output[] = "/tmp/kt-lobby-XXXXXX";
  std::snprintf(portText, sizeof portText, "%u", port);
  const int out = mkstemp(output);
  ASSERT_GE(out, 0);
  const std::string lobby = LobbyPath();
  pid_t server = fork();
  if (server == 0) {
    dup2(out, 1);
    // execl returns only on failure. _exit then ends the child without running the test program's
    // own exit work, and 127 fails the status check below.
    execl(lobby.c_str(), "kt_lobby", "--port", portText, "--players", "2", "--password", "open sesame", "--races",
          "2", "--location", "2", "--track", "4", "--timeout", "60", static_cast<char*>(nullptr));
    _exit(127);
  }
  Sleep(200);  // the server is listening
  char address[32];
  std::snprintf(address, sizeof address, "127.0.0.1:%u", port);
  pid_t second = fork();
  // A program holds one connection, so the second game is a forked copy, made before this process
  // joins. Its outcome comes back as the exit status.
  if (second == 0) _exit(PlayLobbyEvent(address) == 2 ? 0 : 1);
  EXPECT_EQ(PlayLobbyEvent(address), 2);
  int status = 0;
  waitpid(second, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  waitpid(server, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  std::string log;
  char buffer[4096];
  // The server wrote through a copy of this descriptor, which shares the file position, so reading
  // has to go back to the start. Its exit was awaited first, so the output is complete.
  lseek(out, 0, SEEK_SET);
  for (ssize_t n; (n = read(out, buffer, sizeof buffer)) > 0;) log.append(buffer, n);
  close(out);
  unlink(output);
  for (const char* step : {"player 1 joined", "player 2 joined", "event set up for 2 players", "race 1 set up",
                           "chat from player 1: good luck", "race 2 done, every player is back", "event complete"})
    EXPECT_NE(log.find(step), std::string::npos) << step << "\n" << log;
}

TEST_F(Multi, AWrongPasswordIsRefused) {
  const uint16_t port = FreePort();
  char portText[16];
  std::snprintf(portText, sizeof portText, "%u", port);
  const std::string lobby = LobbyPath();
  pid_t server = fork();
  if (server == 0) {
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    execl(lobby.c_str(), "kt_lobby", "--port", portText, "--players", "1", "--password", "right", "--timeout", "5",
          static_cast<char*>(nullptr));
    _exit(127);
  }
  Sleep(200);
  char address[32];
  std::snprintf(address, sizeof address, "127.0.0.1:%u", port);
  LogCapture log;
  // The server wants "right" and the game sends "open sesame", so the join fails and no race is
  // run.
  EXPECT_EQ(PlayLobbyEvent(address), -1);
  EXPECT_TRUE(log.contains("The server refused to take part"));
  for (const auto& line : log.all()) EXPECT_EQ(line.find("open sesame"), std::string::npos);
  int status = 0;
  waitpid(server, &status, 0);
}

}  // namespace

namespace {

// Run by tools/net_lossy_test.sh inside a network namespace whose datagrams
// are dropped at random: two games go through three races with a server in
// another namespace, chatting all the while.
TEST_F(Multi, AcrossALossyNetwork) {
  const char* address = std::getenv("KT_LOBBY_ADDRESS");
  if (!address) GTEST_SKIP() << "run by tools/net_lossy_test.sh";
  pid_t second = fork();
  if (second == 0) _exit(PlayLobbyEvent(address, 2) == 3 ? 0 : 1);
  APROT_STATS stats{};
  // Two lines a frame make 30 * 2 = 60 chat lines in a race and 180 in three, besides the
  // greeting.
  EXPECT_EQ(PlayLobbyEvent(address, 2, &stats), 3);
  int status = 0;
  waitpid(second, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // The figures are printed and not checked, since the loss is random.
  std::printf("protocol statistics of one game: round trip %u ms, lost %u, out of order %u, duplicates %u\n",
              stats.roundTripMs, stats.lost, stats.outOfOrder, stats.duplicates);
}

}  // namespace
