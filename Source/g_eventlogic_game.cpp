// The game's services as the event platform.
#include "Source/g_eventlogic_game.h"

#include "PC/Source/Game/game_Race.h"
#include "Source/g_audio.h"
#include "Source/g_gamelogic_runload.h"
#include "Source/g_menu.h"
#include "Source/g_record.h"
#include "Source/g_replay.h"
#include "Source/g_script_run.h"
#include "Source/g_view.h"

namespace {

int ScriptLoad(const char* name, void** buffer, uint32_t* size) { return game_ScriptLoadPlatform(name, buffer, size); }
void ScriptFree(void* buffer) { game_ScriptFreePlatform(&buffer); }
int ViewBegin() { return view_Init(&view_Main) && view_Activate(&view_Main); }
void ViewEnd() {
  if (view_ActiveGet() == &view_Main) view_Deactivate();
  view_Clear(&view_Main);
}
void LeaveScreen() { menu_LeaveScreen(); }
// A menu run hands the script's menu result to the screens and takes back
// what they chose (the main menu's mode, the attract timeout's demo).
int MenuRun(uint32_t screen) {
  menu_Globals.mode = event_MenuResult;
  const int ok = menu_Run(screen);
  event_MenuResult = menu_Globals.mode;
  return ok;
}

}  // namespace

EVENT_PLATFORM event_PlatformGame() {
  EVENT_PLATFORM p{};
  p.audioInit = audio_Init;
  p.audioExit = audio_Exit;
  p.viewBegin = ViewBegin;
  p.viewEnd = ViewEnd;
  p.scriptLoad = ScriptLoad;
  p.scriptFree = ScriptFree;
  p.menuInit = menu_Init;
  p.menuRun = MenuRun;
  p.menuShutdown = menu_Shutdown;
  p.menuLeaveScreen = LeaveScreen;
  p.menuRunList = menu_RunList;
  p.recordLoadAsTemporary = record_LoadAsTemporary;
  p.replayLoadHeader = replay_LoadHeader;
  // The race with humans and the demo race through the race loader.
  p.raceRun = game_RaceLoad;
  p.raceResourcesFree = game_RaceLoadedFree;
  p.carsLoad = game_RaceCarsLoad;
  p.carsFree = game_RaceCarsFree;
  return p;
}

int event_RaceComputedTimes() {
  for (uint32_t i = 0; i < event_State.raceCars && i < EVENT_RACE_CARS_MAX; ++i) {
    EVENT_RACE_CAR& c = event_RaceCars[i];
    c.finished = 1;
    c.raceTime = c.stageTime * 100;
  }
  event_FinishTimesRecord();
  return 1;
}

EVENT_PLATFORM event_PlatformGameHeadless(int (*menuRun)(uint32_t screen), uint32_t (*timeSeconds)()) {
  EVENT_PLATFORM p = event_PlatformGame();
  p.viewBegin = nullptr;
  p.viewEnd = nullptr;
  p.audioInit = nullptr;
  p.audioExit = nullptr;
  p.menuInit = nullptr;
  p.menuShutdown = nullptr;
  p.menuLeaveScreen = nullptr;
  p.menuRun = menuRun;
  p.raceRun = event_RaceComputedTimes;
  p.replayLoadHeader = nullptr;
  p.timeSeconds = timeSeconds;
  return p;
}
