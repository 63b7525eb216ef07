// The light map of a track from its road description.
#include "tools/databuild/LightGen.h"

#include <algorithm>
#include <cmath>

#include "tools/databuild/WorldGen.h"

namespace {

uint32_t Wrap(int64_t i, uint32_t n) { return static_cast<uint32_t>(((i % n) + n) % n); }

// How much a tree at lateral distance lat (signed) shades the edge of the
// given side of point i's road, seen from along metres away.
double TreeShade(double along, double lateral, double halfWidth, int side) {
  const bool sameSide = (lateral >= 0.0) == (side == 0);
  const double across = std::fabs(lateral) - halfWidth;
  const double a = std::exp(-(along * along) / (2.0 * 9.0 * 9.0));
  const double c = std::exp(-(across * across) / (2.0 * 8.0 * 8.0));
  return (sameSide ? 1.0 : 0.45) * a * c;
}

}  // namespace

std::vector<float> lightgen_Shade(const TRACKGEN_ROAD& road, int side) {
  const auto& pts = road.points;
  const uint32_t n = static_cast<uint32_t>(pts.size());
  std::vector<float> raw(n, 1.0f);
  const double spacing = static_cast<double>(TRACKGEN_SPACING_CM) / 100.0;
  const int reach = 8;  // segments either way a tree's shade reaches
  for (uint32_t i = 0; i < n; ++i) {
    const TRACKGEN_POINT& p = pts[i];
    const double sign = side == 0 ? 1.0 : -1.0;
    // Trees beside the road, this side more than the other.
    double trees = 0.0;
    for (int d = -reach; d <= reach; ++d) {
      const int64_t j = int64_t(i) + d;
      if (!road.closed && (j < 0 || j >= int64_t(n))) continue;
      for (const TRACKGEN_POST_SPEC& post : pts[Wrap(j, n)].posts)
        if (post.surface == TRACKGEN_TREE) trees += TreeShade(d * spacing, post.lateral, p.halfWidth, side);
    }
    // The ground beside the edge: a bank that rises over the road closes
    // the sky off, ground that falls away opens it.
    const double rise = 0.6 * trackgen_GroundHeight(p, sign * (p.halfWidth + 5.0)) +
                        0.4 * trackgen_GroundHeight(p, sign * (p.halfWidth + 12.0));
    const double otherRise = trackgen_GroundHeight(p, -sign * (p.halfWidth + 8.0));
    double shade = 1.0;
    shade *= 1.0 - 0.55 * std::min(1.0, trees);
    if (rise > 1.0) shade *= 1.0 - 0.35 * std::min(1.0, (rise - 1.0) / 6.0);
    if (otherRise > 2.0) shade *= 1.0 - 0.12 * std::min(1.0, (otherRise - 2.0) / 6.0);
    if (rise < 0.6 && otherRise < 1.0 && trees < 0.05) shade *= 1.12;
    raw[i] = static_cast<float>(shade);
  }
  // Light does not jump from one segment to the next.
  std::vector<float> out(n);
  for (uint32_t i = 0; i < n; ++i) {
    double sum = 0.0, weight = 0.0;
    for (int d = -3; d <= 3; ++d) {
      const int64_t j = int64_t(i) + d;
      if (!road.closed && (j < 0 || j >= int64_t(n))) continue;
      const double w = 4.0 - std::abs(d);
      sum += w * raw[Wrap(j, n)];
      weight += w;
    }
    out[i] = static_cast<float>(sum / weight);
  }
  return out;
}

std::vector<LIGHT_RECORD> lightgen_Map(const TRACKGEN_ROAD& road, uint32_t variant) {
  float colour[3];
  worldgen_LightColour(variant, colour);
  const std::vector<float> shade[2] = {lightgen_Shade(road, 0), lightgen_Shade(road, 1)};
  std::vector<LIGHT_RECORD> out(road.points.size());
  for (size_t i = 0; i < out.size(); ++i)
    for (int c = 0; c < 3; ++c) {
      // The first edge lies at origin - half width * across (side 1).
      out[i].edge1[c] = std::clamp(colour[c] * shade[1][i], 0.0f, LIGHTFILE_MAX);
      out[i].edge2[c] = std::clamp(colour[c] * shade[0][i], 0.0f, LIGHTFILE_MAX);
    }
  return out;
}
