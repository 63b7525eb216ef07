// Views, the active view and its display frame.
#include "Source/g_view.h"

#include <cstring>

#include "PC/Source/Game/game.h"
#include "Source/g_Log.h"
#include "Source/g_main.h"

GAME_VIEW view_Main;
GAME_VIEW view_Race[VIEW_RACE_VIEWS];
GAME_VIEW* view_Active;
VIEW_FRAME view_Frame;

int view_Init(GAME_VIEW* view) {
  std::memset(view, 0, sizeof *view);
  view->scaleX = view->scaleY = 1.0f;
  view->screenScaleX = view->screenScaleY = 1.0f;
  // The platform layout runs last, on a zeroed record with scales of 1.0, so whatever it sets is
  // kept.
  return view_SetupOnePlatform(view);
}

int view_Clear(GAME_VIEW* view) {
  std::memset(view, 0, sizeof *view);
  return 1;
}

int view_Activate(GAME_VIEW* view) {
  // The old view is ended before the new one is recorded. A platform failure is only logged, and
  // the switch goes ahead.
  if (view_Active && !view_DeactivatePlatform(view_Active))
    LOG_WARNING("Couldn't deactivate view", nullptr, nullptr);
  view_Active = view;
  if (!view_ActivatePlatform(view)) LOG_WARNING("Couldn't activate view", nullptr, nullptr);

  const PREFS& prefs = game_Globals.prefs;
  // Work on copies, so the adjustments below do not build up in the preferences from one
  // activation to the next.
  int32_t left = prefs.borderLeft, top = prefs.borderTop;
  int32_t right = prefs.borderRight, bottom = prefs.borderBottom;
  const uint32_t count = game_Globals.viewCount;
  // The margin at the outer screen edge doubles and the one at the split shrinks: with both
  // borders 16, top becomes 32 and bottom 10, leaving a height of 198.
  if (count == 2 && view->number == 1) {
    top = 2 * top;
    bottom = bottom / 4 + 6;
  } else if (count == 2 && view->number == 2) {
    bottom = 2 * bottom;
    top = top / 4 + 6;
  } else if (count == 4) {
    switch (view->number) {
      case 1:  // top left
        left = 2 * left;
        top = 2 * top;
        right = right / 4;
        bottom = bottom / 4 + 6;
        break;
      case 2:  // top right: half the left margin, rounded down to an even number
        top = 2 * top;
        // A left border of 14 gives 7, then 6.
        left = (left / 2) & ~1;
        bottom = bottom / 4 + 6;
        break;
      case 3:  // bottom left; the top margin may reach above the view
        left = 2 * left;
        bottom = 2 * bottom;
        right = right / 4;
        // A top border of 16 gives -2, which adds 2 units to the height computed below.
        top = top / 4 - 6;
        break;
      case 4:  // bottom right
        right = 2 * right;
        bottom = 2 * bottom;
        left = left / 4;
        top = top / 4 - 6;
        break;
      default:
        break;
    }
  }
  view_Frame.left = left;
  view_Frame.top = top;
  view_Frame.right = right;
  view_Frame.bottom = bottom;
  view_Frame.width = VIEW_VIRTUAL_WIDTH - left - right;
  view_Frame.height = VIEW_VIRTUAL_HEIGHT - top - bottom;
  return 1;
}

int view_Deactivate() {
  if (!view_Active) {
    LOG_WARNING("No view to deactivate", nullptr, nullptr);
    return 1;
  }
  if (!view_DeactivatePlatform(view_Active)) LOG_WARNING("Couldn't deactivate view", nullptr, nullptr);
  // view_Frame is left as it was and still describes the view just ended.
  view_Active = nullptr;
  return 1;
}

GAME_VIEW* view_ActiveGet() {
  // A failed platform query only warns; the pointer is returned all the same.
  if (view_Active && !view_InfoGetPlatform(view_Active))
    LOG_WARNING("Couldn't get active view information from platform", nullptr, nullptr);
  return view_Active;
}
