// Arbitrary "Language.TXT" and "menu.txt" texts through their line
// handlers: the description's fields stay terminated and within their
// sizes, and a message-box line never shows more than one box.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Host/Window/HostWindowTest.h"
#include "PC/Source/Main/_Windows_MessageBox.h"
#include "PC/Source/Main/main_Language.h"
#include "Source/g_Log.h"
#include "Source/g_ParseText.h"

namespace {

// Boxes asked for by the current input, set back to zero before the menu text is parsed.
int g_boxes = 0;
// Stands in for the real message box and answers at once, so no input waits for a user. Measuring
// both texts reads them up to their terminators, and the volatile sink keeps those reads from
// being optimised away.
int box(HWND, const char* text, const char* caption, UINT) {
  volatile size_t sink = std::strlen(text) + std::strlen(caption);
  (void)sink;
  ++g_boxes;
  return 1;
}
int quiet(const char*) { return 1; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 16)) return 0;
  log_SetHook(quiet);
  hostwin_SetMessageBoxProvider(box);
  std::vector<char> text(data, data + size);
  LANGUAGE_ENTRY entry{};
  text_Parse(text.data(), static_cast<uint32_t>(text.size()), lang_ParseLine, &entry);
  // The search stops at the field's size, so a missing terminator is found without reading beyond
  // it. A field no line has set passes, as entry starts zeroed.
  if (!std::memchr(entry.name, 0, sizeof entry.name) || !std::memchr(entry.readme, 0, sizeof entry.readme))
    __builtin_trap();
  for (const auto& font : entry.font)
    if (!std::memchr(font, 0, sizeof font)) __builtin_trap();

  // A fresh copy, as the first parse had write access to its own.
  std::vector<char> menu(data, data + size);
  MESSAGE_BOX_CONTEXT context{};
  std::strcpy(context.key, "MESSAGE_BOX_19");
  context.text = "built-in";
  context.caption = "caption";
  g_boxes = 0;
  text_Parse(menu.data(), static_cast<uint32_t>(menu.size()), win_MessageBoxTextCallback, &context);
  if (g_boxes > 1) __builtin_trap();
  hostwin_SetMessageBoxProvider(nullptr);
  log_SetHook(nullptr);
  return 0;
}
