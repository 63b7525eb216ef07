# The event logic's race loader: the player array, the track, the cars and
# what the race shows and plays, around the race event (the game program's
# raceRun; the headless runner's with its own player array).
kt_library(kt_race_load SOURCES Source/g_gamelogic_runload.cpp
  DEPS kt_events_race kt_events kt_race_cpuload kt_gfx_game kt_race_run kt_race_player kt_physics kt_game
       kt_foundation)
if(TARGET kt_racerun)
  target_link_libraries(kt_racerun PUBLIC kt_race_load)
endif()
