// Textures of loaded geometry and their slot tables.
#include "PC/Source/3DEngine/GeoEngine/GE_Textures.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "PC/Source/3DEngine/DRender/DRender.h"
#include "PC/Source/3DEngine/DRender/DRenderTexture.h"
#include "PC/Source/3DEngine/GeoDraw/GeoDraw.h"
#include "PC/Source/3DEngine/GeoEngine/GE_PixelFormat.h"
#include "PC/Source/3DEngine/GeoEngine/GeoEngine.h"
#include "PC/Source/3DEngine/GeoPipeline/GeoPipeline.h"
#include "PC/Source/Basic/ZPK310_PakFileHandler.h"
#include "PC/Source/Draw/Image.h"
#include "PC/Source/Draw/_tga.h"
#include "Source/g_Log.h"

namespace {

// 0 means no shadow texture. Change it through setShadowTexture only, so that the copy in gp_Frame
// stays equal.
uint32_t g_shadowTexture = 0;

void setShadowTexture(uint32_t handle) {
  g_shadowTexture = handle;
  gp_Frame.shadowTexture = handle;  // the queued shadow polygons draw with it
}

uint32_t nullPointer() {
  LOG_ERROR("NULL pointer passed to function", nullptr, nullptr);
  return 0;
}

// Handles and alpha marks of one level's texture names; entry 0 (no
// texture) is 0 in both.
struct NAME_TEXTURES {
  // Indexed by the 1-based texture number, hence one entry more than there are names. Both vectors
  // must have the same length: textureOf checks the number against handle alone, and its callers
  // then index alpha with it.
  std::vector<uint32_t> handle;
  std::vector<uint32_t> alpha;
};

// The names of a NUL-separated name block, in order; false when the block
// holds fewer than count.
bool splitNames(const uint8_t* block, uint32_t bytes, uint32_t count, std::vector<std::string>* out) {
  // Walks the block name by name: "a\0b\0" with count 2 gives "a" and "b". The search for each NUL
  // is limited to the bytes left, so an unterminated last name ends with the block. Stopping at
  // count keeps the closing extra NUL from being taken as an empty name.
  out->clear();
  const char* p = reinterpret_cast<const char*>(block);
  const char* end = p + bytes;
  while (out->size() < count && p < end) {
    const size_t n = strnlen(p, size_t(end - p));
    out->emplace_back(p, n);
    p += n + 1;
  }
  return out->size() == count;
}

// Writes *ok only on failure, so the caller must set it to true first.
uint32_t textureOf(const NAME_TEXTURES& t, uint32_t number, bool* ok) {
  if (number >= t.handle.size()) {
    *ok = false;
    return 0;
  }
  return t.handle[number];
}

// Texture handles and alpha marks of every triangle of a level.
bool markTriangles(GE_OBJECT_DATA* d, const NAME_TEXTURES& t, const char* caller) {
  for (uint32_t i = 0; i < d->triangleCount; ++i) {
    GE_TRIANGLE& tri = d->triangles[i];
    bool ok = true;
    const uint32_t handle = textureOf(t, tri.textureNumber, &ok);
    if (!ok) {
      LOG_ERROR(caller, ": texture number out of range", nullptr);
      return false;
    }
    // An assignment, not an OR: a triangle with an alpha texture keeps no opaque, window or dirt
    // bit. Without alpha the flags stay as loaded.
    if (t.alpha[tri.textureNumber]) tri.flags = GE_TRI_ALPHA;
    tri.texture = handle;
  }
  return true;
}

bool markSprites(GE_OBJECT_DATA* d, const NAME_TEXTURES& t) {
  for (uint32_t i = 0; i < d->spriteCount; ++i) {
    GE_SPRITE& s = d->sprites[i];
    bool ok = true;
    const uint32_t handle = textureOf(t, s.textureNumber, &ok);
    if (!ok) {
      LOG_ERROR("ge_WorldCreateTextures: texture number out of range", nullptr, nullptr);
      return false;
    }
    // Unlike a triangle's flags, a sprite's are rewritten in both cases, so an old alpha bit does
    // not survive a reload.
    s.flags = t.alpha[s.textureNumber] ? uint32_t(GE_TRI_ALPHA) : 0u;
    s.texture = handle;
  }
  return true;
}

// The slot of a handle in a table: its entry, else an entry a per-owner
// free cleared, else the next new entry. 0 with *full when no entry is left.
bool slotOf(GE_TEXTURE_TABLE* table, uint32_t handle, uint32_t* slot) {
  // Starts at 0, so handle 0 finds the reserved first entry and an untextured triangle gets slot
  // 0.
  for (uint32_t i = 0; i < table->count; ++i)
    if (table->handles[i] == handle) {
      *slot = i;
      return true;
    }
  // Starts at 1, since entry 0 is zero by design and must not be given away. Reusing a cleared
  // entry leaves the slot numbers already stored in triangles and sprites as they are.
  for (uint32_t i = 1; i < table->count; ++i)
    if (table->handles[i] == 0) {
      table->handles[i] = handle;
      *slot = i;
      return true;
    }
  if (table->count >= table->capacity) return false;
  table->handles[table->count] = handle;
  *slot = table->count++;
  return true;
}

// Slot of every triangle of a level in the table; false when it is full.
// A table that has just filled up fails after giving the last slot.
bool slotTriangles(GE_OBJECT_DATA* d, GE_TEXTURE_TABLE* table, bool warn) {
  for (uint32_t i = 0; i < d->triangleCount; ++i) {
    uint32_t slot = 0;
    const bool stored = slotOf(table, d->triangles[i].texture, &slot);
    // Triangles hold the slot in 16 bits, so the table's capacity must not exceed 65536.
    if (stored) d->triangles[i].textureSlot = static_cast<uint16_t>(slot);
    // With capacity 4 and count 1, the third new handle takes slot 3, is stored, and still ends
    // the call with false. A table that is already full fails even for a handle it holds.
    if (!stored || table->count >= table->capacity) {
      if (warn) LOG_WARNING("ge_InitObject: Too Many Textures.", nullptr, nullptr);
      return false;
    }
  }
  return true;
}

// Same rules as slotTriangles, but silent and with a 32-bit slot.
bool slotSprites(GE_OBJECT_DATA* d, GE_TEXTURE_TABLE* table) {
  for (uint32_t i = 0; i < d->spriteCount; ++i) {
    uint32_t slot = 0;
    const bool stored = slotOf(table, d->sprites[i].texture, &slot);
    if (stored) d->sprites[i].textureSlot = slot;
    if (!stored || table->count >= table->capacity) return false;
  }
  return true;
}

// "cars" and "a.tga" give "cars\a.tga". A null or empty directory gives the bare name, with no
// leading backslash.
std::string joinPath(const char* directory, const std::string& name) {
  std::string path = directory ? directory : "";
  if (!path.empty() && path.back() != '\\') path += '\\';
  return path + name;
}

// Makes the texture of one name from its image, which it frees.
bool makeTexture(Image* image, const char* cacheName, float scale, uint32_t* handle) {
  // The image is freed whether or not the texture was made, so the caller must not use it
  // afterwards.
  const uint32_t made = ge_CreateTexture(handle, image, cacheName, ge_Settings.paletted, ge_Settings.highDetail,
                                         GE_ROUND_DOWN, scale);
  image_Free(image);
  return made != 0;
}

// Gathers the handles of all names first and marks the triangles only when none has failed. A
// level without names succeeds with its triangles unchanged.
uint32_t objectLevelTextures(ZPK310_PakFileHandler* package, GE_OBJECT_DATA* d, const char* directory,
                             float scale) {
  if (!d->textureNameCount || !d->textureNames) return 1;
  NAME_TEXTURES t;
  std::vector<std::string> names;
  t.handle.assign(d->textureNameCount + 1, 0);
  t.alpha.assign(d->textureNameCount + 1, 0);
  if (!splitNames(d->textureNames, d->textureNameBytes, d->textureNameCount, &names)) {
    LOG_ERROR("ge_ObjectCreateTextures: texture names missing", nullptr, nullptr);
    return 0;
  }
  for (uint32_t k = 1; k <= d->textureNameCount; ++k) {
    const std::string path = joinPath(directory, names[k - 1]);
    // The full path is the cache name, so a texture used by several levels or objects is read from
    // the package once.
    uint32_t h = drender_FindTexture(path.c_str());
    if (!h) {
      Image* image = tga_Load(package, path.c_str(), nullptr);
      if (!image) return 0;
      if (!makeTexture(image, path.c_str(), scale, &h)) return 0;
    } else {
      uint32_t again = 0;  // records this holder with the texture
      drender_CreateTexture(&again, nullptr, path.c_str());
    }
    t.handle[k] = h;
    // Reading the group back from drender gives the alpha mark for a cached texture too, where no
    // image was examined.
    t.alpha[k] = drender_GetTextureGroup(h);
  }
  return markTriangles(d, t, "ge_ObjectCreateTextures") ? 1 : 0;
}

uint32_t objectTextures(ZPK310_PakFileHandler* package, GE_OBJECT* o, const char* directory, float scale) {
  for (GE_OBJECT_DATA* d = o->lods; d; d = d->next)
    if (!objectLevelTextures(package, d, directory, scale)) return 0;
  return 1;
}

// The 64 x 64 shadow: black, alpha rising over the first 16 rows.
void makeShadowTexture() {
  Image image{};
  image.format = IMAGE_ARGB4444;
  image.ulWidth = image.ulHeight = 64;
  // 64 texels of 2 bytes.
  image.pitch = 128;
  // The pixels belong to this vector, so the image must not go to image_Free.
  std::vector<uint8_t> pixels(size_t(image.pitch) * image.ulHeight);
  image.pixels = pixels.data();
  for (uint32_t y = 0; y < 64; ++y) {
    uint32_t a = 15;
    if (y < 16) {
      // Worked rows: 0 to 2 give alpha 0, row 8 gives v = 0.375 and 15 * (1 - 0.625 * 0.625) =
      // 9.1, so 9, and row 15 gives 14. From row 16 on it is 15.
      float v = float(y) / 16.0f - 0.125f;
      if (v < 0.0f) v = 0.0f;
      a = static_cast<uint32_t>(15.0f * (1.0f - (1.0f - v) * (1.0f - v)));
    }
    // Moves the alpha to the top four bits: 15 becomes 0xF000. The colour bits stay 0, which is
    // black.
    const uint16_t pixel = static_cast<uint16_t>(a * 4096);
    for (uint32_t x = 0; x < 64; ++x) std::memcpy(&pixels[size_t(y) * image.pitch + x * 2], &pixel, 2);
  }
  // The old shadow goes first: nothing else holds it.
  if (g_shadowTexture) drender_ReleaseTexture(g_shadowTexture);
  // Starts at 0, so if no handle is written the frame is left without a shadow and not with the
  // released one.
  uint32_t shadow = 0;
  drender_CreateTexture(&shadow, &image, nullptr);
  setShadowTexture(shadow);
}

}  // namespace

