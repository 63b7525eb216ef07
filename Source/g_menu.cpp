// The menu screen loop, its fades, the stack and the attract timeout.
#include "Source/g_menu.h"

#include "Source/g_menu_internal.h"

#include "PC/Source/Basic/Timer.h"
#include "Source/g_Log.h"
#include "Source/g_draw_fade.h"
#include "Source/g_main.h"
#include "Source/g_script.h"

// A marker whose address is what counts: menu_GotoScreen compares links with it and asks for a
// step back instead of a push.
MENU_SCREEN menu_LinkBack = {};
MENU_GLOBALS menu_Globals = {};

namespace {

// All entries start null, and each use in this file tests its hook first, so the menus can run
// without them.
MENU_HOOKS g_hooks = {};
MENU_SCREEN* const* g_table = nullptr;
uint32_t g_count = 0;
MENU_SCREEN* g_quitConfirm = nullptr;

// An installed hook replaces the timer completely, which lets the caller control the pace of fades
// and timeouts.
int Step(double* seconds, uint32_t* units) {
  return g_hooks.frameStep ? g_hooks.frameStep(seconds, units) : time_FrameStepGet(seconds, units);
}
void Sfx(uint32_t s) {
  if (g_hooks.sfxPlay) g_hooks.sfxPlay(s);
}
bool Quit() { return (game_Globals.flags & GAME_FLAG_QUIT) != 0; }

void LoadBackground(const MENU_SCREEN* s) {
  // Screens sharing a background skip the load. The new value is recorded before the hook runs,
  // whatever the load does.
  if (s->background == menu_Globals.background) return;
  menu_Globals.background = s->background;
  if (g_hooks.backgroundLoad) g_hooks.backgroundLoad(s->background);
}

// Frames while the fade bits are set, then extra more.
int FadeSettle(uint32_t extra) {
  MENU_GLOBALS& m = menu_Globals;
  // The count starts full, so even a fade already at its target runs the settling frames before
  // menu_Input clears the bits that end this loop.
  m.settle = MENU_SETTLE_FRAMES;
  while (m.state & (MENU_STATE_FADE_IN | MENU_STATE_FADE_OUT))
    if (!menu_Frame()) return 0;
  for (uint32_t k = 0; k < extra; ++k)
    if (!menu_Frame()) return 0;
  return 1;
}

}  // namespace

// The hooks are copied, so the caller's record need not stay alive; null removes them all.
void menu_HooksSet(const MENU_HOOKS* hooks) { g_hooks = hooks ? *hooks : MENU_HOOKS{}; }
const MENU_HOOKS& menu_HooksGet() { return g_hooks; }

// The table itself is not copied and must stay valid while menus run.
void menu_ScreensSet(MENU_SCREEN* const* table, uint32_t count, MENU_SCREEN* quitConfirm) {
  g_table = table;
  g_count = count;
  g_quitConfirm = quitConfirm;
}

// A positive time counts down, a negative one turns the timeout off, and 0 starts the demo at the
// next chance. menu_Run resets it to -1 after entering a screen, so it has to be set later than
// that, from within a frame.
void menu_AttractTimerSet(double seconds) { menu_Globals.attractLeft = menu_Globals.attractReload = seconds; }

int menu_Frame() {
  MENU_GLOBALS& m = menu_Globals;
  double dt;
  uint32_t units;
  if (!Step(&dt, &units)) {
    LOG_CALLED_BY();
    return 0;
  }
  m.step = dt;
  m.frontEndClock += units;
  game_Globals.frontEndClock += units;  // the effect slots' clock
  // Cleared before the hook, so that without a reader an old press is not acted on again each
  // frame.
  m.input.pressed = 0;
  if (g_hooks.readInput && !g_hooks.readInput(&m.input)) {
    LOG_CALLED_BY();
    return 0;
  }
  // Drawing comes first, so the picture shows the fade level and state left by the previous
  // frame's input.
  if (!menu_DrawScreen() || !menu_Input()) {
    LOG_CALLED_BY();
    return 0;
  }
  if (g_hooks.audioUpdate && !g_hooks.audioUpdate(m.frontEndClock, float(dt))) {
    LOG_CALLED_BY();
    return 0;
  }
  return 1;
}

