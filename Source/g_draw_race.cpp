// The race display of the views.
#include "Source/g_draw_race.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "Source/g_Log.h"
#include "Source/g_car.h"
#include "Source/g_draw_fade.h"
#include "Source/g_draw_hud.h"
#include "Source/g_draw_place.h"
#include "Source/g_draw_screens.h"
#include "Source/g_draw_text.h"
#include "PC/Source/Draw/Font.h"
#include "PC/Source/Draw/gfx.h"
#include "Source/g_menu.h"
#include "Source/g_font.h"
#include "Source/g_gamelogic.h"
#include "Source/g_gamelogic_frame.h"
#include "Source/g_gamelogic_run.h"
#include "Source/g_main.h"
#include "Source/g_view.h"

namespace {

// Texts in the race's small font; the large one holds only the digits, ":" and "-".
enum : uint32_t { kLayer = 6, kSmall = DRAW_FONT_SMALL, kLarge = DRAW_FONT_DIGITS };

const FONT_COLOUR kWhite{255, 255, 255, 255};
const FONT_COLOUR kYellow{255, 220, 90, 255};
const FONT_COLOUR kRed{255, 90, 70, 255};

FONT_COLOUR g_colour = kWhite;

int16_t Px(float v) { return static_cast<int16_t>(v < -30000.0f ? -30000.0f : v > 30000.0f ? 30000.0f : v); }

// The characters of the time cells, each at its own x (left aligned).
int Character(const DRAW_TEXT* text, char c, float x) {
  const char s[2] = {c, 0};
  FONT_DRAW d{kLayer, Px(x), Px(text->y), 0, static_cast<uint16_t>(text->bank), 0};
  return font_StringDraw8(&d, s, &g_colour);
}

// Texts are rendered at double resolution and drawn at half their size
// times the active view's screen scale.
float ScaleX() {
  float x = 1.0f, y = 1.0f;
  font_TextScale(&x, &y);
  return x;
}
float ScaleY() {
  float x = 1.0f, y = 1.0f;
  font_TextScale(&x, &y);
  return y;
}

float Extent(uint32_t bank, char c) {
  const char s[2] = {c, 0};
  uint16_t w = 0, h = 0;
  if (!font_TextExtent8(bank, s, &w, &h)) return 0.0f;
  return w * ScaleX();  // double-resolution units at the view's scale
}

// A point of the active view's display frame (virtual units from its
// top-left corner) in screen pixels.
float X(float v) { return float(view_Active->x) + (float(view_Frame.left) + v) * view_Active->scaleX; }
float Y(float v) { return float(view_Active->y) + (float(view_Frame.top) + v) * view_Active->scaleY; }

// A text laid out a character at a time at the view's scale (the blank
// is half a digit wide), aligned at x.
int Text(float x, float y, uint16_t alignment, uint32_t bank, const char* s, const FONT_COLOUR& c) {
  auto advance = [bank](char ch) { return ch == ' ' ? Extent(bank, '0') / 4.0f : Extent(bank, ch) / 2.0f; };
  float total = 0.0f;
  for (const char* p = s; *p; ++p) total += advance(*p);
  if (alignment == DRAW_ALIGN_RIGHT) x -= total;
  else if (alignment == DRAW_ALIGN_CENTRE) x -= total / 2.0f;
  g_colour = c;
  const DRAW_TEXT t{x, y, DRAW_ALIGN_LEFT, 0, bank, 0, 1.0f};
  int ok = 1;
  for (const char* p = s; *p; ++p) {
    if (*p != ' ') ok &= Character(&t, *p, x);
    x += advance(*p);
  }
  return ok;
}

// The resources of the race display's screens: text handles in the font
// layer's cache, images in the 2D layer's texture slots.
GFX_HANDLE_PC* g_images[MENU_IMAGE_SLOTS];

int TextPrepare(uint32_t bank, uint32_t id, bool* made) {
  FONT_HANDLE_PC** slot = &font_Cache[bank * FONT_CACHE_STRINGS + id];
  *made = false;
  if (*slot) return 1;
  if (!font_Banks[bank]) return 0;
  const int ok = font_TextRender(bank, id, slot);
  *made = *slot != nullptr;
  return ok;
}
void TextRelease(uint32_t bank, uint32_t id) { font_TextFreePlatform(&font_Cache[bank * FONT_CACHE_STRINGS + id]); }
int ImageLoad(uint32_t id) { return gfx_TextureLoadIDPlatform(&g_images[id], id); }
void ImageFree(uint32_t id) { gfx_TextureFreePlatform(&g_images[id]); }

int Time(float x, float y, uint32_t alignment, uint32_t hundredths, const FONT_COLOUR& c) {
  g_colour = c;
  DRAW_TEXT t{x, y, alignment, 0, kSmall, 0, 1.0f};
  return draw_Time(&t, static_cast<int32_t>(hundredths), DRAW_TIME);
}

// ---- the pictures ------------------------------------------------------------

enum : uint32_t {
  kImageMeter = 209,
  kImageFinish = 210,
  kImageCamera1 = 237,
  kImageCount0 = 250,
  kImageCount4 = 254,
};

// A picture of the entered screen over r (pixels) on a layer, tinted; false
// (drawing nothing) when the screen could not load it, so the element
// draws without it.
bool Picture(uint32_t id, const DRAW_RECT& r, uint32_t layer, GFX_COLOUR tint) {
  if (id >= MENU_IMAGE_SLOTS || !g_images[id]) return false;
  if (r.width <= 0 || r.height <= 0) return true;  // too small to show
  const GFX_TEXTURED_PARAMS p{uint16_t(layer), 0, int16_t(r.x), int16_t(r.y), uint16_t(r.width), uint16_t(r.height),
                              0};
  if (!gfx_PolygonTexturedDisplayPlatform(&g_images[id], &p, &tint)) LOG_CALLED_BY();
  return true;
}

// The start lights show from tick 160 to 1279 where the layout has them
// and their pictures are there; otherwise the countdown is written.
bool StartLightsShown() {
  if (!draw_ElementShown(DRAW_ELEMENT_START_LIGHT, game_RaceMode, game_Globals.viewCount)) return false;
  for (uint32_t id = kImageCount0; id <= kImageCount4; ++id)
    if (!g_images[id]) return false;
  return true;
}

// The pair of start lights of the active view: whole seconds s of the
// countdown from 8 (sliding in, unlit) over 10..12 (one to three red) to
// 13 and 14 (green, sliding out); the second light mirrors the first
// about the frame's centre.
void StartLights(uint32_t tick) {
  if (tick < 160 || tick >= 1280) return;
  const uint32_t s = (tick + 1120) / 160, r = (tick + 1120) % 160;
  const uint32_t n = s < 9 ? 0 : s - 9 > 4 ? 4 : s - 9;
  float shift = 0.0f;  // virtual units to the left
  if (s == 8) shift = 3.75f * float(160 - r);
  if (s == 14) shift = 3.75f * float(r);
  DRAW_ELEMENT_PLACE e = draw_Elements[DRAW_ELEMENT_START_LIGHT];
  e.offsetX -= shift;
  DRAW_RECT first{}, second{};
  if (!draw_Place(view_Active, &view_Frame, &e, draw_Fades.slide.level, 0, 0, &first)) return;
  // Its mirror: the same distance from the right edge as the first has from the left.
  e.anchorX = 1.0f - e.anchorX;
  e.offsetX = -e.offsetX - e.width;
  e.slideX = -e.slideX;
  if (!draw_Place(view_Active, &view_Frame, &e, draw_Fades.slide.level, 0, 0, &second)) return;
  const GFX_COLOUR white{255, 255, 255, 255};
  Picture(kImageCount0 + n, first, e.layer, white);
  Picture(kImageCount0 + n, second, e.layer, white);
}

// The camera-mode icon of each view shows for two seconds after its mode
// changed (fading in over 0.1 s and out over the last 0.3 s); modes
// without an icon show nothing.
struct CAMERA_ICON_STATE {
  uint32_t mode, changed;
};
CAMERA_ICON_STATE g_cameraIcons[GAME_VIEW_COUNT];

uint32_t CameraIconImage(uint32_t mode) {
  switch (mode) {
    case 0: return kImageCamera1 + 2;
    case 1: return kImageCamera1;
    case 2: return kImageCamera1 + 4;
    case 3: return kImageCamera1 + 3;
    case 6: return kImageCamera1 + 5;
    case 7: return kImageCamera1 + 1;
    default: return 0;
  }
}

void CameraIcon(uint32_t index, uint32_t mode, uint32_t now) {
  if (index >= GAME_VIEW_COUNT) return;
  CAMERA_ICON_STATE& state = g_cameraIcons[index];
  if (state.mode != mode) state = {mode, now};
  const int64_t e = int64_t(now) - int64_t(state.changed);
  const uint32_t id = CameraIconImage(mode);
  if (e < 0 || e >= 20000 || !id) return;
  const int64_t alpha = e < 1000 ? 128 - (999 - e) * 128 / 1000 : 128 - std::max<int64_t>(0, e - 17000) * 128 / 3000;
  DRAW_RECT r{};
  if (!draw_ElementPlace(DRAW_ELEMENT_CAMERA_ICON, 0, 0, &r)) return;
  Picture(id, r, draw_Elements[DRAW_ELEMENT_CAMERA_ICON].layer, GFX_COLOUR{255, 255, 255, uint8_t(alpha)});
}

// The engine speed needle of the dial at r: from 0 rpm at the lower left
// over the top to 10000 at the right, about the dial's hub.
void MeterNeedle(const DRAW_RECT& r, float rpm) {
  const float sx = float(r.width) / 64.0f, sy = float(r.height) / 64.0f;
  const float cx = float(r.x) + 32.0f * sx, cy = float(r.y) + 34.0f * sy;
  const float a = std::clamp(rpm, 0.0f, 10000.0f) * 3.14159265f / 8000.0f + 3.14159265f / 8.0f;
  auto at = [&](float b, float radius) {
    return GFX_POINT16{int16_t(cx - std::sin(b) * radius * sx), int16_t(cy + std::cos(b) * radius * sy)};
  };
  const GFX_POINT16 corners[4] = {at(a - 0.02f, 25), at(a + 0.02f, 25), at(a - 0.15f, -7), at(a + 0.15f, -7)};
  const GFX_COLOUR orange{255, 125, 0, 255};
  if (!gfx_Polygon4DrawPlatform(corners, &orange, kLayer)) LOG_CALLED_BY();
}

// The finish banner grows for a quarter of a second after the finish to
// the frame's height wide and 64 high; the text sits under it.
int FinishBanner(const CAR* car, const char* text) {
  const uint32_t now = game_Globals.raceTime, at = car->progress.currentTime;
  const uint32_t elapsed = now > at ? now - at : 0;
  const float fh = float(view_Frame.height);
  float alpha = 192, width = fh, height = 64;
  if (elapsed < 2500) {
    alpha = 32.0f + float(elapsed) * 160.0f / 2500.0f;
    width = (fh - 1.0f) * float(elapsed) / 2500.0f + 1.0f;
    height = 63.0f * float(elapsed) / 2500.0f + 1.0f;
  }
  DRAW_ELEMENT_PLACE e = draw_Elements[DRAW_ELEMENT_FINISH_BANNER];
  e.width = e.height = 0.0f;  // the grown size
  DRAW_RECT r{}, full{};
  float below = Y(fh / 2 - 20);
  if (draw_Place(view_Active, &view_Frame, &e, draw_Fades.slide.level, width, height, &r) &&
      Picture(kImageFinish, r, e.layer, GFX_COLOUR{255, 255, 255, uint8_t(alpha)}) &&
      draw_Place(view_Active, &view_Frame, &e, draw_Fades.slide.level, fh, 64, &full))
    below = float(full.y + full.height);  // under the grown banner
  return Text(X(float(view_Frame.width) / 2), below, DRAW_ALIGN_CENTRE, kSmall, text, kYellow);
}

uint32_t ViewIndex(const GAME_VIEW* view) {
  for (uint32_t v = 0; v < GAME_VIEW_COUNT; ++v)
    if (game_Globals.views[v] == view) return v;
  return 0;
}

}  // namespace


