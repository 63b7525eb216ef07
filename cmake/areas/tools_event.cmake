# kt_event: an event script of the demo data run headless through the
# game's main function; the championship, cup and head-to-head of the demo
# data each run to their final standings in the suite.
if(TARGET kt_racerun)
  kt_program(kt_event SOURCES tools/event/kt_event.cpp DEPS kt_events_game kt_events kt_events_record kt_game host_audio_null kt_race_camera kt_race_run kt_racerun kt_databuild_steps)
  if(KT_TESTS AND TARGET kt_event)
    foreach(script SR_KTC SR_KTCC SR_KTT SR)
      add_test(NAME kt_event_${script}
               COMMAND kt_event --fresh-settings --seed 7 ${script}.SCR
               WORKING_DIRECTORY "${CMAKE_BINARY_DIR}/testrun")
      set_tests_properties(kt_event_${script} PROPERTIES
        ENVIRONMENT "SDL_VIDEODRIVER=dummy;SDL_AUDIODRIVER=dummy"
        PASS_REGULAR_EXPRESSION "standings [0-9]+ after [1-9][0-9]* races.*${script}.SCR: event over"
        FAIL_REGULAR_EXPRESSION "Error!!|event failed" TIMEOUT 60)
    endforeach()
  endif()
endif()
