// ktdisplaydemo: opens the render device in a window and draws a test scene
// through its Direct3D device: a Gouraud sky that also clears the depth, a
// textured checker board turning in perspective and cut by a Gouraud
// triangle, an alpha-blended triangle, fogged ground strips and a line strip.
//
//   ktdisplaydemo [--width W] [--height H] [--depth 16|32] [--frames N]
//                 [--out file.tga]
//
// Without --frames it runs until the window closes or Escape is pressed.
// --out writes the last presented frame (the front buffer) as a 24-bit TGA
// and needs no display: with SDL_VIDEODRIVER=dummy it runs the same.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "Host/Display/HostDisplay.h"
#include "Host/Window/HostWindow.h"
#include "PC/Source/3DEngine/DRender/DRender.h"
#include "PC/Source/3DEngine/DRender/DRenderEnum.h"
#include "PC/Source/Basic/ZPK310_FileHandler.h"
#include "PC/Source/Draw/Image.h"
#include "PC/Source/Draw/_tga.h"
#include "Source/g_Log.h"

namespace {

// Takes the render device through a whole life: command line, window, display mode, texture, a
// loop of frames, an optional capture of the front buffer, and teardown. The window procedure
// talks to the loop through g_reloadTexture and the quit message, so reloading and leaving happen
// between frames. The texture is kept in a global because the exit hook that releases it takes no
// arguments. Once the window exists, a failure sets the result and falls through to the shared
// teardown instead of returning.
const char kClassName[] = "KvollTrenbokDisplayDemo";

struct Options {
  uint32_t width = 640;
  uint32_t height = 480;
  uint32_t depth = 16;
  long frames = -1;  // -1: until closed
  std::string out;
};

// The demo's texture, released by the render device's exit hook.
struct DemoTexture {
  // The checker is written into system and reaches video through Load; source and target are the
  // texture interfaces of these two surfaces.
  IDirectDrawSurface4* system = nullptr;
  IDirectDrawSurface4* video = nullptr;
  IDirect3DTexture2* source = nullptr;
  IDirect3DTexture2* target = nullptr;
};
DemoTexture g_texture;
// Set by windowProc on activation and cleared by the main loop. An activation during window
// creation comes before the texture exists, so the handler may only note it here.
bool g_reloadTexture = false;

// Nulling the pointer makes a second call do nothing.
template <typename T>
void release(T** object) {
  if (*object) (*object)->Release();
  *object = nullptr;
}

// Skips entries that are still null, so a creation that stopped halfway can be cleared here too.
void releaseTexture() {
  release(&g_texture.target);
  release(&g_texture.source);
  release(&g_texture.video);
  release(&g_texture.system);
}

int printLogLine(const char* line) {
  if (line[0]) std::fprintf(stderr, "%s\n", line);
  return 1;
}

void printExitMessage(const char* message) { std::fprintf(stderr, "ktdisplaydemo: %s\n", message); }

LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_KEYDOWN:
      // Destroying the window sends WM_DESTROY, whose handler posts the quit message that ends the
      // main loop.
      if (wParam == VK_ESCAPE) DestroyWindow(window);
      return 0;
    case WM_ACTIVATEAPP:
      // Video-memory surfaces are lost while the application is inactive.
      if (wParam) g_reloadTexture = true;
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcA(window, message, wParam, lParam);
  }
}

// Accepts a whole decimal number from low to high and leaves out untouched otherwise. end == text
// catches text without digits, *end catches a tail as in "640x". A number too big for long comes
// back from strtol as LONG_MAX or LONG_MIN and fails the range check.
bool parseNumber(const char* text, long low, long high, long* out) {
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  if (!end || *end || end == text || value < low || value > high) return false;
  *out = value;
  return true;
}

int usage() {
  std::fprintf(stderr,
               "usage: ktdisplaydemo [--width W] [--height H] [--depth 16|32] [--frames N] "
               "[--out file.tga]\n");
  return 2;
}

