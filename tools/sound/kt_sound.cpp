// kt_sound: the sound drivers and the CD music from the command line.
//
//   kt_sound --list
//   kt_sound --play FILE.wav [--driver N] [--volume V] [--pan P] [--pitch F] [--pan-sweep]
//   kt_sound --cd N [--loop] [--seconds S] [--music DIR]
//   ... --out FILE.wav    renders the mix offline into a WAV file instead
//
// A sample plays through the chosen driver (the list's index; default 0)
// as the game plays one: loaded from a package by the driver's own loader,
// started by its frame update, panned and pitched by it.  The CD music
// plays track N of the music folder (default: "Music" beside the tool's
// build folder) through the CD layer.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "Host/Audio/HostAudioMixer.h"
#include "Host/Cd/HostCd.h"
#include "PC/Source/3DEngine/GeoEngine/GE_Types.h"
#include "PC/Source/Basic/ZPK310_PakFileHandler.h"
#include "PC/Source/Main/main_Files.h"
#include "PC/Source/Sound/_cd.h"
#include "tools/common/DataRoot.h"
#include "PC/Source/Sound/sdr.h"
#include "PC/Source/Sound/sdr_Wave.h"
#include "Source/g_Log.h"
#include "Source/g_audio_node.h"
#include "tools/databuild/WaveWrite.h"
#include "tools/pack/PackTool.h"

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kOfflineRate = 44100;
// The longest wait, in 10 ms polls, for a looping track to start again (a
// track is at most about 11 minutes long).
constexpr int kLoopWaitPolls = 66000;
constexpr uint32_t kSampleId = 203;  // a sample read from the main package
constexpr float kFrame = 0.02f;      // seconds per driver update

int printLine(const char* line) {
  if (*line) std::fprintf(stderr, "%s\n", line);
  return 1;
}

int usage() {
  std::fprintf(stderr,
               "usage: kt_sound --list\n"
               "       kt_sound --play FILE.wav [--driver N] [--volume V] [--pan P] [--pitch F] [--pan-sweep] [--out OUT.wav]\n"
               "       kt_sound --cd N [--loop] [--seconds S] [--music DIR] [--out OUT.wav]\n");
  return 2;
}

struct Options {
  bool list = false, sweep = false, loop = false;
  std::string play, out, music;
  int driver = 0, cdTrack = 0;
  float volume = 1.0f, pan = 0.0f, pitch = 1.0f, seconds = -1.0f;
};

bool number(const char* text, float* out) {
  char* end = nullptr;
  *out = std::strtof(text, &end);
  return end && *end == 0 && std::isfinite(*out);
}

bool parse(int argc, char** argv, Options* o) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const bool more = i + 1 < argc;
    float v = 0;
    if (a == "--list") o->list = true;
    else if (a == "--pan-sweep") o->sweep = true;
    else if (a == "--loop") o->loop = true;
    else if (a == "--play" && more) o->play = argv[++i];
    else if (a == "--out" && more) o->out = argv[++i];
    else if (a == "--music" && more) o->music = argv[++i];
    else if (a == "--driver" && more && number(argv[++i], &v)) o->driver = int(v);
    else if (a == "--cd" && more && number(argv[++i], &v) && v >= 2 && v <= 99) o->cdTrack = int(v);
    else if (a == "--volume" && more && number(argv[++i], &v) && v >= 0 && v <= 1) o->volume = v;
    else if (a == "--pan" && more && number(argv[++i], &v) && v >= -1 && v <= 1) o->pan = v;
    else if (a == "--pitch" && more && number(argv[++i], &v) && v > 0) o->pitch = v;
    else if (a == "--seconds" && more && number(argv[++i], &v) && v > 0) o->seconds = v;
    else {
      std::fprintf(stderr, "kt_sound: bad argument '%s'\n", a.c_str());
      return false;
    }
  }
  return o->list + !o->play.empty() + (o->cdTrack > 0) == 1;
}

// The mix, offline or to the device.
struct Output {
  bool offline;
  std::vector<int16_t> pcm;
  void advance(float seconds) {
    if (!offline) {
      std::this_thread::sleep_for(std::chrono::duration<float>(seconds));
      return;
    }
    const uint32_t frames = uint32_t(std::lround(seconds * kOfflineRate));
    std::vector<float> mix(size_t(frames) * 2);
    hostaudio_Render(mix.data(), frames);
    for (float s : mix) pcm.push_back(int16_t(std::lrint(std::fmax(-1.0f, std::fmin(1.0f, s)) * 32767)));
  }
  bool save(const std::string& path) const {
    const std::vector<uint8_t> wav = databuild_WaveFile(pcm.data(), uint32_t(pcm.size() / 2), 2, kOfflineRate);
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(wav.data()), std::streamsize(wav.size()));
    return bool(f);
  }
};

int list() {
  char* names = nullptr;
  sdr_EnumDrivers(&names);
  for (uint32_t r = 0; r < sdr_DriverTableCount; ++r) {
    const SDR_DRIVER_ROW& row = sdr_DriverTable[r];
    if (sdr_DriverIndex[row.driver] >= 0)
      std::printf("%d\t%s\t%s\n", sdr_DriverIndex[row.driver], row.name, row.description);
  }
  return 0;
}