int menu_Input() {
  MENU_GLOBALS& m = menu_Globals;
  // A back press during these states is lost, but a MENU_STATE_BACK request stays set until they
  // clear.
  const uint32_t busy = MENU_STATE_FADE_IN | MENU_STATE_FADE_OUT | 0x40u | MENU_STATE_LEAVING;
  const bool back = (m.input.pressed >> MENU_BUTTON_BACK) & 1u;
  if (!(m.state & busy) && (back || (m.state & MENU_STATE_BACK))) {
    m.state &= ~MENU_STATE_BACK;
    if (m.depth > 0) {
      Sfx(MENU_SAMPLE_BACK);
      m.state |= MENU_STATE_POP | MENU_STATE_FADE_OUT;
      m.fadeTarget = 1.0f;
    } else if (g_count > MENU_MAIN && m.current == g_table[MENU_MAIN] && g_quitConfirm) {
      Sfx(MENU_SAMPLE_FORWARD);
      // The main screen has nothing below it, so back opens the quit question there; on other
      // bottom screens it does nothing.
      m.state |= MENU_STATE_PUSH | MENU_STATE_FADE_OUT;
      m.fadeTarget = 1.0f;
      m.pending = g_quitConfirm;
    }
  }
  // Tests the action's value rather than a new press, and ignores the busy states, so quitting
  // works even in the middle of a fade.
  if (m.input.value[INPUT_ACTION_QUIT] > INPUT_ACTION_ON) {
    game_Globals.flags |= GAME_FLAG_QUIT;
    m.state |= MENU_STATE_FADE_OUT;
    m.fadeTarget = 1.0f;
  }
  // The fade moves at twice the race's rate; once at its target it settles
  // for four more frames before the fade bits clear.
  if (m.state & (MENU_STATE_FADE_IN | MENU_STATE_FADE_OUT)) {
    const float before = m.fadeLevel;
    m.fadeLevel = draw_FadeStep(m.fadeLevel, m.fadeTarget, 2.0 * m.step);
    // The level must equal the target before and after the step, so the frame that arrives still
    // refills the count. With four settle frames, the next four count 3, 2, 1, 0 and the last
    // clears the bits.
    if (m.fadeLevel != m.fadeTarget || before != m.fadeTarget) m.settle = MENU_SETTLE_FRAMES;
    else if (m.settle == 0 || --m.settle == 0) m.state &= ~(MENU_STATE_FADE_IN | MENU_STATE_FADE_OUT);
  }
  // A new press in any of bits 24 to 29 restarts the countdown.
  if (m.input.pressed & (0x3Fu << 24)) m.attractLeft = m.attractReload;
  if (m.attractLeft > 0.0) {
    m.attractLeft -= m.step;
    // Clamped to exactly 0 for the equality test below: 0.01 s left minus a 0.016 s step would
    // otherwise be negative, which means off.
    if (m.attractLeft <= 0.0) m.attractLeft = 0.0;
  }
  // During a fade-out the demo waits; the timer stays at 0, so the test succeeds later if the menu
  // is still running.
  if (m.attractLeft == 0.0 && !(m.state & (MENU_STATE_EXIT | MENU_STATE_FADE_OUT))) {
    m.mode = MENU_MODE_DEMO;
    m.state |= MENU_STATE_EXIT | MENU_STATE_FADE_OUT;
    m.fadeTarget = 1.0f;
    event_State.humans = 0;
  }
  return 1;
}

int menu_GotoScreen(uint32_t item) {
  MENU_GLOBALS& m = menu_Globals;
  // No current screen, no links, an index past the end and an empty link all end in the same
  // error.
  MENU_SCREEN* link = m.current && m.current->links && item < m.current->linkCount ? m.current->links[item] : nullptr;
  if (!link) {
    LOG_ERROR("Undefined screen", nullptr, nullptr);
    return 0;
  }
  if (link == &menu_LinkBack) {
    Sfx(MENU_SAMPLE_BACK);
    m.state |= MENU_STATE_BACK;
    return 1;
  }
  Sfx(MENU_SAMPLE_FORWARD);
  m.fadeTarget = 1.0f;
  m.state |= MENU_STATE_PUSH | MENU_STATE_FADE_OUT;
  // Only a request: menu_Run changes the screen once the fade-out has finished.
  m.pending = link;
  return 1;
}

