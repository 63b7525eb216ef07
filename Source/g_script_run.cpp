// The script interpreter: frames, labels, goto/gosub/return, loop/end and
// the choice of the next event script after the main menu.
#include "Source/g_script_run.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "Source/g_Log.h"
#include "Source/g_ParseText.h"
#include "Source/g_String.h"
#include "Source/g_eventlogic.h"
#include "Source/g_main.h"

// Runs event scripts as a stack of texts parsed in passes. script_Run hands the top frame to
// text_Parse, whose callback script_LineExecute carries out one line at a time. Commands change
// the frames, pending label and loop counter in script_State; a callback result of 0 ends the
// pass, and the next pass takes whichever frame is then on top. A script needs script_Push before
// script_Run, and script_FreeAll only once no frame will be parsed again, since frames point into
// the loaded texts. script_Check parses a copy with a callback of its own, so it runs no command.
SCRIPT_STATE script_State;
uint32_t event_MenuResult;

char script_DemoText[] =
    "begin\t\tdemo\nlevel\t\t1\naiplayers\tall\nlocation\tgrancanaria\ntrack\t\tsbs\n"
    "reverse\t\trandom\nweather\t\trandom\ndrivers\t\tautomatic\ncars\t\t1 d\ncar\t\t\trandom\n"
    "laps\t\t1\nscreen\t\tlocation\nrace\t\tdemo\nend\n";
// The header declares the array without a size, so other files can't use sizeof on it and need
// this function. The subtraction leaves out the terminating 0.
uint32_t script_DemoLength() { return sizeof script_DemoText - 1; }

// NextScript indexes this by position: mode 1 counts from entry 0, mode 0 from entry 1 and mode 3
// from entry 3. Reordering entries changes which event a menu choice starts.
const char* const script_Table[SCRIPT_TABLE_SIZE] = {
    "DVLDEMO.SCR", "TADEMO.SCR", "TADEMO.SCR", "SR.SCR", "SR_KTC.SCR", "SR_KTCC.SCR", "SR_KTT.SCR"};

// The other commands (g_script_commands.cpp): 1 next line, 0 stop this
// text, 2 error; -1 when the word is no command.
int script_CommandExecute(uint32_t argc, char** argv);

