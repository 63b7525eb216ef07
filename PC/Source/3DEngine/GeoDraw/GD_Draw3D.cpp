// The race's 3D pass: per view, the frame set-up fills the buckets, the
// queued shadow polygons join them, and the bucket classes are drawn in a
// fixed order interleaved with the lens flare, skid marks, effect sprites,
// particles, weather sheets and sun glare that their modules hand over.
#include "PC/Source/3DEngine/GeoDraw/GD_Internal.h"
#include "PC/Source/3DEngine/GeoEngine/GeoEngine.h"
#include "PC/Source/3DEngine/GeoPipeline/GeoPipeline.h"

// Depth writes stay off in both cases, so an effect never hides what is drawn after it. With
// depthTest the scene can cover the effect; without it the effect lands on top of whatever is
// already there.
void gd_EffectStates(bool depthTest) {
  gd_Set(D3DRENDERSTATE_ZENABLE, depthTest ? TRUE : FALSE);
  gd_Set(D3DRENDERSTATE_ZWRITEENABLE, FALSE);
  gd_Set(D3DRENDERSTATE_ZFUNC, depthTest ? D3DCMP_LESSEQUAL : D3DCMP_ALWAYS);
  gd_Set(D3DRENDERSTATE_ALPHATESTENABLE, FALSE);
}

// In the race this comes straight after the sky and before the first solid class. It stores no
// depth, so the world drawn later covers it.
void gd_DrawLensFlare() {
  TL_VERTEX* v = nullptr;
  uint32_t texture = 0;
  if (!gd.switches[0] || !fx_LensFlareGetPlatform(&v, &texture) || !v) return;
  gd_Set(D3DRENDERSTATE_TEXTUREADDRESS, D3DTADDRESS_CLAMP);
  gd_EffectStates(false);
  gd_Set(D3DRENDERSTATE_ALPHABLENDENABLE, TRUE);
  // Adds the flare without overshooting: the result is source + screen * (1 - source), so 0.5 over
  // 0.5 gives 0.75 rather than 1.0.
  gd_Set(D3DRENDERSTATE_SRCBLEND, D3DBLEND_ONE);
  gd_Set(D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCCOLOR);
  gd_Setup(GD_TEXTURED);
  gd_Bind(0, texture);
  gd_Bind(1, 0);
  gd_DrawQuad(v, GD_CLIPPED);
}

// Needs both switches, and asks the module for quads only when they are on. The race draws the
// marks after the world classes, whose depth they are tested against, and before the objects,
// which can then cover them.
void gd_DrawSkidMarks() {
  uint32_t count = 0;
  PRIM_QUAD* quads = nullptr;
  if (!gd.switches[1] || !gd.switches[2] || !skidmark_GetPrimBuffer(&count, &quads)) return;
  gd_EffectStates(true);
  gd_BlendAlpha();
  gd_Set(D3DRENDERSTATE_TEXTUREADDRESS, D3DTADDRESS_CLAMP);
  gd_Setup(GD_TEXTURED_ALPHA);
  gd_Bind(1, 0);
  gd_DrawPrimQuads(quads, count);
}

namespace {

void effectSprites() {
  uint32_t count = 0;
  PRIM_QUAD* quads = nullptr;
  if (!gd.switches[6] || !fx_GetPrimBufferPlatform(&count, &quads)) return;
  gd_EffectStates(true);
  gd_BlendAdd();
  gd_Setup(GD_TEXTURED);
  gd_Set(D3DRENDERSTATE_TEXTUREADDRESS, D3DTADDRESS_CLAMP);
  gd_DrawPrimQuads(quads, count);
  // Back to the wrap mode of gd_BaseStates, which the classes drawn later in the view start from.
  gd_Set(D3DRENDERSTATE_TEXTUREADDRESS, D3DTADDRESS_WRAP);
}

// Has no switch of its own; the sheet is alpha blended, while snow and rain are added to the
// screen.
void precipitation() {
  uint32_t count = 0, texture = 0;
  TL_VERTEX* v = nullptr;
  if (fx_PrecipGetPlatform(&count, &v, &texture) && count && v) gd_DrawSheet(v, count, texture, false);
}

}  // namespace

// A weather sheet: a triangle list of whole triangles only.
void gd_DrawSheet(const TL_VERTEX* v, uint32_t count, uint32_t texture, bool additive) {
  gd_EffectStates(true);
  if (additive)
    gd_BlendAdd();
  else
    gd_BlendAlpha();
  gd_Setup(GD_TEXTURED_ALPHA);
  gd_Set(D3DRENDERSTATE_TEXTUREADDRESS, D3DTADDRESS_CLAMP);
  gd_Bind(0, texture);
  gd_Bind(1, 0);
  // One or two spare vertices at the end are dropped: a count of 100 draws 99. The counter takes
  // the number drawn.
  const uint32_t n = count - count % 3;
  if (n) gd.device->DrawPrimitive(D3DPT_TRIANGLELIST, GD_FVF, const_cast<TL_VERTEX*>(v), n, GD_CLIPPED);
  gd.counters[GD_COUNT_W] += n;
  gd_Set(D3DRENDERSTATE_TEXTUREADDRESS, D3DTADDRESS_WRAP);
}

