# Sound: the 3D drivers ("Direct Sound 3D", "Creative Labs EAX", "Aureal 3D
# 1.2", "Aureal 3D 2.0") over the host's OpenAL Soft stage, in the driver
# table of kt_audio.
target_sources(kt_audio PRIVATE
  PC/Source/Sound/sdr_Sample.cpp
  PC/Source/Sound/sdr_ds3d.cpp
  PC/Source/Sound/sdr_ds3d_Update.cpp
  PC/Source/Sound/sdr_eax.cpp
  PC/Source/Sound/sdr_a12.cpp
  PC/Source/Sound/sdr_a20.cpp
  PC/Source/Sound/a3dutil.cpp
)
target_link_libraries(kt_audio PUBLIC host_registry)

kt_test(test_sdr_3d SOURCES tests/PC/Source/Sound/test_sdr_3d.cpp DEPS kt_audio kt_sound_data kt_packtool host_audio_null)
kt_bench(bench_Sound3D SOURCES bench/bench_Sound3D.cpp DEPS kt_audio kt_sound_data kt_packtool host_audio_null)
