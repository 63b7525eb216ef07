// Textures of loaded geometry: the device textures an object's or a world's
// texture names stand for (made from the package's images, shared by name),
// the alpha marks of the triangles and sprites that use a texture with
// transparency, and the texture slots of the object table (150 entries)
// and the world table (250 entries) that the render buckets collect by.
// Also the car shadows' texture, made with each world's textures.
//
// Texture sizes shrink when the device has little texture memory: with M
// the device's texture memory, the spare S = M - R and the factor
// sqrt(S / E) (at most 1, 0 for S < 0) caps the texture scale setting.
#pragma once

#include <cstdint>

#include "PC/Source/3DEngine/GeoEngine/GE_Types.h"

class ZPK310_PakFileHandler;
struct GE_OBJECT;
struct GE_WORLD;

// Reserve R and estimate E of the memory factor, and the spare memory below
// which a warning is logged.
constexpr double GE_TEXTURE_RESERVE[2] = {1000000.0, 2000000.0};  // normal, high detail
constexpr double GE_TEXTURE_ESTIMATE[2] = {(5000000.0 + 2000000.0) * 1.3333334,
                                           (10000000.0 + 4000000.0) * 1.3333334};
constexpr double GE_TEXTURE_SPARE_WARNING = 500000.0;

// The scale textures are made at: the setting s capped by the memory
// factor when the device reports its texture memory, else s. Also sets the
// mip levels of the next textures by the 3D filter mode. caller names the
// warning.
float ge_TextureMemoryScale(float setting, const char* caller);

// An object's textures from directory ("dir\name" paths, also the cache
// names) for every level of it and of its children, then the slots of its
// first level. 1, or 0 after a report.
uint32_t ge_ObjectLoadTextures(ZPK310_PakFileHandler* package, GE_HANDLE object, const char* directory);
uint32_t ge_ObjectCreateTextures(ZPK310_PakFileHandler* package, GE_OBJECT* object, const char* directory);
// Slots of the object's first level: triangles in the object table, sprites
// in the world table. 0 when a table is full (the last stored handle keeps
// its slot; nothing is written past a table).
uint32_t ge_InitObject(GE_OBJECT* object);

// A world's textures, each "dir\NN\name" for light variant NN when the
// package holds it, else "dir\name", cached by the bare name; then the
// shadow texture. ge_WorldLoadTextures uses variant 0 and gives the slots.
uint32_t ge_WorldLoadTextures(ZPK310_PakFileHandler* package, GE_HANDLE world, const char* directory);
uint32_t ge_WorldCreateTextures(ZPK310_PakFileHandler* package, GE_WORLD* world, const char* directory,
                                uint32_t light);
// Slots of every segment object's triangles and sprites in the world table.
uint32_t ge_InitWorld(GE_WORLD* world);

// Empties both tables, releases every texture of the texture manager and
// forgets the shadow texture (before a track loads).
void ge_TexturesReset();
// Releases the textures of both tables and empties them; other textures
// (the shadow texture, the 2D layer's) stay.
void ge_TexturesFree();
// Releases the textures whose last holder is owner (see
// drender_SetTextureOwner) and clears their table entries, which later
// textures take again; everything else keeps its slot. Returns the number
// released.
uint32_t ge_TexturesFreeOwner(uint32_t owner);

// The car shadows' texture: 64 x 64, black, alpha rising over the first 16
// rows. 0 until a world's textures were made.
uint32_t ge_GetShadowTexture();
// Releases the shadow texture (a track unload: no world draws shadows
// until the next one makes it again).
void ge_ShadowTextureRelease();
