# The main window: launcher picture, message answers, the pump and the
# focus handling.
kt_library(kt_mainwindow
  SOURCES
    PC/Source/Main/_Windows.cpp
    PC/Source/Main/_WindowsLauncher.cpp
  DEPS kt_draw kt_shell kt_pak kt_game kt_inputplatform host_window host_files
)
kt_test(test__Windows SOURCES tests/PC/Source/Main/test__Windows.cpp
        DEPS kt_mainwindow kt_inputplatform kt_dinput host_input_null)
