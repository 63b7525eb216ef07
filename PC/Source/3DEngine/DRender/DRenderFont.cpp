/*
 * Expands a printf-like format into text segments and draws each as a row of textured quads on the
 * current 3D device. drender_DebugPrint sets the pen and calls drender_DebugFormat, which runs
 * drender_DebugFormatWith with drawSegment as its drawer. The two halves share the pen in the
 * font: the drawer moves it right by the text's width, and the formatter moves it for newlines and
 * tabs. The setters, prints and destroy act on the one file-level font and do nothing while it is
 * null.
 */
#include "PC/Source/3DEngine/DRender/DRenderFont.h"

#include <cstdio>
#include <cstring>

#include "Host/Display/HostDisplay.h"
#include "PC/Source/3DEngine/DRender/DRender.h"

namespace {

DRenderFont* font = nullptr;  // no operation creates one

constexpr size_t kLine = 1024;

// Appends a formatted piece to the line, cut at the buffer's end.
void append(char* line, size_t* used, const char* piece, ...) __attribute__((format(printf, 3, 4)));
void append(char* line, size_t* used, const char* piece, ...) {
  va_list a;
  va_start(a, piece);
  const int n = std::vsnprintf(line + *used, kLine - *used, piece, a);
  va_end(a);
  // vsnprintf returns the length the whole piece would need, so a cut piece must be clamped. With
  // 1000 used and a piece of 50, 1050 is past the end and used becomes 1023, which leaves the last
  // byte for the terminator.
  if (n > 0) *used = *used + static_cast<size_t>(n) < kLine ? *used + n : kLine - 1;
}

uint32_t flush(DRenderFont* f, DRENDER_TEXT_DRAWER draw, char* line, size_t* used) {
  line[*used] = 0;
  *used = 0;
  return draw(f, line);
}

uint32_t drawSegment(DRenderFont* f, const char* text) {
  IDirect3DDevice3* d = nullptr;
  if (!text || !f || !drender_Get3DDevice(&d)) return 0;
  const size_t n = std::strlen(text);
  // Empty text counts as success and touches no device state.
  if (!n) return 1;
  if (f->alignment < 1 || f->alignment > 3 || f->proportional > 1) return 0;
  if (f->blend == 1 || f->blend == 2) {
    // Mode 1 adds the source to the target; mode 2 weights them by source alpha and its inverse.
    // None of the states set here is put back afterwards, so later drawing on the device inherits
    // them.
    d->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, 1);
    d->SetRenderState(D3DRENDERSTATE_SRCBLEND, f->blend == 1 ? D3DBLEND_ONE : D3DBLEND_SRCALPHA);
    d->SetRenderState(D3DRENDERSTATE_DESTBLEND, f->blend == 1 ? D3DBLEND_ONE : D3DBLEND_INVSRCALPHA);
  } else if (f->blend == 0) {
    d->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, 0);
  }
  d->SetRenderState(D3DRENDERSTATE_ZFUNC, D3DCMP_ALWAYS);
  d->SetRenderState(D3DRENDERSTATE_SHADEMODE, D3DSHADE_GOURAUD);
  d->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTFG_POINT);
  d->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTFN_POINT);
  const bool fixed = f->proportional == 0;
  uint32_t width = 0;
  if (fixed) {
    width = static_cast<uint32_t>(f->cellWidth * n * f->xScale * f->spacing);
  } else {
    for (size_t i = 0; i < n; ++i)
      width += static_cast<uint32_t>(f->glyphWidth[static_cast<uint8_t>(text[i])] * f->xScale *
                                     f->spacing);
  }
  // The pen is the left edge, right edge or middle of the text. With penX 320 and width 72,
  // alignments 1, 2 and 3 start at 320, 248 and 284.
  const uint32_t startX =
      f->alignment == 1 ? f->penX : (f->alignment == 2 ? f->penX - width : f->penX - width / 2);
  // Extra distance after a glyph beyond its own width. Fixed cells of 16 at scale 1 and spacing
  // 1.5 give a gap of 8, a step of 24.
  const float gap = (f->spacing - 1.0f) * f->cellWidth * f->xScale + (fixed ? 0.0f : 1.0f);
  // A texture size of 0 is replaced by 1 to keep the divisions below defined.
  const float tw = f->textureWidth ? static_cast<float>(f->textureWidth) : 1.0f;
  const float th = f->textureHeight ? static_cast<float>(f->textureHeight) : 1.0f;
  // Pixel centres lie on whole coordinates in this Direct3D generation, so the half-pixel shift
  // lines texels up with pixels.
  const float top = static_cast<float>(f->penY) - 0.5f;
  const float bottom = top + (fixed ? f->cellHeight : f->cellHeight - 1.0f) * f->yScale;
  float left = static_cast<float>(startX) - 0.5f;
  WORD indices[6] = {0, 1, 2, 0, 2, 3};
  d->SetTexture(0, f->texture);
  for (size_t i = 0; i < n; ++i) {
    // Without the cast a character above 127 could be negative and index before glyphWidth.
    const uint8_t c = static_cast<uint8_t>(text[i]);
    const float glyph = fixed ? static_cast<float>(f->cellWidth) : f->glyphWidth[c];
    const float right = left + glyph * f->xScale;
    // The code picks the cell: 'A' is 65, so column 1 and row 4, which with 16 x 16 cells is texel
    // (16, 64).
    const float ox = static_cast<float>((c % 16) * f->cellWidth);
    const float oy = static_cast<float>((c / 16) * f->cellHeight);
    const float u1 = ox + glyph + (fixed ? 0.001f : 1.0f);
    const float v1 = oy + f->cellHeight + (fixed ? 0.001f : 0.0f);
    // The font's colours carry no alpha, so full opacity is put in here.
    const uint32_t c1 = 0xFF000000u | f->colour1;
    const uint32_t c2 = 0xFF000000u | (f->colourMode >= 2 ? f->colour2 : f->colour1);
    const bool vertical = f->colourMode == 2;
    D3DTLVERTEX q[4] = {
        {left, top, 0.0001f, 10.0f, c1, 0xFF000000u, ox / tw, oy / th},
        {right, top, 0.0001f, 10.0f, vertical ? c1 : c2, 0xFF000000u, u1 / tw, oy / th},
        {right, bottom, 0.0001f, 10.0f, c2, 0xFF000000u, u1 / tw, v1 / th},
        {left, bottom, 0.0001f, 10.0f, vertical ? c2 : c1, 0xFF000000u, ox / tw, v1 / th}};
    if (f->colourMode < 2) q[1].color = q[2].color = q[3].color = c1;
    d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, D3DFVF_TLVERTEX, q, 4, indices, 6, 0);
    left = right + gap;
  }
  f->penX += width;
  return 1;
}

}  // namespace

