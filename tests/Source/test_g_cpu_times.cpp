// Simulated opponent times: the ranges of both generators, the draw
// sequence, laps, light, bad indexes, and 64-bit products against a wide
// reference.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "PC/Source/Main/main_Databases.h"
#include "Source/g_cpu.h"
#include "tests/support/LogCapture.h"

namespace {

// The generator as the game defines it, for the expected draws.
struct Lcg {
  uint32_t state = CPU_TIMES_SEED;
  uint32_t Next() {
    state = state * 214013u + 2531011u;
    return (state >> 16) & 0x7FFF;
  }
};

// One track, one car, one driver in the catalogues.
class CpuTimesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = main_Databases;
    std::memset(&track_, 0, sizeof track_);
    std::memset(&car_, 0, sizeof car_);
    std::memset(&driver_, 0, sizeof driver_);
    Set(20000, 20000, 100, 100, 105);
    main_Databases.tracks = &track_;
    main_Databases.trackCount = 1;
    main_Databases.cars = &car_;
    main_Databases.carCount = 1;
    main_Databases.drivers = &driver_;
    main_Databases.driverCount = 1;
    cpu_TimesRandomReset();
  }
  void TearDown() override {
    main_Databases = saved_;
    cpu_TimesRandomReset();
  }
  void Set(uint32_t reference, uint32_t base, uint8_t carPercent, uint8_t lower, uint8_t upper) {
    track_.referenceTime[0][0] = reference;
    track_.referenceTime[0][1] = base;
    // The reverse direction has times of its own.
    track_.referenceTime[1][0] = reference * 2;
    track_.referenceTime[1][1] = base * 2;
    car_.performanceRating = carPercent;
    driver_.lowerSkill = lower;
    driver_.upperSkill = upper;
  }
  uint32_t A(uint32_t laps = 1, uint32_t reverse = 0, uint32_t level = 100, uint32_t light = 0) {
    return cpu_OpponentTimeRandomA(0, 0, 0, laps, reverse, level, light);
  }
  uint32_t B(uint32_t laps = 1, uint32_t reverse = 0, uint32_t level = 100, uint32_t light = 0) {
    return cpu_OpponentTimeRandomB(0, 0, 0, laps, reverse, level, light);
  }
  uint32_t Reference(uint32_t laps = 1, uint32_t reverse = 0, uint32_t level = 100, uint32_t light = 0) {
    return cpu_ReferenceTime(0, 0, laps, reverse, level, light);
  }

  GAME_DATABASES saved_{};
  TRACK_INFO track_;
  CAR_DATA car_;
  DRIVER_INFO driver_;
};

TEST_F(CpuTimesTest, GeneratorsSpreadOverTheDriversRangeOneDrawEach) {
  Lcg lcg;
  EXPECT_EQ(cpu_TimesRandomState(), CPU_TIMES_SEED);
  for (int k = 0; k < 50; ++k) {
    // 100 % and 105 % of 20000: L = 20000, U = 21000.
    const uint32_t b = B();
    EXPECT_EQ(b, 20000 + ((lcg.Next() * 1000u) >> 15));
    EXPECT_GE(b, 20000u);
    EXPECT_LE(b, 20999u);
    const uint32_t a = A();
    EXPECT_EQ(a, 20200 + ((lcg.Next() * 600u) >> 15));
    EXPECT_GE(a, 20200u);
    EXPECT_LE(a, 20799u);
    EXPECT_EQ(cpu_TimesRandomState(), lcg.state);
  }
  // The reference time draws nothing.
  EXPECT_EQ(Reference(), 20000u);
  EXPECT_EQ(cpu_TimesRandomState(), lcg.state);
}

TEST_F(CpuTimesTest, NarrowRangesAndTheFactors) {
  Lcg lcg;
  Set(20000, 20000, 100, 100, 103);  // U - L = 600: the random part
  EXPECT_EQ(A(), 20200 + ((lcg.Next() * 200u) >> 15));
  Set(20000, 20000, 100, 100, 101);  // U - L = 200: the middle, still one draw
  EXPECT_EQ(A(), 20100u);
  lcg.Next();
  Set(20000, 20000, 100, 104, 104);  // equal percentages: L
  EXPECT_EQ(B(), 20800u);
  lcg.Next();
  EXPECT_EQ(cpu_TimesRandomState(), lcg.state);

  Set(20000, 20000, 100, 100, 105);
  EXPECT_EQ(Reference(0), Reference(1));  // laps 0 counts as 1
  EXPECT_EQ(Reference(3), 60000u);
  EXPECT_EQ(Reference(1, 0, 100, 1), 21200u);  // light 1: +6 %
  EXPECT_EQ(Reference(1, 0, 100, 2), 20200u);
  EXPECT_EQ(Reference(1, 0, 100, 3), 20600u);
  EXPECT_EQ(Reference(1, 1), 40000u);          // the reverse direction's time
  EXPECT_EQ(Reference(1, 0, 150), 30000u);     // level factor
  Set(20000, 10000, 110, 100, 100);            // the car's percentage; base time for the drivers
  EXPECT_EQ(Reference(), 22000u);
  EXPECT_EQ(B(), 11000u);
}

