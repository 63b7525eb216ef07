// The ground plan of a demo road (the centre line in x/z) and its height
// profile, shared by the track generator's files: stages as sequences of
// bends and straights of a location's character, circuits as polygons whose
// corners are rounded into bends, never closer to themselves than a
// clearance.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace trackgen {

// splitmix64: the same sequence everywhere.
struct Rng {
  uint64_t state;
  uint64_t Next() {
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  double Unit() { return static_cast<double>(Next() >> 11) * (1.0 / 9007199254740992.0); }
  double Range(double a, double b) { return a + (b - a) * Unit(); }
  int Pick(int n) { return static_cast<int>(Next() % static_cast<uint64_t>(n)); }
};

struct Xz {
  double x, z;
};

constexpr double kPi = 3.14159265358979323846;
constexpr double kSpacing = 4.0;  // metres between road points

// Kinds of plan elements.
enum Element { HAIRPIN, TIGHT, MEDIUM, SWEEPER, CHICANE, STRAIGHT, ELEMENT_COUNT };

// What a road looks like: its share of each element kind, its grades and
// how close other parts of it may come.
struct Character {
  double weight[ELEMENT_COUNT];
  double longestStraight;  // metres
  double maxGrade;         // rise per metre
  double crestRadius;      // tightest vertical curve, metres
  double clearance;        // least distance between centre lines of parts that are not neighbours
  bool switchbacks;        // hairpins come in climbing sequences
  double heightRange[2];   // metres between a stage's lowest and highest point: drawn from this range
  bool climbs;             // a stage climbs most of the way (a mountain road)
};

// Road points whose index distance is at most this are neighbours: the
// clearance holds between all others.
constexpr int kNeighbourPoints = 30;

// An open road of n points kSpacing apart: runOff points of gentle road at
// each end, bends and straights between. Empty with a reason when no room
// was found.
std::vector<Xz> StagePlan(Rng* rng, const Character& c, size_t n, size_t runOff, std::string* error);
// A closed road of n points spaced length / n apart, starting in the middle
// of its start and finish straight. corners: about how many.
std::vector<Xz> CircuitPlan(Rng* rng, const Character& c, double length, size_t n, int corners,
                            std::string* error);
// Heights along a road of n points spaced step apart. A closed road meets
// itself; curvature[i] flattens the grade in tight bends. An open road
// follows a course of heights over its whole length that spans the
// character's height range (climbing most of the way when it climbs).
std::vector<double> HeightProfile(Rng* rng, const Character& c, bool closed, size_t n, double step,
                                  const std::vector<double>& curvature);

// Signed curvature of the circle through three points; positive when the
// road turns towards its across vector (-forward z, forward x).
double Curvature(const Xz& a, const Xz& b, const Xz& c);
// The smallest distance between points of the plan that are not
// neighbours (index distance above kNeighbourPoints, wrapped when closed),
// and the index pair where it occurs.
double PlanClearance(const std::vector<Xz>& plan, bool closed, size_t* at = nullptr, size_t* other = nullptr);

}  // namespace trackgen
