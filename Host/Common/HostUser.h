// The user the game runs for: the login name and the folder for the game's
// own state (its log when the working folder cannot take it).
#pragma once

#include <string>

// The login name, "" when unknown.
std::string host_UserName();
// $XDG_STATE_HOME/KvollTrenbok (default ~/.local/state/KvollTrenbok), made
// when missing; "" when there is no home folder or it cannot be made.
std::string host_UserStateFolder();
