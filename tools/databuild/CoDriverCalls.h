// The co-driver's remarks and the race starter's calls, spoken like the
// pace-note words into each language pack: the comments 1..26 (sample
// identifiers 285..310, "audio\comments\<n>.wav") and the countdown 1..6
// (311..316, "audio\countdown\<n>.wav").
#pragma once

#include <string>
#include <vector>

struct SPOKEN_TEXT {
  std::string file;     // the language pack file name
  const char* english;  // UTF-8, as spoken
  const char* german;
};

// The 26 comments in sample order. The race picks them by kind: the finish
// cues from best to worst are 2, 1, 3, 7, 9, 8, 10, 11, 12; a car rolling
// over 13, 17, 15; back on its wheels 16, 18, 14; damage 21, 20, 19; stuck
// 22, 23, 24. 5, 6, 25 and 26 are spares of the same voice.
const std::vector<SPOKEN_TEXT>& databuild_CommentTexts();
// The countdown: 1 "one", 2 "two", 3 "three", 4 the start signal; 5 and 6
// spare calls.
const std::vector<SPOKEN_TEXT>& databuild_CountdownTexts();
