/*
 * Checks the unit conversion and the formatting of values as text. The source and display units
 * are shared settings kept between calls, so the fixture resets them before and after each test. A
 * setter chooses the source or display unit by number, and the following conversion or format call
 * uses both.
 */
#include "Source/g_units.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

class Units : public ::testing::Test {
 protected:
  void SetUp() override { units_Reset(); }
  void TearDown() override { units_Reset(); }
  // The buffer is filled with x first, so a missing terminating zero shows up as a text that is
  // too long.
  static std::string Length(float metres) {
    char text[UNITS_TEXT_SIZE];
    std::memset(text, 'x', sizeof text);
    EXPECT_EQ(units_LengthFormat(text, metres), 1);
    EXPECT_LT(std::strlen(text), sizeof text);
    return text;
  }
};

// Among the units of one system, the one whose value lies nearest to 500 is shown. For 1234 m that
// is 1.234 km, 498.8 away, and not 1234 m, 734 away.
TEST_F(Units, LengthPicksTheUnitClosestToTarget) {
  struct Case {
    int32_t display;
    float metres;
    const char* text;
  };
  const Case cases[] = {
      {5, 1234.0f, "1.234 km"},  // km d 498.8 beats m d 734
      {5, 300.0f, "300.0 m"},    // m d 200 beats km d 499.7
      {5, 5.0f, "500.0 cm"},     // weight 100 still leaves cm at d 0.1
      {5, 5e-7f, "500.0 nm"},
      {6, 1234.0f, "1.234 km"},  // the display unit only selects the system
      {9, 1234.0f, "0.767 miles"},
      {9, 2000000.0f, "1242.742 miles"},  // never nautical miles on imperial
      {11, 1234.0f, "0.666 nmiles"},
      // Zero: every unit ties; the display unit itself is shown.
      {5, 0.0f, "0.0 m"},
      {9, 0.0f, "0.0 yd"},
  };
  for (const Case& c : cases) {
    units_LengthUnitSet(c.display);
    EXPECT_EQ(Length(c.metres), c.text) << c.metres << " on " << c.display;
  }
}

TEST_F(Units, LengthSourceUnitScalesTheValue) {
  units_LengthSourceSet(6);  // values given in km
  EXPECT_EQ(Length(0.3f), "300.0 m");
}

TEST_F(Units, TinyValueStaysInsideTheBuffer) {
  const std::string text = Length(1e-38f);
  EXPECT_LT(text.size(), static_cast<size_t>(UNITS_TEXT_SIZE));
  EXPECT_EQ(text.substr(text.size() - 3), " nm");
}

TEST_F(Units, SettersReturnPreviousAndIgnoreOutOfRange) {
  struct Case {
    int32_t (*set)(int32_t);
    int32_t initial, valid, tooBig;
  };
  const Case cases[] = {
      {units_LengthSourceSet, 5, 11, 12}, {units_LengthUnitSet, 5, 0, 12},
      {units_SpeedSourceSet, 0, 3, 4},    {units_SpeedUnitSet, 0, 2, 4},
      {units_MassSourceSet, 1, 3, 4},     {units_MassUnitSet, 1, 0, 4},
      {units_VolumeSourceSet, 1, 2, 4},   {units_VolumeUnitSet, 1, 3, 4},
      {units_PowerSourceSet, 0, 3, 4},    {units_PowerUnitSet, 0, 1, 4},
  };
  // Each refused number returns the current unit and leaves it alone, which the next call proves
  // by returning that same unit. The last call restores the start value.
  for (const Case& c : cases) {
    EXPECT_EQ(c.set(c.tooBig), c.initial);
    EXPECT_EQ(c.set(-1), c.initial);
    EXPECT_EQ(c.set(c.valid), c.initial);
    EXPECT_EQ(c.set(c.tooBig), c.valid);
    EXPECT_EQ(c.set(c.initial), c.valid);
  }
}

TEST_F(Units, SpeedConvertsThroughTheBaseUnit) {
  units_SpeedSourceSet(2);  // m/s
  struct Case {
    int32_t display;
    float expected;
  };
  // 10 m/s times 3.6 gives the 36 of unit 0; unit 2 is the source itself and must return the value
  // unchanged.
  for (const Case& c : {Case{0, 36.0f}, Case{1, 22.369363f}, Case{2, 10.0f}, Case{3, 19.438444f}}) {
    units_SpeedUnitSet(c.display);
    EXPECT_NEAR(units_SpeedConvert(10.0f), c.expected, 1e-4f) << c.display;
  }
}

TEST_F(Units, FormatRefusesIndicesOutsideTheTable) {
  char text[UNITS_TEXT_SIZE] = "x";
  // Index 4 is one past the last mass. The call returns 0 and empties the text, so the old "x"
  // can't be taken for a result.
  EXPECT_EQ(units_Format(0, 4, 500.0f, 1.0f, units_MassTable, UNITS_MASS_COUNT, text), 0);
  EXPECT_STREQ(text, "");
  EXPECT_EQ(units_Format(1, 3, 1.0f, 2.0f, units_MassTable, UNITS_MASS_COUNT, text), 1);
  EXPECT_STREQ(text, "4.409 lb");  // the only imperial mass
}

}  // namespace