// The sample in a package of its own, as the sample the driver loads.
bool stageSample(const std::string& file, const fs::path& package, const fs::path& demo, ZPK310_PakFileHandler* pack,
                 float* seconds) {
  std::ifstream in(file, std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  SDR_WAVE wave{};
  if (bytes.empty() || !sdr_WaveParse(bytes.data(), uint32_t(bytes.size()), &wave)) {
    std::fprintf(stderr, "kt_sound: '%s' is no sample the game reads (canonical PCM WAV)\n", file.c_str());
    return false;
  }
  *seconds = float(wave.size) / float(wave.format.nAvgBytesPerSec ? wave.format.nAvgBytesPerSec : 1);
  if (pack_Create(package.c_str(), 32, stderr) != PACK_OK) return false;
  {
    ZPK310_PakFileHandler writer;
    if (pack_Open(&writer, package.c_str(), false, stderr) != PACK_OK) return false;
    writer.WriteFileEx(sdr_SamplePath(kSampleId), bytes.data(), uint32_t(bytes.size()), ZPK_WRITE_OVERWRITE, 0);
    // The driver's stereo bed, from the demo data when it is there.
    ZPK310_PakFileHandler data;
    std::error_code ec;
    if (fs::exists(demo, ec) && pack_Open(&data, demo.c_str(), true, stderr) == PACK_OK)
      for (const char* bed : {"data\\audio\\L.wav", "data\\audio\\R.wav"}) {
        uint32_t size = 0;
        if (void* image = data.LoadFile(bed, &size)) {
          writer.WriteFileEx(bed, image, size, ZPK_WRITE_OVERWRITE, 0);
          data.FreeFile(image);
        }
      }
  }
  return pack_Open(pack, package.c_str(), true, stderr) == PACK_OK;
}

int play(const Options& o, Output* out, const char* argv0) {
  const fs::path package = fs::temp_directory_path() / ("kt_sound_" + std::to_string(std::random_device{}()) + ".DTA");
  ZPK310_PakFileHandler pack;
  float length = 0;
  const fs::path demo = tool_DataPackage("", argv0);
  if (!stageSample(o.play, package, demo, &pack, &length)) return 1;
  main_Files.mainPack = &pack;
  char* names = nullptr;
  sdr_EnumDrivers(&names);
  int status = 1;
  if (!sdr_CreateSounder(o.driver)) {
    std::fprintf(stderr, "kt_sound: no driver %d (see --list)\n", o.driver);
  } else if (pSounder->SoundInit(nullptr)) {
    AUDIO_NODE node{};
    node.sample = kSampleId;
    node.volume = o.volume;
    node.pan = o.sweep ? -1.0f : o.pan;
    node.pitch = o.pitch;
    GE_MATRIX listener;
    ge_MatrixIdentity(&listener);
    if (pSounder->SampleLoad(&node, 1, 1.0f, 100.0f) && pSounder->Play(&node, nullptr)) {
      const float duration = length / o.pitch;
      float t = 0;
      // The silent driver reports every sound as playing: the length ends it.
      for (bool first = true; first || (pSounder->IsPlaying(&node) && t < duration + 0.5f); first = false) {
        if (o.sweep) pSounder->SetPan(&node, std::fmin(1.0f, -1.0f + 2.0f * t / duration));
        pSounder->SoundUpdate(&listener, kFrame, 0, 0, nullptr);
        out->advance(kFrame);
        t += kFrame;
      }
      status = 0;
    }
    pSounder->SampleUnload(&node);
    pSounder->SoundClose();
  }
  sdr_DeleteSounder();
  main_Files.mainPack = nullptr;
  std::error_code ec;
  fs::remove(package, ec);
  return status;
}

int cd(const Options& o, Output* out, const char* argv0) {
  std::string folder = o.music;
  if (folder.empty()) folder = tool_FindDataRoot("", argv0) + "/Music";
  hostcd_SetDiscFolder(folder.c_str());
  if (!cd_Open()) return 1;
  int status = 1;
  if (cd_PlayTrack(uint32_t(o.cdTrack), o.loop ? 1 : 0)) {
    MCI_STATUS_PARMS length{0, 0, MCI_STATUS_LENGTH, DWORD(o.cdTrack)};
    float seconds = o.seconds;
    if (seconds < 0) seconds = o.loop ? 10.0f : 600.0f;
    float t = 0;
    while (t < seconds) {
      if (!cd_IsPlaying()) {
        // Offline the mix runs ahead of the clock the loop restarts by:
        // wait, without mixing, for the restart of a looping track.
        bool again = false;
        for (int i = 0; out->offline && o.loop && cd_LoopThreadRunning() && i < kLoopWaitPolls && !again; ++i) {
          std::this_thread::sleep_for(std::chrono::milliseconds(10));
          again = cd_IsPlaying() != 0;
        }
        if (!again) break;
      }
      // Offline, wait for the decoder so the mix never runs dry.
      for (int i = 0; out->offline && i < 200 && hostaudio_MusicQueued() < kOfflineRate / 10 && cd_IsPlaying(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      out->advance(0.1f);
      t += 0.1f;
    }
    (void)length;
    cd_Stop();
    status = 0;
  }
  cd_Close();
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!parse(argc, argv, &o)) return usage();
  log_SetHook(printLine);
  Output out{!o.out.empty(), {}};
  if (out.offline) hostaudio_SetOffline(true, kOfflineRate);
  int status = o.list ? list() : !o.play.empty() ? play(o, &out, argv[0]) : cd(o, &out, argv[0]);
  if (status == 0 && out.offline) {
    if (!out.save(o.out)) {
      std::fprintf(stderr, "kt_sound: couldn't write '%s'\n", o.out.c_str());
      return 1;
    }
    std::printf("%s: %.2f s\n", o.out.c_str(), double(out.pcm.size() / 2) / kOfflineRate);
  }
  return status;
}
