// The software rasteriser against Mesa's software OpenGL (OSMesa) as the
// yardstick: one frame of 5000 textured, Gouraud-shaded, z-tested triangles
// (a fixed procedural scene) at 640x480 and 1920x1080, point and bilinear
// filtering. Ours draws into a 32-bit target with a float depth buffer, on
// all cores and on one thread; OSMesa draws the same pre-transformed
// triangles into an RGBA byte buffer with a depth buffer.
//
// Each benchmark reports triangles per second (items_per_second) and pixels
// per second ("pixels": the fragments the frame rasterises, that is the
// summed area of its triangles, before the depth test). After the runs the
// ratio of the frame times, ours / OSMesa, is printed per resolution: below 1
// means ours is faster.
//
// Before the runs the two drawings of one frame are compared: coverage
// (pixels whose depth was written) and colour. A large coverage difference
// means the two are not drawing the same scene and prints a warning.
//
// Recorded frames (see "Recorded frames" below: a race frame drawn through
// the engine, files from kt_view --record, the synthetic scene in the
// game's states) are replayed through both the same way, with the heap
// allocations of our replay counted (target 0).
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/osmesa.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Host/Display/HostDisplay.h"
#include "Host/Display/HostDisplayTest.h"
#include "Host/Display/Raster/HostRaster.h"
#include "Host/Display/Raster/RasterRecord.h"
#include "bench/support/AllocationCount.h"
#include "bench/support/RatioReporter.h"

// bench_RasterRaceFrame.cpp: one race frame drawn through the engine and
// recorded at the rasteriser.
bool bench_RecordRaceFrame(int width, int height, RasterRecording* out, std::string* error);

namespace {

constexpr int kTriangles = 5000;
constexpr int kTextureSize = 256;

// The scene is laid out on a 640x480 screen and scaled to the target size,
// so both resolutions draw the same picture.
constexpr float kBaseWidth = 640.0f;
constexpr float kBaseHeight = 480.0f;

// Small deterministic generator, so the scene is the same on every machine.
struct Lcg {
  uint32_t state;
  uint32_t next() {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
  }
  float unit() { return float(next()) * (1.0f / 16777216.0f); }  // [0, 1)
  float range(float lo, float hi) { return lo + (hi - lo) * unit(); }
};

// 256x256 0xAARRGGBB texels: a checker board under colour gradients with a
// little noise, opaque, so both filters have edges and ramps to sample.
const std::vector<uint32_t>& textureTexels() {
  static const std::vector<uint32_t> texels = [] {
    std::vector<uint32_t> t(size_t(kTextureSize) * kTextureSize);
    Lcg rng{12345u};
    for (int y = 0; y < kTextureSize; ++y)
      for (int x = 0; x < kTextureSize; ++x) {
        const bool light = ((x >> 5) ^ (y >> 5)) & 1;
        const uint32_t noise = rng.next() & 31u;
        const uint32_t r = std::min<uint32_t>(255u, (light ? 160u : 40u) + uint32_t(x) / 4u + noise);
        const uint32_t g = std::min<uint32_t>(255u, (light ? 150u : 50u) + uint32_t(y) / 4u + noise);
        const uint32_t b = std::min<uint32_t>(255u, (light ? 90u : 120u) + uint32_t(x ^ y) / 8u + noise);
        t[size_t(y) * kTextureSize + size_t(x)] = 0xFF000000u | r << 16 | g << 8 | b;
      }
    return t;
  }();
  return texels;
}

struct Scene {
  int width = 0, height = 0;
  std::vector<RASTER_VERTEX> vertices;  // triangle list, 3 per triangle
  double fragments = 0;                 // summed triangle area in pixels
};

double triangleArea(const RASTER_VERTEX& a, const RASTER_VERTEX& b, const RASTER_VERTEX& c) {
  return 0.5 * std::fabs(double(b.x - a.x) * double(c.y - a.y) - double(c.x - a.x) * double(b.y - a.y));
}

// A field of overlapping quads (two triangles each) in random depth order:
// sizes from a few pixels to about 50 (skewed toward small, as in a race
// frame), rotated and stretched, each a plane leaning away from the viewer
// (rhw falls from one side to the other, z = 1 - 0.95 rhw as a projection
// gives), texel density about 0.5 to 2 texels per pixel at 640x480, wrapping
// texture coordinates and a colour per vertex. Vertices are kept on screen,
// so the summed area is the number of fragments rasterised.
Scene makeScene(int width, int height) {
  Scene s;
  s.width = width;
  s.height = height;
  s.vertices.reserve(size_t(kTriangles) * 3);
  const float sx = float(width) / kBaseWidth, sy = float(height) / kBaseHeight;
  Lcg rng{0x5EEDu};
  for (int q = 0; q < kTriangles / 2; ++q) {
    const float r = rng.unit();
    const float half = 3.0f + 22.0f * r * r;
    const float ax = half * rng.range(0.5f, 1.5f), ay = half * rng.range(0.5f, 1.5f);
    const float cx = rng.range(0.0f, kBaseWidth), cy = rng.range(0.0f, kBaseHeight);
    const float angle = rng.range(0.0f, 6.2831853f);
    const float ca = std::cos(angle), sa = std::sin(angle);
    const float rhwNear = rng.range(0.08f, 1.0f);
    const float rhwFar = rhwNear * rng.range(0.3f, 1.0f);
    const float density = rng.range(0.5f, 2.0f);
    const float du = 2.0f * ax * density / float(kTextureSize), dv = 2.0f * ay * density / float(kTextureSize);
    const float u0 = rng.range(0.0f, 4.0f), v0 = rng.range(0.0f, 4.0f);
    RASTER_VERTEX corner[4];
    const float cornerX[4] = {-1, 1, 1, -1}, cornerY[4] = {-1, -1, 1, 1};
    for (int k = 0; k < 4; ++k) {
      const float lx = cornerX[k] * ax, ly = cornerY[k] * ay;
      RASTER_VERTEX& v = corner[k];
      v.x = std::clamp(cx + lx * ca - ly * sa, 0.0f, kBaseWidth) * sx;
      v.y = std::clamp(cy + lx * sa + ly * ca, 0.0f, kBaseHeight) * sy;
      v.rhw = cornerY[k] < 0 ? rhwFar : rhwNear;
      v.z = 1.0f - 0.95f * v.rhw;
      v.diffuse = 0xFF000000u | (rng.next() & 0x00FFFFFFu) | 0x00404040u;
      v.specular = 0xFF000000u;
      v.u = u0 + (cornerX[k] > 0 ? du : 0.0f);
      v.v = v0 + (cornerY[k] > 0 ? dv : 0.0f);
    }
    for (int k : {0, 1, 2, 0, 2, 3}) s.vertices.push_back(corner[k]);
    s.fragments += triangleArea(corner[0], corner[1], corner[2]) + triangleArea(corner[0], corner[2], corner[3]);
  }
  return s;
}

const Scene& sceneFor(int width, int height) {
  static std::map<std::pair<int, int>, std::unique_ptr<Scene>> scenes;
  auto& slot = scenes[{width, height}];
  if (!slot) slot = std::make_unique<Scene>(makeScene(width, height));
  return *slot;
}

// ---- Our rasteriser.

struct OursTarget {
  int width, height;
  std::vector<uint32_t> pixels;
  std::vector<float> depth;
  RASTER_SURFACE surface;
  RASTER_DEPTH depthBuffer;
  RASTER_TEXTURE texture;
  RASTER_VIEWPORT viewport;
  RASTER_STATE state;