uint32_t drender_DebugFormatWith(DRenderFont* f, DRENDER_TEXT_DRAWER draw, const char* format,
                                 va_list args) {
  if (!f || !draw || !format) return 0;
  char line[kLine];
  size_t used = 0;
  // A newline returns to the column where this call began, not to the screen's left edge.
  const uint32_t lineStart = f->penX;
  for (const char* p = format; *p; ++p) {
    if (*p == '%') {
      const char c = p[1];
      if (c == 's') {
        const char* s = va_arg(args, const char*);
        append(line, &used, "%s", s ? s : "");
      } else if (c == 'c') {
        append(line, &used, "%c", va_arg(args, int));
      } else if (c == 'd') {
        append(line, &used, "%d", va_arg(args, int));
      } else if (c == 'f') {
        append(line, &used, "%f", va_arg(args, double));
      } else if (c == '.' && p[2] >= '0' && p[2] <= '9' && (p[3] == 'f' || p[3] == 'd')) {
        const int precision = p[2] - '0';
        if (p[3] == 'f')
          append(line, &used, "%.*f", precision, va_arg(args, double));
        else
          append(line, &used, "%.*d", precision, va_arg(args, int));
        p += 2;
      } else {
        // This includes "%%". Text still in the buffer is dropped, but segments already flushed
        // stay drawn.
        return 0;
      }
      ++p;
    } else if (*p == '\n' || *p == '\t') {
      // With nothing collected the pen does not move, so two newlines in a row advance one line
      // only.
      if (!used) continue;
      if (!flush(f, draw, line, &used)) return 0;
      if (*p == '\n') {
        f->penX = lineStart;
        f->penY += static_cast<uint32_t>((f->cellHeight + 2.0f) * f->yScale);
      } else {
        // Tab stops are four cells apart. With cellWidth 8 a stop is 32: penX 50 becomes 82, then
        // drops to 64. The test below avoids a remainder by zero.
        const uint32_t stop = 4 * f->cellWidth;
        f->penX += stop;
        if (stop) f->penX -= f->penX % stop;
      }
    } else if (used < kLine - 1) {
      line[used++] = *p;
    }
  }
  return used ? flush(f, draw, line, &used) : 1;
}

