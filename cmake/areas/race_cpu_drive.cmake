# Computer drivers' driving: the computer car's step along the racing line.
kt_library(kt_cpu_drive
  SOURCES
    Source/g_cpu_drive.cpp
    Source/g_cpu_prepare.cpp
    PC/Source/Game/game_Factor.cpp
  DEPS kt_race_player kt_cpu kt_physics_drive kt_physics kt_game kt_foundation
)
find_package(Threads REQUIRED)
target_link_libraries(kt_cpu_drive PUBLIC Threads::Threads)

kt_test(test_g_cpu_drive SOURCES tests/Source/test_g_cpu_drive.cpp
        DEPS kt_racerun kt_cpu_drive kt_race_player kt_cpu kt_cpu_linegen kt_drive_lib kt_databuild_steps
             kt_trackgen kt_physics_cars kt_physics_drive kt_physics)

kt_test(test_g_cpu_prepare SOURCES tests/Source/test_g_cpu_prepare.cpp
        DEPS kt_racerun kt_cpu_drive kt_databuild_steps)
