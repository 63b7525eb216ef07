/*
 * Plays a folder of numbered music files as the audio tracks of a CD, driven by MCI commands.
 * Opening scans the folder into a track list and acquires the sound output; playing starts a
 * worker thread that decodes from the chosen track to the end of the list into the host mixer's
 * music queue. Commands run one at a time under a lock, while the worker reports its track and its
 * end through atomics and is told to stop the same way. The worker reads the track list without a
 * lock, so the list may change only when no worker exists. Closing stops the worker, clears the
 * list and gives the output back.
 */
#include "Host/Cd/HostCd.h"

#include <sndfile.h>
#include <strings.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "Host/Audio/HostAudioMixer.h"
#include "Host/Cd/HostCdTest.h"

namespace {

constexpr MCIDEVICEID kDeviceId = 1;
constexpr uint32_t kTracksMax = 99;

struct Track {
  std::string path;
  uint64_t frames;  // 0 for a file that cannot be read
  uint32_t rate;
  bool readable;
};

// State of one play command, shared by the worker and the command side. The Disc owns it, and it
// may be deleted only after the thread is joined, because the worker writes to it until it
// returns.
struct Streamer {
  std::thread thread;
  std::atomic<bool> stop{false};
  std::atomic<bool> done{false};
  std::atomic<uint32_t> track{0};  // the track being decoded
};

// The commands lock covers the folder, open state, time format, track list, streamer pointer and
// paused flag. The stall fields have their own lock, so a held-up play does not block other
// commands.
struct Disc {
  std::mutex commands;  // one command at a time
  std::string folder;
  bool open = false;
  DWORD timeFormat = MCI_FORMAT_MSF;
  std::vector<Track> tracks;  // index 0: track 2
  Streamer* streamer = nullptr;
  bool paused = false;
  std::atomic<uint32_t> plays{0};

  std::mutex stallLock;
  std::condition_variable stallWake;
  bool stall = false;
};

// Allocated once and never deleted, so no destructor runs at exit under a worker that may still be
// decoding.
Disc& disc() {
  static Disc* d = new Disc();
  return *d;
}

// "TrackNN.<ext>" in the folder, without regard to case.
std::string findTrackFile(const std::string& folder, uint32_t number) {
  namespace fs = std::filesystem;
  char stem[16];
  // Number 2 gives "track02"; the two digits are required in the file name.
  std::snprintf(stem, sizeof stem, "track%02u", number);
  std::error_code ec;
  // The error_code forms end the search on a directory error instead of throwing. If a track
  // exists in several formats, the first one the directory lists is taken.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path name = it->path().filename();
    const std::string s = name.stem().string(), ext = name.extension().string();
    if (strcasecmp(s.c_str(), stem) != 0) continue;
    if (strcasecmp(ext.c_str(), ".ogg") == 0 || strcasecmp(ext.c_str(), ".flac") == 0 ||
        strcasecmp(ext.c_str(), ".wav") == 0)
      return it->path().string();
  }
  return std::string();
}

// Rebuilds the track list from the folder. Numbering stops at the first gap: with Track02, Track03
// and Track05 present, only two tracks are found. Success needs at least one readable file.
MCIERROR scanDisc(Disc& d) {
  d.tracks.clear();
  std::error_code ec;
  if (d.folder.empty() || !std::filesystem::is_directory(d.folder, ec)) return MCIERR_HOST_NO_DISC;
  for (uint32_t n = 2; n <= kTracksMax; ++n) {
    const std::string path = findTrackFile(d.folder, n);
    if (path.empty()) break;
    // A file that cannot be read keeps its track number, so the others
    // stay where they are and still play; playing it is refused.
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (f) sf_close(f);
    const bool readable =
        f && info.samplerate > 0 && info.channels >= 1 && info.channels <= 8 && info.frames > 0;
    // An unreadable file gets rate 1 and not 0, because the length calculations divide by the
    // rate; with 0 frames its length comes out as 0.
    d.tracks.push_back({path, readable ? static_cast<uint64_t>(info.frames) : 0u,
                        readable ? static_cast<uint32_t>(info.samplerate) : 1u, readable});
  }
  if (d.tracks.empty()) return MCIERR_HOST_NO_DISC;
  for (const Track& t : d.tracks)
    if (t.readable) return 0;
  return MCIERR_HOST_BAD_TRACK;
}