  OursTarget(int w, int h, bool linear)
      : width(w), height(h), pixels(size_t(w) * size_t(h)), depth(size_t(w) * size_t(h)) {
    surface = RASTER_SURFACE{reinterpret_cast<uint8_t*>(pixels.data()), w, h, w * 4, RASTER_FORMAT_XRGB8888, nullptr};
    depthBuffer = RASTER_DEPTH{depth.data(), w, h, w};
    texture = RASTER_TEXTURE{};
    texture.levelCount = 1;
    texture.levels[0] = RASTER_SURFACE{reinterpret_cast<uint8_t*>(const_cast<uint32_t*>(textureTexels().data())),
                                       kTextureSize, kTextureSize, kTextureSize * 4, RASTER_FORMAT_ARGB8888, nullptr};
    viewport = RASTER_VIEWPORT{0, 0, w, h, 0.0f, 1.0f};
    state = raster_StateDefault();
    state.shade = RASTER_SHADE_GOURAUD;
    state.zEnable = true;
    state.zWrite = true;
    state.zFunc = RASTER_CMP_LESSEQUAL;
    state.addressU = state.addressV = RASTER_ADDRESS_WRAP;
    // MODULATE for colour and alpha, as the fixed-function GL_MODULATE does.
    state.colourOp = RASTER_TEXOP_MODULATE;
    state.colourArg1 = RASTER_TEXARG_TEXTURE;
    state.colourArg2 = RASTER_TEXARG_DIFFUSE;
    state.alphaOp = RASTER_TEXOP_MODULATE;
    state.alphaArg1 = RASTER_TEXARG_TEXTURE;
    state.alphaArg2 = RASTER_TEXARG_DIFFUSE;
    state.minFilter = state.magFilter = linear ? RASTER_FILTER_LINEAR : RASTER_FILTER_POINT;
    state.mipFilter = RASTER_MIPFILTER_NONE;
    state.texture = &texture;
  }

  // Clears colour and depth, draws the scene and waits for it. False when
  // the rasteriser refused the draw.
  bool drawFrame(const Scene& scene) {
    raster_Fill(&surface, nullptr, 0);
    raster_ClearDepth(&depthBuffer, nullptr, 1.0f);
    const int32_t drawn = raster_Draw(&surface, &depthBuffer, &viewport, &state, RASTER_PRIMITIVE_TRIANGLELIST,
                                      scene.vertices.data(), uint32_t(scene.vertices.size()), nullptr, 0, 0);
    raster_Flush();
    return drawn == kTriangles;
  }
};

// ---- OSMesa.

struct GlVertex {
  float position[4];  // x*w, y*w, z*w, w: the divide by w gives back x, y, z
  float texCoord[2];
  uint8_t colour[4];  // R, G, B, A
};

std::vector<GlVertex> glVertices(const Scene& scene) {
  std::vector<GlVertex> out;
  out.reserve(scene.vertices.size());
  for (const RASTER_VERTEX& v : scene.vertices) {
    const float w = 1.0f / v.rhw;
    GlVertex g;
    g.position[0] = v.x * w;
    g.position[1] = v.y * w;
    g.position[2] = v.z * w;
    g.position[3] = w;
    g.texCoord[0] = v.u;
    g.texCoord[1] = v.v;
    g.colour[0] = uint8_t(v.diffuse >> 16);
    g.colour[1] = uint8_t(v.diffuse >> 8);
    g.colour[2] = uint8_t(v.diffuse);
    g.colour[3] = uint8_t(v.diffuse >> 24);
    out.push_back(g);
  }
  return out;
}

// One OSMesa context per resolution, made once and kept for the run.
struct GlTarget {
  int width = 0, height = 0;
  OSMesaContext context = nullptr;
  std::vector<uint8_t> pixels;  // RGBA, row 0 at the top
  std::vector<GlVertex> vertices;
  GLuint texture = 0;

  ~GlTarget() {
    if (context) OSMesaDestroyContext(context);
  }

  bool makeCurrent() { return OSMesaMakeCurrent(context, pixels.data(), GL_UNSIGNED_BYTE, width, height) == GL_TRUE; }

  bool open(int w, int h) {
    width = w;
    height = h;
    pixels.assign(size_t(w) * size_t(h) * 4, 0);
    context = OSMesaCreateContextExt(OSMESA_RGBA, 24, 0, 0, nullptr);
    if (!context || !makeCurrent()) return false;
    OSMesaPixelStore(OSMESA_Y_UP, 0);  // top-left origin, as our targets

    glViewport(0, 0, w, h);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // x, y in pixels from the top left; window z = z. Our pixel centres lie
    // at integer positions, OpenGL's half a pixel further on: the half-pixel
    // shift makes both sample the same points.
    glOrtho(-0.5, double(w) - 0.5, double(h) - 0.5, -0.5, 0.0, -1.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_CULL_FACE);
    glDisable(GL_DITHER);
    glDisable(GL_LIGHTING);
    glShadeModel(GL_SMOOTH);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_TRUE);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);

    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    // 0xAARRGGBB little-endian is B, G, R, A in memory.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kTextureSize, kTextureSize, 0, GL_BGRA, GL_UNSIGNED_BYTE,
                 textureTexels().data());
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glEnable(GL_TEXTURE_2D);

    vertices = glVertices(sceneFor(w, h));
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    glVertexPointer(4, GL_FLOAT, sizeof(GlVertex), vertices.data()->position);
    glTexCoordPointer(2, GL_FLOAT, sizeof(GlVertex), vertices.data()->texCoord);
    glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(GlVertex), vertices.data()->colour);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClearDepth(1.0);
    return glGetError() == GL_NO_ERROR;
  }

  void setFilter(bool linear) {
    const GLint f = linear ? GL_LINEAR : GL_NEAREST;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, f);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, f);
  }

  void drawFrame() {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glDrawArrays(GL_TRIANGLES, 0, GLsizei(vertices.size()));
    glFinish();
  }
};

// Contexts by size; released by main before the program exits.
std::map<std::pair<int, int>, std::unique_ptr<GlTarget>> g_glTargets;

// The current context for a size, or null when OSMesa cannot make one
// (then the reason is printed once).
GlTarget* glTargetFor(int width, int height) {
  auto [it, fresh] = g_glTargets.try_emplace({width, height});
  if (fresh) {
    auto target = std::make_unique<GlTarget>();
    if (target->open(width, height))
      it->second = std::move(target);
    else
      std::printf("OSMesa: no %dx%d context with a depth buffer; the yardstick is skipped\n", width, height);
  }
  GlTarget* target = it->second.get();
  if (target && !target->makeCurrent()) return nullptr;
  return target;
}

