# Game audio: the sound-node tree and its ".aut" files, game-audio start-up,
# the car records and the effect slots (Source/g_audio*), over the platform
# sound front end.
kt_library(kt_game_audio
  SOURCES
    Source/g_audio_tweak.cpp
    Source/g_audio_tree.cpp
    Source/g_audio.cpp
    Source/g_audio_instance.cpp
    Source/g_audio_engine.cpp
    Source/g_audio_material.cpp
    Source/g_audio_surface.cpp
    Source/g_audio_track.cpp
    Source/g_audio_update.cpp
    Source/g_audio_environment.cpp
    Source/g_audio_pacenote.cpp
  DEPS kt_audio kt_foundation kt_game
)
kt_test(test_g_audio_tree SOURCES tests/Source/test_g_audio_tree.cpp DEPS kt_game_audio kt_audio_data host_audio_null)
kt_test(test_g_audio SOURCES tests/Source/test_g_audio.cpp DEPS kt_game_audio kt_audio_data kt_sound_data kt_packtool host_audio_null)
kt_test(test_g_audio_engine SOURCES tests/Source/test_g_audio_engine.cpp DEPS kt_game_audio kt_audio_data kt_sound_data kt_packtool host_audio_null)
kt_test(test_g_audio_update SOURCES tests/Source/test_g_audio_update.cpp DEPS kt_game_audio kt_audio_data kt_packtool host_audio_null)
kt_test(test_g_audio_surface SOURCES tests/Source/test_g_audio_surface.cpp DEPS kt_game_audio kt_audio_data kt_packtool host_audio_null)
kt_test(test_g_audio_pacenote SOURCES tests/Source/test_g_audio_pacenote.cpp DEPS kt_game_audio kt_audio_data kt_packtool host_audio_null)
kt_fuzz(fuzz_g_audio_tweak SOURCES fuzz/fuzz_g_audio_tweak.cpp DEPS kt_game_audio host_audio_null)

# The ".aut" writer of the data builder and the tests, and the builder's
# "audiotweaks" step (tools/databuild/StepAudioTweaks.cpp).
kt_library(kt_audio_data SOURCES tools/databuild/AutWrite.cpp tools/databuild/AudioTweaks.cpp DEPS kt_game_audio kt_pacenote_data)
set_property(GLOBAL APPEND PROPERTY KT_DATABUILD_DEPS kt_audio_data)
kt_test(test_StepAudioTweaks
  SOURCES tests/tools/databuild/test_StepAudioTweaks.cpp
  DEPS kt_audio_data kt_databuild_steps kt_sound_data host_cd host_audio_null kt_packtool)
kt_bench(bench_GameAudio SOURCES bench/bench_GameAudio.cpp DEPS kt_game_audio kt_audio_data kt_sound_data kt_packtool host_audio_null)

