// Bilinear stretch of a 16-bit image (5-6-5 or 1-5-5-5) into another image
// of any size, blending the channels of two neighbouring pixels at once in
// 32-bit integer lanes with 4-bit fractions.
#pragma once

#include <cstdint>

struct Image;

// -1 when the destination was filled in the source's 16-bit layout; 0 with
// nothing written for a source format other than 3 and 4, an empty image
// or a pitch too small for its width.
int32_t blit_Stretch16Bilinear(const Image* source, Image* destination);
