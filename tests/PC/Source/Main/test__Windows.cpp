// The main window: focus handling, message answers and the launcher picture.
#include "PC/Source/Main/_Windows.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include "Host/Window/HostWindowTest.h"
#include "PC/Source/Basic/Timer.h"
#include "PC/Source/Draw/Image.h"
#include "PC/Source/Draw/_tga.h"
#include "PC/Source/Input/_Input.h"
#include "Source/g_Memory.h"
#include "Source/g_main.h"

namespace {

// What the CD hooks report and record. The calls are kept in order, because the order of stopping,
// restoring and playing is part of what is tested.
struct FakeCd {
  int playing = 1;
  uint32_t track = 7;
  std::vector<std::string> calls;
  bool timersPausedAtStop = false;
  int restoreResult = 1;
} g_fake;

// Only queues the event for the main window; it takes effect when win_ProcessMessages next runs.
void Push(HOSTWIN_TEST_KIND kind) {
  HOSTWIN_TEST_EVENT e{};
  e.kind = kind;
  e.window = win_GetMainWindow();
  hostwin_TestPushEvent(e);
}

// An image of one colour; alphaRamp: alpha rising from 0 at the left to 255 at the right.
Image* Solid(uint32_t w, uint32_t h, uint32_t format, uint8_t fill, bool alphaRamp) {
  auto* img = static_cast<Image*>(mem_Alloc(nullptr, sizeof(Image), 32));
  *img = Image{};
  img->format = format;
  img->ulWidth = w;
  img->ulHeight = h;
  const uint32_t bpp = format == IMAGE_ABGR32 ? 4 : 3;
  // Rows follow each other without padding, so the tests can work out pixel addresses from the
  // width alone.
  img->pitch = w * bpp;
  img->pixels = static_cast<uint8_t*>(mem_Alloc(img, img->pitch * h, 16));
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      uint8_t* p = img->pixels + y * img->pitch + x * bpp;
      for (uint32_t k = 0; k < bpp; ++k) p[k] = fill;
      // In the four-byte format alpha is byte 0. With 40 columns the last one gets 39 * 255 / 39 =
      // 255. The ramp needs a width of at least 2, or it divides by zero.
      if (alphaRamp) p[0] = static_cast<uint8_t>(x * 255 / (w - 1));
    }
  return img;
}

// First: the suite below keeps its window and class for all its tests.
TEST(MainWindowRun, MissingBackgroundEndsBeforeTheGame) {
  bool ran = false;
  // The callback would return 5 and set the flag, so a result of 0 with the flag still clear shows
  // that it was not called.
  EXPECT_EQ(win_Run(nullptr, [](void* r) { return *static_cast<bool*>(r) = true, 5; }, &ran), 0);
  EXPECT_FALSE(ran);
  WNDCLASSA wc{};
  wc.lpfnWndProc = win_WindowProc;
  wc.lpszClassName = WIN_CLASS_NAME;
  // A class name can be registered only once, so success here means win_Run took its own
  // registration back. The suite below needs the name free again too.
  EXPECT_NE(RegisterClassA(&wc), 0);  // unregistered again
  UnregisterClassA(WIN_CLASS_NAME, nullptr);
}

class MainWindow : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The last argument keeps a video driver that is already set in the environment.
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    WNDCLASSA wc{};
    wc.lpfnWndProc = win_WindowProc;
    wc.lpszClassName = WIN_CLASS_NAME;
    ASSERT_NE(RegisterClassA(&wc), 0);
    ASSERT_EQ(win_CreateMainWindow(nullptr, WIN_LAUNCHER_WIDTH, WIN_LAUNCHER_HEIGHT), 1);
    win_ShowMainWindow();
  }
  void SetUp() override {
    g_fake = FakeCd{};
    // Static, because the window code is handed a pointer to the table and calls through it after
    // this function has returned.
    static const WIN_CD_HOOKS hooks = {
        [] { return g_fake.playing; },
        [] { return g_fake.track; },
        [] {
          g_fake.calls.push_back("stop");
          g_fake.timersPausedAtStop = timer_PauseAll() == 0;  // 0: already paused
          // In game mode the pump holds on until the focus is back. Queuing that from inside the
          // stop hook lets the wait end without a second thread.
          Push(HOSTWIN_TEST_FOCUS_GAINED);  // the player comes back
          return 1;
        },
        [](uint32_t track, int loop) {
          g_fake.calls.push_back("play " + std::to_string(track) + (loop ? " loop" : ""));
          return 1;
        }};
    win_SetCdHooks(&hooks);
    win_SetRestoreHook([] {
      g_fake.calls.push_back("restore");
      return g_fake.restoreResult;
    });
    game_Globals.prefs.soundFlags = PREFS_SOUND_CD_MUSIC;
    Push(HOSTWIN_TEST_FOCUS_GAINED);  // the window layer starts inactive
    // Handles the queued focus event now, so each test starts with an active window and an empty
    // list of calls.
    ASSERT_EQ(win_ProcessMessages(), 1);
  }
};

