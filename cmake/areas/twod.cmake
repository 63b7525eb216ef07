# Texts and pictures on screen: language packs and localised message
# boxes; the 2D layer (primitive and line lists, pictures by identifier),
# the render device's texture manager it stands on (with the sizing of
# geometry textures), text rendering and the game's
# font layer.
kt_library(kt_language
  SOURCES
    PC/Source/Main/main_Language.cpp
    PC/Source/Main/_Windows_MessageBox.cpp
    PC/Source/Main/_Windows_Localise.cpp
  DEPS kt_shell kt_config kt_files kt_pak host_window kt_foundation
)

kt_library(kt_gfx
  SOURCES
    PC/Source/3DEngine/DRender/DRenderTexture.cpp
    PC/Source/3DEngine/GeoEngine/GE_PixelFormat.cpp
    PC/Source/3DEngine/GeoEngine/GE_TextureCreate.cpp
    PC/Source/Draw/gfx_Menu.cpp
    PC/Source/Draw/view_Debug.cpp
    PC/Source/Draw/gfx.cpp
    PC/Source/Draw/gfx_Texture.cpp
    PC/Source/Draw/Font.cpp
    Source/g_font.cpp
  DEPS kt_drender kt_draw kt_language kt_race_player kt_game kt_shell kt_foundation
)
# The menu pictures draw through the front-end pass, which reads their
# layers back: the two libraries stand on each other.
target_link_libraries(kt_gfx PUBLIC kt_geodraw)

# The demo data builder's "fonts" and "languages" steps
# (tools/databuild/StepFonts.cpp, tools/databuild/StepLanguages.cpp).
find_package(Freetype REQUIRED)
set_property(GLOBAL APPEND PROPERTY KT_DATABUILD_DEPS kt_gfx Freetype::Freetype)

kt_test(test_main_Language SOURCES tests/PC/Source/Main/test_main_Language.cpp
        DEPS kt_language kt_packtool kt_game)
kt_test(test_g_font SOURCES tests/Source/test_g_font.cpp DEPS kt_gfx)
kt_test(test_gfx SOURCES tests/PC/Source/Draw/test_gfx.cpp DEPS kt_gfx)

# The 2D demo: background, shapes, pictures and texts, in a window or
# headless with --out.
kt_program(kt_2d SOURCES tools/twod/kt_2d.cpp DEPS kt_toolframes kt_gfx host_window)
if(TARGET kt_2d AND NOT KT_FUZZ)
  # Headless frames in both demo languages and with split-screen frames.
  foreach(case "0;1" "1;4")
    list(GET case 0 language)
    list(GET case 1 views)
    add_test(NAME kt_2d_language${language}_views${views}
             COMMAND kt_2d --language ${language} --views ${views}
                     --out "${CMAKE_BINARY_DIR}/kt_2d_${language}_${views}.tga"
             WORKING_DIRECTORY "${KT_DEMO_DATA_ROOT}")
    set_tests_properties(kt_2d_language${language}_views${views} PROPERTIES
                         ENVIRONMENT "SDL_VIDEODRIVER=dummy" PASS_REGULAR_EXPRESSION "kt_2d: wrote")
  endforeach()
endif()
kt_test(test_gfx_Menu SOURCES tests/PC/Source/Draw/test_gfx_Menu.cpp DEPS kt_gfx kt_pak)

kt_fuzz(fuzz_Font SOURCES fuzz/fuzz_Font.cpp DEPS kt_gfx)
kt_fuzz(fuzz_LanguageText SOURCES fuzz/fuzz_LanguageText.cpp DEPS kt_language)

kt_bench(bench_2D SOURCES bench/bench_2D.cpp DEPS kt_gfx)
kt_test(test_view_Debug SOURCES tests/PC/Source/Draw/test_view_Debug.cpp DEPS kt_gfx)
kt_test(test_DRenderTexture SOURCES tests/PC/Source/3DEngine/DRender/test_DRenderTexture.cpp DEPS kt_gfx)
kt_test(test_GE_TextureCreate SOURCES tests/PC/Source/3DEngine/GeoEngine/test_GE_TextureCreate.cpp DEPS kt_gfx)
