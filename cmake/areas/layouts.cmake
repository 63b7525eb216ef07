# Control layouts and their ".KCL" files.
kt_library(kt_layouts
  SOURCES
    PC/Source/Main/ControlLayout.cpp
  DEPS kt_dinput kt_files kt_config kt_game kt_foundation host_files
)
kt_test(test_ControlLayout SOURCES tests/PC/Source/Main/test_ControlLayout.cpp
        DEPS kt_layouts kt_dinput host_input_null)
kt_fuzz(fuzz_ControlLayout SOURCES fuzz/fuzz_ControlLayout.cpp
        DEPS kt_layouts kt_dinput host_input_null)

# The demo data builder's "controllayouts" step (tools/databuild/StepControlLayouts.cpp).
set_property(GLOBAL APPEND PROPERTY KT_DATABUILD_DEPS kt_layouts kt_dinput host_input_null)
kt_test(test_StepControlLayouts SOURCES tests/tools/databuild/test_StepControlLayouts.cpp
        DEPS kt_databuild_steps kt_layouts kt_dinput host_input_null)
