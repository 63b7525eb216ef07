// Environment sounds: each view's four slots take the environment nodes
// near its listener; with one or two views they play, heard relative to
// view 0's listener, continuous ones kept while in range and random
// one-shots (type 51) now and then.
#include <cmath>
#include <cstring>

#include "PC/Source/Sound/audio.h"
#include "Source/g_audio_update.h"

namespace {

constexpr float kAxis = 200.0f, kNear = 150.0f;
enum : uint8_t { kContinuous = 50, kOneShot = 51 };

// The axis test is just an early way out, as a point it rejects is also beyond the radius. Squares
// are compared strictly: offsets 90 and 120 give 22500, exactly 150 squared, which is not near.
bool near(const float* p, const float* listener) {
  float d2 = 0;
  for (int i = 0; i < 3; ++i) {
    const float d = p[i] - listener[i];
    if (std::fabs(d) > kAxis) return false;
    d2 += d * d;
  }
  return d2 < kNear * kNear;
}

// Borrowed from the effect player, so its flags and sample are checked before use.
AUDIO_NODE* gWeatherSlot = nullptr;
uint16_t gWeatherSample = 0;

// The effect slot still holds the weather loop: another effect may have
// taken it after the effects were stopped.
bool weatherPlays() {
  return gWeatherSlot && (gWeatherSlot->flags & AUDIO_NODE_PLAYING) && gWeatherSlot->sample == gWeatherSample;
}

// Stops the slot only while it still holds the weather loop, so an effect that took it over is not
// cut off; the pointer is dropped in both cases.
void weatherStop() {
  if (weatherPlays()) {
    audio_StopPlatform(gWeatherSlot);
    gWeatherSlot->flags &= ~uint32_t(AUDIO_NODE_PLAYING);
  }
  gWeatherSlot = nullptr;
}

}  // namespace

float audio_WeatherMax = 0.0f;
uint32_t audio_WeatherViewMode = AUDIO_VIEW_UNWATCHED, audio_WeatherPreviousViewMode = AUDIO_VIEW_UNWATCHED;

// Keeps one loop running and refreshes its volume on each call, so changes to the levels or the
// speech duck are heard at once.
void audio_WeatherUpdate() {
  const float level = 0.7f * audio_WeatherMax;
  if (level == 0.0f || audio_TrackLocation() == 5 || !audio_TrackLoaded()) {
    weatherStop();
    return;
  }
  const bool inside = audio_WeatherViewMode == AUDIO_VIEW_INSIDE;
  const bool changed = inside != (audio_WeatherPreviousViewMode == AUDIO_VIEW_INSIDE);
  // The inside and outside loops are different samples, so crossing between them stops the old one
  // and lets the next block start the other. Changes among outside views leave it playing.
  if (weatherPlays() && changed) weatherStop();
  if (!weatherPlays()) {
    gWeatherSample = inside ? 141 : 142;
    gWeatherSlot = audio_SfxPlay(AUDIO_NODE_LOOP, gWeatherSample, audio_Levels.environment * audio_SpeechDuck * level, 1.0f, nullptr);
  }
  if (weatherPlays()) audio_SetVolumePlatform(gWeatherSlot, audio_Levels.environment * audio_SpeechDuck * level);
}

// Copies nearby nodes into the view's slots. The copies carry the play state, so the set's own
// nodes are left unchanged.
void audio_EnvironmentSlotsUpdate(VIEW_AUDIO* view) {
  bool taken[AUDIO_VIEW_ENVIRONMENT] = {};
  for (AUDIO_NODE* n = view->environmentSet ? view->environmentSet->child : nullptr; n; n = n->next) {
    float p[3] = {0, 0, 0};
    audio_NodeVectorGet(n, p);
    if (!near(p, view->listener)) continue;
    // A node already held, matched by name, keeps its slot and its timers.
    int slot = -1;
    for (int k = 0; k < AUDIO_VIEW_ENVIRONMENT && slot < 0; ++k)
      if (std::strcmp(view->environmentNodes[k].name, n->name) == 0 && view->environmentNodes[k].sample) slot = k;
    if (slot >= 0) continue;
    // A slot that is not playing may be replaced, even if it holds a node. The taken marks protect
    // copies made in this call, which are not playing yet and would be overwritten by the next
    // node.
    for (int k = 0; k < AUDIO_VIEW_ENVIRONMENT && slot < 0; ++k)
      if (!(view->environmentNodes[k].flags & AUDIO_NODE_PLAYING) && !taken[k]) slot = k;
    if (slot < 0) continue;
    AUDIO_NODE* copy = &view->environmentNodes[slot];
    SOUND_INSTANCE* i = &view->environment[slot];
    if (copy->sample == 0) ++view->environmentCount;
    // Freed before the instance is cleared, as the clearing loses the pointer.
    audio_ModifierFree(i->modifier);
    *i = SOUND_INSTANCE{};
    *copy = *n;
    audio_NodeParamsGet(copy, i, 0);
    i->carIndex = 0xFF;  // no car: the play position is used
    // Class 10 makes audio_InstancePlay use the play position.
    copy->cls = 10;
    if (copy->soundType == 0) copy->soundType = kContinuous;
    taken[slot] = true;
  }
}

void audio_EnvironmentSound(uint32_t viewCount, float dt) {
  if (viewCount < 1 || viewCount > 2 || !audio_LevelSeen[1] || !audio_TrackLoaded()) return;
  const float* first = audio_Views[0].listener;
  for (uint32_t v = 0; v < viewCount; ++v) {
    VIEW_AUDIO* view = &audio_Views[v];
    for (int k = 0; k < AUDIO_VIEW_ENVIRONMENT; ++k) {
      SOUND_INSTANCE* i = &view->environment[k];
      if (!i->node || !view->environmentNodes[k].sample) continue;
      // Keeps the offset from the view's own listener but moves it to view 0's: source 130,
      // listener 100 and view 0 at 10 give 40.
      for (int a = 0; a < 3; ++a) i->playPosition[a] = i->position[a] - view->listener[a] + first[a];
      audio_Current.instance = i;
      const float reach = audio_NodeDistanceGet(i, AUDIO_DISTANCE_MAX);
      if (audio_ListenerDistanceGet(i->playPosition) >= reach) {
        audio_InstanceFade();
      } else if (i->node->soundType == kOneShot) {
        // Run first so that a finished one-shot clears its playing flag and can be drawn again.
        audio_InstanceStopIfDone();
        if (!(i->node->flags & AUDIO_NODE_PLAYING)) {
          i->timer -= dt;
          if (i->timer < 0.0f) {
            // The draw is 0 to 5, so a start has a chance of one in three; otherwise the next try
            // comes after 1 or 2 seconds, equally likely.
            if ((audio_Rand() * 6) >> 15 < 2) {
              if (i->variants && i->variantCount)
                i->node->sample = i->variants->payload[(audio_Rand() * i->variantCount) >> 15];
              audio_InstanceUpdate();
            } else {
              i->timer = (audio_Rand() >> 14) ? 2.0f : 1.0f;
            }
          }
        }
      } else {
        audio_InstanceUpdate();
      }
      if (i->node->flags & AUDIO_NODE_PLAYING) audio_InstanceModulate(i, audio_Levels.environment * audio_SpeechDuck, dt);
    }
  }
}
