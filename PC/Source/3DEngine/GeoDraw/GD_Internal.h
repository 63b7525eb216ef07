// What the frame drawing routines share: the device of the scene, the
// render-state and bound-texture caches, the counters and switches, and the
// batching of bucket chains.
#pragma once

#include <cstdint>

#include "Host/Display/HostDisplay.h"
#include "PC/Source/3DEngine/GeoDraw/GD_Neighbours.h"
#include "PC/Source/3DEngine/GeoDraw/GeoDraw.h"
#include "PC/Source/3DEngine/GeoPipeline/GP_Buckets.h"

// Cached render states, in cache order; then four filter entries per stage.
enum GD_CACHED : uint32_t {
  GD_RS_CULL, GD_RS_SHADE, GD_RS_SUBPIXEL, GD_RS_DITHER, GD_RS_FOG, GD_RS_FOGCOLOUR,
  GD_RS_BLEND, GD_RS_SRCBLEND, GD_RS_DESTBLEND, GD_RS_ALPHATEST, GD_RS_ALPHAFUNC,
  GD_RS_ALPHAREF, GD_RS_ZENABLE, GD_RS_ZWRITE, GD_RS_ZFUNC, GD_RS_ZBIAS, GD_RS_ADDRESS,
  GD_RS_COUNT,
};
enum : uint32_t { GD_STAGES = 8, GD_STAGE_ENTRIES = 4, GD_CACHE_ENTRIES = GD_RS_COUNT + GD_STAGES * GD_STAGE_ENTRIES };

constexpr DWORD GD_FVF = 0x1C4;
constexpr DWORD GD_CLIPPED = D3DDP_DONOTUPDATEEXTENTS | D3DDP_DONOTLIGHT;     // 0x18
constexpr DWORD GD_UNCLIPPED = GD_CLIPPED | D3DDP_DONOTCLIP;                  // 0x1C

struct GD_STATE {
  IDirect3DDevice3* device;
  uint32_t inScene;
  uint32_t cacheInitialised;
  // Each entry has its own valid bit, so every value (fog colour 0 too) is
  // sent after a reset.
  uint32_t cache[GD_CACHE_ENTRIES];
  bool valid[GD_CACHE_ENTRIES];
  uint32_t bound[GD_STAGES];
  uint32_t counters[GD_COUNTERS];
  uint32_t filter2D, filter3D, filterFx;
  uint32_t switches[GD_PASS_SWITCHES];
  uint32_t hidden;
  uint32_t debugMode;
};
extern GD_STATE gd;

// Fetches the current device into gd.device; 0 when there is none.
uint32_t gd_FetchDevice();
// A pass may draw: a scene is open and the device is there; else the
// matching message is logged and the result is 0.
uint32_t gd_PassOpen(const char* notBegun, const char* noDevice);
// Every cached value and bound texture invalid again (the pass switches
// untouched); nothing is sent.
void gd_InvalidateCache();
// The cache invalidated, then cull mode none sent and recorded.
void gd_PassReset();

// A cached render state: sent only when it differs from the cache.
void gd_Set(D3DRENDERSTATETYPE state, uint32_t value);
// A cached filter state of a stage (MIN/MAG/MIPFILTER, MIPMAPLODBIAS).
void gd_SetFilter(uint32_t stage, D3DTEXTURESTAGESTATETYPE state, uint32_t value);
// A stage's texture through the bound-texture cache (counts changes).
void gd_Bind(uint32_t stage, uint32_t handle);
// Stage states are not cached: sent on every call.
void gd_Stage(uint32_t stage, DWORD colourOp, DWORD colourArg1, DWORD colourArg2, DWORD alphaOp,
              DWORD alphaArg1, DWORD alphaArg2);

enum GD_SETUP : uint32_t {
  GD_UNTEXTURED, GD_UNTEXTURED_ALPHA, GD_TEXTURED, GD_TEXTURED_ALPHA, GD_SHADOW,
};
// A stage 0 set-up followed by stage 1 off.
void gd_Setup(GD_SETUP setup);
void gd_Stage1Off();
// The filter states of a filter mode (above 5: mode 3), and the mip LOD
// bias (the 32-bit value 1).
void gd_Filter(uint32_t mode);
// The three filter states of a filter mode: minification, magnification,
// mip filter. Modes above 5 give mode 3.
void gd_FilterStates(uint32_t mode, uint32_t out[3]);
// Common state blocks.
void gd_BlendAlpha();     // blend on, SRCALPHA / INVSRCALPHA
void gd_BlendAdd();       // blend on, ONE / ONE

// --- Batching of bucket chains ------------------------------------------------
typedef void (*GD_KEY_HOOK)(uint32_t key);
typedef void (*GD_SLOT_HOOK)(const GP_TRIANGLE* first);
typedef uint32_t (*GD_COLOUR_RULE)(const TL_VERTEX& v);

void gd_DrawPlain(const GP_TRIANGLE* chain, DWORD flags, uint32_t counter);
void gd_DrawKeyed(const GP_TRIANGLE* chain, DWORD flags, uint32_t counter,
                  GD_KEY_HOOK hook = nullptr);
