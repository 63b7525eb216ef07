// Triangle and line set-up, the pixel stages and the strip walker of the
// software rasteriser.
//
// Triangles are walked as half-space edge functions on vertices snapped to
// 1/256 pixel, with the top-left fill rule, so that triangles sharing an edge
// cover each pixel once. Attributes other than depth are interpolated as
// value*rhw planes and divided per pixel (perspective correct). Depth is
// linear in screen space, so clipping to 0..1 is done per pixel, which gives
// exactly the pixels a geometric clip would.
#include <emmintrin.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "Host/Display/Raster/RasterInternal.h"

namespace raster {
namespace {

// Triangles with a vertex beyond this distance (pixels) from the origin are
// clipped to this square first, which keeps the fixed-point edge functions in
// range.
constexpr double kGuard = 32768.0;

// Callers put the centre of pixel (px, py) at the integer position (px, py);
// the walkers below put it at (px + 0.5, py + 0.5). Positions move by half a
// pixel as they enter.
constexpr double kCentreOffset = 0.5;

}  // namespace
}  // namespace raster

#include "Host/Display/Raster/RasterStages.h"

namespace raster {
namespace {

// ---------------------------------------------------------------- tables

template <int ZM, bool Read>
DepthFn depthFor(RASTER_CMP cmp) {
  if constexpr (!Read) {
    (void)cmp;
    return &depthStage<RASTER_CMP_ALWAYS, ZM, false>;
  } else {
    switch (cmp) {
      case RASTER_CMP_NEVER: return &depthStage<RASTER_CMP_NEVER, ZM, true>;
      case RASTER_CMP_LESS: return &depthStage<RASTER_CMP_LESS, ZM, true>;
      case RASTER_CMP_EQUAL: return &depthStage<RASTER_CMP_EQUAL, ZM, true>;
      case RASTER_CMP_LESSEQUAL: return &depthStage<RASTER_CMP_LESSEQUAL, ZM, true>;
      case RASTER_CMP_GREATER: return &depthStage<RASTER_CMP_GREATER, ZM, true>;
      case RASTER_CMP_NOTEQUAL: return &depthStage<RASTER_CMP_NOTEQUAL, ZM, true>;
      case RASTER_CMP_GREATEREQUAL: return &depthStage<RASTER_CMP_GREATEREQUAL, ZM, true>;
      default: return &depthStage<RASTER_CMP_ALWAYS, ZM, true>;
    }
  }
}

template <int ZM>
DepthWriteFn depthWriteFor(RASTER_CMP cmp) {
  switch (cmp) {
    case RASTER_CMP_NEVER: return &depthWriteStage<RASTER_CMP_NEVER, ZM>;
    case RASTER_CMP_LESS: return &depthWriteStage<RASTER_CMP_LESS, ZM>;
    case RASTER_CMP_EQUAL: return &depthWriteStage<RASTER_CMP_EQUAL, ZM>;
    case RASTER_CMP_LESSEQUAL: return &depthWriteStage<RASTER_CMP_LESSEQUAL, ZM>;
    case RASTER_CMP_GREATER: return &depthWriteStage<RASTER_CMP_GREATER, ZM>;
    case RASTER_CMP_NOTEQUAL: return &depthWriteStage<RASTER_CMP_NOTEQUAL, ZM>;
    case RASTER_CMP_GREATEREQUAL: return &depthWriteStage<RASTER_CMP_GREATEREQUAL, ZM>;
    default: return &depthWriteStage<RASTER_CMP_ALWAYS, ZM>;
  }
}

template <int F>
ShadeFn shadeForMode(int32_t mode) {
  switch (mode) {
    case SAMPLE_POINT: return &shadeStage<F, SAMPLE_POINT>;
    case SAMPLE_LINEAR: return &shadeStage<F, SAMPLE_LINEAR>;
    default: return &shadeStage<F, SAMPLE_LOD>;
  }
}

ShadeFn shadeFor(bool textured, RASTER_FORMAT f, int32_t mode) {
  if (!textured) return &shadeStage<-1, SAMPLE_POINT>;
  switch (f) {
    case RASTER_FORMAT_RGB565: return shadeForMode<RASTER_FORMAT_RGB565>(mode);
    case RASTER_FORMAT_XRGB1555: return shadeForMode<RASTER_FORMAT_XRGB1555>(mode);
    case RASTER_FORMAT_ARGB1555: return shadeForMode<RASTER_FORMAT_ARGB1555>(mode);
    case RASTER_FORMAT_ARGB4444: return shadeForMode<RASTER_FORMAT_ARGB4444>(mode);
    case RASTER_FORMAT_XRGB8888: return shadeForMode<RASTER_FORMAT_XRGB8888>(mode);
    case RASTER_FORMAT_ARGB8888: return shadeForMode<RASTER_FORMAT_ARGB8888>(mode);
    default: return shadeForMode<RASTER_FORMAT_PAL8>(mode);
  }
}

template <int F, bool D>
StoreFn storeForBlend(int32_t kind) {
  switch (kind) {
    case BLEND_NONE: return &storeStage<F, BLEND_NONE, D>;
    case BLEND_ADD: return &storeStage<F, BLEND_ADD, D>;
    case BLEND_ALPHA: return &storeStage<F, BLEND_ALPHA, D>;
    default: return &storeStage<F, BLEND_GENERIC, D>;
  }
}

template <int F>
StoreFn storeForDither(int32_t kind, bool dither) {
  return dither ? storeForBlend<F, true>(kind) : storeForBlend<F, false>(kind);
}

// Dithering applies to the 16-bit targets; 32-bit stores are exact.
StoreFn storeFor(RASTER_FORMAT f, int32_t kind, bool dither) {
  switch (f) {
    case RASTER_FORMAT_RGB565: return storeForDither<RASTER_FORMAT_RGB565>(kind, dither);
    case RASTER_FORMAT_XRGB1555: return storeForDither<RASTER_FORMAT_XRGB1555>(kind, dither);
    case RASTER_FORMAT_ARGB1555: return storeForDither<RASTER_FORMAT_ARGB1555>(kind, dither);
    case RASTER_FORMAT_ARGB4444: return storeForDither<RASTER_FORMAT_ARGB4444>(kind, dither);
    case RASTER_FORMAT_XRGB8888: return storeForBlend<RASTER_FORMAT_XRGB8888, false>(kind);
    default: return storeForBlend<RASTER_FORMAT_ARGB8888, false>(kind);
  }
}

uint8_t argSource(RASTER_TEXARG arg, bool textured) {
  if (arg == RASTER_TEXARG_TEXTURE) return textured ? 0 : 2;
  return 1;  // diffuse; "current" on stage 0 is the diffuse colour
}

void opSources(RASTER_TEXOP op, RASTER_TEXARG a1, RASTER_TEXARG a2, bool textured, uint8_t& sa, uint8_t& sb) {
  switch (op) {
    case RASTER_TEXOP_SELECTARG1: sa = argSource(a1, textured); sb = 2; return;
    case RASTER_TEXOP_SELECTARG2: sa = argSource(a2, textured); sb = 2; return;
    case RASTER_TEXOP_MODULATE: sa = argSource(a1, textured); sb = argSource(a2, textured); return;
    default: sa = 1; sb = 2; return;  // disabled: the diffuse value passes through
  }
}

bool readsTexture(RASTER_TEXOP op, RASTER_TEXARG a1, RASTER_TEXARG a2) {
  switch (op) {
    case RASTER_TEXOP_SELECTARG1: return a1 == RASTER_TEXARG_TEXTURE;
    case RASTER_TEXOP_SELECTARG2: return a2 == RASTER_TEXARG_TEXTURE;
    case RASTER_TEXOP_MODULATE: return a1 == RASTER_TEXARG_TEXTURE || a2 == RASTER_TEXARG_TEXTURE;
    default: return false;
  }
}

// ---------------------------------------------------------------- set-up

struct ClipVertex {
  double x, y;
  double a[A_COUNT];
};

ClipVertex toClipVertex(const RASTER_VERTEX& v) {
  ClipVertex c;
  c.x = double(v.x) + kCentreOffset;
  c.y = double(v.y) + kCentreOffset;
  const double q = v.rhw;
  c.a[A_Z] = v.z;
  c.a[A_Q] = q;
  c.a[A_UQ] = double(v.u) * q;
  c.a[A_VQ] = double(v.v) * q;
  c.a[A_AQ] = double(v.diffuse >> 24) * q;
  c.a[A_RQ] = double((v.diffuse >> 16) & 255) * q;
  c.a[A_GQ] = double((v.diffuse >> 8) & 255) * q;
  c.a[A_BQ] = double(v.diffuse & 255) * q;
  c.a[A_FQ] = double(v.specular >> 24) * q;
  return c;
}

bool finiteVertex(const RASTER_VERTEX& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z) && std::isfinite(v.rhw);
}

// The point where the edge p-q crosses the clip line; dp and dq are the
// signed distances of its ends, exactly one of them inside (>= 0). It is
// interpolated from the inside end: that keeps it accurate when the other end
// lies very far away, and makes an edge shared by two triangles cut at the
// same point whichever triangle cuts it and in whichever direction.
ClipVertex cut(const ClipVertex& p, const ClipVertex& q, double dp, double dq) {
  const bool pInside = dp >= 0;
  const ClipVertex& a = pInside ? p : q;
  const ClipVertex& b = pInside ? q : p;
  const double da = pInside ? dp : dq, db = pInside ? dq : dp;
  const double t = da / (da - db);
  ClipVertex r;
  r.x = a.x + (b.x - a.x) * t;
  r.y = a.y + (b.y - a.y) * t;
  for (int k = 0; k < A_COUNT; ++k) r.a[k] = a.a[k] + (b.a[k] - a.a[k]) * t;
  return r;
}

// Clips a convex polygon to the half-plane sign*(coord - limit) >= 0.
int clipPolygon(const ClipVertex* in, int n, ClipVertex* out, bool useX, double limit, double sign) {
  int m = 0;
  for (int i = 0; i < n; ++i) {
    const ClipVertex& p = in[i];
    const ClipVertex& q = in[(i + 1) % n];
    const double dp = sign * ((useX ? p.x : p.y) - limit), dq = sign * ((useX ? q.x : q.y) - limit);
    if (dp >= 0) out[m++] = p;
    if ((dp >= 0) != (dq >= 0)) out[m++] = cut(p, q, dp, dq);
  }
  return m;
}

int32_t zModeOf(const double* zs, int n, bool noClip) {
  bool inside = true;
  for (int i = 0; i < n; ++i) inside = inside && zs[i] >= 0.0 && zs[i] <= 1.0;
  if (inside) return ZMODE_INSIDE;
  return noClip ? ZMODE_CLAMP : ZMODE_CLIP;
}

// Position in 1/256 pixel, rounded half away from zero; |x| is within the
// guard band here.
inline int64_t snap(double x) {
  const double s = x * kSubOne;
  return int64_t(s >= 0 ? s + 0.5 : s - 0.5);
}

// Sets up one triangle of snapped vertices; false when it covers no pixel.
bool emitTriangle(const DrawCommand& cmd, uint32_t cmdIndex, const ClipVertex& a, const ClipVertex& b0,
                  const ClipVertex& c0, uint32_t flat, int32_t zMode, TriSetup& t) {
  const ClipVertex* p[3] = {&a, &b0, &c0};
  int64_t X[3], Y[3];
  for (int i = 0; i < 3; ++i) {
    X[i] = snap(p[i]->x);
    Y[i] = snap(p[i]->y);
  }
  int64_t area2 = (X[1] - X[0]) * (Y[2] - Y[0]) - (Y[1] - Y[0]) * (X[2] - X[0]);
  if (area2 == 0) return false;
  if (area2 < 0) {
    std::swap(p[1], p[2]);
    std::swap(X[1], X[2]);
    std::swap(Y[1], Y[2]);
    area2 = -area2;
  }
  const int64_t minX = std::min({X[0], X[1], X[2]}), maxX = std::max({X[0], X[1], X[2]});
  const int64_t minY = std::min({Y[0], Y[1], Y[2]}), maxY = std::max({Y[0], Y[1], Y[2]});
  const int64_t half = kSubOne / 2;
  t.xmin = int32_t(std::max<int64_t>(cmd.scissor.left, ceilDiv(minX - half, kSubOne)));
  t.xmax = int32_t(std::min<int64_t>(cmd.scissor.right, floorDiv(maxX - half, kSubOne) + 1));
  t.ymin = int32_t(std::max<int64_t>(cmd.scissor.top, ceilDiv(minY - half, kSubOne)));
  t.ymax = int32_t(std::min<int64_t>(cmd.scissor.bottom, floorDiv(maxY - half, kSubOne) + 1));
  if (t.xmin >= t.xmax || t.ymin >= t.ymax) return false;
  for (int e = 0; e < 3; ++e) {
    const int i = e, j = (e + 1) % 3;
    const int64_t dx = X[j] - X[i], dy = Y[j] - Y[i];
    // E(P) = dx*(Py - Yi) - dy*(Px - Xi): >= 0 inside for this winding.
    t.edgeA[e] = -dy;
    t.edgeB[e] = dx;
    t.edgeC[e] = dy * X[i] - dx * Y[i];
    const bool topLeft = (dy == 0 && dx > 0) || dy < 0;
    if (!topLeft) t.edgeC[e] -= 1;  // pixels exactly on right/bottom edges belong to the neighbour
    // The row walk estimates each edge's crossing with this reciprocal and
    // corrects the estimate exactly, so it needs no division per row.
    t.edgeInvS[e] = t.edgeA[e] != 0 ? 1.0 / double(t.edgeA[e] * kSubOne) : 0.0;
  }
  const double x0 = double(X[0]) / kSubOne, y0 = double(Y[0]) / kSubOne;
  const double dx1 = double(X[1] - X[0]) / kSubOne, dy1 = double(Y[1] - Y[0]) / kSubOne;
  const double dx2 = double(X[2] - X[0]) / kSubOne, dy2 = double(Y[2] - Y[0]) / kSubOne;
  const double invArea = (double(kSubOne) * kSubOne) / double(area2);
  t.refX = float(x0);  // exact: 8 fraction bits within the guard band
  t.refY = float(y0);
  for (int k = A_COUNT; k < 12; ++k) t.base[k] = t.ddx[k] = t.ddy[k] = 0.0f;
  for (int k = 0; k < A_COUNT; ++k) {
    const double d1 = p[1]->a[k] - p[0]->a[k], d2 = p[2]->a[k] - p[0]->a[k];
    t.base[k] = toFloat(p[0]->a[k]);
    t.ddx[k] = toFloat((d1 * dy2 - d2 * dy1) * invArea);
    t.ddy[k] = toFloat((d2 * dx1 - d1 * dx2) * invArea);
  }
  t.flatColour = flat;
  t.zMode = zMode;
  t.cmd = cmdIndex;
  return true;
}

}  // namespace

