#include "tools/databuild/BuildPool.h"

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

struct Loop {
  std::function<void(size_t)> each;  // owned: a started job outlives its caller
  size_t count = 0;
  size_t next = 0;  // the next index to hand out
  size_t done = 0;  // calls that have returned
};

class Pool {
 public:
  explicit Pool(size_t workers) {
    for (size_t i = 0; i < workers; ++i) threads.emplace_back([this] { Work(); });
  }
  ~Pool() {
    {
      const std::lock_guard<std::mutex> hold(lock);
      stopping = true;
    }
    wake.notify_all();
    for (std::thread& t : threads) t.join();
  }

  void Run(size_t count, const std::function<void(size_t)>& each) {
    if (count == 0) return;
    auto loop = std::make_shared<Loop>();
    loop->each = each;
    loop->count = count;
    std::unique_lock<std::mutex> hold(lock);
    waiting.push_back(loop);
    wake.notify_all();
    if (worker) {
      // Our own calls first: nothing else is sure to take them.
      while (loop->next < loop->count) RunOne(loop, hold);
    }
    finished.wait(hold, [&] { return loop->done == loop->count; });
  }

  void Start(std::function<void()> job) {
    auto loop = std::make_shared<Loop>();
    loop->each = [job = std::move(job)](size_t) { job(); };
    loop->count = 1;
    const std::lock_guard<std::mutex> hold(lock);
    waiting.push_back(loop);
    wake.notify_one();
  }

 private:
  // Takes the loop's next call and runs it without the lock.
  void RunOne(const std::shared_ptr<Loop>& loop, std::unique_lock<std::mutex>& hold) {
    const size_t i = loop->next++;
    if (loop->next == loop->count) waiting.erase(std::find(waiting.begin(), waiting.end(), loop));
    hold.unlock();
    loop->each(i);
    hold.lock();
    if (++loop->done == loop->count) finished.notify_all();
  }

  void Work() {
    worker = true;
    std::unique_lock<std::mutex> hold(lock);
    for (;;) {
      wake.wait(hold, [&] { return stopping || !waiting.empty(); });
      if (stopping) return;
      // The loops take turns, so that a short loop asked for late is not
      // left to its caller alone while a long one holds every worker.
      const std::shared_ptr<Loop> loop = waiting[turn++ % waiting.size()];
      RunOne(loop, hold);
    }
  }

  std::mutex lock;
  std::condition_variable wake;      // a loop was asked for, or the pool stops
  std::condition_variable finished;  // a loop's last call returned
  std::deque<std::shared_ptr<Loop>> waiting;  // loops with calls not handed out
  bool stopping = false;
  size_t turn = 0;
  std::vector<std::thread> threads;
  static thread_local bool worker;
};

thread_local bool Pool::worker = false;

Pool& ThePool() {
  static Pool pool(buildpool_Workers());
  return pool;
}

}  // namespace

size_t buildpool_Workers() {
  size_t threads = std::max<size_t>(1, std::thread::hardware_concurrency());
  if (const char* jobs = std::getenv("KT_JOBS")) {
    const long limit = std::strtol(jobs, nullptr, 10);
    if (limit >= 1) threads = std::min(threads, static_cast<size_t>(limit));
  }
  return threads;
}

void buildpool_Run(size_t count, const std::function<void(size_t)>& each) { ThePool().Run(count, each); }

void buildpool_Start(std::function<void()> job) { ThePool().Start(std::move(job)); }
