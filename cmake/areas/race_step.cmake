# The event state the race reads, the checkpoint flags and the co-driver
# comments (kt_race_markers); the physics step of every car of a race with
# the race's physics start (kt_race_step); the headless race runner.
kt_library(kt_race_markers
  SOURCES
    Source/g_script.cpp
    Source/g_gamelogic_markers.cpp
    Source/g_gamelogic_comments.cpp
  DEPS kt_race_player kt_physics_cars kt_physics kt_game kt_foundation
)

kt_test(test_g_gamelogic_markers SOURCES tests/Source/test_g_gamelogic_markers.cpp
        DEPS kt_race_markers kt_race_player)
kt_test(test_g_gamelogic_comments SOURCES tests/Source/test_g_gamelogic_comments.cpp
        DEPS kt_race_markers kt_race_player)

