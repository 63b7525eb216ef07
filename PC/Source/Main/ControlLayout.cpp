// Control layouts and their ".KCL" files.
#include "PC/Source/Main/ControlLayout.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "Host/Files/HostFiles.h"
#include "PC/Source/Basic/ZPK310_FileHandler.h"
#include "PC/Source/Basic/_Sort.h"
#include "PC/Source/Input/InputState.h"
#include "PC/Source/Input/_DirectInput.h"
#include "PC/Source/Main/Config.h"
#include "Source/g_Log.h"
#include "Source/g_Memory.h"
#include "Source/g_String.h"
#include "Source/g_main.h"

namespace {

constexpr char kVersion[4] = {'1', 'L', 'C', 'K'};
constexpr char kDefaultName[] = "Default keyboard";
constexpr uint32_t kMaxDirectory = 505;
constexpr uint16_t kWriteFlags = 0x23;  // compress, overwrite
constexpr uint32_t kMaxFileNumber = 100000;
constexpr uint8_t kFullTravel = 128;

// The layout list: one allocation per layout, listed in order.
CONTROL_LAYOUT** g_list = nullptr;
// g_list is null until ctrl_LoadAll has run and again after ctrl_SaveAllAndFree; several functions
// take a null list as not loaded.
uint32_t g_count = 0;
// Deleted layouts live on until the list is freed: input records may still
// point at them.
CONTROL_LAYOUT** g_deleted = nullptr;
uint32_t g_deletedCount = 0;
char g_directory[CONTROL_PATH_SIZE];

// One row per action, by action number. Inputs a row leaves out are zero, which means no input:
// {2, {{0x01}, {0x39}}} gives two combinations of one input each, {4, {{0x38, 0x3E}, {0xB8,
// 0x3E}}} two of two.
struct DefaultRow {
  uint32_t flags;
  INPUT_ID combos[2][2];
};

const DefaultRow kDefaultRows[CONTROL_ACTIONS] = {
    {1, {{0xCB}}}, {1, {{0xCD}}}, {1, {{0xC8}}}, {1, {{0xD0}}},   // steer, throttle, brake
    {1, {{0x1D}}}, {0, {{0x1F}}}, {0, {{0x1E}}}, {8, {{0x13}}},   // handbrake, shifts, R
    {8, {{0x02}}}, {8, {{0x03}}}, {8, {{0x04}}}, {8, {{0x05}}},   // keys 1..7
    {8, {{0x06}}}, {8, {{0x07}}}, {8, {{0x08}}}, {2, {{0x3C}}},
    {2, {{0x3B}}}, {1, {{0x2A}}}, {2, {{0x3D}}}, {8, {{0x3E}}},
    {0, {{0x14}}}, {1, {{0x29}}}, {1, {{0x0F}}}, {2, {{0x01}, {0x39}}},
    {3, {{0xCB}, {0x4B}}}, {3, {{0xCD}, {0x4D}}}, {3, {{0xC8}, {0x48}}}, {3, {{0xD0}, {0x50}}},
    {3, {{0x1C}, {0x9C}}}, {2, {{0x01}}}, {0, {{0x58}}}, {4, {{0x38, 0x3E}, {0xB8, 0x3E}}},
};

CONTROL_LAYOUT MakeDefault() {
  CONTROL_LAYOUT l;
  // Clearing the record leaves its path empty. That marks the built-in layout: ctrl_Delete keeps
  // it and ctrl_SaveAllAndFree does not write it.
  std::memset(&l, 0, sizeof l);
  std::memcpy(l.version, kVersion, 4);
  std::memcpy(l.name, kDefaultName, sizeof kDefaultName);
  for (auto& set : l.calibration) set[0] = 0, set[1] = kFullTravel, set[2] = kFullTravel, set[3] = kFullTravel;
  for (uint32_t a = 0; a < CONTROL_ACTIONS; ++a) {
    l.action[a].number = a;
    l.action[a].flags = kDefaultRows[a].flags;
    for (int c = 0; c < 2; ++c)
      for (int i = 0; i < 2; ++i) l.action[a].combo[c].input[i] = kDefaultRows[a].combos[c][i];
  }
  return l;
}

const CONTROL_LAYOUT kDefault = MakeDefault();

void SkippedWarning(const char* path, const char* reason) {
  LOG_WARNING("Skipped control layout: '", path, reason);
}

CONTROL_LAYOUT* NewRecord(const CONTROL_LAYOUT& from) {
  auto* l = static_cast<CONTROL_LAYOUT*>(mem_Alloc(nullptr, sizeof(CONTROL_LAYOUT), 8));
  if (l) std::memcpy(l, &from, sizeof from);
  return l;
}

// Appends to a pointer array (grown by one allocation each time).
bool Append(CONTROL_LAYOUT*** list, uint32_t* count, CONTROL_LAYOUT* l) {
  // The new array is complete before the old one is freed. If the allocation fails, list and count
  // are unchanged and the record still belongs to the caller.
  auto** grown = static_cast<CONTROL_LAYOUT**>(
      mem_Alloc(nullptr, (*count + 1) * static_cast<uint32_t>(sizeof(CONTROL_LAYOUT*)), 8));
  if (!grown) return false;
  if (*count) std::memcpy(grown, *list, *count * sizeof(CONTROL_LAYOUT*));
  grown[*count] = l;
  if (*list) mem_Free(*list);
  *list = grown;
  ++*count;
  return true;
}

// Sorts by the whole 32-byte name field as unsigned bytes.
void SortList() {
  if (g_count < 2) return;
  struct Key {
    char name[CONTROL_NAME_SIZE];
    CONTROL_LAYOUT* layout;
  };
  // The names are copied next to their layout pointers so that the sort can move flat records.
  // g_list is rewritten only after the sort succeeds, so a failure leaves the old order. Layout
  // pointers stay valid, but an index held from before may now name another layout.
  auto* keys = static_cast<Key*>(mem_Alloc(nullptr, g_count * static_cast<uint32_t>(sizeof(Key)), 8));
  if (keys) {
    for (uint32_t i = 0; i < g_count; ++i) {
      std::memcpy(keys[i].name, g_list[i]->name, CONTROL_NAME_SIZE);
      keys[i].layout = g_list[i];
    }
    if (sort_RecordsByKeyBytes(keys, g_count, sizeof(Key), 0, CONTROL_NAME_SIZE)) {
      for (uint32_t i = 0; i < g_count; ++i) g_list[i] = keys[i].layout;
      mem_Free(keys);
      return;
    }
    mem_Free(keys);
  }
  LOG_WARNING("Couldn't sort control layouts", nullptr, nullptr);
}

bool CalibrationValid(const uint8_t* set) {
  // An empty range is refused, so set[0] is at most 127: 0, 128, 128 passes while 128, 128, 128
  // fails.
  return set[0] < set[1] && set[1] <= kFullTravel && set[2] <= kFullTravel;
}

bool NameValid(const char* name) {
  for (uint32_t i = 0; i < CONTROL_NAME_SIZE && name[i]; ++i)
    if (name[i] == '/' || name[i] == '\\' || static_cast<uint8_t>(name[i]) < 0x20) return false;
  return name[0] != 0;
}

// The name a layout is kept under, as the loader accepts it: at most 31
// characters, a slash or backslash as '-', a tab or other control
// character as a blank. A look-up goes through the same form, so the name
// the player typed finds its layout.
void StoredName(const char* in, char out[CONTROL_NAME_SIZE]) {
  // Zeros fill the whole field, because SortList compares all of its bytes. "Pad/1\tA" is kept as
  // "Pad-1 A".
  std::memset(out, 0, CONTROL_NAME_SIZE);
  for (uint32_t i = 0; i + 1 < CONTROL_NAME_SIZE && in[i]; ++i) {
    const char c = in[i];
    out[i] = c == '/' || c == '\\' ? '-' : static_cast<uint8_t>(c) < 0x20 ? ' ' : c;
  }
}

bool Blank(const char* name) {
  for (; *name; ++name)
    if (*name != ' ') return false;
  return true;
}

void FreeList(CONTROL_LAYOUT*** list, uint32_t* count) {
  for (uint32_t i = 0; i < *count; ++i) mem_Free((*list)[i]);
  if (*list) mem_Free(*list);
  *list = nullptr;
  *count = 0;
}

void AppendText(uint16_t* out, uint32_t* n, uint32_t capacity, const char* text) {
  for (; *text && *n + 1 < capacity; ++text) out[(*n)++] = static_cast<uint8_t>(*text);
}

}  // namespace

