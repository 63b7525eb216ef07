/*
 * Drives the Win32-style window layer through its public calls and checks the messages, return
 * values and pixels that come back. Events injected with hostwin_TestPushEvent or posted with
 * PostMessageA go through PeekMessageA and DispatchMessageA to a window procedure that appends
 * them to g_seen, which the tests then compare. The fixture registers its class before each test
 * and calls hostwin_Shutdown after it. The two tests outside the fixture do this themselves,
 * because they change SDL_VIDEODRIVER and need the layer shut down before the new driver name can
 * count.
 */
#include "Host/Window/HostWindow.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "Host/Window/HostWindowPresent.h"
#include "Host/Window/HostWindowTest.h"

namespace {

// Tests run without a desktop unless the caller chose a driver.
const int kDriverChosen = setenv("SDL_VIDEODRIVER", "dummy", 0);

// One message as a window procedure received it. Tests clear the list, cause something, then
// compare what was added.
struct Seen {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};
// Filled by the window procedures on whichever thread dispatches. It is global because a procedure
// has no other way to reach the test, so each step that counts messages clears it first.
std::vector<Seen> g_seen;
std::vector<bool> g_hookCalls;

// Records before acting, so a message is in the list even when its handling triggers others. The
// exit code 3 is what pump() returns after a window is destroyed, which sets it apart from
// pump()'s -1 for "no WM_QUIT".
LRESULT CALLBACK recordingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  g_seen.push_back({hwnd, message, wParam, lParam});
  if (message == WM_DESTROY) {
    PostQuitMessage(3);
    return 0;
  }
  // Default processing is what turns WM_CLOSE into the destruction of the window; without this
  // call the close tests would never reach WM_DESTROY.
  return DefWindowProcA(hwnd, message, wParam, lParam);
}

// A procedure that never hands WM_PAINT to the default processing.
LRESULT CALLBACK lazyProc(HWND hwnd, UINT message, WPARAM, LPARAM) {
  // Both parameters are recorded as 0, so tests using this procedure can only count messages, not
  // check their arguments.
  g_seen.push_back({hwnd, message, 0, 0});
  return 0;
}

void focusHook(bool active) { g_hookCalls.push_back(active); }

// Gives each test a fresh layer with one registered class, plus helpers to create a window, inject
// events and drain the queue.
class HostWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    (void)kDriverChosen;
    // The recorders are globals and keep what an earlier test left in them.
    g_seen.clear();
    g_hookCalls.clear();
    WNDCLASSA cls = {};
    cls.style = CS_VREDRAW | CS_HREDRAW | CS_SAVEBITS;
    cls.lpfnWndProc = recordingProc;
    cls.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    cls.lpszClassName = "KtTestWindow";
    // A name can be registered only once, so this also depends on the shutdown in TearDown having
    // dropped the class of the test before.
    ASSERT_NE(RegisterClassA(&cls), 0);
  }
  void TearDown() override {
    // Both callbacks are taken out before the shutdown, so that nothing it does can call into a
    // finished test, and the next test starts with the defaults.
    hostwin_SetFocusHook(nullptr);
    hostwin_SetMessageBoxProvider(nullptr);
    hostwin_Shutdown();
  }

  // Creates the window without showing it. Tests that need focus, activation or a first paint call
  // ShowWindow themselves. A zero width gives null, which the class test relies on.
  HWND create(int width = 64, int height = 48) {
    return CreateWindowExA(0, "KtTestWindow", "KtTestWindow", 0x82480000u, 0, 0, width, height,
                           nullptr, nullptr, nullptr, nullptr);
  }

  // Pumps and dispatches everything; returns the WM_QUIT code or -1.
  int pump() {
    // The loop goes on after WM_QUIT instead of leaving, so the queue is empty on return. WM_QUIT
    // belongs to no window and is therefore not dispatched.
    int quit = -1;
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
      if (m.message == WM_QUIT) {
        quit = (int)m.wParam;
        continue;
      }
      // TranslateMessage has to run before the dispatch: it is the step that makes a WM_CHAR out
      // of a control key's WM_KEYDOWN.
      TranslateMessage(&m);
      DispatchMessageA(&m);
    }
    return quit;
  }

  // Returns copies in order of arrival, so the result stays valid when g_seen is cleared or grows.
  std::vector<Seen> seenOf(UINT message) {
    std::vector<Seen> out;
    for (const Seen& s : g_seen)
      if (s.message == message) out.push_back(s);
    return out;
  }

  void push(HOSTWIN_TEST_KIND kind, HWND window, const char* text = nullptr, int32_t key = 0,
            int x = 0, int y = 0, int button = 0) {
    HOSTWIN_TEST_EVENT e = {kind, window, text, key, x, y, button};
    // A failed ASSERT leaves only this helper, not the calling test; the test then runs on without
    // its event.
    ASSERT_TRUE(hostwin_TestPushEvent(e));
  }
};

// A quit of the whole program and a close of one window must take the same path: WM_CLOSE, then
// WM_DESTROY, then WM_QUIT with recordingProc's code 3. The first round destroys its window, so
// the second creates a new one.
TEST_F(HostWindow, QuitAndCloseEndInDestroyAndQuitMessage) {
  for (HOSTWIN_TEST_KIND kind : {HOSTWIN_TEST_QUIT, HOSTWIN_TEST_CLOSE}) {
    g_seen.clear();
    HWND w = create();
    ASSERT_NE(w, nullptr);
    push(kind, w);
    EXPECT_EQ(pump(), 3) << kind;
    std::vector<UINT> order;
    for (const Seen& s : g_seen)
      if (s.message == WM_CLOSE || s.message == WM_DESTROY) order.push_back(s.message);
    EXPECT_EQ(order, (std::vector<UINT>{WM_CLOSE, WM_DESTROY})) << kind;
    EXPECT_FALSE(IsWindow(w));
    // The first pump consumed WM_QUIT, so a second one finds nothing and returns its initial -1.
    EXPECT_EQ(pump(), -1) << "WM_QUIT comes once";
  }
}

