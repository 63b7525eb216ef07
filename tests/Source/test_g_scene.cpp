// Scene files: what the reader refuses (wrong text, truncated, counts and
// offsets past the end, bad parents, values that are no numbers), the walks,
// the time wrap, and the matrices of the key tracks at a few times.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <functional>

#include "Source/g_scene.h"
#include "Source/g_scene_file.h"
#include "tests/support/LogCapture.h"
#include "tests/support/MemoryBudget.h"

namespace {

// Keys of a linear timed pose track: (time, x, y, z, heading, pitch, roll).
SCENEFILE_TRACK Pose(std::vector<std::array<float, 7>> keys, uint32_t extraFlags = 0) {
  SCENEFILE_TRACK t;
  t.flags = KEY_TRACK_TIMED | KEY_TRACK_LINEAR | extraFlags;
  t.keyCount = uint32_t(keys.size());
  t.endTime = keys.empty() ? 0.0f : keys.back()[0];
  for (const auto& k : keys) t.keys.insert(t.keys.end(), k.begin(), k.end());
  return t;
}

// A root with one key, a parent moving along x over 10 s, its child 2 m
// above it, an object without keys, and an ambient and a sun light.
SCENEFILE_SCENE Fixture() {
  SCENEFILE_SCENE s;
  s.length = 10.0f;
  s.farClip = 800.0f;
  s.fogStart = 100.0f;
  s.fogEnd = 0.5f;
  s.root = Pose({{0, 0, 0, 0, 0, 0, 0}});
  SCENEFILE_OBJECT parent;
  parent.number = 101;
  parent.track = Pose({{0, 0, 0, 0, 0, 0, 0}, {10, 10, 0, 0, 0, 0, 0}});
  SCENEFILE_OBJECT child;
  child.number = 102;
  child.parent = 0;
  child.track = Pose({{0, 0, 2, 0, 0, 0, 0}});
  SCENEFILE_OBJECT still;
  still.number = 103;
  const float m[12] = {0, 0, -1, 0, 1, 0, 1, 0, 0, 5, 6, 7};
  std::memcpy(still.matrix, m, sizeof m);
  s.objects = {parent, child, still};
  SCENEFILE_LIGHT ambient;
  ambient.level = 0.25f;
  SCENEFILE_LIGHT sun;
  sun.type = 1;
  sun.track = Pose({{0, 0, 0, 0, 0, 45, 0}});
  s.lights = {ambient, sun};
  return s;
}

void PutU32(std::vector<uint8_t>& image, size_t at, uint32_t v) { std::memcpy(&image[at], &v, 4); }
void PutF32(std::vector<uint8_t>& image, size_t at, float v) { std::memcpy(&image[at], &v, 4); }
uint32_t GetU32(const std::vector<uint8_t>& image, size_t at) {
  uint32_t v;
  std::memcpy(&v, &image[at], 4);
  return v;
}

// The file offset of object i's head.
size_t ObjectAt(const std::vector<uint8_t>& image, uint32_t i) {
  size_t at = SCENEFILE_HEAD_SIZE + GetU32(image, SCENEFILE_OFS_OBJECT_FIRST);
  for (uint32_t k = 0; k < i; ++k) at += SCENEFILE_OBJECT_SIZE + GetU32(image, at + SCENEFILE_O_KEY_BYTES);
  return at;
}

TEST(Scene, HostileImagesAreRefusedWithoutReadingPastThem) {
  const std::vector<uint8_t> good = scenefile_Image(Fixture());
  const size_t parent = ObjectAt(good, 0), child = ObjectAt(good, 1);
  const size_t lightFirst = SCENEFILE_HEAD_SIZE + GetU32(good, SCENEFILE_OFS_LIGHT_FIRST);
  struct Row {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> mend;
    const char* message;
  } rows[] = {
      {"wrong text", [](auto& i) { i[6] = 'X'; }, "This is not a kt scene, or it is an invalid version"},
      {"text without its zero", [](auto& i) { i[sizeof SCENEFILE_MAGIC - 1] = 'v'; }, "invalid version"},
      {"shorter than the head", [](auto& i) { i.resize(SCENEFILE_HEAD_SIZE - 1); }, "invalid version"},
      {"truncated in the last light's keys", [](auto& i) { i.resize(i.size() - 4); }, "key data past the end"},
      {"truncated in an object head", [&](auto& i) { i.resize(child + 100); }, "past the end"},
      {"object count past the end", [](auto& i) { PutU32(i, SCENEFILE_OFS_OBJECT_COUNT, 0x01000000); },
       "more records than the file holds"},
      {"one object more than there are", [](auto& i) { PutU32(i, SCENEFILE_OFS_OBJECT_COUNT, 7); }, "Scene file damaged"},
      {"light count past the end", [](auto& i) { PutU32(i, SCENEFILE_OFS_LIGHT_COUNT, 0xFFFFFFFF); },
       "more records"},
      {"first object offset past the end", [](auto& i) { PutU32(i, SCENEFILE_OFS_OBJECT_FIRST, 0xFFFFFFF0); },
       "a record lies past the end"},
      {"first light offset past the end", [](auto& i) { PutU32(i, SCENEFILE_OFS_LIGHT_FIRST, 0x7FFFFFFF); },
       "a record lies past the end"},
      {"key bytes past the end", [&](auto& i) { PutU32(i, parent + SCENEFILE_O_KEY_BYTES, 0xFFFFFF00); },
       "key data past the end"},
      {"key count past its data", [&](auto& i) { PutU32(i, parent + SCENEFILE_O_TRACK + 12, 3); },
       "does not fit its data"},
      {"huge key count", [&](auto& i) { PutU32(i, parent + SCENEFILE_O_TRACK + 12, 0x40000000); },
       "does not fit its data"},
      {"root keys past the end", [](auto& i) { PutU32(i, SCENEFILE_OFS_ROOT_TRACK + 12, 0x10000000); },
       "the root's key track does not fit"},
      {"too few floats per key", [&](auto& i) { PutU32(i, parent + SCENEFILE_O_TRACK + 4, 3); },
       "does not fit its data"},
      {"too many floats per key", [&](auto& i) { PutU32(i, lightFirst + SCENEFILE_LIGHT_SIZE + SCENEFILE_L_TRACK + 4, 0x40000001); },
       "does not fit its data"},
      {"parent not at an object", [&](auto& i) { PutU32(i, child + SCENEFILE_O_PARENT, 8); },
       "a parent that is not an earlier object"},
      {"parent after its child",
       [&](auto& i) { PutU32(i, parent + SCENEFILE_O_PARENT, uint32_t(child - SCENEFILE_HEAD_SIZE)); },
       "a parent that is not an earlier object"},
      {"object number 0", [&](auto& i) { PutU32(i, parent + SCENEFILE_O_NUMBER, 0); }, "an object without a number"},
      {"a key value not a number", [&](auto& i) { PutF32(i, parent + SCENEFILE_OBJECT_SIZE + 8, NAN); },
       "a value is not a number"},
      {"an infinite length", [](auto& i) { PutF32(i, SCENEFILE_OFS_LENGTH, INFINITY); }, "not a number"},
  };
  MemoryBudget memory;
  for (const Row& r : rows) {
    std::vector<uint8_t> image = good;
    r.mend(image);
    // An exact-size copy, so a read past the end is seen.
    std::vector<uint8_t> exact(image.begin(), image.end());
    LogCapture log;
    EXPECT_EQ(scene_Init(exact.data(), uint32_t(exact.size())), nullptr) << r.what;
    EXPECT_TRUE(log.contains(r.message)) << r.what << ::testing::PrintToString(log.all());
    EXPECT_TRUE(log.contains("Error!!")) << r.what;
    EXPECT_EQ(memory.Live(), 0) << r.what;
  }
  LogCapture log;
  EXPECT_EQ(scene_Init(nullptr, 1000), nullptr);
  SCENE_ANIM* s = scene_Init(good.data(), uint32_t(good.size()));
  ASSERT_NE(s, nullptr) << ::testing::PrintToString(log.all());
  EXPECT_TRUE(log.all().size() == 1);  // the null image's only
  scene_Free(s);
  EXPECT_EQ(memory.Live(), 0);
}

TEST(Scene, HeadValuesWalksAndHandles) {
  std::vector<uint8_t> image = scenefile_Image(Fixture());
  // The text in lower case is accepted; the reader leaves the image alone.
  for (size_t i = 0; i + 1 < sizeof SCENEFILE_MAGIC; ++i)
    if (image[i] >= 'A' && image[i] <= 'Z') image[i] = uint8_t(image[i] + 32);
  const std::vector<uint8_t> before = image;
  SCENE_ANIM* s = scene_Init(image.data(), uint32_t(image.size()));
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(image, before);
  EXPECT_FLOAT_EQ(scene_LengthGet(s), 10.0f);
  EXPECT_FLOAT_EQ(scene_FarClipGet(s), 800.0f);
  EXPECT_FLOAT_EQ(scene_FogStartGet(s), 100.0f);
  EXPECT_FLOAT_EQ(scene_FogEndGet(s), 0.5f);
  EXPECT_FLOAT_EQ(scene_TimeGet(s), 0.0f);

  // Binding by number, then the walk by handle.
  std::vector<uint32_t> numbers;
  for (uint32_t n = scene_ObjectIDFirst(s); n; n = scene_ObjectIDNext(s)) {
    numbers.push_back(n);
    LogCapture log;
    EXPECT_EQ(scene_ObjectHandleSet(s, 0), 0);
    EXPECT_TRUE(log.contains("Objects can't have a NULL handle"));
    EXPECT_EQ(scene_ObjectHandleSet(s, n == 102 ? SCENE_HANDLE_NONE : n + 1000), 1);
  }
  EXPECT_EQ(numbers, (std::vector<uint32_t>{101, 102, 103}));
  EXPECT_EQ(scene_ObjectIDNext(s), 0u);  // stays at the end
  std::vector<uint32_t> handles;
  for (uint32_t h = scene_ObjectHandleFirst(s); h; h = scene_ObjectHandleNext(s)) handles.push_back(h);
  EXPECT_EQ(handles, (std::vector<uint32_t>{1101, SCENE_HANDLE_NONE, 1103}));

  int lights = 0;
  for (int more = scene_LightFirst(s); more; more = scene_LightNext(s), ++lights) {
    EXPECT_EQ(scene_LightTypeGet(s), uint32_t(lights));
    EXPECT_FLOAT_EQ(scene_LightLevelGet(s), lights == 0 ? 0.25f : 1.0f);
    LogCapture log;
    EXPECT_EQ(scene_LightHandleSet(s, 0), 0);
    EXPECT_TRUE(log.contains("Lights can't have a NULL handle"));
    EXPECT_EQ(scene_LightHandleSet(s, 7), 1);
    const float* m = scene_LightMatrixGet(s);
    ASSERT_NE(m, nullptr);
    // The sun pitched 45 degrees down.
    if (lights == 1) {
      EXPECT_NEAR(m[7], -std::sqrt(0.5f), 1e-6f);
    }
  }
  EXPECT_EQ(lights, 2);
  scene_Free(s);

  // No objects and no lights: both first functions give 0.
  SCENEFILE_SCENE empty;
  empty.length = 1.0f;
  image = scenefile_Image(empty);
  s = scene_Init(image.data(), uint32_t(image.size()));
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(scene_ObjectIDFirst(s), 0u);
  EXPECT_EQ(scene_ObjectHandleFirst(s), 0u);
  EXPECT_EQ(scene_LightFirst(s), 0);
  EXPECT_EQ(scene_ObjectMatrixGet(s), nullptr);
  scene_Free(s);
}

TEST(Scene, TimeWrapsIntoTheLength) {
  SCENEFILE_SCENE d;
  d.length = 4.0f;
  std::vector<uint8_t> image = scenefile_Image(d);
  SCENE_ANIM* s = scene_Init(image.data(), uint32_t(image.size()));
  ASSERT_NE(s, nullptr);
  const struct {
    float length, t, expected;
  } rows[] = {{4, -4, 0}, {4, 10, 2}, {4, 3.5f, 3.5f}, {4, -1, 3}, {4, 4, 0}, {0, 7, 0}, {-2, 7, 0}, {4, NAN, 0}};
  for (const auto& r : rows) {
    s->length = r.length;
    EXPECT_EQ(scene_TimeSet(s, r.t), 1);
    EXPECT_FLOAT_EQ(scene_TimeGet(s), r.expected) << r.length << " " << r.t;
  }
  scene_Free(s);
}

TEST(Scene, KeyMatrixRowsAndModes) {
  const float identity[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  auto Eval = [&](std::array<float, 6> pose, const float* parent, uint32_t mode, float* out) {
    std::vector<float> keys(pose.begin(), pose.end());
    KEY_TRACK t{};
    t.floatsPerKey = 6;
    t.keyCount = 1;
    t.values = keys.data();
    t.stride = 24;
    return scene_KeyMatrixEvaluate(&t, parent, 0.0f, out, mode);
  };
  float m[12];
  // Heading 90: forward (1, 0, 0), right (0, 0, -1).
  ASSERT_EQ(Eval({1, 2, 3, 90, 0, 0}, identity, 2, m), 1);
  EXPECT_NEAR(m[6], 1.0f, 1e-6f);
  EXPECT_NEAR(m[8], 0.0f, 1e-6f);
  EXPECT_NEAR(m[0], 0.0f, 1e-6f);
  EXPECT_NEAR(m[2], -1.0f, 1e-6f);
  EXPECT_FLOAT_EQ(m[9], 1.0f);
  EXPECT_FLOAT_EQ(m[11], 3.0f);
  // Pitch 90: the nose points down.
  ASSERT_EQ(Eval({0, 0, 0, 0, 90, 0}, identity, 2, m), 1);
  EXPECT_NEAR(m[7], -1.0f, 1e-6f);
  // Mode 4: the child 2 m along the parent's up, the parent turned by
  // heading 90 and standing at (10, 0, 0).
  float parent[12];
  ASSERT_EQ(Eval({10, 0, 0, 90, 0, 0}, identity, 2, parent), 1);
  ASSERT_EQ(Eval({0, 0, 2, 0, 0, 0}, parent, 4, m), 1);
  EXPECT_NEAR(m[9], 10.0f + 2.0f * parent[6], 1e-5f);
  EXPECT_NEAR(m[11], 2.0f * parent[8], 1e-5f);
  EXPECT_NEAR(m[6], 1.0f, 1e-6f);  // the child's forward is the parent's
  // Mode 1: the negated transposed parent, at its position; mode 3: the
  // parent's rows and Pp - P K.
  ASSERT_EQ(Eval({1, 0, 0, 0, 0, 0}, parent, 1, m), 1);
  EXPECT_NEAR(m[2], -parent[6], 1e-6f);
  EXPECT_FLOAT_EQ(m[9], 10.0f);
  ASSERT_EQ(Eval({1, 0, 0, 0, 0, 0}, parent, 3, m), 1);
  EXPECT_NEAR(m[11], -parent[6], 1e-6f);  // Pp.z - P row 2 . K
  // Above 4 and a track of no keys leave the output as it was.
  float kept[12] = {9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9};
  EXPECT_EQ(Eval({1, 2, 3, 4, 5, 6}, identity, 5, kept), 1);
  EXPECT_EQ(kept[0], 9.0f);
  // A result past the float range fails and keeps the matrix.
  float far[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, -3e38f, 0, 0};
  {
    LogCapture log;
    EXPECT_EQ(Eval({3e38f, 0, 0, 0, 0, 0}, far, 2, kept), 0);
    EXPECT_TRUE(log.contains("Called by module ->"));
  }
  EXPECT_EQ(kept[9], 9.0f);
  KEY_TRACK none{};
  EXPECT_EQ(scene_KeyMatrixEvaluate(&none, identity, 1.0f, kept, 2), 1);
  EXPECT_EQ(kept[11], 9.0f);
}

TEST(Scene, ObjectsAnimateAtTheSceneTime) {
  std::vector<uint8_t> image = scenefile_Image(Fixture());
  SCENE_ANIM* s = scene_Init(image.data(), uint32_t(image.size()));
  ASSERT_NE(s, nullptr);
  for (uint32_t n = scene_ObjectIDFirst(s); n; n = scene_ObjectIDNext(s)) scene_ObjectHandleSet(s, n);
  const struct {
    float t;
    float parentX;
  } rows[] = {{0, 0}, {2.5f, 2.5f}, {7.5f, 7.5f}, {12.5f, 2.5f}, {-2.5f, 7.5f}};
  for (const auto& r : rows) {
    scene_TimeSet(s, r.t);
    std::vector<std::array<float, 12>> got;
    for (uint32_t h = scene_ObjectHandleFirst(s); h; h = scene_ObjectHandleNext(s)) {
      const float* m = scene_ObjectMatrixGet(s);
      ASSERT_NE(m, nullptr);
      std::array<float, 12> a;
      std::memcpy(a.data(), m, 48);
      got.push_back(a);
    }
    ASSERT_EQ(got.size(), 3u);
    EXPECT_NEAR(got[0][9], r.parentX, 1e-4f) << r.t;
    // The child rides 2 m above its parent.
    EXPECT_NEAR(got[1][9], r.parentX, 1e-4f) << r.t;
    EXPECT_NEAR(got[1][10], 2.0f, 1e-5f) << r.t;
    // The object without keys keeps the matrix of the file.
    EXPECT_EQ(got[2][2], -1.0f);
    EXPECT_EQ(got[2][10], 6.0f);
  }
  scene_Free(s);
}

}  // namespace
