/*
 * Runs a lobby for a fixed number of players over UDP, from joining to the last race. One loop
 * waits briefly, turns new senders into players, handles their messages and then moves the event
 * on: set up the event once all have joined, start a race once all have sent their information,
 * start the next or finish once all are back. Messages change the players' stages, and the loop
 * decides by counting those stages. The protocol code works on one selected connection at a time,
 * so each use selects a connection and clears the selection afterwards.
 */
#include "tools/lobby/LobbyServer.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "Host/Time/HostTime.h"
#include "PC/Source/Multi/aprot.h"
#include "PC/Source/Multi/multi.h"
#include "PC/Source/Multi/udp.h"

namespace {

// A player goes from JOINING to SET_UP when its join is accepted, then alternates between RACING
// and BACK with each race. GONE is final.
enum PLAYER_STAGE { JOINING, SET_UP, RACING, BACK, GONE };

// Copied freely into the player list, so it doesn't free its connection; lobby_Serve destroys them
// all at the end.
struct Player {
  APROT_CONNECTION* connection = nullptr;
  HOST_SOCKADDR_IN address{};
  PLAYER_STAGE stage = JOINING;
  std::string name;
  uint8_t info[LOBBY_PLAYER_INFO_SIZE] = {};
  bool hasInfo = false;
  DWORD lastCommit = 0;
};

// Players are never erased, so an index stays valid as the player's number, shown as index + 1.
// options is a reference and must outlive the server.
struct Server {
  const LOBBY_SERVER_OPTIONS& options;
  void (*print)(const char*);
  UDP_SOCKET listener{};
  std::vector<Player> players;
  uint32_t racesDone = 0;