// Returns the scale for texture sides, at most the given setting. It also sets the mip-level limit
// in drender, so call it before the textures are made.
float ge_TextureMemoryScale(float setting, const char* caller) {
  const uint32_t filter = gd_Get3DFilterMode();
  drender_SetMaxMipLevels(filter == 1 || filter == 2 || filter == 4 || filter == 5 ? 12 : 0);
  uint32_t memory = 0;
  // With the memory size unknown, the setting is used as it is.
  if (!drender_GetTextureMemory(&memory)) return setting;
  const uint32_t detail = ge_Settings.highDetail ? 1 : 0;
  // Taken in double, so that less memory than the reserve gives a negative number and does not
  // wrap round.
  const double spare = double(memory) - GE_TEXTURE_RESERVE[detail];
  if (spare < GE_TEXTURE_SPARE_WARNING) {
    // The textures are made smaller; the load goes on.
    std::string message = std::string(caller) + ": Not enough videomemory.";
    LOG_WARNING(message.c_str(), nullptr, nullptr);
  }
  // Memory grows with the square of the side, hence the root: a quarter of the estimate gives
  // sides of 0.5. Nothing to spare gives 0, which ge_TextureSize turns into the smallest sides the
  // device rules allow.
  double factor = spare < 0.0 ? 0.0 : std::sqrt(spare / GE_TEXTURE_ESTIMATE[detail]);
  if (factor > 1.0) factor = 1.0;
  return setting < float(factor) ? setting : float(factor);
}

