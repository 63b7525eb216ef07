# Four game programs meet in a lobby of kt_lobby, race twice and leave
# (after program.cmake, which makes the game).
if(TARGET kvolltrenbok AND TARGET kt_lobby AND KT_TESTS)
  add_test(NAME kvolltrenbok_lobby
           COMMAND "${CMAKE_SOURCE_DIR}/tools/net_game_lobby_test.sh" $<TARGET_FILE:kt_lobby>
                   $<TARGET_FILE:kvolltrenbok> "${KT_DEMO_DATA_ROOT}")
  set_tests_properties(kvolltrenbok_lobby PROPERTIES FAIL_REGULAR_EXPRESSION "FAILED" TIMEOUT 240)
endif()
