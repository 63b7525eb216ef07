// Roadside objects by location: trees, rocks, stone walls, fences, houses
// and bend signs placed along a road in the world's segments, the start
// and finish gantries over the road, and the checkpoint flag object.
// Trees, rocks and houses in the worlds are textured from the world's
// texture list (the textures of PropTextures.h); their colours are lit for
// each light variant. The cut scenes' props are untextured.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "tools/databuild/GeoFileWriter.h"
#include "tools/databuild/MeshBuild.h"
#include "tools/databuild/TrackGen.h"

// Where a road's start and finish are (road point indexes; equal on a
// circuit, whose one gantry is the start and the finish).
struct PROPGEN_MARKS {
  uint32_t start;
  uint32_t finish;
};

// Height of the drawn ground under a point (x, z) outside the road's walls.
typedef std::function<double(double x, double z)> PROPGEN_GROUND;

// Adds the props of road points [first, first + count) to a world segment:
// light variant 0..3, sun direction of the world (pointing towards the sun).
// Solid props (houses, rocks, trees) stand only beyond the collision map's
// walls, out of a car's reach, on the drawn ground; inside the walls the
// solid things are the map's posts, trees and chevrons (propgen_AddPost).
void propgen_AddProps(const TRACKGEN_ROAD& road, uint32_t location, uint32_t variant, const float sunDirection[3],
                      const PROPGEN_MARKS& marks, size_t first, size_t count, const PROPGEN_GROUND& ground,
                      GEO_LEVEL* segment);
// One of the collision map's posts (a tree of the location, a chevron
// board, or a roadside post) standing with its foot at base, as thick as
// the map's circle; a stage board's legs are drawn with its board by the
// dressing (PropDressing.h).
void propgen_AddPost(const TRACKGEN_POST_SPEC& post, const float base[3], const float across[2], uint32_t location,
                     uint32_t variant, const float sunDirection[3], uint32_t seed, GEO_LEVEL* segment);
// Lateral distance (along the across vector, signed) of the props'
// closest solid to the road on each side of a point, for the checks: props
// stand at least this far out.
float propgen_SolidRoom(const TRACKGEN_POINT& p, int side);

// The location's props for the stage's dressing, in the frame a placed
// prop has (x along the across vector, y up, z towards the oncoming
// driver): a tree of its kind, and a house fronting +z.
void propgen_Tree(meshbuild::MESH* m, uint32_t location, float height, uint32_t seed);
void propgen_House(meshbuild::MESH* m, uint32_t location, uint32_t seed);
// Lights a prop and appends it at origin to a segment; false (and nothing
// added) when the segment has no room left for its vertices.
bool propgen_Place(const meshbuild::MESH& prop, const float origin[3], const float across[2], uint32_t variant,
                   const float sunDirection[3], GEO_LEVEL* segment);

// The checkpoint flag: a pole whose foot is 0.6 below the origin, its
// chequered flag across the road (x) at the top.
GEO_LEVEL propgen_CheckpointFlag();

// The scenery of a location's cut scenes, unlit (the scene's lights shade
// it): count props of the location (trees, rocks, houses in the location's
// proportions, and its walls or fences along the road) scattered in a ring
// between inner and outer metres round the origin, kept clear of a road
// of halfRoad metres each side of x = 0 that runs along z.
GEO_LEVEL propgen_SceneProps(uint32_t location, uint32_t seed, float inner, float outer, float halfRoad, uint32_t count);
// A start (or finish) gantry over a road running along z, its pillars at
// x = +-span, unlit.
GEO_LEVEL propgen_Gantry(float span, bool finish);
