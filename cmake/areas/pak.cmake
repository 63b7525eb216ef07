# Packages: the "PKX1" directory tree, the package file object and the
# package tool.
kt_library(kt_pak
  SOURCES
    PC/Source/Basic/ZPK310_PakDirectory.cpp
    PC/Source/Basic/ZPK310_PakFileHandler.cpp
  DEPS kt_files kt_foundation
)

kt_test(test_ZPK310_PakDirectory SOURCES tests/PC/Source/Basic/test_ZPK310_PakDirectory.cpp DEPS kt_pak)
kt_test(test_ZPK310_PakFileHandler SOURCES tests/PC/Source/Basic/test_ZPK310_PakFileHandler.cpp DEPS kt_pak)
