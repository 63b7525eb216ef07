// Camera views: default views, the check and repair of "Track.cam" images
// made by the builder's writer, the choice of the current view and the
// projection numbers.
#include <gtest/gtest.h>

#include <cmath>

#include "Source/g_camera.h"
#include "Source/g_view.h"
#include "tests/Source/camera_fixture.h"

namespace {

struct Views : ::testing::Test {
  WCOL_MAP* map = nullptr;
  void SetUp() override {
    camtest_Log().clear();
    log_SetHook(camtest_Hook);
  }
  void TearDown() override {
    camera_ViewsFree();
    wcol_TrackMap = nullptr;
    wcol_Free(map);
    map = nullptr;
    log_SetHook(nullptr);
  }
  void Map(uint32_t n, bool closed = true) {
    map = camtest_StraightMap(n, closed);
    ASSERT_NE(map, nullptr);
    wcol_TrackMap = map;
  }
};

// Views over the given stretches, linked in order and closed.
std::vector<CAMERA_VIEW> Chain(const std::vector<std::pair<int, int>>& stretches) {
  std::vector<CAMERA_VIEW> v(stretches.size());
  const size_t n = v.size();
  for (size_t i = 0; i < n; ++i) {
    v[i].first = static_cast<uint16_t>(stretches[i].first);
    v[i].last = static_cast<uint16_t>(stretches[i].second);
    v[i].next = static_cast<uint16_t>((i + 1) % n);
    v[i].previous = static_cast<uint16_t>((i + n - 1) % n);
    v[i].type = CAMERA_VIEW_LOOK_AT;
    v[i].pathLength = 10.0f;
  }
  return v;
}

int Init(const std::vector<uint8_t>& image) {
  return camera_ViewsInit(image.data(), static_cast<uint32_t>(image.size()));
}

TEST_F(Views, DefaultViewsEveryTwentySegments) {
  struct Case {
    uint32_t n, count, lastFirst, lastLast;
  };
  for (const Case& c : {Case{1000, 50, 980, 999}, Case{1010, 51, 1000, 1009}, Case{7, 1, 0, 6}}) {
    SCOPED_TRACE(c.n);
    Map(c.n);
    ASSERT_EQ(camera_ViewsInit(nullptr, 0), 1);
    EXPECT_TRUE(camtest_Logged("No camera Views found!"));
    ASSERT_EQ(camera_Views.count, c.count);
    const CAMERA_VIEW& last = camera_Views.views[c.count - 1];
    EXPECT_EQ(last.first, c.lastFirst);
    EXPECT_EQ(last.last, c.lastLast);
    EXPECT_EQ(last.next, 0);
    EXPECT_EQ(camera_Views.views[0].previous, c.count - 1);
    // Type 8 defaults: 5 above the stretch's middle, zoomed lens 5.
    EXPECT_EQ(last.type, CAMERA_VIEW_LOOK_AT);
    EXPECT_FLOAT_EQ(last.a[1], 5.0f);
    EXPECT_FLOAT_EQ(last.lensStart, 5.0f);
    EXPECT_EQ(last.flags, CAMERA_VIEW_FLAG_ZOOM);
    EXPECT_GT(camera_Views.views[0].pathLength, 0.0f);
    TearDown();
    SetUp();
  }
}

TEST_F(Views, NoSegmentsNoViews) {
  WCOL_MAP empty{};
  wcol_TrackMap = &empty;
  EXPECT_EQ(camera_ViewsInit(nullptr, 0), 0);
  EXPECT_EQ(camera_Views.count, 0u);
  wcol_TrackMap = nullptr;
}

TEST_F(Views, PathLengthOfADefaultStretch) {
  Map(100);
  CAMERA_VIEW v{};
  v.first = 0;
  v.last = 19;
  camera_ViewPathLength(&v, map);
  EXPECT_FLOAT_EQ(v.pathLength, 80.0f);  // 20 steps of 4 m to the origin after the last
  v.first = 90;
  v.last = 9;  // wraps through 0 (the closing step back is 396 m long)
  camera_ViewPathLength(&v, map);
  EXPECT_NEAR(v.pathLength, 9 * 4.0f + 396.0f + 10 * 4.0f, 1e-3f);
}

TEST_F(Views, CheckAndRepairTable) {
  Map(1000);
  {  // a good chain
    EXPECT_EQ(Init(camfile_Image(Chain({{0, 499}, {500, 999}}))), 1);
    EXPECT_EQ(camera_Views.count, 2u);
  }
  {  // next links that do not come back to view 0
    auto v = Chain({{0, 299}, {300, 599}, {600, 999}});
    v[2].next = 1;
    EXPECT_EQ(Init(camfile_Image(v)), 0);
    EXPECT_EQ(camera_Views.count, 0u);
  }
  {  // previous links that do not close
    auto v = Chain({{0, 299}, {300, 599}, {600, 999}});
    v[1].previous = 1;
    EXPECT_EQ(Init(camfile_Image(v)), 0);
  }
  {  // the last view ends 5 short: reported and extended
    camtest_Log().clear();
    EXPECT_EQ(Init(camfile_Image(Chain({{0, 499}, {500, 994}}))), 1);
    EXPECT_TRUE(camtest_Logged("Views dont cover all segments. Relinking closest segment."));
    EXPECT_EQ(camera_Views.views[1].last, 999);
  }
  {  // a view ending at the segment count: the chain is cut after it
    EXPECT_EQ(Init(camfile_Image(Chain({{0, 499}, {500, 1000}, {0, 0}}))), 1);
    EXPECT_EQ(camera_Views.count, 2u);
    EXPECT_EQ(camera_Views.views[1].last, 999);
    EXPECT_EQ(camera_Views.views[1].next, 0);
    EXPECT_EQ(camera_Views.views[0].previous, 1);
  }
  {  // after the cut a kept view still points past it
    auto v = Chain({{0, 499}, {500, 1000}, {0, 0}});
    v[1].previous = 2;
    EXPECT_EQ(Init(camfile_Image(v)), 0);
  }
  {  // views naming segments the map does not have
    auto v = Chain({{0, 499}, {1200, 999}});
    camtest_Log().clear();
    EXPECT_EQ(Init(camfile_Image(v)), 0);
    EXPECT_TRUE(camtest_Logged("Views use too many segments."));
  }
  {  // a link past the view count
    auto v = Chain({{0, 499}, {500, 999}});
    v[0].next = 7;
    EXPECT_EQ(Init(camfile_Image(v)), 0);
  }
  {  // a header count larger than the file, and a count of 0
    auto image = camfile_Image(Chain({{0, 499}, {500, 999}}));
    image[0] = 3;
    EXPECT_EQ(Init(image), 0);
    image[0] = 0;
    EXPECT_EQ(Init(image), 0);
  }
  {  // a size that is not a header and whole records
    auto image = camfile_Image(Chain({{0, 999}}));
    image.push_back(0);
    EXPECT_EQ(Init(image), 0);
    EXPECT_FALSE(camfile_SizeValid(static_cast<uint32_t>(image.size())));
    EXPECT_FALSE(camfile_SizeValid(7));
    EXPECT_TRUE(camfile_SizeValid(8 + 88));
    // Shorter than the header.
    EXPECT_EQ(camera_ViewsInit(image.data(), 3), 0);
  }
  {  // a view that wraps: no coverage check
    camtest_Log().clear();
    EXPECT_EQ(Init(camfile_Image(Chain({{10, 499}, {500, 5}}))), 1);
    EXPECT_FALSE(camtest_Logged("Views dont cover"));
  }
}

TEST_F(Views, ViewFindFollowsTheSegment) {
  Map(1000);
  ASSERT_EQ(camera_ViewsInit(nullptr, 0), 1);
  uint16_t index = 0;
  EXPECT_EQ(camera_SpectateViewFindSegment(&camera_Views, &index, 0), CAMERA_VIEW_LOOK_AT);
  EXPECT_EQ(index, 0);
  camera_SpectateViewFindSegment(&camera_Views, &index, 999);
  EXPECT_EQ(index, 49);
  camera_SpectateViewFindSegment(&camera_Views, &index, 25);
  EXPECT_EQ(index, 1);
  index = 500;  // a stale index from another track
  camera_SpectateViewFindSegment(&camera_Views, &index, 985);
  EXPECT_EQ(index, 49);
  CAMERA_VIEWS none{};
  EXPECT_EQ(camera_SpectateViewFindSegment(&none, &index, 3), 6u);
}

TEST_F(Views, ViewFindEndsOnAWrapAndAGap) {
  // [11..400] and [600..10]: segment 500 is in neither view.
  CAMERA_VIEW v[2] = {};
  v[0].first = 11, v[0].last = 400, v[0].next = 1, v[0].previous = 1;
  v[1].first = 600, v[1].last = 10, v[1].next = 0, v[1].previous = 0, v[1].type = 9;
  CAMERA_VIEWS views{2, v};
  for (uint16_t start : {0, 1}) {
    uint16_t index = start;
    camera_SpectateViewFindSegment(&views, &index, 500);
    EXPECT_LT(index, 2);
  }
  uint16_t index = 0;
  EXPECT_EQ(camera_SpectateViewFindSegment(&views, &index, 700), 9u);
  EXPECT_EQ(index, 1);
  EXPECT_EQ(camera_SpectateViewFindSegment(&views, &index, 5), 9u);
}

TEST_F(Views, ProgressThroughAView) {
  Map(100);
  CAMERA_VIEW v{};
  v.first = 10;
  v.last = 19;
  camera_ViewPathLength(&v, map);
  EXPECT_FLOAT_EQ(camera_ViewProgressAt(&v, map, 10, 0.0f, 40.0f), 0.0f);  // the first origin
  EXPECT_NEAR(camera_ViewProgressAt(&v, map, 15, 0.0f, 62.0f), 0.55f, 1e-5f);
  EXPECT_FLOAT_EQ(camera_ViewProgressAt(&v, map, 19, 0.0f, 79.9f), 1.0f - 0.1f / 40.0f);
  v.pathLength = 0.0f;  // from a file: cannot be divided by
  EXPECT_FLOAT_EQ(camera_ViewProgressAt(&v, map, 15, 0.0f, 62.0f), 0.0f);
}

TEST(CameraProjection, NearAndFarClips) {
  EXPECT_NEAR(camera_NearClip(60.0f), 0.1f, 1e-3f);
  EXPECT_FLOAT_EQ(camera_NearClip(90.0f), 0.1f);
  EXPECT_NEAR(camera_NearClip(5.1f), 4.99f, 0.01f);
  EXPECT_FLOAT_EQ(camera_NearClip(1.0f), 5.0f);
  // c = sqrt(80 / f) in [1, 3]: 3 at f = 5.1, 1 at f = 90.
  EXPECT_FLOAT_EQ(camera_FarClip(5.1f, 100, 1.0f, 1), 1500.0f);
  EXPECT_FLOAT_EQ(camera_FarClip(90.0f, 100, 1.0f, 1), 500.0f);
  EXPECT_FLOAT_EQ(camera_FarClip(80.0f, 100, 1.0f, 4), 250.0f);
  EXPECT_FLOAT_EQ(camera_FarClip(80.0f, 100, 1.0f, 2), 375.0f);
}

TEST(CameraProjection, LookAtStraightDownKeepsTheRightVector) {
  float m[12] = {0, 0, -1, 0, 1, 0, 1, 0, 0, 0, 0, 0};
  const float eye[3] = {0, 10, 0}, target[3] = {0, 0, 0};
  EXPECT_EQ(camera_LookAt(m, eye, target), 0);
  for (float v : m) EXPECT_TRUE(std::isfinite(v));
  EXPECT_FLOAT_EQ(m[2], -1.0f);
  EXPECT_FLOAT_EQ(m[7], -1.0f);
  const float same[3] = {0, 10, 0};
  EXPECT_EQ(camera_LookAt(m, eye, same), 0);
  for (float v : m) EXPECT_TRUE(std::isfinite(v));
}

}  // namespace
