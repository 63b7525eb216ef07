// What the drawing tools (kt_2d, kt_view, kt_race's window and viewer)
// share: finding the demo data and writing the shown frame to a file.
#pragma once

#include <string>

#include "tools/common/DataRoot.h"

// The front buffer (the frame last presented) as a 24-bit TGA, through the
// game's image conversions; false when it cannot be read or written.
bool tool_WriteFrontBuffer(const std::string& path);
