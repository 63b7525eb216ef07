/*
 * Checks how a race sound frame sets its four volume targets and when it speaks a comment. A
 * fixture puts a small race in the game globals, sets fixed volume preferences and installs hooks
 * that record calls. Tests then change the fades, race mode or pending comments, run
 * game_SoundFrame or game_CommentFrame, and compare event_State, audio_Levels and the recordings.
 * All of this state is shared, so one SoundRace has to end before the next begins.
 */
#include "Source/g_gamelogic_sound.h"

#include <gtest/gtest.h>

#include <vector>

#include "Source/g_audio_update.h"
#include "Source/g_draw_fade.h"
#include "Source/g_draw_volume.h"
#include "Source/g_gamelogic.h"
#include "Source/g_gamelogic_comments.h"
#include "Source/g_gamelogic_run.h"
#include "Source/g_main.h"
#include "Source/g_script.h"
#include "Source/g_view.h"

namespace {

struct Played {
  uint32_t flags, sample;
  float volume;
};
// The hook lambdas capture nothing, so what they record has to live at namespace scope. The
// SoundRace constructor empties these recorders.
std::vector<Played> g_played;
std::vector<float> g_pauses;
uint32_t g_updates = 0;

// Two cars (a human and a computer) and one view per car given.
struct SoundRace {
  CAR cars[2] = {};
  GAME_VIEW views[2] = {};
  // `watched` holds one car index per view: {1} is a single view on the computer car, {0, 0} two
  // views on the human. At most two entries fit, each 0 or 1.
  explicit SoundRace(std::vector<uint32_t> watched) {
    cars[0].controller = CAR_HUMAN;
    cars[1].controller = CAR_COMPUTER;
    game_Globals.players = cars;
    game_CarCount = 2;
    game_Globals.viewCount = static_cast<uint32_t>(watched.size());
    for (uint32_t v = 0; v < watched.size(); ++v) {
      views[v].camera.followed = &cars[watched[v]];
      cars[watched[v]].watchedCar = static_cast<uint8_t>(watched[v]);
      game_Globals.views[v] = &views[v];
    }
    // Four different volumes, so that two channels swapped by mistake would show in the targets.
    PREFS& p = game_Globals.prefs;
    p.volumeMusic = 0.4f;
    p.volumeCars = 0.8f;
    p.volumeEnv = 0.5f;
    p.volumeSpeech = 1.0f;
    draw_FadesReset();
    game_RaceMode = RACE_MODE_NORMAL;
    // A fixed seed makes the choice of samples repeatable and lets a test see whether the
    // generator moved at all.
    race_CommentRandom = RACE_COMMENT_SEED;
    g_played.clear();
    g_pauses.clear();
    g_updates = 0;
    const GAME_SOUND_HOOKS hooks{[](uint32_t f, uint32_t s, float v) { g_played.push_back({f, s, v}); },
                                 [](float s) { g_pauses.push_back(s); }, [](double) { ++g_updates; }};
    game_SoundHooksSet(&hooks);
  }
  ~SoundRace() {
    // The globals point at cars and views inside this object, so they are cleared before it goes
    // away.
    game_SoundHooksSet(nullptr);
    game_Globals.players = nullptr;
    game_CarCount = 0;
    game_Globals.viewCount = 0;
    for (GAME_VIEW*& v : game_Globals.views) v = nullptr;
    game_RaceMode = RACE_MODE_NORMAL;
    draw_FadesReset();
  }
};

}  // namespace

