// The race display's element table and the placement rule.
#include "Source/g_draw_place.h"

#include <cmath>

#include "Source/g_Log.h"
#include "Source/g_draw_fade.h"
#include "Source/g_view.h"

namespace {

// Turns an element's table record into a pixel rectangle and answers whether the element belongs
// in a race mode and view layout. draw_ElementPlace looks up the record and supplies the active
// view, its frame and the shared slide level; draw_Place then checks the numbers and does the
// arithmetic. A view therefore has to be active before placing by element number, while
// draw_ElementShown needs only the table.
constexpr uint32_t kRace = DRAW_IN_NORMAL | DRAW_IN_PLAYBACK;  // the per-view display, also over a replay

bool Finite(float v) { return std::isfinite(v); }
bool Fraction(float v) { return Finite(v) && v >= 0.0f && v <= 1.0f; }

// Pixels within the text record's i16 range.
int32_t Pixels(float v) {
  // The limit is applied while the value is still a float, because converting a float beyond the
  // integer's range is undefined.
  constexpr float kLimit = 32767.0f;
  return static_cast<int32_t>(v < -kLimit ? -kLimit : v > kLimit ? kLimit : v);
}

}  // namespace

// name, frame point, offset, element point, slide, size, layer, modes, views
const DRAW_ELEMENT_PLACE draw_Elements[DRAW_ELEMENT_COUNT] = {
    {"analog meter", 1, 1, -64, -64, 0, 0, 160, 120, 64, 64, 2, kRace, DRAW_WITH_1_VIEW},
    {"digital meter", 1, 1, 0, 0, 1, 1, 160, 120, 0, 18, 2, kRace, DRAW_WITH_ANY_VIEWS},
    {"times panel", 0, 1, 2, 0, 0, 1, -160, 120, 0, 0, 2, kRace, DRAW_WITH_ANY_VIEWS},
    {"wrong way", 0.5f, 0, 0, 20, 0.5f, 0, 320, -120, 0, 0, 5, kRace, DRAW_WITH_ANY_VIEWS},
    {"driving aid", 0.5f, 0.5f, 0, -4, 0.5f, 0.5f, 320, -120, 0, 0, 4, kRace, DRAW_WITH_1_VIEW},
    {"lap box", 1, 0, 0, 17, 1, 0, 160, -120, 0, 14, 2, kRace, DRAW_WITH_ANY_VIEWS},
    {"position box", 1, 0, 0, 31, 1, 0, 160, -120, 0, 14, 2, kRace, DRAW_WITH_ANY_VIEWS},
    {"deadline box", 0, 0, 18, 16, 0, 0, -160, -120, 0, 16, 2, DRAW_IN_NORMAL, DRAW_WITH_ANY_VIEWS},
    {"start light", 0.375f, 0.25f, 0, -8, 0, 0, -160, -120, 16, 32, 3, DRAW_IN_NORMAL, DRAW_WITH_ANY_VIEWS},
    {"finish banner", 0.5f, 1.0f / 3.0f, 0, 0, 0.5f, 0.5f, 320, 160, 0, 64, 4, DRAW_IN_NORMAL, DRAW_WITH_ANY_VIEWS},
    {"demo caption", 0.5f, 0, 0, 10, 0.5f, 0, 320, -120, 0, 0, 6, DRAW_IN_DEMO, DRAW_WITH_1_VIEW},
    {"camera icon", 0, 0, 0, 16, 0, 0, -160, -120, 16, 16, 4, kRace, DRAW_WITH_ANY_VIEWS},
};

int draw_Place(const GAME_VIEW* view, const VIEW_FRAME* frame, const DRAW_ELEMENT_PLACE* e, float slide,
               float contentWidth, float contentHeight, DRAW_RECT* out) {
  if (!view || !frame || !e || !out) {
    LOG_ERROR("draw_Place: NULL pointer passed to function", nullptr, nullptr);
    return 0;
  }
  const float w = e->width != 0.0f ? e->width : contentWidth;
  const float h = e->height != 0.0f ? e->height : contentHeight;
  const bool sane = Fraction(slide) && Fraction(e->anchorX) && Fraction(e->anchorY) && Fraction(e->originX) &&
                    Fraction(e->originY) && Finite(e->offsetX) && Finite(e->offsetY) && Finite(e->slideX) &&
                    Finite(e->slideY) && Finite(w) && Finite(h) && w >= 0.0f && h >= 0.0f &&
                    Finite(view->scaleX) && Finite(view->scaleY) && Finite(view->screenScaleX) &&
                    Finite(view->screenScaleY);
  // Everything is checked before out is written, so a refused call leaves the caller's rectangle
  // as it was.
  if (!sane) {
    LOG_ERROR("draw_Place: element or slide out of range", e->name, nullptr);
    return 0;
  }
  // For the digital meter in a 320 unit wide frame at left 0 with 60 units of content, vx = 320 +
  // 0 - 60 = 260. At slide level 1 it gains 160 and becomes 420, past the right edge.
  const float vx = float(frame->left) + e->anchorX * float(frame->width) + e->offsetX - e->originX * w +
                   slide * e->slideX;
  const float vy = float(frame->top) + e->anchorY * float(frame->height) + e->offsetY - e->originY * h +
                   slide * e->slideY;
  // The product is truncated before the view's position is added, so rounding does not depend on
  // where the view lies: -2.5 in a view at 320 gives 318, while truncating the sum would give 317.
  out->x = Pixels(float(view->x) + std::trunc(vx * view->scaleX));
  out->y = Pixels(float(view->y) + std::trunc(vy * view->scaleY));
  out->width = Pixels(std::trunc(w * view->screenScaleX));
  out->height = Pixels(std::trunc(h * view->screenScaleY));
  return 1;
}

int draw_ElementPlace(uint32_t element, float contentWidth, float contentHeight, DRAW_RECT* out) {
  if (element >= DRAW_ELEMENT_COUNT) {
    LOG_ERROR("draw_ElementPlace: no such display element", nullptr, nullptr);
    return 0;
  }
  if (!view_Active) {
    LOG_ERROR("draw_ElementPlace: no active view", nullptr, nullptr);
    return 0;
  }
  return draw_Place(view_Active, &view_Frame, &draw_Elements[element], draw_Fades.slide.level, contentWidth,
                    contentHeight, out);
}

bool draw_ElementShown(uint32_t element, uint32_t raceMode, uint32_t viewCount) {
  if (element >= DRAW_ELEMENT_COUNT || raceMode > 2 || viewCount > 4) return false;
  const DRAW_ELEMENT_PLACE& e = draw_Elements[element];
  // The mode and the view count are used directly as bit numbers, so playback, mode 1, tests bit
  // 1. View counts 0 and 3 have no bit in the masks and give false, without a report.
  return (e.modes >> raceMode & 1u) && (e.views >> viewCount & 1u);
}
