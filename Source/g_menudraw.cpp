// Menu drawing through the 2D layer: colours, texts, strings, pictures,
// element lists and the item panel.
#include "Source/g_menudraw.h"

#include <cmath>

#include "Source/g_Log.h"
#include "Source/g_view.h"

namespace {

// Draws menu texts, strings, pictures and whole element lists by turning colour numbers into
// colours and passing the result to a table of 2D hooks. menudraw_Elements walks a list, picks
// each element's colour from its flags and calls the text and picture operations or the rectangle
// hook. The text operations share WithLiftAndShadow, which adjusts the record for each pass and
// restores it. A hook left null counts as drawn, so the code also runs with no 2D layer installed.
// menudraw_InstallInto connects the list and rectangle drawing to the menu loop.
constexpr uint32_t kNormal[MENU_COLOURS] = {
    0xFF080000, 0xFF000000, 0xFF7F3F3F, 0xFF007F7F, 0xFF7F7F7F, 0xFF7F7F7F, 0xFF005A7F,
    0xFF7F5A00, 0xFF7F7F7F, 0xFF00005A, 0xFF7F7F7F, 0xFF7F7F7F, 0xFF7F7F7F, 0xFF00007F,
    0xFF003E7F, 0xFF003E7F, 0xFF006400, 0xFF000064, 0xFF640000, 0xFF005A7F};
// Entry for entry the lit partner of kNormal: index 3 is 0xFF007F7F there and 0xFF00FFFF here.
// Both need a value for each colour number.
constexpr uint32_t kHighlighted[MENU_COLOURS] = {
    0xFF100000, 0xFF000000, 0xFFFF7F7F, 0xFF00FFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFF00B4FF,
    0xFFFFB400, 0xFFFFFFFF, 0xFF0000B4, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFF0000FF,
    0xFF007DFF, 0xFF007DFF, 0xFF00C800, 0xFF3232DC, 0xFFC89664, 0xFF00B4FF};

// Wrapped in a struct so that a lookup can return a pointer to the four corner colours.
struct Set {
  uint32_t c[4];
};
constexpr Set kSetsHighlighted[MENU_COLOUR_SETS] = {
    {{0xFF1CA0F0, 0xFF1CA0F0, 0xFFFFFFFF, 0xFFFFFFFF}},
    {{0x9A000000, 0x9A000000, 0x9A000000, 0x9A000000}},
    {{0xFF000000, 0x00400010, 0x00400010, 0xFF000000}},
    {{0xFF1CA0F0, 0xFF1CA0F0, 0xFFFFFFFF, 0xFFFFFFFF}},
    {{0xFF3F3FFF, 0xFF3F3FFF, 0xFF3F3FFF, 0xFF3F3FFF}},
    {{0xFFC89600, 0xFFC89600, 0xFFFFFFFF, 0xFFFFFFFF}},
    {{0xFFC89600, 0xFFC89600, 0xFFFFFFFF, 0xFFFFFFFF}},
    {{0xC0000000, 0xC0000000, 0xC0000000, 0xC0000000}},
    {{0xC0000000, 0xC0000000, 0xC0000000, 0xC0000000}}};
// Two sets shorter than the highlighted table, so the two lookups need different limits.
constexpr Set kSetsNormal[MENU_NORMAL_SETS] = {
    {{0x9A969696, 0x9A969696, 0x9AFFFFFF, 0x9AFFFFFF}},
    {{0xC0000000, 0xC0000000, 0xC0000000, 0xC0000000}},
    {{0xC0000000, 0xC0000000, 0xC0000000, 0xC0000000}},
    {{0xFF7F0000, 0xFF7F0000, 0xFF7F0000, 0xFF7F0000}},
    {{0xFF1F1F7F, 0xFF1F1F7F, 0xFF1F1F7F, 0xFF1F1F7F}},
    {{0x9A8C8C8C, 0x9A8C8C8C, 0x9AC8C8C8, 0x9AC8C8C8}},
    {{0x9A8C8C8C, 0x9A8C8C8C, 0x9AC8C8C8, 0x9AC8C8C8}}};
constexpr Set kSetDummy = {{MENU_COLOUR_DUMMY, MENU_COLOUR_DUMMY, MENU_COLOUR_DUMMY, MENU_COLOUR_DUMMY}};
static_assert(sizeof(kNormal) / sizeof(kNormal[0]) == MENU_COLOURS);
static_assert(sizeof(kSetsNormal) / sizeof(kSetsNormal[0]) == MENU_NORMAL_SETS);

MENUDRAW_HOOKS g_hooks = {};

// Layer 0 has nothing below it; subtracting there would wrap to 65535 in 16 bits.
uint16_t ShadowLayer(uint16_t layer) { return layer > 0 ? uint16_t(layer - 1) : uint16_t(0); }

int Fail(const char* what) {
  LOG_ERROR("The font layer could not draw a menu text", what, nullptr);
  return 0;
}

// Draws with the selected lift, then the shadow in one colour, and leaves
// the record as it was.
template <typename Main, typename Shadow>
int WithLiftAndShadow(MENU_TEXT_RECORD* r, int lift, int offset, Main main, Shadow shadow) {
  // The whole record is saved, since each pass edits it in place and the caller must get it back
  // unchanged.
  const MENU_TEXT_RECORD saved = *r;
  if (lift && (r->flags & MENU_FLAG_SELECTED)) {
    r->x = int16_t(r->x - 1);
    r->y = int16_t(r->y - 1);
  }
  int ok = main(r);
  *r = saved;
  // The shadow is skipped when the main text failed. Its place comes from the saved record, not
  // the lifted one: a selected text at (100, 50) on layer 3 is drawn at (99, 49), its shadow at
  // (101, 51) on layer 2.
  if (ok && (saved.flags & MENU_FLAG_SHADOW)) {
    r->x = int16_t(saved.x + offset);
    r->y = int16_t(saved.y + offset);
    r->layer = ShadowLayer(saved.layer);
    ok = shadow(r);
    *r = saved;
  }
  return ok;
}

// A missing hook gives 1, so callers cannot tell it from a successful draw.
int HookText(const MENU_TEXT_RECORD* r, const uint32_t* c, uint32_t n) { return !g_hooks.text || g_hooks.text(r, c, n); }
int HookString(const MENU_TEXT_RECORD* r, const char* t, const uint32_t* c, uint32_t n) {
  return !g_hooks.string || g_hooks.string(r, t, c, n);
}

// Adds the translucent flag, fixed to true, which the menu loop's rectangle hook has no argument
// for.
int MenuRectangle(uint32_t layer, int32_t x, int32_t y, int32_t w, int32_t h, const uint32_t colours[4]) {
  return !g_hooks.rectangle || g_hooks.rectangle(layer, x, y, w, h, colours, true);
}

}  // namespace