void prepareDraw(DrawCommand& c) {
  const RASTER_STATE& s = c.state;
  const bool wantsTexture = readsTexture(s.colourOp, s.colourArg1, s.colourArg2) ||
                            readsTexture(s.alphaOp, s.alphaArg1, s.alphaArg2);
  c.textured = wantsTexture && c.levelCount > 0;
  c.gouraud = s.shade != RASTER_SHADE_FLAT;
  c.alphaTestOn = s.alphaTestEnable;
  c.zWriteOn = c.hasDepth && s.zWrite;
  c.zBias = float(s.zBias) * (1.0f / 65536.0f);
  opSources(s.colourOp, s.colourArg1, s.colourArg2, c.textured, c.colourSrcA, c.colourSrcB);
  opSources(s.alphaOp, s.alphaArg1, s.alphaArg2, c.textured, c.alphaSrcA, c.alphaSrcB);
  c.argAWhite = c.colourSrcA == 2 && c.alphaSrcA == 2;
  c.argBWhite = c.colourSrcB == 2 && c.alphaSrcB == 2;

  for (DepthWriteFn& f : c.depthWriteStage) f = nullptr;
  if (c.hasDepth) {
    c.depthStage[ZMODE_INSIDE] = depthFor<ZMODE_INSIDE, true>(s.zFunc);
    c.depthStage[ZMODE_CLIP] = depthFor<ZMODE_CLIP, true>(s.zFunc);
    c.depthStage[ZMODE_CLAMP] = depthFor<ZMODE_CLAMP, true>(s.zFunc);
    c.depthEqualStage[ZMODE_INSIDE] = depthFor<ZMODE_INSIDE, true>(RASTER_CMP_EQUAL);
    c.depthEqualStage[ZMODE_CLIP] = depthFor<ZMODE_CLIP, true>(RASTER_CMP_EQUAL);
    c.depthEqualStage[ZMODE_CLAMP] = depthFor<ZMODE_CLAMP, true>(RASTER_CMP_EQUAL);
    if (c.zWriteOn && !c.alphaTestOn) {
      c.depthWriteStage[ZMODE_INSIDE] = depthWriteFor<ZMODE_INSIDE>(s.zFunc);
      c.depthWriteStage[ZMODE_CLIP] = depthWriteFor<ZMODE_CLIP>(s.zFunc);
      c.depthWriteStage[ZMODE_CLAMP] = depthWriteFor<ZMODE_CLAMP>(s.zFunc);
    }
    c.depthOnlyStage[ZMODE_INSIDE] = &depthOnlyStage<ZMODE_INSIDE>;
    c.depthOnlyStage[ZMODE_CLIP] = &depthOnlyStage<ZMODE_CLIP>;
    c.depthOnlyStage[ZMODE_CLAMP] = &depthOnlyStage<ZMODE_CLAMP>;
  } else {
    c.depthStage[ZMODE_INSIDE] = depthFor<ZMODE_INSIDE, false>(s.zFunc);
    c.depthStage[ZMODE_CLIP] = depthFor<ZMODE_CLIP, false>(s.zFunc);
    c.depthStage[ZMODE_CLAMP] = depthFor<ZMODE_CLAMP, false>(s.zFunc);
  }

  int32_t mode = SAMPLE_LOD;
  if (c.textured) {
    const bool mips = s.mipFilter != RASTER_MIPFILTER_NONE && c.levelCount > 1;
    if (!mips && s.minFilter == s.magFilter) mode = s.minFilter == RASTER_FILTER_LINEAR ? SAMPLE_LINEAR : SAMPLE_POINT;
  }
  c.shadeStage = shadeFor(c.textured, c.texFormat, mode);

  int32_t blend = BLEND_NONE;
  if (s.blendEnable) {
    if (s.srcBlend == RASTER_BLEND_ONE && s.destBlend == RASTER_BLEND_ZERO) blend = BLEND_NONE;
    else if (s.srcBlend == RASTER_BLEND_ONE && s.destBlend == RASTER_BLEND_ONE) blend = BLEND_ADD;
    else if (s.srcBlend == RASTER_BLEND_SRCALPHA && s.destBlend == RASTER_BLEND_INVSRCALPHA) blend = BLEND_ALPHA;
    else blend = BLEND_GENERIC;
  }
  c.storeStage = storeFor(c.target.format, blend, s.dither);
  c.twoPass = c.zWriteOn && s.zFunc == RASTER_CMP_LESSEQUAL && !c.alphaTestOn && blend == BLEND_NONE;
  if (pixelPath() == RASTER_PATH_AVX2) chooseStagesAvx2(c, mode, blend);
}

