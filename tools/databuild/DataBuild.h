// The demo data builder: writes the main package "Data\KvollTrenbok.DTA"
// under a data root from a table of build steps (BuildSteps.cpp).
//
// Adding a step: write one source file tools/databuild/Step<Name>.cpp with a
// function `int databuild_Step<Name>(DATABUILD_CONTEXT* ctx)` that adds its
// files through databuild_AddFile / databuild_AddTga, and add one line to
// the table in BuildSteps.cpp (marked beside when it may run side by side
// with the other steps, see DATABUILD_STEP). Libraries the step needs are
// added with
//   set_property(GLOBAL APPEND PROPERTY KT_DATABUILD_DEPS <library>)
// in the step owner's own cmake area file.
//
// Every run gives the same bytes: each step draws from its own generator,
// seeded from the step's name, every file gets the same time stamp, and the
// package holds the files in table order however the steps were scheduled.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tools/databuild/PackageFile.h"

class ZPK310_PakFileHandler;
struct Image;

// The classic linear congruential generator with values 0 to 32767.
struct DATABUILD_RANDOM {
  uint32_t state = 1;
  void Seed(uint32_t seed) { state = seed; }
  uint32_t Next() {
    state = state * 1103515245u + 12345u;
    return (state >> 16) & 0x7FFF;
  }
  // Uniform in [low, high).
  float Range(float low, float high) { return low + (high - low) * static_cast<float>(Next()) / 32768.0f; }
  // Whole number in [low, high].
  int32_t Between(int32_t low, int32_t high) {
    return low + static_cast<int32_t>(Next() % static_cast<uint32_t>(high - low + 1));
  }
};

struct DATABUILD_CONTEXT {
  ZPK310_PakFileHandler* package;  // the main package being written
  // When set, the step's files are kept here in the order they were added
  // instead of being stored at once (steps run side by side; their files
  // go into the package in the order of the step table).
  std::vector<DATABUILD_PACKAGE_ENTRY>* held;
  std::string dataRoot;            // the folder that holds "Data/"
  DATABUILD_RANDOM random;         // reseeded for every step
  uint32_t fileTime;               // time stamp of every stored file
  const char* stepName;            // the step running, for messages
  uint32_t filesAdded;
  uint64_t bytesAdded;
};

// Stores one file in the main package under its game name (backslashes,
// e.g. "Data\Car\Cars.Bin"), or keeps a copy in held; flags as the
// package's WriteFileEx takes them (0: stored as it is). 1, or 0 after a
// report.
int databuild_AddFile(DATABUILD_CONTEXT* ctx, const char* name, const void* data, uint32_t size,
                      uint16_t flags = 0);
int databuild_AddFile(DATABUILD_CONTEXT* ctx, const char* name, const std::vector<uint8_t>& data,
                      uint16_t flags = 0);
// Encodes an image as a TGA file and stores it.
int databuild_AddTga(DATABUILD_CONTEXT* ctx, const char* name, const Image* image);

// Folder names of the game's paths: locations 1..6 ("england" ...) and track
// numbers 0..14 ("short", "medium", "long", "sbs", "st1".."st6",
// "extra1".."extra5"); none outside the ranges.
const char* databuild_LocationFolder(uint32_t location);
const char* databuild_TrackFolder(uint32_t trackNumber);

// Calls each(i) for every i below count on the builder's worker threads (as
// many as the machine has cores; KT_JOBS, when set, at most that many,
// shared with the steps running beside this one), and returns once every
// call has returned. The calls must not share state they change; the order
// in which they run is not fixed.
void databuild_ForEachParallel(size_t count, const std::function<void(size_t)>& each);

// One build step. Steps run one after another in table order, as their
// work may go through modules of the game that keep state of their own
// (the settings' folder maker, for one); a step marked beside calls nothing
// of that kind and runs side by side with the others from the start.
// after: the steps (names separated by commas, earlier in the table) whose
// files outside the main package this one reads; it starts once they have
// finished.
typedef int (*DATABUILD_STEP_FN)(DATABUILD_CONTEXT* ctx);
struct DATABUILD_STEP {
  const char* name;
  DATABUILD_STEP_FN run;
  bool beside = false;
  const char* after = nullptr;
};
extern const DATABUILD_STEP databuild_Steps[];
extern const uint32_t databuild_StepCount;

// Builds the package at <dataRoot>/Data/KvollTrenbok.DTA from every step, or
// only from the steps named in steps (a list ending with none; an unknown
// name fails). The steps run side by side as far as their marks and after
// lists allow; the package holds their files in the order of the step table
// whatever order they finish in, so its bytes are the same on any number
// of threads. Written under a temporary name and renamed over the old
// package once every step has succeeded. 1, or 0 after a report (the old
// package stays).
int databuild_Run(const char* dataRoot, const char* const* steps = nullptr);
// The same from a table of steps of the caller's.
int databuild_RunTable(const char* dataRoot, const DATABUILD_STEP* table, uint32_t count,
                       const char* const* steps = nullptr);
