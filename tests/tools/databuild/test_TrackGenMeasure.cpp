// The demo roads measured: every track's bends, climb, width and distance
// to itself lie in the ranges of its kind and location, its record agrees
// with its road, and the generator's own check refuses roads outside them.
#include "tools/databuild/TrackGenMeasure.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "Source/g_gamelogic.h"
#include "tools/databuild/DemoDatabases.h"

namespace {

const double kPi = 3.14159265358979323846;

// What the test measures itself, from the road points alone.
struct Measured {
  double length = 0, tightest = 1e9, bendsPerKm = 0, climbPerKm = 0, maxGrade = 0, clearance = 1e9;
  double minHalfWidth = 1e9, maxHalfWidth = 0, longestStraight = 0;
  int hairpins = 0;
};

double Radius(const TRACKGEN_POINT& a, const TRACKGEN_POINT& b, const TRACKGEN_POINT& c) {
  const double ab = std::hypot(b.pos[0] - a.pos[0], b.pos[2] - a.pos[2]);
  const double bc = std::hypot(c.pos[0] - b.pos[0], c.pos[2] - b.pos[2]);
  const double ca = std::hypot(a.pos[0] - c.pos[0], a.pos[2] - c.pos[2]);
  const double cross = (b.pos[0] - a.pos[0]) * (c.pos[2] - b.pos[2]) - (b.pos[2] - a.pos[2]) * (c.pos[0] - b.pos[0]);
  return cross == 0.0 ? 1e9 : ab * bc * ca / (2.0 * cross);  // signed
}

Measured Measure(const TRACKGEN_ROAD& road) {
  Measured m;
  const size_t n = road.points.size();
  const size_t first = road.closed ? 0 : TRACKGEN_RUNOFF_POINTS;
  const size_t count = road.closed ? n : n - 2 * TRACKGEN_RUNOFF_POINTS;
  const double step = road.closed ? road.length / n : 4.0;
  m.length = road.closed ? road.length : (count - 1) * step;
  int bends = 0, sign = 0;
  double turn = 0, tight = 1e9, straight = 0, climb = 0;
  auto close = [&] {
    if (sign != 0 && std::fabs(turn) >= 15.0 * kPi / 180.0) {
      ++bends;
      m.tightest = std::min(m.tightest, tight);
      if (tight <= 25.0 && std::fabs(turn) >= 120.0 * kPi / 180.0) ++m.hairpins;
    }
    sign = 0;
    turn = 0;
    tight = 1e9;
  };
  for (size_t k = 0; k < count; ++k) {
    const size_t i = (first + k) % n;
    const TRACKGEN_POINT& p = road.points[i];
    const double r = Radius(road.points[(i + n - 2) % n], p, road.points[(i + 2) % n]);
    const int s = std::fabs(r) > 600.0 ? 0 : (r > 0 ? 1 : -1);
    if (s != sign) close();
    if (s != 0) {
      sign = s;
      turn += step / r;
      tight = std::min(tight, std::fabs(r));
      straight = 0;
    } else {
      straight += step;
      m.longestStraight = std::max(m.longestStraight, straight);
    }
    m.minHalfWidth = std::min<double>(m.minHalfWidth, p.halfWidth);
    m.maxHalfWidth = std::max<double>(m.maxHalfWidth, p.halfWidth);
    if (k + 1 < count || road.closed) {
      const TRACKGEN_POINT& q = road.points[(i + 1) % n];
      const double rise = q.pos[1] - p.pos[1];
      climb += std::max(0.0, rise);
      m.maxGrade = std::max(m.maxGrade, std::fabs(rise) / std::hypot(q.pos[0] - p.pos[0], q.pos[2] - p.pos[2]));
    }
  }
  close();
  m.bendsPerKm = bends * 1000.0 / m.length;
  m.climbPerKm = climb * 1000.0 / m.length;
  // Every pair of points more than 30 apart along the road, the whole road.
  for (size_t i = 0; i < n; ++i)
    for (size_t j = i + 31; j < n; ++j) {
      if (road.closed && n - (j - i) <= 30) continue;
      const double d = std::hypot(road.points[i].pos[0] - road.points[j].pos[0],
                                  road.points[i].pos[2] - road.points[j].pos[2]);
      m.clearance = std::min(m.clearance, d);
    }
  return m;
}

// The surface under most of the road, and its place among the record's
// seven shares (tarmac, gravel, dirt, snow, ice, cobbles, sand).
uint32_t MainSurface(const TRACKGEN_ROAD& road) {
  std::vector<size_t> count(64, 0);
  for (const TRACKGEN_POINT& p : road.points) ++count[p.roadSurface % 64];
  return static_cast<uint32_t>(std::max_element(count.begin(), count.end()) - count.begin());
}

int ShareOf(uint32_t surface) {
  switch (surface) {
    case TRACKGEN_GRAVEL: return 1;
    case TRACKGEN_DIRT: return 2;
    case TRACKGEN_SNOW: return 3;
    case TRACKGEN_ICE: return 4;
    case TRACKGEN_COBBLES: return 5;
    case TRACKGEN_SAND: return 6;
    default: return 0;
  }
}

const char* KindName(uint32_t number) {
  return number <= TRACK_LONG ? "circuit" : number == TRACK_SBS ? "sbs" : number < TRACK_EXTRA1 ? "stage" : "extra";
}

class RoadsOfLocation : public testing::TestWithParam<uint32_t> {};

TEST_P(RoadsOfLocation, KeepTheRangesOfTheirKindAndLocation) {
  int hairpinStages = 0, stages = 0;
  for (const TRACK_INFO& track : databuild_DemoTracks()) {
    if (track_Location(&track) != GetParam()) continue;
    const uint32_t number = track_Number(&track);
    SCOPED_TRACE(testing::Message() << "track " << number << " (" << KindName(number) << ")");
    const TRACKGEN_ROAD road = trackgen_Road(track);
    ASSERT_EQ(road.error, "");
    const bool circuit = (track.circuitFlags & 1) != 0;
    // Kinds as the race treats them: short, medium, long and the two-lane
    // track are closed, the special stages open.
    if (number <= TRACK_SBS) {
      EXPECT_TRUE(circuit);
    }
    if (number >= TRACK_ST1 && number < TRACK_EXTRA1) {
      EXPECT_FALSE(circuit);
    }
    EXPECT_EQ(road.closed, circuit);

    const Measured m = Measure(road);
    const TRACKGEN_RANGES g = trackgen_Ranges(track);
    EXPECT_GE(m.tightest, 10.0);  // hairpins of 10 m radius at the tightest
    EXPECT_GE(m.tightest, g.radius[0] - 0.5);
    EXPECT_LE(m.tightest, g.radius[1] + 0.5);
    EXPECT_GE(m.bendsPerKm, g.bendsPerKm[0] * 0.95);
    EXPECT_LE(m.bendsPerKm, g.bendsPerKm[1] * 1.05);
    EXPECT_GE(m.hairpins, g.hairpins[0]);
    EXPECT_LE(m.hairpins, g.hairpins[1]);
    EXPECT_GE(m.longestStraight, g.longestStraight[0] - 8);
    EXPECT_LE(m.longestStraight, g.longestStraight[1] + 8);
    EXPECT_GE(m.climbPerKm, g.climbPerKm[0] * 0.95);
    EXPECT_LE(m.climbPerKm, g.climbPerKm[1] * 1.05);
    EXPECT_LE(m.maxGrade, g.maxGrade + 0.005);
    EXPECT_GE(m.clearance, g.clearance - 0.5);  // never crosses or touches itself
    EXPECT_GE(m.minHalfWidth, g.halfWidth[0]);
    EXPECT_LE(m.maxHalfWidth, g.halfWidth[1]);

    // The generator's own measures say the same.
    const TRACKGEN_MEASURE own = trackgen_Measure(road);
    EXPECT_NEAR(own.tightestRadius, m.tightest, 0.5);
    EXPECT_NEAR(own.climbPerKm, m.climbPerKm, 0.5);
    EXPECT_NEAR(own.clearance, std::min(m.clearance, 40.0), 0.5);
    EXPECT_EQ(own.hairpins, m.hairpins);

    // The record follows the road: its raced length, its surface shares
    // (the road's own surface the largest) and times of credible speed.
    EXPECT_NEAR(track.length, m.length, m.length * 0.02);
    int total = 0;
    for (uint8_t share : track.surfaceShare) total += share;
    EXPECT_NEAR(total, 100, 2);
    const int largest = static_cast<int>(
        std::max_element(track.surfaceShare, track.surfaceShare + 7) - track.surfaceShare);
    EXPECT_EQ(largest, ShareOf(MainSurface(road)));
    for (uint32_t d = 0; d < 2; ++d) {
      const double kmh = 3.6 * m.length / (track.referenceTime[d][0] / 100.0);
      EXPECT_GT(kmh, 50.0) << "direction " << d;
      EXPECT_LT(kmh, 150.0) << "direction " << d;
      EXPECT_GT(track.referenceTime[d][1], track.referenceTime[d][0]);
    }

    // A stage starts and finishes inside its map, with straight road
    // before the start and a run-off after the finish in both directions.
    if (!circuit) {
      ++stages;
      if (m.hairpins > 0) ++hairpinStages;
      const size_t n = road.points.size();
      for (uint32_t d = 0; d < 2; ++d) {
        RACE_START_BLOCK block;
        game_StartBlockRead(&track, d, &block);
        const size_t finish = block.finish[0];
        const size_t runOff = d == 0 ? n - 1 - finish : finish;
        EXPECT_GE(runOff, static_cast<size_t>(TRACKGEN_RUNOFF_POINTS)) << "direction " << d;
      }
      // Points 2 either side of i lie in the zone before the start or after
      // the finish.
      const size_t start = TRACKGEN_RUNOFF_POINTS, finish = n - 1 - TRACKGEN_RUNOFF_POINTS;
      for (size_t i = 2; i + 2 < n; ++i) {
        if (i + 2 > start && i < finish + 2) continue;
        EXPECT_GT(std::fabs(Radius(road.points[i - 2], road.points[i], road.points[i + 2])), 1000.0) << i;
      }
    }
  }
  // Mountain roads switch back, Gran Canaria's above all.
  if (GetParam() == LOCATION_GRANCANARIA) {
    EXPECT_EQ(hairpinStages, stages);
  }
}

INSTANTIATE_TEST_SUITE_P(DemoTracks, RoadsOfLocation,
                         testing::Range(uint32_t(LOCATION_ENGLAND), uint32_t(LOCATION_COUNT + 1)));

TRACK_INFO Stage(uint32_t location, uint32_t number) {
  for (const TRACK_INFO& t : databuild_DemoTracks())
    if (track_Location(&t) == location && track_Number(&t) == number) return t;
  return {};
}

// Roads outside the ranges are refused with what broke them.
TEST(TrackGenCheck, RefusesRoadsOutsideTheRanges) {
  const TRACK_INFO track = Stage(LOCATION_ENGLAND, TRACK_ST1);
  const TRACKGEN_ROAD good = trackgen_Road(track);
  ASSERT_EQ(good.error, "");
  EXPECT_EQ(trackgen_Check(track, good), "");

  struct Case {
    const char* what;
    void (*spoil)(TRACKGEN_ROAD*);
    const char* reason;
  };
  const Case cases[] = {
      {"folded onto itself",
       [](TRACKGEN_ROAD* r) {
         // A point far along the road put onto an early one.
         const size_t n = r->points.size();
         for (int k = 0; k < 3; ++k) r->points[n / 2].pos[k] = r->points[n / 4].pos[k];
       },
       "clearance to itself"},
      {"shrunk to a third",
       [](TRACKGEN_ROAD* r) {
         for (TRACKGEN_POINT& p : r->points) {
           p.pos[0] *= 0.3;
           p.pos[2] *= 0.3;
         }
       },
       "tightest bend radius"},
      {"too steep",
       [](TRACKGEN_ROAD* r) {
         for (TRACKGEN_POINT& p : r->points) p.pos[1] *= 4.0;
       },
       "steepest grade"},
      {"too wide",
       [](TRACKGEN_ROAD* r) { r->points[100].halfWidth = 12.0f; },
       "widest half width"},
      {"too short", [](TRACKGEN_ROAD* r) { r->points.resize(10); }, "fewer than 16 points"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TRACKGEN_ROAD bad = good;
    c.spoil(&bad);
    const std::string why = trackgen_Check(track, bad);
    EXPECT_NE(why.find(c.reason), std::string::npos) << why;
  }
}

// A record whose road cannot keep its ranges is refused with the track and
// the reason, and gives no points to write.
TEST(TrackGenCheck, RefusedRoadNamesTheTrack) {
  TRACK_INFO track = Stage(LOCATION_GRANCANARIA, TRACK_SHORT);
  track.length = 400;  // no room for a start and finish straight and the corners
  const TRACKGEN_ROAD road = trackgen_Road(track);
  EXPECT_TRUE(road.points.empty());
  EXPECT_EQ(road.error.rfind("track 6/0: ", 0), 0u) << road.error;
}

}  // namespace
