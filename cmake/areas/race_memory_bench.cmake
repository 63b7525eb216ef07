# The peak resident size of a four-view race at 1920x1080 (bench_RaceMemory),
# declared once the windowed race's libraries exist.
function(kt_race_memory_bench_targets)
  if(TARGET kt_racewindow AND TARGET kt_racesound)
    kt_bench(bench_RaceMemory SOURCES bench/bench_RaceMemory.cpp
             DEPS kt_racewindow kt_racesound host_audio_choice)
    if(TARGET bench_RaceMemory)
      target_link_libraries(bench_RaceMemory PRIVATE "$<LINK_GROUP:RESCAN,kt_dinput,host_input>")
    endif()
  endif()
endfunction()
cmake_language(DEFER DIRECTORY "${CMAKE_SOURCE_DIR}" CALL kt_race_memory_bench_targets)
