# The race display's element arithmetic and the in-race menu's pages
# (Source/g_draw_hudcalc.cpp, Source/g_draw_racemenu.cpp); the race display
# (kt_race_display) draws with them.
kt_library(kt_hud
  SOURCES
    Source/g_draw_hudcalc.cpp
    Source/g_draw_racemenu.cpp
  DEPS kt_race_run
)
kt_test(test_g_draw_hudcalc SOURCES tests/Source/test_g_draw_hudcalc.cpp DEPS kt_hud)
kt_test(test_g_draw_racemenu SOURCES tests/Source/test_g_draw_racemenu.cpp DEPS kt_hud)
# The race display's work per frame (4 views, a full field, every element on).
function(kt_hud_bench_targets)
  if(TARGET kt_racewindow)
    kt_bench(bench_RaceDisplay SOURCES bench/bench_RaceDisplay.cpp DEPS kt_racewindow kt_racesound host_audio_choice)
    if(TARGET bench_RaceDisplay)
      target_link_libraries(bench_RaceDisplay PRIVATE "$<LINK_GROUP:RESCAN,kt_dinput,host_input>")
    endif()
  endif()
  # The windowed race's in-race menu and replay overlay without a desktop:
  # a scripted human changes the camera, opens the menu, restarts the race,
  # opens it again and quits; the recording plays back under the race
  # display overlay.
  if(TARGET kt_race AND KT_TESTS AND NOT KT_FUZZ)
    set(replay "${CMAKE_BINARY_DIR}/race_window_menu.KC")
    add_test(NAME race_window_menu
             COMMAND kt_race --humans 1 --track 0 --script 3 --size 640x480 --no-sound --menu-keys ds
                     --camera-at 1 --replay-file "${replay}"
             WORKING_DIRECTORY "${KT_DEMO_DATA_ROOT}")
    add_test(NAME race_window_menu_replay
             COMMAND kt_race --replay --replay-file "${replay}" --script 3 --size 640x480 --no-sound --overlay 3
             WORKING_DIRECTORY "${KT_DEMO_DATA_ROOT}")
    set_tests_properties(race_window_menu PROPERTIES
      ENVIRONMENT "SDL_VIDEODRIVER=dummy;SDL_AUDIODRIVER=dummy" FIXTURES_SETUP race_window_menu
      PASS_REGULAR_EXPRESSION "in-race menu open for [1-9][0-9]* frames, 1 restart\n")
    set_tests_properties(race_window_menu_replay PROPERTIES
      ENVIRONMENT "SDL_VIDEODRIVER=dummy;SDL_AUDIODRIVER=dummy" FIXTURES_REQUIRED race_window_menu
      PASS_REGULAR_EXPRESSION "replay overlay shown in [1-9][0-9]* frames")
  endif()
endfunction()
cmake_language(DEFER DIRECTORY "${CMAKE_SOURCE_DIR}" CALL kt_hud_bench_targets)
