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

# The step calls the computer drivers and the racing line: built once
# those areas are there.
if(TARGET kt_cpu_drive AND TARGET kt_cpu AND TARGET kt_cpu_linegen)
kt_library(kt_race_step
  SOURCES Source/g_car_update.cpp
  DEPS kt_race_markers kt_race_player kt_cpu_drive kt_cpu kt_physics_cars kt_physics_drive
       kt_physics kt_game kt_foundation
)
kt_test(test_g_car_update SOURCES tests/Source/test_g_car_update.cpp
        DEPS kt_race_step kt_drive_lib kt_databuild_steps kt_trackgen)

# The headless race runner: the library (tests and the benchmark reuse it)
# and the program.
kt_library(kt_racerun
  SOURCES tools/race/RaceRun.cpp
  DEPS kt_race_step kt_race_markers kt_race_player kt_cpu_drive kt_cpu kt_cpu_linegen
       kt_drive_lib kt_databuild_steps kt_trackgen kt_physics_cars kt_physics_drive kt_physics
       kt_game kt_foundation
)
kt_program(kt_race SOURCES tools/race/kt_race.cpp DEPS kt_racerun kt_databuild_steps)
endif()