int g_clockReads = 0;

TEST_F(MainWindow, FocusLossInGameModePausesAndResumes) {
  g_clockReads = 0;
  // Counts the reads of the game clock. It is put back at the end, like the application mode, as
  // both outlive the test.
  time_SetGameClock([](uint32_t* clock, int) {
    ++g_clockReads;
    *clock = 1000;
    return 1;
  });
  win_SetAppMode(WIN_MODE_GAME);
  Push(HOSTWIN_TEST_FOCUS_LOST);
  EXPECT_EQ(win_ProcessMessages(), 1);
  EXPECT_TRUE(g_fake.timersPausedAtStop);
  // A result of 0 means there was nothing left to resume.
  EXPECT_EQ(timer_ResumeAll(), 0);  // resumed again by the pump
  EXPECT_EQ(win_SavedCdTrack(), 7u);
  // The music stops first, the display is restored next, and only then does the saved track start
  // again, looped.
  EXPECT_EQ(g_fake.calls, (std::vector<std::string>{"stop", "restore", "play 7 loop"}));
  EXPECT_GE(g_clockReads, 1);  // the paused time was taken as one step and dropped
  time_SetGameClock(nullptr);
  win_SetAppMode(WIN_MODE_DESKTOP);
}

TEST_F(MainWindow, DesktopModeOnlyWaits) {
  Push(HOSTWIN_TEST_FOCUS_LOST);
  const HWND window = win_GetMainWindow();
  // The pump blocks in desktop mode, so the message that ends the wait has to come from another
  // thread.
  std::thread back([window] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    PostMessageA(window, WM_ACTIVATEAPP, 1, 0);  // the player comes back
  });
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(win_ProcessMessages(), 1);
  back.join();
  // The thread starts its 200 ms before the clock is read here, so the limit is a little lower to
  // allow for the head start.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(150));
  EXPECT_TRUE(g_fake.calls.empty());  // nothing paused, no music stopped
  EXPECT_EQ(timer_PauseAll(), 1);     // the timers were running
  timer_ResumeAll();
}


TEST_F(MainWindow, CharactersAndRepeatCounts) {
  input_ClearCharsPlatform();
  HOSTWIN_TEST_EVENT e{};
  e.kind = HOSTWIN_TEST_TEXT;
  // Two UTF-8 bytes must arrive as the single character 0xE9, with nothing queued behind it.
  e.text = "\xC3\xA9";  // é
  hostwin_TestPushEvent(e);
  ASSERT_EQ(win_ProcessMessages(), 1);
  EXPECT_EQ(input_PopCharPlatform(), 0xE9);
  EXPECT_EQ(input_PopCharPlatform(), 0);
  // The last argument carries the repeat count. Three repeats queue three characters, while a
  // count of 16 queues none at all, so no "y" turns up below.
  win_WindowProc(win_GetMainWindow(), WM_CHAR, 'x', 3);
  win_WindowProc(win_GetMainWindow(), WM_CHAR, 'y', 16);
  std::string queued;
  while (uint8_t c = input_PopCharPlatform()) queued += static_cast<char>(c);
  EXPECT_EQ(queued, "xxx");
  // Windows uses the low four bits of a system command itself, so they must be masked off before
  // the comparison. The 0xF checks that the key menu is still recognised.
  EXPECT_EQ(win_WindowProc(win_GetMainWindow(), WM_SYSCOMMAND, SC_KEYMENU | 0xF, 0), 0);
}

