// Feeds arbitrary bytes to the script checker and, as the script file of a
// pass, to the interpreter with every command against a platform that
// loads the same text under every name: the run must end (the menus quit
// after a bounded number of screens and passes) without reading or writing
// outside the text or the event's tables.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Source/g_Log.h"
#include "Source/g_eventlogic.h"
#include "Source/g_main.h"
#include "Source/g_script_run.h"

int cd_PlayTrack(uint32_t, uint32_t) { return 1; }
int record_LoadAsTemporary(const char*) { return 1; }
int menu_RunList(uint32_t, const uint8_t*) { return 1; }

namespace {

std::vector<char> g_text;
uint32_t g_budget = 0;

// Every reported line spends from the budget; a spent budget quits, as
// the player's quit would.
int Spend(const char*) {
  if (++g_budget > 20000) game_Globals.flags |= GAME_FLAG_QUIT;
  return 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 16)) return 0;
  char error[256];
  script_Check(reinterpret_cast<const char*>(data), static_cast<uint32_t>(size), "FUZZ.SCR", error, sizeof error);

  g_text.assign(data, data + size);
  g_budget = 0;
  log_SetHook(Spend);
  EVENT_PLATFORM p{};
  p.scriptLoad = [](const char*, void** buffer, uint32_t* length) {
    char* copy = new char[g_text.size() + 1];
    std::memcpy(copy, g_text.data(), g_text.size());
    *buffer = copy;
    *length = static_cast<uint32_t>(g_text.size());
    return 1;
  };
  p.scriptFree = [](void* buffer) { delete[] static_cast<char*>(buffer); };
  p.menuRun = [](uint32_t) {
    Spend(nullptr);
    return 1;
  };
  event_PlatformSet(&p);
  game_GlobalsReset();
  script_Reset();
  if (script_Load("FUZZ.SCR")) {
    script_Push(script_State.buffer, script_State.bufferLength, script_State.bufferName);
    script_Run();
  }
  script_Reset();
  event_PlatformSet(nullptr);
  log_SetHook(nullptr);
  return 0;
}
