// Tests on a piece of the demo data: the builder's step (Data::kStep, e.g.
// "images" or "effects") is run once per test suite into a temporary root,
// whose main package each test opens as the game's main package, on the
// particle tests' display (opened for each test unless Data::kDisplay is
// false). The root and everything in it go when the suite ends.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "PC/Source/Basic/ZPK310_PakFileHandler.h"
#include "PC/Source/Main/main_Files.h"
#include "tests/support/ParticleScene.h"
#include "tests/support/TempFolder.h"
#include "tools/databuild/DataBuild.h"

template <class Data>
class DemoPackageTest : public ParticleTest {
 protected:
  static inline std::filesystem::path root;
  static void SetUpTestSuite() {
    root = test_MakeTempFolder(std::string("kt_demo_") + Data::kStep + "_");
    const char* const steps[] = {Data::kStep, nullptr};
    ASSERT_EQ(databuild_Run(root.c_str(), steps), 1);
  }
  static void TearDownTestSuite() {
    std::filesystem::remove_all(root);
    root.clear();
  }
  void SetUp() override {
    ParticleTest::SetUp();
    std::snprintf(main_DataRoot, sizeof main_DataRoot, "%s/", root.c_str());
    ASSERT_EQ(pack_OpenWithRoot(&pack, MAIN_PACKAGE_NAME), 1);
    main_Files.mainPack = &pack;
    if (Data::kDisplay) OpenDisplay();
  }
  void TearDown() override {
    main_Files.mainPack = nullptr;
    main_DataRoot[0] = '\0';
    ParticleTest::TearDown();
  }
  ZPK310_PakFileHandler pack;
};
