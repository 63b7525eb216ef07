/*
 * Encodes interleaved stereo float samples into one music file and makes Ogg output repeatable.
 * The path's extension picks the format and libsndfile writes and closes the file. For Ogg Vorbis
 * a second pass then loads the finished file, renumbers its pages and writes it back over itself.
 * Failures that are detected return false, with a reason when the caller passed a message string.
 */
#include "Host/Cd/HostCdWrite.h"

#include <ogg/ogg.h>
#include <sndfile.h>
#include <strings.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

// libsndfile numbers an Ogg stream from the clock, so the same tune would
// give other bytes on every run. One logical stream per file needs no
// particular serial number: each page gets a fixed one and its checksum is
// made again, so the same samples always give the same file.
bool FixOggSerial(const char* path, std::string* message) {
  std::vector<unsigned char> bytes;
  {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
      if (message) *message = "cannot read the encoded track back";
      return false;
    }
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  const uint32_t serial = 0x4B54u;
  size_t at = 0;
  while (at < bytes.size()) {
    // The fixed part of an Ogg page header is 27 bytes, the last being the segment count. The size
    // test comes first so that neither the compare nor the count reads past the buffer.
    if (bytes.size() - at < 27 || std::memcmp(&bytes[at], "OggS", 4) != 0) {
      if (message) *message = "the encoded track is not a sequence of Ogg pages";
      return false;
    }
    const size_t segments = bytes[at + 26];
    if (bytes.size() - at < 27 + segments) {
      if (message) *message = "the encoded track ends inside a page";
      return false;
    }
    size_t body = 0;
    // The segment table adds up to the body length: entries 255, 255 and 10 give a 520-byte body
    // behind a 30-byte header.
    for (size_t k = 0; k < segments; ++k) body += bytes[at + 27 + k];
    const size_t header = 27 + segments;
    if (bytes.size() - at - header < body) {
      if (message) *message = "the encoded track ends inside a page";
      return false;
    }
    // The serial sits at offset 14, low byte first.
    for (int k = 0; k < 4; ++k) bytes[at + 14 + k] = static_cast<unsigned char>(serial >> (8 * k));
    ogg_page page{};
    page.header = &bytes[at];
    page.header_len = static_cast<long>(header);
    page.body = &bytes[at + header];
    page.body_len = static_cast<long>(body);
    // The checksum covers the header as well, so it is made after the serial is in place.
    ogg_page_checksum_set(&page);
    at += header + body;
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  out.close();
  // Tested after close, so that a failed last flush counts too.
  if (!out) {
    if (message) *message = "cannot write the encoded track";
    return false;
  }
  return true;
}

}  // namespace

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
  // The pages are complete on disk only after sf_close.
  if (ok && (format & SF_FORMAT_VORBIS)) return FixOggSerial(path, message);
  return ok;
}
