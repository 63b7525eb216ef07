// The language strings of the front-end screens, in English and German
// (Latin-1), by string id.
#pragma once

#include <cstdint>
#include <string>

struct DATABUILD_MENU_TEXT {
  uint32_t id;
  const char* english;
  const char* german;
};
// The table, and its length.
const DATABUILD_MENU_TEXT* databuild_MenuTexts(uint32_t* count);
// The text of an id in a language; none when the table has no entry.
const char* databuild_MenuText(uint32_t id, bool german);
// The options and control-layout screens' part of the table.
const char* databuild_OptionsText(uint32_t id, bool german);
// The championship, standings and roster screens' own table (consulted
// first by databuild_MenuText).
const char* databuild_ChampMenuText(uint32_t id, bool german);
// The text of a language string id as the language packs carry it: the
// menu table's, else the builder's other texts, else "Text <id>".
std::string databuild_LanguageText(uint32_t id, bool german);