// Decodes the tracks from index first on into the music bus.
void stream(const std::vector<Track>* tracks, size_t first, Streamer* s) {
  std::vector<float> in, out;
  for (size_t t = first; t < tracks->size() && !s->stop.load(); ++t) {
    // Index 0 is track 2, hence the offset. It is stored before decoding starts so that status
    // follows the worker from track to track.
    s->track.store(static_cast<uint32_t>(t + 2));
    if (!(*tracks)[t].readable) continue;  // on to the next track
    SF_INFO info{};
    SNDFILE* f = sf_open((*tracks)[t].path.c_str(), SFM_READ, &info);
    if (!f) continue;
    const uint32_t channels = static_cast<uint32_t>(info.channels);
    if (channels < 1 || channels > 8) {
      sf_close(f);
      continue;
    }
    const uint32_t chunk = 2048;
    in.resize(size_t(chunk) * channels);
    out.resize(size_t(chunk) * 2);
    for (;;) {
      const sf_count_t got = sf_readf_float(f, in.data(), chunk);
      if (got <= 0) break;
      for (sf_count_t i = 0; i < got; ++i) {
        const float* frame = &in[size_t(i) * channels];
        // The bus takes stereo: mono goes to both sides, and of files with more than two channels
        // only the first two are used.
        out[size_t(i) * 2] = frame[0];
        out[size_t(i) * 2 + 1] = channels > 1 ? frame[1] : frame[0];
      }
      uint32_t written = 0;
      // The queue may take only part of a chunk. The rest is offered again after 5 ms, with stop
      // tested each round, so a full or paused queue cannot hold up stopStreaming for long.
      while (written < got && !s->stop.load()) {
        written += hostaudio_MusicWrite(&out[size_t(written) * 2], static_cast<uint32_t>(got) - written,
                                        static_cast<uint32_t>(info.samplerate));
        if (written < got) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      // Leaves only the decode loop, so the file is still closed; the outer loop then sees stop
      // and ends.
      if (s->stop.load()) break;
    }
    sf_close(f);
  }
  // Set once everything is decoded, which can be before it has been heard; streaming() therefore
  // looks at the queue as well.
  s->done.store(true);
}

// Ends the current play, if there is one. The worker must be joined before the flush, or it could
// queue more samples after it, and before the delete, as it still uses the streamer. The pause is
// lifted so that the next play is not silent.
void stopStreaming(Disc& d) {
  if (!d.streamer) return;
  d.streamer->stop.store(true);
  d.streamer->thread.join();
  delete d.streamer;
  d.streamer = nullptr;
  hostaudio_MusicFlush();
  hostaudio_MusicPause(false);
  d.paused = false;
}

bool streaming(const Disc& d) {
  return d.streamer && (!d.streamer->done.load() || hostaudio_MusicQueued() > 0);
}

MCIERROR open(Disc& d, DWORD_PTR flags, MCI_OPEN_PARMSA* p) {
  if (!p) return MCIERR_MISSING_PARAMETER;
  if (!(flags & MCI_OPEN_TYPE) || !p->lpstrDeviceType || strcasecmp(p->lpstrDeviceType, "cdaudio") != 0)
    return MCIERR_INVALID_DEVICE_NAME;
  if (d.open) return MCIERR_DEVICE_OPEN;
  // The scan comes before the output is acquired, so a missing disc leaves nothing to release. A
  // successful acquire is matched by the release in MCI_CLOSE.
  if (MCIERROR e = scanDisc(d)) return e;
  if (!hostaudio_OutputAcquire()) return MCIERR_HARDWARE;
  d.open = true;
  d.timeFormat = MCI_FORMAT_MSF;
  p->wDeviceID = kDeviceId;
  return 0;
}

MCIERROR status(Disc& d, DWORD_PTR flags, MCI_STATUS_PARMS* p) {
  if (!p || !(flags & MCI_STATUS_ITEM)) return MCIERR_MISSING_PARAMETER;
  switch (p->dwItem) {
    case MCI_STATUS_LENGTH: {
      uint64_t frames = 0;
      uint32_t rate = 1;
      if (flags & MCI_TRACK) {
        if (p->dwTrack < 2 || p->dwTrack - 2 >= d.tracks.size()) return MCIERR_OUTOFRANGE;
        frames = d.tracks[p->dwTrack - 2].frames;
        rate = d.tracks[p->dwTrack - 2].rate;
      } else {
        double seconds = 0;
        // Tracks may differ in sample rate, so they are added up in seconds and not in frames. The
        // sum becomes 1/75 s units: 90.5 s gives 6787, the half being dropped.
        for (const Track& t : d.tracks) seconds += double(t.frames) / t.rate;
        frames = static_cast<uint64_t>(seconds * 75.0);
        rate = 75;
      }
      // Multiplying first keeps the fraction. 10,000,000 frames at 44100 Hz give 17006 units,
      // which is 3 minutes, 46 seconds and 56 frames.
      const uint64_t cdFrames = frames * 75 / rate;  // 1/75 s
      const uint64_t minutes = cdFrames / (75 * 60);
      // The minutes have to fit in one byte of the packed MSF value.
      if (minutes > 255) return MCIERR_OUTOFRANGE;
      p->dwReturn = MCI_MAKE_MSF(minutes, (cdFrames / 75) % 60, cdFrames % 75);
      return 0;
    }
    case MCI_STATUS_NUMBER_OF_TRACKS:
      // Counts track 1 too, which has no file: files 02 to 05 give 5.
      p->dwReturn = d.tracks.size() + 1;
      return 0;
    case MCI_STATUS_MODE:
      // Paused is tested first, since a paused play still counts as streaming.
      p->dwReturn = d.paused ? MCI_MODE_PAUSE : streaming(d) ? MCI_MODE_PLAY : MCI_MODE_STOP;
      return 0;
    case MCI_STATUS_CURRENT_TRACK:
      // This is the track being decoded, which can run ahead of the one heard by what is queued.
      // It keeps the last track after the music ends, until a stop, and is 1 when nothing was
      // started.
      p->dwReturn = d.streamer ? d.streamer->track.load() : 1;
      return 0;
    case MCI_STATUS_MEDIA_PRESENT:
    case MCI_STATUS_READY:
      p->dwReturn = TRUE;
      return 0;
    case MCI_STATUS_TIME_FORMAT:
      p->dwReturn = d.timeFormat;
      return 0;
    default:
      return MCIERR_UNSUPPORTED_FUNCTION;
  }
}

// Starts at the given track, or at track 2 without MCI_FROM, and runs on through the list. All
// checks come before stopStreaming, so a refused command leaves the current music playing.
MCIERROR play(Disc& d, DWORD_PTR flags, MCI_PLAY_PARMS* p) {
  if (flags & MCI_TO) return MCIERR_FLAGS_NOT_COMPATIBLE;
  uint32_t track = 2;
  if (flags & MCI_FROM) {
    if (!p) return MCIERR_MISSING_PARAMETER;
    if (d.timeFormat != MCI_FORMAT_TMSF) return MCIERR_FLAGS_NOT_COMPATIBLE;
    // Only the track part of the position is used; a minute, second or frame offset is ignored.
    track = MCI_TMSF_TRACK(p->dwFrom);
  }
  if (track < 2 || track - 2 >= d.tracks.size()) return MCIERR_OUTOFRANGE;
  if (!d.tracks[track - 2].readable) return MCIERR_HOST_BAD_TRACK;
  stopStreaming(d);
  Streamer* s = new (std::nothrow) Streamer();
  if (!s) return MCIERR_OUT_OF_MEMORY;
  // Set before the thread starts, so a status request right after play already reports the new
  // track.
  s->track.store(track);
  try {
    s->thread = std::thread(stream, &d.tracks, size_t(track - 2), s);
  } catch (...) {
    // No thread was started, so the streamer can be deleted at once. d.streamer is already null
    // from stopStreaming, which leaves the disc stopped.
    delete s;
    return MCIERR_OUT_OF_MEMORY;
  }
  d.streamer = s;
  d.plays.fetch_add(1);
  return 0;
}

}  // namespace

