// kt_drive: drives one car on the proving ground from a control script and
// prints speed, gear, engine speed and position per second and the state
// hash at the end; or drives several cars together, with car-to-car
// collisions, damage and the watchdogs, and prints each car's end state and
// the state hash.
//
//   kt_drive [--car N] [--tyre T] [--track LOCATION:NUMBER] SCRIPT
//   kt_drive [--car N] [--tyre T] [--surface N[,N...]] [--length M] [--wall Z] SCRIPT
//   kt_drive [--surface N[,N...]] [--length M] [--wall Z] [--damage 0|1|2] [--seconds S]
//            --racer X,Z,HEADING[,ROLL],SCRIPT [--racer ...]
// The cars and tracks are the main package's (found as every tool finds the
// demo data). The first form drives on a track, the second on the proving ground
// (a straight road with stretches of the given surfaces and an optional
// wall across it), the third puts one car per --racer on the proving ground
// at (X, Z), turned by HEADING (and ROLL about its length) in radians.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "PC/Source/Basic/ZPK310_PakFileHandler.h"
#include "PC/Source/Geo/WorldCollision.h"
#include "PC/Source/Main/main_Files.h"
#include "Source/g_Log.h"
#include "tools/common/DataRoot.h"
#include "tools/drive/DriveMulti.h"
#include "tools/drive/DriveRun.h"
#include "tools/drive/DriveTrack.h"
#include "tools/pack/PackTool.h"

namespace {

int usage() {
  std::fprintf(stderr,
               "usage: kt_drive [--car N] [--tyre 0..4] [--track LOCATION:NUMBER] SCRIPT\n"
               "       kt_drive [--car N] [--tyre 0..4] [--surface N[,N...]] [--length M]\n"
               "                [--wall Z] SCRIPT\n"
               "       kt_drive [--surface N[,N...]] [--length M] [--wall Z] [--damage 0|1|2]\n"
               "                [--seconds S] --racer X,Z,HEADING[,ROLL],SCRIPT [--racer ...]\n");
  return 2;
}

int printLine(const char* line) {
  if (*line) std::fprintf(stderr, "%s\n", line);
  return 1;
}

bool parseUnsigned(const char* s, unsigned long max, unsigned long* out) {
  char* end = nullptr;
  unsigned long v = std::strtoul(s, &end, 10);
  if (!*s || *end || v > max) return false;
  *out = v;
  return true;
}

bool parseNumber(const std::string& s, float lo, float hi, float* out) {
  if (s.empty()) return false;
  char* end = nullptr;
  const float v = std::strtof(s.c_str(), &end);
  if (*end || !(v >= lo && v <= hi)) return false;
  *out = v;
  return true;
}

// One car of the several-car mode: X,Z,HEADING[,ROLL],SCRIPT.
struct RacerArg {
  float x = 0, z = 0, heading = 0, roll = 0;
  std::string script;
};

bool parseRacer(const std::string& text, RacerArg* car) {
  std::vector<std::string> parts;
  std::stringstream list(text);
  std::string item;
  while (std::getline(list, item, ',')) parts.push_back(item);
  if (parts.size() != 4 && parts.size() != 5) return false;
  if (!parseNumber(parts[0], -1000.0f, 1000.0f, &car->x) ||
      !parseNumber(parts[1], -1000.0f, 100000.0f, &car->z) ||
      !parseNumber(parts[2], -10.0f, 10.0f, &car->heading))
    return false;
  if (parts.size() == 5 && !parseNumber(parts[3], -10.0f, 10.0f, &car->roll)) return false;
  car->script = parts.back();
  return !car->script.empty();
}

// Reads and parses a control script; 0 after a message.
int readScript(const std::string& path, DRIVE_SCRIPT* script) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "kt_drive: cannot read %s\n", path.c_str());
    return 0;
  }
  std::stringstream text;
  text << in.rdbuf();
  std::string error;
  if (!drive_ScriptParse(text.str(), script, &error)) {
    std::fprintf(stderr, "kt_drive: %s: %s\n", path.c_str(), error.c_str());
    return 0;
  }
  return 1;
}

