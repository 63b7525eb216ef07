# Key-track evaluator: animation curves for scenes, camera paths, the
# racing line and the collision map's lengths.
kt_library(kt_keytrack SOURCES Source/g_anim.cpp)

kt_test(test_g_anim SOURCES tests/Source/test_g_anim.cpp DEPS kt_keytrack)
kt_bench(bench_g_anim SOURCES bench/bench_g_anim.cpp DEPS kt_keytrack)