// Text events carry UTF-8 and arrive as one WM_CHAR per character up to 0xFF. For example C3 A9
// decodes to (3 << 6) | 0x29 = 0xE9, while E2 82 AC gives 0x20AC and is dropped. Malformed bytes
// are dropped without losing the valid characters around them.
TEST_F(HostWindow, TextBecomesLatin1Characters) {
  // An input string and the exact WM_CHAR values it must give; an empty list means that nothing
  // may arrive. C1 A9 would decode to 0x69, the letter i, if the overlong form were let through.
  struct Case {
    const char* utf8;
    std::vector<WPARAM> chars;
  } cases[] = {
      {"\xC3\xA9", {0xE9}},                         // é
      {"\xE2\x82\xAC", {}},                         // € is beyond Latin-1
      {"a\xC3\xA9\xE2\x82\xAC" "b", {'a', 0xE9, 'b'}},
      {"\xC3", {}},                                 // cut sequence
      {"\xC1\xA9", {}},                             // overlong form
      {"\xA9x", {'x'}},                             // stray continuation byte
      {"\xF0\x9F\x98\x80", {}},                     // four-byte sequence
  };
  HWND w = create();
  // Showing the window also gives it the focus, which the last part of this test needs for text
  // sent to no window.
  ShowWindow(w, SW_SHOWNORMAL);
  for (const Case& c : cases) {
    g_seen.clear();
    push(HOSTWIN_TEST_TEXT, w, c.utf8);
    pump();
    std::vector<WPARAM> got;
    for (const Seen& s : seenOf(WM_CHAR)) {
      got.push_back(s.wParam);
      EXPECT_EQ(s.lParam, 1) << "repeat count";
      EXPECT_EQ(s.hwnd, w);
    }
    EXPECT_EQ(got, c.chars) << c.utf8;
  }
  // Text for no particular window goes to the focused one.
  g_seen.clear();
  push(HOSTWIN_TEST_TEXT, nullptr, "z");
  pump();
  ASSERT_EQ(seenOf(WM_CHAR).size(), 1u);
  EXPECT_EQ(seenOf(WM_CHAR)[0].hwnd, w);
}

// WM_ACTIVATEAPP and the focus hook must fire once per real change. A second FOCUS_LOST in a row
// therefore expects no message, while minimising an active window counts as losing activation and
// restoring it as regaining it.
TEST_F(HostWindow, ActivationFollowsFocusAndMinimiseOncePerChange) {
  // Installed before the window is shown, so that the activation caused by ShowWindow is counted
  // too.
  hostwin_SetFocusHook(focusHook);
  HWND w = create();
  ShowWindow(w, SW_SHOWNORMAL);  // showing a window activates the program
  pump();
  // An injected event and the WM_ACTIVATEAPP wParams it must cause: 0 for inactive, 1 for active,
  // an empty list for no change. The steps build on each other, so their order matters.
  struct Step {
    HOSTWIN_TEST_KIND kind;
    std::vector<WPARAM> expected;
  } steps[] = {
      {HOSTWIN_TEST_FOCUS_LOST, {0}},   {HOSTWIN_TEST_FOCUS_LOST, {}},
      {HOSTWIN_TEST_FOCUS_GAINED, {1}}, {HOSTWIN_TEST_FOCUS_GAINED, {}},
      {HOSTWIN_TEST_MINIMIZED, {0}},    {HOSTWIN_TEST_RESTORED, {1}},
  };
  // Starts with the activation from ShowWindow. With the steps added, the hook must have seen
  // true, false, true, false, true.
  std::vector<bool> hookExpected = {true};
  ASSERT_EQ(seenOf(WM_ACTIVATEAPP).size(), 1u);
  EXPECT_EQ(seenOf(WM_ACTIVATEAPP)[0].wParam, 1u);
  for (const Step& s : steps) {
    g_seen.clear();
    push(s.kind, w);
    pump();
    std::vector<WPARAM> got;
    for (const Seen& seen : seenOf(WM_ACTIVATEAPP)) got.push_back(seen.wParam);
    EXPECT_EQ(got, s.expected) << s.kind;
    for (WPARAM v : s.expected) hookExpected.push_back(v != 0);
  }
  EXPECT_EQ(g_hookCalls, hookExpected);

  // The game minimises itself when it loses the focus; a window manager
  // that ignores the request sends no restore event, and the focus coming
  // back must still reactivate the program.
  push(HOSTWIN_TEST_FOCUS_LOST, w);
  pump();
  ShowWindow(w, SW_MINIMIZE);
  // Drops the deactivation and whatever the minimise caused, so the count below covers only the
  // returning focus.
  g_seen.clear();
  push(HOSTWIN_TEST_FOCUS_GAINED, w);
  pump();
  ASSERT_EQ(seenOf(WM_ACTIVATEAPP).size(), 1u);
  EXPECT_EQ(seenOf(WM_ACTIVATEAPP)[0].wParam, 1u);
}

