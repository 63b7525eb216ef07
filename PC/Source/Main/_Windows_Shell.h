// Opening a document or web address with the desktop's handler.
#pragma once

#include <string>
#include <vector>

// Opens target with "xdg-open" as its one argument, no shell in between.
// type (".txt", ".pdf", "http") says what the target is: "http" accepts only
// "http://" and "https://" addresses. A target that is empty, starts with
// '-' or holds control characters is refused. 1 when the handler was
// started, else 0.
int win_ShellOpen(const char* type, const char* target);

// Tests: replaces the program start (none: the real one). The starter gets
// the whole argument list and returns whether it started.
void win_SetShellSpawner(bool (*spawner)(const std::vector<std::string>& argv));
