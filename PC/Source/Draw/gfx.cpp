// The 2D layer's primitive and line buffers.
#include "PC/Source/Draw/gfx.h"

#include <cstring>

#include "PC/Source/3DEngine/DRender/DRender.h"
#include "PC/Source/3DEngine/DRender/DRenderTexture.h"
#include "PC/Source/Draw/gfx_Internal.h"
#include "Source/g_Log.h"
#include "Source/g_Memory.h"
#include "Source/g_main.h"

// Queues 2D quads and polylines in two fixed-size buffers held in gfx_State, for a reader to fetch
// and then empty; no draw call here renders anything itself. gfx_InitPlatform has to succeed
// first, since the drawing and fetching calls refuse to work without it. Rectangle and line calls
// scale virtual-screen coordinates to the real screen, then append a GFX_PRIM_PC or a packed line
// record. The get functions hand out the live buffers, and the reset functions rewind them for the
// next batch.
GFX_STATE gfx_State;

namespace {

const char kNull[] = "NULL pointer passed to function";

// The scale factors from the virtual screen to the screen; false after the
// caller's report.
bool screenScale(const char* caller, double* sx, double* sy) {
  // The virtual size is the divisor below, so zero is refused first. The casts to double keep
  // fractions: a 1024-wide screen over a virtual 640 gives 1.6, where integer division would give
  // 1.
  const uint32_t vw = game_Globals.systemScreenWidth, vh = game_Globals.systemScreenHeight;
  if (vw == 0 || vh == 0) {
    LOG_ERROR(caller, ": SystemScreen width or height invalid", nullptr);
    return false;
  }
  // Asked again on each call, so a changed screen size takes effect with the next primitive. It
  // also refreshes gfx_State.screen as a side effect.
  if (!drender_GetScreen(&gfx_State.screen)) {
    LOG_ERROR(caller, ": Couldn't get screen from drender", nullptr);
    return false;
  }
  *sx = double(gfx_State.screen.width) / vw;
  *sy = double(gfx_State.screen.height) / vh;
  return true;
}

bool ready(const char* caller) {
  if (gfx_State.initialised) return true;
  LOG_ERROR(caller, ": GFX not initiated", nullptr);
  return false;
}

// Expects coordinates already in screen pixels. Depth and rhw are the same for every vertex, so
// textures are mapped without perspective; stacking is carried by the primitive's layer instead.
TL_VERTEX vertex(double x, double y, uint32_t diffuse, float u = 0.0f, float v = 0.0f) {
  return TL_VERTEX{static_cast<float>(x), static_cast<float>(y), 0.0f, 10.0f, diffuse, 0xFF000000u, u, v};
}

// Room for one more primitive.
bool primRoom(const char* message, const char* severity) {
  // The caller picks the severity, because a full buffer counts as an error for some calls and
  // mere information for others.
  if (gfx_State.primCount < GFX_MAX_PRIMS) return true;
  log_Report(severity, message, nullptr, nullptr, __LINE__, __FILE__);
  return false;
}

// Does no bounds check: callers must have made sure that primCount is below GFX_MAX_PRIMS. The
// layer is clamped in the stored copy, so the caller's primitive stays as it was.
void append(const GFX_PRIM_PC& prim) {
  gfx_State.prims[gfx_State.primCount] = prim;
  if (gfx_State.prims[gfx_State.primCount].layer > GFX_MAX_LAYER)
    gfx_State.prims[gfx_State.primCount].layer = GFX_MAX_LAYER;
  ++gfx_State.primCount;
}

int gouraudRect(const char* name, const GFX_RECT* rect, const GFX_COLOUR* colours, uint32_t layer) {
  if (!ready(name)) return 0;
  if (!rect || !colours) {
    LOG_ERROR(kNull, nullptr, nullptr);
    return 0;
  }
  double sx, sy;
  if (!screenScale(name, &sx, &sy)) return 0;
  if (gfx_State.primCount >= GFX_MAX_PRIMS) {
    LOG_ERROR(name, ": Maximum number of primitives already reached", nullptr);
    return 0;
  }
  // The far edges are scaled from the sum, not from a scaled width, so neighbours meet exactly: a
  // rectangle at 0 with width 10 ends at 10 * sx, just where one at 10 begins.
  const double x0 = rect->x * sx, y0 = rect->y * sy;
  const double x1 = (rect->x + rect->width) * sx, y1 = (rect->y + rect->height) * sy;
  GFX_PRIM_PC prim{};
  prim.layer = layer;
  bool translucent = false;
  // One corner with alpha below 255 is enough to blend the whole quad.
  for (int i = 0; i < 4; ++i) translucent |= colours[i].a < 255;
  prim.blend = translucent ? GFX_BLEND_ALPHA : GFX_BLEND_OPAQUE;
  // Corners run top left, top right, bottom right, bottom left, and the four colours must come in
  // that order.
  prim.vertex[0] = vertex(x0, y0, gfx_PackColour(colours[0]));
  prim.vertex[1] = vertex(x1, y0, gfx_PackColour(colours[1]));
  prim.vertex[2] = vertex(x1, y1, gfx_PackColour(colours[2]));
  prim.vertex[3] = vertex(x0, y1, gfx_PackColour(colours[3]));
  append(prim);
  return 1;
}

}  // namespace

