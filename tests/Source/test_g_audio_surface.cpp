// Surface, friction and impact sounds: slots by wheel material, impact
// levels and arming, the inside/outside reset, and the slide level.
#include "Source/g_audio_surface.h"

#include "Source/g_audio_engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "PC/Source/Sound/sdr.h"
#include "tests/support/LogCapture.h"
#include "tests/support/SoundPack.h"
#include "tests/support/SounderStub.h"
#include "tools/databuild/AudioTweaks.h"
#include "tools/databuild/AutWrite.h"

namespace {

// Logs the sample ids handed to Play and Stop, so a test can count how often a sound starts and
// see that a view change stops the old ones.
class Recorder final : public SOUNDER_STUB {
 public:
  std::vector<uint32_t> plays, stops;
  int Play(AUDIO_NODE* n, const float*) override {
    plays.push_back(audio_NodeSampleId(n));
    return 1;
  }
  int Stop(AUDIO_NODE* n) override {
    stops.push_back(audio_NodeSampleId(n));
    return 1;
  }
};

TEST(ImpactLevel, ByStrengthAndKind) {
  struct Case {
    float s;
    uint32_t kind;
    float level;
  };
  // Each kind has its own scale: strength 1000 of kind 2 and 200 of kind 0 both give 0.4. Weak
  // hits are held at 0.15, strong ones end at 1.0 for kind 2 and 0.99 for kind 0, and zero
  // strength stays silent. Kind 7 is unknown, so the third argument, 0.33, comes back.
  const Case cases[] = {{100, 2, 0.15f}, {3000, 2, 1.0f}, {1000, 2, 0.4f}, {600, 0, 0.99f},
                        {50, 1, 0.15f},  {200, 0, 0.4f},  {0, 2, 0.0f},    {500, 7, 0.33f}};
  for (const Case& c : cases) EXPECT_NEAR(audio_ImpactLevel(c.s, c.kind, 0.33f), c.level, 1e-6) << c.s << " " << c.kind;
  EXPECT_EQ(audio_ViewModeFromCamera(7, 0), AUDIO_VIEW_INSIDE);
  EXPECT_EQ(audio_ViewModeFromCamera(3, 0), AUDIO_VIEW_OUTSIDE);
  // Camera 6 is decided by the second argument: 12 is inside, 4 outside and 5 unwatched.
  EXPECT_EQ(audio_ViewModeFromCamera(6, 12), AUDIO_VIEW_INSIDE);
  EXPECT_EQ(audio_ViewModeFromCamera(6, 4), AUDIO_VIEW_OUTSIDE);
  EXPECT_EQ(audio_ViewModeFromCamera(6, 5), AUDIO_VIEW_UNWATCHED);
  EXPECT_EQ(audio_ViewModeFromCamera(5, 0), AUDIO_VIEW_UNWATCHED);
}

// Runs car 0 with the data builder's materials and an empty car file. The surface and engine
// updates are called directly, without audio_Update, so each test picks the view mode itself.
struct Surfaces : ::testing::Test {
  LogCapture log;
  SoundPack pack{{{"data\\audio\\materials\\materials.aut", databuild_MaterialsAut()},
                  {"data\\car\\car00\\car.aut", AUT_WRITER().Write()}},
                 {}};
  Recorder* driver = new Recorder();
  CAR_SOUND_STATE state{};
  CAR_AUDIO* car = nullptr;
  void SetUp() override {
    pSounder = driver;
    ASSERT_EQ(audio_Init(), 1);
    ASSERT_EQ(audio_CarInit(0, 0), 1);
    car = &audio_Cars[0];
    // Material -1 means no contact; a test then sets just the wheels or the contact it needs.
    for (CAR_SOUND_WHEEL& w : state.wheels) w.material = -1;
    state.contactMaterial = -1;
  }
  void TearDown() override {
    audio_Exit();
    sdr_DeleteSounder();
  }
  void frame(uint32_t mode) {
    audio_CarSurfacesUpdate(car, &state, mode);
    audio_CarEngineUpdate(car, &state, false, 0.02f);
  }
};

TEST_F(Surfaces, WheelsFillRollingSlotsAndAFifthMaterialWaits) {
  const int32_t materials[4] = {1, 2, 0, 7};  // asphalt, gravel, grass, snow
  for (int w = 0; w < 4; ++w) state.wheels[w].material = materials[w];
  frame(AUDIO_VIEW_OUTSIDE);
  // Four different materials take four slots in wheel order, so slot 1 is the gravel under wheel
  // 1. Within a slot, index 0 is the rolling sound and index 1 the slide.
  EXPECT_EQ(car->rollingCount, 4);
  EXPECT_STREQ(car->rollingNodes[1][0].name, "RGRAVEL");
  EXPECT_EQ(car->rollingNodes[1][0].soundType, 25);
  EXPECT_EQ(car->rollingNodes[1][1].cls, 1);
  for (int k = 0; k < 4; ++k) EXPECT_TRUE(car->rollingNodes[k][0].flags & AUDIO_NODE_PLAYING) << k;
  // One wheel of four is on asphalt, hence a gain of 1/4.
  EXPECT_NEAR(car->rolling[0][0].gain, 0.25f, 1e-6);
  state.wheels[3].material = 5;  // sand: no free slot while the others sound
  frame(AUDIO_VIEW_OUTSIDE);
  for (int k = 0; k < 4; ++k) EXPECT_NE(car->rolling[k][0].material, 5) << k;
  // The snow slot fell silent (no wheel on snow) and sand takes it.
  frame(AUDIO_VIEW_OUTSIDE);
  EXPECT_EQ(car->rolling[3][0].material, 5);
  // Out-of-range materials from the collision map are ignored.
  state.wheels[0].material = 70;
  state.wheels[1].material = 23;
  frame(AUDIO_VIEW_OUTSIDE);

  // Slide: 0.5 silent, 0.6 plays at 0.6 (one wheel, 0.35·a + 0.25·b).
  for (CAR_SOUND_WHEEL& w : state.wheels) w = {1, 0, 0};
  frame(AUDIO_VIEW_OUTSIDE);
  SOUND_INSTANCE* slide = nullptr;
  // The slots have changed hands above, so asphalt is looked up by material and not by a fixed
  // index.
  for (int k = 0; k < 4; ++k)
    if (car->rolling[k][1].material == 1) slide = &car->rolling[k][1];
  ASSERT_NE(slide, nullptr);
  state.wheels[0].slideA = 0.5f / 0.35f / 4;  // four wheels: 0.5 in total
  for (CAR_SOUND_WHEEL& w : state.wheels) w.slideA = 0.5f / 0.35f / 4;
  frame(AUDIO_VIEW_OUTSIDE);
  // The threshold itself is still silent; the slide has to exceed 0.5.
  EXPECT_FALSE(slide->node->flags & AUDIO_NODE_PLAYING);
  // Each wheel gets 0.6 / 0.35 / 4 = 0.4286, which weighs in at 0.35 · 0.4286 = 0.15. Four wheels
  // add up to 0.6, and that sum is also the gain.
  for (CAR_SOUND_WHEEL& w : state.wheels) w.slideA = 0.6f / 0.35f / 4;
  frame(AUDIO_VIEW_OUTSIDE);
  EXPECT_TRUE(slide->node->flags & AUDIO_NODE_PLAYING);
  EXPECT_NEAR(slide->gain, 0.6f, 1e-5);

  // Chase to cockpit: everything stops and the slots come back with the
  // inside nodes.
  driver->stops.clear();
  frame(AUDIO_VIEW_INSIDE);
  EXPECT_FALSE(driver->stops.empty());
  // All four wheels now share asphalt, so one slot is enough.
  EXPECT_EQ(car->rollingCount, 1);
  EXPECT_EQ(car->impactVolumeFactor, 1.4f);
  EXPECT_EQ(car->frictionVolumeFactor, 1.3f);
}

TEST_F(Surfaces, ImpactsSoundOncePerHitAndFrictionScrapes) {
  state.contactMaterial = 64;  // the car body
  state.impactStrength = 1500;
  state.impactKind = 2;
  state.contactPoint[0] = 4;
  driver->plays.clear();
  frame(AUDIO_VIEW_OUTSIDE);
  frame(AUDIO_VIEW_OUTSIDE);  // a second impact without a quiet frame
  // Material samples have the category offset 180, so this range covers the file's sample numbers
  // 25 to 38, the impacts.
  const auto impacts = std::count_if(driver->plays.begin(), driver->plays.end(), [](uint32_t id) { return id >= 205 && id <= 218; });
  // The first hit disarms the impact. Holding the same strength for another frame adds no play;
  // only the frame with strength 0 further down arms it again.
  EXPECT_EQ(impacts, 1);
  EXPECT_EQ(car->impactPoints[0][0], 4.0f);
  EXPECT_EQ(car->contactNodes[0][1].cls, 6);
  // The node's fade-in follows the strength: 0.55 − 0.5 · 0.6.
  const AUDIO_NODE* node = audio_NodeFind(audio_Root->child, "CAR_MATERIAL_IMPULSE_WCARBODY");
  SOUND_INSTANCE probe{};
  // A bare instance holding just the node's envelope is enough to read the value back. The 0.6 is
  // the level for strength 1500 of kind 2, in line with 0.4 for 1000.
  probe.envelope = audio_NodeParamFind(node, AUDIO_PARAM_ENVELOPE);
  EXPECT_NEAR(audio_EnvelopeParamGet(&probe, 1), 0.25f, 1e-4);
  state.impactStrength = 0;
  frame(AUDIO_VIEW_OUTSIDE);
  EXPECT_EQ(car->impactArmed, 1);

  state.friction = 1.0f;
  state.contactMaterial = 38;  // steel
  frame(AUDIO_VIEW_OUTSIDE);
  EXPECT_EQ(car->frictionLevel, 1.0f);
  // In a contact slot index 0 is the friction sound and index 1 the impact.
  EXPECT_STREQ(car->contactNodes[0][0].name, "WSTEEL");
  EXPECT_TRUE(car->contactNodes[0][0].flags & AUDIO_NODE_NO_DOPPLER);
  EXPECT_TRUE(car->contactNodes[0][0].flags & AUDIO_NODE_PLAYING);
  // The update writes into the state it is given: acknowledge holds 3 once both an impact and a
  // scrape have been handled.
  EXPECT_EQ(state.acknowledge, 3u);
}

}  // namespace
