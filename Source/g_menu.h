// The menu system's screen loop: a screen is entered, fades in, runs its
// handler every frame until it asks to leave (exit, push a linked screen,
// pop back), fades out and hands over to the next one; a stack of ten
// screens keeps the way back. An attract timeout starts the built-in demo.
//
// The screens come from the caller's table (menu_ScreensSet); drawing, the
// background pictures, the input devices and the samples are reached
// through MENU_HOOKS.
//
// A screen's element lists and panel are stored in the 320 x 240 virtual
// screen and stay so: every entry converts them into the menu's own
// working copy in screen pixels, which is made again when the main view's
// scales change.
#pragma once

#include <cstddef>
#include <cstdint>

#include "PC/Source/Input/InputState.h"

enum : uint32_t {
  MENU_STATE_EXIT = 0x1,
  MENU_STATE_PUSH = 0x2,
  MENU_STATE_POP = 0x4,
  MENU_STATE_FADE_IN = 0x8,
  MENU_STATE_FADE_OUT = 0x10,
  MENU_STATE_ENTERED = 0x20,   // until the handler has done its entry work
  MENU_STATE_LEAVING = 0x80,
  MENU_STATE_LEFT = 0x100,
  MENU_STATE_BACK = 0x200      // back requested by a link
};
enum : uint32_t {
  MENU_STACK = 10,
  MENU_SETTLE_FRAMES = 4,
  MENU_MAIN = 12,              // the main menu's id
  MENU_MODE_DEMO = 0x50000,
  MENU_BUTTON_BACK = 29,
  MENU_SAMPLE_BACK = 221,
  MENU_SAMPLE_FORWARD = 228
};

// What a screen prepares on entry: text handles of (string id, font bank)
// pairs ended by string id MENU_PRELOAD_END, and images by id ended by
// MENU_IMAGE_END.
enum : uint32_t {
  MENU_PRELOAD_END = 582,
  MENU_IMAGE_END = 257,
  MENU_FONT_BANKS = 4,
  MENU_STRING_LAST = 581,
  MENU_IMAGE_SLOTS = 257,
  MENU_PRELOAD_LIMIT = MENU_FONT_BANKS * MENU_PRELOAD_END  // longer lists are not ended
};
struct MENU_PRELOAD {
  uint16_t id;
  uint16_t bank;
};

// Screen elements: a type word and a 16-byte draw record, in lists ended by
// MENU_ELEMENT_END.
enum : uint32_t {
  MENU_ELEMENT_END = 0,
  MENU_ELEMENT_TEXT = 1,
  MENU_ELEMENT_GRADIENT_TEXT = 2,
  MENU_ELEMENT_BOX = 3,
  MENU_ELEMENT_IMAGE = 4
};
enum : uint16_t {
  MENU_FLAG_HIGHLIGHTED = 0x1,  // always drawn highlighted
  MENU_FLAG_SELECTED = 0x2,
  MENU_FLAG_CONVERTED = 0x4,    // coordinates are screen pixels
  MENU_FLAG_SHADOW = 0x8,
  MENU_FLAG_DUMMY = 0x20,       // not selectable, drawn in the dummy colour
  MENU_FLAG_HIDDEN = 0x400      // text kinds only
};
enum : uint16_t { MENU_ALIGN_LEFT = 0, MENU_ALIGN_RIGHT = 1, MENU_ALIGN_CENTRE = 2 };

struct MENU_TEXT_RECORD {
  uint16_t layer;
  uint16_t id;  // string id
  int16_t x, y;
  uint16_t alignment;  // MENU_ALIGN_*
  uint16_t flags;      // MENU_FLAG_*
  uint16_t bank;       // font bank
  uint16_t colour;     // colour index
};
struct MENU_BOX_RECORD {
  uint16_t layer;
  int16_t x, y;  // centre
  uint16_t width, height;
  uint16_t flags;
  uint16_t colourSet;
  uint16_t unused;
};
struct MENU_IMAGE_RECORD {
  uint16_t layer;
  uint16_t id;   // image id, also its slot
  int16_t x, y;  // centre
  uint16_t width, height;
  uint16_t flags;
  uint16_t tint;  // colour index
};
struct MENU_ELEMENT {
  uint32_t type;  // MENU_ELEMENT_*
  union {
    MENU_TEXT_RECORD text;  // MENU_ELEMENT_TEXT, MENU_ELEMENT_GRADIENT_TEXT
    MENU_BOX_RECORD box;
    MENU_IMAGE_RECORD image;
  };
};
static_assert(sizeof(MENU_TEXT_RECORD) == 16 && sizeof(MENU_BOX_RECORD) == 16 && sizeof(MENU_IMAGE_RECORD) == 16);
static_assert(sizeof(MENU_ELEMENT) == 20 && offsetof(MENU_ELEMENT, text) == 4);
static_assert(offsetof(MENU_TEXT_RECORD, flags) == 10 && offsetof(MENU_BOX_RECORD, flags) == 10 &&
              offsetof(MENU_IMAGE_RECORD, flags) == 12);

