// The 2D layer's pictures by identifier: names, texture sizes, colour key,
// format choice and the cache of 257 handles.
#include <cstdio>
#include <cstring>

#include "PC/Source/3DEngine/DRender/DRenderEnum.h"
#include "PC/Source/3DEngine/DRender/DRenderTexture.h"
#include "PC/Source/3DEngine/GeoEngine/GE_PixelFormat.h"
#include "PC/Source/Draw/Image.h"
#include "PC/Source/Draw/_tga.h"
#include "PC/Source/Draw/gfx.h"
#include "PC/Source/Draw/gfx_Internal.h"
#include "PC/Source/Draw/gfx_Portraits.h"
#include "Source/g_Log.h"
#include "Source/g_Memory.h"

namespace {

// Format numbers in order of preference: gfx_ConvertToOffered takes the first one that drender
// offers, so reordering a list changes the format chosen. This list serves palette pictures whose
// first entry is the colour key.
const uint32_t kKeyedList[] = {5, 6, 10, 8, 4};
const uint32_t kAlphaList[] = {10, 8, 6};
// Serves format 1 pictures without a key colour. kDirectList is the same sequence without the
// leading 1.
const uint32_t kIndexedList[] = {1, 3, 4, 2, 7, 9, 11, 12, 13, 10, 8};
const uint32_t kDirectList[] = {3, 4, 2, 7, 9, 11, 12, 13, 10, 8};

// Entry 0 is identifier 171, and the seven names must fill 171..177 exactly, because
// gfx_TextureIDName indexes without a bounds check. The other kFixed tables start at the number in
// their names and follow the same rule.
const char* const kFixed171[] = {
    "data\\menu\\arrow_up.tga", "data\\menu\\arrow_down.tga", "data\\menu\\arrow_left.tga",
    "data\\menu\\arrow_right.tga", "data\\menu\\pokal.tga", "data\\menu\\padlock_locked.tga",
    "data\\menu\\padlock_unlocked.tga"};
const char* const kFixed208[] = {
    "data\\car\\car01\\logo.tga", "data\\hud\\multimeter.tga", "data\\hud\\finish.tga",
    "data\\menu\\arrow_down.tga"};
const char* const kFixed220[] = {
    "data\\hud\\map_bridge.tga", "data\\hud\\map_bump.tga", "data\\hud\\map_caution.tga",
    "data\\hud\\map_narrow.tga", "data\\hud\\map_splash.tga", "data\\replay\\_stop.tga",
    "data\\replay\\_rewind.tga", "data\\replay\\_play.tga", "data\\replay\\_pause.tga",
    "data\\replay\\_fastfwd.tga", "data\\replay\\_camera.tga", "data\\replay\\_save.tga",
    "data\\hud\\dist_red.tga", "data\\hud\\dist_blue.tga", "data\\hud\\dist_green.tga",
    "data\\hud\\dist_yellow.tga", "data\\replay\\_car.tga"};
const char* const kFixed243[] = {
    "data\\hud\\damage.tga", "data\\hud\\dam_0.tga", "data\\hud\\dam_1.tga", "data\\hud\\dam_2.tga",
    "data\\hud\\dam_3.tga", "data\\hud\\dam_e.tga", "data\\hud\\dam_g.tga"};

// The current event's location (1..6) and track (0..14) for the track maps.
uint32_t g_mapLocation = 0, g_mapTrack = 0;
// Indexed by location less 1, while kTracks is indexed by the track number itself.
const char* const kLocations[] = {"england", "indonesia", "italy", "usa", "sweden", "grancanaria"};
const char* const kTracks[] = {"short", "medium", "long", "sbs", "st1", "st2", "st3", "st4",
                               "st5", "st6", "extra1", "extra2", "extra3", "extra4", "extra5"};

// snprintf returns the length the full text needs, so a name that would be cut short gives 0
// instead of a wrong path. Arguments the format does not use are ignored.
int put(char* buffer, uint32_t size, const char* format, const char* a = "", const char* b = "") {
  const int n = std::snprintf(buffer, size, format, a, b);
  return n > 0 && static_cast<uint32_t>(n) < size ? 1 : 0;
}

}  // namespace

// The values are stored unchecked; gfx_TextureIDName tests their ranges when it builds a name. A
// track map already cached keeps its picture until it is freed, so set the track before loading
// one.
void gfx_SetTrackMap(uint32_t location, uint32_t track) {
  g_mapLocation = location;
  g_mapTrack = track;
}

