# Four game programs meet in a lobby of kt_lobby, race and leave (after
# program.cmake, which makes the game). Four rendering games are too slow
# for the sanitizer build, where the protocol's tests run without them.
if(TARGET kvolltrenbok AND TARGET kt_lobby AND KT_TESTS AND NOT KT_SANITIZE)
  add_test(NAME kvolltrenbok_lobby
           COMMAND "${CMAKE_SOURCE_DIR}/tools/net_game_lobby_test.sh" $<TARGET_FILE:kt_lobby>
                   $<TARGET_FILE:kvolltrenbok> "${KT_DEMO_DATA_ROOT}")
  set_tests_properties(kvolltrenbok_lobby PROPERTIES FAIL_REGULAR_EXPRESSION "FAILED" TIMEOUT 240)
endif()
