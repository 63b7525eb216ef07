// Text rendering: text handles, glyph coverage, completion and display.
#include "PC/Source/Draw/Font.h"

#include <cstring>
#include <initializer_list>

#include "PC/Source/3DEngine/DRender/DRender.h"
#include "PC/Source/3DEngine/DRender/DRenderEnum.h"
#include "PC/Source/3DEngine/DRender/DRenderTexture.h"
#include "PC/Source/3DEngine/GeoEngine/GE_PixelFormat.h"
#include "PC/Source/Draw/Image.h"
#include "PC/Source/Draw/_tga.h"
#include "PC/Source/Draw/gfx.h"
#include "PC/Source/Main/main_Files.h"
#include "PC/Source/Main/main_Language.h"
#include "Source/g_Log.h"
#include "Source/g_Memory.h"
#include "Source/g_font.h"
#include "Source/g_main.h"
#include "Source/g_view.h"

namespace {

// A null slot is free, and a live text sits in one slot of one of the two pools. The slots are
// also the register that decides whether a handle is valid. The single instance g has static
// storage, so it starts zeroed: every slot free, textMode unset and initialised 0.
struct FONT_PLATFORM_STATE {
  uint32_t initialised;
  // Image mode that finished texts are converted to, picked by font_InitPlatform. While it is 0,
  // font_TextCompletePlatform leaves the image in the mode it has.
  uint32_t textMode;
  GFX_TEXTURE_LIMITS limits;
  FONT_HANDLE_PC* rendered[FONT_RENDERED_TEXTS];
  FONT_HANDLE_PC* prerendered[FONT_PRERENDERED_TEXTS];
  bool fullReported;  // a full pool is reported once, until a text is freed
} g;

const char kNull[] = "NULL pointer passed to function";

// Compares addresses with the slots and does not read through handle, so it can be asked about a
// pointer whose text is gone. The render, complete and display functions call it before they touch
// a field.
bool known(const FONT_HANDLE_PC* handle) {
  if (!handle) return false;
  for (FONT_HANDLE_PC* h : g.rendered)
    if (h == handle) return true;
  for (FONT_HANDLE_PC* h : g.prerendered)
    if (h == handle) return true;
  return false;
}

// Takes the slot by reference, so clearing it is what makes the slot free again. The image and
// texture go first because their references live in the block freed after them; texture 0 stands
// for none.
void destroy(FONT_HANDLE_PC*& handle) {
  if (!handle) return;
  if (handle->pImage) image_Free(handle->pImage);
  if (handle->texture) drender_ReleaseTexture(handle->texture);
  mem_Free(handle);
  handle = nullptr;
}

void freeAll() {
  for (FONT_HANDLE_PC*& h : g.rendered) destroy(h);
  for (FONT_HANDLE_PC*& h : g.prerendered) destroy(h);
  g.fullReported = false;
}

}  // namespace

// Each axis falls back to 1 on its own, also when the view holds a zero or negative scale, so the
// size computed for display does not collapse or flip.
void font_TextScale(float* x, float* y) {
  const GAME_VIEW* view = view_ActiveGet();
  // Without an active view texts keep their own size.
  *x = view && view->screenScaleX > 0.0f ? view->screenScaleX : 1.0f;
  *y = view && view->screenScaleY > 0.0f ? view->screenScaleY : 1.0f;
}

// The number counts from 1 while the table counts from 0, so font 1 is font[0]. The outputs are
// cleared before the range check, so a refused number leaves null and 0. Pass the loaded buffer
// back to font_FreePlatform.
int font_LoadPlatform(uint32_t number, void** buffer, uint32_t* size) {
  if (!buffer || !size) {
    LOG_ERROR(kNull, nullptr, nullptr);
    return 0;
  }
  *buffer = nullptr;
  *size = 0;
  const uint32_t language = lang_CurrentIndex();
  if (number < 1 || number > LANGUAGE_FONTS || language >= lang_Count) {
    LOG_ERROR("font_LoadPlatform: no such font in the current language", nullptr, nullptr);
    return 0;
  }
  *buffer = file_Load(lang_Table[language].font[number - 1], size);
  if (!*buffer) {
    LOG_CALLED_BY();
    return 0;
  }
  return 1;
}

int font_FreePlatform(void* buffer) {
  file_Free(buffer);
  return 1;
}

