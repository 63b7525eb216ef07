# The render device layer: device and mode enumeration, the display mode with
# its flip chain, z-buffer and Direct3D device, presentation, error texts.
kt_library(kt_drender
  SOURCES
    PC/Source/3DEngine/DRender/DRender.cpp
    PC/Source/3DEngine/DRender/DRenderEnum.cpp
    PC/Source/3DEngine/DRender/DRenderError.cpp
  DEPS host_display kt_foundation
)

kt_test(test_DRenderError SOURCES tests/PC/Source/3DEngine/DRender/test_DRenderError.cpp
        DEPS kt_drender)
kt_test(test_DRenderEnum SOURCES tests/PC/Source/3DEngine/DRender/test_DRenderEnum.cpp
        DEPS kt_drender)
kt_test(test_DRender SOURCES tests/PC/Source/3DEngine/DRender/test_DRender.cpp
        DEPS kt_drender)
# Whole frames drawn through the device and read back from the front buffer.
kt_test(test_DRenderScene SOURCES tests/PC/Source/3DEngine/DRender/test_DRenderScene.cpp
        DEPS kt_drender)

# The display demo: a test scene in a window, or one frame written headless.
kt_program(ktdisplaydemo SOURCES tools/displaydemo/ktdisplaydemo.cpp
           DEPS kt_drender kt_draw kt_files host_window)
if(TARGET ktdisplaydemo)
  kt_test(test_ktdisplaydemo SOURCES tests/tools/displaydemo/test_ktdisplaydemo.cpp
          DEPS kt_draw kt_foundation)
  if(TARGET test_ktdisplaydemo)
    target_compile_definitions(test_ktdisplaydemo PRIVATE
                               "KT_DISPLAYDEMO_PATH=\"$<TARGET_FILE:ktdisplaydemo>\"")
    add_dependencies(test_ktdisplaydemo ktdisplaydemo)
  endif()
endif()
