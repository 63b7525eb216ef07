#include "tools/databuild/DataBuild.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <system_error>

#include "PC/Source/Basic/ZPK310_PakFileHandler.h"
#include "PC/Source/Draw/_tga.h"
#include "PC/Source/Main/main_Files.h"
#include "Source/g_Log.h"
#include "Source/g_Memory.h"
#include "tools/databuild/BuildFile.h"
#include "tools/databuild/BuildPool.h"
#include "tools/pack/PackTool.h"

namespace {

// 2026-01-01 00:00:00 UTC: every file of the demo package carries it.
constexpr uint32_t kFileTime = 1767225600u;

uint32_t nameSeed(const char* name) {
  uint32_t h = 2166136261u;  // FNV-1a
  for (const char* p = name; *p; ++p) h = (h ^ static_cast<uint8_t>(*p)) * 16777619u;
  return h;
}

}  // namespace

int databuild_AddFile(DATABUILD_CONTEXT* ctx, const char* name, const void* data, uint32_t size,
                      uint16_t flags) {
  if (ctx->held) {
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    ctx->held->push_back({name, std::vector<uint8_t>(bytes, bytes + size), flags});
    ++ctx->filesAdded;
    ctx->bytesAdded += size;
    return 1;
  }
  uint32_t result = ctx->package->WriteFileEx(name, data, size, flags | ZPK_WRITE_OVERWRITE, ctx->fileTime);
  if (result != ZPK_OK) {
    LOG_ERROR("databuild: couldn't store '", name, "'");
    return 0;
  }
  ++ctx->filesAdded;
  ctx->bytesAdded += size;
  return 1;
}

int databuild_AddFile(DATABUILD_CONTEXT* ctx, const char* name, const std::vector<uint8_t>& data,
                      uint16_t flags) {
  return databuild_AddFile(ctx, name, data.data(), static_cast<uint32_t>(data.size()), flags);
}

int databuild_AddTga(DATABUILD_CONTEXT* ctx, const char* name, const Image* image) {
  void* file = nullptr;
  uint32_t size = 0;
  if (!tga_Encode(image, nullptr, &file, &size)) {
    LOG_CALLED_BY();
    return 0;
  }
  int ok = databuild_AddFile(ctx, name, file, size);
  mem_Free(file);
  return ok;
}

void databuild_ForEachParallel(size_t count, const std::function<void(size_t)>& each) {
  buildpool_Run(count, each);
}

const char* databuild_LocationFolder(uint32_t location) {
  static const char* const kNames[] = {"england", "indonesia", "italy", "usa", "sweden", "grancanaria"};
  return location >= 1 && location <= 6 ? kNames[location - 1] : nullptr;
}

const char* databuild_TrackFolder(uint32_t trackNumber) {
  static const char* const kNames[] = {"short", "medium", "long",   "sbs",    "st1",
                                       "st2",   "st3",    "st4",    "st5",    "st6",
                                       "extra1", "extra2", "extra3", "extra4", "extra5"};
  return trackNumber < 15 ? kNames[trackNumber] : nullptr;
}

