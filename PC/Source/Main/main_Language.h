// Language packs: finding the installed "*.KTLanguage" packages, reading
// their "Language.TXT" descriptions and loading the texts ("Language.BIN")
// of the chosen language.
//
// A pack is a "PKX1" package holding "Language.TXT" (name, readme and the
// four font files), "Language.BIN" (the 443 game texts, UTF-16LE, each
// zero-terminated) and "menu.txt" (dialog texts and message boxes).
#pragma once

#include <cstdint>

enum {
  LANGUAGE_NAME_SIZE = 32,
  LANGUAGE_PACK_SIZE = 512,
  LANGUAGE_FONT_SIZE = 32,
  LANGUAGE_FONT_NAME_MAX = 20,  // characters of a font file name kept
  LANGUAGE_FONTS = 4,
};

// One usable pack (in memory only).
struct LANGUAGE_ENTRY {
  char name[LANGUAGE_NAME_SIZE];
  char pack[LANGUAGE_PACK_SIZE];                     // the pack's full path
  char font[LANGUAGE_FONTS][LANGUAGE_FONT_SIZE];     // "Data\Fonts\" + file name
  char readme[LANGUAGE_NAME_SIZE];                   // "readme.txt" when not given
};
static_assert(sizeof(LANGUAGE_ENTRY) == 704, "name, pack, four fonts, readme");

// The table of usable packs, their count and the name list (the names one
// after another, each zero-terminated, closed by an empty name); the
// position in the list is the "Language" setting.
extern LANGUAGE_ENTRY* lang_Table;
extern uint32_t lang_Count;
extern char* lang_NameList;

// Finds the packs in "Languages\", and when none is usable there in the
// data root's "Languages\". 1, or 0 when memory runs out.
int lang_Enumerate();
// Frees the table and the name list.
void lang_Free();
// Line handler of "Language.TXT" (user: the LANGUAGE_ENTRY being filled).
int lang_ParseLine(void* user, uint32_t line, uint32_t argc, char** argv);
// Loads "Language.BIN" of language index into *slot (freeing what the slot
// held; the buffer lives at the root) with its size, leaves the pack open in
// the language pack object and stores the "Language" setting. 1 or 0.
int main_SetLanguage(uint32_t index, void** slot, uint32_t* size = nullptr);
// The current language: the one main_SetLanguage last chose, else the
// "Language" setting's (the default pack when it names no installed one);
// lang_Count when none is installed.
uint32_t lang_CurrentIndex();
// The pack taken while no language is chosen: "English" when installed (the
// game's own texts are English), else the first pack.
uint32_t lang_DefaultIndex();
