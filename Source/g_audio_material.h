// Material sound names: material number → the node of the material set
// that sounds it, e.g. (2, outside, slide) → "CAR_MATERIAL_OUTSIDE_RGRAVELSLIDE".
#pragma once

#include <cstddef>
#include <cstdint>

enum AUDIO_MATERIAL_KIND { AUDIO_MATERIAL_INSIDE, AUDIO_MATERIAL_OUTSIDE, AUDIO_MATERIAL_FRICTION, AUDIO_MATERIAL_IMPULSE };
enum { AUDIO_MATERIALS = 66 };

// The path into out; false for a material without a name (empty slots and
// anything outside 0..65, which the collision map may hold).
bool audio_MaterialNodeName(int32_t material, AUDIO_MATERIAL_KIND kind, bool slide, char* out, size_t size);
