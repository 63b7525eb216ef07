// The world file: lighting, the cell grid, the segment objects with their
// sprites and the world's texture names. The whole file is checked before
// the world is touched; what is built goes into a new grid that replaces
// the world's only once every segment is made.
#include <cmath>
#include <cstring>

#include "PC/Source/3DEngine/GeoEngine/GE_GeoFileRead.h"
#include "PC/Source/3DEngine/GeoEngine/GE_Internal.h"
#include "Source/g_Log.h"
#include "Source/g_Memory.h"

namespace {

// Turns a world file image into lighting and a filled grid. ge_WorldLoad has CheckWorld verify the
// header, grid, names and every segment, then lights a scratch world, reads each segment into a
// level and hangs it in its cell. The lighting comes before the segments because sprite colours
// are multiplied by it. The readers rely on the checks and repeat none of them, so a new field
// needs its check in CheckWorld or CheckSegment. The cell limit equals that of ge_WorldCreateGrid,
// so a size accepted here is not refused there.
const uint32_t kMaxCells = 0x100000u;

// Returns 0 so that a caller can log the fault and fail in one statement; NoMemory works the same
// way.
uint32_t Corrupt(GE_FILE_FAULT why) {
  LOG_ERROR("ge_WorldLoad: World file is corrupt:", why, nullptr);
  return 0;
}

uint32_t NoMemory(const char* message) {
  LOG_ERROR(message, nullptr, nullptr);
  return 0;
}

// Returns the first fault found, or null for a segment that may be read. Sizes and bounds are
// tested before the blocks are looked into, since the finite tests and the sprite loop read from
// the offsets.
GE_FILE_FAULT CheckSegment(const GE_FILE_IMAGE& file, const GE_SEGMENT_RECORD& s,
                           const GE_GRID_RECORD& grid, uint32_t textureNames) {
  if (s.cellX >= grid.cellsX || s.cellZ >= grid.cellsZ) return "segment cell outside the grid";
  // The product is taken in 64 bits: 357,913,942 vertices x 12 bytes is 2^32 + 8, which in 32 bits
  // would match a stored size of 8.
  if (s.vertexSize != uint64_t(s.vertexCount) * 12) return "vertex block size differs from its count";
  if (s.normalSize != uint64_t(s.normalCount) * 12) return "normal block size differs from its count";
  if (s.spriteSize != uint64_t(s.spriteCount) * sizeof(GE_SPRITE_RECORD))
    return "sprite block size differs from its count";
  if (s.vertexCount > GE_MAX_LOD_VERTICES) return "more than 2000 vertices";
  if (s.normalCount > GE_MAX_LOD_NORMALS) return "more than 2000 normals";
  if (!file.Holds(s.vertexOffset, s.vertexSize)) return "vertex block outside the file";
  if (!file.Holds(s.normalOffset, s.normalSize)) return "normal block outside the file";
  if (!file.Holds(s.spriteOffset, s.spriteSize)) return "sprite block outside the file";
  if (!std::isfinite(s.radius) || !ge_FileFinite(s.centre, 3)) return "non-finite segment bounding sphere";
  if (!ge_FileFiniteBlock(file, s.vertexOffset, s.vertexCount)) return "non-finite vertex";
  if (!ge_FileFiniteBlock(file, s.normalOffset, s.normalCount)) return "non-finite normal";
  for (uint32_t i = 0; i < s.spriteCount; ++i) {
    const auto r = file.Read<GE_SPRITE_RECORD>(s.spriteOffset + uint64_t(i) * sizeof(GE_SPRITE_RECORD));
    // The count itself is allowed, so with 3 names the numbers 0 to 3 pass and 4 is refused.
    if (r.textureNumber > textureNames) return "sprite texture number out of range";
    if (!ge_FileFinite(r.position, 3) || !ge_FileFinite(r.size, 2)) return "non-finite sprite";
  }
  return ge_FileCheckTriangles(file, s.triangleOffset, s.triangleCount,
                               GE_FILE_LIMITS{s.vertexCount, s.normalCount, textureNames});
}

// Fills *grid as soon as its block is known to lie in the file, because the segment checks need
// the cell counts. The caller should use it only when null is returned.
GE_FILE_FAULT CheckWorld(const GE_FILE_IMAGE& file, const GE_WORLD_FILE_HEADER& h,
                         GE_GRID_RECORD* grid) {
  if (!h.gridPresent) return "no grid";
  if (!file.Holds(h.gridOffset, sizeof *grid)) return "grid block outside the file";
  *grid = file.Read<GE_GRID_RECORD>(h.gridOffset);
  if (!grid->cellsX || !grid->cellsZ || uint64_t(grid->cellsX) * grid->cellsZ > kMaxCells)
    return "grid size invalid";
  if (!std::isfinite(grid->sizeX) || !std::isfinite(grid->sizeZ) || !ge_FileFinite(grid->origin, 3))
    return "non-finite grid";
  if (!ge_FileFinite(h.ambient, 3) || !ge_FileFinite(h.sunColour, 3) || !ge_FileFinite(h.sunDirection, 3))
    return "non-finite lighting";
  // Tested once for the whole array, so the loop below can read each record without a bounds test
  // of its own.
  if (!file.Holds(h.segmentOffset, uint64_t(h.segmentCount) * sizeof(GE_SEGMENT_RECORD)))
    return "segment records outside the file";
  if (GE_FILE_FAULT f = ge_FileCheckNames(file, h.textureNameOffset, h.textureNameSize, h.textureNameCount))
    return f;
  for (uint32_t i = 0; i < h.segmentCount; ++i) {
    const auto s = file.Read<GE_SEGMENT_RECORD>(h.segmentOffset + uint64_t(i) * sizeof(GE_SEGMENT_RECORD));
    if (GE_FILE_FAULT f = CheckSegment(file, s, *grid, h.textureNameCount)) return f;
  }
  return nullptr;
}

// The sun direction is kept as stored: it points towards the sun, the way
// the pipeline lights (a normal facing it is lit).
// Ambient c becomes 0.8 sqrt(c), brightened by the sun's mean when the
// ambient light was the brighter; a negative channel counts as 0.
void Light(GE_WORLD* w, const GE_WORLD_FILE_HEADER& h) {
  std::memcpy(w->sunColour, h.sunColour, sizeof w->sunColour);
  std::memcpy(w->sunDirection, h.sunDirection, sizeof w->sunDirection);
  // The means use the channels as stored, before negative ones are raised to 0.
  const float ambientMean = (h.ambient[0] + h.ambient[1] + h.ambient[2]) * (1.0f / 3.0f);
  const float sunMean = (h.sunColour[0] + h.sunColour[1] + h.sunColour[2]) * (1.0f / 3.0f);
  for (int i = 0; i < 3; ++i) {
    // A negative value would make the square root NaN and spread into the sprite colours.
    const float c = h.ambient[i] > 0.0f ? h.ambient[i] : 0.0f;
    w->ambient[i] = 0.8f * std::sqrt(c);
    // With ambient 0.25 and sun 0.2 in all channels the result is 0.8 * 0.5 + 0.2 = 0.6; with sun
    // 0.9 it stays 0.4. It may exceed 1, as for ambient 1 and sun 0.9, which give 1.7.
    if (ambientMean > sunMean) w->ambient[i] += sunMean;
  }
}

// Bakes the world's light into the sprite colours, so Light must have run on w. A later
// ge_WorldSetAmbient or ge_WorldSetSunColour does not alter them.
void ReadSprites(GE_OBJECT_DATA* d, const GE_FILE_IMAGE& file, const GE_SEGMENT_RECORD& s,
                 const GE_WORLD* w) {
  float factor[3];
  for (int c = 0; c < 3; ++c) {
    // Ambient light plus a tenth of the sun, held to 0 to 1 so that the product below still fits a
    // byte.
    const float f = w->ambient[c] + 0.1f * w->sunColour[c];
    factor[c] = f > 1.0f ? 1.0f : (f > 0.0f ? f : 0.0f);
  }
  for (uint32_t i = 0; i < s.spriteCount; ++i) {
    const auto r = file.Read<GE_SPRITE_RECORD>(s.spriteOffset + uint64_t(i) * sizeof(GE_SPRITE_RECORD));
    GE_SPRITE& sp = d->sprites[i];
    sp.flags = r.flags;
    std::memcpy(sp.position, r.position, sizeof sp.position);
    std::memcpy(sp.size, r.size, sizeof sp.size);
    // Ambient 0.6 and sun 0.2 give the factor 0.62, so a stored 255 becomes 158, with the fraction
    // cut off. The fourth byte is copied unscaled.
    for (int c = 0; c < 3; ++c) sp.colour[c] = static_cast<uint8_t>(float(r.colour[c]) * factor[c]);
    sp.colour[3] = r.colour[3];
    sp.textureNumber = r.textureNumber;
  }
}

// One segment's level of detail; null when memory runs out.
GE_OBJECT_DATA* ReadSegment(const GE_FILE_IMAGE& file, const GE_SEGMENT_RECORD& s, const GE_WORLD* w) {
  // The arrays are sized from the same counts that CheckSegment compared with the file's blocks,
  // so the copies below stay within both.
  GE_OBJECT_DATA* d = ge_ObjectDataAlloc(s.vertexCount, s.normalCount, s.triangleCount, s.spriteCount);
  if (!d) return nullptr;
  ge_FileReadFloats(d->vertices, file, s.vertexOffset, s.vertexCount);
  ge_FileReadFloats(d->normals, file, s.normalOffset, s.normalCount);
  ge_FileReadTriangles(d, file, s.triangleOffset, true);
  if (s.spriteCount) ReadSprites(d, file, s, w);
  return d;
}

}  // namespace

