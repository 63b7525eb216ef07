// Screen elements from the 320 x 240 virtual screen to screen pixels: the
// working copy of the current screen's lists and panel, the item count and
// the box around the items that the panel is fitted to.
#include <algorithm>
#include <cmath>

#include "Source/g_Log.h"
#include "Source/g_menu_internal.h"
#include "Source/g_view.h"

namespace {

// Saturates instead of wrapping, because casting a double outside the int16_t range is undefined.
// The negated comparison is deliberate: NaN fails every comparison, so it lands in the first
// branch and is told apart there by v != v.
int16_t Pixel16(double v) {
  if (!(v > -32768.0)) return v != v ? 0 : -32768;  // NaN gives 0
  if (v > 32767.0) return 32767;
  return static_cast<int16_t>(std::trunc(v));
}
// Negative values and NaN both fail v > 0.0 and become 0, so a size cannot wrap to a huge unsigned
// number. Fractions are dropped: 33 units at scale 1.5 are 49.5 and give 49.
uint16_t Size16(double v) {
  if (!(v > 0.0)) return 0;
  if (v > 65535.0) return 65535;
  return static_cast<uint16_t>(std::trunc(v));
}

// Offset in virtual units, added before scaling and proportional to the fade level, so it reaches
// 0 when the fade does. With half = 160 and a level of 0.5, code 1 gives -80 and code 4 gives 160.
double Slide(uint32_t code, double half) {
  const double f = menu_Globals.fadeLevel;
  switch (code) {
    case 1: return -half * f;
    case 2: return half * f;
    case 3: return -2.0 * half * f;
    case 4: return 2.0 * half * f;
    default: return 0.0;
  }
}

bool IsText(uint32_t type) { return type == MENU_ELEMENT_TEXT || type == MENU_ELEMENT_GRADIENT_TEXT; }

// The flags sit at a different offset in an image record than in text and box records, so the type
// has to pick the member. An unknown type gives null, which Convert takes as nothing to convert.
uint16_t* Flags(MENU_ELEMENT& e) {
  switch (e.type) {
    case MENU_ELEMENT_TEXT:
    case MENU_ELEMENT_GRADIENT_TEXT: return &e.text.flags;
    case MENU_ELEMENT_BOX: return &e.box.flags;
    case MENU_ELEMENT_IMAGE: return &e.image.flags;
    default: return nullptr;
  }
}

// The converted flag keeps coordinates from being scaled twice. Slide code 0 makes the result
// independent of the fade level at the moment of conversion.
void Convert(MENU_ELEMENT& e) {
  uint16_t* flags = Flags(e);
  if (!flags || (*flags & MENU_FLAG_CONVERTED)) return;
  if (IsText(e.type)) {
    e.text.x = menu_VirtualX(0, e.text.x);
    e.text.y = menu_VirtualY(0, e.text.y);
  } else if (e.type == MENU_ELEMENT_BOX) {
    e.box.x = menu_VirtualX(0, e.box.x);
    e.box.y = menu_VirtualY(0, e.box.y);
    e.box.width = menu_ScaleWidth(e.box.width);
    e.box.height = menu_ScaleHeight(e.box.height);
  } else {
    e.image.x = menu_VirtualX(0, e.image.x);
    e.image.y = menu_VirtualY(0, e.image.y);
    e.image.width = menu_ScaleWidth(e.image.width);
    e.image.height = menu_ScaleHeight(e.image.height);
  }
  *flags |= MENU_FLAG_CONVERTED;
}

// The panel of an entry: a fixed one converted, any other fitted around
// list B with a margin of ten virtual units (a list B without texts keeps
// the default panel).
int PanelPrepare(const MENU_SCREEN* screen, MENU_SHADE* out) {
  if (!screen->panel) {
    *out = menu_DefaultPanel();
    return 1;
  }
  // Works on a copy, so the stored panel stays in virtual units and can be converted again at
  // other scales.
  MENU_SHADE p = *screen->panel;
  if (p.flags & MENU_SHADE_FIXED) {
    if (!(p.flags & MENU_SHADE_CONVERTED)) {
      p.x = menu_VirtualX(0, p.x);
      p.y = menu_VirtualY(0, p.y);
      p.width = menu_ScaleWidth(p.width);
      p.height = menu_ScaleHeight(p.height);
      p.flags |= MENU_SHADE_CONVERTED;
    }
  } else if (screen->listB) {
    // Measures the working copy, not the stored list, so list B must already have been converted
    // at the current scales.
    MENU_RECT box;
    if (!menu_ElementsBounds(menu_Globals.listB.elements, &box)) {
      LOG_CALLED_BY();
      return 0;
    }
    // 32767 is the untouched starting value of the bounds: no text was found, or none had a known
    // alignment, which leaves only x unset.
    if (box.x == 32767 || box.y == 32767) {
      p = menu_DefaultPanel();
    } else {
      const double sx = view_Main.scaleX, sy = view_Main.scaleY;
      // The size grows by twice the margin to cover both sides. At scale 2, a box at x 100 with
      // width 200 becomes x 80 with width 240.
      p.x = Pixel16(box.x - std::trunc(10.0 * sx));
      p.y = Pixel16(box.y - std::trunc(10.0 * sy));
      p.width = Size16(box.width + std::trunc(20.0 * sx));
      p.height = Size16(box.height + std::trunc(20.0 * sy));
    }
  }
  *out = p;
  return 1;
}

}  // namespace

