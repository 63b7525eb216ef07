// The race pass's debug drawing: every triangle of the frame's buckets
// outlined (mode 1 on top of the scene, mode 2 over a grey screen against
// the z-buffer), and in mode 1 also the effect quads, the rain sheet and the
// shadows, with a panel of the frame counters at the bottom right.
#include <cstdio>

#include "PC/Source/3DEngine/DRender/DRender.h"
#include "PC/Source/3DEngine/DRender/DRenderFont.h"
#include "PC/Source/3DEngine/DRender/DRenderTexture.h"
#include "PC/Source/3DEngine/GeoDraw/GD_Internal.h"
#include "PC/Source/3DEngine/GeoEngine/GeoEngine.h"

namespace {

uint32_t opaqueColour(const TL_VERTEX&) { return 0xFFFFFFFFu; }
// The vertex's own alpha, its colour white.
uint32_t translucentColour(const TL_VERTEX& v) { return v.diffuse | 0x00FFFFFFu; }

// Leaves the device ready for the opaque outlines. Mode 1 switches the depth test off, so lines
// hidden by the scene show too; mode 2 tests against the depth the scene left. Blending ends up
// off in both, and gd_DebugDraw turns it on again for the translucent outlines of mode 2.
void setUp(uint32_t mode) {
  if (mode == 1) {
    gd_Set(D3DRENDERSTATE_ZENABLE, FALSE);
    gd_Set(D3DRENDERSTATE_ZFUNC, D3DCMP_ALWAYS);
    gd_Set(D3DRENDERSTATE_ALPHABLENDENABLE, FALSE);
    gd_Setup(GD_UNTEXTURED);
  } else if (mode == 2) {
    // The last argument 0 keeps the scene's depth values, which the outlines are tested against.
    // The clear switches the depth states off itself, so it has to come before the states below.
    gd_ClearBack(50, 50, 50, 0);
    gd_Set(D3DRENDERSTATE_ZENABLE, TRUE);
    // Outlines test depth but do not store it, so one line cannot hide another.
    gd_Set(D3DRENDERSTATE_ZWRITEENABLE, FALSE);
    gd_Set(D3DRENDERSTATE_ZFUNC, D3DCMP_LESSEQUAL);
    // The bias brings the lines in front of the surfaces whose edges they share; at equal depth
    // they could break up.
    gd_Set(D3DRENDERSTATE_ZBIAS, 16);
    gd_BlendAlpha();
    gd_Setup(GD_UNTEXTURED_ALPHA);
  }
  gd_Set(D3DRENDERSTATE_ALPHATESTENABLE, FALSE);
  gd_Bind(0, 0);
  gd_Set(D3DRENDERSTATE_ALPHABLENDENABLE, FALSE);
}

// Each class goes through both halves, each with its own clip flags, before the next class starts.
// Render flag 2 decides whether the alpha-tested triangles are looked up in the world and object
// slots or in the depth bins, the same choice the front-end scene makes.
void opaqueOutlines(const GD_HALF h[2]) {
  for (int i = 0; i < 2; ++i) gd_OutlineChain(h[i].half->flat, opaqueColour, h[i].flags);
  for (int i = 0; i < 2; ++i) gd_OutlineSlots(h[i].half->worldOpaque, GP_WORLD_SLOTS, opaqueColour, h[i].flags);
  for (int i = 0; i < 2; ++i) gd_OutlineSlots(h[i].half->objectOpaque, GP_OBJECT_SLOTS, opaqueColour, h[i].flags);
  if (ge_GetRenderFlag2()) {
    for (int i = 0; i < 2; ++i)
      gd_OutlineSlots(h[i].half->worldAlphaTest, GP_WORLD_SLOTS, opaqueColour, h[i].flags);
    for (int i = 0; i < 2; ++i)
      gd_OutlineSlots(h[i].half->objectAlphaTest, GP_OBJECT_SLOTS, opaqueColour, h[i].flags);
  } else {
    for (int i = 0; i < 2; ++i) gd_OutlineSlots(h[i].half->depthBins, GP_DEPTH_BINS, opaqueColour, h[i].flags);
  }
}

// The lines keep the alpha of their vertices: a diffuse of 0x80102030 is drawn as 0x80FFFFFF. That
// alpha shows only while blending is on, which gd_DebugDraw decides before calling here.
void translucentOutlines(const GD_HALF h[2]) {
  for (int i = 0; i < 2; ++i) gd_OutlineChain(h[i].half->fadedFlat, translucentColour, h[i].flags);
  for (int i = 0; i < 2; ++i)
    gd_OutlineSlots(h[i].half->worldFaded, GP_WORLD_SLOTS, translucentColour, h[i].flags);
  for (int i = 0; i < 2; ++i)
    gd_OutlineSlots(h[i].half->objectFaded, GP_OBJECT_SLOTS, translucentColour, h[i].flags);
  for (int i = 0; i < 2; ++i) gd_OutlineChain(h[i].half->windowLayer, translucentColour, h[i].flags);
}

// Three sides of each quad, in the colour written into the quads themselves.
void quadOutlines(PRIM_QUAD* quads, uint32_t count, uint32_t colour) {
  for (uint32_t i = 0; quads && i < count; ++i) {
    // Overwrites the diffuse in the module's own buffer, so the quads must have been drawn for
    // this view before they are outlined.
    for (TL_VERTEX& v : quads[i].v) v.diffuse = colour;
    gd.device->DrawPrimitive(D3DPT_LINESTRIP, GD_FVF, quads[i].v, 4, GD_CLIPPED);
  }
}

// Effect sprites come out red, particles green and skid marks yellow. Rain and shadows keep their
// own vertex colours: the rain as whole triangles, the shadows as outlines.
void effectOutlines(const GP_BUCKETS* b) {
  uint32_t count = 0;
  PRIM_QUAD* quads = nullptr;
  if (fx_GetPrimBufferPlatform(&count, &quads)) quadOutlines(quads, count, 0xFFFF0000u);
  if (pfx_GetPrimBuffer(&count, &quads)) quadOutlines(quads, count, 0xFF00FF00u);
  if (skidmark_GetPrimBuffer(&count, &quads)) quadOutlines(quads, count, 0xFFFFFF00u);
  TL_VERTEX* rain = nullptr;
  // Cuts the count down to whole triangles: 10 vertices draw 9.
  if (fx_RainGetPlatform(&count, &rain) && rain && count >= 3)
    gd.device->DrawPrimitive(D3DPT_TRIANGLELIST, GD_FVF, rain, count - count % 3, GD_CLIPPED);
  uint32_t walked = 0;
  // The walk stops at the size of the work buffer, so a damaged link cannot loop for ever. Three
  // points in a strip draw two sides of each shadow triangle.
  for (const GP_TRIANGLE* t = b->clipped.shadow; t && walked < GP_WORK_TRIANGLES; t = t->next, ++walked) {
    TL_VERTEX line[3] = {t->v[0], t->v[1], t->v[2]};
    gd.device->DrawPrimitive(D3DPT_LINESTRIP, GD_FVF, line, 3, GD_CLIPPED);
  }
}

// Draws the panel first and the text over it, with the depth test off so the scene cannot cover
// either. Without a screen nothing is drawn.
void counterTable() {
  DRENDER_SCREEN s{};
  if (!drender_GetScreen(&s)) return;
  const float w = float(s.width), h = float(s.height);
  gd_Set(D3DRENDERSTATE_ZENABLE, FALSE);
  gd_Set(D3DRENDERSTATE_ZWRITEENABLE, FALSE);
  gd_Set(D3DRENDERSTATE_ZFUNC, D3DCMP_ALWAYS);
  gd_Set(D3DRENDERSTATE_ALPHATESTENABLE, FALSE);
  gd_BlendAlpha();
  gd_Setup(GD_UNTEXTURED_ALPHA);
  gd_Bind(0, 0);
  gd_Bind(1, 0);
  // The panel is 260 by 380 pixels, anchored to the bottom right corner: on a 640 by 480 screen it
  // starts at 380, 100. The alpha 0xAF lets the scene show through faintly.
  const TL_VERTEX panel[4] = {{w - 260.0f, h - 380.0f, 0.0f, 1.0f, 0xAF000000u, 0xFF000000u, 0, 0},
                              {w, h - 380.0f, 0.0f, 1.0f, 0xAF000000u, 0xFF000000u, 0, 0},
                              {w, h, 0.0f, 1.0f, 0xAF000000u, 0xFF000000u, 0, 0},
                              {w - 260.0f, h, 0.0f, 1.0f, 0xAF000000u, 0xFF000000u, 0, 0}};
  gd_DrawQuad(panel, GD_UNCLIPPED);
  gd_Set(D3DRENDERSTATE_ZFUNC, D3DCMP_ALWAYS);
  gd_Set(D3DRENDERSTATE_ALPHATESTENABLE, FALSE);
  gd_Set(D3DRENDERSTATE_ALPHABLENDENABLE, FALSE);
  gd_Set(D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA);
  gd_Set(D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA);
  gd_Setup(GD_TEXTURED_ALPHA);
  drender_DebugFontSetProportional(0);
  drender_DebugFontSetAlign(1);
  drender_DebugFontSetBlend(2);
  drender_DebugFontSetColourMode(2);
  const uint32_t x = s.width - 130, y = s.height;
  const uint32_t* c = gd.counters;
  drender_DebugFontSetColourRGB(255, 255, 255, 0, 0, 255);
  drender_DebugPrint(s.width - 140, y - 260, "%d", int(drender_GetTotalTextureSize()));
  drender_DebugFontSetColourRGB(255, 255, 255, 0, 255, 0);
  drender_DebugPrint(x, y - 220, "N  %d", int(c[GD_COUNT_N]));
  drender_DebugPrint(x, y - 200, "T  %d", int(c[GD_COUNT_T]));
  drender_DebugPrint(x, y - 180, "A  %d", int(c[GD_COUNT_A]));
  drender_DebugPrint(x, y - 160, "Z  %d", int(c[GD_COUNT_Z]));
  drender_DebugPrint(x, y - 140, "E  %d", int(c[GD_COUNT_E]));
  drender_DebugPrint(x, y - 120, "W  %d", int(c[GD_COUNT_W]));
  drender_DebugPrint(x, y - 100, "=  %d", int(gd_DebugCounterSum()));
  drender_DebugPrint(x, y - 70, "TC %d", int(c[GD_COUNT_TC]));
}

}  // namespace

