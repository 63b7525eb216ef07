# Damage, car-to-car collisions, the per-frame car visuals, the watchdogs
# with the reset onto the track and the broadcast state, remote cars, and
# the physics step of the cars of a race that puts them in order.
kt_library(kt_physics_cars
  SOURCES
    Source/g_car_step.cpp
    Source/g_car_race.cpp
    Source/g_car_damage.cpp
    Source/g_car_collide.cpp
    Source/g_car_visual.cpp
    Source/g_car_watch.cpp
    Source/g_car_remote.cpp
  DEPS kt_physics_drive kt_physics kt_foundation
)

# Headless driving of several cars (the kt_drive tool's several-car mode):
# crashes between cars and into walls.
kt_library(kt_drive_multi_lib
  SOURCES tools/drive/DriveMulti.cpp
  DEPS kt_physics_cars kt_drive_lib kt_physics_drive kt_trackgen kt_physics kt_databuild_steps kt_foundation
)

kt_test(test_g_car_damage SOURCES tests/Source/test_g_car_damage.cpp
        DEPS kt_physics_cars kt_car_models kt_databuild_steps kt_trackgen)
kt_test(test_g_car_collide SOURCES tests/Source/test_g_car_collide.cpp
        DEPS kt_physics_cars kt_databuild_steps kt_trackgen)
kt_test(test_g_car_visual SOURCES tests/Source/test_g_car_visual.cpp
        DEPS kt_physics_cars kt_databuild_steps kt_trackgen)
kt_test(test_g_car_watch SOURCES tests/Source/test_g_car_watch.cpp
        DEPS kt_physics_cars kt_databuild_steps kt_trackgen)
kt_test(test_g_car_remote SOURCES tests/Source/test_g_car_remote.cpp
        DEPS kt_physics_cars kt_databuild_steps kt_trackgen)
kt_fuzz(fuzz_CarState SOURCES fuzz/fuzz_CarState.cpp
        DEPS kt_physics_cars kt_physics_drive kt_databuild_steps kt_trackgen kt_physics)

# The demo cars of the data builder as the physics, the lights, the dents
# and the shadow read them.
kt_test(test_DemoCars SOURCES tests/tools/databuild/test_DemoCars.cpp
        DEPS kt_drive_multi_lib kt_drive_lib kt_physics_cars kt_databuild_steps kt_trackgen)
