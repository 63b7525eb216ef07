// The configuration store: every setting of the program is a value of the
// active configuration set, a registry key of the current user:
//   HKEY_CURRENT_USER\Software\Ulvograf Studios\Kvoll Trenbok Rava
//     value "DefaultConfig" (REG_SZ): the active set's name, "Default" at first
//     \Configurations\<set name>: one value per setting
// Strings and enumerated values are REG_SZ, integers REG_DWORD. A read of a
// missing string or integer returns the default and stores it, so after one
// run every known setting is present and editable.
//
// Main thread only: the open key and the buffers are module globals.
#pragma once

#include <cstdint>

#define CONFIG_ROOT_KEY "Software\\Ulvograf Studios\\Kvoll Trenbok Rava"
#define CONFIG_DEFAULT_NAME "Default"

enum {
  CONFIG_NAME_SIZE = 512,      // set name buffer
  CONFIG_KEY_PATH_SIZE = 512,  // key path buffer
  CONFIG_VALUE_SIZE = 4096,    // shared value buffer
  CONFIG_STRING_LIMIT = 512,   // longest string value read, terminator included
  CONFIG_SET_NAME_MAX = 64,    // longest set name accepted from "DefaultConfig"
};

// The active set's name: "Default", or the stored "DefaultConfig" when that
// is a usable name (1 to 64 characters, no '\', '/', ".." or control
// characters; anything else is reported and "Default" used, the stored
// value left alone). A missing "DefaultConfig" is stored as "Default".
// "DefaultConfig" of a type other than REG_SZ: "Illegal default config
// type" and null, with "Default" in the buffer. The buffer is the module's.
const char* config_GetConfigName();

// Opens the active set's key, creating it when missing. 1, or 0 after
// "Couldn't open registry key '<path>'". Already open: a warning and 1.
int config_Open();
// Closes the key. Not open: a warning and 1; a failed close: 0, key kept.
int config_Close();

// The stored string, valid only until the next read (one shared buffer:
// copy it before reading another value). Returns the default (which may be
// null) when no key is open, when the value is longer than 511 characters
// (a warning; the stored value is kept) or of another type ("Illegal key
// type"); a missing value is stored as the default unless that is null.
const char* config_GetString(const char* name, const char* defaultText);
// The stored integer; the default when no key is open or the value is of
// another type ("Illegal key type"). A missing value is stored as the default.
int32_t config_GetInt(const char* name, int32_t defaultValue);
// The index in list (names each ending in a zero, the list ended by an
// empty name) of the stored name, compared ignoring case; the default index
// when the value is missing, unknown or of another type. Writes nothing.
int32_t config_GetEnum(const char* name, const char* list, int32_t defaultIndex);

// Store a value; 1, or 0 after "Config not opened" or "Couldn't save value
// to registry". config_SetEnum writes the index-th name of list, the first
// name for an index outside the list; a null list gives 0.
int config_SetString(const char* name, const char* text);
int config_SetInt(const char* name, int32_t value);
int config_SetEnum(const char* name, const char* list, int32_t index);

// Gathers the writes of one operation (the defaults stored while the
// settings are read at start-up, the settings saved at shut-down) into one
// atomic write of the store at config_EndBatch, in place of one write and
// sync per value. Reads inside the batch see its values at once; a crash
// before the end leaves the store as it was. Pairs may nest; the outermost
// end writes. config_EndBatch: 1, or 0 after "Couldn't save value to
// registry" when the store could not be written (it then keeps every value
// it held before the batch).
int config_BeginBatch();
int config_EndBatch();

// Creates every missing folder of the folder part of path ('\' or '/'
// separate; only separators among the first 512 characters count). 1 when they all exist
// afterwards (a bare file name needs none); 0 after a warning naming the
// folder that could not be made.
int file_CreatePath(const char* path);