int16_t menu_VirtualX(uint32_t slide, int32_t x) {
  return Pixel16((x + Slide(slide, VIEW_VIRTUAL_WIDTH / 2)) * view_Main.scaleX);
}
int16_t menu_VirtualY(uint32_t slide, int32_t y) {
  return Pixel16((y + Slide(slide, VIEW_VIRTUAL_HEIGHT / 2)) * view_Main.scaleY);
}
uint16_t menu_ScaleWidth(uint32_t width) { return Size16(width * double(view_Main.screenScaleX)); }
uint16_t menu_ScaleHeight(uint32_t height) { return Size16(height * double(view_Main.screenScaleY)); }

MENU_SHADE menu_DefaultPanel() { return MENU_SHADE{MENU_PANEL_LAYER, 160, 120, 0, 0, 0}; }

// Accepts up to MENU_LIST_MAX elements plus the end marker and reads nothing beyond index
// MENU_LIST_MAX. The id and bank limits matter because menu_TextMake and menu_ImageMake index
// their arrays without checking.
bool menu_ListValid(const MENU_ELEMENT* list) {
  if (!list) return true;
  for (uint32_t k = 0; k <= MENU_LIST_MAX; ++k) {
    const MENU_ELEMENT& e = list[k];
    if (e.type == MENU_ELEMENT_END) return true;
    if (k == MENU_LIST_MAX) break;
    if (IsText(e.type) && (e.text.id < 1 || e.text.id > MENU_STRING_LAST || e.text.bank >= MENU_FONT_BANKS)) {
      LOG_ERROR("menu: text element outside the strings or font banks", nullptr, nullptr);
      return false;
    }
    if (e.type == MENU_ELEMENT_IMAGE && e.image.id >= MENU_IMAGE_SLOTS) {
      LOG_ERROR("menu: image element outside the image slots", nullptr, nullptr);
      return false;
    }
  }
  LOG_ERROR("menu: element list has no end", nullptr, nullptr);
  return false;
}

// The source is recorded even for a refused list; otherwise menu_DrawScreen would see a differing
// source and prepare it again every frame. The end marker is written before validation, so a
// refused list leaves an empty one that can still be drawn.
int menu_ElementsPrepare(const MENU_ELEMENT* list, MENU_WORK_LIST* work) {
  work->source = list;
  work->count = 0;
  work->elements[0].type = MENU_ELEMENT_END;
  if (!menu_ListValid(list)) return 0;
  int ok = 1;
  for (const MENU_ELEMENT* e = list; e && e->type != MENU_ELEMENT_END; ++e) {
    // A failed text or image only clears ok; the element is still copied, which keeps indices in
    // step with the stored list, as FlagsTake needs.
    MENU_ELEMENT w = *e;
    if (IsText(w.type) && !menu_TextMake(w.text.bank, w.text.id)) ok = 0;
    if (w.type == MENU_ELEMENT_IMAGE && !menu_ImageMake(w.image.id)) ok = 0;
    Convert(w);  // an unknown type is copied for the drawer to report
    work->elements[work->count++] = w;
  }
  work->elements[work->count].type = MENU_ELEMENT_END;
  if (!ok) LOG_ERROR("menu_ElementsPrepare: a text or image of the list is missing", nullptr, nullptr);
  return ok;
}