int gfx_InitPlatform() {
  // A repeated call succeeds and leaves the queued primitives and handles alone.
  if (gfx_State.initialised) return 1;
  if (!drender_Initiated()) {
    LOG_WARNING("gfx_InitPlatform: DRender not initiated", nullptr, nullptr);
    return 0;
  }
  gfx_State.prims = static_cast<GFX_PRIM_PC*>(mem_Alloc(nullptr, GFX_MAX_PRIMS * sizeof(GFX_PRIM_PC), 32));
  if (!gfx_State.prims) {
    LOG_ERROR("gfx_InitPlatform: Couldn't allocate memory for PrimitiveBuffer", nullptr, nullptr);
    return 0;
  }
  gfx_State.lines = static_cast<uint8_t*>(mem_Alloc(nullptr, GFX_LINE_BUFFER_SIZE, 32));
  if (!gfx_State.lines) {
    LOG_ERROR("gfx_InitPlatform: Couldn't allocate memory for LineBuffer", nullptr, nullptr);
    // Undoes the first allocation, so a failed start leaves nothing behind and can simply be tried
    // again.
    mem_Free(gfx_State.prims);
    gfx_State.prims = nullptr;
    return 0;
  }
  gfx_State.primCount = 0;
  gfx_State.lineUsed = 0;
  gfx_State.lineSegments = 0;
  std::memset(gfx_State.ids, 0, sizeof gfx_State.ids);
  // Limits set by gfx_SetTextureLimits before this call survive it; otherwise they are read from
  // the renderer.
  if (!gfx_State.limitsOverridden) gfx_ReadTextureLimits(&gfx_State.limits);
  gfx_State.initialised = 1;
  return 1;
}

// Frees both buffers, so pointers obtained from the get functions are dead afterwards. Handles
// still in the table are destroyed too, and a limits override is dropped and must be set again
// before the next start.
int gfx_ExitPlatform() {
  mem_Free(gfx_State.prims);
  mem_Free(gfx_State.lines);
  gfx_State.prims = nullptr;
  gfx_State.lines = nullptr;
  gfx_State.primCount = gfx_State.lineUsed = gfx_State.lineSegments = 0;
  for (GFX_HANDLE_PC*& h : gfx_State.ids) gfx_HandleDestroy(&h);
  gfx_State.initialised = 0;
  gfx_State.limitsOverridden = 0;
  return 1;
}

// Null only lifts the override: the current values stay in force until gfx_InitPlatform next does
// a full start and reads the renderer's. The limits are copied, so the caller's structure need not
// outlive the call.
void gfx_SetTextureLimits(const GFX_TEXTURE_LIMITS* limits) {
  if (!limits) {
    gfx_State.limitsOverridden = 0;
    return;
  }
  gfx_State.limits = *limits;
  gfx_State.limitsOverridden = 1;
}

const GFX_TEXTURE_LIMITS* gfx_TextureLimits() { return &gfx_State.limits; }

void gfx_ReadTextureLimits(GFX_TEXTURE_LIMITS* limits) {
  limits->powerOfTwoOnly = drender_TexturePowerOfTwoOnly();
  limits->squareOnly = drender_TextureSquareOnly();
  limits->maxWidth = drender_TextureMaxWidth();
  limits->maxHeight = drender_TextureMaxHeight();
  limits->wideSurfaces = drender_WideSurfaces();
}

