/*
 * Reads and writes settings as values under one open registry key. config_Open has
 * config_GetConfigName fill in the set name, builds the key path from it and keeps the handle in
 * g_key; while g_key is null the getters fall back to their defaults and the setters fail.
 * Strings, integers and the DefaultConfig lookup share g_value, so a read can overwrite the text
 * an earlier one returned. file_CreatePath stands apart and uses only its own work copy.
 */
#include "PC/Source/Main/Config.h"

#include <cstdio>
#include <cstring>

#include "Host/Files/HostFiles.h"
#include "Host/Registry/HostRegistry.h"
#include "Source/g_Log.h"
#include "Source/g_String.h"

namespace {

HKEY g_key = nullptr;                         // the open set key; null when closed
char g_setName[CONFIG_NAME_SIZE];
char g_keyPath[CONFIG_KEY_PATH_SIZE];
uint8_t g_value[CONFIG_VALUE_SIZE];           // every read lands here
char g_folder[CONFIG_NAME_SIZE];              // file_CreatePath's work copy

// Complaints of the registry store about its file (skipped lines, a file
// that cannot be written) go to the log, and to stderr since the first
// load happens before the log is open.
void storeReport(const char* message, const char* detail) {
  LOG_WARNING(message, detail, nullptr);
  std::fprintf(stderr, "%s%s\n", message ? message : "", detail ? detail : "");
}

void copyName(char* dest, size_t size, const char* src) {
  std::snprintf(dest, size, "%s", src);
}

// A set name taken from the store becomes part of a key path: it must be a
// single, short, printable key name.
bool usableSetName(const char* name) {
  size_t n = std::strlen(name);
  if (n == 0 || n > CONFIG_SET_NAME_MAX) return false;
  if (std::strstr(name, "..")) return false;
  for (size_t i = 0; i < n; ++i) {
    // Unsigned, because as a signed char the bytes from 0x80 up would be negative and count as
    // control characters.
    unsigned char c = static_cast<unsigned char>(name[i]);
    if (c == '\\' || c == '/' || c < 0x20 || c == 0x7F) return false;
  }
  return true;
}

// The terminator is stored with the text: "Default" goes in as 8 bytes.
int32_t writeString(HKEY key, const char* name, const char* text) {
  return RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const uint8_t*>(text),
                        static_cast<uint32_t>(std::strlen(text) + 1));
}

int32_t writeInt(HKEY key, const char* name, int32_t value) {
  uint8_t bytes[4];
  uint32_t v = static_cast<uint32_t>(value);
  // Lowest byte first, whatever the machine's own order: 0x01020304 is stored as 04 03 02 01.
  // config_GetInt puts the bytes together the same way.
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(v >> (8 * i));
  return RegSetValueExA(key, name, 0, REG_DWORD, bytes, 4);
}

// Reads name into the shared buffer with room for limit bytes. Returns the
// query's result; *type gets the stored type (also for ERROR_MORE_DATA).
int32_t readValue(const char* name, uint32_t limit, uint32_t* type, uint32_t* size) {
  *type = REG_NONE;
  *size = limit;
  return RegQueryValueExA(g_key, name, nullptr, type, g_value, size);
}

int32_t listCount(const char* list) {
  // The empty name that ends the list is not counted: "on\0off\0\0" gives 2.
  int32_t count = 0;
  for (const char* p = list; *p; p += std::strlen(p) + 1) ++count;
  return count;
}

}  // namespace

const char* config_GetConfigName() {
  host_RegistrySetReport(storeReport);
  // The default goes in first, so g_setName holds a usable name on every way out.
  copyName(g_setName, sizeof g_setName, CONFIG_DEFAULT_NAME);
  HKEY root = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, CONFIG_ROOT_KEY, 0, KEY_ALL_ACCESS, &root) != ERROR_SUCCESS &&
      RegCreateKeyA(HKEY_CURRENT_USER, CONFIG_ROOT_KEY, &root) != ERROR_SUCCESS)
    return g_setName;

  const char* result = g_setName;
  uint32_t type = REG_NONE;
  uint32_t size = CONFIG_VALUE_SIZE;
  int32_t rc = RegQueryValueExA(root, "DefaultConfig", nullptr, &type, g_value, &size);
  if ((rc == ERROR_SUCCESS || rc == ERROR_MORE_DATA) && type != REG_SZ) {
    LOG_ERROR("Illegal default config type", nullptr, nullptr);
    result = nullptr;
  } else if (rc == ERROR_SUCCESS) {
    // The stored text may lack a terminator; this one keeps strlen inside the buffer.
    g_value[CONFIG_VALUE_SIZE - 1] = 0;
    const char* stored = reinterpret_cast<const char*>(g_value);
    if (usableSetName(stored))
      copyName(g_setName, sizeof g_setName, stored);
    else
      LOG_WARNING("Illegal default config name, using \"" CONFIG_DEFAULT_NAME "\" instead of '",
                  stored, "'");
  } else if (rc == ERROR_MORE_DATA) {
    LOG_WARNING("Default config name too long, using \"" CONFIG_DEFAULT_NAME "\"", nullptr,
                nullptr);
  } else if (writeString(root, "DefaultConfig", CONFIG_DEFAULT_NAME) != ERROR_SUCCESS) {
    LOG_WARNING("Couldn't save default config value to registry", nullptr, nullptr);
  }
  RegCloseKey(root);
  return result;
}

