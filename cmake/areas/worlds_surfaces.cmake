# The worlds' ground textures: the texture of each surface and terrain kind,
# and the textures painted at build time.
kt_library(kt_groundtextures
  SOURCES tools/databuild/GroundTextures.cpp tools/databuild/SkyPaint.cpp
  DEPS kt_texpaint kt_draw kt_foundation
)
if(TARGET kt_worldgen AND TARGET kt_groundtextures)
  target_link_libraries(kt_worldgen PUBLIC kt_groundtextures)
endif()
set_property(GLOBAL APPEND PROPERTY KT_DATABUILD_DEPS kt_groundtextures)
# Golden frames: a few demo tracks drawn by kt_view, compared with the
# committed frames within a tolerance (the script says how to accept a
# change of the picture).
find_package(PNG REQUIRED)
kt_program(kt_framediff SOURCES tools/view/FrameDiff.cpp DEPS kt_draw kt_buildfile kt_foundation PNG::PNG)
if(TARGET kt_view AND TARGET kt_framediff AND NOT KT_FUZZ)
  add_test(NAME view_golden_frames
           COMMAND "${CMAKE_SOURCE_DIR}/tests/tools/view/view_golden.sh" $<TARGET_FILE:kt_view>
                   $<TARGET_FILE:kt_framediff> "${CMAKE_SOURCE_DIR}/tests/tools/view/golden"
           WORKING_DIRECTORY "${KT_DEMO_DATA_ROOT}")
  set_tests_properties(view_golden_frames PROPERTIES PASS_REGULAR_EXPRESSION "frames agree with the golden frames")
endif()
kt_test(test_GroundTextures SOURCES tests/tools/databuild/test_GroundTextures.cpp
        DEPS kt_groundtextures kt_worldgen kt_databuild_steps kt_geopackages kt_packtool)
