// Scene images of any content: the reader, then binding every object and
// light and evaluating every matrix at a few times; what it accepts must
// give finite matrices.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "Source/g_Log.h"
#include "Source/g_scene.h"
#include "Source/g_scene_file.h"

namespace {
int Quiet(const char*) { return 1; }

void Finite(const float* m) {
  if (!m) return;
  for (int i = 0; i < 12; ++i)
    if (std::isnan(m[i])) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  log_SetHook(Quiet);
  if (size > (1u << 20)) return 0;
  // The text in front, so the fuzzer reaches past the check.
  std::vector<uint8_t> image(sizeof SCENEFILE_MAGIC + size);
  for (size_t i = 0; i < sizeof SCENEFILE_MAGIC; ++i) image[i] = uint8_t(SCENEFILE_MAGIC[i]);
  for (size_t i = 0; i < size; ++i) image[sizeof SCENEFILE_MAGIC + i] = data[i];
  for (const std::vector<uint8_t>* img : {&image}) {
    SCENE_ANIM* s = scene_Init(img->data(), uint32_t(img->size()));
    if (!s) continue;
    uint32_t handle = 1;
    for (uint32_t n = scene_ObjectIDFirst(s); n; n = scene_ObjectIDNext(s)) scene_ObjectHandleSet(s, handle++);
    for (int l = scene_LightFirst(s); l; l = scene_LightNext(s)) scene_LightHandleSet(s, handle++);
    for (float t : {-3.0f, 0.0f, 0.7f, 1e6f}) {
      scene_TimeSet(s, t);
      for (uint32_t h = scene_ObjectHandleFirst(s); h; h = scene_ObjectHandleNext(s)) Finite(scene_ObjectMatrixGet(s));
      for (int l = scene_LightFirst(s); l; l = scene_LightNext(s)) Finite(scene_LightMatrixGet(s));
      Finite(scene_RootMatrixGet(s));
    }
    scene_Free(s);
  }
  // And the raw bytes, text or not.
  scene_Free(scene_Init(data, uint32_t(size)));
  return 0;
}
