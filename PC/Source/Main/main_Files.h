// Package access: the data root, the program's file objects, whole-file
// loading from the main package, opening a package by name or under the
// data root, and the track-dependent graphics switches.
#pragma once

#include <cstdint>

class ZPK310_FileHandler;
class ZPK310_PakFileHandler;

enum { MAIN_DATA_ROOT_SIZE = 512, MAIN_PACK_NODES = 4096 };

#define MAIN_PACKAGE_NAME "Data\\KvollTrenbok.DTA"

// The folder holding "Data\KvollTrenbok.DTA" as found at start-up, ending in
// a separator (".\" for the working folder); empty when nothing was found.
extern char main_DataRoot[MAIN_DATA_ROOT_SIZE];

// The file objects, created and deleted by the start-up: the disk file
// object, the main package (read-only, 4096 nodes), a second package that is
// only asked when main_UseSecondPack is set, the language pack object, and
// the image loaders' file object (none, so images load through file_Load).
struct MAIN_FILE_OBJECTS {
  ZPK310_FileHandler* disk;
  ZPK310_PakFileHandler* mainPack;
  ZPK310_PakFileHandler* secondPack;
  ZPK310_PakFileHandler* languagePack;
  ZPK310_FileHandler* imageFiles;
};
extern MAIN_FILE_OBJECTS main_Files;
// Makes file_Load, file_Exists and the database loading ask the second
// package first (0: never).
extern uint32_t main_UseSecondPack;
// Set at start-up when the chosen sound device is "No sound".
extern uint32_t main_SoundOff;

// The whole (decoded) file from the main package, owned by the package
// object, and its size; none when missing or unreadable (the package says
// why).
void* file_Load(const char* name, uint32_t* size);
// Releases a buffer of file_Load; none is ignored.
void file_Free(void* buffer);
// 1 when the main package holds the file (size out = its size); flag is
// handed, as 0 or 1, to the size query (1: the decoded size).
int file_Exists(const char* name, uint32_t* size, int32_t flag);
// Opens a package read-only by its name, else under the data root; logs
// "Couldn't init pak file '<path>'" and returns 0 when both fail.
int pack_OpenWithRoot(ZPK310_PakFileHandler* pack, const char* name);

// The switches the 3D engine gets for the current track: the render flag
// (graphics flags bit 7), distance fade (bit 0 and the track allows it in
// the atmosphere) and fog (bit 1 and the track allows it).
struct TRACK_GFX_SWITCHES {
  int renderFlag2;
  int fadeEnable;
  int fogMode;
};
TRACK_GFX_SWITCHES main_TrackGfxSwitches(uint32_t gfxFlags, uint32_t trackFlags, uint32_t atmosphere);
