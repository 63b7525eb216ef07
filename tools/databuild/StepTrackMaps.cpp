// Build step "trackmaps": the stage map of every demo track, the road seen
// from above in a light line with a dark edge on a clear ground, the start
// in green and the finish in red, as "trackmap.tga" in the track's folder
// (the 2D layer's track-map picture of the event's stage).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "PC/Source/Draw/Image.h"
#include "tools/databuild/DataBuild.h"
#include "tools/databuild/DemoDatabases.h"
#include "tools/databuild/TrackGen.h"

namespace {

constexpr uint32_t kWidth = 128, kHeight = 96, kMargin = 8;

struct Map {
  std::vector<uint8_t> px = std::vector<uint8_t>(size_t(kWidth) * kHeight * 4, 0);
  // A disc of radius r at (x, y), over what is there.
  void disc(double x, double y, double r, uint8_t red, uint8_t green, uint8_t blue) {
    for (int py = int(std::floor(y - r)); py <= int(std::ceil(y + r)); ++py)
      for (int px_ = int(std::floor(x - r)); px_ <= int(std::ceil(x + r)); ++px_) {
        if (px_ < 0 || py < 0 || px_ >= int(kWidth) || py >= int(kHeight)) continue;
        const double d = std::hypot(px_ + 0.5 - x, py + 0.5 - y);
        if (d > r) continue;
        uint8_t* p = &px[(size_t(py) * kWidth + size_t(px_)) * 4];
        p[0] = blue;
        p[1] = green;
        p[2] = red;
        p[3] = 255;
      }
  }
};

}  // namespace

int databuild_StepTrackMaps(DATABUILD_CONTEXT* ctx) {
  return databuild_DemoTrackRoadsEach([ctx](const TRACK_INFO&, const char* location, const char* folder,
                                            const TRACKGEN_ROAD& road) {
    if (road.points.empty()) return 1;
    double minX = 1e30, maxX = -1e30, minZ = 1e30, maxZ = -1e30;
    for (const TRACKGEN_POINT& p : road.points) {
      minX = std::min(minX, p.pos[0]);
      maxX = std::max(maxX, p.pos[0]);
      minZ = std::min(minZ, p.pos[2]);
      maxZ = std::max(maxZ, p.pos[2]);
    }
    const double spanX = std::max(maxX - minX, 1.0), spanZ = std::max(maxZ - minZ, 1.0);
    const double scale = std::min((kWidth - 2.0 * kMargin) / spanX, (kHeight - 2.0 * kMargin) / spanZ);
    const double offX = (kWidth - spanX * scale) / 2, offY = (kHeight - spanZ * scale) / 2;
    auto at = [&](const TRACKGEN_POINT& p, double* x, double* y) {
      *x = offX + (p.pos[0] - minX) * scale;
      *y = offY + (maxZ - p.pos[2]) * scale;  // north up
    };
    Map m;
    const size_t n = road.points.size();
    const size_t step = std::max<size_t>(1, n / 2000);
    for (int pass = 0; pass < 2; ++pass)
      for (size_t i = 0; i < n; i += step) {
        double x, y;
        at(road.points[i], &x, &y);
        if (pass == 0)
          m.disc(x, y, 2.6, 20, 24, 30);
        else
          m.disc(x, y, 1.3, 235, 230, 215);
      }
    double x, y;
    at(road.points.front(), &x, &y);
    m.disc(x, y, 3.2, 40, 200, 60);
    if (!road.closed) {
      at(road.points.back(), &x, &y);
      m.disc(x, y, 3.2, 220, 40, 30);
    }
    Image im{IMAGE_BGRA32, kWidth, kWidth * 4, kHeight, m.px.data(), nullptr, 0};
    char name[160];
    std::snprintf(name, sizeof name, "Data\\Location\\%s\\%s\\trackmap.tga", location, folder);
    return databuild_AddTga(ctx, name, &im);
  });
}
