# Computer drivers' racing line and simulated opponent times.
kt_library(kt_cpu
  SOURCES
    Source/g_cpu_line.cpp
    Source/g_cpu_times.cpp
  DEPS kt_race_markers kt_physics kt_keytrack kt_shell kt_foundation
)
kt_test(test_g_cpu_line  SOURCES tests/Source/test_g_cpu_line.cpp
        DEPS kt_cpu kt_cpu_linegen kt_databuild_steps kt_trackgen kt_physics)
kt_test(test_g_cpu_times SOURCES tests/Source/test_g_cpu_times.cpp DEPS kt_cpu kt_shell)
kt_fuzz(fuzz_CpuLine SOURCES fuzz/fuzz_CpuLine.cpp DEPS kt_cpu kt_trackgen kt_physics)

# The demo racing lines ("Track.cpu", "Track.cpur") of the data builder's
# "tracks" step.
kt_library(kt_cpu_linegen
  SOURCES tools/databuild/CpuLineGen.cpp
  DEPS kt_trackgen
)
kt_test(test_CpuLineGen SOURCES tests/tools/databuild/test_CpuLineGen.cpp
        DEPS kt_cpu_linegen kt_cpu kt_race_player kt_databuild_steps kt_trackgen kt_physics)
set_property(GLOBAL APPEND PROPERTY KT_DATABUILD_DEPS kt_cpu_linegen)