void gd_DrawSnow() {
  uint32_t count = 0, texture = 0;
  TL_VERTEX* v = nullptr;
  if (gd.switches[9] && fx_SnowGetPlatform(&count, &v, &texture) && count && v)
    gd_DrawSheet(v, count, texture, true);
}

namespace {

// Shares switch 0 with the lens flare and also needs switch 11. It is an untextured quad without
// depth test, placed after the weather so that it tints the finished view.
void glare() {
  TL_VERTEX* v = nullptr;
  if (!gd.switches[0] || !gd.switches[11] || !fx_GlareGetPlatform(&v) || !v) return;
  gd_EffectStates(false);
  gd_BlendAlpha();
  gd_Setup(GD_TEXTURED);
  gd_Bind(0, 0);
  gd_Bind(1, 0);
  gd_DrawQuad(v, GD_CLIPPED);
}

// Draws one view, solid classes before blended ones, since blending needs the colours and depth
// behind it to be there already. When the set-up gives no buckets the whole view is skipped,
// effects included.
void raceScene(bool last) {
  const GP_BUCKETS* b = gd_BeginRaceScene(last);
  if (!b) return;
  // The effects' quads for this view's camera (further views of split screen).
  fx_ViewBeginPlatform();
  gd_DrawLensFlare();
  gd_Filter(gd.filter3D);
  gd_RecipeFlat(b);
  gd_RecipeWorldOpaque(b);
  gd_RecipeWorldAlphaTest(b);
  gd_DrawSkidMarks();
  // The 3D filter is set again when gd_RecipeShadow reports non-zero, so the object classes that
  // follow get it.
  if (gd.switches[3] && gd_RecipeShadow(b, true)) gd_Filter(gd.filter3D);
  gd_RecipesObjectsAndLayers(b, 16);
  effectSprites();
  gd_DrawParticles(0, false);
  precipitation();
  gd_RecipeNearAlpha(b);
  gd_DrawSnow();
  gd_DrawRain(3);
  glare();
  gd_DebugDraw(b);
}

}  // namespace

// The queued polygons are added after the frame set-up has filled the buckets and before any class
// is drawn; otherwise they would miss this view. If the set-up fails, the queue is only cut to its
// slot limit, not emptied.
const GP_BUCKETS* gd_BeginRaceScene(bool last) {
  const GP_BUCKETS* b = ge_FrameSetup();
  if (!b) {
    gd_BoundQueue();
    return nullptr;
  }
  gd_DrainQueuedPolygons(last);
  gd_PassReset();
  // Colour and depth start each view from the fog colour at the far
  // plane: a sky dome ends a little below the horizon and need not cover
  // the view (a camera looking down sees past its lower edge), and a track
  // may have no sky at all.
  gd_ClearView(ge_GetFogColour());
  gd_BaseStates(true);
  gd_RecipeSky(b, true, true);
  return b;
}

void gd_BaseStates(bool stages) {
  gd_Set(D3DRENDERSTATE_SHADEMODE, D3DSHADE_GOURAUD);
  gd_Set(D3DRENDERSTATE_SUBPIXEL, TRUE);
  gd_Set(D3DRENDERSTATE_DITHERENABLE, TRUE);
  gd_Set(D3DRENDERSTATE_ALPHABLENDENABLE, FALSE);
  gd_Set(D3DRENDERSTATE_ALPHATESTENABLE, FALSE);
  gd_Set(D3DRENDERSTATE_TEXTUREADDRESS, D3DTADDRESS_WRAP);
  gd_Set(D3DRENDERSTATE_FOGENABLE, TRUE);
  gd_Set(D3DRENDERSTATE_FOGCOLOR, ge_GetFogColour());
  // The front end passes false and sets the texture stages itself once its buckets are ready.
  if (!stages) return;
  gd_Stage(0, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_DISABLE, D3DTA_DIFFUSE,
           D3DTA_DIFFUSE);
  gd_Stage1Off();
}

// The sheet is drawn only with more than above vertices: the race passes 3, so a single triangle
// is not drawn.
void gd_DrawRain(uint32_t above) {
  uint32_t count = 0;
  TL_VERTEX* v = nullptr;
  if (gd.switches[10] && fx_RainGetPlatform(&count, &v)) gd_DrawRainSheet(v, count, above);
}

