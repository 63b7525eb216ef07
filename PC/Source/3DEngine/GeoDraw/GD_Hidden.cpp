// The hidden-mode race pass: the race scene without particles, sprites and
// glare, then a dark gradient over the screen and every opaque and
// translucent triangle outlined in a blinking light blue that fades in from
// the left edge to the right.
#include "PC/Source/3DEngine/DRender/DRender.h"
#include "PC/Source/3DEngine/GeoDraw/GD_Internal.h"
#include "PC/Source/3DEngine/GeoPipeline/GeoPipeline.h"

namespace {

// Draws each view's race scene, then lays a gradient and triangle outlines over it. gd_DrawHidden
// runs hiddenScene once per view, and hiddenScene ends with overlay, which picks the line colour,
// stores the view's left edge and reciprocal width in hs, and calls outlines. The outline routines
// call back into gd_HiddenOutlineColour for vertex colours, so hs must be filled before any line
// is drawn. The blink flag also lives in hs and carries over from one overlay to the next.
struct HIDDEN_STATE {
  uint32_t fadeColour = 0x202047u;
  uint32_t lineColour = 0xB0B0FFu;
  uint32_t lineColour1 = 0xB0B0FFu;
  uint32_t lineColour2 = 0xC0C0FFu;
  uint32_t blink = 1;
  float reciprocalWidth = 0.0f;
  float left = 0.0f;  // left edge of the view
} hs;

void outlines(const GP_BUCKETS* b) {
  GD_HALF h[2];
  gd_Halves(b, h);
  for (const GD_HALF& x : h) gd_OutlineChain(x.half->flat, gd_HiddenOutlineColour, GD_CLIPPED);
  for (const GD_HALF& x : h) gd_OutlineSlots(x.half->worldOpaque, GP_WORLD_SLOTS, gd_HiddenOutlineColour, GD_CLIPPED);
  for (const GD_HALF& x : h) gd_OutlineSlots(x.half->objectOpaque, GP_OBJECT_SLOTS, gd_HiddenOutlineColour, GD_CLIPPED);
  // Follows the same flag as the recipes: the alpha-test slots are outlined when it is set, the
  // depth bins when it is not, so the lines match what was drawn beneath them.
  if (ge_GetRenderFlag2()) {
    for (const GD_HALF& x : h)
      gd_OutlineSlots(x.half->worldAlphaTest, GP_WORLD_SLOTS, gd_HiddenOutlineColour, GD_CLIPPED);
    for (const GD_HALF& x : h)
      gd_OutlineSlots(x.half->objectAlphaTest, GP_OBJECT_SLOTS, gd_HiddenOutlineColour, GD_CLIPPED);
  } else {
    for (const GD_HALF& x : h)
      gd_OutlineSlots(x.half->depthBins, GP_DEPTH_BINS, gd_HiddenOutlineColour, GD_CLIPPED);
  }
  for (const GD_HALF& x : h) gd_OutlineChain(x.half->fadedFlat, gd_HiddenOutlineColour, GD_CLIPPED);
  for (const GD_HALF& x : h) gd_OutlineSlots(x.half->worldFaded, GP_WORLD_SLOTS, gd_HiddenOutlineColour, GD_CLIPPED);
  for (const GD_HALF& x : h) gd_OutlineSlots(x.half->objectFaded, GP_OBJECT_SLOTS, gd_HiddenOutlineColour, GD_CLIPPED);
  for (const GD_HALF& x : h) gd_OutlineChain(x.half->windowLayer, gd_HiddenOutlineColour, GD_CLIPPED);
}

void overlay(const GP_BUCKETS* b) {
  const GD_RECT r = gd_CurrentViewRect();
  // Written as negated comparisons so that a width or height that is not a number also returns
  // here. It keeps 1 / width below finite and leaves the blink untouched.
  if (!(r.width > 0.0f) || !(r.height > 0.0f)) return;
  gd_Set(D3DRENDERSTATE_ZENABLE, FALSE);
  gd_Set(D3DRENDERSTATE_ZWRITEENABLE, FALSE);
  gd_Set(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
  gd_Set(D3DRENDERSTATE_SHADEMODE, D3DSHADE_GOURAUD);
  gd_Set(D3DRENDERSTATE_SUBPIXEL, TRUE);
  gd_Set(D3DRENDERSTATE_DITHERENABLE, TRUE);
  gd_Set(D3DRENDERSTATE_FOGENABLE, FALSE);
  gd_Set(D3DRENDERSTATE_ALPHATESTENABLE, FALSE);
  gd_BlendAlpha();
  gd_Setup(GD_UNTEXTURED_ALPHA);
  gd_Bind(0, 0);
  const float x0 = r.x, y0 = r.y, x1 = r.x + r.width, y1 = r.y + r.height;
  // The top byte is alpha: 0x00202047 leaves the scene unchanged at the left edge, 0xFF202047
  // covers it fully at the right.
  const uint32_t clear = hs.fadeColour, solid = 0xFF000000u | hs.fadeColour;
  const TL_VERTEX quad[4] = {{x0, y0, 0.99999f, 0.001f, clear, 0, 0, 0},
                             {x1, y0, 0.99999f, 0.001f, solid, 0, 0, 0},
                             {x1, y1, 0.99999f, 0.001f, solid, 0, 0, 0},
                             {x0, y1, 0.99999f, 0.001f, clear, 0, 0, 0}};
  gd_DrawQuad(quad, GD_CLIPPED);
  hs.lineColour = hs.blink ? hs.lineColour1 : hs.lineColour2;
  // Flips once per overlay drawn, not once per frame.
  hs.blink = hs.blink ? 0 : 1;
  gd_Set(D3DRENDERSTATE_ZENABLE, TRUE);
  gd_Set(D3DRENDERSTATE_ZWRITEENABLE, FALSE);
  gd_Set(D3DRENDERSTATE_ZFUNC, D3DCMP_LESSEQUAL);
  // The bias pulls the lines in front of the surfaces they trace, which would otherwise compete
  // with them at equal depth.
  gd_Set(D3DRENDERSTATE_ZBIAS, 16);
  // The fade runs over the view from its left edge.
  hs.reciprocalWidth = 1.0f / r.width;
  hs.left = r.x;
  outlines(b);
}

void hiddenScene(bool last) {
  const GP_BUCKETS* b = gd_BeginRaceScene(last);
  if (!b) return;
  gd_Filter(gd.filter3D);
  gd_DrawLensFlare();
  gd_RecipeFlat(b);
  gd_RecipeWorldOpaque(b);
  gd_RecipeWorldAlphaTest(b);
  gd_DrawSkidMarks();
  if (gd.switches[3]) gd_RecipeShadow(b, false);
  gd_RecipesObjectsAndLayers(b, 8);
  gd_DrawSnow();
  gd_DrawRain(0);
  overlay(b);
}

}  // namespace

uint32_t gd_HiddenOutlineColour(const TL_VERTEX& v) {
  float t = (v.x - hs.left) * hs.reciprocalWidth;
  // Vertices left of the screen get no line, like the left edge.
  t = t < 0.0f ? 0.0f : t;
  // Squaring keeps the left part faint: with left 320 and width 320, x = 480 gives t = 0.5 and a =
  // 63.75, so alpha 63. A t above 1 ends at 255, and a t that is not a number fails both
  // comparisons and gives 0.
  const float a = 255.0f * t * t;
  const uint32_t alpha = a > 255.0f ? 255u : (a > 0.0f ? static_cast<uint32_t>(a) : 0u);
  return (alpha << 24) | hs.lineColour;
}

uint32_t gd_HiddenLineColour() { return hs.lineColour; }

uint32_t gd_DrawHidden() {
  if (!gd_PassOpen("gd_DrawHidden: gd_BeginDraw hasn't been called",
                   "gd_DrawHidden: Couldn't get 3D DevicePointer"))
    return 0;
  // Hidden mode being off counts as success; 0 is kept for a closed scene or a missing device.
  if (!gd.hidden) return 1;
  gd_ForEachView(hiddenScene);
  return 1;
}
