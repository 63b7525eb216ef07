// The cut scenes of the demo data, "Data\Scenes\%03ld.KTS" 1 to 13: each
// location L's arrival (2L - 1) and podium (2L), and the closing podiums
// 12 (Gran Canaria) and 13 (Sweden).
#pragma once

#include <cstdint>

#include "Source/g_scene_file.h"

enum { SCENEGEN_SCENES = 13 };

SCENEFILE_SCENE databuild_CutScene(uint32_t n);
