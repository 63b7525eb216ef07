/*
 * Builds a small demo package into a temporary folder and reads it back through the game's own
 * pack, file, database and picture loaders. The fixture runs the build once for the suite, then
 * gives each test a freshly opened pack, hung into the globals main_DataRoot and main_Files that
 * the loaders work from, and clears them afterwards. The two plain tests use folders of their own:
 * one has a step list refused, the other compares two whole builds. Folder names carry the process
 * id, so runs side by side do not collide.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "PC/Source/Basic/ZPK310_PakFileHandler.h"
#include "PC/Source/Draw/_tga.h"
#include "PC/Source/Main/main_Databases.h"
#include "PC/Source/Main/main_Files.h"
#include "tests/support/LogCapture.h"
#include "tools/databuild/DataBuild.h"
#include "tools/databuild/DemoDatabases.h"
#include "tools/pack/PackTool.h"

namespace fs = std::filesystem;

namespace {

// Sizes the buffer from the file before reading. A missing file makes fs::file_size throw, so a
// comparison cannot pass on two empty buffers.
std::vector<char> bytesOf(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::vector<char> bytes(fs::file_size(p));
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return bytes;
}

// The steps whose output these tests read; the others (large generated
// content) have tests of their own.
const char* const kSteps[] = {"databases", "images", nullptr};

// Builds the demo package once for the whole suite.
class DemoPackage : public ::testing::Test {
 protected:
  static fs::path root;
  static void SetUpTestSuite() {
    root = fs::temp_directory_path() / ("kt_databuild_" + std::to_string(::getpid()));
    fs::remove_all(root);
    ASSERT_EQ(databuild_Run(root.c_str(), kSteps), 1);
  }
  static void TearDownTestSuite() { fs::remove_all(root); }

  ZPK310_PakFileHandler pack;
  void SetUp() override {
    // The root needs its closing slash because package names are appended to it as they are;
    // MissingPackageIsReportedOnce checks the joined path.
    std::snprintf(main_DataRoot, sizeof main_DataRoot, "%s/", root.c_str());
    ASSERT_EQ(pack_OpenWithRoot(&pack, MAIN_PACKAGE_NAME), 1);
    main_Files.mainPack = &pack;
  }
  // googletest calls this even when SetUp or the test stopped at a failed ASSERT, and also after
  // tests that never loaded the databases. mainPack is cleared here, before the fixture and its
  // pack member are destroyed.
  void TearDown() override {
    main_FreeDatabases();
    main_Files.mainPack = nullptr;
    main_DataRoot[0] = '\0';
  }
};
fs::path DemoPackage::root;

TEST_F(DemoPackage, DatabasesLoadBackAsWritten) {
  ASSERT_EQ(main_LoadGameDatabases(), 1);
  const auto cars = databuild_DemoCars();
  const auto tracks = databuild_DemoTracks();
  const auto drivers = databuild_DemoDrivers();
  // The counts are asserted before the memcmp calls, which would otherwise read past a shorter
  // table.
  ASSERT_EQ(main_Databases.carCount, cars.size());
  ASSERT_EQ(main_Databases.trackCount, 6u * 15u);
  ASSERT_EQ(main_Databases.driverCount, drivers.size());
  EXPECT_GE(cars.size(), 6u);
  EXPECT_GE(drivers.size(), 16u);
  EXPECT_EQ(std::memcmp(main_Databases.cars, cars.data(), cars.size() * sizeof(CAR_DATA)), 0);
  EXPECT_EQ(std::memcmp(main_Databases.tracks, tracks.data(), tracks.size() * sizeof(TRACK_INFO)), 0);
  EXPECT_EQ(std::memcmp(main_Databases.drivers, drivers.data(), drivers.size() * sizeof(DRIVER_INFO)), 0);

  // A few fields as the game reads them.
  const CAR_DATA* car = main_CarGet(0);
  ASSERT_TRUE(car);
  EXPECT_STREQ(car->colourName[0], "Varg GT Red");
  EXPECT_GT(car->mass, 800.0f);
  EXPECT_LT(car->mass, 2000.0f);
  EXPECT_GT(car->gearRatio[1], car->gearRatio[car->gearCount]);
  EXPECT_LT(car->gearRatio[0], 0.0f);  // reverse
  // A set drops duplicates, so 90 entries mean that no id occurs twice.
  std::set<uint32_t> ids;
  for (uint32_t i = 0; i < main_Databases.trackCount; ++i) ids.insert(main_TrackGet(i)->trackId);
  EXPECT_EQ(ids.size(), 90u);
  EXPECT_TRUE(ids.count(5u << 16 | (TRACK_ST1 + 2)));  // Sweden st3
  const TRACK_INFO* sbs = main_TrackGet(3);
  EXPECT_EQ(sbs->trackId, 1u << 16 | TRACK_SBS);
  EXPECT_EQ(sbs->circuitFlags & 1, 1);
  EXPECT_EQ(main_TrackGet(4 * 15)->tyreType, TYRE_SNOW);
  EXPECT_EQ(main_DriverFind(7)->driverId, 7);
  // An id the table lacks falls back to the first record instead of null.
  EXPECT_EQ(main_DriverFind(250), main_Databases.drivers);
  for (const DRIVER_INFO& d : drivers) {
    EXPECT_LE(d.lowerSkill, d.upperSkill);
    // defaultCar packs the car index into its low six bits and the colour above them: 0x43 is car
    // 3 in colour 1. Both must exist in the car list.
    EXPECT_LT(d.defaultCar & 0x3F, cars.size());
    EXPECT_LT(uint32_t(d.defaultCar >> 6), cars[d.defaultCar & 0x3F].colourCount);
  }
  EXPECT_EQ(main_CheckCars(cars.data(), uint32_t(cars.size())), 1);
}

TEST_F(DemoPackage, FileAccess) {
  uint32_t size = 0;
  EXPECT_EQ(file_Exists("data\\drivers\\DRIVERS.BIN", &size, 0), 1);
  EXPECT_EQ(size, databuild_DemoDrivers().size() * sizeof(DRIVER_INFO));
  EXPECT_EQ(file_Exists("Data\\Nothing.Bin", &size, 1), 0);
  void* data = file_Load(MAIN_TRACKS_FILE, &size);
  ASSERT_TRUE(data);
  EXPECT_EQ(size, 90u * sizeof(TRACK_INFO));
  file_Free(data);
  file_Free(nullptr);
  // Captured only from here, so the log checked below comes from the failed load alone.
  LogCapture log;
  EXPECT_EQ(file_Load("Data\\Missing.Bin", &size), nullptr);
  // size still held the track file's length from the load above; a failed load must reset it.
  EXPECT_EQ(size, 0u);
  EXPECT_FALSE(log.all().empty());
}

TEST_F(DemoPackage, PicturesDecode) {
  struct Case {
    const char* name;
    uint32_t width, height, mode;
  };
  const Case cases[] = {
      {"Data\\Menu\\WinLoaderBackground.TGA", 512, 384, 2},
      {"Data\\Menu\\KT_Logo.TGA", 96, 96, 8},
      {"Data\\Menu\\ULVO_Logo.TGA", 64, 64, 8},
      {"data\\menu\\backgrounds\\general.tga", 640, 480, 2},
      {"data\\menu\\backgrounds\\loc06.tga", 640, 480, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Image* im = tga_Load(nullptr, c.name, nullptr);
    ASSERT_TRUE(im);
    EXPECT_EQ(im->ulWidth, c.width);
    EXPECT_EQ(im->ulHeight, c.height);
    EXPECT_EQ(im->format, c.mode);
    // Format 8 pictures have four bytes a pixel, alpha first. The centre of a 96 x 96 logo is
    // pixel 48 * 96 + 48 = 4656, so its alpha is byte 18624.
    if (c.mode == 8) {
      EXPECT_EQ(im->pixels[0], 0);  // transparent corner
      EXPECT_EQ(im->pixels[(c.height / 2 * c.width + c.width / 2) * 4], 255);  // opaque centre
    }
    image_Free(im);
  }
}

// The valid step comes first in the list, yet no package may appear: one unknown name has to stop
// the run before the package is written.
TEST(DataBuild, UnknownStepIsRefused) {
  LogCapture log;
  const char* const steps[] = {"databases", "no-such-step", nullptr};
  fs::path dir = fs::temp_directory_path() / ("kt_databuild_none_" + std::to_string(::getpid()));
  EXPECT_EQ(databuild_Run(dir.c_str(), steps), 0);
  EXPECT_TRUE(log.contains("databuild: no such step: no-such-step"));
  EXPECT_FALSE(fs::exists(dir / "Data" / "KvollTrenbok.DTA"));
}

TEST_F(DemoPackage, MissingPackageIsReportedOnce) {
  LogCapture log;
  ZPK310_PakFileHandler other;
  EXPECT_EQ(pack_OpenWithRoot(&other, "Data\\NoSuch.DTA"), 0);
  EXPECT_TRUE(log.contains("Info:"));
  EXPECT_TRUE(log.contains("Couldn't init pak file '" + root.string() + "/Data\\NoSuch.DTA'"));
}

TEST_F(DemoPackage, SameBytesEveryRun) {
  const fs::path package = root / "Data" / "KvollTrenbok.DTA";
  // Read before the rebuild, which replaces the file.
  auto first = bytesOf(package);
  ASSERT_EQ(databuild_Run(root.c_str(), kSteps), 1);  // over the existing package
  EXPECT_GT(first.size(), 0u);
  EXPECT_TRUE(first == bytesOf(package));
  EXPECT_FALSE(fs::exists(root / "Data" / "KvollTrenbok.DTA.building"));
}

// The packs beside the main package (publisher logos, language packs with
// the co-driver's words) carry the build's fixed file time, so two builds
// are the same bytes.
TEST(DataBuild, PacksBesideThePackageRepeatByteForByte) {
  const char* const steps[] = {"databases", "publishers", "languages", nullptr};
  const fs::path roots[2] = {fs::temp_directory_path() / ("kt_databuild_a" + std::to_string(::getpid())),
                             fs::temp_directory_path() / ("kt_databuild_b" + std::to_string(::getpid()))};
  for (const fs::path& r : roots) {
    fs::remove_all(r);
    ASSERT_EQ(databuild_Run(r.c_str(), steps), 1);
  }
  size_t files = 0;
  for (const auto& e : fs::recursive_directory_iterator(roots[0])) {
    if (!e.is_regular_file()) continue;
    ++files;
    // The trees are matched by relative path, and a file missing from the second build stops the
    // test here.
    const fs::path twin = roots[1] / fs::relative(e.path(), roots[0]);
    ASSERT_TRUE(fs::exists(twin)) << twin;
    EXPECT_TRUE(bytesOf(e.path()) == bytesOf(twin)) << e.path();
  }
  EXPECT_GE(files, 5u);  // the package, two publisher packs, two language packs
  ZPK310_PakFileHandler main, publisher, language;
  ASSERT_EQ(pack_Open(&main, (roots[0] / "Data" / "KvollTrenbok.DTA").c_str(), true, stderr), PACK_OK);
  ASSERT_EQ(pack_Open(&publisher, (roots[0] / "Data" / "Publishers" / "Primary.KTPublisher").c_str(), true, stderr),
            PACK_OK);
  ASSERT_EQ(pack_Open(&language, (roots[0] / "Languages" / "English.KTLanguage").c_str(), true, stderr), PACK_OK);
  // Three different start values, so a time that was never filled in cannot pass as equal.
  uint32_t fixed = 0, logo = 1, text = 2;
  ASSERT_EQ(main.GetFileTime("Data\\Car\\Cars.Bin", &fixed), uint32_t(ZPK_OK));
  ASSERT_EQ(publisher.GetFileTime("Logo.TGA", &logo), uint32_t(ZPK_OK));
  ASSERT_EQ(language.GetFileTime("Language.TXT", &text), uint32_t(ZPK_OK));
  EXPECT_EQ(logo, fixed);
  EXPECT_EQ(text, fixed);
  for (const fs::path& r : roots) fs::remove_all(r);
}

}  // namespace
