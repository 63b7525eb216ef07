// kt_view --record FILE: the rasteriser calls of one drawn frame (its
// states, textures and vertices) go to a frame recording, which the
// rasteriser benchmark replays.
#pragma once

#include <string>

// Bracket the drawing of the frame to record, from its first clear to its
// flip. End writes the file and reports a failure (also a frame that drew
// nothing) on stderr; false then.
void viewrec_Begin();
bool viewrec_End(const std::string& path);
