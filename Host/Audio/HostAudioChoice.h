// The output chosen at run time (library host_audio_choice): the SDL2
// device for a program that plays its sound, the null output (the mix
// pulled by the program with hostaudio_Render) for one that writes it to
// a file. The null output is the default; hostaudio_NullSetDevice also
// chooses it.
#pragma once

// true: the next start opens the SDL2 device.
void hostaudio_UseDevice(bool device);
