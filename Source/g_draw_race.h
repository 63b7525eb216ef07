// The race display of each view: the running order, the lap, the race
// time, speed and gear of the view's car (on the speed dial with one
// view), the start lights, the finish banner, the camera-mode icon, and
// the message lines; on the introduction the prompt to start. Everything
// is laid out in the view's display frame (the 320 x 240 virtual screen
// placed by the "HudBorder*" margins, elements by the placement table of
// g_draw_place) and drawn with the characters and pictures of the race
// screen entered.
#pragma once

#include <cstdint>

struct CAR;
struct GAME_VIEW;

// The text and picture layer the display draws with: the characters and
// pictures of the resource screen the race enters (g_draw_screens).
int draw_RaceDisplayInit();
void draw_RaceDisplayExit();

// The display of one view following car (null: none) with the camera
// mode it shows, in the display frame of the view (made active here).
// A human still racing sees the seconds left once the deadline or the time
// limit is less than 30 s away.
// Elements the race layout (draw_HudLayout) leaves out are not drawn; one
// whose picture the entered screen lacks draws without it.
int draw_RaceView(GAME_VIEW* view, const CAR* car, uint32_t cameraMode);
// Over the whole screen: the countdown calls, the prompt of the
// introduction (intro true) and the message lines.
int draw_RaceOverlay(bool intro);
// The demo race's caption over the main view: string 517 of the small
// font, blinking a quarter second on and off by the race's running clock, at the
// top of the display frame; it slides out with the display.
enum : uint32_t { DRAW_STRING_DEMO_CAPTION = 517 };
int draw_RavaCaption(GAME_VIEW* mainView);
