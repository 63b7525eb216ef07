// Modal dialogs from templates: a template is data (the dialog's title and
// size, and per control its id, kind, text and rectangle in dialog units)
// that the toolkit (GTK 3) turns into widgets. The caller's procedure gets
// the dialog's events and works on its controls by id, as the shell's
// dialog procedures do with their control ids.
//
// Dialog handles are identifiers of our own (slot and generation): once a
// dialog has ended its handle is stale and every call on it does nothing.
// Everything runs on the main thread except hostdlg_PostEnd.
//
// Without a desktop (no display, or SDL's dummy or offscreen video driver)
// hostdlg_Available is 0 and hostdlg_RunModal runs nothing.
#pragma once

#include <cstdint>

typedef uint32_t HOSTDLG;

enum HOSTDLG_KIND : uint8_t {
  HOSTDLG_BUTTON,          // push button: HOSTDLG_COMMAND when pressed
  HOSTDLG_DEFAULT_BUTTON,  // the same, pressed by Enter
  HOSTDLG_BITMAP_BUTTON,   // push button showing a picture (hostdlg_SetBitmap)
  HOSTDLG_TEXT,            // static text
  HOSTDLG_GROUP,           // group frame with its caption
  HOSTDLG_LIST,            // list box: HOSTDLG_SELECT when the selection changes
  HOSTDLG_COMBO,           // drop-down list with an edit field: HOSTDLG_SELECT
  HOSTDLG_CHECK,           // check box: HOSTDLG_COMMAND when toggled
  HOSTDLG_TRACKBAR,        // horizontal slider: HOSTDLG_CHANGE when moved
  HOSTDLG_EDIT,            // one-line edit field: HOSTDLG_CHANGE when edited
  HOSTDLG_PASSWORD,        // one-line edit field showing no characters
  HOSTDLG_MULTILINE,       // multi-line edit with a vertical scroll bar
  HOSTDLG_PROGRESS,        // progress bar
};

struct HOSTDLG_CONTROL {
  uint32_t id;
  HOSTDLG_KIND kind;
  const char* text;  // Latin-1; none for no text
  int16_t x, y, width, height;  // dialog units
};

struct HOSTDLG_TEMPLATE {
  uint32_t resource;  // the dialog's number, for the log and the tests
  const char* title;  // none: a dialog without a title bar
  int16_t width, height;  // dialog units
  const HOSTDLG_CONTROL* controls;
  uint32_t controlCount;
};

enum HOSTDLG_EVENT : uint8_t {
  HOSTDLG_INIT,     // before the dialog is shown (id 0)
  HOSTDLG_COMMAND,  // a button pressed or a check box toggled
  HOSTDLG_SELECT,   // a list or combo selection changed
  HOSTDLG_CHANGE,   // a trackbar moved or an edit field edited
  HOSTDLG_CLOSE,    // the window's close box (id 0); the dialog stays unless the procedure ends it
};

typedef void (*HOSTDLG_PROC)(HOSTDLG dialog, HOSTDLG_EVENT event, uint32_t id, void* user);

// 1 when dialogs can be shown (a desktop is there and the toolkit starts).
int hostdlg_Available();

// Shows the dialog (centred, or at its hostdlg_Move position) and runs it
// until hostdlg_End; returns the result given there. -1 when it could not
// be shown (no desktop, a bad template): the procedure then got no event.
// Dialogs may nest (a dialog run from another's procedure).
intptr_t hostdlg_RunModal(const HOSTDLG_TEMPLATE* dialogTemplate, HOSTDLG_PROC proc, void* user);
// Ends a running dialog with the result; stale handles are ignored.
void hostdlg_End(HOSTDLG dialog, intptr_t result);
// The same from any thread; the dialog ends on the main thread. 0 when the
// handle is already stale.
int hostdlg_PostEnd(HOSTDLG dialog, intptr_t result);
// The dialog's template resource number (0 for a stale handle).
uint32_t hostdlg_Resource(HOSTDLG dialog);
// Places the dialog's top-left corner at a desktop position in pixels.
void hostdlg_Move(HOSTDLG dialog, int32_t x, int32_t y);

