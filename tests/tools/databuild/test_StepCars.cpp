// The demo cars from the "cars" step, loaded the way the car loader loads
// them: every colour's exterior with its four levels, their textures and
// their dented shapes, the cockpit with its steering wheel, and the wheels
// of every tyre set in their three levels.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>
#include <algorithm>

#include "PC/Source/3DEngine/GeoEngine/PI_Package.h"
#include "PC/Source/Basic/ZPK310_PakFileHandler.h"
#include "PC/Source/Main/main_Files.h"
#include "PC/Source/3DEngine/GeoEngine/GE_GeoFile.h"
#include "PC/Source/Draw/_tga.h"
#include "PC/Source/3DEngine/GeoEngine/GE_Textures.h"
#include "tests/support/TextureScene.h"
#include "tests/support/TempFolder.h"
#include "tools/databuild/CarGen.h"
#include "tools/databuild/DataBuild.h"
#include "tools/databuild/DemoDatabases.h"

// Declared here by hand so that the fixture can run the step directly. The fixture takes a return
// of 1 as success and anything else as failure.
int databuild_StepCars(DATABUILD_CONTEXT* ctx);

namespace {

// The cars are built once for the whole suite, and the tests then share that folder, so a test
// must not change files in it. The display and the data root are set up afresh for each test.
class StepCars : public TextureTest {
 protected:
  static void SetUpTestSuite() {
    folder_ = new std::filesystem::path(test_MakeTempFolder("kt_cars_"));
    DATABUILD_CONTEXT ctx{};
    ctx.dataRoot = folder_->string();
    ctx.stepName = "cars";
    // The result is only stored here; SetUp asserts it, so a failed build fails each test by
    // itself instead of letting it run on a half-filled folder.
    built_ = databuild_StepCars(&ctx) == 1;
  }
  static void TearDownTestSuite() {
    std::error_code ec;
    // With an error code, remove_all reports trouble without throwing, so a file that can't be
    // deleted doesn't fail the suite.
    std::filesystem::remove_all(*folder_, ec);
    delete folder_;
  }
  void SetUp() override {
    TextureTest::SetUp();
    // A failed assertion here skips the rest of SetUp and the test body, but TearDown still runs.
    // TearDown therefore has to work when no display was opened and no data root was set.
    ASSERT_TRUE(built_);
    OpenDisplay();
    // The tests name packages relative to the data root, as in Data\Objects\Car01A.PKO. The root
    // must end in a slash because the folder's own path has none.
    std::snprintf(main_DataRoot, sizeof main_DataRoot, "%s/", folder_->string().c_str());
  }
  void TearDown() override {
    // The data root is a global, so it is emptied before the next test can pick up a folder that
    // the suite is about to delete.
    main_DataRoot[0] = '\0';
    TextureTest::TearDown();
  }
  static std::filesystem::path* folder_;
  static bool built_;
};
std::filesystem::path* StepCars::folder_ = nullptr;
bool StepCars::built_ = false;

// Walks the chain of level records and counts them; an object without any gives 0. The object must
// not be null, so callers check the handle first or rely on a load that succeeded.
uint32_t Levels(const GE_OBJECT* o) {
  uint32_t n = 0;
  for (const GE_OBJECT_DATA* d = o->lods; d; d = d->next) ++n;
  return n;
}

TEST_F(StepCars, EveryColourLoadsWithDentedShapesOfItsLevels) {
  for (const CAR_DATA& car : databuild_DemoCars())
    for (uint32_t colour = 0; colour < car.colourCount; ++colour) {
      char name[64];
      // Colours count from 0 and become letters, so car 3 in colour 1 is Car03B.PKO.
      std::snprintf(name, sizeof name, "Data\\Objects\\Car%02u%c.PKO", car.carId, char('A' + colour));
      // The trace copies the text now, so messages still show the package's name after the buffer
      // is reused for the vertex files below.
      SCOPED_TRACE(name);
      GE_HANDLE body = 0;
      ASSERT_EQ(pi_LoadObject(name, "car", &body), 1u);
      const GE_OBJECT* o = ge_ObjectValid(body);
      ASSERT_NE(o, nullptr);
      EXPECT_EQ(Levels(o), uint32_t(CARGEN_BODY_LEVELS));
      EXPECT_EQ(o->firstChild, nullptr);  // the loader hangs the wheels here

      ZPK310_PakFileHandler pack;
      ASSERT_EQ(pack_OpenWithRoot(&pack, name), 1);
      // Starting one above the limit lets the finest level have exactly GE_MAX_LOD_VERTICES points
      // and still pass the "fewer than before" test.
      uint32_t previous = GE_MAX_LOD_VERTICES + 1;
      for (uint32_t level = 0; level < CARGEN_BODY_LEVELS; ++level) {
        float* points = nullptr;
        uint32_t count = 0;
        // The points are borrowed from the loaded object and not freed here, so the body is
        // deleted only after the last level has been compared.
        ASSERT_EQ(ge_ObjectGetLODVertices(&points, &count, body, level), 1u);
        EXPECT_GT(count, 0u);
        EXPECT_LT(count, previous);  // each level coarser than the one before
        previous = count;
        // The file name has the car and the level but no colour, yet the file is looked up in each
        // colour's own package.
        std::snprintf(name, sizeof name, "vertices\\Car%02u_%u_vertex.bin", car.carId, level);
        uint32_t size = 0;
        void* dented = pack.LoadFile(name, &size);
        ASSERT_NE(dented, nullptr) << name;
        // A dented shape is a bare array of three 4-byte floats per vertex, so 100 vertices need
        // 1200 bytes. It has no index of its own: entry i is the dented place of vertex i in the
        // loaded level.
        EXPECT_EQ(size, count * 12u) << name;
        // Dents go inward: every dented point lies nearer the car's middle
        // line, and none leaves the car's box.
        const auto* d = static_cast<const float*>(dented);
        // The size is tested again because the check above doesn't stop the test, and a shorter
        // file would be read past its end.
        for (uint32_t i = 0; i < count && size == count * 12u; ++i) {
          const float* p = points + 3 * i;
          const float* q = d + 3 * i;
          EXPECT_LE(std::fabs(q[0]), std::fabs(p[0]) + 1e-5f);
          EXPECT_GE(q[2], car.boxMin[2] - 0.2f);
          EXPECT_LE(q[2], car.boxMax[2] + 0.2f);
        }
        pack.FreeFile(dented);
      }
      ge_ObjectDelete(&body);
    }
}

// Checks the generator's output directly, without going through the packages, so a failure here
// points at the shapes and not at writing or loading them.
TEST_F(StepCars, CarsFitTheirRecordsAndTheEngineLimits) {
  for (const CAR_DATA& car : databuild_DemoCars()) {
    SCOPED_TRACE(car.colourName[0]);
    for (uint32_t level = 0; level < CARGEN_BODY_LEVELS; ++level) {
      const GEO_LEVEL body = cargen_Body(car, 0, level);
      EXPECT_LE(body.vertices.size() / 3, size_t(GE_MAX_LOD_VERTICES));
      EXPECT_LE(body.normals.size() / 3, size_t(GE_MAX_LOD_NORMALS));
      // Inside the record's box and the hull the collisions use, but for
      // the door mirrors standing out of the sides.
      for (size_t i = 0; i < body.vertices.size(); i += 3) {
        const float* v = &body.vertices[i];
        EXPECT_LE(std::fabs(v[0]), car.boxMax[0] + 0.13f);
        EXPECT_GE(v[1], car.boxMin[1] - 0.01f);
        EXPECT_LE(v[1], car.boxMax[1] + 0.01f);
        EXPECT_GE(v[2], car.boxMin[2] - 0.01f);
        EXPECT_LE(v[2], car.boxMax[2] + 0.01f);
        for (const CAR_PLANE& plane : car.plane) {
          // The plane's offset is kept as raw bits in an integer word; memcpy reads them as a
          // float without breaking the aliasing rules.
          float offset;
          std::memcpy(&offset, &plane.word, sizeof offset);
          const float side = plane.value[0] * v[0] + plane.value[1] * v[1] + plane.value[2] * v[2] - offset;
          // A positive value is outside the plane. Planes facing mostly sideways allow 0.1 for the
          // mirrors, the others nothing: a vertex 0.05 outside passes at a door but fails at the
          // roof.
          EXPECT_LT(side, std::fabs(plane.value[0]) > 0.5f ? 0.1f : 0.0f) << level << " plane " << (&plane - car.plane);
        }
      }
    }
    // Every lamp point lies on its light: a vertex of the finest level
    // within the lamp's half size.
    const GEO_LEVEL fine = cargen_Body(car, 0, 0);
    for (uint32_t lamp = 0; lamp < CAR_LAMPS; ++lamp) {
      float nearest = 1e9f;
      for (size_t i = 0; i < fine.vertices.size(); i += 3)
        nearest = std::fmin(nearest, std::hypot(fine.vertices[i] - car.lampPoint[lamp][0],
                                                fine.vertices[i + 1] - car.lampPoint[lamp][1],
                                                fine.vertices[i + 2] - car.lampPoint[lamp][2]));
      EXPECT_LT(nearest, 0.15f) << lamp;
    }
    // The shadow outline has points, and the liveries differ by colour.
    EXPECT_GE(car.hullPointCount, 3u);
    if (car.colourCount > 1) {
      const GEO_LEVEL other = cargen_Body(car, 1, 0);
      // The colours are compared triangle by triangle at the same index, so the counts must agree
      // or the loop below would read past the shorter list.
      ASSERT_EQ(other.triangles.size(), fine.triangles.size());
      uint32_t differ = 0;
      for (size_t t = 0; t < fine.triangles.size(); ++t)
        differ += std::memcmp(fine.triangles[t].colour, other.triangles[t].colour, 12) != 0;
      // The division is a whole-number one: with 1000 triangles, at least 251 must have other
      // colours.
      EXPECT_GT(differ, fine.triangles.size() / 4);
    }
  }
}

TEST_F(StepCars, CockpitsAndWheelsLoad) {
  for (const CAR_DATA& car : databuild_DemoCars()) {
    char name[64];
    std::snprintf(name, sizeof name, "Data\\Objects\\inside%02u.PKO", car.carId);
    GE_HANDLE inside = 0, steering = 0;
    ASSERT_EQ(pi_LoadObject(name, "interior", &inside), 1u) << name;
    EXPECT_EQ(ge_ObjectGetFirstChild(&steering, inside), 1u) << name;
    ge_ObjectDelete(&inside);

    for (uint32_t colour = 0; colour < car.colourCount; ++colour)
      for (uint32_t tyre = 0; tyre < TYRE_TYPE_COUNT; ++tyre) {
        const uint32_t model = car.tyreModel[colour][tyre];
        // The zero before the number is fixed text and the model fills three digits after it, so
        // model 7 gives _t0007.
        std::snprintf(name, sizeof name, "Data\\Objects\\%s_t0%03u.pko", cargen_TyreSetName(tyre), model);
        ZPK310_PakFileHandler pack;
        ASSERT_EQ(pack_OpenWithRoot(&pack, name), 1) << name;
        GE_HANDLE wheel = 0;
        for (uint32_t level = 0; level < CARGEN_WHEEL_LEVELS; ++level) {
          std::snprintf(name, sizeof name, "%s_t0%03u_%u.xo", cargen_TyreSetName(tyre), model, level);
          GE_HANDLE h = 0;
          ASSERT_EQ(ge_ObjectLoadPackage(&pack, &h, name), 1u) << name;
          const GE_OBJECT* o = ge_ObjectValid(h);
          // The wheel's size is the one the physics turns it with.
          const float r = cargen_WheelRadius(model);
          // The wheel turns about the x axis, so its radius is the greatest distance of a vertex
          // in the y-z plane; x, the width, is left out. Each file holds a level of its own, so
          // this measures every level and not just the finest.
          float reach = 0.0f;
          for (uint32_t i = 0; i < o->lods->vertexCount; ++i)
            reach = std::fmax(reach, std::hypot(o->lods->vertices[3 * i + 1], o->lods->vertices[3 * i + 2]));
          EXPECT_NEAR(reach, r, 0.001f) << name;
          // The finest level becomes the wheel itself, and the coarser ones are hung on it with
          // their switching distances. Level 0 must therefore come first, as there is nothing to
          // add to before it.
          if (level == 0) {
            wheel = h;
          } else {
            ASSERT_EQ(ge_ObjectAddLODObject(wheel, &h, cargen_WheelDistance[level]), 1u) << name;
          }
        }
        EXPECT_EQ(Levels(ge_ObjectValid(wheel)), uint32_t(CARGEN_WHEEL_LEVELS));
        ge_ObjectDelete(&wheel);
      }
  }
}

// The names of a level's texture-name block.
std::vector<std::string> Names(const GE_OBJECT_DATA* d) {
  std::vector<std::string> names;
  const char* p = reinterpret_cast<const char*>(d->textureNames);
  // The names lie end to end, each closed by a zero byte, so "a.tga" is followed six bytes later
  // by the next one. The count alone ends the walk, and a null block gives an empty list whatever
  // the count says.
  for (uint32_t k = 0; p && k < d->textureNameCount; ++k, p += std::strlen(p) + 1) names.emplace_back(p);
  return names;
}

// Every level of a loaded object: each texture name is a TGA file of the
// object's package under "textures", its sides powers of two within the
// device's limits; every textured triangle has its texture and addresses
// it within 0..1. Returns the triangles textured with each name.
std::vector<uint32_t> CheckTextures(const char* package, GE_HANDLE object) {
  ZPK310_PakFileHandler pack;
  // Checks here are EXPECT because the fatal ASSERT forms can't be used in a function that returns
  // a value. Anything that would be unusable afterwards is skipped by hand instead.
  EXPECT_EQ(pack_OpenWithRoot(&pack, package), 1) << package;
  std::vector<uint32_t> uses;
  for (const GE_OBJECT_DATA* d = ge_ObjectValid(object)->lods; d; d = d->next) {
    const std::vector<std::string> names = Names(d);
    EXPECT_EQ(names.size(), d->textureNameCount) << package;
    // Counts are kept by position in the name list and added up over the levels, so the list grows
    // to the longest level and never shrinks.
    uses.resize(std::max(uses.size(), names.size()), 0);
    for (const std::string& n : names) {
      uint32_t size = 0;
      void* file = pack.LoadFile(("textures\\" + n).c_str(), &size);
      EXPECT_NE(file, nullptr) << package << " " << n;
      if (!file) continue;
      Image* image = tga_Decode(nullptr, file, size);
      pack.FreeFile(file);
      EXPECT_NE(image, nullptr) << n;
      if (!image) continue;
      for (uint32_t side : {image->ulWidth, image->ulHeight}) {
        // A power of two shares no bit with the number below it: 256 & 255 is 0, while 96 & 95 is
        // 64.
        EXPECT_EQ(side & (side - 1), 0u) << n;
        EXPECT_GE(side, drender_TextureMinWidth()) << n;
        EXPECT_LE(side, std::min(drender_TextureMaxWidth(), drender_TextureMaxHeight())) << n;
      }
      image_Free(image);
    }
    for (uint32_t i = 0; i < d->triangleCount; ++i) {
      const GE_TRIANGLE& t = d->triangles[i];
      // Texture numbers start at 1 and 0 means untextured, so number 1 is counted in uses[0].
      if (!t.textureNumber) continue;
      EXPECT_LE(t.textureNumber, names.size()) << package;
      // A number beyond the list has already been reported; skipping it keeps the count from being
      // written outside the vector.
      if (t.textureNumber > uses.size()) continue;
      EXPECT_NE(t.texture, 0u) << package;
      ++uses[t.textureNumber - 1u];
      for (float uv : t.uv) {
        EXPECT_GE(uv, 0.0f) << package;
        EXPECT_LE(uv, 1.0f) << package;
      }
    }
  }
  return uses;
}

TEST_F(StepCars, BodiesAndWheelsWearTheirTextures) {
  for (const CAR_DATA& car : databuild_DemoCars()) {
    std::vector<uint8_t> firstLivery;
    for (uint32_t colour = 0; colour < car.colourCount; ++colour) {
      char name[64];
      std::snprintf(name, sizeof name, "Data\\Objects\\Car%02u%c.PKO", car.carId, char('A' + colour));
      SCOPED_TRACE(name);
      GE_HANDLE body = 0;
      ASSERT_EQ(pi_LoadObject(name, "car", &body), 1u);
      // Painted panels and glazed windows on every level; the paint carries
      // the gloss and dirt layers, the glass the window layers.
      const std::vector<uint32_t> uses = CheckTextures(name, body);
      // Exactly two names are expected, paint first and glass second. The flag checks below depend
      // on that order, and the counts are totals over all levels.
      ASSERT_EQ(uses.size(), 2u);
      EXPECT_GT(uses[0], 100u);
      EXPECT_GT(uses[1], 8u);
      for (const GE_OBJECT_DATA* d = ge_ObjectValid(body)->lods; d; d = d->next)
        for (uint32_t i = 0; i < d->triangleCount; ++i) {
          const GE_TRIANGLE& t = d->triangles[i];
          if (t.textureNumber == 1) {
            EXPECT_EQ(t.flags, GE_TRI_OPAQUE | GE_TRI_DIRT);
          } else if (t.textureNumber == 2) {
            EXPECT_EQ(t.flags, GE_TRI_OPAQUE | GE_TRI_WINDOW);
          }
        }
      ge_ObjectDelete(&body);
      // Each colour variant has a livery of its own.
      const std::vector<uint8_t> livery = cargen_BodyTexture(car, colour, 1);
      EXPECT_FALSE(livery.empty());
      if (colour == 0) {
        firstLivery = livery;
      } else {
        EXPECT_NE(livery, firstLivery);
      }
    }
    for (uint32_t tyre = 0; tyre < TYRE_TYPE_COUNT; ++tyre) {
      const uint32_t model = car.tyreModel[0][tyre];
      char name[64];
      std::snprintf(name, sizeof name, "Data\\Objects\\%s_t0%03u.pko", cargen_TyreSetName(tyre), model);
      ZPK310_PakFileHandler pack;
      ASSERT_EQ(pack_OpenWithRoot(&pack, name), 1) << name;
      for (uint32_t level = 0; level < CARGEN_WHEEL_LEVELS; ++level) {
        char object[64];
        std::snprintf(object, sizeof object, "%s_t0%03u_%u.xo", cargen_TyreSetName(tyre), model, level);
        GE_HANDLE wheel = 0;
        ASSERT_EQ(ge_ObjectLoadPackage(&pack, &wheel, object), 1u) << object;
        // Loading a wheel from its package is followed by a separate texture load, which the
        // bodies loaded through pi_LoadObject don't need here. It must come before CheckTextures,
        // which expects every textured triangle to have its texture.
        ASSERT_EQ(ge_ObjectLoadTextures(&pack, wheel, "textures"), 1u) << object;
        const std::vector<uint32_t> uses = CheckTextures(name, wheel);
        ASSERT_EQ(uses.size(), 1u) << object;
        // The object has just the one level, so the total equals its triangle count only if no
        // triangle is left untextured.
        EXPECT_EQ(uses[0], ge_ObjectValid(wheel)->lods->triangleCount) << object;
        ge_ObjectDelete(&wheel);
      }
    }
  }
}

}  // namespace