// Destroys the contexts while the library is still whole (not from static
// destructors at exit).
void releaseGlTargets() { g_glTargets.clear(); }

// ---- Benchmarks. Arguments: width, height, bilinear (0/1).

void setCounters(benchmark::State& state, const Scene& scene) {
  state.SetItemsProcessed(int64_t(state.iterations()) * kTriangles);
  state.counters["pixels"] = benchmark::Counter(scene.fragments, benchmark::Counter::kIsIterationInvariantRate);
}

void runOurs(benchmark::State& state, uint32_t threads) {
  const int w = int(state.range(0)), h = int(state.range(1));
  const Scene& scene = sceneFor(w, h);
  raster_SetThreadCount(threads);
  OursTarget target(w, h, state.range(2) != 0);
  if (!target.drawFrame(scene)) {
    state.SkipWithError("raster_Draw refused the scene");
    return;
  }
  for (auto _ : state) {
    target.drawFrame(scene);
    benchmark::ClobberMemory();
  }
  setCounters(state, scene);
  state.counters["threads"] = double(raster_GetThreadCount());
  raster_SetThreadCount(0);
}

void BM_RasterFrame(benchmark::State& state) { runOurs(state, 0); }
void BM_RasterFrame_OneThread(benchmark::State& state) { runOurs(state, 1); }

void BM_RasterFrame_OSMesa(benchmark::State& state) {
  const int w = int(state.range(0)), h = int(state.range(1));
  GlTarget* target = glTargetFor(w, h);
  if (!target) {
    state.SkipWithError("OSMesa could not create a context");
    return;
  }
  target->setFilter(state.range(2) != 0);
  target->drawFrame();  // compiles the state's shaders outside the timing
  for (auto _ : state) {
    target->drawFrame();
    benchmark::ClobberMemory();
  }
  setCounters(state, sceneFor(w, h));
}

void frameArgs(benchmark::internal::Benchmark* b) {
  b->ArgNames({"w", "h", "linear"});
  for (const auto& [w, h] : {std::pair{640, 480}, std::pair{1920, 1080}})
    for (int linear : {0, 1}) b->Args({w, h, linear});
  b->Unit(benchmark::kMillisecond)->UseRealTime();
}
BENCHMARK(BM_RasterFrame)->Apply(frameArgs);
BENCHMARK(BM_RasterFrame_OneThread)->Apply(frameArgs);
BENCHMARK(BM_RasterFrame_OSMesa)->Apply(frameArgs);

// ---- Through the display layer, binding one of two textures every 100
// triangles as the engine's batches do (640x480, 32-bit back buffer, point
// filter, no depth buffer). Arguments: threads (0 = all cores).

constexpr int kTrianglesPerBind = 100;

struct FacadeFrame {
  IDirectDraw* dd = nullptr;
  IDirectDraw4* dd4 = nullptr;
  IDirect3D3* d3d = nullptr;
  IDirectDrawSurface4* primary = nullptr;
  IDirectDrawSurface4* back = nullptr;
  IDirect3DDevice3* dev = nullptr;
  IDirect3DViewport3* vp = nullptr;
  IDirectDrawSurface4* surfaces[2] = {};
  IDirect3DTexture2* textures[2] = {};

  template <class T>
  static void release(T*& p) {
    if (p) p->Release();
    p = nullptr;
  }
  ~FacadeFrame() {
    if (dev) dev->SetTexture(0, nullptr);
    for (int i = 0; i < 2; ++i) {
      release(textures[i]);
      release(surfaces[i]);
    }
    release(vp);
    release(dev);
    release(back);
    release(primary);
    release(d3d);
    release(dd4);
    release(dd);
    hostdd_TestReset();
  }

  bool open(DWORD w, DWORD h) {
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    hostdd_TestReset();
    hostdd_TestSetModes({{w, h, 32}});
    if (DirectDrawCreate(nullptr, &dd, nullptr) != DD_OK ||
        dd->QueryInterface(IID_IDirectDraw4, (void**)&dd4) != DD_OK || dd4->SetCooperativeLevel(nullptr, 0x813) != DD_OK ||
        dd4->QueryInterface(IID_IDirect3D3, (void**)&d3d) != DD_OK || dd->SetDisplayMode(w, h, 32) != DD_OK)
      return false;
    DDSURFACEDESC2 d{};
    d.dwSize = sizeof(d);
    d.dwFlags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
    d.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX | DDSCAPS_3DDEVICE;
    d.dwBackBufferCount = 1;
    DDSCAPS2 bc{DDSCAPS_BACKBUFFER, 0, 0, 0};
    if (dd4->CreateSurface(&d, &primary, nullptr) != DD_OK || primary->GetAttachedSurface(&bc, &back) != DD_OK ||
        d3d->CreateDevice(IID_IDirect3DHALDevice, primary, &dev, nullptr) != D3D_OK ||
        d3d->CreateViewport(&vp, nullptr) != D3D_OK || dev->AddViewport(vp) != D3D_OK)
      return false;
    D3DVIEWPORT2 v{sizeof(D3DVIEWPORT2), 0, 0, w, h, 0.0f, 0.0f, float(w), float(h), 0.0f, 1.0f};
    if (vp->SetViewport2(&v) != D3D_OK || dev->SetCurrentViewport(vp) != D3D_OK || dev->SetRenderTarget(back, 0) != D3D_OK)
      return false;
    for (int i = 0; i < 2; ++i) {
      DDSURFACEDESC2 t{};
      t.dwSize = sizeof(t);
      t.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
      t.dwWidth = t.dwHeight = kTextureSize;
      t.ddpfPixelFormat = hostdd_RgbFormat(32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000u);
      t.ddsCaps.dwCaps = DDSCAPS_TEXTURE | DDSCAPS_SYSTEMMEMORY;
      if (dd4->CreateSurface(&t, &surfaces[i], nullptr) != DD_OK ||
          surfaces[i]->Lock(nullptr, &t, DDLOCK_WAIT | DDLOCK_WRITEONLY, nullptr) != DD_OK)
        return false;
      // The second texture is the first with its colours inverted.
      const std::vector<uint32_t>& texels = textureTexels();
      for (int y = 0; y < kTextureSize; ++y)
        for (int x = 0; x < kTextureSize; ++x) {
          const uint32_t texel = texels[size_t(y) * kTextureSize + size_t(x)] ^ (i ? 0x00FFFFFFu : 0u);
          std::memcpy(static_cast<uint8_t*>(t.lpSurface) + size_t(y) * size_t(t.lPitch) + size_t(x) * 4, &texel, 4);
        }
      if (surfaces[i]->Unlock(nullptr) != DD_OK ||
          surfaces[i]->QueryInterface(IID_IDirect3DTexture2, (void**)&textures[i]) != DD_OK)
        return false;
    }
    dev->SetRenderState(D3DRENDERSTATE_ZENABLE, FALSE);
    dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    dev->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    return true;
  }

