// A main package and a language package in a temporary folder, filled with
// the given files and installed as the program's file objects for the
// lifetime of the object; the sound drivers load their samples from them.
#pragma once

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "PC/Source/Basic/ZPK310_PakFileHandler.h"
#include "PC/Source/Main/main_Files.h"
#include "tests/support/TempFolder.h"
#include "tools/pack/PackTool.h"

class SoundPack {
 public:
  typedef std::map<std::string, std::vector<uint8_t>> Files;
  SoundPack(const Files& mainFiles, const Files& languageFiles)
      : folder_(test_MakeTempFolder("kt_soundpack_")), saved_(main_Files) {
    make(folder_ / "main.DTA", mainFiles, &main_);
    make(folder_ / "language.DTA", languageFiles, &language_);
    main_Files.mainPack = &main_;
    main_Files.languagePack = &language_;
  }
  ~SoundPack() {
    main_Files = saved_;
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }
  SoundPack(const SoundPack&) = delete;
  SoundPack& operator=(const SoundPack&) = delete;

 private:
  static void make(const std::filesystem::path& path, const Files& files, ZPK310_PakFileHandler* pack) {
    pack_Create(path.c_str(), 256, stderr);
    {
      ZPK310_PakFileHandler writer;
      pack_Open(&writer, path.c_str(), false, stderr);
      for (const auto& f : files)
        writer.WriteFileEx(f.first.c_str(), f.second.data(), uint32_t(f.second.size()), 0x20, 0);
    }
    pack_Open(pack, path.c_str(), true, stderr);
  }
  std::filesystem::path folder_;
  MAIN_FILE_OBJECTS saved_;
  ZPK310_PakFileHandler main_, language_;
};
