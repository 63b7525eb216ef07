// Measures of a generated road and the ranges a demo road of each kind and
// location must keep: the generator refuses a road outside them, and the
// track records' reference times follow from the road's bends.
#pragma once

#include <cstdint>
#include <string>

#include "tools/databuild/TrackGen.h"

struct TRACKGEN_MEASURE {
  double length = 0;           // metres of raced road (a stage from start to finish, a circuit's lap)
  double tightestRadius = 0;   // metres, of the tightest bend
  double bendsPerKm = 0;       // bends that turn by 15 degrees or more
  int hairpins = 0;            // bends of at most 25 m radius turning by 120 degrees or more
  double longestStraight = 0;  // metres with no bend tighter than 600 m
  double climbPerKm = 0;       // ascent in the forward direction
  double maxGrade = 0;         // rise per metre
  double heightRange = 0;      // metres between the lowest and the highest raced point
  double clearance = 0;        // least distance between parts that are not neighbours, capped at 40 m
  double minHalfWidth = 0, maxHalfWidth = 0;
  double maxBank = 0;          // radians
};

struct TRACKGEN_RANGES {
  double radius[2];          // the tightest bend lies in this range
  double bendsPerKm[2];
  int hairpins[2];
  double longestStraight[2];
  double climbPerKm[2];
  double maxGrade;
  double clearance;          // at least
  double halfWidth[2];
  double maxBank;
  double length[2];          // metres of raced road
  double heightRange[2];
  double steepestAtLeast;    // the steepest grade reaches this
};

// The measures of a road; a stage counts from its start to its finish.
TRACKGEN_MEASURE trackgen_Measure(const TRACKGEN_ROAD& road);
// The ranges for a track's kind and location.
TRACKGEN_RANGES trackgen_Ranges(const TRACK_INFO& track);
// "" when the road keeps the ranges of its track, else the first broken
// one: what was measured and what is allowed.
std::string trackgen_Check(const TRACK_INFO& track, const TRACKGEN_ROAD& road);
// The computer drivers' bend speed (m/s) per metre of line radius at pace
// 1 on a road surface, with the tyres of that surface, from the game's
// grip table.
double trackgen_BendSpeed(uint32_t surface);
// The fastest a car holds a bend of this radius on a road surface (m/s):
// the lateral grip of the game's grip table.
double trackgen_GripLimit(uint32_t surface, double radius);
// Seconds a good driver takes over the raced part of the road in one
// direction from a standing start (one lap of a circuit): bend speeds by
// radius and surface grip as the racing line asks for them, accelerating
// and braking between them.
double trackgen_DriveSeconds(const TRACKGEN_ROAD& road, bool reverse);
