// Car models as engine objects: the physics writes the display matrices of
// the engine's body and wheel objects, and dents the body's vertices.
#include "PC/Source/Game/game_CarModels.h"

#include <gtest/gtest.h>

#include "PC/Source/3DEngine/GeoEngine/GeoEngine.h"
#include "Source/g_car.h"
#include "Source/g_car_visual.h"
#include "tests/support/EngineScene.h"
#include "tests/support/LogCapture.h"
#include "tools/databuild/DemoDatabases.h"

namespace {

class CarModels : public EngineTest {
 protected:
  // A body with a level of detail and n wheel children.
  GE_HANDLE Car(int wheels) {
    GE_HANDLE body = MakeObject(MakeBoxLevel(1.0f), 2.0f);
    for (int w = 0; w < wheels; ++w) {
      GE_HANDLE wheel = MakeObject(MakeBoxLevel(0.3f), 0.5f);
      EXPECT_EQ(ge_ObjectAttach(body, wheel), 1u);
    }
    return body;
  }
};

TEST_F(CarModels, PhysicsWritesTheEngineObjectsMatrices) {
  GE_HANDLE body = Car(4);
  GE_MATRIX* m[5] = {};
  ASSERT_EQ(game_CarMatricesGetPlatform(body, m), 1);
  EXPECT_EQ(m[0], ge_ObjectGetMatrix(body));
  GE_HANDLE wheel = 0;
  ASSERT_EQ(ge_ObjectGetFirstChild(&wheel, body), 1u);
  EXPECT_EQ(m[1], ge_ObjectGetMatrix(wheel));
  CAR_DATA data = databuild_DemoCars().front();
  CAR_PHYSICS physics{};
  ASSERT_EQ(car_Init(&physics, &data, m, 0, 0, nullptr), 1);
  car_WheelVisualsUpdate(&physics, 0.01f);
  // The wheel objects now stand at the wheels' places in the body frame.
  const GE_MATRIX* w0 = ge_ObjectGetMatrix(wheel);
  EXPECT_NE(w0->position[0], 0.0f);
  EXPECT_EQ(physics.wheels[0].matrix, w0);
}

TEST_F(CarModels, MissingWheelStopsWithATrace) {
  LogCapture log;
  GE_HANDLE body = Car(3);
  GE_MATRIX* m[5] = {};
  EXPECT_EQ(game_CarMatricesGetPlatform(body, m), 0);
  EXPECT_NE(m[3], nullptr);  // those found stay written
  EXPECT_TRUE(log.contains("Called by module ->"));
  EXPECT_EQ(game_CarMatricesGetPlatform(Car(0), m), 0);
}

TEST_F(CarModels, LinksReachTheEngineObjectsVertices) {
  GE_HANDLE body = Car(4);
  const float demolished[24] = {};
  game_CarModels[2] = GAME_CAR_MODEL{body, {demolished}, {8}};
  CAR_RACE_LINKS links{};
  game_CarModelLinks(&links);
  float* v = nullptr;
  uint32_t n = 0;
  ASSERT_EQ(links.modelVertices(nullptr, 2, 0, &v, &n), 1);
  EXPECT_EQ(n, 8u);
  float* engine = nullptr;
  ge_ObjectGetLODVertices(&engine, &n, body, 0);
  EXPECT_EQ(v, engine);
  EXPECT_EQ(links.modelVertices(nullptr, 2, 1, &v, &n), 0);   // no second level
  EXPECT_EQ(links.modelVertices(nullptr, 3, 0, &v, &n), 0);   // no model
  EXPECT_EQ(links.modelVertices(nullptr, 99, 0, &v, &n), 0);  // no such car
  const float* d = nullptr;
  ASSERT_EQ(links.modelDemolished(nullptr, 2, 0, &d, &n), 1);
  EXPECT_EQ(d, demolished);
  EXPECT_EQ(links.modelDemolished(nullptr, 2, 1, &d, &n), 0);
  // Moved vertices get their planes back from the engine.
  for (uint32_t i = 0; i < 8; ++i) v[3 * i + 2] *= 2.0f;
  links.modelPlanes(nullptr, 2);
  EXPECT_NEAR(std::fabs(ge_ObjectValid(body)->lods->planes[4 * 2 + 3]), 2.0f, 1e-5f);
  game_CarModels[2] = GAME_CAR_MODEL{};
}

}  // namespace