// The order of the tests matters: 1..99 and 100..170 are taken first, and each later upper bound
// relies on the lines above having taken the smaller identifiers. For example, 215 passes the test
// for 211, stops at 219 and gives map_arrow_4.
int gfx_TextureIDName(uint32_t id, char* buffer, uint32_t size) {
  if (!buffer || size == 0) return 0;
  char number[16];
  if (id >= 1 && id <= 99) {
    std::snprintf(number, sizeof number, "%02u", id);
    return put(buffer, size, "data\\car\\car%s\\logo.tga", number);
  }
  // All identifiers in this range name the same file, that of the current track: location 2 with
  // track 3 gives the folders indonesia and sbs.
  if (id >= 100 && id <= 170) {
    if (g_mapLocation < 1 || g_mapLocation > 6 || g_mapTrack > 14) return 0;
    return put(buffer, size, "data\\Location\\%s\\%s\\trackmap.tga", kLocations[g_mapLocation - 1],
               kTracks[g_mapTrack]);
  }
  if (id == 0) return put(buffer, size, "%s", "data\\menu\\titlebar.tga");
  if (id <= 177) return put(buffer, size, "%s", kFixed171[id - 171]);
  if (id <= 207) return put(buffer, size, "data\\menu\\drivers\\%s.tga", gfx_PortraitNames[id - GFX_PORTRAIT_FIRST_ID]);
  if (id <= 211) return put(buffer, size, "%s", kFixed208[id - 208]);
  if (id <= 219) {
    std::snprintf(number, sizeof number, "%u", id - 211);
    return put(buffer, size, "data\\hud\\map_arrow_%s.tga", number);
  }
  if (id <= 236) return put(buffer, size, "%s", kFixed220[id - 220]);
  if (id <= 242) {
    std::snprintf(number, sizeof number, "%u", id - 236);
    return put(buffer, size, "data\\hud\\_Cam_%s.tga", number);
  }
  if (id <= 249) return put(buffer, size, "%s", kFixed243[id - 243]);
  // These pictures count from 0, unlike the arrows and cameras above: 250 gives count_0 and 254
  // gives count_4.
  if (id <= 254) {
    std::snprintf(number, sizeof number, "%u", id - 250);
    return put(buffer, size, "data\\hud\\count_%s.tga", number);
  }
  if (id == 255) return put(buffer, size, "%s", "data\\hud\\hiscore.tga");
  if (id == 256) return put(buffer, size, "%s", "data\\hud\\map_indicator.tga");
  return 0;
}

// Applies the card's limits in turn, each to the result of the one before. Without the
// power-of-two and square rules, a 300x200 picture under a maximum width of 256 gives 256x200, and
// the caller must then scale it.
void gfx_TextureSize(const GFX_TEXTURE_LIMITS* limits, uint32_t screenWidth, uint32_t w, uint32_t h,
                     bool aspect, uint32_t* twOut, uint32_t* thOut) {
  uint32_t tw = w, th = h;
  if (limits->powerOfTwoOnly) {
    tw = ge_PowerOfTwoAbove(tw);
    th = ge_PowerOfTwoAbove(th);
  }
  if (limits->squareOnly) tw = th = tw > th ? tw : th;
  if (limits->maxWidth && tw > limits->maxWidth) tw = limits->maxWidth;
  if (limits->maxHeight && th > limits->maxHeight) th = limits->maxHeight;
  // A screen width of 0 skips this limit. Under the power-of-two rule the width is rounded down,
  // since rounding up could exceed the screen again; under the square rule the smaller side then
  // wins.
  if (!limits->wideSurfaces && screenWidth && tw > screenWidth) {
    tw = limits->powerOfTwoOnly ? ge_PowerOfTwoBelow(screenWidth) : screenWidth;
    if (limits->squareOnly) tw = th = tw < th ? tw : th;
  }
  // Both sides are divisors in the loops below, so neither may be 0.
  if (tw == 0) tw = 1;
  if (th == 0) th = 1;
  // The divisions are whole-number ones: 4x64 has ratio 16 and becomes 8x64, while 4x35 counts as
  // 8 and stays. In the other direction, 512x1 becomes 512x4.
  if (aspect) {
    // Each rule, once met, stays met while the other doubles its side.
    while (th / tw > 8 && tw < 0x8000) tw *= 2;
    while (tw / th >= 256 && th < 0x8000) th *= 2;
  }
  *twOut = tw;
  *thOut = th;
}

// Accepts a half-built handle, as the loader zeroes it first and absent parts are skipped.
void gfx_HandleDestroy(GFX_HANDLE_PC** handle) {
  if (!handle || !*handle) return;
  if ((*handle)->image) image_Free((*handle)->image);
  if ((*handle)->texture) drender_ReleaseTexture((*handle)->texture);
  mem_Free(*handle);
  *handle = nullptr;
}

int gfx_ConvertToOffered(Image* image, const uint32_t* list, uint32_t count, const char* caller) {
  DRENDER_PIXELFORMAT* formats = nullptr;
  const uint32_t formatCount = drender_GetTexturePixelFormats(&formats);
  if (!formats || formatCount == 0) {
    LOG_ERROR(caller, ": Couldn't get TexturePixelFormats from drender", nullptr);
    return 0;
  }
  for (uint32_t i = 0; i < count; ++i) {
    if (!ge_FindPixelFormat(formatCount, formats, list[i])) continue;
    // A failed conversion ends the search; later entries are not tried.
    if (image->format != list[i] && !image_Convert(image, list[i])) break;
    return 1;
  }
  LOG_ERROR(caller, ": Couldn't find a suitable texture pixelformat", nullptr);
  return 0;
}

