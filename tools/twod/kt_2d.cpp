// kt_2d: the 2D layer on screen. Draws a menu background, rectangles,
// line strips, textured pictures by identifier and texts in the four fonts
// of a language with the three alignments, through the game's own 2D
// layer, font layer and 2D pass.
//
//   kt_2d [--language N] [--views 1|2|4] [--background B] [--frames N]
//         [--out file.tga] [--data ROOT] [--verbose]
//
// --language N chooses the N-th installed pack (0: the first found);
// --views shows the split-screen view frames; --out writes the last frame
// (the front buffer) as a TGA and needs no display (SDL_VIDEODRIVER=dummy).
// Without --frames and --out it runs until Escape or the window closes.

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "Host/Display/HostDisplay.h"
#include "Host/Window/HostWindow.h"
#include "PC/Source/3DEngine/DRender/DRender.h"
#include "PC/Source/3DEngine/GeoDraw/GeoDraw.h"
#include "PC/Source/3DEngine/GeoDraw/GeoDraw2D.h"
#include "PC/Source/Basic/ZPK310_PakFileHandler.h"
#include "PC/Source/Draw/Font.h"
#include "PC/Source/Draw/Image.h"
#include "PC/Source/Draw/_tga.h"
#include "PC/Source/Draw/gfx.h"
#include "PC/Source/Draw/gfx_Menu.h"
#include "PC/Source/Game/game.h"
#include "PC/Source/Main/main_Files.h"
#include "PC/Source/Main/main_Language.h"
#include "Source/g_Log.h"
#include "Source/g_Memory.h"
#include "Source/g_font.h"
#include "Source/g_main.h"
#include "Source/g_prefs.h"
#include "Source/g_view.h"
#include "tools/common/ToolFrames.h"

namespace {

// Brings up the data package, a language pack, the window and the 640x480 display in that order,
// renders the texts once into handles, then redraws one scene each frame from those handles and
// the loaded pictures. Before the window exists a failure returns at once; after that it is
// recorded in main's result variable, which skips the remaining setup and the frame loop but still
// reaches the shared cleanup. The cleanup releases things roughly in reverse, with fonts before
// the font layer and both before the display. Time is the only thing that changes the scene
// between frames.
const char kClassName[] = "KvollTrenbok2D";
bool g_verbose = false;

struct Options {
  long language = 0;
  long views = 1;
  long background = 0;
  long frames = -1;
  std::string out;
  std::string data;
};

// Empty lines are dropped even with --verbose, and the result is 1 whether or not the line was
// printed.
int printLogLine(const char* line) {
  if (g_verbose && line[0]) std::fprintf(stderr, "%s\n", line);
  return 1;
}

// Escape only destroys the window; the WM_DESTROY that follows posts the quit message. Escape and
// closing the window therefore end the frame loop by the same route, the WM_QUIT that main looks
// for.
LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_KEYDOWN:
      if (wParam == VK_ESCAPE) DestroyWindow(window);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcA(window, message, wParam, lParam);
  }
}

// Accepts decimal text only when all of it is used and the value lies in low..high, both ends
// included. "12x" fails because parsing stops at the x, and an empty string fails because nothing
// was parsed. *out is written only on success, so a refused value leaves the default in place.
bool number(const char* text, long low, long high, long* out) {
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  if (!end || *end || end == text || value < low || value > high) return false;
  *out = value;
  return true;
}

int usage() {
  std::fprintf(stderr,
               "usage: kt_2d [--language N] [--views 1|2|4] [--background 0..16] [--frames N] "
               "[--out file.tga] [--data ROOT] [--verbose]\n");
  return 2;
}

// Returns 0 to carry on or the exit code to leave with, which main passes straight back.
int parse(int argc, char** argv, Options* o) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // An option at the end of the line gets an empty value, which number() and the value[0] tests
    // refuse, so a missing value ends in the usage text.
    const char* value = i + 1 < argc ? argv[i + 1] : "";
    bool ok = true;
    if (arg == "--verbose") {
      g_verbose = true;
      // A flag takes no value, so this skips the second ++i at the bottom of the loop; without it
      // the next option would be swallowed.
      continue;
    }
    if (arg == "--help") return usage();
    if (arg == "--language") ok = number(value, 0, 99, &o->language);
    else if (arg == "--views") ok = number(value, 1, 4, &o->views) && o->views != 3;
    else if (arg == "--background") ok = number(value, 0, 16, &o->background);
    else if (arg == "--frames") ok = number(value, 1, 1000000, &o->frames);
    else if (arg == "--out" && value[0]) o->out = value;
    else if (arg == "--data" && value[0]) o->data = value;
    else ok = false;
    if (!ok) return usage();
    ++i;
  }
  // A run that writes a file must end by itself, so without --frames it draws two frames. An
  // explicit --frames count is kept.
  if (!o->out.empty() && o->frames < 0) o->frames = 2;
  return 0;
}

