# Foundation: reporter, memory, strings, text parser, sorting, time.
kt_library(kt_foundation
  SOURCES
    Source/g_Log.cpp
    Source/g_Memory.cpp
    Source/g_String.cpp
    Source/g_ParseText.cpp
    PC/Source/Basic/_Sort.cpp
    PC/Source/Basic/Timer.cpp
  DEPS host_time
)

kt_test(test_g_Log     SOURCES tests/Source/test_g_Log.cpp     DEPS kt_foundation)
kt_test(test_g_Memory  SOURCES tests/Source/test_g_Memory.cpp  DEPS kt_foundation)
kt_test(test_g_String  SOURCES tests/Source/test_g_String.cpp  DEPS kt_foundation)
kt_test(test_g_ParseText SOURCES tests/Source/test_g_ParseText.cpp DEPS kt_foundation)
kt_test(test__Sort      SOURCES tests/PC/Source/Basic/test__Sort.cpp DEPS kt_foundation)
kt_test(test_Timer      SOURCES tests/PC/Source/Basic/test_Timer.cpp DEPS kt_foundation)

kt_fuzz(fuzz_ParseText SOURCES fuzz/fuzz_ParseText.cpp DEPS kt_foundation)

kt_bench(bench_foundation SOURCES bench/bench_foundation.cpp DEPS kt_foundation)
