# Benchmark of the software rasteriser against Mesa's software OpenGL (OSMesa).
# libOSMesa carries the GL entry points itself, so only it is linked (GL's
# headers come with it). Without OSMesa the benchmark is not built. The
# texture-change case draws through the display layer, as the engine does.
find_package(PkgConfig QUIET)
if(KT_BENCH AND PKG_CONFIG_FOUND)
  pkg_check_modules(KT_RBENCH_OSMESA IMPORTED_TARGET osmesa)
endif()
if(KT_BENCH AND TARGET PkgConfig::KT_RBENCH_OSMESA AND NOT TARGET bench_Raster)
  kt_bench(bench_Raster SOURCES bench/bench_Raster.cpp bench/bench_RasterRaceFrame.cpp
           DEPS kt_geodraw host_display host_raster PkgConfig::KT_RBENCH_OSMESA)
endif()
