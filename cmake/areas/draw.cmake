# 2D graphics: image records and pixel modes, TGA files.
kt_library(kt_draw
  SOURCES
    PC/Source/Draw/Image.cpp
    PC/Source/Draw/_tga.cpp
  DEPS kt_shell kt_files kt_foundation
)

kt_test(test_Image SOURCES tests/PC/Source/Draw/test_Image.cpp DEPS kt_draw)
kt_test(test_tga   SOURCES tests/PC/Source/Draw/test_tga.cpp   DEPS kt_draw kt_pak)
kt_fuzz(fuzz_Tga   SOURCES fuzz/fuzz_Tga.cpp DEPS kt_draw)
