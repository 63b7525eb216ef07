// Language packs: enumeration, "Language.TXT" parsing and loading the
// texts of the chosen language.
#include "PC/Source/Main/main_Language.h"

#include <cstdio>
#include <cstring>

#include "Host/Files/HostFiles.h"
#include "PC/Source/Basic/ZPK310_PakFileHandler.h"
#include "PC/Source/Main/Config.h"
#include "PC/Source/Main/main_Files.h"
#include "Source/g_Log.h"
#include "Source/g_Memory.h"
#include "Source/g_ParseText.h"
#include "Source/g_String.h"

// Entry i of lang_Table and name i of lang_NameList describe the same language. Other code picks
// languages by this position, so both must grow together.
LANGUAGE_ENTRY* lang_Table = nullptr;
uint32_t lang_Count = 0;
char* lang_NameList = nullptr;

namespace {

uint32_t g_tableCapacity = 0;
uint32_t g_nameListUsed = 0;
uint32_t g_nameListCapacity = 0;
// The language main_SetLanguage chose, lang_Count when none.
uint32_t g_current = UINT32_MAX;

const char kFontFolder[] = "Data\\Fonts\\";

// Room for one more entry (zeroed) at lang_Table[lang_Count].
bool growTable() {
  if (lang_Count < g_tableCapacity) {
    std::memset(&lang_Table[lang_Count], 0, sizeof(LANGUAGE_ENTRY));
    return true;
  }
  const uint32_t capacity = g_tableCapacity + 1;
  auto* table = static_cast<LANGUAGE_ENTRY*>(mem_Alloc(nullptr, capacity * sizeof(LANGUAGE_ENTRY), 4));
  if (!table) return false;
  std::memset(table, 0, capacity * sizeof(LANGUAGE_ENTRY));
  if (lang_Table) {
    std::memcpy(table, lang_Table, lang_Count * sizeof(LANGUAGE_ENTRY));
    mem_Free(lang_Table);
  }
  lang_Table = table;
  g_tableCapacity = capacity;
  return true;
}

// Appends a name (with its terminator) and keeps the list closed by an
// empty name.
bool appendName(const char* name) {
  const uint32_t length = static_cast<uint32_t>(std::strlen(name)) + 1;
  // The extra byte is for the closing empty name. The first call with "" needs 2 bytes and gets
  // 66, so short names that follow fit without moving the list.
  if (g_nameListUsed + length + 1 > g_nameListCapacity) {
    const uint32_t capacity = g_nameListUsed + length + 1 + 64;
    char* list = static_cast<char*>(mem_Alloc(nullptr, capacity, 1));
    if (!list) return false;
    if (lang_NameList) {
      // Copies the names without the closing empty one, which is written again below.
      std::memcpy(list, lang_NameList, g_nameListUsed);
      mem_Free(lang_NameList);
    }
    lang_NameList = list;
    g_nameListCapacity = capacity;
  }
  std::memcpy(lang_NameList + g_nameListUsed, name, length);
  g_nameListUsed += length;
  lang_NameList[g_nameListUsed] = '\0';
  return true;
}

// Reads one pack into lang_Table[lang_Count]; counts it when usable.
// false only when memory runs out.
bool readPack(const char* path) {
  ZPK310_PakFileHandler pack;
  if (pack.Init(path, 0, 1, MAIN_PACK_NODES) != ZPK_OK) return true;
  uint32_t binSize = 0;
  // main_SetLanguage loads its texts from this file, so a pack without it is not offered.
  if (pack.GetFileSize("Language.BIN", &binSize, 1) != ZPK_OK || binSize == 0) return true;
  uint32_t size = 0;
  char* text = static_cast<char*>(pack.LoadFileEx("Language.TXT", &size, nullptr));
  if (!text) return true;
  bool ok = true;
  if (!growTable()) {
    ok = false;
  } else {
    LANGUAGE_ENTRY* entry = &lang_Table[lang_Count];
    string_CopyN(entry->pack, path, sizeof entry->pack + 1);
    // lang_ParseLine fills the entry through the user pointer; the tests below then decide whether
    // enough was given.
    if (text_Parse(text, size, lang_ParseLine, entry) == 1) {
      if (!entry->readme[0]) string_Copy(entry->readme, "readme.txt");
      if (!entry->name[0]) {
        LOG_WARNING("Language file without name skipped", nullptr, nullptr);
      } else if (!entry->font[0][0]) {
        LOG_WARNING("Language file without font1 skipped", nullptr, nullptr);
      } else if (!entry->font[1][0]) {
        LOG_WARNING("Language file without font2 skipped", nullptr, nullptr);
      } else if (!entry->font[2][0]) {
        // The name is appended last, after every other test has passed, so a rejected pack leaves
        // no name behind that would shift the positions of later languages.
        LOG_WARNING("Language file without font3 skipped", nullptr, nullptr);
      } else if (!appendName(entry->name)) {
        ok = false;
      } else {
        LOG_INFO("Added language '", entry->name, "'");
        ++lang_Count;
      }
    }
  }
  mem_Free(text);
  return ok;
}

bool enumerateFolder(const char* folder) {
  // The working folder and the data root are both searched; one of them
  // having no language folder is expected, not an error.
  HOSTFILES_STAT stat;
  if (!hostfiles_Stat(folder, &stat) || !stat.isDirectory) return true;
  ZPK310_FileHandler disk;
  if (disk.Init("", 0, 1, 0) != ZPK_OK) return true;
  DIR_ENTRY entry{};
  for (uint32_t r = disk.DirMask(1, folder, "*.KTLanguage", &entry); r == ZPK_OK;
       r = disk.DirMask(0, folder, "*.KTLanguage", &entry)) {
    if (entry.type == ZPK_TYPE_DIR) continue;
    if (!readPack(entry.fullPath)) return false;
  }
  return true;
}

}  // namespace

