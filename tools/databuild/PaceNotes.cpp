#include "tools/databuild/PaceNotes.h"

#include <algorithm>
#include <cmath>

#include "tools/databuild/PaceWords.h"

namespace {

constexpr double kPi = 3.14159265358979;
constexpr double kBendCurvature = 1.0 / 400.0;  // tighter than this is a bend
constexpr double kMinTurn = 15.0 * kPi / 180.0;

// The raced part of the road in the driving direction: curvature (positive
// turns left: x right, y up, z forward) and height per segment from the
// start line; driven in reverse every bend turns the other way.
struct DRIVEN {
  std::vector<double> curvature, height;
  double step;
  size_t offset;  // the race progress of the start line: the run-off before a stage's start
};

DRIVEN driven(const TRACKGEN_ROAD& road, bool reverse) {
  DRIVEN d;
  const size_t n = road.points.size();
  size_t first = 0, last = n ? n - 1 : 0;
  if (!road.closed && n > 2) {
    const size_t r = std::min<size_t>(TRACKGEN_RUNOFF_POINTS, (n - 1) / 2);
    first = r;
    last = n - 1 - r;
  }
  d.step = road.closed && n ? road.length / double(n) : double(TRACKGEN_SPACING_CM) / 100.0;
  // Race progress counts segments in the driving direction (N - 1 - the
  // segment when reversed), so the start line lies at the run-off's length
  // either way.
  d.offset = first;
  for (size_t k = 0; n && k <= last - first; ++k) {
    const TRACKGEN_POINT& p = road.points[reverse ? last - k : first + k];
    d.curvature.push_back(reverse ? -p.curvature : p.curvature);
    d.height.push_back(p.pos[1]);
  }
  return d;
}

struct FEATURE {
  size_t start, end;  // segments
  std::vector<uint8_t> words;
};

uint8_t severity(double radius) {
  static const double kLimits[5] = {30, 50, 80, 130, 200};
  for (uint8_t s = 0; s < 5; ++s)
    if (radius < kLimits[s]) return uint8_t(PACE_ONE + s);
  return PACE_SIX;
}

void bends(const DRIVEN& d, std::vector<FEATURE>* out) {
  const size_t n = d.curvature.size();
  for (size_t i = 0; i < n;) {
    const double k = d.curvature[i];
    if (std::fabs(k) < kBendCurvature) {
      ++i;
      continue;
    }
    size_t j = i;
    double turn = 0, tightest = 0;
    while (j < n && std::fabs(d.curvature[j]) >= kBendCurvature && (d.curvature[j] > 0) == (k > 0)) {
      turn += std::fabs(d.curvature[j]) * d.step;
      tightest = std::max(tightest, std::fabs(d.curvature[j]));
      ++j;
    }
    if (turn >= kMinTurn) {
      const double radius = 1.0 / tightest, length = double(j - i) * d.step;
      FEATURE f{i, j, {}};
      const uint8_t side = k > 0 ? PACE_LEFT : PACE_RIGHT;
      if (radius <= 25 && turn >= 120 * kPi / 180) {
        f.words = {side, PACE_HAIRPIN};
      } else if (radius <= 20 && turn >= 70 * kPi / 180) {
        f.words = {side, PACE_SQUARE};
      } else {
        f.words = {side, severity(radius)};
        // Tightening or opening: the tightest third against the other end.
        const size_t third = std::max<size_t>(1, (j - i) / 3);
        double early = 0, late = 0;
        for (size_t m = i; m < i + third; ++m) early = std::max(early, std::fabs(d.curvature[m]));
        for (size_t m = j - third; m < j; ++m) late = std::max(late, std::fabs(d.curvature[m]));
        if (length >= 40 && late > 1.5 * early) f.words.push_back(PACE_TIGHTENS);
        else if (length >= 40 && early > 1.5 * late) f.words.push_back(PACE_OPENS);
      }
      if (length >= 120) f.words.push_back(PACE_LONG);
      out->push_back(f);
    }
    i = j;
  }
}

// A crest: the road climbs at least 3 % over the 20 m before a point and
// falls at least 3 % over the 20 m after it, and the point is the highest
// of its neighbourhood.
void crests(const DRIVEN& d, std::vector<FEATURE>* out) {
  const size_t n = d.height.size(), w = std::max<size_t>(1, size_t(std::lrint(20.0 / d.step)));
  for (size_t i = w; i + w < n; ++i) {
    const double rise = (d.height[i] - d.height[i - w]) / (double(w) * d.step);
    const double fall = (d.height[i] - d.height[i + w]) / (double(w) * d.step);
    bool top = true;
    for (size_t m = i - w; m <= i + w && top; ++m) top = d.height[m] <= d.height[i] || m >= i;
    for (size_t m = i + 1; m <= i + w && top; ++m) top = d.height[m] < d.height[i];
    if (rise >= 0.03 && fall >= 0.03 && top) {
      out->push_back({i, i + 1, {PACE_CREST}});
      i += w;
    }
  }
}

}  // namespace