// Several cars on the proving ground; the exit status of the program.
int driveRacers(const std::vector<RacerArg>& racers, const std::vector<uint8_t>& image, const CAR_DATA& data,
                uint32_t damage, float seconds) {
  std::vector<DRIVE_SCRIPT> scripts(racers.size());
  double longest = 0.0;
  for (size_t k = 0; k < racers.size(); ++k) {
    if (!readScript(racers[k].script, &scripts[k])) return 1;
    if (scripts[k].endTime > longest) longest = scripts[k].endTime;
  }
  if (seconds <= 0.0f) seconds = static_cast<float>(longest);
  WCOL_MAP* map = wcol_Init(image.data(), static_cast<uint32_t>(image.size()));
  if (!map) {
    std::fprintf(stderr, "kt_drive: the track was refused\n");
    return 1;
  }
  MULTI_RACE race;
  multi_RaceInit(&race, map, damage);
  for (size_t k = 0; k < racers.size(); ++k) {
    const RacerArg& r = racers[k];
    MULTI_CAR* car = multi_CarAdd(&race, &data, CAR_HUMAN, r.x, r.z, r.heading, scripts[k]);
    if (!car) {
      std::fprintf(stderr, "kt_drive: car %zu could not be set up\n", k);
      wcol_Free(map);
      return 1;
    }
    if (r.roll != 0.0f) multi_CarPlace(car, r.x, 0.7f, r.z, r.heading, r.roll);
  }
  multi_Run(&race, seconds);
  std::printf("%3s %9s %9s %9s %9s %6s %6s %7s %6s\n", "car", "x", "y", "z", "km/h", "dmg",
              "lights", "hits", "resets");
  for (size_t k = 0; k < race.cars.size(); ++k) {
    const MULTI_CAR& c = *race.cars[k];
    const GE_MATRIX* m = c.physics.body.matrix;
    const DAMAGE_BLOCK& d = c.area.damage;
    std::printf("%3zu %9.2f %9.2f %9.2f %9.2f %6x %6x %7.3f %6u\n", k, m->position[0],
                m->position[1], m->position[2], c.physics.speedKmh, d.flags, c.area.brokenMask,
                d.hits[0] + d.hits[1] + d.hits[2] + d.hits[3], c.resets);
  }
  std::printf("hash %016llx\n", static_cast<unsigned long long>(multi_StateHash(&race)));
  wcol_Free(map);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  log_SetHook(printLine);
  std::vector<uint32_t> surfaces{1};
  float length = 400.0f, wall = 0.0f;
  unsigned long carIndex = 0, tyre = 0;
  const std::string package = tool_DataPackage("", argv[0]);
  ZPK310_PakFileHandler pack;
  if (pack_Open(&pack, package.c_str(), true, nullptr) != PACK_OK) {
    std::fprintf(stderr, "kt_drive: cannot open %s (build the demo data first)\n", package.c_str());
    return 1;
  }
  main_Files.mainPack = &pack;
  std::string why;
  const std::vector<CAR_DATA> cars = drive_PackageCars(&why);
  if (cars.empty()) {
    std::fprintf(stderr, "kt_drive: %s: %s\n", package.c_str(), why.c_str());
    return 1;
  }
  const char* scriptPath = nullptr;
  uint32_t location = 0, trackNumber = 0;
  std::vector<RacerArg> racers;
  float damage = 2.0f, seconds = 0.0f;
  bool oneCarOnly = false;  // --car, --tyre or --track given
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if ((a == "--racer" || a == "--damage" || a == "--seconds") && i + 1 < argc) {
      const std::string v = argv[++i];
      if (a == "--racer") {
        RacerArg r;
        if (!parseRacer(v, &r)) return usage();
        racers.push_back(r);
      } else if (!parseNumber(v, 0.0f, a == "--damage" ? 2.0f : 3600.0f,
                              a == "--damage" ? &damage : &seconds)) {
        return usage();
      }
      continue;
    }
    if (a == "--track" || a == "--car" || a == "--tyre") oneCarOnly = true;
    if (a == "--track" && i + 1 < argc) {
      unsigned long loc = 0, num = 0;
      const std::string v = argv[++i];
      const size_t colon = v.find(':');
      if (colon == std::string::npos || !parseUnsigned(v.substr(0, colon).c_str(), 6, &loc) ||
          !parseUnsigned(v.substr(colon + 1).c_str(), 14, &num) || loc == 0)
        return usage();
      location = static_cast<uint32_t>(loc);
      trackNumber = static_cast<uint32_t>(num);
    } else if ((a == "--surface" || a == "--length" || a == "--wall" || a == "--car" ||
         a == "--tyre") && i + 1 < argc) {
      const char* v = argv[++i];
      if (a == "--surface") {
        surfaces.clear();
        std::stringstream list(v);
        std::string item;
        while (std::getline(list, item, ',')) {
          unsigned long s;
          if (!parseUnsigned(item.c_str(), 62, &s)) return usage();
          surfaces.push_back(static_cast<uint32_t>(s));
        }
        if (surfaces.empty()) return usage();
      } else if (a == "--length" || a == "--wall") {
        char* end = nullptr;
        float f = std::strtof(v, &end);
        if (!*v || *end || !(f >= 0.0f) || f > 100000.0f) return usage();
        (a == "--length" ? length : wall) = f;
      } else if (a == "--car") {
        if (!parseUnsigned(v, cars.size() - 1, &carIndex)) return usage();
      } else if (!parseUnsigned(v, 4, &tyre)) {
        return usage();
      }
    } else if (!scriptPath && a.rfind("--", 0) != 0) {
      scriptPath = argv[i];
    } else {
      return usage();
    }
  }
  if (!racers.empty()) {
    if (scriptPath || oneCarOnly) return usage();
    return driveRacers(racers, drive_ProvingGround(surfaces, length, wall), cars.front(),
                       static_cast<uint32_t>(damage), seconds);
  }
  if (!scriptPath) return usage();

  DRIVE_SCRIPT script;
  if (!readScript(scriptPath, &script)) return 1;

  DRIVE_START start{{0.0f, 0.7f, 0.0f}, 0.0f};
  WCOL_MAP* map = nullptr;
  if (location) {
    if (!drive_PackageTrack(location, trackNumber, &map, &start, &why)) {
      std::fprintf(stderr, "kt_drive: track %u:%u: %s\n", location, trackNumber, why.c_str());
      return 1;
    }
  } else {
    const std::vector<uint8_t> image = drive_ProvingGround(surfaces, length, wall);
    map = wcol_Init(image.data(), static_cast<uint32_t>(image.size()));
  }
  if (!map) {
    std::fprintf(stderr, "kt_drive: the track was refused\n");
    return 1;
  }
  const CAR_DATA& data = cars[carIndex];
  auto* car = new DRIVE_CAR;
  if (!drive_CarSetup(car, &data, map, static_cast<uint32_t>(tyre), script.transmission)) {
    std::fprintf(stderr, "kt_drive: the car could not be set up\n");
    delete car;
    wcol_Free(map);
    return 1;
  }
  drive_CarPlace(car, start.position[0], start.position[1], start.position[2], start.heading);
  std::vector<DRIVE_SAMPLE> samples;
  drive_Run(car, script, &samples);
  std::printf("%8s %9s %4s %7s %9s %9s %9s\n", "time", "km/h", "gear", "rpm", "x", "y", "z");
  for (const DRIVE_SAMPLE& s : samples)
    std::printf("%8.2f %9.2f %4u %7.0f %9.2f %9.2f %9.2f\n", s.time, s.speedKmh, s.gear, s.rpm,
                s.position[0], s.position[1], s.position[2]);
  std::printf("hash %016llx\n", static_cast<unsigned long long>(drive_StateHash(car)));
  delete car;
  wcol_Free(map);
  return 0;
}
