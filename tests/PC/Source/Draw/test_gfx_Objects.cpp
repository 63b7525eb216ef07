// Engine objects for the game: the car loader over packages laid out as the
// data builder lays them out (interior, exterior with its damage points,
// wheel package), and the wrappers' own behaviour.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <filesystem>
#include <map>

#include "Host/Display/HostDisplayTest.h"
#include "PC/Source/3DEngine/DRender/DRender.h"
#include "PC/Source/3DEngine/DRender/DRenderTexture.h"
#include "PC/Source/3DEngine/GeoEngine/GE_Types.h"
#include "PC/Source/3DEngine/GeoEngine/PI_Package.h"
#include "PC/Source/Draw/_tga.h"
#include "PC/Source/Basic/ZPK310_PakFileHandler.h"
#include "PC/Source/Draw/gfx_Objects.h"
#include "PC/Source/Main/main_Databases.h"
#include "PC/Source/Main/main_Files.h"
#include "Source/g_gamelogic.h"
#include "Source/g_main.h"
#include "Source/g_script.h"
#include "tests/support/GeoTestLevels.h"
#include "tests/support/EngineScene.h"
#include "tests/support/LogCapture.h"
#include "tests/support/MemoryBudget.h"
#include "tests/support/TempFolder.h"
#include "tools/databuild/GeoFileWriter.h"
#include "tools/pack/PackTool.h"

namespace {

// Maps a member name to its bytes, which is the content of one package.
typedef std::map<std::string, std::vector<uint8_t>> Files;

// A box-shaped level: 8 corners scaled by size.
GEO_LEVEL Box(float size) {
  // The bits of i choose the corner: x is plus or minus size, y is 0 or size, z is plus or minus
  // twice the size. Vertex 0 therefore starts with -size, which the tests read to tell which body
  // was loaded.
  GEO_LEVEL l;
  for (int i = 0; i < 8; ++i) {
    l.vertices.push_back((i & 1 ? 1.0f : -1.0f) * size);
    l.vertices.push_back((i & 2 ? 1.0f : 0.0f) * size);
    l.vertices.push_back((i & 4 ? 2.0f : -2.0f) * size);
  }
  l.normals = {0, 1, 0};
  GEO_TRIANGLE t{};
  t.vertex[1] = 1;
  t.vertex[2] = 2;
  l.triangles = {t};
  // Bounds are taken from the vertices, so this comes after they are filled in.
  geo_LevelBounds(&l);
  return l;
}

// Builds a damage file: three floats for each point, with no head. For 8 points that is 24 floats
// or 96 bytes, all holding the same value so that a loaded level can be recognised.
std::vector<uint8_t> Points(uint32_t count, float value) {
  std::vector<float> p(size_t(count) * 3, value);
  std::vector<uint8_t> bytes(p.size() * 4);
  std::memcpy(bytes.data(), p.data(), bytes.size());
  return bytes;
}

// Lays out a small game in a temporary data folder: two cars, one track and the packages the
// loaders look for by name. The members are public because the rows of the load table call them
// through a CarObjects pointer, which protected access would not allow.
class CarObjects : public EngineTest {
 public:
  void SetUp() override {
    EngineTest::SetUp();
    root_ = test_MakeTempFolder("kt_gfxobj_");
    std::filesystem::create_directories(root_ / "Data" / "Objects");
    // The root ends in a slash because file names are appended to it.
    std::snprintf(main_DataRoot, MAIN_DATA_ROOT_SIZE, "%s/", root_.c_str());
    // Tests overwrite these globals; TearDown puts the saved copies back, so no later test sees
    // pointers into this fixture.
    savedDb_ = main_Databases;
    savedPrefs_ = game_Globals.prefs;
    savedEvent_ = event_State;
    // Car 0 (id 1) in three colours; car 1 (id 2) has no interior of its own.
    std::memset(cars_, 0, sizeof cars_);
    for (int c = 0; c < 2; ++c) {
      cars_[c].carId = uint32_t(c + 1);
      cars_[c].colourCount = 3;
      // Only tarmac has model number 1. The other sets stay at 0, so loading with gravel looks for
      // gravel_t0000.pko, which is never written.
      for (auto& row : cars_[c].tyreModel) row[TYRE_TARMAC] = 1;
    }
    main_Databases = GAME_DATABASES{};
    main_Databases.cars = cars_;
    main_Databases.carCount = 2;
    std::memset(&track_, 0, sizeof track_);
    // The camera test selects variant 1 and expects this distance times 5.
    track_.viewDistance[1] = 100;
    main_Databases.tracks = &track_;
    main_Databases.trackCount = 1;
    Packages();
  }
  // The object packages of the fixture, written afresh.
  void Packages() {
    // Car 2 has no interior file of its own, so its load has to fall back to this one. The same
    // goes for colours: car 1 has files for A and C but none for B, which gives the load table its
    // missing exterior.
    Object("inside01.PKO", geotest_Triangle(1));
    Object("943.PKO", geotest_Triangle(5));
    Object("100.PKO", geotest_Triangle(2));
    // Bodies differ in size by colour, 1 for A and 3 for C, so the first vertex tells which file
    // was read.
    Exterior("Car01A.PKO", 1.0f, 3);
    Exterior("Car01C.PKO", 3.0f, 3);
    Exterior("Car02A.PKO", 1.0f, 3);
    Files wheels;
    for (int level = 0; level < 3; ++level)
      wheels["tarmac_t0001_" + std::to_string(level) + ".xo"] = geo_WriteObjectFile(geotest_Triangle(0.3f), {});
    Make("tarmac_t0001.pko", wheels);
  }
  void TearDown() override {
    main_Databases = savedDb_;
    game_Globals.prefs = savedPrefs_;
    event_State = savedEvent_;
    main_DataRoot[0] = 0;
    // The error code form doesn't throw, so the base class is still torn down when a file can't be
    // removed.
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
    EngineTest::TearDown();
  }

