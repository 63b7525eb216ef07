// Entering and leaving a screen: the text handles and images that its
// element, preload and image lists name are made on entry and released on
// leaving. Only what the entry made is released, so handles that others
// prepared (the race display's characters) stay valid.
#include "Source/g_Log.h"
#include "Source/g_menu_internal.h"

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
  int ok = 1;
  for (const MENU_PRELOAD* p = screen->preload; p && p->id != MENU_PRELOAD_END; ++p)
    if (!menu_TextMake(p->bank, p->id)) ok = 0;
  for (const uint16_t* i = screen->images; i && *i != MENU_IMAGE_END; ++i)
    if (!menu_ImageMake(*i)) ok = 0;
  if (!ok) LOG_ERROR("menu_EnterScreen: the screen's texts or images are not all there", nullptr, nullptr);
  return ok;
}

void WorkClear(MENU_WORK_LIST* work) {
  work->source = nullptr;
  work->count = 0;
  work->elements[0].type = MENU_ELEMENT_END;
}

}  // namespace

int menu_TextMake(uint32_t bank, uint32_t id) {
  bool& made = menu_Globals.textMade[bank * MENU_PRELOAD_END + id];
  if (made || !g_resources.textPrepare) return 1;
  bool fresh = false;
  const int ok = g_resources.textPrepare(bank, id, &fresh);
  made = fresh;
  return ok;
}

int menu_ImageMake(uint32_t id) {
  bool& loaded = menu_Globals.imageLoaded[id];
  if (loaded || !g_resources.imageLoad) return 1;
  loaded = g_resources.imageLoad(id) != 0;
  return loaded;
}

void menu_ResourceHooksSet(const MENU_RESOURCE_HOOKS* hooks) { g_resources = hooks ? *hooks : MENU_RESOURCE_HOOKS{}; }

int menu_EnterScreen(MENU_SCREEN* screen) {
  MENU_GLOBALS& m = menu_Globals;
  if (!screen) {
    if (!m.current) return 1;
    screen = m.current;
  } else if (screen != m.current) {
    // A refused screen changes nothing: the current one stays with its resources.
    if (!PreloadValid(screen->preload) || !ImagesValid(screen->images) || !menu_ListValid(screen->listA) ||
        !menu_ListValid(screen->listB))
      return 0;
    menu_LeaveScreen();
    m.current = screen;
  } else {
    return 1;
  }
  int ok = menu_ListsPrepare(screen);
  // A screen made current by the menu loop is checked here, when first
  // prepared; its element lists are checked as they are prepared.
  if (!PreloadValid(screen->preload) || !ImagesValid(screen->images)) ok = 0;
  else if (!Prepare(screen)) ok = 0;
  if (!ok) LOG_CALLED_BY();
  return ok;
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
  // The next screen's panel grows out of this one's as it fades in.
  m.previousPanel = m.panel;
  m.panel = menu_DefaultPanel();
  WorkClear(&m.listA);
  WorkClear(&m.listB);
  m.current = nullptr;
  return 1;
}
