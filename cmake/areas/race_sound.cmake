# The race as the game audio hears it: the track's and the cars' sounds and
# the audio frame with each view's camera as its listener; the game's race
# loader and kt_race --sound both use it.
kt_library(kt_race_sound SOURCES PC/Source/Game/game_RaceSound.cpp
  DEPS kt_game_audio kt_audio kt_race_camera kt_race_player kt_race_services kt_physics kt_mainwindow kt_game
       kt_foundation)
