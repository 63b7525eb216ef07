// A 2D frame at 640x480 through the 2D layer and the 2D pass: 1,160 small
// textured quads and 40 texts (1,200 primitives, the layer's capacity),
// filled, drawn by the software rasteriser and presented. Prints the
// frame time against the 2 ms budget and the heap allocations per frame
// (operator new and the memory tree), which must be 0.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <string>
#include <vector>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "Host/Display/HostDisplay.h"
#include "PC/Source/3DEngine/DRender/DRender.h"
#include "PC/Source/3DEngine/DRender/DRenderTexture.h"
#include "PC/Source/3DEngine/GeoDraw/GeoDraw.h"
#include "PC/Source/3DEngine/GeoDraw/GeoDraw2D.h"
#include "PC/Source/Draw/Font.h"
#include "PC/Source/Draw/Image.h"
#include "PC/Source/Draw/gfx.h"
#include "Source/g_font.h"
#include "Source/g_main.h"
#include "bench/support/RatioReporter.h"
#include "tests/support/FontFixture.h"
#include "tests/support/MemoryBudget.h"

namespace {
// Atomic because operator new can be called from any thread, including those of libraries.
std::atomic<long> g_news{0};
}  // namespace

// The replaced global allocation functions pair malloc with free; GCC's
// check cannot see that the two replacements belong together.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(size_t size) {
  ++g_news;
  // malloc(0) may return null, which operator new must not, so an empty request asks for one byte.
  // The standard array form calls this function too and is therefore counted.
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }

namespace {

constexpr int kQuads = 1160;
constexpr int kTexts = 40;
// Stays -1 until BM_Frame2D has finished a run; main prints the value of the last one.
double g_allocationsPerFrame = -1;

struct Scene {
  IDirect3DDevice3* device = nullptr;
  GFX_HANDLE_PC picture{};
  // handle points into the same object, and Open stores the address of font in font_Banks, so a
  // Scene must not be copied or moved.
  GFX_HANDLE_PC* handle = &picture;
  FONT_HANDLE_PC* texts[kTexts] = {};
  std::vector<uint8_t> fontBytes;
  FONT_IMAGE font{};
  bool ready = false;