int draw_RaceDisplayInit() {
  DRAW_TEXT_HOOKS hooks{};
  hooks.character = Character;
  hooks.extent = Extent;
  hooks.clock = [] { return game_Globals.runningClock; };
  draw_TextHooksSet(&hooks);
  // The characters and pictures come from the screen the race enters.
  const MENU_RESOURCE_HOOKS resources{TextPrepare, TextRelease, ImageLoad, ImageFree};
  menu_ResourceHooksSet(&resources);
  return 1;
}

void draw_RaceDisplayExit() {
  menu_LeaveScreen();
  menu_ResourceHooksSet(nullptr);
  draw_TextHooksSet(nullptr);
}

int draw_RaceView(GAME_VIEW* view, const CAR* car, uint32_t cameraMode) {
  view_Activate(view);
  // The display slides out with the fade at the end of the race.
  if (!car || draw_Fades.slide.level >= 1.0f) return 1;
  const float w = float(view_Frame.width), h = float(view_Frame.height);
  char line[64];
  int ok = 1;
  const RACE_PROGRESS& p = car->progress;
  uint16_t cw = 0, height = 0;
  font_TextExtent8(kSmall, "0", &cw, &height);
  const float lineHeight = height * ScaleY() * 0.5f;  // in pixels
  // The right column: the race time (the car's own, frozen at its finish),
  // the lap, the position and the best lap.
  const bool finished = (p.flags & PROGRESS_FLAG_FINISHED) != 0;
  const uint32_t time = game_Globals.tickCounter >= RACE_COUNTDOWN_TICKS ? p.currentTime / 100 : 0;
  float y = Y(4);
  ok &= Time(X(w - 4), y, DRAW_ALIGN_RIGHT, time, finished ? kYellow : kWhite);
  y += lineHeight;
  if (draw_HudLayout & HUD_LAYOUT_LAPS) {
    const uint32_t lap = p.lap < 1 ? 1 : p.lap > p.laps ? p.laps : p.lap;
    std::snprintf(line, sizeof line, "Lap %u/%u", lap, p.laps);
    ok &= Text(X(w - 4), y, DRAW_ALIGN_RIGHT, kSmall, line, kWhite);
    y += lineHeight;
  }
  if (draw_HudLayout & HUD_LAYOUT_POSITION) {
    std::snprintf(line, sizeof line, "Pos %u/%u", car->position + 1, uint32_t(game_CarCount));
    ok &= Text(X(w - 4), y, DRAW_ALIGN_RIGHT, kSmall, line, kWhite);
    y += lineHeight;
  }
  if (p.bestLap && (draw_HudLayout & HUD_LAYOUT_LAPS)) ok &= Time(X(w - 4), y, DRAW_ALIGN_RIGHT, p.bestLap / 100, kYellow);
  // Speed and gear: on the dial with one view, else two lines up from the
  // bottom right of the frame.
  DRAW_RECT dial{};
  const bool analog = draw_ElementShown(DRAW_ELEMENT_ANALOG_METER, game_RaceMode, game_Globals.viewCount) &&
                      draw_ElementPlace(DRAW_ELEMENT_ANALOG_METER, 0, 0, &dial) &&
                      Picture(kImageMeter, dial, draw_Elements[DRAW_ELEMENT_ANALOG_METER].layer, {255, 255, 255, 255});
  const uint32_t speed = static_cast<uint32_t>(std::fabs(car->physics.speedKmh)) % 1000;
  if (car->physics.gear == 0) std::snprintf(line, sizeof line, "R");
  else std::snprintf(line, sizeof line, "%u", car->physics.gear);
  if (analog) {
    // The gear in the dial's window, the speed beside it to the left with
    // its unit under it. A text's glyphs fill about the lower four fifths
    // of its line.
    MeterNeedle(dial, car->physics.rpm);
    const float ux = float(dial.width) / 64.0f, uy = float(dial.height) / 64.0f;
    ok &= Text(float(dial.x) + 46.0f * ux, float(dial.y) + 49.5f * uy - lineHeight * 0.6f, DRAW_ALIGN_CENTRE, kSmall,
               line, kYellow);
    std::snprintf(line, sizeof line, "%u", speed);
    uint16_t dw = 0, dh = 0;
    font_TextExtent8(kLarge, "0", &dw, &dh);
    const float digits = dh * ScaleY() * 0.5f;
    const float unitTop = float(dial.y + dial.height) - 1.1f * lineHeight;
    ok &= Text(float(dial.x), unitTop + 0.1f * lineHeight - 0.95f * digits, DRAW_ALIGN_RIGHT, kLarge, line, kWhite);
    ok &= Text(float(dial.x), unitTop, DRAW_ALIGN_RIGHT, kSmall, "km/h", kWhite);
  } else {
    const char gear[8] = {line[0], line[1], 0};
    std::snprintf(line, sizeof line, "%u km/h", speed);
    ok &= Text(X(w - 4), Y(h) - 2.8f * lineHeight, DRAW_ALIGN_RIGHT, kSmall, line, kWhite);
    ok &= Text(X(w - 4), Y(h) - 1.6f * lineHeight, DRAW_ALIGN_RIGHT, kSmall, gear, kYellow);
  }
  if (StartLightsShown()) StartLights(game_Globals.tickCounter);
  CameraIcon(ViewIndex(view), cameraMode, game_Globals.raceClock);
  // A human still racing sees the seconds left before the race ends
  // (the deadline after the first finish, or the time limit).
  const int32_t left = car->controller == CAR_HUMAN && !finished && game_RaceMode == RACE_MODE_NORMAL
                           ? game_DeadlineSeconds(game_Globals.tickCounter, game_Globals.deadline)
                           : -1;
  if (left >= 0) {
    std::snprintf(line, sizeof line, "%d", left);
    ok &= Text(X(w / 2), Y(4), DRAW_ALIGN_CENTRE, kLarge, line, left <= 10 ? kRed : kYellow);
  }
  if (finished) {
    std::snprintf(line, sizeof line, "Finished %u.", car->position + 1);
    ok &= FinishBanner(car, line);
  } else if (p.flags & PROGRESS_FLAG_WRONG_WAY) {
    ok &= Text(X(w / 2), Y(h / 2 - 20), DRAW_ALIGN_CENTRE, kSmall, "Wrong way", kRed);
  }
  if (!ok) LOG_CALLED_BY();
  return ok;
}

