// A plain car record for bench tests of the physics: 1200 kg, five gears,
// springs of 25000 and dampers of 3000 on 0.3 m of travel, the given drive
// layout. Wheels 0 and 3 are on the left (x < 0), 1 and 2 on the right.
// Also that car on the flat tarmac proving ground.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "PC/Source/Main/main_Databases.h"
#include "tools/drive/DriveRun.h"

inline CAR_DATA test_RigCar(uint32_t driveLayout = 0) {
  CAR_DATA d;
  std::memset(&d, 0, sizeof d);
  d.gearCount = 5;
  d.driveLayout = driveLayout;
  d.driveFactor = 0.0f;  // no turbo
  d.driveValue = 2.0f;
  d.colourCount = 1;
  for (auto& row : d.tyreModel)
    for (uint32_t& m : row) m = 250;
  d.mass = 1200.0f;
  d.power = 160.0f;
  d.engineValue = 3000.0f;
  const float ratios[6] = {-3.4f, 3.6f, 2.3f, 1.65f, 1.25f, 1.0f};
  for (int i = 0; i < 6; ++i) d.gearRatio[i] = ratios[i];
  d.transmissionDivisor = 4.5f;
  d.axleValue[0] = d.axleValue[1] = 0.3f;
  // Wheels 0 and 3 are on the left (x < 0), 1 and 2 on the right.
  const float mounts[4][3] = {{-0.75f, 0.0f, 1.3f}, {0.75f, 0.0f, 1.3f},
                              {0.75f, 0.0f, -1.2f}, {-0.75f, 0.0f, -1.2f}};
  std::memcpy(d.wheelPoint, mounts, sizeof mounts);
  d.inertiaFactor[0] = 1.5f;
  d.inertiaFactor[1] = 1.7f;
  d.inertiaFactor[2] = 0.5f;
  // Lower corners 0..3, the lower middles 4..7, the upper corners 8..11.
  const float points[12][3] = {
      {-0.85f, -0.25f, 2.1f}, {0.85f, -0.25f, 2.1f},  {0.85f, -0.25f, -2.0f},
      {-0.85f, -0.25f, -2.0f}, {0.0f, -0.25f, 2.2f},  {0.9f, -0.25f, 0.0f},
      {0.0f, -0.25f, -2.1f},   {-0.9f, -0.25f, 0.0f}, {-0.75f, 0.7f, 1.2f},
      {0.75f, 0.7f, 1.2f},     {0.75f, 0.7f, -1.6f},  {-0.75f, 0.7f, -1.6f}};
  std::memcpy(d.bodyPoint, points, sizeof points);
  const float planes[10][4] = {{1, 0, 0, 0.9f},  {-1, 0, 0, 0.9f}, {0, 1, 0, 0.7f},
                               {0, -1, 0, 0.3f}, {0, 0, 1, 2.2f},  {0, 0, -1, 2.1f},
                               {0.7071f, 0.7071f, 0, 1.1f}, {-0.7071f, 0.7071f, 0, 1.1f},
                               {0, 0.7071f, 0.7071f, 1.9f}, {0, 0.7071f, -0.7071f, 1.9f}};
  for (int i = 0; i < 10; ++i) {
    for (int k = 0; k < 3; ++k) d.plane[i].value[k] = planes[i][k];
    std::memcpy(&d.plane[i].word, &planes[i][3], sizeof(float));
  }
  d.ratioNumerator = 1.0f;
  d.ratioDenominator = -1.0f;
  d.setupScaled[0] = d.setupScaled[1] = 25000.0f;  // spring rates
  d.setupScaled[2] = d.setupScaled[3] = 3000.0f;   // damper rates
  d.copied4B4[0] = 4000.0f;                        // anti-roll front
  d.copied4B4[1] = 3000.0f;                        // anti-roll rear
  return d;
}

// The rig car placed at a height above the flat tarmac proving ground,
// facing +z.
struct test_FlatRig {
  std::vector<uint8_t> image = drive_ProvingGround({1}, 400.0f, 0.0f);
  WCOL_MAP* map = wcol_Init(image.data(), static_cast<uint32_t>(image.size()));
  CAR_DATA data = test_RigCar(0);
  std::unique_ptr<DRIVE_CAR> car = std::make_unique<DRIVE_CAR>();
  explicit test_FlatRig(float height = 0.7f) {
    EXPECT_NE(map, nullptr);
    EXPECT_EQ(drive_CarSetup(car.get(), &data, map, 0, 0), 1);
    drive_CarPlace(car.get(), 0.0f, height, 0.0f, 0.0f);
  }
  ~test_FlatRig() { wcol_Free(map); }
  test_FlatRig(const test_FlatRig&) = delete;
  test_FlatRig& operator=(const test_FlatRig&) = delete;
  CAR_PHYSICS& p() { return car->physics; }
  PHY_BODY& b() { return car->physics.body; }
};
