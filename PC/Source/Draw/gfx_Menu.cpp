// Menu pictures and backgrounds.
#include "PC/Source/Draw/gfx_Menu.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "PC/Source/3DEngine/DRender/DRender.h"
#include "PC/Source/3DEngine/DRender/DRenderTexture.h"
#include "PC/Source/3DEngine/GeoDraw/GeoDraw.h"
#include "PC/Source/Draw/Font.h"
#include "PC/Source/Draw/Image.h"
#include "PC/Source/Draw/_tga.h"
#include "PC/Source/Draw/gfx.h"
#include "PC/Source/Draw/gfx_Internal.h"
#include "Source/g_Log.h"
#include "Source/g_Memory.h"
#include "Source/g_main.h"

namespace {

// Keeps one picture in g, either as a single texture or as a grid of tile textures, and builds the
// screen quads for it. Loading frees the picture before it and leaves the ready flags at 0;
// menu_DrawBackgroundPlatform then computes the quads for the current screen size and sets the
// flag of the form in use. It draws nothing itself: the quads, textures and flags are handed out
// by the two Get functions. menu_PictureDisplayPlatform runs the whole sequence, from load to
// release, in one call.
const char* const kBackgrounds[MENU_BACKGROUNDS] = {
    "data\\menu\\backgrounds\\general.tga",   "data\\menu\\backgrounds\\general.tga",
    "data\\menu\\backgrounds\\loc01.tga",     "data\\menu\\backgrounds\\loc02.tga",
    "data\\menu\\backgrounds\\loc03.tga",     "data\\menu\\backgrounds\\loc04.tga",
    "data\\menu\\backgrounds\\loc05.tga",     "data\\menu\\backgrounds\\loc06.tga",
    "data\\menu\\backgrounds\\car.tga",       "data\\menu\\backgrounds\\garage.tga",
    "data\\menu\\backgrounds\\scores.tga",    "data\\menu\\backgrounds\\startdemo.tga",
    "data\\menu\\backgrounds\\lock.tga",      "data\\menu\\backgrounds\\trophy.tga",
    "data\\menu\\backgrounds\\rava1.tga",     "data\\menu\\backgrounds\\rava2.tga",
    "data\\menu\\titlebar.tga"};

// Order is preference, as gfx_ConvertToOffered takes the first mode the device offers. The lists
// differ only in the leading 1, which is tried only for pictures of format 1.
const uint32_t kIndexedList[] = {1, 2, 7, 9, 11, 12, 13, 10, 8, 3, 4};
const uint32_t kOtherList[] = {2, 7, 9, 11, 12, 13, 10, 8, 3, 4};

// Position and size are in pixels of the loaded picture. The tile owns both its cropped image and
// its texture; menu_PictureFreePlatform releases the two together.
struct MENU_TILE {
  float x, y, width, height;  // design pixels
  Image image;
  uint32_t texture;
};

// At most one of loaded and tilesLoaded is set. The tile and quad arrays outlive the picture and
// are replaced only when a larger grid needs them, so capacity says what is allocated and count
// what is in use.
struct MENU_STATE {
  // Single texture.
  uint32_t loaded, ready, texture;
  uint32_t width, height, padX, padY;
  TL_VERTEX quad[4];
  // Tiles.
  uint32_t tilesLoaded, tilesReady;
  uint32_t pictureWidth, pictureHeight;
  MENU_TILE* tiles;
  uint32_t tileCapacity, tileCount;
  MENU_TILE_QUAD* quads;
  uint32_t quadCapacity, quadCount;
  uint32_t warnedEmpty;
} g;

// The old picture is released before the file is read, so a file that cannot be loaded leaves no
// background at all. Later steps are guarded by ok instead of returning, so that the image is
// freed at the end whichever step failed.
int load(const char* file, const char* caller) {
  char message[96];
  if (!gfx_State.initialised) {
    std::snprintf(message, sizeof message, "%s: GFX not initiated!", caller);
    LOG_WARNING(message, nullptr, nullptr);
    return 0;
  }
  menu_PictureFreePlatform();
  Image* image = tga_Load(nullptr, file, nullptr);
  if (!image) {
    LOG_WARNING(caller, ": Couldn't load texture", file);
    return 0;
  }
  const bool indexed = image->format == 1;
  int ok = gfx_ConvertToOffered(image, indexed ? kIndexedList : kOtherList,
                                indexed ? sizeof kIndexedList / 4 : sizeof kOtherList / 4, caller);
  DRENDER_SCREEN screen{};
  if (ok && !drender_GetScreen(&screen)) {
    LOG_ERROR(caller, ": Couldn't get screen from drender", nullptr);
    ok = 0;
  }
  drender_SetMaxMipLevels(0);  // the 2D filter mode's default (3) has no mip maps
  const GFX_TEXTURE_LIMITS& limits = gfx_State.limits;
  if (ok) {
    g.width = g.pictureWidth = image->ulWidth;
    g.height = g.pictureHeight = image->ulHeight;
  }
  // Tiles on a device whose largest texture is 256 or less on a side; a
  // device that reports no maximum gets the single texture (no division
  // by 0).
  const bool tiled = limits.maxWidth && limits.maxHeight && (limits.maxWidth <= 256 || limits.maxHeight <= 256);
  if (ok && !tiled) {
    uint32_t tw, th;
    gfx_TextureSize(&limits, screen.width, image->ulWidth, image->ulHeight, false, &tw, &th);
    // A picture that fits keeps its pixels and is padded: 640x480 in a 1024x512 texture gets padX
    // 384 and padY 32. A larger one is scaled down to the texture and has no padding.
    if (image->ulWidth <= tw && image->ulHeight <= th) {
      g.padX = tw - image->ulWidth;
      g.padY = th - image->ulHeight;
      ok = image_Pad(image, tw, th);
    } else {
      g.padX = g.padY = 0;
      ok = image_Scale(image, tw, th);
    }
    ok = ok && drender_CreateTexture(&g.texture, image, nullptr);
    if (!ok) LOG_CALLED_BY();
    g.loaded = ok ? 1 : 0;
  } else if (ok) {
    // Tiles of the device's largest size; the maxima are above 0 here.
    const uint32_t mw = limits.maxWidth, mh = limits.maxHeight;
    // Rounded up so that a partial column or row gets a tile: 640x480 with 256x256 tiles gives 3
    // columns and 2 rows.
    const uint32_t columns = (image->ulWidth + mw - 1) / mw, rows = (image->ulHeight + mh - 1) / mh;
    const uint32_t count = columns * rows;
    // The array holds no live tiles here, since the old picture was freed above, so it can be
    // replaced without copying.
    if (count > g.tileCapacity) {
      mem_Free(g.tiles);
      g.tiles = static_cast<MENU_TILE*>(mem_Alloc(nullptr, count * sizeof(MENU_TILE), 4));
      g.tileCapacity = g.tiles ? count : 0;
    }
    ok = g.tiles != nullptr;
    if (ok) std::memset(g.tiles, 0, g.tileCapacity * sizeof(MENU_TILE));
    for (uint32_t r = 0; ok && r < rows; ++r)
      for (uint32_t c = 0; ok && c < columns; ++c) {
        MENU_TILE& tile = g.tiles[g.tileCount];
        ok = image_Crop(&tile.image, image, int32_t(c * mw), int32_t(r * mh), int32_t(mw), int32_t(mh)) &&
             drender_CreateTexture(&tile.texture, &tile.image, nullptr);
        tile.x = float(c * mw);
        tile.y = float(r * mh);
        tile.width = float(mw);
        tile.height = float(mh);
        // Counted even when the crop or texture failed, so that the cleanup below also reaches an
        // image cropped for a tile that got no texture.
        ++g.tileCount;
      }
    // A partial grid is never kept: one failed tile releases them all.
    if (!ok) menu_PictureFreePlatform();
    g.tilesLoaded = ok ? 1 : 0;
  }
  image_Free(image);
  return ok ? 1 : 0;
}

TL_VERTEX corner(float x, float y, float z, float rhw, float u, float v) {
  return TL_VERTEX{x, y, z, rhw, 0xFFFFFFFFu, 0xFF000000u, u, v};
}

}  // namespace

