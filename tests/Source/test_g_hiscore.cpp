/*
 * Checks the best-times store: where its tables lie, how times are ranked, what is kept out of the
 * upload and how the block goes to disk and back. The store is shared state, so the fixture resets
 * it to the defaults around each test. Tests enter times with hiscore_Insert and read them back by
 * row, by race length or by car. A track id carries the location in its high 16 bits and the track
 * in the low ones.
 */
#include "Source/g_hiscore.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "PC/Source/Basic/ZPK310_FileHandler.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempFolder.h"

namespace fs = std::filesystem;

namespace {

class Hiscore : public ::testing::Test {
 protected:
  void SetUp() override { hiscore_Reset(); }
  void TearDown() override { hiscore_Reset(); }
  // Turns a row pointer into a byte distance from the start of the live block, so the layout can
  // be checked as plain numbers.
  uint32_t Offset(const HISCORE_ROW* row) {
    uint32_t size = 0;
    hiscore_GetTable(&size);
    // The live block: the lap table of (1, 0) forward is its first byte.
    const HISCORE_ROW* base = hiscore_TableFind(1 << 16, 0, 0, nullptr);
    return static_cast<uint32_t>(reinterpret_cast<const char*>(row) - reinterpret_cast<const char*>(base));
  }
};

// Lap tables take 2800 bytes per location, 200 per track and 100 per direction, with locations
// counted from 1: location 5, track 13, direction 1 is 4 * 2800 + 13 * 200 + 100 = 13900. Location
// 6 has tables for its track 3 only, at 14000.
TEST_F(Hiscore, TableFindOffsets) {
  struct Case {
    uint32_t location, track, laps, direction;
    int64_t lap, race;  // -1 none
  };
  // Race tables start at 14200 with 2000 bytes per track, 1000 per direction and 100 per lap:
  // location 1, track 3, direction 1, 10 laps is 14200 + 6000 + 1000 + 900 = 22100. Lap counts of
  // 0 and 11 have no race table but still find the lap table.
  const std::vector<Case> cases = {
      {1, 0, 0, 0, 0, -1},         {5, 13, 0, 1, 13900, -1},       {6, 3, 1, 0, 14000, 54200},
      {6, 3, 10, 1, 14100, 54200 + 1000 + 900}, {1, 0, 1, 0, 0, 14200}, {1, 3, 10, 1, 600 + 100, 14200 + 100 * (3 * 20 + 10 + 9)},
      {6, 2, 1, 0, -1, -1},        {7, 0, 1, 0, -1, -1},           {0, 0, 1, 0, -1, -1},
      {1, 14, 1, 0, -1, -1},       {2, 1, 0, 0, 2800 + 200, -1},   {2, 1, 11, 0, 3000, -1},
      {2, 5, 3, 0, 3800, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.location << "," << c.track << " laps " << c.laps);
    HISCORE_ROW* race = nullptr;
    HISCORE_ROW* lap = hiscore_TableFind(c.location << 16 | c.track, c.laps, c.direction, &race);
    if (c.lap < 0) {
      EXPECT_EQ(lap, nullptr);
    } else {
      ASSERT_NE(lap, nullptr);
      EXPECT_EQ(Offset(lap), c.lap);
    }
    if (c.race < 0) {
      EXPECT_EQ(race, nullptr);
    } else {
      ASSERT_NE(race, nullptr);
      EXPECT_EQ(Offset(race), c.race);
    }
  }
}

TEST_F(Hiscore, DefaultsAndInsertion) {
  uint32_t time, car, colour, setup, transmission;
  // Sixteen characters and the terminator.
  char name[17];
  const uint32_t id = 2 << 16 | 1;  // location index 1, track 1: e = 2 + k
  ASSERT_EQ(hiscore_GetEntry(0, id, 0, &time, name, &car, &colour, &setup, &transmission), 1);
  EXPECT_EQ(time, HISCORE_TIME_NONE);
  EXPECT_STREQ(name, "Kvoll Trenbok");
  EXPECT_EQ(car, 3u);
  EXPECT_EQ(setup, 2u);
  EXPECT_EQ(transmission, 0u);
  ASSERT_EQ(hiscore_GetEntry(1, 6 << 16 | 3, 1, nullptr, nullptr, &car, nullptr, &setup, nullptr), 1);
  // 45 % 16 + 1 = 14: the default cars wrap round within 1 to 16.
  EXPECT_EQ(car, (13u + 31 + 1) % 16 + 1);
  // A table has rows 0 to 4.
  EXPECT_EQ(hiscore_GetEntry(5, id, 0, &time, nullptr, nullptr, nullptr, nullptr, nullptr), 0);

  // The result is the row taken in the lap table. 2000 goes in above 3000 and pushes it down, so
  // 4000 lands in row 2.
  EXPECT_EQ(hiscore_Insert(id, 0, 1, 3000, 0, "A", 1, 0, 0, 0), 0);
  EXPECT_EQ(hiscore_Insert(id, 0, 1, 2000, 0, "B", 1, 0, 0, 0), 0);
  EXPECT_EQ(hiscore_Insert(id, 0, 1, 4000, 0, "C", 1, 0, 0, 0), 2);
  EXPECT_EQ(hiscore_Insert(id, 0, 1, 4000, 0, "D", 1, 0, 0, 0), 3);  // equal to the third row: the fourth
  // No place for this time, although the fifth row still holds a default.
  EXPECT_EQ(hiscore_Insert(id, 0, 1, 240001, 5000, "E", 1, 0, 0, 0), -1);
  ASSERT_EQ(hiscore_GetRaceEntry(0, id, 0, 1, &time, nullptr, nullptr, nullptr, nullptr, nullptr), 1);
  EXPECT_EQ(time, HISCORE_TIME_NONE);  // refused without touching the race table
  // Lap 0 with a race time: the race table changes, the result is -1.
  EXPECT_EQ(hiscore_Insert(id, 0, 1, 0, 5000, "F", 33, 5, 9, 3), -1);
  ASSERT_EQ(hiscore_GetRaceEntry(0, id, 0, 1, &time, name, &car, &colour, &setup, &transmission), 1);
  EXPECT_EQ(time, 5000u);
  EXPECT_STREQ(name, "F");
  EXPECT_EQ(car, 1u);  // 33 masked to 5 bits
  // Insert keeps only the low bits of these fields: colour 5, setup 9 and transmission 3 all come
  // back as 1.
  EXPECT_EQ(colour, 1u);
  EXPECT_EQ(setup, 1u);
  EXPECT_EQ(transmission, 1u);
  // A special stage has no race table: the race entry reads the lap table.
  hiscore_Insert(2 << 16 | 5, 0, 3, 1234, 9999, "Sixteen chars!!!", 0, 0, 0, 0);
  ASSERT_EQ(hiscore_GetRaceEntry(0, 2 << 16 | 5, 0, 3, &time, name, nullptr, nullptr, nullptr, nullptr), 1);
  EXPECT_EQ(time, 1234u);
  EXPECT_STREQ(name, "Sixteen chars!!!");
  // Location 6 off its track: nothing.
  EXPECT_EQ(hiscore_Insert(6 << 16 | 1, 0, 1, 1000, 0, "G", 0, 0, 0, 0), -1);
  EXPECT_EQ(hiscore_GetEntry(0, 6 << 16 | 1, 0, &time, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
}

TEST_F(Hiscore, AccountStaysOutOfTheUploadAndTheFile) {
  // Longer than the field, so the name is cut to 63 characters and a terminator.
  hiscore_SetAccountName(std::string(80, 'n').c_str());
  hiscore_SetAccountKey("secret");
  EXPECT_EQ(std::strlen(hiscore_GetAccountName()), 63u);
  uint32_t size = 0;
  // The block handed out for the upload has both account fields empty, while the getter below
  // still returns the key: blanking them must not touch the live values.
  const auto* sent = static_cast<const HISCORE_BLOCK*>(hiscore_GetTable(&size));
  EXPECT_EQ(size, HISCORE_BLOCK_SIZE);
  EXPECT_EQ(sent->accountKey[0], 0);
  EXPECT_EQ(sent->accountName[0], 0);
  EXPECT_STREQ(hiscore_GetAccountKey(), "secret");
}

TEST_F(Hiscore, LoadAndSaveKeepTimesAndRefuseBadFiles) {
  const fs::path dir = test_MakeTempFolder("kt-hiscore-");
  ZPK310_FileHandler disk;
  ASSERT_EQ(disk.Init("", 0, 0, 0), ZPK_OK);
  const std::string file = (dir / "Highscores" / "Best.DTA").string();
  LogCapture log;
  EXPECT_EQ(hiscore_Load(&disk, file.c_str()), 0);  // none yet: quietly the defaults
  EXPECT_FALSE(log.contains("Warning!"));
  hiscore_Insert(1 << 16, 0, 2, 4321, 9000, "Saved", 2, 1, 0, 1);
  // Set before saving, so that the empty key after loading shows the file never held it.
  hiscore_SetAccountKey("secret");
  ASSERT_EQ(hiscore_Save(&disk, file.c_str()), 1);
  EXPECT_EQ(fs::file_size(file), HISCORE_BLOCK_SIZE);
  // The next run reads it back.
  hiscore_Reset();
  ASSERT_EQ(hiscore_Load(&disk, file.c_str()), 1);
  uint32_t time = 0;
  char name[17];
  ASSERT_EQ(hiscore_GetEntry(0, 1 << 16, 0, &time, name, nullptr, nullptr, nullptr, nullptr), 1);
  EXPECT_EQ(time, 4321u);
  EXPECT_STREQ(name, "Saved");
  EXPECT_STREQ(hiscore_GetAccountKey(), "");
  // Unterminated account strings: at most 63 characters.
  {
    // The size is right, so the content is accepted as it is. With no zero byte anywhere, the load
    // itself has to terminate the name.
    std::vector<char> bytes(HISCORE_BLOCK_SIZE, 'x');
    std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  hiscore_Reset();
  ASSERT_EQ(hiscore_Load(&disk, file.c_str()), 1);
  EXPECT_EQ(std::strlen(hiscore_GetAccountName()), 63u);
  // One byte short: refused, the defaults kept, and never saved over.
  {
    std::vector<char> bytes(HISCORE_BLOCK_SIZE - 1, 0);
    std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  hiscore_Reset();
  EXPECT_EQ(hiscore_Load(&disk, file.c_str()), 0);
  EXPECT_TRUE(log.contains("Best-times file has the wrong size"));
  ASSERT_EQ(hiscore_GetEntry(0, 1 << 16, 0, &time, nullptr, nullptr, nullptr, nullptr, nullptr), 1);
  EXPECT_EQ(time, HISCORE_TIME_NONE);
  // The missing file above did not block a later save; a file that exists but was refused does.
  EXPECT_EQ(hiscore_Save(&disk, file.c_str()), 0);
  EXPECT_EQ(fs::file_size(file), HISCORE_BLOCK_SIZE - 1u);
  fs::remove_all(dir);
}

// The rows of one car: counted among that car's rows only, in table order.
TEST_F(Hiscore, CarEntriesSkipTheOtherCars) {
  const uint32_t track = 2 << 16 | 5;
  hiscore_Insert(track, 1, 1, 7000, 0, "A", 4, 1, 2, 1);
  hiscore_Insert(track, 1, 1, 7100, 0, "B", 6, 0, 0, 0);
  hiscore_Insert(track, 1, 1, 7200, 0, "C", 4, 0, 0, 0);
  // 9 is not a colour inserted here, so reading 0 below proves the field was written.
  uint32_t time = 0, colour = 9;
  char name[17];
  // The index counts car 4's rows only. The table runs A, B, C and B belongs to car 6, so index 1
  // is C, the third row.
  ASSERT_EQ(hiscore_GetCarEntry(1, track, 1, 4, &time, name, &colour, nullptr, nullptr), 1);
  EXPECT_EQ(time, 7200u);
  EXPECT_STREQ(name, "C");
  EXPECT_EQ(colour, 0u);
  EXPECT_EQ(hiscore_GetCarEntry(0, track, 1, 6, &time, nullptr, nullptr, nullptr, nullptr), 1);
  EXPECT_EQ(time, 7100u);
  // Fewer rows of the car than asked for, a row past the table, no table.
  EXPECT_EQ(hiscore_GetCarEntry(1, track, 1, 6, &time, nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(hiscore_GetCarEntry(5, track, 1, 4, &time, nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(hiscore_GetCarEntry(0, 6 << 16 | 1, 0, 4, &time, nullptr, nullptr, nullptr, nullptr), 0);
}

}  // namespace
