# The game's side of the input: per-player input and controls, and force
# feedback on the players' devices.
kt_library(kt_input_game
  SOURCES
    Source/g_input.cpp
    PC/Source/Input/forcefeedback.cpp
  DEPS kt_layouts kt_inputplatform kt_dinput kt_race_markers kt_race_player kt_game kt_foundation
)
kt_test(test_g_input SOURCES tests/Source/test_g_input.cpp
        DEPS kt_input_game kt_layouts kt_inputplatform kt_mainwindow kt_dinput host_input_null)
kt_test(test_forcefeedback SOURCES tests/PC/Source/Input/test_forcefeedback.cpp
        DEPS kt_input_game kt_layouts kt_inputplatform kt_mainwindow kt_dinput host_input_null)

# kt_input: the input devices, a layout's actions live, a force-feedback pulse.
kt_program(kt_input SOURCES tools/input/kt_input.cpp
           DEPS kt_input_game kt_layouts kt_inputplatform kt_mainwindow kt_dinput host_input kt_toolframes)

kt_bench(bench_input SOURCES bench/bench_input.cpp
         DEPS kt_input_game kt_layouts kt_inputplatform kt_mainwindow kt_dinput host_input_null)
