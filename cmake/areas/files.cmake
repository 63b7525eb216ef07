# The disk file object and the "CKX1" container codecs.
kt_library(kt_files
  SOURCES
    PC/Source/Basic/ZPK310_FileHandler.cpp
    PC/Source/Basic/ZPK310_FileHandler_Codec.cpp
  DEPS kt_foundation host_files
)
if(TARGET kt_files)
  string(LENGTH "${KT_CONTAINER_KEY}" kt_key_length)
  if(NOT kt_key_length EQUAL 16)
    message(FATAL_ERROR "KT_CONTAINER_KEY must have exactly 16 characters")
  endif()
  # The default key is a build setting; the shell may override it at run time.
  target_compile_definitions(kt_files PRIVATE "KT_CONTAINER_KEY_DEFAULT=\"${KT_CONTAINER_KEY}\"")
endif()

kt_test(test_ZPK310_FileHandler
  SOURCES tests/PC/Source/Basic/test_ZPK310_FileHandler.cpp
  DEPS kt_files)
kt_test(test_ZPK310_FileHandler_Codec
  SOURCES tests/PC/Source/Basic/test_ZPK310_FileHandler_Codec.cpp
  DEPS kt_files)
kt_fuzz(fuzz_Container SOURCES fuzz/fuzz_Container.cpp DEPS kt_files)

# Codec throughput with zlib on the same data as the yardstick.
if(KT_BENCH)
  find_package(ZLIB)
  if(ZLIB_FOUND)
    kt_bench(bench_Container SOURCES bench/bench_Container.cpp DEPS kt_files ZLIB::ZLIB)
  else()
    message(STATUS "bench_Container skipped: zlib (zlib1g-dev) not found")
  endif()
endif()

# The encoder's worker threads against one thread (also run under the
# thread sanitizer).
kt_test(test_ZPK310_LzssThreads
  SOURCES tests/PC/Source/Basic/test_ZPK310_LzssThreads.cpp
  DEPS kt_files)