namespace {

// " (Line: n)" of the line being executed.
const char* LineRef() {
  // The static buffer is overwritten by the next call, so the result must be used at once and not
  // kept.
  static char ref[64];
  std::snprintf(ref, sizeof ref, " (Line: %u)", static_cast<unsigned>(script_State.line));
  return ref;
}

// "name (Line: n)" for the messages that must say where the fault is.
const char* WhereRef() {
  static char ref[SCRIPT_NAME_SIZE + 48];
  const SCRIPT_FRAME* top = script_StackTop();
  std::snprintf(ref, sizeof ref, " in %s (Line: %u)", top && top->name ? top->name : "built-in script",
                static_cast<unsigned>(script_State.line));
  return ref;
}

// Line ends in [text, text + n), counted as the parser counts them.
uint32_t LinesIn(const char* text, uint32_t n) {
  uint32_t lines = 0;
  for (uint32_t i = 0; i < n;) {
    // Advancing by the whole length of a line end makes one that takes two bytes count once.
    const uint32_t e = text_LineEndLength(text + i, n - i);
    if (e) {
      ++lines;
      i += e;
    } else {
      ++i;
    }
  }
  return lines;
}

bool IsFlowEnd() { return (game_Globals.flags & GAME_FLAG_QUIT) != 0; }

// Pushes a frame over the current one; the caller's resume is the end of
// the line being executed (lastWordEnd: the byte after its last word).
int PushFrame(char* start, uint32_t length, uint32_t firstLine, const char* name,
              const char* lastWordEnd) {
  // The check comes before the caller's resume is changed, so a refused push leaves the stack as
  // it was.
  if (script_State.depth >= SCRIPT_FRAMES) {
    LOG_ERROR("Script: too many nested scripts and subroutines", WhereRef(), nullptr);
    return 2;
  }
  if (script_State.depth > 0) {
    SCRIPT_FRAME& caller = script_State.frames[script_State.depth - 1];
    // If the last word doesn't lie inside the caller's text, this default stays and the caller has
    // nothing left to run once it is on top again.
    uint32_t resume = caller.length;
    if (lastWordEnd >= caller.start && lastWordEnd <= caller.start + caller.length) {
      // The parser has cut the byte after the last word (a 0 there): it
      // ends the line as a LF or CR does.
      uint32_t at = static_cast<uint32_t>(lastWordEnd - caller.start);
      while (at < caller.length && caller.start[at] != '\n' && caller.start[at] != '\r' &&
             caller.start[at] != '\0')
        ++at;
      // For a frame starting with "gosub a" and a line end, the last word ends at offset 7, so
      // resume is 7 and the caller later goes on behind the gosub instead of running it again.
      resume = at;
    }
    caller.resume = resume;
  }
  LOG_INFO("Script: push", nullptr, nullptr);
  // The new frame isn't parsed here. Returning 0 stops the current text, and script_Run picks up
  // the new top in its next pass.
  script_State.frames[script_State.depth++] = SCRIPT_FRAME{start, 0, length, 0, firstLine, name};
  return 0;
}

// Nothing has to be restored for the caller: its resume offset was stored when the frame above it
// was pushed. An empty stack is left alone.
void PopFrame() {
  if (script_State.depth == 0) return;
  LOG_INFO("Script: pop", nullptr, nullptr);
  --script_State.depth;
}

// Needs argc of at least 1, which script_LineExecute ensures by returning early on lines without
// words.
const char* LastWordEnd(uint32_t argc, char** argv) {
  const char* w = argv[argc - 1];
  return w + std::strlen(w);
}

// Stores the label with its colon, the form in which the label's own line starts, so the two can
// be compared directly. With the colon it may have 15 characters at most, leaving one byte for the
// terminator.
bool SetLabel(const char* label, const char* suffix) {
  char text[SCRIPT_LABEL_SIZE + 8];
  const int n = std::snprintf(text, sizeof text, "%s%s:", label, suffix);
  if (n < 0 || n >= SCRIPT_LABEL_SIZE) {
    LOG_ERROR("Script: label too long: ", label, WhereRef());
    return false;
  }
  std::memcpy(script_State.pendingLabel, text, static_cast<size_t>(n) + 1);
  script_State.labelSetThisPass = 1;
  return true;
}

// "gosub": the label + ':' at the start of a line of the script buffer.
int Gosub(uint32_t argc, char** argv) {
  // The search covers the script file loaded last, whichever text the top frame runs, and it is
  // case-sensitive, while a goto's pending label is matched without regard to case.
  const char* label = argc > 1 ? argv[1] : "";
  LOG_INFO("Script: Calling subroutine: ", label, LineRef());
  const char* buffer = script_State.buffer;
  const uint32_t n = script_State.bufferLength;
  const size_t labelLength = std::strlen(label);
  if (buffer && labelLength > 0) {
    for (uint32_t i = 0; i + labelLength < n; ++i) {
      // A 0 before it is the line end the parser has cut for the running line.
      const bool lineStart = i == 0 || buffer[i - 1] == '\n' || buffer[i - 1] == '\r' || buffer[i - 1] == '\0';
      if (!lineStart) continue;
      uint32_t j = i;
      while (j < n && (buffer[j] == ' ' || buffer[j] == '\t')) ++j;
      // Testing for the colon right after the name keeps "sub1" from matching "sub10:". The bound
      // on j keeps that colon inside the buffer, since skipping blanks may have moved j forward.
      if (j + labelLength < n &&
          std::strncmp(buffer + j, label, labelLength) == 0 && buffer[j + labelLength] == ':') {
        const uint32_t start = j + static_cast<uint32_t>(labelLength) + 1;
        const uint32_t firstLine = 1 + LinesIn(buffer, start);
        // The frame reaches from behind the label to the end of the buffer, not to the next label,
        // so the subroutine needs a "return" to stop where it should.
        return PushFrame(script_State.buffer + start, n - start, firstLine,
                         script_State.bufferName, LastWordEnd(argc, argv));
      }
    }
  }
  LOG_ERROR("Can't find subroutine: ", label, WhereRef());
  return 2;
}

// A looping frame stays on the stack and starts over at its first line; any other is popped. Both
// ways free the race, the menu and the pools, so each round starts without them. The 0 keeps the
// parser from going on to the lines behind "end".
int EndCommand() {
  SCRIPT_FRAME* top = script_StackTop();
  if (top && (top->flags & SCRIPT_FRAME_LOOP))
    top->resume = 0;
  else
    PopFrame();
  event_RaceFree();
  event_MenuFree();
  script_PoolsEmpty();
  LOG_INFO("Script: End", nullptr, nullptr);
  return 0;
}

int LoopCommand(uint32_t argc, char** argv) {
  SCRIPT_FRAME* top = script_StackTop();
  if (argc == 2) {
    // Zero means no count is running, so the number is read only in the first round. "loop 3" sets
    // 3 and counts to 2, the second round reaches 1 and the third 0, which clears the flag and
    // lets "end" pop the frame: three rounds.
    if (script_State.loopCounter == 0)
      script_State.loopCounter = static_cast<uint16_t>(string_ToUInt(argv[1]));
    --script_State.loopCounter;
    if (top) {
      if (script_State.loopCounter == 0)
        top->flags &= ~SCRIPT_FRAME_LOOP;
      else
        top->flags |= SCRIPT_FRAME_LOOP;
    }
  } else {
    // Without a number the counter is set afresh in each round and never counted down, so the flag
    // stays set and "end" keeps restarting the text.
    script_State.loopCounter = 0xFFFF;
    if (top) top->flags |= SCRIPT_FRAME_LOOP;
  }
  return 1;
}

// Frames of the groups of the current split that are not frozen.
int ConditionOverGroups(const char* word) {
  // The negation is applied once, to the combined result, and not group by group. If all groups
  // are frozen, nothing is evaluated: a plain condition is false and one with "!" is true.
  const bool negate = word[0] == '!';
  const uint32_t size = script_GroupSize();
  const uint32_t groups = 1u << event_State.splitLevel;
  int any = 0;
  for (uint32_t g = 0; g < groups && g < EVENT_DRIVERS; ++g) {
    if (event_State.frozenGroups & (1u << g)) continue;
    if (g * size >= EVENT_DRIVERS) break;
    // Each group is passed on by its first slot. With splitLevel 1 and a group size of 4, these
    // are slots 0 and 4.
    any |= script_ConditionEvaluate(word, &event_State.slots[g * size]);
  }
  return negate ? !any : any;
}

// A jump doesn't move the parser: it sets the pending label and returns 1, and the following lines
// are skipped until the label turns up. If the text runs out first, script_Run searches once more
// from the frame's resume offset.
int GotoCommand(uint32_t argc, char** argv) {
  if (argc < 2) {
    LOG_ERROR("Script: goto without a label", WhereRef(), nullptr);
    return 2;
  }
  const char* label = argv[1];
  if (argc == 2) {
    // These names take the current value as a suffix: with level 3, "goto level" looks for
    // "level3:". This holds only without a condition; "goto level" followed by one looks for
    // "level:" itself.
    char value[16] = "";
    if (string_EqualNoCase(label, "location"))
      std::snprintf(value, sizeof value, "%u", event_State.location);
    else if (string_EqualNoCase(label, "level"))
      std::snprintf(value, sizeof value, "%u", event_State.level);
    else if (string_EqualNoCase(label, "length"))
      std::snprintf(value, sizeof value, "%u", event_State.length);
    else if (string_EqualNoCase(label, "group"))
      std::snprintf(value, sizeof value, "%u", event_State.group);
    return SetLabel(label, value) ? 1 : 2;
  }
  if (!ConditionOverGroups(argv[2])) return 1;
  if (!SetLabel(label, "")) return 2;
  LOG_INFO("Script: ", "goto ", script_State.pendingLabel);
  return 1;
}

// After a screen or a race: the quit flag and the event abort end the text.
int AfterScreen() {
  if (IsFlowEnd()) return 0;
  if (event_State.raceFlags & EVENT_RACE_FLAG_ABORT) {
    // Unwind to below the script file's frame (never below the stack).
    while (script_State.depth > 0) {
      // Subroutine frames start inside the buffer, behind their label, so they don't match and are
      // popped on the way. From built-in text, script file and subroutine, only the built-in text
      // remains.
      const bool fileFrame = script_State.frames[script_State.depth - 1].start == script_State.buffer;
      PopFrame();
      if (fileFrame) break;
    }
    // Cleared once handled, or the next screen or race would unwind the stack again.
    event_State.raceFlags &= ~EVENT_RACE_FLAG_ABORT;
    return 0;
  }
  // Tells the caller to carry on; 0 is taken as the command's own result.
  return -1;
}

int PushLoaded(const char* name, const char* lastWordEnd) {
  // Loading replaces script_State.buffer, but the earlier text stays in the loaded list, so the
  // frames below can still resume in it.
  if (!script_Load(name)) {
    LOG_CALLED_BY();
    return 2;
  }
  return PushFrame(script_State.buffer, script_State.bufferLength, 1, script_State.bufferName,
                   lastWordEnd);
}

// The next script after "menu main" or "menu start".
int NextScript(const char* lastWordEnd) {
  // For 0x00030002, mode is 3 and sub is 2, giving entry 3 + 2 = 5, "SR_KTCC.SCR". Sub is not
  // limited here; entry refuses an index outside the table.
  const uint32_t mode = event_MenuResult >> 16, sub = event_MenuResult & 0xFFFF;
  auto entry = [&](uint32_t index) {
    if (index >= SCRIPT_TABLE_SIZE) {
      char number[16];
      std::snprintf(number, sizeof number, "0x%X", static_cast<unsigned>(event_MenuResult));
      LOG_ERROR("Script: no event script for the menu result ", number, WhereRef());
      return 2;
    }
    return PushLoaded(script_Table[index], lastWordEnd);
  };
  switch (mode) {
    case 0: return entry(1 + sub);
    case 1: return entry(sub);
    case 3: return entry(3 + sub);
    case 4: return 0;
    // Without a file name, messages from this frame say "built-in script".
    case 5: return PushFrame(script_DemoText, script_DemoLength(), 1, nullptr, lastWordEnd);
    case 6: return 1;
    case 7: return PushLoaded(SCRIPT_EXTRO_NAME, lastWordEnd);
    case 8: return PushLoaded(SCRIPT_REPLAY_NAME, lastWordEnd);
    case 2:
      if (!script_State.buffer) {
        LOG_ERROR("Script: no event script to run again", WhereRef(), nullptr);
        return 2;
      }
      return PushFrame(script_State.buffer, script_State.bufferLength, 1, script_State.bufferName,
                       lastWordEnd);
    default: {
      // No screen gives such a mode: a fault of the menus, not an event to run.
      char number[16];
      std::snprintf(number, sizeof number, "0x%X", static_cast<unsigned>(event_MenuResult));
      LOG_ERROR("Script: no event script for the menu result ", number, WhereRef());
      return 2;
    }
  }
}

int MenuCommand(uint32_t argc, char** argv) {
  if (!script_Menu(argc, argv)) {
    LOG_CALLED_BY();
    return 2;
  }
  // Must come before the menu result is used, so that a quit or an abort doesn't start another
  // event.
  const int after = AfterScreen();
  if (after >= 0) return after;
  if (argc > 1 && (string_EqualNoCase(argv[1], "main") || string_EqualNoCase(argv[1], "start")))
    return NextScript(LastWordEnd(argc, argv));
  return 1;
}

int RaceCommand(uint32_t argc, char** argv) {
  if (!script_Race(argc, argv)) {
    LOG_CALLED_BY();
    return 2;
  }
  const int after = AfterScreen();
  return after >= 0 ? after : 1;
}

// A whole-word match, ignoring case.
bool Is(const char* word, const char* command) { return string_EqualNoCase(word, command) != 0; }

}  // namespace