  // Creates the package anew and then fills it. An existing file of that name is removed first, so
  // members of an earlier version can't remain when a test replaces a package.
  void Make(const std::string& name, const Files& files) {
    const std::string path = (root_ / "Data" / "Objects" / name).string();
    std::filesystem::remove(path);
    ASSERT_EQ(pack_Create(path.c_str(), 64, stderr), PACK_OK);
    ZPK310_PakFileHandler writer;
    ASSERT_EQ(pack_Open(&writer, path.c_str(), false, stderr), PACK_OK);
    for (const auto& f : files)
      writer.WriteFileEx(f.first.c_str(), f.second.data(), uint32_t(f.second.size()), 0x21, 0);
  }
  // A package with one object: the table names the member o.xo, and the level is stored under that
  // name.
  void Object(const std::string& name, const GEO_LEVEL& level) {
    Make(name, {{"index.toc", geo_WriteTable({geo_TableNamed(PTOC_SINGLE, "o.xo")})},
                {"o.xo", geo_WriteObjectFile(level, {})}});
  }
  // An exterior of four levels and the damage points of the first levels
  // (each 8 points, filled with the level number).
  void Exterior(const std::string& name, float size, int damageLevels, int shortLevel = -1) {
    Files f;
    std::vector<PTOC_ENTRY> table = {geo_TableNamed(PTOC_COMPOSITE, "car")};
    // The fifth character is the last digit of the car number, as in Car02A, and it has to agree
    // with the number in the damage file names.
    const int id = name[4] == '2' ? 2 : 1;
    for (int level = 0; level < 4; ++level) {
      const std::string object = "body" + std::to_string(level) + ".xo";
      table.push_back(geo_TableNamed(PTOC_OBJECT, object.c_str(), 20.0f * float(level)));
      f[object] = geo_WriteObjectFile(Box(size), {});
      if (level < damageLevels) {
        char member[64];
        std::snprintf(member, sizeof member, "vertices\\Car%02d_%d_vertex.bin", id, level);
        f[member] = Points(level == shortLevel ? 7 : 8, float(level));
      }
    }
    f["index.toc"] = geo_WriteTable(table);
    Make(name, f);
  }

