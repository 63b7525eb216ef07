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

# The launcher's bug report form and upload login (GTK dialogs from templates).
kt_library(kt_online
  SOURCES PC/Source/Main/_Windows_Online.cpp
  DEPS kt_upload kt_bugreport kt_events kt_launcher host_dialog kt_mainwindow kt_language
)
kt_test(test__Windows_Online SOURCES tests/PC/Source/Main/test__Windows_Online.cpp
        DEPS kt_online kt_launcher kt_dinput host_input_null host_audio_null)
# The dialog tests skip without a desktop; this runs them on a virtual display.
if(TARGET test__Windows_Online AND KT_TESTS)
  find_program(KT_XVFB_RUN xvfb-run)
  if(KT_XVFB_RUN)
    add_test(NAME test__Windows_Online_Xvfb
             COMMAND "${KT_XVFB_RUN}" -a -s "-screen 0 1024x768x24"
                     env -u SDL_VIDEODRIVER $<TARGET_FILE:test__Windows_Online>
             WORKING_DIRECTORY "${CMAKE_BINARY_DIR}/testrun")
    set_tests_properties(test__Windows_Online_Xvfb PROPERTIES FAIL_REGULAR_EXPRESSION "SKIPPED|FAILED"
      ENVIRONMENT "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/support/lsan_gtk.supp")
  endif()
endif()
