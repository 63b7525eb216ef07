/*
 * Takes the game through a session with a lobby server: join, lobby, race and back.
 * multi_ParseCommandLine must run first, since it supplies the server address and the network
 * flag; multi_Update then joins the server, and during a race it keeps the connection served.
 * Messages that change the event wait in a queue until a commit arrives, and multi_LobbyLoop
 * applies them together, answers with the player's own choices and ends when a race is set up or
 * the session is over. A commit, race set-up or error that arrives in mid-race is held back and
 * handled first when the lobby loop starts again. multi_Shutdown empties the queue and the held
 * message, so a later join starts fresh.
 */
#include "PC/Source/Multi/multi.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Host/Time/HostTime.h"
#include "PC/Source/Input/_DirectInput.h"
#include "PC/Source/Main/_Windows.h"
#include "PC/Source/Main/main_Databases.h"
#include "Source/g_Log.h"
#include "Source/g_String.h"
#include "Source/g_draw_text.h"
#include "Source/g_main.h"
#include "Source/g_script.h"
#include "Source/g_script_run.h"

// The values are positional, so a field moved or inserted in MULTI_STATE shifts them.
// multi_ParseCommandLine sets the rate of 10 and the predict value of 2 again.
MULTI_STATE multi_State = {10, 160, 2, {}, {}, 0, {}, 0, 0};

