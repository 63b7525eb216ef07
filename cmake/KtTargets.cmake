# Small wrappers so that every area declares its targets the same way.
#
#   kt_library(name SOURCES a.cpp ... [DEPS lib ...])   static library of one area
#   kt_program(name SOURCES ... [DEPS ...])              executable in build/bin
#   kt_test(name SOURCES ... [DEPS ...])                 GoogleTest executable, run by CTest
#   kt_bench(name SOURCES ... [DEPS ...])                Google Benchmark executable
#   kt_fuzz(name SOURCES ... [DEPS ...])                 libFuzzer target (KT_FUZZ builds only)
#
# Libraries may depend on each other in cycles; CMake repeats static
# libraries on the link line for that.
#
# A target whose source file is missing is skipped with a warning, so one
# module in progress does not stop everybody's configure; KT_STRICT (set by
# ./test.sh) makes a missing source fatal.

option(KT_STRICT "Fail the configure when a listed source file is missing" ON)

# Sets <out> to TRUE when every listed source exists.
function(kt_sources_present out name)
  set(ok TRUE)
  foreach(src IN LISTS ARGN)
    if(NOT IS_ABSOLUTE "${src}")
      set(src "${CMAKE_SOURCE_DIR}/${src}")
    endif()
    if(NOT EXISTS "${src}")
      if(KT_STRICT)
        message(FATAL_ERROR "${name}: missing source ${src}")
      endif()
      message(WARNING "${name}: skipped, missing source ${src}")
      set(ok FALSE)
    endif()
  endforeach()
  set(${out} ${ok} PARENT_SCOPE)
endfunction()

function(kt_library name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  kt_sources_present(present ${name} ${A_SOURCES})
  if(NOT present)
    return()
  endif()
  add_library(${name} STATIC ${A_SOURCES})
  if(A_DEPS)
    target_link_libraries(${name} PUBLIC ${A_DEPS})
  endif()
endfunction()

# Every program (the game and its tools): ./run.sh builds this and the demo
# data, not the tests and benchmarks.
add_custom_target(kt_programs)

function(kt_program name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  kt_sources_present(present ${name} ${A_SOURCES})
  if(NOT present)
    return()
  endif()
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_DEPS})
  add_dependencies(kt_programs ${name})
endfunction()

function(kt_test name)
  if(NOT KT_TESTS)
    return()
  endif()
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  kt_sources_present(present ${name} ${A_SOURCES})
  if(NOT present)
    return()
  endif()
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_DEPS} GTest::gtest GTest::gtest_main GTest::gmock)
  # Unit tests run in an empty folder of their own: the package opener
  # looks in the working folder first, and a test must read the data it
  # built, never the build tree's demo data beside it.
  file(MAKE_DIRECTORY "${CMAKE_BINARY_DIR}/testrun")
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
                       WORKING_DIRECTORY "${CMAKE_BINARY_DIR}/testrun"
                       PROPERTIES ENVIRONMENT "KT_TEST_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
endfunction()

function(kt_bench name)
  if(NOT KT_BENCH)
    return()
  endif()
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  kt_sources_present(present ${name} ${A_SOURCES})
  if(NOT present)
    return()
  endif()
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_DEPS} benchmark::benchmark)
endfunction()

# Every fuzz target, so that the fuzz build can make only them.
if(KT_FUZZ)
  add_custom_target(kt_fuzz_all)
endif()

function(kt_fuzz name)
  if(NOT KT_FUZZ)
    return()
  endif()
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  kt_sources_present(present ${name} ${A_SOURCES})
  if(NOT present)
    return()
  endif()
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_DEPS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${KT_BIN_DIR}/fuzz")
  add_dependencies(kt_fuzz_all ${name})
endfunction()
