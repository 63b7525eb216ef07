// SDL2 audio output: one float stereo device whose callback thread pulls
// the mix.
#include <SDL.h>

#include "Host/Audio/HostAudioMixer.h"
#include "Host/Audio/HostAudioOutput.h"

namespace {

SDL_AudioDeviceID gDevice = 0;

void SDLCALL pull(void*, Uint8* stream, int bytes) {
  // One stereo float frame takes 8 bytes, so a request of 4096 bytes renders 512 frames.
  hostaudio_Render(reinterpret_cast<float*>(stream), static_cast<uint32_t>(bytes) / (2 * sizeof(float)));
}

}  // namespace

bool hostaudio_OutputStart(uint32_t* rate) {
  if (gDevice) return false;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
  SDL_AudioSpec want{};
  want.freq = 48000;
  want.format = AUDIO_F32SYS;
  want.channels = 2;
  want.samples = 512;
  want.callback = pull;
  SDL_AudioSpec have{};
  // Only the frequency may differ from the request; SDL converts format and channels itself, which
  // keeps the float cast in pull valid.
  gDevice = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
  if (!gDevice) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }
  *rate = static_cast<uint32_t>(have.freq);
  // SDL opens a device paused, so no callback asks for sound before the rate is stored.
  SDL_PauseAudioDevice(gDevice, 0);
  return true;
}

void hostaudio_OutputStop() {
  if (!gDevice) return;
  SDL_CloseAudioDevice(gDevice);  // waits for the callback to return
  gDevice = 0;
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}