// Each target is its preference times what the slide leaves. Cars, environment and speech lose the
// whole slide, music only 85 % of it: at 0.5 music is 0.4 * (1 - 0.85 * 0.5) = 0.23 and cars are
// 0.8 * 0.5 = 0.4. In playback the replay display acts as a switch for speech: level 1 silences
// it, level 0.5 leaves it full, not halved.
TEST(RaceSoundFrame, TargetsFollowTheSlideAndThePlayback) {
  SoundRace race({0});
  struct Case {
    float slideTarget;
    uint32_t mode;
    float replayDisplay;
    float music, cars, env, speech;
  };
  const Case cases[] = {
      {0.0f, RACE_MODE_NORMAL, 1.0f, 0.4f, 0.8f, 0.5f, 1.0f},
      {1.0f, RACE_MODE_NORMAL, 1.0f, 0.4f * 0.15f, 0.0f, 0.0f, 0.0f},  // slid out: music stays at 15 %
      {0.5f, RACE_MODE_NORMAL, 1.0f, 0.4f * 0.575f, 0.4f, 0.25f, 0.5f},
      {0.0f, RACE_MODE_PLAYBACK, 1.0f, 0.4f, 0.8f, 0.5f, 0.0f},  // replay display hidden: no speech
      {0.0f, RACE_MODE_PLAYBACK, 0.5f, 0.4f, 0.8f, 0.5f, 1.0f},
      {0.0f, RACE_MODE_DEMO, 1.0f, 0.4f, 0.8f, 0.5f, 1.0f},
  };
  for (const Case& c : cases) {
    // Only the target of the slide is set, and one frame is expected to show its full effect.
    draw_Fades.slide.target = c.slideTarget;
    draw_Fades.replayDisplay.level = c.replayDisplay;
    game_RaceMode = c.mode;
    game_SoundFrame(0.016);
    const float* t = event_State.volumeTargets;
    EXPECT_FLOAT_EQ(t[EVENT_VOLUME_MUSIC], c.music) << c.slideTarget << " " << c.mode;
    EXPECT_FLOAT_EQ(t[EVENT_VOLUME_CARS], c.cars);
    EXPECT_FLOAT_EQ(t[EVENT_VOLUME_ENVIRONMENT], c.env);
    EXPECT_FLOAT_EQ(t[EVENT_VOLUME_SPEECH], c.speech);
    // The game audio moves its channels toward the same targets.
    EXPECT_EQ(audio_Levels.musicTarget, t[EVENT_VOLUME_MUSIC]);
    EXPECT_EQ(audio_Levels.carTarget, t[EVENT_VOLUME_CARS]);
    EXPECT_EQ(audio_Levels.environmentTarget, t[EVENT_VOLUME_ENVIRONMENT]);
    EXPECT_EQ(audio_Levels.speechTarget, t[EVENT_VOLUME_SPEECH]);
  }
  // One audio frame for each game_SoundFrame call, whatever the mode.
  EXPECT_EQ(g_updates, std::size(cases));
}

// Exact compares, because the preferences arrive unscaled. They stay changed afterwards; SoundRace
// writes its own.
TEST(RaceSoundFrame, VolumePreferencesBecomeTheTargets) {
  PREFS& p = game_Globals.prefs;
  p.volumeMusic = 0.1f;
  p.volumeCars = 0.2f;
  p.volumeEnv = 0.3f;
  p.volumeSpeech = 0.9f;
  draw_VolumeTargetsSet();
  const float* t = event_State.volumeTargets;
  EXPECT_EQ(t[EVENT_VOLUME_MUSIC], 0.1f);
  EXPECT_EQ(t[EVENT_VOLUME_CARS], 0.2f);
  EXPECT_EQ(t[EVENT_VOLUME_ENVIRONMENT], 0.3f);
  EXPECT_EQ(t[EVENT_VOLUME_SPEECH], 0.9f);
}

