# The race's services around the fixed tick: the views' cameras, which car
# each view shows and shadows, the sound frame with its volume targets and
# comments, the racing line's load and what the race frame shows of the
# deadline, checkpoints and finish.
kt_library(kt_race_services
  SOURCES
    Source/g_draw_volume.cpp
    Source/g_gamelogic_cameras.cpp
    Source/g_gamelogic_cpuload.cpp
    Source/g_gamelogic_cues.cpp
    Source/g_gamelogic_frame.cpp
    Source/g_gamelogic_sound.cpp
    Source/g_gamelogic_visibility.cpp
  DEPS kt_race_camera kt_gfx_game kt_game_audio kt_race_run kt_race_queue kt_race_player kt_race_markers
       kt_game kt_foundation
)
kt_test(test_g_gamelogic_sound SOURCES tests/Source/test_g_gamelogic_sound.cpp
        DEPS kt_race_services host_audio_null)
kt_test(test_g_gamelogic_cameras SOURCES tests/Source/test_g_gamelogic_cameras.cpp
        DEPS kt_race_services kt_databuild_steps)
kt_test(test_g_gamelogic_frame SOURCES tests/Source/test_g_gamelogic_frame.cpp
        DEPS kt_race_services)
kt_test(test_g_gamelogic_visibility SOURCES tests/Source/test_g_gamelogic_visibility.cpp
        DEPS kt_race_services)
kt_test(test_g_gamelogic_cpuload SOURCES tests/Source/test_g_gamelogic_cpuload.cpp
        DEPS kt_race_services kt_databuild_steps)
kt_test(test_g_gamelogic_cues SOURCES tests/Source/test_g_gamelogic_cues.cpp
        DEPS kt_race_services host_audio_null)
