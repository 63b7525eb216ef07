// The file names of the driver portraits, picture identifiers 178..207
// ("data\menu\drivers\<name>.tga"), one per record of the driver roster in
// its order.
#pragma once

#include <cstdint>

enum : uint32_t { GFX_PORTRAIT_FIRST_ID = 178, GFX_PORTRAITS = 30 };

inline constexpr const char* gfx_PortraitNames[GFX_PORTRAITS] = {
    "andersson", "baker",  "conti",   "dahl",     "evans",  "falk",    "garcia", "hughes",
    "iversen",   "jensen", "kowalski", "lindqvist", "moretti", "nilsson", "olsen",  "price",
    "quinn",     "rossi",  "santos",  "taylor",   "ueda",   "vidal",   "walsh",  "xavier",
    "young",     "zanetti", "berg",   "carter",   "dupont", "ekstrom"};
