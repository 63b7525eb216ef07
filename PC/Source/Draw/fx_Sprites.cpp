// Effect sprites: the 40-quad buffer of light glows, streaks and lens-flare
// elements, the sun-flare quad, the full-screen glare and the lightning
// flash.
#include <cmath>
#include <cstring>

#include "PC/Source/3DEngine/GeoEngine/GeoEngine.h"
#include "PC/Source/Draw/fx_Internal.h"
#include "Source/g_Memory.h"

namespace {

// All functions here share this one state. A sprite function claims the next quad with take, fills
// it and raises count; the getters then hand out the live arrays, not copies. The quads and the
// sun and glare quads are emptied separately, by fx_SpritesClear and fx_GlareClear.
struct SPRITES {
  PRIM_QUAD* buffer;
  uint32_t count;
  uint32_t enabled;
  TL_VERTEX sun[4];
  uint32_t sunCount;
  TL_VERTEX glare[4];
  uint32_t glareCount;
  uint32_t flash;            // alpha of this frame's screen flash
};
SPRITES g{};

// t places the element on the line through the screen centre and the light: 1 lies on the light, 0
// on the centre, and negative values on the far side. Size and colour come in two sets, one for
// car lights and one for the sun.
struct FLARE_ELEMENT {
  float t, carSize, carR, carG, carB, sunSize, sunR, sunG, sunB;
};
const FLARE_ELEMENT kFlare[16] = {
    {2.7f, 1.2f, 20, 200, 100, 1.2f, 20, 250, 100},   {2.3f, 25, 40, 40, 30, 50, 40, 40, 30},
    {1.7f, 7, 40, 70, 70, 9, 40, 70, 70},             {0.7f, 4, 40, 70, 70, 4, 40, 70, 70},
    {0.3f, 3, 125, 200, 40, 1, 150, 250, 40},         {0.2f, 6, 30, 70, 30, 6, 30, 70, 30},
    {-0.7f, 30, 15, 20, 25, 30, 15, 20, 25},          {-0.8f, 5, 20, 60, 20, 3, 20, 60, 20},
    {-0.85f, 5, 20, 60, 20, 3, 20, 60, 20},           {-1.2f, 3, 170, 150, 130, 2, 200, 180, 140},
    {-1.25f, 1.5f, 200, 200, 200, 0.5f, 255, 255, 255}, {-1.4f, 3, 20, 40, 200, 2, 20, 40, 250},
    {-1.42f, 3.5f, 20, 40, 200, 2, 20, 40, 250},      {-2.0f, 10, 35, 50, 35, 12, 35, 50, 35},
    {-2.1f, 8, 50, 35, 35, 10, 50, 35, 35},           {-2.3f, 6, 35, 35, 50, 7, 35, 35, 50},
};

// Does not raise count, so the caller must do that after filling the quad; a second call before
// then returns the same quad. Null means disabled, no buffer, or all FX_SPRITES quads used.
PRIM_QUAD* take() {
  if (!g.enabled || !g.buffer || g.count >= FX_SPRITES) return nullptr;
  PRIM_QUAD* q = &g.buffer[g.count];
  q->type = 0;
  return q;
}

void corner(TL_VERTEX& v, float x, float y, float z, float rhw, uint32_t c, uint32_t c2, float u,
            float tv) {
  v = TL_VERTEX{x, y, z, rhw, c, c2, u, tv};
}

void flareElements(float px, float py, float size, float strength, bool sun) {
  const float cx = fx_State.view.centreX, cy = fx_State.view.centreY;
  for (const FLARE_ELEMENT& e : kFlare) {
    const float s = sun ? e.sunSize : e.carSize;
    const float centre[2] = {cx + e.t * (px - cx), cy + e.t * (py - cy)};
    const float half[2] = {cx * 0.012f * s * size, cy * 0.015f * s * size};
    float colour[3] = {strength * (sun ? e.sunR : e.carR), strength * (sun ? e.sunG : e.carG),
                       strength * (sun ? e.sunB : e.carB)};
    // The add fails when no quad can be taken, so the remaining elements would fail too.
    if (!fx_QuadAddPlatform(centre, half, fx_State.textures[FX_TEX_RING], colour)) return;
  }
}

}  // namespace

