// The projection rule, the look-at frame and the placement of a camera
// from a track-side view; the camera output to the 3D engine.
#include <cmath>

#include "PC/Source/3DEngine/GeoEngine/GeoEngine.h"
#include "PC/Source/Main/main_Databases.h"
#include "Source/g_camera.h"
#include "Source/g_main.h"
#include "Source/g_view.h"

namespace {

// These wrappers give the engine calls the signatures of the output table, through which the
// camera code reaches the engine.
void EngineFOV(uint32_t camera, float degrees) { ge_CameraSetFOV(camera, degrees); }
void EngineNear(uint32_t camera, float d) { ge_CameraSetNearPlane(camera, d); }
void EngineFar(uint32_t camera, float d) { ge_CameraSetFarPlane(camera, d); }
void EngineSetMatrix(uint32_t camera, const float m[12]) { ge_CameraSetMatrix(camera, m); }
int EngineGetMatrix(uint32_t camera, float m[12]) { return ge_CameraCopyMatrix(camera, m) ? 1 : 0; }

// The far clip's factor by the number of race views.
const float kViewCountFactor[5] = {1.0f, 1.0f, 0.75f, 1.0f, 0.5f};

float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

bool Finite3(const float v[3]) { return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]); }

}  // namespace

void camera_OutputDefault(CAMERA_OUTPUT* out) {
  *out = CAMERA_OUTPUT{EngineFOV, EngineNear, EngineFar, EngineSetMatrix, EngineGetMatrix};
}

// Filled at start-up with the same functions as camera_OutputDefault, so cameras work before that
// is called. Replacing an entry redirects every camera that uses the table.
CAMERA_OUTPUT camera_Output = {EngineFOV, EngineNear, EngineFar, EngineSetMatrix, EngineGetMatrix};

// A narrow lens allows a more distant near plane: 5 degrees gives 5, and from about 60 degrees on
// it is 0.1.
float camera_NearClip(float f) { return Clamp(5.4454546f - 0.089090906f * f, 0.1f, 5.0f); }

// f must be positive, which camera_FOVSet ensures. A lens of 20 doubles the distance, so d = 100
// and s = 1 in a single view give 1000; the factor for the lens stops at 3.
float camera_FarClip(float f, uint32_t d, float s, uint32_t viewCount) {
  // Five or more views use the factor for four.
  const float k = kViewCountFactor[viewCount < 5 ? viewCount : 4];
  const float c = Clamp(std::sqrt(80.0f / f), 1.0f, 3.0f);
  return static_cast<float>(d) * 5.0f * s * k * c;
}

// Sets both clip planes along with the lens, so a caller that wants its own near plane must set it
// after this call.
void camera_FOVSet(CAMERA_STATE* state, float f) {
  // A lens that is no number or not positive would give no projection.
  if (!(f > 0.0f) || !std::isfinite(f)) f = 5.1f;
  const PREFS& prefs = game_Globals.prefs;
  // Used when there is no current track.
  uint32_t d = 100;
  if (const TRACK_INFO* track = main_TrackGet(prefs.trackIndex))
    d = track->viewDistance[prefs.atmosphere < LIGHT_VARIANT_COUNT ? prefs.atmosphere : 0];
  camera_Output.setFieldOfView(state->camera, f);
  camera_Output.setNearClip(state->camera, camera_NearClip(f));
  camera_Output.setFarClip(state->camera, camera_FarClip(f, d, prefs.viewDistance, game_Globals.viewCount));
  state->fieldOfView = f;
}

// Writes right, up, forward and position as four rows of three. Returns 0 when the eye meets the
// target, leaving the old axes with the new position, and also for a vertical view, which still
// gets a full frame.
int camera_LookAt(float m[12], const float eye[3], const float target[3]) {
  float f[3] = {target[0] - eye[0], target[1] - eye[1], target[2] - eye[2]};
  const float len = std::sqrt(f[0] * f[0] + f[1] * f[1] + f[2] * f[2]);
  for (int k = 0; k < 3; ++k) m[9 + k] = eye[k];
  if (!(len > 1e-6f) || !std::isfinite(len)) return 0;
  for (float& c : f) c /= len;
  const float h = std::sqrt(f[0] * f[0] + f[2] * f[2]);
  for (int k = 0; k < 3; ++k) m[6 + k] = f[k];
  // Straight above or below the target: the right vector stays the last
  // one, made perpendicular to the new forward axis.
  float r[3];
  if (h > 1e-6f) {
    r[0] = f[2] / h;
    r[1] = 0.0f;
    r[2] = -f[0] / h;
  } else {
    // Must be read before the right row is written below. Dropping y makes the vector level and so
    // perpendicular to a vertical forward axis; if nothing is left, the x axis serves.
    r[0] = m[0];
    r[1] = 0.0f;
    r[2] = m[2];
    const float rl = std::sqrt(r[0] * r[0] + r[2] * r[2]);
    if (!(rl > 1e-6f)) {
      r[0] = 1.0f;
      r[2] = 0.0f;
    } else {
      r[0] /= rl;
      r[2] /= rl;
    }
  }
  for (int k = 0; k < 3; ++k) m[k] = r[k];
  // Up is forward crossed with right: forward +z and right +x give +y.
  m[3] = f[1] * r[2] - f[2] * r[1];
  m[4] = f[2] * r[0] - f[0] * r[2];
  m[5] = f[0] * r[1] - f[1] * r[0];
  return h > 1e-6f ? 1 : 0;
}

