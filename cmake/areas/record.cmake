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

# The game's own services as the event platform (the game program's).
if(TARGET kt_race_camera AND TARGET kt_game_audio AND TARGET kt_events_record)
  kt_library(kt_events_game SOURCES Source/g_eventlogic_game.cpp
             DEPS kt_events kt_events_record kt_events_race kt_race_load kt_race_camera kt_race_run kt_race_player kt_game_audio
                  kt_shell kt_game kt_foundation)
endif()