// Drops whatever stack, pending label and loop count were there, but frees no loaded text.
void script_Push(char* text, uint32_t length, const char* name) {
  LOG_INFO("Script: push", nullptr, nullptr);
  script_State.loopCounter = 0;
  script_State.pendingLabel[0] = 0;
  script_State.depth = 0;
  script_State.frames[script_State.depth++] = SCRIPT_FRAME{text, 0, length, 0, 1, name};
}

SCRIPT_FRAME* script_StackTop() {
  return script_State.depth ? &script_State.frames[script_State.depth - 1] : nullptr;
}

int script_LineExecute(void*, uint32_t line, uint32_t argc, char** argv) {
  const SCRIPT_FRAME* top = script_StackTop();
  script_State.line = line + (top ? top->firstLine - 1 : 0);
  if (IsFlowEnd()) return 0;
  if (argc == 0) return 1;
  const char* word = argv[0];
  // While a label is pending, each line is skipped, "end" and "return" included, until its first
  // word is that label. This test must come before the commands are looked at.
  if (script_State.pendingLabel[0]) {
    if (string_EqualNoCase(word, script_State.pendingLabel)) script_State.pendingLabel[0] = 0;
    return 1;
  }
  const size_t n = std::strlen(word);
  if (n > 0 && word[n - 1] == ':') return 1;

  // Counted before the command runs, so every pass that does more than jump resets the idle count
  // in script_Run.
  if (!Is(word, "goto")) ++script_State.workThisPass;
  if (Is(word, "gosub")) return Gosub(argc, argv);
  if (Is(word, "return")) {
    LOG_INFO("Script: Returning from subroutine", nullptr, nullptr);
    PopFrame();
    return 0;
  }
  if (Is(word, "end")) return EndCommand();
  if (Is(word, "loop")) return LoopCommand(argc, argv);
  if (Is(word, "goto")) return GotoCommand(argc, argv);
  if (Is(word, "menu")) return MenuCommand(argc, argv);
  if (Is(word, "race")) return RaceCommand(argc, argv);
  const int r = script_CommandExecute(argc, argv);
  if (r >= 0) return r;
  LOG_ERROR("Invalid command: ", word, WhereRef());
  // An unknown word is reported and the script goes on with the next line; script_Check treats the
  // same word as a fault.
  return 1;
}

