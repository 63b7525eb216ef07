// Objects and worlds from packages.
#include "PC/Source/3DEngine/GeoEngine/PI_Package.h"

#include <cstdio>
#include <cstring>

#include "PC/Source/3DEngine/GeoEngine/GE_GeoFile.h"
#include "PC/Source/3DEngine/GeoEngine/GE_Textures.h"
#include "PC/Source/3DEngine/GeoEngine/GeoEngine.h"
#include "PC/Source/3DEngine/GeoEngine/PI_PackageTable.h"
#include "PC/Source/Basic/ZPK310_PakFileHandler.h"
#include "PC/Source/Main/main_Files.h"
#include "Source/g_Log.h"

namespace {

// Texture folders of object packages and of track world packages.
const char* const kObjectTextures = "textures";
const char* const kWorldTextures = "Textures";

// Logs a trace line and yields 0, so a failing loader can log and fail in one step.
uint32_t CalledBy() {
  log_Report(nullptr, "Called by module ->", nullptr, nullptr, __LINE__, __FILE__);
  return 0;
}

// A package file loaded whole, released with the package's FreeFile.
struct PACKAGE_FILE {
  // Borrowed, not owned: the destructor calls FreeFile on it, so the handler must outlive this
  // object.
  ZPK310_PakFileHandler* pack;
  void* data = nullptr;
  uint32_t size = 0;
  PACKAGE_FILE(ZPK310_PakFileHandler* p, const char* name) : pack(p) { data = p->LoadFile(name, &size); }
  ~PACKAGE_FILE() {
    if (data) pack->FreeFile(data);
  }
  // A copy would make two destructors free the same buffer.
  PACKAGE_FILE(const PACKAGE_FILE&) = delete;
  PACKAGE_FILE& operator=(const PACKAGE_FILE&) = delete;
};

uint32_t Fail(const char* message, const char* name, GE_HANDLE* made) {
  LOG_ERROR(message, name, nullptr);
  ge_ObjectDelete(made);
  return 0;
}

// The composite table's entries 1.. as one object with levels of detail
// and child parts with theirs.
uint32_t LoadComposite(ZPK310_PakFileHandler* pack, const uint8_t* table, uint32_t count,
                       const char* headName, GE_HANDLE* out) {
  // result is the root and part the child being filled. For the entries object a, object b, frame,
  // object c, object d: a becomes the root, b a level of detail of a, c a part attached to a, and
  // d a level of detail of c.
  GE_HANDLE result = 0, part = 0;
  bool framed = false;
  PTOC_ENTRY frame{};
  for (uint32_t i = 1; i < count; ++i) {
    const PTOC_ENTRY e = pi_TableEntry(table, i);
    if (e.kind == PTOC_FRAME) {
      // A part needs an object to hang from.
      if (!result) return Fail("Error loading object : ", headName, &result);
      frame = e;
      // This is never reset, so after the first frame no later object entry can become a level of
      // the root.
      framed = true;
      // Clearing part makes the next object entry start a new child instead of adding a level to
      // the previous one. Of two frames in a row, the second simply replaces the first.
      part = 0;
      continue;
    }
    if (e.kind != PTOC_OBJECT) continue;
    GE_HANDLE temp = 0;
    if (!ge_ObjectLoadPackage(pack, &temp, e.name)) return Fail("Error loading object : ", headName, &result);
    // Textures are loaded while temp still stands alone, so a failure here must delete temp as
    // well as the root.
    if (!ge_ObjectLoadTextures(pack, temp, kObjectTextures)) {
      ge_ObjectDelete(&temp);
      return Fail("Error loading textures for object : ", headName, &result);
    }
    GE_HANDLE* target = framed ? &part : &result;
    if (!*target) {
      *target = temp;
      // The packed entry's vectors, copied out to aligned ones.
      float forward[3], up[3], position[3];
      std::memcpy(forward, frame.frame.forward, sizeof forward);
      std::memcpy(up, frame.frame.up, sizeof up);
      std::memcpy(position, frame.frame.position, sizeof position);
      if (framed && (!ge_ObjectAttach(result, part) || !ge_ObjectSetFrame(part, forward, up, position))) {
        ge_ObjectDelete(&temp);
        return Fail("Error loading object : ", headName, &result);
      }
    } else if (!ge_ObjectAddLODObject(*target, &temp, e.distance)) {
      ge_ObjectDelete(&temp);
      ge_ObjectDelete(&result);
      return CalledBy();
    }
  }
  *out = result;
  return 1;
}

}  // namespace

// Creates an empty object first and then fills it from the file, so a file that is missing or does
// not parse means deleting the object again. *out is written only at the end; pi_LoadObject and
// LoadComposite pass in a handle already set to 0.
uint32_t ge_ObjectLoadPackage(ZPK310_PakFileHandler* pack, GE_HANDLE* out, const char* name) {
  if (!pack || !out || !name) {
    LOG_ERROR("NULL pointer passed to function", nullptr, nullptr);
    return 0;
  }
  GE_HANDLE h = 0;
  if (!ge_ObjectCreate(&h)) return 0;
  GE_OBJECT* o = ge_ObjectValid(h);
  if (!o) return 0;
  PACKAGE_FILE file(pack, name);
  if (!file.data) {
    ge_ObjectDelete(&h);
    LOG_ERROR("ge_ObjectLoad: ZPK310::Load() FAILED!", name, nullptr);
    return 0;
  }
  // The buffer is freed when file goes out of scope at return, so the loaded object must not
  // depend on it afterwards.
  if (!ge_ObjectLoad(o, file.data, file.size)) {
    ge_ObjectDelete(&h);
    return 0;
  }
  *out = h;
  return 1;
}

