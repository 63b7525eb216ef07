# Engine, drivetrain, wheels and tyres, and the rigid body: one car drives
# (its step, written once for every car of a race, is in the cars area).
kt_library(kt_physics_drive
  SOURCES
    Source/g_car_surface.cpp
    Source/g_car_tyre.cpp
    Source/g_car_engine.cpp
    Source/g_car_wheel.cpp
    Source/g_car_body.cpp
    Source/g_car_hash.cpp
  DEPS kt_physics kt_foundation
)

# Headless driving: the library for one car, the tool (one car, or several
# through the several-car library of the cars area) and the tests on it.
kt_library(kt_drive_lib
  SOURCES tools/drive/DriveRun.cpp
  DEPS kt_physics_cars kt_physics_drive kt_trackgen kt_physics kt_databuild_steps kt_foundation
)
kt_program(kt_drive SOURCES tools/drive/kt_drive.cpp
           DEPS kt_drive_track kt_drive_multi_lib kt_drive_lib kt_dataroot kt_packtool)

# The same tool with the physics compiled without optimisation (and with its
# asserts), to check that the physics gives the same bits either way. The
# libraries still resolve everything else; their copies of the physics
# objects are never pulled in because the symbols are already defined.
if(KT_TESTS)
  set(kt_drive_o0_sources tools/drive/kt_drive.cpp)
  foreach(lib kt_physics kt_physics_drive kt_physics_cars kt_drive_lib kt_drive_multi_lib)
    if(TARGET ${lib})
      get_target_property(lib_sources ${lib} SOURCES)
      list(APPEND kt_drive_o0_sources ${lib_sources})
    endif()
  endforeach()
  if(TARGET kt_drive)
    add_executable(kt_drive_O0 ${kt_drive_o0_sources})
    target_compile_options(kt_drive_O0 PRIVATE -O0 -UNDEBUG)
    target_link_libraries(kt_drive_O0 PRIVATE kt_drive_track kt_drive_multi_lib kt_drive_lib kt_dataroot kt_packtool)
    kt_test(test_DriveRun SOURCES tests/tools/drive/test_DriveRun.cpp DEPS kt_drive_lib kt_databuild_steps)
    kt_test(test_DriveMulti SOURCES tests/tools/drive/test_DriveMulti.cpp DEPS kt_drive_multi_lib)
    foreach(test test_DriveRun test_DriveMulti)
      if(TARGET ${test})
        add_dependencies(${test} kt_drive kt_drive_O0)
        target_compile_definitions(${test} PRIVATE
          KT_DRIVE_TOOL="$<TARGET_FILE:kt_drive>" KT_DRIVE_TOOL_O0="$<TARGET_FILE:kt_drive_O0>")
      endif()
    endforeach()
  endif()
endif()

kt_test(test_g_car_engine SOURCES tests/Source/test_g_car_engine.cpp DEPS kt_drive_lib)
kt_test(test_g_car_surface SOURCES tests/Source/test_g_car_surface.cpp DEPS kt_physics_drive)
kt_test(test_g_car_tyre    SOURCES tests/Source/test_g_car_tyre.cpp    DEPS kt_physics_drive)
kt_test(test_g_car_wheel   SOURCES tests/Source/test_g_car_wheel.cpp   DEPS kt_drive_lib)
kt_test(test_g_car_body    SOURCES tests/Source/test_g_car_body.cpp    DEPS kt_drive_lib)
kt_bench(bench_physics     SOURCES bench/bench_physics.cpp             DEPS kt_drive_lib kt_databuild_steps)
kt_test(test_g_car_step    SOURCES tests/Source/test_g_car_step.cpp    DEPS kt_drive_lib)
kt_fuzz(fuzz_DriveScript   SOURCES fuzz/fuzz_DriveScript.cpp           DEPS kt_drive_lib)
