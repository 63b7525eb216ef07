# Configuration store: typed settings in the registry, and file_CreatePath.
kt_library(kt_config
  SOURCES
    PC/Source/Main/Config.cpp
  DEPS kt_foundation host_registry host_files
)

kt_test(test_Config SOURCES tests/PC/Source/Main/test_Config.cpp DEPS kt_config)
