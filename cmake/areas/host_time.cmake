# Host/Time: performance counter, timeGetTime and Sleep over the monotonic clock.
kt_library(host_time SOURCES Host/Time/HostTime.cpp)

kt_test(test_HostTime SOURCES tests/Host/Time/test_HostTime.cpp DEPS host_time)
