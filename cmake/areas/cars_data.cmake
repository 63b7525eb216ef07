# Rally cars for the data builder's "cars" step: bodies, dented shapes,
# cockpits and wheels as engine objects.
find_package(Freetype REQUIRED)
kt_library(kt_cargen
  SOURCES tools/databuild/CarGen.cpp tools/databuild/CarLivery.cpp
  DEPS kt_geofile_writer kt_texpaint Freetype::Freetype
)
set_property(GLOBAL APPEND PROPERTY KT_DATABUILD_DEPS kt_cargen)
kt_test(test_StepCars SOURCES tests/tools/databuild/test_StepCars.cpp
        DEPS kt_cargen kt_geopackages kt_databuild_steps)
