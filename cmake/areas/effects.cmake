# Snapshots and frame saving, and the race's visual effects: location particles, tyre smoke and skid marks,
# backfires, car dirt, rain and snow, light sprites, lens flares and glare
# (kt_effects, which frame drawing reads), and the race's glue that feeds
# them with what the cars do (kt_draw_effects).
kt_library(kt_effects
  SOURCES
    PC/Source/Draw/fx_Setup.cpp
    PC/Source/Draw/fx_State.cpp
    PC/Source/Draw/fx_Frame.cpp
    PC/Source/Draw/fx_Surface.cpp
    PC/Source/Draw/fx_Sprites.cpp
    PC/Source/Draw/fx_Weather.cpp
    PC/Source/Draw/SnapShot.cpp
  DEPS kt_skidmarks kt_particles kt_geoengine kt_drender kt_draw kt_foundation
)

kt_library(kt_draw_effects
  SOURCES Source/g_draw_effects.cpp
  DEPS kt_effects kt_geodraw kt_camera_files kt_game kt_foundation
)

kt_test(test_fx SOURCES tests/PC/Source/Draw/test_fx.cpp DEPS kt_effects kt_geodraw kt_databuild_steps)
kt_bench(bench_Effects SOURCES bench/bench_Effects.cpp DEPS kt_effects kt_databuild_steps)
kt_test(test_SnapShot SOURCES tests/PC/Source/Draw/test_SnapShot.cpp DEPS kt_effects kt_databuild_steps)

# The cut-scene player.
kt_library(kt_cutscenes
  SOURCES Source/g_CutScenes.cpp PC/Source/Draw/gfx_CutScene.cpp
  DEPS kt_race_camera kt_race_player kt_gfx_game kt_scene kt_effects kt_geodraw kt_game_audio kt_race_markers kt_input_game
       kt_foundation
)
kt_test(test_g_CutScenes SOURCES tests/Source/test_g_CutScenes.cpp DEPS kt_cutscenes kt_databuild_steps host_audio_null)
