// Every string the front-end screens show has real words in both language
// packs: the texts of their element lists and preload lists, and the ones
// their handlers draw.
#include <gtest/gtest.h>

#include <initializer_list>
#include <set>
#include <string>

#include "Source/g_menu_screens.h"
#include "Source/g_menulogic.h"
#include "Source/g_menulogic_champ.h"
#include "Source/g_menulogic_options.h"
#include "Source/g_prefs.h"
#include "tools/databuild/MenuTexts.h"

TEST(MenuTexts, EveryScreenStringHasEnglishAndGermanWords) {
  menulogic_Install();
  menulogic_OptionsInstall();
  std::set<uint32_t> ids = {240, 242, MENULOGIC_STRING_PLAYER, 279, 280, 258, 259, 261, 263};
  for (uint32_t id = 243; id <= 256; ++id) ids.insert(id);
  for (uint32_t id = 264; id <= 270; ++id) ids.insert(id);
  for (uint32_t id = 319; id <= 325; ++id) ids.insert(id);
  // The option rows' labels.
  for (uint32_t id : {216, 217, 220, 221, 222, 223, 224, 387, 388}) ids.insert(id);
  for (uint32_t i = 0; i < menu_AllScreenCount; ++i) {
    const MENU_SCREEN* s = menu_AllScreens[i];
    for (const MENU_ELEMENT* list : {s->listA, s->listB})
      for (uint32_t k = 0; list && list[k].type != MENU_ELEMENT_END; ++k)
        // Ids up to the built-in ones are the font's single characters.
        if ((list[k].type == MENU_ELEMENT_TEXT || list[k].type == MENU_ELEMENT_GRADIENT_TEXT) &&
            list[k].text.id > PREFS_BUILTIN_STRINGS)
          ids.insert(list[k].text.id);
    for (uint32_t k = 0; s->preload && s->preload[k].id != MENU_PRELOAD_END; ++k) ids.insert(s->preload[k].id);
  }
  EXPECT_GT(ids.size(), 60u);
  for (uint32_t id : ids) {
    for (bool german : {false, true}) {
      const std::string text = databuild_LanguageText(id, german);
      EXPECT_FALSE(text.empty()) << id;
      EXPECT_NE(text.rfind("Text ", 0), 0u) << "string " << id << (german ? " (German)" : " (English)");
    }
  }
  menu_ScreensSet(nullptr, 0, nullptr);
}

// The championship set-up, best-times, trophy and roster screens, and the
// labels the line-up, standings, ladder and profile handlers draw.
TEST(MenuTexts, ChampionshipAndRosterStringsHaveEnglishAndGermanWords) {
  menulogic_Install();
  std::set<uint32_t> ids = {327, 332, 333, 339, 340, 345, 484, 567, 568, 569, 570, 198, 237, 238, 239,
                            381, 382, 176, 177, 178, 179, 225, 226, 227, 271};
  for (uint32_t id = 346; id <= 354; ++id) ids.insert(id);
  for (uint32_t k = 0; k < MENULOGIC_CHAMP_COUNT; ++k) {
    const MENU_SCREEN* s = menulogic_ChampScreens[k];
    for (const MENU_ELEMENT* list : {s->listA, s->listB})
      for (uint32_t e = 0; list && list[e].type != MENU_ELEMENT_END; ++e)
        if ((list[e].type == MENU_ELEMENT_TEXT || list[e].type == MENU_ELEMENT_GRADIENT_TEXT) &&
            list[e].text.id > PREFS_BUILTIN_STRINGS)
          ids.insert(list[e].text.id);
    for (uint32_t e = 0; s->preload && s->preload[e].id != MENU_PRELOAD_END; ++e) ids.insert(s->preload[e].id);
  }
  for (uint32_t id : ids)
    for (bool german : {false, true})
      EXPECT_NE(databuild_LanguageText(id, german).rfind("Text ", 0), 0u) << id << (german ? " (German)" : "");
  menu_ScreensSet(nullptr, 0, nullptr);
}

// Every screen table names each string once: two screens giving one id
// different words would show one of them the other's text.
TEST(MenuTexts, NoStringIdIsGivenTwice) {
  uint32_t count = 0;
  const DATABUILD_MENU_TEXT* table = databuild_MenuTexts(&count);
  std::set<uint32_t> seen;
  for (uint32_t i = 0; i < count; ++i) EXPECT_TRUE(seen.insert(table[i].id).second) << "id " << table[i].id;
  for (uint32_t id = 1; id < 1000; ++id) {
    const bool inOptions = databuild_OptionsText(id, false) != nullptr;
    const bool inChamp = databuild_ChampMenuText(id, false) != nullptr;
    EXPECT_FALSE(inOptions && inChamp) << "id " << id << " is in both the options' and the championship's table";
    EXPECT_FALSE((inOptions || inChamp) && seen.count(id)) << "id " << id << " is also in the main table";
  }
}
