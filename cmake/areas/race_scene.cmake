# Animated scenes (".KTS"): the reader and the evaluation of the objects'
# and lights' matrices from their key tracks.
kt_library(kt_scene SOURCES Source/g_scene.cpp DEPS kt_keytrack kt_foundation)

kt_test(test_g_scene SOURCES tests/Source/test_g_scene.cpp DEPS kt_scene)
kt_fuzz(fuzz_Scene SOURCES fuzz/fuzz_Scene.cpp DEPS kt_scene)