// DRender has to be up first because the list of texture formats comes from it. The initialised
// flag is set last, after the text mode and the limits are both in place.
int font_InitPlatform() {
  if (!drender_Initiated()) {
    LOG_WARNING("font_InitPlatform: DRender not initiated", nullptr, nullptr);
    return 0;
  }
  DRENDER_PIXELFORMAT* formats = nullptr;
  const uint32_t count = drender_GetTexturePixelFormats(&formats);
  if (!formats || count == 0) {
    LOG_WARNING("font_InitPlatform: Couldn't get TexturePixelFormats", nullptr, nullptr);
    return 0;
  }
  g.textMode = 0;
  // The first mode the device offers wins, so the order is the preference: with 5 and 8 available,
  // 5 is taken. All four modes carry alpha, which texts need because glyph coverage is kept there.
  for (uint32_t mode : {6u, 5u, 10u, 8u})
    if (ge_FindPixelFormat(count, formats, mode)) {
      g.textMode = mode;
      break;
    }
  if (!g.textMode) {
    LOG_ERROR("font_InitPlatform: No suitable textureformats found", nullptr, nullptr);
    return 0;
  }
  // The 2D layer's limits when it is up (they may be a test's profile),
  // else the device's.
  g.limits = *gfx_TextureLimits();
  // A maxWidth of 0 marks limits that were not filled in yet.
  if (!g.limits.maxWidth) gfx_ReadTextureLimits(&g.limits);
  g.initialised = 1;
  return 1;
}

int font_ExitPlatform() {
  freeAll();
  g.initialised = 0;
  return 1;
}

// Unlike font_ExitPlatform this keeps the text mode, the limits and the initialised flag, so new
// texts can be made straight afterwards.
int font_ClearPlatform() {
  if (g.initialised) freeAll();
  return 1;
}

int font_TextFreePlatform(FONT_HANDLE_PC** handle) {
  if (!handle || !*handle) return 1;
  g.fullReported = false;
  // The value in *handle is only compared, and the slot itself is what gets destroyed. *handle is
  // cleared after both searches because it is the search key.
  for (FONT_HANDLE_PC*& h : g.rendered)
    if (h == *handle) destroy(h);
  for (FONT_HANDLE_PC*& h : g.prerendered)
    if (h == *handle) destroy(h);
  *handle = nullptr;
  return 1;
}

// First step in the life of a text: create it here, render each glyph into it, complete it once,
// then display it as often as needed and free it. Pool 0xFFFF selects the prerendered slots; any
// other value selects the smaller rendered pool.
int font_TextNewPlatform(FONT_HANDLE_PC** out, uint32_t width, uint32_t height, uint32_t pool) {
  if (!out) {
    LOG_ERROR(kNull, nullptr, nullptr);
    return 0;
  }
  *out = nullptr;
  if (width == 0 || height == 0) {
    LOG_ERROR("font_TextNewPlatform: uwTextLength or uwTextHeight == 0", nullptr, nullptr);
    return 0;
  }
  // Sizes in size_t and capped: a text image never wraps its byte count.
  if (width > 0xFFFF || height > 0xFFFF || size_t(width) * height > FONT_MAX_TEXT_PIXELS) {
    LOG_ERROR("font_TextNewPlatform: text too large", nullptr, nullptr);
    return 0;
  }
  FONT_HANDLE_PC** slots = pool == 0xFFFF ? g.prerendered : g.rendered;
  const uint32_t count = pool == 0xFFFF ? FONT_PRERENDERED_TEXTS : FONT_RENDERED_TEXTS;
  FONT_HANDLE_PC** slot = nullptr;
  for (uint32_t i = 0; i < count && !slot; ++i)
    if (!slots[i]) slot = &slots[i];
  if (!slot) {
    // A screen that prepares more texts than the pool holds would repeat
    // this for each of the rest.
    if (!g.fullReported)
      LOG_WARNING(pool == 0xFFFF ? "font_TextNewPlatform: Maximum PreRendered Texts reached"
                               : "font_TextNewPlatform: Maximum Rendered Texts reached",
                  "(every slot of the pool is in use: more texts are prepared than it holds)",
                  nullptr);
    g.fullReported = true;
    return 0;
  }
  // Each allocation is tried only if the one before succeeded, so testing pixels alone covers all
  // three. The slot is filled after that test, and a failure therefore leaves the pool unchanged.
  auto* handle = static_cast<FONT_HANDLE_PC*>(mem_Alloc(nullptr, sizeof(FONT_HANDLE_PC), 4));
  Image* image = handle ? static_cast<Image*>(mem_Alloc(nullptr, sizeof(Image), 32)) : nullptr;
  // The pixel cap makes the cast lossless: at most 4,194,304 pixels of 2 bytes give 8,388,608
  // bytes.
  uint8_t* pixels = image ? static_cast<uint8_t*>(mem_Alloc(image, uint32_t(size_t(width) * height * 2), 32)) : nullptr;
  if (!pixels) {
    LOG_ERROR("font_TextNewPlatform: Couldn't allocate memory", nullptr, nullptr);
    mem_Free(image);
    mem_Free(handle);
    return 0;
  }
  // Glyphs are ORed in, so the image must start at 0; pixels no glyph touches then stay fully
  // transparent.
  std::memset(pixels, 0, size_t(width) * height * 2);
  *image = Image{IMAGE_ARGB4444, width, width * 2, height, pixels, nullptr, 0};
  *handle = FONT_HANDLE_PC{static_cast<uint16_t>(width), static_cast<uint16_t>(height), 0, 0, image, 0};
  *slot = handle;
  *out = handle;
  return 1;
}