void gd_DrawRainSheet(const TL_VERTEX* v, uint32_t count, uint32_t above) {
  if (v && count > above) gd_DrawSheet(v, count, 0, true);
}

void gd_DrawParticles(uint32_t reference, bool testOrdinary) {
  uint32_t count = 0;
  PRIM_QUAD* quads = nullptr;
  if (pfx_GetPrimBuffer(&count, &quads)) gd_DrawParticleQuads(quads, count, reference, testOrdinary);
}

// Quads are drawn one by one in buffer order, because the type of each chooses its states: type 5
// is added to the screen, type 99 is opaque with alpha test, and the rest are alpha blended.
void gd_DrawParticleQuads(const PRIM_QUAD* quads, uint32_t count, uint32_t reference,
                          bool testOrdinary) {
  gd_EffectStates(true);
  gd_Set(D3DRENDERSTATE_ALPHAFUNC, D3DCMP_GREATER);
  // Alpha must be greater than the reference: 0 drops just the fully transparent pixels, while the
  // front end's 30 drops 0 to 30. Ordinary quads are tested only when testOrdinary is set.
  gd_Set(D3DRENDERSTATE_ALPHAREF, reference);
  gd_BlendAlpha();
  gd_Setup(GD_TEXTURED_ALPHA);
  gd_Set(D3DRENDERSTATE_TEXTUREADDRESS, D3DTADDRESS_CLAMP);
  for (uint32_t i = 0; quads && i < count; ++i) {
    const PRIM_QUAD& q = quads[i];
    if (q.type == 5) {
      if (!gd.switches[8]) continue;
      gd_Set(D3DRENDERSTATE_ALPHABLENDENABLE, TRUE);
      gd_Set(D3DRENDERSTATE_ALPHATESTENABLE, FALSE);
      gd_Stage(0, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_SELECTARG1,
               D3DTA_DIFFUSE, D3DTA_DIFFUSE);
      gd_Set(D3DRENDERSTATE_SRCBLEND, D3DBLEND_ONE);
      gd_Set(D3DRENDERSTATE_DESTBLEND, D3DBLEND_ONE);
    } else if (q.type == 99) {
      gd_Set(D3DRENDERSTATE_ALPHABLENDENABLE, FALSE);
      gd_Set(D3DRENDERSTATE_ALPHATESTENABLE, TRUE);
    } else {
      if (!gd.switches[7]) continue;
      gd_Set(D3DRENDERSTATE_ALPHABLENDENABLE, TRUE);
      gd_Set(D3DRENDERSTATE_ALPHATESTENABLE, testOrdinary ? TRUE : FALSE);
      // An earlier quad of type 5 may have changed stage 0 and the blend factors, so an ordinary
      // quad sets them again.
      gd_Setup(GD_TEXTURED_ALPHA);
      gd_Set(D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA);
      gd_Set(D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA);
    }
    gd_DrawPrimQuads(&q, 1);
  }
  gd_Set(D3DRENDERSTATE_TEXTUREADDRESS, D3DTADDRESS_WRAP);
}

// Cuts the number to the slots that exist, 12 to 8 for instance, and keeps the polygons waiting.
void gd_BoundQueue() {
  QUEUED_POLYGONS q{};
  if (game_GetQueuedPolygonsPlatform(&q) && q.number && *q.number > QUEUED_POLYGON_SLOTS)
    *q.number = QUEUED_POLYGON_SLOTS;
}

void gd_DrainQueuedPolygons(bool drain) {
  QUEUED_POLYGONS q{};
  if (game_GetQueuedPolygonsPlatform(&q)) gd_DrainQueue(&q, drain);
}

// Hands the slots over from last to first: with 3 queued, 2, 1, 0. Without drain the clamped
// number is written back, so the next view finds the same polygons.
void gd_DrainQueue(const QUEUED_POLYGONS* q, bool drain) {
  if (!q->number || !q->slots || !q->counts) return;
  // The race keeps 8 slots: a larger number reads no further.
  const uint32_t n = *q->number < QUEUED_POLYGON_SLOTS ? *q->number : QUEUED_POLYGON_SLOTS;
  // Every view gets every shadow; the last view empties the queue.
  for (uint32_t i = n; i-- > 0;) gp_DrawQueuedPolygon(&q->slots[i].point[0][0], q->counts[i]);
  *q->number = drain ? 0 : n;
}

// The hidden mode is chosen before the pass check, and its result is returned as it is. Otherwise
// the result is 1 once the pass is open, even if a view had no buckets.
uint32_t gd_Draw3D() {
  if (gd.hidden) return gd_DrawHidden();
  if (!gd_PassOpen("gd_Draw3D: gd_BeginDraw hasn't been called",
                   "gd_Draw3D: Couldn't get 3D DevicePointer"))
    return 0;
  gd_ForEachView(raceScene);
  return 1;
}
