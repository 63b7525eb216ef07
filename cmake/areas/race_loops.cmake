# The race event's loops over a running race: the in-race menu, the pause
# of a playback, the replay offer and a network client's pause page. The
# game's race frame and the windowed tool race both run them.
function(kt_race_loops_targets)
  if(NOT TARGET kt_race_display)
    return()
  endif()
  kt_library(kt_race_loops SOURCES PC/Source/Game/game_RaceLoops.cpp
    DEPS kt_race_display kt_hud kt_race_services kt_race_views kt_race_camera kt_events_record kt_race_run
         kt_frontend kt_input_game kt_inputplatform kt_mainwindow kt_game kt_foundation)
  foreach(user kt_race_game kt_racewindow)
    if(TARGET ${user})
      target_link_libraries(${user} PUBLIC kt_race_loops)
    endif()
  endforeach()
endfunction()
cmake_language(DEFER DIRECTORY "${CMAKE_SOURCE_DIR}" CALL kt_race_loops_targets)

function(kt_race_loops_tests)
  if(TARGET kt_race_loops AND TARGET kt_racerun)
    kt_test(test_game_RaceLoops SOURCES tests/PC/Source/Game/test_game_RaceLoops.cpp
            DEPS kt_race_loops kt_racerun kt_databuild_steps kt_input_game kt_layouts kt_inputplatform kt_mainwindow
                 kt_dinput host_input_null host_audio_null host_window)
  endif()
endfunction()
cmake_language(DEFER DIRECTORY "${CMAKE_SOURCE_DIR}" CALL kt_race_loops_tests)

# The windowed tool race draws the game's race display.
function(kt_race_loops_window)
  if(TARGET kt_racewindow AND TARGET kt_race_game)
    target_link_libraries(kt_racewindow PUBLIC kt_race_game)
  endif()
endfunction()
cmake_language(DEFER DIRECTORY "${CMAKE_SOURCE_DIR}" CALL kt_race_loops_window)