const CONTROL_LAYOUT* ctrl_DefaultLayout() { return &kDefault; }
const char* ctrl_GetDefaultName() { return kDefaultName; }

uint32_t ctrl_CheckImage(const void* data, uint32_t size, const char* path, CONTROL_LAYOUT* out,
                         const char** reason) {
  if (size != CONTROL_LAYOUT_SIZE) {
    *reason = "' (Illegal size)";
    return 0;
  }
  // The checks work on a local copy, so out is untouched when the image is refused.
  CONTROL_LAYOUT l;
  std::memcpy(&l, data, sizeof l);
  if (std::memcmp(l.version, kVersion, 4) != 0) {
    *reason = "' (Illegal version ID)";
    return 0;
  }
  // Must come before NameValid and later users, which read the name as a string: a field full to
  // the last byte loses that one.
  l.name[CONTROL_NAME_SIZE - 1] = 0;
  if (!NameValid(l.name)) {
    *reason = "' (Illegal name)";
    return 0;
  }
  // A response out of range is put back to the built-in one: the layout's
  // bindings are kept.
  for (uint32_t k = 0; k < 3; ++k)
    if (!CalibrationValid(l.calibration[k])) {
      std::memcpy(l.calibration[k], kDefault.calibration[k], sizeof l.calibration[k]);
      LOG_WARNING("Control layout calibration out of range, reset: '", path, "'");
    }
  // A stored modified mark is dropped, so a layout just loaded is not saved again; a calibration
  // reset above therefore does not by itself cause the file to be rewritten.
  l.options &= ~CONTROL_OPT_MODIFIED;
  std::memset(l.path, 0, sizeof l.path);
  string_CopyN(l.path, path, CONTROL_PATH_SIZE);
  std::memcpy(out, &l, sizeof l);
  return 1;
}

