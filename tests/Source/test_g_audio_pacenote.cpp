// Pace notes: the trigger span, the words with their pauses, the arrows,
// the views that speak, and the speech pause.
#include <gtest/gtest.h>

#include <vector>

#include "PC/Source/Sound/sdr.h"
#include "Source/g_audio_update.h"
#include "Source/g_main.h"
#include "tests/support/LogCapture.h"
#include "tests/support/SoundPack.h"
#include "tests/support/SounderStub.h"
#include "tools/databuild/AutWrite.h"

namespace {

class Speaker final : public SOUNDER_STUB {
 public:
  std::vector<uint32_t> plays;
  bool finished = false;
  int Play(AUDIO_NODE* n, const float*) override {
    plays.push_back(audio_NodeSampleId(n));
    finished = false;
    return 1;
  }
  // The answer ignores the node, so setting finished ends whatever is sounding, and the next Play
  // turns it back.
  int IsPlaying(AUDIO_NODE*) override { return finished ? 0 : 1; }
};

std::vector<std::pair<uint8_t, uint32_t>> gArrows;
void arrowSink(uint32_t, uint8_t code, uint32_t clock) { gArrows.push_back({code, clock}); }

// One note at trigger 50 with two records. The first holds the words 12, 40 and 7 from byte 0 and
// their pauses from byte 10: 0 after word 12, and 25 after word 40, which the test sees as 0.25 s.
// The second holds the arrow codes 3 and 9.
std::vector<uint8_t> track() {
  AUT_WRITER w;
  const int speech = w.AddNode(-1, "SPEECH", 1, 0);
  const int normal = w.AddNode(speech, "NORMAL", 1, 0);
  const int note = w.AddNode(normal, "N1", 0x10000000, 12);
  w.SetTrigger(note, 50);
  std::vector<uint8_t> words(20, 0);
  words[0] = 12, words[1] = 40, words[2] = 7, words[10] = 0, words[11] = 25;
  w.AddBytes(note, 0x20, words);
  w.AddBytes(note, 0x20, {3, 9});
  return w.Write();
}

struct PaceNotes : ::testing::Test {
  LogCapture log;
  SoundPack pack{{{"data\\audio\\materials\\materials.aut", AUT_WRITER().Write()},
                  {"data\\car\\car01\\car.aut", AUT_WRITER().Write()},
                  {"data\\location\\sweden\\st1\\track.aut", track()}},
                 {}};
  Speaker* driver = new Speaker();
  CAR_SOUND_STATE states[1] = {};
  AUDIO_VIEW_INPUT view{{0, 0, 0}, 0, 0, 100, 2, 0, 0};
  void SetUp() override {
    pSounder = driver;
    ASSERT_EQ(audio_Init(), 1);
    ASSERT_EQ(audio_CarInit(1, 0), 1);
    ASSERT_EQ(audio_TrackInit(5 << 16 | 4, 0, 0), 1);
    audio_SetPaceNoteArrowSink(arrowSink);
    gArrows.clear();
    audio_Levels = AUDIO_LEVELS{1, 1, 1, 1, 1, 1, 1};
    game_Globals.audioMode = AUDIO_MODE_RACE;
    // Zeroed wheels would stand on material 0. Material -1 has no sound node, so the wheels add no
    // plays of their own.
    for (CAR_SOUND_WHEEL& w : states[0].wheels) w.material = -1;
  }
  void TearDown() override {
    // The pause, the arrow sink and the audio mode are global and would otherwise carry over into
    // the next test.
    audio_SpeechPauseSet(0);
    audio_SetPaceNoteArrowSink(nullptr);
    game_Globals.audioMode = 0;
    audio_TrackFree();
    audio_Exit();
    sdr_DeleteSounder();
  }
  // One frame with the car moving from previous to current.
  void frame(int32_t previous, int32_t current, uint32_t views = 1, float dt = 0.05f) {
    view.progressPrevious = previous;
    view.progressIndex = current;
    // Both entries are the same view, and views says how many are passed, so it must not exceed 2.
    AUDIO_VIEW_INPUT all[2] = {view, view};
    audio_Update(1234, dt, all, views, states, nullptr);
  }
  // Keeps the ids of spoken words and drops other plays. Word n has id 230 + n here: 12 gives 242,
  // 40 gives 270 and 7 gives 237.
  std::vector<uint32_t> words() const {
    std::vector<uint32_t> w;
    for (uint32_t id : driver->plays)
      if (id >= 231 && id <= 284) w.push_back(id);
    return w;
  }
};

TEST_F(PaceNotes, SpanWordsAndPauses) {
  struct Span {
    int32_t previous, current;
    bool fires;
  };
  // None of these may fire: a span starting on the trigger (its start is excluded), one with no
  // previous index, one running backwards, and one ending a step short.
  for (const Span& s : {Span{50, 60, false}, Span{-1, 60, false}, Span{60, 10, false}, Span{40, 49, false}}) {
    frame(s.previous, s.current);
    EXPECT_TRUE(words().empty()) << s.previous << ".." << s.current;
  }
  frame(40, 50);  // the trigger equals the current index
  EXPECT_EQ(words(), (std::vector<uint32_t>{242}));
  EXPECT_EQ(gArrows, (std::vector<std::pair<uint8_t, uint32_t>>{{3, 1234}, {9, 1234}}));
  frame(50, 52);
  driver->finished = true;  // 12 ends: 40 follows at once
  frame(52, 54);
  EXPECT_EQ(words(), (std::vector<uint32_t>{242, 270}));
  driver->finished = true;  // 40 ends: 7 after 0.25 s
  frame(54, 56);
  for (int f = 0; f < 4; ++f) frame(56, 57);  // 0.2 s
  EXPECT_EQ(words().size(), 2u);
  // Two more frames bring the wait to 0.3 s, past the 0.25 s pause.
  frame(57, 58);
  frame(58, 59);
  EXPECT_EQ(words(), (std::vector<uint32_t>{242, 270, 237}));
}

TEST_F(PaceNotes, TwoViewsShowArrowsOnlyAndAPauseCutsNotes) {
  frame(40, 50, 2);
  EXPECT_EQ(gArrows.size(), 2u);
  EXPECT_TRUE(words().empty());

  audio_TrackFree();
  ASSERT_EQ(audio_TrackInit(5 << 16 | 4, 0, 0), 1);
  frame(40, 50);
  EXPECT_EQ(words().size(), 1u);
  audio_SpeechPauseSet(1.5f);
  frame(50, 51);
  EXPECT_FALSE(audio_Views[0].paceNoteNode.flags & AUDIO_NODE_PLAYING);  // cut
  driver->plays.clear();
  // With the frame that cut the note, these 29 bring the total to 30 · 0.05 = 1.5 s, the whole
  // pause.
  for (int f = 0; f < 29; ++f) frame(40, 50);  // 1.45 s: passed notes are lost
  EXPECT_TRUE(words().empty());
  frame(40, 50);  // the pause has run out
  frame(40, 50);
  // Both frames after the pause cross the trigger, yet the word is played once.
  EXPECT_EQ(words(), (std::vector<uint32_t>{242}));
}

}  // namespace