void gd_DrawSlots(const GP_SLOT_TABLE& table, uint32_t limit, DWORD flags, uint32_t counter,
                  GD_SLOT_HOOK hook = nullptr);
void gd_DrawSlotsKeyed(const GP_SLOT_TABLE& table, uint32_t limit, DWORD flags,
                       uint32_t counter);
// A chain drawn with every vertex's diffuse colour replaced (in the work
// triangles themselves).
void gd_DrawPlainColoured(GP_TRIANGLE* chain, DWORD flags, uint32_t counter, uint32_t colour);
void gd_DrawQuad(const TL_VERTEX* v, DWORD flags);
void gd_DrawOutline(const GP_TRIANGLE* t, GD_COLOUR_RULE rule, DWORD flags);
void gd_OutlineChain(const GP_TRIANGLE* chain, GD_COLOUR_RULE rule, DWORD flags);
void gd_OutlineSlots(const GP_SLOT_TABLE& table, uint32_t limit, GD_COLOUR_RULE rule,
                     DWORD flags);
// The odd counter after a class: its even counter divided by 3.
inline void gd_CountClass(uint32_t counter) { gd.counters[counter + 1] = gd.counters[counter] / 3; }

// --- The in-game scene and its pieces, shared by the passes -------------------
void gd_RecipeSky(const GP_BUCKETS* b, bool filter, bool wrapAfter);
void gd_DrainQueuedPolygons(bool drain);
// Draws quads of a PRIM_QUAD buffer with the states set; counter 10 += 4 each.
void gd_DrawPrimQuads(const PRIM_QUAD* quads, uint32_t count);
// The clipped and the unclipped half of a bucket record, with their flags.
struct GD_HALF {
  const GP_BUCKET_HALF* half;
  DWORD flags;
};
void gd_Halves(const GP_BUCKETS* b, GD_HALF out[2]);

// Runs a 3D scene routine once per view of the frame (the current camera
// over the whole screen when no views are set), with the view's
// projection, camera and scissor rectangle; `last` is true for the last
// view. The whole screen is the drawing rectangle again afterwards.
typedef void (*GD_SCENE)(bool last);
void gd_ForEachView(GD_SCENE scene);
// Rectangle of the view being drawn, in pixels.
struct GD_RECT {
  float x, y, width, height;
};
GD_RECT gd_CurrentViewRect();
// Colour and depth of the view's rectangle cleared (far depth).
void gd_ClearView(uint32_t colour);

// The class recipes of the in-game pass, in drawing order.
void gd_RecipeFlat(const GP_BUCKETS* b);                 // 2
void gd_RecipeWorldOpaque(const GP_BUCKETS* b);          // 3
void gd_RecipeWorldAlphaTest(const GP_BUCKETS* b);       // 4
uint32_t gd_RecipeShadow(const GP_BUCKETS* b, bool ownFilter);  // 5; 1 when drawn
// 6 to 16; the dirt layer's z bias is the caller's (16 in the race, 8 in
// hidden mode).
void gd_RecipesObjectsAndLayers(const GP_BUCKETS* b, uint32_t dirtBias);
void gd_RecipeNearAlpha(const GP_BUCKETS* b);            // 17

// The start of a race scene (race and hidden passes): frame set-up, the
// queued shadows, the cache reset, the base states and the sky; none when
// the frame set-up refuses.
const GP_BUCKETS* gd_BeginRaceScene(bool last);
// The base states of a pass; with `stages` also the race pass's stage 0
// (texture, no alpha) and stage 1 off.
void gd_BaseStates(bool stages);
// The rain sheet when its count is above `above`.
void gd_DrawRain(uint32_t above);
// The particle quads: alpha reference of the set-up, and whether ordinary
// quads are alpha-tested (front end) or only blended (race).
void gd_DrawParticles(uint32_t reference, bool testOrdinary);
// Keeps the queued number within the 8 slots when a pass stops early.
void gd_BoundQueue();
void gd_DrawLensFlare();
void gd_DrawSkidMarks();
void gd_DrawSnow();
// Step 4 to 5 states of the effect steps: depth tested without writing, or
// not tested at all; alpha test off.
void gd_EffectStates(bool depthTest);
// A weather sheet (whole triangles only) with its texture.
void gd_DrawSheet(const TL_VERTEX* v, uint32_t count, uint32_t texture, bool additive);
// The debug drawing of the race pass for the view's buckets (nothing while
// the debug mode is 0), and the counter panel's sum of the vertex counters.
void gd_DebugDraw(const GP_BUCKETS* b);
uint32_t gd_DebugCounterSum();
// Colour of the hidden-mode lines of the last overlay (alpha byte 0).
uint32_t gd_HiddenLineColour();
// Outline colour of a vertex in the last overlay: the line colour with
// alpha 255 x t^2 for t = x / view width, clamped to 0..1.
uint32_t gd_HiddenOutlineColour(const TL_VERTEX& v);
// The pieces of those steps that take their input as given.
void gd_DrawParticleQuads(const PRIM_QUAD* quads, uint32_t count, uint32_t reference,
                          bool testOrdinary);
void gd_DrawRainSheet(const TL_VERTEX* v, uint32_t count, uint32_t above);
void gd_DrainQueue(const QUEUED_POLYGONS* q, bool drain);