// A repeated call keeps the buffer it has and only empties it. On a failed allocation enabled is
// not set and 0 is returned.
uint32_t fx_SpritesInit() {
  if (!g.buffer) {
    g.buffer = static_cast<PRIM_QUAD*>(mem_Alloc(nullptr, FX_SPRITES * sizeof(PRIM_QUAD), 16));
    if (!g.buffer) return 0;
  }
  // The element-type word of every quad is 0: drawn as a plain sprite.
  std::memset(g.buffer, 0, FX_SPRITES * sizeof(PRIM_QUAD));
  g.count = 0;
  g.enabled = 1;
  return 1;
}

void fx_SpritesExit() {
  if (g.buffer) mem_Free(g.buffer);
  // Resetting the whole state drops the freed pointer, so take and the getters fail afterwards and
  // a second exit frees nothing.
  g = SPRITES{};
}

// Old quad contents stay in the buffer; only the first count quads are valid.
void fx_SpritesClear() { g.count = 0; }
uint32_t fx_SpriteCount() { return g.count; }
void fx_GlareClear() {
  g.sunCount = 0;
  g.glareCount = 0;
  g.flash = 0;
}

// hx and hy are half sizes, so the quad spans twice each around x, y. Returns 0 and writes nothing
// when no quad can be taken.
uint32_t fx_SpriteAddPlatform(float x, float y, float z, float rhw, float hx, float hy,
                              uint32_t colour, uint32_t colour2, uint32_t texture) {
  PRIM_QUAD* q = take();
  if (!q) return 0;
  corner(q->v[0], x - hx, y - hy, z, rhw, colour, colour2, 0, 0);
  corner(q->v[1], x + hx, y - hy, z, rhw, colour, colour2, 1, 0);
  corner(q->v[2], x + hx, y + hy, z, rhw, colour, colour2, 1, 1);
  corner(q->v[3], x - hx, y + hy, z, rhw, colour, colour2, 0, 1);
  q->texture = texture;
  ++g.count;
  return 1;
}

// (vx, vy) runs from the centre to the middle of one end, and the half width is h times that
// length. With q 0.3, h is 0.65, so a vector of 20 pixels gives a streak 40 long and 26 wide. The
// unnamed parameter is ignored.
uint32_t fx_StreakAddPlatform(float x, float y, float z, float rhw, float vx, float vy, float q,
                              float, uint32_t colour, uint32_t colour2, uint32_t texture) {
  PRIM_QUAD* p = take();
  if (!p) return 0;
  const float h = (q + 1.0f) * 0.5f;
  const float nx = vy, ny = -vx;
  const float L = std::sqrt(vx * vx + vy * vy);
  float a = 0.0f, b = 0.0f;
  // 0.35355338 is a quarter of the square root of 2. It keeps each texture corner exactly 0.5 from
  // the texture's middle while the square turns with the streak, so the coordinates stay within 0
  // to 1 at any angle. A vector of almost no length leaves all corners at 0.5, 0.5.
  if (L > 0.0001f) a = 0.35355338f * vx / L, b = 0.35355338f * vy / L;
  corner(p->v[0], x - vx - h * nx, y - vy - h * ny, z, rhw, colour, colour2, 0.5f + a - b, 0.5f - a - b);
  corner(p->v[1], x + vx - h * nx, y + vy - h * ny, z, rhw, colour, colour2, 0.5f + a + b, 0.5f + a - b);
  corner(p->v[2], x + vx + h * nx, y + vy + h * ny, z, rhw, colour, colour2, 0.5f - a + b, 0.5f + a + b);
  corner(p->v[3], x - vx + h * nx, y - vy + h * ny, z, rhw, colour, colour2, 0.5f - a - b, 0.5f - a + b);
  p->texture = texture;
  ++g.count;
  return 1;
}