TEST_F(CpuTimesTest, PercentagesTheWrongWayRoundAreTakenInOrder) {
  Set(20000, 20000, 100, 105, 100);
  cpu_TimesRandomReset();
  const uint32_t swapped = B();
  Set(20000, 20000, 100, 100, 105);
  cpu_TimesRandomReset();
  EXPECT_EQ(swapped, B());
  EXPECT_LE(swapped, 20999u);
}

TEST_F(CpuTimesTest, BadIndexesGiveNoTimeWithAMessageAndNoDraw) {
  struct Case {
    uint32_t track, driver, car, light;
  } cases[] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 4}, {0, 0, 0, 0xFFFFFFFFu}};
  for (const Case& c : cases) {
    LogCapture log;
    EXPECT_EQ(cpu_OpponentTimeRandomA(c.track, c.driver, c.car, 1, 0, 100, c.light), CPU_TIME_NONE);
    EXPECT_EQ(cpu_OpponentTimeRandomB(c.track, c.driver, c.car, 1, 0, 100, c.light), CPU_TIME_NONE);
    if (c.driver == 0) {
      EXPECT_EQ(cpu_ReferenceTime(c.track, c.car, 1, 0, 100, c.light), CPU_TIME_NONE);
    }
    EXPECT_TRUE(log.contains("Simulated time: no such"));
    EXPECT_EQ(cpu_TimesRandomState(), CPU_TIMES_SEED);
  }
}

TEST_F(CpuTimesTest, ReferenceTimeIsNeverZero) {
  Set(0, 0, 100, 100, 105);
  EXPECT_EQ(Reference(), 1u);
  EXPECT_EQ(B(), 0u);  // a driver's time may be 0; nothing divides by it
}

// base x light x laps x percentage in 128 bits, the formulas as they stand.
struct Wide {
  unsigned __int128 lower, upper, reference;
};
Wide Expected(uint64_t t, uint64_t carPercent, uint64_t level, uint64_t light, uint64_t laps,
              uint64_t lo, uint64_t hi) {
  using W = unsigned __int128;
  const W k = W{25600} * carPercent * level / 10000;
  const W base = W{t} * k / 25600;
  const W scaled = base * light * (laps ? laps : 1);
  return Wide{scaled * lo / 10000, scaled * hi / 10000, scaled / 100};
}

TEST_F(CpuTimesTest, ProductsThatWrapIn32BitsAreExact) {
  struct Case {
    uint32_t time, laps, level, light;
    uint8_t carPercent, lower, upper;
  } cases[] = {
      {101680, 1, 150, 0, 110, 100, 105},   // T x k just below 2^32
      {101681, 1, 150, 0, 110, 100, 105},   // and just above
      {60000, 10, 100, 1, 100, 100, 105},   // 60000 x 106 x 10 laps x 105 % = 6.7e9
      {200000, 10, 150, 1, 110, 103, 112},
      {500000, 30, 200, 3, 120, 95, 125},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.time);
    Set(c.time, c.time, c.carPercent, c.lower, c.upper);
    const Wide w = Expected(c.time, c.carPercent, c.level, cpu_LightFactor[c.light], c.laps, c.lower, c.upper);
    ASSERT_LT(w.upper, (static_cast<unsigned __int128>(1) << 32));
    EXPECT_EQ(Reference(c.laps, 0, c.level, c.light), static_cast<uint32_t>(w.reference));
    Lcg lcg;
    cpu_TimesRandomReset();
    const unsigned __int128 rb = lcg.Next();
    EXPECT_EQ(B(c.laps, 0, c.level, c.light),
              static_cast<uint32_t>(w.lower + ((rb * (w.upper - w.lower)) >> 15)));
    const unsigned __int128 ra = lcg.Next();
    const unsigned __int128 d = w.upper - w.lower;
    const unsigned __int128 a = d < 400 ? w.lower + d / 2 : w.lower + 200 + ((ra * (d - 400)) >> 15);
    EXPECT_EQ(A(c.laps, 0, c.level, c.light), static_cast<uint32_t>(a));
  }
  // Far past 32 bits the time stops at the largest value.
  Set(4000000000u, 4000000000u, 255, 255, 255);
  EXPECT_EQ(Reference(4000000000u, 0, 4000000000u, 1), 0xFFFFFFFFu);
}

}  // namespace
