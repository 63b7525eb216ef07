/*
 * Plays movies full screen, one at a time. intro_PlayMovie finds and opens the file, starts its
 * sound as a mixer voice, then waits for each picture's time before ShowPicture locks, fills,
 * unlocks and flips the back buffer. Screen, keys, clock and sleep are reached through the table
 * g_screen, which intro_SetScreen can replace, while the sound goes to the mixer directly. The
 * logo and closing sequences ignore the player's result, so a movie that cannot be opened does not
 * stop them.
 */
#include "PC/Source/Main/intro.h"

#include <chrono>
#include <cstring>
#include <cstdio>
#include <string>
#include <thread>

#include "Host/Audio/HostAudioMixer.h"
#include "Host/Display/HostDisplay.h"
#include "Host/Files/HostFiles.h"
#include "Host/Movie/HostMovie.h"
#include "PC/Source/3DEngine/DRender/DRender.h"
#include "PC/Source/Input/_DirectInput.h"
#include "PC/Source/Main/_Windows.h"
#include "PC/Source/Main/main_Files.h"
#include "Source/g_Log.h"
#include "Source/g_main.h"

const char intro_LogoMovies[INTRO_LOGO_MOVIES][INTRO_MOVIE_NAME_SIZE] = {
    "Data\\Publishers\\Primary.bik",
    "Data\\Publishers\\Secondary.bik",
    "Data\\Movies\\ULVO.bik",
    "Data\\Movies\\KT.bik",
};

namespace {

constexpr uint32_t kMoviesOn = 1u << 14;
// A movie stops after this many pictures whatever its header says.
constexpr uint32_t kFrameBound = 100000;
constexpr INPUT_ID kEndKeys[] = {0x01, 0x9C, 0x1C, 0x39};  // Escape, keypad Enter, Enter, Space

// ---- the render device's screen ----
IDirectDrawSurface4* g_locked = nullptr;

// On success the surface is kept in g_locked for DeviceUnlock, so each successful lock needs its
// unlock before the next one.
int DeviceLock(void** pixels, uint32_t* pitch, uint32_t* width, uint32_t* height, INTRO_PIXELS* format) {
  IDirectDrawSurface4* back = nullptr;
  if (!drender_GetBackBuffer(&back) || !back) return 0;
  DDSURFACEDESC2 desc = {};
  // DirectDraw checks dwSize, so it must be set before Lock.
  desc.dwSize = sizeof desc;
  if (back->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr) != DD_OK) return 0;
  g_locked = back;
  *pixels = desc.lpSurface;
  *pitch = static_cast<uint32_t>(desc.lPitch);
  *width = desc.dwWidth;
  *height = desc.dwHeight;
  const DDPIXELFORMAT& pf = desc.ddpfPixelFormat;
  // The masks tell the layouts apart: red 0xF800 with green 0x07E0 is five, six and five bits,
  // while red 0x7C00 is five bits below an unused top bit.
  if (pf.dwRGBBitCount == 16 && pf.dwRBitMask == 0xF800 && pf.dwGBitMask == 0x07E0) *format = INTRO_PIXELS_565;
  else if (pf.dwRGBBitCount == 16 && pf.dwRBitMask == 0x7C00) *format = INTRO_PIXELS_555;
  else if (pf.dwRGBBitCount == 32 && pf.dwRBitMask == 0xFF0000 && pf.dwBBitMask == 0xFF) *format = INTRO_PIXELS_8888;
  else *format = INTRO_PIXELS_OTHER;
  return 1;
}

void DeviceUnlock() {
  if (g_locked) g_locked->Unlock(nullptr);
  // Cleared so that a second call does nothing.
  g_locked = nullptr;
}

void DeviceFlip() { drender_Flip(); }

// Clears both buffers, so that a flip does not bring back an old picture.
void DeviceClear() {
  drender_ClearFrontBuffer(nullptr, 0);
  drender_ClearBackBuffer(nullptr, 0);
}

