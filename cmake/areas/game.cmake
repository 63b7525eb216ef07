# Game flow: run flags and game state, command line, preferences and
# progress, string table, units of measure.
kt_library(kt_game
  SOURCES
    Source/g_units.cpp
  DEPS kt_foundation
)

kt_test(test_g_units SOURCES tests/Source/test_g_units.cpp DEPS kt_game)