std::vector<PACE_NOTE> databuild_PaceNotes(const TRACKGEN_ROAD& road, bool reverse) {
  const DRIVEN d = driven(road, reverse);
  std::vector<FEATURE> features;
  bends(d, &features);
  crests(d, &features);
  if (!road.closed && !d.curvature.empty()) features.push_back({d.curvature.size() - 1, d.curvature.size(), {PACE_FINISH}});
  std::stable_sort(features.begin(), features.end(), [](const FEATURE& a, const FEATURE& b) { return a.start < b.start; });
  std::vector<PACE_NOTE> notes;
  size_t lastEnd = 0;
  bool any = false;
  for (const FEATURE& f : features) {
    // A feature that follows the last one within 40 m is read with it:
    // "crest into left three", "left four into right two".
    if (any && f.start <= lastEnd + size_t(40.0 / d.step) &&
        notes.back().words.size() + 1 + f.words.size() <= PACENOTE_MAX_WORDS) {
      std::vector<uint8_t>& w = notes.back().words;
      w.push_back(PACE_INTO);
      w.insert(w.end(), f.words.begin(), f.words.end());
      lastEnd = std::max(lastEnd, f.end);
      continue;
    }
    // Read ahead by the lead; on a circuit a feature just past the line is
    // read at the end of the lap before.
    const size_t lead = PACENOTE_LEAD_SEGMENTS, at = d.offset + f.start, n = road.points.size();
    size_t trigger = at > lead ? at - lead : (road.closed ? n + at - lead : 1);
    if (trigger == 0) trigger = 1;
    if (trigger > 0xFFFF || trigger >= n) continue;
    notes.push_back({uint16_t(trigger), f.words});
    lastEnd = f.end;
    any = true;
  }
  std::stable_sort(notes.begin(), notes.end(), [](const PACE_NOTE& a, const PACE_NOTE& b) { return a.trigger < b.trigger; });
  // Every note its own trigger: of two on one segment only the last would speak.
  for (size_t k = 1; k < notes.size(); ++k)
    if (notes[k].trigger <= notes[k - 1].trigger) notes[k].trigger = uint16_t(notes[k - 1].trigger + 1);
  while (!notes.empty() && notes.back().trigger >= road.points.size()) notes.pop_back();
  return notes;
}

std::vector<uint8_t> databuild_PaceNoteWordsRecord(const PACE_NOTE& note) {
  std::vector<uint8_t> record(20, 0);
  for (size_t i = 0; i < note.words.size() && i < PACENOTE_MAX_WORDS; ++i) record[i] = note.words[i];
  return record;
}

std::vector<uint8_t> databuild_PaceNoteArrowsRecord(const PACE_NOTE& note) {
  std::vector<uint8_t> record(20, 0);
  size_t n = 0;
  for (size_t i = 0; i + 1 < note.words.size() && n < PACENOTE_MAX_ARROWS; ++i) {
    const uint8_t side = note.words[i], kind = note.words[i + 1];
    if (side != PACE_LEFT && side != PACE_RIGHT) continue;
    // The pictures turn right, gentlest first; a left bend is the mirrored one.
    uint8_t picture = 0;
    if (kind >= PACE_ONE && kind <= PACE_SIX) picture = uint8_t(1 + (PACE_SIX - kind));
    else if (kind == PACE_SQUARE) picture = 7;
    else if (kind == PACE_HAIRPIN) picture = 8;
    if (!picture) continue;
    record[n++] = uint8_t(picture + (side == PACE_LEFT ? 8 : 0));
  }
  return record;
}