uint32_t ge_WorldLoadPackage(ZPK310_PakFileHandler* pack, GE_HANDLE* out, const char* name) {
  if (!pack || !out || !name) {
    LOG_ERROR("NULL pointer passed to function", nullptr, nullptr);
    return 0;
  }
  GE_HANDLE h = 0;
  GE_WORLD* w = nullptr;
  if (!ge_WorldCreate(&h) || !ge_WorldGetPointer(&w, h) || !w) return CalledBy();
  PACKAGE_FILE file(pack, name);
  // A file that did not load is caught before ge_WorldLoad would be given its null pointer.
  if (!file.data || !ge_WorldLoad(w, file.data, file.size)) {
    ge_WorldDelete(&h);
    return CalledBy();
  }
  *out = h;
  return 1;
}

uint32_t pi_LoadObject(const char* path, const char* message, GE_HANDLE* out) {
  if (!out) return 0;
  *out = 0;
  // Declared before toc, so it is destroyed after it and toc's destructor can still free through
  // it.
  ZPK310_PakFileHandler pack;
  if (!path || !pack_OpenWithRoot(&pack, path)) return CalledBy();
  PACKAGE_FILE toc(&pack, "index.toc");
  if (!toc.data) return CalledBy();
  const auto* table = static_cast<const uint8_t*>(toc.data);
  uint32_t count = 0;
  // Indexed by PTOC_FAULT, so the order must follow that enum: PTOC_SIZE_ERROR is 2 and picks the
  // size message. Slot 0 is the sound case, which is not logged.
  static const char* const kFaults[] = {nullptr, "index.toc is corrupt in package (header error): ",
                                        "index.toc is corrupt in package (size error): ",
                                        "index.toc is corrupt in package (crc error): "};
  if (const PTOC_FAULT f = pi_CheckTable(table, toc.size, &count)) {
    LOG_ERROR(kFaults[f], path, message);
    return 0;
  }
  // Entry 0 exists because pi_CheckTable rejects a count of 0.
  const PTOC_ENTRY head = pi_TableEntry(table, 0);
  switch (head.kind) {
    case PTOC_SINGLE:
      if (!ge_ObjectLoadPackage(&pack, out, head.name)) {
        LOG_ERROR("Error loading object : ", head.name, nullptr);
        return 0;
      }
      if (!ge_ObjectLoadTextures(&pack, *out, kObjectTextures)) {
        // The loader has already stored the handle in *out, so it is deleted there and then
        // cleared, or the caller would be left with a dead handle.
        ge_ObjectDelete(out);
        *out = 0;
        LOG_ERROR("Error loading textures for object : ", head.name, nullptr);
        return 0;
      }
      return 1;
    case PTOC_WORLD:
      if (!ge_WorldLoadPackage(&pack, out, head.name)) {
        LOG_ERROR("Error loading world for object : ", head.name, nullptr);
        return 0;
      }
      if (!ge_WorldLoadTextures(&pack, *out, kObjectTextures)) {
        ge_WorldDelete(out);
        *out = 0;
        LOG_ERROR("Error creating textures for world object : ", head.name, nullptr);
        return 0;
      }
      return 1;
    case PTOC_COMPOSITE:
      return LoadComposite(&pack, table, count, head.name, out);
    default:
      return 1;
  }
}

// Loads the base variant whole, patches it in memory for lights 2 to 4, and only then parses it,
// so one ge_WorldLoad call serves all four lights.
uint32_t pi_LoadWorld(const char* path, uint32_t light, GE_HANDLE* out) {
  if (!out) return 0;
  *out = 0;
  if (light == 0 || light > 4) {
    LOG_ERROR("pi_LoadWorld, ulLight must be [1,4]", nullptr, nullptr);
    return 0;
  }
  ZPK310_PakFileHandler pack;
  if (!path || !pack_OpenWithRoot(&pack, path)) return CalledBy();
  PACKAGE_FILE base(&pack, "01.XW");
  if (!base.data) return CalledBy();
  if (light > 1) {
    char name[16];
    std::snprintf(name, sizeof name, "%02u.XW", light);
    PACKAGE_FILE delta(&pack, name);
    if (!delta.data) return CalledBy();
    // The delta is decoded over the base in place. It has to account for all base.size bytes,
    // since a shorter one would leave the tail with the data of light 1.
    const uint64_t covered = ge_RLE8Decode(static_cast<uint8_t*>(base.data), base.size,
                                           static_cast<const uint8_t*>(delta.data), delta.size);
    if (covered == 0) {
      LOG_ERROR("RLE8 decompression failed", nullptr, nullptr);
      return 0;
    }
    if (covered != base.size) {
      LOG_ERROR("RLE8 decompression failed, size mismatch", nullptr, nullptr);
      return 0;
    }
  }
  GE_HANDLE h = 0;
  GE_WORLD* w = nullptr;
  if (!ge_WorldCreate(&h) || !ge_WorldGetPointer(&w, h) || !w) return CalledBy();
  if (!ge_WorldLoad(w, base.data, base.size)) {
    ge_WorldDelete(&h);
    return CalledBy();
  }
  if (!ge_WorldCreateTextures(&pack, w, kWorldTextures, light) || !ge_InitWorld(w)) {
    ge_WorldDelete(&h);
    return CalledBy();
  }
  *out = h;
  return 1;
}
