# Engine objects for the game (cars, objects, worlds, cameras, fog) and
# track loading: the platform operations the race and the event logic
# reach the 3D engine through.
kt_library(kt_gfx_game
  SOURCES
    PC/Source/Draw/gfx_Objects.cpp
    PC/Source/Draw/gfx_Track.cpp
  DEPS kt_camera_files kt_scene kt_geodraw kt_geopackages kt_geoengine kt_physics kt_cpu kt_race_markers kt_shell kt_game
       kt_pak kt_foundation kt_effects
)
kt_test(test_gfx_Objects SOURCES tests/PC/Source/Draw/test_gfx_Objects.cpp
        DEPS kt_gfx_game kt_geofile_writer kt_packtool)
kt_test(test_gfx_Track SOURCES tests/PC/Source/Draw/test_gfx_Track.cpp
        DEPS kt_gfx_game kt_geofile_writer kt_packtool kt_databuild_steps kt_trackgen)
# The track tests load the builder's worlds and skies of the demo data.
if(TARGET test_gfx_Track)
  target_compile_definitions(test_gfx_Track PRIVATE
    KT_DEMO_DATA_ROOT="${KT_DEMO_DATA_ROOT}")
  if(NOT KT_FUZZ)
    add_dependencies(test_gfx_Track kt_demo_data)
  endif()
endif()
# Every demo track in every light variant and every demo car in every
# colour, loaded from this build tree's demo data; the tracks are too slow
# for the sanitizer build (the cars still load there).
kt_test(test_DemoDataLoads SOURCES tests/PC/Source/Draw/test_DemoDataLoads.cpp
        DEPS kt_gfx_game)
if(TARGET test_DemoDataLoads)
  target_compile_definitions(test_DemoDataLoads PRIVATE KT_DEMO_DATA_ROOT="${KT_DEMO_DATA_ROOT}")
  if(KT_SANITIZE)
    target_compile_definitions(test_DemoDataLoads PRIVATE KT_SKIP_SLOW_TESTS=1)
  endif()
  if(NOT KT_FUZZ)
    add_dependencies(test_DemoDataLoads kt_demo_data)
  endif()
endif()
