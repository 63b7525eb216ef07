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
  EXPECT_LE(DWORD(uint64_t(b.QuadPart / 1000000)) - msB, 1u);
  Sleep(0);  // only yields
}

}  // namespace
