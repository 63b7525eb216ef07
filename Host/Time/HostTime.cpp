/*
 * Both time readings come from CLOCK_MONOTONIC, so the counter and the millisecond value advance
 * together and setting the wall clock does not make them jump.
 */
#include "Host/Time/HostTime.h"

#include <errno.h>
#include <sched.h>
#include <time.h>

namespace {

int64_t monotonicNanoseconds() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

}  // namespace

BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency) {
  if (!frequency) return 0;
  frequency->QuadPart = 1000000000;
  return 1;
}

BOOL QueryPerformanceCounter(LARGE_INTEGER* count) {
  if (!count) return 0;
  count->QuadPart = monotonicNanoseconds();
  return 1;
}

DWORD timeGetTime() { return static_cast<DWORD>(static_cast<uint64_t>(monotonicNanoseconds() / 1000000)); }

void Sleep(DWORD milliseconds) {
  if (milliseconds == 0) {
    sched_yield();
    return;
  }
  timespec left;
  left.tv_sec = milliseconds / 1000;
  left.tv_nsec = long(milliseconds % 1000) * 1000000L;
  // nanosleep writes the unslept time back into left, so a signal resumes the wait instead of
  // shortening or restarting it.
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}