// Control operations; an unknown id does nothing (reads give 0, -1 or "").
int hostdlg_HasControl(HOSTDLG dialog, uint32_t id);
HOSTDLG_KIND hostdlg_ControlKind(HOSTDLG dialog, uint32_t id);
// id 0 is the dialog's title.
void hostdlg_SetText(HOSTDLG dialog, uint32_t id, const char* text);
// The text (for an edit field or combo, what is typed; a multi-line edit
// gives "\r\n" line ends), cut to size - 1 characters. Returns its length.
uint32_t hostdlg_GetText(HOSTDLG dialog, uint32_t id, char* out, uint32_t size);
void hostdlg_Enable(HOSTDLG dialog, uint32_t id, int enabled);
int hostdlg_IsEnabled(HOSTDLG dialog, uint32_t id);
void hostdlg_Show(HOSTDLG dialog, uint32_t id, int visible);
int hostdlg_IsVisible(HOSTDLG dialog, uint32_t id);

// Lists and combos: items with a text and a data value.
void hostdlg_ListReset(HOSTDLG dialog, uint32_t id);
// The new item's position, or -1.
int32_t hostdlg_ListAdd(HOSTDLG dialog, uint32_t id, const char* text, intptr_t data);
int32_t hostdlg_ListCount(HOSTDLG dialog, uint32_t id);
// -1 clears the selection. Raises no HOSTDLG_SELECT.
void hostdlg_ListSelect(HOSTDLG dialog, uint32_t id, int32_t index);
// The selected item, -1 when none (for a combo: when the typed text is no item).
int32_t hostdlg_ListSelection(HOSTDLG dialog, uint32_t id);
// The item's data; *ok 0 when there is no such item.
intptr_t hostdlg_ListData(HOSTDLG dialog, uint32_t id, int32_t index, int* ok);
// The item's text, cut to size - 1 characters.
uint32_t hostdlg_ListText(HOSTDLG dialog, uint32_t id, int32_t index, char* out, uint32_t size);

// Check boxes.
void hostdlg_SetCheck(HOSTDLG dialog, uint32_t id, int checked);
int hostdlg_GetCheck(HOSTDLG dialog, uint32_t id);

// Trackbars and progress bars. Setting raises no HOSTDLG_CHANGE.
void hostdlg_SetRange(HOSTDLG dialog, uint32_t id, int32_t low, int32_t high);
void hostdlg_SetPos(HOSTDLG dialog, uint32_t id, int32_t pos);
int32_t hostdlg_GetPos(HOSTDLG dialog, uint32_t id);

// A bitmap button's picture: rows of 24-bit blue, green, red pixels.
void hostdlg_SetBitmap(HOSTDLG dialog, uint32_t id, const uint8_t* bgr, uint32_t width,
                       uint32_t height, uint32_t pitch);

// Called about every 50 ms while a dialog runs (the launcher window's own
// messages); none: nothing.
void hostdlg_SetIdleHook(void (*hook)());

// ---- for tests ----
// The innermost running dialog (0 when none).
HOSTDLG hostdlg_Current();
// Called once each dialog is shown, from inside its loop: a test drives the
// dialog from here (clicks, selections) like a user would.
void hostdlg_SetShownHook(void (*hook)(HOSTDLG dialog, void* user), void* user);
// Presses a button or toggles a check box through the toolkit, so the
// procedure gets the event a user's click gives. Disabled controls ignore it.
void hostdlg_Click(HOSTDLG dialog, uint32_t id);
// Selects a list item, or types a combo text, as a user would (with the
// HOSTDLG_SELECT event).
void hostdlg_UserSelect(HOSTDLG dialog, uint32_t id, int32_t index);
void hostdlg_UserType(HOSTDLG dialog, uint32_t id, const char* text);
// Moves a trackbar as a user would (with the HOSTDLG_CHANGE event).
void hostdlg_UserSetPos(HOSTDLG dialog, uint32_t id, int32_t pos);