// x is the left column of the glyph in the text image, and the top row comes from the placement.
// Call this before font_TextCompletePlatform, which uploads the pixels as they are at that moment.
int font_TextRenderPlatform(FONT_HANDLE_PC* handle, uint32_t x, const uint8_t* placement,
                            const uint8_t* bitmap) {
  if (!handle || !placement || !bitmap) {
    LOG_ERROR(kNull, nullptr, nullptr);
    return 0;
  }
  if (!known(handle) || !handle->pImage || !handle->pImage->pixels) {
    LOG_ERROR("font_TextRenderPlatform: Handle is invalid", nullptr, nullptr);
    return 0;
  }
  Image* image = handle->pImage;
  const uint32_t width = placement[1], top = placement[3], height = placement[4];
  const uint32_t bpp = image->ulWidth ? image->pitch / image->ulWidth : 0;
  if (bpp != 2) return 1;  // only the ARGB4444 image a text starts with takes coverage
  // Clipped to the image: a glyph that sticks out loses the part outside.
  for (uint32_t r = 0; r < height && top + r < image->ulHeight; ++r) {
    auto* row = reinterpret_cast<uint16_t*>(image->pixels + size_t(top + r) * image->pitch);
    const uint8_t* src = bitmap + size_t(r) * FONT_SHEET_PITCH;
    for (uint32_t c = 0; c < width && x + c < image->ulWidth; ++c) {
      // One sheet byte holds two pixels of 4-bit coverage, the even column in the high half.
      // Coverage becomes alpha over white: byte 0xA3 gives 0xAFFF for column 0 and 0x3FFF for
      // column 1. White lets the vertex colours tint the text at display time.
      const uint8_t byte = src[c / 2];
      const uint16_t value = (c & 1) ? uint16_t((byte << 12) | 0x0FFF) : uint16_t((byte << 8) | 0x0FFF);
      // ORing keeps what a neighbouring glyph already drew where the two overlap: alpha 4 and
      // alpha 8 become 12, and empty coverage never erases anything.
      row[x + c] = static_cast<uint16_t>(row[x + c] | value);
    }
  }
  return 1;
}

// Brings the image to a texture size, converts it to the text mode and uploads it. uwTextLength
// and uwTextHeight keep the original size, from which the display code works out both the screen
// size and the texture coordinates.
int font_TextCompletePlatform(FONT_HANDLE_PC* handle) {
  if (!handle) {
    LOG_ERROR(kNull, nullptr, nullptr);
    return 0;
  }
  if (!known(handle)) {
    LOG_ERROR("font_TextCompletePlatform: Handle is invalid", nullptr, nullptr);
    return 0;
  }
  Image* image = handle->pImage;
  if (!image) {
    LOG_ERROR("font_TextCompletePlatform: FONT_HANDLE_PC::pImage==NULL", nullptr, nullptr);
    return 0;
  }
  DRENDER_SCREEN screen{};
  // The screen is fetched only when the limits do not allow wide surfaces; otherwise its width is
  // passed on as 0.
  if (!g.limits.wideSurfaces && !drender_GetScreen(&screen)) {
    LOG_ERROR("font_TextCompletePlatform: Couldn't get screen from drender", nullptr, nullptr);
    return 0;
  }
  uint32_t tw, th;
  gfx_TextureSize(&g.limits, screen.width, image->ulWidth, image->ulHeight, true, &tw, &th);
  int ok;
  if (image->ulWidth <= tw && image->ulHeight <= th) {
    // The padding must be computed before image_Pad, which replaces the image's size. A 100 x 20
    // text in a 128 x 32 texture gets padX 28 and padY 12.
    handle->padX = static_cast<uint16_t>(tw - image->ulWidth);
    handle->padY = static_cast<uint16_t>(th - image->ulHeight);
    ok = image_Pad(image, tw, th);
  } else {
    // A scaled text fills the whole texture, so zero padding makes the display code use the full 0
    // to 1 range.
    handle->padX = handle->padY = 0;
    ok = image_Scale(image, tw, th);
  }
  if (ok && g.textMode && image->format != g.textMode) ok = image_Convert(image, g.textMode);
  drender_SetMaxMipLevels(0);  // text is drawn at its own size
  if (!ok || !drender_CreateTexture(&handle->texture, image, nullptr)) {
    LOG_CALLED_BY();
    return 0;
  }
  return 1;
}