// Takes effect at the next MCI_OPEN, the only place where the folder is scanned; an open disc
// keeps its tracks.
void hostcd_SetDiscFolder(const char* folder) {
  Disc& d = disc();
  std::lock_guard<std::mutex> guard(d.commands);
  d.folder = folder ? folder : "";
}

uint32_t hostcd_TestPlayCount() { return disc().plays.load(); }

void hostcd_TestStallPlay(bool stall) {
  Disc& d = disc();
  {
    std::lock_guard<std::mutex> guard(d.stallLock);
    d.stall = stall;
  }
  d.stallWake.notify_all();
}

MCIERROR mciSendCommandA(MCIDEVICEID device, UINT message, DWORD_PTR flags, DWORD_PTR parameters) {
  Disc& d = disc();
  if (message == MCI_PLAY) {
    // Waits before taking the commands lock, so status, stop and close still run while a play is
    // held up. The stall lock is dropped at the end of this block.
    std::unique_lock<std::mutex> stall(d.stallLock);
    d.stallWake.wait(stall, [&d] { return !d.stall; });
  }
  std::lock_guard<std::mutex> guard(d.commands);
  if (message == MCI_OPEN) return open(d, flags, reinterpret_cast<MCI_OPEN_PARMSA*>(parameters));
  if (!d.open || device != kDeviceId) return MCIERR_INVALID_DEVICE_ID;
  switch (message) {
    case MCI_CLOSE:
      // The worker must be gone before the track list is cleared, because it reads the list
      // through a pointer.
      stopStreaming(d);
      d.open = false;
      d.tracks.clear();
      hostaudio_OutputRelease();
      return 0;
    case MCI_SET: {
      const auto* p = reinterpret_cast<const MCI_SET_PARMS*>(parameters);
      // Other settings are accepted without effect.
      if (!(flags & MCI_SET_TIME_FORMAT)) return 0;
      if (!p) return MCIERR_MISSING_PARAMETER;
      if (p->dwTimeFormat != MCI_FORMAT_TMSF && p->dwTimeFormat != MCI_FORMAT_MSF)
        return MCIERR_UNSUPPORTED_FUNCTION;
      d.timeFormat = p->dwTimeFormat;
      return 0;
    }
    case MCI_STATUS:
      return status(d, flags, reinterpret_cast<MCI_STATUS_PARMS*>(parameters));
    case MCI_PLAY:
      return play(d, flags, reinterpret_cast<MCI_PLAY_PARMS*>(parameters));
    case MCI_STOP:
      stopStreaming(d);
      return 0;
    case MCI_PAUSE:
      // Pausing with nothing playing succeeds and changes nothing; otherwise the paused flag would
      // report a pause that has no music behind it.
      if (!streaming(d)) return 0;
      d.paused = true;
      hostaudio_MusicPause(true);
      return 0;
    case MCI_RESUME:
      if (!d.paused) return 0;
      d.paused = false;
      hostaudio_MusicPause(false);
      return 0;
    default:
      return MCIERR_UNRECOGNIZED_COMMAND;
  }
}

