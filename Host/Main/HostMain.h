// The entry point hands the program's arguments to the game's run, which
// the platform code defines.
#pragma once

#include <cstdint>

struct HINSTANCE__;

// The whole program (defined by the platform code): the exit code.
int host_GameMain(HINSTANCE__* instance, int32_t count, const char* const* words);
// Keeps the full argument list (the program path first) for the log.
void host_SetProgramArgs(int argc, const char* const* argv);
