// Writes a music track for the CD emulation's folder: interleaved stereo
// float frames encoded by libsndfile as Ogg Vorbis (".ogg"), FLAC (".flac")
// or 16-bit WAV (".wav"), chosen by the path's extension.  The data builder
// and the tests make their tracks with it.
#pragma once

#include <cstdint>
#include <string>

// True on success; message gets the reason otherwise.
bool hostcd_WriteTrack(const char* path, const float* stereo, uint64_t frames, uint32_t rate,
                       std::string* message);
