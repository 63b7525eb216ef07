# Host layer pieces shared by several interfaces: temporary files for atomic
# replacement.
kt_library(host_common
  SOURCES
    Host/Common/HostTempFiles.cpp
    Host/Common/HostSystemInfo.cpp
    Host/Common/HostUser.cpp
)

kt_test(test_HostTempFiles SOURCES tests/Host/Common/test_HostTempFiles.cpp DEPS host_common)
