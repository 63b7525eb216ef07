// Rally cars from their database records: the body in four levels of
// detail and a livery per colour variant, the dented shape of each level
// that the damage pulls the body toward, the cockpit with its steering
// wheel, and the wheels of each tyre set in three levels of detail. All in
// the car's body frame (x across to the right, y up, z forward), on the
// record's dimensions, wheel mounts and lamp points.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "PC/Source/Main/main_Databases.h"
#include "tools/databuild/GeoFileWriter.h"

enum { CARGEN_BODY_LEVELS = 4, CARGEN_WHEEL_LEVELS = 3 };

// Distances at which the coarser body levels 1..3 take over, metres.
extern const float cargen_BodyDistance[CARGEN_BODY_LEVELS];
// Distances of the wheel levels 1 and 2, as the car loader adds them.
extern const float cargen_WheelDistance[CARGEN_WHEEL_LEVELS];

// Tyre set names by tyre type (TYRE_TARMAC ..): "tarmac" ... "snowheavy".
const char* cargen_TyreSetName(uint32_t tyreType);
// Wheel radius of a wheel model number: the 100 series are the smaller wheels.
float cargen_WheelRadius(uint32_t wheelModel);

// Body level 0 (finest) .. 3 of colour variant colour: its panels painted
// from the variant's livery (texture 1), its windows glazed (texture 2).
GEO_LEVEL cargen_Body(const CAR_DATA& car, uint32_t colour, uint32_t level);
// The body's texture names, in texture-number order, and the TGA file of
// texture number 1 or 2 (empty when it cannot be painted).
std::vector<std::string> cargen_BodyTextureNames(const CAR_DATA& car, uint32_t colour);
std::vector<uint8_t> cargen_BodyTexture(const CAR_DATA& car, uint32_t colour, uint32_t number);
// The dented position of every vertex of a body level (x, y, z each):
// pushed in toward the car's middle, the ends crumpled, the roof sagging.
// Vertices at one place get one dented place, so the body never tears.
std::vector<float> cargen_Dented(const CAR_DATA& car, const GEO_LEVEL& body);
// The cockpit seen from the driver's seat, and its steering wheel (in its
// own frame: the rim in the x-y plane, facing -z), and the steering
// wheel's frame in the cockpit.
GEO_LEVEL cargen_Cockpit(const CAR_DATA& car);
GEO_LEVEL cargen_SteeringWheel();
void cargen_SteeringFrame(const CAR_DATA& car, float position[3], float forward[3], float up[3]);
// Wheel level 0..2 of a tyre set and wheel model, axle along x, the rim
// facing +x (the wheel matrices turn it outward on both sides).
// Textured (texture 1) with the wheel texture of the tyre set and model.
GEO_LEVEL cargen_Wheel(uint32_t tyreType, uint32_t wheelModel, uint32_t level);
std::string cargen_WheelTextureName(uint32_t tyreType, uint32_t wheelModel);
std::vector<uint8_t> cargen_WheelTexture(uint32_t tyreType, uint32_t wheelModel);
