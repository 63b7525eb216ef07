// Opens arbitrary bytes as a package and walks it: every listing, lookup,
// size, load and stream must either work or fail with a report, never read
// out of bounds or loop. The first byte picks the image: odd takes a sound
// package built here and changes it at the (offset, value) pairs that
// follow, so the walks get past the checks; even takes the bytes as they are.
// Then a package that opened is changed: files added, replaced, deleted and
// renamed, alone and in a batch, and rebuilt, in an order drawn from the
// input. After every change, failed or not, the package must open again.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "PC/Source/Basic/ZPK310_PakFileHandler.h"
#include "Source/g_Memory.h"

namespace {

std::string g_path;
std::vector<uint8_t> g_sample;

void makeSample() {
  // Every change syncs the package: in memory when the machine has a
  // memory file system, so that many inputs run.
  std::error_code error;
  const bool shm = std::filesystem::is_directory("/dev/shm", error);
  const auto folder = (shm ? std::filesystem::path("/dev/shm") : std::filesystem::temp_directory_path()) /
                      ("kt_fuzz_package_" + std::to_string(std::random_device{}()));
  std::filesystem::create_directories(folder);
  g_path = (folder / "fuzz.pkx").string();
  static const std::filesystem::path kept = folder;
  std::atexit([] {
    std::error_code ignored;
    std::filesystem::remove_all(kept, ignored);
  });
  {
    ZPK310_PakFileHandler p;
    if (p.Init(g_path.c_str(), 1, 0, 32) != ZPK_OK) return;
    std::string text;
    for (int i = 0; i < 300; ++i) text += "the road bends left ";
    const char* names[] = {"M.TXT", "A\\B.BIN", "A\\C\\D", "Z", "A\\E.TXT"};
    const uint16_t flags[] = {0, ZPK_WRITE_COMPRESS, ZPK_WRITE_ENCRYPT,
                              ZPK_WRITE_COMPRESS | ZPK_WRITE_ENCRYPT, 0};
    for (int i = 0; i < 5; ++i)
      p.WriteFileEx(names[i], text.data(), uint32_t(100 + i * 300), flags[i], 0);
  }
  std::ifstream in(g_path, std::ios::binary);
  g_sample.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void walk(ZPK310_PakFileHandler& p, const std::string& dir, int depth,
          std::vector<std::string>* files) {
  if (depth > 40) return;
  DIR_ENTRY e{};
  int guard = 0;
  for (uint32_t r = p.PkxDirMask(1, dir.c_str(), "*", &e); r == ZPK_OK && ++guard < 70000;
       r = p.PkxDirMask(0, dir.c_str(), "*", &e)) {
    const std::string full = e.fullPath;
    if (e.type == PKX_TYPE_DIR) {
      walk(p, full, depth + 1, files);
      continue;
    }
    if (files->size() < 64) files->push_back(full);
    uint32_t size = 0;
    p.GetFileSize(full.c_str(), &size, 1);
    if (uint8_t* data = static_cast<uint8_t*>(p.LoadFile(full.c_str(), &size))) {
      volatile uint8_t sink = 0;
      for (uint32_t i = 0; i < size; ++i) sink = sink ^ data[i];
      p.FreeFile(data);
    }
    FILE_STREAM s{};
    if (p.OpenStream(full.c_str(), &s, 1) == ZPK_OK) CloseHandle(s.handle);
  }
  if (e.entryList) mem_Free(e.entryList);
}

// The package at g_path must open.
void mustOpen() {
  ZPK310_PakFileHandler again;
  if (again.Init(g_path.c_str(), 0, 1, 32) != ZPK_OK) __builtin_trap();
}

// One change, picked by op; names come from the package's own files.
void changeOnce(ZPK310_PakFileHandler& p, uint32_t op, std::mt19937& rng,
                const std::vector<std::string>& files, const std::string& text) {
  const std::string some = files.empty() ? std::string("M.TXT") : files[rng() % files.size()];
  const std::string fresh = "NEW\\F" + std::to_string(rng() % 8);
  const uint32_t length = rng() % 400;
  const uint16_t flags = uint16_t((rng() % 2 ? ZPK_WRITE_COMPRESS : 0) | (rng() % 2 ? ZPK_WRITE_ENCRYPT : 0));
  switch (op % 5) {
    case 0: p.WriteFileEx(fresh.c_str(), text.data(), length, flags, 0); break;
    case 1: p.WriteFileEx(some.c_str(), text.data(), length, flags | ZPK_WRITE_OVERWRITE, 0); break;
    case 2: p.DeleteFile(some.c_str()); break;
    case 3: p.Rename(some.c_str(), fresh.c_str()); break;
    default: p.Rebuild(int32_t(rng() % 64) - 16); break;
  }
}

void change(const uint8_t* data, size_t size, const std::vector<std::string>& files) {
  uint32_t seed = 2166136261u;
  for (size_t i = 0; i < size; ++i) seed = (seed ^ data[i]) * 16777619u;
  std::mt19937 rng(seed);
  const std::string text(400, 'k');
  ZPK310_PakFileHandler p;
  if (p.Init(g_path.c_str(), 0, 0, 32) != ZPK_OK) return;
  for (int step = 0; step < 6; ++step) {
    const uint32_t op = rng() % 6;
    if (op == 5) {  // a batch of three changes, written at its end
      if (p.BeginBatch() == ZPK_OK) {
        for (int i = 0; i < 3; ++i) changeOnce(p, rng(), rng, files, text);
        p.EndBatch();
      }
    } else {
      changeOnce(p, op, rng, files, text);
    }
    mustOpen();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (g_path.empty()) makeSample();
  // Without the sample package no input would reach the reader.
  if (g_sample.empty()) __builtin_trap();
  if (size == 0) return 0;
  std::vector<uint8_t> image;
  if (data[0] & 1) {
    image = g_sample;
    for (size_t i = 1; i + 2 < size; i += 3) {
      const size_t at = (size_t(data[i]) | size_t(data[i + 1]) << 8) % image.size();
      image[at] = data[i + 2];
    }
  } else {
    image.assign(data + 1, data + size);
  }
  std::ofstream(g_path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
  std::vector<std::string> files;
  {
    ZPK310_PakFileHandler p;
    if (p.Init(g_path.c_str(), 0, 1, 32) != ZPK_OK) return 0;
    walk(p, "", 0, &files);
    const char* probes[] = {"A\\B.BIN", "a/c/d", "M.TXT\\X", "A", "NONE\\Y"};
    uint32_t seconds;
    for (const char* n : probes) {
      p.Exists(n);
      p.GetFileTime(n, &seconds);
    }
  }
  change(data, size, files);
  return 0;
}
