// Loading objects and worlds from packages: object packages described by
// their "index.toc", single object and world files of an open package, and
// track world packages with their four light variants ("01.XW" and the
// RLE8 deltas "02.XW" to "04.XW").
//
// A failed load leaves nothing behind: objects and worlds the call made are
// deleted and the out handle is 0.
#pragma once

#include <cstdint>

#include "PC/Source/3DEngine/GeoEngine/GE_Types.h"

class ZPK310_PakFileHandler;

// message: appended to the table's corruption messages, may be none. A
// composite table with only its head entry gives 1 and handle 0; a head
// entry of another kind loads nothing and gives 1 and handle 0.
uint32_t pi_LoadObject(const char* packagePath, const char* message, GE_HANDLE* out);
uint32_t ge_ObjectLoadPackage(ZPK310_PakFileHandler* package, GE_HANDLE* out, const char* name);
// light: 1..4.
uint32_t pi_LoadWorld(const char* packagePath, uint32_t light, GE_HANDLE* out);
uint32_t ge_WorldLoadPackage(ZPK310_PakFileHandler* package, GE_HANDLE* out, const char* name);
