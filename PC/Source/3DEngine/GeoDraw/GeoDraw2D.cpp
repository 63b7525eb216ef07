// The 2D pass: the smallest drawing of the 2D lists through the device.
// States are set directly for every quad's blend and texture; the frame
// drawing's render-state cache takes this over.
#include "PC/Source/3DEngine/GeoDraw/GeoDraw2D.h"

#include <cstring>

#include "Host/Display/HostDisplay.h"
#include "PC/Source/3DEngine/DRender/DRender.h"
#include "PC/Source/3DEngine/DRender/DRenderTexture.h"
#include "PC/Source/Draw/gfx.h"
#include "Source/g_Log.h"

namespace {

constexpr DWORD kVertexFormat = 0x1C4;  // XYZRHW | DIFFUSE | SPECULAR | TEX1
WORD kQuadIndices[6] = {0, 1, 2, 0, 2, 3};

void set(IDirect3DDevice3* d, D3DRENDERSTATETYPE s, DWORD v) { d->SetRenderState(s, v); }
void stage(IDirect3DDevice3* d, D3DTEXTURESTAGESTATETYPE s, DWORD v) { d->SetTextureStageState(0, s, v); }

void blendState(IDirect3DDevice3* d, uint32_t blend) {
  set(d, D3DRENDERSTATE_ALPHABLENDENABLE, blend ? TRUE : FALSE);
  if (blend == GFX_BLEND_ADD) {
    set(d, D3DRENDERSTATE_SRCBLEND, D3DBLEND_ONE);
    set(d, D3DRENDERSTATE_DESTBLEND, D3DBLEND_ONE);
  } else if (blend == GFX_BLEND_ALPHA) {
    set(d, D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA);
    set(d, D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA);
  }
}

void textureState(IDirect3DDevice3* d, uint32_t texture) {
  IDirect3DTexture2* t = texture ? drender_GetTexture(texture) : nullptr;
  d->SetTexture(0, t);
  stage(d, D3DTSS_COLOROP, t ? D3DTOP_MODULATE : D3DTOP_SELECTARG1);
  stage(d, D3DTSS_COLORARG1, t ? D3DTA_TEXTURE : D3DTA_DIFFUSE);
  stage(d, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
  stage(d, D3DTSS_ALPHAOP, t ? D3DTOP_MODULATE : D3DTOP_SELECTARG1);
  stage(d, D3DTSS_ALPHAARG1, t ? D3DTA_TEXTURE : D3DTA_DIFFUSE);
  stage(d, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
}

}  // namespace

int gd_Draw2D() {
  IDirect3DDevice3* device = nullptr;
  if (!drender_Get3DDevice(&device)) {
    LOG_ERROR("gd_Draw2D: Couldn't get 3D DevicePointer", nullptr, nullptr);
    return 0;
  }
  set(device, D3DRENDERSTATE_ZENABLE, FALSE);
  set(device, D3DRENDERSTATE_ZWRITEENABLE, FALSE);
  set(device, D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
  set(device, D3DRENDERSTATE_FOGENABLE, FALSE);
  set(device, D3DRENDERSTATE_ALPHATESTENABLE, FALSE);
  stage(device, D3DTSS_MAGFILTER, D3DTFG_LINEAR);
  stage(device, D3DTSS_MINFILTER, D3DTFN_LINEAR);

  uint32_t segments = 0;
  const uint8_t* lines = nullptr;
  if (gfx_GetLineBufferPlatform(&segments, &lines) && segments) {
    textureState(device, 0);
    blendState(device, GFX_BLEND_ALPHA);
    // The segment count bounds the walk: each strip of n points adds n - 1.
    const uint8_t* p = lines;
    const uint8_t* end = lines + gfx_LineBufferUsed();
    while (segments > 0 && p + sizeof(uint32_t) <= end) {
      uint32_t n;
      std::memcpy(&n, p, sizeof n);
      p += sizeof n;
      if (n < 2 || n - 1 > segments || uint64_t(n) * sizeof(TL_VERTEX) > uint64_t(end - p)) break;
      device->DrawPrimitive(D3DPT_LINESTRIP, kVertexFormat, const_cast<uint8_t*>(p), n, 0);
      p += size_t(n) * sizeof(TL_VERTEX);
      segments -= n - 1;
    }
  }
  uint32_t count = 0;
  const GFX_PRIM_PC* prims = nullptr;
  if (gfx_GetPrimBufferPlatform(&count, &prims) && count) {
    uint32_t boundTexture = ~0u, boundBlend = ~0u;
    for (uint32_t layer = 0; layer <= GFX_MAX_LAYER; ++layer) {
      for (uint32_t i = 0; i < count; ++i) {
        const GFX_PRIM_PC& prim = prims[i];
        if (prim.layer != layer) continue;
        if (prim.texture != boundTexture) {
          textureState(device, prim.texture);
          boundTexture = prim.texture;
        }
        if (prim.blend != boundBlend) {
          blendState(device, prim.blend);
          boundBlend = prim.blend;
        }
        device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, kVertexFormat,
                                     const_cast<TL_VERTEX*>(prim.vertex), 4, kQuadIndices, 6, 0);
      }
    }
  }
  gfx_ResetLineBufferPlatform();
  gfx_ResetPrimBufferPlatform();
  return 1;
}