void gd_SetDebugMode(uint32_t mode) { gd.debugMode = mode; }
uint32_t gd_GetDebugMode() { return gd.debugMode; }

// TC is left out of the sum. The batch code adds vertices to these counters, not triangles: a full
// batch of 100 triangles adds 300, and a quad from gd_DrawPrimQuads adds 4.
uint32_t gd_DebugCounterSum() {
  const uint32_t* c = gd.counters;
  return c[GD_COUNT_N] + c[GD_COUNT_A] + c[GD_COUNT_T] + c[GD_COUNT_Z] + c[GD_COUNT_E] + c[GD_COUNT_W];
}

// Runs as the last step of a view, because it reuses the buckets and effect buffers the view has
// just drawn and leaves its own render states behind. Mode 0 or null buckets draw nothing.
void gd_DebugDraw(const GP_BUCKETS* b) {
  const uint32_t mode = gd.debugMode;
  if (!mode || !b) return;
  setUp(mode);
  GD_HALF h[2];
  gd_Halves(b, h);
  opaqueOutlines(h);
  // In mode 1 the translucent classes are drawn without blending, so their lines look as solid as
  // the opaque ones.
  gd_Set(D3DRENDERSTATE_ALPHABLENDENABLE, mode == 1 ? FALSE : TRUE);
  translucentOutlines(h);
  if (mode != 1) return;
  effectOutlines(b);
  counterTable();
}