  bool drawFrame(const Scene& scene) {
    DDBLTFX fx{};
    fx.dwSize = sizeof(fx);
    bool ok = back->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx) == DD_OK &&
              dev->BeginScene() == D3D_OK;
    for (int t = 0; ok && t < kTriangles; t += kTrianglesPerBind) {
      const int n = std::min(kTrianglesPerBind, kTriangles - t);
      ok = dev->SetTexture(0, textures[(t / kTrianglesPerBind) & 1]) == D3D_OK &&
           dev->DrawPrimitive(D3DPT_TRIANGLELIST, D3DFVF_TLVERTEX,
                              const_cast<RASTER_VERTEX*>(&scene.vertices[size_t(t) * 3]), DWORD(n) * 3, 0) == D3D_OK;
    }
    ok = dev->EndScene() == D3D_OK && ok;
    raster_Flush();
    return ok;
  }
};

void BM_RasterFrame_TextureChanges(benchmark::State& state) {
  const Scene& scene = sceneFor(640, 480);
  raster_SetThreadCount(uint32_t(state.range(0)));
  {
    FacadeFrame frame;
    if (!frame.open(640, 480) || !frame.drawFrame(scene)) {
      state.SkipWithError("the display layer refused the set-up or the scene");
    } else {
      for (auto _ : state) {
        frame.drawFrame(scene);
        benchmark::ClobberMemory();
      }
      setCounters(state, scene);
      state.counters["threads"] = double(raster_GetThreadCount());
    }
  }
  raster_SetThreadCount(0);
}
BENCHMARK(BM_RasterFrame_TextureChanges)
    ->ArgName("threads")
    ->Arg(0)
    ->Arg(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// ---- Recorded frames: every draw, fill and clear of a frame with the state,
// textures and vertices it used, replayed through ours and through OSMesa.
// The frames come from the files named in KT_RASTER_RECORDINGS (separated
// by ':', e.g. written by kt_view --record); without any, a race frame is
// drawn through the engine at 640x480 and 1920x1080 and recorded at the
// start (KT_RASTER_SAVE_RECORDINGS=DIR writes those to DIR). Besides them,
// the synthetic scene in the game's states (16 and 32 bits, fog, trilinear,
// texture changes) is replayed the same way.

struct Recorded {
  std::string name;
  RasterRecording rec;
  std::vector<RASTER_TEXTURE> textures;
  uint64_t triangles = 0;
};
std::vector<std::unique_ptr<Recorded>> g_recorded;
double g_maxAllocations = 0;  // heap allocations per replayed frame, the most of any run

uint64_t triangleCount(const RasterRecording& rec) {
  uint64_t n = 0;
  for (const RasterRecordItem& it : rec.items) {
    const uint64_t v = it.vertices.size();
    if (it.kind != RASTER_RECORD_DRAW) continue;
    if (it.primitive == RASTER_PRIMITIVE_TRIANGLELIST) n += v / 3;
    if (it.primitive == RASTER_PRIMITIVE_TRIANGLESTRIP || it.primitive == RASTER_PRIMITIVE_TRIANGLEFAN)
      n += v >= 3 ? v - 2 : 0;
  }
  return n;
}

// The synthetic scene in the states the game draws with: a 16- or 32-bit
// target, vertex fog, trilinear filtering over full mip chains and a
// texture change every 100 triangles (two textures, the second the first
// with its colours inverted), as a recording.
RasterRecording gameStateRecording(int width, int height, RASTER_FORMAT format) {
  RasterRecording rec;
  rec.width = width, rec.height = height, rec.format = format, rec.hasDepth = true;
  const bool sixteen = raster_BytesPerPixel(format) == 2;
  for (int t = 0; t < 2; ++t) {
    RasterRecordTexture tex;
    tex.format = sixteen ? RASTER_FORMAT_RGB565 : RASTER_FORMAT_XRGB8888;
    std::vector<uint32_t> level = textureTexels();
    if (t) for (uint32_t& c : level) c ^= 0x00FFFFFFu;
    for (int side = kTextureSize; side >= 1; side /= 2) {
      RasterRecordTexture::Level l;
      l.width = l.height = side;
      const int bpp = raster_BytesPerPixel(tex.format);
      l.pixels.resize(size_t(side) * size_t(side) * size_t(bpp));
      for (size_t i = 0; i < size_t(side) * size_t(side); ++i) {
        const uint32_t raw = raster_PackColour(tex.format, level[i]);
        std::memcpy(&l.pixels[i * size_t(bpp)], &raw, size_t(bpp));
      }
      tex.levels.push_back(std::move(l));
      if (side == 1) break;
      // The next level: each texel the mean of four.
      const int half = side / 2;
      std::vector<uint32_t> next(size_t(half) * size_t(half));
      for (int y = 0; y < half; ++y)
        for (int x = 0; x < half; ++x) {
          uint32_t out = 0;
          for (int shift = 0; shift < 32; shift += 8) {
            uint32_t sum = 0;
            for (int k = 0; k < 4; ++k) sum += (level[size_t(2 * y + k / 2) * size_t(side) + size_t(2 * x + k % 2)] >> shift) & 255;
            out |= ((sum + 2) / 4) << shift;
          }
          next[size_t(y) * size_t(half) + size_t(x)] = out;
        }
      level = std::move(next);
    }
    rec.textures.push_back(std::move(tex));
  }
  RasterRecordItem fill;
  fill.kind = RASTER_RECORD_FILL;
  fill.rect = RASTER_RECT{0, 0, width, height};
  rec.items.push_back(fill);
  RasterRecordItem clear;
  clear.kind = RASTER_RECORD_CLEAR;
  clear.rect = fill.rect;
  clear.clearValue = 1.0f;
  rec.items.push_back(clear);
  const Scene& scene = sceneFor(width, height);
  RASTER_STATE st = raster_StateDefault();
  st.fogEnable = true;
  st.fogColour = 0x8090A0;
  st.minFilter = st.magFilter = RASTER_FILTER_LINEAR;
  st.mipFilter = RASTER_MIPFILTER_LINEAR;
  for (int t = 0; t < kTriangles; t += kTrianglesPerBind) {
    RasterRecordItem draw;
    draw.kind = RASTER_RECORD_DRAW;
    draw.viewport = RASTER_VIEWPORT{0, 0, width, height, 0.0f, 1.0f};
    draw.state = st;
    draw.texture = (t / kTrianglesPerBind) & 1;
    const int n = std::min(kTrianglesPerBind, kTriangles - t);
    draw.vertices.assign(scene.vertices.begin() + t * 3, scene.vertices.begin() + (t + n) * 3);
    // Fog grows with distance: the fog factor (specular alpha) from rhw.
    for (RASTER_VERTEX& v : draw.vertices) v.specular = uint32_t(std::clamp(v.rhw * 300.0f, 40.0f, 255.0f)) << 24;
    rec.items.push_back(std::move(draw));
  }
  return rec;
}

// False (with the reason printed) when a named file is bad.
bool loadRecordings() {
  if (const char* list = std::getenv("KT_RASTER_RECORDINGS")) {
    std::string paths = list;
    size_t start = 0;
    while (start <= paths.size()) {
      const size_t end = std::min(paths.find(':', start), paths.size());
      const std::string path = paths.substr(start, end - start);
      start = end + 1;
      if (path.empty()) continue;
      auto r = std::make_unique<Recorded>();
      std::string error;
      if (!rasterrec_Read(path.c_str(), &r->rec, &error)) {
        std::printf("recorded frame: %s\n", error.c_str());
        return false;
      }
      r->name = path.substr(path.find_last_of('/') + 1);
      g_recorded.push_back(std::move(r));
    }
  }
  if (g_recorded.empty())
    for (const auto& [w, h] : {std::pair{640, 480}, std::pair{1920, 1080}}) {
      auto r = std::make_unique<Recorded>();
      std::string error;
      if (!bench_RecordRaceFrame(w, h, &r->rec, &error)) {
        std::printf("recorded frame: %s\n", error.c_str());
        return false;
      }
      r->name = "race " + std::to_string(w) + "x" + std::to_string(h);
      if (r->rec.textures.empty()) {
        std::printf("recorded frame: %s binds no texture\n", r->name.c_str());
        return false;
      }
      // KT_RASTER_SAVE_RECORDINGS=DIR keeps them, to replay or look at.
      if (const char* dir = std::getenv("KT_RASTER_SAVE_RECORDINGS")) {
        const std::string path = std::string(dir) + "/race_" + std::to_string(w) + "x" + std::to_string(h) + ".rec";
        if (!rasterrec_Write(r->rec, path.c_str(), &error)) std::printf("recorded frame: %s\n", error.c_str());
      }
      g_recorded.push_back(std::move(r));
    }
  for (const auto& [w, h] : {std::pair{640, 480}, std::pair{1920, 1080}})
    for (RASTER_FORMAT f : {RASTER_FORMAT_RGB565, RASTER_FORMAT_XRGB8888}) {
      auto r = std::make_unique<Recorded>();
      r->rec = gameStateRecording(w, h, f);
      r->name = std::string("game ") + (f == RASTER_FORMAT_RGB565 ? "16" : "32") + "-bit " + std::to_string(w) + "x" +
                std::to_string(h);
      if (const char* dir = std::getenv("KT_RASTER_SAVE_RECORDINGS")) {
        std::string error;
        const std::string path = std::string(dir) + "/game" + (f == RASTER_FORMAT_RGB565 ? "16_" : "32_") +
                                 std::to_string(w) + "x" + std::to_string(h) + ".rec";
        if (!rasterrec_Write(r->rec, path.c_str(), &error)) std::printf("recorded frame: %s\n", error.c_str());
      }
      g_recorded.push_back(std::move(r));
    }
  for (auto& r : g_recorded) {
    r->textures = rasterrec_Textures(r->rec);
    r->triangles = triangleCount(r->rec);
  }
  return true;
}

struct OursReplay {
  const Recorded& r;
  std::vector<uint8_t> pixels;
  std::vector<float> depth;
  RASTER_SURFACE surface;
  RASTER_DEPTH depthBuffer;

  explicit OursReplay(const Recorded& rec) : r(rec) {
    const RasterRecording& f = r.rec;
    pixels.assign(size_t(f.width) * size_t(f.height) * size_t(raster_BytesPerPixel(f.format)), 0);
    depth.assign(size_t(f.width) * size_t(f.height), 1.0f);
    surface = RASTER_SURFACE{pixels.data(), f.width, f.height, f.width * raster_BytesPerPixel(f.format), f.format,
                             nullptr};
    depthBuffer = RASTER_DEPTH{depth.data(), f.width, f.height, f.width};
  }
  uint32_t drawFrame() { return rasterrec_Replay(r.rec, r.textures, &surface, r.rec.hasDepth ? &depthBuffer : nullptr); }
};

GLenum glCompare(RASTER_CMP c) {
  static const GLenum map[] = {GL_NEVER, GL_LESS, GL_EQUAL, GL_LEQUAL, GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
  return map[c];
}

GLenum glBlend(RASTER_BLEND b) {
  static const GLenum map[] = {GL_ZERO,      GL_ONE,           GL_SRC_COLOR, GL_ONE_MINUS_SRC_COLOR,
                               GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_DST_ALPHA, GL_ONE_MINUS_DST_ALPHA,
                               GL_DST_COLOR, GL_ONE_MINUS_DST_COLOR};
  return map[b];
}

// The same frame through OSMesa: a context of the frame's size and pixel
// format, its textures uploaded once, each draw's state set and its
// vertices drawn as arrays.
struct GlReplay {
  struct Vertex {
    float position[4];
    float texCoord[2];
    uint8_t colour[4];
    float fog;
  };
  const Recorded& r;
  OSMesaContext context = nullptr;
  GLenum type = GL_UNSIGNED_BYTE;
  std::vector<uint8_t> pixels;
  std::vector<GLuint> textures;
  std::vector<std::vector<Vertex>> vertices;  // per item

  explicit GlReplay(const Recorded& rec) : r(rec) {}
  ~GlReplay() {
    if (context) OSMesaDestroyContext(context);
  }

  bool makeCurrent() {
    return OSMesaMakeCurrent(context, pixels.data(), type, r.rec.width, r.rec.height) == GL_TRUE;
  }

  bool open() {
    const RasterRecording& f = r.rec;
    const bool sixteen = raster_BytesPerPixel(f.format) == 2;
    type = sixteen ? GL_UNSIGNED_SHORT_5_6_5 : GL_UNSIGNED_BYTE;
    pixels.assign(size_t(f.width) * size_t(f.height) * (sixteen ? 2 : 4), 0);
    context = OSMesaCreateContextExt(sixteen ? OSMESA_RGB_565 : OSMESA_BGRA, 24, 0, 0, nullptr);
    if (!context || !makeCurrent()) return false;
    OSMesaPixelStore(OSMESA_Y_UP, 0);
    glViewport(0, 0, f.width, f.height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-0.5, double(f.width) - 0.5, double(f.height) - 0.5, -0.5, 0.0, -1.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_CULL_FACE);
    glDisable(GL_DITHER);
    glDisable(GL_LIGHTING);
    glEnable(GL_SCISSOR_TEST);
    glProvokingVertex(GL_FIRST_VERTEX_CONVENTION);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
    glFogi(GL_FOG_MODE, GL_LINEAR);
    glFogf(GL_FOG_START, 0.0f);
    glFogf(GL_FOG_END, 1.0f);
    glFogi(GL_FOG_COORD_SRC, GL_FOG_COORD);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    textures.resize(f.textures.size());
    glGenTextures(GLsizei(textures.size()), textures.data());
    std::vector<uint32_t> argb;
    for (size_t t = 0; t < f.textures.size(); ++t) {
      const RasterRecordTexture& tex = f.textures[t];
      glBindTexture(GL_TEXTURE_2D, textures[t]);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, GLint(tex.levels.size()) - 1);
      for (size_t l = 0; l < tex.levels.size(); ++l) {
        const RasterRecordTexture::Level& lv = tex.levels[l];
        const int bpp = raster_BytesPerPixel(tex.format);
        argb.resize(size_t(lv.width) * size_t(lv.height));
        for (size_t i = 0; i < argb.size(); ++i) {
          uint32_t raw = 0;
          std::memcpy(&raw, &lv.pixels[i * size_t(bpp)], size_t(bpp));
          argb[i] = raster_UnpackColour(tex.format, raw, tex.palette.empty() ? nullptr : tex.palette.data());
        }
        glTexImage2D(GL_TEXTURE_2D, GLint(l), GL_RGBA8, lv.width, lv.height, 0, GL_BGRA, GL_UNSIGNED_BYTE,
                     argb.data());
      }
    }
    vertices.resize(f.items.size());
    for (size_t i = 0; i < f.items.size(); ++i) {
      const RasterRecordItem& it = f.items[i];
      const float bias = it.state.zEnable ? float(it.state.zBias) / 65536.0f : 0.0f;
      for (const RASTER_VERTEX& v : it.vertices) {
        const float w = v.rhw != 0 ? 1.0f / v.rhw : 1.0f;
        Vertex g;
        g.position[0] = v.x * w;
        g.position[1] = v.y * w;
        g.position[2] = (v.z - bias) * w;
        g.position[3] = w;
        g.texCoord[0] = v.u;
        g.texCoord[1] = v.v;
        g.colour[0] = uint8_t(v.diffuse >> 16);
        g.colour[1] = uint8_t(v.diffuse >> 8);
        g.colour[2] = uint8_t(v.diffuse);
        g.colour[3] = uint8_t(v.diffuse >> 24);
        g.fog = 1.0f - float(v.specular >> 24) / 255.0f;
        vertices[i].push_back(g);
      }
    }
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    glEnableClientState(GL_FOG_COORD_ARRAY);
    return glGetError() == GL_NO_ERROR;
  }

  void scissor(int x0, int y0, int x1, int y1) {
    const int h = r.rec.height;
    x0 = std::max(x0, 0), y0 = std::max(y0, 0), x1 = std::min(x1, r.rec.width), y1 = std::min(y1, h);
    if (x1 < x0) x1 = x0;
    if (y1 < y0) y1 = y0;
    glScissor(x0, h - y1, x1 - x0, y1 - y0);
  }

  void setState(const RasterRecordItem& it) {
    const RASTER_STATE& s = it.state;
    if (s.zEnable && r.rec.hasDepth) {
      glEnable(GL_DEPTH_TEST);
      glDepthFunc(glCompare(s.zFunc));
      glDepthMask(s.zWrite ? GL_TRUE : GL_FALSE);
    } else {
      glDisable(GL_DEPTH_TEST);
    }
    if (it.flags & RASTER_DRAW_NOCLIP)
      glEnable(GL_DEPTH_CLAMP);
    else
      glDisable(GL_DEPTH_CLAMP);
    if (s.alphaTestEnable) {
      glEnable(GL_ALPHA_TEST);
      glAlphaFunc(glCompare(s.alphaFunc), float(s.alphaRef) / 255.0f);
    } else {
      glDisable(GL_ALPHA_TEST);
    }
    if (s.blendEnable) {
      glEnable(GL_BLEND);
      glBlendFunc(glBlend(s.srcBlend), glBlend(s.destBlend));
    } else {
      glDisable(GL_BLEND);
    }
    if (s.fogEnable) {
      glEnable(GL_FOG);
      const float fog[4] = {float((s.fogColour >> 16) & 255) / 255.0f, float((s.fogColour >> 8) & 255) / 255.0f,
                            float(s.fogColour & 255) / 255.0f, 1.0f};
      glFogfv(GL_FOG_COLOR, fog);
    } else {
      glDisable(GL_FOG);
    }
    glShadeModel(s.shade == RASTER_SHADE_FLAT ? GL_FLAT : GL_SMOOTH);
    if (it.texture < 0) {
      glDisable(GL_TEXTURE_2D);
      return;
    }
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, textures[size_t(it.texture)]);
    const bool minLinear = s.minFilter == RASTER_FILTER_LINEAR;
    GLint minF = minLinear ? GL_LINEAR : GL_NEAREST;
    if (s.mipFilter == RASTER_MIPFILTER_POINT) minF = minLinear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
    if (s.mipFilter == RASTER_MIPFILTER_LINEAR) minF = minLinear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, minF);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, s.magFilter == RASTER_FILTER_LINEAR ? GL_LINEAR : GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, s.addressU == RASTER_ADDRESS_CLAMP ? GL_CLAMP_TO_EDGE : GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, s.addressV == RASTER_ADDRESS_CLAMP ? GL_CLAMP_TO_EDGE : GL_REPEAT);
    // Stage 0 as a combiner: colour and alpha each MODULATE or REPLACE of
    // the texture and the diffuse colour.
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
    auto source = [](RASTER_TEXARG a) { return a == RASTER_TEXARG_TEXTURE ? GL_TEXTURE : GL_PRIMARY_COLOR; };
    auto stage = [&](RASTER_TEXOP op, RASTER_TEXARG a1, RASTER_TEXARG a2, GLenum combine, GLenum src0, GLenum src1) {
      switch (op) {
        case RASTER_TEXOP_MODULATE:
          glTexEnvi(GL_TEXTURE_ENV, combine, GL_MODULATE);
          glTexEnvi(GL_TEXTURE_ENV, src0, source(a1));
          glTexEnvi(GL_TEXTURE_ENV, src1, source(a2));
          break;
        case RASTER_TEXOP_SELECTARG1:
        case RASTER_TEXOP_SELECTARG2:
          glTexEnvi(GL_TEXTURE_ENV, combine, GL_REPLACE);
          glTexEnvi(GL_TEXTURE_ENV, src0, source(op == RASTER_TEXOP_SELECTARG1 ? a1 : a2));
          break;
        default:
          glTexEnvi(GL_TEXTURE_ENV, combine, GL_REPLACE);
          glTexEnvi(GL_TEXTURE_ENV, src0, GL_PRIMARY_COLOR);
          break;
      }
    };
    stage(s.colourOp, s.colourArg1, s.colourArg2, GL_COMBINE_RGB, GL_SOURCE0_RGB, GL_SOURCE1_RGB);
    stage(s.alphaOp, s.alphaArg1, s.alphaArg2, GL_COMBINE_ALPHA, GL_SOURCE0_ALPHA, GL_SOURCE1_ALPHA);
  }

  void drawFrame() {
    const RasterRecording& f = r.rec;
    static const GLenum modes[] = {GL_TRIANGLES, GL_TRIANGLE_STRIP, GL_TRIANGLE_FAN, GL_LINES, GL_LINE_STRIP};
    for (size_t i = 0; i < f.items.size(); ++i) {
      const RasterRecordItem& it = f.items[i];
      switch (it.kind) {
        case RASTER_RECORD_FILL: {
          scissor(it.rect.left, it.rect.top, it.rect.right, it.rect.bottom);
          const uint32_t c = raster_UnpackColour(f.format, it.fillValue, nullptr);
          glClearColor(float((c >> 16) & 255) / 255.0f, float((c >> 8) & 255) / 255.0f, float(c & 255) / 255.0f,
                       float(c >> 24) / 255.0f);
          glClear(GL_COLOR_BUFFER_BIT);
          break;
        }
        case RASTER_RECORD_CLEAR:
          scissor(it.rect.left, it.rect.top, it.rect.right, it.rect.bottom);
          glClearDepth(it.clearValue);
          glDepthMask(GL_TRUE);
          glClear(GL_DEPTH_BUFFER_BIT);
          break;
        case RASTER_RECORD_DRAW: {
          if (vertices[i].empty()) break;
          const RASTER_VIEWPORT& v = it.viewport;
          scissor(v.x, v.y, v.x + v.width, v.y + v.height);
          setState(it);
          const Vertex* p = vertices[i].data();
          glVertexPointer(4, GL_FLOAT, sizeof(Vertex), p->position);
          glTexCoordPointer(2, GL_FLOAT, sizeof(Vertex), p->texCoord);
          glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(Vertex), p->colour);
          glFogCoordPointer(GL_FLOAT, sizeof(Vertex), &p->fog);
          glDrawArrays(modes[it.primitive], 0, GLsizei(vertices[i].size()));
          break;
        }
      }
    }
    glFinish();
  }
};

