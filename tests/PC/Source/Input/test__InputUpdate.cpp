// The input update and the recorder over scripted devices.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Host/Window/HostWindow.h"
#include "PC/Source/Input/_Input.h"
#include "tests/PC/Source/Input/InputFixture.h"
#include "tests/support/TempFolder.h"

namespace {

// Records scripted reads to a file, plays them back and compares the state of the input objects
// after each read. The same file is then cut short or forged to see where playback ends, and a
// quit message is sent through the update. Each test gets its own path in SetUp, and the recorder
// must be switched off before the file is read or replaced, because the mode change is what starts
// and ends a recording.
class InputUpdate : public InputFixture {
 protected:
  void SetUp() override {
    // The last argument 0 leaves a video driver that is already set in the environment untouched.
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    InputFixture::SetUp();
    // ctest runs each case in its own process at the same time: one file per case.
    path = (test_ProcessTempFolder().string() + "/") + "Kvoll." +
           ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".Input";
    input_SetRecordFilePlatform(path.c_str());
    input_ResetRecordingPlatform();
  }
  void TearDown() override {
    input_SetRecordModePlatform(INPUT_REC_OFF);
    std::remove(path.c_str());
    InputFixture::TearDown();
  }
  // Copies the objects into the recorder's own entry type in walking order, so two snapshots can
  // be compared index by index. Returning 1 keeps the walk going.
  std::vector<INPUT_REC_ENTRY> Snapshot() {
    std::vector<INPUT_REC_ENTRY> all;
    di_ForEachObject(
        [](void* c, INPUT_OBJECT* o) {
          static_cast<std::vector<INPUT_REC_ENTRY>*>(c)->push_back(
              {o->id, o->value, o->analog, o->character, o->flags, o->kind});
          return 1;
        },
        &all);
    return all;
  }
  std::vector<uint8_t> File() {
    std::vector<uint8_t> bytes;
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
      // An int, so that a 0xFF byte is not mistaken for EOF.
      int c;
      while ((c = std::fgetc(f)) != EOF) bytes.push_back(static_cast<uint8_t>(c));
      std::fclose(f);
    }
    return bytes;
  }
  void Write(const std::vector<uint8_t>& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  std::string path;
};

TEST_F(InputUpdate, RecordingPlaysBackEqual) {
  input_SetRecordModePlatform(INPUT_REC_RECORD);
  std::vector<std::vector<INPUT_REC_ENTRY>> recorded;
  for (int read = 0; read < 3; ++read) {
    // The key is down in reads 0 and 1 and up in read 2. The axis goes -12000, -2000, 8000, so it
    // crosses the centre and both halves get a turn.
    Key(0x1E, read < 2);
    hostin_TestState(kWheel)->axes[0] = read * 10000 - 12000;
    ASSERT_EQ(input_UpdatePlatform(1), 1);
    recorded.push_back(Snapshot());
  }
  input_SetRecordModePlatform(INPUT_REC_OFF);
  const std::vector<uint8_t> bytes = File();
  uint32_t first, second;
  // A frame is a 20-byte header with its entry count at byte 16, followed by 16 bytes for each
  // entry. The second count therefore lies at 20 + first * 16 + 16.
  std::memcpy(&first, bytes.data() + 16, 4);
  std::memcpy(&second, bytes.data() + 20 + first * 16 + 16, 4);
  EXPECT_EQ(first, recorded[0].size());  // every object
  EXPECT_EQ(second, 2u);                 // the wheel's two axis halves changed

  // Moves the live devices away from the last recorded state (axis 8000), so equal snapshots can
  // only come from the file.
  Key(0x1E, false);
  hostin_TestState(kWheel)->axes[0] = 0;
  di_Update();
  input_SetRecordModePlatform(INPUT_REC_PLAY);
  for (int read = 0; read < 3; ++read) {
    ASSERT_EQ(input_UpdatePlatform(1), 1);
    const std::vector<INPUT_REC_ENTRY> now = Snapshot();
    ASSERT_EQ(now.size(), recorded[read].size());
    EXPECT_EQ(std::memcmp(now.data(), recorded[read].data(), now.size() * sizeof now[0]), 0)
        << "read " << read;
  }
  // Running out of frames gives 2 once and turns the mode off; the next update reads the live
  // devices and gives 1.
  EXPECT_EQ(input_UpdatePlatform(1), 2);  // the file has ended
  EXPECT_EQ(input_GetRecordModePlatform(), INPUT_REC_OFF);
  EXPECT_EQ(input_UpdatePlatform(1), 1);
}

TEST_F(InputUpdate, TruncatedRecordingsEndCleanly) {
  input_SetRecordModePlatform(INPUT_REC_RECORD);
  input_UpdatePlatform(1);
  Key(0x1E, true);
  input_UpdatePlatform(1);  // one entry
  input_SetRecordModePlatform(INPUT_REC_OFF);
  const std::vector<uint8_t> whole = File();
  struct Row {
    size_t cut;  // bytes taken off the end
    int framesPlayed;
  };
  // The second frame is 20 + 16 = 36 bytes. Cutting 1 or 16 damages its entry, and cutting 33
  // leaves 3 bytes of its header, so one frame plays. Keeping 10 bytes of the whole file breaks
  // the first header, so none does.
  const Row rows[] = {{0, 2}, {1, 1}, {16, 1}, {20 + 16 - 3, 1}, {whole.size() - 10, 0}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.cut);
    Write(std::vector<uint8_t>(whole.begin(), whole.end() - static_cast<long>(r.cut)));
    input_SetRecordModePlatform(INPUT_REC_PLAY);
    int played = 0;
    while (input_UpdatePlatform(1) == 1 && played < 10) ++played;
    EXPECT_EQ(played, r.framesPlayed);
  }
  // A count that would wrap a 32-bit product past the size check.
  std::vector<uint8_t> hostile(20, 0);
  hostile[16] = 0x00;
  hostile[17] = 0x00;
  hostile[18] = 0x00;
  hostile[19] = 0x10;  // 0x10000000 × 16 wraps to 0 in 32 bits
  Write(hostile);
  input_SetRecordModePlatform(INPUT_REC_PLAY);
  // The file is a header alone. If the size wrapped to 0, it would pass as a complete frame and
  // give 1.
  EXPECT_EQ(input_UpdatePlatform(1), 2);
}

TEST_F(InputUpdate, QuitFromThePumpEndsTheRead) {
  PostQuitMessage(0);
  EXPECT_EQ(input_UpdatePlatform(1), 0);
}

}  // namespace