uint32_t ctrl_LoadFile(const char* path, CONTROL_LAYOUT* out) {
  ZPK310_FileHandler file;
  uint32_t size = 0;
  void* data = file.LoadFileEx(path, &size, nullptr);
  if (!data) {
    LOG_CALLED_BY();
    SkippedWarning(path, "' (Couldn't load)");
    return 0;
  }
  const char* reason = nullptr;
  const uint32_t ok = ctrl_CheckImage(data, size, path, out, &reason);
  file.FreeFile(data);
  if (!ok) SkippedWarning(path, reason);
  return ok;
}

uint32_t ctrl_LoadAll() {
  if (g_list) {
    LOG_WARNING("ControlLayouts already loaded", nullptr, nullptr);
    return 1;
  }
  // The built-in layout goes in first and ctrl_Delete keeps it, so a loaded list has at least one
  // entry and index 0 can serve as a fallback.
  CONTROL_LAYOUT* builtIn = NewRecord(kDefault);
  if (!builtIn || !Append(&g_list, &g_count, builtIn)) {
    if (builtIn) mem_Free(builtIn);
    LOG_CALLED_BY();
    return 0;
  }
  std::memset(g_directory, 0, sizeof g_directory);
  string_CopyN(g_directory, game_Globals.prefs.pathControlLayouts, kMaxDirectory + 1);
  const uint32_t n = string_Length(g_directory);
  if (n >= 2 && g_directory[n - 1] != '\\') string_Append(g_directory, "\\");
  char pattern[CONTROL_PATH_SIZE + 8];
  std::snprintf(pattern, sizeof pattern, "%s*.KCL", g_directory);
  WIN32_FIND_DATAA found;
  HANDLE find = FindFirstFileA(pattern, &found);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      // In a do-while loop, continue jumps to the condition, so FindNextFileA still moves on to
      // the next file.
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
      char path[CONTROL_PATH_SIZE];
      const int len = std::snprintf(path, sizeof path, "%s%s", g_directory, found.cFileName);
      if (len < 0 || len >= static_cast<int>(sizeof path)) {
        SkippedWarning(found.cFileName, "' (Path too long)");
        continue;
      }
      CONTROL_LAYOUT loaded;
      if (!ctrl_LoadFile(path, &loaded)) continue;
      CONTROL_LAYOUT* l = NewRecord(loaded);
      if (!l || !Append(&g_list, &g_count, l)) {
        if (l) mem_Free(l);
        SkippedWarning(found.cFileName, "'");
      }
    } while (FindNextFileA(find, &found));
    FindClose(find);
  }
  SortList();
  LOG_INFO("Control layouts init ok", nullptr, nullptr);
  return 1;
}

