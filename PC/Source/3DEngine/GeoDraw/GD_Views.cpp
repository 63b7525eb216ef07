// Split screen: the views of a race frame, each drawn with its own
// projection, camera and scissor rectangle.
#include "PC/Source/3DEngine/DRender/DRender.h"
#include "PC/Source/3DEngine/GeoDraw/GD_Internal.h"
#include "PC/Source/3DEngine/GeoEngine/GeoEngine.h"

namespace {

uint32_t viewCount = 0;
GD_VIEW views[GD_MAX_VIEWS];
GD_RECT current{};

// Depth a view starts from: just inside the far plane.
constexpr float kClearDepth = 0.99999f;

GD_RECT wholeScreen() {
  DRENDER_SCREEN s{};
  if (!drender_GetScreen(&s)) return GD_RECT{0, 0, 0, 0};
  return GD_RECT{0, 0, static_cast<float>(s.width), static_cast<float>(s.height)};
}

}  // namespace

uint32_t gd_SetViews(uint32_t count, const GD_VIEW* list) {
  if (count > GD_MAX_VIEWS || (count && !list)) return 0;
  for (uint32_t i = 0; i < count; ++i)
    if (!list[i].width || !list[i].height) return 0;
  for (uint32_t i = 0; i < count; ++i) views[i] = list[i];
  viewCount = count;
  return 1;
}

uint32_t gd_LayoutViews(GD_VIEW* out, uint32_t count, uint32_t width, uint32_t height,
                        const GE_HANDLE* cameras) {
  if (!out || !cameras || (count != 1 && count != 2 && count != 4)) return 0;
  const uint32_t columns = count == 4 ? 2 : 1;
  const uint32_t rows = count == 1 ? 1 : 2;
  const uint32_t w = width / columns, h = height / rows;
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t c = i % columns, r = i / columns;
    // The last column and row take the odd pixel.
    out[i] = GD_VIEW{cameras[i], c * w, r * h, c + 1 == columns ? width - c * w : w,
                     r + 1 == rows ? height - r * h : h};
  }
  return 1;
}

GD_RECT gd_CurrentViewRect() { return current; }

void gd_ForEachView(GD_SCENE scene) {
  if (!viewCount) {
    current = wholeScreen();
    scene(true);
    return;
  }
  for (uint32_t i = 0; i < viewCount; ++i) {
    const GD_VIEW& v = views[i];
    current = GD_RECT{static_cast<float>(v.x), static_cast<float>(v.y),
                      static_cast<float>(v.width), static_cast<float>(v.height)};
    ge_SetViewRect(current.x, current.y, current.width, current.height);
    ge_CameraSelect(v.camera);
    drender_SetViewRect(v.x, v.y, v.width, v.height);
    scene(i + 1 == viewCount);
  }
  // The whole screen again: the 2D layer and whatever projects after the
  // views (the next frame's effects among them) see the full projection.
  drender_SetViewRect(0, 0, 0, 0);
  current = wholeScreen();
  ge_SetViewRect(current.x, current.y, current.width, current.height);
}

void gd_ClearView(uint32_t colour) {
  gd_Set(D3DRENDERSTATE_ZENABLE, TRUE);
  gd_Set(D3DRENDERSTATE_ZWRITEENABLE, TRUE);
  gd_Set(D3DRENDERSTATE_ZFUNC, D3DCMP_ALWAYS);
  gd_Set(D3DRENDERSTATE_ALPHATESTENABLE, FALSE);
  gd_Set(D3DRENDERSTATE_ALPHABLENDENABLE, FALSE);
  gd_Setup(GD_UNTEXTURED);
  gd_Bind(0, 0);
  // The device's clear fills colour and depth directly; a full-view quad
  // costs as much as shading every pixel once more.
  if (drender_ClearView(true, colour, true, kClearDepth)) return;
  const GD_RECT r = gd_CurrentViewRect();
  gd_Set(D3DRENDERSTATE_FOGENABLE, FALSE);
  const uint32_t c = 0xFF000000u | colour;
  const float x1 = r.x + r.width, y1 = r.y + r.height;
  const TL_VERTEX quad[4] = {{r.x, r.y, kClearDepth, 0.001f, c, 0xFF000000u, 0, 0},
                             {x1, r.y, kClearDepth, 0.001f, c, 0xFF000000u, 0, 0},
                             {x1, y1, kClearDepth, 0.001f, c, 0xFF000000u, 0, 0},
                             {r.x, y1, kClearDepth, 0.001f, c, 0xFF000000u, 0, 0}};
  gd_DrawQuad(quad, GD_CLIPPED);
  gd_Set(D3DRENDERSTATE_FOGENABLE, TRUE);
}
