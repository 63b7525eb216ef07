// Objects: level-of-detail insertion, structure and ownership (children,
// world lists, sky), environment-map records and the property setters.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/support/EngineScene.h"
#include "tests/support/LogCapture.h"
#include "tests/support/MemoryBudget.h"

namespace {

using Object = EngineTest;

// The walk follows next from the first level, so comparing the result checks the order of the list
// as well as the distances in it.
std::vector<float> Distances(const GE_OBJECT* o) {
  std::vector<float> d;
  for (const GE_OBJECT_DATA* l = o->lods; l; l = l->next) d.push_back(l->distance);
  return d;
}

// The first level's distance is set to 10 by hand, then levels go in at 50, 20, 50 and 100. Each
// finds its place by distance, giving 10, 20, 50, 50, 100.
TEST_F(Object, LodInsertionTable) {
  LogCapture log;
  GE_HANDLE h = MakeObject(MakeBoxLevel(1.0f), 2.0f);
  GE_OBJECT* o = ge_ObjectValid(h);
  o->lods->distance = 10.0f;
  GE_OBJECT_DATA* src = MakeBoxLevel(0.5f);
  std::vector<const GE_OBJECT_DATA*> added;
  for (float d : {50.0f, 20.0f, 50.0f, 100.0f}) ASSERT_EQ(ge_ObjectAddLOD(o, src, d), 1u);
  EXPECT_EQ(Distances(o), (std::vector<float>{10, 20, 50, 50, 100}));
  // The first 50 added comes before the second.
  const GE_OBJECT_DATA* first50 = o->lods->next->next;
  // Changing src after four insertions shows that each insertion copied it: the earlier 50 keeps
  // its old vertex. The new copy goes behind both equal distances, so the list is 10, 20, 50, 50,
  // 50, 100 and it sits two steps after first50.
  src->vertices[0] = 42.0f;
  ASSERT_EQ(ge_ObjectAddLOD(o, src, 50.0f), 1u);
  EXPECT_NE(first50->vertices[0], 42.0f);
  EXPECT_EQ(first50->next->next->vertices[0], 42.0f);
  // The spare entry after the last vertex reads zeros.
  const GE_OBJECT_DATA* l = o->lods->next;
  EXPECT_EQ(l->vertices[3 * l->vertexCount], 0.0f);
  EXPECT_EQ(l->triangles[l->triangleCount].vertex[0], 0u);
  // The length is taken before the refused calls and compared after the last of them, so a refusal
  // that still linked a level would show.
  const size_t before = Distances(o).size();
  EXPECT_EQ(ge_ObjectAddLOD(o, src, 0.0f), 0u);
  EXPECT_TRUE(log.contains("ge_ObjectAddLOD: Distance invalid"));
  // A zeroed level has no vertices, no triangles and null arrays.
  GE_OBJECT_DATA empty{};
  EXPECT_EQ(ge_ObjectAddLOD(o, &empty, 5.0f), 0u);
  EXPECT_TRUE(log.contains("ge_ObjectAddLOD: LOD-Data invalid"));
  // Bad indexes and counts beyond the pipeline's buffers are refused.
  src->triangles[3].vertex[1] = 8;
  EXPECT_EQ(ge_ObjectAddLOD(o, src, 5.0f), 0u);
  // The index is made valid again so that the next refusal can come from the vertex count alone.
  src->triangles[3].vertex[1] = 1;
  src->vertexCount = 2001;
  EXPECT_EQ(ge_ObjectAddLOD(o, src, 5.0f), 0u);
  EXPECT_EQ(Distances(o).size(), before);
  ge_ObjectDataFree(src);
}

// Levels with indexes or counts beyond their arrays are refused with a
// message by every entry that takes a level from outside.
TEST_F(Object, HostileLevelsAreRefused) {
  LogCapture log;
  GE_HANDLE h = MakeObject(MakeBoxLevel(1.0f), 2.0f);
  GE_WORLD* w = ge_WorldFromHandle(MakeWorld());
  const float origin[3] = {0, 0, 0};
  ASSERT_NE(ge_WorldCreateGrid(w, 2, 2, 10.0f, 10.0f, origin), nullptr);
  // Each row spoils one field of a fresh box level and names the text the log must then hold. The
  // box has 8 vertices, so vertex index 8 is the first one past the end.
  struct Row {
    const char* message;
    void (*spoil)(GE_OBJECT_DATA*);
  } rows[] = {
      {"vertex index out of range", [](GE_OBJECT_DATA* d) { d->triangles[5].vertex[2] = 8; }},
      {"normal index out of range", [](GE_OBJECT_DATA* d) { d->triangles[0].normal[0] = 60000; }},
      {"plane index out of range", [](GE_OBJECT_DATA* d) { d->triangles[11].plane = 12; }},
      {"too many vertices", [](GE_OBJECT_DATA* d) { d->vertexCount = 2001; }},
      {"too many normals", [](GE_OBJECT_DATA* d) { d->normalCount = 2001; }},
  };
  for (const Row& r : rows) {
    // Without the clearing, a message logged for an earlier row could satisfy the check of a later
    // one.
    log.clear();
    GE_OBJECT_DATA* d = MakeBoxLevel(1.0f);
    // The counts are kept because two of the rows overwrite them; they are put back before the
    // level is freed, so that it is released with the sizes it was made with.
    const uint32_t vertices = d->vertexCount, normals = d->normalCount;
    r.spoil(d);
    EXPECT_EQ(ge_ObjectAddLOD(ge_ObjectValid(h), d, 10.0f), 0u) << r.message;
    EXPECT_TRUE(log.contains(r.message)) << r.message;
    // The log was checked before this call, so the message above belongs to ge_ObjectAddLOD; here
    // just the null result is tested.
    EXPECT_EQ(ge_WorldAddSegment(w, 0, 0, d, 1.0f, origin), nullptr) << r.message;
    d->vertexCount = vertices, d->normalCount = normals;
    ge_ObjectDataFree(d);
  }
  // This level is unspoiled, so the refusal can come from the cell alone: a 2 x 2 grid has indexes
  // 0 and 1. A refused level still belongs to the caller, which frees it here.
  GE_OBJECT_DATA* outside = MakeBoxLevel(1.0f);
  EXPECT_EQ(ge_WorldAddSegment(w, 2, 0, outside, 1.0f, origin), nullptr);  // no such cell
  ge_ObjectDataFree(outside);
  EXPECT_EQ(ge_WorldCreateGrid(w, 0, 4, 10.0f, 10.0f, origin), nullptr);
  // After all the refusals the object still has nothing but the level it was made with.
  EXPECT_EQ(ge_ObjectValid(h)->lods->next, nullptr);
}

// The second object's level moves into the first one's list at the given distance, behind the
// level at 0. The second handle is passed by address so that it can be cleared, and its object
// leaves the count.
TEST_F(Object, AddLodObjectMovesAndDeletesTheSecond) {
  GE_HANDLE a = MakeObject(MakeBoxLevel(1.0f), 2.0f);
  GE_HANDLE b = MakeObject(MakeBoxLevel(0.5f), 1.0f);
  EXPECT_EQ(ge_ObjectAddLODObject(a, &a, 10.0f), 0u);  // itself: refused
  ASSERT_EQ(ge_ObjectAddLODObject(a, &b, 30.0f), 1u);
  EXPECT_EQ(b, 0u);
  EXPECT_EQ(Distances(ge_ObjectValid(a)), (std::vector<float>{0, 30}));
  EXPECT_EQ(ge_State.objectCount, 1u);
}

TEST_F(Object, StructureTable) {
  LogCapture log;
  // The second world is created after the first, yet ge_ObjectPutCurrentWorld below still puts its
  // object into the first: creating a world this way does not make it the current one.
  GE_HANDLE w1 = MakeWorld(), w2;
  ASSERT_EQ(ge_WorldCreate(&w2), 1u);
  GE_WORLD* world1 = ge_WorldFromHandle(w1);
  GE_WORLD* world2 = ge_WorldFromHandle(w2);
  GE_HANDLE a = MakeObject(MakeBoxLevel(1), 2), b = MakeObject(MakeBoxLevel(1), 2),
            c = MakeObject(MakeBoxLevel(1), 2);
  ge_ObjectPutWorld(a, w1);
  // The arguments are in the opposite order to the call above: ge_ObjectPutWorld accepts object
  // and world either way round. New objects go to the head of the list.
  ge_ObjectPutWorld(w1, b);
  ge_ObjectPutCurrentWorld(c);  // list: c, b, a
  EXPECT_EQ(world1->objects, ge_ObjectValid(c));
  // Siblings exist only in child lists.
  GE_HANDLE out = 0;
  EXPECT_EQ(ge_ObjectGetNextSibling(&out, c), 0u);
  // Deleting the head keeps the rest drawable.
  ASSERT_EQ(ge_ObjectDelete(&c), 1u);
  EXPECT_EQ(world1->objects, ge_ObjectValid(b));
  EXPECT_EQ(world1->objects->next, ge_ObjectValid(a));
  // One object in two worlds: it moves, both lists stay whole.
  ASSERT_EQ(ge_ObjectPutWorld(b, w2), 1u);
  // The list was b, a. Taking out b must make a the head and leave its next null, with no link
  // into the second world's list.
  EXPECT_EQ(world1->objects, ge_ObjectValid(a));
  EXPECT_EQ(world1->objects->next, nullptr);
  EXPECT_EQ(world2->objects, ge_ObjectValid(b));
  // Children: a world-listed child leaves its world; self-attach, a second
  // parent and a grandchild are refused.
  GE_HANDLE k1 = MakeObject(MakeBoxLevel(0.3f), 0.6f), k2 = MakeObject(MakeBoxLevel(0.3f), 0.6f);
  // The parent comes first and the child second. Attaching unlinks b from the second world, which
  // is left empty.
  ASSERT_EQ(ge_ObjectAttach(a, b), 1u);
  EXPECT_EQ(world2->objects, nullptr);
  ASSERT_EQ(ge_ObjectAttach(a, k1), 1u);
  // The three refusals differ: a is its own parent, k1 already belongs to a, and k1 as a child
  // cannot take children itself.
  EXPECT_EQ(ge_ObjectAttach(a, a), 0u);
  EXPECT_EQ(ge_ObjectAttach(k2, k1), 0u);
  EXPECT_EQ(ge_ObjectAttach(k1, k2), 0u);
  EXPECT_TRUE(log.contains("ge_ObjectAttach: No support for multiple layers of childs."));
  EXPECT_EQ(ge_ObjectPutWorld(k1, w1), 0u);
  EXPECT_TRUE(log.contains("ge_ObjectPutWorld: Object is a Child."));
  // Children are kept in the order they were attached, b and then k1, unlike world lists, where
  // the newest comes first. After the last child the sibling call returns 0.
  ASSERT_EQ(ge_ObjectGetFirstChild(&out, a), 1u);
  EXPECT_EQ(out, b);
  ASSERT_EQ(ge_ObjectGetNextSibling(&out, b), 1u);
  EXPECT_EQ(out, k1);
  EXPECT_EQ(ge_ObjectGetNextSibling(&out, k1), 0u);
  // Deleting a child updates the parent's list.
  ASSERT_EQ(ge_ObjectDelete(&b), 1u);
  ASSERT_EQ(ge_ObjectGetFirstChild(&out, a), 1u);
  EXPECT_EQ(out, k1);
  // A deleted sky is no longer the world's sky.
  ge_WorldSetSkyObject(w1, k2);
  ASSERT_EQ(ge_ObjectDelete(&k2), 1u);
  EXPECT_EQ(world1->sky, nullptr);
  // Deleting a parent frees its children's slots.
  const uint32_t count = ge_State.objectCount;
  ASSERT_EQ(ge_ObjectDelete(&a), 1u);
  // Two slots go, the parent's and that of its remaining child k1. The handle k1 still holds its
  // old value, but ge_ObjectValid now gives null for it.
  EXPECT_EQ(ge_State.objectCount, count - 2);
  EXPECT_EQ(ge_ObjectValid(k1), nullptr);
  EXPECT_EQ(world1->objects, nullptr);
}

// All slots are filled so that the child gets the highest one. A search for children that stopped
// one slot short would leave it behind.
TEST_F(Object, ChildInLastSlotIsFreedWithItsParent) {
  MemoryBudget budget;
  GE_HANDLE h[GE_MAX_OBJECTS];
  for (GE_HANDLE& o : h) ASSERT_EQ(ge_ObjectCreate(&o), 1u);
  LogCapture log;
  GE_HANDLE extra;
  EXPECT_EQ(ge_ObjectCreate(&extra), 0u);
  EXPECT_TRUE(log.contains("ge_ObjectCreate: Maximum number of objects already reached."));
  // The low nine bits of a handle are the slot number, and slots count from 1: the object at index
  // 299 of the array is in slot 300.
  ASSERT_EQ(h[299] & 0x1FFu, 300u);
  ASSERT_EQ(ge_ObjectAttach(h[0], h[299]), 1u);
  ASSERT_EQ(ge_ObjectDelete(&h[0]), 1u);
  EXPECT_EQ(ge_State.objects[300], nullptr);
  // 300 objects less the parent and its child leave 298.
  EXPECT_EQ(ge_State.objectCount, 298u);
}

TEST_F(Object, VertexAccessAndPlanes) {
  GE_HANDLE h = MakeObject(MakeBoxLevel(1.0f), 2.0f);
  float* v = nullptr;
  uint32_t n = 0;
  // Both output pointers are required, and level 1 is refused because the object has just level 0.
  EXPECT_EQ(ge_ObjectGetLODVertices(nullptr, &n, h, 0), 0u);
  EXPECT_EQ(ge_ObjectGetLODVertices(&v, nullptr, h, 0), 0u);
  EXPECT_EQ(ge_ObjectGetLODVertices(&v, &n, h, 1), 0u);
  // The pointer leads into the level's own array, not to a copy, so the writes below change what
  // ge_ObjectCalcPlanes reads.
  ASSERT_EQ(ge_ObjectGetLODVertices(&v, &n, h, 0), 1u);
  EXPECT_EQ(n, 8u);
  // Move the +z face out to 3 and recompute: its planes follow.
  for (uint32_t i = 4; i < 8; ++i) v[3 * i + 2] = 3.0f;
  ASSERT_EQ(ge_ObjectCalcPlanes(h), 1u);
  const GE_OBJECT_DATA* d = ge_ObjectValid(h)->lods;
  // A plane takes four floats, the normal and then the distance, so these are the z part and the
  // distance of plane 2. Absolute values are compared because the direction of the normal is not
  // what is tested.
  EXPECT_NEAR(std::fabs(d->planes[4 * 2 + 2]), 1.0f, 1e-6f);
  EXPECT_NEAR(std::fabs(d->planes[4 * 2 + 3]), 3.0f, 1e-5f);
  // A collapsed triangle leaves a zero normal.
  for (uint32_t i = 0; i < 8; ++i) v[3 * i] = v[3 * i + 1] = v[3 * i + 2] = 0.0f;
  ASSERT_EQ(ge_ObjectCalcPlanes(h), 1u);
  // With all corners at the origin the normal has length zero. Dividing by that length would give
  // NaN, which would fail this comparison.
  EXPECT_EQ(d->planes[0], 0.0f);
}

TEST_F(Object, EnvMapTable) {
  MemoryBudget budget;
  // A window strip of three triangles round the nose and a dirt triangle.
  GE_OBJECT_DATA* d = ge_ObjectDataAlloc(9, 1, 4, 0);
  // u = 0.95, 0.05, 0.10: directions just either side of the -z axis.
  auto place = [&](int i, float u) {
    // This works backwards from the wanted u to a position, undoing x * 2.1 and z + 0.5. For u =
    // 0.95 the angle is 0.314, so dx = 0.309 and dz = 0.951, which gives x = 0.147 and z = 0.451.
    // For u = 0.05 x changes sign and z is the same.
    const float a = (1.0f - u) * 6.2831853f;  // u = 1 - acos(dz) / 2pi for dx >= 0
    const float dx = std::sin(a), dz = std::cos(a);
    const bool left = u < 0.5f;  // dx < 0: u = acos(dz) / 2pi
    const float ac = left ? u * 6.2831853f : a;
    const float x = (left ? -std::sin(ac) : dx) / 2.1f, z = (left ? std::cos(ac) : dz) - 0.5f;
    d->vertices[3 * i] = x;
    d->vertices[3 * i + 1] = 0.0f;
    d->vertices[3 * i + 2] = z;
  };
  place(0, 0.95f);
  place(1, 0.05f);
  place(2, 0.10f);
  // All four triangles use the same three corners, so differences between their records come from
  // the flags and the texture number.
  for (uint32_t t = 0; t < 4; ++t) {
    GE_TRIANGLE& g = d->triangles[t];
    g.plane = t;
    g.vertex[0] = 0, g.vertex[1] = 1, g.vertex[2] = 2;
    g.flags = 1;
  }
  // Triangle 3 gets neither mark and so no record, which is why the count below is 3 and not 4.
  d->triangles[0].flags |= GE_TRI_WINDOW;
  d->triangles[1].flags |= GE_TRI_DIRT;
  d->triangles[1].textureNumber = 1;
  d->triangles[2].flags |= GE_TRI_DIRT;  // untextured: environment map only
  d->vertices[3 * 3 + 1] = 1.0f;
  GE_HANDLE h = MakeObject(d, 2.0f);
  // Taken once the object exists, so that the difference after two calculations is what the
  // records hold: one block.
  const int live = budget.Live();
  ASSERT_EQ(ge_ObjectCalcEnvMap(h), 1u);
  ASSERT_EQ(ge_ObjectCalcEnvMap(h), 1u);  // again: the first records are freed
  EXPECT_EQ(budget.Live(), live + 1);
  ASSERT_EQ(d->envMapCount, 3u);
  const GE_ENVMAP_RECORD& win = d->envMaps[0];
  EXPECT_EQ(win.layers, 3u);
  EXPECT_EQ(d->triangles[0].colour[0], 0xFFFFFFFFu);
  // uv holds u and v in turn for the three corners. The corners at 0.05 and 0.10 are raised by 1
  // because the first is at 0.95: times 3 this gives 2.85, 3.15 and 3.30. Left as they were, the
  // strip would run backwards across nearly the whole map.
  EXPECT_NEAR(win.uv[0], 3.0f * 0.95f, 1e-3f);
  EXPECT_NEAR(win.uv[2], 3.0f * 1.05f, 1e-3f);
  EXPECT_NEAR(win.uv[4], 3.0f * 1.10f, 1e-3f);
  EXPECT_NEAR(win.uv[1], -0.72f, 1e-6f);  // (0 - 0.4) x 1.8
  const GE_ENVMAP_RECORD& dirt = d->envMaps[1];
  EXPECT_EQ(dirt.layers, 6u);
  EXPECT_NEAR(dirt.uv[1], 0.77f, 1e-6f);
  // The two dirt triangles differ in their texture number, and that alone changes layers from 6 to
  // 2.
  EXPECT_EQ(d->envMaps[2].layers, 2u);
}

TEST_F(Object, PropertySetters) {
  GE_HANDLE h = MakeObject(MakeBoxLevel(1), 2);
  GE_OBJECT* o = ge_ObjectValid(h);
  // 0.5 + 0.7 = 1.2 wraps to 0.2, but 0.5 + 2.5 = 3.0 gives 2.0: a call takes off 1 at most once,
  // so a large step leaves the value above 1.
  o->scrollU = 0.5f;
  ge_ObjectScrollU(h, 0.7f);
  EXPECT_NEAR(o->scrollU, 0.2f, 1e-6f);
  o->scrollU = 0.5f;
  ge_ObjectScrollU(h, 2.5f);
  EXPECT_NEAR(o->scrollU, 2.0f, 1e-6f);
  ge_ObjectSetColour(h, -0.0f, 300.0f, 128.0f);
  EXPECT_EQ(o->colour[0], 0.0f);
  // Negative zero compares equal to zero, so the sign needs its own check.
  EXPECT_FALSE(std::signbit(o->colour[0]));
  EXPECT_EQ(o->colour[1], 255.0f);
  EXPECT_EQ(o->colour[2], 128.0f);
  ge_ObjectSetAlpha(h, 300.0f);
  EXPECT_EQ(o->alpha, 255.0f);
  EXPECT_EQ(ge_ObjectSetPriority(h, 21), 0u);
  EXPECT_EQ(ge_ObjectSetPriority(h, 20), 1u);
  ge_ObjectSetFlag2(h);
  // The getter returns the flag's bit value, 2, so callers must test for non-zero and not for 1.
  EXPECT_EQ(ge_ObjectGetFlag2(h), 2u);
  ge_ObjectClearFlag2(h);
  EXPECT_EQ(ge_ObjectGetFlag2(h), 0u);
  ge_ObjectSetViewport(h, 5);
  EXPECT_EQ(o->lightSlotBound, 1u);
  EXPECT_EQ(o->lightSlot, 5u);
  // Neither vector has unit length. ge_ObjectSetFrame normalises them in the caller's own arrays,
  // so up[1] goes from 3 to 1, and up x forward gives the right vector (1, 0, 0).
  float fwd[3] = {0, 0, 2}, up[3] = {0, 3, 0};
  const float pos[3] = {1, 2, 3};
  ASSERT_EQ(ge_ObjectSetFrame(h, fwd, up, pos), 1u);
  EXPECT_FLOAT_EQ(o->matrix.right[0], 1.0f);
  EXPECT_FLOAT_EQ(up[1], 1.0f);
}

}  // namespace
