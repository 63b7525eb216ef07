// The front-end 3D pass (menus, cut scenes, the picture display): the menu
// background tiles and picture, one frame each per request, then the scene
// of the current world and camera with a subset of the race classes, a
// fixed texture filter and alpha-tested particles.
#include "PC/Source/3DEngine/GeoDraw/GD_Internal.h"
#include "PC/Source/3DEngine/GeoPipeline/GeoPipeline.h"

namespace {

// Written into the diffuse of the window layer's vertices; alpha 0xFF, and 32 in each colour.
constexpr uint32_t kWindowGrey = 0xFF202020u;
// The menu code's tile buffer holds a screen of tiles; a larger count is
// not trusted.
constexpr uint32_t kMaxTiles = 1024;

// With D3DCMP_ALWAYS the layers cover whatever is there, yet they store their own depth. The
// scene's classes, tested with D3DCMP_LESSEQUAL, therefore appear over a layer only where they are
// no farther than it.
void layerStates() {
  gd_Set(D3DRENDERSTATE_ZENABLE, TRUE);
  gd_Set(D3DRENDERSTATE_ZWRITEENABLE, TRUE);
  gd_Set(D3DRENDERSTATE_ZFUNC, D3DCMP_ALWAYS);
  gd_Set(D3DRENDERSTATE_ALPHATESTENABLE, FALSE);
  gd_Set(D3DRENDERSTATE_ALPHABLENDENABLE, FALSE);
  gd_Set(D3DRENDERSTATE_TEXTUREADDRESS, D3DTADDRESS_CLAMP);
  gd_Setup(GD_TEXTURED);
}

// A request is a flag in the menu code's memory, set back to 0 here before drawing, so a layer
// must be asked for again to appear in the next frame. The picture comes second and covers the
// tiles.
void menuLayers() {
  const MENU_TILE_QUAD* tiles = nullptr;
  uint32_t count = 0;
  uint32_t* request = menu_BackgroundGetPlatform(&tiles, &count);
  if (request && *request) {
    *request = 0;
    layerStates();
    if (count > kMaxTiles) count = kMaxTiles;
    for (uint32_t i = 0; tiles && i < count; ++i) {
      gd_Bind(0, tiles[i].texture);
      gd_Bind(1, 0);
      gd_DrawQuad(tiles[i].vertex, GD_CLIPPED);
    }
  }
  const TL_VERTEX* picture = nullptr;
  uint32_t texture = 0;
  request = menu_PictureGetPlatform(&picture, &texture);
  if (request && *request) {
    *request = 0;
    layerStates();
    gd_Bind(0, texture);
    gd_Bind(1, 0);
    if (picture) gd_DrawQuad(picture, GD_CLIPPED);
  }
}

// The comparison is strict: a reference of 100 keeps alpha 101 to 255.
void alphaTest(uint32_t reference) {
  gd_Set(D3DRENDERSTATE_ALPHATESTENABLE, TRUE);
  gd_Set(D3DRENDERSTATE_ALPHAFUNC, D3DCMP_GREATER);
  gd_Set(D3DRENDERSTATE_ALPHAREF, reference);
}

// Solid and alpha-tested classes fill the z-buffer before the faded ones blend over them; the
// layers and particles come last. Each class draws both halves, clipped first, before the next
// begins, and sets the states it depends on because the class before may have changed them.
void scene(const GP_BUCKETS* b) {
  GD_HALF h[2];
  gd_Halves(b, h);
  gd_Stage(0, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_DISABLE, D3DTA_DIFFUSE,
           D3DTA_DIFFUSE);
  gd_Stage1Off();
  gd_RecipeSky(b, false, false);
  gd_SetFilter(0, D3DTSS_MINFILTER, D3DTFN_LINEAR);
  gd_SetFilter(0, D3DTSS_MAGFILTER, D3DTFG_LINEAR);
  // From here textures use their nearest mip level; the menu layers were drawn with mip levels
  // off.
  gd_SetFilter(0, D3DTSS_MIPFILTER, D3DTFP_POINT);
  // N.
  gd_Set(D3DRENDERSTATE_ZENABLE, TRUE);
  gd_Set(D3DRENDERSTATE_ZWRITEENABLE, TRUE);
  gd_Set(D3DRENDERSTATE_ZFUNC, D3DCMP_LESSEQUAL);
  gd_Setup(GD_UNTEXTURED);
  gd_Bind(0, 0);
  for (const GD_HALF& x : h) gd_DrawPlain(x.half->flat, x.flags, GD_COUNT_N);
  gd_CountClass(GD_COUNT_N);
  // T: world, then object.
  gd_Setup(GD_TEXTURED);
  gd_Set(D3DRENDERSTATE_TEXTUREADDRESS, D3DTADDRESS_CLAMP);
  // A slot is drawn with the texture of its first triangle, so all triangles of a slot must share
  // one texture.
  for (const GD_HALF& x : h) gd_DrawSlots(x.half->worldOpaque, GP_WORLD_SLOTS, x.flags, GD_COUNT_T);
  gd_Set(D3DRENDERSTATE_ALPHABLENDENABLE, FALSE);
  gd_Set(D3DRENDERSTATE_ALPHATESTENABLE, FALSE);
  gd_Setup(GD_TEXTURED);
  gd_Set(D3DRENDERSTATE_TEXTUREADDRESS, D3DTADDRESS_CLAMP);
  for (const GD_HALF& x : h) gd_DrawSlots(x.half->objectOpaque, GP_OBJECT_SLOTS, x.flags, GD_COUNT_T);
  gd_CountClass(GD_COUNT_T);
  // Z alpha-tested.
  if (ge_GetRenderFlag2()) {
    // Counts down so that the world slots are drawn before the object slots.
    for (int world = 1; world >= 0; --world) {
      gd_Setup(GD_TEXTURED_ALPHA);
      gd_Set(D3DRENDERSTATE_TEXTUREADDRESS, D3DTADDRESS_CLAMP);
      gd_Set(D3DRENDERSTATE_ZBIAS, 0);
      gd_Set(D3DRENDERSTATE_ZWRITEENABLE, TRUE);
      gd_Set(D3DRENDERSTATE_ALPHABLENDENABLE, FALSE);
      alphaTest(100);
      for (const GD_HALF& x : h)
        gd_DrawSlots(world ? x.half->worldAlphaTest : x.half->objectAlphaTest,
                     world ? GP_WORLD_SLOTS : GP_OBJECT_SLOTS, x.flags, GD_COUNT_Z);
    }
    gd_CountClass(GD_COUNT_Z);
  }
  // A: faded flat, without alpha test; then world faded.
  gd_BlendAlpha();
  gd_Set(D3DRENDERSTATE_ALPHATESTENABLE, FALSE);
  gd_Set(D3DRENDERSTATE_TEXTUREADDRESS, D3DTADDRESS_CLAMP);
  gd_Setup(GD_UNTEXTURED_ALPHA);
  gd_Bind(0, 0);
  for (const GD_HALF& x : h) gd_DrawPlain(x.half->fadedFlat, x.flags, GD_COUNT_A);
  gd_BlendAlpha();
  // Drops just the fully transparent pixels, while the faint ones still blend.
  alphaTest(0);
  gd_Setup(GD_TEXTURED_ALPHA);
  gd_Set(D3DRENDERSTATE_TEXTUREADDRESS, D3DTADDRESS_CLAMP);
  for (const GD_HALF& x : h) gd_DrawSlots(x.half->worldFaded, GP_WORLD_SLOTS, x.flags, GD_COUNT_A);
  gd_CountClass(GD_COUNT_A);
  // Z depth bins while the alpha-test classes are off.
  if (!ge_GetRenderFlag2()) {
    // A depth bin can mix textures, so its chains are drawn keyed, with a new bind at each change:
    // textures A, A, B, A take three binds and three draw calls.
    gd_Setup(GD_TEXTURED_ALPHA);
    gd_Set(D3DRENDERSTATE_ZBIAS, 0);
    gd_Set(D3DRENDERSTATE_ZWRITEENABLE, TRUE);
    gd_BlendAlpha();
    // These triangles blend but also write depth. Without the test, nearly invisible pixels (alpha
    // 60 or less) would store depth and hide what is drawn behind them later.
    alphaTest(60);
    gd_Set(D3DRENDERSTATE_TEXTUREADDRESS, D3DTADDRESS_CLAMP);
    for (const GD_HALF& x : h) gd_DrawSlotsKeyed(x.half->depthBins, GP_DEPTH_BINS, x.flags, GD_COUNT_Z);
    gd_CountClass(GD_COUNT_Z);
  }
  // E: the window layer as opaque dark grey, then the environment layer.
  gd_Set(D3DRENDERSTATE_TEXTUREADDRESS, D3DTADDRESS_WRAP);
  gd_Set(D3DRENDERSTATE_ZWRITEENABLE, TRUE);
  gd_Set(D3DRENDERSTATE_ZENABLE, TRUE);
  gd_Set(D3DRENDERSTATE_ZFUNC, D3DCMP_LESSEQUAL);
  for (const GD_HALF& x : h) {
    if (!x.half->windowLayer) continue;
    gd_Setup(GD_UNTEXTURED);
    gd_Set(D3DRENDERSTATE_ALPHABLENDENABLE, FALSE);
    gd_Set(D3DRENDERSTATE_ALPHATESTENABLE, FALSE);
    gd_Bind(0, 0);
    // Overwrites the diffuse of the bucket's own triangles, so their original colours and alpha
    // are gone for the rest of the frame.
    gd_DrawPlainColoured(x.half->windowLayer, x.flags, GD_COUNT_E, kWindowGrey);
  }
  if (gd.switches[4]) {
    for (const GD_HALF& x : h) {
      if (!x.half->envLayer) continue;
      gd_Setup(GD_TEXTURED_ALPHA);
      // The bias lifts the environment layer in front of surfaces at the same depth, so that it
      // passes the depth test over them.
      gd_Set(D3DRENDERSTATE_ZBIAS, 8);
      gd_BlendAlpha();
      gd_Set(D3DRENDERSTATE_ALPHATESTENABLE, FALSE);
      gd_Set(D3DRENDERSTATE_TEXTUREADDRESS, D3DTADDRESS_WRAP);
      gd_DrawKeyed(x.half->envLayer, x.flags, GD_COUNT_E);
    }
  }
  gd_CountClass(GD_COUNT_E);
  // Unlike the race, ordinary particles are alpha-tested too and need an alpha above 30.
  gd_DrawParticles(30, true);
}

}  // namespace

// The menu layers are drawn before the frame set-up, so they form the background of the scene and
// appear even when there are no buckets. The result is 1 in that case too; 0 means that the pass
// was not open.
uint32_t gd_Draw3DFrontEnd() {
  // The front end refuses under the race pass's names.
  if (!gd_PassOpen("gd_Draw3D: gd_BeginDraw hasn't been called",
                   "gd_Draw3D: Couldn't get 3D DevicePointer"))
    return 0;
  gd_PassReset();
  gd_BaseStates(false);
  gd_SetFilter(0, D3DTSS_MINFILTER, D3DTFN_LINEAR);
  gd_SetFilter(0, D3DTSS_MAGFILTER, D3DTFG_LINEAR);
  gd_SetFilter(0, D3DTSS_MIPFILTER, D3DTFP_NONE);
  menuLayers();
  const GP_BUCKETS* b = ge_FrameSetup();
  if (b) scene(b);
  return 1;
}