// Pumps the messages before reading the keys. Without a main window there is nothing to pump, and
// only the keys can end the movie.
int DeviceEndPressed() {
  const bool going = win_GetMainWindow() ? win_ProcessMessages() != 0 : true;
  di_Update();
  for (INPUT_ID key : kEndKeys)
    if (di_IsNewPress(key)) return 1;
  return going ? 0 : 1;
}

double DeviceNow() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void DeviceSleep(uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

const INTRO_SCREEN kDeviceScreen = {DeviceLock, DeviceUnlock, DeviceFlip, DeviceClear,
                                    DeviceEndPressed, DeviceNow, DeviceSleep};
INTRO_SCREEN g_screen = kDeviceScreen;

// The movie's sound as one voice of the mixer; its position is the clock
// the pictures follow.
struct MovieSound {
  HOSTAUDIO_PCM* pcm = nullptr;
  int voice = -1;
  bool output = false;

  // Returns false at the first step that fails. The caller need not clean up: the members record
  // what was obtained, and the destructor releases just that.
  bool Start(const std::vector<int16_t>& stereo, float volume) {
    if (stereo.empty() || volume <= 0.0f) return false;
    if (!hostaudio_OutputAcquire()) return false;
    output = true;
    // The samples are interleaved, two to a frame, and a frame takes 4 bytes: 96,000 samples are
    // 48,000 frames and 192,000 bytes.
    const uint32_t frames = static_cast<uint32_t>(stereo.size() / 2);
    pcm = hostaudio_PcmCreate(2, 16, HOSTMOVIE_AUDIO_RATE, frames);
    if (!pcm) return false;
    std::memcpy(hostaudio_PcmBytes(pcm), stereo.data(), size_t(frames) * 4);
    voice = hostaudio_VoiceCreate(pcm);
    if (voice < 0) return false;
    hostaudio_VoiceSetGains(voice, volume, volume);
    hostaudio_VoicePlay(voice, false);
    return true;
  }
  // Seconds played, or a negative value when the sound is not the clock.
  double Position() const {
    bool playing = false, looping = false;
    uint32_t frame = 0;
    if (voice < 0 || !hostaudio_VoiceStatus(voice, &playing, &looping, &frame) || !playing) return -1.0;
    return double(frame) / HOSTMOVIE_AUDIO_RATE;
  }
  ~MovieSound() {
    // The voice goes before the sample data it plays, and the output last.
    if (voice >= 0) hostaudio_VoiceDestroy(voice);
    if (pcm) hostaudio_PcmRelease(pcm);
    if (output) hostaudio_OutputRelease();
  }
};

// INTRO_PIXELS_OTHER would come out as XRGB8888, so ShowPicture turns that format away before
// calling this.
HOSTMOVIE_FORMAT ToMovieFormat(INTRO_PIXELS f) {
  return f == INTRO_PIXELS_565 ? HOSTMOVIE_RGB565 : f == INTRO_PIXELS_555 ? HOSTMOVIE_RGB555 : HOSTMOVIE_XRGB8888;
}

// A picture into the back buffer, scaled to the whole screen. false after
// the lock failed INTRO_LOCK_TRIES times or the format is not supported.
bool ShowPicture(HOSTMOVIE* movie) {
  // A failed lock is tried again at once, without a pause.
  for (uint32_t tries = 0; tries < INTRO_LOCK_TRIES; ++tries) {
    void* pixels = nullptr;
    uint32_t pitch = 0, width = 0, height = 0;
    INTRO_PIXELS format = INTRO_PIXELS_OTHER;
    if (!g_screen.lock(&pixels, &pitch, &width, &height, &format)) continue;
    if (format == INTRO_PIXELS_OTHER) {
      g_screen.unlock();
      LOG_WARNING("Unsupported primary surface format, movie skipped", nullptr, nullptr);
      return false;
    }
    hostmovie_CopyFrame(movie, pixels, pitch, width, height, ToMovieFormat(format));
    // The surface must be unlocked before the flip, as DirectDraw does not flip a locked one.
    g_screen.unlock();
    g_screen.flip();
    return true;
  }
  LOG_WARNING("Couldn't lock backbuffer surface, movie skipped", nullptr, nullptr);
  return false;
}

// The host path of a game path: the working folder's file, else the one
// under the data root; empty when neither exists.
std::string Locate(const char* name) {
  HOSTFILES_STAT st;
  char path[1024];
  if (hostfiles_Stat(name, &st) && !st.isDirectory && hostfiles_MapPath(name, path, sizeof path)) return path;
  if (main_DataRoot[0]) {
    const std::string rooted = std::string(main_DataRoot) + name;
    if (hostfiles_Stat(rooted.c_str(), &st) && !st.isDirectory && hostfiles_MapPath(rooted.c_str(), path, sizeof path))
      return path;
  }
  return std::string();
}

}  // namespace