void camera_ViewPlace(CAMERA_STATE* state, const CAMERA_VIEW* view, const GE_MATRIX* body, float t) {
  const uint16_t type = view->type;
  // An unknown type changes neither the lens nor the matrix.
  if (type != CAMERA_VIEW_LOOK_AT && type != CAMERA_VIEW_ORIENTED && type != CAMERA_VIEW_CAR_RELATIVE) return;
  auto lerp = [t](float a, float b) { return a + (b - a) * t; };
  const float* R = body->right;
  const float* U = body->up;
  const float* F = body->forward;
  const float* O = body->position;
  float E[3];
  if (type == CAMERA_VIEW_CAR_RELATIVE) {
    float L[3];
    // For a car-relative view a and b are offsets along the car's axes; for the other types they
    // are positions in the world.
    for (int k = 0; k < 3; ++k) L[k] = lerp(view->a[k], view->b[k]);
    for (int k = 0; k < 3; ++k) E[k] = O[k] + L[0] * R[k] + L[1] * U[k] + L[2] * F[k];
  } else {
    for (int k = 0; k < 3; ++k) E[k] = lerp(view->a[k], view->b[k]);
  }
  auto distance = [&]() {
    const float dx = O[0] - E[0], dy = O[1] - E[1], dz = O[2] - E[2];
    return std::sqrt(dx * dx + dy * dy + dz * dz);
  };
  float dist = distance();
  if (type != CAMERA_VIEW_CAR_RELATIVE && dist < 6.0f && E[1] - O[1] < 2.0f) {
    // Lifts a fixed camera that is close to the car and less than 2 above it: at distance 3 it
    // rises by 1. The distance is then measured again, because the zoom depends on it.
    E[1] += (6.0f - dist) * 0.33333334f;
    dist = distance();
  }
  const float lens = lerp(view->lensStart, view->lensEnd);
  float f = lens;
  // With zoom the lens value is half the height to keep in view and not an angle: 2 at distance 20
  // gives about 11.4 degrees.
  if (view->flags & CAMERA_VIEW_FLAG_ZOOM) f = dist > 0.0f ? 2.0f * std::atan(lens / dist) * 57.29578f : 180.0f;
  // lens 0 at distance 0 is no number; it counts as the narrowest lens.
  if (!(f >= 5.1f)) f = 5.1f;
  camera_FOVSet(state, f);
  float m[12];
  if (!camera_Output.getMatrix(state->camera, m)) {
    const float id[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    for (int k = 0; k < 12; ++k) m[k] = id[k];
  }
  if (type == CAMERA_VIEW_LOOK_AT) {
    camera_LookAt(m, E, O);
  } else if (type == CAMERA_VIEW_ORIENTED) {
    float q[4];
    // Each component is blended on its own, with the scalar part first; 1, 0, 0, 0 gives the world
    // axes.
    for (int k = 0; k < 4; ++k) q[k] = (1.0f - t) * view->orientStart[k] + t * view->orientEnd[k];
    const float w = q[0], x = q[1], y = q[2], z = q[3];
    const float rows[9] = {1 - 2 * (y * y + z * z), 2 * (x * y + w * z),     2 * (x * z - w * y),
                           2 * (x * y - w * z),     1 - 2 * (x * x + z * z), 2 * (y * z + w * x),
                           2 * (x * z + w * y),     2 * (y * z - w * x),     1 - 2 * (x * x + y * y)};
    for (int k = 0; k < 9; ++k) m[k] = rows[k];
    for (int k = 0; k < 3; ++k) m[9 + k] = E[k];
  } else {
    float D[3], look[3];
    // Here elements 1 to 3 hold a direction in the car's axes, and element 0 is not read. Its
    // length has no effect on the view because camera_LookAt scales it to 1.
    for (int k = 0; k < 3; ++k) look[k] = lerp(view->orientStart[1 + k], view->orientEnd[1 + k]);
    for (int k = 0; k < 3; ++k) D[k] = look[0] * R[k] + look[1] * U[k] + look[2] * F[k];
    const float target[3] = {E[0] + D[0], E[1] + D[1], E[2] + D[2]};
    camera_LookAt(m, E, target);
  }
  bool finite = true;
  for (int k = 0; k < 12; ++k) finite = finite && std::isfinite(m[k]);
  // With a bad number the camera keeps its last matrix, although the new lens has already been
  // set.
  if (finite && Finite3(E)) camera_Output.setMatrix(state->camera, m);
}
