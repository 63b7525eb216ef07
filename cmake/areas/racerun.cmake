# The race run: the fixed-tick loop of every race (game, headless runner,
# tests, benchmarks) with its countdown, deadlines and fades. It steps the
# cars through the race step, so it is built with it.
if(TARGET kt_race_step)
kt_library(kt_race_run
  SOURCES
    Source/g_car_sound.cpp
    Source/g_draw_fade.cpp
    Source/g_draw_hud.cpp
    Source/g_draw_place.cpp
    Source/g_draw_screens.cpp
    Source/g_draw_text.cpp
    Source/g_gamelogic_run.cpp
    Source/g_gamelogic_services.cpp
    Source/g_menu.cpp
    Source/g_menu_draw.cpp
    Source/g_menu_elements.cpp
    Source/g_menu_enter.cpp
    Source/g_menu_init.cpp
    Source/g_menu_screens.cpp
    Source/g_replay.cpp
    Source/g_replay_keys.cpp
  DEPS kt_race_step kt_race_markers kt_race_player kt_physics_cars kt_game kt_foundation
)
kt_test(test_g_draw_fade SOURCES tests/Source/test_g_draw_fade.cpp DEPS kt_race_run)
kt_test(test_g_draw_place SOURCES tests/Source/test_g_draw_place.cpp DEPS kt_race_run)
kt_test(test_g_draw_screens SOURCES tests/Source/test_g_draw_screens.cpp DEPS kt_race_run)
kt_test(test_g_draw_text SOURCES tests/Source/test_g_draw_text.cpp DEPS kt_race_run)
kt_test(test_g_menu SOURCES tests/Source/test_g_menu.cpp DEPS kt_race_run)
kt_test(test_g_menu_elements SOURCES tests/Source/test_g_menu_elements.cpp DEPS kt_race_run)
kt_test(test_g_menu_draw SOURCES tests/Source/test_g_menu_draw.cpp DEPS kt_race_run)
kt_test(test_g_menu_screens SOURCES tests/Source/test_g_menu_screens.cpp DEPS kt_race_run)
kt_test(test_g_replay_keys SOURCES tests/Source/test_g_replay_keys.cpp DEPS kt_race_run)
kt_test(test_g_gamelogic_services SOURCES tests/Source/test_g_gamelogic_services.cpp
        DEPS kt_race_run kt_databuild_steps)
endif()
if(TARGET kt_racerun)
  kt_test(test_g_gamelogic_run SOURCES tests/Source/test_g_gamelogic_run.cpp
          DEPS kt_racerun kt_databuild_steps)
endif()
if(TARGET kt_racerun AND TARGET kt_input_game)
  kt_test(test_g_replay SOURCES tests/Source/test_g_replay.cpp
          DEPS kt_racerun kt_databuild_steps kt_input_game kt_layouts kt_inputplatform kt_mainwindow
               kt_dinput host_input_null)
endif()
if(TARGET kt_race_run)
  kt_fuzz(fuzz_replay SOURCES fuzz/fuzz_replay.cpp DEPS kt_race_run kt_databuild_steps)
endif()
if(TARGET kt_racerun)
  kt_test(test_g_car_sound SOURCES tests/Source/test_g_car_sound.cpp DEPS kt_racerun kt_databuild_steps)
endif()
