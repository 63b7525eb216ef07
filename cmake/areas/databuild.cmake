# The demo data builder: a table of build steps (tools/databuild/BuildSteps.cpp)
# over a shared context (tools/databuild/DataBuild.h). Every
# tools/databuild/Step*.cpp is one step; a step owner adds the libraries
# it needs from their own area file with
#   set_property(GLOBAL APPEND PROPERTY KT_DATABUILD_DEPS <library>)
# The targets are defined once every area file has been read.
function(kt_databuild_targets)
  file(GLOB steps CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/tools/databuild/Step*.cpp")
  get_property(extra GLOBAL PROPERTY KT_DATABUILD_DEPS)
  kt_library(kt_databuild_steps
    SOURCES
      tools/databuild/DataBuild.cpp
      tools/databuild/BuildSteps.cpp
      tools/databuild/BuildPool.cpp
      ${steps}
    DEPS kt_packtool kt_shell kt_draw kt_pak kt_foundation ${extra}
  )
  kt_program(ktdata SOURCES tools/databuild/ktdata.cpp DEPS kt_databuild_steps)
  kt_test(test_databuild SOURCES tests/tools/databuild/test_databuild.cpp DEPS kt_databuild_steps)
  kt_test(test_BuildSchedule SOURCES tests/tools/databuild/test_BuildSchedule.cpp DEPS kt_databuild_steps)

  # The demo data of this build tree: <build>/Data/KvollTrenbok.DTA; a tree
  # that takes another's data only checks that it is there.
  if(TARGET ktdata AND NOT KT_FUZZ AND NOT KT_DEMO_DATA_ROOT STREQUAL CMAKE_BINARY_DIR)
    add_custom_target(kt_demo_data ALL
      COMMAND "${CMAKE_COMMAND}" -E cat "${KT_DEMO_DATA_ROOT}/Data/KvollTrenbok.DTA" > /dev/null
      COMMENT "Using the demo data package of ${KT_DEMO_DATA_ROOT}"
      VERBATIM)
  elseif(TARGET ktdata AND NOT KT_FUZZ)
    add_custom_command(
      OUTPUT "${CMAKE_BINARY_DIR}/Data/KvollTrenbok.DTA"
      COMMAND ktdata "${CMAKE_BINARY_DIR}"
      DEPENDS ktdata
      COMMENT "Building the demo data package"
      VERBATIM)
    add_custom_target(kt_demo_data ALL DEPENDS "${CMAKE_BINARY_DIR}/Data/KvollTrenbok.DTA")
  endif()
endfunction()
cmake_language(DEFER DIRECTORY "${CMAKE_SOURCE_DIR}" CALL kt_databuild_targets)
