// The sound-driver interface: the SOUNDER operations every driver keeps,
// the voice record and the voice table, the sample identifiers and their
// files, the driver list and the factory, and the Doppler factor.
#pragma once

#include <cstdint>

#include "Host/Audio/HostDSound.h"
#include "Host/Common/HostWinTypes.h"

struct AUDIO_NODE;
struct GE_MATRIX;

enum : uint32_t {
  SDR_SAMPLE_IDS = 1000,  // identifiers 1..1000
  SDR_PATH_SIZE = 256,
};

// VOICE flag bits.
enum : uint32_t {
  VOICE_PENDING = 0x1,
  VOICE_LOOP = 0x2,
  VOICE_3D = 0x4,
  VOICE_NO_DOPPLER = 0x10,
};

// One playable copy of a sample.
struct VOICE {
  uint32_t flags;
  float volume;  // linear gain, 1 full
  float pitch;   // 1: the sample's own rate
  float pan;     // -1 left .. +1 right
  char fileName[SDR_PATH_SIZE];
  AUDIO_NODE* owner;  // the node that claimed the voice; null when free
  WAVEFORMATEX format;
  IDirectSoundBuffer* buffer;  // the sound buffer
  void* buffer3D;              // drivers with device 3D
  void* extra;
  const float* position;  // the caller's point, read while the voice sounds; null: at the listener
  float previous[3];      // the point seen at the last update
  float minDistance;
  float maxDistance;
  VOICE* next;  // the next voice of the same identifier
};

// The voice lists, one per identifier (index 0 unused); empty: not loaded.
extern VOICE* sdr_VoiceTable[SDR_SAMPLE_IDS + 1];

// The sample file of an identifier ("" for none), e.g. 203
// "data\audio\menu\3.wav".
const char* sdr_SamplePath(uint32_t id);

// Where an identifier's sample comes from: a WAV of the language package
// (231..316), raw speech of the language package (325 up), else a WAV of
// the main package; a voice without an owner always reads the main package.
enum SDR_SAMPLE_SOURCE { SDR_SOURCE_DISK_WAV, SDR_SOURCE_PACK_WAV, SDR_SOURCE_PACK_SPEECH };
SDR_SAMPLE_SOURCE sdr_SampleSource(const VOICE* voice);

// The car volume level the game audio ramps each frame (0..1); the stereo
// bed reads it.
extern float sdr_CarVolumeLevel;

class SOUNDER {
 public:
  virtual ~SOUNDER() = default;
  virtual int SoundInit(HWND window) = 0;
  virtual int SoundClose() = 0;
  virtual int SoundUpdate(const GE_MATRIX* listener, float frameTime, float stepValue, float engineSpeed,
                          const float* carPosition) = 0;
  virtual int Load(VOICE* voice) = 0;
  virtual int Duplicate(VOICE* destination, VOICE* source) = 0;
  virtual int SampleLoad(AUDIO_NODE* node, uint8_t count, float minDistance, float maxDistance) = 0;
  virtual int SampleUnload(AUDIO_NODE* node) = 0;
  virtual int Play(AUDIO_NODE* node, const float* position) = 0;
  virtual int Stop(AUDIO_NODE* node) = 0;
  virtual int IsPlaying(AUDIO_NODE* node) = 0;
  virtual int SetVolume(AUDIO_NODE* node, float gain) = 0;
  virtual int SetPitch(AUDIO_NODE* node, float pitch) = 0;
  virtual int SetPan(AUDIO_NODE* node, float pan) = 0;
};

// The current driver: null before sdr_CreateSounder and after
// sdr_DeleteSounder.
extern SOUNDER* pSounder;

// Driver classes, in the order the list is probed.
enum SDR_DRIVER { SDR_DRIVER_DS, SDR_DRIVER_DS3D, SDR_DRIVER_A12, SDR_DRIVER_A20, SDR_DRIVER_EAX, SDR_DRIVER_NONE,
                  SDR_DRIVER_COUNT };

// One row of the driver table: list name, what it is, whether the machine
// has it, and the constructor.
struct SDR_DRIVER_ROW {
  SDR_DRIVER driver;
  const char* name;
  const char* description;
  int (*probe)();
  SOUNDER* (*create)();
};
extern const SDR_DRIVER_ROW sdr_DriverTable[];
extern const uint32_t sdr_DriverTableCount;

// The list index of each driver class (-1: absent), filled by
// sdr_EnumDrivers.
extern int32_t sdr_DriverIndex[SDR_DRIVER_COUNT];

// Fills the list of present drivers (names ended by a zero byte, the list
// by a second one; "No sound" last) and stores its address; 1.
int sdr_EnumDrivers(char** list);
// Creates the driver of that list index into pSounder; 0 when none has it.
int sdr_CreateSounder(int index);
void sdr_DeleteSounder();

// (1 - n·vL/340)(1 + n·vS/340), n the unit vector from the source to the
// listener; 1 when they meet.  Held to 0.5..2 so that a jump of the camera
// or a source never chirps.
float sdr_DopplerFactor(const float* listenerPosition, const float* listenerVelocity, const float* sourcePosition,
                        const float* sourceVelocity);

// The silent driver: every operation does nothing and succeeds.
class SOUNDER_NONE final : public SOUNDER {
 public:
  int SoundInit(HWND) override { return 1; }
  int SoundClose() override { return 1; }
  int SoundUpdate(const GE_MATRIX*, float, float, float, const float*) override { return 1; }
  int Load(VOICE*) override { return 1; }
  int Duplicate(VOICE*, VOICE*) override { return 1; }
  int SampleLoad(AUDIO_NODE*, uint8_t, float, float) override { return 1; }
  int SampleUnload(AUDIO_NODE*) override { return 1; }
  int Play(AUDIO_NODE*, const float*) override { return 1; }
  int Stop(AUDIO_NODE*) override { return 1; }
  int IsPlaying(AUDIO_NODE*) override { return 1; }
  int SetVolume(AUDIO_NODE*, float) override { return 1; }
  int SetPitch(AUDIO_NODE*, float) override { return 1; }
  int SetPan(AUDIO_NODE*, float) override { return 1; }
};
