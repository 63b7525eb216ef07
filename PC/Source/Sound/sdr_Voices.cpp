/*
 * Manages the voices, which are the playable copies of each sample, as one linked list per
 * identifier in sdr_VoiceTable. SampleLoad builds a list and must come before Play, which claims a
 * voice by writing the node into its owner field. Stop, IsPlaying and the setters then find the
 * voice through that owner. Play only records settings and marks the voice VOICE_PENDING; it
 * starts nothing on the device itself. Device work goes through calls such as Load, Duplicate,
 * VoiceSetUp and VoiceRelease.
 */
#include "PC/Source/Sound/sdr_Voices.h"

#include <cstring>

#include "Source/g_Log.h"
#include "Source/g_Memory.h"
#include "Source/g_String.h"
#include "Source/g_audio_node.h"

namespace {

// The node's identifier when the node is usable, else 0 after a report.
uint32_t checkedId(const AUDIO_NODE* node) {
  if (!node) {
    LOG_ERROR("pSound == NULL", nullptr, nullptr);
    return 0;
  }
  const uint32_t id = audio_NodeSampleId(node);
  // Identifiers index sdr_VoiceTable directly, so this check also keeps the callers within its
  // bounds.
  if (id == 0 || id > SDR_SAMPLE_IDS) {
    LOG_ERROR("Sound ID out of range!", nullptr, nullptr);
    return 0;
  }
  return id;
}

}  // namespace

VOICE* SOUNDER_VOICES::NewVoice(const AUDIO_NODE* node, uint32_t id, float minDistance, float maxDistance) {
  VOICE* v = static_cast<VOICE*>(mem_Alloc(nullptr, sizeof(VOICE), alignof(VOICE)));
  if (!v) {
    LOG_ERROR("Could not allocate memory to sound", nullptr, nullptr);
    return nullptr;
  }
  // The memory comes raw from mem_Alloc, so zeroing it is what makes the owner, buffers and next
  // pointer null and the pan central.
  std::memset(v, 0, sizeof *v);
  string_CopyN(v->fileName, sdr_SamplePath(id), SDR_PATH_SIZE);
  v->volume = 1.0f;
  v->pitch = 1.0f;
  v->minDistance = minDistance;
  v->maxDistance = maxDistance;
  // Taken from the node that loads the sample; Play does not change this bit.
  if (node->flags & AUDIO_NODE_POSITIONAL) v->flags |= VOICE_3D;
  return v;
}

// Unlike checkedId it reports nothing, so a setter or Stop on a node without a voice just returns
// 0. The search uses the node's present identifier.
VOICE* SOUNDER_VOICES::OwnedVoice(AUDIO_NODE* node) {
  if (!node) return nullptr;
  const uint32_t id = audio_NodeSampleId(node);
  if (id == 0 || id > SDR_SAMPLE_IDS) return nullptr;
  for (VOICE* v = sdr_VoiceTable[id]; v; v = v->next)
    if (v->owner == node) return v;
  return nullptr;
}

int SOUNDER_VOICES::SampleLoad(AUDIO_NODE* node, uint8_t count, float minDistance, float maxDistance) {
  const uint32_t id = checkedId(node);
  if (!id) return 0;
  if (count == 0) {
    LOG_ERROR("Sound buffer count == 0", nullptr, nullptr);
    return 0;
  }
  // An existing list is kept as it is, so the distances given here reach only voices made in this
  // call.
  if (!sdr_VoiceTable[id]) {
    VOICE* head = NewVoice(node, id, minDistance, maxDistance);
    if (!head) return 0;
    sdr_VoiceTable[id] = head;
    // Another identifier naming the same file lends its data.
    VOICE* source = nullptr;
    // Only a voice of the same kind can lend its data; the first match in identifier order is
    // taken.
    for (uint32_t other = 1; other <= SDR_SAMPLE_IDS && !source; ++other)
      if (other != id && sdr_VoiceTable[other] && SameKind(sdr_VoiceTable[other], head) &&
          string_EqualNoCase(sdr_VoiceTable[other]->fileName, head->fileName))
        source = sdr_VoiceTable[other];
    if (!source || !Duplicate(head, source)) {
      // The owner has to be set before Load, because sdr_SampleSource takes the identifier from it
      // to find the right package.
      head->owner = node;
      if (!Load(head)) {
        LOG_ERROR("Can't load sample: ", head->fileName, nullptr);
        // The table entry is cleared before the voice is freed, so the table never points to freed
        // memory.
        sdr_VoiceTable[id] = nullptr;
        VoiceRelease(head);
        mem_Free(head);
        return 0;
      }
    }
    if (!VoiceSetUp(head, minDistance, maxDistance)) {
      sdr_VoiceTable[id] = nullptr;
      VoiceRelease(head);
      mem_Free(head);
      return 0;
    }
  }
  VOICE* v = sdr_VoiceTable[id];
  // The count is a total that includes the head. Asking for 4 with 2 in the list steps to the
  // second voice and makes two more; asking for fewer than exist removes none.
  for (uint32_t made = 1; made < count; ++made) {
    if (v->next) {
      v = v->next;
      continue;
    }
    VOICE* fresh = NewVoice(node, id, minDistance, maxDistance);
    if (!fresh) return 0;
    if (OwnerAtAllocation()) fresh->owner = node;
    const bool same = SameKind(v, fresh);
    // Sharing the previous voice's data is tried first. A voice of another kind goes straight to
    // Load, without the message about a failed duplicate.
    if (!same || !Duplicate(fresh, v)) {
      if (same) LOG_INFO("Duplicate failed!", nullptr, nullptr);
      fresh->owner = node;
      if (!Load(fresh)) {
        LOG_ERROR("Can't load sample: ", fresh->fileName, nullptr);
        VoiceRelease(fresh);
        mem_Free(fresh);
        return 0;
      }
    }
    if (!VoiceSetUp(fresh, minDistance, maxDistance)) {
      VoiceRelease(fresh);
      mem_Free(fresh);
      return 0;
    }
    // A voice joins the list only once it is fully set up. If a later one fails, those already
    // linked stay loaded although the call returns 0.
    v->next = fresh;
    v = fresh;
  }
  return 1;
}

