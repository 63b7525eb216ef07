# The event state the race reads, the checkpoint flags and the co-driver
# comments (kt_race_markers); the physics step of every car of a race with
# the race's physics start (kt_race_step); the headless race runner.
kt_library(kt_race_markers
  SOURCES
    Source/g_script.cpp
    Source/g_draw_volume.cpp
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
        DEPS kt_race_step kt_drive_multi_lib kt_drive_lib kt_databuild_steps kt_trackgen)

# The headless race runner: the library (tests and the benchmark reuse it)
# and the program.
kt_library(kt_racerun
  SOURCES tools/race/RaceRun.cpp
  DEPS kt_race_cpuload kt_gfx_game kt_race_run kt_race_step kt_race_markers kt_race_player kt_cpu_drive kt_cpu
       kt_cpu_linegen kt_drive_lib kt_databuild_steps kt_trackgen kt_physics_cars kt_physics_drive
       kt_physics kt_packtool kt_game kt_foundation kt_dataroot
)
# The races read the demo data found by the tools' search unless told
# otherwise, so the data is built before the runner.
if(TARGET kt_racerun)
  if(NOT KT_FUZZ)
    add_dependencies(kt_racerun kt_demo_data)
  endif()
endif()
kt_program(kt_race SOURCES tools/race/kt_race.cpp DEPS kt_racerun kt_databuild_steps)

# The same runner with the whole simulation (physics, collision map, key
# tracks, racing line, computer drivers, grid, progress, the step and the
# runner) compiled without optimisation, to check that a race gives the
# same bits either way. The libraries resolve everything else (the track
# and line generators stay optimised: both runners get the same data).
if(KT_TESTS AND TARGET kt_race)
  set(kt_race_o0_sources tools/race/kt_race.cpp)
  foreach(lib kt_keytrack kt_physics kt_physics_drive kt_physics_cars kt_cpu kt_cpu_drive
              kt_race_markers kt_race_step kt_racerun)
    get_target_property(lib_sources ${lib} SOURCES)
    list(APPEND kt_race_o0_sources ${lib_sources})
  endforeach()
  list(APPEND kt_race_o0_sources Source/g_gamelogic_grid.cpp Source/g_gamelogic_progress.cpp
              Source/g_gamelogic_run.cpp Source/g_draw_fade.cpp Source/g_replay.cpp
              Source/g_gamelogic_services.cpp Source/g_draw_hud.cpp Source/g_replay_keys.cpp)
  add_executable(kt_race_O0 ${kt_race_o0_sources})
  target_compile_options(kt_race_O0 PRIVATE -O0 -UNDEBUG)
  target_link_libraries(kt_race_O0 PRIVATE kt_racerun kt_databuild_steps)
  kt_test(test_RaceRun SOURCES tests/tools/race/test_RaceRun.cpp DEPS kt_racerun kt_databuild_steps)
  if(TARGET test_RaceRun)
    add_dependencies(test_RaceRun kt_race kt_race_O0)
    target_compile_definitions(test_RaceRun PRIVATE
      KT_RACE_TOOL="$<TARGET_FILE:kt_race>" KT_RACE_TOOL_O0="$<TARGET_FILE:kt_race_O0>")
  endif()
endif()
kt_bench(bench_Race SOURCES bench/bench_Race.cpp DEPS kt_racerun kt_databuild_steps)

# Sixteen computer cars (two heats) on every demo track in both
# directions, the races taking the seeds 0, 1 and 7 in turn; a race fails
# when a car does not finish, finishes beyond 1.4 times its schedule, is
# stuck for more than 30 s or runs off the map after its finish. Two tests
# per location, each every other race, so they run side by side; too slow
# for the sanitizer build.
if(KT_TESTS AND TARGET kt_race AND NOT KT_SANITIZE)
  foreach(location RANGE 1 6)
    foreach(part 1 2)
      add_test(NAME race_all_location_${location}_part_${part}
               COMMAND kt_race --all --location ${location} --cars 16 --seeds 0,1,7
                       --part ${part}/2)
      set_tests_properties(race_all_location_${location}_part_${part}
                           PROPERTIES LABELS "race-matrix" TIMEOUT 900)
    endforeach()
  endforeach()
  # The final state hashes of a few races against the committed ones: any
  # change of race results shows here (the script says how to accept one).
  add_test(NAME race_golden_hashes
           COMMAND "${CMAKE_SOURCE_DIR}/tests/tools/race/race_golden.sh" $<TARGET_FILE:kt_race>
                   "${CMAKE_SOURCE_DIR}/tests/tools/race/race_golden.txt"
           WORKING_DIRECTORY "${KT_DEMO_DATA_ROOT}")
  set_tests_properties(race_golden_hashes PROPERTIES PASS_REGULAR_EXPRESSION "race results agree")
endif()
endif()