uint32_t ctrl_SaveFile(CONTROL_LAYOUT* l) {
  char path[CONTROL_PATH_SIZE];
  // The file gets the record with an empty path and no modified mark, so both are set aside first.
  // The path returns after the write in either case, the mark only if the write failed.
  std::memcpy(path, l->path, sizeof path);
  path[CONTROL_PATH_SIZE - 1] = 0;
  const uint32_t options = l->options;
  std::memset(l->path, 0, sizeof l->path);
  l->options &= ~CONTROL_OPT_MODIFIED;
  file_CreatePath(path);
  ZPK310_FileHandler file;
  // The write goes to a new file renamed over the old one: a failure leaves
  // the old file whole.
  const uint32_t result = file.WriteFileEx(path, l, sizeof *l, kWriteFlags, 0);
  std::memcpy(l->path, path, sizeof path);
  if (result != 0) {
    l->options = options;  // still modified: the changes are not lost
    LOG_CALLED_BY();
    return 0;
  }
  return 1;
}

uint32_t ctrl_SaveAllAndFree() {
  for (uint32_t i = 0; i < g_count; ++i) {
    CONTROL_LAYOUT* l = g_list[i];
    // Layouts with an empty path have no file and are passed over. A save that fails is noted and
    // the loop goes on, so the others still get their turn.
    if (l->path[0] && (l->options & CONTROL_OPT_MODIFIED) && !ctrl_SaveFile(l))
      LOG_NOTE("Couldn't save control layout", l->path, nullptr);
  }
  FreeList(&g_list, &g_count);
  // Layouts deleted earlier are freed only here, so input records must not use their layout
  // pointers after this call.
  FreeList(&g_deleted, &g_deletedCount);
  return 1;
}