// UINT32_MAX is above any valid index, so lang_CurrentIndex treats it as no choice made. The open
// language pack and the loaded texts are left alone.
void lang_Free() {
  mem_Free(lang_Table);
  mem_Free(lang_NameList);
  lang_Table = nullptr;
  lang_NameList = nullptr;
  lang_Count = 0;
  g_current = UINT32_MAX;
  g_tableCapacity = g_nameListUsed = g_nameListCapacity = 0;
}

// Returns 1 for every line, so unknown keys and lines without exactly two words are skipped and do
// not stop the parsing. A repeated key overwrites the earlier value.
int lang_ParseLine(void* user, uint32_t, uint32_t argc, char** argv) {
  auto* entry = static_cast<LANGUAGE_ENTRY*>(user);
  if (argc != 2) return 1;
  if (string_EqualNoCase(argv[0], "Name") && std::strlen(argv[0]) == 4) {
    string_CopyN(entry->name, argv[1], sizeof entry->name + 1);
    return 1;
  }
  if (string_EqualNoCase(argv[0], "Readme") && std::strlen(argv[0]) == 6) {
    string_CopyN(entry->readme, argv[1], sizeof entry->readme + 1);
    return 1;
  }
  // Keys count from 1 and the array from 0: "Font1" with the value "abc" sets font[0] to
  // "Data\Fonts\abc".
  for (uint32_t i = 0; i < LANGUAGE_FONTS; ++i) {
    char key[8];
    std::snprintf(key, sizeof key, "Font%u", i + 1);
    if (string_EqualNoCase(argv[0], key) && std::strlen(argv[0]) == 5) {
      char name[LANGUAGE_FONT_NAME_MAX + 1];
      string_CopyN(name, argv[1], sizeof name + 1);
      std::snprintf(entry->font[i], sizeof entry->font[i], "%s%s", kFontFolder, name);
      return 1;
    }
  }
  return 1;
}

int lang_Enumerate() {
  lang_Free();
  // Forces the name list to be allocated, so that it is a valid empty list even when no pack is
  // found.
  if (!appendName("")) {
    LOG_CALLED_BY();
    return 0;
  }
  // Takes the empty name back, so the first real name is written over it at the start of the list.
  g_nameListUsed = 0;
  if (!enumerateFolder("Languages\\")) {
    LOG_CALLED_BY();
    return 0;
  }
  // The data root is searched only when the working folder gave no usable pack, so languages from
  // the two places are not mixed.
  if (lang_Count == 0 && main_DataRoot[0]) {
    char folder[MAIN_DATA_ROOT_SIZE + 16];
    std::snprintf(folder, sizeof folder, "%sLanguages\\", main_DataRoot);
    if (!enumerateFolder(folder)) {
      LOG_CALLED_BY();
      return 0;
    }
  }
  return 1;
}

// Prefers the language set in this run, then the one stored in the configuration, then the
// default. With no languages it returns lang_Count, an index that main_SetLanguage refuses.
uint32_t lang_CurrentIndex() {
  if (lang_Count == 0 || !lang_NameList) return lang_Count;
  if (g_current < lang_Count) return g_current;
  int32_t i = config_GetEnum("Language", lang_NameList, -1);
  return i >= 0 && static_cast<uint32_t>(i) < lang_Count ? static_cast<uint32_t>(i) : lang_DefaultIndex();
}

// Falls back to position 0, also for an empty table, so the result is an index to use only when
// lang_Count is not 0.
uint32_t lang_DefaultIndex() {
  for (uint32_t i = 0; i < lang_Count; ++i)
    if (string_EqualNoCase(lang_Table[i].name, "English")) return i;
  return 0;
}

// On entry *slot must be null or hold a block that mem_Free can release, such as the texts from an
// earlier call. If loading fails after the old texts are released, *slot is null and the size is
// 0.
int main_SetLanguage(uint32_t index, void** slot, uint32_t* sizeOut) {
  if (index >= lang_Count || !slot) {
    LOG_ERROR("Invalid language ID", nullptr, nullptr);
    return 0;
  }
  delete main_Files.languagePack;
  main_Files.languagePack = new (std::nothrow) ZPK310_PakFileHandler();
  if (!main_Files.languagePack) {
    LOG_ERROR("Couldn't create new pakfile", nullptr, nullptr);
    return 0;
  }
  main_Files.languagePack->Init(lang_Table[index].pack, 0, 1, MAIN_PACK_NODES);
  if (*slot) {
    mem_Free(*slot);
    *slot = nullptr;
  }
  uint32_t size = 0;
  // The result of Init shows up here: a pack that did not open leaves *slot null and ends in the
  // failure below.
  if (main_Files.languagePack->IsInitialised())
    *slot = main_Files.languagePack->LoadFileEx("Language.BIN", &size, nullptr);
  if (sizeOut) *sizeOut = *slot ? size : 0;
  if (!*slot) {
    LOG_CALLED_BY();
    return 0;
  }
  // Recorded only once the texts are loaded, so a failed choice changes neither the current index
  // nor the stored setting.
  g_current = index;
  config_SetEnum("Language", lang_NameList, static_cast<int32_t>(index));
  return 1;
}
