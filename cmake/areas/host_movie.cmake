# Host/Movie: movie decoding and writing over FFmpeg's libraries.
find_package(PkgConfig REQUIRED)
pkg_check_modules(FFMPEG REQUIRED IMPORTED_TARGET libavformat libavcodec libswscale libswresample libavutil)
kt_library(host_movie SOURCES Host/Movie/HostMovie.cpp)
if(TARGET host_movie)
  target_link_libraries(host_movie PRIVATE PkgConfig::FFMPEG)
endif()
set_property(GLOBAL APPEND PROPERTY KT_DATABUILD_DEPS host_movie)

kt_test(test_HostMovie SOURCES tests/Host/Movie/test_HostMovie.cpp DEPS host_movie)
kt_fuzz(fuzz_HostMovie SOURCES fuzz/fuzz_HostMovie.cpp DEPS host_movie)
