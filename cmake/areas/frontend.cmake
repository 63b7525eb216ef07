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
    Source/g_menulogic_lineup.cpp
    Source/g_menulogic_champ.cpp
  DEPS kt_race_run kt_events kt_shell kt_game kt_foundation
)
kt_test(test_g_menudraw SOURCES tests/Source/test_g_menudraw.cpp DEPS kt_frontend)
kt_test(test_g_menu_select SOURCES tests/Source/test_g_menu_select.cpp DEPS kt_frontend)
kt_test(test_g_draw_menu SOURCES tests/Source/test_g_draw_menu.cpp DEPS kt_frontend)
kt_test(test_g_menulogic_front SOURCES tests/Source/test_g_menulogic_front.cpp DEPS kt_frontend)
kt_test(test_g_menulogic_names SOURCES tests/Source/test_g_menulogic_names.cpp DEPS kt_frontend)

# The front-end screens' strings for the language packs.
kt_library(kt_databuild_menutexts SOURCES tools/databuild/MenuTexts.cpp tools/databuild/MenuTextsOptions.cpp
          tools/databuild/MenuTextsChamp.cpp)
set_property(GLOBAL APPEND PROPERTY KT_DATABUILD_DEPS kt_databuild_menutexts)
kt_test(test_menu_texts SOURCES tests/tools/databuild/test_menu_texts.cpp
        DEPS kt_frontend_platform kt_layouts kt_dinput host_input_null kt_databuild_steps)

# The menus' platform side: drawing through the font and 2D layers, the
# frame through the front-end pass, samples, fonts and input.
kt_library(kt_frontend_platform SOURCES PC/Source/Game/game_Menu.cpp PC/Source/Game/game_MenuCar.cpp
                                        Source/g_draw_menu_graph.cpp
                                        Source/g_menulogic_options.cpp Source/g_menulogic_controls.cpp
           DEPS kt_frontend kt_race_camera kt_race_player kt_cutscenes kt_language kt_gfx kt_gfx_game kt_geodraw kt_game_audio
                kt_input_game kt_cdmusic kt_inputplatform kt_events kt_layouts)

# kt_menu: the front end in a window, or a headless tour of every screen
# with its frames checked against the layouts, in both demo languages.
kt_program(kt_menu SOURCES tools/menu/kt_menu.cpp
           DEPS kt_frontend_platform kt_events_game kt_events kt_events_record kt_race_camera kt_toolframes host_window
                host_audio_null)
if(TARGET kt_menu)
  target_link_libraries(kt_menu PRIVATE "$<LINK_GROUP:RESCAN,kt_dinput,host_input_null>")
endif()
if(TARGET kt_menu AND NOT KT_FUZZ)
  foreach(language 0 1)
    add_test(NAME kt_menu_tour_language${language}
             COMMAND kt_menu --tour --language ${language}
             WORKING_DIRECTORY "${KT_DEMO_DATA_ROOT}")
    set_tests_properties(kt_menu_tour_language${language} PROPERTIES
                         ENVIRONMENT "SDL_VIDEODRIVER=dummy;SDL_AUDIODRIVER=dummy" PASS_REGULAR_EXPRESSION "kt_menu: tour passed")
  endforeach()
  # The game's main function and event scripts through the menus: title,
  # main menu, name entry, the event's menu, the race and the title again.
  add_test(NAME kt_menu_flow COMMAND kt_menu --flow --language 1 WORKING_DIRECTORY "${KT_DEMO_DATA_ROOT}")
  set_tests_properties(kt_menu_flow PROPERTIES ENVIRONMENT "SDL_VIDEODRIVER=dummy;SDL_AUDIODRIVER=dummy"
                       PASS_REGULAR_EXPRESSION "kt_menu: flow passed" TIMEOUT 60)
endif()

kt_bench(bench_menu SOURCES bench/bench_menu.cpp DEPS kt_frontend)
kt_test(test_g_draw_menu_graph SOURCES tests/Source/test_g_draw_menu_graph.cpp
        DEPS kt_frontend_platform kt_input_game kt_layouts kt_inputplatform kt_mainwindow kt_dinput host_input_null)

# The screens between an event's races, and the championship set-up branch.
kt_test(test_g_menulogic_lineup SOURCES tests/Source/test_g_menulogic_lineup.cpp DEPS kt_frontend)
kt_test(test_g_menulogic_champ SOURCES tests/Source/test_g_menulogic_champ.cpp DEPS kt_frontend)
kt_test(test_game_MenuCar SOURCES tests/PC/Source/Game/test_game_MenuCar.cpp
        DEPS kt_frontend_platform kt_events_game kt_events host_window host_audio_null)
if(TARGET test_game_MenuCar)
  target_link_libraries(test_game_MenuCar PRIVATE "$<LINK_GROUP:RESCAN,kt_layouts,kt_dinput,host_input_null>")
endif()