// 0 when parsed, else the exit code.
int parseOptions(int argc, char** argv, Options* o) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      usage();
      // main turns this 1 into exit code 0, so asking for help counts as success while wrong usage
      // keeps 2.
      return 1;
    }
    // Every option except help takes a value, so one standing last is refused before its name is
    // looked at.
    if (i + 1 >= argc) return usage();
    const char* value = argv[++i];
    long n = 0;
    if (arg == "--width" && parseNumber(value, 1, 16384, &n)) {
      o->width = static_cast<uint32_t>(n);
    } else if (arg == "--height" && parseNumber(value, 1, 16384, &n)) {
      o->height = static_cast<uint32_t>(n);
    } else if (arg == "--depth" && parseNumber(value, 16, 32, &n) && (n == 16 || n == 32)) {
      o->depth = static_cast<uint32_t>(n);
    } else if (arg == "--frames" && parseNumber(value, 1, 1000000, &n)) {
      o->frames = n;
    } else if (arg == "--out" && value[0]) {
      o->out = value;
    } else {
      // Each test above needs both a known name and a fitting value, so an unknown option and a
      // value out of range both end here.
      std::fprintf(stderr, "ktdisplaydemo: bad option %s %s\n", arg.c_str(), value);
      return usage();
    }
  }
  // Without this, a picture would have to wait for somebody to close the window. The single frame
  // is drawn at time 0.
  if (!o->out.empty() && o->frames < 0) o->frames = 1;
  return 0;
}

// ---- texture ------------------------------------------------------------------

uint32_t maskOf(uint32_t bits, uint32_t shift) {
  // Shifting a 32-bit value by 32 is undefined, hence the case of its own. Six bits at shift 5
  // give 63 << 5 = 0x7E0; a channel without bits gives 0.
  return bits ? ((bits >= 32 ? 0xFFFFFFFFu : (1u << bits) - 1u) << shift) : 0;
}

// Takes 8-bit channels and drops the low bits that do not fit, so no channel of the format may be
// wider than 8. In 5-6-5 with shifts 11, 5 and 0, the colour 250, 220, 60 becomes 31, 55, 7 and
// packs to 0xFEE7; alpha vanishes as it has no bits there.
uint32_t pack(const DRENDER_PIXELFORMAT& f, uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
  auto channel = [](uint32_t v, uint32_t bits, uint32_t shift) {
    return bits ? ((v >> (8 - bits)) << shift) : 0u;
  };
  return channel(r, f.redBits, f.redShift) | channel(g, f.greenBits, f.greenShift) |
         channel(b, f.blueBits, f.blueShift) | channel(a, f.alphaBits, f.alphaShift);
}

// A 32-bit format with alpha if the device has one, else its first 16-bit
// 5-6-5 one; false when neither exists.
bool chooseTextureFormat(DRENDER_PIXELFORMAT* out) {
  DRENDER_PIXELFORMAT* formats = nullptr;
  const uint32_t count = drender_GetTexturePixelFormats(&formats);
  const DRENDER_PIXELFORMAT* pick = nullptr;
  // There is no break, so the last matching 32-bit format wins, whereas the second loop ends as
  // soon as pick is set.
  for (uint32_t i = 0; i < count; ++i)
    if (formats[i].bitsPerPixel == 32 && formats[i].alphaBits == 8) pick = &formats[i];
  for (uint32_t i = 0; !pick && i < count; ++i)
    if (formats[i].bitsPerPixel == 16 && formats[i].greenBits == 6) pick = &formats[i];
  if (!pick) return false;
  *out = *pick;
  return true;
}