int menu_ElementsBounds(const MENU_ELEMENT* list, MENU_RECT* out) {
  const MENU_HOOKS& hooks = menu_HooksGet();
  int32_t left = 32767, top = 32767, right = 0, bottom = 0;
  for (uint32_t k = 0; list && k < MENU_LIST_MAX && list[k].type != MENU_ELEMENT_END; ++k) {
    const MENU_ELEMENT& e = list[k];
    if (!IsText(e.type)) continue;
    uint16_t w = 0, h = 0;
    if (hooks.textExtent && !hooks.textExtent(e.text.bank, e.text.id, &w, &h)) {
      LOG_ERROR("menu_ElementsBounds: no extent for a text", nullptr, nullptr);
      return 0;
    }
    const uint32_t width = Size16(w * double(view_Main.screenScaleX));
    const uint32_t height = Size16(h * double(view_Main.screenScaleY));
    const int32_t x = e.text.x, y = e.text.y;
    int32_t l = 0, r = 0;
    bool horizontal = true;
    // Both halves of a centred text are rounded down: width 101 at x 160 spans 110 to 210, a width
    // of 100.
    switch (e.text.alignment) {
      case MENU_ALIGN_LEFT: l = x, r = x + int32_t(width); break;
      case MENU_ALIGN_RIGHT: l = x - int32_t(width), r = x; break;
      case MENU_ALIGN_CENTRE: l = x - int32_t(width / 2), r = x + int32_t(width / 2); break;
      default: horizontal = false; break;
    }
    if (horizontal) {
      left = std::min(left, l);
      right = std::max(right, r);
    }
    top = std::min(top, y);
    bottom = std::max(bottom, y + int32_t(height));
  }
  *out = MENU_RECT{left, top, std::max(0, right - left), std::max(0, bottom - top)};
  return 1;
}

// Exact float comparison suffices, since the saved values are plain copies taken by
// menu_ListsPrepare.
bool menu_ScalesChanged() {
  const MENU_GLOBALS& m = menu_Globals;
  return m.workScaleX != view_Main.scaleX || m.workScaleY != view_Main.scaleY ||
         m.workSizeX != view_Main.screenScaleX || m.workSizeY != view_Main.screenScaleY;
}

int menu_ListsPrepare(MENU_SCREEN* screen) {
  MENU_GLOBALS& m = menu_Globals;
  screen->firstSelectable = 0;
  uint16_t items = 0;
  // The count runs before the list is validated, so it carries its own limit against a missing end
  // marker.
  for (uint32_t k = 0; screen->listB && k < MENU_LIST_MAX && screen->listB[k].type != MENU_ELEMENT_END; ++k) {
    const MENU_ELEMENT& e = screen->listB[k];
    if (!(IsText(e.type) && (e.text.flags & MENU_FLAG_DUMMY))) ++items;
  }
  screen->itemCount = items;
  // Saved before converting and whatever the outcome, so a failed preparation is not repeated each
  // frame for unchanged scales.
  m.workScaleX = view_Main.scaleX;
  m.workScaleY = view_Main.scaleY;
  m.workSizeX = view_Main.screenScaleX;
  m.workSizeY = view_Main.screenScaleY;
  int ok = menu_ElementsPrepare(screen->listA, &m.listA);
  // &= still evaluates the call when list A has failed, so list B is prepared regardless. It must
  // precede PanelPrepare, which fits the panel around the converted items.
  ok &= menu_ElementsPrepare(screen->listB, &m.listB);
  if (!PanelPrepare(screen, &m.panel)) ok = 0;
  if (!ok) LOG_CALLED_BY();
  return ok;
}
