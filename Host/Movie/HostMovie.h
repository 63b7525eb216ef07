// Movies: decoding a movie file's pictures and sound with FFmpeg (the
// container is found from the file's content, not its name), and writing
// short movies for the demo data and the tests.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct HOSTMOVIE;

struct HOSTMOVIE_INFO {
  uint32_t width, height;
  uint32_t frameCount;   // as the file states it, 0 when it does not say
  double frameRate;      // frames per second
  uint32_t audioFrames;  // decoded sound, at HOSTMOVIE_AUDIO_RATE, stereo
};

constexpr uint32_t HOSTMOVIE_AUDIO_RATE = 22050, HOSTMOVIE_MAX_SIDE = 4096;

// The pixel layouts a frame can be copied into.
enum HOSTMOVIE_FORMAT {
  HOSTMOVIE_RGB565,    // 16 bits
  HOSTMOVIE_RGB555,    // 16 bits, top bit clear
  HOSTMOVIE_XRGB8888,  // 32 bits, blue in the lowest byte
};

// Opens a movie (a host path) and decodes its whole sound track. None with
// *error for a missing or broken file, a file without pictures or one
// larger than HOSTMOVIE_MAX_SIDE.
HOSTMOVIE* hostmovie_Open(const char* path, HOSTMOVIE_INFO* info, std::string* error);
void hostmovie_Close(HOSTMOVIE* movie);
// Decodes the next picture. 1 with *due = its time in seconds from the
// movie's start; 0 at the end; -1 when the data is broken.
int hostmovie_NextFrame(HOSTMOVIE* movie, double* due);
// The current picture scaled to width × height into pixels. false when no
// picture was decoded yet or the destination is unusable.
bool hostmovie_CopyFrame(HOSTMOVIE* movie, void* pixels, uint32_t pitch, uint32_t width, uint32_t height,
                         HOSTMOVIE_FORMAT format);
// The decoded sound: interleaved 16-bit stereo frames at HOSTMOVIE_AUDIO_RATE.
const std::vector<int16_t>& hostmovie_Audio(const HOSTMOVIE* movie);

// Writes a movie: frames pictures of width × height at rate per second,
// each drawn by picture (rows of 0xRRGGBB pixels, width per row), with the
// stereo sound (interleaved 16-bit, at HOSTMOVIE_AUDIO_RATE; may be empty).
// lossless keeps every pixel exactly (for tests); otherwise a compact
// lossy codec. The file is written under a temporary name and renamed.
bool hostmovie_Write(const char* path, uint32_t width, uint32_t height, uint32_t frames, uint32_t rate,
                     const std::function<void(uint32_t frame, uint32_t* rgb)>& picture,
                     const std::vector<int16_t>& stereo, bool lossless, std::string* error);