int script_Load(const char* name) {
  const EVENT_PLATFORM& p = event_Platform();
  // Tested before loading, so that no text is loaded without a place in the list that frees it
  // later.
  if (script_State.loadedCount >= SCRIPT_BUFFERS) {
    LOG_ERROR("Script: too many scripts loaded in one pass: ", name, nullptr);
    return 0;
  }
  void* buffer = nullptr;
  uint32_t size = 0;
  if (!p.scriptLoad || !p.scriptLoad(name, &buffer, &size) || !buffer) {
    LOG_ERROR("Script: can't load ", name, nullptr);
    return 0;
  }
  char* stored = script_State.loadedNames[script_State.loadedCount];
  // The name is copied because bufferName and the frames keep pointing to it after the caller's
  // string may be gone.
  string_CopyN(stored, name, SCRIPT_NAME_SIZE);
  script_State.loaded[script_State.loadedCount++] = buffer;
  script_State.buffer = static_cast<char*>(buffer);
  script_State.bufferLength = size;
  script_State.bufferName = stored;
  return 1;
}

// Frames are not cleared, though their start and name may point to what is released here. Push a
// new text before running again.
void script_FreeAll() {
  const EVENT_PLATFORM& p = event_Platform();
  for (uint32_t i = 0; i < script_State.loadedCount; ++i)
    if (p.scriptFree) p.scriptFree(script_State.loaded[i]);
  script_State.loadedCount = 0;
  script_State.buffer = nullptr;
  script_State.bufferLength = 0;
  script_State.bufferName = nullptr;
}

