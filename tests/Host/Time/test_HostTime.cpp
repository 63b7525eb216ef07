#include "Host/Time/HostTime.h"

#include <gtest/gtest.h>

namespace {

TEST(HostTime, FrequencyIsNanoseconds) {
  LARGE_INTEGER f;
  f.QuadPart = 0;
  EXPECT_EQ(QueryPerformanceFrequency(&f), 1);
  EXPECT_EQ(f.QuadPart, 1000000000);
  EXPECT_EQ(QueryPerformanceFrequency(nullptr), 0);
  EXPECT_EQ(QueryPerformanceCounter(nullptr), 0);
}

TEST(HostTime, CounterAndMillisecondsAgreeAndSleepWaits) {
  LARGE_INTEGER a, b;
  ASSERT_EQ(QueryPerformanceCounter(&a), 1);
  const DWORD msA = timeGetTime();
  Sleep(5);
  const DWORD msB = timeGetTime();
  ASSERT_EQ(QueryPerformanceCounter(&b), 1);
  EXPECT_GE(b.QuadPart - a.QuadPart, 5000000);
  // The millisecond clock is the same clock: its step lies within the
  // counter's, give or take the truncation.
  const DWORD stepMs = msB - msA;  // modulo 2^32, as callers compute it
  EXPECT_GE(stepMs, 4u);
  EXPECT_LE(int64_t(stepMs), (b.QuadPart - a.QuadPart) / 1000000 + 1);
  // Read between two counter readings, the millisecond clock lies between
  // their millisecond values, however long the thread was held up.
  LARGE_INTEGER before, after;
  ASSERT_EQ(QueryPerformanceCounter(&before), 1);
  const DWORD msC = timeGetTime();
  ASSERT_EQ(QueryPerformanceCounter(&after), 1);
  const DWORD beforeMs = DWORD(uint64_t(before.QuadPart / 1000000));
  const DWORD afterMs = DWORD(uint64_t(after.QuadPart / 1000000));
  EXPECT_LE(DWORD(msC - beforeMs), DWORD(afterMs - beforeMs));
  Sleep(0);  // only yields
}

}  // namespace