// Appends one record: the point count as a uint32_t, then that many vertices, with no padding
// between. Points are x, y pairs in virtual-screen units with one colour each.
int gfx_LineGouraudDisplayPlatform(const float* points, const GFX_COLOUR* colours, uint32_t n) {
  const char* name = "gfx_LineGouraudDisplayPlatform";
  if (!ready(name)) return 0;
  if (!points || !colours) {
    LOG_ERROR(kNull, nullptr, nullptr);
    return 0;
  }
  // Fewer than two points make no segment, which counts as success and stores nothing.
  if (n < 2) return 1;
  double sx, sy;
  if (!screenScale(name, &sx, &sy)) return 0;
  // In 64 bits: a huge count never wraps past the check.
  const uint64_t need = uint64_t(n) * sizeof(TL_VERTEX) + sizeof(uint32_t);
  // This check keeps lineUsed within the buffer size, so the subtraction cannot wrap. A line that
  // does not fit is dropped whole, leaving earlier records intact.
  if (need > uint64_t(GFX_LINE_BUFFER_SIZE - gfx_State.lineUsed)) {
    LOG_INFO("gfx_LineGouraudDisplayPlatform: LineBuffer Full.", nullptr, nullptr);
    return 0;
  }
  uint8_t* out = gfx_State.lines + gfx_State.lineUsed;
  std::memcpy(out, &n, sizeof n);
  out += sizeof n;
  for (uint32_t i = 0; i < n; ++i) {
    // The half-pixel shift comes after scaling, so it is half a real screen pixel at any
    // resolution.
    const TL_VERTEX v = vertex(points[2 * i] * sx - 0.5, points[2 * i + 1] * sy - 0.5, gfx_PackColour(colours[i]));
    std::memcpy(out, &v, sizeof v);
    out += sizeof v;
  }
  gfx_State.lineUsed += static_cast<uint32_t>(need);
  // A strip of n points has n - 1 segments: 4 points add 3 here, but 4 vertices and one count to
  // lineUsed.
  gfx_State.lineSegments += n - 1;
  return 1;
}

int gfx_PolygonGouraudDisplayPlatform(const GFX_RECT* rect, const GFX_COLOUR* colours, uint32_t layer) {
  return gouraudRect("gfx_PolygonGouraudDisplayPlatform", rect, colours, layer);
}

// Takes the same path as the plain version; blending follows from the corner alphas, and only the
// name in the error reports differs.
int gfx_PolygonTransGouraudDisplayPlatform(const GFX_RECT* rect, const GFX_COLOUR* colours, uint32_t layer) {
  return gouraudRect("gfx_PolygonTransGouraudDisplayPlatform", rect, colours, layer);
}

int gfx_Polygon4DrawPlatform(const GFX_POINT16* corners, const GFX_COLOUR* colour, uint32_t layer) {
  const char* name = "gfx_Polygon4DrawPlatform";
  if (!ready(name)) return 0;
  if (!corners || !colour) {
    LOG_ERROR(kNull, nullptr, nullptr);
    return 0;
  }
  double sx, sy;
  if (!screenScale(name, &sx, &sy)) return 0;
  if (gfx_State.primCount >= GFX_MAX_PRIMS) {
    LOG_ERROR("gfx_Polygon4DrawPlatform: Maximum number of primitives already reached", nullptr, nullptr);
    return 0;
  }
  GFX_PRIM_PC prim{};
  prim.layer = layer;
  prim.blend = colour->a < 255 ? GFX_BLEND_ALPHA : GFX_BLEND_OPAQUE;
  // One colour serves all four corners, which are stored in the order given and need not form a
  // rectangle.
  for (int i = 0; i < 4; ++i) prim.vertex[i] = vertex(corners[i].x, corners[i].y, gfx_PackColour(*colour));
  append(prim);
  return 1;
}

