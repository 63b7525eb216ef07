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