// PostMessageA may be called from a thread that did not create the window; the messages wait in
// the queue until this thread pumps. The index in wParam shows that none is lost, merged or
// reordered, even for WM_PAINT.
TEST_F(HostWindow, PostedMessagesFromAnotherThreadArriveInOrder) {
  HWND w = create();
  HWND stale = create();
  // Destroyed before the thread starts, so the refusal the thread gets does not depend on timing.
  DestroyWindow(stale);
  g_seen.clear();
  std::vector<BOOL> results;
  std::thread loader([&] {
    for (int i = 0; i < 50; ++i) results.push_back(PostMessageA(w, WM_PAINT, (WPARAM)i, 0));
    results.push_back(PostMessageA(stale, WM_PAINT, 0, 0));
  });
  // The join comes before results is read, as the vector has no lock of its own.
  loader.join();
  ASSERT_EQ(results.size(), 51u);
  for (int i = 0; i < 50; ++i) EXPECT_TRUE(results[i]);
  EXPECT_FALSE(results[50]) << "a destroyed window takes no messages";
  pump();
  std::vector<Seen> paints = seenOf(WM_PAINT);
  ASSERT_EQ(paints.size(), 50u);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(paints[i].wParam, (WPARAM)i);
}

// WM_QUIT is posted first but must be handed out last, after the ordinary messages have gone. The
// peeks also check the window filter and the message range filter.
TEST_F(HostWindow, QuitComesAfterPostedMessagesAndFiltersApply) {
  HWND a = create();
  HWND b = create();
  PostQuitMessage(9);
  PostMessageA(a, WM_USER + 1, 0, 0);
  PostMessageA(b, WM_USER + 2, 0, 0);
  MSG m;
  // PM_NOREMOVE leaves b's message in the queue, which is why the next peek can still find it.
  // That peek takes it out from behind a's older message, and the unfiltered ones then return a's
  // message and WM_QUIT.
  ASSERT_TRUE(PeekMessageA(&m, b, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(m.message, (UINT)WM_USER + 2);
  ASSERT_TRUE(PeekMessageA(&m, nullptr, WM_USER + 2, WM_USER + 2, PM_REMOVE));
  EXPECT_EQ(m.hwnd, b);
  ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, (UINT)WM_USER + 1);
  ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, (UINT)WM_QUIT);
  EXPECT_EQ(m.wParam, 9u);
  EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
}

// Pushes eight input events and expects nine messages: the key without a code disappears, Escape
// gains a WM_CHAR, and the mouse move is preceded by a WM_SETCURSOR.
TEST_F(HostWindow, KeysAndMouseBecomeWindowMessages) {
  HWND w = create();
  ShowWindow(w, SW_SHOWNORMAL);
  pump();
  g_seen.clear();
  // SDL's key code for this letter is lower case, whereas the virtual key code is the upper-case
  // 'Q'.
  push(HOSTWIN_TEST_KEY_DOWN, w, nullptr, SDLK_q);
  push(HOSTWIN_TEST_KEY_DOWN, w, nullptr, SDLK_7);
  push(HOSTWIN_TEST_KEY_DOWN, w, nullptr, SDLK_ESCAPE);
  push(HOSTWIN_TEST_KEY_DOWN, w, nullptr, SDLK_F12);
  push(HOSTWIN_TEST_KEY_DOWN, w, nullptr, SDLK_PRINTSCREEN);  // no code: dropped
  push(HOSTWIN_TEST_KEY_UP, w, nullptr, SDLK_LEFT);
  push(HOSTWIN_TEST_MOUSE_MOVE, w, nullptr, 0, 10, 20);
  push(HOSTWIN_TEST_BUTTON_DOWN, w, nullptr, 0, 3, 4, SDL_BUTTON_RIGHT);
  pump();
  std::vector<std::pair<UINT, WPARAM>> got;
  for (const Seen& s : g_seen) got.push_back({s.message, s.wParam});
  std::vector<std::pair<UINT, WPARAM>> expected = {
      {WM_KEYDOWN, 'Q'},      {WM_KEYDOWN, '7'},    {WM_KEYDOWN, VK_ESCAPE},
      {WM_CHAR, 27},          {WM_KEYDOWN, VK_F12},   {WM_KEYUP, VK_LEFT},  {WM_SETCURSOR, (WPARAM)w},
      {WM_MOUSEMOVE, 0},      {WM_RBUTTONDOWN, MK_RBUTTON},
  };
  EXPECT_EQ(got, expected);
  std::vector<Seen> up = seenOf(WM_KEYUP);
  ASSERT_EQ(up.size(), 1u);
  // The mask keeps the repeat count in the low 16 bits and the top two bits, and leaves out the
  // scan code. A key release has a count of 1, with the "was down" and "being released" bits both
  // set.
  EXPECT_EQ((uint32_t)up[0].lParam & 0xC000FFFFu, 0xC0000001u);
  std::vector<Seen> move = seenOf(WM_MOUSEMOVE);
  ASSERT_EQ(move.size(), 1u);
  // A mouse position is packed with x in the low word and y in the high word, here 0x0014000A.
  EXPECT_EQ(LOWORD(move[0].lParam), 10);
  EXPECT_EQ(HIWORD(move[0].lParam), 20);
}

