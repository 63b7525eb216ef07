# The front end: menu drawing and colours, selectors and menu sounds, the
# menus' names, numbers and times, and the handlers of the front-end
# screens. The screen loop itself lives with the race run (kt_race_run).
kt_library(kt_frontend
  SOURCES
    Source/g_menudraw.cpp
    Source/g_menu_select.cpp
    Source/g_draw_menu.cpp
    Source/g_menulogic_front.cpp
    Source/g_menulogic_names.cpp
  DEPS kt_race_run kt_shell kt_game kt_foundation
)
kt_test(test_g_menudraw SOURCES tests/Source/test_g_menudraw.cpp DEPS kt_frontend)
kt_test(test_g_menu_select SOURCES tests/Source/test_g_menu_select.cpp DEPS kt_frontend)
kt_test(test_g_draw_menu SOURCES tests/Source/test_g_draw_menu.cpp DEPS kt_frontend)
kt_test(test_g_menulogic_front SOURCES tests/Source/test_g_menulogic_front.cpp DEPS kt_frontend)
kt_test(test_g_menulogic_names SOURCES tests/Source/test_g_menulogic_names.cpp DEPS kt_frontend)

# The front-end screens' strings for the language packs.
kt_library(kt_databuild_menutexts SOURCES tools/databuild/MenuTexts.cpp)
set_property(GLOBAL APPEND PROPERTY KT_DATABUILD_DEPS kt_databuild_menutexts)
kt_test(test_menu_texts SOURCES tests/tools/databuild/test_menu_texts.cpp DEPS kt_frontend kt_databuild_steps)
