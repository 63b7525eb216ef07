# Network play: datagram sockets over POSIX (Host/Net), the UDP socket
# layer, payload compression and the datagram protocol (PC/Source/Multi).
kt_library(host_net SOURCES Host/Net/HostSockets.cpp)

kt_library(kt_multi
  SOURCES
    PC/Source/Multi/udp.cpp
    PC/Source/Multi/aprot_Compress.cpp
    PC/Source/Multi/aprot.cpp
  DEPS kt_foundation host_net
)

kt_test(test_HostSockets SOURCES tests/Host/Net/test_HostSockets.cpp DEPS kt_multi)
kt_test(test_aprot_Compress SOURCES tests/PC/Source/Multi/test_aprot_Compress.cpp DEPS kt_multi)
kt_test(test_aprot SOURCES tests/PC/Source/Multi/test_aprot.cpp DEPS kt_multi)

kt_fuzz(fuzz_aprot SOURCES fuzz/fuzz_aprot.cpp DEPS kt_multi)
kt_bench(bench_aprot SOURCES bench/bench_aprot.cpp DEPS kt_multi)

# The lobby and race messages of network play (the lobby loop, race set-up,
# chat commands), on the event state and the datagram protocol.
kt_library(kt_multi_lobby
  SOURCES PC/Source/Multi/multi.cpp
  DEPS kt_multi kt_race_run kt_race_markers kt_mainwindow kt_dinput kt_shell
)


# kt_lobby: a lobby server for network play (the tests' peer).
kt_library(kt_lobbyserver SOURCES tools/lobby/LobbyServer.cpp DEPS kt_multi host_time)
kt_program(kt_lobby SOURCES tools/lobby/kt_lobby.cpp DEPS kt_lobbyserver)
kt_test(test_multi SOURCES tests/PC/Source/Multi/test_multi.cpp DEPS kt_multi_lobby kt_dinput host_input_null)
if(TARGET test_multi AND TARGET kt_lobby)
  add_dependencies(test_multi kt_lobby)
endif()
# A whole lobby event across two network namespaces with datagrams dropped
# (root only; elsewhere the script says it did not run).
if(TARGET test_multi AND TARGET kt_lobby AND KT_TESTS)
  add_test(NAME test_multi_lossy
           COMMAND "${CMAKE_SOURCE_DIR}/tools/net_lossy_test.sh" $<TARGET_FILE:kt_lobby> $<TARGET_FILE:test_multi>)
  set_tests_properties(test_multi_lossy PROPERTIES FAIL_REGULAR_EXPRESSION "FAILED" TIMEOUT 180)
endif()