void queueTriangle(const DrawCommand& cmd, uint32_t cmdIndex, const RASTER_VERTEX& v0, const RASTER_VERTEX& v1,
                   const RASTER_VERTEX& v2, uint32_t flatColour, bool noClip, std::vector<RawTri>& out) {
  if (!finiteVertex(v0) || !finiteVertex(v1) || !finiteVertex(v2)) return;
  const Rect& sc = cmd.scissor;
  const double minX = std::min({v0.x, v1.x, v2.x}) + kCentreOffset, maxX = std::max({v0.x, v1.x, v2.x}) + kCentreOffset;
  const double minY = std::min({v0.y, v1.y, v2.y}) + kCentreOffset, maxY = std::max({v0.y, v1.y, v2.y}) + kCentreOffset;
  const double zs[3] = {v0.z, v1.z, v2.z};
  if (!noClip && ((zs[0] < 0 && zs[1] < 0 && zs[2] < 0) || (zs[0] > 1 && zs[1] > 1 && zs[2] > 1))) return;
  RawTri r;
  // Pixel centres inside lie within the bounding box; a pixel of margin
  // covers the snapping.
  r.xmin = int32_t(std::clamp(std::floor(minX) - 1.0, double(sc.left), double(sc.right)));
  r.xmax = int32_t(std::clamp(std::floor(maxX) + 2.0, double(sc.left), double(sc.right)));
  r.ymin = int32_t(std::clamp(std::floor(minY) - 1.0, double(sc.top), double(sc.bottom)));
  r.ymax = int32_t(std::clamp(std::floor(maxY) + 2.0, double(sc.top), double(sc.bottom)));
  if (r.xmin >= r.xmax || r.ymin >= r.ymax) return;
  r.v[0] = v0;
  r.v[1] = v1;
  r.v[2] = v2;
  r.flatColour = flatColour;
  r.cmd = cmdIndex;
  r.zMode = zModeOf(zs, 3, noClip);
  // The triangle's area per row of its height, for the strips' choice of
  // two passes (an estimate: the rows of a strip may hold more or less).
  const double area =
      std::fabs((double(v1.x) - v0.x) * (double(v2.y) - v0.y) - (double(v1.y) - v0.y) * (double(v2.x) - v0.x));
  r.rowArea = float(std::min(area * 0.5 / std::max(maxY - minY, 1.0), 1e30));
  out.push_back(r);
}

