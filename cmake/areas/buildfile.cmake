# The data builder's files written whole or not at all, over the host's
# atomic replacement.
kt_library(kt_buildfile
  SOURCES tools/databuild/BuildFile.cpp
  DEPS host_files
)
set_property(GLOBAL APPEND PROPERTY KT_DATABUILD_DEPS kt_buildfile)
kt_test(test_BuildFile SOURCES tests/tools/databuild/test_BuildFile.cpp DEPS kt_buildfile)
