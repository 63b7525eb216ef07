// One frame's picture of the current screen: background, item panel, the
// two element lists, the handler's own drawing, then the fade.
#include <cmath>

#include "Source/g_Log.h"
#include "Source/g_main.h"
#include "Source/g_menu_internal.h"

namespace {

int32_t Between(int32_t now, int32_t before, float f) {
  return static_cast<int32_t>(std::trunc(now - (now - before) * double(f)));
}

// The panel moves and resizes from the last screen's to this one's while
// this one fades in.
int PanelDraw(const MENU_HOOKS& hooks) {
  const MENU_GLOBALS& m = menu_Globals;
  const MENU_SHADE& now = m.panel;
  MENU_RECT r{now.x, now.y, now.width, now.height};
  if (m.state & MENU_STATE_FADE_IN) {
    const MENU_SHADE& old = m.previousPanel;
    r = MENU_RECT{Between(now.x, old.x, m.fadeLevel), Between(now.y, old.y, m.fadeLevel),
                  Between(now.width, old.width, m.fadeLevel), Between(now.height, old.height, m.fadeLevel)};
  }
  const uint32_t colours[4] = {MENU_PANEL_COLOUR, MENU_PANEL_COLOUR, MENU_PANEL_COLOUR, MENU_PANEL_COLOUR};
  return !hooks.rectangle || hooks.rectangle(MENU_PANEL_LAYER, r.x, r.y, r.width, r.height, colours);
}

// Handlers change the flags of their stored elements (selection, blinking);
// the working copy keeps its pixels and takes the flags.
void FlagsTake(MENU_WORK_LIST* work) {
  for (uint32_t k = 0; work->source && k < work->count; ++k) {
    const MENU_ELEMENT& s = work->source[k];
    MENU_ELEMENT& w = work->elements[k];
    if (s.type != w.type) continue;
    if (w.type == MENU_ELEMENT_TEXT || w.type == MENU_ELEMENT_GRADIENT_TEXT)
      w.text.flags = s.text.flags | MENU_FLAG_CONVERTED;
    else if (w.type == MENU_ELEMENT_BOX)
      w.box.flags = s.box.flags | MENU_FLAG_CONVERTED;
    else if (w.type == MENU_ELEMENT_IMAGE)
      w.image.flags = s.image.flags | MENU_FLAG_CONVERTED;
  }
}

int ListDraw(const MENU_HOOKS& hooks, const MENU_ELEMENT* stored, MENU_WORK_LIST* work) {
  if (!stored) return 1;
  FlagsTake(work);
  return !hooks.elements || hooks.elements(work->elements);
}

}  // namespace

int menu_DrawScreen() {
  MENU_GLOBALS& m = menu_Globals;
  const MENU_HOOKS& hooks = menu_HooksGet();
  MENU_SCREEN* screen = m.current;
  // A new display size, or lists that the handler swapped, are converted
  // again before they are drawn.
  if (screen && (menu_ScalesChanged() || m.listA.source != screen->listA || m.listB.source != screen->listB) &&
      !menu_ListsPrepare(screen))
    LOG_CALLED_BY();
  if (hooks.lighting) hooks.lighting();
  int ok = !hooks.backgroundDraw || hooks.backgroundDraw();
  if (ok) ok = PanelDraw(hooks);
  if (ok && screen) ok = ListDraw(hooks, screen->listA, &m.listA) && ListDraw(hooks, screen->listB, &m.listB);
  if (!ok) {
    LOG_ERROR("menu_DrawScreen: the screen could not be drawn", nullptr, nullptr);
    return 0;
  }
  if (screen && screen->handler && !screen->handler(screen)) {
    LOG_CALLED_BY();
    return 0;
  }
  if (m.fadeLevel != 0.0f) {
    const float f = std::fmin(std::fmax(m.fadeLevel, 0.0f), 1.0f);
    const uint32_t black = static_cast<uint32_t>(std::trunc(f * 255.0f)) << 24;
    const uint32_t colours[4] = {black, black, black, black};
    if (hooks.rectangle && !hooks.rectangle(MENU_FADE_LAYER, 0, 0, game_Globals.systemScreenWidth,
                                            game_Globals.systemScreenHeight, colours)) {
      LOG_ERROR("menu_DrawScreen: the fade could not be drawn", nullptr, nullptr);
      return 0;
    }
  }
  if (hooks.redraw && !hooks.redraw()) {
    LOG_CALLED_BY();
    return 0;
  }
  return 1;
}