namespace {

enum : INPUT_ID { INPUT_LEFT_ALT = 0x38, INPUT_F4 = 0x3E };

// Lobby messages kept for the next commit; a slot is free when its first
// byte is 0. A message that came during a race waits here too, so that the
// lobby loop finds it.
uint8_t g_queue[MULTI_QUEUE_SLOTS][MULTI_SLOT_SIZE];
// Bytes used in the slot of the same index, after any cut to MULTI_SLOT_SIZE.
uint32_t g_queueLength[MULTI_QUEUE_SLOTS];
// A commit, race set-up or error that came during a race.
uint8_t g_held[MULTI_SLOT_SIZE];
// 0 means that nothing is held. There is room for one message, so a later one replaces an earlier
// one.
uint32_t g_heldLength = 0;
char g_names[EVENT_DRIVERS][MULTI_NAME_SIZE];
// Set by the server's acceptance and cleared only by multi_Shutdown. While it is set, multi_Update
// does not try to join again, even when the connection has gone.
bool g_inLobby = false;

// The rates that /rate accepts; the error text in multi_ChatCommand repeats this list and must
// change with it.
const uint32_t kRates[] = {1, 5, 10, 20, 40, 80, 160};
const double kJoinSeconds = 10.0;

// Reads byte by byte, lowest first, so p needs no alignment: 10 27 00 00 (hex) gives 10000. The
// top byte is made unsigned before the shift, because 0x80 or more shifted by 24 does not fit an
// int.
uint32_t Get32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

void LogError(const char* text) { LOG_ERROR(text, nullptr, nullptr); }

// A name of at most 19 characters from a field of 20 that may lack its NUL.
void CopyName(char* out, const uint8_t* field) {
  // Stopping at 19 leaves the last byte of the output for the NUL, even when all 20 bytes of the
  // field are in use.
  uint32_t n = 0;
  while (n < MULTI_NAME_SIZE - 1 && field[n]) ++n;
  std::memcpy(out, field, n);
  out[n] = '\0';
}

// Every valid slot gets its name in g_names; only the first PREFS_PLAYERS slots also overwrite the
// names in the preferences, which multi_Shutdown partly puts back.
void SetPlayerName(uint32_t slot, const uint8_t* field) {
  if (slot >= EVENT_DRIVERS) return;
  CopyName(g_names[slot], field);
  if (slot < PREFS_PLAYERS) string_CopyN(game_Globals.prefs.playerName[slot], g_names[slot], PREFS_NAME_SIZE);
}

// Joins the two numbers into the form the track table uses, location in the upper half: location
// 2, track 5 is looked up as 0x20005. Gives -1 when no track matches, and the callers treat that
// differently.
int32_t TrackIndex(uint32_t location, uint32_t track) {
  const uint32_t id = location << 16 | track;
  for (uint32_t i = 0; i < main_Databases.trackCount; ++i)
    if (main_Databases.tracks[i].trackId == id) return static_cast<int32_t>(i);
  return -1;
}

// raceSlot points at the entry in the slot table, not at the driver, so it follows a later change
// of that entry. A number out of range falls back to slot 0.
void SetFirstDriver(uint32_t firstSlot) {
  if (firstSlot >= EVENT_DRIVERS) firstSlot = 0;
  event_State.raceFirstSlot = static_cast<uint16_t>(firstSlot);
  event_State.raceSlot = &event_State.slots[firstSlot];
}

// Only the driver at localIndex is marked as not run by the computer. The identifiers count up
// from EVENT_DRIVER_HUMAN by slot, so slot 3 gets EVENT_DRIVER_HUMAN + 3.
void DriverFromSlot(uint32_t i, uint32_t localIndex) {
  EVENT_DRIVER* d = event_State.slots[i];
  if (!d) return;
  d->computer = i == localIndex ? 0 : 1;
  d->driverId = static_cast<uint8_t>(EVENT_DRIVER_HUMAN + i);
}

// Layout: type, local index, count, first slot, split level, hidden, then the records from byte 6.
// A message shorter than this header changes nothing.
void ReadPlayerList(const uint8_t* m, uint32_t length) {
  if (length < 6) return;
  const uint32_t local = m[1];
  uint32_t n = m[2];
  const uint32_t first = m[3];
  // A list longer than its message (or than the 16 records) takes what fits.
  if (n > EVENT_DRIVERS) n = EVENT_DRIVERS;
  // The check on 6 above keeps length - 6 from wrapping. The division rounds down, so a record cut
  // off at the end is left out.
  if (6 + n * LOBBY_PLAYER_RECORD_SIZE > length) n = (length - 6) / LOBBY_PLAYER_RECORD_SIZE;
  event_State.humans = 1;
  event_State.drivers = static_cast<uint16_t>(n);
  event_State.splitLevel = m[4];
  event_State.hidden = m[5];
  SetFirstDriver(first);
  for (uint32_t i = 0; i < n; ++i) {
    const uint8_t* r = m + 6 + i * LOBBY_PLAYER_RECORD_SIZE;
    EVENT_DRIVER* d = event_State.slots[i];
    // The name is stored before the test for a driver, so a slot without one still has a name to
    // show.
    SetPlayerName(i, r);
    if (!d) continue;
    DriverFromSlot(i, local);
    d->score = r[20];
    d->wins = r[21];
    d->starts = r[22];
    d->lastPoints = r[23];
    d->totalTime = Get32(r + 24);
    d->lastTime = Get32(r + 28);
    d->bestLap = Get32(r + 32);
    for (uint32_t k = 0; k < EVENT_STAGE_TIMES; ++k) d->stageTimes[k] = Get32(r + 36 + 4 * k);
  }
}

void ReadPlayerTimes(const uint8_t* m, uint32_t length) {
  if (length < 4) return;
  const uint32_t local = m[1];
  const uint32_t first = m[2];
  uint32_t n = m[3];
  if (n > EVENT_DRIVERS) n = EVENT_DRIVERS;
  // The same cut as in ReadPlayerList, with a header of 4 bytes: type, local index, first slot,
  // count.
  if (4 + n * LOBBY_TIMES_RECORD_SIZE > length) n = (length - 4) / LOBBY_TIMES_RECORD_SIZE;
  event_State.humans = 1;
  event_State.drivers = static_cast<uint16_t>(n);
  SetFirstDriver(first);
  for (uint32_t i = 0; i < n; ++i) {
    const uint8_t* r = m + 4 + i * LOBBY_TIMES_RECORD_SIZE;
    SetPlayerName(i, r);
    EVENT_DRIVER* d = event_State.slots[i];
    if (!d) continue;
    DriverFromSlot(i, local);
    d->lastTime = Get32(r + 20);
    d->bestLap = Get32(r + 24);
  }
}

void ReadResults(const uint8_t* m, uint32_t length) {
  // Unlike the player lists, the results are taken whole or not at all, so the fixed offsets below
  // need no further checks.
  if (length < LOBBY_RESULTS_SIZE) return;
  event_State.racesRun = m[1];
  event_State.racesInRow = m[2];
  // currentRow is an index into the result rows, so a number past the last row becomes 0.
  event_State.currentRow = static_cast<uint16_t>(m[3] < EVENT_RESULT_ROWS ? m[3] : 0);
  if (event_State.slots[0]) event_State.slots[0]->car = m[4];
  // Record k counts from the lowest record any slot points to.
  EVENT_DRIVER* base = nullptr;
  for (EVENT_DRIVER* s : event_State.slots)
    if (s && (!base || s < base)) base = s;
  if (!base) base = event_Drivers;
  const uint32_t baseIndex = static_cast<uint32_t>(base - event_Drivers);
  for (uint32_t row = 0; row < EVENT_RESULT_ROWS; ++row) {
    // A row takes 50 bytes: group size, span and 16 entries of 3 bytes each (2 + 48). Row 2
    // therefore starts at byte 105.
    const uint8_t* r = m + 5 + row * 50;
    event_ResultRows[row].groupSize = r[0];
    event_ResultRows[row].span = r[1];
    for (uint32_t e = 0; e < EVENT_DRIVERS; ++e) {
      const uint8_t* entry = r + 2 + 3 * e;
      RESULT_ENTRY& out = event_ResultRows[row].entries[e];
      // With the lowest slot pointing to event_Drivers[4], an entry of 2 means event_Drivers[6]. A
      // sum of 16 or more gives a null driver, so readers of the rows must expect null.
      const uint32_t k = baseIndex + entry[0];
      out.driver = k < EVENT_DRIVERS ? &event_Drivers[k] : nullptr;
      out.startsBefore = entry[1];
      out.races = entry[2];
    }
  }
}

// Needs a length of at least 1, since length - 1 would wrap at 0; multi_ApplyMessage turns empty
// messages away.
void RunScriptLine(const uint8_t* m, uint32_t length) {
  // Words, each NUL-terminated, up to an empty one; copied so that every
  // word ends inside the buffer whatever the message holds.
  static char text[MULTI_SLOT_SIZE + 1];
  char* words[MULTI_SCRIPT_WORDS_MAX + 1];
  uint32_t count = 0;
  const uint32_t bytes = length - 1 < MULTI_SLOT_SIZE ? length - 1 : MULTI_SLOT_SIZE;
  std::memcpy(text, m + 1, bytes);
  text[bytes] = '\0';
  uint32_t at = 0;
  // The bytes "ab", NUL, "cd", NUL, NUL give two words, at offsets 0 and 3, and the empty word at
  // 6 ends the loop. Words beyond MULTI_SCRIPT_WORDS_MAX are left out, which keeps an entry free
  // for the closing null.
  while (at < bytes && text[at] && count < MULTI_SCRIPT_WORDS_MAX) {
    words[count++] = text + at;
    at += static_cast<uint32_t>(std::strlen(text + at)) + 1;
  }
  words[count] = nullptr;
  script_LineExecute(nullptr, 0, count, words);
}

void SelectTrack(const uint8_t* m, uint32_t length) {
  if (length < LOBBY_SELECT_TRACK_SIZE) return;
  event_State.location = m[1];
  event_State.track = m[2];
  // A track missing from the database selects entry 0 here, while the location and track numbers
  // stay as sent. multi_HandleRaceSetup is stricter and refuses the race.
  const int32_t index = TrackIndex(m[1], m[2]);
  game_Globals.prefs.trackIndex = index < 0 ? 0 : static_cast<uint32_t>(index);
}

void CarList(const uint8_t* m, uint32_t length) {
  if (length < 2) return;
  uint32_t n = m[1];
  if (n > EVENT_CAR_POOL) n = EVENT_CAR_POOL;
  // The count is also held to the bytes that came: a count of 10 in a message of 6 bytes gives at
  // most 4 cars.
  if (n > length - 2) n = length - 2;
  event_State.carPoolCount = static_cast<uint16_t>(n);
  for (uint32_t i = 0; i < n; ++i) event_State.carPool[i] = m[2 + i];
}

// The message types that wait in the queue for the next commit.
bool Queued(uint8_t type) {
  switch (type) {
    case LOBBY_MSG_SELECT_TRACK:
    case LOBBY_MSG_CAR_LIST:
    case LOBBY_MSG_PLAYER_LIST:
    case LOBBY_MSG_RESULTS:
    case LOBBY_MSG_SCRIPT_LINE:
    case LOBBY_MSG_PLAYER_TIMES:
      return true;
    default:
      return false;
  }
}

// Takes the lowest free slot, which keeps the order of arrival as long as ProcessQueued empties
// the slots together. With every slot taken the message is dropped.
void Enqueue(const uint8_t* m, uint32_t length) {
  if (length > MULTI_SLOT_SIZE) length = MULTI_SLOT_SIZE;  // the rest of a long message is cut off
  for (uint32_t s = 0; s < MULTI_QUEUE_SLOTS; ++s) {
    if (g_queue[s][0] != 0) continue;
    std::memcpy(g_queue[s], m, length);
    g_queueLength[s] = length;
    return;
  }
}

// Applies the queued messages in their order and frees their slots.
void ProcessQueued() {
  for (uint32_t s = 0; s < MULTI_QUEUE_SLOTS; ++s) {
    if (!Queued(g_queue[s][0])) continue;
    multi_ApplyMessage(g_queue[s], g_queueLength[s]);
    g_queue[s][0] = 0;
    g_queueLength[s] = 0;
    // An applied message, such as a script line, can ask the game to quit. The messages behind it
    // then stay in their slots unapplied.
    if (game_Globals.flags & GAME_FLAG_QUIT) return;
  }
}

// 1 go on, 0 the lobby returns 0, 2 the lobby returns 1 (a race is set up).
int32_t HandleLobbyMessage(const uint8_t* m, uint32_t length) {
  const uint8_t type = m[0];
  if (Queued(type)) {
    Enqueue(m, length);
    return 1;
  }
  switch (type) {
    case LOBBY_MSG_ERROR:
      LogError("Error packet received!, closing connection...");
      return 0;
    case LOBBY_MSG_COMMIT:
      // The order matters: the queued changes go in first, so the player information sent
      // afterwards is built from the new track and event state.
      ProcessQueued();
      if (game_Globals.flags & GAME_FLAG_QUIT) return 0;
      multi_SendPlayerInfo();
      aprot_Flush();
      return 1;
    case LOBBY_MSG_RACE_SETUP:
      // A race set-up does not apply the queue; whatever still waits there stays for a later
      // commit.
      if (!multi_HandleRaceSetup(m, length)) return 0;
      aprot_Flush();
      return 2;
    case LOBBY_MSG_CHAT:
    case LOBBY_MSG_IGNORED:
      return 1;
    // An unknown type is logged and passed over, so it does not end the lobby.
    default: {
      char text[64];
      std::snprintf(text, sizeof text, "Illegal packet received!, Type: %d", type);
      LogError(text);
      return 1;
    }
  }
}

}  // namespace