uint32_t fx_QuadAddPlatform(const float centre[2], const float half[2], uint32_t texture, float colour[3]) {
  PRIM_QUAD* q = take();
  if (!q) return 0;
  // The clamp writes back into the caller's array. The negated test also turns a NaN into 0, which
  // keeps the integer conversions below defined: {300, -4, 127.9} packs as 255, 0, 127.
  for (int k = 0; k < 3; ++k) colour[k] = !(colour[k] > 0.0f) ? 0.0f : colour[k] > 255.0f ? 255.0f : colour[k];
  const uint32_t d = 0xFF000000u | uint32_t(colour[0]) << 16 | uint32_t(colour[1]) << 8 | uint32_t(colour[2]);
  const float x0 = centre[0] - half[0], y0 = centre[1] - half[1];
  const float x1 = centre[0] + half[0], y1 = centre[1] + half[1];
  // The texture is laid on transposed compared with fx_SpriteAddPlatform: the first coordinate
  // runs down the quad and the second across it.
  corner(q->v[0], x0, y0, 0.0f, 10.0f, d, 0xFF000000u, 0, 0);
  corner(q->v[1], x1, y0, 0.0f, 10.0f, d, 0xFF000000u, 0, 1);
  corner(q->v[2], x1, y1, 0.0f, 10.0f, d, 0xFF000000u, 1, 1);
  corner(q->v[3], x0, y1, 0.0f, 10.0f, d, 0xFF000000u, 1, 0);
  q->texture = texture;
  ++g.count;
  return 1;
}

uint32_t fx_LensFlarePlatform(float x, float y, float size, float strength, uint32_t cameraMode) {
  const float cx = fx_State.view.centreX, cy = fx_State.view.centreY;
  if (!(strength > 0.0f) || cameraMode != FX_FLARE_CAMERA_MODE) return 1;
  // The light may be off screen by an eighth of the width or height: with cx 320 the limits are
  // -80 and 720 on a 640 wide screen. A light outside still returns 1, as nothing has failed.
  if (!(x > -0.25f * cx && x < 2.25f * cx && y > -0.25f * cy && y < 2.25f * cy)) return 1;
  flareElements(x, y, size, strength, false);
  return 1;
}

