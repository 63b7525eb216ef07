// Localised message boxes over the language pack's "menu.txt".
#include "PC/Source/Main/_Windows_MessageBox.h"

#include <cstdio>
#include <cstring>

#include "PC/Source/Basic/ZPK310_PakFileHandler.h"
#include "PC/Source/Main/main_Files.h"
#include "PC/Source/Main/main_Language.h"
#include "Source/g_Log.h"
#include "Source/g_Memory.h"
#include "Source/g_ParseText.h"
#include "Source/g_String.h"

namespace {

const WIN_BUILTIN_BOX kBuiltinBoxes[] = {
    {WIN_BOX_BUG_FAQ,
     "Your bug might already be reported.\nYour answer might be found in the FAQ.\n\nView FAQ?",
     "Before sending a bugreport...", 0x23},
    {WIN_BOX_BUG_LOG,
     "Sometimes the log file might give a\nclue about what went wrong.\n\nView logfile?",
     "Before sending a bugreport...", 0x23},
    {WIN_BOX_LANGUAGE_SETUP, "Error reading languagefile\n\nFile is missing or corrupt", "Language error",
     0x40},
    {WIN_BOX_LANGUAGE_RENDER, "Error reading languagefile\n\nFile is missing or corrupt", "Language error",
     0x40},
    {WIN_BOX_NOT_IMPLEMENTED, "Not yet implemented", "Not yet implemented", 0x40},
};

}  // namespace

// Compares ids one by one and returns a pointer into the constant table, so the caller must not
// free it. An id outside the table gives nullptr.
const WIN_BUILTIN_BOX* win_BuiltinBox(uint32_t id) {
  for (const WIN_BUILTIN_BOX& box : kBuiltinBoxes)
    if (box.id == id) return &box;
  return nullptr;
}

// Returns 1 for a line of another key and 0 once the wanted key is met, whether or not the line
// could be used.
int win_MessageBoxTextCallback(void* user, uint32_t, uint32_t argc, char** argv) {
  auto* context = static_cast<MESSAGE_BOX_CONTEXT*>(user);
  // The lengths must agree too, so the key MESSAGE_BOX_1 cannot be taken by a MESSAGE_BOX_17 line,
  // however string_EqualNoCase treats a shared prefix.
  if (argc < 2 || !string_EqualNoCase(argv[0], context->key) ||
      std::strlen(argv[0]) != std::strlen(context->key))
    return 1;
  context->found = 1;
  // More than a text and a caption: not a line this box can use; the
  // built-in texts are shown instead.
  if (argc > 3) return 0;
  // Rewrites the text word in place; the caption word is left as it is.
  for (char* p = argv[1]; *p; ++p)
    if (*p == '|') *p = '\n';
  // With two words the caller's caption is used, with three the line's own.
  context->answer = MessageBoxA(context->owner, argv[1], argc == 3 ? argv[2] : context->caption,
                                context->flags);
  return 0;
}

int win_MessageBox(HWND owner, const char* text, const char* caption, uint32_t flags, uint32_t id,
                   uint32_t) {
  MESSAGE_BOX_CONTEXT context{};
  context.owner = owner;
  std::snprintf(context.key, sizeof context.key, "MESSAGE_BOX_%u", id);
  // Null texts become empty strings.
  context.text = text ? text : "";
  context.caption = caption ? caption : "";
  context.flags = flags;

  // A package object of its own: the shared language pack object stays with
  // the sound drivers.
  const uint32_t index = lang_CurrentIndex();
  // An index outside the table skips the pack and goes straight to the built-in texts.
  if (index < lang_Count) {
    ZPK310_PakFileHandler pack;
    uint32_t size = 0;
    char* menu = nullptr;
    if (pack.Init(lang_Table[index].pack, 0, 1, MAIN_PACK_NODES) == ZPK_OK)
      menu = static_cast<char*>(pack.LoadFile("menu.txt", &size));
    if (menu) {
      if (!text_Parse(menu, size, win_MessageBoxTextCallback, &context)) LOG_CALLED_BY();
      // Given back while pack is still in scope, since the same object loaded it.
      pack.FreeFile(menu);
    } else {
      LOG_CALLED_BY();
    }
  }
  // The answers of a shown box are non-zero, so 0 means that the handler showed none.
  if (context.answer == 0)
    context.answer = MessageBoxA(owner, context.text, context.caption, flags);
  return context.answer;
}

int win_MessageBoxId(HWND owner, const char* text, const char* caption, uint32_t flags, uint32_t id) {
  return win_MessageBox(owner, text, caption, flags, id, 3);
}
