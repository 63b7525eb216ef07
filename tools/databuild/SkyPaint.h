// Sky textures of the sky domes: the whole dome in one square texture seen
// from below (the zenith in the middle, the horizon on a circle round it),
// with the sky's colours from the horizon up, clouds, and the sun where the
// world's sun direction points, for each location and light variant.
#pragma once

#include <cstdint>
#include <vector>

enum { SKYPAINT_SIZE = 512 };

// Where the direction (unit, y up) lies on the sky texture, 0..1 each.
void skypaint_UV(const float direction[3], float uv[2]);
// The texture's pixels (SKYPAINT_SIZE square, BGR, top row first) of
// location 1..6 in light variant 0..3 ("Day", "Weather", "Special",
// "Night") with the sun towards sun (unit, from the ground to the sun).
std::vector<uint8_t> skypaint_Pixels(uint32_t location, uint32_t variant, const float sun[3]);