namespace {

bool stepChosen(const char* name, const char* const* steps) {
  if (!steps) return true;
  for (; *steps; ++steps)
    if (std::strcmp(*steps, name) == 0) return true;
  return false;
}

// Whether list (names separated by commas, or none) names name.
bool listNames(const char* list, const char* name) {
  const size_t length = std::strlen(name);
  for (const char* p = list; p && *p;) {
    const char* comma = std::strchr(p, ',');
    const size_t n = comma ? size_t(comma - p) : std::strlen(p);
    if (n == length && std::strncmp(p, name, n) == 0) return true;
    p = comma ? comma + 1 : p + n;
  }
  return false;
}

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// One step of a build: its own context (generator, counters) and the files
// it adds, kept until the steps before it in the table are in the package.
struct STEP_RUN {
  DATABUILD_CONTEXT ctx{};
  std::vector<DATABUILD_PACKAGE_ENTRY> held;
  bool chosen = false, started = false, finished = false, ok = false;
  double seconds = 0;
  int32_t previous = -1;  // the chosen step before it in the one-after-another chain
};

// Runs the chosen steps on the build's workers as their marks and after
// lists allow
// and stores their files in table order as each one's turn comes. Returns
// once no step runs any more (after a failure: once the running ones have
// stopped). True when every chosen step succeeded and all files are stored;
// *files and *bytes count them.
bool runSteps(const DATABUILD_STEP* table, uint32_t count, ZPK310_PakFileHandler* package, const char* dataRoot,
              const char* const* steps, uint32_t* files, uint64_t* bytes) {
  std::vector<STEP_RUN> runs(count);
  std::mutex lock;
  std::condition_variable changed;
  uint32_t running = 0;
  bool failed = false;
  int32_t chain = -1;
  for (uint32_t i = 0; i < count; ++i) {
    STEP_RUN& run = runs[i];
    run.chosen = stepChosen(table[i].name, steps);
    if (run.chosen && !table[i].beside) {
      run.previous = chain;
      chain = int32_t(i);
    }
    run.ctx.package = package;
    run.ctx.held = &run.held;
    run.ctx.dataRoot = dataRoot;
    run.ctx.fileTime = kFileTime;
    run.ctx.stepName = table[i].name;
    run.ctx.random.Seed(nameSeed(table[i].name));
  }
  // Under the lock: starts every step whose chosen predecessors are done.
  auto startReady = [&] {
    for (uint32_t i = 0; i < count && !failed; ++i) {
      STEP_RUN& run = runs[i];
      if (!run.chosen || run.started) continue;
      bool ready = run.previous < 0 || (runs[size_t(run.previous)].finished && runs[size_t(run.previous)].ok);
      for (uint32_t k = 0; k < count; ++k)
        if (runs[k].chosen && listNames(table[i].after, table[k].name))
          ready = ready && runs[k].finished && runs[k].ok;
      if (!ready) continue;
      run.started = true;
      ++running;
      buildpool_Start([&, i] {
        STEP_RUN& mine = runs[i];
        const auto started = std::chrono::steady_clock::now();
        const bool ok = table[i].run(&mine.ctx) != 0;
        const std::lock_guard<std::mutex> hold(lock);
        mine.seconds = secondsSince(started);
        mine.ok = ok;
        mine.finished = true;
        --running;
        changed.notify_all();
      });
    }
  };
  std::unique_lock<std::mutex> hold(lock);
  startReady();
  for (uint32_t next = 0; next < count && !failed; ++next) {
    STEP_RUN& run = runs[next];
    if (!run.chosen) continue;
    changed.wait(hold, [&] {
      startReady();
      return run.finished || (running == 0 && !run.started);
    });
    if (!run.finished || !run.ok) {
      LOG_ERROR("databuild: step failed: ", table[next].name, nullptr);
      failed = true;
      break;
    }
    // Only this thread touches a finished step's files.
    hold.unlock();
    for (const DATABUILD_PACKAGE_ENTRY& e : run.held)
      if (package->WriteFileEx(e.name.c_str(), e.data.data(), uint32_t(e.data.size()),
                               uint16_t(e.flags | ZPK_WRITE_OVERWRITE), kFileTime) != ZPK_OK) {
        LOG_ERROR("databuild: couldn't store '", e.name.c_str(), "'");
        failed = true;
        break;
      }
    if (!failed) {
      std::printf("  %-16s %u files  %.1f s\n", table[next].name, run.ctx.filesAdded, run.seconds);
      *files += run.ctx.filesAdded;
      *bytes += run.ctx.bytesAdded;
    }
    std::vector<DATABUILD_PACKAGE_ENTRY>().swap(run.held);
    hold.lock();
  }
  // Steps still running use runs and the package folder: wait for them.
  changed.wait(hold, [&] { return running == 0; });
  return !failed;
}

}  // namespace

int databuild_Run(const char* dataRoot, const char* const* steps) {
  return databuild_RunTable(dataRoot, databuild_Steps, databuild_StepCount, steps);
}

int databuild_RunTable(const char* dataRoot, const DATABUILD_STEP* table, uint32_t count, const char* const* steps) {
  namespace fs = std::filesystem;
  // The steps already keep every core busy, packages side by side: each
  // encoder stays on the thread that writes its file.
  ZPK310_FileHandler::SetProgramEncoderThreads(1);
  for (const char* const* s = steps; s && *s; ++s) {
    bool known = false;
    for (uint32_t i = 0; i < count; ++i) known = known || std::strcmp(table[i].name, *s) == 0;
    if (!known) {
      LOG_ERROR("databuild: no such step: ", *s, nullptr);
      return 0;
    }
  }
  for (uint32_t i = 0; i < count; ++i)
    for (uint32_t k = i; k < count; ++k)
      if (listNames(table[i].after, table[k].name)) {
        LOG_ERROR("databuild: a step must come after the steps it waits for: ", table[i].name, nullptr);
        return 0;
      }
  std::error_code ec;
  fs::path folder = fs::path(dataRoot) / "Data";
  fs::create_directories(folder, ec);
  if (ec) {
    LOG_ERROR("databuild: couldn't create '", folder.c_str(), "'");
    return 0;
  }
  const fs::path final = folder / "KvollTrenbok.DTA";
  const auto started = std::chrono::steady_clock::now();
  bool ran = false, built = false;  // failures inside the build report themselves
  const bool written = databuild_ReplaceFile(final.string(), [&](const char* temp) {
    ran = true;
    ZPK310_PakFileHandler package;
    if (pack_Create(temp, MAIN_PACK_NODES, stderr) != PACK_OK ||
        pack_Open(&package, temp, false, stderr) != PACK_OK || package.BeginBatch() != ZPK_OK) {
      LOG_ERROR("databuild: couldn't create the package '", temp, "'");
      return false;
    }
    uint32_t files = 0;
    uint64_t bytes = 0;
    if (!runSteps(table, count, &package, dataRoot, steps, &files, &bytes)) {
      package.EndBatch();
      return false;
    }
    if (package.EndBatch() != ZPK_OK) {
      LOG_ERROR("databuild: couldn't write the package '", temp, "'");
      return false;
    }
    std::printf("  %u files, %llu bytes\n", files, static_cast<unsigned long long>(bytes));
    built = true;
    return true;
  });
  if (!written) {
    if (built) LOG_ERROR("databuild: couldn't rename the package to '", final.c_str(), "'");
    if (!ran) LOG_ERROR("databuild: couldn't create the package beside '", final.c_str(), "'");
    return 0;
  }
  std::printf("  all steps in %.1f s on %zu threads\n", secondsSince(started), buildpool_Workers());
  return 1;
}
