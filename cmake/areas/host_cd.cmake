# Host/Cd: the MCI "cdaudio" device over a folder of music files decoded
# with libsndfile (Debian: libsndfile1-dev) into the host mixer's music bus,
# and the track writer the data builder uses.
find_package(PkgConfig REQUIRED)
pkg_check_modules(SNDFILE REQUIRED IMPORTED_TARGET sndfile)
pkg_check_modules(OGG REQUIRED IMPORTED_TARGET ogg)
kt_library(host_cd SOURCES Host/Cd/HostCd.cpp Host/Cd/HostCdWrite.cpp DEPS host_audio PkgConfig::SNDFILE PkgConfig::OGG)

kt_test(test_HostCd SOURCES tests/Host/Cd/test_HostCd.cpp DEPS host_cd host_audio_null)