const char* multi_PlayerName(uint32_t slot) { return slot < EVENT_DRIVERS ? g_names[slot] : ""; }

// Restores the defaults, then looks at each pair of neighbouring words. A value too long for its
// field is ignored and the default stays. Returns 0 only when there are too few words to form a
// pair; 1 does not mean that an option was found.
int32_t multi_ParseCommandLine() {
  multi_State.gameMasterId = 0;
  multi_State.serverAddress[0] = '\0';
  multi_State.password[0] = '\0';
  multi_State.rate = 10;
  multi_State.predict = 2;
  const int32_t count = game_Globals.argCount;
  char** words = game_Globals.args;
  if (count < 2 || !words) return 0;
  for (int32_t i = 0; i + 1 < count; ++i) {
    const char* w = words[i];
    const char* value = words[i + 1];
    if (!w || !value) continue;
    const size_t len = std::strlen(value);
    if (string_EqualNoCase(w, "-address") && len < MULTI_ADDRESS_SIZE) {
      std::memcpy(multi_State.serverAddress, value, len + 1);
      // Only an address turns network play on; without this flag multi_Update does nothing.
      game_Globals.flags |= GAME_FLAG_NETWORK;
    } else if (string_EqualNoCase(w, "-gamemasterid") && len < 16) {
      multi_State.gameMasterId = string_ToUInt(value);
    } else if (string_EqualNoCase(w, "-password") && len < MULTI_PASSWORD_SIZE) {
      std::memcpy(multi_State.password, value, len + 1);
    }
  }
  return 1;
}

