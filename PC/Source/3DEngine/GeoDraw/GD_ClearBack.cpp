// Clearing the back buffer (and the z-buffer) by drawing one full-screen
// quad at the far end of the depth range.
#include "PC/Source/3DEngine/DRender/DRender.h"
#include "PC/Source/3DEngine/GeoDraw/GD_Internal.h"
#include "Source/g_Log.h"

// Draws one quad over the whole screen instead of calling a device clear. The colour carries no
// alpha: 50, 50, 50 becomes 0x00323232. A zero clearZ turns depth test and depth writes off, so
// the z-buffer keeps what the scene left there. The render states set here are not put back, so a
// caller sets its own afterwards.
uint32_t gd_ClearBack(uint8_t red, uint8_t green, uint8_t blue, uint32_t clearZ) {
  if (!gd_PassOpen("gd_ClearBack: gd_BeginDraw hasn't been called",
                   "gd_ClearBack: Couldn't get 3D DevicePointer"))
    return 0;
  DRENDER_SCREEN screen{};
  if (!drender_GetScreen(&screen)) {
    LOG_ERROR("gd_ClearBack: Couldn't get Screen", nullptr, nullptr);
    return 0;
  }
  const uint32_t colour = uint32_t(red) << 16 | uint32_t(green) << 8 | blue;
  if (clearZ) {
    // Every pixel passes and takes the far depth.
    gd_Set(D3DRENDERSTATE_ZENABLE, TRUE);
    gd_Set(D3DRENDERSTATE_ZWRITEENABLE, TRUE);
    gd_Set(D3DRENDERSTATE_ZFUNC, D3DCMP_ALWAYS);
    gd_Set(D3DRENDERSTATE_ZBIAS, 0);
  } else {
    gd_Set(D3DRENDERSTATE_ZENABLE, FALSE);
    gd_Set(D3DRENDERSTATE_ZWRITEENABLE, FALSE);
  }
  gd_Set(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
  gd_Set(D3DRENDERSTATE_SHADEMODE, D3DSHADE_FLAT);
  gd_Set(D3DRENDERSTATE_SUBPIXEL, TRUE);
  gd_Set(D3DRENDERSTATE_DITHERENABLE, TRUE);
  gd_Set(D3DRENDERSTATE_FOGENABLE, FALSE);
  gd_Set(D3DRENDERSTATE_ALPHABLENDENABLE, FALSE);
  gd_Set(D3DRENDERSTATE_ALPHATESTENABLE, FALSE);
  gd_Setup(GD_UNTEXTURED);
  gd_Bind(0, 0);
  const float w = float(screen.width), h = float(screen.height);
  // Just short of 1.0, so later geometry drawn with D3DCMP_LESSEQUAL passes wherever its depth is
  // at most 0.99999. All corners share z and rhw, which makes the stored depth uniform.
  const float z = 0.99999f, rhw = 0.001f;
  const TL_VERTEX quad[4] = {
      {0, 0, z, rhw, colour, 0, 0, 0},
      {w, 0, z, rhw, colour, 0, 0, 0},
      {w, h, z, rhw, colour, 0, 0, 0},
      {0, h, z, rhw, colour, 0, 0, 0},
  };
  gd_DrawQuad(quad, GD_CLIPPED);
  return 1;
}
