# The options and control-layout screens (their sources are part of the
# menus' platform side, kt_frontend_platform): the sound and game options,
# the layout list, the key binding with its capture of held inputs, and the
# axis response.
set(KT_OPTIONS_TEST_DEPS kt_frontend_platform kt_input_game kt_layouts kt_inputplatform kt_mainwindow kt_dinput
    host_input_null)
kt_test(test_g_menulogic_options SOURCES tests/Source/test_g_menulogic_options.cpp DEPS ${KT_OPTIONS_TEST_DEPS})
kt_test(test_g_menulogic_controls SOURCES tests/Source/test_g_menulogic_controls.cpp DEPS ${KT_OPTIONS_TEST_DEPS})