// Returns 1 once the server has accepted the join, 4 when the connection is lost during a race,
// and 0 otherwise, a failed join included. Joining blocks the caller for about 10 seconds at most,
// besides the time the address lookup takes.
uint32_t multi_Update() {
  if (!(game_Globals.flags & GAME_FLAG_NETWORK)) return 0;
  if (!aprot_IsConnected() && !g_inLobby) {
    // Joining: open the protocol to the server and wait for its answer.
    HOST_SOCKADDR_IN server{};
    if (!host_ResolveIPv4(multi_State.serverAddress, MULTI_DEFAULT_PORT, &server)) {
      LOG_ERROR("Server address not found: ", multi_State.serverAddress, nullptr);
      return 0;
    }
    if (aprot_Open(&server, static_cast<uint8_t>(multi_State.gameMasterId), MULTI_PROTOCOL_SLOTS, 0) != APROT_OK) {
      LOG_ERROR("Could not open the network connection", nullptr, nullptr);
      return 0;
    }
    // Layout: type, the game master number in bytes 1 to 4, then the password as a field of fixed
    // size from byte 5.
    uint8_t join[LOBBY_JOIN_SIZE] = {LOBBY_MSG_JOIN};
    Put32(join + 1, multi_State.gameMasterId);
    std::memcpy(join + 5, multi_State.password, MULTI_PASSWORD_SIZE);
    aprot_Send(join, sizeof join, APROT_SEND_RELIABLE);
    aprot_Flush();
    const DWORD start = timeGetTime();
    // The unsigned difference stays right when the millisecond clock wraps: from 0xFFFFFF00 to
    // 0x00000100 is 512 ms.
    while (timeGetTime() - start < static_cast<DWORD>(kJoinSeconds * 1000)) {
      const uint8_t* m = nullptr;
      uint32_t length = 0;
      const int32_t r = aprot_Receive(&m, &length, 0.1);
      aprot_Flush();
      if (r == APROT_OK && length >= LOBBY_JOINED_SIZE && m[0] == LOBBY_MSG_JOINED) {
        // A zero in byte 1 is a refusal. Otherwise the name the server uses for this player
        // follows from byte 2.
        if (!m[1]) {
          LOG_ERROR("The server refused to take part", nullptr, nullptr);
          aprot_Close();
          return 0;
        }
        CopyName(multi_State.lobbyName, m + 2);
        g_inLobby = true;
        return 1;
      }
      // The server may send event data before its answer; it is kept for the first commit in the
      // lobby.
      if (r == APROT_OK && length > 0 && Queued(m[0])) Enqueue(m, length);
      // These results end the wait early, as does any code above APROT_NOTHING. Nothing received,
      // or a failed receive, just goes round again until the time is up.
      if (r == APROT_TIMED_OUT || r == APROT_CLOSED || r == APROT_PROTOCOL_ERROR || r == APROT_DISCONNECTED ||
          (r > APROT_NOTHING))
        break;
    }
    LOG_ERROR("No answer from the server ", multi_State.serverAddress, nullptr);
    aprot_Close();
    return 0;
  }
  // In a race: keep the connection alive; what the server sends meanwhile
  // waits for the lobby.
  for (int i = 0; i < 16; ++i) {
    const uint8_t* m = nullptr;
    uint32_t length = 0;
    const int32_t r = aprot_Receive(&m, &length, 0.0);
    if (r == APROT_NOTHING) break;
    if (r != APROT_OK) return 4;  // the connection is gone: leave the race
    if (length == 0) continue;
    if (Queued(m[0])) {
      Enqueue(m, length);
    } else if (m[0] == LOBBY_MSG_COMMIT || m[0] == LOBBY_MSG_RACE_SETUP || m[0] == LOBBY_MSG_ERROR) {
      // The message is copied because the protocol's buffer is only valid until the next receive.
      // Types that are neither queued nor held, such as chat, are dropped during a race.
      g_heldLength = length < MULTI_SLOT_SIZE ? length : MULTI_SLOT_SIZE;
      std::memcpy(g_held, m, g_heldLength);
    }
  }
  aprot_Flush();
  return aprot_IsConnected() ? 0 : 4;
}

