// Cameras: a frame with a field of view and near and far clip distances.
#include <cstring>
#include <initializer_list>

#include "PC/Source/3DEngine/GeoEngine/GE_Internal.h"
#include "Source/g_Log.h"
#include "Source/g_Memory.h"

namespace {

constexpr float kPi = 3.14159265358979f;

float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Makes the rows orthonormal again after a turn: forward normalised, right
// square to it and to up, up from the two. Repeated small turns of a free
// camera would otherwise skew its frame.
void Orthonormalise(GE_MATRIX* m) {
  // Forward keeps its direction and the other two rows are fitted to it. Right needs its own
  // normalise because up may not be square to forward yet; the last cross product takes two square
  // unit rows, so up comes out at length 1 without one.
  ge_Normalise(m->forward);
  ge_Cross(m->right, m->up, m->forward);
  ge_Normalise(m->right);
  ge_Cross(m->up, m->forward, m->right);
}

}  // namespace

// Slots run from 1 to GE_MAX_CAMERAS, so slot 0 can mean "none free". Apart from the identity
// matrix the camera starts zeroed: field of view and clip distances must be set before
// ge_GetViewParams gives a usable scale.
uint32_t ge_CameraCreate(GE_HANDLE* out) {
  GE_STATE& s = ge_State;
  if (!out || !s.cameras || s.cameraCount >= GE_MAX_CAMERAS) return 0;
  const uint32_t slot =
      ge_PoolFreeSlot(GE_KIND_CAMERA, reinterpret_cast<void* const*>(s.cameras), GE_MAX_CAMERAS);
  if (!slot) return 0;
  // Allocated before ge_PoolHandle is called, so a failed allocation uses up no generation of the
  // slot and leaves the pool as it was.
  auto* c = static_cast<GE_CAMERA*>(mem_Alloc(nullptr, sizeof(GE_CAMERA), 1));
  if (!c) {
    LOG_ERROR("ge_CameraCreate: Couldn't allocate mem for struct GE_CAMERA.", nullptr, nullptr);
    return 0;
  }
  std::memset(c, 0, sizeof *c);
  ge_MatrixIdentity(&c->matrix);
  s.cameras[slot] = c;
  s.cameraIds[slot] = ge_PoolHandle(GE_KIND_CAMERA, slot);
  ++s.cameraCount;
  *out = s.cameraIds[slot];
  return 1;
}

uint32_t ge_CameraDelete(GE_HANDLE* handle) {
  if (!handle) return 0;
  GE_CAMERA* c = ge_CameraFromHandle(*handle);
  if (!c) return 0;
  GE_STATE& s = ge_State;
  // Deselects first: ge_CameraGetPosition and ge_GetViewParams read through this pointer and would
  // otherwise reach freed memory.
  if (s.camera == c) s.camera = nullptr;
  // The low nine bits of a handle are its slot, as ge_PoolHandle packs them.
  const uint32_t slot = *handle & 0x1FFu;
  mem_Free(c);
  s.cameras[slot] = nullptr;
  s.cameraIds[slot] = 0;
  --s.cameraCount;
  *handle = 0;
  return 1;
}

// Empties the slots but keeps the table. Handles still held by callers are not zeroed; they fail
// the lookup because their ids are gone.
uint32_t ge_CameraDeleteAll() {
  GE_STATE& s = ge_State;
  if (!s.cameras) return 1;
  for (uint32_t slot = 1; slot <= GE_MAX_CAMERAS; ++slot) {
    if (!s.cameras[slot]) continue;
    if (s.camera == s.cameras[slot]) s.camera = nullptr;
    mem_Free(s.cameras[slot]);
    s.cameras[slot] = nullptr;
    s.cameraIds[slot] = 0;
  }
  s.cameraCount = 0;
  return 1;
}

uint32_t ge_CameraSelect(GE_HANDLE h) {
  GE_CAMERA* c = ge_CameraFromHandle(h);
  if (!c) return 0;
  // Kept as a pointer until another selection or the camera's deletion; a refused handle leaves
  // the earlier camera selected.
  ge_State.camera = c;
  return 1;
}

uint32_t ge_CameraSetFOV(GE_HANDLE h, float degrees) {
  GE_CAMERA* c = ge_CameraFromHandle(h);
  if (!c) return 0;
  c->fov = Clamp(degrees, 10.0f, 120.0f);
  // Degrees times pi / 360 is half the angle in radians: 90 degrees gives 45 and a cotangent of 1.
  // The clamp holds the half angle within 5 to 60 degrees, so tangent and cotangent stay finite
  // and positive.
  c->cotHalfFov = 1.0f / std::tan(c->fov * kPi / 360.0f);
  c->tanHalfFov = 1.0f / c->cotHalfFov;
  c->flags |= GE_CAMERA_DIRTY;
  return 1;
}

