/*
 * Checks the car, track and driver tables: counting records, decoding packed fields, looking up
 * entries, refusing bad records and loading all three from a package. The device name lists are
 * tested here too. The lookups read the global main_Databases, so a test that fills it by hand
 * saves and restores it. The loading test builds a small package, makes it the main pack and
 * breaks one file at a time to show that a failed load leaves no tables behind.
 */
#include "PC/Source/Main/main_Databases.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "PC/Source/Basic/ZPK310_PakFileHandler.h"
#include "PC/Source/Main/main_Files.h"
#include "tests/support/LogCapture.h"

namespace {

TEST(Databases, RecordCountIgnoresTrailingBytes) {
  // A track record is 276 bytes: 552 is exactly two, and 560 leaves 8 over that are dropped. 27
  // bytes are too few for one driver.
  EXPECT_EQ(main_RecordCount(552, sizeof(TRACK_INFO)), 2u);
  EXPECT_EQ(main_RecordCount(560, sizeof(TRACK_INFO)), 2u);
  EXPECT_EQ(main_RecordCount(27, sizeof(DRIVER_INFO)), 0u);
  EXPECT_EQ(main_RecordCount(1608 * 3, sizeof(CAR_DATA)), 3u);
}

TEST(Databases, TrackFlagFieldsPerLightVariant) {
  TRACK_INFO t{};
  // Each light variant has a 4-bit weather level from bit 6 up, a fade bit from bit 24 and a fog
  // bit from bit 28. Here level 5 of variant 2 sits at bit 14, fade for variant 3 at bit 27 and
  // fog for variant 1 at bit 29.
  t.flags = (0x5u << (6 + 4 * 2)) | (1u << (24 + 3)) | (1u << (28 + 1));
  // The upper 16 bits hold the location, the lower 16 the track number.
  t.trackId = (5u << 16) | TRACK_ST1;
  EXPECT_EQ(track_WeatherLevel(&t, 2), 5u);
  EXPECT_EQ(track_WeatherLevel(&t, 1), 0u);
  EXPECT_TRUE(track_FadeAllowed(&t, 3));
  EXPECT_FALSE(track_FadeAllowed(&t, 0));
  EXPECT_TRUE(track_FogAllowed(&t, 1));
  EXPECT_FALSE(track_FogAllowed(&t, 3));
  EXPECT_EQ(track_Location(&t), 5u);
  EXPECT_EQ(track_Number(&t), 4u);
  // The car id takes the low six bits and the second value starts above them: 12 + 192 = 204. This
  // is why car id 64 is refused further down.
  EXPECT_EQ(car_CodeMake(12, 3), 12 | 3 << 6);
}

TEST(Databases, LookupsAreBoundedAndUnknownDriverGivesFirst) {
  DRIVER_INFO drivers[3]{};
  drivers[0].driverId = 7;
  drivers[1].driverId = 2;
  drivers[2].driverId = 9;
  TRACK_INFO tracks[2]{};
  // The tables below are local arrays, so the global must not keep pointing at them after the
  // test.
  GAME_DATABASES saved = main_Databases;
  main_Databases = {};
  EXPECT_EQ(main_DriverFind(2), nullptr);  // nothing loaded
  main_Databases.drivers = drivers;
  main_Databases.driverCount = 3;
  main_Databases.tracks = tracks;
  main_Databases.trackCount = 2;
  EXPECT_EQ(main_DriverFind(9), &drivers[2]);
  EXPECT_EQ(main_DriverFind(2), &drivers[1]);
  // An unknown id gives the first driver, not null; null comes back only when no drivers are
  // loaded.
  EXPECT_EQ(main_DriverFind(200), &drivers[0]);
  EXPECT_EQ(main_TrackGet(1), &tracks[1]);
  EXPECT_EQ(main_TrackGet(2), nullptr);
  EXPECT_EQ(main_CarGet(0), nullptr);
  main_Databases = saved;
}

TEST(DeviceLists, CountNameAndFind) {
  static const char none[] = "";
  static const char soundOnly[] = "No sound\0";
  // Names lie one after another, each with its own zero, and an empty name ends the list. The
  // literal's implicit zero supplies that last one.
  static const char drivers[] = "Direct Sound\0Direct Sound 3D\0No sound\0";
  EXPECT_EQ(main_ListCount(nullptr), 0u);
  EXPECT_EQ(main_ListCount(none), 0u);
  EXPECT_EQ(main_ListCount(soundOnly), 1u);
  EXPECT_STREQ(main_ListName(soundOnly, 0), "No sound");
  EXPECT_EQ(main_ListFind(soundOnly, "no SOUND"), 0);
  EXPECT_EQ(main_ListCount(drivers), 3u);
  EXPECT_STREQ(main_ListName(drivers, 2), "No sound");
  EXPECT_EQ(main_ListName(drivers, 3), nullptr);
  EXPECT_EQ(main_ListName(drivers, -1), nullptr);
  EXPECT_EQ(main_ListFind(drivers, "direct sound 3d"), 1);
  // The whole name has to match, apart from case; a beginning is not enough.
  EXPECT_EQ(main_ListFind(drivers, "Direct"), -1);
}

// A record that passes the check, used as the base for spoiling one field at a time. Id 63 is the
// largest allowed, and the negative denominator shows that only zero is refused.
CAR_DATA goodCar() {
  CAR_DATA c{};
  c.gearCount = 5;
  c.colourCount = 2;
  c.carId = 63;
  std::strcpy(c.colourName[0], "A");
  std::strcpy(c.colourName[1], "B");
  c.transmissionDivisor = 4.0f;
  c.ratioDenominator = -1.0f;
  return c;
}

TEST(Databases, RecordsWithOutOfRangeCountsAreRefused) {
  struct Case {
    const char* name;
    std::function<void(CAR_DATA*)> breakIt;
  };
  // Negative zero has its own row because it compares equal to zero but has different bits.
  const Case cars[] = {
      {"gear count 0", [](CAR_DATA* c) { c->gearCount = 0; }},
      {"gear count 8", [](CAR_DATA* c) { c->gearCount = 8; }},
      {"no colours", [](CAR_DATA* c) { c->colourCount = 0; }},
      {"five colours", [](CAR_DATA* c) { c->colourCount = 5; }},
      {"car id 64", [](CAR_DATA* c) { c->carId = 64; }},
      {"drive layout 3", [](CAR_DATA* c) { c->driveLayout = 3; }},
      {"33 hull points", [](CAR_DATA* c) { c->hullPointCount = 33; }},
      {"name without end", [](CAR_DATA* c) { std::memset(c->colourName[1], 'x', CAR_NAME_SIZE); }},
      {"zero ratio denominator", [](CAR_DATA* c) { c->ratioDenominator = 0.0f; }},
      {"zero transmission divisor", [](CAR_DATA* c) { c->transmissionDivisor = 0.0f; }},
      {"negative zero transmission divisor", [](CAR_DATA* c) { c->transmissionDivisor = -0.0f; }},
  };
  LogCapture log;
  CAR_DATA two[2] = {goodCar(), goodCar()};
  EXPECT_EQ(main_CheckCars(two, 2), 1);
  // With colourCount 2 only names 0 and 1 are in use, so an unterminated name 3 does no harm.
  std::memset(two[1].colourName[3], 'x', CAR_NAME_SIZE);  // unused variant: not read
  EXPECT_EQ(main_CheckCars(two, 2), 1);
  for (const Case& k : cars) {
    SCOPED_TRACE(k.name);
    // Rebuilt for each row so that exactly one field is wrong. The bad record is the second one,
    // so the log has to name index 1 and not just the first record.
    two[1] = goodCar();
    k.breakIt(&two[1]);
    log.clear();
    EXPECT_EQ(main_CheckCars(two, 2), 0);
    EXPECT_TRUE(log.contains("Cars.Bin record 1"));
  }
  log.clear();
  two[1] = goodCar();
  two[1].transmissionDivisor = 0.0f;
  EXPECT_EQ(main_CheckCars(two, 2), 0);
  EXPECT_TRUE(log.contains("Cars.Bin record 1: zero divisor"));
  TRACK_INFO t{};
  // Location 6 and number 14 are the upper limits; the loop then tries locations 0 and 7 and
  // number 15.
  t.trackId = 6u << 16 | 14;
  t.tyreType = TYRE_SNOWHEAVY;
  EXPECT_EQ(main_CheckTracks(&t, 1), 1);
  for (uint32_t id : {0u << 16 | 1, 7u << 16 | 1, 1u << 16 | 15}) {
    t.trackId = id;
    EXPECT_EQ(main_CheckTracks(&t, 1), 0);
  }
  // A valid id again, so the refusals below can only come from the tyre type.
  t.trackId = 1u << 16;
  for (uint8_t tyre : {uint8_t{5}, uint8_t{0xFE}}) {
    t.tyreType = tyre;
    EXPECT_EQ(main_CheckTracks(&t, 1), 0) << int{tyre};
  }

  DRIVER_INFO d[2]{};
  // 19 characters and the closing zero take 20 bytes.
  std::strcpy(d[0].name, "Nineteen characters");
  EXPECT_EQ(main_CheckDrivers(d, 2), 1);
  std::memset(d[1].name, 'x', DRIVER_NAME_SIZE);
  log.clear();
  EXPECT_EQ(main_CheckDrivers(d, 2), 0);
  EXPECT_TRUE(log.contains("Drivers.Bin record 1: name not terminated"));
}

TEST(Databases, TrackWithoutTyreTypeTakesTheDefault) {
  TRACK_INFO t{};
  t.trackId = 5u << 16 | TRACK_ST1;
  // The marker for no tyre type passes the check although other unknown values are refused; the
  // default is worked out when track_TyreType is asked.
  t.tyreType = TRACK_TYRE_NONE;
  EXPECT_EQ(main_CheckTracks(&t, 1), 1);
  EXPECT_EQ(track_TyreType(&t), uint32_t{TYRE_TARMAC});
  t.tyreType = TYRE_SNOW;
  EXPECT_EQ(track_TyreType(&t), uint32_t{TYRE_SNOW});
}

TEST(Databases, TrackKeepsOneStartBlockPerDirection) {
  // At 72 + 52 d, the bytes the race reads as its start block; nothing else
  // is laid over them.
  TRACK_INFO t{};
  // Offsets are taken from the start of the record: the blocks begin at 72 and 124, and the next
  // field at 176, which is 0xB0.
  const uint8_t* record = reinterpret_cast<const uint8_t*>(&t);
  EXPECT_EQ(t.startBlock[0] - record, 72);
  EXPECT_EQ(t.startBlock[1] - record, 72 + 52);
  EXPECT_EQ(sizeof t.startBlock[1], 52u);
  EXPECT_EQ(t.unreadB0 - record, 72 + 2 * 52);
}

TEST(Databases, LoadingFromThePackage) {
  namespace fs = std::filesystem;
  // The process id keeps test runs going on at the same time from sharing one package.
  fs::path file = fs::temp_directory_path() / ("kt_db_" + std::to_string(::getpid()) + ".DTA");
  fs::remove(file);
  ZPK310_PakFileHandler pack;
  ASSERT_EQ(pack.Init(file.c_str(), 1, 0, 64), 0u);
  CAR_DATA cars[2] = {goodCar(), goodCar()};
  cars[1].carId = 7;
  std::vector<uint8_t> tracks(560, 0);  // two records and 8 spare bytes
  for (int i = 0; i < 2; ++i) {
    TRACK_INFO t{};
    t.trackId = 2u << 16 | i;
    std::memcpy(tracks.data() + i * sizeof t, &t, sizeof t);
  }
  DRIVER_INFO short27[1]{};
  // Cars are stored compressed and the other two plain, so the load goes through both ways of
  // reading.
  ASSERT_EQ(pack.WriteFileEx(MAIN_CARS_FILE, cars, sizeof cars, ZPK_WRITE_COMPRESS, 0), 0u);
  ASSERT_EQ(pack.WriteFileEx(MAIN_TRACKS_FILE, tracks.data(), 560, 0, 0), 0u);
  ASSERT_EQ(pack.WriteFileEx(MAIN_DRIVERS_FILE, short27, 27, 0, 0), 0u);
  main_Files.mainPack = &pack;

  LogCapture log;
  // Starts at a wrong value, so the 2 below must have been written by the call.
  uint32_t count = 9;
  const TRACK_INFO* loaded =
      static_cast<const TRACK_INFO*>(main_LoadDatabase(MAIN_TRACKS_FILE, sizeof(TRACK_INFO), &count));
  ASSERT_TRUE(loaded);
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(loaded[1].trackId, 2u << 16 | 1);
  // The caller owns the table that main_LoadDatabase returns and has to free it.
  file_Free(const_cast<TRACK_INFO*>(loaded));

  // A drivers file shorter than one record fails the whole load.
  EXPECT_EQ(main_LoadGameDatabases(), 0);
  EXPECT_TRUE(log.contains("Database holds no record: 'Data\\Drivers\\Drivers.Bin'"));
  EXPECT_TRUE(log.contains("Called by module ->"));
  // The car file itself was good, yet its table is not kept: the three load together or not at
  // all.
  EXPECT_EQ(main_Databases.cars, nullptr);
  EXPECT_EQ(main_Databases.carCount, 0u);

  DRIVER_INFO drivers[2]{};
  drivers[1].driverId = 4;
  // The short drivers file is already in the package, so the new one has to be allowed to replace
  // it.
  ASSERT_EQ(pack.WriteFileEx(MAIN_DRIVERS_FILE, drivers, sizeof drivers, ZPK_WRITE_OVERWRITE, 0), 0u);
  ASSERT_EQ(main_LoadGameDatabases(), 1);
  EXPECT_EQ(main_Databases.carCount, 2u);
  EXPECT_EQ(main_CarGet(1)->carId, 7u);
  EXPECT_EQ(main_Databases.trackCount, 2u);
  EXPECT_EQ(main_DriverFind(4), &main_Databases.drivers[1]);
  main_FreeDatabases();
  EXPECT_EQ(main_Databases.drivers, nullptr);

  // A missing database.
  ASSERT_EQ(pack.DeleteFile(MAIN_CARS_FILE), 0u);
  // The earlier failure logged the same line, which would otherwise satisfy the check below.
  log.clear();
  EXPECT_EQ(main_LoadGameDatabases(), 0);
  EXPECT_TRUE(log.contains("Called by module ->"));
  // The pack is a local object, so the global pointer is cleared before it goes out of scope.
  main_Files.mainPack = nullptr;
  fs::remove(file);
}

}  // namespace
