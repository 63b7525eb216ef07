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
# Objects and worlds from packages.
kt_library(kt_geopackages
  SOURCES PC/Source/3DEngine/GeoEngine/PI_Package.cpp
  DEPS kt_geofiles kt_shell kt_pak
)
kt_library(kt_geofile_writer
  SOURCES tools/databuild/GeoFileWriter.cpp
  DEPS kt_geofiles
)
# Track worlds from the road descriptions, for the data builder's "worlds"
# step.
kt_library(kt_worldgen
  SOURCES tools/databuild/WorldGen.cpp tools/databuild/PropGen.cpp tools/databuild/PackageFile.cpp
  DEPS kt_geofile_writer kt_trackgen kt_physics kt_packtool
)
set_property(GLOBAL APPEND PROPERTY KT_DATABUILD_DEPS kt_worldgen)
kt_test(test_GE_GeoFiles SOURCES tests/PC/Source/3DEngine/GeoEngine/test_GE_GeoFiles.cpp
        DEPS kt_geofile_writer kt_geofiles)
kt_test(test_PI_Package SOURCES tests/PC/Source/3DEngine/GeoEngine/test_PI_Package.cpp
        DEPS kt_geopackages kt_geofile_writer kt_packtool)
kt_fuzz(fuzz_GeoFiles SOURCES fuzz/fuzz_GeoFiles.cpp DEPS kt_geofiles)
kt_test(test_WorldGen SOURCES tests/tools/databuild/test_WorldGen.cpp
        DEPS kt_worldgen kt_geopackages kt_packtool kt_databuild_steps)
# Lists what a demo track's world package loads.
kt_program(kt_view SOURCES tools/view/kt_view.cpp DEPS kt_geopackages kt_databuild_steps)
kt_bench(bench_Load SOURCES bench/bench_Load.cpp DEPS kt_geopackages kt_databuild_steps)
