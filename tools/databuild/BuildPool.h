// The builder's one set of worker threads, shared by every step and by the
// side-by-side loops inside the steps, so that steps running at the same
// time divide the cores between them instead of each starting a thread for
// every core.
#pragma once

#include <cstddef>
#include <functional>

// The number of workers: the machine's cores, or KT_JOBS when it is set and
// smaller (at least 1).
size_t buildpool_Workers();

// Calls each(i) for every i below count on the workers and returns once
// every call has returned. Calls are handed out in index order; the loops
// asked for take turns. A worker that asks works on its own
// loop too, so a loop inside a loop always moves on; any other caller only
// waits.
void buildpool_Run(size_t count, const std::function<void(size_t)>& each);

// Hands job to a worker and returns at once.
void buildpool_Start(std::function<void()> job);
