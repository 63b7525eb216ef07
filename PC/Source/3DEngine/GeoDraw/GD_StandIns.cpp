// Empty stand-ins for the neighbours of frame drawing that do not exist
// yet (GD_Neighbours.h): nothing to draw, no textures.
// Each goes when its owner's module arrives.
#include "PC/Source/3DEngine/GeoDraw/GD_Neighbours.h"

uint32_t fx_LensFlareGetPlatform(TL_VERTEX**, uint32_t*) { return 0; }
uint32_t fx_GlareGetPlatform(TL_VERTEX**) { return 0; }
uint32_t fx_GetPrimBufferPlatform(uint32_t*, PRIM_QUAD**) { return 0; }
uint32_t fx_PrecipGetPlatform(uint32_t*, TL_VERTEX**, uint32_t*) { return 0; }
uint32_t fx_SnowGetPlatform(uint32_t*, TL_VERTEX**, uint32_t*) { return 0; }
uint32_t fx_RainGetPlatform(uint32_t*, TL_VERTEX**) { return 0; }

