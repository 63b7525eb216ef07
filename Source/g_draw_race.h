// The race display of each view and the panels over the main view.
//
// Per view (draw_HudMain): the driver names over the cars, the speed meter
// (the dial with one view, the digital box otherwise), the damage panel,
// the times panel with the field's split times and gaps, the wrong-way
// warning, the driving aid (the pace-note arrows or the map of the racing
// line), the lap and position boxes; beside it the camera-mode icon, the
// start lights, the seconds before the deadline and the finish banner.
// Over the main view: the line-up before the start, the progress bar of
// every car, the in-race menu panel, the statistics and chat overlay and,
// in a playback, the replay overlay.
//
// Everything is laid out in the view's display frame (the 320 x 240
// virtual screen placed by the "HudBorder*" margins) and drawn with the
// characters and pictures of the race screen entered; an element whose
// string or picture the screen lacks draws without it (the screen entry
// reported it once). Each element shows while its "HudFlags" bit is set.
#pragma once

#include <cstdint>

struct CAR;
struct GAME_VIEW;
struct RACE_MENU;

// "HudFlags" bits.
enum : uint32_t {
  DRAW_HUD_TIMES = 0x01,
  DRAW_HUD_PROGRESS = 0x02,
  DRAW_HUD_WRONG_WAY = 0x04,
  DRAW_HUD_LAP = 0x08,
  DRAW_HUD_POSITION = 0x10,
  DRAW_HUD_DAMAGE = 0x20,
  DRAW_HUD_NAMES = 0x40
};

// The display hides while the network menu shows or the hide key is held.
extern uint32_t draw_NetworkMenuFlag;
extern uint32_t draw_HideDisplayFlag;

// The track's records the times panel and the results compare with
// (1/100 s); 0: none found. Null hooks are the best-times tables' row 0.
struct DRAW_RECORD_HOOKS {
  int (*lapRecord)(uint32_t track, uint32_t reverse, uint32_t* time);
  int (*raceRecord)(uint32_t track, uint32_t reverse, uint32_t laps, uint32_t* time);
};
void draw_RecordHooksSet(const DRAW_RECORD_HOOKS* hooks);
const DRAW_RECORD_HOOKS& draw_RecordHooks();

// The name of the driver of a car: the player's name for a human slot,
// else the roster driver's, else the car's initials.
const char* draw_CarDriverName(uint32_t carIndex);

// The text and picture layer the display draws with: the characters and
// pictures of the resource screen the race enters (g_draw_screens).
int draw_RaceDisplayInit();
void draw_RaceDisplayExit();

// The display of one view whose player is owner (its watched car is
// shown; null: nothing); 1, or 0 after a trace line when a draw failed.
int draw_HudMain(GAME_VIEW* view, const CAR* owner);
// draw_HudMain with the camera-mode icon of the mode the view shows, the
// start lights, the seconds left once the deadline or the time limit is
// less than 30 s away (a human still racing) and the finish banner.
int draw_RaceView(GAME_VIEW* view, const CAR* owner, uint32_t cameraMode);
// Over the whole screen: the countdown written out when the start
// lights' pictures are missing, the prompt of the introduction (intro
// true) and the message lines.
int draw_RaceOverlay(bool intro);

// The driver names over the cars the view's camera sees ("HudFlags" 0x40).
int draw_CarNameMarkers(GAME_VIEW* view, const CAR* owner);
// The pace-note arrows of a view: cleared before a race; an arrow type
// 1..16 added as its note is spoken (other types are ignored).
int draw_PaceNoteArrowsClear(GAME_VIEW* view);
int draw_PaceNoteArrowAdd(GAME_VIEW* view, int32_t type, uint32_t time);
// The camera-mode icon of view index (0..3) at time now; replay places it
// by the control bar.
void draw_CameraModeIcon(GAME_VIEW* view, uint32_t index, uint32_t now, bool replay);
int draw_StartCountdown(GAME_VIEW* view, int32_t t);      // t = race tick - 480
int draw_FinishBanner(GAME_VIEW* view, uint32_t elapsed);  // 0.1 ms since the finish

