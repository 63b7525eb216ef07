// The road pictures: a PNG of the top view and the height profile, written
// whole or not at all.
#include "tools/databuild/TrackPlot.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <filesystem>
#include <iterator>

#include "tools/databuild/DemoDatabases.h"
#include "tests/support/TempFolder.h"

namespace {

std::filesystem::path TempDir() {
  const auto dir = test_ProcessTempFolder() / "trackplot";
  std::filesystem::create_directories(dir);
  return dir;
}

TEST(TrackPlot, WritesAReadablePngOfEveryKind) {
  const auto dir = TempDir();
  for (size_t index : {size_t{0}, size_t{TRACK_ST1}}) {  // a circuit and a stage
    const TRACKGEN_ROAD road = trackgen_Road(databuild_DemoTrack(index));
    const std::string path = (dir / ("road" + std::to_string(index) + ".png")).string();
    std::string error;
    ASSERT_EQ(trackplot_Write(road, path, "road", &error), 1) << error;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_NE(png_image_begin_read_from_file(&image, path.c_str()), 0) << image.message;
    EXPECT_EQ(image.width, 800u);
    EXPECT_GT(image.height, image.width);  // the top view with the profile below
    // The road is drawn: the picture is not one colour.
    image.format = PNG_FORMAT_RGB;
    std::vector<png_byte> pixels(PNG_IMAGE_SIZE(image));
    ASSERT_NE(png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr), 0) << image.message;
    size_t differ = 0;
    for (size_t i = 3; i < pixels.size(); i += 3) differ += pixels[i] != pixels[0];
    EXPECT_GT(differ, pixels.size() / 300);
  }
  // The two pictures and nothing beside them.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()), 2);
  std::filesystem::remove_all(dir);
}

TEST(TrackPlot, FailsCleanlyWhereItCannotWrite) {
  const TRACKGEN_ROAD road = trackgen_Road(databuild_DemoTrack(0));
  std::string error;
  EXPECT_EQ(trackplot_Write(road, "/nonexistent-dir/x.png", "x", &error), 0);
  EXPECT_NE(error.find("cannot write"), std::string::npos) << error;
  TRACKGEN_ROAD empty;
  EXPECT_EQ(trackplot_Write(empty, "/tmp/never.png", "x", &error), 0);
  EXPECT_EQ(error, "no road to plot");
}

}  // namespace
