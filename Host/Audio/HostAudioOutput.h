// The output under the host mixer, provided by exactly one linked library:
// host_audio_sdl (SDL2 audio on its own thread) or host_audio_null (no
// device: tests pull the mix with hostaudio_Render).
#pragma once

#include <cstdint>

// Starts the output; its thread calls hostaudio_Render.  Sets *rate to the
// mix rate; false when there is no output.
bool hostaudio_OutputStart(uint32_t* rate);
void hostaudio_OutputStop();
