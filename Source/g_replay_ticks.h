// The check of a playback: the state hash of the race after every race
// tick, kept beside the replay (its name and ".ticks", one 64-bit hash a
// tick) when the race is recorded, and compared tick by tick when it is
// played back.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct CAR;

// The simulated state of the cars (physics, wheels, computer driver, race
// progress, position, damage), the physics random state and the race ticks
// run, as one FNV-1a hash.
uint64_t replay_StateHash(const CAR* cars, uint32_t count, uint32_t raceTicks);

// The states file of the replay file replay.
std::string replay_TicksPath(const std::string& replay);
// Replaces the states file whole, or leaves it as it was: 1, or 0 with a
// warning.
int replay_TicksWrite(const std::string& replay, const std::vector<uint64_t>& hashes);
// The hashes of the states file; none when it is missing (a trailing part
// shorter than a hash is ignored).
std::vector<uint64_t> replay_TicksRead(const std::string& replay);
