# kt_drive's cars and tracks from the main package, through the game's
# catalogue and track loaders.
kt_library(kt_drive_track
  SOURCES tools/drive/DriveTrack.cpp
  DEPS kt_drive_lib kt_gfx_game kt_shell kt_physics kt_foundation
)