int setupTriangle(const DrawCommand& cmd, const RawTri& raw, TriSetup* out) {
  ClipVertex poly[2][9];
  poly[0][0] = toClipVertex(raw.v[0]);
  poly[0][1] = toClipVertex(raw.v[1]);
  poly[0][2] = toClipVertex(raw.v[2]);
  const double minX = std::min({poly[0][0].x, poly[0][1].x, poly[0][2].x});
  const double maxX = std::max({poly[0][0].x, poly[0][1].x, poly[0][2].x});
  const double minY = std::min({poly[0][0].y, poly[0][1].y, poly[0][2].y});
  const double maxY = std::max({poly[0][0].y, poly[0][1].y, poly[0][2].y});
  int n = 3, cur = 0;
  if (minX < -kGuard || maxX > kGuard || minY < -kGuard || maxY > kGuard) {
    // Clip to the guard square, not to the scissor: an edge whose ends both
    // lie inside the square is then never cut, so it stays exactly the edge
    // that an unclipped neighbour shares with this triangle (no cracks or
    // double-covered pixels along it). An edge that leaves the square is cut
    // the same way by both triangles that share it.
    n = clipPolygon(poly[cur], n, poly[cur ^ 1], true, -kGuard, 1.0), cur ^= 1;
    if (n >= 3) n = clipPolygon(poly[cur], n, poly[cur ^ 1], true, kGuard, -1.0), cur ^= 1;
    if (n >= 3) n = clipPolygon(poly[cur], n, poly[cur ^ 1], false, -kGuard, 1.0), cur ^= 1;
    if (n >= 3) n = clipPolygon(poly[cur], n, poly[cur ^ 1], false, kGuard, -1.0), cur ^= 1;
  }
  int count = 0;
  for (int i = 1; i + 1 < n && count < kMaxSetups; ++i)
    count += emitTriangle(cmd, raw.cmd, poly[cur][0], poly[cur][i], poly[cur][i + 1], raw.flatColour, raw.zMode,
                          out[count])
                 ? 1
                 : 0;
  return count;
}

void setupLine(const DrawCommand& cmd, uint32_t cmdIndex, const RASTER_VERTEX& v0, const RASTER_VERTEX& v1,
               uint32_t flatColour, bool noClip, std::vector<LineSetup>& out) {
  if (!finiteVertex(v0) || !finiteVertex(v1)) return;
  if (v0.x == v1.x && v0.y == v1.y) return;
  const double zs[2] = {v0.z, v1.z};
  if (!noClip && ((zs[0] < 0 && zs[1] < 0) || (zs[0] > 1 && zs[1] > 1))) return;
  LineSetup l;
  l.x0 = double(v0.x) + kCentreOffset;
  l.y0 = double(v0.y) + kCentreOffset;
  l.x1 = double(v1.x) + kCentreOffset;
  l.y1 = double(v1.y) + kCentreOffset;
  const ClipVertex a = toClipVertex(v0), b = toClipVertex(v1);
  for (int k = 0; k < A_COUNT; ++k) {
    l.a0[k] = toFloat(a.a[k]);
    l.a1[k] = toFloat(b.a[k]);
  }
  l.flatColour = flatColour;
  l.zMode = zModeOf(zs, 2, noClip);
  l.cmd = cmdIndex;
  (void)cmd;
  out.push_back(l);
}

// ---------------------------------------------------------------- walker

namespace {

// Stores the depth of the pixels still live.
void writeDepth(float* d, const Chunk& ch) {
  int32_t i = 0;
  for (; i + 4 <= ch.n; i += 4) {
    uint32_t m;
    std::memcpy(&m, ch.mask + i, 4);
    if (m == 0) continue;
    const __m128i wide = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(int32_t(m)), _mm_setzero_si128()),
                                            _mm_setzero_si128());
    const __m128 keep = _mm_castsi128_ps(_mm_cmpeq_epi32(wide, _mm_setzero_si128()));
    const __m128 z = _mm_loadu_ps(ch.z + i);
    _mm_storeu_ps(d + i, _mm_or_ps(_mm_and_ps(keep, _mm_loadu_ps(d + i)), _mm_andnot_ps(keep, z)));
  }
  for (; i < ch.n; ++i)
    if (ch.mask[i]) d[i] = ch.z[i];
}

// How a span is drawn: all stages, or one of the two passes of a strip's
// overlapping opaque draws (see DrawCommand::twoPass).
enum SpanPass : int32_t { PASS_ALL = 0, PASS_DEPTH, PASS_COLOUR };

