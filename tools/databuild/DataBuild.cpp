#include "tools/databuild/DataBuild.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <thread>

#include "PC/Source/Basic/ZPK310_PakFileHandler.h"
#include "PC/Source/Draw/_tga.h"
#include "PC/Source/Main/main_Files.h"
#include "Source/g_Log.h"
#include "Source/g_Memory.h"
#include "tools/databuild/BuildFile.h"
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
  size_t threads = std::max<size_t>(1, std::thread::hardware_concurrency());
  if (const char* jobs = std::getenv("KT_JOBS")) {
    const long limit = std::strtol(jobs, nullptr, 10);
    if (limit >= 1) threads = std::min(threads, static_cast<size_t>(limit));
  }
  threads = std::min(threads, count);
  std::atomic<size_t> next{0};
  auto work = [&] {
    for (size_t i = next++; i < count; i = next++) each(i);
  };
  std::vector<std::thread> pool;
  for (size_t t = 1; t < threads; ++t) pool.emplace_back(work);
  work();
  for (std::thread& t : pool) t.join();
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

}  // namespace

int databuild_Run(const char* dataRoot, const char* const* steps) {
  namespace fs = std::filesystem;
  for (const char* const* s = steps; s && *s; ++s) {
    bool known = false;
    for (uint32_t i = 0; i < databuild_StepCount; ++i) known = known || std::strcmp(databuild_Steps[i].name, *s) == 0;
    if (!known) {
      LOG_ERROR("databuild: no such step: ", *s, nullptr);
      return 0;
    }
  }
  std::error_code ec;
  fs::path folder = fs::path(dataRoot) / "Data";
  fs::create_directories(folder, ec);
  if (ec) {
    LOG_ERROR("databuild: couldn't create '", folder.c_str(), "'");
    return 0;
  }
  const fs::path final = folder / "KvollTrenbok.DTA";
  bool ran = false, built = false;  // failures inside the build report themselves
  const bool written = databuild_ReplaceFile(final.string(), [&](const char* temp) {
    ran = true;
    ZPK310_PakFileHandler package;
    if (pack_Create(temp, MAIN_PACK_NODES, stderr) != PACK_OK ||
        pack_Open(&package, temp, false, stderr) != PACK_OK || package.BeginBatch() != ZPK_OK) {
      LOG_ERROR("databuild: couldn't create the package '", temp, "'");
      return false;
    }
    DATABUILD_CONTEXT ctx{};
    ctx.package = &package;
    ctx.dataRoot = dataRoot;
    ctx.fileTime = kFileTime;
    for (uint32_t i = 0; i < databuild_StepCount; ++i) {
      const DATABUILD_STEP& step = databuild_Steps[i];
      if (!stepChosen(step.name, steps)) continue;
      ctx.stepName = step.name;
      ctx.random.Seed(nameSeed(step.name));
      uint32_t filesBefore = ctx.filesAdded;
      const auto started = std::chrono::steady_clock::now();
      if (!step.run(&ctx)) {
        LOG_ERROR("databuild: step failed: ", step.name, nullptr);
        package.EndBatch();
        return false;
      }
      const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
      std::printf("  %-16s %u files  %.1f s\n", step.name, ctx.filesAdded - filesBefore, seconds);
    }
    if (package.EndBatch() != ZPK_OK) {
      LOG_ERROR("databuild: couldn't write the package '", temp, "'");
      return false;
    }
    std::printf("  %u files, %llu bytes\n", ctx.filesAdded, static_cast<unsigned long long>(ctx.bytesAdded));
    built = true;
    return true;
  });
  if (!written) {
    if (built) LOG_ERROR("databuild: couldn't rename the package to '", final.c_str(), "'");
    if (!ran) LOG_ERROR("databuild: couldn't create the package beside '", final.c_str(), "'");
    return 0;
  }
  return 1;
}
