# Online services: the network class library (host addresses, TCP client
# socket, byte streams, strings), the best-times cipher, and the bug report
# with its system information and FTP upload.
find_package(CURL REQUIRED)
kt_library(host_ftp SOURCES Host/Net/HostFtp.cpp DEPS CURL::libcurl)

kt_library(kt_netlib
  SOURCES
    PC/Source/Lib/NetString.cpp
    PC/Source/Lib/NetAddress.cpp
    PC/Source/Lib/NetStreams.cpp
    PC/Source/Lib/TcpSocket.cpp
    PC/Source/Lib/ModExpCipher.cpp
  DEPS host_net
)

kt_library(kt_bugreport
  SOURCES PC/Source/Main/_Windows_BugReport.cpp
  DEPS kt_shell kt_config host_ftp host_files host_common host_time
)

kt_test(test_NetLib SOURCES tests/PC/Source/Lib/test_NetLib.cpp DEPS kt_netlib)
kt_test(test_ModExpCipher SOURCES tests/PC/Source/Lib/test_ModExpCipher.cpp DEPS kt_netlib)
kt_test(test__Windows_BugReport SOURCES tests/PC/Source/Main/test__Windows_BugReport.cpp DEPS kt_bugreport)

kt_bench(bench_ModExpCipher SOURCES bench/bench_ModExpCipher.cpp DEPS kt_netlib)

kt_library(host_passwords SOURCES Host/Common/HostPasswordHash.cpp DEPS crypt)
kt_library(kt_upload
  SOURCES PC/Source/Lib/HighscoreUploader.cpp
  DEPS kt_netlib kt_config host_passwords host_time
)
kt_test(test_HighscoreUploader SOURCES tests/PC/Source/Lib/test_HighscoreUploader.cpp DEPS kt_upload)
kt_fuzz(fuzz_HighscoreUpload SOURCES fuzz/fuzz_HighscoreUpload.cpp DEPS kt_upload)
