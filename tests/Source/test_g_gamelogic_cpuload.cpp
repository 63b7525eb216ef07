/*
 * Checks the loading estimate per track segment, and that game_CPULoad reports a problem in the
 * log but still returns 1 when the collision map or the track record is missing.
 */
#include "Source/g_gamelogic_cpuload.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "PC/Source/Geo/WorldCollision.h"
#include "Source/g_Log.h"
#include "tools/databuild/WcolWriter.h"

namespace {
// Global because the log hook is a plain function with no context to carry. Each test that
// installs the hook clears the list first.
std::vector<std::string> g_lines;
int Keep(const char* line) {
  g_lines.push_back(line);
  return 1;
}
}  // namespace

TEST(RaceCPULoad, SegmentEstimate) {
  struct Case {
    float length;
    uint32_t estimate;
  };
  // The estimate is 30 plus one for each full 5 units of length: 1234.9 gives 246 + 30 = 276.
  // Negative and NaN lengths count as zero, and huge ones stop at 2000000 + 30.
  const Case cases[] = {{0.0f, 30}, {100.0f, 50}, {1234.9f, 276}, {4.99f, 30}, {5.0f, 31},
                        {-8.0f, 30}, {NAN, 30}, {INFINITY, 2000030}, {1e30f, 2000030}};
  for (const Case& c : cases) EXPECT_EQ(game_CPUSegmentEstimate(c.length), c.estimate) << c.length;
}

TEST(RaceCPULoad, WithoutCollisionMapWarnsAndGoesOn) {
  WCOL_MAP* saved = wcol_TrackMap;
  wcol_TrackMap = nullptr;
  g_lines.clear();
  log_SetHook(Keep);
  EXPECT_EQ(game_CPULoad(), 1);
  log_SetHook(nullptr);
  wcol_TrackMap = saved;
  std::string all;
  for (const std::string& l : g_lines) all += l + "\n";
  EXPECT_NE(all.find("No colmap loaded before calling game_CPULoad"), std::string::npos) << all;
  EXPECT_NE(all.find("Warning!"), std::string::npos) << all;
}

TEST(RaceCPULoad, FailedLoadStillGoesOn) {
  // A straight strip of eight flat segments, 4 units apart along z, enough for wcol_Init to accept
  // the image.
  WCOLW_MAP m;
  for (uint32_t i = 0; i < 8; ++i) {
    WCOLW_SEGMENT s;
    s.origin[0] = s.origin[1] = 0.0f;
    s.origin[2] = 4.0f * float(i);
    s.uz = 0.0f;
    s.ux = -1.0f;
    s.halfWidth = 4.0f;
    s.nodes.push_back(wcolw_Plane(0, 1, 0, 0, 0, 0, 1));
    m.segments.push_back(s);
  }
  const std::vector<uint8_t> image = wcolw_Write(m);
  WCOL_MAP* map = wcol_Init(image.data(), uint32_t(image.size()));
  ASSERT_NE(map, nullptr);
  WCOL_MAP* saved = wcol_TrackMap;
  wcol_TrackMap = map;
  g_lines.clear();
  log_SetHook(Keep);
  EXPECT_EQ(game_CPULoad(), 1);  // no track record: reported, the race goes on
  log_SetHook(nullptr);
  // The global goes back to its former map before this one is freed, so it does not point at
  // released memory.
  wcol_TrackMap = saved;
  wcol_Free(map);
  EXPECT_FALSE(g_lines.empty());
}