uint32_t ctrl_Create(const char* name, uint32_t templateIndex) {
  if (!g_list || !name) return 0;
  char stored[CONTROL_NAME_SIZE];
  StoredName(name, stored);
  if (Blank(stored)) {
    LOG_ERROR("A control layout needs a name", nullptr, nullptr);
    return 0;
  }
  // Past the list: the default-named layout, or the first when there is none.
  const CONTROL_LAYOUT* from = g_list[templateIndex < g_count ? templateIndex : ctrl_FindIndex(kDefaultName)];
  // A copy, so the template stays unchanged. ctrl_FindIndex answers 0 for an unknown name, which
  // is a valid index because a loaded list is not empty.
  CONTROL_LAYOUT* l = NewRecord(*from);
  if (!l) {
    LOG_CALLED_BY();
    return 0;
  }
  std::memset(l->path, 0, sizeof l->path);
  std::memcpy(l->name, stored, sizeof l->name);
  // Marked before the first save: if that fails, the layout stays listed and ctrl_SaveAllAndFree
  // tries again.
  l->options |= CONTROL_OPT_MODIFIED;
  // The file name: the name's letters and digits, cut so that the whole
  // path with "_<n>.KCL" stays inside the path field.
  char letters[CONTROL_PATH_SIZE];
  // Taken from the name as typed, so letters past the 31st character still count. "Pad #2" gives
  // "Pad2", and a name without letters or digits gives an empty text and a file such as "_0.KCL".
  uint32_t k = 0;
  for (const char* c = name; *c && k + 1 < sizeof letters; ++c)
    if ((*c >= 'A' && *c <= 'Z') || (*c >= 'a' && *c <= 'z') || (*c >= '0' && *c <= '9')) letters[k++] = *c;
  letters[k] = 0;
  // The 1 is for the terminator and the 10 for the longest suffix, since kMaxFileNumber keeps
  // numbers to five digits. A folder of 20 characters leaves CONTROL_PATH_SIZE - 31 for the
  // letters.
  const int32_t room = CONTROL_PATH_SIZE - 1 - static_cast<int32_t>(string_Length(g_directory)) -
                       10;  // "_99999.KCL"
  if (room < 0) {
    LOG_ERROR("Control layout folder name too long", g_directory, nullptr);
    mem_Free(l);
    return 0;
  }
  if (k > static_cast<uint32_t>(room)) letters[room] = 0;
  ZPK310_FileHandler file;
  uint32_t number = 0;
  for (; number < kMaxFileNumber; ++number) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "_%u.KCL", number);
    string_CopyN(l->path, g_directory, CONTROL_PATH_SIZE);
    string_Append(l->path, letters);
    string_Append(l->path, suffix);
    if (file.GetFileSize(l->path, nullptr, 0) == 1) break;
  }
  // Append runs only if a number was found; when either fails the record is in no list and is
  // freed.
  if (number == kMaxFileNumber || !Append(&g_list, &g_count, l)) {
    mem_Free(l);
    LOG_CALLED_BY();
    return 0;
  }
  ctrl_SaveFile(l);
  SortList();
  return 1;
}

uint32_t ctrl_Delete(uint32_t index) {
  if (!g_list) {
    LOG_ERROR("No control layouts are loaded", nullptr, nullptr);
    return 0;
  }
  if (index >= g_count) {
    LOG_ERROR("Illegal control layout ID", nullptr, nullptr);
    return 0;
  }
  CONTROL_LAYOUT* l = g_list[index];
  if (!l->path[0]) return 1;  // the built-in layout stays
  // Done before anything else changes: if it fails, the file and the list are as they were.
  if (!Append(&g_deleted, &g_deletedCount, l)) {
    LOG_CALLED_BY();
    return 0;
  }
  ZPK310_FileHandler file;
  file.DeleteFile(l->path);
  // Closing the gap keeps the sorted order. Deleting index 2 of 5 moves 3 and 4 to 2 and 3.
  for (uint32_t i = index + 1; i < g_count; ++i) g_list[i - 1] = g_list[i];
  --g_count;
  return 1;
}

int32_t ctrl_GetCount() { return g_list ? static_cast<int32_t>(g_count) : -1; }

CONTROL_LAYOUT* ctrl_Get(uint32_t index) {
  if (!g_list || index >= g_count) {
    LOG_ERROR("Illegal control layout index", nullptr, nullptr);
    return nullptr;
  }
  return g_list[index];
}

// 0 stands for the first layout and also for no match or a null name; ctrl_Find tells these apart
// by returning null.
uint32_t ctrl_FindIndex(const char* name) {
  if (!name) {
    LOG_ERROR("NULL pointer passed to function", nullptr, nullptr);
    return 0;
  }
  char stored[CONTROL_NAME_SIZE];
  StoredName(name, stored);
  for (uint32_t i = 0; i < g_count; ++i)
    if (string_EqualNoCase(g_list[i]->name, stored)) return i;
  return 0;
}

CONTROL_LAYOUT* ctrl_Find(const char* name) {
  if (!name) {
    LOG_ERROR("NULL pointer passed to function", nullptr, nullptr);
    return nullptr;
  }
  char stored[CONTROL_NAME_SIZE];
  StoredName(name, stored);
  for (uint32_t i = 0; i < g_count; ++i)
    if (string_EqualNoCase(g_list[i]->name, stored)) return g_list[i];
  return nullptr;
}

