// How each bucket class is drawn in the race: the states of each class,
// then its chains through the batching, clipped half first.
#include "PC/Source/3DEngine/GeoDraw/GD_Internal.h"
#include "PC/Source/3DEngine/GeoEngine/GeoEngine.h"

namespace {

// Sets the device states for one bucket class at a time and hands that class's chains or slot
// tables to the batching routines, which add to the class's vertex counter. States persist from
// one recipe to the next through the cache, and several recipes set only what differs from the one
// before, so they depend on the drawing order: sky, flat, world, shadow, then objects and layers.
// Opaque classes come first with blending off, faded ones follow with blending on, and the layers
// come last without depth writes. The small hooks change a state between batches, as here, where a
// sky key of 0 takes the diffuse colour in place of a texture.
void skyKey(uint32_t key) {
  gd_Stage(0, D3DTOP_SELECTARG1, key ? D3DTA_TEXTURE : D3DTA_DIFFUSE, D3DTA_DIFFUSE,
           D3DTOP_DISABLE, D3DTA_DIFFUSE, D3DTA_DIFFUSE);
}

// The first triangle decides for its whole slot. With the GREATER test a reference of 20 drops
// alpha 0 to 20, while 0 drops only fully transparent pixels.
void fadedSlotHook(const GP_TRIANGLE* first) {
  gd_Set(D3DRENDERSTATE_ALPHAREF, (first->flags & GP_TRI_ALPHAREF20) ? 20 : 0);
}

void alphaTested(uint32_t reference) {
  gd_Set(D3DRENDERSTATE_ALPHATESTENABLE, TRUE);
  gd_Set(D3DRENDERSTATE_ALPHAFUNC, D3DCMP_GREATER);
  gd_Set(D3DRENDERSTATE_ALPHAREF, reference);
}

// Cut-out drawing: pixels with alpha 101 or more are written solid with their depth, the rest
// leave no trace, so these triangles need no sorting.
void alphaTestClass(const GP_BUCKETS* b, bool world) {
  gd_Setup(GD_TEXTURED_ALPHA);
  gd_Set(D3DRENDERSTATE_ZBIAS, 0);
  gd_Set(D3DRENDERSTATE_ZWRITEENABLE, TRUE);
  gd_Set(D3DRENDERSTATE_ALPHABLENDENABLE, FALSE);
  alphaTested(100);
  // The world class relies on the clamp already set by gd_RecipeWorldOpaque, which runs before it.
  if (!world) gd_Set(D3DRENDERSTATE_TEXTUREADDRESS, D3DTADDRESS_CLAMP);
  GD_HALF h[2];
  gd_Halves(b, h);
  for (const GD_HALF& x : h)
    gd_DrawSlots(world ? x.half->worldAlphaTest : x.half->objectAlphaTest,
                 world ? GP_WORLD_SLOTS : GP_OBJECT_SLOTS, x.flags, GD_COUNT_Z);
  // Derived afresh from the running total, so a second class on the same counter is not counted
  // twice: 300 vertices after the world and 450 after the objects give 100, then 150 triangles.
  gd_CountClass(GD_COUNT_Z);
}

// Sets neither depth writing nor z bias. Both come from gd_RecipesObjectsAndLayers, which leaves
// writing on and the bias at 0.
void fadedClass(const GP_BUCKETS* b, bool world) {
  gd_BlendAlpha();
  // Also clears the reference of 20 that fadedSlotHook may have left behind, since the object
  // class runs without the hook.
  alphaTested(0);
  gd_Set(D3DRENDERSTATE_TEXTUREADDRESS, D3DTADDRESS_CLAMP);
  gd_Setup(GD_TEXTURED_ALPHA);
  GD_HALF h[2];
  gd_Halves(b, h);
  for (const GD_HALF& x : h)
    gd_DrawSlots(world ? x.half->worldFaded : x.half->objectFaded,
                 world ? GP_WORLD_SLOTS : GP_OBJECT_SLOTS, x.flags, GD_COUNT_A,
                 world ? fadedSlotHook : nullptr);
  gd_CountClass(GD_COUNT_A);
}

// Recipes 13 to 16: a layer chain of each half, set up only when not empty.
void layerClass(const GP_BUCKETS* b, GP_TRIANGLE* GP_BUCKET_HALF::*chain, int32_t bias) {
  GD_HALF h[2];
  gd_Halves(b, h);
  for (const GD_HALF& x : h) {
    const GP_TRIANGLE* c = x.half->*chain;
    if (!c) continue;
    gd_Setup(GD_TEXTURED_ALPHA);
    gd_BlendAlpha();
    gd_Set(D3DRENDERSTATE_ALPHATESTENABLE, FALSE);
    // A negative bias keeps the current one. The window layer passes -1 and so draws with the 0
    // left by the faded or depth-bin step.
    if (bias >= 0) gd_Set(D3DRENDERSTATE_ZBIAS, static_cast<uint32_t>(bias));
    gd_DrawKeyed(c, x.flags, GD_COUNT_E);
  }
}

}  // namespace