// Numbers 0 and 1 share the general picture, and 16 is the title bar.
const char* menu_BackgroundName(uint32_t number) {
  return number < MENU_BACKGROUNDS ? kBackgrounds[number] : nullptr;
}

int menu_BackgroundLoadPlatform(uint32_t number) {
  if (number >= MENU_BACKGROUNDS) {
    LOG_WARNING("menu_BackgroundLoadPlatform: Invalid ID", nullptr, nullptr);
    return 0;
  }
  return load(kBackgrounds[number], "menu_BackgroundLoadPlatform");
}

// Returns 0 only for a refused name or a failed load. Once the picture is loaded the result is 1,
// even if no frame could be shown.
int menu_PictureDisplayPlatform(const char* name) {
  // The name comes from scripts: bounded, and never a format of its own.
  if (!name || std::strlen(name) > MENU_PICTURE_NAME_MAX) {
    LOG_WARNING("menu_PictureDisplayPlatform: invalid picture name", nullptr, nullptr);
    return 0;
  }
  // The fixed path parts take 26 characters, so the longest name needs 91 bytes with its
  // terminator and is never cut.
  char file[MENU_PICTURE_NAME_MAX + 32];
  std::snprintf(file, sizeof file, "Data\\Menu\\Backgrounds\\%s.TGA", name);
  if (!load(file, "menu_PictureDisplayPlatform")) return 0;
  // Up to three frames, each only while the one before went through.
  bool ok = true;
  for (int frame = 0; ok && frame < 3; ++frame) {
    ok = gd_Flip() && gd_BeginDraw();
    if (!ok) break;
    // The quads must be prepared before the front-end pass that draws them. gd_EndDraw follows
    // even when this fails, because gd_BeginDraw has succeeded.
    ok = menu_DrawBackgroundPlatform() && gd_Draw3DFrontEnd();
    gd_EndDraw();
  }
  menu_PictureFreePlatform();
  return 1;
}