// The folder holding "Data\KvollTrenbok.DTA": given, the working folder,
// or the build tree above the program.
std::string findDataRoot(const Options& o, const char* argv0) {
  return tool_FindDataRoot(o.data, argv0);
}

// The front buffer as a 24-bit TGA, through the image conversions.
bool writeFrontBuffer(const std::string& path) {
  return tool_WriteFrontBuffer(path);
}

GFX_COLOUR rgba(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) { return GFX_COLOUR{r, g, b, a}; }

// The texts of a frame: rendered once into text handles.
struct Texts {
  FONT_HANDLE_PC* title = nullptr;
  FONT_HANDLE_PC* samples[3][3] = {};
  FONT_HANDLE_PC* digits = nullptr;
  FONT_HANDLE_PC* language = nullptr;
  FONT_HANDLE_PC* viewNames[4] = {};
};

// Each byte becomes one 16-bit unit. The cast to unsigned char matters where char is signed: byte
// 0xE9 becomes 0x00E9, not 0xFFE9.
std::u16string widen(const char* s) {
  std::u16string out;
  for (; *s; ++s) out += char16_t(static_cast<unsigned char>(*s));
  return out;
}

bool render(uint32_t bank, const std::u16string& text, FONT_HANDLE_PC** handle) {
  return font_TextRenderWide(bank, reinterpret_cast<const uint16_t*>(text.c_str()), handle) != 0;
}

// The ok flag stops the work at the first text that fails, leaving the later handles null, and
// main then draws no frame. The fonts must be loaded before this is called.
bool prepareTexts(Texts* t, const char* languageName) {
  bool ok = font_TextRender(2, 242, &t->title) != 0;  // "Rally championship"
  // Per font: driver, best time, standings; the large font race, car, pos.
  const uint32_t ids[3][3] = {{345, 483, 554}, {345, 483, 554}, {332, 333, 340}};
  // Both the text and the font depend on the bank: bank 2, the large font, takes its own row of
  // identifiers.
  for (uint32_t bank = 0; bank < 3 && ok; ++bank)
    for (uint32_t a = 0; a < 3 && ok; ++a) ok = font_TextRender(bank, ids[bank][a], &t->samples[bank][a]) != 0;
  // Bank 3 is given only the ten digits here, as one text.
  ok = ok && render(3, u"0123456789", &t->digits);
  // The single-character texts the layout draws from.
  ok = ok && font_CachePrepare(1);
  ok = ok && render(0, widen(languageName), &t->language);
  // All four names, "View 1" to "View 4", are rendered whatever --views says; drawFrame shows as
  // many as there are views.
  for (uint32_t v = 0; v < 4 && ok; ++v) {
    char name[16];
    std::snprintf(name, sizeof name, "%s %u", "View", v + 1);
    ok = render(1, widen(name), &t->viewNames[v]);
  }
  return ok;
}

// A null handle draws nothing. The default layer is 6; the title passes 7.
void display(FONT_HANDLE_PC* h, int x, int y, uint16_t alignment, FONT_COLOUR colour, uint32_t layer = 6) {
  FONT_DISPLAY_PLACEMENT place{layer, static_cast<int16_t>(x), static_cast<int16_t>(y), alignment};
  if (h) font_TextDisplayPlatform(h, &place, &colour);
}

