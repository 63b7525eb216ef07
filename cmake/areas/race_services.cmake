# The race's services around the fixed tick: the racing line's load, the
# sound frame with its volume targets and comments, the finishing
# comments, what the race frame shows of the deadline, checkpoints and
# finish, and the views' cameras, visibility and shadows.

# The racing line's load before a race (the headless runner links it alone).
kt_library(kt_race_cpuload
  SOURCES Source/g_gamelogic_cpuload.cpp PC/Source/Game/game_CPUData.cpp
  DEPS kt_cpu kt_race_markers kt_race_player kt_shell kt_game kt_foundation
)
kt_library(kt_race_services
  SOURCES
    Source/g_gamelogic_cues.cpp
    Source/g_gamelogic_frame.cpp
    Source/g_gamelogic_sound.cpp
  DEPS kt_game_audio kt_race_run kt_race_player kt_race_markers kt_game kt_foundation
)
# The views' cameras and what they show (on the camera modes and the 3D
# engine's objects).
kt_library(kt_race_views
  SOURCES
    Source/g_gamelogic_cameras.cpp
    Source/g_gamelogic_visibility.cpp
  DEPS kt_race_camera kt_gfx_game kt_race_queue kt_race_run kt_race_player kt_game kt_foundation
)
kt_test(test_g_gamelogic_sound SOURCES tests/Source/test_g_gamelogic_sound.cpp
        DEPS kt_race_services host_audio_null)
kt_test(test_g_gamelogic_cues SOURCES tests/Source/test_g_gamelogic_cues.cpp
        DEPS kt_race_services host_audio_null)
kt_test(test_g_gamelogic_frame SOURCES tests/Source/test_g_gamelogic_frame.cpp
        DEPS kt_race_services host_audio_null)
kt_test(test_g_gamelogic_cameras SOURCES tests/Source/test_g_gamelogic_cameras.cpp
        DEPS kt_race_views kt_databuild_steps)
kt_test(test_g_gamelogic_visibility SOURCES tests/Source/test_g_gamelogic_visibility.cpp
        DEPS kt_race_views kt_databuild_steps)
kt_test(test_g_gamelogic_cpuload SOURCES tests/Source/test_g_gamelogic_cpuload.cpp
        DEPS kt_race_cpuload kt_databuild_steps)
