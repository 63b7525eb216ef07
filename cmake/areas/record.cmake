# Saved replays: beside the replay module of the race run.
if(TARGET kt_race_run)
  kt_library(kt_events_record SOURCES Source/g_record.cpp DEPS kt_race_run kt_events kt_shell kt_game kt_foundation)
  kt_test(test_g_record SOURCES tests/Source/test_g_record.cpp DEPS kt_events_record)
endif()

# The race event and the in-race menu's pages: around the race run.
if(TARGET kt_race_run)
  kt_library(kt_events_race SOURCES Source/g_gamelogic_event.cpp DEPS kt_race_run kt_events kt_shell kt_game kt_foundation)
  kt_test(test_g_gamelogic_event SOURCES tests/Source/test_g_gamelogic_event.cpp DEPS kt_events_race)
endif()
