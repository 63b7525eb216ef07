// The camera modes of a race view: in-car eyes with head sway, chase,
// follow and action cameras, the introduction, countdown and goal paths,
// the track-side views, and the cycling between the modes a player may
// choose.
#include <cmath>

#include "PC/Source/Main/main_Databases.h"
#include "Source/g_Log.h"
#include "Source/g_anim.h"
#include "Source/g_camera.h"
#include "Source/g_draw_fade.h"
#include "Source/g_gamelogic.h"
#include "Source/g_main.h"
#include "Source/g_script.h"
#include "Source/g_view.h"

// The free camera of the platform layer (moved by the mouse).
void game_LookApplyPlatform(CAMERA_STATE* state);

namespace {

// Indexed by mode number, so the order must follow the mode constants.
const char* const kNames[CAMERA_MODES] = {"Cockpit", "Inside", "Near", "Far",          "Follow",    "Free", "Spectate",
                                          "Hood",    "Action", "Introduction", "Countdown", "Rear", "Goal"};

// The cycling order as mode numbers. The last five entries fill the table with 13, a bit that
// camera_ModeMask never sets, so stepping passes over them.
const uint32_t kOrder[13] = {1, 7, 0, 2, 3, 4, 5, 6, 13, 13, 13, 13, 13};

// The chase offsets used when exactly two views are shown; the other counts take kNear.
const CAMERA_CHASE kNearTwo = {{0, 1.2f, -5}, {0, 1.5f, -6}, {0, 1.0f, 0}};
const CAMERA_CHASE kNear = {{0, 1.5f, -5}, {0, 1.8f, -6}, {0, 1.5f, 0}};
const CAMERA_CHASE kFar = {{0, 1.8f, -6}, {0, 2.36f, -9.2f}, {0, 1.5f, 0}};

// {t, x, y, z} per key.
const float kCountdown[5][4] = {{0.0f, -1.657273f, 1.509604f, 8.377387f},
                                {1.0f, 1.565995f, 1.809602f, 3.000174f},
                                {2.0f, 1.782338f, 2.104604f, -3.607684f},
                                {2.8f, 0.0f, 2.599998f, -9.320004f},
                                {3.0f, 0.0f, 2.704999f, -8.875001f}};
const float kGoal[18][4] = {
    {0, -1, 5.099997f, -11.70001f},           {1, -1.1f, 4.999998f, -12.70001f},
    {2, 0.4489541f, 4.299999f, -13.89927f},   {3, 3.949f, 3.399999f, -13.5993f},
    {4, 2.749f, 3.099999f, -11.7993f},        {5, -0.1509996f, 4.099998f, -10.8993f},
    {7, -0.6509996f, 4.499998f, -10.9993f},   {10, -0.1509996f, 4.299998f, -11.3993f},
    {14, 0.2490004f, 4.299998f, -11.1993f},   {18, -0.1509996f, 4.099998f, -10.8993f},
    {22, -0.6509996f, 4.499998f, -10.9993f},  {26, -0.1509996f, 4.299998f, -11.3993f},
    {30, 0.2490004f, 4.299998f, -11.1993f},   {36, -0.1509996f, 4.099998f, -10.8993f},
    {42, -0.6509996f, 4.499998f, -10.9993f},  {48, -0.1509996f, 4.299998f, -11.3993f},
    {54, 0.2490004f, 4.299998f, -11.1993f},   {60, -0.1509996f, 4.099998f, -10.8993f}};

// Largest head shift along the car's right, up and forward axes, then the largest tilt in radians.
struct SWAY_LIMITS {
  float lx, ly, lz, la;
};
const SWAY_LIMITS kInCar = {0.04f, 0.02f, 0.06f, 0.01f};
const SWAY_LIMITS kHood = {0.15f, 0.1f, 0.15f, 0.017f};

// A value that is no number fails both comparisons and comes out unchanged, so callers must test
// for it themselves.
float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

float Length(const float v[3]) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

bool Finite(const float* m, int n) {
  for (int k = 0; k < n; ++k)
    if (!std::isfinite(m[k])) return false;
  return true;
}

void SetMatrix(const CAMERA_STATE* state, const float m[12]) {
  // A matrix with a bad element is dropped, and the camera keeps the last one it was given.
  if (Finite(m, 12)) camera_Output.setMatrix(state->camera, m);
}

// The camera's matrix as last set (identity at the origin when none).
void CurrentMatrix(const CAMERA_STATE* state, float m[12]) {
  if (!camera_Output.getMatrix(state->camera, m) || !Finite(m, 12)) {
    const float id[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    for (int k = 0; k < 12; ++k) m[k] = id[k];
  }
}

void LookFrom(const CAMERA_STATE* state, const float eye[3], const float target[3]) {
  float m[12];
  // The old matrix is loaded first because camera_LookAt keeps its axes when eye and target
  // coincide, and takes its right vector when the view is vertical.
  CurrentMatrix(state, m);
  camera_LookAt(m, eye, target);
  SetMatrix(state, m);
}

void Lower(CAR* car, uint32_t view, uint8_t by) {
  if (!car || view >= 4) return;
  uint8_t& d = car->displayPerView[view];
  // Subtracts only when the byte is large enough, so it can't wrap round: 1 lowered by 2 stays 1.
  if (d >= by) d = static_cast<uint8_t>(d - by);
}

const float* EyePoint(const CAR_DATA* data, uint32_t k) {
  // The catalogue has two eye points.
  return data->viewPoint[k < 2 ? k : 1];
}

// The "GfxFieldOfView" preference (70 before the preferences are read).
float Pref() { return game_Globals.prefs.fieldOfView > 0.0f ? game_Globals.prefs.fieldOfView : 70.0f; }

enum IN_CAR { IN_CAR_COCKPIT, IN_CAR_INSIDE, IN_CAR_HOOD, IN_CAR_REAR };

// Head sway of the in-car modes, then the camera. The cockpit's lens of 80
// is set after the matrix, the others' preference before it.
void InCar(CAMERA_STATE* state, const CAR* car, const float e[3], IN_CAR kind, float frameStep) {
  const SWAY_LIMITS& lim = kind == IN_CAR_HOOD ? kHood : kInCar;
  const bool hood = kind == IN_CAR_HOOD, rear = kind == IN_CAR_REAR, cockpit = kind == IN_CAR_COCKPIT;
  const float fov = cockpit ? 80.0f : Pref();
  const GE_MATRIX& b = *car->physics.body.matrix;
  const float* v = car->physics.body.localVelocity;
  // Taking over the present velocity makes the first difference zero; otherwise the speed gained
  // since the last use of these fields would jolt the head.
  if (state->reset) {
    state->wheelAngle = 0.0f;
    for (int k = 0; k < 3; ++k) state->previousVelocity[k] = v[k], state->sway[k] = 0.0f;
    state->reset = 0;
  }
  float s[3];
  for (int k = 0; k < 3; ++k) {
    // The head moves against the change in velocity. With a frameStep of 0.02, a gain of 0.1
    // forward gives -0.016, within the in-car limit of 0.06.
    s[k] = -8.0f * frameStep * (v[k] - state->previousVelocity[k]);
    state->previousVelocity[k] = v[k];
  }
  const float c[3] = {Clamp(s[0], -lim.lx, lim.lx), Clamp(s[1], -lim.ly, lim.ly), Clamp(s[2], -lim.lz, lim.lz)};
  for (int k = 0; k < 3; ++k) {
    const float target = c[0] * b.right[k] + c[1] * b.up[k] + c[2] * b.forward[k];
    // The shift is smoothed in world axes and covers 15 percent of the remaining way per call,
    // whatever the frameStep.
    state->sway[k] += (target - state->sway[k]) * 0.15f;
  }
  float m[12];
  for (int k = 0; k < 3; ++k)
    m[9 + k] = b.position[k] + e[0] * b.right[k] + e[1] * b.up[k] + e[2] * b.forward[k] + state->sway[k];
  const float speed = car->physics.speedKmh;
  // Below 8 km/h the tilts fade out, by half at 4 km/h. The shift has already been taken from s,
  // so it is not affected.
  if (speed < 8.0f)
    for (float& x : s) x *= speed * 0.125f;
  float a1 = Clamp(2.0f * (s[1] + s[2]), -lim.la, lim.la);
  const float a2 = Clamp(s[2] + s[0], -lim.la, lim.la);
  const float a3 = Clamp(s[0] + s[1], -lim.la, lim.la);
  // Added after the clamp, so the limit can't cut it: the hood view looks 0.2 radians, about 11
  // degrees, further down.
  if (hood) a1 += 0.2f;
  float U1[3], F1[3], R1[3], F2[3], R2[3], U2[3];
  for (int k = 0; k < 3; ++k) {
    // Three rotations follow one another: a1 pitches about the right axis, a2 turns about the new
    // up axis, and a3 rolls about the new forward axis. Each uses the axes made by the step
    // before, so the order matters.
    U1[k] = std::cos(a1) * b.up[k] + std::sin(a1) * b.forward[k];
    F1[k] = std::cos(a1) * b.forward[k] - std::sin(a1) * b.up[k];
  }
  for (int k = 0; k < 3; ++k) {
    R1[k] = std::cos(a2) * b.right[k] - std::sin(a2) * F1[k];
    F2[k] = std::cos(a2) * F1[k] + std::sin(a2) * b.right[k];
  }
  for (int k = 0; k < 3; ++k) {
    R2[k] = std::cos(a3) * R1[k] + std::sin(a3) * U1[k];
    U2[k] = std::cos(a3) * U1[k] - std::sin(a3) * R1[k];
  }
  const float sign = rear ? -1.0f : 1.0f;
  // Turning right and forward together is a half turn about the up axis; turning forward alone
  // would mirror the picture.
  for (int k = 0; k < 3; ++k) m[k] = sign * R2[k], m[3 + k] = U2[k], m[6 + k] = sign * F2[k];
  if (!cockpit) camera_FOVSet(state, fov);
  SetMatrix(state, m);
  if (cockpit) camera_FOVSet(state, fov);
}

// Describes a table of {t, x, y, z} rows without copying it, so the table must outlive the track.
// The 16 is the size of one row in bytes.
void KeyTrack(KEY_TRACK* t, const float (*keys)[4], uint32_t count, uint32_t flags, float end) {
  *t = KEY_TRACK{flags | KEY_TRACK_TIMED, 3, end, count, &keys[0][1], &keys[0][0], nullptr, 16};
}

// The start block of the current track and direction.
bool StartBlock(RACE_START_BLOCK* block) {
  const TRACK_INFO* track = main_TrackGet(game_Globals.prefs.trackIndex);
  if (!track) return false;
  game_StartBlockRead(track, game_Globals.prefs.trackMode, block);
  return true;
}

// Flies along the road, using the map's segments themselves as keys: their positions are the
// values and their cumulative lengths take the place of time.
void Introduction(CAMERA_STATE* state, const CAR* car, uint32_t time) {
  camera_FOVSet(state, 80.0f);
  camera_Output.setNearClip(state->camera, 0.1f);
  // Set before the early return, so that a missing map can't leave the view dimmed by an earlier
  // fade.
  draw_Fades.camera = 1.0f;
  WCOL_MAP* map = wcol_TrackMap;
  if (!map || map->segmentCount < 2) return;
  const uint32_t n = map->segmentCount;
  KEY_TRACK t{KEY_TRACK_WRAP | KEY_TRACK_LOOP | KEY_TRACK_TIMED, 3, map->segments[0].totalLength, n,
              &map->segments[0].x, &map->segments[0].cumulativeLength, nullptr,
              static_cast<uint32_t>(sizeof(WCOL_SEGMENT))};
  float d0 = 0.0f, sign = 1.0f;
  RACE_START_BLOCK block;
  if (StartBlock(&block)) {
    const uint32_t side = car && (car->flags & CAR_FLAG_SECOND_SIDE) ? 1 : 0;
    const uint32_t s = block.start[side] % n;
    d0 = map->segments[s].cumulativeLength;
    sign = block.rowSpacing > 0 ? -1.0f : 1.0f;
  }
  // The flight covers 1200 units of length and then starts again, which happens every 400000 units
  // of time.
  const float u = std::fmod(static_cast<float>(time) * 0.003f, 1200.0f);
  draw_Fades.camera = camera_IntroductionFade(u);
  float p1[3], p2[3];
  // The distance may leave the range of the track: a start at 100 with sign -1 and u = 300 asks
  // for -200, so the track must wrap.
  anim_KeyTrackEvaluate(&t, p1, d0 + sign * u);
  // A second point 20 units further on gives the direction of view. The eye and the target are
  // both raised by 2, so the view runs parallel to the road.
  anim_KeyTrackEvaluate(&t, p2, d0 + sign * (u + 20.0f));
  const float eye[3] = {p1[0], p1[1] + 2.0f, p1[2]};
  const float target[3] = {eye[0] + p2[0] - p1[0], eye[1] + p2[1] - p1[1], eye[2] + p2[2] - p1[2]};
  LookFrom(state, eye, target);
}

void PathAroundCar(CAMERA_STATE* state, const GE_MATRIX& b, const float off[3]) {
  float eye[3];
  for (int k = 0; k < 3; ++k) eye[k] = b.position[k] + off[0] * b.right[k] + off[1] * b.up[k] + off[2] * b.forward[k];
  LookFrom(state, eye, b.position);
}

// Circles the finish in a frame built from the road there, while looking at the car. The caller
// must have checked the car and its matrix.
void Goal(CAMERA_STATE* state, const CAR* car, uint32_t time) {
  camera_FOVSet(state, Pref());
  const WCOL_MAP* map = wcol_TrackMap;
  RACE_START_BLOCK block;
  if (!map || map->segmentCount < 2 || !StartBlock(&block)) return;
  const uint32_t n = map->segmentCount;
  const uint32_t side = car->flags & CAR_FLAG_SECOND_SIDE ? 1 : 0;
  // The finish segment comes from the catalogue: taken modulo the count
  // rather than reduced once.
  const uint32_t g = block.finish[side] % n;
  // The neighbour in driving direction. Adding n before subtracting keeps the unsigned value from
  // wrapping: g = 0 with n = 100 gives 99.
  const uint32_t h = car->progress.flags & PROGRESS_FLAG_REVERSE ? (g + n - 1) % n : (g + 1) % n;
  const WCOL_SEGMENT& sg = map->segments[g];
  const WCOL_SEGMENT& sh = map->segments[h];
  float F[3] = {sh.x - sg.x, sh.y - sg.y, sh.z - sg.z};
  const float len = Length(F), flat = std::sqrt(F[0] * F[0] + F[2] * F[2]);
  if (!(len > 1e-6f) || !(flat > 1e-6f)) return;  // equal points: the last frame stays
  for (float& c : F) c /= len;
  const float hz = std::sqrt(F[0] * F[0] + F[2] * F[2]);
  // Right is level and perpendicular to the road direction, and up is forward crossed with right.
  // A road along +z gives right = +x and up = +y. The test of flat above keeps hz away from zero.
  const float R[3] = {F[2] / hz, 0.0f, -F[0] / hz};
  const float U[3] = {F[1] * R[2] - F[2] * R[1], F[2] * R[0] - F[0] * R[2], F[0] * R[1] - F[1] * R[0]};
  KEY_TRACK t;
  KeyTrack(&t, kGoal, 18, KEY_TRACK_WRAP | KEY_TRACK_LOOP | KEY_TRACK_NO_CLOSING, 60.0f);
  float off[3];
  // The path has a length of 60 and time counts in ten-thousandths of its unit, so one round ends
  // at a time of 600000.
  anim_KeyTrackEvaluate(&t, off, static_cast<float>(time) * 0.0001f);
  const float origin[3] = {sg.x, sg.y, sg.z};
  float eye[3];
  for (int k = 0; k < 3; ++k) eye[k] = origin[k] + off[0] * R[k] + off[1] * U[k] + off[2] * F[k];
  LookFrom(state, eye, car->physics.body.matrix->position);
}

void Spectate(CAMERA_STATE* state, CAR* car, uint32_t viewCount, float frameStep) {
  const CAMERA_VIEWS& views = camera_Views;
  // Every sub-mode needs the view list, even those that don't read it. The test also keeps count -
  // 1 below from wrapping.
  if (!views.count || !views.views) return;
  const GE_MATRIX& b = *car->physics.body.matrix;
  const float* v = car->physics.body.localVelocity;
  const CAR_DATA* data = car->physics.carData;
  switch (state->subMode) {
    case 0:
      if (data) InCar(state, car, EyePoint(data, car->eyePoint), IN_CAR_COCKPIT, frameStep);
      break;
    case 1:
      if (data) {
        const float e[3] = {data->viewPoint[1][0], data->viewPoint[1][1], data->viewPoint[1][2] + 0.5f};
        InCar(state, car, e, IN_CAR_INSIDE, frameStep);
      }
      break;
    case 2: camera_ModeChase(state, &b, v, viewCount == 2 ? &kNearTwo : &kNear); break;
    case 3: camera_ModeChase(state, &b, v, &kFar); break;
    case 4: camera_ModeFollow(state, &b, frameStep); break;
    case 8:
    case 9:
    case 10: {
      // A view number past the end falls back to the last view.
      const uint32_t i = state->spectatorView < views.count ? state->spectatorView : views.count - 1;
      camera_ViewPlace(state, &views.views[i], &b, camera_ViewProgress(&views.views[i], state));
      break;
    }
    case 11: camera_ModeAction(state, &b, frameStep); break;
    default: break;
  }
}

}  // namespace

const char* camera_ModeName(uint32_t mode) { return mode < CAMERA_MODES ? kNames[mode] : nullptr; }

// Maps forward speed to the place between the near and far offsets. Reversing at 11 gives 0,
// standing gives 0.2, 19.5 gives about 0.8, and from 39.5 on it is 1.
float camera_ChaseBlend(float vz) {
  float k;
  if (vz <= 0.0f) k = 0.2f + vz * 0.0181818f;
  else if (vz < 2.0f) k = 0.2f;
  else if (vz < 19.5f) k = 0.2f + (vz - 2.0f) * 0.03429355f;
  else k = 0.8f + (vz - 19.5f) * 0.01f;
  return Clamp(k, 0.0f, 1.0f);
}

// Keeps the camera on its old bearing from the car, at the distance of the blended offset, then
// draws it a little towards the ideal place behind the car. Because the last position feeds the
// next, the view swings round late in a bend.
void camera_ModeChase(CAMERA_STATE* state, const GE_MATRIX* body, const float velocity[3], const CAMERA_CHASE* chase) {
  camera_FOVSet(state, Pref());
  float m[12];
  CurrentMatrix(state, m);
  const float P[3] = {m[9], m[10], m[11]};
  const float k = camera_ChaseBlend(velocity[2]);
  // The blend is kept in the element that the in-car modes use for sway, so a change between these
  // modes without a reset starts from the other's value.
  float& blend = state->sway[2];
  // A blend that is no number would stay so through every later addition, so it is started afresh
  // as on a reset.
  if (state->reset || !std::isfinite(blend)) blend = k;
  // Moves by at most 0.025 per call, so going from 0.2 to 0.8 takes about 24 calls.
  blend += Clamp(k - blend, -0.025f, 0.025f);
  const float kb = Clamp(blend, 0.0f, 1.0f);
  float Q[3];
  for (int i = 0; i < 3; ++i) Q[i] = chase->nearOffset[i] + (chase->farOffset[i] - chase->nearOffset[i]) * kb;
  const float dist = Length(Q);
  const float* O = body->position;
  const float* R = body->right;
  const float* U = body->up;
  const float* F = body->forward;
  float d[3] = {P[0] - O[0], P[1] - O[1], P[2] - O[2]};
  const float dl = Length(d);
  // On reset, or with the camera on the car's origin, straight behind.
  if (state->reset || !(dl > 1e-6f)) {
    for (int i = 0; i < 3; ++i) d[i] = -F[i];
    state->reset = 0;
  } else {
    for (float& c : d) c /= dl;
  }
  float P0[3], T[3], E[3];
  for (int i = 0; i < 3; ++i) {
    P0[i] = O[i] + d[i] * dist;
    T[i] = O[i] + Q[0] * R[i] + Q[1] * U[i] + Q[2] * F[i];
  }
  // Replaces the height from the loop: the offset counts straight up in the world, and a raised
  // nose lowers the camera. F[1] = 0.1 takes off 0.3.
  T[1] = O[1] + Q[1] - 3.0f * F[1];
  // Height follows at 42 percent per call but the level axes at only 4, so the camera keeps up
  // with hills and lags in turns.
  E[0] = P0[0] + (T[0] - P0[0]) * 0.04f;
  E[1] = P0[1] + (T[1] - P0[1]) * 0.42f;
  E[2] = P0[2] + (T[2] - P0[2]) * 0.04f;
  // The look offset is added in world axes, so the point looked at doesn't roll with the car.
  const float target[3] = {O[0] + chase->lookOffset[0], O[1] + chase->lookOffset[1], O[2] + chase->lookOffset[2]};
  camera_LookAt(m, E, target);
  SetMatrix(state, m);
}

namespace {

// Moves the camera from the position in m, which the caller must have filled with the current
// matrix. Between distances of 5 and 10 only the height may change.
void FollowMove(CAMERA_STATE* state, const GE_MATRIX* body, float frameStep, float m[12]) {
  float E[3] = {m[9], m[10], m[11]};
  const float* O = body->position;
  const float D[3] = {O[0] - E[0], O[1] - E[1], O[2] - E[2]};
  const float dist = Length(D);
  // Positive while the camera is less than a quarter of the distance above the car. At distance 8
  // and height 1, h is 1 and the camera rises by 4 times frameStep; it is not lowered here.
  const float h = dist * 0.25f + O[1] - E[1];
  if (h > 0.0f) E[1] += frameStep * 4.0f * h;
  if (dist < 5.0f)
    for (int k = 0; k < 3; ++k) E[k] += (dist - 5.0f) * D[k];
  if (dist > 10.0f)
    for (int k = 0; k < 3; ++k) E[k] += D[k] * (dist - 9.9f) / dist * frameStep * 4.0f;
  camera_LookAt(m, E, O);
  SetMatrix(state, m);
}

}  // namespace

void camera_ModeFollow(CAMERA_STATE* state, const GE_MATRIX* body, float frameStep) {
  camera_FOVSet(state, Pref());
  float m[12];
  CurrentMatrix(state, m);
  FollowMove(state, body, frameStep, m);
}

void camera_ModeAction(CAMERA_STATE* state, const GE_MATRIX* body, float frameStep) {
  float m[12];
  CurrentMatrix(state, m);
  const float D[3] = {body->position[0] - m[9], body->position[1] - m[10], body->position[2] - m[11]};
  const float dist = Length(D);
  // Keeps about 7 units in the picture at the car's distance, so the car holds its size: distance
  // 3.5 needs 90 degrees and 10 about 39. Distance 0 is handled apart to avoid the division.
  camera_FOVSet(state, dist > 0.0f ? 2.0f * std::atan(3.5f / dist) * 57.295776f : 180.0f);
  FollowMove(state, body, frameStep, m);
}

// Rises from 0 to 1 over the first 15 units and falls again over the last 15, so the jump back to
// the start is dark. u = 7.5 and u = 1192.5 both give 0.5.
float camera_IntroductionFade(float u) {
  if (u < 15.0f) return u * 0.06666667f;
  const float left = 1200.0f - u;
  if (left > 0.0f && left < 15.0f) return left * 0.06666667f;
  return 1.0f;
}

int camera_UpdateState(CAMERA_STATE* state, CAR* car, uint32_t view, uint32_t viewCount, uint32_t time,
                       float frameStep) {
  const uint32_t mode = state->effectiveMode;
  if (mode >= CAMERA_MODES) {
    LOG_WARNING("Unknown camera mode!", nullptr, nullptr);
    return 1;
  }
  // Handled before the test for a car, so the free camera also works when none is followed.
  if (mode == CAMERA_MODE_FREE) {
    game_LookApplyPlatform(state);
    return 1;
  }
  // Every other mode follows a car.
  if (!car || !car->physics.body.matrix) return 1;
  const GE_MATRIX& b = *car->physics.body.matrix;
  const float* v = car->physics.body.localVelocity;
  const CAR_DATA* data = car->physics.carData;
  switch (mode) {
    case CAMERA_MODE_COCKPIT:
      if (data) InCar(state, car, EyePoint(data, car->eyePoint), IN_CAR_COCKPIT, frameStep);
      // The counter is lowered even when the car has no data and the camera stays where it was.
      Lower(car, view, 1);
      break;
    case CAMERA_MODE_INSIDE:
      if (data) {
        const float e[3] = {data->viewPoint[1][0], data->viewPoint[1][1], data->viewPoint[1][2] + 0.5f};
        InCar(state, car, e, IN_CAR_INSIDE, frameStep);
      }
      Lower(car, view, 2);
      break;
    case CAMERA_MODE_NEAR: camera_ModeChase(state, &b, v, viewCount == 2 ? &kNearTwo : &kNear); break;
    case CAMERA_MODE_FAR: camera_ModeChase(state, &b, v, &kFar); break;
    case CAMERA_MODE_FOLLOW: camera_ModeFollow(state, &b, frameStep); break;
    case CAMERA_MODE_SPECTATE:
      Spectate(state, car, viewCount, frameStep);
      if (state->subMode == 0) Lower(car, view, 1);
      if (state->subMode == 1) Lower(car, view, 2);
      break;
    case CAMERA_MODE_HOOD:
      if (data) InCar(state, car, data->cameraPointA, IN_CAR_HOOD, frameStep);
      break;
    case CAMERA_MODE_ACTION: camera_ModeAction(state, &b, frameStep); break;
    case CAMERA_MODE_INTRODUCTION: Introduction(state, car, time); break;
    case CAMERA_MODE_COUNTDOWN: {
      camera_FOVSet(state, Pref());
      KEY_TRACK t;
      KeyTrack(&t, kCountdown, 5, 0, 3.0f);
      float off[3];
      anim_KeyTrackEvaluate(&t, off, static_cast<float>(time) * 0.0001f);
      PathAroundCar(state, b, off);
      break;
    }
    case CAMERA_MODE_REAR:
      if (data) InCar(state, car, EyePoint(data, car->eyePoint), IN_CAR_REAR, frameStep);
      Lower(car, view, 2);
      break;
    case CAMERA_MODE_GOAL: Goal(state, car, time); break;
    default: break;
  }
  // Not reached by the free mode, an unknown mode or a view without a car, so those leave the
  // stored time as it was.
  state->time = time;
  return 1;
}

int camera_Update(uint32_t view, uint32_t effectiveMode, uint32_t time, float frameStep) {
  if (view >= VIEW_RACE_VIEWS) return 1;
  CAMERA_STATE* state = &view_Race[view].camera;
  state->effectiveMode = effectiveMode;
  CAR* car = nullptr;
  // Without a followed record, a car table or a valid index the car stays null, which
  // camera_UpdateState accepts.
  if (state->followed && game_Globals.players && state->followed->watchedCar < game_CarCount)
    car = &game_Globals.players[state->followed->watchedCar];
  return camera_UpdateState(state, car, view, game_Globals.viewCount, time, frameStep);
}

uint32_t camera_ModeMask() {
  // 0xCF allows modes 0 to 3, 6 and 7. Modes 4 and 5 are in the order but can't be reached through
  // this mask.
  if (game_Globals.flags & GAME_FLAG_REPLAY) return 0xCF;
  const uint32_t mask = game_Globals.prefs.cameras & 0xCFu;
  // A preference that leaves nothing, such as 0x30, would give the player no camera, so bit 2 for
  // Near is used.
  return mask ? mask : 0x4u;
}

namespace {

// The test against 32 keeps the shift within the width of the mask.
bool Allowed(uint32_t mask, uint32_t idx) { return kOrder[idx] < 32 && (mask >> kOrder[idx]) & 1u; }

uint32_t IndexOf(uint32_t mode) {
  for (uint32_t i = 0; i < 13; ++i)
    if (kOrder[i] == mode) return i;
  // A mode outside the order, such as the goal camera, starts from entry 1.
  return 1;
}

// Steps through the order; a mask that allows no mode of the order
// (never made by camera_ModeMask) gives Near rather than a loop for ever.
uint32_t Step(uint32_t idx, uint32_t mask, int dir, bool atLeastOnce) {
  if (!atLeastOnce && Allowed(mask, idx)) return kOrder[idx];
  for (uint32_t n = 0; n < 13; ++n) {
    // Adding 12 modulo 13 is one step back without going below zero. Thirteen tries end on the
    // starting entry, so a single allowed mode is found again even when a step is demanded.
    idx = dir > 0 ? (idx + 1) % 13 : (idx + 12) % 13;
    if (Allowed(mask, idx)) return kOrder[idx];
  }
  return CAMERA_MODE_NEAR;
}

}  // namespace

uint32_t camera_ModeValidateMask(uint32_t mode, uint32_t mask, bool demo) {
  if (demo) return CAMERA_MODE_SPECTATE;
  // An allowed mode is kept; otherwise the search goes backwards. Mode 4 under mask 0xCF becomes
  // mode 3.
  return Step(IndexOf(mode), mask, -1, false);
}
// Leaves the present mode even if it is allowed. Under 0xCF mode 3 skips 4 and 5 and gives 6, and
// from 6 the search passes the filler entries and returns to mode 1.
uint32_t camera_ModeNextMask(uint32_t mode, uint32_t mask) { return Step(IndexOf(mode), mask, 1, true); }
uint32_t camera_ModePreviousMask(uint32_t mode, uint32_t mask) { return Step(IndexOf(mode), mask, -1, true); }

uint32_t camera_ModeValidate(uint32_t mode) {
  return camera_ModeValidateMask(mode, camera_ModeMask(), (event_State.raceOptions & RACE_OPTION_DEMO) != 0);
}
uint32_t camera_ModeNext(uint32_t mode) { return camera_ModeNextMask(mode, camera_ModeMask()); }
uint32_t camera_ModePrevious(uint32_t mode) { return camera_ModePreviousMask(mode, camera_ModeMask()); }