// Every failure returns before the first write to w, so a world that was in use stays usable. The
// image can be released after the call, as the names and geometry are copied out of it.
uint32_t ge_WorldLoad(GE_WORLD* w, const void* image, uint32_t size) {
  if (!w || !image) {
    LOG_ERROR("NULL pointer passed to function", nullptr, nullptr);
    return 0;
  }
  const GE_FILE_IMAGE file{static_cast<const uint8_t*>(image), size};
  if (!file.Holds(0, sizeof(GE_WORLD_FILE_HEADER))) return Corrupt("shorter than its header");
  const auto h = file.Read<GE_WORLD_FILE_HEADER>(0);
  GE_GRID_RECORD gr{};
  if (GE_FILE_FAULT f = CheckWorld(file, h, &gr)) return Corrupt(f);

  // Build into a scratch world, then move the grid over.
  GE_WORLD scratch{};
  // Must precede ReadSegment, which takes the ambient and sun colours from the scratch world.
  Light(&scratch, h);
  GE_GRID* g = ge_WorldCreateGrid(&scratch, gr.cellsX, gr.cellsZ, gr.sizeX, gr.sizeZ, gr.origin);
  if (!g) return NoMemory("ge_WorldLoad: Couldn't allocate mem for GE_SEGMENT Pointers.");
  std::memcpy(g->reserved, gr.reserved, sizeof g->reserved);
  for (uint32_t i = 0; i < h.segmentCount; ++i) {
    const auto s = file.Read<GE_SEGMENT_RECORD>(h.segmentOffset + uint64_t(i) * sizeof(GE_SEGMENT_RECORD));
    GE_OBJECT_DATA* d = ReadSegment(file, s, &scratch);
    if (!d || !ge_WorldAddSegment(&scratch, s.cellX, s.cellZ, d, s.radius, s.centre)) {
      // This level was not taken over by a cell, so it is freed on its own; the segments added
      // before it belong to the scratch grid and go with it.
      ge_ObjectDataFree(d);
      ge_WorldFreeGrid(&scratch);
      return NoMemory(d ? "ge_WorldLoad: Couldn't allocate mem for struct GE_OBJECT."
                         : "ge_WorldLoad: Couldn't allocate mem for struct GE_OBJECT_DATA.");
    }
  }
  if (h.textureNameSize) {
    // One byte more than the block, for a closing 0 that ends the last name. Without names the
    // pointer stays null from the zeroed grid.
    g->textureNames = static_cast<uint8_t*>(mem_Alloc(nullptr, h.textureNameSize + 1, 1));
    if (!g->textureNames) {
      ge_WorldFreeGrid(&scratch);
      return NoMemory("ge_WorldLoad: Couldn't allocate mem for TextureNames.");
    }
    std::memcpy(g->textureNames, file.bytes + h.textureNameOffset, h.textureNameSize);
    g->textureNames[h.textureNameSize] = 0;
  }
  g->textureNameCount = h.textureNameCount;
  g->textureNameBytes = h.textureNameSize;

  // Nothing from here on can fail. The old grid is freed first because its only pointer is
  // overwritten below.
  ge_WorldFreeGrid(w);
  std::memcpy(w->ambient, scratch.ambient, sizeof w->ambient);
  std::memcpy(w->sunColour, scratch.sunColour, sizeof w->sunColour);
  std::memcpy(w->sunDirection, scratch.sunDirection, sizeof w->sunDirection);
  // Lists are emptied by dropping their heads; the lights and objects stay in their pools. Lights,
  // objects and the sky therefore have to be put into the world after loading, not before.
  w->reservedLightCount = 0;
  w->reservedLights = nullptr;
  w->lightCount = 0;
  w->lights = nullptr;
  w->objects = nullptr;
  w->sky = nullptr;
  // Only the pointer moves, so the cell each segment object points to stays valid. The scratch
  // world still names the grid but goes out of scope without freeing it.
  w->grid = g;
  return 1;
}
