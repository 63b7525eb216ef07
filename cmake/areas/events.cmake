# Events: the game's main function and script loop, the script language
# and its commands, standings, the event logic, saved replays and best
# times.
kt_library(kt_events
  SOURCES
    Source/g_random.cpp
    Source/g_main.cpp
    Source/g_main_cutscene.cpp
    Source/g_script_run.cpp
    Source/g_script_commands.cpp
    Source/g_script_standings.cpp
    Source/g_eventlogic.cpp
    Source/g_hiscore.cpp
  DEPS kt_cpu kt_shell kt_game kt_foundation
)

kt_test(test_g_hiscore SOURCES tests/Source/test_g_hiscore.cpp DEPS kt_events)
kt_test(test_g_script_run SOURCES tests/Source/test_g_script_run.cpp DEPS kt_events)

# The demo data builder's "scripts" step (tools/databuild/StepScripts.cpp)
# checks the event scripts with the game's script checker.
set_property(GLOBAL APPEND PROPERTY KT_DATABUILD_DEPS kt_events)



kt_bench(bench_Events SOURCES bench/bench_Events.cpp DEPS kt_events)