int menu_Run(uint32_t id) {
  MENU_GLOBALS& m = menu_Globals;
  if (id >= g_count || !g_table || !g_table[id]) {
    LOG_ERROR("Undefined screen", nullptr, nullptr);
    return 0;
  }
  menu_LeaveScreen();  // a race display screen still current
  m.previousPanel = menu_DefaultPanel();
  m.current = g_table[id];
  // A screen without links has nowhere to lead, so bit 0 makes the run end after showing it once.
  m.runFlags = m.current->links ? 0 : 1;
  m.depth = 0;
  m.pending = m.previous = nullptr;
  for (uint32_t& car : m.cars) car = 0;
  m.state &= ~(MENU_STATE_EXIT | MENU_STATE_PUSH | MENU_STATE_POP | MENU_STATE_LEFT);
  m.state |= MENU_STATE_ENTERED;
  double dt;
  uint32_t units;
  if (!Step(&dt, &units)) {
    LOG_CALLED_BY();
    return 0;
  }
  m.fadeLevel = m.fadeTarget = 1.0f;
  for (;;) {
    if (Quit() || (m.state & MENU_STATE_EXIT)) break;
    LoadBackground(m.current);
    // A screen whose texts or pictures are not all there still runs with
    // what it has; the entry has reported what is missing.
    if (!menu_EnterScreen(nullptr)) LOG_CALLED_BY();
    // This step is discarded, keeping the time spent entering the screen out of the first fade
    // frame.
    if (!Step(&dt, &units)) {
      LOG_CALLED_BY();
      return 0;
    }
    m.state &= ~(MENU_STATE_PUSH | MENU_STATE_POP | MENU_STATE_LEAVING);
    m.state |= MENU_STATE_FADE_IN;
    m.fadeLevel = 1.0f;
    m.fadeTarget = 0.0f;
    m.attractLeft = m.attractReload = -1.0;
    if (!FadeSettle(0)) return 0;
    // A request alone does not end the screen; its fade-out bit must clear first. The quit flag
    // ends the wait at once.
    while (!Quit() && !((m.state & (MENU_STATE_EXIT | MENU_STATE_PUSH | MENU_STATE_POP)) &&
                        !(m.state & MENU_STATE_FADE_OUT)))
      if (!menu_Frame()) return 0;
    m.state |= MENU_STATE_LEAVING;
    if (!FadeSettle(MENU_SETTLE_FRAMES)) return 0;
    m.state |= MENU_STATE_LEFT;
    // One frame runs with MENU_STATE_LEFT set while the old screen is still current, before the
    // stack changes.
    if (!menu_Frame()) return 0;
    if (m.runFlags & 1) {
      m.state |= MENU_STATE_EXIT;
      continue;
    }
    if (m.state & MENU_STATE_POP) {
      // Back with nothing to go back to (a handler asking for it on the
      // run's first screen) ends the run.
      if (m.depth == 0) {
        m.state |= MENU_STATE_EXIT;
        continue;
      }
      m.previous = m.current;
      menu_LeaveScreen();
      // With A on the stack and B current, depth drops from 1 to 0 and stack[0], A, is entered
      // again.
      m.current = m.stack[--m.depth];
    } else if (m.state & MENU_STATE_PUSH) {
      if (m.depth >= MENU_STACK || !m.pending) {
        LOG_WARNING("Menu stack full", nullptr, nullptr);  // stays on the current screen
      } else {
        m.stack[m.depth++] = m.current;
        m.previous = m.current;
        menu_LeaveScreen();
        m.current = m.pending;
      }
      // Cleared on both paths so that a later push cannot pick up an old target.
      m.pending = nullptr;
    } else {
      // Neither push nor pop: quit or exit brought us here, and the test at the top of the loop
      // ends the run.
      continue;
    }
    m.state &= ~MENU_STATE_LEFT;
    m.state |= MENU_STATE_ENTERED;
  }
  menu_LeaveScreen();
  return 1;
}