int SOUNDER_VOICES::SampleUnload(AUDIO_NODE* node) {
  const uint32_t id = checkedId(node);
  if (!id) return 0;
  // The whole list goes, including voices other nodes have claimed. An identifier that is not
  // loaded gives an empty list and still returns 1.
  VOICE* v = sdr_VoiceTable[id];
  sdr_VoiceTable[id] = nullptr;
  while (v) {
    VOICE* next = v->next;
    v->flags = 0;
    v->owner = nullptr;
    v->position = nullptr;
    VoiceRelease(v);
    mem_Free(v);
    v = next;
  }
  return 1;
}

void SOUNDER_VOICES::FreeAllVoices() {
  for (uint32_t id = 1; id <= SDR_SAMPLE_IDS; ++id) {
    VOICE* v = sdr_VoiceTable[id];
    // The list is detached first, so a second call finds nothing to free.
    sdr_VoiceTable[id] = nullptr;
    while (v) {
      VOICE* next = v->next;
      VoiceRelease(v);
      mem_Free(v);
      v = next;
    }
  }
}

int SOUNDER_VOICES::Play(AUDIO_NODE* node, const float* position) {
  const uint32_t id = checkedId(node);
  if (!id) return 0;
  VOICE* head = sdr_VoiceTable[id];
  if (!head) {
    LOG_ERROR("pS == NULL", nullptr, nullptr);
    return 0;
  }
  if (!VoiceHasDevice(head)) {
    LOG_ERROR(NoDeviceMessage(), nullptr, nullptr);
    return 0;
  }
  VOICE* v = head;
  // Takes the first voice that is idle or already belongs to this node. A pending voice counts as
  // busy because it is claimed but may not sound yet. When all are taken, Play returns 0 without a
  // report.
  for (; v; v = v->next)
    if ((!VoicePlaying(v) && !(v->flags & VOICE_PENDING)) || v->owner == node) break;
  if (!v) return 0;
  v->flags |= VOICE_PENDING;
  // Set or cleared explicitly, since the voice may still carry the bits of an earlier owner.
  v->flags = (node->flags & AUDIO_NODE_LOOP) ? v->flags | VOICE_LOOP : v->flags & ~VOICE_LOOP;
  v->flags = (node->flags & AUDIO_NODE_NO_DOPPLER) ? v->flags | VOICE_NO_DOPPLER : v->flags & ~VOICE_NO_DOPPLER;
  v->volume = node->volume;
  v->pitch = node->pitch;
  v->pan = node->pan;
  v->owner = node;
  // Only the pointer is kept, so the caller's point must stay valid as long as the voice may read
  // it.
  v->position = position;
  v->previous[0] = v->previous[1] = v->previous[2] = 0.0f;
  return 1;
}

int SOUNDER_VOICES::Stop(AUDIO_NODE* node) {
  VOICE* v = OwnedVoice(node);
  if (!v) return 0;
  // The claim is dropped before the device is checked, so the voice is free for other nodes even
  // when the call returns 0.
  v->flags &= ~(VOICE_PENDING | VOICE_LOOP);
  v->owner = nullptr;
  v->position = nullptr;
  if (!VoiceHasDevice(v)) {
    LOG_ERROR(NoDeviceMessage(), nullptr, nullptr);
    return 0;
  }
  return VoiceStopDevice(v) ? 1 : 0;
}

int SOUNDER_VOICES::IsPlaying(AUDIO_NODE* node) {
  VOICE* v = OwnedVoice(node);
  // The 0 does not tell a silent voice from a node that owns none.
  return v && VoicePlaying(v) ? 1 : 0;
}

int SOUNDER_VOICES::SetVolume(AUDIO_NODE* node, float gain) {
  VOICE* v = OwnedVoice(node);
  if (!v) return 0;
  // Changes the voice's record only, not the node, so the next Play takes node->volume again.
  // Pitch and pan below work the same way.
  v->volume = gain;
  return 1;
}

int SOUNDER_VOICES::SetPitch(AUDIO_NODE* node, float pitch) {
  VOICE* v = OwnedVoice(node);
  if (!v) return 0;
  v->pitch = pitch;
  return 1;
}

int SOUNDER_VOICES::SetPan(AUDIO_NODE* node, float pan) {
  VOICE* v = OwnedVoice(node);
  if (!v) return 0;
  v->pan = pan;
  return 1;
}