uint32_t menu_ColourNormal(uint32_t i) { return kNormal[i < MENU_COLOURS ? i : 0]; }
uint32_t menu_ColourHighlighted(uint32_t i) { return kHighlighted[i < MENU_COLOURS ? i : 0]; }
// Sets 7 and 8 exist only as highlighted ones, so asking for them here gives set 0.
const uint32_t* menu_ColourSetNormal(uint32_t i) { return kSetsNormal[i < MENU_NORMAL_SETS ? i : 0].c; }
const uint32_t* menu_ColourSetHighlighted(uint32_t i) { return kSetsHighlighted[i < MENU_COLOUR_SETS ? i : 0].c; }
const uint32_t* menu_ColourSetDummy() { return kSetDummy.c; }
uint32_t menu_ColourShadow() { return kHighlighted[0]; }

// The table is copied, so the caller's struct need not outlive the call; null removes all hooks.
void menudraw_HooksSet(const MENUDRAW_HOOKS* hooks) { g_hooks = hooks ? *hooks : MENUDRAW_HOOKS{}; }
const MENUDRAW_HOOKS& menudraw_HooksGet() { return g_hooks; }

// The colour is passed by address with a count of 1, and the hook reads it during the call.
int menudraw_String(MENU_TEXT_RECORD* r, const char* text, uint32_t colour) {
  const uint32_t shadow = menu_ColourShadow();
  if (WithLiftAndShadow(
          r, 1, 1, [&](MENU_TEXT_RECORD* q) { return HookString(q, text, &colour, 1); },
          [&](MENU_TEXT_RECORD* q) { return HookString(q, text, &shadow, 1); }))
    return 1;
  // The report names the string; the operations without 8-bit text pass null instead.
  return Fail(text);
}

int menudraw_StringWide(MENU_TEXT_RECORD* r, const uint16_t* text, uint32_t colour) {
  auto draw = [&](MENU_TEXT_RECORD* q, uint32_t c) { return !g_hooks.stringWide || g_hooks.stringWide(q, text, c); };
  // The 0 turns the selected lift off and the 2 is the shadow offset; the narrow operations pass 1
  // and 1.
  if (WithLiftAndShadow(
          r, 0, 2, [&](MENU_TEXT_RECORD* q) { return draw(q, colour); },
          [&](MENU_TEXT_RECORD* q) { return draw(q, menu_ColourShadow()); }))
    return 1;
  return Fail(nullptr);
}

int menudraw_StringGradient(MENU_TEXT_RECORD* r, const char* text, const uint32_t colours[4]) {
  const uint32_t shadow = menu_ColourShadow();
  // The text takes four corner colours, but its shadow is one flat colour, hence the different
  // counts.
  if (WithLiftAndShadow(
          r, 1, 1, [&](MENU_TEXT_RECORD* q) { return HookString(q, text, colours, 4); },
          [&](MENU_TEXT_RECORD* q) { return HookString(q, text, &shadow, 1); }))
    return 1;
  return Fail(text);
}

int menudraw_Text(MENU_TEXT_RECORD* r, uint32_t colour) {
  const uint32_t shadow = menu_ColourShadow();
  if (WithLiftAndShadow(
          r, 1, 1, [&](MENU_TEXT_RECORD* q) { return HookText(q, &colour, 1); },
          [&](MENU_TEXT_RECORD* q) { return HookText(q, &shadow, 1); }))
    return 1;
  return Fail(nullptr);
}

