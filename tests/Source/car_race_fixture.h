// A demo car bound as a race car, for the tests of the damage, collision,
// watchdog, visual and remote-car modules.
#pragma once

#include <cmath>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "PC/Source/Main/main_Databases.h"
#include "Source/g_car.h"
#include "Source/g_car_body.h"
#include "Source/g_car_race.h"
#include "tools/databuild/DemoDatabases.h"
#include "tools/databuild/WcolWriter.h"

struct TestCar {
  CAR_DATA data{};
  CAR_PHYSICS physics{};
  CAR_COLLISION_AREA area{};
  GE_MATRIX matrices[5]{};
  CAR_RACER racer{};
  CAR_RACE_LINKS links{};
  CAR_STATE received{};

  explicit TestCar(uint32_t controller = CAR_HUMAN, WCOL_MAP* map = nullptr, uint32_t index = 0) {
    data = databuild_DemoCars().front();
    GE_MATRIX* m[5];
    for (int i = 0; i < 5; ++i) m[i] = &matrices[i];
    EXPECT_EQ(car_Init(&physics, &data, m, 0, 0, nullptr), 1);
    physics.carData = &data;
    links.damageMode = 2;
    car_RacerBind(&racer, &physics, &area, map, &links, index, controller);
    if (controller == CAR_REMOTE) racer.received = &received;
  }
  TestCar(const TestCar&) = delete;
  TestCar& operator=(const TestCar&) = delete;

  // Places the car with a heading (radians about y, 0 faces +z).
  void place(float x, float y, float z, float heading = 0.0f) {
    PHY_BODY* b = &physics.body;
    b->orientation[0] = std::cos(heading / 2.0f);
    b->orientation[1] = 0.0f;
    b->orientation[2] = std::sin(heading / 2.0f);
    b->orientation[3] = 0.0f;
    car_MatrixFromOrientation(b);
    b->matrix->position[0] = x;
    b->matrix->position[1] = y;
    b->matrix->position[2] = z;
  }
  const float* position() const { return physics.body.matrix->position; }
};

// A straight road of n segments 5 m apart along +z, rising by grade per
// metre, ground surface 1; closed or open.
inline std::vector<uint8_t> TestRoad(uint32_t n, float grade, bool closed) {
  WCOLW_MAP map;
  map.closed = closed;
  for (uint32_t i = 0; i < n; ++i) {
    WCOLW_SEGMENT s;
    const float z = 5.0f * static_cast<float>(i);
    s.origin[0] = 0.0f;
    s.origin[1] = grade * z;
    s.origin[2] = z;
    s.ux = -1.0f;
    s.uz = 0.0f;
    s.halfWidth = 6.0f;
    s.nodes.push_back(wcolw_Plane(0.0f, 1.0f, -grade, 0.0f, 0.0f, 0.0f, 1));
    wcolw_Chain(&s.nodes);
    map.segments.push_back(s);
  }
  return wcolw_Write(map);
}
