// The track loader's progress bar: a groove across the bottom of the
// screen and a fill from the left edge, each band shaded left to right.
#include <cmath>

#include "PC/Source/3DEngine/DRender/DRender.h"
#include "PC/Source/3DEngine/GeoDraw/GD_Internal.h"

namespace {

// Rows of the bar on a 480-row screen, scaled to the real height.
constexpr float kTopRow = 450.0f;
constexpr uint32_t kDrawGroove = 1;

struct Band {
  float top, bottom;  // rows below the bar's top row
  uint32_t left, right;
};
constexpr Band kGroove[3] = {
    {0, 1, 0xFFAAAAAA, 0xFFEEEEEE},
    {1, 20, 0xFF444444, 0xFF888888},
    {20, 21, 0xFFAAAAAA, 0xFFEEEEEE},
};
constexpr Band kFill[3] = {
    {2, 5, 0xFFDDDDDD, 0xFFFFFFFF},
    {5, 17, 0xFFAAAAAA, 0xFFFFFFFF},
    {17, 19, 0xFF888888, 0xFFDDDDDD},
};

void drawBand(const Band& b, float right, float height) {
  const float scale = height * (1.0f / 480.0f);
  const float y0 = (kTopRow + b.top) * scale, y1 = (kTopRow + b.bottom) * scale;
  const uint32_t s = 0xFF000000;
  const TL_VERTEX quad[4] = {
      {0, y0, 0, 1.0f, b.left, s, 0, 0},
      {right, y0, 0, 1.0f, b.right, s, 0, 0},
      {right, y1, 0, 1.0f, b.right, s, 0, 0},
      {0, y1, 0, 1.0f, b.left, s, 0, 0},
  };
  gd_DrawQuad(quad, GD_UNCLIPPED);
}

}  // namespace

uint32_t gd_DrawLoadingIndicator(float fraction) {
  if (!gd_PassOpen("gd_DrawLoadingIndicator: gd_BeginDraw hasn't been called",
                   "gd_DrawLoadingIndicator: Couldn't get 3D DevicePointer"))
    return 0;
  DRENDER_SCREEN screen{};
  if (!drender_GetScreen(&screen)) return 1;
  gd_InvalidateCache();
  gd_Set(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
  gd_Set(D3DRENDERSTATE_SHADEMODE, D3DSHADE_GOURAUD);
  gd_Set(D3DRENDERSTATE_SUBPIXEL, TRUE);
  gd_Set(D3DRENDERSTATE_DITHERENABLE, TRUE);
  gd_Set(D3DRENDERSTATE_ALPHABLENDENABLE, FALSE);
  gd_Set(D3DRENDERSTATE_ALPHATESTENABLE, FALSE);
  gd_Set(D3DRENDERSTATE_FOGENABLE, FALSE);
  gd_Set(D3DRENDERSTATE_ZENABLE, TRUE);
  gd_Set(D3DRENDERSTATE_ZFUNC, D3DCMP_ALWAYS);
  gd_Set(D3DRENDERSTATE_TEXTUREADDRESS, D3DTADDRESS_CLAMP);
  gd_Setup(GD_UNTEXTURED);
  gd_Bind(0, 0);
  gd_Bind(1, 0);
  const float width = float(screen.width), height = float(screen.height);
  if (kDrawGroove)
    for (const Band& b : kGroove) drawBand(b, width, height);
  // The bands are drawn unclipped: the fill stays on the screen whatever
  // it is given (not a number draws none).
  if (!(fraction >= 0.0f)) fraction = 0.0f;
  if (fraction > 1.0f) fraction = 1.0f;
  for (const Band& b : kFill) drawBand(b, width * fraction, height);
  return 1;
}