// commentPause restarts at 300 and counts down, so 300 minus the pause is the time since the last
// comment. SLOW passes at 289.5 (10.5 s) but not at 291 (9 s); STUCK passes at 59.5 (240.5 s) but
// not at 61 (239 s).
TEST(RaceSoundFrame, CommentIsSpokenOrDroppedByThePause) {
  struct Case {
    uint32_t kind;
    float pause;  // before the frame
    bool spoken;
  };
  const Case cases[] = {
      {RACE_COMMENT_SLOW, 0.0f, true},
      {RACE_COMMENT_SLOW, 289.5f, true},
      {RACE_COMMENT_SLOW, 291.0f, false},           // within 10 s of the last: dropped
      {RACE_COMMENT_DAMAGE, 300.0f, false},
      {RACE_COMMENT_STUCK, 59.5f, true},
      {RACE_COMMENT_STUCK, 61.0f, false},           // stuck: 240 s after the last at least
      {RACE_COMMENT_STUCK, 250.0f, false},
      {RACE_COMMENT_NONE, 0.0f, false},
      {RACE_COMMENT_KINDS + 3, 0.0f, false},        // no such kind: dropped
  };
  for (const Case& c : cases) {
    SoundRace race({0});
    CAR_PHYSICS& p = race.cars[0].physics;
    p.commentKind = c.kind;
    p.commentPause = c.pause;
    const uint32_t before = race_CommentRandom;
    const uint32_t sample = game_CommentFrame(&race.cars[0], 0.016);
    // The generator steps once per turn, even with no comment waiting, and wraps at 32 bits.
    EXPECT_EQ(race_CommentRandom, before * 214013u + 2531011u);
    EXPECT_EQ(p.commentKind, 0u) << c.kind << " " << c.pause;  // spoken or dropped, never delayed
    if (!c.spoken) {
      EXPECT_EQ(sample, 0u);
      EXPECT_TRUE(g_played.empty());
      // The pause runs on when nothing is spoken and is not held at zero: 0 becomes -0.016.
      EXPECT_FLOAT_EQ(p.commentPause, c.pause - 0.016f);
      continue;
    }
    // Bits 16 to 30 of the new state, modulo 3, pick one of the three samples of the kind.
    const uint32_t r = (race_CommentRandom >> 16) & 0x7FFFu;
    EXPECT_EQ(sample, RACE_COMMENT_SAMPLE_BASE + race_CommentTable[c.kind].sampleOffset[r % 3]) << c.kind;
    ASSERT_EQ(g_played.size(), 1u);
    EXPECT_EQ(g_played[0].flags, 0x20u);
    EXPECT_EQ(g_played[0].sample, sample);
    EXPECT_EQ(g_played[0].volume, event_State.volumeTargets[EVENT_VOLUME_SPEECH]);
    ASSERT_EQ(g_pauses.size(), 1u);
    EXPECT_EQ(g_pauses[0], 1.5f);
    EXPECT_EQ(p.commentPause, 300.0f);
  }
}

TEST(RaceSoundFrame, CommentsOnlyForHumansWatchedOutsidePlayback) {
  {
    SoundRace race({1});  // the one view watches the computer car
    // Both cars have a comment waiting, so the silence comes from who is watched: the human has no
    // view, and the computer car is no human.
    race.cars[0].physics.commentKind = race.cars[1].physics.commentKind = RACE_COMMENT_SLOW;
    game_SoundFrame(0.016);
    EXPECT_TRUE(g_played.empty());
    EXPECT_EQ(race_CommentRandom, RACE_COMMENT_SEED);  // no view watches a human: no roll
  }
  {
    SoundRace race({0, 0});  // two views on the human: two turns a frame
    race.cars[0].physics.commentKind = RACE_COMMENT_SLOW;
    game_SoundFrame(1.0);
    EXPECT_EQ(g_played.size(), 1u);
    // The first turn speaks and sets the pause to 300; the second, in the same frame, takes off
    // the 1.0 s step.
    EXPECT_FLOAT_EQ(race.cars[0].physics.commentPause, 299.0f);
  }
  {
    SoundRace race({0});
    game_RaceMode = RACE_MODE_PLAYBACK;
    race.cars[0].physics.commentKind = RACE_COMMENT_SLOW;
    game_SoundFrame(0.016);
    EXPECT_TRUE(g_played.empty());
    // Playback skips the comment turn altogether, so the kind stays pending instead of being
    // dropped.
    EXPECT_EQ(race.cars[0].physics.commentKind, uint32_t(RACE_COMMENT_SLOW));
    EXPECT_EQ(g_updates, 1u);  // the audio frame runs in every mode
  }
}
