// Textures of the roadside props in the track worlds: bark, foliage (an
// opaque one for the crowns, a card with alpha for the leaf clumps), rock,
// house fronts and walls, roof tiles and plaster. The worlds draw their
// triangles with lit vertex colours that the texture modulates, so the
// textures carry the detail in near-neutral tones and the props' colours
// give the hue of each location.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum PROPTEX {
  PROPTEX_BARK,
  PROPTEX_FOLIAGE,
  PROPTEX_LEAFCARD,  // with alpha
  PROPTEX_ROCK,
  PROPTEX_FACADE,    // a house front: door and two windows
  PROPTEX_WALL,      // a house wall: two windows
  PROPTEX_ROOF,
  PROPTEX_PLASTER,
  PROPTEX_COUNT
};

// File names, in PROPTEX order.
const std::vector<std::string>& proptex_Names();
// The TGA file of one texture (empty when it cannot be encoded).
std::vector<uint8_t> proptex_Texture(PROPTEX texture);
