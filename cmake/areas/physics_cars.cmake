# Damage, car-to-car collisions, the per-frame car visuals, the watchdogs
# with the reset onto the track and the broadcast state, and remote cars.
kt_library(kt_physics_cars
  SOURCES
    Source/g_car_race.cpp
    Source/g_car_damage.cpp
    Source/g_car_collide.cpp
    Source/g_car_visual.cpp
    Source/g_car_watch.cpp
    Source/g_car_remote.cpp
  DEPS kt_physics_drive kt_physics kt_foundation
)

# Headless driving of several cars: crashes between cars and into walls.
kt_library(kt_drive_multi_lib
  SOURCES tools/drive/DriveMulti.cpp
  DEPS kt_physics_cars kt_drive_lib kt_physics_drive kt_trackgen kt_physics kt_databuild_steps kt_foundation
)
kt_program(kt_drive_multi SOURCES tools/drive/kt_drive_multi.cpp DEPS kt_drive_multi_lib)

kt_test(test_g_car_damage SOURCES tests/Source/test_g_car_damage.cpp
        DEPS kt_physics_cars kt_databuild_steps kt_trackgen)
kt_test(test_g_car_collide SOURCES tests/Source/test_g_car_collide.cpp
        DEPS kt_physics_cars kt_databuild_steps kt_trackgen)
kt_test(test_g_car_visual SOURCES tests/Source/test_g_car_visual.cpp
        DEPS kt_physics_cars kt_databuild_steps kt_trackgen)
kt_test(test_g_car_watch SOURCES tests/Source/test_g_car_watch.cpp
        DEPS kt_physics_cars kt_databuild_steps kt_trackgen)
kt_test(test_g_car_remote SOURCES tests/Source/test_g_car_remote.cpp
        DEPS kt_physics_cars kt_databuild_steps kt_trackgen)
kt_test(test_DriveMulti SOURCES tests/tools/drive/test_DriveMulti.cpp DEPS kt_drive_multi_lib)
# The tool again with all the physics compiled without optimisation (and
# with its asserts): the test checks that both give the same bits.
if(TARGET test_DriveMulti AND TARGET kt_drive_multi)
  set(kt_drive_multi_o0_sources tools/drive/kt_drive_multi.cpp)
  foreach(lib kt_physics kt_physics_drive kt_physics_cars kt_drive_lib kt_drive_multi_lib)
    if(TARGET ${lib})
      get_target_property(lib_sources ${lib} SOURCES)
      list(APPEND kt_drive_multi_o0_sources ${lib_sources})
    endif()
  endforeach()
  add_executable(kt_drive_multi_O0 ${kt_drive_multi_o0_sources})
  target_compile_options(kt_drive_multi_O0 PRIVATE -O0 -UNDEBUG)
  target_link_libraries(kt_drive_multi_O0 PRIVATE kt_drive_multi_lib)
  add_dependencies(test_DriveMulti kt_drive_multi kt_drive_multi_O0)
  target_compile_definitions(test_DriveMulti PRIVATE
    KT_DRIVE_MULTI_TOOL="$<TARGET_FILE:kt_drive_multi>"
    KT_DRIVE_MULTI_TOOL_O0="$<TARGET_FILE:kt_drive_multi_O0>")
endif()
kt_fuzz(fuzz_CarState SOURCES fuzz/fuzz_CarState.cpp
        DEPS kt_physics_cars kt_physics_drive kt_databuild_steps kt_trackgen kt_physics)