// Fills one value per action from the state's layout. A level action takes the larger value of its
// combinations' first inputs. Any other action is a pulse: INPUT_ACTION_FULL when all inputs of a
// combination are down and at least one is newly pressed. With 0x38 held, pressing 0x3E fires it;
// while both are merely held the value is 0.
uint32_t ctrl_Evaluate(INPUT_STATE* state) {
  if (!g_list || !state || !state->layout) return 0;
  const CONTROL_LAYOUT* l = state->layout;
  for (uint32_t a = 0; a < CONTROL_ACTIONS; ++a) {
    const CONTROL_ACTION& act = l->action[a];
    uint32_t value = 0;
    if (act.flags & CONTROL_ACT_LEVEL) {
      for (const CONTROL_COMBO& c : act.combo) {
        const uint32_t v = di_GetValue(c.input[0]);
        if (v > value) value = v;
      }
    } else {
      for (const CONTROL_COMBO& c : act.combo) {
        bool any = false, all = true, used = false;
        for (INPUT_ID id : c.input) {
          if (!id) continue;
          used = true;
          all = all && di_IsDown(id);
          any = any || di_IsNewPress(id);
        }
        if (used && all && any) {
          value = INPUT_ACTION_FULL;
          break;
        }
      }
    }
    state->value[a] = value;
  }
  std::memcpy(state->calibration, l->calibration, sizeof state->calibration);
  return 1;
}

// The text lives in one static buffer, so the next call overwrites it. Each input stands in quotes
// with a plus between two, and one without a name is shown by number: 0x1E becomes "0x0000001e".
const uint16_t* ctrl_GetComboText(const CONTROL_LAYOUT* l, int32_t a, int32_t c) {
  static uint16_t text[CONTROL_PATH_SIZE];
  if (!l) {
    LOG_ERROR("NULL pointer passed to function", nullptr, nullptr);
    return nullptr;
  }
  if (a < 0 || a >= CONTROL_ACTIONS) {
    LOG_ERROR("Illegal keyindex", nullptr, nullptr);
    return nullptr;
  }
  if (c < 0 || c >= CONTROL_COMBOS) {
    LOG_ERROR("Illegal combination", nullptr, nullptr);
    return nullptr;
  }
  uint32_t n = 0;
  for (int i = 0; i < CONTROL_COMBO_INPUTS; ++i) {
    const INPUT_ID id = l->action[a].combo[c].input[i];
    if (!id) continue;
    if (i > 0) AppendText(text, &n, CONTROL_PATH_SIZE, "+");
    AppendText(text, &n, CONTROL_PATH_SIZE, "\"");
    if (const uint16_t* name = di_GetInputName(id)) {
      for (; *name && n + 1 < CONTROL_PATH_SIZE; ++name) text[n++] = *name;
    } else {
      char hex[12];
      std::snprintf(hex, sizeof hex, "0x%08x", id);
      AppendText(text, &n, CONTROL_PATH_SIZE, hex);
    }
    AppendText(text, &n, CONTROL_PATH_SIZE, "\"");
  }
  text[n] = 0;
  return text;
}

uint32_t ctrl_EnableLayoutDevices(const CONTROL_LAYOUT* l) {
  if (!l) return 1;
  for (const CONTROL_ACTION& act : l->action)
    for (const CONTROL_COMBO& c : act.combo)
      for (INPUT_ID id : c.input)
        if (id != 0xFFFFFFFFu) di_EnableDeviceOfInput(id);
  return 1;
}

// Empty places are passed over, so a layout without any bindings counts as present;
// ctrl_LayoutForJoystick tests for joystick inputs separately.
uint32_t ctrl_InputsPresent(const CONTROL_LAYOUT* l) {
  if (!l) return 0;
  for (const CONTROL_ACTION& act : l->action)
    for (const CONTROL_COMBO& c : act.combo)
      for (INPUT_ID id : c.input)
        if (id && !di_GetObject(id)) return 0;
  return 1;
}