// Gives FALSE for an unknown code, a null buffer or a zero length, leaving the buffer untouched. A
// text longer than the buffer is cut and still terminated.
BOOL mciGetErrorStringA(MCIERROR error, char* text, UINT length) {
  const char* s = nullptr;
  switch (error) {
    case 0: s = "The specified command was carried out."; break;
    case MCIERR_INVALID_DEVICE_ID: s = "Invalid MCI device ID."; break;
    case MCIERR_UNRECOGNIZED_COMMAND: s = "The driver cannot recognize the specified command."; break;
    case MCIERR_HARDWARE: s = "No sound output is available for CD music."; break;
    case MCIERR_INVALID_DEVICE_NAME: s = "The specified device is not open or is not recognized by MCI."; break;
    case MCIERR_OUT_OF_MEMORY: s = "Not enough memory for the CD music."; break;
    case MCIERR_DEVICE_OPEN: s = "The device name is already being used."; break;
    case MCIERR_MISSING_PARAMETER: s = "The specified command requires a parameter."; break;
    case MCIERR_UNSUPPORTED_FUNCTION: s = "The device does not support this command."; break;
    case MCIERR_OUTOFRANGE: s = "The specified track is not an audio track on this disc."; break;
    case MCIERR_FLAGS_NOT_COMPATIBLE: s = "The specified parameters cannot be used together."; break;
    case MCIERR_HOST_NO_DISC: s = "No music folder with tracks (Track02.ogg ...) was found."; break;
    case MCIERR_HOST_BAD_TRACK: s = "A music file in the music folder cannot be read."; break;
    default: break;
  }
  if (!s || !text || length == 0) return FALSE;
  std::snprintf(text, length, "%s", s);
  return TRUE;
}
