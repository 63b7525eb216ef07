// kt_drive_multi: drives several cars on the proving ground, each from its
// own control script, with car-to-car collisions, damage and the
// watchdogs, and prints each car's end state and the state hash.
//
//   kt_drive_multi [--wall Z] [--damage 0|1|2] [--seconds S]
//                  --car X,Z,HEADING[,ROLL],SCRIPT [--car ...]
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Source/g_Log.h"
#include "tools/drive/DriveMulti.h"

namespace {

// Exit status 2 marks a bad command line; failures after the arguments are parsed return 1.
int usage() {
  std::fprintf(stderr,
               "usage: kt_drive_multi [--wall Z] [--damage 0|1|2] [--seconds S]\n"
               "                      --car X,Z,HEADING[,ROLL],SCRIPT [--car ...]\n");
  return 2;
}

// Log hook: sends log lines to stderr, which keeps them apart from the result table on stdout.
// Empty lines are dropped.
int printLine(const char* line) {
  if (*line) std::fprintf(stderr, "%s\n", line);
  return 1;
}

// Accepts s when strtof consumes the whole string and the value lies between lo and hi, both
// included, so "1.5x" and "" are refused. The range is tested as "not inside" so that NaN, which
// fails both comparisons, is refused too. On failure *out is left as it was.
bool parseNumber(const std::string& s, float lo, float hi, float* out) {
  if (s.empty()) return false;
  char* end = nullptr;
  const float v = std::strtof(s.c_str(), &end);
  if (*end || !(v >= lo && v <= hi)) return false;
  *out = v;
  return true;
}

struct CarArg {
  float x = 0, z = 0, heading = 0, roll = 0;
  std::string script;
};

// Four parts mean ROLL was left out and five mean it stands before SCRIPT: "0,10,1.57,a.txt" keeps
// roll at 0. Every comma splits, so a script path cannot contain one. When this returns false, car
// may already be partly filled.
bool parseCar(const std::string& text, CarArg* car) {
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

}  // namespace

int main(int argc, char** argv) {
  log_SetHook(printLine);
  float wall = 0.0f, seconds = 0.0f, damage = 2.0f;
  std::vector<CarArg> specs;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // Every option takes a value, so an option in last place is a usage error; past this check
    // argv[++i] stays in range.
    if (i + 1 >= argc) return usage();
    const std::string v = argv[++i];
    if (a == "--wall") {
      if (!parseNumber(v, 0.0f, 100000.0f, &wall)) return usage();
    } else if (a == "--seconds") {
      if (!parseNumber(v, 0.0f, 3600.0f, &seconds)) return usage();
    } else if (a == "--damage") {
      if (!parseNumber(v, 0.0f, 2.0f, &damage)) return usage();
    } else if (a == "--car") {
      CarArg c;
      if (!parseCar(v, &c)) return usage();
      specs.push_back(c);
    } else {
      return usage();
    }
  }
  if (specs.empty()) return usage();

  // scripts[k] belongs to specs[k]. All of them are read and parsed before the track is built, so
  // a bad script ends the run before any car exists.
  std::vector<DRIVE_SCRIPT> scripts(specs.size());
  double longest = 0.0;
  for (size_t k = 0; k < specs.size(); ++k) {
    std::ifstream in(specs[k].script, std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "kt_drive_multi: cannot read %s\n", specs[k].script.c_str());
      return 1;
    }
    std::stringstream text;
    text << in.rdbuf();
    std::string error;
    if (!drive_ScriptParse(text.str(), &scripts[k], &error)) {
      std::fprintf(stderr, "kt_drive_multi: %s: %s\n", specs[k].script.c_str(), error.c_str());
      return 1;
    }
    if (scripts[k].endTime > longest) longest = scripts[k].endTime;
  }
  // Without --seconds, or with 0, the run lasts until the script that ends last: end times of 5
  // and 12 give 12 seconds for all cars.
  if (seconds <= 0.0f) seconds = static_cast<float>(longest);

  std::vector<uint8_t> image = drive_ProvingGround({1}, 400.0f, wall);
  WCOL_MAP* map = wcol_Init(image.data(), static_cast<uint32_t>(image.size()));
  if (!map) {
    std::fprintf(stderr, "kt_drive_multi: the track was refused\n");
    return 1;
  }
  const CAR_DATA data = multi_DemoCar();
  MULTI_RACE race;
  // damage was parsed as a float, and the cast drops a fraction: 1.5 runs as 1.
  multi_RaceInit(&race, map, static_cast<uint32_t>(damage));
  for (size_t k = 0; k < specs.size(); ++k) {
    MULTI_CAR* car = multi_CarAdd(&race, &data, CAR_HUMAN, specs[k].x, specs[k].z,
                                  specs[k].heading, scripts[k]);
    if (!car) {
      std::fprintf(stderr, "kt_drive_multi: car %zu could not be set up\n", k);
      wcol_Free(map);
      return 1;
    }
    // multi_CarAdd takes no roll, so a car with one is placed a second time, now with an explicit
    // height of 0.7. A ROLL of 0 is the same as none and keeps the placement from multi_CarAdd.
    if (specs[k].roll != 0.0f)
      multi_CarPlace(car, specs[k].x, 0.7f, specs[k].z, specs[k].heading, specs[k].roll);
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
  // Taken after the run and before the map is freed; comparing this line between two runs shows
  // whether they ended in the same state.
  std::printf("hash %016llx\n", static_cast<unsigned long long>(multi_StateHash(&race)));
  wcol_Free(map);
  return 0;
}