// The WM_CHAR made by TranslateMessage must go ahead of messages already waiting, otherwise a
// program would see the key released before its character.
TEST_F(HostWindow, ControlKeysBecomeCharactersRightAfterTheirKeyMessage) {
  HWND w = create();
  ShowWindow(w, SW_SHOWNORMAL);
  pump();
  // The expected messages leave out the closing WM_KEYUP, which the loop adds for every case. A ch
  // of 0 means that the key gives no character.
  struct Case {
    SDL_Keycode key;
    std::vector<UINT> messages;
    WPARAM ch;
  } cases[] = {
      {SDLK_BACKSPACE, {WM_KEYDOWN, WM_CHAR}, 8}, {SDLK_TAB, {WM_KEYDOWN, WM_CHAR}, 9},
      {SDLK_RETURN, {WM_KEYDOWN, WM_CHAR}, 13},   {SDLK_ESCAPE, {WM_KEYDOWN, WM_CHAR}, 27},
      {SDLK_x, {WM_KEYDOWN}, 0},  // printable: its character comes as text
  };
  for (const Case& c : cases) {
    g_seen.clear();
    push(HOSTWIN_TEST_KEY_DOWN, w, nullptr, c.key);
    push(HOSTWIN_TEST_KEY_UP, w, nullptr, c.key);  // queued behind the key
    pump();
    std::vector<UINT> got;
    for (const Seen& s : g_seen) got.push_back(s.message);
    std::vector<UINT> expected = c.messages;
    expected.push_back(WM_KEYUP);
    EXPECT_EQ(got, expected) << c.key;
    if (c.ch) {
      ASSERT_EQ(seenOf(WM_CHAR).size(), 1u);
      EXPECT_EQ(seenOf(WM_CHAR)[0].wParam, c.ch);
      EXPECT_EQ(seenOf(WM_CHAR)[0].lParam, 1);
    }
  }
}

// Uses lazyProc because default processing could hide a fault here: a procedure that ignores
// WM_PAINT must still get one paint per cause, not an endless stream.
TEST_F(HostWindow, PaintIsSentOnShowAndOncePerExposure) {
  WNDCLASSA cls = {};
  cls.lpfnWndProc = lazyProc;
  cls.lpszClassName = "KtLazy";
  ASSERT_NE(RegisterClassA(&cls), 0);
  HWND w = CreateWindowExA(0, "KtLazy", "", 0x82480000u, 0, 0, 32, 32, nullptr, nullptr,
                           nullptr, nullptr);
  ASSERT_NE(w, nullptr);
  EXPECT_FALSE(ShowWindow(w, SW_SHOWNORMAL));
  EXPECT_TRUE(ShowWindow(w, SW_SHOW)) << "reports the earlier visibility";
  // Clears only the record. The paint that became due when the window was shown is still pending,
  // so the first UpdateWindow sends it and the second finds nothing to send.
  g_seen.clear();
  EXPECT_TRUE(UpdateWindow(w));
  EXPECT_TRUE(UpdateWindow(w));
  EXPECT_EQ(seenOf(WM_PAINT).size(), 1u) << "UpdateWindow paints once, at once";
  push(HOSTWIN_TEST_EXPOSED, w);
  pump();  // the procedure never validates; the pump still ends
  EXPECT_EQ(seenOf(WM_PAINT).size(), 2u);
  DestroyWindow(w);
}

// A handle must stop working once its window is gone, even when a new window takes over its place.
// Each call reports failure in its own way, such as FALSE, null or 0.
TEST_F(HostWindow, StaleAndForgedHandlesAreRefused) {
  HWND w = create();
  ASSERT_NE(w, nullptr);
  // Queued before the destruction on purpose; the end of the test checks that it is never
  // delivered.
  PostMessageA(w, WM_USER, 0, 0);
  ASSERT_TRUE(DestroyWindow(w));
  HWND again = create();  // reuses the slot under a new generation
  ASSERT_NE(again, nullptr);
  EXPECT_NE(again, w);
  const HWND forged = reinterpret_cast<HWND>(static_cast<uintptr_t>(0x12345678ABull));
  // Valid pixels, size and pitch, so that the present below can fail only because of the handle.
  const uint32_t frame[4] = {};
  // A handle that was once valid, an invented one and one with all bits set. Null is not among
  // them, since hostwin_Present accepts it as a headless window.
  for (HWND bad : {w, forged, reinterpret_cast<HWND>(~static_cast<uintptr_t>(0))}) {
    EXPECT_FALSE(IsWindow(bad));
    EXPECT_FALSE(DestroyWindow(bad));
    EXPECT_FALSE(ShowWindow(bad, SW_SHOW));
    EXPECT_FALSE(UpdateWindow(bad));
    EXPECT_FALSE(PostMessageA(bad, WM_USER, 0, 0));
    EXPECT_EQ(SetCapture(bad), nullptr);
    EXPECT_EQ(SetFocus(bad), nullptr);
    EXPECT_FALSE(hostwin_Present(bad, frame, 2, 2, 8, HOSTWIN_XRGB8888));
    EXPECT_FALSE(hostwin_SetFullscreen(bad, 640, 480, true));
    MSG m = {};
    m.hwnd = bad;
    m.message = WM_CLOSE;
    EXPECT_EQ(DispatchMessageA(&m), 0);
  }
  g_seen.clear();
  pump();
  for (const Seen& s : g_seen) EXPECT_NE(s.hwnd, w) << "queued messages die with the window";
  EXPECT_TRUE(IsWindow(again));
}

// The fixture has already registered KtTestWindow, so the same name in other letter case has to be
// refused, as does a class without a procedure.
TEST_F(HostWindow, ClassesAreUniqueAndOutliveNoWindow) {
  WNDCLASSA cls = {};
  cls.lpfnWndProc = recordingProc;
  cls.lpszClassName = "kttestWINDOW";
  EXPECT_EQ(RegisterClassA(&cls), 0) << "names compare without case";
  cls.lpfnWndProc = nullptr;
  cls.lpszClassName = "Other";
  EXPECT_EQ(RegisterClassA(&cls), 0);
  EXPECT_EQ(CreateWindowExA(0, "NoSuchClass", "", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr,
                            nullptr),
            nullptr);
  // This must leave no half-made window behind, or the class could not be unregistered further
  // down.
  EXPECT_EQ(create(0, 10), nullptr);
  HWND w = create();
  EXPECT_FALSE(UnregisterClassA("KtTestWindow", nullptr)) << "a window of the class lives";
  DestroyWindow(w);
  EXPECT_TRUE(UnregisterClassA("KtTestWindow", nullptr));
  EXPECT_FALSE(UnregisterClassA("KtTestWindow", nullptr));
}

