#include "Host/Cd/HostCdWrite.h"

#include <sndfile.h>
#include <strings.h>

#include <cstring>

bool hostcd_WriteTrack(const char* path, const float* stereo, uint64_t frames, uint32_t rate,
                       std::string* message) {
  const char* dot = path ? std::strrchr(path, '.') : nullptr;
  int format = 0;
  if (dot && strcasecmp(dot, ".ogg") == 0)
    format = SF_FORMAT_OGG | SF_FORMAT_VORBIS;
  else if (dot && strcasecmp(dot, ".flac") == 0)
    format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
  else if (dot && strcasecmp(dot, ".wav") == 0)
    format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  if (!format) {
    if (message) *message = "unknown music file extension";
    return false;
  }
  SF_INFO info{};
  info.samplerate = static_cast<int>(rate);
  info.channels = 2;
  info.format = format;
  SNDFILE* f = sf_open(path, SFM_WRITE, &info);
  if (!f) {
    if (message) *message = sf_strerror(nullptr);
    return false;
  }
  if (format & SF_FORMAT_VORBIS) {
    double quality = 0.3;  // small files, still clean for synthesised tunes
    sf_command(f, SFC_SET_VBR_ENCODING_QUALITY, &quality, sizeof quality);
  }
  const sf_count_t written = sf_writef_float(f, stereo, static_cast<sf_count_t>(frames));
  const bool ok = written == static_cast<sf_count_t>(frames);
  if (!ok && message) *message = sf_strerror(f);
  sf_close(f);
  return ok;
}