// Needs four colours, one per corner in the order (x0, y0), (x1, y0), (x1, y1), (x0, y1), the same
// order as the vertex arrays below.
int font_TextDisplayGouraudPlatform(FONT_HANDLE_PC* handle, const FONT_DISPLAY_PLACEMENT* place,
                                    const FONT_COLOUR* colours) {
  if (!handle || !place || !colours) {
    LOG_ERROR(kNull, nullptr, nullptr);
    return 0;
  }
  if (!known(handle)) {
    LOG_ERROR("font_TextDisplayGouraudPlatform: Handle is invalid", nullptr, nullptr);
    return 0;
  }
  if (game_Globals.systemScreenWidth == 0 || game_Globals.systemScreenHeight == 0) {
    LOG_ERROR("font_TextDisplayGouraudPlatform: SystemScreen width or height invalid", nullptr, nullptr);
    return 0;
  }
  DRENDER_SCREEN screen{};
  if (!drender_GetScreen(&screen)) {
    LOG_ERROR("font_TextDisplayGouraudPlatform: Couldn't get screen from drender", nullptr, nullptr);
    return 0;
  }
  float scaleX, scaleY;
  font_TextScale(&scaleX, &scaleY);
  // Text images are drawn at half their pixel size: 200 columns at scale 1 cover 100 screen
  // pixels.
  const float w = handle->uwTextLength * (scaleX * 0.5f);
  const float h = handle->uwTextHeight * (scaleY * 0.5f);
  // Alignment moves the text sideways only; y stays the first row. With x 300 and w 100, alignment
  // 1 spans 200 to 300, alignment 2 spans 250 to 350 and the rest 300 to 400.
  float x0 = place->x;
  if (place->alignment == 1) x0 = place->x - w;
  else if (place->alignment == 2) x0 = place->x - w / 2;
  const float x1 = x0 + w, y0 = place->y, y1 = place->y + h;
  // Ends the texture coordinates where the text ends, so the padding is not drawn: 1 - 28 / 128 is
  // 0.78125, which is 100 / 128.
  const float umax = 1.0f - float(handle->padX) / float(handle->padX + handle->uwTextLength);
  const float vmax = 1.0f - float(handle->padY) / float(handle->padY + handle->uwTextHeight);
  GFX_PRIM_PC prim{};
  // A layer beyond the last one is drawn in the last one instead of being refused.
  prim.layer = place->layer > uint32_t(GFX_MAX_LAYER) ? uint32_t(GFX_MAX_LAYER) : place->layer;
  prim.texture = handle->texture;
  prim.blend = GFX_BLEND_ALPHA;
  const float xs[4] = {x0, x1, x1, x0}, ys[4] = {y0, y0, y1, y1};
  const float us[4] = {0, umax, umax, 0}, vs[4] = {0, 0, vmax, vmax};
  for (int i = 0; i < 4; ++i) {
    const GFX_COLOUR c{colours[i].r, colours[i].g, colours[i].b, colours[i].a};
    prim.vertex[i] = TL_VERTEX{xs[i], ys[i], 0.0f, 10.0f, gfx_PackColour(c), 0xFF000000u, us[i], vs[i]};
  }
  return gfx_DisplayPrimPlatform(&prim);
}

int font_TextDisplayPlatform(FONT_HANDLE_PC* handle, const FONT_DISPLAY_PLACEMENT* place,
                             const FONT_COLOUR* colour) {
  if (!colour) {
    LOG_ERROR(kNull, nullptr, nullptr);
    return 0;
  }
  // A null handle is let through here because the Gouraud function reports it.
  if (handle && !known(handle)) {
    LOG_ERROR("font_TextDisplayPlatform: Handle is invalid", nullptr, nullptr);
    return 0;
  }
  const FONT_COLOUR four[4] = {*colour, *colour, *colour, *colour};
  return font_TextDisplayGouraudPlatform(handle, place, four);
}