std::map<size_t, std::unique_ptr<GlReplay>> g_glReplays;

GlReplay* glReplayFor(size_t index) {
  auto [it, fresh] = g_glReplays.try_emplace(index);
  if (fresh) {
    auto replay = std::make_unique<GlReplay>(*g_recorded[index]);
    if (replay->open())
      it->second = std::move(replay);
    else
      std::printf("OSMesa: no context for recorded frame %s; the yardstick is skipped\n",
                  g_recorded[index]->name.c_str());
  }
  GlReplay* replay = it->second.get();
  if (replay && !replay->makeCurrent()) return nullptr;
  return replay;
}

void BM_RecordedFrame(benchmark::State& state, size_t index, uint32_t threads, RASTER_PATH path) {
  if (!raster_SetPath(path)) {
    state.SkipWithError("the processor lacks this path");
    return;
  }
  raster_SetThreadCount(threads);
  OursReplay replay(*g_recorded[index]);
  if (replay.drawFrame() != 0) {
    state.SkipWithError("the rasteriser refused calls of the recorded frame");
    return;
  }
  const uint64_t before = g_allocations.load();
  for (auto _ : state) {
    replay.drawFrame();
    benchmark::ClobberMemory();
  }
  const double allocations = double(g_allocations.load() - before) / double(std::max<int64_t>(1, state.iterations()));
  g_maxAllocations = std::max(g_maxAllocations, allocations);
  state.counters["allocs_per_frame"] = allocations;
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(g_recorded[index]->triangles));
  state.SetLabel(g_recorded[index]->name);
  raster_SetThreadCount(0);
  raster_SetPath(RASTER_PATH_BEST);
}

