// The viewer's road: the centre line of a track's collision map, walked by
// distance.
#include "tools/view/ViewCamera.h"

#include <gtest/gtest.h>

#include <vector>

#include "PC/Source/Geo/WorldCollision.h"

namespace {

// A map of segments at the given centre points (x, z), at height 1.
struct Map {
  std::vector<WCOL_SEGMENT> segments;
  WCOL_MAP map{};
  Map(std::initializer_list<std::pair<float, float>> points, bool closed) {
    for (const auto& [x, z] : points) {
      WCOL_SEGMENT s{};
      s.x = x, s.y = 1.0f, s.z = z, s.ux = 1.0f, s.halfWidth = 5.0f;
      segments.push_back(s);
    }
    map.segmentCount = uint32_t(segments.size());
    map.segments = segments.data();
    map.flags = closed ? WCOL_FLAG_CLOSED : 0;
  }
};

TEST(ViewRoad, AStageStopsAtItsEndsAndACircuitWraps) {
  const Map stage({{0, 0}, {0, 10}, {0, 30}}, false);
  VIEW_ROAD road;
  ASSERT_TRUE(view_RoadFromMap(&stage.map, &road));
  EXPECT_FALSE(road.closed);
  EXPECT_DOUBLE_EQ(road.length, 30.0);
  float p[3], f[3];
  const struct {
    double s;
    float z;
  } stageCases[] = {{-5, 0}, {0, 0}, {5, 5}, {20, 20}, {30, 30}, {45, 30}};
  for (const auto& c : stageCases) {
    view_RoadPoint(road, c.s, p, f);
    EXPECT_FLOAT_EQ(p[2], c.z) << "s " << c.s;
    EXPECT_FLOAT_EQ(p[1], 1.0f);
    EXPECT_FLOAT_EQ(f[2], 1.0f) << "s " << c.s;  // along +z, also past the last point
  }
  EXPECT_DOUBLE_EQ(view_RoadDistance(road, 0.5f, 11.0f), 10.0);

  // A square of side 10: the closing span counts, past it the road wraps.
  const Map square({{0, 0}, {0, 10}, {10, 10}, {10, 0}}, true);
  ASSERT_TRUE(view_RoadFromMap(&square.map, &road));
  EXPECT_TRUE(road.closed);
  EXPECT_DOUBLE_EQ(road.length, 40.0);
  view_RoadPoint(road, 35.0, p, f);  // on the closing span, heading back to the start
  EXPECT_FLOAT_EQ(p[0], 5.0f);
  EXPECT_FLOAT_EQ(p[2], 0.0f);
  EXPECT_FLOAT_EQ(f[0], -1.0f);
  view_RoadPoint(road, 45.0, p, f);
  EXPECT_FLOAT_EQ(p[2], 5.0f);
  view_RoadPoint(road, -5.0, p, f);
  EXPECT_FLOAT_EQ(p[0], 5.0f);
  EXPECT_DOUBLE_EQ(view_RoadPointNear(road, 25.0).s, 20.0);
  EXPECT_DOUBLE_EQ(view_RoadPointNear(road, 41.0).s, 0.0);
}

TEST(ViewRoad, AMapWithoutARoadIsRefused) {
  VIEW_ROAD road;
  EXPECT_FALSE(view_RoadFromMap(nullptr, &road));
  const Map one({{0, 0}}, false);
  EXPECT_FALSE(view_RoadFromMap(&one.map, &road));
  const Map still({{3, 3}, {3, 3}}, false);  // two points in one place: no length
  EXPECT_FALSE(view_RoadFromMap(&still.map, &road));
}

}  // namespace
