// Starts a program in the background with its arguments as an argument list
// (no shell in between), for opening documents with the desktop's handler.
#pragma once

#include <string>
#include <vector>

// argv[0] is looked up on PATH. The child is reaped when it ends; its
// outcome is not waited for. false (with *error) when it could not start.
bool host_Spawn(const std::vector<std::string>& argv, std::string* error);
