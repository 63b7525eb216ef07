// Co-driver comment rolls and the scene's object sounds.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Source/g_gamelogic.h"
#include "Source/g_gamelogic_comments.h"
#include "Source/g_main.h"

namespace {

// An independent copy of the generator for the expected rolls.
struct Lcg {
  uint32_t s = 0x24324u;
  uint32_t next() { return s = s * 214013u + 2531011u; }
};

class Comments : public ::testing::Test {
 protected:
  std::unique_ptr<CAR[]> cars{new CAR[2]()};
  void SetUp() override {
    race_CommentRandom = RACE_COMMENT_SEED;
    cars[1].controller = CAR_COMPUTER;
    game_Globals.players = cars.get();
    game_CarCount = 2;
  }
  void TearDown() override {
    game_Globals.players = nullptr;
    game_CarCount = 0;
  }
};

TEST_F(Comments, GeneratorStepsFromItsSeed) {
  EXPECT_EQ(race_CommentRandomNext(), 0x63616557u);
  EXPECT_EQ(race_CommentRandomNext(), 0xE4F28ABEu);
  // r = 99 of the third state: a damage comment (32) does not come, a
  // slow-car comment (64) neither, kind 4 (256) would.
  cars[0].physics.commentKind = 0;
  race_CommentRoll(&cars[0], RACE_COMMENT_SLOW);
  EXPECT_EQ(cars[0].physics.commentKind, 0u);
  EXPECT_EQ(race_CommentRandom, 0x5E637689u);
}

TEST_F(Comments, KindsBecomePendingByTheirProbability) {
  // 1000 rolls of each kind from the seed, clearing the pending comment
  // after each: pending exactly when bits 16-23 of the new state are below
  // the kind's probability.
  for (uint32_t kind = 1; kind < RACE_COMMENT_KINDS; ++kind) {
    SCOPED_TRACE(kind);
    race_CommentRandom = RACE_COMMENT_SEED;
    Lcg lcg;
    uint32_t pending = 0, expected = 0;
    for (int i = 0; i < 1000; ++i) {
      cars[0].physics.commentKind = 0;
      race_CommentRoll(&cars[0], kind);
      if (cars[0].physics.commentKind == kind) ++pending;
      if (((lcg.next() >> 16) & 0xFFu) < race_CommentTable[kind].probability) ++expected;
    }
    EXPECT_EQ(pending, expected);
    const uint32_t p = race_CommentTable[kind].probability;
    EXPECT_NEAR(static_cast<double>(pending), 1000.0 * p / 256.0, 45.0);
    EXPECT_EQ(race_CommentRandom, lcg.s);
  }
  EXPECT_EQ(race_CommentTable[3].probability, 32);
  EXPECT_EQ(race_CommentTable[7].probability, 64);
  EXPECT_EQ(RACE_COMMENT_SAMPLE_BASE + race_CommentTable[7].sampleOffset[2], 308);
  EXPECT_EQ(RACE_COMMENT_SAMPLE_BASE + race_CommentTable[6].sampleOffset[2], 288);
}

TEST_F(Comments, OnlyAFreeHumanCarRolls) {
  // A pending comment blocks new ones without drawing.
  cars[0].physics.commentKind = 3;
  race_CommentRoll(&cars[0], 4);
  EXPECT_EQ(cars[0].physics.commentKind, 3u);
  EXPECT_EQ(race_CommentRandom, RACE_COMMENT_SEED);
  // Computer cars keep their simulated time in no comment field.
  race_CommentRollLink(nullptr, 1, 4);
  EXPECT_EQ(cars[1].physics.commentKind, 0u);
  EXPECT_EQ(race_CommentRandom, RACE_COMMENT_SEED);
  // A finished car gets no stuck comment, but others.
  cars[0].physics.commentKind = 0;
  cars[0].progress.flags = PROGRESS_FLAG_FINISHED;
  race_CommentRoll(&cars[0], RACE_COMMENT_STUCK);
  EXPECT_EQ(cars[0].physics.commentKind, 0u);
  race_CommentRollLink(nullptr, 0, 4);  // probability 256: always
  EXPECT_EQ(cars[0].physics.commentKind, 4u);
  // Kinds past the table and cars past the array do nothing.
  cars[0].physics.commentKind = 0;
  race_CommentRoll(&cars[0], RACE_COMMENT_KINDS);
  race_CommentRollLink(nullptr, 2, 4);
  EXPECT_EQ(cars[0].physics.commentKind, 0u);
}

struct Played {
  uint32_t sample;
  float volume, pitch;
  bool positioned;
  float position[3];
};

TEST(ObjectSound, SampleFromTheObjectNumberAtItsPosition) {
  static std::vector<Played> played;
  played.clear();
  race_SoundHooks.sfxPlay = [](void*, uint32_t sample, float volume, float pitch, const float* p) {
    Played e{sample, volume, pitch, p != nullptr, {0, 0, 0}};
    if (p) std::copy(p, p + 3, e.position);
    played.push_back(e);
  };
  race_SoundHooks.objectMatrix = [](void*, uint32_t object, float m[12]) {
    if (object != 5) return 0;
    for (int i = 0; i < 12; ++i) m[i] = static_cast<float>(i);
    return 1;
  };
  game_Globals.prefs.volumeEnv = 0.55f;
  struct Row {
    uint32_t n, object;
    bool plays;
    uint32_t sample;
    bool positioned;
  } rows[] = {
      {3, 5, true, 503, true},
      {3, 0, true, 503, false},     // no object: no place
      {3, 6, true, 503, false},     // an object without a matrix
      {955, 5, true, 1455, true},   // remapped by the game audio to an environment loop
      {65035, 5, true, 65535, true},  // the last effect number
      {65036, 5, false, 0, false},  // past the 16-bit effect numbers
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.n);
    played.clear();
    race_ObjectSoundPlay(r.n, r.object);
    ASSERT_EQ(played.size(), r.plays ? 1u : 0u);
    if (!r.plays) continue;
    EXPECT_EQ(played[0].sample, r.sample);
    EXPECT_FLOAT_EQ(played[0].volume, 0.55f);
    EXPECT_FLOAT_EQ(played[0].pitch, 1.0f);
    EXPECT_EQ(played[0].positioned, r.positioned);
    if (r.positioned) {
      EXPECT_EQ(played[0].position[0], 9.0f);
    }
  }
  race_SoundHooks = RACE_SOUND_HOOKS{};
  race_ObjectSoundPlay(3, 5);  // no sound driver: nothing
}

}  // namespace
