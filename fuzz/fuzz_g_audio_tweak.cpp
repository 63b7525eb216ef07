// Any bytes parse into a tree whose walks end, or are refused.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "Source/g_audio_tree.h"
#include "Source/g_audio_tweak.h"

// Parses a writable copy of the input and, once it is accepted, hangs the tree under a set, looks
// up a name in it and walks the nodes below. The walk keeps its own stack, following siblings
// through next and pushing children, so deep nesting does not recurse. The file is freed last,
// after a refused parse too.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) return 0;
  std::vector<uint8_t> image(data, data + size);
  AUDIO_NODE* first = nullptr;
  if (audio_TweakFileParse(image.data(), uint32_t(size), &first)) {
    audio_TreeReset();
    AUDIO_NODE* set = audio_SetHang("TRACK_05_ST1", first);
    if (!set) std::abort();
    audio_NodeFind(audio_Root->child, "TRACK_05_ST1_ENV_A");
    std::vector<AUDIO_NODE*> stack{set->child};
    while (!stack.empty()) {
      AUDIO_NODE* n = stack.back();
      stack.pop_back();
      for (; n; n = n->next) {
        SOUND_INSTANCE instance{};
        audio_NodeParamsGet(n, &instance, 3);
        audio_ModifierFree(instance.modifier);
        audio_NodeDistanceGet(&instance, AUDIO_DISTANCE_MIN);
        if (n->child) stack.push_back(n->child);
      }
    }
    const AUDIO_STEP_ENTRY* steps;
    audio_TweakStepTable(image.data(), &steps);
  }
  audio_TweakFileFree(image.data());
  return 0;
}
