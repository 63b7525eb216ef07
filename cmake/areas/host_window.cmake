# Host/Window: the window, its message queue and pump, message boxes and
# frame presentation, over SDL2.
find_package(SDL2 REQUIRED CONFIG)
kt_library(host_window SOURCES Host/Window/HostWindow.cpp DEPS host_time SDL2::SDL2)

kt_test(test_HostWindow SOURCES tests/Host/Window/test_HostWindow.cpp DEPS host_window)
