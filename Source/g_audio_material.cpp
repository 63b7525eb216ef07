/*
 * Builds a material's node name from a prefix for the kind of sound, a group letter, the table's
 * word and an optional slide ending.
 */
#include "Source/g_audio_material.h"

#include <cstdio>

namespace {

// The index is the material number, so order and empty entries matter. Words repeat between
// groups: 0 and 24 are both GRASS, told apart as RGRASS and SGRASS.
const char* const kNames[AUDIO_MATERIALS] = {
    "GRASS", "ASPHALT", "GRAVEL", "WATER", "MUD", "SAND", "WOOD", "SNOW", "SNOWCHUNKY", "SNOWDEEP", "SNOWWET",
    "SNOWDITCH", "GRAVELDEEP", "COBBLES", "LEAF", "ASPHALTGRASS", "GRAVELGRASS", "MUDGRASS", "MUDDITCH", "SANDDEEP",
    "ICEASPHALT", "SANDDARK", "SANDDARKDEEP", "",
    "GRASS", "GRAVEL", "SAND", "SNOW", "MUD", "CONCRETE", "", "",
    "SNOW", "ICE", "WOOD", "BUSH", "TREE", "CONCRETE", "STEEL", "GRASS", "GRAVEL", "MUD", "WOODX", "CONCRETEX",
    "STEELX", "MUDX", "HALMBAL", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "",
    "INVISIBLE", "", "CARBODY", "SPRINGS"};

}  // namespace

bool audio_MaterialNodeName(int32_t material, AUDIO_MATERIAL_KIND kind, bool slide, char* out, size_t size) {
  if (material < 0 || material >= AUDIO_MATERIALS || !kNames[material][0]) return false;
  // Indexed by kind, so the order must match AUDIO_MATERIAL_KIND.
  static const char* const kPrefixes[] = {"CAR_MATERIAL_INSIDE_", "CAR_MATERIAL_OUTSIDE_", "CAR_MATERIAL_FRICTION_",
                                          "CAR_MATERIAL_IMPULSE_"};
  const char group = material < 24 ? 'R' : material < 32 ? 'S' : 'W';
  const int n = std::snprintf(out, size, "%s%c%s%s", kPrefixes[kind], group, kNames[material], slide ? "SLIDE" : "");
  // snprintf returns the length it needed, so a name that did not fit in out is reported as false,
  // not used cut short.
  return n > 0 && size_t(n) < size;
}