void BM_RecordedFrame_OSMesa(benchmark::State& state, size_t index) {
  GlReplay* replay = glReplayFor(index);
  if (!replay) {
    state.SkipWithError("OSMesa could not replay the frame");
    return;
  }
  replay->drawFrame();
  for (auto _ : state) {
    replay->drawFrame();
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(g_recorded[index]->triangles));
  state.SetLabel(g_recorded[index]->name);
}

// Coverage of a recorded frame: pixels whose depth differs from 1 (the
// depth both start from) in ours and in OSMesa.
void crossCheckRecorded(size_t index) {
  const Recorded& r = *g_recorded[index];
  raster_SetThreadCount(0);
  OursReplay ours(r);
  if (ours.drawFrame() != 0) std::printf("recorded %s: WARNING: the rasteriser refused calls\n", r.name.c_str());
  GlReplay* gl = glReplayFor(index);
  if (!gl) return;
  glDepthMask(GL_TRUE);
  glClearDepth(1.0);
  glDisable(GL_SCISSOR_TEST);
  glClear(GL_DEPTH_BUFFER_BIT);
  glEnable(GL_SCISSOR_TEST);
  gl->drawFrame();
  const int w = r.rec.width, h = r.rec.height;
  std::vector<float> glDepth(size_t(w) * size_t(h));
  glDisable(GL_SCISSOR_TEST);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glReadPixels(0, 0, w, h, GL_DEPTH_COMPONENT, GL_FLOAT, glDepth.data());
  glEnable(GL_SCISSOR_TEST);
  int64_t coveredOurs = 0, coveredGl = 0, onlyOne = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const bool a = ours.depth[size_t(y) * size_t(w) + size_t(x)] < 0.9999f;
      const bool b = glDepth[size_t(h - 1 - y) * size_t(w) + size_t(x)] < 0.9999f;
      coveredOurs += a, coveredGl += b, onlyOne += a != b;
    }
  std::printf("cross-check recorded %-16s %zu calls, %zu textures, %llu triangles: depth written ours %lld, OSMesa "
              "%lld, by one only %lld (%.2f%%)\n",
              r.name.c_str(), r.rec.items.size(), r.rec.textures.size(), (unsigned long long)r.triangles,
              (long long)coveredOurs, (long long)coveredGl, (long long)onlyOne,
              100.0 * double(onlyOne) / double(std::max<int64_t>(1, std::max(coveredOurs, coveredGl))));
  if (double(onlyOne) > 0.01 * double(std::max(coveredOurs, coveredGl)))
    std::printf("cross-check recorded %s: WARNING: the two rasterisers do not cover the same pixels\n", r.name.c_str());
}