// Writes to out a copy of the layout whose joystick inputs all point at the given joystick. Other
// inputs are kept or cleared by keepOthers. The copy has no path, so it is not tied to the
// layout's file.
void ctrl_BindToJoystick(const CONTROL_LAYOUT* layout, uint32_t joystick, bool keepOthers, CONTROL_LAYOUT* out) {
  *out = *layout;
  std::memset(out->path, 0, sizeof out->path);
  for (CONTROL_ACTION& act : out->action) {
    for (CONTROL_COMBO& c : act.combo)
      for (INPUT_ID& id : c.input) {
        if (!id) continue;
        // The class and the low 12 bits stay and only the joystick number changes.
        if (INPUT_ID_CLASS(id) == INPUT_CLASS_JOYSTICK)
          id = INPUT_ID_MAKE(INPUT_CLASS_JOYSTICK, joystick, id & 0xFFFu);
        else if (!keepOthers)
          id = 0;
      }
    // What is left moves to the front: of each combination and of the
    // action's combinations.
    CONTROL_COMBO kept[CONTROL_COMBOS] = {};
    // With other inputs cleared, {key, 0} and {key, button} have become {0, 0} and {0, button};
    // they end as {button, 0} and {0, 0}. ctrl_Evaluate reads a level from input[0] alone, so a
    // gap in front would hide the button.
    uint32_t combos = 0;
    for (const CONTROL_COMBO& c : act.combo) {
      CONTROL_COMBO k{};
      uint32_t n = 0;
      for (INPUT_ID id : c.input)
        if (id) k.input[n++] = id;
      if (n) kept[combos++] = k;
    }
    std::memcpy(act.combo, kept, sizeof act.combo);
  }
}

namespace {

// Whether the device name holds the layout's name, without regard to case.
bool NameHolds(const uint16_t* device, const char* name) {
  const size_t n = std::strlen(name);
  if (n == 0) return false;
  for (size_t i = 0; device[i]; ++i) {
    // The comparison starts anew at each position and stops at the device name's end: "pad" is
    // found in "My Pad 2" at i = 3.
    size_t k = 0;
    while (k < n && device[i + k] && std::tolower(device[i + k] & 0x7F) == std::tolower(uint8_t(name[k]))) ++k;
    if (k == n) return true;
  }
  return false;
}

}  // namespace

uint32_t ctrl_LayoutForJoystick(uint32_t joystick, bool keepOthers, CONTROL_LAYOUT* out) {
  const INPUT_HANDLER* h = di_Handler;
  if (!h || joystick >= h->joystickCount) return 0;
  // Devices are listed as keyboards, mice, then joysticks: with 1 keyboard and 1 mouse, joystick 0
  // is entry 2.
  const INPUT_DEVICE& device = h->devices[h->keyboardCount + h->mouseCount + joystick];
  const CONTROL_LAYOUT* builtIn = ctrl_Find(ctrl_GetDefaultName());
  bool found = false;
  for (int32_t i = 0; i < ctrl_GetCount(); ++i) {
    const CONTROL_LAYOUT* l = ctrl_Get(uint32_t(i));
    if (!l || l == builtIn) continue;
    CONTROL_LAYOUT bound;
    ctrl_BindToJoystick(l, joystick, keepOthers, &bound);
    bool usesJoystick = false;
    for (const CONTROL_ACTION& act : bound.action)
      for (const CONTROL_COMBO& c : act.combo)
        for (INPUT_ID id : c.input) usesJoystick |= id && INPUT_ID_CLASS(id) == INPUT_CLASS_JOYSTICK;
    // The test is made on the rebound copy, since the stored layout may name a joystick number
    // that is not there.
    if (!usesJoystick || !ctrl_InputsPresent(&bound)) continue;
    const bool named = NameHolds(device.name, l->name);
    // The first layout that fits is held as a fallback; the first whose name occurs in the device
    // name replaces it and ends the search. If A, B and C fit and just C is named, out gets A and
    // then C. Without a fit, out is untouched.
    if (!found || named) *out = bound;
    found = true;
    if (named) break;
  }
  return found ? 1 : 0;
}
