# Registry host layer: the registry calls over a file-backed store.
kt_library(host_registry
  SOURCES
    Host/Registry/HostRegistry.cpp
  DEPS host_common
)

kt_test(test_HostRegistry SOURCES tests/Host/Registry/test_HostRegistry.cpp DEPS host_registry)
kt_fuzz(fuzz_HostRegistry SOURCES fuzz/fuzz_HostRegistry.cpp DEPS host_registry)
