// Control layouts: the game's 32 player actions bound to inputs, up to four
// alternative combinations of up to three inputs each, with the response of
// the three analog axes and the options word.  One list holds the built-in
// "Default keyboard" layout and every ".KCL" file of the layout folder.
//
// The list keeps one allocation per layout, so a layout pointer stays good
// across creates, deletes and sorts until the list is freed (a deleted
// layout is kept, unlisted, until then).
#pragma once

#include <cstddef>
#include <cstdint>

typedef uint32_t INPUT_ID;
struct INPUT_STATE;

enum {
  CONTROL_ACTIONS = 32,
  CONTROL_COMBOS = 4,
  CONTROL_COMBO_INPUTS = 3,
  CONTROL_PATH_SIZE = 512,
  CONTROL_NAME_SIZE = 32,
  CONTROL_LAYOUT_SIZE = 2868
};

// CONTROL_LAYOUT::options.
enum : uint32_t { CONTROL_OPT_FORCE_FEEDBACK = 0x1u, CONTROL_OPT_MODIFIED = 0x80000000u };
// CONTROL_ACTION::flags.
enum : uint32_t {
  CONTROL_ACT_LEVEL = 0x1u,
  CONTROL_ACT_FIXED_FIRST = 0x2u,
  CONTROL_ACT_FIXED_TWO = 0x4u,
  CONTROL_ACT_SKIPPED = 0x8u
};

#pragma pack(push, 1)
struct CONTROL_COMBO {
  INPUT_ID input[CONTROL_COMBO_INPUTS];  // 0 = empty
  uint32_t reserved;
};
struct CONTROL_ACTION {
  uint32_t number;
  uint32_t flags;
  CONTROL_COMBO combo[CONTROL_COMBOS];
};
// The record is the ".KCL" file's content, little-endian.
struct CONTROL_LAYOUT {
  char version[4];  // "1LCK"
  char path[CONTROL_PATH_SIZE];  // the file's path; all zero inside a file
  char name[CONTROL_NAME_SIZE];
  uint32_t options;
  uint8_t calibration[3][4];  // {low, high, weight, gain} for actions 0/1, 2, 3
  CONTROL_ACTION action[CONTROL_ACTIONS];
};
#pragma pack(pop)
static_assert(sizeof(CONTROL_COMBO) == 16);
static_assert(sizeof(CONTROL_ACTION) == 72);
static_assert(sizeof(CONTROL_LAYOUT) == CONTROL_LAYOUT_SIZE);
static_assert(offsetof(CONTROL_LAYOUT, name) == 516);
static_assert(offsetof(CONTROL_LAYOUT, options) == 548);
static_assert(offsetof(CONTROL_LAYOUT, calibration) == 552);
static_assert(offsetof(CONTROL_LAYOUT, action) == 564);

uint32_t ctrl_LoadAll();
uint32_t ctrl_SaveAllAndFree();
// Reads one file into out; 0 (out untouched) after "Skipped control layout".
uint32_t ctrl_LoadFile(const char* path, CONTROL_LAYOUT* out);
// Checks a file image of size bytes and copies it to out with the path
// given; 0 with the reason ("Illegal size", ...) in *reason.
uint32_t ctrl_CheckImage(const void* data, uint32_t size, const char* path, CONTROL_LAYOUT* out,
                         const char** reason);
uint32_t ctrl_SaveFile(CONTROL_LAYOUT* layout);
uint32_t ctrl_Create(const char* name, uint32_t templateIndex);
uint32_t ctrl_Delete(uint32_t index);
int32_t ctrl_GetCount();
CONTROL_LAYOUT* ctrl_Get(uint32_t index);
const char* ctrl_GetDefaultName();
uint32_t ctrl_FindIndex(const char* name);
CONTROL_LAYOUT* ctrl_Find(const char* name);
uint32_t ctrl_Evaluate(INPUT_STATE* state);
const uint16_t* ctrl_GetComboText(const CONTROL_LAYOUT* layout, int32_t action, int32_t combo);
uint32_t ctrl_EnableLayoutDevices(const CONTROL_LAYOUT* layout);
// 1 when every input the layout names exists on an attached device.
uint32_t ctrl_InputsPresent(const CONTROL_LAYOUT* layout);
// A layout for one player's own joystick: a copy of layout whose joystick
// inputs name joystick `joystick` (the layouts name the first), and whose
// keyboard and mouse inputs are dropped unless keepOthers (another player
// has the keyboard). The copy has no file.
void ctrl_BindToJoystick(const CONTROL_LAYOUT* layout, uint32_t joystick, bool keepOthers, CONTROL_LAYOUT* out);
// The layout for joystick `joystick` attached now, bound to it into out:
// of the listed layouts other than the built-in one whose inputs are all
// present once bound, the one whose name the device's name holds (a
// "Wheel" for a wheel), else the first. 0 when none fits.
uint32_t ctrl_LayoutForJoystick(uint32_t joystick, bool keepOthers, CONTROL_LAYOUT* out);
// The built-in layout's record.
const CONTROL_LAYOUT* ctrl_DefaultLayout();
