// Localising the launcher's dialogs from the language pack's "menu.txt":
// lines "<key> <text>" set the texts of the dialog's controls; any other
// line disables the online and documentation buttons.
#pragma once

#include <cstdint>

// What localisation needs of a dialog: the dialog class library's dialogs
// offer these through their control ids.
class WIN_LOCALISE_DIALOG {
 public:
  virtual ~WIN_LOCALISE_DIALOG() = default;
  virtual bool HasControl(uint32_t id) = 0;
  virtual void SetControlText(uint32_t id, const char* text) = 0;
  virtual void SetTitle(const char* text) = 0;
  virtual void DisableControl(uint32_t id) = 0;
};

// The six buttons an unknown line disables.
enum : uint32_t {
  WIN_BUTTON_MANUAL = 1049,
  WIN_BUTTON_UPLOAD = 1046,
  WIN_BUTTON_FAQ = 1051,
  WIN_BUTTON_UPDATE = 1043,
  WIN_BUTTON_MAIL = 1050,
  WIN_BUTTON_SCORES = 1048,
};

// Applies "menu.txt" of language index to the dialog. 1, or 0 when the
// pack or its "menu.txt" cannot be read (the dialog keeps its texts).
int win_LocaliseDialog(uint32_t index, WIN_LOCALISE_DIALOG* dialog);
// The line handler (user: the dialog).
int win_MenuTextLine(void* user, uint32_t line, uint32_t argc, char** argv);
