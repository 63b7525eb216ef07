# Rally cars for the data builder's "cars" step: bodies, dented shapes,
# cockpits and wheels as engine objects.
kt_library(kt_cargen
  SOURCES tools/databuild/CarGen.cpp
  DEPS kt_geofile_writer
)
set_property(GLOBAL APPEND PROPERTY KT_DATABUILD_DEPS kt_cargen)
kt_test(test_StepCars SOURCES tests/tools/databuild/test_StepCars.cpp
        DEPS kt_cargen kt_geopackages kt_databuild_steps)
