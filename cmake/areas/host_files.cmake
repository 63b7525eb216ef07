# Host/Files: the Win32 file calls over POSIX.
kt_library(host_files
  SOURCES
    Host/Files/HostFiles.cpp
  DEPS host_common
)

kt_test(test_HostFiles SOURCES tests/Host/Files/test_HostFiles.cpp DEPS host_files)
