# Frame drawing: begin, end and flip of frames, the render-state cache, the
# batching of the render buckets, the race, front-end and hidden-mode 3D
# passes and split screen, on the render device.
kt_library(kt_geodraw
  SOURCES
    PC/Source/3DEngine/GeoDraw/GD_State.cpp
    PC/Source/3DEngine/GeoDraw/GD_Batch.cpp
    PC/Source/3DEngine/GeoDraw/GD_Recipes.cpp
    PC/Source/3DEngine/GeoDraw/GD_Views.cpp
    PC/Source/3DEngine/GeoDraw/GD_Draw3D.cpp
    PC/Source/3DEngine/GeoDraw/GD_FrontEnd.cpp
    PC/Source/3DEngine/GeoDraw/GD_Hidden.cpp
    PC/Source/3DEngine/GeoDraw/GD_Debug.cpp
    PC/Source/3DEngine/GeoDraw/GD_ClearBack.cpp
    PC/Source/3DEngine/GeoDraw/GD_LoadingIndicator.cpp
    PC/Source/3DEngine/GeoDraw/GeoDraw2D.cpp
  DEPS kt_drender kt_drender_font kt_geoengine kt_gfx kt_effects kt_particles kt_skidmarks kt_race_queue
       kt_foundation
)

kt_test(test_GeoDraw SOURCES tests/PC/Source/3DEngine/GeoDraw/test_GeoDraw.cpp
        DEPS kt_geodraw)
# A small scene's whole race frame on the software device, at probe pixels.
kt_test(test_GeoDraw2D SOURCES tests/PC/Source/3DEngine/GeoDraw/test_GeoDraw2D.cpp
        DEPS kt_geodraw)

kt_test(test_GeoDrawGolden SOURCES tests/PC/Source/3DEngine/GeoDraw/test_GeoDrawGolden.cpp
        DEPS kt_geodraw)

# The 16-bit bilinear stretch of images.
kt_library(kt_stretchblit SOURCES PC/Source/3DEngine/StretchBlit/StretchBlit.cpp DEPS kt_draw)
kt_test(test_StretchBlit SOURCES tests/PC/Source/3DEngine/StretchBlit/test_StretchBlit.cpp
        DEPS kt_stretchblit)

# The debug text console of the render device.
kt_library(kt_drender_font SOURCES PC/Source/3DEngine/DRender/DRenderFont.cpp DEPS kt_drender)
kt_test(test_DRenderFont SOURCES tests/PC/Source/3DEngine/DRender/test_DRenderFont.cpp
        DEPS kt_drender_font)

# Whole race frames of a demo track: pipeline, passes, rasteriser and flip.
kt_bench(bench_Frame SOURCES bench/bench_Frame.cpp DEPS kt_viewscene kt_geodraw kt_dataroot)