// The translucent panel behind the items, drawn on layer 2 with colour set
// 1 whatever its layer says. A fixed panel is converted from the virtual
// screen; any other is fitted around list B on every entry.
enum : uint16_t { MENU_SHADE_CONVERTED = 0x4, MENU_SHADE_FIXED = 0x10 };
struct MENU_SHADE {
  uint16_t layer;
  int16_t x, y;  // top-left corner
  uint16_t width, height;
  uint16_t flags;  // MENU_SHADE_*
};
enum : uint32_t { MENU_PANEL_LAYER = 2, MENU_PANEL_COLOUR = 0x9A000000u, MENU_FADE_LAYER = 7 };

// Elements a list may hold before its end; longer lists are refused.
enum : uint32_t { MENU_LIST_MAX = 128 };

// A list converted to screen pixels: the stored list it came from and its
// elements, ended by MENU_ELEMENT_END.
struct MENU_WORK_LIST {
  const MENU_ELEMENT* source;
  uint32_t count;
  MENU_ELEMENT elements[MENU_LIST_MAX + 1];
};

// A rectangle in screen pixels.
struct MENU_RECT {
  int32_t x, y, width, height;
};

struct MENU_SCREEN;
// The screen's per-frame work; 0 fails the run.
typedef int (*MENU_HANDLER)(MENU_SCREEN* screen);
struct MENU_SCREEN {
  uint32_t background;
  MENU_HANDLER handler;
  MENU_SCREEN* const* links;  // null: a single-screen run
  uint32_t linkCount;
  const MENU_PRELOAD* preload = nullptr;  // none allowed
  const uint16_t* images = nullptr;       // none allowed
  const MENU_ELEMENT* listA = nullptr;    // decoration, or none
  const MENU_ELEMENT* listB = nullptr;    // the items: item i is element i
  const MENU_SHADE* panel = nullptr;      // none: no panel
  // Written on every entry: the first selectable item (0) and the items
  // of list B that are not dummy texts.
  uint16_t firstSelectable = 0;
  uint16_t itemCount = 0;
};
// The link that goes back.
extern MENU_SCREEN menu_LinkBack;

enum : uint32_t { MENU_CAR_SLOTS = 3 };
struct MENU_GLOBALS {
  uint32_t state;  // MENU_STATE_*
  MENU_SCREEN* stack[MENU_STACK];
  uint32_t depth;
  MENU_SCREEN* current;
  MENU_SCREEN* previous;
  MENU_SCREEN* pending;
  uint32_t runFlags;  // bit 0: the screen has no links
  uint32_t mode;      // MENU_MODE_DEMO after the attract timeout
  float fadeLevel, fadeTarget;
  uint32_t settle;
  double attractLeft, attractReload;  // seconds; < 0 off
  uint32_t background;
  double step;         // the last frame step, seconds
  uint32_t frontEndClock;
  INPUT_STATE input;
  // What the entered screen made (and so releases when it is left): the
  // text handles by bank * 582 + id, and the image slots.
  bool textMade[MENU_FONT_BANKS * MENU_PRELOAD_END];
  bool imageLoaded[MENU_IMAGE_SLOTS];
  // The current screen's lists and panel in screen pixels, the scales they
  // were made at, and the panel of the screen left last.
  MENU_WORK_LIST listA, listB;
  MENU_SHADE panel;
  MENU_SHADE previousPanel;
  float workScaleX, workScaleY, workSizeX, workSizeY;
  // The list screen's car bytes (car id | colour << 6) during menu_RunList.
  uint32_t listCount;
  const uint8_t* listCars;
  // The car objects the menus show in the track world (none: 0).
  uint32_t cars[MENU_CAR_SLOTS];
};
extern MENU_GLOBALS menu_Globals;

// The platform seam of the menus. Null hooks do nothing and succeed.
struct MENU_HOOKS {
  int (*frameStep)(double* seconds, uint32_t* units);  // null: the game clock
  int (*readInput)(INPUT_STATE* input);                // fills pressed and value[]
  void (*sfxPlay)(uint32_t sample);
  int (*redraw)();                                     // presents the frame
  int (*backgroundLoad)(uint32_t id);
  int (*backgroundDraw)();
  void (*lighting)();  // light slot 0 and the menu cars' lighting
  // A translucent rectangle with its four corner colours (0xAARRGGBB).
  int (*rectangle)(uint32_t layer, int32_t x, int32_t y, int32_t width, int32_t height, const uint32_t colours[4]);
  // Draws one element list in screen pixels, ended by MENU_ELEMENT_END.
  int (*elements)(const MENU_ELEMENT* list);
  // The extent of a string in a font bank in virtual-screen units.
  int (*textExtent)(uint32_t bank, uint32_t id, uint16_t* width, uint16_t* height);
  // The sounds' frame at the front-end clock (0.1 ms) and the frame step.
  int (*audioUpdate)(uint32_t clock, float step);
};
void menu_HooksSet(const MENU_HOOKS* hooks);

