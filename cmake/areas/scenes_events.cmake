# The events' cut scenes end to end: the demo championship through the
# game's main function with the game's cut-scene entries, drawn headless.
# Defined once the race viewer's display (a deferred target) exists.
function(kt_scenes_events_targets)
  if(TARGET kt_raceview AND TARGET kt_program)
    kt_test(test_main_CutScenes SOURCES tests/PC/Source/Main/test_main_CutScenes.cpp
            DEPS kt_program kt_raceview kt_racerun kt_dinput host_audio_null)
  endif()
endfunction()
cmake_language(DEFER DIRECTORY "${CMAKE_SOURCE_DIR}" CALL kt_scenes_events_targets)