// Returns 1 when a race is set up and 0 when the lobby is left. Not every 0 sets the quit flag:
// after an error packet or a refused race set-up the flag is left as it was.
int32_t multi_LobbyLoop() {
  multi_State.statisticsCounter = 0;
  aprot_SetTimeout(90.0);
  if (!win_ProcessMessages()) return 0;
  if (g_heldLength > 0) {
    uint8_t held[MULTI_SLOT_SIZE];
    const uint32_t length = g_heldLength;
    std::memcpy(held, g_held, length);
    // Cleared before the message is handled, so it is handled once. A held commit finds the
    // messages queued during the race and applies them now.
    g_heldLength = 0;
    const int32_t r = HandleLobbyMessage(held, length);
    if (r != 1) return r == 2 ? 1 : 0;
  }
  for (;;) {
    di_Update();
    if (di_IsDown(INPUT_LEFT_ALT) && di_IsDown(INPUT_F4)) {
      game_Globals.flags |= GAME_FLAG_QUIT;
      return 0;
    }
    const uint8_t* m = nullptr;
    uint32_t length = 0;
    const int32_t r = aprot_Receive(&m, &length, 0.1);
    aprot_Flush();
    if (r == APROT_DISCONNECTED) {
      // After an orderly disconnect the changes already received are still applied. A time-out,
      // close packet or protocol error below quits without them.
      ProcessQueued();
      game_Globals.flags |= GAME_FLAG_QUIT;
      return 0;
    }
    if (r == APROT_TIMED_OUT || r == APROT_CLOSED || r == APROT_PROTOCOL_ERROR) {
      game_Globals.flags |= GAME_FLAG_QUIT;
      return 0;
    }
    if (r == APROT_OK && length > 0) {
      const int32_t handled = HandleLobbyMessage(m, length);
      if (handled == 0) return 0;
      if (handled == 2) return 1;
    } else if (r != APROT_OK && r != APROT_NOTHING && r != APROT_FAILED) {
      // Any other reason a peer sent: it has disconnected.
      ProcessQueued();
      game_Globals.flags |= GAME_FLAG_QUIT;
      return 0;
    }
    if (!win_ProcessMessages()) return 0;
  }
}

