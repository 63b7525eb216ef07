#include "PC/Source/Main/main_Databases.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(Databases, RecordCountIgnoresTrailingBytes) {
  EXPECT_EQ(main_RecordCount(552, sizeof(TRACK_INFO)), 2u);
  EXPECT_EQ(main_RecordCount(560, sizeof(TRACK_INFO)), 2u);
  EXPECT_EQ(main_RecordCount(27, sizeof(DRIVER_INFO)), 0u);
  EXPECT_EQ(main_RecordCount(1608 * 3, sizeof(CAR_DATA)), 3u);
}

TEST(Databases, TrackFlagFieldsPerLightVariant) {
  TRACK_INFO t{};
  t.flags = (0x5u << (6 + 4 * 2)) | (1u << (24 + 3)) | (1u << (28 + 1));
  t.trackId = (5u << 16) | TRACK_ST1;
  EXPECT_EQ(track_WeatherLevel(&t, 2), 5u);
  EXPECT_EQ(track_WeatherLevel(&t, 1), 0u);
  EXPECT_TRUE(track_FadeAllowed(&t, 3));
  EXPECT_FALSE(track_FadeAllowed(&t, 0));
  EXPECT_TRUE(track_FogAllowed(&t, 1));
  EXPECT_FALSE(track_FogAllowed(&t, 3));
  EXPECT_EQ(track_Location(&t), 5u);
  EXPECT_EQ(track_Number(&t), 4u);
  EXPECT_EQ(car_CodeMake(12, 3), 12 | 3 << 6);
}

TEST(Databases, LookupsAreBoundedAndUnknownDriverGivesFirst) {
  DRIVER_INFO drivers[3]{};
  drivers[0].driverId = 7;
  drivers[1].driverId = 2;
  drivers[2].driverId = 9;
  TRACK_INFO tracks[2]{};
  GAME_DATABASES saved = main_Databases;
  main_Databases = {};
  EXPECT_EQ(main_DriverFind(2), nullptr);  // nothing loaded
  main_Databases.drivers = drivers;
  main_Databases.driverCount = 3;
  main_Databases.tracks = tracks;
  main_Databases.trackCount = 2;
  EXPECT_EQ(main_DriverFind(9), &drivers[2]);
  EXPECT_EQ(main_DriverFind(2), &drivers[1]);
  EXPECT_EQ(main_DriverFind(200), &drivers[0]);
  EXPECT_EQ(main_TrackGet(1), &tracks[1]);
  EXPECT_EQ(main_TrackGet(2), nullptr);
  EXPECT_EQ(main_CarGet(0), nullptr);
  main_Databases = saved;
}

TEST(DeviceLists, CountNameAndFind) {
  static const char none[] = "";
  static const char soundOnly[] = "No sound\0";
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
  EXPECT_EQ(main_ListFind(drivers, "Direct"), -1);
}

}  // namespace
