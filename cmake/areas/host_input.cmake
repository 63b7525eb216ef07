# Host/Input: DirectInput 5 devices, objects, states and force-feedback
# effects over a device backend: SDL2 (host_input, the game) or scripted
# devices (host_input_null, the tests).
find_package(SDL2 REQUIRED CONFIG)
kt_library(host_input
  SOURCES Host/Input/HostInput.cpp Host/Input/HostInputKeys.cpp Host/Input/HostInputSdl.cpp
  DEPS SDL2::SDL2)
kt_library(host_input_null
  SOURCES Host/Input/HostInput.cpp Host/Input/HostInputKeys.cpp Host/Input/HostInputNull.cpp)

kt_test(test_HostInput SOURCES tests/Host/Input/test_HostInput.cpp DEPS host_input_null)
kt_test(test_HostInputSdl SOURCES tests/Host/Input/test_HostInputSdl.cpp DEPS host_input)
