# The player record and array with the grid, race progress and positions,
# views, and their platform side.
kt_library(kt_race_player
  SOURCES
    Source/g_gamelogic_grid.cpp
    Source/g_gamelogic_progress.cpp
    Source/g_view.cpp
    PC/Source/Game/game.cpp
    PC/Source/Game/game_View.cpp
  DEPS kt_race_markers kt_physics_cars kt_physics kt_game kt_shell kt_drender kt_foundation
)

kt_test(test_g_gamelogic_grid SOURCES tests/Source/test_g_gamelogic_grid.cpp DEPS kt_race_player)
kt_test(test_g_gamelogic_progress SOURCES tests/Source/test_g_gamelogic_progress.cpp DEPS kt_race_player)
kt_test(test_g_view SOURCES tests/Source/test_g_view.cpp DEPS kt_race_player)
kt_test(test_game SOURCES tests/PC/Source/Game/test_game.cpp DEPS kt_race_player)
kt_test(test_g_gamelogic_demo SOURCES tests/Source/test_g_gamelogic_demo.cpp
        DEPS kt_race_player kt_cpu kt_cpu_linegen kt_databuild_steps kt_trackgen kt_physics)
