# The game program: the entry point, the start-up and shut-down around the
# game's main function, the settings of the shell, the launcher's loader
# with its setup dialogs (GTK 3 dialogs from templates), and the shell's
# document opening.
find_package(PkgConfig REQUIRED)
pkg_check_modules(GTK3 REQUIRED IMPORTED_TARGET gtk+-3.0)

kt_library(host_dialog SOURCES Host/Window/HostDialogGtk.cpp)
if(TARGET host_dialog)
  target_link_libraries(host_dialog PRIVATE PkgConfig::GTK3)  # the toolkit's headers stay inside
endif()
kt_library(host_drives SOURCES Host/Files/HostDrives.cpp)
kt_library(host_spawn SOURCES Host/Process/HostSpawn.cpp)

kt_library(kt_launcher
  SOURCES
    PC/Source/Main/_Windows_Loader.cpp
    PC/Source/Main/_Windows_RenderSetup.cpp
    PC/Source/Main/_Windows_Shell.cpp
    PC/Source/Main/main_Settings.cpp
  DEPS kt_mainwindow kt_language kt_shell kt_config kt_drender kt_game host_dialog host_spawn host_window
)

kt_library(kt_program
  SOURCES
    PC/Source/Main/main_Startup.cpp
    PC/Source/Main/main_Loading.cpp
    PC/Source/Main/main_Entry.cpp
    PC/Source/Main/intro.cpp
  DEPS kt_launcher kt_online kt_multi_lobby kt_frontend_platform kt_mainwindow kt_audio kt_drender kt_drender_font kt_gfx kt_geodraw kt_geoengine
       kt_layouts kt_dinput kt_inputplatform kt_language kt_shell kt_config kt_game kt_foundation
       kt_race_run kt_events_game kt_events kt_events_record kt_events_race kt_cdmusic kt_cutscenes
       host_movie host_audio host_drives host_files host_window
)


# The game: real window, display, sound and input drivers.
kt_program(kvolltrenbok SOURCES Host/Main/HostMain.cpp
           DEPS kt_program kt_dinput host_audio_sdl host_input)

kt_test(test_main_Startup SOURCES tests/PC/Source/Main/test_main_Startup.cpp
        DEPS kt_program kt_dinput host_audio_null host_input_null)
if(TARGET test_main_Startup)
  target_compile_definitions(test_main_Startup PRIVATE KT_DEMO_DATA_ROOT="${KT_DEMO_DATA_ROOT}")
endif()
kt_test(test_main_Settings SOURCES tests/PC/Source/Main/test_main_Settings.cpp DEPS kt_launcher kt_dinput host_input_null host_audio_null)
kt_test(test_intro SOURCES tests/PC/Source/Main/test_intro.cpp
        DEPS kt_program kt_dinput host_audio_null host_input_null)
kt_test(test__Windows_Shell SOURCES tests/PC/Source/Main/test__Windows_Shell.cpp DEPS kt_launcher kt_dinput host_input_null host_audio_null)
kt_test(test_HostDrives SOURCES tests/Host/Files/test_HostDrives.cpp DEPS host_drives)
# The dialogs under a virtual display of their own.
kt_test(test__Windows_Loader SOURCES tests/PC/Source/Main/test__Windows_Loader.cpp
        DEPS kt_launcher kt_drender host_display kt_dinput host_input_null host_audio_null)
# The dialog tests skip without a desktop; this runs them once more on a
# virtual display of their own.
if(TARGET test__Windows_Loader AND KT_TESTS)
  find_program(KT_XVFB_RUN xvfb-run)
  if(KT_XVFB_RUN)
    add_test(NAME test__Windows_Loader_Xvfb
             COMMAND "${KT_XVFB_RUN}" -a -s "-screen 0 1024x768x24"
                     env -u SDL_VIDEODRIVER $<TARGET_FILE:test__Windows_Loader> --gtest_filter=Dialogs.*
             WORKING_DIRECTORY "${CMAKE_BINARY_DIR}/testrun")
    set_tests_properties(test__Windows_Loader_Xvfb PROPERTIES FAIL_REGULAR_EXPRESSION "SKIPPED|FAILED"
      ENVIRONMENT "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/support/lsan_gtk.supp")
  endif()
endif()
