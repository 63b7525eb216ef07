// kt_view's display: the window, the render device in a mode, the message
// pump (Escape or closing the window ends) and the front buffer as a TGA.
#pragma once

#include <string>

#include "tools/view/ViewOptions.h"

// 0 with a message on failure.
int view_DisplayOpen(const VIEW_OPTIONS& o, std::string* error);
void view_DisplayClose();
// Handles pending window messages; false once the viewer should end.
bool view_DisplayPump();
// The last presented frame as a 24-bit TGA.
bool view_WriteFrontBuffer(const std::string& path);
