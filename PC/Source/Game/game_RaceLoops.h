// The loops of the race event that take over a running race: the in-race
// menu, the pause of a playback, the replay offer (the replay saved under
// a name the player edits) and, inside the ticks of a network client's
// race, the network pause page. Each draws through the frame routine it is
// given (the game's race frame, or a tool's), and the in-race menu, the
// pause and the replay offer stop the simulation: after them the frame
// clock is stepped once, so the race owes no ticks for the time they were
// open.
#pragma once

#include <cstdint>

struct CAR;
struct RACE_MENU;

// One frame of the race; 0 when it could not be drawn.
typedef int (*GAME_FRAME_ROUTINE)();

// The in-race menu: 0 continue, 2 leave, 3 restart, -1 failure.
// continueAllowed 0: the time limit is reached (continue is off).
int32_t game_RaceMenuLoop(GAME_FRAME_ROUTINE frame, CAR* player, int continueAllowed);

// The pause of a playback while its pause key is held: the playback keys'
// result once they stop answering RACE_RESULT_PAUSE, 2 on the quit action,
// -1 on failure. The race is heard quieter meanwhile.
int32_t game_PauseLoop(GAME_FRAME_ROUTINE frame);

// The replay offer over the playback: the player edits the replay's name;
// Enter saves the race's replay under it through the saved replays
// (record_SaveReplay), Escape closes. 0 back to the playback, 2 leave the
// game, -1 failure.
int32_t game_ReplayOfferLoop(GAME_FRAME_ROUTINE frame, CAR* player);

// The network pause page of a network client, once per tick while the
// network menu flag is set: 0, 2 (leave the game) or 5.
int32_t game_NetPauseOverlay();
// Once per tick of a network client's race: request 1 (the menu key)
// toggles the network menu flag, 2 (the time limit) sets it, 0 leaves it;
// nothing changes while the chat line is open. While the flag is set the
// pause page answers; its result (0 while it is closed).
int32_t game_NetMenuTick(uint32_t request);

// The page the loops show over the race (the menu's, the replay offer's),
// else none; the network pause page while the network menu flag is set.
const RACE_MENU* game_RaceMenuShown();
const RACE_MENU* game_NetPausePage();

// The replay name the offer edits (initially "Replay"), and the offer's
// page.
enum : uint32_t { GAME_REPLAY_NAME_SIZE = 24, GAME_REPLAY_NAME_CAPACITY = 19 };
extern char game_ReplayName[GAME_REPLAY_NAME_SIZE];
const RACE_MENU* game_ReplayOfferPage();

// Texts of the pages.
enum : uint32_t {
  GAME_TEXT_OFFER_TITLE = 434,
  GAME_TEXT_OFFER_SAVE = 435,
  GAME_TEXT_OFFER_SAVED = 436,
  GAME_TEXT_PAUSED = 437,
  GAME_TEXT_QUIT_GAME = 558
};
// The replay offer stays this long (0.1 ms of the menu clock) after a save.
enum : uint32_t { GAME_OFFER_SAVED_HOLD = 20000 };
