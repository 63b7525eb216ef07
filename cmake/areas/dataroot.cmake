# Where the running program is (Host/Files), and the tools' one search for
# the demo data over it (tools/common/DataRoot.cpp): the data of this build
# tree is the last resort, for programs run from elsewhere.
kt_library(host_program SOURCES Host/Files/HostProgram.cpp)
kt_library(kt_dataroot SOURCES tools/common/DataRoot.cpp DEPS host_program)
target_compile_definitions(kt_dataroot PRIVATE KT_DEMO_DATA_ROOT="${KT_DEMO_DATA_ROOT}")
kt_test(test_DataRoot SOURCES tests/tools/common/test_DataRoot.cpp DEPS kt_dataroot)
