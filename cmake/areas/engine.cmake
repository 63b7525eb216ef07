# The 3D engine's scene model (pools, cameras, objects, worlds, lights) and
# its geometry pipeline (visibility, transforms, lighting, near clipping,
# emitters, object layers, render buckets). No platform code.
kt_library(kt_geoengine
  SOURCES
    PC/Source/3DEngine/GeoEngine/GE_Engine.cpp
    PC/Source/3DEngine/GeoEngine/GE_Camera.cpp
    PC/Source/3DEngine/GeoEngine/GE_ObjectData.cpp
    PC/Source/3DEngine/GeoEngine/GE_Object.cpp
    PC/Source/3DEngine/GeoEngine/GE_ObjectEnvMap.cpp
    PC/Source/3DEngine/GeoEngine/GE_World.cpp
    PC/Source/3DEngine/GeoPipeline/GP_Buckets.cpp
    PC/Source/3DEngine/GeoPipeline/GP_Transform.cpp
    PC/Source/3DEngine/GeoPipeline/GP_Clip.cpp
    PC/Source/3DEngine/GeoPipeline/GP_Light.cpp
    PC/Source/3DEngine/GeoPipeline/GP_Emit.cpp
    PC/Source/3DEngine/GeoPipeline/GP_Layers.cpp
    PC/Source/3DEngine/GeoPipeline/GP_Frame.cpp
    PC/Source/3DEngine/GeoPipeline/GP_DrawObject.cpp
  DEPS kt_foundation
)

kt_test(test_GE_Engine SOURCES tests/PC/Source/3DEngine/GeoEngine/test_GE_Engine.cpp DEPS kt_geoengine)
kt_test(test_GE_Camera SOURCES tests/PC/Source/3DEngine/GeoEngine/test_GE_Camera.cpp DEPS kt_geoengine)
kt_test(test_GE_World SOURCES tests/PC/Source/3DEngine/GeoEngine/test_GE_World.cpp DEPS kt_geoengine)
kt_test(test_GE_Object SOURCES tests/PC/Source/3DEngine/GeoEngine/test_GE_Object.cpp DEPS kt_geoengine)
kt_test(test_GP_Buckets SOURCES tests/PC/Source/3DEngine/GeoPipeline/test_GP_Buckets.cpp DEPS kt_geoengine)
kt_test(test_GP_Transform SOURCES tests/PC/Source/3DEngine/GeoPipeline/test_GP_Transform.cpp DEPS kt_geoengine)
kt_test(test_GP_Clip SOURCES tests/PC/Source/3DEngine/GeoPipeline/test_GP_Clip.cpp DEPS kt_geoengine)
kt_test(test_GP_Light SOURCES tests/PC/Source/3DEngine/GeoPipeline/test_GP_Light.cpp DEPS kt_geoengine)
kt_test(test_GP_Emit SOURCES tests/PC/Source/3DEngine/GeoPipeline/test_GP_Emit.cpp DEPS kt_geoengine)
kt_test(test_GP_Layers SOURCES tests/PC/Source/3DEngine/GeoPipeline/test_GP_Layers.cpp DEPS kt_geoengine)
kt_test(test_GP_Frame SOURCES tests/PC/Source/3DEngine/GeoPipeline/test_GP_Frame.cpp DEPS kt_geoengine)
kt_test(test_GP_DrawObject SOURCES tests/PC/Source/3DEngine/GeoPipeline/test_GP_DrawObject.cpp DEPS kt_geoengine)
kt_bench(bench_Engine SOURCES bench/bench_Engine.cpp DEPS kt_geoengine)

# The race's car models as engine objects: the physics' model links and the
# car matrices.
kt_library(kt_car_models
  SOURCES PC/Source/Game/game_CarModels.cpp
  DEPS kt_geoengine kt_foundation
)
kt_test(test_game_CarModels SOURCES tests/PC/Source/Game/test_game_CarModels.cpp
        DEPS kt_car_models kt_physics_cars kt_databuild_steps kt_trackgen)
kt_fuzz(fuzz_GeoPipeline SOURCES fuzz/fuzz_GeoPipeline.cpp DEPS kt_geoengine)
