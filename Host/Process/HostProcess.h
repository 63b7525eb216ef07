// Runs a program as a child process with its arguments as an argument list
// (no shell in between) and collects what it writes to standard output.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum HOST_PROCESS_RESULT {
  HOST_PROCESS_OK = 0,         // ran and exited with status 0
  HOST_PROCESS_NOT_FOUND = 1,  // the program is not on the search path
  HOST_PROCESS_FAILED = 2      // started but failed (status, signal, pipe)
};

// argv[0] is looked up on PATH. Standard input is empty, standard error is
// discarded. On failure *error says what went wrong.
HOST_PROCESS_RESULT host_RunCapture(const std::vector<std::string>& argv, std::vector<uint8_t>* out,
                                    std::string* error);
