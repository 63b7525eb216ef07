// The keyboard tables: DirectInput key codes with their names, the virtual
// keys they map to and the characters they type (US layout), and the Win32
// keyboard-translation calls over them.
#include <cstring>

#include "Host/Input/HostInput.h"
#include "Host/Input/HostInputBackend.h"

namespace {

// Ties each supported key code to a display name, a virtual key and its US-layout characters, and
// answers the Win32 keyboard calls from that one constant table. Lookups go by key code or by
// virtual key, and both text calls share one routine that applies Shift and Caps Lock. The
// keyboard snapshot runs the other way: it takes raw key codes from the input backend and marks
// the matching virtual keys. Nothing is cached here, so each snapshot is a fresh backend read.
struct KeyRow {
  uint8_t code;
  const char* name;
  uint8_t vk;
  char plain;
  char shifted;
};

// A zero in the character columns means the key types nothing. Row order matters where keys share
// a virtual key: a search by virtual key stops at the first match, so main Enter (0x1C) has to
// stay ahead of keypad Enter (0x9C).
const KeyRow kKeys[] = {
    {0x01, "Esc", 0x1B, 27, 27},        {0x02, "1", '1', '1', '!'},
    {0x03, "2", '2', '2', '@'},         {0x04, "3", '3', '3', '#'},
    {0x05, "4", '4', '4', '$'},         {0x06, "5", '5', '5', '%'},
    {0x07, "6", '6', '6', '^'},         {0x08, "7", '7', '7', '&'},
    {0x09, "8", '8', '8', '*'},         {0x0A, "9", '9', '9', '('},
    {0x0B, "0", '0', '0', ')'},         {0x0C, "-", 0xBD, '-', '_'},
    {0x0D, "=", 0xBB, '=', '+'},        {0x0E, "Backspace", 0x08, 8, 8},
    {0x0F, "Tab", 0x09, 9, 9},          {0x10, "Q", 'Q', 'q', 'Q'},
    {0x11, "W", 'W', 'w', 'W'},         {0x12, "E", 'E', 'e', 'E'},
    {0x13, "R", 'R', 'r', 'R'},         {0x14, "T", 'T', 't', 'T'},
    {0x15, "Y", 'Y', 'y', 'Y'},         {0x16, "U", 'U', 'u', 'U'},
    {0x17, "I", 'I', 'i', 'I'},         {0x18, "O", 'O', 'o', 'O'},
    {0x19, "P", 'P', 'p', 'P'},         {0x1A, "[", 0xDB, '[', '{'},
    {0x1B, "]", 0xDD, ']', '}'},        {0x1C, "Enter", 0x0D, 13, 13},
    {0x1D, "Left Ctrl", 0xA2, 0, 0},    {0x1E, "A", 'A', 'a', 'A'},
    {0x1F, "S", 'S', 's', 'S'},         {0x20, "D", 'D', 'd', 'D'},
    {0x21, "F", 'F', 'f', 'F'},         {0x22, "G", 'G', 'g', 'G'},
    {0x23, "H", 'H', 'h', 'H'},         {0x24, "J", 'J', 'j', 'J'},
    {0x25, "K", 'K', 'k', 'K'},         {0x26, "L", 'L', 'l', 'L'},
    {0x27, ";", 0xBA, ';', ':'},        {0x28, "'", 0xDE, '\'', '"'},
    {0x29, "`", 0xC0, '`', '~'},        {0x2A, "Left Shift", 0xA0, 0, 0},
    {0x2B, "\\", 0xDC, '\\', '|'},      {0x2C, "Z", 'Z', 'z', 'Z'},
    {0x2D, "X", 'X', 'x', 'X'},         {0x2E, "C", 'C', 'c', 'C'},
    {0x2F, "V", 'V', 'v', 'V'},         {0x30, "B", 'B', 'b', 'B'},
    {0x31, "N", 'N', 'n', 'N'},         {0x32, "M", 'M', 'm', 'M'},
    {0x33, ",", 0xBC, ',', '<'},        {0x34, ".", 0xBE, '.', '>'},
    {0x35, "/", 0xBF, '/', '?'},        {0x36, "Right Shift", 0xA1, 0, 0},
    {0x37, "Num *", 0x6A, '*', '*'},    {0x38, "Left Alt", 0xA4, 0, 0},
    {0x39, "Space", 0x20, ' ', ' '},    {0x3A, "Caps Lock", 0x14, 0, 0},
    {0x3B, "F1", 0x70, 0, 0},           {0x3C, "F2", 0x71, 0, 0},
    {0x3D, "F3", 0x72, 0, 0},           {0x3E, "F4", 0x73, 0, 0},
    {0x3F, "F5", 0x74, 0, 0},           {0x40, "F6", 0x75, 0, 0},
    {0x41, "F7", 0x76, 0, 0},           {0x42, "F8", 0x77, 0, 0},
    {0x43, "F9", 0x78, 0, 0},           {0x44, "F10", 0x79, 0, 0},
    {0x45, "Num Lock", 0x90, 0, 0},     {0x46, "Scroll Lock", 0x91, 0, 0},
    {0x47, "Num 7", 0x67, '7', '7'},    {0x48, "Num 8", 0x68, '8', '8'},
    {0x49, "Num 9", 0x69, '9', '9'},    {0x4A, "Num -", 0x6D, '-', '-'},
    {0x4B, "Num 4", 0x64, '4', '4'},    {0x4C, "Num 5", 0x65, '5', '5'},
    {0x4D, "Num 6", 0x66, '6', '6'},    {0x4E, "Num +", 0x6B, '+', '+'},
    {0x4F, "Num 1", 0x61, '1', '1'},    {0x50, "Num 2", 0x62, '2', '2'},
    {0x51, "Num 3", 0x63, '3', '3'},    {0x52, "Num 0", 0x60, '0', '0'},
    {0x53, "Num .", 0x6E, '.', '.'},    {0x56, "<", 0xE2, '<', '>'},
    {0x57, "F11", 0x7A, 0, 0},          {0x58, "F12", 0x7B, 0, 0},
    {0x9C, "Num Enter", 0x0D, 13, 13},  {0x9D, "Right Ctrl", 0xA3, 0, 0},
    {0xB5, "Num /", 0x6F, '/', '/'},    {0xB7, "Print Screen", 0x2C, 0, 0},
    {0xB8, "Right Alt", 0xA5, 0, 0},    {0xC5, "Pause", 0x13, 0, 0},
    {0xC7, "Home", 0x24, 0, 0},         {0xC8, "Up Arrow", 0x26, 0, 0},
    {0xC9, "Page Up", 0x21, 0, 0},      {0xCB, "Left Arrow", 0x25, 0, 0},
    {0xCD, "Right Arrow", 0x27, 0, 0},  {0xCF, "End", 0x23, 0, 0},
    {0xD0, "Down Arrow", 0x28, 0, 0},   {0xD1, "Page Down", 0x22, 0, 0},
    {0xD2, "Insert", 0x2D, 0, 0},       {0xD3, "Delete", 0x2E, 0, 0},
    {0xDB, "Left Windows", 0x5B, 0, 0}, {0xDC, "Right Windows", 0x5C, 0, 0},
    {0xDD, "Application", 0x5D, 0, 0},
};

// A linear search over the whole value: a code of 0 or above 0xFF matches no row and gives null.
const KeyRow* ByCode(uint32_t code) {
  for (const KeyRow& k : kKeys)
    if (k.code == code) return &k;
  return nullptr;
}

// The scan code is only a hint and counts when its row agrees on the virtual key. Virtual key 0x0D
// with scan code 0x9C finds keypad Enter, while 0x26 with 0x48 first meets Num 8 (0x68),
// disagrees, and falls through to the Up Arrow row.
const KeyRow* ByVirtualKey(UINT vk, UINT scanCode) {
  // Two keys share a virtual key (Enter and keypad Enter); the scan code
  // decides between them.
  const KeyRow* row = ByCode(scanCode & 0xFF);
  if (row && row->vk == vk) return row;
  for (const KeyRow& k : kKeys)
    if (k.vk == vk) return &k;
  return nullptr;
}

// Returns 0 when the key is unknown or types nothing. A null state counts as no modifiers held.
char Character(UINT vk, UINT scanCode, const BYTE* state) {
  const KeyRow* row = ByVirtualKey(vk, scanCode);
  if (!row || !row->plain) return 0;
  // Bit 0x80 means held down; Caps Lock below is tested by bit 1, its toggle state.
  bool shift = state && (state[VKEY_SHIFT] & 0x80);
  const bool letter = row->plain >= 'a' && row->plain <= 'z';
  // Caps Lock inverts Shift for letters only, so Shift with Caps Lock on types 'a', while the 1
  // key still gives '1' without Shift.
  if (letter && state && (state[VKEY_CAPITAL] & 1)) shift = !shift;
  return shift ? row->shifted : row->plain;
}

}  // namespace

