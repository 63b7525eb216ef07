// The movie player on a screen of the test's own: what it shows per
// picture, the end keys, lock failures, and which logo movies it finds.
#include "PC/Source/Main/intro.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include "Host/Movie/HostMovie.h"
#include "PC/Source/Main/main_Files.h"
#include "Source/g_main.h"
#include "tests/support/TempFolder.h"

namespace fs = std::filesystem;

namespace {

// Eight different colours, one per frame, so a single pixel tells which picture was on screen.
constexpr uint32_t kColours[8] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0x00FFFF, 0xFF00FF, 0x808080, 0xFFFFFF};
constexpr uint32_t kW = 640, kH = 480;

struct FakeScreen {
  std::vector<uint32_t> pixels = std::vector<uint32_t>(kW * kH);
  std::vector<uint32_t> shown;  // the centre pixel at each flip
  uint32_t locks = 0, clears = 0;
  bool lockFails = false;
  // A negative value means that no end key is ever reported.
  int endAfterFlips = -1;
  double now = 0.0;
} g;

const INTRO_SCREEN kFake = {
    [](void** pixels, uint32_t* pitch, uint32_t* width, uint32_t* height, INTRO_PIXELS* format) {
      ++g.locks;
      if (g.lockFails) return 0;
      *pixels = g.pixels.data();
      *pitch = kW * 4;
      *width = kW;
      *height = kH;
      *format = INTRO_PIXELS_8888;
      return 1;
    },
    [] {},
    [] { g.shown.push_back(g.pixels[kW * kH / 2 + kW / 2] & 0xFFFFFF); },
    [] { ++g.clears; },
    [] { return g.endAfterFlips >= 0 && int(g.shown.size()) >= g.endAfterFlips ? 1 : 0; },
    [] { return g.now; },
    [](uint32_t ms) { g.now += ms / 1000.0; },
};

class Intro : public ::testing::Test {
 protected:
  void SetUp() override {
    // The tests name movies by relative paths, so the working folder is moved into the temporary
    // one and put back before that is deleted.
    saved = fs::current_path();
    dir = test_MakeTempFolder("kt-intro-");
    fs::current_path(dir);
    g = FakeScreen{};
    intro_SetScreen(&kFake);
    game_GlobalsReset();
    game_Globals.prefs.gfxFlags = 0x53FF;  // movies on
    main_SoundOff = 1;
    main_DataRoot[0] = 0;
  }
  void TearDown() override {
    intro_SetScreen(nullptr);
    main_SoundOff = 0;
    main_DataRoot[0] = 0;
    fs::current_path(saved);
    fs::remove_all(dir);
  }
  // Writes a 64 x 48 movie at 16 pictures per second, each picture filled with kColours[f % 8]. A
  // failed assertion leaves only this helper; the calling test goes on.
  void WriteMovie(const fs::path& file, uint32_t frames = 8) {
    fs::create_directories(file.parent_path());
    std::string why;
    ASSERT_TRUE(hostmovie_Write(file.c_str(), 64, 48, frames, 16,
                                [](uint32_t f, uint32_t* rgb) {
                                  for (uint32_t i = 0; i < 64 * 48; ++i) rgb[i] = kColours[f % 8];
                                },
                                {}, true, &why))
        << why;
  }
  fs::path saved, dir;
};

TEST_F(Intro, EveryPictureIsShownOnceInItsTime) {
  WriteMovie(dir / "Data" / "Movies" / "KT.bik");
  EXPECT_EQ(intro_PlayMovie("Data\\Movies\\KT.bik"), 1);
  ASSERT_EQ(g.shown.size(), 8u);
  for (uint32_t f = 0; f < 8; ++f) EXPECT_EQ(g.shown[f], kColours[f]) << f;
  // The pictures came at 16 per second: the last at 7/16 s.
  EXPECT_NEAR(g.now, 7.0 / 16.0, 0.01);
  EXPECT_EQ(g.clears, 2u);
}

TEST_F(Intro, AnEndKeyStopsAfterThePictureShownAndLockFailuresAreBounded) {
  WriteMovie(dir / "Data" / "Movies" / "KT.bik");
  g.endAfterFlips = 1;
  intro_PlayMovie("Data\\Movies\\KT.bik");
  EXPECT_EQ(g.shown.size(), 1u);
  // Resets the counts and the end key but not the movie on disk, which the second run plays again.
  g = FakeScreen{};
  g.lockFails = true;
  intro_PlayMovie("Data\\Movies\\KT.bik");
  EXPECT_TRUE(g.shown.empty());
  // The player gives up after this many failed locks instead of trying for ever.
  EXPECT_EQ(g.locks, uint32_t(INTRO_LOCK_TRIES));
}

TEST_F(Intro, LogoMoviesComeFromTheWorkingFolderOrTheDataRoot) {
  // Primary in the working folder, ULVO only under the data root, the rest absent.
  WriteMovie(dir / "Data" / "Publishers" / "Primary.bik", 2);
  WriteMovie(dir / "cd" / "Kvoll" / "Data" / "Movies" / "ULVO.bik", 3);
  // The root is stored with its closing slash.
  std::snprintf(main_DataRoot, sizeof main_DataRoot, "%s", (dir / "cd" / "Kvoll").string().append("/").c_str());
  EXPECT_EQ(intro_PlayLogoMovies(), 1);
  // 2 pictures of Primary and 3 of ULVO; the absent logos add none and do not stop the run.
  EXPECT_EQ(g.shown.size(), 5u);
  // Network client: none; movies switched off: none.
  g = FakeScreen{};
  game_Globals.flags |= GAME_FLAG_NETWORK;
  intro_PlayLogoMovies();
  EXPECT_EQ(g.locks, 0u);
  game_Globals.flags = 0;
  // Bit 14 is set in the 0x53FF from SetUp. With it cleared the call still returns 1, so only the
  // lock count shows that nothing was played.
  game_Globals.prefs.gfxFlags &= ~(1u << 14);
  EXPECT_EQ(intro_PlayMovie("Data\\Publishers\\Primary.bik"), 1);
  EXPECT_EQ(g.locks, 0u);
}

TEST_F(Intro, ABrokenOrEmptyMovieEndsAtOnce) {
  fs::create_directories(dir / "Data" / "Movies");
  { std::FILE* f = std::fopen("Data/Movies/Extro.BIK", "wb"); std::fputs("garbage", f); std::fclose(f); }
  EXPECT_EQ(intro_PlayExtro(), 1);
  EXPECT_TRUE(g.shown.empty());
  // A well-formed file with no pictures, unlike the garbage above.
  WriteMovie(dir / "Data" / "Movies" / "KT.bik", 0);
  intro_PlayMovie("Data\\Movies\\KT.bik");
  EXPECT_TRUE(g.shown.empty());
}

}  // namespace
