// The race display of the views.
#include "Source/g_draw_race.h"

#include <cstdio>
#include <cstring>

#include "Source/g_Log.h"
#include "Source/g_car.h"
#include "Source/g_draw_fade.h"
#include "Source/g_draw_hud.h"
#include "Source/g_draw_text.h"
#include "PC/Source/Draw/Font.h"
#include "PC/Source/Draw/gfx.h"
#include "Source/g_menu.h"
#include "Source/g_font.h"
#include "Source/g_gamelogic.h"
#include "Source/g_gamelogic_run.h"
#include "Source/g_main.h"
#include "Source/g_view.h"

namespace {

enum : uint32_t { kLayer = 6, kSmall = 1, kLarge = 2 };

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

}  // namespace

int draw_RaceDisplayInit() {
  DRAW_TEXT_HOOKS hooks{};
  hooks.character = Character;
  hooks.extent = Extent;
  hooks.clock = [] { return game_Globals.runningClock; };
  draw_TextHooksSet(&hooks);
  const MENU_RESOURCE_HOOKS resources{TextPrepare, TextRelease, ImageLoad, ImageFree};
  menu_ResourceHooksSet(&resources);
  // Two banks' characters fit the font layer's prepared texts.
  for (uint32_t bank = kSmall; bank <= kLarge; ++bank)
    if (!font_CachePrepare(bank)) {
      LOG_ERROR("The race display's characters could not be prepared", nullptr, nullptr);
      return 0;
    }
  return 1;
}

void draw_RaceDisplayExit() {
  menu_LeaveScreen();
  menu_ResourceHooksSet(nullptr);
  draw_TextHooksSet(nullptr);
}

int draw_RaceView(GAME_VIEW* view, const CAR* car) {
  view_Activate(view);
  // The display slides out with the fade at the end of the race.
  if (!car || draw_Fades.slide.level >= 1.0f) return 1;
  const float w = float(view_Frame.width), h = float(view_Frame.height);
  char line[64];
  int ok = 1;
  const RACE_PROGRESS& p = car->progress;
  if (draw_HudLayout & HUD_LAYOUT_POSITION) {
    std::snprintf(line, sizeof line, "Pos %u/%u", car->position + 1, uint32_t(game_CarCount));
    ok &= Text(X(4), Y(4), DRAW_ALIGN_LEFT, kSmall, line, kWhite);
  }
  if (draw_HudLayout & HUD_LAYOUT_LAPS) {
    const uint32_t lap = p.lap < 1 ? 1 : p.lap > p.laps ? p.laps : p.lap;
    std::snprintf(line, sizeof line, "Lap %u/%u", lap, p.laps);
    ok &= Text(X(4), Y(18), DRAW_ALIGN_LEFT, kSmall, line, kWhite);
  }
  // The race time: the car's own, frozen at its finish; best lap below.
  const bool finished = (p.flags & PROGRESS_FLAG_FINISHED) != 0;
  const uint32_t time = game_Globals.tickCounter >= RACE_COUNTDOWN_TICKS ? p.currentTime / 100 : 0;
  ok &= Time(X(w - 4), Y(4), DRAW_ALIGN_RIGHT, time, finished ? kYellow : kWhite);
  if (p.bestLap && (draw_HudLayout & HUD_LAYOUT_LAPS)) ok &= Time(X(w - 4), Y(18), DRAW_ALIGN_RIGHT, p.bestLap / 100, kYellow);
  // Speed and gear, their lines up from the bottom of the frame.
  uint16_t cw = 0, height = 0;
  font_TextExtent8(kSmall, "0", &cw, &height);
  const float lineHeight = height * ScaleY() * 0.5f;  // in pixels
  std::snprintf(line, sizeof line, "%3.0f km/h", double(car->physics.speedKmh));
  ok &= Text(X(w - 4), Y(h) - 2.8f * lineHeight, DRAW_ALIGN_RIGHT, kSmall, line, kWhite);
  if (car->physics.gear == 0) std::snprintf(line, sizeof line, "R");
  else std::snprintf(line, sizeof line, "%u", car->physics.gear);
  ok &= Text(X(w - 4), Y(h) - 1.6f * lineHeight, DRAW_ALIGN_RIGHT, kSmall, line, kYellow);
  if (finished) {
    std::snprintf(line, sizeof line, "Finished %u.", car->position + 1);
    ok &= Text(X(w / 2), Y(h / 2 - 20), DRAW_ALIGN_CENTRE, kLarge, line, kYellow);
  } else if (p.flags & PROGRESS_FLAG_WRONG_WAY) {
    ok &= Text(X(w / 2), Y(h / 2 - 20), DRAW_ALIGN_CENTRE, kLarge, "Wrong way", kRed);
  }
  if (!ok) LOG_CALLED_BY();
  return ok;
}

int draw_RaceOverlay(bool intro) {
  view_Activate(game_Globals.mainView ? game_Globals.mainView : &view_Main);
  const float w = float(view_Frame.width), h = float(view_Frame.height);
  int ok = 1;
  if (intro) {
    ok &= Text(X(w / 2), Y(h - 40), DRAW_ALIGN_CENTRE, kLarge, "Press Enter to start", kWhite);
  } else if (draw_Fades.slide.level < 1.0f) {
    // The countdown: 3, 2, 1 from its calls, then Go for a second.
    const uint32_t clock = game_Globals.raceClock;
    const char* call = nullptr;
    if (game_Globals.tickCounter < RACE_COUNTDOWN_TICKS) {
      if (clock >= 50000) call = "1";
      else if (clock >= 40000) call = "2";
      else if (clock >= 30000) call = "3";
    } else if (game_Globals.tickCounter < RACE_COUNTDOWN_TICKS + RACE_TICKS_PER_SECOND) {
      call = "Go!";
    }
    if (call) ok &= Text(X(w / 2), Y(h / 2 - 40), DRAW_ALIGN_CENTRE, kLarge, call, kYellow);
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