uint32_t ge_CameraSetNearPlane(GE_HANDLE h, float distance) {
  GE_CAMERA* c = ge_CameraFromHandle(h);
  if (!c) return 0;
  // The near range reaches 5 and the far range starts at 1, and neither setter compares the two,
  // so keeping near below far is up to the caller.
  c->nearDist = Clamp(distance, 0.01f, 5.0f);
  c->flags |= GE_CAMERA_DIRTY;
  return 1;
}

uint32_t ge_CameraSetFarPlane(GE_HANDLE h, float distance) {
  GE_CAMERA* c = ge_CameraFromHandle(h);
  if (!c) return 0;
  c->farDist = Clamp(distance, 1.0f, 1000.0f);
  c->flags |= GE_CAMERA_DIRTY;
  return 1;
}

uint32_t ge_CameraGetPosition(float out[3]) {
  if (!ge_State.camera || !out) return 0;
  std::memcpy(out, ge_State.camera->matrix.position, sizeof(float) * 3);
  return 1;
}

namespace {
// Moves the camera along one of its own rows.
uint32_t Move(GE_HANDLE h, float (GE_MATRIX::*row)[3], float distance) {
  GE_CAMERA* c = ge_CameraFromHandle(h);
  if (!c) return 0;
  const float* r = c->matrix.*row;
  // The distance is in world units as long as the row has length 1; a negative one moves the
  // opposite way.
  for (int i = 0; i < 3; ++i) c->matrix.position[i] += distance * r[i];
  return 1;
}
}  // namespace

uint32_t ge_CameraMoveRight(GE_HANDLE h, float distance) { return Move(h, &GE_MATRIX::right, distance); }
uint32_t ge_CameraMoveUp(GE_HANDLE h, float distance) { return Move(h, &GE_MATRIX::up, distance); }
uint32_t ge_CameraMoveForward(GE_HANDLE h, float distance) {
  return Move(h, &GE_MATRIX::forward, distance);
}

// Gives the camera's live matrix, not a copy: writes take effect at once, and the pointer ends
// with the camera.
GE_MATRIX* ge_CameraGetMatrix(GE_HANDLE h) {
  GE_CAMERA* c = ge_CameraFromHandle(h);
  return c ? &c->matrix : nullptr;
}
GE_MATRIX* ge_CameraGetMatrixPointer(GE_HANDLE h) { return ge_CameraGetMatrix(h); }

uint32_t ge_CameraSetMatrix(GE_HANDLE h, const float m[12]) {
  GE_CAMERA* c = ge_CameraFromHandle(h);
  if (!c || !m) return 0;
  // Taken as given; the rows are made orthonormal only by the next yaw or pitch.
  std::memcpy(&c->matrix, m, sizeof(GE_MATRIX));
  return 1;
}

uint32_t ge_CameraCopyMatrix(GE_HANDLE h, float out[12]) {
  GE_CAMERA* c = ge_CameraFromHandle(h);
  if (!c || !out) return 0;
  std::memcpy(out, &c->matrix, sizeof(GE_MATRIX));
  return 1;
}

// Turns all three rows about the world's y axis and leaves the position alone. A quarter turn
// takes forward (0, 0, 1) to (1, 0, 0).
uint32_t ge_CameraYaw(GE_HANDLE h, float radians) {
  GE_CAMERA* c = ge_CameraFromHandle(h);
  if (!c) return 0;
  const float cs = std::cos(radians), sn = std::sin(radians);
  for (float* v : {c->matrix.right, c->matrix.up, c->matrix.forward}) {
    const float x = v[0] * cs + v[2] * sn;
    const float z = v[2] * cs - v[0] * sn;
    v[0] = x;
    v[2] = z;
  }
  Orthonormalise(&c->matrix);
  return 1;
}

// Turns up and forward within their own plane, about the camera's right row. A positive angle tips
// forward away from up: after a quarter turn forward is the old up negated, and up is the old
// forward.
uint32_t ge_CameraPitch(GE_HANDLE h, float radians) {
  GE_CAMERA* c = ge_CameraFromHandle(h);
  if (!c) return 0;
  const float cs = std::cos(radians), sn = std::sin(radians);
  float* up = c->matrix.up;
  float* fw = c->matrix.forward;
  for (int i = 0; i < 3; ++i) {
    // Both results are worked out before either row is written, since each needs the old values of
    // both.
    const float u = up[i] * cs + fw[i] * sn;
    const float f = fw[i] * cs - up[i] * sn;
    up[i] = u;
    fw[i] = f;
  }
  Orthonormalise(&c->matrix);
  return 1;
}