int menudraw_TextGradient(MENU_TEXT_RECORD* r, const uint32_t colours[4]) {
  const uint32_t shadow = menu_ColourShadow();
  if (WithLiftAndShadow(
          r, 1, 1, [&](MENU_TEXT_RECORD* q) { return HookText(q, colours, 4); },
          [&](MENU_TEXT_RECORD* q) { return HookText(q, &shadow, 1); }))
    return 1;
  return Fail(nullptr);
}

// Position and size go to the hook as they are, because it expects the centre; only boxes are
// converted to a corner.
int menudraw_Image(const MENU_IMAGE_RECORD* r, uint32_t tint, uint32_t quadFlags) {
  if (!g_hooks.image || g_hooks.image(r->id, r->layer, r->x, r->y, r->width, r->height, tint, quadFlags)) return 1;
  LOG_ERROR("A menu picture could not be drawn", nullptr, nullptr);
  return 0;
}

int menudraw_Elements(const MENU_ELEMENT* list) {
  if (!list) return 1;
  // The distance scales with the view's width factor: fade level 0.5 at scale 2 gives 0.5 x 320 x
  // 2 = 320 pixels. At fade level 0 everything sits at its stored place.
  const double slide = double(menu_Globals.fadeLevel) * 320.0 * double(view_Main.screenScaleX);
  for (uint32_t k = 0; k <= MENU_LIST_MAX && list[k].type != MENU_ELEMENT_END; ++k) {
    MENU_ELEMENT e = list[k];  // drawn from a copy: the stored x stays
    int ok = 1;
    switch (e.type) {
      case MENU_ELEMENT_TEXT:
      case MENU_ELEMENT_GRADIENT_TEXT: {
        MENU_TEXT_RECORD& t = e.text;
        // Leaves the switch with ok still 1, so a hidden text is passed over and the list goes on.
        if (t.flags & MENU_FLAG_HIDDEN) break;
        // Cut towards zero because the record holds whole pixels: 10 + 5.7 becomes 15.
        t.x = int16_t(std::trunc(t.x + slide));
        // Highlighted or selected wins over dummy, and dummy over normal, so a dummy that is also
        // highlighted is drawn lit.
        const bool lit = (t.flags & (MENU_FLAG_HIGHLIGHTED | MENU_FLAG_SELECTED)) != 0;
        const bool dummy = (t.flags & MENU_FLAG_DUMMY) != 0;
        if (e.type == MENU_ELEMENT_TEXT)
          ok = menudraw_Text(&t, lit ? menu_ColourHighlighted(t.colour) : dummy ? MENU_COLOUR_DUMMY
                                                                                 : menu_ColourNormal(t.colour));
        else
          ok = menudraw_TextGradient(&t, lit     ? menu_ColourSetHighlighted(t.colour)
                                         : dummy ? menu_ColourSetDummy()
                                                 : menu_ColourSetNormal(t.colour));
        break;
      }
      case MENU_ELEMENT_BOX: {
        const MENU_BOX_RECORD& b = e.box;
        const uint32_t* c = menu_ColourSetHighlighted(b.colourSet);
        // A box is stored by its centre while the hook takes the top left corner. The slide is cut
        // to whole pixels first, then half the size comes off: centre 100 and width 41 give 100 -
        // 20 = 80.
        const int32_t x = int32_t(std::trunc(b.x + slide)) - b.width / 2, y = b.y - b.height / 2;
        ok = !g_hooks.rectangle || g_hooks.rectangle(b.layer, x, y, b.width, b.height, c, (c[0] >> 24) != 0);
        break;
      }
      case MENU_ELEMENT_IMAGE: {
        e.image.x = int16_t(std::trunc(e.image.x + slide));
        // Pictures have no lit or dummy state here, so their tint is taken from the highlighted
        // table.
        ok = menudraw_Image(&e.image, menu_ColourHighlighted(e.image.tint));
        break;
      }
      default:
        LOG_ERROR("Unhandled data type found while processing menu", nullptr, nullptr);
        // An unknown type ends the whole list; what came before it is already drawn.
        return 0;
    }
    if (!ok) {
      LOG_CALLED_BY();
      return 0;
    }
  }
  return 1;
}

// Set 1 is black with alpha 0x9A in all corners, 154 of 255 or about 60 percent. Here x and y are
// the top left corner, not the centre.
int menudraw_Panel(uint32_t layer, int32_t x, int32_t y, int32_t width, int32_t height) {
  return MenuRectangle(layer, x, y, width, height, menu_ColourSetHighlighted(1));
}

// Sets just these two hooks and leaves the others as they were, so it can be applied to a partly
// filled table; the pointer must not be null.
void menudraw_InstallInto(MENU_HOOKS* hooks) {
  hooks->elements = menudraw_Elements;
  hooks->rectangle = MenuRectangle;
}