// Fills the system-memory surface with the checker board and loads it into
// the video-memory one.
bool fillAndLoad(const DRENDER_PIXELFORMAT& f, uint32_t side) {
  DDSURFACEDESC2 locked{};
  locked.dwSize = sizeof locked;
  HRESULT hr = g_texture.system->Lock(nullptr, &locked, DDLOCK_WAIT | DDLOCK_WRITEONLY, nullptr);
  if (FAILED(hr)) return false;
  const uint32_t bytes = f.bitsPerPixel / 8;
  for (uint32_t y = 0; y < side; ++y) {
    // Rows lie lPitch bytes apart, which can be more than side * bytes, so each row starts from
    // the pitch.
    uint8_t* row = static_cast<uint8_t*>(locked.lpSurface) + size_t(y) * uint32_t(locked.lPitch);
    for (uint32_t x = 0; x < side; ++x) {
      const bool light = ((x / 8) + (y / 8)) % 2 == 0;
      // Marks the first row and column of each 8-texel cell: light cells get 40 darker there in
      // red and green, dark cells 40 brighter in green and blue, which draws a grid.
      const uint32_t edge = (x % 8 == 0 || y % 8 == 0) ? 40 : 0;
      const uint32_t v = light ? pack(f, 255, 250 - edge, 220 - edge, 60)
                               : pack(f, 255, 40, 60 + edge, 160 + edge);
      // Copies the low bytes of v, so a 16-bit format relies on little-endian order.
      std::memcpy(row + size_t(x) * bytes, &v, bytes);
    }
  }
  // The surface must be unlocked before Load can copy from it.
  g_texture.system->Unlock(nullptr);
  return SUCCEEDED(g_texture.target->Load(g_texture.source));
}

// On failure, whatever was already created stays in g_texture for releaseTexture to drop.
// drender_GetDirectDraw needs the display mode opened first.
bool createTexture(const DRENDER_PIXELFORMAT& f, uint32_t side) {
  IDirectDraw4* dd = nullptr;
  if (!drender_GetDirectDraw(&dd)) return false;
  DDSURFACEDESC2 desc{};
  desc.dwSize = sizeof desc;
  desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
  desc.dwWidth = side;
  desc.dwHeight = side;
  DDPIXELFORMAT& pf = desc.ddpfPixelFormat;
  pf.dwSize = sizeof pf;
  // The alpha flag is set only when the format has alpha bits; otherwise the alpha mask below is 0
  // as well.
  pf.dwFlags = DDPF_RGB | (f.alphaBits ? DDPF_ALPHAPIXELS : 0);
  pf.dwRGBBitCount = f.bitsPerPixel;
  pf.dwRBitMask = maskOf(f.redBits, f.redShift);
  pf.dwGBitMask = maskOf(f.greenBits, f.greenShift);
  pf.dwBBitMask = maskOf(f.blueBits, f.blueShift);
  pf.dwRGBAlphaBitMask = maskOf(f.alphaBits, f.alphaShift);
  desc.ddsCaps.dwCaps = DDSCAPS_TEXTURE | DDSCAPS_SYSTEMMEMORY;
  if (FAILED(dd->CreateSurface(&desc, &g_texture.system, nullptr))) return false;
  // The same description serves both surfaces, with only the caps changed, so their size and pixel
  // format agree for Load. ALLOCONLOAD puts off allocating the video memory until that call.
  desc.ddsCaps.dwCaps = DDSCAPS_TEXTURE | DDSCAPS_VIDEOMEMORY | DDSCAPS_ALLOCONLOAD;
  if (FAILED(dd->CreateSurface(&desc, &g_texture.video, nullptr))) return false;
  if (FAILED(g_texture.system->QueryInterface(IID_IDirect3DTexture2,
                                              reinterpret_cast<void**>(&g_texture.source))) ||
      FAILED(g_texture.video->QueryInterface(IID_IDirect3DTexture2,
                                             reinterpret_cast<void**>(&g_texture.target))))
    return false;
  return fillAndLoad(f, side);
}

// ---- scene ------------------------------------------------------------------------

struct Scene {
  IDirect3DDevice3* device;
  float sx, sy;  // the scene is laid out for 640 x 480

