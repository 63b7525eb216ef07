/*
 * Exercises saving, listing and reloading replay files against a real temporary folder. The
 * fixture points the recordings preference into that folder, and the tests place hand-built replay
 * images there. They then call record_Init, which sets up the folder, the global record_List and
 * the global path replay_FilePath, before saving or loading. Because these globals outlive a test,
 * the fixture resets them on both sides of each one.
 */
#include "Source/g_record.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Source/g_main.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempFolder.h"

namespace fs = std::filesystem;

// The services of the switches, which the game program links for real.
int cd_PlayTrack(uint32_t, uint32_t) { return 1; }

namespace {

class Record : public ::testing::Test {
 protected:
  void SetUp() override {
    game_GlobalsReset();
    dir = test_MakeTempFolder("kt-record-");
    std::snprintf(game_Globals.prefs.pathRecordings, sizeof game_Globals.prefs.pathRecordings, "%s",
                  (dir / "Recordings").c_str());
    record_FreeList();
  }
  void TearDown() override {
    record_FreeList();
    // record_Init points this global into the temporary folder, so it is put back before the
    // folder disappears and a later test could inherit a dead path.
    replay_FilePath = "$Temp$.KC";
    fs::remove_all(dir);
    game_GlobalsReset();
  }
  // A replay image: header with a name and a first car, then stream bytes.
  static std::vector<char> Replay(const char* driver, uint32_t saveTime, size_t size = sizeof(REPLAY_HEADER) + 64) {
    std::vector<char> bytes(size, 0);
    REPLAY_HEADER h{};
    h.id = REPLAY_ID;
    h.cars = 1;
    h.location = 3;
    h.track = 1;
    h.flags = 0x4;
    h.saveTime = saveTime;
    // No zero byte ends the name, so a reader relying on one would run on into the fields behind
    // it.
    std::memset(h.name, 'N', sizeof h.name);  // unterminated
    std::memset(h.car[0].name, 0, sizeof h.car[0].name);
    std::strncpy(h.car[0].name, driver, sizeof h.car[0].name - 1);
    h.car[0].raceTime = 12345;
    // A size below the header's yields a truncated header whose leading bytes are still good,
    // without writing past the vector.
    std::memcpy(bytes.data(), &h, std::min(size, sizeof h));
    return bytes;
  }
  void Write(const fs::path& path, const std::vector<char>& bytes) {
    fs::create_directories(path.parent_path());
    // The stream is a temporary, so the file is flushed and closed by the end of this statement
    // and can be read at once.
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  fs::path Recordings() const { return dir / "Recordings"; }
  fs::path dir;
};

TEST_F(Record, SaveNames) {
  char name[RECORD_PATH_SIZE];
  const std::string folder = std::string(game_Globals.prefs.pathRecordings) + "\\";
  struct Case {
    const char* text;
    int32_t n;
    const char* file;
  };
  // Spaces become underscores and other characters outside the plain set are dropped; -1 adds no
  // number, while 0 or more is appended directly, so "My Run #1" with 0 ends in "10". Text with
  // nothing usable left falls back to "Replay".
  const std::vector<Case> cases = {{"My Run #1", -1, "My_Run_1.KCD"}, {"My Run #1", 0, "My_Run_10.KCD"},
                                   {"", -1, "Replay.KCD"},             {"#!?", 98, "Replay98.KCD"},
                                   {"\xC3\xA9t\xC3\xA9 2", -1, "t_2.KCD"}};
  for (const Case& c : cases) {
    record_SaveName(c.text, c.n, name, sizeof name);
    EXPECT_EQ(std::string(name), folder + c.file) << c.text;
  }
  game_Globals.prefs.pathRecordings[0] = 0;
  EXPECT_STREQ(replay_TempNamePlatform(), "$Temp$.KC");
}

TEST_F(Record, SaveListAndLoadBack) {
  LogCapture log;
  record_Init();
  EXPECT_TRUE(fs::is_directory(Recordings()));  // made at start-up
  EXPECT_EQ(record_List, nullptr);
  EXPECT_EQ(replay_FilePath, (Recordings() / "$Temp$.KC").string().replace(Recordings().string().size(), 1, "/"));
  // The image has save time 0 and a name of only N's, so the name and time checked below must have
  // been written by the save.
  Write(Recordings() / "$Temp$.KC", Replay("Tester", 0));
  ASSERT_EQ(record_SaveReplay("My Run #1"), 1);
  // The plain name is now taken, so the same text gets number 0.
  ASSERT_EQ(record_SaveReplay("My Run #1"), 1);
  EXPECT_TRUE(fs::exists(Recordings() / "My_Run_1.KCD"));
  EXPECT_TRUE(fs::exists(Recordings() / "My_Run_10.KCD"));
  ASSERT_NE(record_List, nullptr);
  EXPECT_STREQ(record_List->name, "My Run #1");
  EXPECT_STREQ(record_List->driver, "Tester");
  // Location 3 sits in the upper 16 bits and track 1 in the lower, giving 196609.
  EXPECT_EQ(record_List->track, 3u << 16 | 1);
  EXPECT_EQ(record_List->reverse, 4);
  // The saved file carries the name and the save time in its header.
  std::ifstream in(Recordings() / "My_Run_1.KCD", std::ios::binary);
  REPLAY_HEADER h{};
  in.read(reinterpret_cast<char*>(&h), sizeof h);
  EXPECT_STREQ(h.name, "My Run #1");
  const uint32_t saveTime = h.saveTime;  // a packed field: read it out first
  EXPECT_NE(saveTime, 0u);

  // Back as the temporary replay.
  fs::remove(Recordings() / "$Temp$.KC");
  ASSERT_EQ(record_LoadAsTemporary((Recordings() / "My_Run_10.KCD").c_str()), 1);
  EXPECT_EQ(fs::file_size(Recordings() / "$Temp$.KC"), sizeof(REPLAY_HEADER) + 64);
}

TEST_F(Record, ListSkipsWhatIsNoReplay) {
  Write(Recordings() / "good.KCD", Replay("Old", 100));
  // The lower-case extension must be accepted too, and save time 200 puts this entry ahead of the
  // one with 100.
  Write(Recordings() / "Newer.kcd", Replay("New", 200));
  Write(Recordings() / "short.KCD", Replay("Short", 0, sizeof(REPLAY_HEADER) - 1));
  std::vector<char> bad = Replay("Bad", 0);
  bad[0] = 'X';
  Write(Recordings() / "bad.KCD", bad);
  Write(Recordings() / "other.txt", Replay("Txt", 0));
  LogCapture log;
  record_Init();
  int n = 0;
  for (const REPLAY_INFO* r = record_List; r; r = r->next) {
    ++n;
    EXPECT_EQ(std::strlen(r->name), RECORD_NAME_SIZE - 1u);  // terminated
    EXPECT_TRUE(std::string(r->driver) == "Old" || std::string(r->driver) == "New");
  }
  EXPECT_EQ(n, 2);
  ASSERT_NE(record_List, nullptr);
  EXPECT_STREQ(record_List->driver, "New");  // newest first
  EXPECT_TRUE(log.contains("Illegal replay file '"));
  record_Init();
  EXPECT_TRUE(log.contains("record_Init called when already initiated"));
}

TEST_F(Record, RefusalsWriteNothing) {
  LogCapture log;
  record_Init();
  // No temporary replay, or one too short: nothing saved.
  EXPECT_EQ(record_SaveReplay("Run"), 0);
  EXPECT_TRUE(log.contains("Couldn't find temporary replay file"));
  // The size of 100 also serves as a marker: it must survive the refused load of the 5000-byte
  // file below.
  Write(Recordings() / "$Temp$.KC", std::vector<char>(100, 'B'));
  EXPECT_EQ(record_SaveReplay("Run"), 0);
  EXPECT_FALSE(fs::exists(Recordings() / "Run.KCD"));
  // A hostile file is not copied over the temporary replay.
  Write(dir / "hostile.KCD", std::vector<char>(5000, 'Z'));
  EXPECT_EQ(record_LoadAsTemporary((dir / "hostile.KCD").c_str()), 0);
  EXPECT_EQ(fs::file_size(Recordings() / "$Temp$.KC"), 100u);
  // All 100 names taken: the error, no file written.
  Write(Recordings() / "$Temp$.KC", Replay("Tester", 0));
  Write(Recordings() / "Full.KCD", {'x'});
  // Full.KCD plus Full0 to Full98 make the 100; Full99 stays free, yet the save must still give
  // up.
  for (int i = 0; i < 99; ++i) Write(Recordings() / ("Full" + std::to_string(i) + ".KCD"), {'x'});
  const auto before = std::distance(fs::directory_iterator(Recordings()), fs::directory_iterator());
  EXPECT_EQ(record_SaveReplay("Full"), 0);
  EXPECT_TRUE(log.contains("Couldn't find a save name for replay"));
  EXPECT_EQ(std::distance(fs::directory_iterator(Recordings()), fs::directory_iterator()), before);
}

}  // namespace
