# Game flow: run flags and game state, command line, preferences and
# progress, string table, units of measure.
kt_library(kt_game
  SOURCES
    Source/g_globals.cpp
    Source/g_main_args.cpp
    Source/g_prefs.cpp
    Source/g_units.cpp
  DEPS kt_foundation kt_files kt_config
)

kt_test(test_g_units SOURCES tests/Source/test_g_units.cpp DEPS kt_game)
kt_test(test_g_main  SOURCES tests/Source/test_g_main.cpp  DEPS kt_game)
kt_test(test_g_prefs SOURCES tests/Source/test_g_prefs.cpp DEPS kt_game)

kt_fuzz(fuzz_LanguageStrings SOURCES fuzz/fuzz_LanguageStrings.cpp DEPS kt_game)

# The demo data builder's "progress" step (tools/databuild/StepProgress.cpp).
set_property(GLOBAL APPEND PROPERTY KT_DATABUILD_DEPS kt_game)
kt_test(test_StepProgress
  SOURCES tests/tools/databuild/test_StepProgress.cpp tools/databuild/StepProgress.cpp
  DEPS kt_game)
