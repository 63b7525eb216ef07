// The painted textures of the demo cars: a livery per car and colour
// variant (team colours, stripes, sponsor panels with made-up names,
// decals and the car's start number), the tinted glass, and a texture per
// tyre set and rim colour (the wheel's face: sidewall, rim with spokes and
// hub; and the tread). All TGA files of power-of-two sizes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum {
  CARLIVERY_SIZE = 256,      // the livery is CARLIVERY_SIZE square
  CARLIVERY_GLASS_SIZE = 64,
  CARLIVERY_WHEEL_WIDTH = 256,
  CARLIVERY_WHEEL_HEIGHT = 128,
};

// Where the livery's parts lie in the texture: the right side (x > 0),
// the left side, the top (bonnet, roof, boot) and the two ends.
enum CARLIVERY_REGION { CARLIVERY_RIGHT, CARLIVERY_LEFT, CARLIVERY_TOP, CARLIVERY_ENDS };

// The body's measures in the car's frame (x across to the right, y up,
// z forward).
struct CARLIVERY_BODY {
  float rear, front, low, top, halfWidth;
  float belt;   // the waist line under the side windows
  float doorZ;  // middle of the front door
};

struct CARLIVERY_PAINT {
  uint8_t body[3], stripe[3];  // red, green, blue
  uint32_t number;             // the start number on the doors and the roof
  uint32_t sponsor;            // picks the made-up sponsor names
};

// The region a face of that normal is painted from.
CARLIVERY_REGION carlivery_Region(const float normal[3]);
// Texture coordinates of a body point in a region (kept half a texel
// inside the region, so that filtering never reaches its neighbour).
void carlivery_Map(const CARLIVERY_BODY& body, CARLIVERY_REGION region, const float point[3], float uv[2]);
// Texture coordinates of a window point: the tint darkens toward the top.
void carlivery_GlassMap(const CARLIVERY_BODY& body, const float point[3], float uv[2]);

// The TGA files; empty when the painting fails (no font).
std::vector<uint8_t> carlivery_Livery(const CARLIVERY_BODY& body, const CARLIVERY_PAINT& paint);
std::vector<uint8_t> carlivery_Glass();
// rim: red, green, blue of the rim's paint.
std::vector<uint8_t> carlivery_Wheel(uint32_t tyreType, const uint8_t rim[3]);

// Texture coordinates of a wheel point in the wheel texture: the faces
// (both sides) from the wheel's y, z over the tyre radius, the tread from
// its place round the wheel (0..1) and across it (0..1).
void carlivery_WheelFaceMap(float y, float z, float radius, float uv[2]);
void carlivery_WheelTreadMap(float round, float across, float uv[2]);