// Draws pixels [begin, end) of the run of pixels from x0 on, whose
// attributes at starts from.
void drawSpan(const DrawCommand& c, int32_t zMode, int32_t y, int32_t x0, int32_t begin, int32_t end,
              const SpanAttrs& at, uint32_t flat, int32_t pass = PASS_ALL) {
  const int32_t bpp = raster_BytesPerPixel(c.target.format);
  uint8_t* row = c.target.pixels + int64_t(y) * c.target.pitch + int64_t(x0) * bpp;
  float* drow = c.hasDepth ? c.depth.values + int64_t(y) * c.depth.pitch + x0 : nullptr;
  const DepthFn depth = pass == PASS_COLOUR ? c.depthEqualStage[zMode] : c.depthStage[zMode];
  // Depth written by the depth stage, when nothing after it can drop a pixel.
  const DepthWriteFn depthWrite = pass == PASS_ALL ? c.depthWriteStage[zMode] : nullptr;
  Chunk ch;
  for (int32_t off = begin; off < end; off += kChunk) {
    ch.n = std::min(kChunk, end - off);
    if ((depthWrite ? depthWrite(c, drow, at, off, ch) : depth(c, drow, at, off, ch)) == 0) continue;
    c.shadeStage(c, at, off, flat, ch);
    if (c.alphaTestOn) {
      for (int32_t i = 0; i < ch.n; ++i)
        if (ch.mask[i] && !compareRuntime(c.state.alphaFunc, ch.colour[i] >> 24, c.state.alphaRef)) ch.mask[i] = 0;
    }
    if (c.zWriteOn && pass == PASS_ALL && !depthWrite) writeDepth(drow + off, ch);
    c.storeStage(c, row + int64_t(off) * bpp, ch, x0 + off, y);
  }
}

// The pixels [lo, hi) of row y inside the triangle; lo >= hi when none.
void rowSpan(const TriSetup& t, int32_t y, int64_t& lo, int64_t& hi) {
  const int64_t Yc = int64_t(y) * kSubOne + kSubOne / 2;
  lo = t.xmin, hi = t.xmax;
  for (int e = 0; e < 3; ++e) {
    // Pixel px is inside this edge when K + S * px >= 0. The bound comes
    // from a floating-point estimate, corrected to the exact integer one.
    const int64_t A = t.edgeA[e];
    const int64_t K = A * (kSubOne / 2) + t.edgeB[e] * Yc + t.edgeC[e];
    const int64_t S = A * kSubOne;
    if (S == 0) {
      if (K < 0) {
        hi = lo;
        return;
      }
      continue;
    }
    // Bounds beyond the bounding box do not matter, so the search stays
    // within it (and the estimate is clamped before it is converted).
    const int64_t first = t.xmin - 1, last = t.xmax + 1;
    const double est = std::clamp(-double(K) * t.edgeInvS[e], double(first), double(last));
    int64_t x = int64_t(est);
    if (S > 0) {  // first inside pixel
      while (x < last && K + S * x < 0) ++x;
      while (x > first && K + S * (x - 1) >= 0) --x;
      lo = std::max(lo, x);
    } else {  // one past the last inside pixel
      while (x < last && K + S * x >= 0) ++x;
      while (x > first && K + S * (x - 1) < 0) --x;
      hi = std::min(hi, x);
    }
    if (lo >= hi) return;
  }
}

// The spans of a two-pass run as its depth pass found them, row by row in
// the order it walked them, for its colour pass to walk again: only the
// pixels that passed the depth test in the depth pass can be the last to
// pass it, so the colour pass takes the part of the span between the first
// and the last of them. Per row walked: the span's first pixel, the part's
// begin and end (offsets from it). The strip's own buffer holds them.
struct RunSpans {
  std::vector<int32_t>& bounds;
  size_t next = 0;
};

// Planes at the centre of pixel (x, y); the offsets are exact floats.
inline void planesAt(const TriSetup& t, int64_t x, int32_t y, SpanAttrs& at) {
  const __m128 fx = _mm_set1_ps(float(x) + 0.5f - t.refX), fy = _mm_set1_ps(float(y) + 0.5f - t.refY);
  for (int k = 0; k < 12; k += 4)
    _mm_store_ps(at.v + k, _mm_add_ps(_mm_add_ps(_mm_load_ps(t.base + k), _mm_mul_ps(_mm_load_ps(t.ddx + k), fx)),
                                      _mm_mul_ps(_mm_load_ps(t.ddy + k), fy)));
  at.dx = t.ddx;
  at.dy = t.ddy;
}

void drawTriangleRow(const DrawCommand& c, const TriSetup& t, int32_t y, int32_t pass, RunSpans& spans) {
  SpanAttrs at;
  if (pass == PASS_COLOUR) {
    const int32_t lo = spans.bounds[spans.next], begin = spans.bounds[spans.next + 1],
                  end = spans.bounds[spans.next + 2];
    spans.next += 3;
    if (begin >= end) return;
    planesAt(t, lo, y, at);
    drawSpan(c, t.zMode, y, lo, begin, end, at, t.flatColour, PASS_COLOUR);
    return;
  }
  int64_t lo, hi;
  rowSpan(t, y, lo, hi);
  if (pass == PASS_DEPTH) {
    int32_t begin = 0, end = 0;
    if (lo < hi) {
      planesAt(t, lo, y, at);
      c.depthOnlyStage[t.zMode](c, c.depth.values + int64_t(y) * c.depth.pitch + lo, at, int32_t(hi - lo), begin, end);
    }
    spans.bounds.push_back(int32_t(lo));
    spans.bounds.push_back(begin);
    spans.bounds.push_back(end);
    return;
  }
  if (lo >= hi) return;
  planesAt(t, lo, y, at);
  drawSpan(c, t.zMode, y, int32_t(lo), 0, int32_t(hi - lo), at, t.flatColour);
}

// True when (m, n) lies strictly inside the diamond |dm| + |dn| < 1/2 around
// the centre of pixel (k, r) (major, minor coordinates).
inline bool inDiamond(double m, double n, double k, double r) {
  return std::fabs(m - (k + 0.5)) + std::fabs(n - (r + 0.5)) < 0.5;
}

