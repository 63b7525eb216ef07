/*
 * Draws one road into an RGB image in memory and stores it as a PNG. A first pass over the points
 * finds the extents in x, y and z, from which the mapping from metres to pixels is derived. The
 * top view is then painted back to front, since later pixels replace earlier ones: grid, side
 * ground, road, markers. The height profile follows in the strip below, and the finished image
 * goes to the encoder and from there to disk.
 */
#include "tools/databuild/TrackPlot.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/databuild/BuildFile.h"

namespace {

const int kWidth = 800;
const int kTopHeight = 800;
const int kProfileHeight = 220;
const int kMargin = 24;

// Image rows go to the PNG encoder as raw bytes, so this must stay three 8-bit members in this
// order.
struct Rgb {
  uint8_t r, g, b;
};

// Pixels lie row by row from the top left, with y growing downwards.
struct Image {
  int w, h;
  std::vector<Rgb> px;
  Image(int width, int height, Rgb fill) : w(width), h(height), px(size_t(width) * height, fill) {}
  void Put(int x, int y, Rgb c) {
    // Clipping happens here, so the shapes built on this may reach past the edges.
    if (x >= 0 && y >= 0 && x < w && y < h) px[size_t(y) * w + x] = c;
  }
  void Disc(double cx, double cy, double r, Rgb c) {
    const int x0 = int(std::floor(cx - r)), x1 = int(std::ceil(cx + r));
    const int y0 = int(std::floor(cy - r)), y1 = int(std::ceil(cy + r));
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x)
        if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r) Put(x, y, c);
  }
  // A thick line by discs along it.
  void Line(double ax, double ay, double bx, double by, double r, Rgb c) {
    const double len = std::hypot(bx - ax, by - ay);
    // Discs sit about half a radius apart and overlap into a solid stroke: a line of 30 pixels
    // with r = 3 gets 20 steps. At least one step keeps the division below valid when both ends
    // coincide.
    const int steps = std::max(1, int(len / std::max(0.5, r * 0.5)));
    for (int k = 0; k <= steps; ++k) {
      const double f = double(k) / steps;
      Disc(ax + (bx - ax) * f, ay + (by - ay) * f, r, c);
    }
  }
};

Rgb SurfaceColour(uint32_t surface) {
  switch (surface) {
    case TRACKGEN_TARMAC: return {60, 60, 66};
    case TRACKGEN_COBBLES: return {120, 100, 90};
    case TRACKGEN_GRAVEL: return {176, 150, 110};
    case TRACKGEN_DIRT: return {130, 90, 55};
    case TRACKGEN_SAND: return {220, 190, 120};
    case TRACKGEN_SNOW: return {120, 150, 200};
    case TRACKGEN_ICE: return {40, 120, 220};
    default: return {90, 90, 90};
  }
}

void appendBytes(png_structp png, png_bytep data, png_size_t size) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + size);
}

// The bytes go to memory, so nothing needs flushing; a null callback would make libpng fall back
// to its own flush for stdio files.
void noFlush(png_structp) {}

// The PNG is encoded completely in memory before the path is touched, so an encoding error leaves
// a file already there as it was.
int Save(const Image& img, const std::string& path, const std::string& title, std::string* error) {
  std::vector<uint8_t> file;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // libpng reports errors by jumping back to this setjmp, so the same cleanup serves failed
  // creation and an error in the calls below.
  if (!png || !info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    *error = "PNG encoding failed for " + path;
    return 0;
  }
  png_set_write_fn(png, &file, appendBytes, noFlush);
  png_set_IHDR(png, info, img.w, img.h, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_text text{};
  text.compression = PNG_TEXT_COMPRESSION_NONE;
  text.key = const_cast<char*>("Title");
  text.text = const_cast<char*>(title.c_str());
  png_set_text(png, info, &text, 1);
  png_write_info(png, info);
  for (int y = 0; y < img.h; ++y)
    png_write_row(png, reinterpret_cast<png_const_bytep>(&img.px[size_t(y) * img.w]));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  if (!databuild_WriteFile(path, file.data(), file.size())) {
    *error = "cannot write " + path;
    return 0;
  }
  return 1;
}

}  // namespace