// The 2D layer's side of a screen's resources. textPrepare makes the text
// handle of a string in a bank unless it exists (*made tells which); 0
// fails. textRelease frees a handle that textPrepare made. Null hooks
// prepare nothing and succeed.
struct MENU_RESOURCE_HOOKS {
  int (*textPrepare)(uint32_t bank, uint32_t id, bool* made);
  void (*textRelease)(uint32_t bank, uint32_t id);
  int (*imageLoad)(uint32_t id);
  void (*imageFree)(uint32_t id);
};
void menu_ResourceHooksSet(const MENU_RESOURCE_HOOKS* hooks);

// Makes a screen current and prepares it (the screen before is left
// first); none re-prepares the current screen. Preparing counts the items,
// makes the texts and images of its element lists, converts them and the
// panel into the working copy, and makes its preload and image lists.
// 1, or 0 after a report: an entry outside the string ids 1..581, the
// banks 0..3 or the images 0..256, or a list without its end (the screen
// is refused and the current one stays as it was); or a failed text,
// image or text extent (the screen is current and the rest are still
// prepared).
int menu_EnterScreen(MENU_SCREEN* screen);
// Releases what the current screen made, and no screen is current. 1.
int menu_LeaveScreen();

// The screen table and the quit-confirm screen that back on the main menu opens.
void menu_ScreensSet(MENU_SCREEN* const* table, uint32_t count, MENU_SCREEN* quitConfirm);

// Runs from screen id until exit or quit: 1, or 0 after a report (an
// unknown id, a failed frame).
int menu_Run(uint32_t id);
// Follows the current screen's link of an item: 1, or 0 with "Undefined screen".
int menu_GotoScreen(uint32_t item);
void menu_AttractTimerSet(double seconds);
int menu_Frame();
int menu_Input();
// Draws the current screen: lighting, background, panel, list A, list B,
// then the handler's own work, the fade quad and the redraw. 0 after a
// report when any of them fails.
int menu_DrawScreen();

// Stores the car bytes (car id | colour << 6) for the list screen and runs
// screen 28; menu_Run's result. The bytes are forgotten when it returns.
int menu_RunList(uint32_t count, const uint8_t* cars);

// The menus' own resources, loaded by menu_Init and freed by
// menu_Shutdown. Null hooks do nothing and succeed.
struct MENU_SYSTEM_HOOKS {
  int (*soundsLoad)();
  void (*soundsFree)();
  int (*fontLoad)(uint32_t bank);  // loads and fixes up a bank
  void (*fontFree)(uint32_t bank);
  int (*fontLayerStart)();
  void (*fontLayerStop)();
  void (*backgroundFree)();
  // Shows the cars unlocked since the last call (the unlock-notice check
  // with its list screen); 0 fails.
  int (*unlocksShow)();
  // Removes a menu car object from the track world and frees it; frees
  // the track world if one is loaded; destroys the main view's camera.
  void (*carFree)(uint32_t car);
  void (*trackWorldFree)();
  void (*cameraDestroy)();
};
void menu_SystemHooksSet(const MENU_SYSTEM_HOOKS* hooks);
enum : uint32_t { MENU_FONT_BANKS_OWN = 3 };  // banks 0..2 are the menus'
// Loads the sounds and font banks 0..2, starts the font layer, marks the
// menus in the audio mode, and shows newly unlocked cars. 0 after a
// report, with what it loaded freed again.
int menu_Init();
// Leaves the screen and frees what menu_Init loaded, the background, the
// menu cars, the track world and the main view's camera. 1.
int menu_Shutdown();

// The virtual screen (320 x 240) in the main view's pixels: positions with
// a slide code (0 in place; 1..4 moved by half or a whole screen with the
// fade level), sizes through the size scales. Truncated toward zero.
int16_t menu_VirtualX(uint32_t slide, int32_t x);
int16_t menu_VirtualY(uint32_t slide, int32_t y);
uint16_t menu_ScaleWidth(uint32_t width);
uint16_t menu_ScaleHeight(uint32_t height);

// Copies a stored list into work in screen pixels (elements already
// marked converted are taken as they are) and makes the texts and images
// it names. 1, or 0 after a report (a failed text or image; the rest are
// still made).
int menu_ElementsPrepare(const MENU_ELEMENT* list, MENU_WORK_LIST* work);
// The smallest rectangle around the text elements of a list in screen
// pixels: x by alignment, each text's extent through the size scales.
// Nothing found gives x = y = 32767 and a zero size. 0 after a report
// when an extent fails.
int menu_ElementsBounds(const MENU_ELEMENT* list, MENU_RECT* out);
