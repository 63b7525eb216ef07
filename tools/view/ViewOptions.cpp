// kt_view's command line: one table of options, each with its handler.
#include "tools/view/ViewOptions.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace {

// The index is the light's number: Light returns it and view_LightName looks names up by it, so
// the order must hold. "weather" and "1" both give 1.
const char* const kLights[] = {"Day", "Weather", "Special", "Night"};

// Takes a whole decimal number from low to high inclusive. Text such as "12x" fails because strtol
// stops before its end, and empty text fails the first test. A number too large for long comes
// back clamped, which the callers' ranges refuse. *out is written only on success.
bool Number(const char* text, long low, long high, long* out) {
  char* end = nullptr;
  const long v = std::strtol(text, &end, 10);
  if (!text[0] || !end || *end || v < low || v > high) return false;
  *out = v;
  return true;
}

// Names are tried first, in any letter case, then the numbers 0 to 3.
bool Light(const char* text, uint32_t* out) {
  for (uint32_t i = 0; i < 4; ++i)
    if (strcasecmp(text, kLights[i]) == 0) return *out = i, true;
  long v = 0;
  if (!Number(text, 0, 3, &v)) return false;
  *out = uint32_t(v);
  return true;
}

// An option: its name, whether it takes a value, and what it sets.
struct OPTION {
  const char* name;
  bool value;
  // Returns false to refuse the value; an option without a value is handed "".
  bool (*set)(VIEW_OPTIONS* o, const char* value);
};

// The lambdas capture nothing, so they convert to plain function pointers. A handler may store a
// value before refusing it: "--views 3" passes the range 1 to 4, is stored, and then fails.
const OPTION kOptions[] = {
    {"--track", true, [](VIEW_OPTIONS* o, const char* v) { return Number(v, 0, 998, &o->track); }},
    {"--light", true, [](VIEW_OPTIONS* o, const char* v) { return Light(v, &o->light); }},
    {"--views", true,
     [](VIEW_OPTIONS* o, const char* v) { return Number(v, 1, 4, &o->views) && o->views != 3; }},
    {"--frames", true, [](VIEW_OPTIONS* o, const char* v) { return Number(v, 1, 1000000, &o->frames); }},
    {"--out", true, [](VIEW_OPTIONS* o, const char* v) { return o->out = v, v[0] != 0; }},
    {"--data", true, [](VIEW_OPTIONS* o, const char* v) { return o->data = v, v[0] != 0; }},
    {"--record", true, [](VIEW_OPTIONS* o, const char* v) { return o->record = v, v[0] != 0; }},
    {"--width", true, [](VIEW_OPTIONS* o, const char* v) { return Number(v, 64, 4096, &o->width); }},
    {"--height", true, [](VIEW_OPTIONS* o, const char* v) { return Number(v, 48, 4096, &o->height); }},
    {"--depth", true,
     [](VIEW_OPTIONS* o, const char* v) { return Number(v, 16, 32, &o->depth) && (o->depth == 16 || o->depth == 32); }},
    {"--window", false, [](VIEW_OPTIONS* o, const char*) { return o->window = true; }},
    {"--list", false, [](VIEW_OPTIONS* o, const char*) { return o->list = true; }},
    {"--car", true, [](VIEW_OPTIONS* o, const char* v) { return Number(v, 0, 99, &o->car); }},
    {"--colour", true, [](VIEW_OPTIONS* o, const char* v) { return Number(v, 0, 25, &o->colour); }},
    {"--particles", false, [](VIEW_OPTIONS* o, const char*) { return o->particles = true; }},
    {"--skid", false, [](VIEW_OPTIONS* o, const char*) { return o->skid = true; }},
    {"--verbose", false, [](VIEW_OPTIONS* o, const char*) { return o->verbose = true; }},
};

// Returns the usage exit code, so callers can print and leave in one statement.
int Usage() {
  std::fprintf(stderr,
               "usage: kt_view [--track N] [--light 0..3|Day|Weather|Special|Night] [--views 1|2|4]\n"
               "               [--particles] [--skid] [--frames N --out frame.tga] [--window]\n"
               "               [--width W --height H] [--depth 16|32] [--data DIR] [--list [--car C [--colour K]]] [--record FILE] [--verbose]\n");
  return 2;
}

}  // namespace

// Stops at the first bad argument, leaving the options before it already set in o. A repeated
// option overwrites its earlier value.
int view_ParseOptions(int argc, char** argv, VIEW_OPTIONS* o) {
  for (int i = 1; i < argc; ++i) {
    // The comma drops Usage's 2, so help exits with 1.
    if (!std::strcmp(argv[i], "--help")) return Usage(), 1;
    const OPTION* found = nullptr;
    for (const OPTION& k : kOptions)
      if (!std::strcmp(argv[i], k.name)) found = &k;
    if (!found) {
      std::fprintf(stderr, "kt_view: unknown option %s\n", argv[i]);
      return Usage();
    }
    const char* value = "";
    if (found->value) {
      if (i + 1 >= argc) return Usage();
      // Stepping i here keeps the loop from reading the value as an option.
      value = argv[++i];
    }
    if (!found->set(o, value)) {
      std::fprintf(stderr, "kt_view: bad value for %s: '%s'\n", found->name, value);
      return Usage();
    }
  }
  // Tested after the loop, so the order of the two options does not matter.
  if (o->particles && o->skid) {
    std::fprintf(stderr, "kt_view: --particles and --skid are two separate scenes\n");
    return Usage();
  }
  // Headless: the frame to write defaults to the second (the first shown).
  if (!o->out.empty() && o->frames < 0) o->frames = 2;
  return 0;
}

const char* view_LightName(uint32_t light) { return light < 4 ? kLights[light] : "?"; }
