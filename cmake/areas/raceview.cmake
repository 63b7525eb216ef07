# kt_race --view: the race drawn through the engine with the race's
# cameras, car lights and shadows, in a window or headless to TGA frames
# (tools/race/RaceView*.cpp), linked into kt_race once every area is read.
function(kt_raceview_targets)
  if(TARGET kt_race AND TARGET kt_racerun AND TARGET kt_race_camera AND TARGET kt_viewscene)
    kt_library(kt_raceview
      SOURCES tools/race/RaceView.cpp tools/race/RaceViewTrack.cpp tools/race/RaceViewDisplay.cpp
              tools/race/RaceViewRun.cpp
      DEPS kt_viewscene kt_draw_effects kt_racerun kt_race_views kt_race_camera kt_race_queue kt_car_models kt_gfx_game kt_geodraw kt_geoengine
           kt_geopackages host_window host_raster host_input kt_databuild_steps kt_trackgen kt_toolframes)
    target_link_libraries(kt_race PRIVATE kt_raceview)
    if(TARGET kt_race_O0)  # the unoptimised twin built from kt_race's sources
      target_link_libraries(kt_race_O0 PRIVATE kt_raceview)
    endif()
    kt_test(test_RaceView SOURCES tests/tools/race/test_RaceView.cpp DEPS kt_cutscenes kt_raceview kt_databuild_steps host_audio_null)
    if(TARGET test_RaceView)
      add_dependencies(test_RaceView kt_race)
      target_compile_definitions(test_RaceView PRIVATE KT_RACE_TOOL="$<TARGET_FILE:kt_race>")
    endif()
  endif()
endfunction()
cmake_language(DEFER DIRECTORY "${CMAKE_SOURCE_DIR}" CALL kt_raceview_targets)
