# Platform shell: databases and device lists, package access, the log file.
kt_library(kt_shell
  SOURCES
    PC/Source/Main/main_Databases.cpp
    PC/Source/Main/main_Files.cpp
    PC/Source/Main/main_Log.cpp
  DEPS kt_foundation kt_pak kt_config
)

kt_test(test_main_Databases SOURCES tests/PC/Source/Main/test_main_Databases.cpp DEPS kt_shell)
kt_test(test_main_Log SOURCES tests/PC/Source/Main/test_main_Log.cpp DEPS kt_shell)
kt_test(test_main_Files SOURCES tests/PC/Source/Main/test_main_Files.cpp DEPS kt_shell)

kt_fuzz(fuzz_Databases SOURCES fuzz/fuzz_Databases.cpp DEPS kt_shell)
