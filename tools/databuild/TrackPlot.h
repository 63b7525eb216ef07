// Pictures of the demo roads, so anyone can see them: a top view (the road
// at its width, coloured by surface, with the start, the finish and the
// run-off zones marked) above a height profile along the raced road.
#pragma once

#include <string>

#include "tools/databuild/TrackGen.h"

// Writes the picture of one road as a PNG file; the title is drawn nowhere
// but names the file's text chunk. 1, or 0 with a message in *error.
int trackplot_Write(const TRACKGEN_ROAD& road, const std::string& path, const std::string& title,
                    std::string* error);
