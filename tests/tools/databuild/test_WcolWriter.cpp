#include "tools/databuild/WcolWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "PC/Source/Geo/WorldCollision.h"
#include "tests/support/LogCapture.h"

namespace {

WCOLW_SEGMENT Segment(float z, size_t nodes, size_t circles) {
  WCOLW_SEGMENT s{};
  s.origin[2] = z;
  s.ux = -1.0f;
  s.halfWidth = 4.0f;
  s.nodes.assign(nodes, wcolw_Plane(0, 1, 0, 0, 0, 0, 1));
  s.circles.assign(circles, WCOLW_CIRCLE{0.0f, 1.0f, 0.5f, 26});
  return s;
}

}  // namespace

// Counts and first indices are 16 bits in a segment record: a map whose
// indices would be cut off is not written, one that just fits loads.
TEST(WcolWriter, RefusesMapsTheFormatCannotName) {
  struct Case {
    const char* name;
    std::vector<size_t> nodes;  // per segment; circles as given below
    std::vector<size_t> circles;
    bool written;
  };
  const Case cases[] = {
      {"no segments", {}, {}, false},
      {"65535 nodes, then one at index 65535", {65535, 1}, {0, 0}, true},
      {"65536 nodes in one segment", {65536}, {0}, false},
      {"a node at index 65536", {65535, 1, 1}, {0, 0, 0}, false},
      {"a segment without nodes past index 65535", {65535, 1, 0}, {0, 0, 1}, true},
      {"65536 circles in one segment", {1}, {65536}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WCOLW_MAP map;
    for (size_t i = 0; i < c.nodes.size(); ++i)
      map.segments.push_back(Segment(5.0f * static_cast<float>(i), c.nodes[i], c.circles[i]));
    std::vector<uint8_t> image = wcolw_Write(map);
    EXPECT_EQ(!image.empty(), c.written);
    if (!c.written) continue;
    LogCapture log;
    WCOL_MAP* loaded = wcol_Init(image.data(), static_cast<uint32_t>(image.size()));
    ASSERT_NE(loaded, nullptr) << (log.all().empty() ? "" : log.all()[0]);
    const WCOL_SEGMENT& last = loaded->segments[loaded->segmentCount - 1];
    size_t first = 0;
    for (size_t i = 0; i + 1 < c.nodes.size(); ++i) first += c.nodes[i];
    if (c.nodes.back()) {
      EXPECT_EQ(last.firstNode, first);
    }
    EXPECT_EQ(last.nodeCount, c.nodes.back());
    wcol_Free(loaded);
  }
}

// Circles are stored with their squared radius and its reciprocal, and the
// presence bits name every surface used, the high word too.
TEST(WcolWriter, CirclesAndSurfaceBits) {
  WCOLW_MAP map;
  map.segments.push_back(Segment(0.0f, 1, 0));
  map.segments[0].nodes[0].surface = 40;
  map.segments[0].circles.push_back(WCOLW_CIRCLE{1.0f, 2.0f, 0.25f, 3});
  std::vector<uint8_t> image = wcolw_Write(map);
  WCOL_MAP* loaded = wcol_Init(image.data(), static_cast<uint32_t>(image.size()));
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->surfaceBits[0], 1u << 3);
  EXPECT_EQ(loaded->surfaceBits[1], 1u << (40 - 32));
  ASSERT_EQ(loaded->circleCount, 1u);
  EXPECT_FLOAT_EQ(loaded->circles[0].radiusSq, 0.0625f);
  EXPECT_FLOAT_EQ(loaded->circles[0].invRadius, 4.0f);
  wcol_Free(loaded);
}