// Each handler checks its own minimum length, except RunScriptLine, which relies on the test for 0
// here. Unknown types are ignored.
void multi_ApplyMessage(const uint8_t* m, uint32_t length) {
  if (!m || length == 0) return;
  switch (m[0]) {
    case LOBBY_MSG_SELECT_TRACK:
      SelectTrack(m, length);
      break;
    case LOBBY_MSG_CAR_LIST:
      CarList(m, length);
      break;
    case LOBBY_MSG_PLAYER_LIST:
      ReadPlayerList(m, length);
      break;
    case LOBBY_MSG_RESULTS:
      ReadResults(m, length);
      break;
    case LOBBY_MSG_SCRIPT_LINE:
      RunScriptLine(m, length);
      break;
    case LOBBY_MSG_PLAYER_TIMES:
      ReadPlayerTimes(m, length);
      break;
    default:
      break;
  }
}

// Layout: type, options, local index, highest rate, player count, laps, location, track, light,
// track mode, then the players from byte 10. Returns 1 when the race is ready. The steps are
// applied as they are read, so a result of 0 does not mean that nothing changed.
int32_t multi_HandleRaceSetup(const uint8_t* m, uint32_t length) {
  if (!m || length < 10) return 0;
  const uint8_t options = m[1];
  // A clear bit removes its option, so nothing carries over from the race before. Options 0x05 set
  // LOBBY_OPTION1 and REVERSE and clear the other six.
  auto flag = [&](uint8_t bit, uint32_t* word, uint32_t value) {
    if (options & bit)
      *word |= value;
    else
      *word &= ~value;
  };
  flag(0x01, &game_Globals.flags, GAME_FLAG_LOBBY_OPTION1);
  flag(0x02, &game_Globals.flags, GAME_FLAG_LOBBY_OPTION2);
  flag(0x04, &event_State.raceOptions, RACE_OPTION_REVERSE);
  flag(0x08, &event_State.raceOptions, RACE_OPTION_WEATHER);
  flag(0x10, &event_State.raceOptions, RACE_OPTION_GHOST);
  flag(0x20, &event_State.raceOptions, RACE_OPTION_SIDE);
  flag(0x40, &event_State.raceOptions, RACE_OPTION_DAMAGE_CARRY);
  flag(0x80, &event_State.raceOptions, RACE_OPTION_DAMAGE);
  multi_State.localIndex = m[2];
  const uint32_t n = m[4];
  if (n > MULTI_RACE_PLAYERS_MAX) {
    LogError("Number of race players too high !!!");
    return 0;
  }
  if (length < 10 + n * LOBBY_RACE_PLAYER_SIZE) {
    LogError("Race set-up message too short");
    return 0;
  }
  multi_State.serverMaxRate = m[3];
  // The limit only lowers the rate: 80 becomes 40 under a limit of 40, and stays 40 when a later
  // race allows 160.
  if (multi_State.rate > multi_State.serverMaxRate) multi_State.rate = multi_State.serverMaxRate;
  // Reads the flag that the first option bit has just set or cleared, so it must come after those
  // calls.
  event_State.humans = (game_Globals.flags & GAME_FLAG_LOBBY_OPTION1) ? 0 : 1;
  event_State.raceCars = static_cast<uint16_t>(n);
  event_State.laps = m[5];
  event_State.location = m[6];
  event_State.track = m[7];
  event_State.light = m[8];
  SetFirstDriver(0);
  event_State.splitLevel = 0;
  event_State.hidden = 0;
  game_Globals.prefs.trackMode = m[9];
  const int32_t index = TrackIndex(m[6], m[7]);
  if (index < 0) {
    LogError("Server track not found!");
    return 0;
  }
  game_Globals.prefs.trackIndex = static_cast<uint32_t>(index);
  for (uint32_t i = 0; i < n; ++i) {
    const uint8_t* r = m + 10 + i * LOBBY_RACE_PLAYER_SIZE;
    EVENT_DRIVER* d = event_State.slots[i];
    SetPlayerName(i, r);
    if (!d) continue;
    d->flags = r[20] & 1u;
    d->car = r[21];
    d->colour = r[22];
    d->setup = r[23];
    DriverFromSlot(i, multi_State.localIndex);
  }
  // Taken last, once every player is in place. It copies the pointers, so the saved slots and the
  // current ones share the same driver records.
  std::memcpy(event_State.savedSlots, event_State.slots, sizeof event_State.slots);
  return 1;
}

