// Menu pictures and backgrounds: one full-screen picture at a time, as one
// texture or, on devices whose largest texture is 256 pixels or less, as a
// grid of tiles; the screen quads the front-end pass draws behind
// everything else.
#pragma once

#include <cstdint>

#include "PC/Source/3DEngine/GeoEngine/GE_Vertex.h"

enum { MENU_BACKGROUNDS = 17, MENU_PICTURE_NAME_MAX = 64 };

// A prepared tile quad: corners top-left, top-right, bottom-right,
// bottom-left, and the tile's texture.
struct MENU_TILE_QUAD {
  TL_VERTEX vertex[4];
  uint32_t texture;
};

// The file of a background number 0..16; none for another number.
const char* menu_BackgroundName(uint32_t number);

int menu_BackgroundLoadPlatform(uint32_t number);
// Shows "Data\Menu\Backgrounds\<name>.TGA" for up to three frames, then
// releases it. Names longer than MENU_PICTURE_NAME_MAX are refused.
int menu_PictureDisplayPlatform(const char* name);
int menu_PictureFreePlatform();
int menu_DrawBackgroundPlatform();
// The single picture's quad and texture; returns its quads-ready flag.
uint32_t* menu_PictureGetPlatform(const TL_VERTEX** vertices, uint32_t* texture);
// The prepared tile quads and their count; returns the tiles' ready flag.
uint32_t* menu_BackgroundGetPlatform(const MENU_TILE_QUAD** quads, uint32_t* count);

int menu_PlatformFontExit();
