// The computer cars' step preparations (cpu_CarPrepare) on worker threads
// beside the physics step's own thread. Each preparation reads and changes
// only its own car, so the results are the same for every number of
// workers; the step's thread finishes the cars in their order and waits
// only for the car it finishes next.
#pragma once

#include <cstdint>

struct CAR;

enum { CPU_PREPARE_MAX_CARS = 16 };

// Worker threads besides the step's thread, at most CPU_PREPARE_MAX_CARS - 1:
// 0 (the default) prepares every car on the step's thread. Idle workers
// sleep after a short spin. Called between steps, on the step's thread.
void cpu_PrepareWorkersSet(uint32_t workers);
uint32_t cpu_PrepareWorkers();

// Starts the preparation of the count cars of indices (at most
// CPU_PREPARE_MAX_CARS, each below it) of cars; with workers it returns
// before they are done. Every car started must be waited for before the
// next start.
void cpu_PrepareStart(CAR* cars, const uint32_t* indices, uint32_t count, float dt);
// Returns once car index's preparation is done, preparing on this thread
// the cars no worker has taken yet.
void cpu_PrepareWait(uint32_t index);