TEST_F(MainWindow, PaintShowsTheLauncherPicture) {
  Image* bg = Solid(512, 384, IMAGE_BGR24, 0, false);
  bg->pixels[0] = 30;                          // B of the top-left pixel
  // Opposite corners in different colour channels show up a picture that is flipped or has red and
  // blue swapped. Read back, blue is the low byte and red is shifted by 16.
  bg->pixels[bg->pitch * 383 + 3 * 511 + 2] = 200;  // R of the bottom-right one
  win_Launcher.background = bg;
  win_WindowProc(win_GetMainWindow(), WM_PAINT, 0, 0);
  std::vector<uint32_t> shown(512 * 384);
  if (!hostwin_TestReadPixels(win_GetMainWindow(), shown.data(), 512, 384)) GTEST_SKIP() << "no read-back";
  EXPECT_EQ(shown[0] & 0xFFFFFF, 30u);
  EXPECT_EQ(shown[512 * 383 + 511] & 0xFFFFFF, 200u << 16);
  // The window still paints from this pointer, so it is cleared before the image is freed.
  win_Launcher.background = nullptr;
  image_Free(bg);
}

// Last: a quit stays.
TEST_F(MainWindow, ZRestoreFailureAndQuitEndTheGame) {
  win_SetAppMode(WIN_MODE_GAME);
  // A failed restore makes the pump return 0 and request the quit, since the game can't go on
  // without its display.
  g_fake.restoreResult = 0;
  Push(HOSTWIN_TEST_FOCUS_LOST);
  EXPECT_EQ(win_ProcessMessages(), 0);
  EXPECT_EQ(win_QuitRequested(), 1u);
  win_SetAppMode(WIN_MODE_DESKTOP);
}



TEST(Launcher, LogosSitAlongTheBottomRight) {
  Image* bg = Solid(512, 384, IMAGE_BGR24, 100, false);
  Image* secondary = Solid(40, 20, IMAGE_ABGR32, 200, true);
  Image* primary = Solid(60, 30, IMAGE_ABGR32, 200, true);
  Image* maker = Solid(60, 30, IMAGE_ABGR32, 200, true);
  // The cursor is the left edge of what has been placed so far. Each logo moves it by its width
  // and a gap of 2: 508 - 40 - 2 = 466, then 404, then 342.
  int32_t cursor = 512 - 4;
  ASSERT_EQ(win_PlaceLogo(secondary, bg, &cursor), 1);
  EXPECT_EQ(cursor, 466);
  ASSERT_EQ(win_PlaceLogo(primary, bg, &cursor), 1);
  EXPECT_EQ(cursor, 404);
  ASSERT_EQ(win_PlaceLogo(maker, bg, &cursor), 1);
  EXPECT_EQ(cursor, 342);
  // The last column of the secondary logo has alpha 255: 200 × 255 >> 8.
  const uint8_t* p = bg->pixels + (384 - 4 - 1) * bg->pitch + 3 * (466 + 39);
  EXPECT_EQ(p[0], (100 * 0 + 200 * 255) >> 8);
  const uint8_t* left = bg->pixels + (384 - 4 - 1) * bg->pitch + 3 * 466;
  EXPECT_EQ(left[1], (100 * 255) >> 8);  // alpha 0 keeps (almost) the background

  // Alone, the maker logo ends 6 pixels from the right edge.
  Image* bg2 = Solid(512, 384, IMAGE_BGR24, 100, false);
  cursor = 512 - 4;
  // 508 - 60 - 2 = 446, so the right edge lands at 506.
  ASSERT_EQ(win_PlaceLogo(maker, bg2, &cursor), 1);
  EXPECT_EQ(cursor + 60, 512 - 6);

  // Too wide or too tall: skipped, nothing written.
  Image* wide = Solid(600, 10, IMAGE_ABGR32, 200, true);
  Image* tall = Solid(10, 400, IMAGE_ABGR32, 200, true);
  cursor = 512 - 4;
  EXPECT_EQ(win_PlaceLogo(wide, bg2, &cursor), 0);
  EXPECT_EQ(win_PlaceLogo(tall, bg2, &cursor), 0);
  EXPECT_EQ(cursor, 508);
  // The source has to be the format with alpha; two BGR images are refused.
  EXPECT_EQ(win_BlendImage(bg, bg2, 0, 0), 0);  // wrong formats

  // Flattening drops the alpha byte within the same image, so a row shrinks from 40 * 4 = 160 to
  // 40 * 3 = 120 bytes.
  ASSERT_EQ(win_FlattenImage(secondary, 0, 0, 0), 1);
  EXPECT_EQ(secondary->format, static_cast<uint32_t>(IMAGE_BGR24));
  EXPECT_EQ(secondary->pitch, 120u);
  for (Image* i : {bg, bg2, secondary, primary, maker, wide, tall}) image_Free(i);
}

}  // namespace
