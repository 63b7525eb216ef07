// The response-curve graph: its strip over the rectangle, a flat line at
// the top of a zero-height rectangle, and the cross-hair.
#include <gtest/gtest.h>

#include <vector>

#include "Source/g_draw_menu.h"
#include "Source/g_menudraw.h"

namespace {

std::vector<std::vector<float>> g_strips;
int Strip(const float* p, const uint32_t*, uint32_t n) {
  g_strips.emplace_back(p, p + 2 * n);
  return 1;
}

struct Graph : ::testing::Test {
  void SetUp() override {
    MENUDRAW_HOOKS h{};
    h.lineStrip = Strip;
    menudraw_HooksSet(&h);
    g_strips.clear();
  }
  void TearDown() override { menudraw_HooksSet(nullptr); }
};

}  // namespace

TEST_F(Graph, StripRunsCornerToCornerAndCrossHairMeetsIt) {
  const DRAW_GRAPH_RECT r{10, 20, 100, 50};
  const uint32_t cross = 0xFFFF0000u;
  // Digital (flag clear): the response is the value itself.
  draw_AxisCurveGraph(&r, 0xFFFFFFFFu, &cross, (1u << 19) << 10, 0, 255, 0, 0);
  ASSERT_EQ(g_strips.size(), 3u);
  ASSERT_EQ(g_strips[0].size(), 202u);
  EXPECT_FLOAT_EQ(g_strips[0][0], 10.0f);
  EXPECT_FLOAT_EQ(g_strips[0][1], 70.0f);
  EXPECT_FLOAT_EQ(g_strips[0][200], 110.0f);
  EXPECT_FLOAT_EQ(g_strips[0][201], 20.0f);
  EXPECT_FLOAT_EQ(g_strips[1][0], 60.0f);  // vertical at half deflection
  EXPECT_FLOAT_EQ(g_strips[2][1], 45.0f);  // horizontal at half response

  g_strips.clear();
  const DRAW_GRAPH_RECT flat{0, 30, 64, 0};
  draw_AxisCurveGraph(&flat, 0xFFFFFFFFu, nullptr, 1, 10, 200, 64, 0);
  ASSERT_EQ(g_strips.size(), 1u);
  for (size_t k = 1; k < g_strips[0].size(); k += 2) EXPECT_FLOAT_EQ(g_strips[0][k], 30.0f);
}