// One frame's 2D content; time moves the line trace and the arrows.
void drawFrame(const Texts& t, GFX_HANDLE_PC** pictures, const Options& o, double time) {
  // The first two corners share one colour and the last two another, so the panel shades from
  // alpha 170 to alpha 210.
  const GFX_COLOUR panel[4] = {rgba(10, 20, 40, 170), rgba(10, 20, 40, 170), rgba(30, 40, 70, 210),
                               rgba(30, 40, 70, 210)};
  const GFX_RECT panelRect{20, 60, 600, 390};
  gfx_PolygonTransGouraudDisplayPlatform(&panelRect, panel, 1);
  // A colour bar: red to yellow to green, like a rev counter.
  for (int i = 0; i < 12; ++i) {
    // Green climbs first, then red falls: bar 0 is (255, 40), bar 5 is (255, 240), bar 6 is (255,
    // 255) and bar 11 is (55, 255). More than twelve bars would soon take red below zero, where
    // the cast to uint8_t wraps.
    const uint8_t r = static_cast<uint8_t>(i < 6 ? 255 : 255 - (i - 6) * 40);
    const uint8_t g = static_cast<uint8_t>(i < 6 ? 40 + i * 40 : 255);
    const GFX_COLOUR c[4] = {rgba(r, g, 40), rgba(r, g, 40), rgba(r / 2, g / 2, 20), rgba(r / 2, g / 2, 20)};
    // A step of 22 with a width of 18 leaves a gap of 4 pixels; the last bar covers x 282 to 300.
    const GFX_RECT bar{static_cast<int16_t>(40 + i * 22), 400, 18, 30};
    gfx_PolygonGouraudDisplayPlatform(&bar, c, 2);
  }
  // A stage profile as a line strip and a frame around it.
  float points[2 * 64];
  GFX_COLOUR colours[64];
  for (int i = 0; i < 64; ++i) {
    // The last point lies at 330 + 63 * 4.4 = 607.2, inside the frame drawn below, whose right
    // edge is at 610.
    points[2 * i] = 330.0f + i * 4.4f;
    // The two sine weights add up to 1, so the height stays within 380 plus or minus 40, that is
    // 340 to 420, inside the frame's 320 to 440. Only the first sine takes the time, so the shape
    // changes as it moves.
    points[2 * i + 1] = 380.0f - 40.0f * float(std::sin(i * 0.21 + time) * 0.6 + std::sin(i * 0.57) * 0.4);
    colours[i] = rgba(120, static_cast<uint8_t>(180 + i), 255);
  }
  gfx_LineGouraudDisplayPlatform(points, colours, 64);
  // Four corners need five points: the strip closes only because the first one is repeated at the
  // end.
  const float box[10] = {326, 320, 610, 320, 610, 440, 326, 440, 326, 320};
  const GFX_COLOUR white[5] = {rgba(255, 255, 255), rgba(255, 255, 255), rgba(255, 255, 255),
                               rgba(255, 255, 255), rgba(255, 255, 255)};
  gfx_LineGouraudDisplayPlatform(box, white, 5);
  // Pictures by identifier: the cup, the padlocks and the four arrows, one
  // of them mirrored and one centred.
  const GFX_COLOUR opaque = rgba(255, 255, 255);
  struct Pic {
    // Index into main's picture array, so the order of the identifiers there decides what is drawn
    // here. Slot 7, the title bar, is drawn separately below.
    uint32_t slot;
    int16_t x, y;
    uint16_t w, h, flags;
  } pics[] = {{0, 556, 236, 48, 48, 0},
              {1, 40, 330, 32, 32, 0},
              {2, 80, 330, 32, 32, 0},
              {3, 150, 330, 32, 32, 0},
              {4, 190, 330, 32, 32, 0},
              {5, 230, 330, 32, 32, 0},
              {6, 270, 346, 32, 32, GFX_TEX_CENTRE_X | GFX_TEX_CENTRE_Y | GFX_TEX_MIRROR_X}};
  for (const Pic& p : pics) {
    // main does not stop when a picture fails to load, so an empty slot is passed over here.
    if (!pictures[p.slot]) continue;
    // Each picture bobs by up to 4 pixels; using its x as the phase keeps them from moving in
    // step.
    const GFX_TEXTURED_PARAMS params{3, 0, p.x, static_cast<int16_t>(p.y + 4 * std::sin(time * 2 + p.x)), p.w, p.h, p.flags};
    gfx_PolygonTexturedDisplayPlatform(&pictures[p.slot], &params, &opaque);
  }
  if (pictures[7]) {
    const GFX_TEXTURED_PARAMS bar{0, 0, 0, 0, 640, 52, 0};  // the title bar across the top
    gfx_PolygonTexturedDisplayPlatform(&pictures[7], &bar, &opaque);
  }
  // Texts (screen pixels): the title, the three alignments in fonts 1 to 3
  // against a guide line at x = 320, the large digits of font 4.
  const float guide[4] = {320, 70, 320, 300};
  const GFX_COLOUR guideColour[2] = {rgba(255, 80, 80), rgba(255, 80, 80)};
  gfx_LineGouraudDisplayPlatform(guide, guideColour, 2);
  display(t.title, 320, 8, 2, {255, 230, 120, 255}, 7);
  // Alignment codes and x positions go in pairs: 0 starts at the left edge 40, 2 is centred on 320
  // and 1 ends at the right edge 600.
  const uint16_t alignments[3] = {0, 2, 1};
  const int xs[3] = {40, 320, 600};
  const int rowY[3] = {78, 112, 158};
  for (int bank = 0; bank < 3; ++bank)
    for (int a = 0; a < 3; ++a)
      display(t.samples[bank][a], xs[a], rowY[bank], alignments[a], {255, 255, 255, 255});
  display(t.digits, 320, 230, 2, {255, 200, 40, 255});
  display(t.language, 600, 448, 1, {200, 220, 255, 255});
  // A line laid out character by character from the prepared texts.
  FONT_DRAW line{6, 40, 446, 0, 1, 0};
  const FONT_COLOUR cyan{140, 230, 255, 255};
  font_StringDraw8(&line, "Stage 3/6: 12.4 km, +0:02.5", &cyan);
  // The split-screen view frames with their names.
  if (o.views > 1) {
    for (int v = 0; v < o.views; ++v) {
      const GAME_VIEW& view = view_Race[v];
      // The frame is inset by two pixels on each side: a view 320 wide at x = 0 has pixels 0 to
      // 319 and gets lines at 2 and 317.
      const float x0 = float(view.x) + 2, y0 = float(view.y) + 2;
      const float x1 = float(view.x + view.width) - 3, y1 = float(view.y + view.height) - 3;
      const float frame[10] = {x0, y0, x1, y0, x1, y1, x0, y1, x0, y0};
      const GFX_COLOUR c[5] = {rgba(80, 255, 120), rgba(80, 255, 120), rgba(80, 255, 120), rgba(80, 255, 120),
                               rgba(80, 255, 120)};
      gfx_LineGouraudDisplayPlatform(frame, c, 5);
      display(t.viewNames[v], int(view.x + view.width / 2), int(view.y + view.height - 34), 2, {80, 255, 120, 255});
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (const int code = parse(argc, argv, &o)) return code;
  log_SetHook(printLogLine);

  const std::string root = findDataRoot(o, argv[0]);
  // The trailing slash is part of the root, because paths are formed by appending straight to it,
  // as in the language message below.
  std::snprintf(main_DataRoot, sizeof main_DataRoot, "%s/", root.c_str());
  ZPK310_PakFileHandler pack;
  if (!pack_OpenWithRoot(&pack, MAIN_PACKAGE_NAME)) {
    std::fprintf(stderr, "kt_2d: cannot open %s under %s (build the demo data first)\n", MAIN_PACKAGE_NAME,
                 root.c_str());
    return 1;
  }
  main_Files.mainPack = &pack;
  void* strings = nullptr;
  uint32_t stringsSize = 0;
  if (!lang_Enumerate() || lang_Count == 0) {
    std::fprintf(stderr, "kt_2d: no language pack found in Languages/ or %sLanguages/\n", main_DataRoot);
    return 1;
  }
  // An index past the installed packs falls back to the first: with three packs, --language 5
  // shows pack 0.
  const uint32_t language = static_cast<uint32_t>(o.language) < lang_Count ? uint32_t(o.language) : 0;
  // The strings buffer stays allocated for the whole run and is freed in the cleanup, after the
  // last text has been drawn.
  if (!main_SetLanguage(language, &strings, &stringsSize) || !prefs_StringsSet(strings, stringsSize)) {
    std::fprintf(stderr, "kt_2d: cannot load the texts of '%s'\n", lang_Table[language].name);
    return 1;
  }

  WNDCLASSA windowClass{};
  windowClass.lpfnWndProc = windowProc;
  windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  windowClass.lpszClassName = kClassName;
  RegisterClassA(&windowClass);
  HWND window = CreateWindowExA(0, kClassName, "KvollTrenbok 2D", WS_POPUP | WS_VISIBLE, CW_USEDEFAULT,
                                CW_USEDEFAULT, 640, 480, nullptr, nullptr, nullptr, nullptr);
  if (!window) {
    std::fprintf(stderr, "kt_2d: cannot create the window\n");
    return 1;
  }
  ShowWindow(window, SW_SHOWNORMAL);
  // From here on a failure sets result instead of returning, so that the display, the window and
  // the packs are still released.
  int result = 0;
  if (!drender_Init(window, 0) || !drender_InitDisplayMode(640, 480, 0x19)) {
    std::fprintf(stderr, "kt_2d: cannot set 640x480\n");
    result = 1;
  }
  game_Globals.systemScreenWidth = 640;
  game_Globals.systemScreenHeight = 480;
  view_Init(&view_Main);
  if (o.views == 2) view_SetupTwoPlatform(view_Race);
  if (o.views == 4) view_SetupFourPlatform(view_Race);

  Texts texts;
  GFX_HANDLE_PC* pictures[8] = {};
  // The order matches the slots drawFrame uses: the cup, two padlocks, four arrows, then the title
  // bar in slot 7.
  const uint32_t pictureIds[8] = {175, 176, 177, 171, 172, 173, 174, 0};
  // The font layer is started only after the graphics layer has succeeded, and neither is tried
  // when the display mode failed.
  if (result == 0 && (!gfx_InitPlatform() || !font_InitPlatform())) result = 1;
  for (uint32_t bank = 0; bank < FONT_BANKS && result == 0; ++bank)
    if (!font_Load(bank)) {
      std::fprintf(stderr, "kt_2d: cannot load font %u of '%s'\n", bank + 1, lang_Table[language].name);
      result = 1;
    }
  view_Activate(&view_Main);
  if (result == 0 && !prepareTexts(&texts, lang_Table[language].name)) {
    std::fprintf(stderr, "kt_2d: cannot render the texts\n");
    result = 1;
  }
  for (uint32_t i = 0; i < 8 && result == 0; ++i) gfx_TextureLoadIDPlatform(&pictures[i], pictureIds[i]);
  // A missing background is reported but leaves result at 0, so the frames are still drawn.
  if (result == 0 && !menu_BackgroundLoadPlatform(static_cast<uint32_t>(o.background)))
    std::fprintf(stderr, "kt_2d: background %ld not loaded\n", o.background);

  IDirect3DDevice3* device = nullptr;
  if (result == 0 && !drender_Get3DDevice(&device)) result = 1;
  bool alive = true;
  const auto start = std::chrono::steady_clock::now();
  for (long frame = 0; result == 0 && alive && (o.frames < 0 || frame < o.frames); ++frame) {
    MSG msg;
    // The whole queue is emptied before each frame. The quit flag is tested after that, so nothing
    // more is drawn once the window has gone.
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) alive = false;
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
    if (!alive) break;
    // With a frame count the time comes from the frame number, so frame 30 is at 0.5 s however
    // fast the machine is, and a written picture does not depend on speed. An open-ended run
    // follows the real clock.
    const double time = o.frames >= 0 ? frame / 60.0
                                      : std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    drender_ClearBackBuffer(nullptr, 0);
    if (!gd_BeginDraw()) {
      result = 1;
      break;
    }
    menu_DrawBackgroundPlatform();
    gd_Draw3DFrontEnd();
    drawFrame(texts, pictures, o, time);
    gd_Draw2D();
    gd_EndDraw();
    gd_Flip();
    // Only open-ended runs are slowed down; a counted run goes as fast as it can draw.
    if (o.frames < 0) std::this_thread::sleep_for(std::chrono::milliseconds(15));
  }
  // The last frame has been flipped by now, so it is the front buffer that holds it. After a
  // failure nothing is written.
  if (result == 0 && !o.out.empty()) {
    if (writeFrontBuffer(o.out)) {
      std::printf("kt_2d: wrote %s (640x480, language '%s')\n", o.out.c_str(), lang_Table[language].name);
    } else {
      std::fprintf(stderr, "kt_2d: cannot write %s\n", o.out.c_str());
      result = 1;
    }
  }
  view_Deactivate();
  menu_PictureFreePlatform();
  for (uint32_t bank = 0; bank < FONT_BANKS; ++bank) font_Free(bank);
  font_ExitPlatform();
  gfx_ExitPlatform();
  drender_ExitDisplayMode();
  drender_Exit();
  // Escape or closing the window has already destroyed it, while a counted run leaves it open. It
  // has to be gone before its class can be unregistered.
  if (IsWindow(window)) DestroyWindow(window);
  UnregisterClassA(kClassName, nullptr);
  mem_Free(strings);
  lang_Free();
  // The language pack is a heap object and is deleted here; the main pack is a local of main, so
  // its global pointer is only cleared.
  delete main_Files.languagePack;
  main_Files.languagePack = nullptr;
  main_Files.mainPack = nullptr;
  log_SetHook(nullptr);
  return result;
}