// Draws the pixels of a line in rows [rowBegin, rowEnd).
//
// A pixel is drawn when the segment leaves its diamond. Along the major axis
// that is each pixel whose centre line the segment crosses (the one of its
// row that the line passes there), unless the segment ends inside that
// pixel's diamond, and the pixel whose diamond the segment starts in on or
// past its centre line. So the last pixel is left out, and the segments of a
// strip draw the pixel at each joint once, whatever their directions.
void drawLine(const DrawCommand& c, const LineSetup& l, int32_t rowBegin, int32_t rowEnd) {
  const double dx = l.x1 - l.x0, dy = l.y1 - l.y0;
  const bool xMajor = std::fabs(dx) >= std::fabs(dy);
  const double m0 = xMajor ? l.x0 : l.y0, m1 = xMajor ? l.x1 : l.y1;
  const double n0 = xMajor ? l.y0 : l.x0, n1 = xMajor ? l.y1 : l.x1;
  const Rect& sc = c.scissor;
  const double majorLo = xMajor ? sc.left : std::max(sc.top, rowBegin);
  const double majorHi = xMajor ? sc.right : std::min(sc.bottom, rowEnd);
  const double minorLo = xMajor ? std::max(sc.top, rowBegin) : sc.left;
  const double minorHi = xMajor ? std::min(sc.bottom, rowEnd) : sc.right;
  alignas(16) static const float kZero[12] = {};
  SpanAttrs at;
  at.dx = kZero;
  at.dy = kZero;
  auto plot = [&](double k, double r, double t) {
    if (!(k >= majorLo && k < majorHi && r >= minorLo && r < minorHi)) return;
    for (int a = 0; a < A_COUNT; ++a) at.v[a] = toFloat(double(l.a0[a]) + t * (double(l.a1[a]) - double(l.a0[a])));
    const int32_t px = int32_t(xMajor ? k : r), py = int32_t(xMajor ? r : k);
    drawSpan(c, l.zMode, py, px, 0, 1, at, l.flatColour);
  };

  // The start pixel, when the segment starts in its diamond on or past its
  // centre line.
  const double k0 = std::floor(m0), r0 = std::floor(n0);
  const bool pastCentre = m1 > m0 ? m0 >= k0 + 0.5 : m0 <= k0 + 0.5;
  if (pastCentre && inDiamond(m0, n0, k0, r0) && !inDiamond(m1, n1, k0, r0)) plot(k0, r0, 0.0);

  // Pixels whose centre lies strictly between the two ends.
  double kA = std::floor(std::min(m0, m1) - 0.5) + 1.0, kB = std::ceil(std::max(m0, m1) - 0.5);
  kA = std::max(kA, majorLo);
  kB = std::min(kB, majorHi);
  if (xMajor && n1 != n0) {
    // Only the columns where the line is within a row of the band.
    const double slope = (m1 - m0) / (n1 - n0);
    const double ma = m0 + (minorLo - 1.0 - n0) * slope, mb = m0 + (minorHi + 1.0 - n0) * slope;
    kA = std::max(kA, std::floor(std::min(ma, mb)) - 1.0);
    kB = std::min(kB, std::ceil(std::max(ma, mb)) + 1.0);
  }
  if (!(kA < kB)) return;
  for (int32_t k = int32_t(kA); k < int32_t(kB); ++k) {
    const double t = (double(k) + 0.5 - m0) / (m1 - m0);
    const double r = std::floor(n0 + t * (n1 - n0));
    if (inDiamond(m1, n1, double(k), r)) continue;  // the segment ends inside this pixel's diamond
    plot(double(k), r, t);
  }
}

// Repeats a 4-byte pattern over n bytes (n a multiple of the pixel size).
void fillPattern(uint8_t* p, size_t n, uint32_t pattern) {
  uint8_t block[64];
  for (int i = 0; i < 64; i += 4) std::memcpy(block + i, &pattern, 4);
  for (; n >= 64; n -= 64, p += 64) std::memcpy(p, block, 64);
  std::memcpy(p, block, n);
}

void fillRows(const DrawCommand& c, int32_t rowBegin, int32_t rowEnd) {
  if (c.kind == CMD_COPY) {
    copyRows(c, rowBegin, rowEnd);
    return;
  }
  const Rect& r = c.scissor;
  const size_t width = size_t(r.right - r.left);
  const int32_t y0 = std::max(r.top, rowBegin), y1 = std::min(r.bottom, rowEnd);
  if (c.kind == CMD_CLEARDEPTH) {
    uint32_t bits;
    std::memcpy(&bits, &c.clearValue, 4);
    for (int32_t y = y0; y < y1; ++y)
      fillPattern(reinterpret_cast<uint8_t*>(c.depth.values + int64_t(y) * c.depth.pitch + r.left), width * 4, bits);
    return;
  }
  const int32_t bpp = raster_BytesPerPixel(c.target.format);
  uint32_t pattern = c.fillValue;
  if (bpp == 1) pattern = (pattern & 0xFF) * 0x01010101u;
  if (bpp == 2) pattern = (pattern & 0xFFFF) * 0x00010001u;
  for (int32_t y = y0; y < y1; ++y)
    fillPattern(c.target.pixels + int64_t(y) * c.target.pitch + int64_t(r.left) * bpp, width * size_t(bpp), pattern);
}


// Rows a line can touch, within its scissor.
void lineRows(const DrawCommand& c, const LineSetup& l, int32_t& first, int32_t& end) {
  const double lo = std::floor(std::min(l.y0, l.y1)) - 1.0, hi = std::floor(std::max(l.y0, l.y1)) + 2.0;
  first = int32_t(std::clamp(lo, double(c.scissor.top), double(c.scissor.bottom)));
  end = int32_t(std::clamp(hi, double(c.scissor.top), double(c.scissor.bottom)));
}

// Adds an item to the strips of rows [rowBegin, rowEnd), with its estimated
// cost per row (about one per pixel drawn).
void addItem(Queue& q, uint32_t item, int32_t rowBegin, int32_t rowEnd, float rowCost) {
  if (rowBegin >= rowEnd) return;
  const uint32_t last = uint32_t(rowEnd - 1) / kBandRows;
  for (uint32_t b = uint32_t(rowBegin) / kBandRows; b <= last; ++b) {
    q.bins[b].push_back(item);
    const int32_t y0 = int32_t(b) * kBandRows;
    q.binCost[b] += rowCost * float(std::min(rowEnd, y0 + kBandRows) - std::max(rowBegin, y0));
  }
}

// Two passes pay when the run's triangles cover the strip several times
// over: the colour pass then shades about one fragment per pixel instead of
// every fragment that passes the depth test at its turn.
constexpr float kTwoPassCover = 3.0f;

// Most batches one strip is drawn through at once: the batch it was taken
// in and those after it.
constexpr uint32_t kMaxStripBatches = 16;

// Room of each drawing thread for the spans of a two-pass run (three
// numbers per row walked), and the most one triangle can add (a triangle
// cut at the guard band walks each row once per part). A run whose spans
// would not fit is ended early: where a run ends changes no pixel.
constexpr size_t kRunSpanRoom = size_t(3) * kBandRows * 4096;
constexpr size_t kTriSpanRoom = size_t(3) * kBandRows * kMaxSetups;

std::vector<int32_t>& runSpanBuffer() {
  thread_local std::vector<int32_t> buffer;
  if (buffer.capacity() < kRunSpanRoom) buffer.reserve(kRunSpanRoom);
  return buffer;
}

// Takes strip b of q for the calling thread; false when another thread has.
bool takeStrip(Queue& q, uint32_t b) {
  uint32_t expected = 0;
  return std::atomic_ref<uint32_t>(q.stripTaken[b]).compare_exchange_strong(expected, 1, std::memory_order_acq_rel);
}