// The demo race's caption over the main view: string 517 of the small
// font, blinking a quarter second on and off by the race's running clock, at the
// top of the display frame; it slides out with the display.
enum : uint32_t { DRAW_STRING_DEMO_CAPTION = 517 };
// The pre-race screen's prompt and the countdown's last call, from the
// language pack.
enum : uint32_t { DRAW_STRING_PRESS_START = 579, DRAW_STRING_GO = 580 };
int draw_RavaCaption(GAME_VIEW* mainView);

// ---- the main view's panels (g_draw_race_panels.cpp) ------------------------------------

// The line-up before the start: the field in grid order with each car's
// place, and the track's best times.
void draw_Standings(GAME_VIEW* view);
// The strip across the top with the checkpoints and a marker per car.
int draw_ProgressBar(GAME_VIEW* view);
// One page of the in-race menu, centred; 1, or 0 after a trace line.
int draw_InfoPanel(GAME_VIEW* view, const RACE_MENU* page);
// The statistics overlay: the frame rate and controls read-out when asked
// for, the chat line while it is open, the message lines, the standings board.
struct DRAW_DEBUG_STATE {
  bool readout;  // frames per second and the controls
  float fps, averageFps;
  float wheel, throttle, brakes;  // -100..100, 0..100
  bool standings;  // the board of the race order
};
int draw_DebugOverlay(GAME_VIEW* view, const DRAW_DEBUG_STATE& state);

// The network side of the overlay. The protocol's statistics: bytes per
// second sent and received, the ping (ms), lost, out-of-order and multiple
// packets, the send rate and prediction settings, and the prediction
// corrections since the last reading.
struct DRAW_NET_STATS {
  uint32_t sendRate, receiveRate, ping, losses, outOfOrder, multiple;
  uint32_t rate, predict, corrections;
};
// The line editor of the chat entry (result bits 0x4 Enter, 0x8 Esc), the
// chat command (non-zero: handled, nothing is sent), the chat send and the
// statistics. Null hooks are the game's own: the typed keys and
// characters, the lobby's chat and the datagram protocol.
struct DRAW_NETWORK_HOOKS {
  uint32_t (*editLine)(char* text, int32_t capacity, int32_t* cursor);
  int32_t (*chatCommand)(const char* text);
  uint32_t (*sendChat)(const char* text);
  void (*statistics)(DRAW_NET_STATS* out);
};
void draw_NetworkHooksSet(const DRAW_NETWORK_HOOKS* hooks);
enum : uint32_t { DRAW_CHAT_ENTER = 0x4, DRAW_CHAT_ESCAPE = 0x8 };
enum : uint32_t { DRAW_CHAT_WIDTH_MAX = 400 };  // pixels
// One frame of the open chat line: the typed keys edit it (an edit that
// would make it wider than 400 pixels at the horizontal screen scale is
// undone); Enter gives it to the chat command and, unless that handled
// it, sends it; Enter and Esc close the line and empty it. The editor's
// result bits.
uint32_t draw_ChatEntryStep(float screenScaleX);
// The statistics rows of the standings board in a network game.
enum : uint32_t { DRAW_NET_GREEN = 0, DRAW_NET_ORANGE = 1, DRAW_NET_RED = 2, DRAW_NET_WHITE = 3 };
enum { DRAW_NET_ROWS = 10 };
struct DRAW_NET_ROW {
  const char* label;
  char value[16];
  uint32_t colour;  // DRAW_NET_*
  int32_t y;        // virtual units below the frame top
  int32_t unitX;    // x of "bytes/s" (virtual units), 0 for none
};
void draw_NetworkRows(const DRAW_NET_STATS& stats, DRAW_NET_ROW rows[DRAW_NET_ROWS]);
// The x offset (virtual units from the frame's right edge) of the "%" of a
// read-out value.
int32_t draw_PercentX(int32_t value);

// The replay overlay over the main view: the replay mark, the results
// panel, the control bar (selected icon, speed) and the race display of
// every view, each under its fade; last the names over the cars.
int draw_ReplayOverlay(GAME_VIEW* mainView, uint32_t selectedIcon, double speed);
