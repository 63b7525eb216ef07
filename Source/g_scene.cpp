// Scene reading and evaluation. The reader walks the whole chain of the
// file once, checking every offset, count and size against the file before
// anything is copied; keys are copied into one block so the key tracks
// never point into the caller's image.
#include "Source/g_scene.h"

#include <cmath>
#include <cstring>

#include "Source/g_Log.h"
#include "Source/g_Memory.h"
#include "Source/g_scene_file.h"

namespace {

// Turns a scene file image into one allocated block, then evaluates its key tracks into matrices
// while the caller walks the records. Loading makes two passes: the first checks the records and
// sums their key floats, the second fills a block of exactly that size. After that a caller sets
// the time, starts the handle walk, which evaluates the root, and asks for matrices in walk order,
// because a child reads its parent's stored matrix. The walks by number and by handle share one
// iterator, so starting one abandons the other; lights have their own.
const float kIdentity[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
// Pi / 180: a key angle of 90 becomes about 1.5708 radians.
const float kDegrees = 0.017453292f;

class Reader {
 public:
  Reader(const uint8_t* image, uint32_t size) : image_(image), size_(size) {}
  // Subtracting from the size, instead of adding at and n, keeps huge values from wrapping. With a
  // size of 400, 24 bytes at 376 fit and 25 do not. The readers below check no bounds, so this
  // must come first.
  bool Fits(uint64_t at, uint64_t n) const { return at <= size_ && n <= size_ - at; }
  uint32_t U32(uint64_t at) const {
    // Copied bytewise because key sizes come from the file and may leave the next record at an
    // unaligned offset.
    uint32_t v;
    std::memcpy(&v, image_ + at, 4);
    return v;
  }
  float F32(uint64_t at) const {
    float v;
    std::memcpy(&v, image_ + at, 4);
    return v;
  }
  bool Floats(uint64_t at, uint32_t n, float* out) const {
    // The destination is written before the test, so after a failure it may hold values that are
    // not finite; callers then drop the whole scene.
    std::memcpy(out, image_ + at, size_t(n) * 4);
    for (uint32_t i = 0; i < n; ++i)
      if (!std::isfinite(out[i])) return false;
    return true;
  }
  const uint8_t* image_;
  uint32_t size_;
};

// A key track's head at `at` whose keys start at `keys` and may take up to
// `room` bytes. Its key bytes, or -1 when it does not fit.
int64_t TrackBytes(const Reader& r, uint64_t at, uint64_t keys, uint64_t room) {
  const uint32_t count = r.U32(at + SCENEFILE_T_KEY_COUNT);
  // A track without keys takes no bytes, and its other fields are not examined.
  if (count == 0) return 0;
  const uint32_t fpk = r.U32(at + SCENEFILE_T_FLOATS);
  if (fpk < SCENEFILE_POSE_FLOATS || fpk > SCENE_MAX_FLOATS) return -1;
  // The product is taken in 64 bits, so a huge key count cannot wrap to a small size. Ten keys of
  // 6 floats, timed and TCB, need 10 * (4 + 16 + 24) = 440 bytes.
  const uint64_t bytes = uint64_t(count) * scenefile_Stride(r.U32(at + SCENEFILE_T_FLAGS), fpk);
  if (bytes > room || !r.Fits(keys, bytes)) return -1;
  if (!std::isfinite(r.F32(at + SCENEFILE_T_END_TIME))) return -1;
  return int64_t(bytes);
}

// Decodes a checked track, its keys copied to *block (advanced).
bool TrackDecode(const Reader& r, uint64_t at, uint64_t keys, float** block, KEY_TRACK* t) {
  *t = KEY_TRACK{};
  t->keyCount = r.U32(at + SCENEFILE_T_KEY_COUNT);
  // The key pointers stay null here; evaluation returns before it would use them.
  if (t->keyCount == 0) {
    t->floatsPerKey = SCENEFILE_POSE_FLOATS;
    return true;
  }
  t->flags = r.U32(at + SCENEFILE_T_FLAGS);
  t->floatsPerKey = r.U32(at + SCENEFILE_T_FLOATS);
  t->endTime = r.F32(at + SCENEFILE_T_END_TIME);
  t->stride = scenefile_Stride(t->flags, t->floatsPerKey);
  // The stride is a sum of multiples of 4, so the division is exact.
  const uint32_t n = t->keyCount * (t->stride / 4);
  float* k = *block;
  if (!r.Floats(keys, n, k)) return false;
  *block += n;
  const bool timed = (t->flags & KEY_TRACK_TIMED) != 0;
  const bool tcb = (t->flags & KEY_TRACK_TCB) != 0;
  // All three pointers aim into the first key, and later keys follow at stride bytes. For a timed
  // TCB track they are k, k + 1 and k + 5; for a plain one all equal k, so the flags must be
  // consulted before times or tcb is used.
  t->times = k;
  t->tcb = reinterpret_cast<const KEY_TCB*>(k + (timed ? 1 : 0));
  t->values = k + (timed ? 1 : 0) + (tcb ? 4 : 0);
  return true;
}

// The result 0 lets a checking function return the report directly; scene_Init turns it into a
// null pointer with the comma operator.
int Refuse(const char* what) {
  LOG_ERROR("Scene file damaged: ", what, nullptr);
  return 0;
}

// Checks the chain of records: `count` records of `head` bytes from `first`,
// each with its key bytes at `keyBytesAt` and its track at `trackAt`.
// Sums the key floats; offsets of the records into offsets (may be null).
int Chain(const Reader& r, uint32_t count, uint32_t first, uint32_t head, uint32_t keyBytesAt, uint32_t trackAt,
          uint64_t* floats, uint32_t* offsets) {
  uint64_t at = first;
  for (uint32_t i = 0; i < count; ++i) {
    const uint64_t abs = SCENEFILE_HEAD_SIZE + at;
    // The head must be known to fit before its key size is read, and the key size before the track
    // is measured against it.
    if (!r.Fits(abs, head)) return Refuse("a record lies past the end");
    const uint32_t keyBytes = r.U32(abs + keyBytesAt);
    if (!r.Fits(abs + head, keyBytes)) return Refuse("key data past the end");
    if (TrackBytes(r, abs + trackAt, abs + head, keyBytes) < 0) return Refuse("a key track does not fit its data");
    *floats += uint64_t(TrackBytes(r, abs + trackAt, abs + head, keyBytes)) / 4;
    if (offsets) offsets[i] = uint32_t(at);
    // The step follows the record's own key size, which may exceed what its track uses. An object
    // at 4 with 440 key bytes puts the next one at 4 + 176 + 440 = 620.
    at += head + uint64_t(keyBytes);
  }
  return 1;
}

// The nine rotation floats come first and the position starts at index 9, the layout that each
// matrix here follows.
void MatrixFromRows(const float* rows3x3, const float* position, float* out) {
  std::memcpy(out, rows3x3, 36);
  std::memcpy(out + 9, position, 12);
}

}  // namespace

SCENE_ANIM* scene_Init(const void* image, uint32_t size) {
  const auto* bytes = static_cast<const uint8_t*>(image);
  // This size test covers every fixed offset in the head, so the reads of head fields below need
  // no check of their own.
  if (!bytes || size < SCENEFILE_HEAD_SIZE) {
    LOG_ERROR("This is not a kt scene, or it is an invalid version", nullptr, nullptr);
    return nullptr;
  }
  // The text and its terminating zero, any case.
  for (size_t i = 0; i < sizeof SCENEFILE_MAGIC; ++i) {
    const auto a = static_cast<unsigned char>(bytes[i]), b = static_cast<unsigned char>(SCENEFILE_MAGIC[i]);
    const auto la = (a >= 'A' && a <= 'Z') ? a + 32 : a, lb = (b >= 'A' && b <= 'Z') ? b + 32 : b;
    if (la != lb) {
      LOG_ERROR("This is not a kt scene, or it is an invalid version", nullptr, nullptr);
      return nullptr;
    }
  }
  const Reader r(bytes, size);
  uint64_t floats = 0;
  // The root has no key size of its own, so the whole file size is passed as room and the check
  // against the file's end sets the real limit.
  const int64_t rootBytes = TrackBytes(r, SCENEFILE_OFS_ROOT_TRACK, SCENEFILE_HEAD_SIZE, size);
  if (rootBytes < 0) return Refuse("the root's key track does not fit"), nullptr;
  floats += uint64_t(rootBytes) / 4;

  const uint32_t objectCount = r.U32(SCENEFILE_OFS_OBJECT_COUNT);
  const uint32_t lightCount = r.U32(SCENEFILE_OFS_LIGHT_COUNT);
  // Every record takes at least its head.
  if (uint64_t(objectCount) * SCENEFILE_OBJECT_SIZE > size || uint64_t(lightCount) * SCENEFILE_LIGHT_SIZE > size)
    return Refuse("more records than the file holds"), nullptr;
  // The length is only tested, then overwritten: the second read takes nine adjacent floats, with
  // far clip, fog start and fog end at 0 to 2, fog colour at 3 and clear colour at 6.
  float head[9];
  if (!r.Floats(SCENEFILE_OFS_LENGTH, 1, head) || !r.Floats(SCENEFILE_OFS_FAR_CLIP, 9, head))
    return Refuse("a value of the head is not a number"), nullptr;

  // One block: the scene, the records, the keys.
  auto* offsets = static_cast<uint32_t*>(mem_Alloc(nullptr, objectCount * 4 + 4, 4));
  // The record test above bounds objectCount by size / 176, so the multiplication by 4 cannot
  // wrap.
  if (!offsets) return nullptr;
  // Object offsets are kept because parents are named by them. Lights have no parents, so theirs
  // are simply stepped through again later.
  const int chained = Chain(r, objectCount, r.U32(SCENEFILE_OFS_OBJECT_FIRST), SCENEFILE_OBJECT_SIZE,
                            SCENEFILE_O_KEY_BYTES, SCENEFILE_O_TRACK, &floats, offsets) &&
                      Chain(r, lightCount, r.U32(SCENEFILE_OFS_LIGHT_FIRST), SCENEFILE_LIGHT_SIZE,
                            SCENEFILE_L_KEY_BYTES, SCENEFILE_L_TRACK, &floats, nullptr);
  if (!chained) {
    mem_Free(offsets);
    return nullptr;
  }
  const uint64_t keyBytes = floats * 4;
  // Each part starts on a multiple of 16: an end at 200 is rounded up to 208.
  const uint32_t objectsAt = uint32_t((sizeof(SCENE_ANIM) + 15) & ~size_t(15));
  const uint32_t lightsAt = uint32_t((objectsAt + uint64_t(objectCount) * sizeof(SCENE_OBJECT) + 15) & ~uint64_t(15));
  const uint64_t keysAt = (lightsAt + uint64_t(lightCount) * sizeof(SCENE_LIGHT) + 15) & ~uint64_t(15);
  // Tested in 64 bits before the total is narrowed to 32 for the allocation.
  if (keysAt + keyBytes > 0x7FFFFFFFu) {
    mem_Free(offsets);
    return Refuse("too large"), nullptr;
  }
  auto* block = static_cast<uint8_t*>(mem_Alloc(nullptr, uint32_t(keysAt + keyBytes), 16));
  if (!block) {
    mem_Free(offsets);
    return nullptr;
  }
  // Zeroing leaves both walks not started. The key area is skipped because the decoding below
  // fills it.
  std::memset(block, 0, size_t(keysAt));
  auto* s = reinterpret_cast<SCENE_ANIM*>(block);
  s->objects = reinterpret_cast<SCENE_OBJECT*>(block + objectsAt);
  s->lights = reinterpret_cast<SCENE_LIGHT*>(block + lightsAt);
  float* keys = reinterpret_cast<float*>(block + keysAt);

  s->rootFlag = r.U32(SCENEFILE_OFS_ROOT_FLAG);
  s->length = r.F32(SCENEFILE_OFS_LENGTH);
  s->time = 0.0f;
  s->farClip = r.F32(SCENEFILE_OFS_FAR_CLIP);
  s->fogStart = r.F32(SCENEFILE_OFS_FOG_START);
  s->fogEnd = r.F32(SCENEFILE_OFS_FOG_END);
  std::memcpy(s->fogColour, head + 3, 12);
  std::memcpy(s->clearColour, head + 6, 12);
  std::memcpy(s->base, kIdentity, 48);
  // Replaced by the file's root matrix below, which then stays in force when the root track has no
  // keys.
  std::memcpy(s->root, kIdentity, 48);
  s->objectCount = objectCount;
  s->lightCount = lightCount;

  const char* why = "a value is not a number";
  // From here each decoded track moves keys forward, in the order root, objects, lights, and
  // together they use the number of floats summed in the first pass.
  bool ok = TrackDecode(r, SCENEFILE_OFS_ROOT_TRACK, SCENEFILE_HEAD_SIZE, &keys, &s->rootTrack) &&
            r.Floats(SCENEFILE_OFS_ROOT_MATRIX, 12, s->root);
  for (uint32_t i = 0; ok && i < objectCount; ++i) {
    SCENE_OBJECT& o = s->objects[i];
    const uint64_t abs = SCENEFILE_HEAD_SIZE + uint64_t(offsets[i]);
    o.number = r.U32(abs + SCENEFILE_O_NUMBER);
    o.handle = SCENE_HANDLE_NONE;
    o.parent = -1;
    // Number 0 would end the walk by number early.
    if (o.number == 0) {
      why = "an object without a number";
      ok = false;
      break;
    }
    // The file names a parent by its record's offset after the head, with 0 for none; the scene
    // keeps an index instead. With objects at 4 and 620, a third object whose parent is 620 gets
    // index 1. An object cannot name itself, as only lower indices are searched.
    const uint32_t parent = r.U32(abs + SCENEFILE_O_PARENT);
    if (parent != 0) {
      // Parents are evaluated first: only an earlier object can be one.
      for (uint32_t k = 0; k < i; ++k)
        if (offsets[k] == parent) o.parent = int32_t(k);
      if (o.parent < 0) {
        why = "a parent that is not an earlier object";
        ok = false;
        break;
      }
    }
    ok = r.Floats(abs + SCENEFILE_O_MATRIX, 12, o.matrix) &&
         TrackDecode(r, abs + SCENEFILE_O_TRACK, abs + SCENEFILE_OBJECT_SIZE, &keys, &o.track);
  }
  uint64_t at = r.U32(SCENEFILE_OFS_LIGHT_FIRST);
  for (uint32_t i = 0; ok && i < lightCount; ++i) {
    SCENE_LIGHT& l = s->lights[i];
    const uint64_t abs = SCENEFILE_HEAD_SIZE + at;
    l.type = r.U32(abs + SCENEFILE_L_TYPE);
    l.handle = 0;
    ok = r.Floats(abs + SCENEFILE_L_LEVEL, 1, &l.level) && r.Floats(abs + SCENEFILE_L_MATRIX, 12, l.matrix) &&
         TrackDecode(r, abs + SCENEFILE_L_TRACK, abs + SCENEFILE_LIGHT_SIZE, &keys, &l.track);
    at += SCENEFILE_LIGHT_SIZE + uint64_t(r.U32(abs + SCENEFILE_L_KEY_BYTES));
  }
  // Freed before the result is tested, so success and failure both release it.
  mem_Free(offsets);
  if (!ok) {
    Refuse(why);
    mem_Free(block);
    return nullptr;
  }
  return s;
}

// Records and keys lie in the same block as the scene, so this one call releases them, and matrix
// pointers handed out earlier die with it.
void scene_Free(SCENE_ANIM* scene) { mem_Free(scene); }

float scene_LengthGet(const SCENE_ANIM* s) { return s->length; }
float scene_FarClipGet(const SCENE_ANIM* s) { return s->farClip; }
float scene_FogStartGet(const SCENE_ANIM* s) { return s->fogStart; }
float scene_FogEndGet(const SCENE_ANIM* s) { return s->fogEnd; }
void scene_FogColourGet(const SCENE_ANIM* s, float* r, float* g, float* b) {
  *r = s->fogColour[0];
  *g = s->fogColour[1];
  *b = s->fogColour[2];
}
void scene_ClearColourGet(const SCENE_ANIM* s, float* r, float* g, float* b) {
  *r = s->clearColour[0];
  *g = s->clearColour[1];
  *b = s->clearColour[2];
}

// A time that is not finite becomes 0. No matrix changes here: they follow at the next evaluation,
// so a new time needs a new handle walk.
int scene_TimeSet(SCENE_ANIM* s, float seconds) {
  s->time = std::isfinite(seconds) ? anim_FmodPositive(seconds, s->length) : 0.0f;
  return 1;
}
float scene_TimeGet(const SCENE_ANIM* s) { return s->time; }

namespace {

// First and next of a walk over count records: the index, or -1 at the end.
int64_t WalkFirst(SCENE_ITERATOR* w, uint32_t count) {
  // visited is one more than the current index while a walk runs, and 0 when there is no current
  // record, as after starting on an empty list.
  w->visited = 0;
  if (count == 0) return -1;
  w->current = 0;
  w->visited = 1;
  return 0;
}
int64_t WalkNext(SCENE_ITERATOR* w, uint32_t count) {
  // At the end nothing is changed, so the last record stays current. With three records the walk
  // gives 0, 1, 2, then -1 with index 2 still current.
  if (w->visited == 0 || w->visited >= count) return -1;
  w->current = w->visited++;
  return w->current;
}
SCENE_OBJECT* CurrentObject(const SCENE_ANIM* s) {
  return s->objectWalk.visited ? &s->objects[s->objectWalk.current] : nullptr;
}
SCENE_LIGHT* CurrentLight(const SCENE_ANIM* s) {
  return s->lightWalk.visited ? &s->lights[s->lightWalk.current] : nullptr;
}

}  // namespace

uint32_t scene_ObjectIDFirst(SCENE_ANIM* s) {
  const int64_t i = WalkFirst(&s->objectWalk, s->objectCount);
  // 0 can mark the end because scene_Init refuses objects numbered 0.
  return i < 0 ? 0 : s->objects[i].number;
}
uint32_t scene_ObjectIDNext(SCENE_ANIM* s) {
  const int64_t i = WalkNext(&s->objectWalk, s->objectCount);
  return i < 0 ? 0 : s->objects[i].number;
}
int scene_ObjectHandleSet(SCENE_ANIM* s, uint32_t handle) {
  SCENE_OBJECT* o = CurrentObject(s);
  // A handle of 0 would look like the end of the walk by handle and hide the objects after it.
  if (handle == 0) {
    LOG_ERROR("Objects can't have a NULL handle", nullptr, nullptr);
    return 0;
  }
  if (!o) return 0;
  o->handle = handle;
  return 1;
}
uint32_t scene_ObjectNumberGet(const SCENE_ANIM* s) {
  const SCENE_OBJECT* o = CurrentObject(s);
  return o ? o->number : 0;
}

uint32_t scene_ObjectHandleFirst(SCENE_ANIM* s) {
  const int ok = s->rootFlag == 0 ? scene_KeyMatrixEvaluate(&s->rootTrack, kIdentity, s->time, s->root, 0)
                                  : scene_KeyMatrixEvaluate(&s->rootTrack, s->base, s->time, s->root, 1);
  if (!ok) {
    LOG_CALLED_BY();
    // With the walk reset, the next step returns 0 and no object matrix can be fetched against a
    // stale root.
    s->objectWalk.visited = 0;
    return 0;
  }
  const int64_t i = WalkFirst(&s->objectWalk, s->objectCount);
  return i < 0 ? 0 : s->objects[i].handle;
}
uint32_t scene_ObjectHandleNext(SCENE_ANIM* s) {
  const int64_t i = WalkNext(&s->objectWalk, s->objectCount);
  return i < 0 ? 0 : s->objects[i].handle;
}
const float* scene_ObjectMatrixGet(SCENE_ANIM* s) {
  SCENE_OBJECT* o = CurrentObject(s);
  if (!o) return nullptr;
  int ok;
  // The parent's matrix is read as stored, not evaluated here. Fetch matrices for all objects in
  // walk order at each new time, or a child is placed against its parent's older pose.
  if (o->parent >= 0)
    ok = scene_KeyMatrixEvaluate(&o->track, s->objects[o->parent].matrix, s->time, o->matrix, 4);
  else if (s->rootFlag)
    ok = scene_KeyMatrixEvaluate(&o->track, s->root, s->time, o->matrix, 3);
  else
    ok = scene_KeyMatrixEvaluate(&o->track, s->base, s->time, o->matrix, 2);
  if (!ok) {
    LOG_CALLED_BY();
    return nullptr;
  }
  return o->matrix;
}

int scene_LightFirst(SCENE_ANIM* s) { return WalkFirst(&s->lightWalk, s->lightCount) < 0 ? 0 : 1; }
int scene_LightNext(SCENE_ANIM* s) { return WalkNext(&s->lightWalk, s->lightCount) < 0 ? 0 : 1; }
int scene_LightHandleSet(SCENE_ANIM* s, uint32_t handle) {
  SCENE_LIGHT* l = CurrentLight(s);
  if (handle == 0) {
    LOG_ERROR("Lights can't have a NULL handle", nullptr, nullptr);
    return 0;
  }
  if (!l) return 0;
  l->handle = handle;
  return 1;
}
// Without a current light the result is 0, which is also the ambient type, so rely on it only
// after a light walk step returned 1.
uint32_t scene_LightTypeGet(const SCENE_ANIM* s) {
  const SCENE_LIGHT* l = CurrentLight(s);
  return l ? l->type : 0;
}
float scene_LightLevelGet(const SCENE_ANIM* s) {
  const SCENE_LIGHT* l = CurrentLight(s);
  return l ? l->level : 0.0f;
}
const float* scene_LightMatrixGet(SCENE_ANIM* s) {
  SCENE_LIGHT* l = CurrentLight(s);
  if (!l) return nullptr;
  // Against the identity, mode 2 gives the keyed pose itself, so lights depend on neither the root
  // nor any object.
  if (!scene_KeyMatrixEvaluate(&l->track, kIdentity, s->time, l->matrix, 2)) {
    LOG_CALLED_BY();
    return nullptr;
  }
  return l->matrix;
}

const float* scene_RootMatrixGet(const SCENE_ANIM* s) { return s->root; }

void scene_MatrixMulVector(const float* m, const float* v, float* out) {
  // The local result lets out be the same array as v.
  float r[3];
  for (int k = 0; k < 3; ++k) r[k] = m[3 * k] * v[0] + m[3 * k + 1] * v[1] + m[3 * k + 2] * v[2];
  std::memcpy(out, r, 12);
}
void scene_MatrixTransposeMulVector(const float* m, const float* v, float* out) {
  float r[3];
  // Uses the columns of m, which undoes scene_MatrixMulVector when m is a pure rotation. With rows
  // (0,1,0), (-1,0,0), (0,0,1), that function turns (1,0,0) into (0,-1,0), and this one turns it
  // back.
  for (int k = 0; k < 3; ++k) r[k] = v[0] * m[k] + v[1] * m[3 + k] + v[2] * m[6 + k];
  std::memcpy(out, r, 12);
}
void scene_MatrixCopy(float* out, const float* m) { std::memmove(out, m, 48); }

int scene_KeyMatrixEvaluate(const KEY_TRACK* track, const float* P, float time, float* out, uint32_t mode) {
  // Success without writing: a record without keys keeps the matrix it was loaded with.
  if (track->keyCount == 0) return 1;
  if (mode > 4) return 1;
  float v[SCENE_MAX_FLOATS];
  // v holds SCENE_MAX_FLOATS values, so the track's width is checked before the evaluation writes
  // into it.
  if (track->floatsPerKey < SCENEFILE_POSE_FLOATS || track->floatsPerKey > SCENE_MAX_FLOATS ||
      !anim_KeyTrackEvaluate(track, v, time)) {
    LOG_CALLED_BY();
    return 0;
  }
  const float a = v[3] * kDegrees, b = v[4] * kDegrees, c = v[5] * kDegrees;
  const float sa = std::sin(a), ca = std::cos(a), sb = std::sin(b), cb = std::cos(b), sc = std::sin(c),
              cc = std::cos(c);
  // Rotation rows from heading a, pitch b and roll c. All zero gives the identity; a heading of 90
  // alone gives (0,0,-1), (0,1,0), (1,0,0).
  const float L[9] = {cc * ca + sc * sb * sa, sc * cb, sc * sb * ca - cc * sa,
                      cc * sb * sa - sc * ca, cc * cb, cc * sb * ca + sc * sa,
                      cb * sa,                -sb,     cb * ca};
  const float K[3] = {v[0], v[1], v[2]};
  const float* Pp = P + 9;
  float rows[9], pos[3];
  switch (mode) {
    case 0:
    case 2: {
      // The parent's position is subtracted first and the difference is then turned by its rows,
      // so the result is expressed in the parent's frame.
      const float d[3] = {K[0] - Pp[0], K[1] - Pp[1], K[2] - Pp[2]};
      scene_MatrixMulVector(P, d, pos);
      for (int k = 0; k < 3; ++k)
        for (int j = 0; j < 3; ++j)
          rows[3 * k + j] = P[3 * k] * L[j] + P[3 * k + 1] * L[3 + j] + P[3 * k + 2] * L[6 + j];
      break;
    }
    case 1:
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) rows[3 * i + j] = -P[3 * j + i];
      std::memcpy(pos, Pp, 12);
      break;
    case 3: {
      // Only the key's position counts here: the rotation is the parent's. With unturned rows, a
      // parent position of (10,0,0) and a key at (1,2,3) give (9,-2,-3).
      std::memcpy(rows, P, 36);
      float pk[3];
      scene_MatrixMulVector(P, K, pk);
      for (int k = 0; k < 3; ++k) pos[k] = Pp[k] - pk[k];
      break;
    }
    default: {  // 4
      // Places the key within the parent's axes. A parent at (10,0,0) with heading 90 has its
      // forward row along x, so a key at (0,0,5) lands at (15,0,0).
      for (int k = 0; k < 3; ++k)
        for (int j = 0; j < 3; ++j)
          rows[3 * k + j] = L[3 * k] * P[j] + L[3 * k + 1] * P[3 + j] + L[3 * k + 2] * P[6 + j];
      for (int k = 0; k < 3; ++k) pos[k] = Pp[k] + K[0] * P[k] + K[1] * P[3 + k] + K[2] * P[6 + k];
      break;
    }
  }
  // Values near the float range can overflow on the way: such a result is
  // a failure, and the matrix keeps its last value.
  float result[12];
  MatrixFromRows(rows, pos, result);
  for (float x : result)
    if (!std::isfinite(x)) {
      LOG_CALLED_BY();
      return 0;
    }
  std::memcpy(out, result, 48);
  return 1;
}
