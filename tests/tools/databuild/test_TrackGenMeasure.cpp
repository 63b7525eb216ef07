// The demo roads measured: every track's bends, climb, width and distance
// to itself lie in the ranges of its kind and location, its record agrees
// with its road, and the generator's own check refuses roads outside them.
#include "tools/databuild/TrackGenMeasure.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "Source/g_gamelogic.h"
#include "tools/databuild/DemoDatabases.h"

namespace {

const double kPi = 3.14159265358979323846;

// What the test measures itself, from the road points alone.
struct Measured {
  double length = 0, tightest = 1e9, bendsPerKm = 0, climbPerKm = 0, maxGrade = 0, clearance = 1e9;
  double minHalfWidth = 1e9, maxHalfWidth = 0, longestStraight = 0, heightRange = 0;
  int hairpins = 0;
  std::vector<size_t> hairpinEnds;  // the point where each hairpin ends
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
  double turn = 0, tight = 1e9, straight = 0, climb = 0, low = 1e9, high = -1e9;
  size_t at = 0;
  auto close = [&] {
    if (sign != 0 && std::fabs(turn) >= 15.0 * kPi / 180.0) {
      ++bends;
      m.tightest = std::min(m.tightest, tight);
      if (tight <= 25.0 && std::fabs(turn) >= 120.0 * kPi / 180.0) {
        ++m.hairpins;
        m.hairpinEnds.push_back(at);
      }
    }
    sign = 0;
    turn = 0;
    tight = 1e9;
  };
  for (size_t k = 0; k < count; ++k) {
    const size_t i = (first + k) % n;
    const TRACKGEN_POINT& p = road.points[i];
    at = i;
    low = std::min(low, p.pos[1]);
    high = std::max(high, p.pos[1]);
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
  m.heightRange = high - low;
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
  std::vector<double> lengths;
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
    EXPECT_GE(m.length, g.length[0]);
    EXPECT_LE(m.length, g.length[1]);
    EXPECT_GE(m.heightRange, g.heightRange[0]);
    EXPECT_LE(m.heightRange, g.heightRange[1]);
    EXPECT_GE(m.maxGrade, g.steepestAtLeast - 0.005);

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
      lengths.push_back(m.length);
      if (m.hairpins > 0) ++hairpinStages;
      // Special stages: 4 to 7 m of road, the lanes of Italy and
      // Indonesia 3.5 to 5 m; 8 to 25 km; grades up to 12 to 15 %.
      const bool lanes = GetParam() == LOCATION_ITALY || GetParam() == LOCATION_INDONESIA;
      EXPECT_GE(m.minHalfWidth, lanes ? 1.75 : 2.0);
      EXPECT_LE(m.maxHalfWidth, lanes ? 2.5 : 3.5);
      EXPECT_GE(m.length, 8000.0);
      EXPECT_LE(m.length, 25000.0);
      EXPECT_LE(m.maxGrade, 0.15);
      if (GetParam() == LOCATION_GRANCANARIA) {
        // A mountain stage: at least 250 m of climb, and a ladder of three
        // hairpins within 600 m that climbs (or, driven the other way,
        // falls) by 20 m or more.
        EXPECT_GE(m.heightRange, 250.0);
        double ladder = 0.0;
        for (size_t h = 0; h + 2 < m.hairpinEnds.size(); ++h)
          if (m.hairpinEnds[h + 2] - m.hairpinEnds[h] <= 150)
            ladder = std::max(ladder, std::fabs(road.points[m.hairpinEnds[h + 2]].pos[1] -
                                                road.points[m.hairpinEnds[h]].pos[1]));
        EXPECT_GE(ladder, 20.0);
      } else if (GetParam() != LOCATION_USA) {
        EXPECT_GE(m.heightRange, GetParam() == LOCATION_ITALY ? 40.0 : 60.0);
        EXPECT_LE(m.heightRange, 200.0);
      }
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
  // Most stages are longer than 10 km.
  ASSERT_FALSE(lengths.empty());
  std::sort(lengths.begin(), lengths.end());
  const size_t half = lengths.size() / 2;
  EXPECT_GE(lengths.size() % 2 ? lengths[half] : 0.5 * (lengths[half - 1] + lengths[half]), 10000.0);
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
         for (TRACKGEN_POINT& p : r->points) p.pos[1] *= 1.6;
       },
       "steepest grade"},
      {"cut short", [](TRACKGEN_ROAD* r) { r->points.resize(r->points.size() * 3 / 5); }, "raced length"},
      {"without a climb",
       [](TRACKGEN_ROAD* r) {
         // Up and down by 8 m on 10 % grades, never further.
         for (size_t i = 0; i < r->points.size(); ++i) {
           const double t = static_cast<double>(i % 40);
           r->points[i].pos[1] = 0.4 * (t < 20 ? t : 40 - t);
         }
       },
       "height range"},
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