uint32_t ge_ObjectLoadTextures(ZPK310_PakFileHandler* package, GE_HANDLE object, const char* directory) {
  if (!package) return nullPointer();
  GE_OBJECT* o = ge_ObjectValid(object);
  if (!o) return 0;
  // Handles first, slots second: ge_InitObject looks up each slot by the handle stored here.
  if (!ge_ObjectCreateTextures(package, o, directory)) return 0;
  return ge_InitObject(o);
}

// One scale, measured before the first texture is made, serves the object and its direct children,
// so they are reduced alike. Children of children are not visited.
uint32_t ge_ObjectCreateTextures(ZPK310_PakFileHandler* package, GE_OBJECT* object, const char* directory) {
  if (!object || !package) return nullPointer();
  const float scale = ge_TextureMemoryScale(ge_Settings.objectTextureScale, "ge_ObjectCreateTextures");
  if (!objectTextures(package, object, directory, scale)) return 0;
  for (GE_OBJECT* child = object->firstChild; child; child = child->next)
    if (!objectTextures(package, child, directory, scale)) return 0;
  return 1;
}

uint32_t ge_InitObject(GE_OBJECT* object) {
  if (!object) return 0;
  GE_OBJECT_DATA* d = object->lods;
  if (!d) {
    LOG_WARNING("ge_InitObject: pObject->pObjectData==NULL", nullptr, nullptr);
    return 0;
  }
  if (!d->triangles) {
    LOG_WARNING("ge_InitObject: pObject->pObjectData->pTriangles==NULL.", nullptr, nullptr);
    return 0;
  }
  if (!ge_State.objectTextures.handles || !ge_State.worldTextures.handles) return 0;
  // An object's triangles take slots in the object table, but its sprites take theirs in the world
  // table. Both tables must therefore exist before this call.
  if (!slotTriangles(d, &ge_State.objectTextures, true)) return 0;
  if (!slotSprites(d, &ge_State.worldTextures)) return 0;
  return 1;
}

