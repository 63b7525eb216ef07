// The race's volume targets: the music, cars, environment and speech levels
// the sound moves its channels toward, set from the sound preferences.
#pragma once

#include <cstdint>

enum : uint32_t {
  EVENT_VOLUME_MUSIC = 0,
  EVENT_VOLUME_CARS = 1,
  EVENT_VOLUME_ENVIRONMENT = 2,
  EVENT_VOLUME_SPEECH = 3
};

// Copies "SoundVolumeMusic", "SoundVolumeCars", "SoundVolumeEnv" and
// "SoundVolumeSpeech" into the event's volume targets.
void draw_VolumeTargetsSet();
