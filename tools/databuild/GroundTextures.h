// The worlds' ground textures: which texture draws each surface of the
// collision map (by location, on the road or beside it) and each kind of
// terrain of the ground round the track, and the textures themselves,
// painted at build time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

// The texture of a surface number of the map on the road strip (road) or on
// one of the strips beside it, in a location 1..6.
const char* groundtex_SurfaceTexture(uint32_t location, uint32_t surface, bool road);
// The texture of the ground field round the track at (x, z): the location's
// terrain kinds by place, rock where the ground is steep (slope: the
// upward component of the face's unit normal).
const char* groundtex_TerrainTexture(uint32_t location, double x, double z, double upward);
// Whether the "Weather" light has a wet (or freshly snowed) look of the
// named texture, stored in the variant's folder "02\".
bool groundtex_HasWetLook(const std::string& name);
// Calls each(i) for every i below count, in any order and on any threads.
typedef std::function<void(size_t count, const std::function<void(size_t)>& each)> GROUNDTEX_FOR_EACH;
// Every ground texture as a TGA file image by name, the wet looks as
// "02\" + name; each painted alone, through forEach when given.
std::map<std::string, std::vector<uint8_t>> groundtex_MakeAll(const GROUNDTEX_FOR_EACH& forEach = {});
// One texture's pixels (256 x 256, BGR, top row first); empty when the name
// is unknown. wet: its "Weather" look.
std::vector<uint8_t> groundtex_Pixels(const std::string& name, bool wet);
enum { GROUNDTEX_SIZE = 256 };
