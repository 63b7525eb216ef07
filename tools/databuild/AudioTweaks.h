// The demo data's audio tweak files: the material set, one car file per
// car (engine layers with rev curves, turbo and pops) and one track file
// per track (environment sounds, pace-note groups and a step table).
#pragma once

#include <cstdint>
#include <vector>

#include "tools/databuild/PaceNotes.h"

// Sample numbers of a car's five own samples (category CAR): the model m
// uses identifiers 5m + 1 .. 5m + 5, the files "data\car\car<m+1>\1..5.wav".
enum { AUDIO_CAR_ENGINE = 1, AUDIO_CAR_NOTHROTTLE, AUDIO_CAR_IDLE, AUDIO_CAR_TURBO, AUDIO_CAR_POP };
// The revs at which the engine layers are recorded.
constexpr float kAudioEngineRecordedRpm = 3000.0f, kAudioIdleRecordedRpm = 900.0f;

std::vector<uint8_t> databuild_MaterialsAut();
std::vector<uint8_t> databuild_CarAut(uint32_t model, bool turbo);
// Where an environment sound of a track plays (world coordinates).
struct AUDIO_AMBIENCE_PLACE {
  float position[3];
};
// Pace notes in firing order for each driving direction; the environment
// sounds at the places given (none: near the world's origin).
std::vector<uint8_t> databuild_TrackAut(uint32_t location, uint32_t track, const std::vector<PACE_NOTE>& normal = {},
                                       const std::vector<PACE_NOTE>& reverse = {},
                                       const std::vector<AUDIO_AMBIENCE_PLACE>& places = {});
// Places beside the road for the environment sounds: count of them spread
// evenly along it, alternately left and right, beyond its edge.
std::vector<AUDIO_AMBIENCE_PLACE> databuild_AmbiencePlaces(const struct TRACKGEN_ROAD& road, uint32_t count);