// The items of one strip through the batches a thread draws it in, in
// order: item j of the strip's list in batch qs[i] is at position (i, j).
struct StripItems {
  Queue* const* qs;
  uint32_t count;
  uint32_t strip;
  struct Pos {
    uint32_t q;
    size_t j;
    bool operator!=(const Pos& o) const { return q != o.q || j != o.j; }
  };
  // The position itself, or the next one that holds an item (the end is
  // {count, 0}).
  Pos settle(Pos p) const {
    while (p.q < count && p.j >= qs[p.q]->bins[strip].size()) p = Pos{p.q + 1, 0};
    return p;
  }
  Pos next(Pos p) const { return settle(Pos{p.q, p.j + 1}); }
  Pos end() const { return Pos{count, 0}; }
  Queue& queue(Pos p) const { return *qs[p.q]; }
  uint32_t item(Pos p) const { return qs[p.q]->bins[strip][p.j]; }
};

// The run of triangles from p on that a strip draws alike: consecutive
// triangles of two-pass draws into one target and one depth buffer, or the
// one triangle at p. Its end, and whether it is drawn in two passes (the
// triangles cover rows [y0, y1) at least kTwoPassCover times).
StripItems::Pos twoPassRun(const StripItems& s, StripItems::Pos p, int32_t y0, int32_t y1, bool& twoPass) {
  twoPass = false;
  const Queue& q0 = s.queue(p);
  const DrawCommand& first = q0.cmds[q0.tris[s.item(p) & ~kItemKind].cmd];
  if (!first.twoPass) return s.next(p);
  float area = 0;
  size_t n = 0;
  StripItems::Pos k = p;
  for (; k != s.end() && (s.item(k) & kItemKind) == kItemTri; k = s.next(k), ++n) {
    const Queue& q = s.queue(k);
    const RawTri& t = q.tris[s.item(k) & ~kItemKind];
    const DrawCommand& c = q.cmds[t.cmd];
    if (&c != &first &&
        (!c.twoPass || c.target.pixels != first.target.pixels || c.target.pitch != first.target.pitch ||
         c.target.format != first.target.format || c.depth.values != first.depth.values ||
         c.depth.pitch != first.depth.pitch))
      break;
    area += t.rowArea * float(std::min(t.ymax, y1) - std::max(t.ymin, y0));
  }
  twoPass = n >= 2 && area >= kTwoPassCover * float(first.scissor.right - first.scissor.left) * float(y1 - y0);
  return k;
}

// Draws one triangle's rows of a strip in one pass (see SpanPass), setting
// it up here when its chunk's set-up is not stored yet.
void drawStripTriangle(Queue& q, uint32_t index, int32_t y0, int32_t y1, int32_t pass, RunSpans& spans) {
  const RawTri& raw = q.tris[index];
  const DrawCommand& c = q.cmds[raw.cmd];
  auto walk = [&](const TriSetup& t) {
    for (int32_t y = std::max(t.ymin, y0), end = std::min(t.ymax, y1); y < end; ++y) drawTriangleRow(c, t, y, pass, spans);
  };
  if (std::atomic_ref<uint32_t>(q.setupDone[index / kSetupChunk]).load(std::memory_order_acquire) != 0) {
    const uint32_t count = q.setupCount[index];
    if (count == 0) return;
    if (count == 1) {
      walk(q.setups[index]);
      return;
    }
  }
  TriSetup setups[kMaxSetups];
  const int n = setupTriangle(c, raw, setups);
  for (int k = 0; k < n; ++k) walk(setups[k]);
}

// Draws the items of strip b from p to the end of s.
void drawStripItems(const StripItems& s, StripItems::Pos p, uint32_t b) {
  const int32_t y0 = int32_t(b) * kBandRows, y1 = y0 + kBandRows;
  RunSpans spans{runSpanBuffer()};
  while (p != s.end()) {
    Queue& q = s.queue(p);
    const uint32_t item = s.item(p);
    const uint32_t index = item & ~kItemKind;
    switch (item & kItemKind) {
      case kItemTri: {
        bool twoPass;
        StripItems::Pos end = twoPassRun(s, p, y0, y1, twoPass);
        if (twoPass) {
          spans.bounds.clear();
          for (StripItems::Pos k = p; k != end; k = s.next(k)) {
            if (spans.bounds.capacity() - spans.bounds.size() < kTriSpanRoom) {
              end = k;  // the rest starts a run of its own
              break;
            }
            drawStripTriangle(s.queue(k), s.item(k) & ~kItemKind, y0, y1, PASS_DEPTH, spans);
          }
          spans.next = 0;
          for (StripItems::Pos k = p; k != end; k = s.next(k))
            drawStripTriangle(s.queue(k), s.item(k) & ~kItemKind, y0, y1, PASS_COLOUR, spans);
        } else {
          for (StripItems::Pos k = p; k != end; k = s.next(k))
            drawStripTriangle(s.queue(k), s.item(k) & ~kItemKind, y0, y1, PASS_ALL, spans);
        }
        p = end;
        continue;
      }
      case kItemLine: {
        const LineSetup& l = q.lines[index];
        drawLine(q.cmds[l.cmd], l, y0, y1);
        break;
      }
      default:
        fillRows(q.cmds[index], y0, y1);
        break;
    }
    p = s.next(p);
  }
}

}  // namespace

// Whether batch q is sorted into strips, binning it here when no thread has
// begun to; false while another thread is at it (the strip is then left to
// the threads that join q rather than waited for).
bool sortedIntoStrips(Queue& q) {
  if (!q.binState) return false;
  uint32_t state = q.binState->load(std::memory_order_acquire);
  if (state == kQueueBinned) return true;
  if (state != kQueueUnbinned || !q.binState->compare_exchange_strong(state, kQueueBinning, std::memory_order_acquire))
    return false;
  binQueue(q);
  q.binState->store(kQueueBinned, std::memory_order_release);
  q.binState->notify_all();
  return true;
}