// Clears every handle, count and flag it releases, so a repeated call finds nothing left to
// release. The tile and quad arrays stay allocated for the next picture.
int menu_PictureFreePlatform() {
  if (g.texture) drender_ReleaseTexture(g.texture);
  g.texture = 0;
  g.loaded = g.ready = 0;
  g.width = g.height = g.padX = g.padY = 0;
  std::memset(g.quad, 0, sizeof g.quad);
  for (uint32_t i = 0; i < g.tileCount; ++i) {
    if (g.tiles[i].texture) drender_ReleaseTexture(g.tiles[i].texture);
    image_FreeData(&g.tiles[i].image);
    g.tiles[i] = MENU_TILE{};
  }
  g.tileCount = 0;
  g.tilesLoaded = g.tilesReady = 0;
  g.quadCount = 0;
  return 1;
}

// Recomputes the quads from the present screen size on each call, so a changed resolution takes
// effect at the next one. Returns 0 when nothing is loaded or the screen size is not available.
int menu_DrawBackgroundPlatform() {
  if (!g.loaded && !g.tilesLoaded) {
    // Said once per empty stretch, not every frame.
    if (!g.warnedEmpty) LOG_WARNING("menu_DrawBackgroundPlatform: No background loaded!", nullptr, nullptr);
    g.warnedEmpty = 1;
    return 0;
  }
  g.warnedEmpty = 0;
  if (game_Globals.systemScreenWidth == 0 || game_Globals.systemScreenHeight == 0) {
    LOG_ERROR("menu_DrawBackgroundPlatform: SystemScreen width or height invalid", nullptr, nullptr);
    return 0;
  }
  DRENDER_SCREEN screen{};
  if (!drender_GetScreen(&screen)) {
    LOG_ERROR("menu_DrawBackgroundPlatform: Couldn't get screen from drender", nullptr, nullptr);
    return 0;
  }
  const float sw = float(screen.width), sh = float(screen.height);
  if (g.loaded) {
    // Leaves the padding outside the quad: 640 pixels with padX 384 end at u = 0.625, and 480 with
    // padY 32 at v = 0.9375. A scaled picture has no padding and uses the full 0..1.
    const float umax = 1.0f - float(g.padX) / float(g.width + g.padX);
    const float vmax = 1.0f - float(g.padY) / float(g.height + g.padY);
    float z;
    const uint32_t bits = 0x3F7FF972u;  // 0.9999
    std::memcpy(&z, &bits, sizeof z);
    g.quad[0] = corner(0, 0, z, 0.001f, 0, 0);
    g.quad[1] = corner(sw, 0, z, 0.001f, umax, 0);
    g.quad[2] = corner(sw, sh, z, 0.001f, umax, vmax);
    g.quad[3] = corner(0, sh, z, 0.001f, 0, vmax);
    g.ready = 1;
    return 1;
  }
  // Sized by the tile capacity, which is at least tileCount, so the loop below stays within the
  // array.
  if (g.tileCapacity > g.quadCapacity) {
    mem_Free(g.quads);
    g.quads = static_cast<MENU_TILE_QUAD*>(mem_Alloc(nullptr, g.tileCapacity * sizeof(MENU_TILE_QUAD), 4));
    g.quadCapacity = g.quads ? g.tileCapacity : 0;
    if (!g.quads) return 0;
  }
  // Scaled by the screen over the picture's own size, so a picture of any
  // size covers the screen as the single texture does.
  const float kx = sw / float(g.pictureWidth), ky = sh / float(g.pictureHeight);
  for (uint32_t i = 0; i < g.tileCount; ++i) {
    const MENU_TILE& t = g.tiles[i];
    // Tiles keep their full size at the edges, so the last ones may reach past the screen: a
    // 640-wide picture on a 1280-wide screen has kx = 2, and its third 256-pixel column spans 1024
    // to 1536.
    const float x0 = t.x * kx, y0 = t.y * ky, x1 = (t.x + t.width) * kx, y1 = (t.y + t.height) * ky;
    MENU_TILE_QUAD& q = g.quads[i];
    q.vertex[0] = corner(x0, y0, 0.99999f, 0.0001f, 0, 0);
    q.vertex[1] = corner(x1, y0, 0.99999f, 0.0001f, 1, 0);
    q.vertex[2] = corner(x1, y1, 0.99999f, 0.0001f, 1, 1);
    q.vertex[3] = corner(x0, y1, 0.99999f, 0.0001f, 0, 1);
    // Only the handle is copied; the tile still owns the texture, so the quad is of no use once
    // the picture is freed.
    q.texture = t.texture;
  }
  g.quadCount = g.tileCount;
  g.tilesReady = 1;
  return 1;
}

// The pointers lead into g itself, so what they show changes with the next load, draw or free.
uint32_t* menu_PictureGetPlatform(const TL_VERTEX** vertices, uint32_t* texture) {
  if (vertices) *vertices = g.quad;
  if (texture) *texture = g.texture;
  return &g.ready;
}

// The quad array can be reallocated by menu_DrawBackgroundPlatform when the grid grows, so the
// pointer has to be fetched again after that call.
uint32_t* menu_BackgroundGetPlatform(const MENU_TILE_QUAD** quads, uint32_t* count) {
  if (quads) *quads = g.quads;
  if (count) *count = g.quadCount;
  return &g.tilesReady;
}

int menu_PlatformFontExit() {
  font_ExitPlatform();
  return 1;
}