namespace {

// A run can finish without reaching an "end", for example through the quit flag, so the same
// cleanup is done here.
int RunEnd() {
  event_RaceFree();
  event_MenuFree();
  script_PoolsEmpty();
  LOG_INFO("Script: End", nullptr, nullptr);
  return 1;
}

}  // namespace

int script_Run() {
  const EVENT_PLATFORM& p = event_Platform();
  char* none[] = {const_cast<char*>("begin"), nullptr};
  // Network games and replays don't use the frames at all: they call "begin" directly, run their
  // races and set the quit flag.
  if (game_Globals.flags & GAME_FLAG_NETWORK) {
    event_State.humans = 8;
    script_Begin(1, none);
    event_State.humans = 1;
    while (p.lobbyLoop && p.lobbyLoop()) {
      if (!event_Race() || IsFlowEnd()) break;
    }
    game_Globals.flags |= GAME_FLAG_QUIT;
    return RunEnd();
  }
  if (game_Globals.flags & GAME_FLAG_REPLAY) {
    event_State.humans = 8;
    script_Begin(1, none);
    game_Globals.flags |= GAME_FLAG_REPLAY | GAME_FLAG_REPLAY_ORDERED;
    // A platform without a header loader counts as success; a loader that fails skips the race.
    if (!p.replayLoadHeader || p.replayLoadHeader()) {
      event_Race();
      if (p.replayRestoreName) p.replayRestoreName();
    }
    game_Globals.flags |= GAME_FLAG_QUIT;
    return RunEnd();
  }
  // Passes in a row that only jumped: gotos that only lead to gotos loop
  // for ever.
  constexpr uint32_t kIdlePassesMax = 1000;
  uint32_t idlePasses = 0;
  while (script_State.depth > 0) {
    SCRIPT_FRAME* top = script_StackTop();
    script_State.workThisPass = 0;
    const bool pendingBefore = script_State.pendingLabel[0] != 0;
    script_State.labelSetThisPass = 0;
    const uint32_t depthBefore = script_State.depth;
    // The length must shrink with the offset to stay inside the text; PushFrame never sets resume
    // beyond length. Commands may push or pop during this call, so the top frame has to be fetched
    // again afterwards.
    const int r = text_Parse(top->start + top->resume, top->length - top->resume,
                             script_LineExecute, nullptr);
    if (r == 0 || r == 2) {
      LOG_CALLED_BY();
      return 0;
    }
    if (IsFlowEnd() || script_State.depth == 0) break;
    // Take "a:", "goto b", "b:", "goto a". Each pass finds its label and sets a new one, so the
    // test for a missing label never fires; only this count, passing 1000, ends the run.
    idlePasses = script_State.workThisPass ? 0 : idlePasses + 1;
    if (idlePasses > kIdlePassesMax) {
      LOG_ERROR("Script: gotos that lead only to gotos", WhereRef(), nullptr);
      return 0;
    }
    // A whole pass of the same frame without finding the pending label:
    // the label is in none of its lines.
    if (r == 1 && script_State.depth == depthBefore && script_State.pendingLabel[0] &&
        (pendingBefore && !script_State.labelSetThisPass)) {
      LOG_ERROR("Script: can't find label ", script_State.pendingLabel, WhereRef());
      return 0;
    }
    // A text used up without an "end": a loop can never end then (an
    // error); otherwise the frame ends as at an "end".
    if (r == 1 && script_State.depth == depthBefore && !script_State.pendingLabel[0]) {
      if (script_StackTop()->flags & SCRIPT_FRAME_LOOP) {
        LOG_ERROR("Script: loop without end", WhereRef(), nullptr);
        return 0;
      }
      PopFrame();
    }
  }
  return RunEnd();
}