  bool Open() {
    // The final 0 keeps a driver already set in the environment; otherwise no window is needed. It
    // has to come before the display starts.
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    if (!drender_Init(nullptr, 0) || !drender_InitDisplayMode(640, 480, 0x19)) return false;
    game_Globals.systemScreenWidth = 640;
    game_Globals.systemScreenHeight = 480;
    if (!gfx_InitPlatform() || !font_InitPlatform() || !drender_Get3DDevice(&device)) return false;
    // A 16x16 picture with alpha, made a texture as the layer makes them.
    std::vector<uint8_t> px(16 * 16 * 4);
    for (size_t i = 0; i < px.size(); i += 4) {
      px[i] = uint8_t(i);
      px[i + 1] = 160;
      px[i + 2] = 255;
      // Alpha runs from 128 to 252 and starts over every 32 pixels, so no pixel is fully opaque or
      // fully transparent.
      px[i + 3] = uint8_t(128 + (i & 127));
    }
    Image im{IMAGE_BGRA32, 16, 64, 16, px.data(), nullptr, 0};
    if (!drender_CreateTexture(&picture.texture, &im, nullptr)) return false;
    picture.width = picture.height = 16;
    picture.flags = 1;
    std::vector<FontFixtureGlyph> glyphs;
    for (uint16_t c = 'A'; c <= 'Z'; ++c) glyphs.push_back({c, 0, 9, 1, 2, 14, 12});
    glyphs.push_back({' ', 0, 0, 5, 0, 0, 0});
    // The font is built in memory, so the benchmark needs no font file.
    fontBytes = font_MakeFixture(glyphs, {font_FixturePair('A', 'V', -2)});
    if (!font_Check(fontBytes.data(), uint32_t(fontBytes.size()), &font)) return false;
    font_Banks[0] = &font;
    const uint16_t text[] = {'S', 'T', 'A', 'G', 'E', ' ', 'T', 'I', 'M', 'E', 0};
    for (auto& t : texts)
      if (!font_TextRenderWide(0, text, &t)) return false;
    // Set only after every step has succeeded; a failure leaves it false, and both benchmarks then
    // skip.
    ready = true;
    return true;
  }
  // The layer's side alone: both lists filled, then emptied.
  void Fill(int frame) {
    const GFX_COLOUR white{255, 255, 255, 255};
    for (int i = 0; i < kQuads; ++i) {
      // 624 and 464 are the screen size less the 16-pixel quad, so each quad stays on screen. Quad
      // 20 in frame 0 lies at x 740 % 624 = 116, y 460; each frame shifts x by one.
      const GFX_TEXTURED_PARAMS p{uint16_t(i & 7), 0, int16_t((i * 37 + frame) % 624), int16_t((i * 23) % 464),
                                  16, 16, 0};
      gfx_PolygonTexturedDisplayPlatform(&handle, &p, &white);
    }
    const FONT_COLOUR colour{255, 230, 120, 255};
    for (int i = 0; i < kTexts; ++i) {
      // Four columns 150 apart and ten rows 46 apart: text 39 lies at x 470, y 424.
      FONT_DISPLAY_PLACEMENT place{6, int16_t(20 + (i % 4) * 150), int16_t(10 + (i / 4) * 46), uint16_t(i % 3)};
      font_TextDisplayPlatform(texts[i], &place, &colour);
    }
  }
  void Frame(int frame) {
    drender_ClearBackBuffer(nullptr, 0);
    gd_BeginDraw();
    // The lists must be filled before gd_Draw2D, which draws from them.
    Fill(frame);
    gd_Draw2D();
    gd_EndDraw();
    drender_Flip();
  }
};

Scene& TheScene() {
  // One scene serves both benchmarks and all their repetitions, so setup is not timed. After a
  // failed setup the next call tries again.
  static Scene scene;
  if (!scene.ready && !scene.Open()) std::fprintf(stderr, "bench_2D: cannot set up the display\n");
  return scene;
}

void BM_Frame2D(benchmark::State& state) {
  Scene& scene = TheScene();
  if (!scene.ready) {
    state.SkipWithError("no display");
    return;
  }
  scene.Frame(0);  // warm: first binds and the rasteriser's buffers
  MemoryBudget tree;
  // Read after the warm-up frame and after the budget object exists, so neither is counted.
  const long before = g_news;
  int frame = 0;
  for (auto _ : state) scene.Frame(++frame);
  // Allocations through operator new and those still live in the memory tree are added, then
  // divided by the frames run; the test for 0 avoids a division by zero.
  g_allocationsPerFrame = double(g_news - before + tree.Live()) / double(frame ? frame : 1);
  state.counters["allocs_per_frame"] = g_allocationsPerFrame;
}
BENCHMARK(BM_Frame2D)->Unit(benchmark::kMillisecond)->Repetitions(5);

void BM_Fill2D(benchmark::State& state) {
  Scene& scene = TheScene();
  if (!scene.ready) {
    state.SkipWithError("no display");
    return;
  }
  int frame = 0;
  for (auto _ : state) {
    scene.Fill(++frame);
    // Nothing is drawn here, so the lists must be emptied by hand; otherwise the next iteration
    // would exceed their capacity.
    gfx_ResetPrimBufferPlatform();
    gfx_ResetLineBufferPlatform();
  }
}
BENCHMARK(BM_Fill2D)->Unit(benchmark::kMicrosecond)->Repetitions(5);

}  // namespace

// Keeps every repetition's time per iteration, for the medians.
class MedianReporter : public RatioReporter {
 public:
  std::map<std::string, std::vector<double>> times;
  void ReportRuns(const std::vector<Run>& runs) override {
    // Aggregate rows such as the mean are left out, since they would distort the median. Times
    // arrive as total seconds: 0.5 s over 250 iterations is stored as 2,000,000 ns.
    for (const Run& r : runs)
      if (r.run_type == Run::RT_Iteration && r.iterations > 0 && !r.error_occurred)
        times[r.run_name.function_name].push_back(r.real_accumulated_time * 1e9 / double(r.iterations));
    RatioReporter::ReportRuns(runs);
  }
  double median(const std::string& name) {
    // Sorts a copy, so the recorded order stays. With five repetitions the result is element 2;
    // with an even count it is the upper of the middle two.
    std::vector<double> v = times[name];
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  }
};

int main(int argc, char** argv) {
  MedianReporter reporter;
  if (!reporter.RunAll(&argc, argv)) return 1;
  const double ns = reporter.median("BM_Frame2D");
  const double fill = reporter.median("BM_Fill2D");
  // The median is 0 when a filter left the benchmark out, and its line is then not printed. A
  // frame of 1,500,000 ns prints as 1.500 ms and 0.75 of the budget.
  if (ns > 0)
    std::printf("\n2D frame (%d textured quads, %d texts, 640x480, filled, drawn and presented; median of 5): "
                "%.3f ms, %.2f of the 2 ms budget; %.1f heap allocations per frame\n",
                kQuads, kTexts, ns / 1e6, ns / 2e6, g_allocationsPerFrame);
  if (fill > 0)
    std::printf("of which the 2D layer filling its lists: %.3f ms (%.3f of the budget)\n", fill / 1e6, fill / 2e6);
  return 0;
}
