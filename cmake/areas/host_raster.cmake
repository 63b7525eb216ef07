# Host/Display/Raster: the software rasteriser of the display host layer.
kt_library(host_raster
  SOURCES
    Host/Display/Raster/HostRaster.cpp
    Host/Display/Raster/RasterDraw.cpp
    Host/Display/Raster/RasterDrawAvx2.cpp
    Host/Display/Raster/RasterRecord.cpp
)
find_package(Threads REQUIRED)
if(TARGET host_raster)
  target_link_libraries(host_raster PUBLIC Threads::Threads)
endif()

kt_test(test_HostRaster SOURCES tests/Host/Display/Raster/test_HostRaster.cpp DEPS host_raster)
kt_test(test_RasterRecord SOURCES tests/Host/Display/Raster/test_RasterRecord.cpp DEPS host_raster)
kt_fuzz(fuzz_RasterRecord SOURCES fuzz/fuzz_RasterRecord.cpp DEPS host_raster)
kt_test(test_RasterPaths SOURCES tests/Host/Display/Raster/test_RasterPaths.cpp DEPS host_raster)
