// kt_drive: drives one car on the proving ground from a control script and
// prints speed, gear, engine speed and position per second and the state
// hash at the end.
//
//   kt_drive [--car N] [--tyre T] [--track LOCATION:NUMBER] SCRIPT
//   kt_drive [--car N] [--tyre T] [--surface N[,N...]] [--length M] [--wall Z] SCRIPT
// The first form drives on a demo track, the second on the proving ground
// (a straight road with stretches of the given surfaces and an optional
// wall across it).
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Source/g_Log.h"
#include "tools/databuild/DemoDatabases.h"
#include "tools/drive/DriveRun.h"

namespace {

int usage() {
  std::fprintf(stderr,
               "usage: kt_drive [--car N] [--tyre 0..4] [--track LOCATION:NUMBER] SCRIPT\n"
               "       kt_drive [--car N] [--tyre 0..4] [--surface N[,N...]] [--length M]\n"
               "                [--wall Z] SCRIPT\n");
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

}  // namespace

int main(int argc, char** argv) {
  log_SetHook(printLine);
  std::vector<uint32_t> surfaces{1};
  float length = 400.0f, wall = 0.0f;
  unsigned long carIndex = 0, tyre = 0;
  const std::vector<CAR_DATA> cars = databuild_DemoCars();
  const char* scriptPath = nullptr;
  uint32_t location = 0, trackNumber = 0;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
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
  if (!scriptPath) return usage();

  std::ifstream in(scriptPath, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "kt_drive: cannot read %s\n", scriptPath);
    return 1;
  }
  std::stringstream text;
  text << in.rdbuf();
  DRIVE_SCRIPT script;
  std::string error;
  if (!drive_ScriptParse(text.str(), &script, &error)) {
    std::fprintf(stderr, "kt_drive: %s: %s\n", scriptPath, error.c_str());
    return 1;
  }

  std::vector<uint8_t> image;
  DRIVE_START start{{0.0f, 0.7f, 0.0f}, 0.0f};
  if (location) {
    TRACKGEN_ROAD road;
    if (!drive_DemoTrack(location, trackNumber, &road, &image, &start)) {
      std::fprintf(stderr, "kt_drive: no demo track %u:%u\n", location, trackNumber);
      return 1;
    }
  } else {
    image = drive_ProvingGround(surfaces, length, wall);
  }
  WCOL_MAP* map = wcol_Init(image.data(), static_cast<uint32_t>(image.size()));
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
