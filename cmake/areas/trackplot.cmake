# Pictures of the demo roads (`ktdata --plots DIR`): PNG files through libpng.
find_package(PNG REQUIRED)
kt_library(kt_trackplot
  SOURCES tools/databuild/TrackPlot.cpp
  DEPS kt_trackgen kt_buildfile PNG::PNG
)
set_property(GLOBAL APPEND PROPERTY KT_DATABUILD_DEPS kt_trackplot)
kt_test(test_TrackPlot SOURCES tests/tools/databuild/test_TrackPlot.cpp
        DEPS kt_trackplot kt_databuild_steps kt_trackgen kt_physics)