void script_Reset() {
  // Has to come first: clearing script_State would lose the pointers to the loaded texts.
  script_FreeAll();
  script_State = SCRIPT_STATE{};
  event_MenuResult = 0;
  event_State = EVENT_STATE{};
  std::memset(event_Drivers, 0, sizeof event_Drivers);
  std::memset(event_ResultRows, 0, sizeof event_ResultRows);
}

namespace {

// Collects what can be judged only after the last line: a goto may name a label further down, and
// a loop may still be open. Labels and targets are kept in lower case, labels without their colon.
struct CHECK_STATE {
  std::vector<std::string> labels;
  std::vector<std::pair<std::string, uint32_t>> targets;  // label, line
  uint32_t loopLine = 0;
  bool loopOpen = false;
  std::string error;
  uint32_t errorLine = 0;
};

int CheckLine(void* user, uint32_t line, uint32_t argc, char** argv) {
  CHECK_STATE& c = *static_cast<CHECK_STATE*>(user);
  if (argc == 0) return 1;
  const std::string word = argv[0];
  auto fail = [&](const std::string& what) {
    // Returning 2 ends the parse, so the first fault found is the one kept.
    c.error = what;
    c.errorLine = line;
    return 2;
  };
  if (!word.empty() && word.back() == ':') {
    // The size includes the colon, giving the same limit of 15 characters as SetLabel.
    if (word.size() >= SCRIPT_LABEL_SIZE) return fail("label too long: " + word);
    std::string l = word;
    for (char& ch : l) ch = static_cast<char>(string_LowerTable[static_cast<uint8_t>(ch)]);
    c.labels.push_back(l.substr(0, l.size() - 1));
    return 1;
  }
  if (!script_IsCommand(argv[0])) return fail("unknown command " + word);
  if (string_EqualNoCase(argv[0], "goto") || string_EqualNoCase(argv[0], "gosub")) {
    if (argc < 2) return fail(word + " without a label");
    static const char* const kValues[] = {"location", "level", "length", "group"};
    bool valueForm = false;
    if (argc == 2 && string_EqualNoCase(argv[0], "goto"))
      for (const char* v : kValues) valueForm = valueForm || string_EqualNoCase(argv[1], v);
    // The value forms get their label only at run time, so there is no fixed name to look up.
    // "gosub" has no such form, nor has a goto with a condition.
    if (!valueForm) {
      std::string l = argv[1];
      for (char& ch : l) ch = static_cast<char>(string_LowerTable[static_cast<uint8_t>(ch)]);
      c.targets.emplace_back(l, line);
    }
  } else if (string_EqualNoCase(argv[0], "menu")) {
    if (argc < 2 || script_ScreenId(argv[1]) < 0) return fail("unknown screen " + std::string(argc > 1 ? argv[1] : ""));
  } else if (string_EqualNoCase(argv[0], "loop")) {
    c.loopOpen = true;
    c.loopLine = line;
  } else if (string_EqualNoCase(argv[0], "end")) {
    c.loopOpen = false;
  }
  return 1;
}

}  // namespace

int script_Check(const char* text, uint32_t length, const char* name, char* error, uint32_t errorSize) {
  // The parser writes into the text it reads, so it works on a copy. The added 0 is not part of
  // the length passed on.
  std::vector<char> copy(text, text + length);
  copy.push_back(0);
  CHECK_STATE c;
  const int r = text_Parse(copy.data(), length, CheckLine, &c);
  if (c.error.empty() && r == 0) c.error = "a line the parser refuses";
  for (size_t i = 0; c.error.empty() && i < c.targets.size(); ++i) {
    bool found = false;
    for (const std::string& l : c.labels) found = found || l == c.targets[i].first;
    if (!found) {
      c.error = "missing label " + c.targets[i].first;
      c.errorLine = c.targets[i].second;
    }
  }
  // Reported only if nothing else was found, with the line of the last "loop".
  if (c.error.empty() && c.loopOpen) {
    c.error = "loop without end";
    c.errorLine = c.loopLine;
  }
  if (c.error.empty()) return 1;
  if (error && errorSize)
    std::snprintf(error, errorSize, "%s (Line: %u): %s", name ? name : "script", static_cast<unsigned>(c.errorLine),
                  c.error.c_str());
  return 0;
}