  // Makes an already transformed vertex, so x and y are screen pixels and the scaling from 640 x
  // 480 belongs here: at 1280 x 960 the point 320, 240 lands on 640, 480. Depth is not scaled. The
  // default specular has alpha 255, which means no fog, and an rhw of 1 suits flat shapes.
  D3DTLVERTEX v(float x, float y, float z, D3DCOLOR colour, D3DCOLOR specular = 0xFF000000u,
                float u = 0, float t = 0, float rhw = 1) const {
    return D3DTLVERTEX{x * sx, y * sy, z, rhw, colour, specular, u, t};
  }
  void state(D3DRENDERSTATETYPE s, DWORD value) const { device->SetRenderState(s, value); }
  void stage(D3DTEXTURESTAGESTATETYPE s, DWORD value) const {
    device->SetTextureStageState(0, s, value);
  }
  void triangles(std::vector<D3DTLVERTEX> list) const {
    device->DrawPrimitive(D3DPT_TRIANGLELIST, D3DFVF_TLVERTEX, list.data(),
                          static_cast<DWORD>(list.size()), 0);
  }
  // Takes colour and alpha from the vertices alone. Clearing the texture is not enough, since the
  // board leaves the stage modulating with a texture argument.
  void untextured() const {
    device->SetTexture(0, nullptr);
    stage(D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    stage(D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    stage(D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    stage(D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
  }

  // Render states outlast a frame, so the ones changed further down are put back at the start. The
  // order of drawing counts: the background overwrites all depth and must come first, and the
  // blended triangle mixes with what is already on screen, so it follows the board and the opaque
  // triangle. With a null texture the board is drawn plain white.
  void draw(double time, IDirect3DTexture2* texture) const {
    // The board shows its back during half of each turn, which culling would hide.
    state(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
    state(D3DRENDERSTATE_SHADEMODE, D3DSHADE_GOURAUD);
    state(D3DRENDERSTATE_ALPHABLENDENABLE, FALSE);
    state(D3DRENDERSTATE_FOGENABLE, FALSE);
    state(D3DRENDERSTATE_ZENABLE, TRUE);
    state(D3DRENDERSTATE_ZWRITEENABLE, TRUE);
    untextured();

    // Sky and ground make the background: drawn with every depth test
    // passing, they also set the depth of every pixel for the frame.
    const D3DCOLOR top = 0xFF10206Au;
    const D3DCOLOR horizon = 0xFF9CB8E0u;
    state(D3DRENDERSTATE_ZFUNC, D3DCMP_ALWAYS);
    triangles({v(0, 0, 1, top), v(640, 0, 1, top), v(640, 300, 1, horizon), v(0, 0, 1, top),
               v(640, 300, 1, horizon), v(0, 300, 1, horizon)});

    // Ground strips fading into the fog colour with distance: fog alpha 40
    // at the horizon up to 255 (no fog) at the bottom edge.
    state(D3DRENDERSTATE_FOGENABLE, TRUE);
    state(D3DRENDERSTATE_FOGCOLOR, horizon & 0xFFFFFF);
    for (int i = 0; i < 6; ++i) {
      // Six strips of 30 units fill the screen from the horizon at 300 down to 480.
      const float y0 = 300.0f + 30.0f * i;
      const float y1 = y0 + 30.0f;
      // The fog factor travels in the alpha byte of the specular colour. Strip 0 goes from 40 to
      // 40 + 215 / 6 = 75, strip 5 from 219 to 255; the near value of one strip is the far value
      // of the next, so no seam shows.
      const DWORD fogNear = static_cast<DWORD>(40 + 215 * (i + 1) / 6) << 24;
      const DWORD fogFar = static_cast<DWORD>(40 + 215 * i / 6) << 24;
      const D3DCOLOR grass = (i % 2) ? 0xFF2E8B3Au : 0xFF3FA34Du;
      // Depth falls from 0.95 at the horizon to 0.35 at the bottom edge, again equal where two
      // strips meet.
      const float zNear = 0.95f - 0.1f * (i + 1);
      const float zFar = 0.95f - 0.1f * i;
      triangles({v(0, y0, zFar, grass, fogFar), v(640, y0, zFar, grass, fogFar),
                 v(640, y1, zNear, grass, fogNear), v(0, y0, zFar, grass, fogFar),
                 v(640, y1, zNear, grass, fogNear), v(0, y1, zNear, grass, fogNear)});
    }
    state(D3DRENDERSTATE_FOGENABLE, FALSE);
    // From here on depth decides what is seen, measured against the values the background has just
    // written.
    state(D3DRENDERSTATE_ZFUNC, D3DCMP_LESSEQUAL);

    // Checker board: a square turning about its upright axis, projected with
    // perspective from a camera at the origin looking along +z (focal length
    // 400 scene units, centre of view at 320, 240), textured with perspective.
    // Its depth value 1 - 1/z is linear in the reciprocal w, as the rasteriser
    // interpolates it; at the board's upright centre line it is 0.5, where it
    // cuts through the triangle below.
    if (texture) {
      device->SetTexture(0, texture);
      stage(D3DTSS_COLOROP, D3DTOP_MODULATE);
      stage(D3DTSS_COLORARG1, D3DTA_TEXTURE);
      stage(D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    }
    const float focal = 400.0f;
    const float centreZ = 2.0f;
    // Runs the projection backwards so that the board's centre appears at 240, 200: x is -80 * 2 /
    // 400 = -0.4 and y is 40 * 2 / 400 = 0.2. Projected again, 320 + 400 * -0.4 / 2 gives 240.
    const float centreX = (240.0f - 320.0f) * centreZ / focal;
    const float centreY = (240.0f - 200.0f) * centreZ / focal;
    const float half = 0.7f;
    // Starts at a slant of 0.7 radians, so even a single frame shows perspective; a full turn
    // takes about 10.5 seconds.
    const float angle = static_cast<float>(0.7 + time * 0.6);
    const float c = std::cos(angle), s = std::sin(angle);
    auto corner = [&](float across, float up, float u, float t) {
      const float x = centreX + half * across * c;
      const float y = centreY + half * up;
      // Stays between 1.3 and 2.7, so the division below cannot meet zero, and the depth stays
      // between about 0.23 and 0.63.
      const float z = centreZ + half * across * s;
      const float rhw = 1.0f / z;
      // Screen y grows downwards while the board's y grows upwards, hence the minus. Passing rhw
      // is what makes the texture follow the perspective.
      return v(320.0f + focal * x * rhw, 240.0f - focal * y * rhw, 1.0f - rhw, 0xFFFFFFFFu,
               0xFF000000u, u, t, rhw);
    };
    const D3DTLVERTEX a = corner(-1, 1, 0, 0), b = corner(1, 1, 2, 0), d = corner(1, -1, 2, 2),
                      e = corner(-1, -1, 0, 2);
    triangles({a, b, d, a, d, e});
    // Puts the stage back, or the shapes that follow would be modulated with the checker.
    untextured();

    // A Gouraud triangle at depth 0.5.
    triangles({v(200, 60, 0.5f, 0xFFFF2020u), v(470, 230, 0.5f, 0xFF20FF20u),
               v(230, 360, 0.5f, 0xFF2020FFu)});

    // An alpha-blended triangle in front of everything.
    state(D3DRENDERSTATE_ALPHABLENDENABLE, TRUE);
    // Mixes by the vertex alpha: 0x90 is 144 of 255, so about 56 percent of that corner's colour
    // over 44 percent of what lies behind.
    state(D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA);
    state(D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA);
    // Swings 40 units to either side, which takes the rightmost corner from 600 to the screen edge
    // at 640 at most.
    const float shift = static_cast<float>(40.0 * std::sin(time));
    triangles({v(380 + shift, 120, 0.1f, 0x90FFA020u), v(600 + shift, 160, 0.1f, 0x40FFFFFFu),
               v(450 + shift, 330, 0.1f, 0xC0FF4000u)});
    state(D3DRENDERSTATE_ALPHABLENDENABLE, FALSE);

    // A line strip: a wave across the screen.
    std::vector<D3DTLVERTEX> wave;
    // 65 points, 10 units apart, span the full width from 0 to 640, with y between 420 and 460.
    for (int i = 0; i <= 64; ++i) {
      const float x = 10.0f * i;
      const float y =
          440.0f + 20.0f * std::sin(static_cast<float>(i) * 0.4f + static_cast<float>(time) * 2.0f);
      wave.push_back(v(x, y, 0.05f, 0xFFFFFF40u));
    }
    device->DrawPrimitive(D3DPT_LINESTRIP, D3DFVF_TLVERTEX, wave.data(),
                          static_cast<DWORD>(wave.size()), 0);
  }
};

// ---- writing the frame -------------------------------------------------------------

uint8_t expand(uint32_t value, uint32_t bits) {
  // A channel the format lacks reads as 0.
  if (bits == 0) return 0;
  if (bits >= 8) return static_cast<uint8_t>(value >> (bits - 8));
  // Moves the bits to the top and repeats them below, so that full scale becomes 255: the 5-bit
  // value 31 gives 248 | 7 = 255, and 16 gives 128 | 4 = 132. The second repeat matters for
  // channels of three bits or fewer.
  uint32_t v = value << (8 - bits);
  v |= v >> bits;
  return static_cast<uint8_t>(v | (v >> (2 * bits)));
}

// Copies the picture into rows of its own while the buffer is locked, unlocks it, and only then
// writes the file.
bool writeFrontBuffer(const std::string& path) {
  DRENDER_SCREEN screen{};
  if (!drender_LockFrontBuffer(&screen)) return false;
  const uint32_t bytes = screen.bitsPerPixel / 8;
  // An unusable format is only noted here, because returning at once would leave the front buffer
  // locked.
  bool ok = screen.pixels && (bytes == 2 || bytes == 4);
  std::vector<uint8_t> bgr;
  if (ok) {
    bgr.resize(size_t(screen.width) * screen.height * 3);
    for (uint32_t y = 0; y < screen.height; ++y) {
      const uint8_t* row = screen.pixels + size_t(y) * screen.pitch;
      uint8_t* out = &bgr[size_t(y) * screen.width * 3];
      for (uint32_t x = 0; x < screen.width; ++x) {
        // Starts at zero because a 16-bit pixel fills just two of the four bytes.
        uint32_t p = 0;
        std::memcpy(&p, row + size_t(x) * bytes, bytes);
        auto channel = [p](uint32_t bits, uint32_t shift) {
          return expand((p >> shift) & ((1u << bits) - 1u), bits);
        };
        // Blue goes first, the byte order IMAGE_BGR24 asks for.
        out[x * 3 + 0] = channel(screen.blueBits, screen.blueShift);
        out[x * 3 + 1] = channel(screen.greenBits, screen.greenShift);
        out[x * 3 + 2] = channel(screen.redBits, screen.redShift);
      }
    }
  }
  drender_UnlockFrontBuffer();
  if (!ok) return false;
  Image image{};
  image.format = IMAGE_BGR24;
  image.ulWidth = screen.width;
  image.ulHeight = screen.height;
  image.pitch = screen.width * 3;
  // Points into bgr without copying, so bgr has to live until tga_Save returns.
  image.pixels = bgr.data();
  ZPK310_FileHandler disk;
  if (disk.Init("", 0, 0, 0) != ZPK_OK) return false;
  disk.SetWriteFlags(ZPK_WRITE_OVERWRITE);
  return tga_Save(&disk, path.c_str(), &image, nullptr) == 1;
}

// Opens the mode as start-up does: once more with a deeper z-buffer when
// the first attempt fails.
bool openDisplay(HWND window, const Options& o) {
  if (!drender_Init(window, 0)) return false;
  uint32_t flags = DRENDER_FLAG_ZBUFFER | DRENDER_FLAG_ONE_BACKBUFFER |
                   (o.depth == 32 ? DRENDER_FLAG_TRUECOLOUR : DRENDER_FLAG_16BIT);
  if (drender_InitDisplayMode(o.width, o.height, flags)) return true;
  // Takes down the failed first attempt before the second, which differs only in the added flag.
  drender_ExitDisplayMode();
  flags |= DRENDER_FLAG_DEEP_ZBUFFER;
  return drender_InitDisplayMode(o.width, o.height, flags) != 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (const int code = parseOptions(argc, argv, &options)) return code == 1 ? 0 : code;
  // The hooks are set before the device starts, so messages from its start-up are printed and the
  // release of the texture is in place before there is one.
  log_SetHook(printLogLine);
  drender_SetExitMessageHook(printExitMessage);
  drender_SetExitHook(releaseTexture);

  WNDCLASSA windowClass{};
  windowClass.lpfnWndProc = windowProc;
  windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  windowClass.lpszClassName = kClassName;
  if (!RegisterClassA(&windowClass)) {
    std::fprintf(stderr, "ktdisplaydemo: cannot register the window class\n");
    return 1;
  }
  // A popup window has no frame or title, so its drawing area is exactly the size asked for.
  HWND window =
      CreateWindowExA(0, kClassName, "KvollTrenbok display demo", WS_POPUP | WS_VISIBLE,
                      CW_USEDEFAULT, CW_USEDEFAULT, static_cast<int>(options.width),
                      static_cast<int>(options.height), nullptr, nullptr, nullptr, nullptr);
  if (!window) {
    std::fprintf(stderr, "ktdisplaydemo: cannot create the window\n");
    return 1;
  }
  ShowWindow(window, SW_SHOWNORMAL);
  UpdateWindow(window);

  int result = 0;
  // Turns false when the quit message is taken, by which time the window has been destroyed;
  // teardown then leaves it alone.
  bool windowAlive = true;
  if (!openDisplay(window, options)) {
    std::fprintf(stderr, "ktdisplaydemo: cannot set %ux%u at %u bits\n", options.width,
                 options.height, options.depth);
    result = 1;
  }
  IDirect3DDevice3* device = nullptr;
  DRENDER_PIXELFORMAT textureFormat{};
  if (result == 0 && !drender_Get3DDevice(&device)) result = 1;
  // Each step runs only if the ones before it succeeded. The side of 64 must match the one used
  // for the reload in the loop.
  if (result == 0 && (!chooseTextureFormat(&textureFormat) || !createTexture(textureFormat, 64))) {
    std::fprintf(stderr, "ktdisplaydemo: cannot create the checker texture\n");
    result = 1;
  }

  if (result == 0) {
    const Scene scene{device, options.width / 640.0f, options.height / 480.0f};
    const auto start = std::chrono::steady_clock::now();
    // With negative frames there is no limit, and only a closed window or a failing BeginScene
    // ends the loop.
    for (long frame = 0; options.frames < 0 || frame < options.frames; ++frame) {
      MSG msg;
      // Empties the message queue before each frame, so keys and activation take effect before it
      // is drawn, and stops at the quit message.
      while (windowAlive && PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
          windowAlive = false;
          break;
        }
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
      }
      if (!windowAlive) break;
      if (g_reloadTexture) {
        g_reloadTexture = false;
        // Restore gives a lost surface its memory back but not its contents, so the checker has to
        // be filled in and loaded again.
        g_texture.video->Restore();
        fillAndLoad(textureFormat, 64);
      }
      // Fixed steps for a given number of frames, so the frame written is
      // the same every run; the clock otherwise.
      const double time =
          options.frames >= 0
              ? frame / 60.0
              : std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      if (FAILED(device->BeginScene())) {
        result = 1;
        break;
      }
      scene.draw(time, g_texture.target);
      device->EndScene();
      // Brings the finished frame to the front buffer, which is where writeFrontBuffer reads it.
      drender_Flip();
      // Only the open-ended run is slowed down; a counted one draws as fast as it can, since its
      // time comes from the frame number.
      if (options.frames < 0) std::this_thread::sleep_for(std::chrono::milliseconds(15));
    }
  }

  // Has to come before the display mode is closed, as it reads the front buffer. Closing the
  // window early still leads here.
  if (result == 0 && !options.out.empty()) {
    if (writeFrontBuffer(options.out)) {
      std::printf("ktdisplaydemo: wrote %s (%ux%u)\n", options.out.c_str(), options.width,
                  options.height);
    } else {
      std::fprintf(stderr, "ktdisplaydemo: cannot write %s\n", options.out.c_str());
      result = 1;
    }
  }

  // Reached by failed runs as well. The mode goes before the window it was opened on.
  drender_ExitDisplayMode();
  if (windowAlive && IsWindow(window)) DestroyWindow(window);
  drender_Exit();
  // A class cannot be unregistered while a window of it exists, so this follows DestroyWindow.
  UnregisterClassA(kClassName, nullptr);
  // Removed last, so that log lines from the teardown are still printed.
  log_SetHook(nullptr);
  return result;
}
