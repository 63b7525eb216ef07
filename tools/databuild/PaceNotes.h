// The co-driver's pace notes of a road in one driving direction: bends with
// their direction and severity (1 the slowest to 6 the fastest, from the
// radius), hairpins and square corners, long, tightening and opening bends,
// crests, and the finish of a stage; each note fires a fixed lead before
// its feature so that the words are heard in time.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/databuild/TrackGen.h"

struct PACE_NOTE {
  uint16_t trigger;            // race progress: segment in the driving direction
  std::vector<uint8_t> words;  // sample numbers (PACE_WORD), at most 10
};

enum {
  PACENOTE_LEAD_SEGMENTS = 25,  // 100 m: the note is read this far ahead
  PACENOTE_MAX_WORDS = 10,
  PACENOTE_MAX_ARROWS = 3  // arrows a view shows at once
};

// Notes in firing order for the road driven forwards or in reverse. The
// trigger is the segment the car's front reaches, counted in the driving
// direction (N - 1 - segment in reverse), as the race progress counts it.
std::vector<PACE_NOTE> databuild_PaceNotes(const TRACKGEN_ROAD& road, bool reverse);
// A pace-note set's node payload: words, then the pauses (all 0), as the
// words variant record.
std::vector<uint8_t> databuild_PaceNoteWordsRecord(const PACE_NOTE& note);
// Its arrows record: per bend the display's arrow type, 1..8 the right
// bends from the fastest (six) over one, square and hairpin, 9..16 the
// same to the left; at most three, then 0.
std::vector<uint8_t> databuild_PaceNoteArrowsRecord(const PACE_NOTE& note);