void gd_RecipeSky(const GP_BUCKETS* b, bool filter, bool wrapAfter) {
  if (b->sky) {
    if (filter) {
      // The same split as gd_FilterStates: modes 0 to 2 are point sampled, everything above is
      // linear. Mip maps stay off for the sky in either case.
      const bool point = gd.filter3D <= 2;
      gd_SetFilter(0, D3DTSS_MINFILTER, point ? D3DTFN_POINT : D3DTFN_LINEAR);
      gd_SetFilter(0, D3DTSS_MAGFILTER, point ? D3DTFG_POINT : D3DTFG_LINEAR);
      gd_SetFilter(0, D3DTSS_MIPFILTER, D3DTFP_NONE);
      gd_SetFilter(0, D3DTSS_MIPMAPLODBIAS, 1);
    }
    gd_Set(D3DRENDERSTATE_ZENABLE, TRUE);
    gd_Set(D3DRENDERSTATE_ZWRITEENABLE, TRUE);
    // The sky passes whatever depth is there; gd_RecipeFlat puts the LESSEQUAL test back for the
    // classes after it.
    gd_Set(D3DRENDERSTATE_ZFUNC, D3DCMP_ALWAYS);
    gd_Set(D3DRENDERSTATE_ZBIAS, 0);
    gd_Set(D3DRENDERSTATE_TEXTUREADDRESS, D3DTADDRESS_CLAMP);
    gd_DrawKeyed(b->sky, GD_CLIPPED, GD_COUNT_SKY, skyKey);
    gd_CountClass(GD_COUNT_SKY);
  }
  // Outside the test for a sky, so the caller gets wrap addressing even when the chain is empty.
  if (wrapAfter) gd_Set(D3DRENDERSTATE_TEXTUREADDRESS, D3DTADDRESS_WRAP);
}

// Lays down the depth, blend and alpha-test states that gd_RecipeWorldOpaque uses without setting
// them again.
void gd_RecipeFlat(const GP_BUCKETS* b) {
  gd_Set(D3DRENDERSTATE_ZENABLE, TRUE);
  gd_Set(D3DRENDERSTATE_ZWRITEENABLE, TRUE);
  gd_Set(D3DRENDERSTATE_ZFUNC, D3DCMP_LESSEQUAL);
  gd_Set(D3DRENDERSTATE_ALPHATESTENABLE, FALSE);
  gd_Set(D3DRENDERSTATE_ALPHABLENDENABLE, FALSE);
  gd_Setup(GD_UNTEXTURED);
  gd_Bind(0, 0);
  gd_Bind(1, 0);
  gd_DrawPlain(b->clipped.flat, GD_CLIPPED, GD_COUNT_N);
  gd_DrawPlain(b->unclipped.flat, GD_UNCLIPPED, GD_COUNT_N);
  gd_CountClass(GD_COUNT_N);
}

// Must follow gd_RecipeFlat: after a blended class its triangles would be blended too.
void gd_RecipeWorldOpaque(const GP_BUCKETS* b) {
  gd_Set(D3DRENDERSTATE_TEXTUREADDRESS, D3DTADDRESS_CLAMP);
  gd_Setup(GD_TEXTURED);
  gd_DrawSlots(b->clipped.worldOpaque, GP_WORLD_SLOTS, GD_CLIPPED, GD_COUNT_T);
  gd_DrawSlots(b->unclipped.worldOpaque, GP_WORLD_SLOTS, GD_UNCLIPPED, GD_COUNT_T);
  gd_CountClass(GD_COUNT_T);
}

void gd_RecipeWorldAlphaTest(const GP_BUCKETS* b) {
  if (ge_GetRenderFlag2()) alphaTestClass(b, true);
}

// An empty chain returns 0 before any state is touched. Without ownFilter the shadow uses the
// filter already in force. Its vertices go to the E counter, whose triangle count is worked out at
// the end of gd_RecipesObjectsAndLayers.
uint32_t gd_RecipeShadow(const GP_BUCKETS* b, bool ownFilter) {
  const GP_TRIANGLE* c = b->clipped.shadow;
  if (!c) return 0;
  if (ownFilter) {
    gd_SetFilter(0, D3DTSS_MINFILTER, D3DTFN_LINEAR);
    gd_SetFilter(0, D3DTSS_MAGFILTER, D3DTFG_LINEAR);
    gd_SetFilter(0, D3DTSS_MIPFILTER, D3DTFP_NONE);
  }
  gd_BlendAlpha();
  gd_Set(D3DRENDERSTATE_ALPHATESTENABLE, FALSE);
  gd_Set(D3DRENDERSTATE_ZBIAS, 16);
  // The shadow is lifted by the bias to win against the surface it lies on, and it must not leave
  // that lifted depth for later classes to be tested against.
  gd_Set(D3DRENDERSTATE_ZWRITEENABLE, FALSE);
  gd_Set(D3DRENDERSTATE_TEXTUREADDRESS, D3DTADDRESS_CLAMP);
  gd_Setup(GD_SHADOW);
  gd_DrawKeyed(c, GD_CLIPPED, GD_COUNT_E);
  return 1;
}