uint32_t ge_WorldLoadTextures(ZPK310_PakFileHandler* package, GE_HANDLE world, const char* directory) {
  if (!package) return nullPointer();
  GE_WORLD* w = ge_WorldFromHandle(world);
  // Light number 0 makes the folder "00" the first place searched.
  if (!w || !ge_WorldCreateTextures(package, w, directory, 0)) {
    LOG_CALLED_BY();
    return 0;
  }
  return ge_InitWorld(w);
}

// Loads all textures of the grid's name list, then marks the geometry of each cell, and makes the
// shadow texture last, when nothing before it has failed.
uint32_t ge_WorldCreateTextures(ZPK310_PakFileHandler* package, GE_WORLD* world, const char* directory,
                                uint32_t light) {
  if (!package || !world || !world->grid || !world->grid->cells) return nullPointer();
  GE_GRID* g = world->grid;
  if (!g->textureNameCount || !g->textureNames) return 1;
  const float scale = ge_TextureMemoryScale(ge_Settings.worldTextureScale, "ge_ObjectCreateTextures");
  NAME_TEXTURES t;
  t.handle.assign(g->textureNameCount + 1, 0);
  t.alpha.assign(g->textureNameCount + 1, 0);
  std::vector<std::string> names;
  if (!splitNames(g->textureNames, g->textureNameBytes, g->textureNameCount, &names)) {
    LOG_ERROR("ge_WorldCreateTextures: texture names missing", nullptr, nullptr);
    return 0;
  }
  const std::string dir = directory ? directory : "";
  for (uint32_t k = 1; k <= g->textureNameCount; ++k) {
    const std::string& name = names[k - 1];
    // The cache name is the bare name, without directory or light number. A texture that is
    // already loaded is kept as it is, even if this call asks for another light.
    uint32_t h = drender_FindTexture(name.c_str());
    if (!h) {
      char variant[8];
      // Light 3 gives "03", and the path becomes directory\03\name.
      std::snprintf(variant, sizeof variant, "%02u", light);
      const std::string own = dir + "\\" + variant + "\\" + name;
      Image* image = nullptr;
      uint32_t size = 0;
      // The file for this light is optional. GetFileSize returning 0 counts as found; if it is not
      // found or does not load, the common file in the directory is tried, and only that failure
      // ends the load.
      if (package->GetFileSize(own.c_str(), &size, 0) == 0) image = tga_Load(package, own.c_str(), nullptr);
      if (!image) image = tga_Load(package, (dir + "\\" + name).c_str(), nullptr);
      if (!image) {
        LOG_CALLED_BY();
        return 0;
      }
      if (!makeTexture(image, name.c_str(), scale, &h)) return 0;
    } else {
      uint32_t again = 0;  // records this holder with the texture
      drender_CreateTexture(&again, nullptr, name.c_str());
    }
    t.handle[k] = h;
    t.alpha[k] = drender_GetTextureGroup(h);
  }
  // Multiplied in 64 bits: 65536 x 65536 cells would be 0 in 32.
  const uint64_t cells = uint64_t(g->cellsX) * g->cellsZ;
  for (uint64_t c = 0; c < cells; ++c)
    for (GE_OBJECT* o = g->cells[c].geometry; o; o = o->next) {
      // An object without levels is passed over; for the others the first level is marked.
      if (!o->lods) continue;
      if (!markTriangles(o->lods, t, "ge_WorldCreateTextures") || !markSprites(o->lods, t)) return 0;
    }
  makeShadowTexture();
  return 1;
}

