// Builds a level of detail from arbitrary bytes (counts, vertices, normals,
// planes, triangles with their indexes, flags and texture slots), hands it
// to the engine as an object level and as a world segment, and, when the
// engine accepts it, draws frames of it from a camera, object frame and
// shadow polygon also taken from the input.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "PC/Source/3DEngine/GeoEngine/GeoEngine.h"
#include "PC/Source/3DEngine/GeoPipeline/GeoPipeline.h"

namespace {

// A cursor over the input that never fails: reads past the end give zeros while at keeps growing,
// so even an empty input runs the whole sequence below. The order of the reads decides which byte
// feeds which value, so a read added in the middle changes what saved inputs mean.
struct Reader {
  const uint8_t* data;
  size_t size, at;
  void Bytes(void* out, size_t n) {
    std::memset(out, 0, n);
    // The test comes first because size - at would wrap once at has passed size. With size 10, at
    // 8 and n 4, two bytes are copied, two stay zero and at becomes 12.
    if (at < size) std::memcpy(out, data + at, n < size - at ? n : size - at);
    at += n;
  }
  // Takes any bit pattern, so NaN, infinities and denormals reach the engine too.
  float Float() {
    float f;
    Bytes(&f, 4);
    return f;
  }
  uint8_t Byte() {
    uint8_t b;
    Bytes(&b, 1);
    return b;
  }
};

// Makes up to 47 vertices, 47 normals and 23 triangles, and each count may be zero. The indexes
// inside the triangles are not limited to these counts: it is for the engine to accept or refuse
// the level.
GE_OBJECT_DATA* Level(Reader* r) {
  const uint32_t vertices = r->Byte() % 48, normals = r->Byte() % 48, triangles = r->Byte() % 24;
  GE_OBJECT_DATA* d = ge_ObjectDataAlloc(vertices, normals, triangles, r->Byte() % 3);
  if (!d) return nullptr;
  r->Bytes(d->vertices, vertices * 12u);
  r->Bytes(d->normals, normals * 12u);
  r->Bytes(d->planes, triangles * 16u);
  for (uint32_t t = 0; t < triangles; ++t) r->Bytes(&d->triangles[t], sizeof(GE_TRIANGLE));
  for (uint32_t s = 0; s < d->spriteCount; ++s) {
    GE_SPRITE& sp = d->sprites[s];
    GE_SPRITE* next = sp.next;
    // Only the bytes before next come from the input, since a pointer made of input bytes could
    // not be followed.
    r->Bytes(&sp, offsetof(GE_SPRITE, next));
    sp.next = next;
  }
  return d;
}

void Frame(Reader* r, GE_HANDLE camera) {
  GE_MATRIX* m = ge_CameraGetMatrix(camera);
  r->Bytes(m, sizeof *m);
  ge_CameraSetFOV(camera, r->Float());
  ge_CameraSetNearPlane(camera, r->Float());
  ge_CameraSetFarPlane(camera, r->Float());
  ge_SetFogStart(r->Float());
  ge_SetFadeStart(r->Float());
  ge_SetRenderFlag2(r->Byte() & 1);
  // When the setup fails, the 769 bytes of points and count stay unread, and the next frame starts
  // with them.
  if (ge_FrameSetup()) {
    float points[64 * 3];
    r->Bytes(points, sizeof points);
    gp_DrawQueuedPolygon(points, r->Byte());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The engine is started once per process and kept for all inputs.
  static bool started = ge_Init() != 0;
  if (!started) return 0;
  Reader r{data, size, 0};
  GE_HANDLE camera = 0, world = 0, object = 0, child = 0, light = 0;
  ge_CameraCreate(&camera);
  ge_CameraSelect(camera);
  ge_WorldCreate(&world);
  ge_WorldSelect(world);
  GE_WORLD* w = ge_WorldFromHandle(world);
  const float origin[3] = {r.Float(), 0.0f, r.Float()};
  ge_WorldCreateGrid(w, 1 + r.Byte() % 4, 1 + r.Byte() % 4, r.Float(), r.Float(), origin);
  ge_LightCreate(&light, (r.Byte() & 1) ? GE_LIGHT_SPOT : GE_LIGHT_POINT);
  ge_LightSetPosition(light, r.Float(), r.Float(), r.Float());
  ge_LightSetRange(light, r.Float());
  ge_LightSetDirection(light, r.Float(), r.Float(), r.Float());
  ge_LightSetColour(light, r.Float(), r.Float(), r.Float());
  // Relies on the ge_WorldSelect above having made this world the current one.
  ge_LightPutCurrentWorld(light);

  GE_OBJECT_DATA* level = Level(&r);
  if (level) {
    ge_ObjectCreate(&object);
    ge_ObjectCreate(&child);
    GE_OBJECT* o = ge_ObjectValid(object);
    if (ge_ObjectAddLOD(o, level, 1.0f)) {
      r.Bytes(&o->matrix, sizeof o->matrix);
      o->radius = r.Float();
      o->kind |= (r.Byte() & 1) ? GE_KIND_FRONT : 0;
      // The mask lets the input set nothing but GE_OBJECT_ENVROUTE; flags already set stay.
      o->flags |= r.Byte() & GE_OBJECT_ENVROUTE;
      ge_ObjectSetAlpha(object, r.Float());
      ge_ObjectSetScale(object, r.Float());
      ge_ObjectSetDamageMask(object, r.Byte());
      ge_ObjectCalcEnvMap(object);
      if (r.Byte() & 1) ge_ObjectCalcPlanes(object);
      GE_OBJECT* c = ge_ObjectValid(child);
      // The same level also serves the child, which is then both attached to the object and used
      // as the sky.
      ge_ObjectAddLOD(c, level, 2.0f);
      c->radius = r.Float();
      ge_ObjectAttach(object, child);
      ge_ObjectPutWorld(object, world);
      ge_SetSkyObject(child);
    }
    const float centre[3] = {r.Float(), r.Float(), r.Float()};
    // The world takes the level when it accepts it.
    if (!ge_WorldAddSegment(w, r.Byte() % 4, r.Byte() % 4, level, r.Float(), centre))
      ge_ObjectDataFree(level);
  }
  // Frames are drawn even without an accepted level.
  for (int i = 0; i < 3; ++i) Frame(&r, camera);

  // The engine outlives this call, so the input's objects are deleted before the next one.
  ge_ObjectDelete(&object);
  ge_ObjectDelete(&child);
  ge_LightDelete(&light);
  ge_WorldDelete(&world);
  ge_CameraDelete(&camera);
  return 0;
}