// SetCapture and SetCursor return what they replace, so each expectation depends on the call
// before it.
TEST_F(HostWindow, CaptureReportsThePreviousOwner) {
  HWND w = create();
  ShowWindow(w, SW_SHOWMAXIMIZED);
  EXPECT_EQ(SetCapture(w), nullptr);
  EXPECT_EQ(SetCapture(w), w) << "a second call finds the window as owner";
  EXPECT_EQ(GetCapture(), w);
  EXPECT_TRUE(ReleaseCapture());
  EXPECT_EQ(GetCapture(), nullptr);
  // The capture is taken again so that destroying the window has something to release; a stale
  // owner would otherwise keep the mouse.
  SetCapture(w);
  DestroyWindow(w);
  EXPECT_EQ(GetCapture(), nullptr);
  // ShowCursor returns a running counter, not a success flag: from 0 it goes down to -1 and back
  // to 0.
  EXPECT_EQ(ShowCursor(FALSE), -1);
  EXPECT_EQ(ShowCursor(TRUE), 0);
  HCURSOR arrow = LoadCursorA(nullptr, IDC_ARROW);
  EXPECT_NE(arrow, nullptr);
  EXPECT_EQ(SetCursor(nullptr), arrow);
  EXPECT_EQ(SetCursor(arrow), nullptr);
}

// Presents the same small window three times, with padded rows, packed rows and 16-bit pixels, and
// reads the result back as ARGB with the alpha byte at 0xFF.
TEST_F(HostWindow, PresentShowsRgb565AndXrgb8888Frames) {
  ASSERT_TRUE(hostwin_HasVideo());
  HWND w = create(2, 2);
  ASSERT_NE(w, nullptr);
  ShowWindow(w, SW_SHOWNORMAL);
  // Rows padded beyond the pixels, as locked surfaces may be.
  const uint32_t xrgb[2 * 3] = {0x00FF0000, 0x0000FF00, 0xDEADBEEF,
                                0x000000FF, 0x00808080, 0xDEADBEEF};
  // The pitch of 12 bytes is two pixels plus one of padding. If it were ignored, the second row
  // would start with 0xDEADBEEF and back[2] would be wrong.
  ASSERT_TRUE(hostwin_Present(w, xrgb, 2, 2, 12, HOSTWIN_XRGB8888));
  uint32_t back[4] = {};
  if (!hostwin_TestReadPixels(w, back, 2, 2)) GTEST_SKIP() << "renderer cannot read back";
  EXPECT_EQ(back[0], 0xFFFF0000u);
  EXPECT_EQ(back[1], 0xFF00FF00u);
  EXPECT_EQ(back[2], 0xFF0000FFu);
  EXPECT_EQ(back[3], 0xFF808080u);
  // Rows as long as the texture's go over in one block: every row lands.
  const uint32_t packed[4] = {0x00102030, 0x00405060, 0x00708090, 0x00A0B0C0};
  ASSERT_TRUE(hostwin_Present(w, packed, 2, 2, 8, HOSTWIN_XRGB8888));
  ASSERT_TRUE(hostwin_TestReadPixels(w, back, 2, 2));
  for (int i = 0; i < 4; ++i) EXPECT_EQ(back[i], 0xFF000000u | packed[i]) << "pixel " << i;
  // Full red and green, then full blue and white, each row followed by a padding value. A row
  // takes 3 * 2 = 6 bytes.
  const uint16_t rgb565[2 * 3] = {0xF800, 0x07E0, 0x1234, 0x001F, 0xFFFF, 0x1234};
  ASSERT_TRUE(hostwin_Present(w, rgb565, 2, 2, 6, HOSTWIN_RGB565));
  ASSERT_TRUE(hostwin_TestReadPixels(w, back, 2, 2));
  // SDL widens 5 and 6 bits its own way; full channels land within 2 of 255.
  const uint32_t wanted[4] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu};
  for (int i = 0; i < 4; ++i)
    for (int shift = 0; shift < 32; shift += 8)
      EXPECT_NEAR((int)(back[i] >> shift & 0xFF), (int)(wanted[i] >> shift & 0xFF), 2)
          << "pixel " << i << " bits " << shift;
}

