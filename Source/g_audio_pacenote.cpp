// Pace notes: the co-driver's notes of the track's speech set, fired when
// the car view 0 follows passes their trigger and spoken word by word.
#include "PC/Source/Sound/audio.h"
#include "Source/g_audio_update.h"

namespace {

constexpr uint8_t kPaceNote = 75, kWaiting = 0x1;
float gSpeechPause = 0.0f;
void (*gArrowSink)(uint32_t, uint8_t, uint32_t) = nullptr;

// The interval is open at the start and closed at the end, so adjoining steps do not fire a
// trigger twice: from 10 to 12 passes 11 and 12, but not 10. A negative progress passes nothing.
bool passed(const AUDIO_VIEW_INPUT& in, uint16_t trigger) {
  return in.progressPrevious >= 0 && in.progressIndex >= 0 && in.progressPrevious < int32_t(trigger) &&
         int32_t(trigger) <= in.progressIndex;
}

void playNow(SOUND_INSTANCE* i) {
  if (audio_InstancePlay(i)) i->node->flags &= ~uint32_t(AUDIO_NODE_FADING_IN);
}

// The pause before word k (1..9) in seconds.
float pauseBefore(const SOUND_INSTANCE* i, int k) {
  // Pauses follow the ten word bytes of the payload, in hundredths: a byte of 25 is 0.25 seconds.
  return k >= 1 && k <= 9 ? float(i->variants->payload[9 + k]) * 0.01f : 0.0f;
}

}  // namespace

void audio_SpeechPauseSet(float seconds) { gSpeechPause = seconds; }
void audio_SetPaceNoteArrowSink(void (*sink)(uint32_t, uint8_t, uint32_t)) { gArrowSink = sink; }

void audio_PaceNotesFire(uint32_t view, const AUDIO_VIEW_INPUT* in, uint32_t raceClock, float dt) {
  VIEW_AUDIO* v = &audio_Views[view];
  SOUND_INSTANCE* i = &v->paceNote;
  AUDIO_NODE* copy = &v->paceNoteNode;
  if (gSpeechPause > 0.0f) {
    if (copy->flags & AUDIO_NODE_PLAYING) audio_SoundStop(copy);
    gSpeechPause -= dt;
    // A zero sample keeps audio_PaceNotesSpeak from resuming this note after the pause.
    copy->sample = 0;
    return;
  }
  if (!v->paceNoteSet || in->watchedCar < 0 || in->progressPrevious < 0 || in->progressIndex < 0) return;
  for (AUDIO_NODE* n = v->paceNoteSet->child; n; n = n->next) {
    if (!passed(*in, n->trigger)) continue;
    if (copy->flags & AUDIO_NODE_PLAYING) {
      // The same note for the same car plays on; another note, or a change of watched car, cuts it
      // off.
      if (i->material != uint8_t(in->watchedCar) || copy->trigger != n->trigger) audio_SoundStop(copy);
      else continue;
    }
    audio_ModifierFree(i->modifier);
    *i = SOUND_INSTANCE{};
    *copy = *n;
    audio_NodeParamsGet(copy, i, 1);
    // The values read with argument 1 go to the arrow sink at once; the instance is then cleared
    // and filled with argument 0 for speaking.
    for (int k = 0; i->variants && k < i->variantCount; ++k)
      if (gArrowSink) gArrowSink(view, i->variants->payload[k], raceClock);
    *i = SOUND_INSTANCE{};
    audio_NodeParamsGet(copy, i, 0);
    copy->soundType = kPaceNote;
    copy->cls = 4;
    i->carIndex = uint8_t(in->watchedCar);
    // The material field holds the car here, for the comparison above when the next note fires.
    i->material = uint8_t(in->watchedCar);
  }
}

// Speaks the note held by view 0, one word at a time, and only with a single view.
// audio_PaceNotesFire has to run first with the same progress, because the first word starts on
// the step that passes the trigger.
void audio_PaceNotesSpeak(uint32_t viewCount, const AUDIO_VIEW_INPUT* views, CAR_SOUND_STATE* states, float dt) {
  VIEW_AUDIO* v = &audio_Views[0];
  SOUND_INSTANCE* i = &v->paceNote;
  AUDIO_NODE* copy = &v->paceNoteNode;
  if (viewCount != 1 || !audio_LevelSeen[2] || !audio_TrackLoaded() || !copy->sample || !i->node) return;
  const int32_t c = views[0].watchedCar;
  bool near = false;
  for (uint8_t k = 0; k < v->nearbyCount; ++k) near |= v->nearby[k] == &audio_Cars[c < 0 ? 0 : c] && c >= 0;
  if (!near || c >= int32_t(audio_CarCount)) return;
  audio_Current.car = &audio_Cars[c];
  audio_Current.state = states ? &states[c] : nullptr;
  audio_Current.instance = i;
  if (copy->flags & AUDIO_NODE_PLAYING) {
    audio_InstanceStopIfDone();
    if (!(copy->flags & AUDIO_NODE_PLAYING)) {
      i->state &= uint8_t(~kWaiting);
      if (i->variants) {
        // The timer counts words, not seconds, in this instance. Once it reaches the variant count
        // no further word starts.
        i->timer += 1.0f;
        const int k = int(i->timer);
        if (k < i->variantCount) {
          copy->sample = i->variants->payload[k];
          // A word with no pause starts on this same frame; otherwise the sample is already chosen
          // and kWaiting holds it until secondTimer runs below zero.
          const float pause = pauseBefore(i, k);
          if (pause == 0.0f) {
            playNow(i);
          } else {
            i->secondTimer = pause;
            i->state |= kWaiting;
          }
        }
      }
    }
  }
  if (i->state & kWaiting) {
    i->secondTimer -= dt;
    if (i->secondTimer < 0.0f) {
      playNow(i);
      i->state &= uint8_t(~kWaiting);
    }
  }
  if (passed(views[0], copy->trigger) && !(copy->flags & AUDIO_NODE_PLAYING)) {
    // Goes back to the first word, since an earlier run may have left a later one in the sample
    // field.
    if (i->variants) copy->sample = i->variants->payload[0];
    playNow(i);
    i->timer = 0.0f;
  }
  if (copy->flags & AUDIO_NODE_PLAYING) audio_InstanceModulate(i, audio_Levels.speech, dt);
}