void binQueue(Queue& q) {
  int32_t rows = 0;
  for (const DrawCommand& c : q.cmds) rows = std::max(rows, c.scissor.bottom);
  q.binCount = uint32_t(rows + kBandRows - 1) / kBandRows;
  // Each grown on its own: the pool may have made room for the strip lists
  // before binning.
  if (q.bins.size() < q.binCount) q.bins.resize(q.binCount);
  if (q.binCost.size() < q.binCount) q.binCost.resize(q.binCount);
  if (q.binOrder.size() < q.binCount) q.binOrder.resize(q.binCount);
  if (q.stripTaken.size() < q.binCount) q.stripTaken.resize(q.binCount);
  for (uint32_t b = 0; b < q.binCount; ++b) {
    q.bins[b].clear();
    q.binCost[b] = 0.0f;
    q.stripTaken[b] = 0;
  }
  // A row of a triangle costs its pixels and a walk of its edges; fills
  // write many pixels a row at a time.
  constexpr float kRowWalk = 16.0f, kFillPerPixel = 1.0f / 8.0f, kLineRow = 8.0f;
  for (uint32_t k = 0; k < q.cmds.size(); ++k) {
    const DrawCommand& c = q.cmds[k];
    if (c.kind != CMD_DRAW) {
      addItem(q, kItemFill | k, c.scissor.top, c.scissor.bottom,
              float(c.scissor.right - c.scissor.left) * kFillPerPixel);
      continue;
    }
    for (uint32_t i = c.firstTri; i < c.endTri; ++i)
      addItem(q, kItemTri | i, q.tris[i].ymin, q.tris[i].ymax, q.tris[i].rowArea + kRowWalk);
    for (uint32_t i = c.firstLine; i < c.endLine; ++i) {
      int32_t first, end;
      lineRows(c, q.lines[i], first, end);
      addItem(q, kItemLine | i, first, end, kLineRow);
    }
  }
  // Threads take the strips dearest first, so that the last strips taken,
  // which the flush waits for while other threads run out of work, are the
  // cheapest. Each strip draws only its own rows, so the order changes no
  // pixel.
  for (uint32_t b = 0; b < q.binCount; ++b) q.binOrder[b] = b;
  std::sort(q.binOrder.begin(), q.binOrder.begin() + q.binCount, [&q](uint32_t a, uint32_t b) {
    return q.binCost[a] != q.binCost[b] ? q.binCost[a] > q.binCost[b] : a < b;
  });
  if (q.setups.size() < q.tris.size()) {
    q.setups.resize(q.tris.size());
    q.setupCount.resize(q.tris.size());
  }
  const size_t chunks = (q.tris.size() + kSetupChunk - 1) / kSetupChunk;
  if (q.setupDone.size() < chunks) q.setupDone.resize(chunks);
  std::fill(q.setupDone.begin(), q.setupDone.begin() + chunks, 0u);
  q.nextSetupChunk.store(0);
}

void runBins(Queue& q) {
  // Set-up: chunks of triangles, taken by whichever thread comes. A thread
  // that finds none left goes on to the strips without waiting for the
  // chunks others are still working on: set-up is a pure function of the
  // queued triangle, so a strip sets up a triangle of such a chunk itself
  // and gets the same record.
  const uint32_t triCount = uint32_t(q.tris.size());
  const uint32_t chunks = (triCount + kSetupChunk - 1) / kSetupChunk;
  for (;;) {
    const uint32_t chunk = q.nextSetupChunk.fetch_add(1);
    if (chunk >= chunks) break;
    const uint32_t end = std::min(triCount, (chunk + 1) * kSetupChunk);
    for (uint32_t i = chunk * kSetupChunk; i < end; ++i) {
      const RawTri& raw = q.tris[i];
      TriSetup setups[kMaxSetups];
      const int n = setupTriangle(q.cmds[raw.cmd], raw, setups);
      q.setupCount[i] = uint8_t(n);
      if (n == 1) q.setups[i] = setups[0];
    }
    std::atomic_ref<uint32_t>(q.setupDone[chunk]).store(1, std::memory_order_release);
  }

  for (;;) {
    const uint32_t taken = q.nextBin.fetch_add(1);
    if (taken >= q.binCount) return;
    const uint32_t b = q.binOrder[taken];
    // Taken already by a thread that drew it on from a batch before.
    if (!takeStrip(q, b)) continue;
    waitStripTurn(q, b);
    // The same strip of the batches already handed over after this one,
    // while nobody has taken it there: their items follow this batch's,
    // and the strip is counted drawn in each of them at the end. A batch
    // handed over while the strip is drawn is taken on afterwards.
    Queue* qs[kMaxStripBatches];
    qs[0] = &q;
    uint32_t count = 1;
    StripItems::Pos from{0, 0};
    for (bool first = true;; first = false) {
      const uint32_t before = count;
      for (Queue* n = qs[count - 1]->later.load(std::memory_order_acquire);
           n && count < kMaxStripBatches && sortedIntoStrips(*n) && b < n->binCount && takeStrip(*n, b);
           n = n->later.load(std::memory_order_acquire))
        qs[count++] = n;
      if (!first && count == before) break;
      const StripItems items{qs, count, b};
      drawStripItems(items, items.settle(from), b);
      if (count == kMaxStripBatches) break;
      from = StripItems::Pos{count, 0};
    }

    stripDrawn(*qs[count - 1], b);
  }
}

void prepareDrawingThread() { runSpanBuffer(); }

}  // namespace raster

uint32_t raster_PackColour(RASTER_FORMAT format, uint32_t c) {
  uint8_t b[4] = {0, 0, 0, 0};
  switch (format) {
    case RASTER_FORMAT_RGB565: raster::Fmt<RASTER_FORMAT_RGB565>::store(b, c); break;
    case RASTER_FORMAT_XRGB1555: raster::Fmt<RASTER_FORMAT_XRGB1555>::store(b, c); break;
    case RASTER_FORMAT_ARGB1555: raster::Fmt<RASTER_FORMAT_ARGB1555>::store(b, c); break;
    case RASTER_FORMAT_ARGB4444: raster::Fmt<RASTER_FORMAT_ARGB4444>::store(b, c); break;
    case RASTER_FORMAT_XRGB8888: raster::Fmt<RASTER_FORMAT_XRGB8888>::store(b, c); break;
    case RASTER_FORMAT_ARGB8888: raster::Fmt<RASTER_FORMAT_ARGB8888>::store(b, c); break;
    default: return 0;
  }
  return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

uint32_t raster_UnpackColour(RASTER_FORMAT format, uint32_t raw, const uint32_t* palette) {
  const uint8_t b[4] = {uint8_t(raw), uint8_t(raw >> 8), uint8_t(raw >> 16), uint8_t(raw >> 24)};
  switch (format) {
    case RASTER_FORMAT_RGB565: return raster::Fmt<RASTER_FORMAT_RGB565>::load(b, nullptr);
    case RASTER_FORMAT_XRGB1555: return raster::Fmt<RASTER_FORMAT_XRGB1555>::load(b, nullptr);
    case RASTER_FORMAT_ARGB1555: return raster::Fmt<RASTER_FORMAT_ARGB1555>::load(b, nullptr);
    case RASTER_FORMAT_ARGB4444: return raster::Fmt<RASTER_FORMAT_ARGB4444>::load(b, nullptr);
    case RASTER_FORMAT_XRGB8888: return raster::Fmt<RASTER_FORMAT_XRGB8888>::load(b, nullptr);
    case RASTER_FORMAT_ARGB8888: return raster::Fmt<RASTER_FORMAT_ARGB8888>::load(b, nullptr);
    case RASTER_FORMAT_PAL8: return palette ? palette[b[0]] : 0;
    default: return 0;
  }
}
