// kt_event: runs an event script of the demo data headless through the
// game's own main function and script loop, and prints the standings each
// time the event shows a standings screen.
//
//   kt_event [--data PACKAGE] [--seed N] [--fresh-settings] [--verbose] SCRIPT [game switches...]
//
// SCRIPT is a name under "Data\Scripts\" ("SR_KTC.SCR" the championship,
// "SR_KTCC.SCR" the cup, "SR_KTT.SCR" the head-to-head knockout). The
// drivers are all computer drivers; the menus are answered by skipping
// them (the standings screens print the table instead), races of computer
// drivers are resolved by the event logic's simulated times, and demo races
// by the null race (every car finishes in its computed time). --seed fixes
// the event's random draws ("randomize" reads it as the time); without it
// the draws follow the clock. --fresh-settings runs with a settings store
// of its own, removed at the end, so the player's settings stay untouched.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "PC/Source/Basic/ZPK310_PakFileHandler.h"
#include "PC/Source/Game/game_Race.h"
#include "PC/Source/Main/main_Databases.h"
#include "PC/Source/Main/main_Files.h"
#include "Source/g_Log.h"
#include "Source/g_eventlogic.h"
#include "Source/g_eventlogic_game.h"
#include "Source/g_main.h"
#include "Source/g_record.h"
#include "Source/g_script_run.h"
#include "tools/pack/PackTool.h"
#include "tools/race/RaceRun.h"

// The CD as the headless run has it: none.
int cd_PlayTrack(uint32_t, uint32_t) { return 1; }

namespace {

uint32_t g_seed = 0;
bool g_seeded = false;

const char* DriverName(const EVENT_DRIVER* d, char* buffer, size_t size) {
  if (script_IsHuman(d)) {
    std::snprintf(buffer, size, "Player %u", d->driverId - EVENT_DRIVER_HUMAN + 1);
    return buffer;
  }
  return script_DriverFromIDGet(d->driverId)->name;
}

std::string Time(uint32_t hundredths) {
  if (hundredths == EVENT_TIME_NONE) return "-";
  char b[32];
  std::snprintf(b, sizeof b, "%u:%02u.%02u", hundredths / 6000, hundredths / 100 % 60, hundredths % 100);
  return b;
}

void PrintStandings(uint32_t screen) {
  const char* location = game_LocationName(event_State.location);
  const char* track = game_TrackName(event_State.track);
  std::printf("standings %u after %u races (last: %s, %s)\n", screen - 15, event_State.racesRun,
              location ? location : "?", track ? track : "?");
  std::printf("pos driver               score wins starts total      last\n");
  char name[32];
  for (uint32_t k = 0; k < event_State.drivers && k < EVENT_DRIVERS; ++k) {
    const EVENT_DRIVER* d = event_State.slots[k];
    if (!d) continue;
    std::printf("%-3u %-20s %5u %4u %6u %-10s %s\n", k + 1, DriverName(d, name, sizeof name), d->score, d->wins,
                d->starts, Time(d->totalTime).c_str(), Time(d->lastTime).c_str());
  }
  std::fflush(stdout);
}

int MenuRun(uint32_t screen) {
  if (screen >= 16 && screen <= 19) PrintStandings(screen);
  return 1;
}

uint32_t TimeSeconds() { return g_seeded ? g_seed : static_cast<uint32_t>(std::time(nullptr)); }

// The game's messages: errors and warnings on the error output, the rest
// only with --verbose.
bool g_verbose = false;
int LogLine(const char* line) {
  if (g_verbose || std::strstr(line, "Error!!") || std::strstr(line, "Warning!")) std::fprintf(stderr, "%s\n", line);
  return 1;
}

int usage() {
  std::fprintf(stderr, "usage: kt_event [--data PACKAGE] [--seed N] [--fresh-settings] [--verbose] SCRIPT [game switches...]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string package = racerun_DefaultPackage();
  std::string script;
  bool fresh = false;
  std::vector<std::string> passed;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--data" && i + 1 < argc) package = argv[++i];
    else if (a == "--seed" && i + 1 < argc) g_seed = static_cast<uint32_t>(std::strtoul(argv[++i], nullptr, 10)), g_seeded = true;
    else if (a == "--fresh-settings") fresh = true;
    else if (a == "--verbose") g_verbose = true;
    else if (a == "--help" || a == "-h") return usage();
    else if (script.empty() && a[0] != '-') script = a;
    else passed.push_back(a);
  }
  if (script.empty()) return usage();

  namespace fs = std::filesystem;
  fs::path settings;
  if (fresh) {
    std::string pattern = (fs::temp_directory_path() / "kt_event-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
      std::fprintf(stderr, "kt_event: cannot make a settings folder\n");
      return 1;
    }
    settings = pattern;
    setenv("XDG_CONFIG_HOME", settings.c_str(), 1);
  }

  log_SetHook(LogLine);
  ZPK310_PakFileHandler pack;
  if (pack_Open(&pack, package.c_str(), true, stderr) != PACK_OK) {
    std::fprintf(stderr, "kt_event: can't open the data package %s\n", package.c_str());
    return 1;
  }
  main_Files.mainPack = &pack;
  if (!main_LoadGameDatabases()) {
    std::fprintf(stderr, "kt_event: the package's databases are refused\n");
    return 1;
  }
  game_Globals.databases = &main_Databases;

  // The game's own services, with null drivers for sound, menus and races.
  EVENT_PLATFORM platform = event_PlatformGameHeadless(MenuRun, TimeSeconds);
  event_PlatformSet(&platform);

  std::vector<std::string> words = {"-nointro", "-script", script};
  words.insert(words.end(), passed.begin(), passed.end());
  std::vector<char*> args;
  for (std::string& w : words) args.push_back(w.data());
  args.push_back(nullptr);
  const int32_t result = game_Main(static_cast<int32_t>(words.size()), args.data());
  std::printf("%s: %s\n", script.c_str(), result == 0 ? "event over" : "event failed");

  event_PlatformSet(nullptr);
  main_FreeDatabases();
  main_Files.mainPack = nullptr;
  log_SetHook(nullptr);
  if (fresh) fs::remove_all(settings);
  return result == 0 ? 0 : 1;
}
