# Input: DirectInput devices and input identifiers, the frame clock, text
# entry, the input update and recorder, and force feedback.  The libraries
# name no input backend: programs link host_input, tests host_input_null.
kt_library(kt_dinput
  SOURCES
    PC/Source/Input/_DirectInput.cpp
  DEPS kt_foundation host_time host_window
)

kt_test(test__DirectInput SOURCES tests/PC/Source/Input/test__DirectInput.cpp
        DEPS kt_dinput host_input_null)

# The frame clock, text entry and the input update.
kt_library(kt_inputplatform
  SOURCES
    PC/Source/Input/_Input.cpp
    PC/Source/Input/_InputUpdate.cpp
  DEPS kt_dinput kt_foundation kt_mainwindow
)
kt_test(test__Input SOURCES tests/PC/Source/Input/test__Input.cpp
        DEPS kt_inputplatform kt_dinput host_input_null)
kt_test(test__InputUpdate SOURCES tests/PC/Source/Input/test__InputUpdate.cpp
        DEPS kt_inputplatform kt_mainwindow kt_dinput host_input_null)
kt_test(test__DirectInputSdl SOURCES tests/PC/Source/Input/test__DirectInputSdl.cpp
        DEPS kt_dinput host_input)