  // The format is argument 2 because the hidden this pointer counts as the first. Lines longer
  // than 511 characters are cut.
  void Say(const char* format, ...) __attribute__((format(printf, 2, 3))) {
    char line[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    print(line);
  }

  // Leaves no connection selected, so a caller in the middle of working on one must select it
  // again.
  void Send(Player& p, const void* m, uint32_t length) {
    aprot_ConnectionSelect(p.connection);
    aprot_Send(m, length, APROT_SEND_RELIABLE);
    aprot_Flush();
    aprot_ConnectionSelect(nullptr);
  }

  // The sender of a datagram on the listener becomes a player (while there
  // is room); its first datagram is dropped: the game resends its join,
  // which then reaches the player's own socket.
  void Accept() {
    // At most 64 datagrams a pass, so a busy listener can't keep the loop from serving the players
    // already in.
    for (int i = 0; i < 64; ++i) {
      uint8_t buffer[APROT_PACKET_SIZE];
      uint32_t size = sizeof buffer;
      if (!udp_Receive(&listener, buffer, &size)) return;
      // Copied at once, because the next receive may replace the peer.
      const HOST_SOCKADDR_IN from = listener.peer;
      bool known = false;
      for (const Player& p : players) known = known || (p.address.port == from.port && p.address.address == from.address);
      // Once the lobby is full, new senders are ignored. Players who are gone still take up a
      // place.
      if (known || players.size() >= options.players) continue;
      Player p;
      p.address = from;
      p.connection = aprot_ConnectionCreate();
      aprot_ConnectionSelect(p.connection);
      const int32_t r = aprot_OpenShared(&from, 0, MULTI_PROTOCOL_SLOTS, options.port);
      aprot_SetTimeout(90.0);
      aprot_ConnectionSelect(nullptr);
      if (r != APROT_OK) {
        aprot_ConnectionDestroy(p.connection);
        Say("lobby: could not open a connection for a new player");
        continue;
      }
      players.push_back(p);
    }
  }

  // Both buffers must hold n readable bytes; the comparison doesn't stop at a terminator.
  static bool SameSecret(const char* a, const char* b, size_t n) {
    uint8_t diff = 0;  // compares every byte, whatever matches first
    for (size_t i = 0; i < n; ++i) diff |= static_cast<uint8_t>(a[i] ^ b[i]);
    return diff == 0;
  }

  void Handle(uint32_t index, const uint8_t* m, uint32_t length) {
    Player& p = players[index];
    switch (m[0]) {
      case LOBBY_MSG_JOIN: {
        // A repeated join is ignored, so an accepted player can't be renamed or set back.
        if (length < LOBBY_JOIN_SIZE || p.stage != JOINING) return;
        char password[MULTI_PASSWORD_SIZE] = {};
        std::memcpy(password, m + 5, MULTI_PASSWORD_SIZE);
        password[MULTI_PASSWORD_SIZE - 1] = '\0';
        // Zero-filled and compared in full, so the bytes after the password's terminator must be
        // zero in the message as well.
        char expected[MULTI_PASSWORD_SIZE] = {};
        std::snprintf(expected, sizeof expected, "%s", options.password.c_str());
        // Low byte first: 78 56 34 12 gives 0x12345678. The top byte is cast before the shift,
        // since as a signed int it could overflow.
        const uint32_t id = m[1] | m[2] << 8 | m[3] << 16 | static_cast<uint32_t>(m[4]) << 24;
        // A gameMasterId of 0 in the options accepts any id.
        const bool ok = SameSecret(password, expected, sizeof expected) &&
                        (options.gameMasterId == 0 || id == options.gameMasterId);
        uint8_t joined[LOBBY_JOINED_SIZE] = {LOBBY_MSG_JOINED, static_cast<uint8_t>(ok ? 1 : 0)};
        char name[MULTI_NAME_SIZE];
        std::snprintf(name, sizeof name, "Player %u", index + 1);
        std::memcpy(joined + 2, name, std::strlen(name));
        // The answer goes out in both cases, with 1 or 0 in its second byte, so a refused player
        // learns of it before being marked GONE. That mark then ends the whole event in
        // lobby_Serve.
        Send(p, joined, sizeof joined);
        if (!ok) {
          Say("lobby: player %u refused (wrong password or game master)", index + 1);
          p.stage = GONE;
          return;
        }
        p.name = name;
        p.stage = SET_UP;
        Say("lobby: player %u joined as \"%s\"", index + 1, name);
        return;
      }
      case LOBBY_MSG_PLAYER_INFO:
        if (length < LOBBY_PLAYER_INFO_SIZE) return;
        std::memcpy(p.info, m, LOBBY_PLAYER_INFO_SIZE);
        p.hasInfo = true;
        // The same message has two meanings: from a racing player it says the race is over for it,
        // otherwise it just delivers its information.
        if (p.stage == RACING) {
          p.stage = BACK;
          Say("lobby: player %u is back in the lobby", index + 1);
        } else {
          Say("lobby: player %u information: location %u track %u rate %u name \"%.20s\"", index + 1, m[3], m[4],
              m[2], reinterpret_cast<const char*>(m + 18));
        }
        return;
      case LOBBY_MSG_CHAT: {
        char text[MULTI_SLOT_SIZE + 1] = {};
        // Service drops empty messages, so length - 1 can't wrap. The buffer has one zero byte
        // more than the longest copy, which ends the text.
        std::memcpy(text, m + 1, length - 1 < MULTI_SLOT_SIZE ? length - 1 : MULTI_SLOT_SIZE);
        Say("lobby: chat from player %u: %s", index + 1, text);
        return;
      }
      default:
        Say("lobby: player %u sent a message of type %u", index + 1, m[0]);
        return;
    }
  }

  // Services every connection once; a player whose connection ended is gone.
  void Service() {
    for (uint32_t i = 0; i < players.size(); ++i) {
      Player& p = players[i];
      if (p.stage == GONE) continue;
      aprot_ConnectionSelect(p.connection);
      for (int n = 0; n < 64; ++n) {
        const uint8_t* m = nullptr;
        uint32_t length = 0;
        const int32_t r = aprot_Receive(&m, &length, 0.0);
        // Neither result ends the connection: the player is tried again on the next pass. Other
        // results besides APROT_OK mean it has left.
        if (r == APROT_NOTHING || r == APROT_FAILED) break;
        if (r != APROT_OK) {
          Say("lobby: player %u left (%d)", i + 1, r);
          p.stage = GONE;
          break;
        }
        // An empty message has no type byte for Handle to read.
        if (length == 0) continue;
        // Handling sends, which selects; take the copy out of the buffer first.
        uint8_t copy[MULTI_SLOT_SIZE];
        const uint32_t n2 = length < sizeof copy ? length : sizeof copy;
        std::memcpy(copy, m, n2);
        aprot_ConnectionSelect(nullptr);
        Handle(i, copy, n2);
        aprot_ConnectionSelect(p.connection);
      }
      aprot_Flush();
      aprot_ConnectionSelect(nullptr);
    }
  }

  // Watches the listener alone. Traffic on the players' own connections doesn't end the wait, so
  // the timeout limits how long it can lie unread.
  void Wait(double seconds) {
    std::vector<UDP_SOCKET> sockets = {listener};
    udp_Wait(sockets.data(), 1, seconds);
  }

  uint32_t Count(PLAYER_STAGE stage) const {
    uint32_t n = 0;
    for (const Player& p : players) n += p.stage == stage;
    return n;
  }

  // Sends each player the track, the cars and the player list, with the commit last. Called once
  // all have joined, so every name is set.
  void SetUpEvent() {
    const uint32_t n = static_cast<uint32_t>(players.size());
    for (uint32_t i = 0; i < n; ++i) {
      Player& p = players[i];
      const uint8_t select[LOBBY_SELECT_TRACK_SIZE] = {LOBBY_MSG_SELECT_TRACK, options.location, options.track};
      Send(p, select, sizeof select);
      uint8_t cars[LOBBY_CAR_LIST_SIZE] = {LOBBY_MSG_CAR_LIST, 4, 0, 1, 2, 3};
      Send(p, cars, sizeof cars);
      // Six header bytes, with the receiver's own index and the player count, then one fixed-size
      // record per player. The index differs for each receiver, so the list is built anew each
      // time.
      std::vector<uint8_t> list = {LOBBY_MSG_PLAYER_LIST, static_cast<uint8_t>(i), static_cast<uint8_t>(n), 0, 0, 0};
      for (uint32_t k = 0; k < n; ++k) {
        uint8_t r[LOBBY_PLAYER_RECORD_SIZE] = {};
        std::memcpy(r, players[k].name.c_str(), players[k].name.size());
        list.insert(list.end(), r, r + sizeof r);
      }
      Send(p, list.data(), static_cast<uint32_t>(list.size()));
      const uint8_t commit[1] = {LOBBY_MSG_COMMIT};
      Send(p, commit, 1);
    }
    Say("lobby: event set up for %u players on location %u track %u", n, options.location, options.track);
  }

  void SetUpRace() {
    const uint32_t n = static_cast<uint32_t>(players.size());
    for (uint32_t i = 0; i < n; ++i) {
      std::vector<uint8_t> m = {LOBBY_MSG_RACE_SETUP, options.raceOptions, static_cast<uint8_t>(i), 160,
                                static_cast<uint8_t>(n), options.laps, options.location, options.track,
                                options.light, 0};
      for (uint32_t k = 0; k < n; ++k) {
        uint8_t r[LOBBY_RACE_PLAYER_SIZE] = {};
        std::memcpy(r, players[k].name.c_str(), players[k].name.size());
        // Cars are dealt in turn from the four offered in SetUpEvent: the fifth player, k = 4,
        // gets car 0 again.
        r[21] = static_cast<uint8_t>(k % 4);  // car
        m.insert(m.end(), r, r + sizeof r);
      }
      Send(players[i], m.data(), static_cast<uint32_t>(m.size()));
      // Also takes players out of BACK, so the count that ends a race starts again from zero.
      // Setting lastCommit holds back the first request for a second.
      players[i].stage = RACING;
      players[i].lastCommit = timeGetTime();
    }
    Say("lobby: race %u set up", racesDone + 1);
  }

  // While a race runs, every player is asked again and again to commit; a
  // player back in the lobby answers with its information.
  void AskBack() {
    const DWORD now = timeGetTime();
    for (Player& p : players) {
      // The unsigned difference stays right when the millisecond timer wraps: from 0xFFFFFF00 to
      // 0x00000300 is 1024 ms.
      if (p.stage != RACING || now - p.lastCommit < 1000) continue;
      const uint8_t commit[1] = {LOBBY_MSG_COMMIT};
      Send(p, commit, 1);
      p.lastCommit = now;
    }
  }
};

}  // namespace

// Returns 0 when all races were run, and 1 if the port can't be opened, a player is gone or time
// runs out.
int lobby_Serve(const LOBBY_SERVER_OPTIONS& options, void (*print)(const char*)) {
  Server s{options, print, {}, {}, 0};
  if (!udp_OpenListener(&s.listener, options.port)) {
    s.Say("lobby: cannot listen on port %u", options.port);
    return 1;
  }
  s.Say("lobby: listening on port %u for %u players", options.port, options.players);
  const DWORD start = timeGetTime();
  // This RACING hides the player stage of the same name inside the function; the calls to Count
  // use the other stages.
  enum { ACCEPTING, WAITING_INFO, RACING, DONE } phase = ACCEPTING;
  int result = 1;
  // The limit covers the whole event, joining and all races together, not each race.
  while (timeGetTime() - start < options.timeoutSeconds * 1000u) {
    s.Wait(0.01);
    s.Accept();
    s.Service();
    if (s.Count(GONE) > 0 && phase != DONE) {
      s.Say("lobby: a player is gone; the event ends");
      break;
    }
    if (phase == ACCEPTING && s.players.size() == options.players && s.Count(SET_UP) == options.players) {
      s.SetUpEvent();
      phase = WAITING_INFO;
    } else if (phase == WAITING_INFO) {
      bool all = true;
      // hasInfo is never cleared, so this holds back the first race alone; later ones wait for
      // BACK.
      for (const Player& p : s.players) all = all && p.hasInfo;
      if (all) {
        for (const std::string& line : options.chat) s.Say("lobby: says \"%s\"", line.c_str());
        s.SetUpRace();
        phase = RACING;
      }
    } else if (phase == RACING) {
      s.AskBack();
      if (s.Count(BACK) == options.players) {
        ++s.racesDone;
        s.Say("lobby: race %u done, every player is back", s.racesDone);
        if (s.racesDone >= options.races) {
          phase = DONE;
          result = 0;
          break;
        }
        s.SetUpRace();
      }
    }
  }
  if (phase != DONE) s.Say("lobby: the event did not end in time");
  // Comes before the listener is closed, as the connections were opened to share its port.
  for (Player& p : s.players) aprot_ConnectionDestroy(p.connection);  // disconnects each
  udp_Close(&s.listener);
  s.Say(result == 0 ? "lobby: event complete" : "lobby: event failed");
  return result;
}