// A frame written where hostwin_PresentBegin says (through its table for a
// 16-bit frame) shows what hostwin_Present shows for it: every RGB565
// value, and 32-bit pixels.
TEST_F(HostWindow, PresentInTwoStepsShowsWhatOneStepShows) {
  ASSERT_TRUE(hostwin_HasVideo());
  HOSTWIN_PRESENT_TARGET target;
  // Without a window there is nothing to draw to, which is a result of its own and not a failure.
  EXPECT_EQ(HOSTWIN_PRESENT_NOTHING, hostwin_PresentBegin(nullptr, 2, 2, HOSTWIN_RGB565, &target));
  HWND w = create(256, 256);
  ASSERT_NE(w, nullptr);
  ShowWindow(w, SW_SHOWNORMAL);
  std::vector<uint16_t> every(65536);
  // An odd factor maps the 65536 values one to one modulo 65536, so none is missing or repeated,
  // and neighbouring pixels differ enough to reveal a shifted row.
  for (uint32_t v = 0; v < 65536; ++v) every[v] = uint16_t(v * 40503u);  // every value once, scattered
  std::vector<uint32_t> wide(65536);
  // The product wraps at 32 bits, which is well defined for unsigned values. The mask clears the
  // unused top byte.
  for (uint32_t i = 0; i < 65536; ++i) wide[i] = i * 2654435761u & 0x00FFFFFFu;
  struct Case {
    HOSTWIN_FORMAT format;
    const void* pixels;
    int bytes;
  };
  for (const Case& c : {Case{HOSTWIN_RGB565, every.data(), 2}, Case{HOSTWIN_XRGB8888, wide.data(), 4}}) {
    ASSERT_TRUE(hostwin_Present(w, c.pixels, 256, 256, 256 * c.bytes, c.format));
    std::vector<uint32_t> once(65536), twice(65536);
    if (!hostwin_TestReadPixels(w, once.data(), 256, 256)) GTEST_SKIP() << "renderer cannot read back";
    // Between Begin and End the target belongs to the caller. The second Begin must be refused,
    // and the loop below still writes through the first one's target.
    ASSERT_EQ(HOSTWIN_PRESENT_TARGET_GIVEN, hostwin_PresentBegin(w, 256, 256, c.format, &target));
    EXPECT_EQ(256, target.width);
    EXPECT_EQ(256, target.height);
    EXPECT_EQ(HOSTWIN_PRESENT_FAILED, hostwin_PresentBegin(w, 256, 256, c.format, &target)) << "not ended";
    for (int y = 0; y < 256; ++y) {
      // Rows are stepped by the target's own pitch, which may be larger than the pixels of a row
      // need.
      uint8_t* row = static_cast<uint8_t*>(target.pixels) + size_t(y) * size_t(target.pitch);
      const uint8_t* from = static_cast<const uint8_t*>(c.pixels) + size_t(y) * 256 * size_t(c.bytes);
      // No table means that the target takes the frame's own pixel format, so whole rows can be
      // copied.
      if (!target.table) {
        std::memcpy(row, from, 256 * size_t(c.bytes));
        continue;
      }
      for (int x = 0; x < 256; ++x) {
        uint16_t v;
        std::memcpy(&v, from + 2 * x, 2);
        // The 16-bit pixel is the index and the entry is the finished 32-bit pixel. Thus each
        // source pixel of 2 bytes becomes 4 in the target.
        std::memcpy(row + 4 * x, &target.table[v], 4);
      }
    }
    ASSERT_TRUE(hostwin_PresentEnd(w, true));
    ASSERT_TRUE(hostwin_TestReadPixels(w, twice.data(), 256, 256));
    // Compared as a whole inside EXPECT_TRUE, so a failure does not print the vectors' contents.
    EXPECT_TRUE(once == twice) << "format " << c.format;
  }
  // A frame of another shape than the window's: written at the size it is
  // shown at (twice its own here), beside bars already cleared, it shows
  // as the one-step present scales it.
  const HOSTWIN_FORMAT format = HOSTWIN_RGB565;
  // 128 by 64 fits a 256 by 256 window at twice its size, as 256 by 128. That leaves bars of (256
  // - 128) / 2 = 64 rows above and below.
  ASSERT_TRUE(hostwin_Present(w, every.data(), 128, 64, 256, format));
  std::vector<uint32_t> once(65536), twice(65536);
  ASSERT_TRUE(hostwin_TestReadPixels(w, once.data(), 256, 256));
  ASSERT_TRUE(hostwin_Present(w, wide.data(), 256, 256, 1024, HOSTWIN_XRGB8888));  // something in the bars
  ASSERT_EQ(HOSTWIN_PRESENT_TARGET_GIVEN, hostwin_PresentBegin(w, 128, 64, format, &target));
  // A target of the frame's own width means that scaling happens later. The present is then ended
  // without showing anything, and the comparison is left out.
  if (target.width == 128) {
    hostwin_PresentEnd(w, false);  // a renderer's texture: the renderer scales
  } else {
    ASSERT_EQ(256, target.width);
    ASSERT_EQ(128, target.height);
    for (int y = 0; y < 128; ++y)
      for (int x = 0; x < 256; ++x) {
        // Each source pixel covers a 2 by 2 block: target x = 9, y = 5 reads column 4 of row 2,
        // which is every[260].
        const uint16_t v = every[size_t(y / 2) * 128 + size_t(x / 2)];
        uint8_t* to = static_cast<uint8_t*>(target.pixels) + size_t(y) * size_t(target.pitch) + 4 * size_t(x);
        if (target.table) std::memcpy(to, &target.table[v], 4);
        else std::memcpy(to, &v, 2);
      }
    ASSERT_TRUE(hostwin_PresentEnd(w, true));
    ASSERT_TRUE(hostwin_TestReadPixels(w, twice.data(), 256, 256));
    // (SDL's scaling blit widens 5 and 6 bits a shade differently from its
    // pixel conversion, which the table holds: one step at most.)
    int off = 0;
    // Counts the colour bytes that differ by more than one step, over all pixels including the
    // bars.
    for (int i = 0; i < 65536; ++i)
      for (int shift = 0; shift < 32; shift += 8)
        off += std::abs(int(once[i] >> shift & 0xFF) - int(twice[i] >> shift & 0xFF)) > 1;
    EXPECT_EQ(0, off) << "scaled, bars cleared";
    EXPECT_EQ(once[0], twice[0]) << "the bar above";
    EXPECT_EQ(once[255 * 256 + 255], twice[255 * 256 + 255]) << "the bar below";
  }
  // Either branch above has ended its present, so a further End has no partner and must fail.
  EXPECT_FALSE(hostwin_PresentEnd(w, true)) << "nothing begun";
  EXPECT_EQ(HOSTWIN_PRESENT_FAILED, hostwin_PresentBegin(w, 0, 256, HOSTWIN_RGB565, &target));
  EXPECT_EQ(HOSTWIN_PRESENT_FAILED, hostwin_PresentBegin(w, 256, 256, (HOSTWIN_FORMAT)7, &target));
}

