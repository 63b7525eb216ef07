// Computer cars' step preparations on worker threads.
#include "Source/g_cpu_prepare.h"

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "Source/g_cpu_drive.h"
#include "Source/g_gamelogic.h"

namespace {

// How long an idle worker keeps polling for the next step before it
// sleeps: the race run steps back to back, a step every few microseconds,
// while a race at its real pace waits 6.25 ms between steps.
constexpr auto kSpin = std::chrono::microseconds(50);

void Relax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

struct Pool {
  // The jobs of the step being prepared. The step's thread writes them
  // only while no job is taken, before it publishes the claim word; a
  // thread reads them only after it has claimed a job.
  CAR* cars = nullptr;
  uint32_t indices[CPU_PREPARE_MAX_CARS] = {};
  uint8_t jobOf[CPU_PREPARE_MAX_CARS] = {};  // car index -> job
  float dt = 0.0f;
  uint32_t count = 0;  // jobs of the last start
  uint32_t step = 0;  // numbers the starts; done[] holds the last one done
  // The step's thread's own note of the jobs it has seen done, so that a
  // start reads no worker's cache line for them.
  bool seen[CPU_PREPARE_MAX_CARS] = {};

  // Jobs in the high word, the next job to take in the low word: one
  // fetch_add takes a job of the step that is published now.
  alignas(64) std::atomic<uint64_t> claim{0};
  // A cache line each: the step's thread waits on one while the workers
  // mark others done.
  struct alignas(64) Done {
    std::atomic<uint32_t> step{0};
  };
  Done done[CPU_PREPARE_MAX_CARS];
  std::atomic<uint32_t> published{0};  // bumped for every start and for the stop
  std::atomic<uint32_t> sleepers{0};
  std::atomic<bool> stop{false};
  std::vector<std::thread> workers;

  // Takes and prepares one job; false when none is left.
  bool TakeOne() {
    const uint64_t word = claim.fetch_add(1, std::memory_order_acq_rel);
    const uint32_t job = uint32_t(word), jobs = uint32_t(word >> 32);
    if (job >= jobs) return false;
    cpu_CarPrepare(&cars[indices[job]], dt);
    done[job].step.store(step, std::memory_order_release);
    return true;
  }

  void Work() {
    uint32_t seen = published.load(std::memory_order_acquire);
    while (!stop.load(std::memory_order_acquire)) {
      while (TakeOne()) {
      }
      const auto until = std::chrono::steady_clock::now() + kSpin;
      bool moved = false;
      for (uint32_t i = 0; !moved; ++i) {
        moved = published.load(std::memory_order_acquire) != seen;
        if (!moved && (i & 63) == 63 && std::chrono::steady_clock::now() > until) break;
        Relax();
      }
      if (!moved) {
        sleepers.fetch_add(1);
        published.wait(seen);
        sleepers.fetch_sub(1);
      }
      seen = published.load(std::memory_order_acquire);
    }
  }

  void Publish() {
    published.fetch_add(1);
    if (sleepers.load() > 0) published.notify_all();
  }

  void Resize(uint32_t count) {
    if (count == workers.size()) return;
    stop.store(true, std::memory_order_release);
    Publish();
    for (std::thread& t : workers) t.join();
    workers.clear();
    stop.store(false, std::memory_order_release);
    for (uint32_t i = 0; i < count; ++i) {
      try {
        workers.emplace_back([this] { Work(); });
      } catch (...) {  // no thread to be had: the step's thread does the rest
        break;
      }
    }
  }

  ~Pool() { Resize(0); }
};

Pool& pool() {
  static Pool p;
  return p;
}

}  // namespace

void cpu_PrepareWorkersSet(uint32_t workers) {
  pool().Resize(workers < CPU_PREPARE_MAX_CARS ? workers : CPU_PREPARE_MAX_CARS - 1);
}

uint32_t cpu_PrepareWorkers() { return uint32_t(pool().workers.size()); }

void cpu_PrepareStart(CAR* cars, const uint32_t* indices, uint32_t count, float dt) {
  Pool& p = pool();
  if (count > CPU_PREPARE_MAX_CARS) count = CPU_PREPARE_MAX_CARS;
  // Whatever of the last start was not waited for is finished first: its
  // jobs are rewritten below.
  const uint64_t last = p.claim.load(std::memory_order_acquire);
  if (uint32_t(last) < uint32_t(last >> 32))
    while (p.TakeOne()) {
    }
  for (uint32_t k = 0; k < p.count; ++k)
    while (!p.seen[k] && p.done[k].step.load(std::memory_order_acquire) != p.step) Relax();
  p.count = count;
  p.cars = cars;
  p.dt = dt;
  ++p.step;
  for (uint32_t k = 0; k < count; ++k) {
    p.indices[k] = indices[k];
    p.jobOf[indices[k]] = uint8_t(k);
    p.seen[k] = false;
  }
  p.claim.store(uint64_t{count} << 32, std::memory_order_release);
  if (p.workers.empty() || count < 2) {
    while (p.TakeOne()) {
    }
    return;
  }
  p.Publish();
}

void cpu_PrepareWait(uint32_t index) {
  Pool& p = pool();
  if (index >= CPU_PREPARE_MAX_CARS) return;
  const uint32_t job = p.jobOf[index];
  if (p.seen[job]) return;
  std::atomic<uint32_t>& done = p.done[job].step;
  while (done.load(std::memory_order_acquire) != p.step)
    if (!p.TakeOne()) Relax();
  p.seen[job] = true;
}
