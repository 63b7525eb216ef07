// Demo data: the event scripts under "Data\Scripts\": a single race, a
// championship season of stages across the six locations, a cup of circuit
// rounds, a head-to-head knockout on the two-lane tracks, the time-attack
// and attract demos, the closing script and the replay script. The events
// show the arrival scene at each location, the podium when the player has
// won, and the season's closing scene. Each is
// checked by the game's own script checker first: a script it refuses
// fails the build with the script's name and line.
#include <cstdio>
#include <string>

#include "Source/g_Log.h"
#include "Source/g_script_run.h"
#include "tools/databuild/DataBuild.h"

namespace {

// Points of the places 1 to 8.
#define POINTS "scores\t\t10 8 6 5 4 3 2 1\n"

// One championship stage: the arrival at the location, its special stage
// and the starting order, points by the stage time, the standings after it.
std::string Stage(const char* location, const char* track, const char* weather) {
  return std::string("location\t") + location + "\ntrack\t\t" + track + "\nweather\t\t" + weather +
         "\ncutscene\t1\nscreen\t\tlocation\nmenu\t\tstage\nmenu\t\tlineup1\nrace\nsort\t\tracetime\n" POINTS
         "sort\t\tscore\nmenu\t\tstandings1\n";
}

// One cup round: the arrival at the location, a circuit race of laps,
// points by race time.
std::string Round(const char* location, const char* track, int laps) {
  return std::string("location\t") + location + "\ntrack\t\t" + track + "\nlaps\t\t" + std::to_string(laps) +
         "\nreverse\t\trandom\ncutscene\t1\nscreen\t\tlocation\nmenu\t\tlineup1\nrace\nsort\t\tracetime\n" POINTS
         "sort\t\tscore\nmenu\t\tstandings1\n";
}

const std::string kSingleRace =
    "// A single race: the player's choice of track and car against the field.\n"
    "begin\t\tsingle\n"
    "aiplayers\tall\n"
    "menu\t\tlocation\n"
    "menu\t\tcar\n"
    "drivers\t\tautomatic\n"
    "cars\t\tdefault\n"
    "damage\t\ton\n"
    "prerace\t\tlineup\n"
    "postrace\ttimesrace bestlaprace\n"
    "screen\t\tlocation\n"
    "race\n"
    "sort\t\tracetime\n"
    "menu\t\tstandings1\n"
    "end\n";

std::string Championship() {
  std::string s =
      "// Championship: a season of special stages across the six locations.\n"
      "begin\t\tchampionship\n"
      "randomize\n"
      "aiplayers\tall\n"
      "drivers\t\t8\n"
      "cars\t\tdefault\n"
      "laps\t\t1\n"
      "damage\t\tpreserve\n"
      "restart\t\toff\n"
      "postrace\ttimesrace\n"
      "reset\t\tscores times wins\n";
  s += Stage("england", "st1", "day");
  s += Stage("indonesia", "st2", "weather");
  s += Stage("italy", "st3", "day");
  s += Stage("usa", "st4", "special");
  s += Stage("sweden", "st5", "night");
  s += Stage("grancanaria", "st1", "day");
  // The season's closing scene: the champion (first after the sort) on the
  // podium of the last location.
  s += "menu\t\tstandings3\n"
       "cutscene\t12\n"
       "goto\t\twon winnerbyscorehuman\n"
       "end\n"
       "won:\n"
       "goto\t\tlevel\n"
       "level0:\nlevel1:\n"
       "unlock\t\tktc 1\nmenu\t\ttrophy\nend\n"
       "level2:\nlevel3:\n"
       "unlock\t\tktc 2\nmenu\t\ttrophy\nend\n"
       "level4:\n"
       "unlock\t\tktc 3\nmenu\t\ttrophy\nend\n";
  return s;
}

std::string Cup() {
  std::string s =
      "// Cup: three circuit rounds; points by race position, the best total wins.\n"
      "begin\t\tcup\n"
      "randomize\n"
      "aiplayers\tall\n"
      "drivers\t\t8\n"
      "cars\t\tdefault\n"
      "damage\t\ton\n"
      "prerace\t\tlineup\n"
      "postrace\ttimesrace\n";
  s += Round("sweden", "short", 3);
  s += Round("italy", "medium", 2);
  s += Round("usa", "long", 2);
  s += "menu\t\tstandings3\n"
       "goto\t\twon winnerbyscorehuman\n"
       "end\n"
       "won:\n"
       "cutscene\t2\n"
       "unlock\t\tktcc 3\n"
       "menu\t\ttrophy\n"
       "end\n";
  return s;
}

const std::string kHeadToHead =
    "// Head to head: a knockout on the two-lane track, best of three each heat.\n"
    "begin\t\theadtohead\n"
    "randomize\n"
    "aiplayers\tall\n"
    "location\tgrancanaria\n"
    "track\t\tsbs\n"
    "laps\t\t1\n"
    "drivers\t\t8\n"
    "cars\t\tdefault\n"
    "split\t\tkeep\n"
    "split\t\tkeep\n"
    "prerace\t\tladder\n"
    "gosub\t\theat\n"
    "join\t\tdelete winners best\n"
    "location\tengland\n"
    "gosub\t\theat\n"
    "join\t\tdelete winners best\n"
    "location\tsweden\n"
    "gosub\t\theat\n"
    "menu\t\tstandings3\n"
    "goto\t\twon winnerbyracehuman\n"
    "end\n"
    "won:\n"
    "cutscene\t2\n"
    "unlock\t\tktt 3\n"
    "menu\t\ttrophy\n"
    "end\n"
    "\n"
    "// Each pair races twice, lanes swapped; a pair still level races once more.\n"
    "heat:\n"
    "reset\t\twins\n"
    "thaw\n"
    "side\t\trandom\n"
    "screen\t\tlocation\n"
    "menu\t\tladder1\n"
    "race\n"
    "side\t\tswap\n"
    "race\n"
    "freeze\t\twinnerbyrace\n"
    "side\t\tswap\n"
    "race\n"
    "thaw\n"
    "sort\t\twins\n"
    "return\n";

const std::string kTimeAttack =
    "// Time attack: one driver against the clock on a stage.\n"
    "begin\t\ttimeattack\n"
    "aiplayers\tall\n"
    "menu\t\tlocation\n"
    "menu\t\tcar\n"
    "drivers\t\t1\n"
    "ghost\t\ton\n"
    "laps\t\t1\n"
    "screen\t\tlocation\n"
    "race\n"
    "menu\t\tstage\n"
    "end\n";

const std::string kQuickRace =
    "// The main menu's quick race: the player against three computer drivers\n"
    "// on a special stage of a random location, with the menu before the race\n"
    "// (race, standings, ladder, leave) and the standings after it.\n"
    "begin\t\tquickrace\n"
    "level\t\t2\n"
    "aiplayers\tall\n"
    "drivers\t\t4\n"
    "cars\t\tdefault\n"
    "laps\t\t1\n"
    "damage\t\ton\n"
    "postrace\ttimesrace bestlaprace\n"
    "location\trandom\n"
    "track\t\tst1\n"
    "weather\t\trandom\n"
    "menu\t\tdvlimwos\n"
    "screen\t\tlocation\n"
    "race\n"
    "sort\t\tracetime\n"
    "menu\t\tstandings1\n"
    "end\n";

const std::string kExtro =
    "// The closing: everything released, the closing movie.\n"
    "extro\n"
    "end\n";

const std::string kReplay =
    "// The replay of the last race (the temporary replay).\n"
    "replay\n"
    "end\n";

}  // namespace

int databuild_StepScripts(DATABUILD_CONTEXT* ctx) {
  const std::pair<const char*, std::string> scripts[] = {
      {"SR.SCR", kSingleRace},   {"SR_KTC.SCR", Championship()}, {"SR_KTCC.SCR", Cup()},
      {"SR_KTT.SCR", kHeadToHead}, {"TADEMO.SCR", kTimeAttack},  {"DVLDEMO.SCR", kQuickRace},
      {"EXTRO.SCR", kExtro},     {"REPLAY.SCR", kReplay}};
  for (const auto& [name, text] : scripts) {
    char error[256];
    if (!script_Check(text.data(), static_cast<uint32_t>(text.size()), name, error, sizeof error)) {
      LOG_ERROR("databuild: script refused: ", error, nullptr);
      return 0;
    }
    const std::string path = std::string("Data\\Scripts\\") + name;
    if (!databuild_AddFile(ctx, path.c_str(), text.data(), static_cast<uint32_t>(text.size()))) return 0;
  }
  return 1;
}
