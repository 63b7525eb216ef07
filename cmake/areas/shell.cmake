# Platform shell: databases and device lists, package access, the log file.
kt_library(kt_shell
  SOURCES
    PC/Source/Main/main_Databases.cpp
  DEPS kt_foundation
)

kt_test(test_main_Databases SOURCES tests/PC/Source/Main/test_main_Databases.cpp DEPS kt_shell)
