# Events: the game's main function and script loop, the script language
# and its commands, standings, the event logic, saved replays and best
# times.
kt_library(kt_events
  SOURCES
    Source/g_random.cpp
    Source/g_main.cpp
    Source/g_script_run.cpp
    Source/g_script_commands.cpp
    Source/g_script_standings.cpp
    Source/g_eventlogic.cpp
  DEPS kt_cpu kt_shell kt_game kt_foundation
)

kt_test(test_g_script_run SOURCES tests/Source/test_g_script_run.cpp DEPS kt_events)
