// Element-list builders for the screen layouts of the menu handlers.
#pragma once

#include "Source/g_menu.h"

namespace menulayout {

constexpr MENU_ELEMENT Text(uint32_t type, uint16_t layer, uint16_t id, int16_t x, int16_t y, uint16_t alignment,
                            uint16_t flags, uint16_t bank, uint16_t colour) {
  MENU_ELEMENT e{};
  e.type = type;
  e.text = MENU_TEXT_RECORD{layer, id, x, y, alignment, flags, bank, colour};
  return e;
}
// A centred gradient item of the selectors.
constexpr MENU_ELEMENT Item(uint16_t id, int16_t x, int16_t y, uint16_t bank = 1, uint16_t flags = MENU_FLAG_SHADOW,
                            uint16_t alignment = MENU_ALIGN_CENTRE) {
  return Text(MENU_ELEMENT_GRADIENT_TEXT, 5, id, x, y, alignment, flags, bank, 0);
}
// A label in a single colour.
constexpr MENU_ELEMENT Label(uint16_t id, int16_t x, int16_t y, uint16_t alignment = MENU_ALIGN_LEFT,
                             uint16_t bank = 1, uint16_t colour = 12, uint16_t flags = MENU_FLAG_SHADOW) {
  return Text(MENU_ELEMENT_TEXT, 5, id, x, y, alignment, flags, bank, colour);
}
constexpr MENU_ELEMENT Box(uint16_t layer, int16_t x, int16_t y, uint16_t w, uint16_t h, uint16_t set) {
  MENU_ELEMENT e{};
  e.type = MENU_ELEMENT_BOX;
  e.box = MENU_BOX_RECORD{layer, x, y, w, h, 0, set, 0};
  return e;
}
// The title bar almost every screen carries.
constexpr MENU_ELEMENT TitleBar() { return Box(3, 160, 27, 320, 19, 2); }
// The screen title in the bar.
constexpr MENU_ELEMENT Title(uint16_t id) {
  return Text(MENU_ELEMENT_GRADIENT_TEXT, 4, id, 160, 20, MENU_ALIGN_CENTRE, MENU_FLAG_HIGHLIGHTED | MENU_FLAG_SHADOW,
              1, 5);
}
constexpr MENU_ELEMENT End() { return MENU_ELEMENT{}; }

}  // namespace menulayout
