# Sound: the sound drivers, CD audio, mixer volumes, speech decoding and the
# platform sound front end (PC/Source/Sound), over Host/Audio and Host/Cd.
kt_library(kt_audio
  SOURCES
    PC/Source/Sound/sdr_Mixer.cpp
    PC/Source/Sound/_cd.cpp
    PC/Source/Sound/adpcm.cpp
    Source/g_audio_node.cpp
    PC/Source/Sound/sdr.cpp
    PC/Source/Sound/sdr_Voices.cpp
    PC/Source/Sound/sdr_Wave.cpp
    PC/Source/Sound/sdr_ds.cpp
    PC/Source/Sound/sdr_ds_Update.cpp
    PC/Source/Sound/audio.cpp
  DEPS kt_foundation kt_shell kt_game host_audio host_cd
)
# The game music under the shell's conditions.
kt_library(kt_cdmusic SOURCES PC/Source/Main/main_CdMusic.cpp DEPS kt_audio kt_shell kt_game)

kt_test(test_sdr_Mixer SOURCES tests/PC/Source/Sound/test_sdr_Mixer.cpp DEPS kt_audio host_audio_null)
kt_test(test__cd SOURCES tests/PC/Source/Sound/test__cd.cpp DEPS kt_audio host_audio_null)
kt_test(test_main_CdMusic SOURCES tests/PC/Source/Main/test_main_CdMusic.cpp DEPS kt_cdmusic host_audio_null)
kt_test(test_adpcm SOURCES tests/PC/Source/Sound/test_adpcm.cpp DEPS kt_sound_data)
kt_test(test_g_audio_node SOURCES tests/Source/test_g_audio_node.cpp DEPS kt_audio)
kt_fuzz(fuzz_adpcm SOURCES fuzz/fuzz_adpcm.cpp DEPS kt_audio host_audio_null)
kt_test(test_sdr SOURCES tests/PC/Source/Sound/test_sdr.cpp DEPS kt_audio host_audio_null)
kt_test(test_sdr_Wave SOURCES tests/PC/Source/Sound/test_sdr_Wave.cpp DEPS kt_sound_data host_audio_null)
kt_test(test_sdr_ds SOURCES tests/PC/Source/Sound/test_sdr_ds.cpp DEPS kt_sound_data kt_packtool host_audio_null)
kt_fuzz(fuzz_WaveFile SOURCES fuzz/fuzz_WaveFile.cpp DEPS kt_audio host_audio_null)
kt_test(test_audio SOURCES tests/PC/Source/Sound/test_audio.cpp DEPS kt_audio kt_packtool host_audio_null)

# The demo data builder's "sounds" step (tools/databuild/StepSounds.cpp) and
# the writers it shares with the tests.
kt_library(kt_sound_data SOURCES tools/databuild/WaveWrite.cpp tools/databuild/SpeechEncode.cpp DEPS kt_audio)
set_property(GLOBAL APPEND PROPERTY KT_DATABUILD_DEPS kt_sound_data host_cd host_audio_null)
kt_test(test_StepSounds
  SOURCES tests/tools/databuild/test_StepSounds.cpp
  DEPS kt_sound_data kt_databuild_steps host_cd host_audio_null kt_packtool)

# kt_sound: plays samples through a driver and CD tracks, or renders them
# offline to a WAV file.
kt_program(kt_sound SOURCES tools/sound/kt_sound.cpp DEPS kt_sound_data kt_packtool host_audio_sdl kt_dataroot)

kt_bench(bench_Sound SOURCES bench/bench_Sound.cpp DEPS kt_sound_data kt_packtool host_audio_null)
kt_test(test_kt_sound SOURCES tests/tools/sound/test_kt_sound.cpp DEPS kt_sound_data host_cd host_audio_null)
if(TARGET test_kt_sound)
  add_dependencies(test_kt_sound kt_sound)
  target_compile_definitions(test_kt_sound PRIVATE KT_SOUND_TOOL="$<TARGET_FILE:kt_sound>")
endif()
