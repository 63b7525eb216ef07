# Host/Display: DirectDraw 4 and Direct3D 3 over the software rasteriser and
# the window layer's presentation.
kt_library(host_display SOURCES Host/Display/HostDisplay.cpp
           DEPS host_raster host_window)

kt_test(test_HostDisplay SOURCES tests/Host/Display/test_HostDisplay.cpp
        DEPS host_display host_raster host_window)
