// The host mixer: every sound of the program is summed here into one
// stereo float stream at the output's rate.
//
// Three inputs:
//   voices     sample data (8-bit unsigned or 16-bit signed PCM, mono or
//              stereo) played one-shot or looping, each with a left and a
//              right gain and a playing rate; resampled through a
//              band-limited (windowed-sinc) filter, so that no image or
//              alias of a sound reaches the output
//   music bus  a stream of stereo float frames at a rate of the writer's
//              choice, written by one producer thread (the CD emulation)
//   line gains the sample bus (every voice) and the music bus are scaled by
//              the mixer lines' gains (HostMixerLines.h)
//
// Threads: voices and line gains belong to the main thread; the music bus
// has one producer thread; hostaudio_Render runs on the output's thread (or
// on the caller's, with the null output and offline).  The renderer takes a
// short lock twice per call to copy the voices' parameters in and their
// cursors out (a bounded copy of fixed arrays); it never allocates.  Sample
// data that the main thread lets go while a render may still read it is
// freed by a later main-thread call once that render has finished.
#pragma once

#include <cstdint>

enum { HOSTAUDIO_VOICES_MAX = 1024 };

struct HOSTAUDIO_PCM;  // shared sample data, reference-counted

// Sample data of frames × channels × bits/8 bytes (zeroed); null for a
// format outside 1..2 channels, 8 or 16 bits, or no memory.  One reference.
HOSTAUDIO_PCM* hostaudio_PcmCreate(uint32_t channels, uint32_t bits, uint32_t rate,
                                   uint32_t frames);
void hostaudio_PcmRetain(HOSTAUDIO_PCM* pcm);
// Drops one reference; the last one frees the data (deferred while a render
// may be reading it).
void hostaudio_PcmRelease(HOSTAUDIO_PCM* pcm);
uint8_t* hostaudio_PcmBytes(HOSTAUDIO_PCM* pcm);
uint32_t hostaudio_PcmByteCount(const HOSTAUDIO_PCM* pcm);
uint32_t hostaudio_PcmFrameBytes(const HOSTAUDIO_PCM* pcm);
uint32_t hostaudio_PcmRate(const HOSTAUDIO_PCM* pcm);

// A voice on the data (retained); -1 when all HOSTAUDIO_VOICES_MAX are in use.
int hostaudio_VoiceCreate(HOSTAUDIO_PCM* pcm);
// Stops the voice and lets its data go.
void hostaudio_VoiceDestroy(int voice);
void hostaudio_VoiceSetGains(int voice, float left, float right);
void hostaudio_VoiceSetRate(int voice, uint32_t hz);
// Starts from the current cursor; a one-shot voice stops at the end with
// its cursor back at 0.
void hostaudio_VoicePlay(int voice, bool loop);
void hostaudio_VoiceStop(int voice);
void hostaudio_VoiceSetCursor(int voice, uint32_t frame);
// False for a voice that does not exist.
bool hostaudio_VoiceStatus(int voice, bool* playing, bool* looping, uint32_t* frame);

// Music bus.  Writes up to frames interleaved stereo frames at rate Hz and
// returns how many fitted (never blocks).
uint32_t hostaudio_MusicWrite(const float* stereo, uint32_t frames, uint32_t rate);
// Frames written and not yet played.
uint32_t hostaudio_MusicQueued();
// Drops every frame written so far (the renderer skips them).
void hostaudio_MusicFlush();
// While paused the renderer plays no music and keeps what is queued.
void hostaudio_MusicPause(bool paused);

// Line gains (linear, 0..1) of the sample bus and the music bus.
void hostaudio_SetBusGains(float samples, float music);

// The output.  The first acquire starts it (the linked output library:
// SDL2, or the null output of the tests) and fixes the mix rate; false when
// no output can start.  Every acquire is matched by a release; the last one
// stops the output.
bool hostaudio_OutputAcquire();
void hostaudio_OutputRelease();
// Renders offline: while set, acquiring starts no output and the mix runs
// at rate Hz, pulled by hostaudio_Render.  Set before the first acquire.
void hostaudio_SetOffline(bool offline, uint32_t rate);
// The mix rate (0 before the output started).
uint32_t hostaudio_Rate();

// Mixes the next frames into stereo (2 × frames floats, overwritten).
void hostaudio_Render(float* stereo, uint32_t frames);

// A second stage summed into every render after the voices: it adds frames
// stereo frames at the mix rate into stereo, scaled by gain (the sample
// bus gain).  Null removes it; once this returns no call of the old stage
// runs any more.
typedef void (*HOSTAUDIO_STAGE)(float* stereo, uint32_t frames, float gain);
void hostaudio_SetStage(HOSTAUDIO_STAGE stage);