// Needs the handles set by ge_WorldCreateTextures. Triangles and sprites share the world table, so
// equal handles get equal slots across all cells. On failure the slots given so far remain.
uint32_t ge_InitWorld(GE_WORLD* world) {
  if (!world || !world->grid || !world->grid->cells) return 0;
  GE_GRID* g = world->grid;
  const uint64_t cells = uint64_t(g->cellsX) * g->cellsZ;
  if (!cells || !ge_State.worldTextures.handles) return 0;
  for (uint64_t c = 0; c < cells; ++c)
    for (GE_OBJECT* o = g->cells[c].geometry; o; o = o->next) {
      if (!o->lods) continue;
      if (!slotTriangles(o->lods, &ge_State.worldTextures, false)) return 0;
      if (!slotSprites(o->lods, &ge_State.worldTextures)) return 0;
    }
  return 1;
}

void ge_TexturesReset() {
  for (GE_TEXTURE_TABLE* table : {&ge_State.worldTextures, &ge_State.objectTextures}) {
    if (table->handles) std::memset(table->handles, 0, size_t(table->capacity) * 4);
    // Entry 0 stays reserved for "no texture", so an empty table has count 1.
    table->count = 1;
  }
  drender_ReleaseAllTextures();
  // The shadow went with all the other textures, so its handle must not be kept.
  setShadowTexture(0);
}

// Releases the textures in the tables one by one, over the full capacity and not just up to count.
// The shadow texture is in neither table and needs ge_ShadowTextureRelease.
void ge_TexturesFree() {
  for (GE_TEXTURE_TABLE* table : {&ge_State.worldTextures, &ge_State.objectTextures}) {
    if (!table->handles) continue;
    for (uint32_t i = 0; i < table->capacity; ++i) {
      drender_ReleaseTexture(table->handles[i]);
      table->handles[i] = 0;
    }
    table->count = 1;
  }
}

// Clears the table entries of textures that are gone, found by asking drender about each handle.
// One that still exists after the release keeps its entry. The count is not lowered and nothing
// moves up, because the remaining geometry holds slot numbers; slotOf fills the gaps later.
uint32_t ge_TexturesFreeOwner(uint32_t owner) {
  const uint32_t released = drender_ReleaseTexturesOfOwner(owner);
  // Nothing was released, so no entry can have become stale here.
  if (!released) return 0;
  for (GE_TEXTURE_TABLE* table : {&ge_State.worldTextures, &ge_State.objectTextures}) {
    if (!table->handles) continue;
    for (uint32_t i = 1; i < table->count; ++i)
      if (table->handles[i] && !drender_GetTextureInfo(table->handles[i], nullptr, nullptr, nullptr))
        table->handles[i] = 0;
  }
  return released;
}

uint32_t ge_GetShadowTexture() { return g_shadowTexture; }

// Can be called again without harm, since the handle is 0 after the first call.
void ge_ShadowTextureRelease() {
  if (g_shadowTexture) drender_ReleaseTexture(g_shadowTexture);
  setShadowTexture(0);
}