uint32_t drender_DebugFormat(const char* format, va_list args) {
  IDirect3DDevice3* d = nullptr;
  IDirectDraw4* dd = nullptr;
  if (!font || !drender_GetDirectDraw(&dd) || !drender_Get3DDevice(&d)) return 0;
  return drender_DebugFormatWith(font, drawSegment, format, args);
}

uint32_t drender_DebugPrint(uint32_t x, uint32_t y, const char* format, ...) {
  if (!font) return 0;
  DRENDER_SCREEN s{};
  // A position outside the screen leaves the pen where the last text ended; if the screen size is
  // unavailable, the position is taken unchecked.
  if (!drender_GetScreen(&s) || (x <= s.width && y <= s.height)) {
    font->penX = x;
    font->penY = y;
  }
  va_list a;
  va_start(a, format);
  const uint32_t r = drender_DebugFormat(format, a);
  va_end(a);
  return r;
}

uint32_t drender_DebugDrawText(const char* text) { return drawSegment(font, text); }

uint32_t drender_DebugFontSetAlign(uint32_t v) {
  // A refused value leaves the old one in place. drawSegment tests the same range and would draw
  // nothing with a value outside it.
  if (!font || v < 1 || v > 3) return 0;
  font->alignment = v;
  return 1;
}
uint32_t drender_DebugFontSetProportional(uint32_t v) {
  if (!font || v > 1) return 0;
  font->proportional = v;
  return 1;
}
uint32_t drender_DebugFontSetSpacing(float v) {
  if (!font) return 0;
  font->spacing = v;
  return 1;
}
uint32_t drender_DebugFontSetBlend(uint32_t v) {
  if (!font || v > 2) return 0;
  font->blend = v;
  return 1;
}
uint32_t drender_DebugFontSetColourMode(uint32_t v) {
  if (!font || v > 3) return 0;
  font->colourMode = v;
  return 1;
}
uint32_t drender_DebugFontSetColour(uint32_t c) {
  if (!font) return 0;
  font->colour1 = c;
  return 1;
}
uint32_t drender_DebugFontSetColourPair(uint32_t c1, uint32_t c2) {
  if (!font) return 0;
  font->colour1 = c1;
  font->colour2 = c2;
  return 1;
}
uint32_t drender_DebugFontSetColourRGB(uint32_t r1, uint32_t g1, uint32_t b1, uint32_t r2,
                                       uint32_t g2, uint32_t b2) {
  // Channels are not masked, so each must be 0 to 255; 255, 128, 0 packs to 0xFF8000.
  return drender_DebugFontSetColourPair(r1 << 16 | g1 << 8 | b1, r2 << 16 | g2 << 8 | b2);
}

void drender_DebugFontDestroy() {
  if (!font) return;
  if (font->systemSurface) font->systemSurface->Release();
  if (font->videoSurface) font->videoSurface->Release();
  if (font->texture) font->texture->Release();
  delete font;
  // Clearing the pointer makes a second destroy harmless and turns the setters and prints back
  // into no-ops.
  font = nullptr;
}