void multi_BuildPlayerInfo(uint8_t out[LOBBY_PLAYER_INFO_SIZE]) {
  // Zeroes the whole message first, which also pads the name field at the end, since the name is
  // copied without its NUL.
  std::memset(out, 0, LOBBY_PLAYER_INFO_SIZE);
  out[0] = LOBBY_MSG_PLAYER_INFO;
  // The two options travel in the same bits, 0x04 and 0x08, in which the race set-up delivers
  // them.
  out[1] = static_cast<uint8_t>(((event_State.raceOptions & RACE_OPTION_REVERSE) ? 0x04 : 0) |
                                ((event_State.raceOptions & RACE_OPTION_WEATHER) ? 0x08 : 0));
  out[2] = static_cast<uint8_t>(multi_State.rate);
  out[3] = static_cast<uint8_t>(event_State.location);
  out[4] = static_cast<uint8_t>(event_State.track);
  out[5] = static_cast<uint8_t>(event_State.light);
  // The laps come from the player's preferences, not from the event, whose laps the race set-up
  // writes.
  out[6] = static_cast<uint8_t>(game_Globals.prefs.laps);
  out[7] = static_cast<uint8_t>(event_Drivers[0].car);
  out[8] = event_Drivers[0].colour;
  out[9] = event_Drivers[0].setup;
  const float distance = game_Globals.prefs.viewDistance;
  // Copied as bytes because offset 10 need not be aligned for a float.
  std::memcpy(out + 10, &distance, 4);
  Put32(out + 14, multi_State.gameMasterId);
  std::memcpy(out + 18, multi_State.lobbyName, std::strlen(multi_State.lobbyName));
}

uint32_t multi_SendPlayerInfo() {
  uint8_t info[LOBBY_PLAYER_INFO_SIZE];
  multi_BuildPlayerInfo(info);
  return aprot_Send(info, sizeof info, APROT_SEND_RELIABLE);
}

