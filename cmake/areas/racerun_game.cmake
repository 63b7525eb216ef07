# The event logic's race loader: the player array, the track, the cars and
# what the race shows and plays, around the race event (the game program's
# raceRun; the headless runner's with its own player array).
kt_library(kt_race_load SOURCES Source/g_gamelogic_runload.cpp
  DEPS kt_events_race kt_events kt_race_cpuload kt_gfx_game kt_race_run kt_race_player kt_physics kt_game
       kt_foundation)
if(TARGET kt_racerun)
  target_link_libraries(kt_racerun PUBLIC kt_race_load)
endif()

# The race as the game program shows it: the loader's display and sound
# entries, the frame routine and the in-race menu loop.
kt_library(kt_race_game SOURCES PC/Source/Game/game_RaceScene.cpp
  DEPS kt_race_sound kt_race_load kt_race_display kt_draw_effects kt_race_camera kt_race_views kt_gfx_game kt_gfx kt_geodraw kt_geoengine kt_input_game
       kt_cdmusic kt_mainwindow kt_race_run kt_game kt_foundation)
if(TARGET kt_program)
  target_link_libraries(kt_program PUBLIC kt_race_game)
endif()

kt_test(test_game_RaceScene SOURCES tests/PC/Source/Game/test_game_RaceScene.cpp
        DEPS kt_race_load kt_race_player kt_layouts kt_program kt_dinput host_audio_null host_input_null)
if(TARGET test_game_RaceScene)
  target_compile_definitions(test_game_RaceScene PRIVATE KT_DEMO_DATA_ROOT="${KT_DEMO_DATA_ROOT}")
endif()

# The replay's per-tick state hashes (the playback check of the race runner).
kt_library(kt_replay_ticks SOURCES Source/g_replay_ticks.cpp DEPS kt_race_run kt_physics host_files kt_foundation)
if(TARGET kt_racerun)
  target_link_libraries(kt_racerun PUBLIC kt_replay_ticks)
endif()

kt_test(test_g_gamelogic_runload SOURCES tests/Source/test_g_gamelogic_runload.cpp
        DEPS kt_race_load kt_race_player kt_layouts kt_program kt_dinput host_audio_null host_input_null)