// Presentation waits for the vertical blank unless turned off; a frame
// presented either way still shows.
TEST_F(HostWindow, VsyncIsOnByDefaultAndCanBeTurnedOff) {
  // The environment variable can change the default, so the default is checked only when it is not
  // set.
  if (!std::getenv("KT_VSYNC")) {
    EXPECT_TRUE(hostwin_GetVsync());
  }
  const bool before = hostwin_GetVsync();
  HWND w = create(2, 2);
  ShowWindow(w, SW_SHOWNORMAL);
  const uint32_t frame[4] = {0x00FF0000, 0x00FF0000, 0x00FF0000, 0x00FF0000};
  for (bool on : {false, true}) {
    hostwin_SetVsync(on);
    EXPECT_EQ(hostwin_GetVsync(), on);
    EXPECT_TRUE(hostwin_Present(w, frame, 2, 2, 8, HOSTWIN_XRGB8888));
  }
  // Puts back the setting found at the start, so that later tests present as before.
  hostwin_SetVsync(before);
}

TEST_F(HostWindow, PresentChecksItsArgumentsAndIsHeadlessWithoutWindow) {
  const uint16_t frame[4] = {};
  HWND w = create(2, 2);
  // A null window counts as headless: the frame is accepted though nothing is shown.
  EXPECT_TRUE(hostwin_Present(nullptr, frame, 2, 2, 4, HOSTWIN_RGB565));
  EXPECT_FALSE(hostwin_Present(w, nullptr, 2, 2, 4, HOSTWIN_RGB565));
  EXPECT_FALSE(hostwin_Present(w, frame, 0, 2, 4, HOSTWIN_RGB565));
  EXPECT_FALSE(hostwin_Present(w, frame, 2, -1, 4, HOSTWIN_RGB565));
  EXPECT_FALSE(hostwin_Present(w, frame, 2, 2, 3, HOSTWIN_RGB565)) << "pitch below a row";
  EXPECT_FALSE(hostwin_Present(w, frame, 2, 2, 4, (HOSTWIN_FORMAT)7));
  // 0x40000000 pixels of 4 bytes make 2^32, which wraps to 0 in 32 bits. A check done in that
  // width would find the pitch of 4 large enough.
  EXPECT_FALSE(hostwin_Present(w, frame, 0x40000000, 1, 4, HOSTWIN_XRGB8888));
}

TEST_F(HostWindow, DesktopModesAndFullscreen) {
  int dw = 0, dh = 0;
  ASSERT_TRUE(hostwin_DesktopSize(&dw, &dh));
  EXPECT_GT(dw, 0);
  EXPECT_GT(dh, 0);
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), dw);
  EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), dh);
  EXPECT_EQ(GetSystemMetrics(SM_CXFIXEDFRAME), 0);
  EXPECT_EQ(GetSystemMetrics(SM_CYFIXEDFRAME), 0);
  // With no array and a capacity of 0 the call only reports how many modes there are.
  int count = hostwin_DisplayModes(nullptr, 0);
  ASSERT_GE(count, 1);
  // One entry more than the capacity passed on, filled with -1, shows whether the call writes past
  // the end.
  std::vector<HOSTWIN_MODE> modes(count + 1, HOSTWIN_MODE{-1, -1, -1});
  EXPECT_EQ(hostwin_DisplayModes(modes.data(), count), count);
  EXPECT_EQ(modes[count].width, -1) << "nothing written past the capacity";
  for (int i = 0; i < count; ++i) {
    EXPECT_GT(modes[i].width, 0);
    EXPECT_TRUE(modes[i].bitsPerPixel == 16 || modes[i].bitsPerPixel == 24 ||
                modes[i].bitsPerPixel == 32)
        << modes[i].bitsPerPixel;
  }
  EXPECT_FALSE(hostwin_HasScreen()) << "the dummy driver has no screen";
  HWND w = create(64, 48);
  // Without a screen a fullscreen request still succeeds, for a real window as well as for null,
  // so callers need no special case.
  EXPECT_TRUE(hostwin_SetFullscreen(w, 640, 480, true));
  EXPECT_TRUE(hostwin_SetFullscreen(w, 512, 384, false));
  EXPECT_TRUE(hostwin_SetFullscreen(nullptr, 640, 480, true));
}

int g_boxCalls = 0;
// Stands in for the user. It answers IDNO because the default answer for type 0x23 is IDYES, so a
// test can tell which of the two replied.
int answerNo(HWND, const char* text, const char* caption, UINT type) {
  ++g_boxCalls;
  EXPECT_STREQ(text, "Really?");
  EXPECT_STREQ(caption, "Question");
  EXPECT_EQ(type, 0x23u);
  return IDNO;
}