int trackplot_Write(const TRACKGEN_ROAD& road, const std::string& path, const std::string& title,
                    std::string* error) {
  const size_t n = road.points.size();
  // At least one segment is needed: the extents, the n - 1 below and the profile's spacing depend
  // on it.
  if (n < 2) {
    *error = "no road to plot";
    return 0;
  }
  Image img(kWidth, kTopHeight + kProfileHeight, Rgb{236, 240, 228});
  // Top view: x to the right, z up, one scale for both.
  double x0 = 1e18, x1 = -1e18, z0 = 1e18, z1 = -1e18, y0 = 1e18, y1 = -1e18;
  // Only centre line points count here; the width of the road and its side ground extends into the
  // margin.
  for (const TRACKGEN_POINT& p : road.points) {
    x0 = std::min(x0, p.pos[0]);
    x1 = std::max(x1, p.pos[0]);
    z0 = std::min(z0, p.pos[2]);
    z1 = std::max(z1, p.pos[2]);
    y0 = std::min(y0, p.pos[1]);
    y1 = std::max(y1, p.pos[1]);
  }
  // The floor of 50 m keeps the division valid when the points coincide. A road spanning 1504 m
  // gets 752 / 1504 = 0.5 pixels per metre.
  const double span = std::max({x1 - x0, z1 - z0, 50.0});
  const double scale = (kWidth - 2 * kMargin) / span;
  const double cx = 0.5 * (x0 + x1), cz = 0.5 * (z0 + z1);
  auto px = [&](const TRACKGEN_POINT& p) { return kWidth / 2 + (p.pos[0] - cx) * scale; };
  // z is subtracted because image rows grow downwards while z points up in the picture.
  auto py = [&](const TRACKGEN_POINT& p) { return kTopHeight / 2 - (p.pos[2] - cz) * scale; };
  // A 100 m grid.
  for (double gx = std::floor(x0 / 100) * 100; gx <= x1; gx += 100) {
    const int x = int(kWidth / 2 + (gx - cx) * scale);
    for (int y = 0; y < kTopHeight; y += 2) img.Put(x, y, Rgb{214, 220, 206});
  }
  // Lines fall on round world coordinates: with z0 = 130 the first is at 100.
  for (double gz = std::floor(z0 / 100) * 100; gz <= z1; gz += 100) {
    const int y = int(kTopHeight / 2 - (gz - cz) * scale);
    for (int x = 0; x < kWidth; x += 2) img.Put(x, y, Rgb{214, 220, 206});
  }
  // A closed road has one more segment, from the last point back to the first, which the index
  // modulo n provides.
  const size_t segs = road.closed ? n : n - 1;
  const size_t runOff = road.closed ? 0 : TRACKGEN_RUNOFF_POINTS;
  // The side ground out to the walls, then the road on top.
  for (size_t i = 0; i < segs; ++i) {
    const TRACKGEN_POINT& p = road.points[i];
    const TRACKGEN_POINT& q = road.points[(i + 1) % n];
    // A line has one width for both sides, so the wider side decides. Both side lists must have an
    // entry.
    const double reach = std::max(p.sides[0].back().start, p.sides[1].back().start);
    img.Line(px(p), py(p), px(q), py(q), std::max(1.0, reach * scale), Rgb{200, 212, 186});
  }
  // This needs its own pass: in a shared loop the wide ground of a later segment would cover road
  // already drawn.
  for (size_t i = 0; i < segs; ++i) {
    const TRACKGEN_POINT& p = road.points[i];
    const TRACKGEN_POINT& q = road.points[(i + 1) % n];
    // Segment i joins points i and i + 1. With n = 100 and runOff = 10, segments 0 to 9 and 89 to
    // 98 are grey, which leaves the raced part between points 10 and 89.
    const bool zone = !road.closed && (i < runOff || i + runOff >= n - 1);
    const Rgb c = zone ? Rgb{150, 150, 150} : SurfaceColour(p.roadSurface);
    img.Line(px(p), py(p), px(q), py(q), std::max(1.2, p.halfWidth * scale), c);
  }
  // Start green, finish red (a circuit's line is both).
  const TRACKGEN_POINT& start = road.points[road.closed ? 8 : runOff];
  const TRACKGEN_POINT& finish = road.points[road.closed ? 8 : n - 1 - runOff];
  // The larger red disc goes first, so on a circuit it stays visible as a ring around the green
  // one.
  img.Disc(px(finish), py(finish), 7, Rgb{210, 30, 30});
  img.Disc(px(start), py(start), 5, Rgb{20, 170, 40});

  // Height profile along the road, with the raced part shaded.
  const int top = kTopHeight + 10, bottom = kTopHeight + kProfileHeight - 14;
  for (int x = 0; x < kWidth; ++x) img.Put(x, kTopHeight, Rgb{120, 120, 120});
  // The floor of 20 m avoids dividing by zero on a flat road and keeps small bumps from filling
  // the whole strip.
  const double yspan = std::max(y1 - y0, 20.0);
  const double ymid = 0.5 * (y0 + y1);
  // Heights are centred in the strip: for a road between 100 and 140 m, 140 lands on top and 100
  // on bottom.
  auto hy = [&](double y) { return (top + bottom) / 2.0 - (y - ymid) / yspan * (bottom - top); };
  for (double g = std::floor(y0 / 10) * 10; g <= y1 + 10; g += 10) {
    const int y = int(hy(g));
    if (y > top && y < bottom)
      for (int x = kMargin; x < kWidth - kMargin; x += 3) img.Put(x, y, Rgb{200, 204, 196});
  }
  // A closed road repeats its first point at the right edge, so the profile ends at the height
  // where it began.
  const size_t m = road.closed ? n + 1 : n;
  auto hx = [&](size_t i) { return kMargin + double(i) / double(m - 1) * (kWidth - 2 * kMargin); };
  for (size_t i = 0; i + 1 < m; ++i) {
    const TRACKGEN_POINT& p = road.points[i % n];
    const TRACKGEN_POINT& q = road.points[(i + 1) % n];
    const bool zone = !road.closed && (i < runOff || i + runOff >= n - 1);
    const double xa = hx(i), xb = hx(i + 1), ya = hy(p.pos[1]), yb = hy(q.pos[1]);
    // Both end columns are included so that neighbouring segments leave no gap; segments narrower
    // than a pixel fill the same column repeatedly.
    for (int x = int(xa); x <= int(xb); ++x) {
      const double f = xb > xa ? (x - xa) / (xb - xa) : 0.0;
      const int yTop = int(ya + (yb - ya) * f);
      for (int y = yTop; y < bottom; ++y) img.Put(x, y, zone ? Rgb{206, 206, 206} : Rgb{170, 190, 150});
    }
    img.Line(xa, ya, xb, yb, 1.0, Rgb{40, 70, 30});
  }
  return Save(img, path, title, error);
}
