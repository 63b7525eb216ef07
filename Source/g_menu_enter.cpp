// Entering and leaving a screen: the text handles and images that its
// preload and image lists name are made on entry and released on leaving.
// Only what the entry made is released, so handles that others prepared
// (the race display's characters) stay valid.
#include "Source/g_Log.h"
#include "Source/g_menu.h"

namespace {

MENU_RESOURCE_HOOKS g_resources = {};

// The list checked whole before anything is made: every entry in range
// and the end marker within reach.
bool PreloadValid(const MENU_PRELOAD* list) {
  if (!list) return true;
  for (uint32_t i = 0; i < MENU_PRELOAD_LIMIT; ++i) {
    if (list[i].id == MENU_PRELOAD_END) return true;
    if (list[i].id < 1 || list[i].id > MENU_STRING_LAST || list[i].bank >= MENU_FONT_BANKS) {
      LOG_ERROR("menu_EnterScreen: preload entry out of range", nullptr, nullptr);
      return false;
    }
  }
  LOG_ERROR("menu_EnterScreen: preload list has no end", nullptr, nullptr);
  return false;
}

bool ImagesValid(const uint16_t* list) {
  if (!list) return true;
  for (uint32_t i = 0; i <= MENU_IMAGE_SLOTS; ++i) {
    if (list[i] == MENU_IMAGE_END) return true;
    if (list[i] >= MENU_IMAGE_SLOTS) {
      LOG_ERROR("menu_EnterScreen: image id out of range", nullptr, nullptr);
      return false;
    }
  }
  LOG_ERROR("menu_EnterScreen: image list has no end", nullptr, nullptr);
  return false;
}

int Prepare(const MENU_SCREEN* screen) {
  MENU_GLOBALS& m = menu_Globals;
  int ok = 1;
  for (const MENU_PRELOAD* p = screen->preload; p && p->id != MENU_PRELOAD_END; ++p) {
    bool& made = m.textMade[p->bank * MENU_PRELOAD_END + p->id];
    if (made || !g_resources.textPrepare) continue;
    bool fresh = false;
    if (!g_resources.textPrepare(p->bank, p->id, &fresh)) ok = 0;
    made = fresh;
  }
  for (const uint16_t* i = screen->images; i && *i != MENU_IMAGE_END; ++i) {
    if (m.imageLoaded[*i] || !g_resources.imageLoad) continue;
    if (g_resources.imageLoad(*i)) m.imageLoaded[*i] = true;
    else ok = 0;
  }
  if (!ok) LOG_ERROR("menu_EnterScreen: the screen's texts or images are not all there", nullptr, nullptr);
  return ok;
}

}  // namespace

void menu_ResourceHooksSet(const MENU_RESOURCE_HOOKS* hooks) { g_resources = hooks ? *hooks : MENU_RESOURCE_HOOKS{}; }

int menu_EnterScreen(MENU_SCREEN* screen) {
  MENU_GLOBALS& m = menu_Globals;
  if (!screen) {
    if (!m.current) return 1;
    screen = m.current;
  } else if (screen != m.current) {
    // A refused screen changes nothing: the current one stays with its resources.
    if (!PreloadValid(screen->preload) || !ImagesValid(screen->images)) return 0;
    menu_LeaveScreen();
    m.current = screen;
  } else {
    return 1;
  }
  return Prepare(screen);
}

int menu_LeaveScreen() {
  MENU_GLOBALS& m = menu_Globals;
  if (!m.current) return 1;
  for (uint32_t k = 0; k < MENU_FONT_BANKS * MENU_PRELOAD_END; ++k) {
    if (!m.textMade[k]) continue;
    if (g_resources.textRelease) g_resources.textRelease(k / MENU_PRELOAD_END, k % MENU_PRELOAD_END);
    m.textMade[k] = false;
  }
  for (uint32_t id = 0; id < MENU_IMAGE_SLOTS; ++id) {
    if (!m.imageLoaded[id]) continue;
    if (g_resources.imageFree) g_resources.imageFree(id);
    m.imageLoaded[id] = false;
  }
  m.current = nullptr;
  return 1;
}
