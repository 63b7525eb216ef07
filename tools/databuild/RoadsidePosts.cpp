// Chevrons and stage boards as posts of the collision map.
#include "tools/databuild/RoadsidePosts.h"

#include <algorithm>
#include <cmath>

namespace {

float WallAt(const TRACKGEN_POINT& p, int side) {
  for (const TRACKGEN_PIECE& piece : p.sides[side])
    if (piece.wall) return piece.start;
  return p.halfWidth;
}

// Whether a circle of radius at lateral keeps a metre from every post of
// the point but the boards' own legs (so the boards come out the same once
// their legs are in the road).
bool ClearOfPosts(const TRACKGEN_POINT& p, float lateral, float radius) {
  for (const TRACKGEN_POST_SPEC& q : p.posts)
    if (q.radius != TRACKGEN_BOARD_LEG_RADIUS && std::fabs(q.lateral - lateral) < q.radius + radius + 1.0f) return false;
  return true;
}

// The lateral distance (unsigned) of a thing of half-width half on one
// side: two metres beyond the road edge, or closer where the wall is near;
// negative when it does not fit between the edge and the wall.
float Room(const TRACKGEN_POINT& p, int side, float half) {
  const float edge = p.halfWidth + 0.4f + half, wall = WallAt(p, side) - 0.6f - half;
  const float want = p.halfWidth + 2.0f + half;
  const float at = std::min(want, wall);
  return at >= edge ? at : -1.0f;
}

}  // namespace

std::vector<TRACKGEN_BOARD> trackgen_Boards(const TRACKGEN_ROAD& road, size_t start, size_t finish) {
  std::vector<TRACKGEN_BOARD> boards;
  const size_t n = road.points.size();
  if (road.closed || start >= finish || finish >= n) return boards;
  const size_t perKm = 1000 * 100 / TRACKGEN_SPACING_CM;
  // On the right of the driving direction (the -across side), trying the
  // left where the right has no room.
  auto put = [&](size_t i, TRACKGEN_BOARD_KIND kind, uint32_t number) {
    const TRACKGEN_POINT& p = road.points[i];
    for (int side : {1, 0}) {
      const float at = Room(p, side, TRACKGEN_BOARD_HALF_SPAN + TRACKGEN_BOARD_LEG_RADIUS);
      const float lateral = side ? -at : at;
      if (at > 0.0f && ClearOfPosts(p, lateral, TRACKGEN_BOARD_HALF_SPAN + TRACKGEN_BOARD_LEG_RADIUS)) {
        boards.push_back({i, lateral, kind, number});
        return;
      }
    }
  };
  // Behind the start line where the cars wait, clear of the gantry.
  if (start >= 10) put(start - 10, TRACKGEN_BOARD_START, 0);
  for (size_t k = 1; start + k * perKm + 20 < finish; ++k) put(start + k * perKm, TRACKGEN_BOARD_KM, uint32_t(k));
  if (finish >= start + 30) put(finish - 10, TRACKGEN_BOARD_FINISH, 0);
  if (finish + 40 < n) put(finish + 40, TRACKGEN_BOARD_STOP, 0);
  return boards;
}

void trackgen_AddRoadsidePosts(TRACKGEN_ROAD* road, size_t start, size_t finish) {
  const size_t n = road->points.size();
  const size_t gap = 6;  // none beside the gantries
  auto nearMark = [&](size_t i, size_t mark) { return (i + n - mark) % n < gap || (mark + n - i) % n < gap; };
  for (size_t i = 0; i < n; i += 4) {
    TRACKGEN_POINT& p = road->points[i];
    if (std::fabs(p.curvature) <= 1.0 / 60.0 || nearMark(i, start) || nearMark(i, finish)) continue;
    // On the outside of the bend, facing the driver.
    const int side = p.curvature > 0 ? 1 : 0;
    const float at = Room(p, side, TRACKGEN_CHEVRON_RADIUS);
    const float lateral = side ? -at : at;
    if (at > 0.0f && ClearOfPosts(p, lateral, TRACKGEN_CHEVRON_RADIUS))
      p.posts.push_back({lateral, TRACKGEN_CHEVRON_RADIUS, uint32_t(TRACKGEN_POST)});
  }
  for (const TRACKGEN_BOARD& b : trackgen_Boards(*road, start, finish))
    for (float leg : {-TRACKGEN_BOARD_HALF_SPAN, TRACKGEN_BOARD_HALF_SPAN})
      road->points[b.point].posts.push_back({b.lateral + leg, TRACKGEN_BOARD_LEG_RADIUS, uint32_t(TRACKGEN_POST)});
}
