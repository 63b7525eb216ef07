// The lobby server of network play, as a tool: it takes the players that
// join on its port (checking the password), sets the event up for them
// (track, cars, player list), collects their player information, sets up
// each race, waits for every player to come back to the lobby, and at the
// end disconnects them. Every step is printed as a line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct LOBBY_SERVER_OPTIONS {
  uint16_t port = 24680;
  uint32_t players = 2;
  std::string password;      // empty: none asked
  uint32_t gameMasterId = 0; // 0: any
  uint32_t races = 1;
  uint8_t location = 1, track = 0, light = 0, laps = 1;
  uint8_t raceOptions = 0x01;  // the race set-up's option bits (0x01: computer drivers only)
  uint32_t timeoutSeconds = 300;
  std::vector<std::string> chat;  // lines said to the players (as script lines "laps" etc. are not)
};

// Runs the whole sequence; lines go to print. 0 when every player went
// through every race, 1 otherwise.
int lobby_Serve(const LOBBY_SERVER_OPTIONS& options, void (*print)(const char* line));
