# The race display's element arithmetic and the in-race menu's pages
# (Source/g_draw_hudcalc.cpp, Source/g_draw_racemenu.cpp); the race display
# (kt_race_display) draws with them.
kt_library(kt_hud
  SOURCES
    Source/g_draw_hudcalc.cpp
    Source/g_draw_racemenu.cpp
  DEPS kt_race_run
)
kt_test(test_g_draw_hudcalc SOURCES tests/Source/test_g_draw_hudcalc.cpp DEPS kt_hud)
kt_test(test_g_draw_racemenu SOURCES tests/Source/test_g_draw_racemenu.cpp DEPS kt_hud)