# kt_race --sound: the headless race heard through the game audio
# (tools/race/RaceSound.cpp), linked into kt_race once every area is read.
function(kt_racesound_targets)
  if(TARGET kt_race AND TARGET kt_racerun)
    # The program chooses the sound output: kt_race both at run time (the
    # windowed race plays, the headless one writes a file), the test the
    # null one.
    kt_library(kt_racesound SOURCES tools/race/RaceSound.cpp
      DEPS kt_race_sound kt_racerun kt_race_services kt_game_audio kt_audio kt_sound_data kt_packtool kt_databuild_steps)
    # The windowed race: window, display, the game's race loader and frame routine, input.
    kt_library(kt_race_display SOURCES Source/g_draw_race.cpp Source/g_draw_race_panels.cpp
      DEPS kt_hud kt_race_services kt_race_run kt_gfx kt_race_player kt_events kt_multi_lobby kt_input_game
           kt_inputplatform)
    kt_library(kt_racewindow SOURCES tools/race/RaceWindow.cpp
      DEPS kt_racesound kt_race_display kt_race_game kt_racerun kt_gfx kt_geodraw kt_geopackages kt_input_game kt_layouts
           kt_inputplatform kt_mainwindow kt_dinput host_input kt_drender kt_cdmusic host_cd kt_databuild_steps host_window
           kt_program kt_toolframes)
    target_link_libraries(kt_race PRIVATE kt_racewindow kt_racesound host_audio_choice)
    # The input backend after every library that reads the devices.
    target_link_libraries(kt_race PRIVATE "$<LINK_GROUP:RESCAN,kt_dinput,host_input>")
    if(TARGET kt_race_O0)  # the unoptimised twin built from kt_race's sources
      target_link_libraries(kt_race_O0 PRIVATE kt_racewindow kt_racesound host_audio_choice
                            "$<LINK_GROUP:RESCAN,kt_dinput,host_input>")
    endif()
    kt_test(test_RaceSound SOURCES tests/tools/race/test_RaceSound.cpp
            DEPS kt_racesound kt_databuild_steps host_audio_null)
    kt_test(test_RaceWindow SOURCES tests/tools/race/test_RaceWindow.cpp
            DEPS kt_racewindow kt_racesound host_audio_choice)
    if(TARGET test_RaceWindow)
      target_link_libraries(test_RaceWindow PRIVATE "$<LINK_GROUP:RESCAN,kt_dinput,host_input>")
      target_compile_definitions(test_RaceWindow PRIVATE KT_DATA_ROOT="${KT_DEMO_DATA_ROOT}")
    endif()
    # The race display on the 2D layer with the demo data's fonts and pictures.
    kt_test(test_g_draw_race SOURCES tests/Source/test_g_draw_race.cpp
            DEPS kt_racewindow kt_racesound host_audio_choice)
    if(TARGET test_g_draw_race)
      target_link_libraries(test_g_draw_race PRIVATE "$<LINK_GROUP:RESCAN,kt_dinput,host_input>")
      target_compile_definitions(test_g_draw_race PRIVATE KT_DATA_ROOT="${KT_DEMO_DATA_ROOT}")
    endif()
    # The windowed race without a desktop: one, two and four scripted
    # humans (a circuit, a stage in reverse, a circuit in reverse) race in
    # the window with sound for a few seconds, leave with Escape, and the
    # replay plays back in the window agreeing at every tick.
    if(KT_TESTS AND NOT KT_FUZZ)
      foreach(case "1;0;" "2;19;--reverse" "4;2;--reverse")
        list(GET case 0 humans)
        list(GET case 1 track)
        list(GET case 2 direction)
        set(replay "${CMAKE_BINARY_DIR}/race_window_${humans}.KC")
        add_test(NAME race_window_${humans}_humans
                 COMMAND kt_race --humans ${humans} --track ${track} ${direction} --script 4 --size 640x480
                         --replay-file "${replay}" --out "${CMAKE_BINARY_DIR}/race_window_${humans}_" --every 300
                 WORKING_DIRECTORY "${KT_DEMO_DATA_ROOT}")
        add_test(NAME race_window_${humans}_humans_replay
                 COMMAND kt_race --replay --replay-file "${replay}" --script 4 --size 640x480 --no-sound
                 WORKING_DIRECTORY "${KT_DEMO_DATA_ROOT}")
        set_tests_properties(race_window_${humans}_humans PROPERTIES
          ENVIRONMENT "SDL_VIDEODRIVER=dummy;SDL_AUDIODRIVER=dummy" FIXTURES_SETUP race_window_${humans}
          PASS_REGULAR_EXPRESSION "last frame written")
        set_tests_properties(race_window_${humans}_humans_replay PROPERTIES
          ENVIRONMENT "SDL_VIDEODRIVER=dummy;SDL_AUDIODRIVER=dummy" FIXTURES_REQUIRED race_window_${humans})
      endforeach()
    endif()
    # The windowed race's frame rate at 1920x1080 and 640x480.
    kt_bench(bench_RaceWindow SOURCES bench/bench_RaceWindow.cpp
             DEPS kt_racewindow kt_racesound host_audio_choice)
    if(TARGET bench_RaceWindow)
      target_link_libraries(bench_RaceWindow PRIVATE "$<LINK_GROUP:RESCAN,kt_dinput,host_input>")
    endif()
  endif()
endfunction()
cmake_language(DEFER DIRECTORY "${CMAKE_SOURCE_DIR}" CALL kt_racesound_targets)