TEST_F(HostWindow, MessageBoxAnswersFromProviderOrDefaultButton) {
  hostwin_SetMessageBoxProvider(answerNo);
  EXPECT_EQ(MessageBoxA(nullptr, "Really?", "Question", 0x23), IDNO);
  EXPECT_EQ(g_boxCalls, 1);
  hostwin_SetMessageBoxProvider(nullptr);
  // The dummy driver has no boxes: the default (first) button answers.
  struct Case {
    UINT type;
    int answer;
  } cases[] = {{MB_OK, IDOK},       {0x23, IDYES},  {0x40, IDOK},
               {MB_ICONHAND, IDOK}, {0x40010, IDOK}, {MB_YESNO, IDYES}};
  // The lone byte 0xE9 is a Latin-1 character and not valid UTF-8, so the text must not keep the
  // box from answering. The icon flag does not change the default button: MB_ICONHAND still gives
  // IDOK.
  for (const Case& c : cases)
    EXPECT_EQ(MessageBoxA(nullptr, "caf\xE9", "Info", c.type), c.answer) << c.type;
}

// Both drivers without a screen show frames through SDL's software renderer:
// the offscreen one would otherwise open an OpenGL context, whose libraries
// keep memory to the end (a leak report under the sanitizers).
TEST(HostWindowScreenless, FramesAreReadBackUnderEitherDriver) {
  const char* before = std::getenv("SDL_VIDEODRIVER");
  // Copied because the pointer from getenv may no longer be valid once setenv changes the
  // variable. After that, before is used only to tell whether the variable was set.
  std::string saved = before ? before : "";
  for (const char* driver : {"dummy", "offscreen"}) {
    // Shut down before the variable changes, so the next window starts video with the new driver.
    // This also drops the class, whose name is registered again in each round.
    hostwin_Shutdown();
    setenv("SDL_VIDEODRIVER", driver, 1);
    WNDCLASSA cls = {};
    cls.lpfnWndProc = recordingProc;
    cls.lpszClassName = "KtScreenless";
    ASSERT_NE(RegisterClassA(&cls), 0);
    HWND w = CreateWindowExA(0, "KtScreenless", "", 0x82480000u, 0, 0, 2, 1, nullptr, nullptr,
                             nullptr, nullptr);
    ASSERT_NE(w, nullptr);
    if (!hostwin_HasVideo()) {
      std::printf("no %s driver in this SDL\n", driver);
      // The window left open here is cleaned up by the shutdown at the start of the next round or
      // after the loop.
      continue;
    }
    ShowWindow(w, SW_SHOWNORMAL);
    const uint32_t frame[2] = {0x00FF8000, 0x00000080};
    ASSERT_TRUE(hostwin_Present(w, frame, 2, 1, 8, HOSTWIN_XRGB8888)) << driver;
    uint32_t back[2] = {};
    ASSERT_TRUE(hostwin_TestReadPixels(w, back, 2, 1)) << driver;
    EXPECT_EQ(back[0], 0xFFFF8000u) << driver;
    EXPECT_EQ(back[1], 0xFF000080u) << driver;
  }
  hostwin_Shutdown();
  if (before) setenv("SDL_VIDEODRIVER", saved.c_str(), 1);
  else unsetenv("SDL_VIDEODRIVER");
}

// Names a driver that SDL does not have, so video cannot start. Windows, messages, presents and
// message boxes must still work, with sizes and mode counts reported as 0.
TEST(HostWindowNoVideo, WindowsAreHeadlessAndTheQueueWorks) {
  hostwin_Shutdown();
  const char* before = std::getenv("SDL_VIDEODRIVER");
  std::string saved = before ? before : "";
  setenv("SDL_VIDEODRIVER", "kt-no-such-driver", 1);
  WNDCLASSA cls = {};
  cls.lpfnWndProc = recordingProc;
  cls.lpszClassName = "KtHeadless";
  ASSERT_NE(RegisterClassA(&cls), 0);
  g_seen.clear();
  HWND w = CreateWindowExA(0, "KtHeadless", "", 0x82480000u, 0, 0, 512, 384, nullptr, nullptr,
                           nullptr, nullptr);
  // Asked after the window was created: creation succeeds even though there is no video.
  EXPECT_FALSE(hostwin_HasVideo());
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 0);
  EXPECT_EQ(hostwin_DisplayModes(nullptr, 0), 0);
  const uint16_t frame[4] = {};
  EXPECT_TRUE(hostwin_Present(w, frame, 2, 2, 4, HOSTWIN_RGB565));
  EXPECT_EQ(MessageBoxA(w, "No display", "KvollTrenbok Error!", 0x40010), IDOK);
  ShowWindow(w, SW_SHOWNORMAL);
  HOSTWIN_TEST_EVENT text = {HOSTWIN_TEST_TEXT, w, "\xC3\xA9", 0, 0, 0, 0};
  EXPECT_TRUE(hostwin_TestPushEvent(text));
  HOSTWIN_TEST_EVENT close = {HOSTWIN_TEST_CLOSE, w, nullptr, 0, 0, 0, 0};
  EXPECT_TRUE(hostwin_TestPushEvent(close));
  int quit = -1;
  MSG m;
  // The fixture's pump() is not available here. TranslateMessage can be left out, as WM_CHAR comes
  // straight from the text event and no control key is pressed.
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
    if (m.message == WM_QUIT) quit = (int)m.wParam;
    else DispatchMessageA(&m);
  }
  // The close event went through recordingProc's WM_DESTROY, which posts 3, so the whole path
  // works without a display.
  EXPECT_EQ(quit, 3);
  bool sawChar = false;
  for (const Seen& s : g_seen) sawChar |= s.message == WM_CHAR && s.wParam == 0xE9;
  EXPECT_TRUE(sawChar);
  // The shutdown comes before the variable is restored, so the next test starts video afresh with
  // the caller's driver.
  hostwin_Shutdown();
  if (before) setenv("SDL_VIDEODRIVER", saved.c_str(), 1);
  else unsetenv("SDL_VIDEODRIVER");
}

}  // namespace
