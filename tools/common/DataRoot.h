// The one search for the demo data that every tool, test helper and
// benchmark uses (the game keeps its own start-up search).
#pragma once

#include <string>

// The folder holding "Data/KvollTrenbok.DTA": the one given (as given, even
// when it lacks the package, so the caller reports it); else the working
// folder; else the folder of the running program or the first above it that
// has it (argv0 stands in when the system cannot tell where the program is);
// else the demo data this build made. "." when none has it.
std::string tool_FindDataRoot(const std::string& given, const char* argv0 = nullptr);

// The main package under that folder.
std::string tool_DataPackage(const std::string& given = std::string(), const char* argv0 = nullptr);