// The table is copied, so the caller's structure need not outlive the call.
void intro_SetScreen(const INTRO_SCREEN* screen) { g_screen = screen ? *screen : kDeviceScreen; }

int intro_PlayMovie(const char* name) {
  if (!(game_Globals.prefs.gfxFlags & kMoviesOn)) return 1;
  const std::string path = Locate(name);
  if (path.empty()) {
    LOG_INFO("Movie not found, skipped: ", name, nullptr);
    return 1;
  }
  std::string why;
  HOSTMOVIE_INFO info = {};
  HOSTMOVIE* movie = hostmovie_Open(path.c_str(), &info, &why);
  if (!movie) {
    LOG_WARNING("Couldn't open movie '", name, "'");
    return 0;
  }
  LOG_INFO("Playing movie ", name, nullptr);
  // A volume of 0 makes Start refuse, and the pictures then follow the screen's clock.
  const float volume = main_SoundOff ? 0.0f : game_Globals.prefs.volumeMusic;
  // Destroyed on return, after hostmovie_Close; that order works because Start copied the samples.
  MovieSound sound;
  sound.Start(hostmovie_Audio(movie), volume);
  g_screen.clear();
  const double start = g_screen.now();
  double due = 0.0;
  // Ends at the last picture, on an end key, when a picture cannot be shown, or at the bound. Each
  // of these still returns 1.
  for (uint32_t shown = 0; shown < kFrameBound; ++shown) {
    const int r = hostmovie_NextFrame(movie, &due);
    if (r != 1) break;
    // Wait for the picture's time (the sound's position when it plays),
    // reading the keys meanwhile.
    bool ended = false;
    for (;;) {
      if (g_screen.endPressed()) {
        ended = true;
        break;
      }
      const double clock = sound.Position();
      // A negative position means that the sound is not playing, perhaps because it ended before
      // the pictures; the time since start then takes over.
      const double now = clock >= 0.0 ? clock : g_screen.now() - start;
      // A late picture is shown at once; none is dropped to catch up.
      if (now >= due) break;
      const double wait = due - now;
      // Short sleeps keep the keys responsive: with a picture due at 0.040 and the clock at 0.030
      // the wait is 0.010, so it sleeps 2 ms and looks again.
      g_screen.sleep(wait > 0.002 ? 2 : 1);
    }
    if (ended || !ShowPicture(movie)) break;
  }
  hostmovie_Close(movie);
  g_screen.clear();
  return 1;
}

int intro_PlayLogoMovies() {
  if (game_Globals.flags & GAME_FLAG_NETWORK) return 1;
  // An end key leaves only the movie it was pressed in; the next one still starts.
  for (const char* name : intro_LogoMovies) intro_PlayMovie(name);
  return 1;
}

int intro_PlayExtro() {
  intro_PlayMovie(INTRO_EXTRO_MOVIE);
  return 1;
}
