// The 2D pass: the 2D layer's line strips, then its quads layer by layer,
// through the render-state and bound-texture caches, so a run of quads
// with the same texture and blend costs one draw call each and nothing
// else.
#include "PC/Source/3DEngine/GeoDraw/GeoDraw2D.h"

#include <cstring>

#include "PC/Source/3DEngine/GeoDraw/GD_Internal.h"
#include "PC/Source/Draw/gfx.h"

namespace {

void emptyLists() {
  gfx_ResetLineBufferPlatform();
  gfx_ResetPrimBufferPlatform();
}

// Both stages untextured: stage 0 passes the diffuse colour and alpha.
void untextured() {
  gd_Bind(0, 0);
  gd_Bind(1, 0);
  gd_Setup(GD_UNTEXTURED_ALPHA);
}

void depthOff() {
  gd_Set(D3DRENDERSTATE_ZENABLE, FALSE);
  gd_Set(D3DRENDERSTATE_ZWRITEENABLE, FALSE);
  gd_Set(D3DRENDERSTATE_ZFUNC, D3DCMP_ALWAYS);
  gd_Set(D3DRENDERSTATE_ZBIAS, 0);
  gd_Set(D3DRENDERSTATE_TEXTUREADDRESS, D3DTADDRESS_CLAMP);
}

void drawLines() {
  uint32_t segments = 0;
  const uint8_t* lines = nullptr;
  if (!gfx_GetLineBufferPlatform(&segments, &lines) || !segments || !lines) return;
  untextured();
  gd_Set(D3DRENDERSTATE_SHADEMODE, D3DSHADE_GOURAUD);
  gd_Set(D3DRENDERSTATE_ALPHATESTENABLE, FALSE);
  gd_BlendAlpha();
  depthOff();
  gd_Filter(0);  // lines are never filtered
  // The segment count bounds the walk (each strip of n points adds n - 1),
  // and so do the bytes in the stream: a damaged strip ends it.
  const uint8_t* p = lines;
  const uint8_t* end = lines + gfx_LineBufferUsed();
  while (segments > 0 && p + sizeof(uint32_t) <= end) {
    uint32_t n;
    std::memcpy(&n, p, sizeof n);
    p += sizeof n;
    if (n < 2 || n - 1 > segments || uint64_t(n) * sizeof(TL_VERTEX) > uint64_t(end - p)) break;
    gd.device->DrawPrimitive(D3DPT_LINESTRIP, GD_FVF, const_cast<uint8_t*>(p), n, GD_CLIPPED);
    p += size_t(n) * sizeof(TL_VERTEX);
    segments -= n - 1;
  }
}

void drawQuad(const GFX_PRIM_PC& prim, bool* textured) {
  if (prim.texture) {
    if (!*textured) {
      *textured = true;
      gd_Stage(0, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_MODULATE, D3DTA_TEXTURE,
               D3DTA_DIFFUSE);
    }
    gd_Bind(0, prim.texture);
  } else if (*textured) {
    *textured = false;
    gd_Bind(0, 0);
    gd_Stage(0, D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_DIFFUSE, D3DTOP_SELECTARG1, D3DTA_DIFFUSE,
             D3DTA_DIFFUSE);
  }
  // Any other blend value draws with the blend of the quad before.
  if (prim.blend == GFX_BLEND_OPAQUE) gd_Set(D3DRENDERSTATE_ALPHABLENDENABLE, FALSE);
  else if (prim.blend == GFX_BLEND_ADD) gd_BlendAdd();
  else if (prim.blend == GFX_BLEND_ALPHA) gd_BlendAlpha();
  gd_DrawQuad(prim.vertex, GD_CLIPPED);
}

void drawQuads() {
  uint32_t count = 0;
  const GFX_PRIM_PC* prims = nullptr;
  if (!gfx_GetPrimBufferPlatform(&count, &prims) || !count || !prims) return;
  if (count > GFX_MAX_PRIMS) count = GFX_MAX_PRIMS;
  bool textured = false;
  untextured();
  gd_Set(D3DRENDERSTATE_SHADEMODE, D3DSHADE_GOURAUD);
  depthOff();
  gd_Set(D3DRENDERSTATE_ALPHATESTENABLE, FALSE);
  gd_Filter(gd.filter2D);
  for (uint32_t layer = 0; layer <= GFX_MAX_LAYER; ++layer)
    for (uint32_t i = 0; i < count; ++i)
      if (prims[i].layer == layer) drawQuad(prims[i], &textured);
}

}  // namespace

int gd_Draw2D() {
  if (!gd_PassOpen("gd_Draw2D: gd_BeginDraw haven't been called",
                   "gd_Draw2D: Couldn't get 3D DevicePointer")) {
    // What was queued for this frame must not be drawn with the next one.
    emptyLists();
    return 0;
  }
  gd_InvalidateCache();
  drawLines();
  gfx_ResetLineBufferPlatform();
  drawQuads();
  gfx_ResetPrimBufferPlatform();
  return 1;
}