  std::filesystem::path root_;
  CAR_DATA cars_[2];
  TRACK_INFO track_;
  GAME_DATABASES savedDb_{};
  PREFS savedPrefs_{};
  EVENT_STATE savedEvent_{};
};

// Counts the whole list of levels, the finest included. The handle must be valid, because the
// result of the lookup is used without a check.
uint32_t LodCount(GE_HANDLE h) {
  uint32_t n = 0;
  for (const GE_OBJECT_DATA* d = ge_ObjectValid(h)->lods; d; d = d->next) ++n;
  return n;
}

TEST_F(CarObjects, LoadsTheCarOfTheColourAndFreesEverything) {
  // Objects and memory are noted before the load, so at the end the free is measured against
  // everything the load created.
  const uint32_t objectsBefore = ge_State.objectCount;
  MemoryBudget memory;
  CAR_HANDLE_PC* car = nullptr;
  LogCapture log;
  ASSERT_EQ(gfx_CarLoadPlatform(&car, 0, 2, TYRE_TARMAC), 1) << ::testing::PrintToString(log.all());
  ASSERT_NE(car, nullptr);
  // Colour 2 is the letter C: the larger body.
  float* points = nullptr;
  uint32_t count = 0;
  ASSERT_EQ(ge_ObjectGetLODVertices(&points, &count, car->exterior, 0), 1u);
  EXPECT_FLOAT_EQ(points[0], -3.0f);
  // Levels 0..2 have damage points and copies of the model; level 3 has
  // neither and says so.
  for (int level = 0; level < 3; ++level) {
    ASSERT_NE(car->deformed[level], nullptr) << level;
    // Damage points hold their level number in each float, while the undamaged copy holds the
    // model's own corner at -3. A mix-up of the two arrays or of two levels would show here.
    EXPECT_FLOAT_EQ(car->deformed[level][5], float(level));
    ASSERT_NE(car->undamaged[level], nullptr);
    EXPECT_FLOAT_EQ(car->undamaged[level][0], -3.0f);
  }
  // A level without damage points isn't an error: the load still returns 1, both pointers are null
  // and the log carries a note.
  EXPECT_EQ(car->deformed[3], nullptr);
  EXPECT_EQ(car->undamaged[3], nullptr);
  EXPECT_TRUE(log.contains("*NOTE*"));
  EXPECT_TRUE(log.contains("Car01_3_vertex.bin"));
  // Four wheels under the body, each with its two coarser levels.
  for (GE_HANDLE w : car->wheel) {
    ASSERT_NE(ge_ObjectValid(w), nullptr);
    // The wheels hang under the exterior, so they belong to the body and not directly to the
    // world.
    EXPECT_EQ(ge_ObjectValid(w)->parent, ge_ObjectValid(car->exterior));
    // Three levels in all: the finest, then one from distance 15 and one from 30.
    EXPECT_EQ(LodCount(w), 3u);
    EXPECT_FLOAT_EQ(ge_ObjectValid(w)->lods->next->distance, 15.0f);
    EXPECT_FLOAT_EQ(ge_ObjectValid(w)->lods->next->next->distance, 30.0f);
  }
  EXPECT_TRUE(ge_ObjectValid(car->interior)->kind & GE_KIND_FRONT);
  EXPECT_EQ(gfx_CarFreePlatform(&car), 1);
  EXPECT_EQ(car, nullptr);
  EXPECT_EQ(ge_State.objectCount, objectsBefore);
  EXPECT_EQ(memory.Live(), 0);
}

TEST_F(CarObjects, CarLoadTable) {
  // Each row changes one thing in a good set of packages. A bad argument is refused before
  // anything is created and leaves no handle, while a failure during loading returns 0 but leaves
  // a partly filled handle that the caller has to free.
  struct Row {
    const char* what;
    uint32_t car, colour, tyre;
    std::function<void(CarObjects*)> prepare;
    int result;
    const char* message;  // expected in the log
    bool handle;          // a handle stays for the free
  } rows[] = {
      {"interior falls back to the first car's", 1, 0, TYRE_TARMAC, nullptr, 1, "inside02", true},
      {"point count differs from the model", 0, 0, TYRE_TARMAC,
       [](CarObjects* t) { t->Exterior("Car01A.PKO", 1.0f, 3, 1); }, 0,
       "Number of points in carmodel and demolished carmodel is NOT the same.", true},
      {"damage file of a level the model lacks", 0, 0, TYRE_TARMAC,
       [](CarObjects* t) {
         // The model has a single level, but there are damage points for levels 0 and 1, so the
         // second file finds no level to belong to.
         Files f = {{"index.toc", geo_WriteTable({geo_TableNamed(PTOC_SINGLE, "b.xo")})},
                    {"b.xo", geo_WriteObjectFile(Box(1), {})},
                    {"vertices\\Car01_0_vertex.bin", Points(8, 0)},
                    {"vertices\\Car01_1_vertex.bin", Points(8, 1)}};
         t->Make("Car01A.PKO", f);
       },
       0, "Couldn't extract the car vertices from the cardata.", true},
      {"exterior missing", 0, 1, TYRE_TARMAC, nullptr, 0, "Called by module", true},
      {"wheel package missing", 0, 0, TYRE_GRAVEL, nullptr, 0, "gravel_t0000.pko", true},
      {"wheel level missing", 0, 0, TYRE_TARMAC,
       [](CarObjects* t) {
         // Only level 0 of the wheel is written, so the load fails at level 1, when the body and
         // part of the wheel already exist.
         t->Make("tarmac_t0001.pko", {{"tarmac_t0001_0.xo", geo_WriteObjectFile(geotest_Triangle(0.3f), {})}});
       },
       0, "Error loading object : tarmac_t0001_1.xo", true},
      {"colour beyond the record's colours", 0, 3, TYRE_TARMAC, nullptr, 0, "no such colour", false},
      {"tyre set beyond the five", 0, 0, 5, nullptr, 0, "no such colour variant or tyre set", false},
      {"car beyond the catalogue", 2, 0, TYRE_TARMAC, nullptr, 0, "no such car", false},
  };
  for (const Row& r : rows) {
    // A row before this one may have replaced a package, so all of them are written again before
    // the row's own change.
    Packages();
    if (r.prepare) r.prepare(this);
    const uint32_t objectsBefore = ge_State.objectCount;
    {
      // Memory and log are limited to this block, so each row is judged by its own messages and
      // its own blocks.
      MemoryBudget memory;
      LogCapture log;
      CAR_HANDLE_PC* car = nullptr;
      EXPECT_EQ(gfx_CarLoadPlatform(&car, r.car, r.colour, r.tyre), r.result) << r.what;
      EXPECT_TRUE(log.contains(r.message)) << r.what << ::testing::PrintToString(log.all());
      EXPECT_EQ(car != nullptr, r.handle) << r.what;
      // The free runs for every row. It has to clear up half loaded cars and also accept a null
      // handle, as in the rows with bad arguments.
      gfx_CarFreePlatform(&car);
      EXPECT_EQ(ge_State.objectCount, objectsBefore) << r.what;
      EXPECT_EQ(memory.Live(), 0) << r.what;
    }
  }
}

// A 16 x 16 TGA image.
std::vector<uint8_t> Tga() {
  // The picture has 16 x 16 pixels at three bytes each, with a row pitch of 48 bytes.
  std::vector<uint8_t> pixels(16 * 16 * 3, 90);
  Image im{};
  im.format = IMAGE_BGR24;
  im.ulWidth = im.ulHeight = 16;
  im.pitch = 16 * 3;
  im.pixels = pixels.data();
  void* data = nullptr;
  uint32_t size = 0;
  EXPECT_EQ(tga_Encode(&im, nullptr, &data, &size), 1);
  std::vector<uint8_t> out(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
  mem_Free(data);
  return out;
}

// Takes the level by value, so the caller's stays as it was. Texture number 1 goes with the one
// name given to the object writer; the plain levels keep 0 and have no name.
GEO_LEVEL Textured(GEO_LEVEL level) {
  for (GEO_TRIANGLE& t : level.triangles) t.texture = 1;
  return level;
}

// Each car's textures belong to it: freeing one car releases the textures
// only it held, and keeps those of the world's objects and of the other car
// (also the ones both cars share: the cockpit and the wheels).
TEST_F(CarObjects, FreeingACarReleasesOnlyItsOwnTextures) {
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  // This test needs real textures, so it starts the renderer itself and closes it again at the
  // end.
  hostdd_TestReset();
  drender_Exit();
  ASSERT_EQ(drender_Init(nullptr, 0), 1u);
  ASSERT_EQ(drender_InitDisplayMode(640, 480, 0x15), 1u);
  const std::vector<uint8_t> tga = Tga();
  // Replaces a package with the same object, now textured, and stores the picture under the
  // textures folder where the loader looks for it.
  auto single = [&](const std::string& name, const GEO_LEVEL& level, const std::string& texture) {
    Make(name, {{"index.toc", geo_WriteTable({geo_TableNamed(PTOC_SINGLE, "o.xo")})},
                {"o.xo", geo_WriteObjectFile(Textured(level), {texture})},
                {"textures\\" + texture, tga}});
  };
  single("100.PKO", geotest_Triangle(2), "road.tga");
  single("inside01.PKO", geotest_Triangle(1), "cockpit.tga");
  // Each body gets a paint of its own, so one texture belongs to the first car alone and one to
  // the second alone.
  for (const char* car : {"Car01A.PKO", "Car02A.PKO"}) {
    const std::string paint = car[4] == '1' ? "paint1.tga" : "paint2.tga";
    Files f = {{"index.toc", geo_WriteTable({geo_TableNamed(PTOC_SINGLE, "b.xo")})},
               {"b.xo", geo_WriteObjectFile(Textured(Box(1)), {paint})},
               {"textures\\" + paint, tga}};
    Make(car, f);
  }
  Files wheels;
  // Level 0 uses tyre.tga and the two coarser levels tyre_far.tga, so textures that only a coarser
  // level needs are covered too.
  for (int level = 0; level < 3; ++level)
    wheels["tarmac_t0001_" + std::to_string(level) + ".xo"] =
        geo_WriteObjectFile(Textured(geotest_Triangle(0.3f)), {level ? "tyre_far.tga" : "tyre.tga"});
  wheels["textures\\tyre.tga"] = tga;
  wheels["textures\\tyre_far.tga"] = tga;
  Make("tarmac_t0001.pko", wheels);

  GE_HANDLE prop = 0;
  LogCapture log;
  // This object is loaded before the cars and belongs to neither, so its texture has to survive
  // both frees.
  ASSERT_EQ(gfx_ObjectLoadPlatform(&prop, 100), 1) << ::testing::PrintToString(log.all());
  CAR_HANDLE_PC* first = nullptr;
  CAR_HANDLE_PC* second = nullptr;
  ASSERT_EQ(gfx_CarLoadPlatform(&first, 0, 0, TYRE_TARMAC), 1) << ::testing::PrintToString(log.all());
  ASSERT_EQ(gfx_CarLoadPlatform(&second, 1, 0, TYRE_TARMAC), 1) << ::testing::PrintToString(log.all());
  EXPECT_NE(first->textureOwner, second->textureOwner);
  auto texture = [](const char* name) { return drender_FindTexture((std::string("textures\\") + name).c_str()); };
  const TEXTURE_HANDLE road = texture("road.tga"), paint1 = texture("paint1.tga"), paint2 = texture("paint2.tga");
  const TEXTURE_HANDLE cockpit = texture("cockpit.tga"), tyre = texture("tyre.tga"), far = texture("tyre_far.tga");
  // All six must exist before the first free, or a null later on could mean never loaded instead
  // of released.
  for (TEXTURE_HANDLE h : {road, paint1, paint2, cockpit, tyre, far}) ASSERT_NE(drender_GetTexture(h), nullptr);

  ASSERT_EQ(gfx_CarFreePlatform(&first), 1);
  EXPECT_EQ(drender_GetTexture(paint1), nullptr);
  // Cockpit and tyre textures are used by both cars: the second has no interior file and takes the
  // first car's, and both have the same tyre model. They stay until the second car goes as well.
  for (TEXTURE_HANDLE h : {road, paint2, cockpit, tyre, far}) EXPECT_NE(drender_GetTexture(h), nullptr) << h;
  ASSERT_EQ(gfx_CarFreePlatform(&second), 1);
  for (TEXTURE_HANDLE h : {paint2, cockpit, tyre, far}) EXPECT_EQ(drender_GetTexture(h), nullptr) << h;
  EXPECT_NE(drender_GetTexture(road), nullptr);
  // The world's objects' textures go with the world.
  GE_HANDLE world = 0;
  // The object was loaded before this world was made and was never put into it, yet destroying the
  // world releases its texture.
  ASSERT_EQ(gfx_WorldCreatePlatform(&world), 1);
  ASSERT_EQ(gfx_WorldDestroyPlatform(&world), 1);
  EXPECT_EQ(drender_GetTexture(road), nullptr);
  drender_ReleaseAllTextures();
  drender_Exit();
  hostdd_TestReset();
}

TEST_F(CarObjects, WrapperTable) {
  GE_HANDLE world = 0, camera = 0;
  ASSERT_EQ(gfx_WorldCreatePlatform(&world), 1);
  // A new world starts with fog and fading switched off.
  EXPECT_EQ(ge_Settings.fogMode, 0u);
  EXPECT_EQ(ge_Settings.fadeEnable, 0u);

  // The camera: the track's view distance of the variant x the player's
  // factor x 5, and far clips from 1000 on held just below it.
  game_Globals.prefs.trackIndex = 0;
  game_Globals.prefs.viewDistance = 1.0f;
  game_Globals.prefs.fieldOfView = 70.0f;
  // Selects view distance variant 1, which the fixture set to 100: 100 x 1.0 x 5 = 500.
  event_State.light = 1;
  ASSERT_EQ(gfx_CameraCreatePlatform(&camera), 1);
  EXPECT_FLOAT_EQ(ge_CameraFromHandle(camera)->farDist, 500.0f);
  EXPECT_FLOAT_EQ(ge_CameraFromHandle(camera)->nearDist, 0.1f);
  EXPECT_FLOAT_EQ(ge_CameraFromHandle(camera)->fov, 70.0f);
  ASSERT_EQ(gfx_CameraSetFarClipPlatform(&camera, 1500.0f), 1);
  uint32_t bits = 0;
  // The bits are compared because the value lies so close to the limit: 1000 is 0x447A0000, and 16
  // steps below it is about 999.999.
  std::memcpy(&bits, &ge_CameraFromHandle(camera)->farDist, 4);
  EXPECT_EQ(bits, 0x4479FFF0u);

  // Fog follows the end fraction; colours are held to bytes.
  gfx_FogSetEndPlatform(0.7f);
  EXPECT_EQ(ge_Settings.fogMode, 1u);
  gfx_FogSetEndPlatform(0.0f);
  EXPECT_EQ(ge_Settings.fogMode, 0u);
  // Values are held to 0 to 255 and the fraction is dropped: 256 becomes 255, -3 becomes 0 and
  // 12.7 becomes 12, which gives FF, 00 and 0C. The mask leaves the top byte out of the check.
  gfx_FogSetColourPlatform(256.0f, -3.0f, 12.7f);
  EXPECT_EQ(ge_GetFogColour() & 0xFFFFFFu, 0xFF000Cu);

  // The sun shines against the matrix's forward row; light 0 is ambient.
  GE_MATRIX m{};
  // The matrix looks along positive z, so the direction comes back as -1 in z.
  m.forward[2] = 1.0f;
  EXPECT_EQ(gfx_WorldSetSunDirPlatform(1, &m), 1);
  float sun[3];
  ASSERT_EQ(ge_GetSunDirection(sun), 1u);
  EXPECT_FLOAT_EQ(sun[2], -1.0f);
  EXPECT_EQ(gfx_WorldSetLightPlatform(0, 0.25f, 0.5f, 0.75f), 1);
  EXPECT_FLOAT_EQ(ge_State.world->ambient[1], 0.5f);
  EXPECT_EQ(gfx_WorldSetLightPlatform(7, 1, 1, 1), 1);

  // 943 is a sky; 100 loaded after it goes into the world.
  GE_HANDLE sky = 0, prop = 0;
  ASSERT_EQ(gfx_ObjectLoadPlatform(&sky, 943), 1);
  ASSERT_EQ(gfx_ObjectPutWorldPlatform(&sky), 1);
  EXPECT_EQ(ge_State.world->sky, ge_ObjectValid(sky));
  ASSERT_EQ(gfx_ObjectLoadPlatform(&prop, 100), 1);
  ASSERT_EQ(gfx_ObjectPutWorldPlatform(&prop), 1);
  // The sky has its own place in the world. Putting in an ordinary object must not displace it,
  // and the sky must not appear as the head of the object list.
  EXPECT_EQ(ge_State.world->sky, ge_ObjectValid(sky));
  EXPECT_EQ(ge_State.world->objects, ge_ObjectValid(prop));
  GE_HANDLE none = 0;
  {
    // No package 101 is written. The capture is held in its own block because only this load is
    // meant to fail.
    LogCapture log;
    EXPECT_EQ(gfx_ObjectLoadPlatform(&none, 101), 0);
  }

  // A car: the interior goes into the world hidden, which = 2 is no object,
  // and a player without a car has no priority.
  CAR_HANDLE_PC* car = nullptr;
  ASSERT_EQ(gfx_CarLoadPlatform(&car, 0, 0, TYRE_TARMAC), 1);
  ASSERT_EQ(gfx_CarPutWorldPlatform(&world, &car), 1);
  EXPECT_FALSE(ge_ObjectValid(car->interior)->flags & GE_OBJECT_VISIBLE);
  EXPECT_TRUE(ge_ObjectValid(car->exterior)->flags & GE_OBJECT_VISIBLE);
  GE_HANDLE out = 0;
  EXPECT_EQ(gfx_CarGetObjectPlatform(&car, 0, &out), 1);
  EXPECT_EQ(out, car->exterior);
  EXPECT_EQ(gfx_CarGetObjectPlatform(&car, 1, &out), 1);
  EXPECT_EQ(out, car->interior);
  EXPECT_EQ(gfx_CarGetObjectPlatform(&car, 2, &out), 0);
  // Only player 3 has a car. With four cars in the game, player 2 is refused for the null handle
  // and player 4 for an index outside the count.
  CAR_HANDLE_PC* handles[4] = {nullptr, nullptr, nullptr, car};
  CAR_HANDLE_PC** savedHandles = game_Globals.carHandles;
  const uint16_t savedCount = game_CarCount;
  game_Globals.carHandles = handles;
  game_CarCount = 4;
  EXPECT_EQ(gfx_CarSetPriorityPlatform(3, 4), 1);
  EXPECT_EQ(ge_ObjectValid(car->exterior)->priority, 4u);
  EXPECT_EQ(gfx_CarSetPriorityPlatform(2, 4), 0);
  EXPECT_EQ(gfx_CarSetPriorityPlatform(4, 4), 0);
  // The handle of player 3 is still there, but the count now ends before it: the range comes from
  // game_CarCount, not from what the array holds.
  game_CarCount = 3;
  EXPECT_EQ(gfx_CarSetPriorityPlatform(3, 4), 0);
  // The array is on this test's stack, so the global must not keep pointing at it. Only EXPECT is
  // used since it was set, so this line is reached even when a check fails.
  game_Globals.carHandles = savedHandles;
  game_CarCount = savedCount;
  // Freeing the car leaves the world's other objects in place.
  ASSERT_EQ(gfx_CarFreePlatform(&handles[3]), 1);
  EXPECT_EQ(handles[3], nullptr);
  EXPECT_EQ(ge_State.world->objects, ge_ObjectValid(prop));
  EXPECT_EQ(ge_State.world->sky, ge_ObjectValid(sky));

  // The world takes the sky and the other object with it, so the object count drops to zero
  // without freeing them one by one.
  EXPECT_EQ(gfx_WorldDestroyPlatform(&world), 1);
  EXPECT_EQ(world, 0u);
  EXPECT_EQ(ge_State.objectCount, 0u);
  EXPECT_EQ(gfx_DummyPlatform(), 1);
}

}  // namespace