// The recorded frame on every path the processor runs, one thread and all:
// the bytes must be the same.
void crossCheckPaths(size_t index) {
  const Recorded& r = *g_recorded[index];
  std::vector<uint8_t> reference;
  bool same = true;
  int runs = 0;
  for (RASTER_PATH path : {RASTER_PATH_SSE2, RASTER_PATH_AVX2})
    for (uint32_t threads : {1u, 0u}) {
      if (!raster_SetPath(path)) continue;
      raster_SetThreadCount(threads);
      OursReplay replay(r);
      replay.drawFrame();
      if (runs++ == 0)
        reference = replay.pixels;
      else
        same = same && replay.pixels == reference;
    }
  raster_SetPath(RASTER_PATH_BEST);
  raster_SetThreadCount(0);
  std::printf("cross-check recorded %-16s paths and thread counts: %s over %d runs\n", r.name.c_str(),
              same ? "the same bytes" : "WARNING: the bytes differ", runs);
}

// ---- Cross-check: one frame drawn by both, compared pixel by pixel.

void crossCheck(int w, int h, bool linear) {
  const Scene& scene = sceneFor(w, h);
  raster_SetThreadCount(0);
  OursTarget ours(w, h, linear);
  if (!ours.drawFrame(scene)) {
    std::printf("cross-check %dx%d: WARNING: raster_Draw refused the scene\n", w, h);
    return;
  }
  GlTarget* gl = glTargetFor(w, h);
  if (!gl) return;
  gl->setFilter(linear);
  gl->drawFrame();
  std::vector<float> glDepth(size_t(w) * size_t(h));
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glReadPixels(0, 0, w, h, GL_DEPTH_COMPONENT, GL_FLOAT, glDepth.data());  // bottom row first

  // A pixel is covered when its depth was written (cleared to 1, every
  // vertex has z below 0.95).
  int64_t coveredOurs = 0, coveredGl = 0, onlyOne = 0, colourOff = 0, both = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const size_t i = size_t(y) * size_t(w) + size_t(x);
      const bool a = ours.depth[i] < 1.0f;
      const bool b = glDepth[size_t(h - 1 - y) * size_t(w) + size_t(x)] < 1.0f;
      coveredOurs += a;
      coveredGl += b;
      onlyOne += a != b;
      if (a && b) {
        ++both;
        const uint32_t p = ours.pixels[i];
        const uint8_t* q = &gl->pixels[i * 4];
        const int dr = std::abs(int((p >> 16) & 255) - q[0]);
        const int dg = std::abs(int((p >> 8) & 255) - q[1]);
        const int db = std::abs(int(p & 255) - q[2]);
        colourOff += std::max({dr, dg, db}) > 16;
      }
    }
  const double total = double(w) * double(h);
  std::printf("cross-check %4dx%-4d %-8s coverage ours %lld (%.1f%%), OSMesa %lld (%.1f%%), covered by one only %lld; "
              "colour off by more than 16 in %.2f%% of the pixels both cover\n",
              w, h, linear ? "bilinear" : "point", (long long)coveredOurs, 100.0 * double(coveredOurs) / total,
              (long long)coveredGl, 100.0 * double(coveredGl) / total, (long long)onlyOne,
              both ? 100.0 * double(colourOff) / double(both) : 0.0);
  // Edge pixels may fall either way between two fill conventions; more than
  // 1% of the covered area means a different scene.
  if (double(onlyOne) > 0.01 * double(std::max(coveredOurs, coveredGl)))
    std::printf("cross-check %dx%d: WARNING: the two rasterisers do not cover the same pixels\n", w, h);
}

}  // namespace

