# Host/Audio's 3D stage: the DirectSound 3D device, the EAX property sets
# and the A3D interfaces over one OpenAL Soft loopback device, whose mix the
# host mixer sums into its output.
find_package(PkgConfig REQUIRED)
pkg_check_modules(OPENAL REQUIRED IMPORTED_TARGET openal)
target_sources(host_audio PRIVATE Host/Audio/HostAL.cpp)
target_link_libraries(host_audio PUBLIC PkgConfig::OPENAL)
