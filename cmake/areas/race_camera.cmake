# The race's cameras (track-side views, camera modes, car lighting from the
# light map, car shadows), the race's platform services, and the queue of
# car shadows the 3D pass draws (kt_race_queue, which frame drawing links).
kt_library(kt_race_queue SOURCES PC/Source/Game/game_PolygonQueue.cpp)

# The readers of the track's camera views and light map (the track loader
# links them alone).
kt_library(kt_camera_files
  SOURCES
    Source/g_camera_views.cpp
    Source/g_camera_light.cpp
  DEPS kt_race_player kt_physics kt_game kt_foundation
)
kt_library(kt_race_camera
  SOURCES
    Source/g_camera_place.cpp
    Source/g_camera_modes.cpp
    Source/g_camera_shadow.cpp
    PC/Source/Game/game_Race.cpp
  DEPS kt_race_cpuload kt_camera_files kt_race_run kt_race_player kt_race_markers kt_race_queue kt_car_models kt_gfx_game kt_geodraw kt_cpu
       kt_keytrack kt_geoengine
       kt_physics kt_dinput kt_inputplatform kt_shell kt_game kt_foundation
)

# The builder's camera views and light maps from the road description.
kt_library(kt_cameragen
  SOURCES tools/databuild/CameraGen.cpp tools/databuild/CameraSight.cpp tools/databuild/LightGen.cpp
  DEPS kt_worldgen kt_trackgen
)
set_property(GLOBAL APPEND PROPERTY KT_DATABUILD_DEPS kt_cameragen)

kt_test(test_g_camera_views SOURCES tests/Source/test_g_camera_views.cpp
        DEPS kt_race_camera kt_databuild_steps kt_trackgen)
kt_test(test_g_camera_modes SOURCES tests/Source/test_g_camera_modes.cpp
        DEPS kt_race_camera kt_databuild_steps kt_trackgen)
kt_test(test_g_camera_light SOURCES tests/Source/test_g_camera_light.cpp
        DEPS kt_race_camera kt_databuild_steps kt_trackgen)
kt_test(test_g_camera_shadow SOURCES tests/Source/test_g_camera_shadow.cpp
        DEPS kt_race_camera kt_databuild_steps kt_trackgen)
kt_test(test_game_Race SOURCES tests/PC/Source/Game/test_game_Race.cpp
        DEPS kt_race_camera kt_geodraw kt_cpu_drive kt_databuild_steps)
kt_test(test_CameraGen SOURCES tests/tools/databuild/test_CameraGen.cpp
        DEPS kt_race_camera kt_databuild_steps kt_trackgen)
if(TARGET test_CameraGen)
  target_compile_definitions(test_CameraGen PRIVATE KT_DATA_ROOT="${KT_DEMO_DATA_ROOT}")
endif()

kt_fuzz(fuzz_CameraViews SOURCES fuzz/fuzz_CameraViews.cpp DEPS kt_race_camera kt_databuild_steps kt_trackgen)
kt_fuzz(fuzz_LightMap SOURCES fuzz/fuzz_LightMap.cpp DEPS kt_race_camera kt_databuild_steps kt_trackgen)

kt_bench(bench_Camera SOURCES bench/bench_Camera.cpp DEPS kt_race_camera kt_databuild_steps kt_trackgen)
