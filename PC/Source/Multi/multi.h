// Network play's front end: the switches a lobby program starts the game
// with, the connection to its server, the lobby loop that fills the event
// state from the server's messages and answers with the player's
// information, the race set-up, chat and the chat commands, and the lobby
// name that becomes the local player's name at shut-down.
//
// Joining: multi_Update opens the datagram protocol to "-address" (host or
// host:port, port MULTI_DEFAULT_PORT) and sends a join message with the
// game-master identifier and the password; the server answers with whether
// it took the player and the name it gives them. In a race it keeps the
// connection alive; messages that arrive meanwhile wait for the lobby.
#pragma once

#include <cstdint>

#include "PC/Source/Multi/aprot.h"

enum : uint32_t {
  MULTI_DEFAULT_PORT = 24680,
  MULTI_QUEUE_SLOTS = 16,
  MULTI_SLOT_SIZE = 1350,
  MULTI_NAME_SIZE = 20,
  MULTI_ADDRESS_SIZE = 256,
  MULTI_PASSWORD_SIZE = 16,
  MULTI_RACE_PLAYERS_MAX = 8,
  MULTI_PROTOCOL_SLOTS = 64,
  MULTI_SCRIPT_WORDS_MAX = 64
};

// Message types (the first byte of every lobby message).
enum : uint8_t {
  LOBBY_MSG_ERROR = 0,
  LOBBY_MSG_SELECT_TRACK = 1,
  LOBBY_MSG_CAR_LIST = 2,
  LOBBY_MSG_PLAYER_LIST = 3,
  LOBBY_MSG_RESULTS = 4,
  LOBBY_MSG_SCRIPT_LINE = 5,
  LOBBY_MSG_COMMIT = 6,
  LOBBY_MSG_PLAYER_INFO = 7,
  LOBBY_MSG_RACE_SETUP = 8,
  LOBBY_MSG_PLAYER_TIMES = 10,
  LOBBY_MSG_CHAT = 12,
  LOBBY_MSG_JOIN = 13,    // game to server: u8 13; u32 game-master id; char password[16]
  LOBBY_MSG_JOINED = 14,  // server to game: u8 14; u8 accepted; char name[20]
  LOBBY_MSG_IGNORED = 16
};

enum : uint32_t {
  LOBBY_SELECT_TRACK_SIZE = 3,
  LOBBY_CAR_LIST_SIZE = 34,
  LOBBY_PLAYER_RECORD_SIZE = 84,
  LOBBY_RESULTS_SIZE = 205,
  LOBBY_PLAYER_INFO_SIZE = 38,
  LOBBY_RACE_PLAYER_SIZE = 24,
  LOBBY_TIMES_RECORD_SIZE = 28,
  LOBBY_JOIN_SIZE = 21,
  LOBBY_JOINED_SIZE = 22
};

struct MULTI_STATE {
  uint32_t rate;             // 1, 5, 10, 20, 40, 80 or 160
  uint32_t serverMaxRate;
  uint32_t predict;          // 1..6
  char serverAddress[MULTI_ADDRESS_SIZE];
  char password[MULTI_PASSWORD_SIZE];  // never logged
  uint32_t gameMasterId;
  char lobbyName[MULTI_NAME_SIZE];
  uint32_t localIndex;
  uint32_t statisticsCounter;
};
extern MULTI_STATE multi_State;

// The names of the drivers the server announced, by driver slot (the
// preferences keep only the first four players' names).
const char* multi_PlayerName(uint32_t slot);

int32_t multi_ParseCommandLine();
uint32_t multi_Update();
int32_t multi_LobbyLoop();
uint32_t multi_SendPlayerInfo();
uint32_t multi_SendChat(const char* text);
int32_t multi_ChatCommand(const char* text);
void multi_GetNetInfo(APROT_STATS* statistics, uint32_t* rate, uint32_t* predict, uint32_t* counter);
int32_t multi_Shutdown();
int32_t multi_StartLobbyProgram(const char* path);

// The lobby's messages applied to the event state (the lobby loop's queue
// processing), one message each; for the tests and the server tool.
void multi_ApplyMessage(const uint8_t* message, uint32_t length);
// The race set-up message: 1, or 0 (logged) for too many players or an
// unknown track.
int32_t multi_HandleRaceSetup(const uint8_t* message, uint32_t length);
// Builds the 38-byte player information.
void multi_BuildPlayerInfo(uint8_t out[LOBBY_PLAYER_INFO_SIZE]);
