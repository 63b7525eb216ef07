# The co-driver's pace notes in the demo data: a child process runner
# (Host/Process), the notes derived from each road (tools/databuild/PaceNotes.cpp)
# and the spoken words of the language packs (tools/databuild/PaceWords.cpp,
# the builder's "pacewords" step).
kt_library(host_process SOURCES Host/Process/HostProcess.cpp)
kt_test(test_HostProcess SOURCES tests/Host/Process/test_HostProcess.cpp DEPS host_process)
kt_library(kt_pacenote_data SOURCES tools/databuild/PaceNotes.cpp tools/databuild/PaceWords.cpp
  tools/databuild/CoDriverCalls.cpp DEPS kt_trackgen host_process)
set_property(GLOBAL APPEND PROPERTY KT_DATABUILD_DEPS kt_pacenote_data)
kt_test(test_PaceNotes SOURCES tests/tools/databuild/test_PaceNotes.cpp
  DEPS kt_pacenote_data kt_databuild_steps kt_sound_data kt_packtool host_audio_null)
kt_test(test_PaceNoteSpeech SOURCES tests/tools/databuild/test_PaceNoteSpeech.cpp
  DEPS kt_databuild_steps kt_game_audio kt_audio kt_sound_data kt_packtool host_audio_null)