void gd_RecipesObjectsAndLayers(const GP_BUCKETS* b, uint32_t dirtBias) {
  // 6: object opaque.
  gd_Set(D3DRENDERSTATE_ZENABLE, TRUE);
  // Depth writing, blending and the z bias are all set again because a shadow drawn just before
  // leaves them off, on and 16.
  gd_Set(D3DRENDERSTATE_ZWRITEENABLE, TRUE);
  gd_Set(D3DRENDERSTATE_ALPHABLENDENABLE, FALSE);
  gd_Set(D3DRENDERSTATE_ALPHATESTENABLE, FALSE);
  gd_Setup(GD_TEXTURED);
  gd_Set(D3DRENDERSTATE_TEXTUREADDRESS, D3DTADDRESS_CLAMP);
  gd_Set(D3DRENDERSTATE_ZBIAS, 0);
  gd_DrawSlots(b->clipped.objectOpaque, GP_OBJECT_SLOTS, GD_CLIPPED, GD_COUNT_T);
  gd_DrawSlots(b->unclipped.objectOpaque, GP_OBJECT_SLOTS, GD_UNCLIPPED, GD_COUNT_T);
  gd_CountClass(GD_COUNT_T);
  // 7: object alpha-test.
  if (ge_GetRenderFlag2()) alphaTestClass(b, false);
  // 8: faded flat.
  gd_Set(D3DRENDERSTATE_ZBIAS, 0);
  gd_BlendAlpha();
  alphaTested(0);
  gd_Set(D3DRENDERSTATE_TEXTUREADDRESS, D3DTADDRESS_CLAMP);
  gd_Setup(GD_UNTEXTURED_ALPHA);
  gd_Bind(0, 0);
  // No count is derived here: fadedClass adds to the same counter and divides the sum.
  gd_DrawPlain(b->clipped.fadedFlat, GD_CLIPPED, GD_COUNT_A);
  gd_DrawPlain(b->unclipped.fadedFlat, GD_UNCLIPPED, GD_COUNT_A);
  // 9 and 10: world and object faded.
  fadedClass(b, true);
  fadedClass(b, false);
  // 11: depth bins, while the alpha-test classes are off.
  if (!ge_GetRenderFlag2()) {
    gd_Setup(GD_TEXTURED_ALPHA);
    gd_Set(D3DRENDERSTATE_ZBIAS, 0);
    gd_Set(D3DRENDERSTATE_ZWRITEENABLE, TRUE);
    gd_BlendAlpha();
    // Blended and depth-writing at once, so faint pixels are dropped: alpha 60 fails, 61 is
    // blended and writes depth.
    alphaTested(60);
    gd_Set(D3DRENDERSTATE_TEXTUREADDRESS, D3DTADDRESS_CLAMP);
    gd_DrawSlotsKeyed(b->clipped.depthBins, GP_DEPTH_BINS, GD_CLIPPED, GD_COUNT_Z);
    gd_DrawSlotsKeyed(b->unclipped.depthBins, GP_DEPTH_BINS, GD_UNCLIPPED, GD_COUNT_Z);
    gd_CountClass(GD_COUNT_Z);
  }
  // 12: the translucent layers write no depth.
  gd_Set(D3DRENDERSTATE_TEXTUREADDRESS, D3DTADDRESS_WRAP);
  gd_Set(D3DRENDERSTATE_ZWRITEENABLE, FALSE);
  // 13 to 16. The crashed-window layer lies on its base like the others:
  // its bias is set (8, as under the environment layer) so it does not
  // depend on whether the environment layer drew.
  layerClass(b, &GP_BUCKET_HALF::windowLayer, -1);
  if (gd.switches[4]) layerClass(b, &GP_BUCKET_HALF::envLayer, 8);
  layerClass(b, &GP_BUCKET_HALF::crashedWindowLayer, 8);
  if (gd.switches[5]) layerClass(b, &GP_BUCKET_HALF::dirtLayer, static_cast<int32_t>(dirtBias));
  gd_CountClass(GD_COUNT_E);
}

// Sets no depth state and takes what the caller left. The A counter already holds the faded
// classes, and the division covers the new sum.
void gd_RecipeNearAlpha(const GP_BUCKETS* b) {
  gd_BlendAlpha();
  alphaTested(0);
  gd_Set(D3DRENDERSTATE_TEXTUREADDRESS, D3DTADDRESS_CLAMP);
  gd_Setup(GD_TEXTURED_ALPHA);
  gd_Bind(0, 0);
  gd_DrawKeyed(b->nearAlpha, GD_CLIPPED, GD_COUNT_A);
  gd_CountClass(GD_COUNT_A);
}
