# Host/Audio: the host mixer, DirectSound over it and the Windows mixer
# lines; its outputs: SDL2 audio (the game, kt_sound) and the null output
# (the tests pull the mix themselves).  The mixer calls the one output it is
# linked with, so each output is an object library: its objects go straight
# into the program, whatever the order of the static libraries.
kt_library(host_audio
  SOURCES
    Host/Audio/HostAudioMixer.cpp
    Host/Audio/HostDSound.cpp
    Host/Audio/HostMixerLines.cpp
)
find_package(SDL2 REQUIRED CONFIG)
add_library(host_audio_sdl OBJECT Host/Audio/HostAudioSdl.cpp)
target_link_libraries(host_audio_sdl PUBLIC host_audio SDL2::SDL2)
add_library(host_audio_null OBJECT Host/Audio/HostAudioNull.cpp)
target_link_libraries(host_audio_null PUBLIC host_audio)

kt_test(test_HostDSound SOURCES tests/Host/Audio/test_HostDSound.cpp DEPS host_audio_null)
kt_test(test_HostAudioMixer SOURCES tests/Host/Audio/test_HostAudioMixer.cpp DEPS host_audio_null)
kt_test(test_HostAudioSdl SOURCES tests/Host/Audio/test_HostAudioSdl.cpp DEPS host_audio_sdl)

# Both outputs, chosen at run time (kt_race: the windowed race plays its
# sound, the headless one writes it to a file): the two outputs built again
# under their own names, and the switch between them.
add_library(host_audio_choice OBJECT Host/Audio/HostAudioChoice.cpp)
target_link_libraries(host_audio_choice PUBLIC host_audio SDL2::SDL2)
