// Package open and path lookup on a 4096-node package of 4000 files in 40
// folders (stored in balanced order, as the data builder does). A lookup is
// set against std::map::find of the same upper-case path, which does the
// same job. An open reads the directory and checks every node; it is set
// against reading the same bytes with std::ifstream (target: at most twice
// that), and printed beside the check alone on the image in memory and the
// heap allocations of each. Every figure is the median of the repetitions.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "PC/Source/Basic/ZPK310_PakFileHandler.h"
#include "tools/pack/PackTool.h"
#include "bench/support/AllocationCount.h"
#include "bench/support/RatioReporter.h"

namespace {

struct Fixture {
  std::string path;
  std::vector<std::string> names;  // as a caller spells them
  std::map<std::string, uint32_t> model;

  Fixture() {
    const auto folder = std::filesystem::temp_directory_path() / "kt_bench_package";
    std::filesystem::create_directories(folder);
    path = (folder / "bench.pkx").string();
    std::filesystem::remove(path);
    std::vector<PACK_ITEM> items;
    for (int d = 0; d < 40; ++d)
      for (int f = 0; f < 100; ++f) {
        char name[64];
        std::snprintf(name, sizeof name, "Data\\Location%02d\\Track%03d.bin", d, f);
        names.push_back(name);
      }
    for (const std::string& n : names) {
      items.push_back({n.c_str(), n.data(), uint32_t(n.size()), 0});
      std::string upper = n;
      ZPK310_FileHandler::NameToUpper(upper.data());
      model[upper] = uint32_t(n.size());
    }
    pack_Create(path.c_str(), 4096, stderr);
    ZPK310_PakFileHandler p;
    if (pack_Open(&p, path.c_str(), false, stderr) == PACK_OK)
      pack_AddItems(&p, items.data(), uint32_t(items.size()), stderr);
  }
};

const Fixture& fixture() {
  static const Fixture f;
  return f;
}

// Heap allocations per iteration of the timed loops, the last run's.
double g_openAllocations = -1, g_checkAllocations = -1;

void BM_PackageOpen(benchmark::State& state) {
  const Fixture& f = fixture();
  const uint64_t before = g_allocations.load();
  for (auto _ : state) {
    ZPK310_PakFileHandler p;
    if (p.Init(f.path.c_str(), 0, 1, 4096) != ZPK_OK) state.SkipWithError("open failed");
    benchmark::DoNotOptimize(p.Directory().Header());
  }
  g_openAllocations = double(g_allocations.load() - before) / double(state.iterations());
}
BENCHMARK(BM_PackageOpen)->Unit(benchmark::kMicrosecond);

void BM_DirectoryRead_Ifstream(benchmark::State& state) {
  const Fixture& f = fixture();
  const size_t size = pkx_DirectorySize(4096);
  std::vector<char> bytes(size);
  for (auto _ : state) {
    std::ifstream in(f.path, std::ios::binary);
    in.read(bytes.data(), std::streamsize(size));
    benchmark::DoNotOptimize(bytes.data());
  }
}
BENCHMARK(BM_DirectoryRead_Ifstream)->Unit(benchmark::kMicrosecond);

// The check of an open alone: the image already in memory.
void BM_PackageCheck(benchmark::State& state) {
  const Fixture& f = fixture();
  const size_t size = pkx_DirectorySize(4096);
  std::vector<uint8_t> image(size);
  std::ifstream(f.path, std::ios::binary).read(reinterpret_cast<char*>(image.data()), std::streamsize(size));
  const uint64_t fileSize = std::filesystem::file_size(f.path);
  const uint64_t before = g_allocations.load();
  for (auto _ : state) {
    ZPK310_PakDirectory d;
    if (!d.Attach(image.data(), uint32_t(size), fileSize)) state.SkipWithError("check failed");
    benchmark::DoNotOptimize(d.Header());
  }
  g_checkAllocations = double(g_allocations.load() - before) / double(state.iterations());
}
BENCHMARK(BM_PackageCheck)->Unit(benchmark::kMicrosecond);

void BM_PathLookup(benchmark::State& state) {
  const Fixture& f = fixture();
  ZPK310_PakFileHandler p;
  if (p.Init(f.path.c_str(), 0, 1, 4096) != ZPK_OK) state.SkipWithError("open failed");
  size_t i = 0;
  for (auto _ : state) {
    uint32_t size = 0;
    if (p.GetFileSize(f.names[i].c_str(), &size, 0) != ZPK_OK) state.SkipWithError("missing");
    benchmark::DoNotOptimize(size);
    if (++i == f.names.size()) i = 0;
  }
}
BENCHMARK(BM_PathLookup);

void BM_PathLookup_Map(benchmark::State& state) {
  const Fixture& f = fixture();
  size_t i = 0;
  for (auto _ : state) {
    // The same work a caller's name needs: an upper-case copy, then the find.
    std::string upper = f.names[i];
    ZPK310_FileHandler::NameToUpper(upper.data());
    auto it = f.model.find(upper);
    benchmark::DoNotOptimize(it);
    if (++i == f.names.size()) i = 0;
  }
}
BENCHMARK(BM_PathLookup_Map);

}  // namespace

int main(int argc, char** argv) {
  mem_SetSystem(&kCounted);
  RatioReporter reporter;
  if (!reporter.RunAll(&argc, argv)) return 1;

  std::printf("\nPackage of 4096 nodes, 4000 files; medians of %d runs each\n",
              reporter.repetitions("BM_PackageOpen"));
  const double open = reporter.ns("BM_PackageOpen"), check = reporter.ns("BM_PackageCheck"),
               read = reporter.ns("BM_DirectoryRead_Ifstream");
  if (open > 0 && check > 0 && read > 0) {
    std::printf("  open (read and check the %u-byte directory) %8.1f us, reading the same bytes with "
                "std::ifstream %8.1f us: ratio %.2f (target at most 2)\n",
                unsigned(pkx_DirectorySize(4096)), open / 1e3, read / 1e3, open / read);
    std::printf("  the check alone %8.1f us; heap allocations per open %.1f, per check %.1f\n", check / 1e3,
                g_openAllocations, g_checkAllocations);
  }
  const double lookup = reporter.ns("BM_PathLookup"), map = reporter.ns("BM_PathLookup_Map");
  if (lookup > 0 && map > 0)
    std::printf("  path lookup (upper-case copy and find) %8.0f ns, std::map::find of the same path %8.0f ns, "
                "ratio %.2f (below 1: ours is faster)\n",
                lookup, map, lookup / map);
  std::filesystem::remove_all(std::filesystem::path(fixture().path).parent_path());
  return 0;
}