// Handles are shared through gfx_State.ids without a reference count: a second request for an
// identifier returns the same pointer, and one free ends it for all holders.
int gfx_TextureLoadIDPlatform(GFX_HANDLE_PC** out, uint32_t id) {
  const char* name = "gfx_TextureLoadIDPlatform";
  if (!gfx_State.initialised) {
    LOG_ERROR("gfx_TextureLoadIDPlatform: GFX not initiated", nullptr, nullptr);
    return 0;
  }
  if (!out) {
    LOG_ERROR("NULL pointer passed to function", nullptr, nullptr);
    return 0;
  }
  *out = nullptr;
  char file[128];
  if (id >= GFX_TEXTURE_IDS || !gfx_TextureIDName(id, file, sizeof file)) {
    LOG_ERROR("gfx_TextureLoadIDPlatform: invalid texture identifier", nullptr, nullptr);
    return 0;
  }
  if (gfx_State.ids[id]) {
    *out = gfx_State.ids[id];
    return 1;
  }
  // Read again on each uncached load, because gfx_TextureSize may limit the width to the screen's.
  if (!drender_GetScreen(&gfx_State.screen)) {
    LOG_ERROR("gfx_TextureLoadIDPlatform: Couldn't get screen from drender", nullptr, nullptr);
    return 0;
  }
  auto* handle = static_cast<GFX_HANDLE_PC*>(mem_Alloc(nullptr, sizeof(GFX_HANDLE_PC), 4));
  if (!handle) {
    LOG_ERROR("gfx_TextureLoadIDPlatform: Couldn't allocate memory for GFX_HANDLE_PC", nullptr, nullptr);
    return 0;
  }
  std::memset(handle, 0, sizeof *handle);
  // Every failure from here frees what was made and leaves the slot empty,
  // so a later request tries again rather than getting a handle without a
  // picture.
  handle->image = tga_Load(nullptr, file, nullptr);
  if (!handle->image) {
    LOG_ERROR("gfx_TextureLoadIDPlatform: Couldn't load texture", file, nullptr);
    gfx_HandleDestroy(&handle);
    return 0;
  }
  Image* image = handle->image;
  // Taken before padding or scaling, so the handle keeps the size of the picture in the file.
  handle->width = static_cast<uint16_t>(image->ulWidth);
  handle->height = static_cast<uint16_t>(image->ulHeight);
  uint32_t tw, th;
  gfx_TextureSize(&gfx_State.limits, gfx_State.screen.width, image->ulWidth, image->ulHeight, true, &tw, &th);
  bool sized;
  // Padding needs both sides to fit: 200x100 in 256x128 gives padX 56 and padY 28. If either side
  // is too large the whole picture is scaled and the pads stay 0.
  if (image->ulWidth <= tw && image->ulHeight <= th) {
    handle->padX = static_cast<uint16_t>(tw - image->ulWidth);
    handle->padY = static_cast<uint16_t>(th - image->ulHeight);
    sized = image_Pad(image, tw, th) != 0;
  } else {
    sized = image_Scale(image, tw, th) != 0;
  }
  const uint32_t* list = kDirectList;
  uint32_t count = sizeof kDirectList / sizeof kDirectList[0];
  if (image->format == 1) {
    const uint8_t* p = image->palette;
    // Accepts near-magenta, in either red-blue byte order: 255, 0, 255 passes, but 250, 0, 255
    // does not.
    if (p && image->entries > 0 && p[0] >= 251 && p[1] < 5 && p[2] >= 251) {
      // Blackened before conversion, so the key colour itself does not reach the converted
      // picture.
      image->palette[0] = image->palette[1] = image->palette[2] = 0;
      handle->flags |= 1;
      list = kKeyedList;
      count = sizeof kKeyedList / sizeof kKeyedList[0];
    } else {
      list = kIndexedList;
      count = sizeof kIndexedList / sizeof kIndexedList[0];
    }
  } else if (image->format == 6 || image->format == 8 || image->format == 10) {
    handle->flags |= 1;
    list = kAlphaList;
    count = sizeof kAlphaList / sizeof kAlphaList[0];
  }
  drender_SetMaxMipLevels(0);  // the 2D filter mode's default (3) has no mip maps
  if (!sized || !gfx_ConvertToOffered(image, list, count, name) ||
      !drender_CreateTexture(&handle->texture, image, nullptr)) {
    if (sized) LOG_CALLED_BY();
    gfx_HandleDestroy(&handle);
    return 0;
  }
  // Stored only once the texture exists, so a cached handle is a complete one.
  gfx_State.ids[id] = handle;
  *out = handle;
  return 1;
}

// Finds the handle by address. A pointer that is not in the table is left untouched, and the
// result is still 1.
int gfx_TextureFreePlatform(GFX_HANDLE_PC** handle) {
  if (!handle || !*handle) return 1;
  // The slot is taken by reference so that gfx_HandleDestroy clears the table entry itself, and
  // the next request loads the file again.
  for (GFX_HANDLE_PC*& slot : gfx_State.ids) {
    if (slot != *handle) continue;
    gfx_HandleDestroy(&slot);
    *handle = nullptr;
    return 1;
  }
  return 1;
}
