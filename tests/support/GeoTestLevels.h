// Small geometry for tests that write object and world files: one
// right-angled triangle in the x-z plane, facing up.
#pragma once

#include "tools/databuild/GeoFileWriter.h"

inline GEO_LEVEL geotest_Triangle(float size) {
  GEO_LEVEL l;
  l.vertices = {0, 0, 0, size, 0, 0, 0, 0, size};
  l.normals = {0, 1, 0};
  GEO_TRIANGLE t{};
  t.vertex[1] = 1;
  t.vertex[2] = 2;
  l.triangles = {t};
  geo_LevelBounds(&l);
  return l;
}