int main(int argc, char** argv) {
  if (glTargetFor(640, 480))
    std::printf("OSMesa renderer: %s, %s\n", reinterpret_cast<const char*>(glGetString(GL_RENDERER)),
                reinterpret_cast<const char*>(glGetString(GL_VERSION)));
  raster_SetThreadCount(0);
  std::printf("our rasteriser: %u threads; scene: %d triangles, %.0f fragments at 640x480\n", raster_GetThreadCount(),
              kTriangles, sceneFor(640, 480).fragments);
  for (const auto& [w, h] : {std::pair{640, 480}, std::pair{1920, 1080}})
    for (bool linear : {false, true}) crossCheck(w, h, linear);
  if (!loadRecordings()) {
    releaseGlTargets();
    return 1;
  }
  const RASTER_PATH best = raster_GetPath();
  std::printf("pixel stages: %s\n", best == RASTER_PATH_AVX2 ? "AVX2 (eight pixels at a time)" : "SSE2");
  for (size_t i = 0; i < g_recorded.size(); ++i) {
    crossCheckRecorded(i);
    crossCheckPaths(i);
    const std::string n = std::to_string(i);
    benchmark::RegisterBenchmark(("BM_RecordedFrame/" + n).c_str(), BM_RecordedFrame, i, 0u, RASTER_PATH_BEST)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark(("BM_RecordedFrame_OneThread/" + n).c_str(), BM_RecordedFrame, i, 1u,
                                 RASTER_PATH_BEST)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    if (best != RASTER_PATH_SSE2)
      benchmark::RegisterBenchmark(("BM_RecordedFrame_OneThread_SSE2/" + n).c_str(), BM_RecordedFrame, i, 1u,
                                   RASTER_PATH_SSE2)
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
    benchmark::RegisterBenchmark(("BM_RecordedFrame_OSMesa/" + n).c_str(), BM_RecordedFrame_OSMesa, i)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  }

  RatioReporter reporter;
  const bool ok = reporter.RunAll(&argc, argv);
  if (ok) {
    std::printf("\nRatio to OSMesa (time per frame, ours / OSMesa; below 1 means ours is faster):\n");
    for (const auto& [w, h] : {std::pair{640, 480}, std::pair{1920, 1080}})
      for (int linear : {0, 1}) {
        const std::string args = "/w:" + std::to_string(w) + "/h:" + std::to_string(h) +
                                 "/linear:" + std::to_string(linear) + "/real_time";
        const double ours = reporter.ns("BM_RasterFrame" + args);
        const double theirs = reporter.ns("BM_RasterFrame_OSMesa" + args);
        const double one = reporter.ns("BM_RasterFrame_OneThread" + args);
        if (ours <= 0) continue;  // not chosen on the command line, or failed
        const double mpix = sceneFor(w, h).fragments / ours * 1e3;
        std::printf("  %4dx%-4d %-8s ours %7.2f ms (%4.0f ktri/s, %5.0f Mpix/s)", w, h, linear ? "bilinear" : "point",
                    ours * 1e-6, kTriangles / ours * 1e6, mpix);
        if (theirs > 0)
          std::printf("  OSMesa %7.2f ms  ratio %.2f", theirs * 1e-6, ours / theirs);
        else
          std::printf("  OSMesa did not run");
        if (one > 0) std::printf("  one thread %7.2f ms (speed-up %.1f)", one * 1e-6, one / ours);
        std::printf("\n");
      }
    for (size_t i = 0; i < g_recorded.size(); ++i) {
      const std::string n = std::to_string(i);
      const double ours = reporter.ns("BM_RecordedFrame/" + n + "/real_time");
      const double theirs = reporter.ns("BM_RecordedFrame_OSMesa/" + n + "/real_time");
      const double one = reporter.ns("BM_RecordedFrame_OneThread/" + n + "/real_time");
      if (ours <= 0) continue;
      std::printf("  recorded %-16s ours %7.2f ms", g_recorded[i]->name.c_str(), ours * 1e-6);
      if (theirs > 0)
        std::printf("  OSMesa %7.2f ms  ratio %.2f", theirs * 1e-6, ours / theirs);
      else
        std::printf("  OSMesa did not run");
      if (one > 0) std::printf("  one thread %7.2f ms", one * 1e-6);
      const double sse2 = reporter.ns("BM_RecordedFrame_OneThread_SSE2/" + n + "/real_time");
      if (one > 0 && sse2 > 0) std::printf(" (SSE2 %7.2f ms, AVX2 speed-up %.2f)", sse2 * 1e-6, sse2 / one);
      std::printf("\n");
    }
  }
  if (ok) std::printf("  heap allocations per replayed frame in the rasteriser: %.2f (target 0)\n", g_maxAllocations);
  g_glReplays.clear();
  releaseGlTargets();
  return ok ? 0 : 1;
}
