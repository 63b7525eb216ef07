// Where the running program lives.
#pragma once

#include <string>

// The absolute path of the running program's file, "" when the system
// cannot tell.
std::string hostprogram_Path();