int gfx_PolygonTexturedDisplayPlatform(GFX_HANDLE_PC** handle, const GFX_TEXTURED_PARAMS* params,
                                       const GFX_COLOUR* colour) {
  const char* name = "gfx_PolygonTexturedDisplayPlatform";
  if (!ready(name)) return 0;
  if (!handle || !params || !colour) {
    LOG_ERROR(kNull, nullptr, nullptr);
    return 0;
  }
  if (!*handle) {
    LOG_ERROR("gfx_PolygonTexturedDisplayPlatform: invalid Handle (NULL)", nullptr, nullptr);
    return 0;
  }
  double sx, sy;
  if (!screenScale(name, &sx, &sy)) return 0;
  if (gfx_State.primCount >= GFX_MAX_PRIMS) {
    LOG_ERROR("gfx_PolygonTexturedDisplayPlatform: Maximum number of primitives already reached", nullptr, nullptr);
    return 0;
  }
  const GFX_HANDLE_PC& h = **handle;
  double w = params->width, hgt = params->height;
  // A zero in either dimension selects the handle's own size for both.
  if (params->width == 0 || params->height == 0) {
    w = h.width;
    hgt = h.height;
  }
  double x = params->x, y = params->y;
  // Centring happens in virtual units, before scaling: x 320 with width 100 starts at 270, which a
  // scale of 2 puts at pixel 540.
  if (params->flags & GFX_TEX_CENTRE_X) x -= w / 2;
  if (params->flags & GFX_TEX_CENTRE_Y) y -= hgt / 2;
  const double x0 = x * sx, x1 = (x + w) * sx, y0 = y * sy, y1 = (y + hgt) * sy;
  // A handle with no size shows nothing of a texture rather than NaN.
  const float umax = h.width ? 1.0f - float(h.padX) / float(h.width + h.padX) : 0.0f;
  // Padding lies beyond the image at the right and bottom, so coordinates stop short of 1: a size
  // of 100 with padding 28 gives 1 - 28 / 128 = 0.78125.
  const float vmax = h.height ? 1.0f - float(h.padY) / float(h.height + h.padY) : 0.0f;
  float u[4] = {0, umax, umax, 0}, v[4] = {0, 0, vmax, vmax};
  // Mirroring around umax rather than 1 swaps 0 and umax, so the flipped image still keeps out of
  // the padding.
  if (params->flags & GFX_TEX_MIRROR_X)
    for (float& c : u) c = umax - c;
  if (params->flags & GFX_TEX_MIRROR_Y)
    for (float& c : v) c = vmax - c;
  GFX_PRIM_PC prim{};
  prim.layer = params->layer;
  prim.texture = h.texture;
  prim.blend = (h.flags & 1) || colour->a != 255 ? GFX_BLEND_ALPHA : GFX_BLEND_OPAQUE;
  const uint32_t c = gfx_PackColour(*colour);
  prim.vertex[0] = vertex(x0, y0, c, u[0], v[0]);
  prim.vertex[1] = vertex(x1, y0, c, u[1], v[1]);
  prim.vertex[2] = vertex(x1, y1, c, u[2], v[2]);
  prim.vertex[3] = vertex(x0, y1, c, u[3], v[3]);
  append(prim);
  return 1;
}

// Takes a finished primitive as it is, with no scaling; apart from the layer clamp, its vertices,
// texture and blend mode are the caller's responsibility.
int gfx_DisplayPrimPlatform(const GFX_PRIM_PC* prim) {
  if (!gfx_State.initialised) {
    LOG_ERROR("gfx_DisplayPrimPlatform: Gfx not initiated", nullptr, nullptr);
    return 0;
  }
  if (!prim) {
    LOG_ERROR(kNull, nullptr, nullptr);
    return 0;
  }
  if (!primRoom("gfx_DisplayPlatform: Maximum number of primitives reached", LOG_SEVERITY_INFO)) return 0;
  append(*prim);
  return 1;
}

// Gives the number of segments, not of records or bytes. A reader walks the records from base,
// taking each count less one off the total until none remain. On failure the outputs are left
// unwritten.
int gfx_GetLineBufferPlatform(uint32_t* segments, const uint8_t** base) {
  if (!gfx_State.initialised || !segments || !base) return 0;
  *segments = gfx_State.lineSegments;
  *base = gfx_State.lines;
  return 1;
}

// The pointer refers to the live buffer, in order of submission; layers are not sorted here.
int gfx_GetPrimBufferPlatform(uint32_t* count, const GFX_PRIM_PC** base) {
  if (!gfx_State.initialised || !count || !base) return 0;
  *count = gfx_State.primCount;
  *base = gfx_State.prims;
  return 1;
}

// Only the counters are rewound; the memory stays allocated and the next line overwrites it from
// the start.
int gfx_ResetLineBufferPlatform() {
  gfx_State.lineUsed = 0;
  gfx_State.lineSegments = 0;
  return 1;
}

int gfx_ResetPrimBufferPlatform() {
  gfx_State.primCount = 0;
  return 1;
}

// In bytes, including the count in front of each record.
uint32_t gfx_LineBufferUsed() { return gfx_State.lineUsed; }
