// Small collision maps for the camera tests: a straight road along +z made
// by the builder's collision-map writer (flat ground at y = 0, one segment
// every 4 m, 4 m half width), and a log hook that keeps the lines.
#pragma once

#include <string>
#include <vector>

#include "PC/Source/Geo/WorldCollision.h"
#include "Source/g_Log.h"
#include "tools/databuild/WcolWriter.h"

inline std::vector<std::string>& camtest_Log() {
  static std::vector<std::string> lines;
  return lines;
}

inline int camtest_Hook(const char* line) {
  camtest_Log().push_back(line);
  return 1;
}

inline bool camtest_Logged(const char* text) {
  for (const std::string& l : camtest_Log())
    if (l.find(text) != std::string::npos) return true;
  return false;
}

// A straight road of n segments; forward +z, so the across vector is
// (-1, 0): the first edge lies at +x, the second at -x.
inline WCOL_MAP* camtest_StraightMap(uint32_t n, bool closed = false, float spacing = 4.0f) {
  WCOLW_MAP m;
  m.closed = closed;
  for (uint32_t i = 0; i < n; ++i) {
    WCOLW_SEGMENT s;
    s.origin[0] = 0.0f;
    s.origin[1] = 0.0f;
    s.origin[2] = spacing * static_cast<float>(i);
    s.ux = -1.0f;
    s.uz = 0.0f;
    s.halfWidth = 4.0f;
    s.nodes.push_back(wcolw_Plane(0, 1, 0, 0, 0, 0, 1));  // ground y = 0, solid below
    m.segments.push_back(s);
  }
  const std::vector<uint8_t> image = wcolw_Write(m);
  return image.empty() ? nullptr : wcol_Init(image.data(), static_cast<uint32_t>(image.size()));
}
