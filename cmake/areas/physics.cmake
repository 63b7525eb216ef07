# Track collision map and the car physics record with its set-up.
kt_library(kt_physics
  SOURCES
    PC/Source/Geo/WorldCollision.cpp
    Source/g_car.cpp
  DEPS kt_keytrack kt_foundation
)

kt_test(test_WorldCollision SOURCES tests/PC/Source/Geo/test_WorldCollision.cpp DEPS kt_trackgen kt_physics)
kt_test(test_g_car          SOURCES tests/Source/test_g_car.cpp                 DEPS kt_databuild_steps kt_physics)
kt_fuzz(fuzz_WorldCollision SOURCES fuzz/fuzz_WorldCollision.cpp                DEPS kt_physics)

# Writer of collision maps and the demo track generator (data builder steps).
kt_library(kt_trackgen
  SOURCES
    tools/databuild/WcolWriter.cpp
    tools/databuild/TrackGen.cpp
    tools/databuild/TrackGenPlan.cpp
    tools/databuild/TrackGenMeasure.cpp
    tools/databuild/RoadsidePosts.cpp
  DEPS kt_physics_drive kt_physics
)
kt_test(test_WcolWriter SOURCES tests/tools/databuild/test_WcolWriter.cpp DEPS kt_trackgen kt_physics)
kt_test(test_TrackGen SOURCES tests/tools/databuild/test_TrackGen.cpp DEPS kt_databuild_steps kt_trackgen kt_physics)
kt_test(test_TrackGenMeasure SOURCES tests/tools/databuild/test_TrackGenMeasure.cpp
        DEPS kt_databuild_steps kt_race_player kt_trackgen kt_physics)
kt_bench(bench_WorldCollision SOURCES bench/bench_WorldCollision.cpp DEPS kt_trackgen kt_physics)
# The demo data builder's "tracks" step (tools/databuild/StepTracks.cpp).
set_property(GLOBAL APPEND PROPERTY KT_DATABUILD_DEPS kt_trackgen kt_physics)