int draw_RaceOverlay(bool intro) {
  view_Activate(game_Globals.mainView ? game_Globals.mainView : &view_Main);
  const float w = float(view_Frame.width), h = float(view_Frame.height);
  int ok = 1;
  if (intro) {
    ok &= Text(X(w / 2), Y(h - 40), DRAW_ALIGN_CENTRE, kSmall, "Press Enter to start", kWhite);
  } else if (draw_Fades.slide.level < 1.0f && !StartLightsShown()) {
    // The countdown written out: 3, 2, 1 from its calls, then Go for a second.
    const uint32_t clock = game_Globals.raceClock;
    const char* call = nullptr;
    if (game_Globals.tickCounter < RACE_COUNTDOWN_TICKS) {
      if (clock >= 50000) call = "1";
      else if (clock >= 40000) call = "2";
      else if (clock >= 30000) call = "3";
    } else if (game_Globals.tickCounter < RACE_COUNTDOWN_TICKS + RACE_TICKS_PER_SECOND) {
      call = "Go!";
    }
    // The digits in the large font; its "!" is not among the prepared characters.
    if (call) ok &= Text(X(w / 2), Y(h / 2 - 40), DRAW_ALIGN_CENTRE, call[1] ? kSmall : kLarge, call, kYellow);
  }
  // The newest message lines, for five seconds each.
  float y = 30;
  for (const MESSAGE_LINE& m : draw_Messages) {
    if (!m.text[0] || game_Globals.runningClock - m.stamp > 50000) continue;
    ok &= Text(X(w / 2), Y(y), DRAW_ALIGN_CENTRE, kSmall, m.text, kWhite);
    y += 12;
  }
  if (!ok) LOG_CALLED_BY();
  return ok;
}

int draw_RavaCaption(GAME_VIEW* mainView) {
  // The race's running clock stands in for the front end's, which stops while a race runs.
  if (game_Globals.runningClock % 5000 >= 2500) return 1;
  view_Activate(mainView);
  const float s = draw_Fades.slide.level;
  const float vx = float(view_Frame.width) / 2.0f + 320.0f * s, vy = 10.0f - 120.0f * s;
  FONT_DRAW d{kLayer, Px(X(vx)), Px(Y(vy)), DRAW_ALIGN_CENTRE, static_cast<uint16_t>(kSmall), 0};
  FONT_HANDLE_PC** caption = &font_Cache[uint32_t(kSmall) * FONT_CACHE_STRINGS + DRAW_STRING_DEMO_CAPTION];
  if (!*caption) return 1;  // reported when the demo screen was entered
  if (!font_TextDisplay(caption, &d, &kWhite)) {
    LOG_CALLED_BY();
    return 0;
  }
  return 1;
}