// The name is a string literal from the table, so the caller must not free it; null means the code
// has no row.
const char* hostin_KeyName(uint32_t keyCode) {
  const KeyRow* row = ByCode(keyCode);
  return row ? row->name : nullptr;
}

// Fills all 256 entries from the first keyboard the backend lists and ignores later ones. The
// buffer is cleared first, so a failed read or a missing keyboard returns FALSE with every key up.
BOOL GetKeyboardState(BYTE* state) {
  if (!state) return FALSE;
  std::memset(state, 0, 256);
  HOSTIN_DEVICE_INFO devices[HOSTIN_MAX_DEVICES];
  const int n = hostin_BackendDevices(devices, HOSTIN_MAX_DEVICES);
  for (int i = 0; i < n; ++i) {
    if (devices[i].kind != HOSTIN_KEYBOARD) continue;
    HOSTIN_STATE raw;
    if (!hostin_BackendRead(devices[i].serial, &raw)) return FALSE;
    for (const KeyRow& k : kKeys) {
      if (!(raw.keys[k.code] & 0x80)) continue;
      state[k.vk] = 0x80;
      // The table holds only the left and right modifier keys, so either side also raises the
      // generic entry; Character tests the generic Shift one.
      if (k.vk == 0xA0 || k.vk == 0xA1) state[VKEY_SHIFT] = 0x80;
      if (k.vk == 0xA2 || k.vk == 0xA3) state[VKEY_CONTROL] = 0x80;
      if (k.vk == 0xA4 || k.vk == 0xA5) state[VKEY_MENU] = 0x80;
    }
    return TRUE;
  }
  return FALSE;
}

// Handles only the scan-code-to-virtual-key direction: 0x1C gives 0x0D. Other map types and
// unknown codes give 0.
UINT MapVirtualKeyA(UINT code, UINT mapType) {
  if (mapType != MAPVK_VSC_TO_VK) return 0;
  const KeyRow* row = ByCode(code);
  return row ? row->vk : 0;
}

// Writes at most one character, with no terminator, and returns how many were written.
int ToUnicode(UINT virtualKey, UINT scanCode, const BYTE* keyState, WCHAR* out, int capacity,
              UINT) {
  const char c = Character(virtualKey, scanCode, keyState);
  if (!c || !out || capacity < 1) return 0;
  // Going through uint8_t keeps a char from being sign-extended when it widens to WCHAR.
  out[0] = static_cast<uint8_t>(c);
  return 1;
}

// Same lookup as ToUnicode, but there is no capacity argument: the caller must provide room for
// one WORD.
int ToAscii(UINT virtualKey, UINT scanCode, const BYTE* keyState, WORD* out, UINT) {
  const char c = Character(virtualKey, scanCode, keyState);
  if (!c || !out) return 0;
  out[0] = static_cast<uint8_t>(c);
  return 1;
}