int config_Open() {
  if (g_key) {
    LOG_WARNING("Config already opened", nullptr, nullptr);
    return 1;
  }
  // The result can be ignored: even when it is null, g_setName holds the default name.
  config_GetConfigName();
  // The set name holds at most 64 characters, so the path always fits.
  int n = std::snprintf(g_keyPath, sizeof g_keyPath, "%s\\%s\\%s", CONFIG_ROOT_KEY,
                        "Configurations", g_setName);
  // snprintf returns the length the full text would need, so a value at or above the buffer size
  // means the path was cut.
  bool fits = n > 0 && n < static_cast<int>(sizeof g_keyPath);
  HKEY key = nullptr;
  if (!fits ||
      (RegOpenKeyExA(HKEY_CURRENT_USER, g_keyPath, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS &&
       RegCreateKeyA(HKEY_CURRENT_USER, g_keyPath, &key) != ERROR_SUCCESS)) {
    g_key = nullptr;
    LOG_ERROR("Couldn't open registry key '", g_keyPath, "'");
    return 0;
  }
  g_key = key;
  return 1;
}

int config_Close() {
  if (!g_key) {
    LOG_WARNING("Config not opened", nullptr, nullptr);
    return 1;
  }
  if (RegCloseKey(g_key) != ERROR_SUCCESS) {
    LOG_ERROR("Couldn't close config key", nullptr, nullptr);
    return 0;
  }
  g_key = nullptr;
  return 1;
}

const char* config_GetString(const char* name, const char* defaultText) {
  if (!g_key) return defaultText;
  uint32_t type, size;
  int32_t rc = readValue(name, CONFIG_STRING_LIMIT, &type, &size);
  if ((rc == ERROR_SUCCESS || rc == ERROR_MORE_DATA) && type != REG_SZ) {
    // The stored value stays as it is; the caller carries on with its default.
    LOG_ERROR("Illegal key type", nullptr, nullptr);
    return defaultText;
  }
  if (rc == ERROR_SUCCESS) {
    g_value[CONFIG_STRING_LIMIT - 1] = 0;
    return reinterpret_cast<const char*>(g_value);
  }
  if (rc == ERROR_MORE_DATA) {
    // Too long for the program's buffers: use the default but keep what the
    // user stored.
    LOG_WARNING("Registry value too long, default used: '", name, "'");
    return defaultText;
  }
  // With no default there is nothing to store; config_GetEnum relies on this to read without
  // writing.
  if (!defaultText) return nullptr;
  if (writeString(g_key, name, defaultText) != ERROR_SUCCESS)
    LOG_WARNING("Couldn't save default value to registry", nullptr, nullptr);
  return defaultText;
}

int32_t config_GetInt(const char* name, int32_t defaultValue) {
  if (!g_key) return defaultValue;
  uint32_t type, size;
  int32_t rc = readValue(name, 4, &type, &size);
  if ((rc == ERROR_SUCCESS || rc == ERROR_MORE_DATA) && type != REG_DWORD) {
    LOG_ERROR("Illegal key type", nullptr, nullptr);
    return defaultValue;
  }
  if (rc == ERROR_SUCCESS) {
    uint32_t v = 0;
    // From the highest byte down: 04 03 02 01 builds 0x01, 0x0102, 0x010203 and then 0x01020304.
    for (int i = 3; i >= 0; --i) v = (v << 8) | g_value[i];
    return static_cast<int32_t>(v);
  }
  if (writeInt(g_key, name, defaultValue) != ERROR_SUCCESS)
    LOG_WARNING("Couldn't save default value to registry", nullptr, nullptr);
  return defaultValue;
}

int32_t config_GetEnum(const char* name, const char* list, int32_t defaultIndex) {
  if (!list) return defaultIndex;
  // stored points into g_value, which holds still because nothing else is read during the
  // comparison.
  const char* stored = config_GetString(name, nullptr);
  if (!stored || !*list) return defaultIndex;
  int32_t index = 0;
  // p steps over each name and its terminator. With "on\0off\0\0" a stored "OFF" fails at index 0
  // and matches at 1.
  for (const char* p = list; *p; p += std::strlen(p) + 1, ++index)
    if (string_EqualNoCase(stored, p)) return index;
  return defaultIndex;
}

int config_SetString(const char* name, const char* text) {
  if (!g_key) {
    LOG_ERROR("Config not opened", nullptr, nullptr);
    return 0;
  }
  if (writeString(g_key, name, text ? text : "") != ERROR_SUCCESS) {
    LOG_ERROR("Couldn't save value to registry", nullptr, nullptr);
    return 0;
  }
  return 1;
}

int config_SetInt(const char* name, int32_t value) {
  if (!g_key) {
    LOG_ERROR("Config not opened", nullptr, nullptr);
    return 0;
  }
  if (writeInt(g_key, name, value) != ERROR_SUCCESS) {
    LOG_ERROR("Couldn't save value to registry", nullptr, nullptr);
    return 0;
  }
  return 1;
}

int config_SetEnum(const char* name, const char* list, int32_t index) {
  if (!g_key) {
    LOG_ERROR("Config not opened", nullptr, nullptr);
    return 0;
  }
  if (!list) return 0;
  const char* entry = list;
  // entry already stands at the first name, which serves index 0 and every index outside the list.
  // For index 1 of "on\0off\0\0" it moves 3 bytes, past "on" and its terminator, to "off".
  if (index > 0 && index < listCount(list))
    for (int32_t i = 0; i < index; ++i) entry += std::strlen(entry) + 1;
  if (writeString(g_key, name, entry) != ERROR_SUCCESS) {
    LOG_ERROR("Couldn't save value to registry", nullptr, nullptr);
    return 0;
  }
  return 1;
}

int config_BeginBatch() {
  // Set here as well, so the store's complaints are logged even if a batch begins before
  // config_GetConfigName has run.
  host_RegistrySetReport(storeReport);
  return host_RegistryBeginBatch() == ERROR_SUCCESS ? 1 : 0;
}

int config_EndBatch() {
  if (host_RegistryEndBatch() != ERROR_SUCCESS) {
    LOG_ERROR("Couldn't save value to registry", nullptr, nullptr);
    return 0;
  }
  return 1;
}

int file_CreatePath(const char* path) {
  if (!path) return 1;
  int last = -1;
  // last can reach 511 at most, so the folder part and its terminator fit in g_folder's 512 bytes.
  // For "C:\a\b\x.txt" it is 6, and the copy becomes "C:\a\b".
  for (int i = 0; i < CONFIG_NAME_SIZE && path[i]; ++i)
    if (path[i] == '\\' || path[i] == '/') last = i;
  // No separator at all, or only one at the very start: there is no folder to make.
  if (last <= 0) return 1;
  std::memcpy(g_folder, path, static_cast<size_t>(last));
  g_folder[last] = '\0';

  // Each folder from the top down: cut the copy at the separator, create,
  // and put a '\' back. A drive ("C:") or an empty part needs no folder.
  for (int i = 0; i <= last; ++i) {
    char c = g_folder[i];
    if (c != '\\' && c != '/' && c != '\0') continue;
    // Traced with "C:\a\b": i = 2 cuts to "C:" and is skipped as a drive, i = 4 creates "C:\a",
    // and i = 6, the terminator, creates "C:\a\b".
    g_folder[i] = '\0';
    bool drive = i == 2 && g_folder[1] == ':';
    // GetLastError is read straight after the failed call, before another call can replace it.
    if (i > 0 && !drive && !CreateDirectoryA(g_folder, nullptr) &&
        GetLastError() != ERROR_ALREADY_EXISTS) {
      LOG_WARNING("Couldn't create directory : ", g_folder, nullptr);
      return 0;
    }
    // The cut at last stays, so the loop ends with g_folder holding the full folder path.
    if (i < last) g_folder[i] = '\\';
  }
  HOSTFILES_STAT st;
  // ERROR_ALREADY_EXISTS is also given for a plain file of that name, so the end result is checked
  // to be a directory.
  if (!hostfiles_Stat(g_folder, &st) || !st.isDirectory) {
    LOG_WARNING("Couldn't create directory : ", g_folder, nullptr);
    return 0;
  }
  return 1;
}