uint32_t fx_SunGlarePlatform(float step) {
  if (step > 0.59f) return 1;
  float d[3];
  if (!ge_GetSunDirection(d)) return 0;
  const PFX_VIEW_SNAPSHOT& v = fx_State.view;
  const float* M = v.M;
  // Turns the direction into view space by the same sum as fx_MatrixMulVec; f is the part along
  // the view axis.
  const float x = d[0] * M[0] + d[1] * M[3] + d[2] * M[6];
  const float y = d[0] * M[1] + d[1] * M[4] + d[2] * M[7];
  const float f = d[0] * M[2] + d[1] * M[5] + d[2] * M[8];
  const float s[3] = {200.0f * x, 200.0f * y, 200.0f * f};
  // The factor 200 cancels in the projection but sets this limit: depth 10 means f 0.05, so a sun
  // beside or behind the camera stops here, before the divide.
  if (s[2] <= 10.0f) return 1;
  const float sx = s[0] / s[2] * v.scaleX + v.centreX;
  const float sy = s[1] / s[2] * v.scaleY + v.centreY;
  // The minus sign makes hy positive when scaleY is negative, which keeps the corners in top to
  // bottom order.
  const float hx = 0.2f * v.scaleX, hy = -0.2f * v.scaleY;
  corner(g.sun[0], sx - hx, sy - hy, 0.0f, 10.0f, 0xFFFFF7F0u, 0xFF000000u, 0, 0);
  corner(g.sun[1], sx + hx, sy - hy, 0.0f, 10.0f, 0xFFFFF7F0u, 0xFF000000u, 1, 0);
  corner(g.sun[2], sx + hx, sy + hy, 0.0f, 10.0f, 0xFFFFF7F0u, 0xFF000000u, 1, 1);
  corner(g.sun[3], sx - hx, sy + hy, 0.0f, 10.0f, 0xFFFFF7F0u, 0xFF000000u, 0, 1);
  // Set before the screen test below, so the sun quad is kept even where glare and flare elements
  // are dropped.
  g.sunCount = 1;
  const float cx = v.centreX, cy = v.centreY;
  // In camera mode 0 the sun must lie below the top quarter of the screen: with cy 240, sy must
  // exceed 120 instead of -60.
  const float top = fx_State.cameraMode == 0 ? 0.5f * cy : -0.25f * cy;
  if (!(sx > -0.25f * cx && sx < 2.25f * cx && sy < 2.25f * cy && sy > top)) return 1;
  if (f > 0.75f) {
    // k goes from 0 to 1 as f goes from 0.75 to 1, and squaring it keeps the glare weak until the
    // view is nearly straight at the sun: f 0.875 gives k 0.5 and alpha 56.
    const float k = (f - 0.75f) * 4.0f;
    const uint32_t A = uint32_t(k * k * 225.0f);
    const uint32_t c = A << 24 | 0xFFFFFFu;
    corner(g.glare[0], 0, 0, 0, 1, c, 0xFF000000u, 0, 0);
    corner(g.glare[1], 2 * cx, 0, 0, 1, c, 0xFF000000u, 1, 0);
    corner(g.glare[2], 2 * cx, 2 * cy, 0, 1, c, 0xFF000000u, 1, 1);
    corner(g.glare[3], 0, 2 * cy, 0, 1, c, 0xFF000000u, 0, 1);
    g.glareCount = 1;
  }
  // Depth above 100 means f above 0.5, so the flare needs the sun within about 60 degrees of the
  // view axis.
  if (s[2] > 100.0f && f > 0.0f) flareElements(sx, sy, 1.0f, f, true);
  return 1;
}

// Writes the same quad as the sun's glare, so whichever is called last is shown. An alpha of 1
// gives 225 in the top byte.
void fx_ScreenFlashPlatform(float alpha) {
  const PFX_VIEW_SNAPSHOT& v = fx_State.view;
  const float w = 2 * v.centreX, h = 2 * v.centreY;
  const uint32_t A = uint32_t(alpha * 225.0f);
  const uint32_t c = A << 24 | 0xFFFFFFu;
  corner(g.glare[0], 0, 0, 0, 1, c, 0xFF000000u, 0, 0);
  corner(g.glare[1], w, 0, 0, 1, c, 0xFF000000u, 1, 0);
  corner(g.glare[2], w, h, 0, 1, c, 0xFF000000u, 1, 1);
  corner(g.glare[3], 0, h, 0, 1, c, 0xFF000000u, 0, 1);
  g.glareCount = 1;
  g.flash = A;
}

uint32_t fx_FlashGetPlatform() { return g.flash; }

uint32_t fx_GetPrimBufferPlatform(uint32_t* count, PRIM_QUAD** quads) {
  // On failure neither output is written, so the caller must test the result before using them.
  if (!g.enabled || !g.buffer || !count || !quads) return 0;
  *count = g.count;
  *quads = g.buffer;
  return 1;
}

uint32_t fx_LensFlareGetPlatform(TL_VERTEX** vertices, uint32_t* texture) {
  if (!g.sunCount || !fx_State.textures[FX_TEX_SUN]) return 0;
  *vertices = g.sun;
  *texture = fx_State.textures[FX_TEX_SUN];
  return 1;
}

uint32_t fx_GlareGetPlatform(TL_VERTEX** vertices) {
  if (!g.glareCount) return 0;
  *vertices = g.glare;
  return 1;
}
