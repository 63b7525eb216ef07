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

# The package tool: its commands as a library for the data builder, and the
# kt_pack program.
kt_library(kt_packtool SOURCES tools/pack/PackTool.cpp DEPS kt_pak)
kt_program(kt_pack SOURCES tools/pack/kt_pack.cpp DEPS kt_packtool)
kt_test(test_PackTool SOURCES tests/tools/pack/test_PackTool.cpp DEPS kt_packtool)
kt_fuzz(fuzz_Package SOURCES fuzz/fuzz_Package.cpp DEPS kt_pak)
kt_bench(bench_Package SOURCES bench/bench_Package.cpp DEPS kt_packtool)
