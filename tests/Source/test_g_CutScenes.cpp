// The cut-scene player on a scene made here: the time line with and
// without the loop and skip flags, the quit flag, and the failures, after
// each of which the file is released once and no scene is left behind.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "PC/Source/Draw/gfx_CutScene.h"
#include "Source/g_CutScenes.h"
#include "Source/g_scene.h"
#include "Source/g_scene_file.h"
#include "tests/support/EngineScene.h"

namespace {

struct RUN {
  std::vector<uint8_t> image;
  bool missing = false, clockFails = false;
  int loads = 0, releases = 0, frames = 0, skipAfter = -1, quitAfter = -1, heldUntil = 0;
};
RUN* g_run = nullptr;

void* Load(uint32_t, uint32_t* size) {
  ++g_run->loads;
  if (g_run->missing) return nullptr;
  void* p = std::malloc(g_run->image.size());
  std::memcpy(p, g_run->image.data(), g_run->image.size());
  *size = uint32_t(g_run->image.size());
  return p;
}
void Release(void* p) {
  ++g_run->releases;
  std::free(p);
}
int Step(double* seconds, uint32_t* ticks) {
  if (g_run->clockFails && g_run->frames >= 3) return 0;
  *seconds = 0.1;
  *ticks = 1000;  // 0.1 s a frame
  return 1;
}
int Skip() {
  return g_run->frames < g_run->heldUntil || (g_run->skipAfter >= 0 && g_run->frames >= g_run->skipAfter);
}
int Quit() { return g_run->quitAfter >= 0 && g_run->frames >= g_run->quitAfter; }
void Draw(GE_HANDLE world, GE_HANDLE camera, float) {
  EXPECT_NE(world, 0u);
  EXPECT_NE(camera, 0u);
  EXPECT_NE(cutscene_SceneGet(), nullptr);
  ++g_run->frames;
}

SCENEFILE_TRACK Still() {
  SCENEFILE_TRACK t;
  t.flags = KEY_TRACK_TIMED | KEY_TRACK_LINEAR;
  t.keyCount = 1;
  t.keys = {0, 0, 1.5f, -6, 0, 0, 0};
  return t;
}

// A one-second scene of a camera path and an ambient and a sun light.
std::vector<uint8_t> Scene(std::vector<uint32_t> objects = {}) {
  SCENEFILE_SCENE s;
  s.length = 1.0f;
  s.farClip = 500.0f;
  s.fogStart = 0.4f;
  s.fogEnd = 0.9f;
  s.root = Still();
  for (uint32_t n : objects) {
    SCENEFILE_OBJECT o;
    o.number = n;
    s.objects.push_back(o);
  }
  SCENEFILE_LIGHT ambient;
  ambient.level = 0.3f;
  SCENEFILE_LIGHT sun;
  sun.type = 1;
  sun.level = 0.9f;
  sun.track = Still();
  s.lights = {ambient, sun};
  return scenefile_Image(s);
}

class CutScene : public EngineTest {
 protected:
  RUN run;
  void SetUp() override {
    EngineTest::SetUp();
    g_run = &run;
    run.image = Scene();
    const CUTSCENE_HOOKS hooks{Load, Release, Step, Skip, Quit, Draw};
    cutscene_SetHooks(&hooks);
  }
  void TearDown() override {
    cutscene_SetHooks(nullptr);
    g_run = nullptr;
    EngineTest::TearDown();
  }
  void ExpectReleased() {
    EXPECT_EQ(run.releases, run.missing ? 0 : 1);
    EXPECT_EQ(cutscene_SceneGet(), nullptr);
  }
};

TEST_F(CutScene, TimeLine) {
  struct Row {
    uint32_t flags;
    int skipAfter, quitAfter;
    int32_t result;
    int frames;
    int heldUntil = 0;  // the skip action held from before the scene
  } rows[] = {
      {0, 3, -1, 0, 10},                  // not skippable: runs to its length
      {CUTSCENE_SKIPPABLE, 3, -1, 1, 3},  // skipped
      {CUTSCENE_LOOP, 25, -1, 1, 25},     // loops until skipped
      {0, -1, 4, 1, 4},                   // the quit flag ends any scene
      {CUTSCENE_LOOP, -1, 12, 1, 12},
      {CUTSCENE_SKIPPABLE, 5, -1, 1, 5, 2},  // held at the start: only the new press skips
      {CUTSCENE_SKIPPABLE, -1, -1, 0, 10, 20},  // held throughout: never skips
  };
  for (const Row& r : rows) {
    SCOPED_TRACE("flags " + std::to_string(r.flags));
    run = RUN{};
    run.image = Scene();
    run.skipAfter = r.skipAfter;
    run.quitAfter = r.quitAfter;
    run.heldUntil = r.heldUntil;
    EXPECT_EQ(cutscene_Play(1, r.flags), r.result);
    EXPECT_EQ(run.frames, r.frames);
    ExpectReleased();
  }
}

TEST_F(CutScene, FailuresReleaseEverything) {
  run.missing = true;
  EXPECT_EQ(cutscene_Play(7, 0), -1);
  EXPECT_EQ(run.loads, 1);
  ExpectReleased();

  run = RUN{};
  run.image = Scene();
  run.image.resize(run.image.size() / 2);  // damaged: refused before anything is built
  EXPECT_EQ(cutscene_Play(7, 0), -1);
  EXPECT_EQ(run.frames, 0);
  ExpectReleased();

  run = RUN{};
  run.image = Scene({101});  // its object file does not exist
  EXPECT_EQ(cutscene_Play(7, 0), -2);
  EXPECT_EQ(run.frames, 0);
  ExpectReleased();

  run = RUN{};
  run.image = Scene();
  run.clockFails = true;  // a clock that fails is not a scene that ran out
  EXPECT_EQ(cutscene_Play(7, CUTSCENE_LOOP), -1);
  EXPECT_EQ(run.frames, 3);
  ExpectReleased();
}

TEST(Champagne, FadeCallbacksAndStep) {
  const GFX_CHAMPAGNE_FADE mid = gfx_ChampagneFade(7.0f);
  EXPECT_FLOAT_EQ(mid.speed, 1.0f);
  EXPECT_FLOAT_EQ(mid.rate, 35.0f);
  EXPECT_FLOAT_EQ(mid.alpha, 0.5f);
  EXPECT_FLOAT_EQ(mid.size, 0.7f);
  for (float t : {0.0f, 1.0f, 14.0f, 20.0f}) {
    const GFX_CHAMPAGNE_FADE f = gfx_ChampagneFade(t);
    EXPECT_EQ(f.speed + f.rate + f.alpha + f.size, 0.0f) << t;
  }
  // The spray's colour and size follow the fades of the frame drawn.
  EXPECT_NEAR(gfx_ChampagneStep(7.05f, 7.0f), 0.05f, 1e-5f);
  EXPECT_EQ(gfx_ChampagneStep(0.2f, 9.8f), 0.0f);  // the scene wrapped
  EXPECT_FLOAT_EQ(gfx_ChampagneStep(5.0f, 0.0f), 0.1f);  // a first frame
  float a = 0, r = 0, g = 0, b = 0;
  gfx_ChampagneColour(&a, &r, &g, &b, 0.05f, 0.0f);
  EXPECT_FLOAT_EQ(b, 0.96f);
}

}  // namespace
