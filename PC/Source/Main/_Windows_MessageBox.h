// Message boxes whose text and caption the current language's "menu.txt"
// may replace (line "MESSAGE_BOX_<id> text [caption]", '|' in the text a
// line break), with the caller's built-in English texts as the fall-back.
#pragma once

#include <cstdint>

#include "Host/Window/HostWindow.h"

// The box's answer (IDOK, IDYES, IDNO, IDCANCEL), 0 when no box could be
// shown. The built-in text and caption are shown whenever the pack has no
// usable line for the id (no pack, no readable "menu.txt", no such key, or
// a key line of more than three words).
int win_MessageBox(HWND owner, const char* text, const char* caption, uint32_t flags, uint32_t id,
                   uint32_t fieldCount);
int win_MessageBoxId(HWND owner, const char* text, const char* caption, uint32_t flags, uint32_t id);

// The message-box context handed to the "menu.txt" line handler.
struct MESSAGE_BOX_CONTEXT {
  HWND owner;
  char key[32];
  const char* text;
  const char* caption;
  uint32_t flags;
  int answer;
  int found;  // the key's line was met
};
int win_MessageBoxTextCallback(void* context, uint32_t line, uint32_t argc, char** argv);

// The built-in texts of the launcher's boxes 17 to 21.
enum {
  WIN_BOX_BUG_FAQ = 17,
  WIN_BOX_BUG_LOG = 18,
  WIN_BOX_LANGUAGE_SETUP = 19,
  WIN_BOX_LANGUAGE_RENDER = 20,
  WIN_BOX_NOT_IMPLEMENTED = 21,
};
struct WIN_BUILTIN_BOX {
  uint32_t id;
  const char* text;
  const char* caption;
  uint32_t flags;
};
// The built-in box of that id, none for another id.
const WIN_BUILTIN_BOX* win_BuiltinBox(uint32_t id);