uint32_t multi_SendChat(const char* text) {
  if (!text) text = "";
  uint8_t m[MULTI_SLOT_SIZE];
  size_t n = std::strlen(text);
  // Leaves room for the type byte and the NUL; a longer text is cut. "abc" is sent as 5 bytes, and
  // a null text as an empty line of 2.
  if (n > sizeof m - 2) n = sizeof m - 2;
  m[0] = LOBBY_MSG_CHAT;
  std::memcpy(m + 1, text, n);
  m[1 + n] = 0;
  return aprot_Send(m, static_cast<uint32_t>(n + 2), APROT_SEND_RELIABLE);
}

// Returns 1 when the text was /predict or /rate, even with a faulty value, and the answer is shown
// as a message. Any other text gives 0, so the caller can treat it as ordinary chat.
int32_t multi_ChatCommand(const char* text) {
  if (!text) return 0;
  char first[1024] = {}, second[1024] = {};
  std::sscanf(text, "%1023s %1023s", first, second);
  if (first[0] != '/') return 0;
  const bool predict = string_EqualNoCase(first, "/predict") != 0;
  const bool rate = string_EqualNoCase(first, "/rate") != 0;
  if (!predict && !rate) return 0;
  char answer[128];
  char* end = nullptr;
  const long value = second[0] ? std::strtol(second, &end, 10) : 0;
  // The whole word must be a number: strtol reads 20 from "20x", but end then points at the x and
  // the value is refused.
  const bool number = second[0] && end && *end == '\0';
  if (predict) {
    if (!second[0]) {
      std::snprintf(answer, sizeof answer, "Current predict value: %d (default %d)", int(multi_State.predict), 2);
    } else if (number && value >= 1 && value <= 6) {
      multi_State.predict = static_cast<uint32_t>(value);
      std::snprintf(answer, sizeof answer, "Predict value changed to: %d (default %d)", int(value), 2);
    } else {
      std::snprintf(answer, sizeof answer, "Invalid predict value! Valid range is: 1 - 6");
    }
  } else {
    bool valid = false;
    // The value must equal one of the listed rates, so 30 is refused although it lies between two
    // of them. This also rules out negative values before the unsigned comparison with the
    // server's limit.
    for (uint32_t r : kRates) valid = valid || (number && value == static_cast<long>(r));
    if (!second[0]) {
      std::snprintf(answer, sizeof answer, "Current rate: %d", int(multi_State.rate));
    } else if (!valid) {
      std::snprintf(answer, sizeof answer, "Invalid rate! Valid values are: 1, 5, 10, 20, 40, 80, 160");
    } else if (static_cast<uint32_t>(value) > multi_State.serverMaxRate) {
      std::snprintf(answer, sizeof answer, "Invalid rate! Server maxrate: %d", int(multi_State.serverMaxRate));
    } else {
      multi_State.rate = static_cast<uint32_t>(value);
      std::snprintf(answer, sizeof answer, "Rate changed to: %d", int(value));
      // A new rate is sent to the server at once; the predict value is not part of the player
      // information and stays local.
      multi_SendPlayerInfo();
    }
  }
  draw_MessageAdd(answer);
  return 1;
}

void multi_GetNetInfo(APROT_STATS* statistics, uint32_t* rate, uint32_t* predict, uint32_t* counter) {
  if (statistics) aprot_GetStats(statistics);
  if (rate) *rate = multi_State.rate;
  if (predict) *predict = multi_State.predict;
  if (counter) *counter = multi_State.statisticsCounter;
  // Reading starts a new count, even when the caller passed null for counter.
  multi_State.statisticsCounter = 0;
}

int32_t multi_Shutdown() {
  multi_State.lobbyName[MULTI_NAME_SIZE - 1] = '\0';
  // The server's lists write the name of slot 0 into the first preference name, and that slot may
  // belong to another player. The name from the join answer is put there instead.
  if (multi_State.lobbyName[0])
    string_CopyN(game_Globals.prefs.playerName[0], multi_State.lobbyName, PREFS_NAME_SIZE);
  // Lets the next multi_Update join again once the connection is closed.
  g_inLobby = false;
  g_heldLength = 0;
  std::memset(g_queue, 0, sizeof g_queue);
  std::memset(g_queueLength, 0, sizeof g_queueLength);
  return aprot_Close() == 0 ? 1 : 0;
}
