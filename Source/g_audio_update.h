// The game audio's frame: the music volume, the three in-race volume
// levels and their ramps, the listener records of the views with their
// nearby cars, the four audible cars, the step value, and the driver's
// update.  Also the track's sound set (its step table) and its lookup.
#pragma once

#include <cstdint>

#include "Source/g_audio_engine.h"

enum { AUDIO_VIEWS = 4, AUDIO_AUDIBLE_CARS = 4, AUDIO_VIEW_ENVIRONMENT = 4 };

// Targets written by the game flow and the current values of this frame.
struct AUDIO_LEVELS {
  float musicTarget, carTarget, environmentTarget, speechTarget;
  float car, environment, speech;  // current
};
extern AUDIO_LEVELS audio_Levels;
// Set once a level has been non-zero since the track set-up (car,
// environment, speech).
extern uint8_t audio_LevelSeen[3];
// The engines' level factor while the co-driver reads a pace note (1 when
// silent); the track set-up puts it back to 1.
extern float audio_SpeechDuck;
// The step value of this frame.
extern float audio_StepValue;

// What the race tells the sound about one view: the camera position, the
// car record it watches (-1 none), that car's progress, and the camera's
// mode and sub-mode.
struct AUDIO_VIEW_INPUT {
  float listener[3];
  int32_t watchedCar;
  int32_t progressIndex, progressCount;
  uint32_t cameraMode, cameraSubMode;
  int32_t progressPrevious;  // the index of the previous frame, -1 none
};

struct VIEW_AUDIO {
  float listener[3];
  uint8_t nearbyCount;
  CAR_AUDIO* nearby[AUDIO_MAX_CARS];
  float distances[AUDIO_MAX_CARS];
  int32_t watchedCar;
  AUDIO_NODE* environmentSet;
  AUDIO_NODE* paceNoteSet;
  SOUND_INSTANCE environment[AUDIO_VIEW_ENVIRONMENT];
  AUDIO_NODE environmentNodes[AUDIO_VIEW_ENVIRONMENT];
  SOUND_INSTANCE paceNote;
  AUDIO_NODE paceNoteNode;   // the note in progress
  uint8_t environmentCount;  // slots used since the track set-up
  uint8_t far[AUDIO_MAX_CARS];
};
extern VIEW_AUDIO audio_Views[AUDIO_VIEWS];

// The frame; states holds one CAR_SOUND_STATE per car record (none outside
// a race).  carUnheard (may be none): per record, non-zero for cars that
// are not heard (CAR flag bits 0x1, 0x2).
void audio_Update(uint32_t raceClock, float frameTime, const AUDIO_VIEW_INPUT* views, uint32_t viewCount,
                  CAR_SOUND_STATE* states, const uint8_t* carUnheard);
// Sends music volumes through this (the CD music glue in the game).
void audio_SetMusicVolumeSink(int (*sink)(float volume));

int audio_TrackInit(uint32_t trackId, uint64_t materialMask, uint32_t trackMode);
int audio_TrackFree();
float audio_StepTableLookup(int32_t key);
bool audio_TrackLoaded();
uint32_t audio_TrackLocation();

// The weather loop: the strongest weather around a watched car this frame
// and how that car is watched.
extern float audio_WeatherMax;
extern uint32_t audio_WeatherViewMode, audio_WeatherPreviousViewMode;
void audio_WeatherUpdate();

// Environment sounds: the view's slots from the environment set's nodes
// near its listener, and their playing for one or two views.
void audio_EnvironmentSlotsUpdate(VIEW_AUDIO* view);
void audio_EnvironmentSound(uint32_t viewCount, float dt);

// Pace notes: fired when the watched car passes a note's trigger, spoken
// word by word with their pauses; the arrows go to the in-race display
// through the sink (view index, arrow code, race clock).
void audio_SpeechPauseSet(float seconds);
void audio_SetPaceNoteArrowSink(void (*sink)(uint32_t view, uint8_t code, uint32_t raceClock));
void audio_PaceNotesFire(uint32_t view, const AUDIO_VIEW_INPUT* input, uint32_t raceClock, float dt);
void audio_PaceNotesSpeak(uint32_t viewCount, const AUDIO_VIEW_INPUT* views, CAR_SOUND_STATE* states, float dt);
