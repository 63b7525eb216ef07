# Geometry from files: the object and world file readers, light-variant
# deltas, and their writers for the data builder.
kt_library(kt_geofiles
  SOURCES
    PC/Source/3DEngine/GeoEngine/GE_GeoFileRead.cpp
    PC/Source/3DEngine/GeoEngine/GE_ObjectLoad.cpp
    PC/Source/3DEngine/GeoEngine/GE_WorldLoad.cpp
    PC/Source/3DEngine/GeoEngine/GE_WorldDelta.cpp
    PC/Source/3DEngine/GeoEngine/PI_PackageTable.cpp
  DEPS kt_geoengine kt_foundation
)
# Textures of loaded objects and worlds, their slot tables and the shadow
# texture.
kt_library(kt_geotextures
  SOURCES PC/Source/3DEngine/GeoEngine/GE_Textures.cpp
  DEPS kt_gfx kt_geodraw kt_geoengine kt_draw kt_pak kt_foundation
)
# Objects and worlds from packages, with their textures.
kt_library(kt_geopackages
  SOURCES PC/Source/3DEngine/GeoEngine/PI_Package.cpp
  DEPS kt_geofiles kt_geotextures kt_shell kt_pak
)
kt_library(kt_geofile_writer
  SOURCES tools/databuild/GeoFileWriter.cpp
  DEPS kt_geofiles
)
# Track worlds from the road descriptions, for the data builder's "worlds"
# step.
kt_library(kt_worldgen
  SOURCES tools/databuild/WorldGen.cpp tools/databuild/PropGen.cpp tools/databuild/PropDressing.cpp
          tools/databuild/PackageFile.cpp
  DEPS kt_geofile_writer kt_trackgen kt_physics kt_packtool kt_buildfile kt_proptextures
)
set_property(GLOBAL APPEND PROPERTY KT_DATABUILD_DEPS kt_worldgen)
kt_test(test_GE_GeoFiles SOURCES tests/PC/Source/3DEngine/GeoEngine/test_GE_GeoFiles.cpp
        DEPS kt_geofile_writer kt_geofiles)
kt_test(test_PI_Package SOURCES tests/PC/Source/3DEngine/GeoEngine/test_PI_Package.cpp
        DEPS kt_geopackages kt_geofile_writer kt_packtool)
kt_fuzz(fuzz_GeoFiles SOURCES fuzz/fuzz_GeoFiles.cpp DEPS kt_geofiles)
kt_test(test_WorldGen SOURCES tests/tools/databuild/test_WorldGen.cpp
        DEPS kt_worldgen kt_geopackages kt_packtool kt_databuild_steps)
# The scene kt_view shows and bench_Frame times: a track of the package
# loaded by the game's track loader in a light variant, the race's grid of
# eight cars from the game's car loader, and cameras along the centre line
# of the track's collision map.
kt_library(kt_viewscene
  SOURCES
    tools/view/ViewTrack.cpp
    tools/view/ViewStandInCar.cpp
    tools/view/ViewCamera.cpp
    tools/view/ViewOptions.cpp
  DEPS kt_geopackages kt_geodraw kt_racerun kt_databuild_steps)
# The track viewer: a demo track's world, sky and grid of cars drawn through
# the engine along the road, with split screen, particles and skid marks.
kt_program(kt_view
  SOURCES
    tools/view/kt_view.cpp
    tools/view/ViewDisplay.cpp
    tools/view/ViewEffects.cpp
    tools/view/ViewParticles.cpp
    tools/view/ViewSkid.cpp
    tools/view/ViewRecord.cpp
    tools/view/ViewCarList.cpp
  DEPS kt_viewscene kt_toolframes kt_geopackages kt_geodraw kt_racerun kt_drive_lib host_window host_raster kt_databuild_steps)
if(TARGET kt_view AND NOT KT_FUZZ)
  # Headless frames of the demo data: tracks in each light variant, split
  # screen, and the two effect scenes, which must lay what they show.
  foreach(case "0;Day;1;60" "4;Weather;2;120" "30;Special;4;200" "60;Night;1;90")
    list(GET case 0 track)
    list(GET case 1 light)
    list(GET case 2 views)
    list(GET case 3 frames)
    add_test(NAME kt_view_track${track}_${light}_views${views}
             COMMAND kt_view --track ${track} --light ${light} --views ${views} --frames ${frames}
                     --out "${CMAKE_BINARY_DIR}/kt_view_${track}_${light}_${views}.tga"
             WORKING_DIRECTORY "${KT_DEMO_DATA_ROOT}")
    set_tests_properties(kt_view_track${track}_${light}_views${views} PROPERTIES
                         ENVIRONMENT "SDL_VIDEODRIVER=dummy" PASS_REGULAR_EXPRESSION "kt_view: wrote .* 8 cars")
  endforeach()
  add_test(NAME kt_view_particles
           COMMAND kt_view --track 0 --particles --frames 150 --out "${CMAKE_BINARY_DIR}/kt_view_particles.tga"
           WORKING_DIRECTORY "${KT_DEMO_DATA_ROOT}")
  set_tests_properties(kt_view_particles PROPERTIES ENVIRONMENT "SDL_VIDEODRIVER=dummy"
                       PASS_REGULAR_EXPRESSION "fountain [1-9][0-9]* live, dust [1-9][0-9]* live, [1-9][0-9]* quads")
  add_test(NAME kt_view_skid
           COMMAND kt_view --track 30 --skid --frames 380 --out "${CMAKE_BINARY_DIR}/kt_view_skid.tga"
           WORKING_DIRECTORY "${KT_DEMO_DATA_ROOT}")
  set_tests_properties(kt_view_skid PROPERTIES ENVIRONMENT "SDL_VIDEODRIVER=dummy"
                       PASS_REGULAR_EXPRESSION "skidding [1-9][0-9]* frames, [1-9][0-9]* skid quads")
endif()
kt_bench(bench_Load SOURCES bench/bench_Load.cpp DEPS kt_geopackages kt_gfx_game kt_databuild_steps kt_dataroot)
kt_test(test_GE_Textures SOURCES tests/PC/Source/3DEngine/GeoEngine/test_GE_Textures.cpp
        DEPS kt_geopackages kt_geofile_writer kt_packtool)
